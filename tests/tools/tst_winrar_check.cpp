// WinRar.exe's checks: the test command and the update's check of what it keeps and writes, against damage
// placed on purpose in real archives (unzip -t is the independent judge), and against archives that other
// programs wrote.
#include "tst_winrar_support.h"
#include "winrar/ArchiveCheck.h"
#include "winrar/CarriedCheck.h"
#include "winrar/ZipDirectory.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <random>
#include <unistd.h>

using namespace winrartest;

namespace {

// The archive's own directory, to find the bytes to damage.
winrar::ZipDirectory directoryOf(const QString &archive)
{
    const int fd = open(QFile::encodeName(archive).constData(), O_RDONLY);
    winrar::ZipDirectory directory =
        winrar::readDirectory(fd, static_cast<std::uint64_t>(QFileInfo(archive).size()));
    close(fd);
    return directory;
}

const winrar::DirectoryEntry &entryNamed(const winrar::ZipDirectory &directory, const char *name)
{
    for (const winrar::DirectoryEntry &entry : directory.entries) {
        if (directory.nameOf(entry) == name) {
            return entry;
        }
    }
    qFatal("no entry %s", name);
}

// Offset of the central record of entry index.
qsizetype centralRecord(const QByteArray &bytes, const winrar::ZipDirectory &directory, std::size_t index)
{
    qsizetype at = static_cast<qsizetype>(directory.start);
    for (std::size_t i = 0; i < index; ++i) {
        const auto field = [&](int offset) {
            return uchar(bytes[at + offset]) | uchar(bytes[at + offset + 1]) << 8;
        };
        at += 46 + field(28) + field(30) + field(32);
    }
    return at;
}

qsizetype dataStart(const QByteArray &bytes, const winrar::DirectoryEntry &entry)
{
    const auto at = static_cast<qsizetype>(entry.localOffset);
    return at + 30 + (uchar(bytes[at + 26]) | uchar(bytes[at + 27]) << 8) +
           (uchar(bytes[at + 28]) | uchar(bytes[at + 29]) << 8);
}

std::uint32_t crc32Of(const QByteArray &bytes)
{
    std::uint32_t crc = 0xffffffff;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

QByteArray rawBytes(const QByteArray &bytes, const winrar::DirectoryEntry &entry)
{
    return bytes.mid(dataStart(bytes, entry), static_cast<qsizetype>(entry.compressedSize));
}

// Offset of the raw CRC field (its ID) in the central record of entry index.
qsizetype rawFieldAt(const QByteArray &bytes, const winrar::ZipDirectory &directory, std::size_t index)
{
    const qsizetype record = centralRecord(bytes, directory, index);
    const auto field = [&](qsizetype at) {
        return uchar(bytes[at]) | uchar(bytes[at + 1]) << 8;
    };
    const qsizetype extra = record + 46 + field(record + 28);
    for (qsizetype at = extra; at + 4 <= extra + field(record + 30); at += 4 + field(at + 2)) {
        if (field(at) == winrar::kRawCrcExtraId) {
            return at;
        }
    }
    qFatal("no raw CRC field");
}

// Every entry has a raw CRC field that is right for its bytes, but those named in `without`, which have none.
QString rawFieldProblem(const QString &archive, const QStringList &without = {})
{
    const winrar::ZipDirectory directory = directoryOf(archive);
    const QByteArray bytes = readAll(archive);
    for (const winrar::DirectoryEntry &entry : directory.entries) {
        const QString name = QString::fromStdString(std::string(directory.nameOf(entry)));
        if (entry.hasRawCrc == without.contains(name) ||
            (entry.hasRawCrc && entry.rawCrc != crc32Of(rawBytes(bytes, entry)))) {
            return name +
                   (entry.hasRawCrc ? QStringLiteral(": falsches Feld") : QStringLiteral(": Feld fehlt"));
        }
    }
    return directory.ok ? QString() : QStringLiteral("Inhaltsverzeichnis");
}

} // namespace

class TestWinrarCheck : public QObject, protected ArchiveFolder {
    Q_OBJECT
private slots:
    void init();
    void damageIsFoundAndNamed_data();
    void damageIsFoundAndNamed();
    void damageAmongManySmallEntries_data();
    void damageAmongManySmallEntries();
    void damagedDirectoryIsLeftAlone_data();
    void damagedDirectoryIsLeftAlone();
    void otherWritersPass();
    void damagedEntryIsRepairedOrKept();
    void damageFoundWhileUpdatingIsRepaired();
    void checkInOrderDemandsTheWritersOrder();
    void rawCrcFieldsAreRightAndReadable();
    void damagedFieldIsMendedByTheNextUpdate_data();
    void damagedFieldIsMendedByTheNextUpdate();
    void carriedCheckVouchesOnlyForWhatItRead();

private:
    void makeArchive();
};

void TestWinrarCheck::init()
{
    QVERIFY(makeFolder());
}

void TestWinrarCheck::makeArchive()
{
    writeFile(src(QStringLiteral("klein.txt")), textBytes(300), 1600000000);
    // above the size decompressed whole: checked in pieces
    writeFile(src(QStringLiteral("gross.txt")), textBytes(120000), 1600000001);
    writeFile(src(QStringLiteral("zufall.bin")), randomBytes(300000, 1), 1600000002);
    writeFile(src(QStringLiteral("leer.txt")), QByteArray(), 1600000003);
    QDir(src()).mkpath(QStringLiteral("ordner"));
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).status, 0);
}

