#include "winrar/ArchiveUpdate.h"

#include "common/RefusedName.h"
#include "common/SystemErrorText.h"
#include "winrar/ArchiveEntries.h"
#include "winrar/ArchiveHealth.h"
#include "winrar/AtomicArchive.h"
#include "winrar/PlanWriter.h"
#include "winrar/SourceScan.h"
#include "winrar/SystemText.h"
#include "winrar/UpdateLog.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace winrar {
namespace {

using common::systemErrorText;

// The end of the line that says why nothing was packed: a log must not name an archive that is not there.
std::string leftAlone(const std::string &archive)
{
    struct stat st {};
    return " – das Archiv " + archive +
           (lstat(archive.c_str(), &st) == 0 ? " bleibt unverändert." : " wird nicht angelegt.");
}

// A file found unreadable while it was archived is left out and the update done again; so is one found
// damaged in the archive. At most this often.
constexpr int kMaxAttempts = 6;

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
    Updater(const UpdateRequest &request, UpdateLog &log, const UpdateOptions &options, AtomicArchive &file)
        : m_request(request), m_log(log), m_options(options), m_file(file), m_health(file, options),
          m_writer(options, m_failure)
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
        return m_log.fail(status, reason, m_file.exists());
    }

    Outcome attemptOnce();
    bool scan(Outcome &outcome);
    UpdatePlan plan() const;
    bool healthy(HealthVerdict verdict, const std::string &reason, Outcome &outcome);
    Outcome leaveAsItIs(const UpdatePlan &plan);
    void dropUnreadable(UpdatePlan &plan);
    Outcome writeFailed();
    void report(const UpdatePlan &plan);

    const UpdateRequest &m_request;
    UpdateLog &m_log;
    const UpdateOptions &m_options;
    AtomicArchive &m_file;
    ArchiveHealth m_health;
    ScanResult m_scan;
    std::set<std::string> m_unreadable; // paths of selected files that cannot be read
    ReadFailure m_failure;
    PlanWriter m_writer;
};

bool Updater::scan(Outcome &outcome)
{
    ScanRequest request{m_request.folder, m_request.mask, m_request.recurse, m_file.ownFiles(), {},
                        m_options.cancel};
    // The walk waits on the kernel more than on the processor: as many folders at once as there are cores.
    request.threads =
        std::clamp(m_options.threads != 0 ? m_options.threads : std::thread::hardware_concurrency(), 1u, 8u);
    for (const std::string &excluded : m_request.excluded) {
        struct stat st {};
        if (excluded.find('/') == std::string::npos) {
            request.excludedNames.push_back(excluded);
        } else if (stat(excluded.c_str(), &st) == 0) {
            request.excluded.emplace_back(st.st_dev, st.st_ino);
        }
    }
    m_scan = scanSource(request);
    if (m_scan.cancelled) {
        outcome.status = fail(ExitStatus::UserBreak, "Abgebrochen.");
        return false;
    }
    if (m_scan.folderError == ENOENT || m_scan.folderError == ENOTDIR) {
        m_log.problem("Ordner nicht gefunden: " + m_request.folder + leftAlone(m_request.archive));
        outcome.status = ExitStatus::NoFiles;
        return false;
    }
    if (m_scan.folderError != 0) {
        outcome.status = fail(ExitStatus::OpenError, "Fehler: Ordner " + m_request.folder +
                                                         " kann nicht gelesen werden (" +
                                                         systemErrorText(m_scan.folderError) + ").");
        return false;
    }
    for (const ScanProblem &problem : m_scan.unreadable) {
        m_log.warnUnreadable(problem.path, problem.error);
    }
    for (const std::string &path : m_scan.skipped) {
        if (m_log.firstTime(path)) {
            m_log.info("Übersprungen (keine normale Datei): " + printableName(path));
        }
    }
    if (m_scan.items.empty()) {
        m_log.problem("Keine Dateien gefunden: " + m_request.folder + "/" + m_request.mask +
                      leftAlone(m_request.archive));
        outcome.status = ExitStatus::NoFiles;
        return false;
    }
    return true;
}

