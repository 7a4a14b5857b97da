// The central records of an archive one after the other, read in pieces of a fixed size, so that a
// directory of any length is gone through in little memory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace winrar {

class CentralRecords {
public:
    // The directory of the archive open at fd: size bytes at offset start.
    CentralRecords(int fd, std::uint64_t start, std::uint64_t size)
        : m_fd(fd), m_next(start), m_end(start + size)
    {
    }

    // The next whole record (valid until the next call); false at the end, or with error() true when the
    // records are damaged or cannot be read.
    bool next(std::string_view &record);
    bool error() const { return m_error; }

private:
    bool fill(std::size_t needed);

    int m_fd;
    std::uint64_t m_next; // file offset of the first byte not yet in the buffer
    std::uint64_t m_end;
    std::vector<unsigned char> m_buffer;
    std::size_t m_at = 0; // first unread byte in the buffer
    bool m_error = false;
};

} // namespace winrar