void TestWinrarCheck::damageIsFoundAndNamed_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("place"); // data: middle of the data; crc, size: central field; header
    QTest::addColumn<QString>("fault"); // expected description; empty: any
    QTest::addColumn<bool>("others");   // unzip -t or Python's zipfile see it too
    QTest::newRow("none") << QString() << QString() << QString() << false;
    QTest::newRow("small deflated data") << "klein.txt"
                                         << "data" << QString() << true;
    QTest::newRow("large deflated data") << "gross.txt"
                                         << "data" << QString() << true;
    QTest::newRow("stored block data") << "zufall.bin"
                                       << "data"
                                       << "CRC-Fehler" << true;
    QTest::newRow("central CRC") << "klein.txt"
                                 << "crc"
                                 << "CRC-Fehler" << true;
    // both readers miss this one: zipfile compares only the CRC, unzip reads the local sizes
    QTest::newRow("central size of empty file") << "leer.txt"
                                                << "size"
                                                << "falsche Größe" << false;
    QTest::newRow("local header") << "zufall.bin"
                                  << "header"
                                  << "Kopf des Eintrags beschädigt" << true;
    // the test command decompresses every entry: a raw CRC field made to fit damaged bytes vouches for
    // nothing
    QTest::newRow("data with a raw CRC field made to fit") << "gross.txt"
                                                           << "forged" << QString() << true;
}

