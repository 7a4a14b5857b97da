// The archiver's pure rules: name masks, entry times, the update plan, the command line and the records it
// writes.
#include "common/NameMask.h"
#include "winrar/CommandLineOptions.h"
#include "winrar/UpdatePlan.h"
#include "winrar/ZipDirectory.h"
#include "winrar/ZipRecords.h"
#include "winrar/ZipTime.h"

#include <QtTest>
#include <tuple>

using namespace winrar;

// Calls the archiver's functions directly, without running the program, so each slot checks one
// rule on fixed inputs.
class TestWinrarLogic : public QObject {
    Q_OBJECT
private slots:
    void mask_data();
    void mask();
    void utf8_data();
    void utf8();
    void timestamps();
    void newer_data();
    void newer();
    void changedSincePacked_data();
    void changedSincePacked();
    void changedSincePackedBeyondTheTimeField();
    void plan();
    void planKeepsWhatCouldNotBeRead();
    void planDropsWhatTheSelectionDisplaces();
    void planRepairsDamage();
    void command_data();
    void command();
    void usageNamesEverySwitch();
    void dosTimes_data();
    void dosTimes();
    void movedCentralRecord_data();
    void movedCentralRecord();
    void endRecordsTurnZip64();
};

void TestWinrarLogic::mask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    // DOS-style masks: "*.*" also matches names without a dot and names that start with a dot,
    // matching ignores case (umlauts included), and '?' stands for exactly one character.
    QTest::newRow("*.* without dot") << "*.*"
                                     << "Makefile" << true;
    QTest::newRow("*.* hidden") << "*.*"
                                << ".bashrc" << true;
    QTest::newRow("*") << "*"
                       << "a.b.c" << true;
    QTest::newRow("ext any case") << "*.zip"
                                  << "A.ZIP" << true;
    QTest::newRow("ext other") << "*.zip"
                               << "a.zipx" << false;
    QTest::newRow("question one") << "Bericht?.doc"
                                  << "Bericht7.doc" << true;
    QTest::newRow("question none") << "Bericht?.doc"
                                   << "Bericht.doc" << false;
    QTest::newRow("question umlaut") << "?bc"
                                     << "äbc" << true;
    QTest::newRow("umlaut case") << "ÄRGER.txt"
                                 << "ärger.TXT" << true;
    QTest::newRow("star middle") << "a*z"
                                 << "abcz" << true;
    // The first "ab" after the star is not the end, so the match must retry the star until the
    // final "ab" lines up with the end of the name.
    QTest::newRow("star backtrack") << "*ab*ab"
                                    << "xabyabab" << true;
    QTest::newRow("star no match") << "a*z"
                                   << "abcza" << false;
    QTest::newRow("literal") << "Docs"
                             << "docs" << true;
    // '?' needs one character, so an empty name cannot match.
    QTest::newRow("empty name") << "?"
                                << "" << false;
}

void TestWinrarLogic::mask()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    // Both strings reach matchesMask as UTF-8, so the "question umlaut" row needs '?' to take the
    // two bytes of 'ä' as one character.
    QCOMPARE(namemask::matchesMask(mask.toStdString(), name.toStdString()), matches);
}

void TestWinrarLogic::utf8_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ascii") << QByteArray("plain.txt") << true;
    QTest::newRow("umlaut") << QByteArray("\xc3\xa4rger") << true;
    QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80") << true;
    // A lone Latin-1 byte 0xE4 starts a three-byte UTF-8 sequence, but 'r' follows instead of a
    // continuation byte.
    QTest::newRow("latin1") << QByteArray("\xe4rger") << false;
    // An overlong two-byte form, a UTF-16 surrogate encoded in UTF-8, and a lead byte without its
    // continuation byte are each rejected.
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("cut") << QByteArray("\xc3") << false;
}

void TestWinrarLogic::utf8()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QCOMPARE(namemask::isValidUtf8(text.toStdString()), valid);
}

