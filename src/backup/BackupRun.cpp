#include "BackupRun.h"

#include "MyTools/Clock.h"
#include "MyTools/FileSystem.h"
#include "MyTools/FolderCopy.h"
#include "MyTools/LeftoverSweep.h"
#include "MyTools/RunLock.h"
#include "MyTools/Shutdown.h"
#include "backup/ArchiveStep.h"
#include "backup/CopyStep.h"
#include "backup/Exclusions.h"
#include "backup/Pruning.h"
#include "backup/RunContext.h"
#include "backup/RunSettings.h"
#include "backup/RunView.h"
#include "common/Companions.h"

#include <QDir>

namespace {

// Marks the run as in progress and releases it (and the lock) however the run is left.
class RunningGuard {
public:
    RunningGuard(bool &running, RunLock *lock) : m_running(running), m_lock(lock) { m_running = true; }
    ~RunningGuard()
    {
        m_running = false;
        if (m_lock) {
            m_lock->unlock();
        }
    }
    RunningGuard(const RunningGuard &) = delete;
    RunningGuard &operator=(const RunningGuard &) = delete;

private:
    bool &m_running;
    RunLock *m_lock;
};

// Makes path and every missing folder above it, one level at a time.
Result<> makeFolders(FileSystem &fs, const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    for (qsizetype slash = clean.indexOf(QLatin1Char('/'), 1);;
         slash = clean.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString level = slash < 0 ? clean : clean.left(slash);
        if (!fs.dirExists(level)) {
            if (const Result<> made = fs.makeDir(level); !made) {
                return made;
            }
        }
        if (slash < 0) {
            return {};
        }
    }
}

// That the disk of a folder is not mounted: a source there is missing or empty.
QString notMountedText(const QString &name, const QString &folder, const QString &mountPoint)
{
    return QStringLiteral(
               "%1 \"%2\": \"%3\" ist laut /etc/fstab ein eigenes Laufwerk, aber nicht eingehängt.")
        .arg(name, folder, mountPoint);
}

// Why a target is refused whose disk is not mounted: a run would fill the disk below the empty mount point
// with a backup that is hidden again once the real disk is mounted.
QString unmountedText(const QString &name, const QString &target, const QString &mountPoint)
{
    return notMountedText(name, target, mountPoint) +
           QStringLiteral(
               " Die Sicherung landete sonst im leeren Ordner auf dem Laufwerk darunter. Hängen Sie es "
               "ein und starten Sie die Sicherung erneut.");
}

} // namespace

BackupRun::BackupRun(const RunSettings &settings, RunView &view, const Services &services)
    : m_settings(settings), m_view(view), m_services(services)
{
}

BackupRun::~BackupRun() = default;

BackupRun::Outcome BackupRun::Start_ButtonClick()
{
    if (m_running) {
        const QString refused = QStringLiteral("Start abgelehnt: eine Sicherung läuft bereits.");
        m_view.addLog(refused);
        return {End::Refused, false, false, refused};
    }
    RunLock *lock = m_services.lock;
    if (const Result<> locked = lock ? lock->tryLock() : Result<>(); !locked) {
        // an auto-started run may have hidden the window
        m_view.showWindow();
        const QString message = locked.reason();
        m_view.showMessage(message);
        return {End::Refused, false, false, message};
    }
    RunningGuard guard(m_running, lock);
    m_savedLog.clear();
    RunContext ctx(m_settings, m_view, m_services, m_progdir, filesDir());
    return run(ctx);
}

QString BackupRun::preCheckMessage() const
{
    FileSystem &fs = *m_services.fs;
    if (m_settings.targetDirectory1().isEmpty()) {
        return QStringLiteral("Zieldirectory 1 fehlt !");
    }
    if (zips(m_settings.action()) &&
        !fs.fileExists(m_progdir + QLatin1String(companion::CommandProcessorFile))) {
        return QStringLiteral("Programm \"Cmd.exe\" fehlt !");
    }
    if (zips(m_settings.action()) && !fs.fileExists(m_progdir + QLatin1String(companion::ArchiverFile))) {
        return QStringLiteral("Packprogramm für \"ZIP\" fehlt !");
    }
    if (m_settings.saveDirectory(1).isEmpty()) {
        return QStringLiteral("Sicherungsverzeichnis 1 nicht ausgewählt !");
    }
    if (const QString point = fs.unmountedMountPoint(m_settings.targetDirectory1()); !point.isEmpty()) {
        return unmountedText(QStringLiteral("Zielverzeichnis 1"), m_settings.targetDirectory1(), point);
    }
    return {};
}