// The plan of this attempt, made with the entries and items where they are.
UpdatePlan Updater::plan() const
{
    struct ScanItems {
        const ScanResult &scan;
        std::size_t size() const { return scan.items.size(); }
        std::string_view name(std::size_t i) const { return scan.nameOf(scan.items[i]); }
        SelectedItem item(std::size_t i) const
        {
            const SourceItem &source = scan.items[i];
            return {scan.nameOf(source), source.mtime, source.size, source.nanos};
        }
    };
    return planUpdateOf(DirectoryEntries{m_health.directory()}, ScanItems{m_scan}, m_request.syncDeletes,
                        m_scan.unreadableNames, m_health.damagedIndices(), m_scan.passedFolders,
                        m_request.newerOnly);
}

Outcome Updater::attemptOnce()
{
    Outcome outcome;
    m_failure = {};
    // The old archive is read and its entries checked on other threads while the source is scanned.
    std::string reason;
    HealthVerdict oldVerdict = HealthVerdict::Sound;
    std::jthread oldArchive([&] {
        oldVerdict = m_health.readDirectory(reason);
        if (oldVerdict == HealthVerdict::Sound) {
            m_health.checkAhead();
        }
    });
    const bool scanned = scan(outcome);
    oldArchive.join();
    if (!scanned || !healthy(oldVerdict, reason, outcome)) {
        return outcome;
    }
    UpdatePlan plan = this->plan();
    dropUnreadable(plan);
    const std::size_t entryCount = m_health.directory().entries.size();
    if (plan.added.empty() && plan.replaced.empty() && plan.deleted.empty()) {
        // Nothing to write: the entries kept are checked all the same.
        if (!healthy(m_health.checkKept(reason), reason, outcome)) {
            return outcome;
        }
        return leaveAsItIs(plan);
    }
    if (entryCount - plan.deleted.size() + plan.added.size() == 0) {
        outcome.status = fail(ExitStatus::OpenError, "Fehler: Keine der ausgewählten Dateien ist lesbar.");
        return outcome;
    }
    // The entries kept are checked before they are carried over, so that only sound ones get a raw CRC field.
    if (!healthy(m_health.checkKept(reason, &plan), reason, outcome)) {
        return outcome;
    }
    m_health.armReadBack(plan, m_scan);
    OldArchive old{m_file.readFd(), m_file.size(), &m_health.directory(), &m_health.ends(),
                   [this](std::size_t index) {
                       return m_health.provenRawCrc(index);
                   }};
    old.carried = m_health.carriedCheck();
    if (!m_writer.write(m_file, plan, m_scan, old)) {
        return writeFailed();
    }
    m_health.expectTail(m_writer.tailOffset(), m_writer.tailCrc());
    if (!m_file.commit()) {
        return writeFailed();
    }
    report(plan);
    return {m_log.status(), false};
}

// Goes on when the verdict is sound; otherwise sets the outcome: plan again, or leave the archive as it is.
bool Updater::healthy(HealthVerdict verdict, const std::string &reason, Outcome &outcome)
{
    switch (verdict) {
    case HealthVerdict::Sound:
        return true;
    case HealthVerdict::NotZip:
        outcome.status = fail(ExitStatus::Fatal, "Fehler: " + m_request.archive + " ist kein ZIP-Archiv.");
        return false;
    case HealthVerdict::NewDamage:
        outcome = {ExitStatus::Success, true};
        return false;
    case HealthVerdict::Damaged:
        outcome.status = fail(ExitStatus::Corrupt, "Fehler: Das ZIP-Archiv " + m_request.archive +
                                                       " ist beschädigt (" + reason + ").");
        return false;
    case HealthVerdict::WriteFault:
        outcome.status = fail(ExitStatus::Corrupt, "Fehler beim Zurücklesen: " + reason + ".");
        return false;
    case HealthVerdict::Cancelled:
        outcome.status = fail(ExitStatus::UserBreak, "Abgebrochen.");
        return false;
    }
    return false;
}

// Nothing to change: an archive that is there is up to date, and none is made where there was none.
Outcome Updater::leaveAsItIs(const UpdatePlan &plan)
{
    if (!m_file.exists()) {
        m_log.info("Das Archiv " + m_request.archive + " wurde nicht erstellt.");
        return {worse(m_log.status(), ExitStatus::OpenError), false};
    }
    m_log.reportDamage(plan, m_health.directory(), m_health.damaged());
    m_log.info("Archiv " + m_request.archive +
               " ist aktuell: " + entryCount(m_health.directory().entries.size()) + " unverändert.");
    return {m_log.status(), false};
}

