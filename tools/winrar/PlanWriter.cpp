#include "winrar/PlanWriter.h"

#include "common/NameMask.h"
#include "winrar/ArchiveEntries.h"

#include <algorithm>
#include <thread>

namespace winrar {

namespace {

bool replaceWith(zip_t *archive, zip_int64_t index, zip_source_t *source, zip_int32_t method)
{
    const auto at = static_cast<zip_uint64_t>(index);
    if (source == nullptr || zip_file_replace(archive, at, source, 0) != 0) {
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive, at, method, 0) == 0;
}

} // namespace

bool PlanWriter::apply(zip_t *archive, const UpdatePlan &plan, const std::vector<SourceItem> &items)
{
    startPipeline(plan, items);
    for (const auto &[entry, item] : plan.replaced) {
        if (!writeEntry(archive, static_cast<zip_int64_t>(entry), items[item])) {
            return false;
        }
    }
    for (const std::size_t item : plan.added) {
        if (!writeEntry(archive, -1, items[item])) {
            return false;
        }
    }
    for (const std::size_t entry : plan.deleted) {
        if (zip_delete(archive, entry) != 0) {
            return false;
        }
    }
    return true;
}

void PlanWriter::startPipeline(const UpdatePlan &plan, const std::vector<SourceItem> &items)
{
    // The pipeline compresses in the order libzip writes: replaced entries by index, then the added ones.
    std::vector<DeflateJob> jobs;
    const auto addJob = [&](std::size_t item) {
        const SourceItem &source = items[item];
        if (source.kind == SourceItem::File && source.size > 0) {
            jobs.push_back({source.path, source.size});
        }
    };
    for (const auto &change : plan.replaced) {
        addJob(change.second);
    }
    std::for_each(plan.added.begin(), plan.added.end(), addJob);
    unsigned threads = m_options.threads != 0 ? m_options.threads : std::thread::hardware_concurrency();
    threads = std::clamp(threads, 1u, 8u);
    m_pipeline.reset();
    m_pipeline = std::make_unique<DeflatePipeline>(std::move(jobs), threads, m_options.memoryBudget,
                                                   m_options.cancel, m_options.progress);
    m_nextJob = 0;
}

zip_source_t *PlanWriter::makeSource(zip_t *archive, const SourceItem &item)
{
    if (item.kind == SourceItem::Link) {
        return zip_source_buffer(archive, item.linkTarget.data(), item.linkTarget.size(), 0);
    }
    if (item.size == 0) {
        return zip_source_buffer(archive, nullptr, 0, 0);
    }
    return makeEntrySource(*m_pipeline, m_nextJob++, item.path, item.size, item.mtime, m_failure,
                           zip_get_error(archive));
}

bool PlanWriter::writeEntry(zip_t *archive, zip_int64_t replaceIndex, const SourceItem &item)
{
    // Names that are not UTF-8 keep their bytes and go without the UTF-8 flag.
    const zip_flags_t encoding = namemask::isValidUtf8(item.name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
    zip_int64_t index = replaceIndex;
    if (item.kind == SourceItem::Folder) {
        if (index < 0) {
            index = zip_dir_add(archive, item.name.c_str(), encoding);
        } else if (!replaceWith(archive, index, zip_source_buffer(archive, nullptr, 0, 0), ZIP_CM_STORE)) {
            return false; // an entry replaced by a folder holds no data, whatever it held before
        }
    } else {
        zip_source_t *source = makeSource(archive, item);
        if (source == nullptr) {
            return false;
        }
        if (index >= 0) {
            index = zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) == 0 ? index : -1;
        } else {
            index = zip_file_add(archive, item.name.c_str(), source, encoding);
        }
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        const bool deflated = item.kind == SourceItem::File && item.size > 0;
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                     deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0) {
            return false;
        }
    }
    return index >= 0 && setEntryMetadata(archive, static_cast<zip_uint64_t>(index), item.mode, item.mtime);
}

} // namespace winrar