void TestWinrarLogic::timestamps()
{
    // 0, a recent second and -86400 (one day before 1970) each survive encoding and decoding; the
    // field is five bytes, one flag byte and a 32-bit time.
    for (const std::int64_t t : {std::int64_t{0}, std::int64_t{1620000001}, std::int64_t{-86400}}) {
        const std::string field = encodeExtendedTimestamp(t);
        QCOMPARE(field.size(), std::size_t{5});
        QCOMPARE(decodeExtendedTimestamp(reinterpret_cast<const std::uint8_t *>(field.data()), field.size()),
                 t);
    }
    // Beyond 2038 the field saturates, and the saturated value still counts as "not newer".
    const std::string far = encodeExtendedTimestamp(std::int64_t{1} << 40);
    const auto stored = decodeExtendedTimestamp(reinterpret_cast<const std::uint8_t *>(far.data()), 5);
    QCOMPARE(*stored, std::int64_t{INT32_MAX});
    QVERIFY(!isNewer(std::int64_t{1} << 40, {*stored, true}));
    // Flag 0x02 alone carries no modification time, so decoding yields no value; 3 bytes are too
    // few to hold one.
    const std::uint8_t accessOnly[] = {0x02, 1, 2, 3, 4};
    QVERIFY(!decodeExtendedTimestamp(accessOnly, 5));
    QVERIFY(!decodeExtendedTimestamp(accessOnly, 3));
}

void TestWinrarLogic::newer_data()
{
    QTest::addColumn<qint64>("file");
    QTest::addColumn<qint64>("archived");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("newer");
    // With an exact entry time, one second later is newer. With a DOS time (exact false), a file
    // at 1001 would itself have been stored as 1000, so it is not newer; only 1002 is.
    QTest::newRow("exact same") << qint64(1000) << qint64(1000) << true << false;
    QTest::newRow("exact one later") << qint64(1001) << qint64(1000) << true << true;
    QTest::newRow("exact older") << qint64(999) << qint64(1000) << true << false;
    QTest::newRow("dos odd second rounded down") << qint64(1001) << qint64(1000) << false << false;
    QTest::newRow("dos two later") << qint64(1002) << qint64(1000) << false << true;
}

void TestWinrarLogic::newer()
{
    QFETCH(qint64, file);
    QFETCH(qint64, archived);
    QFETCH(bool, exact);
    QFETCH(bool, newer);
    QCOMPARE(isNewer(file, {archived, exact}), newer);
}

void TestWinrarLogic::changedSincePacked_data()
{
    QTest::addColumn<qint64>("file");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<uint>("nanos");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("entryNanos"); // the entry keeps 500 ns
    QTest::addColumn<bool>("changed");    // by "u"
    QTest::addColumn<bool>("newer");      // by "u -u"
    // Against an entry packed at 1000 s, 10 bytes and 500 ns, each of these counts as changed: a
    // later second, another size in the same second, or 600 ns in the same second. Without stored
    // nanoseconds, only the second and the size count.
    QTest::newRow("newer") << qint64(1001) << qint64(10) << 500u << true << true << true << true;
    QTest::newRow("as packed") << qint64(1000) << qint64(10) << 500u << true << true << false << false;
    QTest::newRow("same second, another size")
        << qint64(1000) << qint64(11) << 500u << true << true << true << true;
    QTest::newRow("same second, later in it")
        << qint64(1000) << qint64(10) << 600u << true << true << true << true;
    QTest::newRow("other nanoseconds, an entry without them")
        << qint64(1000) << qint64(10) << 600u << true << false << false << false;
    QTest::newRow("another size, an entry without nanoseconds")
        << qint64(1000) << qint64(11) << 500u << true << false << true << true;
    // an earlier version put back, as the copy takes it; -u keeps the entry, as the copy with /XO does
    QTest::newRow("older") << qint64(999) << qint64(11) << 600u << true << true << true << false;
    // 400 s with the same size is still changed for "u", because the time alone differs; "u -u"
    // keeps the entry.
    QTest::newRow("older, same size") << qint64(400) << qint64(10) << 500u << true << true << true << false;
    QTest::newRow("older, an entry without nanoseconds")
        << qint64(999) << qint64(10) << 500u << true << false << true << false;
    // a DOS time, local and in two-second steps, tells neither the second nor an older file
    QTest::newRow("dos time") << qint64(1000) << qint64(11) << 600u << false << true << false << false;
    QTest::newRow("dos time, older") << qint64(900) << qint64(11) << 600u << false << true << false << false;
}

