/*
 * Tests LinuxFileSearch: matchesMask compares a name with a mask of * and ? ignoring case, and
 * FindFiles appends to a list the files below a folder whose names match a mask. The tree tests
 * build small trees in temporary folders and check the order of the results, hidden entries,
 * links, and missing or empty start folders. The last test makes the opens of one folder wait in
 * the kernel through HeldOpens and checks, with ServedTicks and RecordingStall, that events are
 * still served during the wait and that the stall and its end are told.
 */
#include "MyTools/LinuxFileSearch.h"
#include "common/HeldOpens.h"
#include "common/RecordingStall.h"
#include "common/ServedTicks.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Makes the parent folders and an empty file; the QVERIFY here ends only this helper, not the
// test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestFileSearch : public QObject {
    Q_OBJECT

private slots:
    void mask_data();
    void mask();
    void orderDepthFirstFilesFirst();
    void hiddenFilesFoundDotFoldersSkipped();
    void linksToFoldersNotFollowed();
    void missingFolderAndExistingEntries();
    void hangingSearchServesEventsAndIsTold();
};

void TestFileSearch::mask_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("matches");
    QTest::newRow("star dot zip") << "a.zip"
                                  << "*.zip" << true;
    QTest::newRow("case ignored") << "A.ZIP"
                                  << "*.zip" << true;
    QTest::newRow("umlaut case ignored")
        << QString::fromUtf8("ÄRGER.zip") << QString::fromUtf8("ärger.*") << true;
    QTest::newRow("other extension") << "a.zipx"
                                     << "*.zip" << false;
    QTest::newRow("zip inside name") << "a.zip.txt"
                                     << "*.zip" << false;
    // *.* matches a name without any dot, and a dot file too.
    QTest::newRow("star dot star without dot") << "Makefile"
                                               << "*.*" << true;
    QTest::newRow("star dot star, dot file") << ".hidden"
                                             << "*.*" << true;
    // A name starting with a dot is matched like any other.
    QTest::newRow("hidden zip") << ".x.zip"
                                << "*.zip" << true;
    QTest::newRow("question one char") << "ab.zip"
                                       << "a?.zip" << true;
    QTest::newRow("question not zero chars") << "a.zip"
                                             << "a?.zip" << false;
    QTest::newRow("question not two chars") << "abc.zip"
                                            << "a?.zip" << false;
    // The star can first take too little, so matching must try again until .zip meets the name's
    // end.
    QTest::newRow("star runs backtrack") << "x.zip.zip"
                                         << "*.zip" << true;
    QTest::newRow("several stars") << "2021-05-01_Docs.zip"
                                   << "*05*Docs*" << true;
    QTest::newRow("exact") << "name"
                           << "name" << true;
    QTest::newRow("exact differs") << "name"
                                   << "nam" << false;
    // A star may match nothing at all.
    QTest::newRow("star matches empty") << ".zip"
                                        << "*.zip" << true;
}

void TestFileSearch::mask()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, matches);
    QCOMPARE(matchesMask(name, mask), matches);
}

void TestFileSearch::orderDepthFirstFilesFirst()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Folders holding one entry each keep the readdir order out of the expectation.
    touch(root + "/top.zip");
    touch(root + "/a/a.zip");
    touch(root + "/a/deep/deep.zip");
    touch(root + "/a/note.txt");
    touch(root + "/b/b.zip");
    // dir.zip is a folder whose name matches the mask.
    QDir(root).mkpath("dir.zip/inner");
    touch(root + "/dir.zip/inner/in.zip");

    // With or without a trailing slash the found paths must be the same, with no doubled slash.
    for (const QString &start : {root, root + "/"}) {
        LinuxFileSearch search;
        QStringList found;
        search.FindFiles(found, start, "*.zip");
        QCOMPARE(found.size(), 5);
        QCOMPARE(found.first(), root + "/top.zip");
        const qsizetype a = found.indexOf(root + "/a/a.zip");
        // deep.zip right after a.zip: a folder's files come first, then each subfolder in full
        // before the next.
        QCOMPARE(found.indexOf(root + "/a/deep/deep.zip"), a + 1);
        QVERIFY(found.contains(root + "/b/b.zip"));
        QVERIFY(found.contains(root + "/dir.zip/inner/in.zip")); // a folder named like an archive is searched
        QVERIFY(!found.contains(root + "/dir.zip"));             // but not listed
    }
}