void TestWinrarCheck::damageIsFoundAndNamed()
{
    QFETCH(QString, entry);
    QFETCH(QString, place);
    QFETCH(QString, fault);
    QFETCH(bool, others);
    makeArchive();
    const winrar::ZipDirectory directory = directoryOf(zip());
    QVERIFY(directory.ok);
    QByteArray bytes = readAll(zip());
    if (!entry.isEmpty()) {
        const QByteArray name = entry.toUtf8();
        const winrar::DirectoryEntry &target = entryNamed(directory, name.constData());
        const std::size_t index = static_cast<std::size_t>(&target - directory.entries.data());
        qsizetype at = -1;
        if (place == QLatin1String("data") || place == QLatin1String("forged")) {
            at = dataStart(bytes, target) + static_cast<qsizetype>(target.compressedSize / 2);
        } else if (place == QLatin1String("crc")) {
            at = centralRecord(bytes, directory, index) + 16;
        } else if (place == QLatin1String("size")) {
            at = centralRecord(bytes, directory, index) + 24;
        } else {
            at = static_cast<qsizetype>(target.localOffset) + 1;
        }
        bytes[at] = char(bytes[at] ^ 0x21);
        if (place == QLatin1String("forged")) {
            const std::uint32_t crc = crc32Of(rawBytes(bytes, target));
            const qsizetype field = rawFieldAt(bytes, directory, index) + 4;
            for (int i = 0; i < 4; ++i) {
                bytes[field + i] = char((crc >> (8 * i)) & 0xff);
            }
        }
        writeFile(zip(), bytes);
    }

    const RunResult test = runExe({"t", zip()});
    QCOMPARE(test.status, entry.isEmpty() ? 0 : 3);
    // unzip -t trusts the local header's fields, Python's zipfile the central ones: one of them must fail
    QString pythonError;
    readWithPython(zip(), &pythonError);
    QCOMPARE(!unzipTest(zip()).isEmpty() || !pythonError.isEmpty(), others);
    if (entry.isEmpty()) {
        QVERIFY2(test.out.endsWith(QStringLiteral(": 5 Einträge geprüft, alle in Ordnung.\n")),
                 qPrintable(test.out));
        return;
    }
    const QString line = QStringLiteral("Beschädigt: ") + entry + QStringLiteral(" (") + fault;
    QVERIFY2(test.err.contains(line), qPrintable(test.err));
    QVERIFY(test.err.contains(QStringLiteral("5 Einträge geprüft, 1 beschädigt.")));
}

void TestWinrarCheck::damageAmongManySmallEntries_data()
{
    // Small entries are checked from reads of many at once: damage must be named wherever it lies in such a
    // read, and nothing beside it.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("header");
    QTest::newRow("the first entry's data") << 0 << false;
    QTest::newRow("data in the middle of a run") << 131 << false;
    QTest::newRow("a local header in the middle of a run") << 150 << true;
    QTest::newRow("the last entry's data") << 299 << false;
    QTest::newRow("the last entry's header") << 299 << true;
}

void TestWinrarCheck::damageAmongManySmallEntries()
{
    QFETCH(int, index);
    QFETCH(bool, header);
    for (int i = 0; i < 300; ++i) {
        const QString name = QString::asprintf("f%03d.txt", i);
        writeFile(src(name), i % 3 == 2 ? randomBytes(100 + i * 7, i) : textBytes(100 + i * 11),
                  1600000000 + i);
    }
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).status, 0);
    QCOMPARE(runExe({"t", zip()}).status, 0);
    const QByteArray name = QString::asprintf("f%03d.txt", index).toUtf8();
    const winrar::DirectoryEntry target = entryNamed(directoryOf(zip()), name.constData());
    QByteArray bytes = readAll(zip());
    const qsizetype at = header
                             ? static_cast<qsizetype>(target.localOffset) + 1
                             : dataStart(bytes, target) + static_cast<qsizetype>(target.compressedSize / 2);
    bytes[at] = char(bytes[at] ^ 0x21);
    writeFile(zip(), bytes);

    const RunResult test = runExe({"t", zip()});
    QCOMPARE(test.status, 3);
    QVERIFY2(
        test.err.contains(QStringLiteral("Beschädigt: ") + QString::fromUtf8(name) + QStringLiteral(" (")),
        qPrintable(test.err));
    QVERIFY2(test.err.contains(QStringLiteral("300 Einträge geprüft, 1 beschädigt.")), qPrintable(test.err));
}

void TestWinrarCheck::damagedDirectoryIsLeftAlone_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("entry twice, sharing its data") << "twice"
                                                   << "überlappen";
    QTest::newRow("huge count") << "count"
                                << "ZIP64";
    QTest::newRow("directory beyond the file") << "offset"
                                               << "";
    QTest::newRow("entry beyond the directory") << "local"
                                                << "";
}