void TestWinrarLogic::changedSincePacked()
{
    QFETCH(qint64, file);
    QFETCH(qint64, size);
    QFETCH(uint, nanos);
    QFETCH(bool, exact);
    QFETCH(bool, entryNanos);
    QFETCH(bool, changed);
    QFETCH(bool, newer);
    // The entry is a.txt at second 1000 with the row's exactness and 10 bytes, holding 500 ns only
    // when entryNanos is set; the last argument of changedSincePacked picks the "u -u" rule.
    const ExistingEntry entry{
        "a.txt", {1000, exact}, 10, entryNanos ? std::optional<std::uint32_t>(500) : std::nullopt};
    // The selected file, with the row's second, size and nanoseconds.
    const SelectedItem item{"a.txt", file, static_cast<std::uint64_t>(size), nanos};
    QCOMPARE(winrar::changedSincePacked(item, entry, false), changed);
    QCOMPARE(winrar::changedSincePacked(item, entry, true), newer);
}

// The extended field holds 1901 to 2038: a file outside it is packed under the field's end, and is not
// packed again on every run for being "older" than that.
void TestWinrarLogic::changedSincePackedBeyondTheTimeField()
{
    // The ends of the field: INT32_MAX and INT32_MIN seconds.
    constexpr qint64 latest = std::numeric_limits<std::int32_t>::max(),
                     earliest = std::numeric_limits<std::int32_t>::min();
    // The first and fourth rows compare a file beyond the range as if it sat at the stored end of
    // the field; the last row shows that a file 5 s before that end still counts as changed.
    const struct {
        qint64 file, archived, size;
        bool changed;
    } cases[] = {{2222222222, latest, 10, false},    // 2040, as packed
                 {2222222222, latest, 11, true},     // 2040, another size
                 {2222222222, 2000000000, 10, true}, // packed in 2033, now 2040
                 {-3000000000, earliest, 10, false}, // 1874, as packed
                 {latest - 5, latest, 10, true}};    // an earlier version put back
    for (const auto &c : cases) {
        // Entries carry 0 ns, the same as the items, so only seconds and size decide.
        const ExistingEntry entry{"a.txt", {c.archived, true}, 10, std::optional<std::uint32_t>(0)};
        const SelectedItem item{"a.txt", c.file, static_cast<std::uint64_t>(c.size), 0};
        // On failure, the file's second names the row.
        QVERIFY2(winrar::changedSincePacked(item, entry, false) == c.changed,
                 qPrintable(QString::number(c.file)));
    }
}

void TestWinrarLogic::plan()
{
    // Four entries at second 100: same.txt and sub/ are selected unchanged, old.txt is one second
    // newer, new.txt is new although its time of 50 is older, and gone.txt is no longer selected.
    const std::vector<ExistingEntry> entries = {{"same.txt", {100, true}},
                                                {"old.txt", {100, true}},
                                                {"gone.txt", {100, true}},
                                                {"sub/", {100, true}}};
    const std::vector<SelectedItem> items = {
        {"same.txt", 100}, {"old.txt", 101}, {"new.txt", 50}, {"sub/", 100}};

    // added holds item indices, and replaced holds (entry, item) pairs: new.txt is item 2, and
    // entry 1 (old.txt) is replaced by item 1. Without sync, gone.txt stays, so same.txt, gone.txt
    // and sub/ make 3 unchanged.
    const UpdatePlan keep = planUpdate(entries, items, false, {});
    QCOMPARE(keep.added, std::vector<std::size_t>({2}));
    QCOMPARE(keep.replaced, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}}));
    QVERIFY(keep.deleted.empty());
    QCOMPARE(keep.unchanged, std::size_t{3});

    // With sync, entry 2 (gone.txt) is deleted, which leaves 2 unchanged.
    const UpdatePlan sync = planUpdate(entries, items, true, {});
    QCOMPARE(sync.deleted, std::vector<std::size_t>({2}));
    QCOMPARE(sync.unchanged, std::size_t{2});
}

