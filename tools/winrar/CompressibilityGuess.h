// A quick guess, far cheaper than deflate, whether the start of a small file is already compressed or
// encrypted data: such files are stored, where deflate would spend as long searching for matches that are not
// there as on text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace winrar {

// True when the first few KiB of data are spread so evenly over the byte values, and repeat so little, that
// deflate could not save even a few percent. Short data (under 512 bytes) is never judged incompressible:
// there the sample is too small to tell, and deflate is cheap. A wrong "true" costs size, never data.
bool looksIncompressible(const std::uint8_t *data, std::size_t length);

} // namespace winrar
