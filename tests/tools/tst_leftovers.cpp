// The temporary files of robocopy and of the copy into target 2: which names are theirs, and when a later run
// may remove one (its writer gone and nobody holding it) or must leave it (a live writer, a user's file).
#include "common/LeftoverFiles.h"
#include "common/ProcessProbe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks which temporary names count as those of robocopy or of the copy into target 2, and what a
// later run may do with each one. ownerOf is tried against a table of names; the two name builders
// are checked to round-trip; examine and removeIfLeftOver are run on a scratch folder. That folder
// holds files, a link and probe folders belonging to an ended process, to this process, and to a
// helper that keeps one file locked. Folder provides the temporary directory plus a descriptor
// opened on it, and every directory-relative call goes through that descriptor. The helper is
// started before the cases and killed after them, so the same held name is checked once while
// locked and once after. aZombieHasEnded checks processRuns on a child that nobody reaps.
class Folder {
public:
    // m_dir is declared before m_fd, so the temporary directory already exists when this
    // initializer opens it; swapping the two declarations would open a path not yet made.
    Folder() : m_fd(::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~Folder() { ::close(m_fd); }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // The path of a name inside the folder, for creating entries with Qt; the leftover calls reach
    // the same entries through fd() instead.
    QString path(const std::string &name) const { return m_dir.filePath(QString::fromStdString(name)); }
    int fd() const { return m_fd; }
    // Creates an empty file, or empties one that exists; the QFile closes when the temporary
    // object is destroyed.
    void file(const std::string &name) const { QFile(path(name)).open(QIODevice::WriteOnly); }
    bool has(const std::string &name) const
    {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a symbolic link count as present on its own, so the dangling
        // link leftLink is seen even though its target does not exist.
        return ::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

private:
    QTemporaryDir m_dir;
    int m_fd;
};

} // namespace

class TestLeftovers : public QObject {
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("owner"); // -1: not such a name, so one of the user's files
        QTest::newRow("robocopy") << ".robocopy-4194000-3.tmp" << 4194000;
        QTest::newRow("robocopy, nine digits") << ".robocopy-123456789-0.tmp" << 123456789;
        QTest::newRow("copy into target 2") << ".~sicherung-812-17" << 812;
        // Each row from here breaks one part of the form and so counts as a user's file: too many
        // digits, an empty or zero id, a counter that is missing, empty or a word, an added
        // suffix, or no leading dot.
        QTest::newRow("ten digits") << ".robocopy-1234567890-0.tmp" << -1;
        QTest::newRow("no process id") << ".robocopy--3.tmp" << -1;
        QTest::newRow("process 0") << ".robocopy-0-3.tmp" << -1;
        QTest::newRow("no counter") << ".robocopy-123.tmp" << -1;
        QTest::newRow("empty counter") << ".~sicherung-12-" << -1;
        QTest::newRow("a word") << ".robocopy-notes.tmp" << -1;
        QTest::newRow("a word after the id") << ".~sicherung-12-alt" << -1;
        QTest::newRow("other suffix") << ".robocopy-12-3.tmp.bak" << -1;
        QTest::newRow("not hidden") << "robocopy-12-3.tmp" << -1;
        QTest::newRow("the old random form") << ".~sicherung-aB3xYz" << -1;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(int, owner);
        const std::optional<pid_t> found = leftover::ownerOf(name.toStdString());
        // An absent owner becomes -1, so it can be compared with the column's marker for "not such
        // a name".
        QCOMPARE(found ? int(*found) : -1, owner);
    }

    void namesRoundTrip()
    {
        QCOMPARE(leftover::ownerOf(leftover::robocopyName(4711, 99)), std::optional<pid_t>(4711));
        QCOMPARE(leftover::ownerOf(leftover::folderCopyName(4711, 0)), std::optional<pid_t>(4711));
    }

