// Writes an update plan into an open archive: added and replaced items become entries, whose file data the
// deflate pipeline compresses ahead of libzip, and deleted entries go. libzip reads the data only when the
// archive is closed, so the writer, its pipeline and the items must outlive that.
#pragma once

#include "winrar/ArchiveUpdate.h"
#include "winrar/DeflatePipeline.h"
#include "winrar/EntrySource.h"
#include "winrar/SourceScan.h"
#include "winrar/UpdatePlan.h"

#include <memory>
#include <vector>
#include <zip.h>

namespace winrar {

class PlanWriter {
public:
    // A file that fails while libzip reads it is named in `failure`.
    PlanWriter(const UpdateOptions &options, ReadFailure &failure) : m_options(options), m_failure(failure) {}

    // Enters the plan's changes into `archive`, whose items `items` are (the scan's, by index). Ends the work
    // of an earlier apply() first. False with libzip's error set on the archive.
    bool apply(zip_t *archive, const UpdatePlan &plan, const std::vector<SourceItem> &items);

private:
    void startPipeline(const UpdatePlan &plan, const std::vector<SourceItem> &items);
    zip_source_t *makeSource(zip_t *archive, const SourceItem &item);
    bool writeEntry(zip_t *archive, zip_int64_t replaceIndex, const SourceItem &item);

    const UpdateOptions &m_options;
    ReadFailure &m_failure;
    std::unique_ptr<DeflatePipeline> m_pipeline;
    std::size_t m_nextJob = 0;
};

} // namespace winrar