void TestWinrarLogic::planKeepsWhatCouldNotBeRead()
{
    const std::vector<ExistingEntry> entries = {{"locked/a.txt", {1, true}},   {"locked/", {1, true}},
                                                {"lockedness.txt", {1, true}}, {"secret.txt", {1, true}},
                                                {"secret.txt/x", {1, true}},   {"other.txt", {1, true}}};
    // The last argument lists what could not be read. Entries 0 and 1 (under "locked/") and
    // entries 3 and 4 (at or under "secret.txt") are kept despite sync. "lockedness.txt" only
    // shares the letters, so it is deleted together with other.txt, as indices 2 and 5.
    const UpdatePlan plan = planUpdate(entries, {{"new.txt", 5}}, true, {"locked/", "secret.txt"});
    QCOMPARE(plan.deleted, std::vector<std::size_t>({2, 5}));
}

void TestWinrarLogic::planDropsWhatTheSelectionDisplaces()
{
    // "Notizen" was a file and is a folder, "Ordner" and "Tief" were folders and are files; the other entries
    // are only not selected, and stay without -as.
    const std::vector<ExistingEntry> entries = {
        {"Notizen", {1, true}},      {"Notizen.txt", {1, true}},  {"Not", {1, true}},
        {"Ordner/", {1, true}},      {"Ordner/o.txt", {1, true}}, {"Ordnerliste", {1, true}},
        {"Tief/a/b.txt", {1, true}}, {"a/Tief/c", {1, true}},     {"Notizen/", {1, true}}};
    const std::vector<SelectedItem> items = {
        {"Notizen/januar.txt", 5}, {"Ordner", 5}, {"Tief", 5}, {"neu.txt", 5}, {"Notizen/", 1}};
    // displaced holds these entry indices: 0 (Notizen, now a folder), 3 and 4 (Ordner/ and its
    // file, now that Ordner is a file) and 6 (under Tief, now a file). a/Tief/c sits deeper, and
    // Notizen.txt, Not and Ordnerliste only share a prefix, so they stay.
    const UpdatePlan plan = planUpdate(entries, items, false, {});
    QCOMPARE(plan.displaced, std::vector<std::size_t>({0, 3, 4, 6}));
    QCOMPARE(plan.deleted, plan.displaced);
    // The 5 unchanged are entries 1, 2, 5 and 7, plus Notizen/, whose time 1 matches its item.
    QCOMPARE(plan.unchanged, std::size_t{5});
    // with -as they go as the rest
    const UpdatePlan sync = planUpdate(entries, items, true, {});
    QVERIFY(sync.displaced.empty());
    // With sync, every entry but Notizen/ (index 8) is deleted, and none is marked displaced.
    QCOMPARE(sync.deleted, std::vector<std::size_t>({0, 1, 2, 3, 4, 5, 6, 7}));
    // Without recursion the new folder is only passed over: its own archive holds it.
    const UpdatePlan flat =
        planUpdate({{"Notizen", {1, true}}, {"Notizen.txt", {1, true}}, {"b.txt", {1, true}}}, {{"b.txt", 1}},
                   false, {}, {}, {"Notizen/", "x/"});
    QCOMPARE(flat.displaced, std::vector<std::size_t>({0}));
}

void TestWinrarLogic::planRepairsDamage()
{
    // Damaged entries: one whose file is selected (not newer), one whose file is gone, one that is newer
    // anyway.
    const std::vector<ExistingEntry> entries = {
        {"same.txt", {100, true}}, {"gone.txt", {100, true}}, {"old.txt", {100, true}}};
    const std::vector<SelectedItem> items = {{"same.txt", 100}, {"old.txt", 101}};
    // The fifth argument lists damaged entries. Without sync, same.txt is replaced although it is
    // not newer, old.txt is replaced as newer anyway, and both count as repaired. gone.txt has no
    // file, so it is kept damaged.
    const UpdatePlan keep = planUpdate(entries, items, false, {}, {0, 1, 2});
    QCOMPARE(keep.replaced, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {2, 1}}));
    QCOMPARE(keep.repaired, std::vector<std::size_t>({0, 2}));
    QCOMPARE(keep.keptDamaged, std::vector<std::size_t>({1}));
    // With sync, the damaged gone.txt is simply deleted, so nothing is repaired or kept damaged.
    const UpdatePlan sync = planUpdate(entries, items, true, {}, {1});
    QCOMPARE(sync.deleted, std::vector<std::size_t>({1}));
    QVERIFY(sync.keptDamaged.empty() && sync.repaired.empty());
}