BackupRun::Outcome BackupRun::run(RunContext &ctx)
{
    m_view.clearLog();
    m_view.clearStop();
    m_view.normalizeTopMosts();
    ctx.dt = dateText(m_services.clock->now().date(), m_settings.insertZip());

    if (const QString message = preCheckMessage(); !message.isEmpty()) {
        m_view.showWindow();
        m_view.showMessage(message);
        m_view.restoreTopMosts();
        return {End::PreCheck, ctx.failed, ctx.warned, message};
    }
    if (m_settings.action() == Action::None) {
        m_view.addLog(QStringLiteral(
            "Keine Sicherungsart gewählt (nur Kopie, nur ZIP oder Kopie + ZIP): es wird nichts gesichert."));
        ctx.warn();
    } else {
        makeTarget1(ctx);
        if (const Result<quint64> device = m_services.fs->folderDevice(m_settings.targetDirectory1())) {
            ctx.target1Device = *device;
        }
    }
    removeLeftovers();
    ctx.fragments = deriveFragments(m_settings.subDirs(), m_settings.notOlder(), m_settings.notExistDel(),
                                    m_settings.autoHide());
    if (m_settings.delOlder() > 0) {
        pruneArchives(m_settings.delOlder(), m_settings.targetDirectory1(), keptFromPruning(),
                      *m_services.fileSearch, *m_services.fs, *m_services.clock);
    }
    m_view.processMessages();

    const auto endEarly = [&](End end) -> Outcome {
        // also after an auto-start that hid the window: an early end must not leave it hidden
        m_view.showWindow();
        m_view.restoreTopMosts();
        // a missing source counts no failure of a step: its line is the last one
        const QString problem = ctx.problem.isEmpty() ? m_view.lastLogLine() : ctx.problem;
        return {end, ctx.failed, ctx.warned, problem};
    };
    for (int n = 1; n <= 4; ++n) {
        if (n > 1) {
            m_view.processMessages();
        }
        if (m_settings.saveDirectory(n).isEmpty()) {
            continue;
        }
        std::optional<End> end = target1Lost(ctx);
        if (!end) {
            end = directory(ctx, n);
        }
        if (end) {
            return endEarly(*end);
        }
    }
    if (const std::optional<End> end = target1Lost(ctx)) {
        return endEarly(*end);
    }
    copyToTarget2(ctx);
    wrapUp(ctx);
    return {End::Normal, ctx.failed, ctx.warned, ctx.problem};
}

std::optional<BackupRun::End> BackupRun::directory(RunContext &ctx, int n)
{
    ctx.excluded = exclusions::targetsInside(*m_services.fs, m_settings.saveDirectory(n),
                                             {m_settings.targetDirectory1(), m_settings.targetDirectory2()});
    if (!ctx.excluded.selfTexts.isEmpty()) {
        m_view.addLog(exclusions::selfLine(n, m_settings.saveDirectory(n), ctx.excluded));
        ctx.fail();
        return std::nullopt;
    }
    if (!ctx.excluded.targets.isEmpty()) {
        m_view.addLog(exclusions::insideLine(n, m_settings.saveDirectory(n), ctx.excluded));
    }
    // what the lines that follow (a missing or an empty source) do not say
    if (const QString point = m_services.fs->unmountedMountPoint(m_settings.saveDirectory(n));
        !point.isEmpty()) {
        m_view.addLog(
            notMountedText(QStringLiteral("Verzeichnis %1").arg(n), m_settings.saveDirectory(n), point));
    }
    if (copies(m_settings.action())) {
        if (!m_services.fs->dirExists(m_settings.saveDirectory(n))) {
            m_view.addLog(QStringLiteral("Verzeichnis %1 existiert nicht !").arg(n));
            return End::MissingSource;
        }
        copystep::run(ctx, n);
        if (const std::optional<End> end = target1Lost(ctx)) {
            return end;
        }
    }
    if (zips(m_settings.action()) && archivestep::run(ctx, n) == archivestep::Result::RefusedEndRun) {
        return End::ArchiveRefused;
    }
    return std::nullopt;
}