void TestWinrarCheck::damagedDirectoryIsLeftAlone()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    makeArchive();
    const winrar::ZipDirectory directory = directoryOf(zip());
    QByteArray bytes = readAll(zip());
    const qsizetype end = bytes.lastIndexOf("PK\x05\x06");
    const auto put16 = [&](qsizetype at, int value) {
        bytes[at] = char(value & 0xff);
        bytes[at + 1] = char(value >> 8);
    };
    if (damage == QLatin1String("twice")) {
        const qsizetype first = centralRecord(bytes, directory, 0);
        const QByteArray record = bytes.mid(first, centralRecord(bytes, directory, 1) - first);
        bytes.insert(end, record);
        put16(end + record.size() + 8, int(directory.entries.size()) + 1);
        put16(end + record.size() + 10, int(directory.entries.size()) + 1);
        put16(end + record.size() + 12, int(end + record.size() - qsizetype(directory.start)));
    } else if (damage == QLatin1String("count")) {
        put16(end + 8, 0xffff);
        put16(end + 10, 0xffff);
    } else if (damage == QLatin1String("offset")) {
        put16(end + 18, 0x7fff);
    } else {
        put16(centralRecord(bytes, directory, 1) + 44, 0x7fff);
    }
    writeFile(zip(), bytes);
    writeFile(src(QStringLiteral("neu.txt")), "neu", 1600000100);

    const RunResult test = runExe({"t", zip()});
    QCOMPARE(test.status, 3);
    QVERIFY2(test.err.contains(reason), qPrintable(test.err));
    const RunResult update = runExe({"u", "-r", zip(), selection()});
    QVERIFY2(update.status == 2 || update.status == 3, qPrintable(update.err));
    QVERIFY(update.err.contains(QStringLiteral("wurde nicht verändert")));
    QCOMPARE(readAll(zip()), bytes);
    QVERIFY(!QFile::exists(zip() + QStringLiteral(".tmp")));
}