void Updater::dropUnreadable(UpdatePlan &plan)
{
    // Our own files that the permission bits let us read are not opened on trial. Once one has failed all the
    // same (a security module, a network or FUSE mount), every file is tried, so that the others like it are
    // left out in this attempt instead of costing one attempt each.
    const auto unreadable = [this](std::size_t item) {
        const SourceItem &source = m_scan.items[item];
        if (source.kind != SourceItem::File || (source.readableByOwner && m_unreadable.empty())) {
            return false;
        }
        const std::string path = m_scan.pathOf(source);
        int error = EIO;
        if (!m_unreadable.contains(path) && canOpen(path, error)) {
            return false;
        }
        m_log.warnUnreadable(path, error);
        return true;
    };
    std::erase_if(plan.added, unreadable);
    std::erase_if(plan.replaced, [&](const auto &change) {
        if (!unreadable(change.second)) {
            return false;
        }
        // a damaged entry that cannot be written anew stays as it is
        if (std::erase(plan.repaired, change.first) > 0) {
            plan.keptDamaged.insert(
                std::upper_bound(plan.keptDamaged.begin(), plan.keptDamaged.end(), change.first),
                change.first);
        }
        return true;
    });
}

// Why the new archive could not be written; a file that failed while it was read is left out and the update
// done again.
Outcome Updater::writeFailed()
{
    m_file.rollback();
    if (m_options.cancel != nullptr && m_options.cancel->load()) {
        return {fail(ExitStatus::UserBreak, "Abgebrochen."), false};
    }
    if (m_file.readBackRefused()) {
        Outcome outcome;
        std::string why;
        healthy(m_health.readBackVerdict(why), why, outcome);
        return outcome;
    }
    if (!m_failure.path.empty()) {
        // it could be opened at the start, so the plan did not leave it out
        m_log.warnUnreadable(m_failure.path, m_failure.error);
        m_unreadable.insert(m_failure.path);
        return {ExitStatus::Success, true};
    }
    if (m_file.writeError() != 0) {
        return {fail(ExitStatus::WriteError, "Fehler beim Schreiben von " + m_request.archive + ".tmp (" +
                                                 systemErrorText(m_file.writeError()) + ")."),
                false};
    }
    const ExitStatus status = m_writer.scratchError() != 0 ? ExitStatus::WriteError : ExitStatus::Fatal;
    return {fail(status, "Fehler beim Schreiben des Archivs (" + m_writer.problem() + ")."), false};
}

void Updater::report(const UpdatePlan &plan)
{
    m_log.reportChanges(plan, m_health.directory(), m_scan);
    m_log.reportDamage(plan, m_health.directory(), m_health.damaged());
    if (m_failure.shrank) {
        m_log.warn("Datei wurde beim Lesen kürzer, gesichert wie gelesen: " +
                   printableName(m_failure.shrunkPath));
    }
    if (m_failure.changed) {
        m_log.warn("Datei änderte sich beim Lesen, gesichert wie gelesen: " +
                   printableName(m_failure.changedPath));
    }
    if (m_file.folderSyncFailed()) {
        m_log.warn("Der Ordner des Archivs konnte nicht auf den Datenträger geschrieben werden.");
    }
    m_log.reportSummary(plan, m_health.directory(), m_file.exists());
}

} // namespace

ExitStatus updateArchive(const UpdateRequest &request, std::ostream &out, std::ostream &err,
                         const UpdateOptions &options)
{
    UpdateLog log(out, err, request.archive);
    AtomicArchive file(request.archive, options.cancel);
    file.setOnFirstWrite(options.onFirstWrite);
    if (!file.isOpen()) {
        const bool busy = file.error() == EWOULDBLOCK;
        const std::string temporary = request.archive + ".tmp";
        return log.fail(busy ? ExitStatus::Fatal : ExitStatus::CreateError,
                        "Fehler: Die temporäre Datei " + temporary + " kann nicht angelegt werden (" +
                            common::targetNameErrorText(file.error(), temporary) + ").",
                        true);
    }
    if (!file.openExisting()) {
        const bool notFile = file.error() == EISDIR || file.error() == EINVAL;
        return log.fail(notFile ? ExitStatus::Fatal : ExitStatus::OpenError,
                        "Fehler: " + request.archive +
                            (notFile
                                 ? " ist keine Datei."
                                 : " kann nicht geöffnet werden (" + systemErrorText(file.error()) + ")."),
                        true);
    }
    return Updater(request, log, options, file).run();
}

} // namespace winrar
