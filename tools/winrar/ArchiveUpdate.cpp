#include "winrar/ArchiveUpdate.h"

#include "MyTools/NameMask.h"
#include "winrar/ArchiveEntries.h"
#include "winrar/AtomicArchive.h"
#include "winrar/EntrySource.h"
#include "winrar/SourceScan.h"
#include "winrar/SystemText.h"
#include "winrar/UpdatePlan.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <set>
#include <thread>
#include <unistd.h>

namespace winrar {
namespace {

// A file found unreadable while it was archived is left out and the update done again, at most this often.
constexpr int kMaxAttempts = 4;

struct Lines {
    std::ostream &out;
    std::ostream &err;
    void info(const std::string &line) { out << line << '\n' << std::flush; }
    void problem(const std::string &line)
    {
        out << std::flush;
        err << line << '\n' << std::flush;
    }
};

struct ZipCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// What one attempt ended with.
struct Outcome {
    ExitStatus status = ExitStatus::Success;
    bool retry = false;
};

bool canOpen(const std::string &path, int &error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return false;
    }
    close(fd);
    return true;
}

class Updater {
public:
    Updater(const UpdateRequest &request, Lines &lines, const UpdateOptions &options, AtomicArchive &file)
        : m_request(request), m_lines(lines), m_options(options), m_file(file)
    {
    }

    ExitStatus run()
    {
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
            const Outcome outcome = attemptOnce();
            if (!outcome.retry) {
                return outcome.status;
            }
        }
        return fail(ExitStatus::Fatal, "Fehler: Dateien ändern sich fortlaufend während der Sicherung.");
    }

private:
    ExitStatus fail(ExitStatus status, const std::string &reason)
    {
        m_lines.problem(reason);
        m_lines.problem("Das Archiv " + m_request.archive +
                        (m_file.exists() ? " wurde nicht verändert." : " wurde nicht erstellt."));
        return status;
    }

    void warn(const std::string &line)
    {
        m_lines.problem("Warnung: " + line);
        m_status = worse(m_status, ExitStatus::Warning);
    }

    Outcome attemptOnce();
    bool scan(Outcome &outcome);
    bool openArchive(ZipPtr &archive, Outcome &outcome);
    void dropUnreadable(UpdatePlan &plan);
    bool apply(zip_t *archive, const UpdatePlan &plan);
    zip_source_t *makeSource(zip_t *archive, const SourceItem &item);
    bool writeEntry(zip_t *archive, zip_int64_t replaceIndex, const SourceItem &item);
    Outcome close(ZipPtr &archive, const UpdatePlan &plan, const std::vector<ExistingEntry> &entries);
    void report(const UpdatePlan &plan, const std::vector<ExistingEntry> &entries);

    const UpdateRequest &m_request;
    Lines &m_lines;
    const UpdateOptions &m_options;
    AtomicArchive &m_file;
    ExitStatus m_status = ExitStatus::Success;
    ScanResult m_scan;
    std::set<std::string> m_unreadable; // paths of selected files that cannot be read
    std::set<std::string> m_warned;
    ReadFailure m_failure;
    std::unique_ptr<DeflatePipeline> m_pipeline;
    std::size_t m_nextJob = 0;
};

bool Updater::scan(Outcome &outcome)
{
    ScanRequest request{m_request.folder, m_request.mask, m_request.recurse, m_file.ownFiles(),
                        m_options.cancel};
    m_scan = scanSource(request);
    if (m_scan.cancelled) {
        outcome.status = fail(ExitStatus::UserBreak, "Abgebrochen.");
        return false;
    }
    if (m_scan.folderError == ENOENT || m_scan.folderError == ENOTDIR) {
        m_lines.problem("Ordner nicht gefunden: " + m_request.folder + " – das Archiv " + m_request.archive +
                        " bleibt unverändert.");
        outcome.status = ExitStatus::NoFiles;
        return false;
    }
    if (m_scan.folderError != 0) {
        outcome.status = fail(ExitStatus::OpenError, "Fehler: Ordner " + m_request.folder +
                                                         " kann nicht gelesen werden (" +
                                                         describeError(m_scan.folderError) + ").");
        return false;
    }
    for (const ScanProblem &problem : m_scan.unreadable) {
        if (m_warned.insert(problem.path).second) {
            warn("nicht lesbar, nicht gesichert: " + printableName(problem.path) + " (" +
                 describeError(problem.error) + ")");
        }
    }
    for (const std::string &path : m_scan.skipped) {
        if (m_warned.insert(path).second) {
            m_lines.info("Übersprungen (keine normale Datei): " + printableName(path));
        }
    }
    if (m_scan.items.empty()) {
        m_lines.problem("Keine Dateien gefunden: " + m_request.folder + "/" + m_request.mask +
                        " – das Archiv " + m_request.archive + " bleibt unverändert.");
        outcome.status = ExitStatus::NoFiles;
        return false;
    }
    return true;
}

