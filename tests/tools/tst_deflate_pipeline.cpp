// The deflate pipeline on files above the whole-file limit: its pieces join into one stream that inflates to
// the file, with compressible pieces deflated and the rest stored; archives of such files read back by unzip
// -t, Python's zipfile and 7z t.
#include "tst_winrar_support.h"
#include "winrar/DeflatePipeline.h"

#include <QtTest>
#include <zlib.h>

using namespace winrartest;
using winrar::DeflatePipeline;

namespace {

constexpr int kPiece = static_cast<int>(DeflatePipeline::kPieceSize);
constexpr int kWhole = static_cast<int>(DeflatePipeline::kWholeLimit);

QByteArray text(int size)
{
    return textBytes(size / 40 + 1).left(size);
}

// zlib's inflate of a raw stream; ok only when it ends exactly at the data's end.
QByteArray inflateAll(const QByteArray &stream, int capacity, bool *ok)
{
    z_stream z{};
    inflateInit2(&z, -15);
    QByteArray out(capacity + 1, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    *ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0;
    out.resize(out.size() - static_cast<int>(z.avail_out));
    inflateEnd(&z);
    return out;
}

} // namespace

class TestDeflatePipeline : public QObject, protected ArchiveFolder {
    Q_OBJECT
private slots:
    void init();
    void piecesJoinIntoTheFile_data();
    void piecesJoinIntoTheFile();
    void archivesOfLargeFilesReadBack();
    void smallFilesInBatches_data();
    void smallFilesInBatches();
};

void TestDeflatePipeline::init()
{
    QVERIFY(makeFolder());
}

void TestDeflatePipeline::piecesJoinIntoTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("planned");   // the size the walk saw
    QTest::addColumn<qint64>("maxStream"); // deflated pieces stay under it, stored ones reach it
    const QByteArray random = randomBytes(kPiece * 3 / 2, 7);
    QTest::newRow("whole, text") << text(3 * kPiece) << qint64(3 * kPiece) << qint64(kPiece);
    // A whole file that a short trial finds incompressible is stored; one just under the trial's size is
    // judged by the quick guess instead (and stored too).
    QTest::newRow("whole, random") << randomBytes(kWhole, 11) << qint64(kWhole)
                                   << qint64(kWhole + (kWhole / 65535 + 1) * 5);
    QTest::newRow("whole, random, under the trial")
        << randomBytes(64 * 1024 - 1, 12) << qint64(64 * 1024 - 1) << qint64(64 * 1024 - 1 + 5);
    QTest::newRow("just over the whole-file limit")
        << text(kWhole + 1) << qint64(kWhole + 1) << qint64(kWhole / 3);
    QTest::newRow("many pieces, text")
        << text(9 * kPiece + 12345) << qint64(9 * kPiece + 12345) << qint64(3 * kPiece);
    QTest::newRow("random") << randomBytes(5 * kPiece + 17, 8) << qint64(5 * kPiece + 17)
                            << qint64(5 * kPiece + 17 + 1000);
    QTest::newRow("mixed") << random + text(2 * kPiece) + random + text(kPiece) << qint64(6 * kPiece)
                           << qint64(3 * kPiece + kPiece);
    // The file shrank by a piece after the walk: the last piece reads nothing and ends the stream.
    QTest::newRow("empty tail") << text(5 * kPiece) << qint64(6 * kPiece) << qint64(2 * kPiece);
}

void TestDeflatePipeline::piecesJoinIntoTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, planned);
    QFETCH(qint64, maxStream);
    const QString path = src(QStringLiteral("gross.dat"));
    writeFile(path, content);
    DeflatePipeline pipeline({{QFile::encodeName(path).toStdString(), static_cast<std::uint64_t>(planned)}},
                             2, 8u << 20, nullptr);
    const std::size_t expectedPieces =
        planned <= kWhole ? 1 : static_cast<std::size_t>((planned + kPiece - 1) / kPiece);
    QCOMPARE(pipeline.pieceCount(0), expectedPieces);

    QByteArray joined;
    qint64 offset = 0;
    for (std::size_t p = 0; p < expectedPieces; ++p) {
        const std::unique_ptr<winrar::DeflatePiece> piece = pipeline.take(0, p);
        QCOMPARE(piece->error, 0);
        const QByteArray part = content.mid(offset, static_cast<qsizetype>(piece->inputLength));
        QCOMPARE(piece->crc,
                 static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(part.constData()),
                                                  static_cast<uInt>(part.size()))));
        offset += static_cast<qint64>(piece->inputLength);
        joined.append(reinterpret_cast<const char *>(piece->data.data()),
                      static_cast<qsizetype>(piece->data.size()));
    }
    QCOMPARE(offset, content.size());
    QVERIFY2(joined.size() <= maxStream, qPrintable(QString::number(joined.size())));
    bool ok = false;
    QVERIFY(inflateAll(joined, static_cast<int>(planned), &ok) == content);
    QVERIFY(ok);
}

