// The check of a large entry in parts on two threads: whatever the stream, a result from the parts must be
// the one decode of the whole stream gives; this archiver's streams are cut into parts, and streams whose
// matches reach across the places that look like cuts fall back to one decode.
#include "tst_winrar_support.h"
#include "winrar/DeflatePipeline.h"
#include "winrar/InflateStretch.h"

#include <QtTest>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

using namespace winrartest;
using winrar::Stretch;

namespace {

constexpr int kMiB = 1 << 20;
constexpr qint64 kStart = 77; // where the stream lies in its file, as an entry's data after its header

// The stream the archiver writes for a large file: pieces of 1 MiB, deflated or stored, joined.
QByteArray archiverStream(const QString &folder, const QByteArray &content)
{
    const QString path = folder + QStringLiteral("/gross.bin");
    writeFile(path, content);
    winrar::DeflatePipeline pipeline({{QFile::encodeName(path).toStdString(), std::uint64_t(content.size())}},
                                     2, 8u << 20, nullptr);
    QByteArray stream;
    for (std::size_t p = 0; p < pipeline.pieceCount(0); ++p) {
        const std::unique_ptr<winrar::DeflatePiece> piece = pipeline.take(0, p);
        stream.append(reinterpret_cast<const char *>(piece->data.data()), qsizetype(piece->data.size()));
    }
    return stream;
}

// zlib's raw deflate with a sync flush after each MiB: the same empty stored blocks as the archiver's piece
// ends, but matches may reach back across them.
QByteArray zlibStream(const QByteArray &content, bool syncFlushes)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(content.size())) + content.size() / 1000 + 1024), '\0');
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    for (qsizetype at = 0; at < content.size(); at += kMiB) {
        const qsizetype n = std::min<qsizetype>(kMiB, content.size() - at);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.constData() + at));
        z.avail_in = uInt(n);
        const bool last = at + n >= content.size();
        deflate(&z, last ? Z_FINISH : (syncFlushes ? Z_SYNC_FLUSH : Z_NO_FLUSH));
    }
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Random data in which each MiB begins with the last KiB of the one before it.
QByteArray randomWithRepeats(int mib)
{
    QByteArray data;
    for (int i = 0; i < mib; ++i) {
        const QByteArray repeat = data.right(1024);
        data += repeat + randomBytes(kMiB - int(repeat.size()), unsigned(100 + i));
    }
    return data;
}

bool sameResult(const Stretch &a, const Stretch &b)
{
    return a.status == b.status && a.ended == b.ended && a.readAll == b.readAll && a.produced == b.produced &&
           a.crc == b.crc && a.rawCrc == b.rawCrc;
}

} // namespace

class TestInflateStretch : public QObject, protected ArchiveFolder {
    Q_OBJECT
private slots:
    void init() { QVERIFY(makeFolder()); }
    void partsGiveWhatOneDecodeGives_data();
    void partsGiveWhatOneDecodeGives();
    void stopsOnlyAtBlockBoundaries();
};

void TestInflateStretch::partsGiveWhatOneDecodeGives_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("inParts"); // the parts give the result
    QTest::addColumn<bool>("sound");   // one decode finds the stream sound
    QTemporaryDir scratch;
    const QByteArray mixed =
        randomBytes(10 * kMiB, 1) + textBytes(90000) + randomBytes(9 * kMiB, 2) + textBytes(40000);
    const QByteArray ours = archiverStream(scratch.path(), mixed);
    QTest::newRow("the archiver's pieces") << mixed << ours << true << true;
    // A changed byte in stored data decodes: the parts give the wrong CRC-32 that one decode gives.
    QByteArray damaged = ours;
    damaged[damaged.size() - 3 * kMiB] = char(damaged[damaged.size() - 3 * kMiB] ^ 0x10);
    QTest::newRow("the archiver's pieces, a stored byte changed") << mixed << damaged << true << false;
    // The cut itself damaged: 00 00 FF FF no longer where the parts would meet.
    QByteArray noCuts = ours;
    for (qsizetype at = noCuts.indexOf(QByteArray("\0\0\xff\xff", 4)); at >= 0;
         at = noCuts.indexOf(QByteArray("\0\0\xff\xff", 4), at + 4)) {
        noCuts[at + 3] = '\xfe';
    }
    QTest::newRow("the archiver's pieces, their ends damaged") << mixed << noCuts << false << false;
    const QByteArray repeats = randomWithRepeats(20);
    QTest::newRow("zlib, sync flushes, matches across them")
        << repeats << zlibStream(repeats, true) << false << true;
    QTest::newRow("zlib, no flushes") << repeats << zlibStream(repeats, false) << false << true;
    const QByteArray small = textBytes(50000);
    QTest::newRow("below the size worth parts")
        << small << archiverStream(scratch.path(), small) << false << true;
}

void TestInflateStretch::partsGiveWhatOneDecodeGives()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, stream);
    QFETCH(bool, inParts);
    QFETCH(bool, sound);
    const QString path = m_dir->filePath(QStringLiteral("stream"));
    writeFile(path, QByteArray(kStart, 'K') + stream + QByteArray("dahinter"));
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto size = std::uint64_t(content.size());
    const auto length = std::uint64_t(stream.size());
    winrar::InflateStretch inflater;
    const Stretch once = inflater.decode(fd, kStart, length, true, size);
    const std::optional<Stretch> parts = winrar::decodeInParts(inflater, fd, kStart, length, size);
    close(fd);

    const bool onceSound =
        once.status == Stretch::Status::Ok && once.ended && once.produced == size &&
        once.crc == crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size()));
    QCOMPARE(onceSound, sound);
    QCOMPARE(parts.has_value(), inParts);
    if (parts) {
        QVERIFY(sameResult(*parts, once));
        QVERIFY(once.readAll);
        QCOMPARE(once.rawCrc, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(stream.constData()),
                                             uInt(stream.size()))));
    }
}

// A part counts as cut at a block boundary only when its bytes end exactly after a whole block.
void TestInflateStretch::stopsOnlyAtBlockBoundaries()
{
    const QByteArray content = randomBytes(6 * kMiB, 3) + textBytes(200000) + randomBytes(6 * kMiB, 4);
    const QByteArray stream = archiverStream(m_dir->path(), content);
    const QString path = m_dir->filePath(QStringLiteral("stream"));
    writeFile(path, QByteArray(kStart, 'K') + stream);
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto length = std::uint64_t(stream.size());
    const auto size = std::uint64_t(content.size());
    winrar::InflateStretch inflater;
    // after a stored piece (a stored block's header follows) and after a deflated one (an empty stored block)
    for (const std::uint64_t from : {std::uint64_t(3 * kMiB), std::uint64_t(6 * kMiB + 50000)}) {
        const std::optional<std::uint64_t> cut = winrar::findPieceEnd(fd, kStart, length, from);
        QVERIFY(cut.has_value());
        QVERIFY(inflater.decode(fd, kStart, *cut, true, size).atBlockBoundary);
        for (const std::uint64_t other : {*cut - 5, *cut - 4, *cut - 2, *cut - 1, *cut + 1, *cut + 3}) {
            QVERIFY2(!inflater.decode(fd, kStart, other, true, size).atBlockBoundary,
                     qPrintable(QString::number(qint64(other) - qint64(*cut))));
        }
    }
    const Stretch whole = inflater.decode(fd, kStart, length, true, size);
    QVERIFY(whole.ended && !whole.atBlockBoundary);
    close(fd);
}

QTEST_GUILESS_MAIN(TestInflateStretch)
#include "tst_inflate_stretch.moc"