void TestWinrarLogic::command_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<bool>("sync");
    // Valid calls with their expected folder, mask and flags. Command, switches and ".ZIP" ignore
    // case. A source without a slash takes the folder ".", and a trailing slash gives the mask
    // "*". "--" ends the switches, and so does the archive name for the arguments after it.
    QTest::newRow("all switches") << QStringList{"u", "-u", "-as", "-r", "/t/a.zip", "/home/anna/Docs/*.*"}
                                  << true << "/home/anna/Docs"
                                  << "*.*" << true << true;
    QTest::newRow("other order, case") << QStringList{"U", "-R", "-u", "/t/a.ZIP", "/d/*.txt"} << true << "/d"
                                       << "*.txt" << true << false;
    QTest::newRow("none") << QStringList{"u", "a.zip", "d/*.*"} << true << "d"
                          << "*.*" << false << false;
    QTest::newRow("root folder") << QStringList{"u", "a.zip", "/*.*"} << true << "/"
                                 << "*.*" << false << false;
    QTest::newRow("no slash") << QStringList{"u", "a.zip", "*.txt"} << true << "."
                              << "*.txt" << false << false;
    QTest::newRow("empty mask") << QStringList{"u", "a.zip", "/d/"} << true << "/d"
                                << "*" << false << false;
    QTest::newRow("dash archive after --") << QStringList{"u", "--", "-a.zip", "/d/*.*"} << true << "/d"
                                           << "*.*" << false << false;
    QTest::newRow("dash after archive") << QStringList{"u", "a.zip", "-x/*.*"} << true << "-x"
                                        << "*.*" << false << false;
    // The test command takes exactly one archive and no source; it reports an empty folder and the
    // mask "*.*".
    QTest::newRow("test") << QStringList{"T", "/t/Sicherung.zip"} << true << ""
                          << "*.*" << false << false;
    QTest::newRow("test without archive") << QStringList{"t"} << false << ""
                                          << "" << false << false;
    QTest::newRow("test of two") << QStringList{"t", "a.zip", "b.zip"} << false << ""
                                 << "" << false << false;
    QTest::newRow("no args") << QStringList{} << false << ""
                             << "" << false << false;
    // Calls that must fail: an unknown command or switch, a missing or extra source, a .rar
    // archive, or an empty archive name.
    QTest::newRow("unknown command") << QStringList{"a", "a.zip", "/d/*.*"} << false << ""
                                     << "" << false << false;
    QTest::newRow("unknown switch") << QStringList{"u", "-ep1", "a.zip", "/d/*.*"} << false << ""
                                    << "" << false << false;
    QTest::newRow("no source") << QStringList{"u", "-r", "a.zip"} << false << ""
                               << "" << false << false;
    QTest::newRow("extra") << QStringList{"u", "a.zip", "/d/*.*", "/e/*.*"} << false << ""
                           << "" << false << false;
    QTest::newRow("not zip") << QStringList{"u", "a.rar", "/d/*.*"} << false << ""
                             << "" << false << false;
    QTest::newRow("empty archive") << QStringList{"u", "", "/d/*.*"} << false << ""
                                   << "" << false << false;
}

