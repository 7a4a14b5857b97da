// The libzip source of one file entry: hands libzip the file's data already deflated by the pipeline, so that
// libzip writes it as it is, with the CRC and size the pipeline measured.
#pragma once

#include "winrar/DeflatePipeline.h"

#include <cstdint>
#include <string>
#include <zip.h>

namespace winrar {

// Where an entry source reports a file it could not read, so that the update can be redone without it.
struct ReadFailure {
    std::string path;
    int error = 0;
    bool shrank = false; // a file that got shorter while it was read (archived as read, worth a warning)
    std::string shrunkPath;
};

// A source for job `job` of the pipeline (neither is owned; both must outlive libzip's use of the source).
// path is the file's path for messages. Returns nullptr with error set on failure.
zip_source_t *makeEntrySource(DeflatePipeline &pipeline, std::size_t job, const std::string &path,
                              std::uint64_t size, std::int64_t mtime, ReadFailure &failure,
                              zip_error_t *error);

} // namespace winrar
