// How far an update is, for the progress channel (common/ProgressChannel.h): the files with data and their
// bytes that the deflate pipeline has handed to the writer, of all that the update's plan gives it. Until the
// source is scanned and the plan made, the totals are marked unknown. Written by the update, read by the
// reporter's thread.
#pragma once

#include "common/ProgressChannel.h"

#include <atomic>
#include <cstdint>

namespace winrar {

struct ArchiveProgress {
    std::atomic<std::uint64_t> filesDone{0};
    std::atomic<std::uint64_t> filesTotal{0};
    std::atomic<std::uint64_t> bytesDone{0};
    std::atomic<std::uint64_t> bytesTotal{0};
    std::atomic<bool> planned{false};

    // A plan to write (an update tried again starts over).
    void start(std::uint64_t files, std::uint64_t bytes)
    {
        filesDone = 0;
        bytesDone = 0;
        filesTotal = files;
        bytesTotal = bytes;
        planned = true;
    }

    progress::Record record() const { return {filesDone, filesTotal, bytesDone, bytesTotal, planned}; }
};

} // namespace winrar
