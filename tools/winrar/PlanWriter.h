// Writes an update plan as a new archive: the old archive's entries in their order, each carried over raw or,
// when replaced, written anew from its file, deleted ones left out, then the added items; file data comes
// compressed from the deflate pipeline in that same order.
#pragma once

#include "winrar/ArchiveUpdate.h"
#include "winrar/CarriedCheck.h"
#include "winrar/DeflatePipeline.h"
#include "winrar/SourceScan.h"
#include "winrar/UpdatePlan.h"
#include "winrar/ZipDirectory.h"
#include "winrar/ZipWriter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winrar {

// The archive an update starts from (no entries when there is none).
struct OldArchive {
    int fd = -1;
    std::uint64_t size = 0;
    const ZipDirectory *directory = nullptr;
    const std::vector<std::uint64_t> *ends = nullptr; // per entry: where its data ends
    // per entry: the raw CRC of one found sound, which it is carried over with (none: carried without)
    std::function<std::optional<std::uint32_t>(std::size_t)> provenRawCrc;
    // told of each entry carried over with a raw CRC before it is copied (none: not told)
    CarriedCheck *carried = nullptr;
};

class PlanWriter {
public:
    // A file that fails while it is read is named in `failure`.
    PlanWriter(const UpdateOptions &options, ReadFailure &failure) : m_options(options), m_failure(failure) {}

    // Writes the plan into file (begun anew); items are the scan's, by index. False when the writing failed:
    // failure, the file's writeError() or problem() says why.
    bool write(AtomicArchive &file, const UpdatePlan &plan, const ScanResult &scan, const OldArchive &old);
    // German, for a failure that is neither a file's nor the archive file's.
    const std::string &problem() const { return m_problem; }
    // errno of a failed write of the directory set aside (0: none).
    int scratchError() const { return m_scratchError; }
    // After a write: where the directory begins and the CRC-32 of the archive's bytes from there on.
    std::uint64_t tailOffset() const { return m_tailOffset; }
    std::uint32_t tailCrc() const { return m_tailCrc; }

private:
    void startPipeline(const UpdatePlan &plan, const ScanResult &scan);
    bool writeItem(ZipWriter &writer, const ScanResult &scan, std::size_t item);
    bool carryAll(ZipWriter &writer, const UpdatePlan &plan, const ScanResult &scan, const OldArchive &old);
    bool carryOne(ZipWriter &writer, const OldArchive &old, std::size_t index, std::size_t newIndex,
                  std::string_view record);

    const UpdateOptions &m_options;
    ReadFailure &m_failure;
    std::unique_ptr<DeflatePipeline> m_pipeline;
    std::size_t m_nextJob = 0;
    std::string m_problem;
    int m_scratchError = 0;
    std::uint64_t m_tailOffset = 0;
    std::uint32_t m_tailCrc = 0;
};

} // namespace winrar