    void onlyWhatAnEndedWriterLeftIsRemoved()
    {
        Folder folder;
        // Gives the id of a process that has already ended; the names below are built on it, and
        // the check stops the test if that lookup failed.
        const pid_t ended = processprobe::endedProcessId();
        QVERIFY(ended > 0);
        const std::string left = leftover::robocopyName(ended, 0),
                          leftCopy = leftover::folderCopyName(ended, 1),
                          leftLink = leftover::folderCopyName(ended, 2),
                          live = leftover::robocopyName(getpid(), 0),
                          held = leftover::folderCopyName(ended, 3);
        for (const std::string &name :
             {left, leftCopy, live, held, std::string(".robocopy-notes.tmp"), std::string("a.txt")}) {
            folder.file(name);
        }
        // leftLink is a symbolic link to "ziel", which is never created; as a name of an ended
        // writer it is still expected to count as left over.
        QVERIFY(QFile::link(QStringLiteral("ziel"), folder.path(leftLink)));
        // probe folders of the name check hold empty files; a folder that holds more is someone's to keep
        const std::string probe = leftover::robocopyName(ended, 4),
                          emptyProbe = leftover::folderCopyName(ended, 5),
                          liveProbe = leftover::robocopyName(getpid(), 6),
                          withData = leftover::robocopyName(ended, 7),
                          withFolder = leftover::folderCopyName(ended, 8);
        for (const std::string &name : {probe, emptyProbe, liveProbe, withData, withFolder}) {
            QVERIFY(QDir().mkdir(folder.path(name)));
        }
        // Two names that differ only in case, both empty files: the probe folder still holds
        // nothing but empty files, so it is expected to be LeftOver.
        folder.file(probe + "/Bild.JPG");
        folder.file(probe + "/bild.jpg");
        // liveProbe also holds a file, but its writer is this running test, so it is expected to
        // be InUse, not removed.
        folder.file(liveProbe + "/a");
        QVERIFY(QDir().mkdir(folder.path(withFolder + "/sub")));
        QFile data(folder.path(withData + "/notiz.txt"));
        QVERIFY(data.open(QIODevice::WriteOnly) && data.write("x") == 1);
        data.close();
        // a writer elsewhere (another machine, another process namespace) holds its file
        QProcess holder;
        // The helper locks held. Waiting up to ten seconds for its first output keeps the cases
        // from running before the lock is in place.
        holder.start(QStringLiteral(SVCHELPER), {QStringLiteral("holdlock"), folder.path(held)});
        QVERIFY(holder.waitForReadyRead(10000));

        const struct {
            std::string name;
            leftover::State state;
        } cases[] = {
            {left, leftover::State::LeftOver},       {leftCopy, leftover::State::LeftOver},
            {leftLink, leftover::State::LeftOver},   {live, leftover::State::InUse},
            {held, leftover::State::InUse},          {".robocopy-notes.tmp", leftover::State::NotOurs},
            {"a.txt", leftover::State::NotOurs},     {probe, leftover::State::LeftOver},
            {emptyProbe, leftover::State::LeftOver}, {liveProbe, leftover::State::InUse},
            {withData, leftover::State::NotOurs},    {withFolder, leftover::State::NotOurs}};
        for (const auto &c : cases) {
            // examine only reports the state. removeIfLeftOver then returns true just for
            // LeftOver, and has() confirms that exactly those names are gone and every other entry
            // stays.
            QCOMPARE(leftover::examine(folder.fd(), c.name.c_str()), c.state);
            QCOMPARE(leftover::removeIfLeftOver(folder.fd(), c.name.c_str()),
                     c.state == leftover::State::LeftOver);
            QVERIFY2(folder.has(c.name) == (c.state != leftover::State::LeftOver), c.name.c_str());
        }
        holder.kill();
        // waitForFinished reaps the killed helper, so its lock is released before the second
        // removal of held.
        QVERIFY(holder.waitForFinished());
        // its writer gone, nobody holds it any more
        QVERIFY(leftover::removeIfLeftOver(folder.fd(), held.c_str()));
    }

    void aZombieHasEnded()
    {
        // A writer killed while nobody reaps it stays a zombie: it writes nothing any more.
        const pid_t child = ::fork();
        if (child == 0) {
            // The child ends at once, and the parent leaves it unreaped until the last line, so it
            // stays a zombie while the checks run.
            _exit(0);
        }
        // Polls processprobe::alive for up to ten seconds until the exit shows, while the child is
        // still unreaped.
        QTRY_VERIFY_WITH_TIMEOUT(!processprobe::alive(child), 10000);
        QVERIFY(!leftover::processRuns(child));
        // The test's own process does run, so processRuns cannot simply be false for every id.
        QVERIFY(leftover::processRuns(getpid()));
        ::waitpid(child, nullptr, 0);
    }
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