void TestWinrarLogic::command()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    std::vector<std::string> list;
    for (const QString &arg : args) {
        list.push_back(arg.toStdString());
    }
    const ParsedCommand parsed = parseCommand(list);
    QCOMPARE(parsed.ok, ok);
    // A rejected call must carry an error text, and runArchiver must end with UsageError, writing
    // nothing to stdout and the usage text to stderr.
    if (!ok) {
        QVERIFY(!parsed.error.empty());
        std::ostringstream out, err;
        QCOMPARE(runArchiver(list, out, err), ExitStatus::UsageError);
        QVERIFY(out.str().empty());
        QVERIFY(QString::fromStdString(err.str()).contains(QStringLiteral("Aufruf: WinRar.exe")));
        return;
    }
    // QTEST compares against the column of that name in the current row.
    QTEST(QString::fromStdString(parsed.request.folder), "folder");
    QTEST(QString::fromStdString(parsed.request.mask), "mask");
    QTEST(parsed.request.recurse, "recurse");
    QTEST(parsed.request.syncDeletes, "sync");
    // newerOnly must be set exactly when an argument equals "-u" in any case; the command "u"
    // differs, because whole strings are compared.
    QCOMPARE(parsed.request.newerOnly, args.contains(QStringLiteral("-u"), Qt::CaseInsensitive));
}

void TestWinrarLogic::usageNamesEverySwitch()
{
    const QString usage = QString::fromStdString(usageText());
    // Switches are looked for with a trailing space and commands with two leading spaces, so a
    // name that only appears inside another word does not count.
    for (const char *name : {"-u ", "-as ", "-r ", "  u ", "  t "}) {
        QVERIFY2(usage.contains(QLatin1String(name)), name);
    }
    // The usage text uses LF line ends only.
    QVERIFY(!usage.contains(QLatin1Char('\r')));
}

void TestWinrarLogic::dosTimes_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("readBack"); // -1: the same, to the even second below
    QTest::newRow("2020") << qint64(1600000001) << qint64(-1);
    // 315529200 is 1980-01-01 00:00 in Berlin (UTC+1), one hour before the same clock time in UTC.
    QTest::newRow("1980's first second") << qint64(315529200) << qint64(-1);
    // out of the fields' range: the first or the last time they hold
    QTest::newRow("before 1980") << qint64(0) << qint64(-2);
    QTest::newRow("after 2107") << qint64(5000000000) << qint64(-3);
}

void TestWinrarLogic::dosTimes()
{
    QFETCH(qint64, seconds);
    QFETCH(qint64, readBack);
    // DOS times are local, so the zone is fixed; in Berlin the 1980 row falls on the first DOS
    // second.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const std::uint32_t dos = dosTimeOf(seconds);
    const std::int64_t back = unixTimeOfDos(dos);
    if (readBack == -1) {
        // For example, 1600000001 reads back as 1600000000, the even second below.
        QCOMPARE(back, seconds - seconds % 2);
    } else if (readBack == -2) {
        // The date half holds year 0, month 1 and day 1, and the time is 0: 1980-01-01 00:00:00,
        // the first DOS time.
        QCOMPARE(dos, (1u << 5 | 1u) << 16);
    } else {
        // The top seven bits hold the year after 1980, so 127 gives 2107, the last year;
        // 5000000000 lies beyond it, so the time read back is earlier.
        QCOMPARE(dos >> 25, 127u);
        QVERIFY(back < seconds);
    }
}

namespace {

// A central record with the given values and extra fields, as another writer might have made it.
std::string centralRecordWith(std::uint32_t size32, std::uint32_t compressed32, std::uint32_t offset32,
                              const std::string &extra)
{
    // Builds a real record for a.txt, then cuts it to the 46-byte fixed part plus the 5-byte name
    // and overwrites the given fields.
    EntryRecord entry;
    entry.name = "a.txt";
    entry.mode = 0100644;
    entry.method = kMethodDeflated;
    std::string record;
    appendCentralRecord(record, entry);
    record.resize(46 + 5); // fixed part and name only
    // Writes a 32-bit value, little-endian, at a byte offset.
    const auto set32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            record[at + std::size_t(i)] = char((value >> (8 * i)) & 0xff);
        }
    };
    // ZIP central header offsets: 20 is the compressed size, 24 the uncompressed size, 42 the
    // local header offset, and 30 to 31 the extra field length.
    set32(20, compressed32);
    set32(24, size32);
    set32(42, offset32);
    record[30] = char(extra.size() & 0xff);
    record[31] = char(extra.size() >> 8);
    return record + extra;
}