void TestFileSearch::hiddenFilesFoundDotFoldersSkipped()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // .git and ..odd are skipped as dot folders while dot files are found; .also.ZIP also shows
    // that case is ignored.
    touch(root + "/.hidden.zip");
    touch(root + "/.git/packed.zip");
    touch(root + "/..odd/x.zip");
    touch(root + "/sub/.also.ZIP");
    LinuxFileSearch search;
    QStringList found;
    search.FindFiles(found, root, "*.zip");
    found.sort();
    QCOMPARE(found, (QStringList{root + "/.hidden.zip", root + "/sub/.also.ZIP"}));
}

void TestFileSearch::linksToFoldersNotFollowed()
{
    QTemporaryDir target, outside;
    const QString root = target.path();
    touch(outside.path() + "/foreign.zip");
    touch(root + "/real/own.zip");
    // outside leads out of the tree and loop back to its root; neither is entered, so foreign.zip
    // is not found and nothing repeats. A link to a file is listed under its own name, a dangling
    // link not at all.
    QVERIFY(QFile::link(outside.path(), root + "/outside"));
    QVERIFY(QFile::link(root, root + "/real/loop"));
    QVERIFY(QFile::link(root + "/real/own.zip", root + "/alias.zip"));
    QVERIFY(QFile::link(root + "/gone.zip", root + "/dangling.zip"));
    LinuxFileSearch search;
    QStringList found;
    search.FindFiles(found, root, "*.zip");
    found.sort();
    QCOMPARE(found, (QStringList{root + "/alias.zip", root + "/real/own.zip"}));
}

void TestFileSearch::missingFolderAndExistingEntries()
{
    QTemporaryDir dir;
    touch(dir.filePath("x.zip"));
    LinuxFileSearch search;
    // Entries already in the list are kept: a missing or empty start folder adds nothing, and a
    // real one appends after them.
    QStringList found{"kept"};
    search.FindFiles(found, dir.filePath("missing"), "*.zip");
    search.FindFiles(found, QString(), "*.zip");
    QCOMPARE(found, QStringList{"kept"});
    search.FindFiles(found, dir.path(), "*.zip");
    QCOMPARE(found, (QStringList{"kept", dir.filePath("x.zip")}));
}

// A folder whose open waits 1.5 s in the kernel, as on a share that does not answer: the events go on being
// served meanwhile, and with a limit of 0.3 s the stall is told, and its end.
void TestFileSearch::hangingSearchServesEventsAndIsTold()
{
    QTemporaryDir dir;
    touch(dir.filePath("ziel/alt/x.zip"));
    // Opens of ziel/alt wait 1.5 s while this object holds them; where it could not, held() is
    // false and the test is skipped.
    const HeldOpens held(dir.filePath("ziel/alt"), 1500);
    if (!held.held()) {
        QSKIP("no fanotify here (it needs CAP_SYS_ADMIN)");
    }
    // ticks counts what the event loop serves while FindFiles runs; ten or more during the 1.5 s
    // wait show the search did not block it.
    ServedTicks ticks;
    RecordingStall stall;
    QStringList found;

    // A limit of 300, which the comment above gives as 0.3 s.
    LinuxFileSearch(&stall, 300).FindFiles(found, dir.filePath("ziel"), "*.zip");

    QCOMPARE(found, QStringList{dir.filePath("ziel/alt/x.zip")});
    QVERIFY2(ticks.count() >= 10, qPrintable(QString::number(ticks.count())));
    const QString name = QStringLiteral("Die Suche in ") + dir.filePath("ziel");
    // The stall is told once and its end once, both under "Die Suche in" followed by the start
    // folder.
    QCOMPARE(stall.events, (QStringList{"stalled " + name, "resumed " + name}));
}

// Gives the tests an application object and event loop without a GUI.
QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_FileSearch.moc"