bool Updater::openArchive(ZipPtr &archive, Outcome &outcome)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = m_file.makeSource(&error);
    zip_t *opened = source ? zip_open_from_source(source, ZIP_CREATE | ZIP_CHECKCONS, &error) : nullptr;
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (opened == nullptr) {
        if (source != nullptr) {
            zip_source_free(source);
        }
        const std::string name = m_request.archive;
        if (code == ZIP_ER_NOZIP) {
            outcome.status = fail(ExitStatus::Fatal, "Fehler: " + name + " ist kein ZIP-Archiv.");
        } else if (code == ZIP_ER_INCONS || code == ZIP_ER_CRC) {
            outcome.status = fail(ExitStatus::Corrupt, "Fehler: Das ZIP-Archiv " + name + " ist beschädigt.");
        } else if (code == ZIP_ER_MEMORY) {
            outcome.status = fail(ExitStatus::OutOfMemory, "Fehler: nicht genug Arbeitsspeicher.");
        } else if (code == ZIP_ER_READ || code == ZIP_ER_OPEN) {
            outcome.status = fail(ExitStatus::OpenError, "Fehler: " + name + " kann nicht gelesen werden.");
        } else {
            outcome.status = fail(ExitStatus::Fatal, "Fehler: " + name + " kann nicht geöffnet werden.");
        }
        return false;
    }
    archive.reset(opened);
    return true;
}

Outcome Updater::attemptOnce()
{
    Outcome outcome;
    m_failure = {};
    if (!scan(outcome)) {
        return outcome;
    }
    ZipPtr archive;
    if (!openArchive(archive, outcome)) {
        return outcome;
    }
    std::vector<ExistingEntry> entries;
    if (!readEntries(archive.get(), entries)) {
        outcome.status =
            fail(ExitStatus::Corrupt, "Fehler: Das ZIP-Archiv " + m_request.archive + " ist beschädigt.");
        return outcome;
    }
    std::vector<SelectedItem> selected;
    selected.reserve(m_scan.items.size());
    for (const SourceItem &item : m_scan.items) {
        selected.push_back({item.name, item.mtime});
    }
    UpdatePlan plan = planUpdate(entries, selected, m_request.syncDeletes, m_scan.unreadableNames);
    dropUnreadable(plan);
    if (plan.added.empty() && plan.replaced.empty() && plan.deleted.empty()) {
        archive.reset();
        m_lines.info(m_file.exists() ? "Archiv " + m_request.archive + " ist aktuell: " +
                                           std::to_string(entries.size()) + " Einträge unverändert."
                                     : "Das Archiv " + m_request.archive + " wurde nicht erstellt.");
        outcome.status = m_file.exists() ? m_status : worse(m_status, ExitStatus::OpenError);
        return outcome;
    }
    if (entries.size() - plan.deleted.size() + plan.added.size() == 0) {
        outcome.status = fail(ExitStatus::OpenError, "Fehler: Keine der ausgewählten Dateien ist lesbar.");
        return outcome;
    }
    if (!apply(archive.get(), plan)) {
        const std::string reason = zip_strerror(archive.get());
        outcome.status = fail(ExitStatus::Fatal, "Fehler beim Vorbereiten des Archivs (" + reason + ").");
        return outcome;
    }
    return close(archive, plan, entries);
}

void Updater::dropUnreadable(UpdatePlan &plan)
{
    const auto unreadable = [this](std::size_t item) {
        const SourceItem &source = m_scan.items[item];
        int error = EIO;
        if (source.kind != SourceItem::File ||
            (!m_unreadable.contains(source.path) && canOpen(source.path, error))) {
            return false;
        }
        if (m_warned.insert(source.path).second) {
            warn("nicht lesbar, nicht gesichert: " + printableName(source.path) + " (" +
                 describeError(error) + ")");
        }
        return true;
    };
    std::erase_if(plan.added, unreadable);
    std::erase_if(plan.replaced, [&](const auto &change) { return unreadable(change.second); });
}