std::string field(std::uint16_t id, const std::string &data)
{
    // An extra field is a little-endian id, then a length whose high byte is always 0, so data
    // must stay under 256 bytes.
    return std::string{char(id & 0xff), char(id >> 8), char(data.size()), 0} + data;
}

std::string le64Bytes(std::uint64_t value)
{
    // Eight bytes, lowest first.
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out.push_back(char((value >> (8 * i)) & 0xff));
    }
    return out;
}

} // namespace

void TestWinrarLogic::movedCentralRecord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<quint64>("compressed");
    QTest::addColumn<bool>("zip64");
    QTest::addColumn<qint64>("rawCrc"); // the raw CRC to carry it with; -1: none
    // A 0x5455 extended timestamp with flag 0x01 and four time bytes.
    const std::string timestamp = field(0x5455, std::string("\x01\x00\x10\x5e\x5f", 5));
    // A raw CRC field with four data bytes.
    const std::string oldRaw = field(kRawCrcExtraId, "\x11\x22\x33\x44");
    // Moved to offset 70, the record keeps its 32-bit fields; moved to 5 GiB (5 << 30), its offset
    // needs ZIP64, and it carries the raw CRC 0x01020304.
    QTest::newRow("small, moved small") << QByteArray::fromStdString(centralRecordWith(10, 8, 500, timestamp))
                                        << quint64(70) << quint64(10) << quint64(8) << false << qint64(-1);
    QTest::newRow("small, moved past 4 GiB")
        << QByteArray::fromStdString(centralRecordWith(10, 8, 500, timestamp)) << quint64(5ull << 30)
        << quint64(10) << quint64(8) << true << qint64(0x01020304);
    // a ZIP64 field for the old offset alone is dropped; one for the sizes is kept with the new offset
    QTest::newRow("old ZIP64 offset, moved small")
        << QByteArray::fromStdString(
               centralRecordWith(10, 8, 0xffffffff, field(1, le64Bytes(5ull << 30)) + timestamp))
        << quint64(70) << quint64(10) << quint64(8) << false << qint64(-1);
    // Both sizes hold the 0xffffffff marker, so the ZIP64 field holds 6 GiB, then 5 GiB
    // (uncompressed first); the moved record must keep both.
    QTest::newRow("ZIP64 sizes") << QByteArray::fromStdString(centralRecordWith(
                                        0xffffffff, 0xffffffff, 500,
                                        field(1, le64Bytes(6ull << 30) + le64Bytes(5ull << 30))))
                                 << quint64(70) << quint64(6ull << 30) << quint64(5ull << 30) << true
                                 << qint64(0xfedcba98);
    // an old raw CRC field (also one of a wrong length) is replaced, or dropped for an entry carried without
    QTest::newRow("raw CRC replaced beside ZIP64")
        << QByteArray::fromStdString(
               centralRecordWith(0xffffffff, 8, 500, field(1, le64Bytes(6ull << 30)) + oldRaw + timestamp))
        << quint64(5ull << 30) << quint64(6ull << 30) << quint64(8) << true << qint64(0x0a0b0c0d);
    QTest::newRow("raw CRC dropped") << QByteArray::fromStdString(centralRecordWith(10, 8, 500, oldRaw))
                                     << quint64(70) << quint64(10) << quint64(8) << false << qint64(-1);
    QTest::newRow("raw CRC of a wrong length replaced")
        << QByteArray::fromStdString(centralRecordWith(10, 8, 500, field(kRawCrcExtraId, "\x11\x22\x33")))
        << quint64(70) << quint64(10) << quint64(8) << false << qint64(0x55);
}