void TestWinrarCheck::otherWritersPass()
{
    // zipfile: ZIP64 fields, stored entries, a data descriptor (written to a stream that cannot seek) and an
    // archive comment; 7z where it is installed.
    const QString script = QStringLiteral(R"(
import io, sys, zipfile
class Stream(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
text = b"Zeile der Pruefung\n" * 5000
with zipfile.ZipFile(sys.argv[1] + "/zip64.zip", "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("gross.txt", "w", force_zip64=True) as m: m.write(text)
    z.writestr("klein.txt", b"klein")
with zipfile.ZipFile(sys.argv[1] + "/stored.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("a.txt", text); z.writestr("leer/", b""); z.comment = b"Kommentar"
with open(sys.argv[1] + "/stream.zip", "wb") as f:
    with zipfile.ZipFile(Stream(f), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.txt", text); z.writestr("b.txt", text[:100])
)");
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), script, m_dir->filePath(QStringLiteral("out"))});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QStringList archives{QStringLiteral("zip64.zip"), QStringLiteral("stored.zip"),
                         QStringLiteral("stream.zip")};
    if (const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z")); !sevenZip.isEmpty()) {
        makeArchive();
        QProcess process;
        process.start(sevenZip, {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd"),
                                 m_dir->filePath(QStringLiteral("out/7z.zip")), src()});
        QVERIFY(process.waitForFinished(60000) && process.exitCode() == 0);
        archives << QStringLiteral("7z.zip");
    }
    // An update keeps their entries as they are (data descriptors and ZIP64 fields included) and their
    // comment.
    writeFile(src(QStringLiteral("neu.txt")), "neu", 1600000300);
    for (const QString &name : archives) {
        const QString archive = m_dir->filePath(QStringLiteral("out/") + name);
        const RunResult test = runExe({"t", archive});
        QVERIFY2(test.status == 0, qPrintable(name + test.err));
        const QByteArray comment = readAll(archive).right(9);
        const RunResult update = runExe({"u", archive, src(QStringLiteral("neu.txt"))});
        QVERIFY2(update.status == 0 && update.out.contains(QStringLiteral("1 hinzugefügt, 0 ersetzt")),
                 qPrintable(name + update.err));
        QVERIFY2(unzipTest(archive).isEmpty(), qPrintable(name));
        QVERIFY2(runExe({"t", archive}).status == 0, qPrintable(name));
        // their entries, found sound, were carried over with a raw CRC field
        QCOMPARE(rawFieldProblem(archive), QString());
        if (name == QLatin1String("stored.zip")) {
            QCOMPARE(comment, QByteArray("Kommentar"));
            QVERIFY(readAll(archive).endsWith(comment));
        }
    }
}

void TestWinrarCheck::damagedEntryIsRepairedOrKept()
{
    writeFile(src(QStringLiteral("weg.txt")), textBytes(50), 1600000004);
    makeArchive();
    const winrar::ZipDirectory directory = directoryOf(zip());
    QByteArray bytes = readAll(zip());
    for (const char *name : {"klein.txt", "weg.txt"}) {
        const qsizetype at = dataStart(bytes, entryNamed(directory, name)) + 3;
        bytes[at] = char(bytes[at] ^ 0x04);
    }
    writeFile(zip(), bytes);
    QVERIFY(QFile::remove(src(QStringLiteral("weg.txt"))));

    // Nothing changed in the source, yet the entries kept are checked: the damaged one is written anew from
    // its file, the one whose file is gone stays as it is; both are warnings.
    const RunResult run = runExe({"u", "-r", zip(), selection()});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Warnung: Repariert: klein.txt war beschädigt (")),
             qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("Warnung: Beschädigt: weg.txt (")));
    QVERIFY(run.err.contains(QStringLiteral("nicht mehr in der Quelle")));
    QVERIFY(!run.out.contains(QStringLiteral("Ersetzt: klein.txt")));
    // the entry kept damaged is carried over without a raw CRC field, so the next run finds it again
    QCOMPARE(rawFieldProblem(zip(), {QStringLiteral("weg.txt")}), QString());
    const RunResult again = runExe({"u", "-r", zip(), selection()});
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains(QStringLiteral("Warnung: Beschädigt: weg.txt (")), qPrintable(again.err));
    const RunResult test = runExe({"t", zip()});
    QCOMPARE(test.status, 3);
    QVERIFY(test.err.contains(QStringLiteral("Beschädigt: weg.txt")));
    QVERIFY(!test.err.contains(QStringLiteral("klein.txt")));

    // A run that deletes what is gone leaves a sound archive with the folder's content.
    const RunResult sync = runExe({"u", "-as", "-r", zip(), selection()});
    QCOMPARE(sync.status, 0);
    const QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // The damage kept, and no file that could replace it: the archive stays byte for byte.
    writeFile(zip(), bytes);
    const RunResult kept = runExe({"u", "-r", zip(), src(QStringLiteral("zufall.bin"))});
    QCOMPARE(kept.status, 1);
    QCOMPARE(readAll(zip()), bytes);
}

void TestWinrarCheck::damageFoundWhileUpdatingIsRepaired()
{
    makeArchive();
    const winrar::ZipDirectory directory = directoryOf(zip());
    QVERIFY(entryNamed(directory, "gross.txt").hasRawCrc);
    QByteArray bytes = readAll(zip());
    const qsizetype at = dataStart(bytes, entryNamed(directory, "gross.txt")) + 1000;
    bytes[at] = char(bytes[at] ^ 0x01);
    writeFile(zip(), bytes);
    // Something to add: the damaged entry, whose raw CRC field no longer fits its bytes, is found by the
    // check of the entries kept before they are carried over.
    writeFile(src(QStringLiteral("neu.txt")), "neu", 1600000100);
    const RunResult run = runExe({"u", "-r", zip(), selection()});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Repariert: gross.txt")), qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("Hinzugefügt: neu.txt")));
    const QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(rawFieldProblem(zip()), QString());
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).status, 0);
}