QStringList BackupRun::keptFromPruning() const
{
    // In every action: the copies of an earlier run hold the user's own ZIP files too, and a source in target
    // 1 holds nothing else. Each as a path below target 1's text, which the search's paths begin with.
    FileSystem &fs = *m_services.fs;
    const QString target1 = m_settings.targetDirectory1();
    const QString resolvedTarget = fs.resolvedPath(target1);
    QStringList kept;
    for (int n = 1; n <= 4; ++n) {
        const QString source = m_settings.saveDirectory(n);
        if (source.isEmpty()) {
            continue;
        }
        kept << copystep::destinationFolder(target1, source);
        if (const QString rest = exclusions::pathBelow(fs.resolvedPath(source), resolvedTarget);
            !rest.isNull()) {
            kept << QDir::cleanPath(target1 + rest);
        }
    }
    return kept;
}

void BackupRun::makeTarget1(RunContext &ctx)
{
    // A missing target 1 may be the mount point of a disk that is not plugged in (the desktop removes it):
    // the backup then lands on the disk below, which must not read as a clean success.
    const QString target1 = m_settings.targetDirectory1();
    if (m_services.fs->dirExists(target1)) {
        return;
    }
    if (const Result<> made = makeFolders(*m_services.fs, target1); !made) {
        m_view.addLog(
            QStringLiteral("Zielverzeichnis 1 \"%1\" existiert nicht und kann nicht angelegt werden: %2")
                .arg(target1, made.reason()));
        ctx.fail();
        return;
    }
    m_view.addLog(
        QStringLiteral("Zielverzeichnis 1 \"%1\" existierte nicht und wurde angelegt.").arg(target1));
    ctx.warn();
}

// A disk unplugged or unmounted while the run goes leaves its empty mount point: what the run wrote next
// would fill the disk below it, be hidden again once the disk is back, and go into target 2 in place of the
// backup. The device alone is compared: some network file systems number a folder anew from look-up to
// look-up.
std::optional<BackupRun::End> BackupRun::target1Lost(RunContext &ctx)
{
    if (!ctx.target1Device) {
        return std::nullopt;
    }
    const QString target1 = m_settings.targetDirectory1();
    if (const Result<quint64> now = m_services.fs->folderDevice(target1); now && *now == *ctx.target1Device) {
        return std::nullopt;
    }
    m_view.addLog(QStringLiteral("Zielverzeichnis 1 \"%1\" ist nicht mehr der Ordner, in den diese Sicherung "
                                 "schrieb: das Laufwerk wurde wohl ausgehängt oder abgezogen. Die Sicherung "
                                 "bricht ab.")
                      .arg(target1));
    ctx.fail();
    return End::TargetLost;
}

void BackupRun::removeLeftovers()
{
    // What a killed run or a closed console window left half-written in the targets; files of a run still
    // going stay.
    for (const QString &target : {m_settings.targetDirectory1(), m_settings.targetDirectory2()}) {
        if (target.isEmpty() || !m_services.fs->dirExists(target)) {
            continue;
        }
        for (const QString &path : m_services.leftovers->removeLeftovers(target)) {
            m_view.addLog(QStringLiteral("Rest einer abgebrochenen Sicherung entfernt: ") + path);
        }
    }
}