void TestWinrarLogic::movedCentralRecord()
{
    QFETCH(QByteArray, record);
    QFETCH(quint64, offset);
    QFETCH(quint64, size);
    QFETCH(quint64, compressed);
    QFETCH(bool, zip64);
    QFETCH(qint64, rawCrc);
    std::string moved;
    // -1 in the row means there is no raw CRC to carry.
    const std::optional<std::uint32_t> carried =
        rawCrc < 0 ? std::nullopt : std::optional<std::uint32_t>(std::uint32_t(rawCrc));
    QVERIFY(appendMovedCentralRecord(moved, record.toStdString(), offset, carried));
    const auto *bytes = reinterpret_cast<const unsigned char *>(moved.data());
    // The record's own length fields must account for every appended byte.
    QCOMPARE(centralRecordSize(bytes), moved.size());
    // The offset field holds the 0xffffffff marker exactly when the offset does not fit; a version
    // needed of 45 or more marks ZIP64.
    QCOMPARE(le32(bytes + 42) == 0xffffffff, offset >= 0xffffffff);
    QCOMPARE(le16(bytes + 6) >= 45, zip64);
    QCOMPARE(std::string_view(moved).substr(46, 5), std::string_view("a.txt"));
    // Starting values, in ZIP64 order: uncompressed size, compressed size, offset. The loop
    // replaces each marker with the next 8 bytes of the ZIP64 field.
    std::uint64_t values[3] = {le32(bytes + 24), le32(bytes + 20), le32(bytes + 42)};
    std::size_t at = 46 + 5;
    // 0x5455 lies in the bytes as "UT" (little-endian), so its presence tells whether the input
    // had a timestamp.
    const bool timestampKept = record.contains("UT");
    bool sawTimestamp = false;
    std::vector<qint64> rawFields;
    // Walks the extra fields by their 4-byte headers; ending exactly at the end of the record
    // shows that no field runs over or is cut short.
    while (at + 4 <= moved.size()) {
        const std::uint16_t id = le16(bytes + at);
        const std::size_t length = le16(bytes + at + 2);
        if (id == 1) {
            std::size_t used = 0;
            for (std::uint64_t &value : values) {
                if (value == 0xffffffff) {
                    value = le64(bytes + at + 4 + used);
                    used += 8;
                }
            }
            // The ZIP64 field must hold exactly the marked values, no more.
            QCOMPARE(used, length);
        }
        sawTimestamp = sawTimestamp || id == 0x5455;
        if (id == kRawCrcExtraId) {
            // A raw CRC field must have the fixed size, whatever length the old one had.
            QCOMPARE(length, kRawCrcFieldSize);
            rawFields.push_back(qint64(le32(bytes + at + 4)));
        }
        at += 4 + length;
    }
    // There is exactly one raw CRC field, with the carried value, or none when nothing is carried.
    QCOMPARE(rawFields, rawCrc < 0 ? std::vector<qint64>{} : std::vector<qint64>{rawCrc});
    QCOMPARE(at, moved.size());
    QCOMPARE(sawTimestamp, timestampKept);
    QCOMPARE(values[0], size);
    QCOMPARE(values[1], compressed);
    QCOMPARE(values[2], offset);
}

void TestWinrarLogic::endRecordsTurnZip64()
{
    // up to 65,534 entries and below 4 GiB: the plain end record alone
    QCOMPARE(endRecords(65534, 100, 200).size(), std::size_t(22));
    // 65535 entries, an offset of 0xffffffff or a size of 0xffffffff each hit the markers of the
    // plain record, so a 56-byte ZIP64 end record and a 20-byte locator come before the 22-byte
    // end record.
    for (const auto &[count, size, offset] :
         {std::tuple{65535ull, 100ull, 200ull}, {1ull, 100ull, 0xffffffffull}, {1ull, 0xffffffffull, 0ull}}) {
        const std::string end = endRecords(count, size, offset);
        QCOMPARE(end.size(), std::size_t(56 + 20 + 22));
        const auto *bytes = reinterpret_cast<const unsigned char *>(end.data());
        // In the ZIP64 end record, the entry count sits at 32, the directory size at 40 and the
        // directory offset at 48.
        QCOMPARE(le64(bytes + 32), count);
        QCOMPARE(le64(bytes + 40), size);
        QCOMPARE(le64(bytes + 48), offset);
        QCOMPARE(le64(bytes + 56 + 8), offset + size); // the locator names the ZIP64 end record
    }
}

// Defines main() to run every private slot of TestWinrarLogic.
QTEST_GUILESS_MAIN(TestWinrarLogic)
#include "tst_winrar_logic.moc"