bool Updater::apply(zip_t *archive, const UpdatePlan &plan)
{
    // The pipeline compresses in the order libzip writes: replaced entries by index, then the added ones.
    std::vector<DeflateJob> jobs;
    const auto addJob = [&](std::size_t item) {
        const SourceItem &source = m_scan.items[item];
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
    m_pipeline =
        std::make_unique<DeflatePipeline>(std::move(jobs), threads, m_options.memoryBudget, m_options.cancel);
    m_nextJob = 0;
    for (const auto &[entry, item] : plan.replaced) {
        if (!writeEntry(archive, static_cast<zip_int64_t>(entry), m_scan.items[item])) {
            return false;
        }
    }
    for (const std::size_t item : plan.added) {
        if (!writeEntry(archive, -1, m_scan.items[item])) {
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

zip_source_t *Updater::makeSource(zip_t *archive, const SourceItem &item)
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

bool Updater::writeEntry(zip_t *archive, zip_int64_t replaceIndex, const SourceItem &item)
{
    // Names that are not UTF-8 keep their bytes and go without the UTF-8 flag.
    const zip_flags_t encoding = namemask::isValidUtf8(item.name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
    zip_int64_t index = replaceIndex;
    if (item.kind == SourceItem::Folder) {
        if (index < 0) {
            index = zip_dir_add(archive, item.name.c_str(), encoding);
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

Outcome Updater::close(ZipPtr &archive, const UpdatePlan &plan, const std::vector<ExistingEntry> &entries)
{
    if (zip_close(archive.get()) == 0) {
        archive.release(); // zip_close has freed it
        report(plan, entries);
        return {m_status, false};
    }
    const std::string reason = zip_strerror(archive.get());
    const int zipCode = zip_error_code_zip(zip_get_error(archive.get()));
    archive.reset();
    if (m_options.cancel != nullptr && m_options.cancel->load()) {
        return {fail(ExitStatus::UserBreak, "Abgebrochen."), false};
    }
    if (!m_failure.path.empty()) {
        // A file that could be opened at the start failed while it was read: leave it out and start again.
        if (m_warned.insert(m_failure.path).second) {
            warn("nicht lesbar, nicht gesichert: " + printableName(m_failure.path) + " (" +
                 describeError(m_failure.error) + ")");
        }
        m_unreadable.insert(m_failure.path);
        return {ExitStatus::Success, true};
    }
    if (m_file.writeError() != 0) {
        return {fail(ExitStatus::WriteError, "Fehler beim Schreiben von " + m_request.archive + ".tmp (" +
                                                 describeError(m_file.writeError()) + ")."),
                false};
    }
    if (zipCode == ZIP_ER_MEMORY) {
        return {fail(ExitStatus::OutOfMemory, "Fehler: nicht genug Arbeitsspeicher."), false};
    }
    return {fail(ExitStatus::Fatal, "Fehler beim Schreiben des Archivs (" + reason + ")."), false};
}

void Updater::report(const UpdatePlan &plan, const std::vector<ExistingEntry> &entries)
{
    for (const auto &change : plan.replaced) {
        m_lines.info("Ersetzt: " + printableName(m_scan.items[change.second].name));
    }
    for (const std::size_t item : plan.added) {
        m_lines.info("Hinzugefügt: " + printableName(m_scan.items[item].name));
    }
    for (const std::size_t entry : plan.deleted) {
        m_lines.info("Gelöscht: " + printableName(entries[entry].name));
    }
    if (m_failure.shrank) {
        warn("Datei wurde beim Lesen kürzer, gesichert wie gelesen: " + printableName(m_failure.shrunkPath));
    }
    if (m_file.folderSyncFailed()) {
        warn("Der Ordner des Archivs konnte nicht auf den Datenträger geschrieben werden.");
    }
    const std::string counts =
        std::to_string(plan.added.size()) + " hinzugefügt, " + std::to_string(plan.replaced.size()) +
        " ersetzt, " + std::to_string(plan.deleted.size()) + " gelöscht, " +
        std::to_string(entries.size() - plan.deleted.size() - plan.replaced.size()) + " unverändert.";
    m_lines.info(m_file.exists() ? "Archiv " + m_request.archive + " aktualisiert: " + counts
                                 : "Archiv " + m_request.archive +
                                       " erstellt: " + std::to_string(plan.added.size()) + " Einträge.");
}

} // namespace

ExitStatus updateArchive(const UpdateRequest &request, std::ostream &out, std::ostream &err,
                         const UpdateOptions &options)
{
    Lines lines{out, err};
    AtomicArchive file(request.archive, options.cancel);
    if (!file.isOpen()) {
        const bool busy = file.error() == EWOULDBLOCK;
        lines.problem("Fehler: Die temporäre Datei " + request.archive + ".tmp kann nicht angelegt werden (" +
                      describeError(file.error()) + ").");
        lines.problem("Das Archiv " + request.archive + " wurde nicht verändert.");
        return busy ? ExitStatus::Fatal : ExitStatus::CreateError;
    }
    if (!file.openExisting()) {
        const bool notFile = file.error() == EISDIR || file.error() == EINVAL;
        lines.problem("Fehler: " + request.archive +
                      (notFile ? " ist keine Datei."
                               : " kann nicht geöffnet werden (" + describeError(file.error()) + ")."));
        lines.problem("Das Archiv " + request.archive + " wurde nicht verändert.");
        return notFile ? ExitStatus::Fatal : ExitStatus::OpenError;
    }
    return Updater(request, lines, options, file).run();
}

} // namespace winrar