void TestDeflatePipeline::archivesOfLargeFilesReadBack()
{
    const QByteArray random = randomBytes(kPiece * 3 / 2, 9);
    writeFile(src(QStringLiteral("ganz.txt")), text(kWhole), 1600000000);
    writeFile(src(QStringLiteral("knapp drueber.txt")), text(kWhole + 1), 1600000001);
    writeFile(src(QStringLiteral("viele.txt")), text(7 * kPiece + 999), 1600000002);
    writeFile(src(QStringLiteral("zufall.bin")), randomBytes(5 * kPiece + 3, 10), 1600000003);
    writeFile(src(QStringLiteral("gemischt.bin")), random + text(2 * kPiece) + random, 1600000004);
    writeFile(src(QStringLiteral("leer.txt")), QByteArray(), 1600000005);
    writeFile(src(QStringLiteral("foto.jpg")), randomBytes(300 * 1024, 13), 1600000006);
    // over 16 MiB after compression: the read-back checks it in parts on two threads
    writeFile(src(QStringLiteral("gross gemischt.bin")),
              randomBytes(10 * kPiece, 14) + text(3 * kPiece) + randomBytes(9 * kPiece, 15), 1600000007);
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).status, 0);
    const QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // 7z too: the test command installs it, so a missing one fails the test.
    const QString sevenZip = sevenZipTest(zip());
    QVERIFY2(sevenZip.isEmpty(), qPrintable(sevenZip));

    // A byte changed in the last part of the large entry's data is found.
    QFile archive(zip());
    QVERIFY(archive.open(QIODevice::ReadWrite));
    const qsizetype header = archive.readAll().indexOf("gross gemischt.bin");
    QVERIFY(header > 0);
    const qint64 at = header + 16 * kPiece;
    QVERIFY(archive.seek(at));
    const char old = archive.read(1).at(0);
    QVERIFY(archive.seek(at) && archive.write(QByteArray(1, char(old ^ 0x40))) == 1);
    archive.close();
    const RunResult check = runExe({"t", zip()});
    QCOMPARE(check.status, 3);
    const QString report = check.out + check.err;
    QVERIFY2(report.contains(QStringLiteral("Beschädigt: gross gemischt.bin (CRC-Fehler)")),
             qPrintable(report));
}

// Small files go to the workers in batches, opened relative to the pipeline's folder; each result is still
// its own file's, in order, whatever the budget. Files changed after the walk: one removed fails alone, one
// cut short is read as it is, one grown is read up to its planned size.
void TestDeflatePipeline::smallFilesInBatches_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("ample budget, two threads") << qint64(8 << 20) << 2u;
    QTest::newRow("budget below one file") << qint64(100) << 2u;
    QTest::newRow("one thread") << qint64(64 << 10) << 1u;
}

void TestDeflatePipeline::smallFilesInBatches()
{
    QFETCH(qint64, budget);
    QFETCH(unsigned, threads);
    constexpr int kFiles = 150;
    std::vector<winrar::DeflateJob> jobs;
    std::vector<QByteArray> contents;
    for (int i = 0; i < kFiles; ++i) {
        const int size = 1 + (i * 997) % 9000;
        contents.push_back(i % 3 == 0 ? randomBytes(size, static_cast<unsigned>(i)) : text(size));
        const QString name = QStringLiteral("d%1/f%2").arg(i % 4).arg(i);
        writeFile(src(name), contents.back());
        jobs.push_back({QFile::encodeName(name).toStdString(), static_cast<std::uint64_t>(size)});
    }
    QVERIFY(QFile::remove(src(QStringLiteral("d1/f5"))));
    QVERIFY(QFile::resize(src(QStringLiteral("d2/f6")), 10));
    contents[6].truncate(10);
    writeFile(src(QStringLiteral("d3/f7")), contents[7] + "angehängt");

    DeflatePipeline pipeline(std::move(jobs), threads, static_cast<std::size_t>(budget), nullptr, nullptr,
                             QFile::encodeName(src()).toStdString());
    for (int i = 0; i < kFiles; ++i) {
        QCOMPARE(pipeline.pieceCount(static_cast<std::size_t>(i)), std::size_t(1));
        const std::unique_ptr<winrar::DeflatePiece> piece = pipeline.take(static_cast<std::size_t>(i), 0);
        if (i == 5) {
            QCOMPARE(piece->error, ENOENT);
            continue;
        }
        QCOMPARE(piece->error, 0);
        const QByteArray &content = contents[static_cast<std::size_t>(i)];
        QCOMPARE(piece->inputLength, static_cast<std::uint64_t>(content.size()));
        QCOMPARE(piece->crc,
                 static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(content.constData()),
                                                  static_cast<uInt>(content.size()))));
        const QByteArray stream(reinterpret_cast<const char *>(piece->data.data()),
                                static_cast<qsizetype>(piece->data.size()));
        bool ok = false;
        QCOMPARE(inflateAll(stream, static_cast<int>(content.size()), &ok), content);
        QVERIFY(ok);
    }
}

QTEST_GUILESS_MAIN(TestDeflatePipeline)
#include "tst_deflate_pipeline.moc"