QString BackupRun::sourceInTarget2() const
{
    // Target 2 receives target 1 as it is: where a source lies in target 2 at a path that target 1 holds too
    // (the source's copy folder, when target 2 is the source's parent), the backup would be written into the
    // source, bringing back what the user deleted there and replacing files with another source's.
    FileSystem &fs = *m_services.fs;
    const QString target1 = m_settings.targetDirectory1(), target2 = m_settings.targetDirectory2();
    const QString resolved2 = fs.resolvedPath(target2);
    for (int n = 1; n <= 4; ++n) {
        const QString source = m_settings.saveDirectory(n);
        const QString rest =
            source.isEmpty() ? QString() : exclusions::pathBelow(fs.resolvedPath(source), resolved2);
        if (rest.isNull()) {
            continue;
        }
        const QString inTarget1 = QDir::cleanPath(target1 + rest);
        if (rest.isEmpty() || fs.dirExists(inTarget1) || fs.fileExists(inTarget1)) {
            return QStringLiteral("Verzeichnis %1 \"%2\" %3 Ziel Verzeichnis2 \"%4\": die Kopie von \"%5\" "
                                  "schriebe in die Quelle.")
                .arg(QString::number(n), source,
                     rest.isEmpty() ? QStringLiteral("ist") : QStringLiteral("liegt in"), target2, inTarget1);
        }
    }
    return {};
}

QString BackupRun::target2Refusal() const
{
    const QString target2 = m_settings.targetDirectory2();
    if (const QString point = m_services.fs->unmountedMountPoint(target2); !point.isEmpty()) {
        return unmountedText(QStringLiteral("Ziel Verzeichnis2"), target2, point);
    }
    return sourceInTarget2();
}

void BackupRun::copyToTarget2(RunContext &ctx)
{
    const QString target2 = m_settings.targetDirectory2();
    if (target2.isEmpty()) {
        return;
    }
    m_view.addLog(QStringLiteral("Add copy to additional directory started..."));
    const QString target1 = m_settings.targetDirectory1();
    const QString refusal = target2Refusal();
    // As with target 1: a missing target 2 may be the mount point of a disk that is not there, and the copy
    // made in its place must not read as a clean success.
    const bool existed = m_services.fs->dirExists(target2);
    const Result<> copied =
        refusal.isEmpty() ? m_services.folderCopy->CopyDir(target1, target2) : Result<>(Failure{refusal});
    if (!existed && m_services.fs->dirExists(target2)) {
        m_view.addLog(
            QStringLiteral("Ziel Verzeichnis2 \"%1\" existierte nicht und wurde angelegt.").arg(target2));
        ctx.warn();
    }
    if (copied) {
        m_view.addLog(QLatin1String("Copy ") + target1 + QLatin1String(" -> ") + target2 +
                      QLatin1String(" OK."));
    } else {
        // what failed first and why, before the line that the run's end and the notification repeat
        m_view.addLog(QLatin1String("Add copy -> ") + copied.reason());
        m_view.addLog(QStringLiteral("Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"));
        ctx.fail();
    }
}

void BackupRun::wrapUp(RunContext &ctx)
{
    m_view.showWindow();
    m_view.restoreTopMosts();
    m_view.processMessages();
    m_view.wait(1000);
    m_view.processMessages();
    const QString logFile = ctx.filesDir + QLatin1String("Copylog.txt");
    if (const Result<> saved = saveLog(logFile); !saved) {
        // Like any error at this point it ends the run: no close, no shutdown, the window shows why.
        m_view.addLog(QLatin1String("Copylog.txt konnte nicht gespeichert werden: ") + saved.reason());
        ctx.fail();
        return;
    }
    m_savedLog = logFile;
    if (m_settings.autoFin()) {
        m_view.closeWindow();
    }
    if (!m_settings.shutDown()) {
        return;
    }
    if (m_beforeShutdown) {
        m_beforeShutdown({End::Normal, ctx.failed, ctx.warned, ctx.problem});
    }
    if (!m_services.shutdown->ExitWin(5)) {
        m_view.addLog(QStringLiteral("AutoSDown -> Herunterfahren wurde vom System abgelehnt !"));
        ctx.fail();
    }
}

Result<> BackupRun::saveLog(const QString &path)
{
    Result<> saved;
    m_view.runAside([&] {
        saved = m_services.fs->writeUtf8Lines(path, [this](const std::function<void(QByteArrayView)> &take) {
            m_view.forEachLogLineUtf8(take);
        });
    });
    return saved;
}

Result<> BackupRun::saveLogAgain()
{
    return m_savedLog.isEmpty() ? Result<>() : saveLog(m_savedLog);
}
