/*
 * Writes an updated archive in one pass from an update plan. write starts the deflate pipeline,
 * then walks the old entries, leaving out deleted ones, writing replaced ones anew and copying the
 * others as they are, then appends the added items and finishes with the old comment. Jobs are
 * queued in exactly the order in which writeItem later consumes them, replaced by old index and
 * then added, because each deflated item takes the next job number from m_nextJob. Problems are
 * kept as German messages in m_problem.
 */
#include "winrar/PlanWriter.h"

#include "common/SystemErrorText.h"
#include "winrar/CentralRecords.h"
#include "winrar/SystemText.h"

#include <algorithm>
#include <thread>

namespace winrar {
namespace {

constexpr std::uint32_t kDescriptorSignature = 0x08074b50;

// The old archive's comment goes over to the new one.
std::string oldComment(const OldArchive &old)
{
    if (old.directory == nullptr || !old.directory->ok) {
        return {};
    }
    const std::uint64_t at = old.directory->endRecord + 22;
    std::string comment(
        static_cast<std::size_t>(std::min<std::uint64_t>(old.size - std::min(old.size, at), 0xffff)), '\0');
    if (!comment.empty() && !preadExact(old.fd, at, comment.data(), comment.size())) {
        return {};
    }
    return comment;
}

// The folder the scan's names are relative to ("." for none).
std::string folderOf(const ScanResult &scan)
{
    return scan.folder.empty() ? std::string(".") : scan.folder;
}

} // namespace

void PlanWriter::startPipeline(const UpdatePlan &plan, const ScanResult &scan)
{
    // The pipeline compresses in the order of writing: replaced entries by index, then the added ones.
    std::vector<DeflateJob> jobs;
    const auto addJob = [&](std::size_t item) {
        const SourceItem &source = scan.items[item];
        // Only non-empty files get a job. Directories, links and empty files are stored by
        // writeItem without one, so the job numbers stay aligned with writeItem's calls.
        if (source.kind == SourceItem::File && source.size > 0) {
            jobs.push_back({std::string(scan.nameOf(source)), source.size, source.mtime, source.stamp});
        }
    };
    for (const auto &change : plan.replaced) {
        addJob(change.second);
    }
    std::for_each(plan.added.begin(), plan.added.end(), addJob);
    // A thread count of 0 means the hardware's count. The clamp also covers hardware_concurrency
    // returning 0.
    unsigned threads = m_options.threads != 0 ? m_options.threads : std::thread::hardware_concurrency();
    threads = std::clamp(threads, 1u, 8u);
    // Resetting first destroys the previous pipeline before the new one is built, so the two never
    // exist together.
    m_pipeline.reset();
    m_pipeline = std::make_unique<DeflatePipeline>(std::move(jobs), threads, m_options.memoryBudget,
                                                   m_options.cancel, m_options.progress, folderOf(scan));
    m_nextJob = 0;
}

bool PlanWriter::write(AtomicArchive &file, const UpdatePlan &plan, const ScanResult &scan,
                       const OldArchive &old)
{
    m_problem.clear();
    m_scratchError = 0;
    startPipeline(plan, scan);
    if (!file.beginWrite()) {
        return false;
    }
    ZipWriter writer(file);
    bool written = carryAll(writer, plan, scan, old);
    for (std::size_t i = 0; written && i < plan.added.size(); ++i) {
        written = writeItem(writer, scan, plan.added[i]);
    }
    // Because of the short-circuit, finish runs only when every entry was written.
    written = written && writer.finish(oldComment(old));
    m_tailOffset = writer.tailOffset();
    m_tailCrc = writer.tailCrc();
    // The scratch error is named only when no more specific problem was recorded.
    if (!written && m_problem.empty() && writer.scratchError() != 0) {
        m_scratchError = writer.scratchError();
        m_problem = "das Inhaltsverzeichnis kann nicht beiseitegelegt werden (" +
                    common::systemErrorText(m_scratchError) + ")";
    }
    // The pipeline is freed whether or not writing succeeded.
    m_pipeline.reset();
    return written;
}

// The old entries in their order: deleted ones left out, replaced ones written anew, the others carried.
bool PlanWriter::carryAll(ZipWriter &writer, const UpdatePlan &plan, const ScanResult &scan,
                          const OldArchive &old)
{
    if (old.directory == nullptr || old.directory->entries.empty()) {
        return true;
    }
    CentralRecords records(old.fd, old.directory->start, old.size - old.directory->start);
    auto replaced = plan.replaced.begin();
    auto deleted = plan.deleted.begin();
    std::string_view record;
    std::size_t newIndex = 0;
    for (std::size_t index = 0; index < old.directory->entries.size(); ++index) {
        if (!records.next(record)) {
            m_problem = "das Inhaltsverzeichnis des alten Archivs ist nicht lesbar";
            return false;
        }
        // deleted and replaced are walked in step with index and match only their current element,
        // so they must be in ascending old-index order.
        if (deleted != plan.deleted.end() && *deleted == index) {
            ++deleted;
            continue;
        }
        if (replaced != plan.replaced.end() && replaced->first == index) {
            if (!writeItem(writer, scan, (replaced++)->second)) {
                return false;
            }
        } else if (!carryOne(writer, old, index, newIndex, record)) {
            return false;
        }
        // Counts the entries that the old ones yield in the new archive, leaving out deleted ones;
        // it places carried raw CRCs.
        ++newIndex;
    }
    return true;
}

// An old entry as it is: its local header, data and data descriptor, and its central record moved.
bool PlanWriter::carryOne(ZipWriter &writer, const OldArchive &old, std::size_t index, std::size_t newIndex,
                          std::string_view record)
{
    const DirectoryEntry &entry = old.directory->entries[index];
    std::uint64_t end = (*old.ends)[index];
    // The length runs from the local header to the data's end and excludes the data descriptor
    // added below; the min guards against an end before the offset.
    const std::uint64_t dataLength = end - std::min(end, entry.localOffset);
    if (end == 0) {
        m_problem = "Eintrag " + printableName(old.directory->nameOf(entry)) + " ist nicht lesbar";
        return false;
    }
    // A descriptor is an optional 4-byte signature, then a CRC and two sizes of 4 bytes each (12)
    // or 8 each (20). For example, an end of 5000 with a signature and 32-bit sizes becomes 5016,
    // clamped to the directory start.
    if ((entry.flags & kFlagDataDescriptor) != 0) {
        unsigned char signature[4] = {};
        if (end + 4 <= old.size && preadExact(old.fd, end, signature, sizeof signature) &&
            le32(signature) == kDescriptorSignature) {
            end += 4;
        }
        end += entry.size >= kMax32 || entry.compressedSize >= kMax32 ? 20 : 12;
        end = std::min(end, old.directory->start);
    }
    // The central record read now must still name the local offset that was parsed earlier,
    // compared as capped at kMax32.
    if (le32(reinterpret_cast<const unsigned char *>(record.data()) + 42) !=
        std::min(entry.localOffset, kMax32)) {
        m_problem = "das Inhaltsverzeichnis des alten Archivs hat sich verändert";
        return false;
    }
    // The new position is taken from nextOffset before carry advances it.
    const std::optional<std::uint32_t> rawCrc = old.provenRawCrc ? old.provenRawCrc(index) : std::nullopt;
    if (rawCrc && old.carried != nullptr) {
        old.carried->add(newIndex, index, writer.nextOffset(), dataLength, *rawCrc);
    }
    if (!writer.carry(old.fd, entry.localOffset, end, record, rawCrc)) {
        if (m_problem.empty()) {
            m_problem =
                "Eintrag " + printableName(old.directory->nameOf(entry)) + " kann nicht übernommen werden";
        }
        return false;
    }
    return true;
}

bool PlanWriter::writeItem(ZipWriter &writer, const ScanResult &scan, std::size_t index)
{
    const SourceItem &item = scan.items[index];
    EntryRecord entry;
    entry.name = scan.nameOf(item);
    entry.mode = item.mode;
    entry.mtime = item.mtime;
    if (item.kind == SourceItem::File) {
        entry.nanos = item.nanos;
    }
    // Non-empty files come from the pipeline's next job. Everything else is stored, with a link's
    // target as its data and no data for the rest.
    if (item.kind == SourceItem::File && item.size > 0) {
        entry.size = item.size;
        return writer.writeDeflated(entry, *m_pipeline, m_nextJob++, scan.pathOf(item), m_failure);
    }
    return writer.writeStored(entry,
                              item.kind == SourceItem::Link ? scan.linkTargetOf(item) : std::string_view());
}

} // namespace winrar