// The read-back's check goes through the directory in batches and takes the writer's order for granted: the
// same archive with two central records swapped is sound to the general check, overlapping to this one.
void TestWinrarCheck::checkInOrderDemandsTheWritersOrder()
{
    makeArchive();
    QByteArray bytes = readAll(zip());
    const winrar::ZipDirectory directory = directoryOf(zip());
    const qsizetype first = centralRecord(bytes, directory, 0);
    const qsizetype second = centralRecord(bytes, directory, 1);
    const qsizetype third = centralRecord(bytes, directory, 2);
    const QByteArray swapped = bytes.mid(second, third - second) + bytes.mid(first, second - first);
    bytes.replace(first, swapped.size(), swapped);
    const QString other = m_dir->filePath(QStringLiteral("out/getauscht.zip"));
    writeFile(other, bytes);

    const int fd = open(QFile::encodeName(other).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto size = static_cast<std::uint64_t>(bytes.size());
    QVERIFY(winrar::checkArchive(fd, size).sound());
    std::vector<std::size_t> batches;
    std::string firstName;
    const winrar::ArchiveReport inOrder =
        winrar::checkArchiveInOrder(fd, size, {}, [&](std::size_t start, const winrar::ZipDirectory &batch) {
            batches.push_back(start);
            firstName = std::string(batch.nameOf(0));
            return true;
        });
    close(fd);
    QVERIFY(inOrder.overlapping && !inOrder.directorySound());
    QCOMPARE(inOrder.count, directory.entries.size());
    QCOMPARE(batches, std::vector<std::size_t>{0});
    QCOMPARE(firstName, std::string(directory.nameOf(1)));
}

// Every entry written or carried over sound carries a raw CRC field that fits its bytes (ZIP64 ones too); the
// readers pass over it.
void TestWinrarCheck::rawCrcFieldsAreRightAndReadable()
{
    makeArchive();
    QCOMPARE(rawFieldProblem(zip()), QString());
    writeFile(src(QStringLiteral("neu.txt")), "neu", 1600000100);
    writeFile(src(QStringLiteral("klein.txt")), textBytes(20), 1600000200);
    const RunResult run = runExe({"u", "-r", zip(), selection()});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(rawFieldProblem(zip()), QString());
    QCOMPARE(unzipTest(zip()), QString());
    QString pythonError;
    readWithPython(zip(), &pythonError);
    QCOMPARE(pythonError, QString());
    QCOMPARE(sevenZipTest(zip()), QString());
}

void TestWinrarCheck::damagedFieldIsMendedByTheNextUpdate_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("value changed") << "value";
    QTest::newRow("wrong length") << "length"; // counts as no field at all
    QTest::newRow("no field") << "none";       // an earlier version's archive
}

// An entry whose raw CRC field does not vouch for its bytes is decompressed; found sound, it is no damage,
// and the next update carries it over with a right field.
void TestWinrarCheck::damagedFieldIsMendedByTheNextUpdate()
{
    QFETCH(QString, damage);
    makeArchive();
    const winrar::ZipDirectory directory = directoryOf(zip());
    QByteArray bytes = readAll(zip());
    const winrar::DirectoryEntry &target = entryNamed(directory, "gross.txt");
    const qsizetype field =
        rawFieldAt(bytes, directory, static_cast<std::size_t>(&target - &directory.entries[0]));
    if (damage == QLatin1String("value")) {
        bytes[field + 5] = char(bytes[field + 5] ^ 0x40);
    } else if (damage == QLatin1String("length")) {
        bytes[field + 2] = 3;
    } else {
        bytes[field] = 0x44; // another writer's field
    }
    writeFile(zip(), bytes);
    QCOMPARE(entryNamed(directoryOf(zip()), "gross.txt").hasRawCrc, damage == QLatin1String("value"));

    const RunResult unchanged = runExe({"u", "-r", zip(), selection()});
    QCOMPARE(unchanged.status, 0);
    QCOMPARE(unchanged.err, QString());
    QCOMPARE(readAll(zip()), bytes);
    QCOMPARE(runExe({"t", zip()}).status, 0);
    writeFile(src(QStringLiteral("neu.txt")), "neu", 1600000100);
    const RunResult update = runExe({"u", "-r", zip(), selection()});
    QVERIFY2(update.status == 0, qPrintable(update.err));
    QCOMPARE(rawFieldProblem(zip()), QString());
    const QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// The check of the carried entries while the new archive is written vouches for an entry only when its bytes
// at its new place fit the raw CRC proven in the old archive and the new directory describes it as checked;
// the read-back at the end checks every other entry itself.
void TestWinrarCheck::carriedCheckVouchesOnlyForWhatItRead()
{
    makeArchive();
    const winrar::ZipDirectory old = directoryOf(zip());
    const QByteArray bytes = readAll(zip());
    // the new file: the old entries 100 bytes further on, a byte of gross.txt's data changed by the copy
    constexpr std::uint64_t kShift = 100;
    QByteArray written = QByteArray(kShift, 'x') + bytes;
    const winrar::DirectoryEntry &gross = entryNamed(old, "gross.txt");
    const qsizetype flipped = static_cast<qsizetype>(kShift) + dataStart(bytes, gross) +
                              static_cast<qsizetype>(gross.compressedSize / 2);
    written[flipped] = char(written[flipped] ^ 0x10);
    const QString path = zip() + QStringLiteral(".neu");
    writeFile(path, written);
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(fd >= 0);

    winrar::CarriedCheck check(fd, old);
    for (std::size_t i = 0; i < old.entries.size(); ++i) {
        const winrar::DirectoryEntry &entry = old.entries[i];
        const auto end = static_cast<std::uint64_t>(dataStart(bytes, entry)) + entry.compressedSize;
        check.add(i, i, entry.localOffset + kShift, end - entry.localOffset, crc32Of(rawBytes(bytes, entry)));
        if (i == 1) {
            check.written(entry.localOffset); // the first entry is there, the rest still to come
        }
    }
    check.finish(static_cast<std::uint64_t>(written.size()));
    close(fd);

    QVERIFY(old.entries.size() >= 5);
    for (std::size_t i = 0; i < old.entries.size(); ++i) {
        const QString name = QString::fromStdString(std::string(old.nameOf(i)));
        winrar::DirectoryEntry moved = old.entries[i];
        moved.localOffset += kShift;
        const std::optional<std::uint64_t> end = check.vouchedEnd(i, i, moved);
        QVERIFY2(end.has_value() == (name != QLatin1String("gross.txt")), qPrintable(name));
        QVERIFY2(!end || *end == kShift + static_cast<std::uint64_t>(dataStart(bytes, old.entries[i])) +
                                     old.entries[i].compressedSize,
                 qPrintable(name));
        // a directory that says something else than what was checked
        QVERIFY2(!check.vouchedEnd(i, i, old.entries[i]), qPrintable(name));
        moved.rawCrc ^= 1;
        QVERIFY2(!check.vouchedEnd(i, i, moved), qPrintable(name));
        moved.rawCrc ^= 1;
        moved.hasRawCrc = false;
        QVERIFY2(!check.vouchedEnd(i, i, moved), qPrintable(name));
    }
    const winrar::DirectoryEntry &klein = entryNamed(old, "klein.txt");
    const auto k = static_cast<std::size_t>(&klein - &old.entries[0]);
    winrar::DirectoryEntry moved = klein;
    moved.localOffset += kShift;
    QVERIFY(check.vouchedEnd(k, k, moved).has_value());
    QVERIFY(!check.vouchedEnd(k, k + 1, moved)); // checked as another old entry
    QVERIFY(!check.vouchedEnd(old.entries.size(), k, moved));
}

QTEST_GUILESS_MAIN(TestWinrarCheck)
#include "tst_winrar_check.moc"
