// The deflate block walker: the final block found in streams of both compressors and every block type,
// streams opened and joined read back by zlib's inflate, and malformed or cut streams refused without a read
// outside.
#include "winrar/DeflateBlocks.h"

#include <QtTest>
#include <functional>
#include <libdeflate.h>
#include <random>
#include <zlib.h>

using Bytes = std::vector<std::uint8_t>;
using Compress = std::function<Bytes(const Bytes &)>;
// Registering these types lets them travel through QTest data columns and come back out through
// QFETCH.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(Compress)
Q_DECLARE_METATYPE(std::vector<Bytes>)

namespace {

Bytes textBytes(std::size_t size)
{
    Bytes out;
    for (int line = 0; out.size() < size; ++line) {
        const std::string text = "Zeile " + std::to_string(line * 7919 % 100003) + " der Sicherung\n";
        out.insert(out.end(), text.begin(), text.end());
    }
    out.resize(size);
    return out;
}

// Each mt19937 output is truncated to its low 8 bits. The same seed always gives the same bytes,
// so failures can be reproduced, and the data is incompressible enough that compressors fall back
// to stored blocks.
Bytes randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes out(size);
    for (std::uint8_t &b : out) {
        b = static_cast<std::uint8_t>(generator());
    }
    return out;
}

// Taking a by value and appending b leaves both operands unchanged, so a + b + c concatenates left
// to right.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// zlib raw deflate; memLevel 1 makes short blocks, so a stream has many.
Compress zlibDeflate(int level, int strategy, int memLevel = 8)
{
    // Everything is captured by value, so the Compress outlives the call. Window bits of -15
    // select raw deflate, with no zlib header or trailer.
    return [=](const Bytes &input) {
        z_stream stream{};
        deflateInit2(&stream, level, Z_DEFLATED, -15, memLevel, strategy);
        // deflateBound plus 64 bytes of slack lets a single Z_FINISH call finish the stream.
        Bytes out(deflateBound(&stream, input.size()) + 64);
        stream.next_in = const_cast<Bytef *>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = deflate(&stream, Z_FINISH);
        // A stream that did not reach Z_STREAM_END becomes empty, which findsTheFinalBlock's
        // non-empty check then catches.
        out.resize(status == Z_STREAM_END ? out.size() - stream.avail_out : 0);
        deflateEnd(&stream);
        return out;
    };
}

Compress libdeflate(int level)
{
    return [=](const Bytes &input) {
        libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
        // libdeflate_deflate_compress returns 0 when the output does not fit, so a failure also
        // leaves an empty result.
        Bytes out(libdeflate_deflate_compress_bound(compressor, input.size()));
        out.resize(
            libdeflate_deflate_compress(compressor, input.data(), input.size(), out.data(), out.size()));
        libdeflate_free_compressor(compressor);
        return out;
    };
}

// zlib's inflate of a raw stream; empty with ok false unless it ends exactly at the data's end.
Bytes inflateAll(const Bytes &stream, bool *ok)
{
    z_stream z{};
    inflateInit2(&z, -15);
    // The 64 MiB buffer exceeds every expected output in these tests; the largest joined input is
    // about 2.5 MiB.
    Bytes out(64 << 20);
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // A single inflate call with Z_FINISH has to consume the whole stream. Bytes left over after
    // the final block make ok false.
    const int status = inflate(&z, Z_FINISH);
    *ok = status == Z_STREAM_END && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

// Bits lowest first, as deflate packs them; Huffman codes are given already reversed.
struct BitWriter {
    // Bits counts the total bits written so far. A fresh zero byte is appended each time it
    // reaches a multiple of 8.
    Bytes bytes;
    std::size_t bits = 0;
    BitWriter &put(std::uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++bits) {
            if (bits % 8 == 0) {
                bytes.push_back(0);
            }
            // Bit i of value lands at position bits % 8 of the current byte. For example,
            // put(1,1).put(1,2) gives the byte 0x03: BFINAL is set and BTYPE is 01, meaning fixed
            // Huffman.
            bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (bits % 8));
        }
        return *this;
    }
};

} // namespace

class TestDeflateBlocks : public QObject {
    Q_OBJECT
private slots:
    void findsTheFinalBlock_data();
    void findsTheFinalBlock();
    void openedPiecesJoinIntoOneStream_data();
    void openedPiecesJoinIntoOneStream();
    void malformedStreamsAreRefused_data();
    void malformedStreamsAreRefused();
    void damagedStreamsNeverReadOutside();
};

// Every compressor is paired with every input, giving 6 × 5 rows. Empty input still yields a
// stream holding one final block.
void TestDeflateBlocks::findsTheFinalBlock_data()
{
    QTest::addColumn<Compress>("compress");
    QTest::addColumn<Bytes>("input");
    const std::vector<std::pair<const char *, Compress>> compressors{
        {"zlib stored", zlibDeflate(0, Z_DEFAULT_STRATEGY)},
        {"zlib fixed", zlibDeflate(6, Z_FIXED)},
        {"zlib dynamic, short blocks", zlibDeflate(6, Z_DEFAULT_STRATEGY, 1)},
        {"libdeflate 1", libdeflate(1)},
        {"libdeflate 6", libdeflate(6)},
        {"libdeflate 12", libdeflate(12)}};
    const std::vector<std::pair<const char *, Bytes>> inputs{
        {"empty", {}},
        {"one byte", {'a'}},
        {"text", textBytes(300000)},
        {"random", randomBytes(200000, 1)},
        {"mixed", textBytes(70000) + randomBytes(90000, 2) + textBytes(150000)}};
    for (const auto &[compressorName, compress] : compressors) {
        for (const auto &[inputName, input] : inputs) {
            QTest::addRow("%s, %s", compressorName, inputName) << compress << input;
        }
    }
}

void TestDeflateBlocks::findsTheFinalBlock()
{
    QFETCH(Compress, compress);
    QFETCH(Bytes, input);
    const Bytes stream = compress(input);
    QVERIFY(!stream.empty());
    // The block walker sees the raw pointer and length only, so the other tests can hand it cut or
    // flipped copies.
    const winrar::DeflateWalk walk = winrar::walkDeflateBlocks(stream.data(), stream.size());
    QVERIFY(walk.ok);
    // Both compressors pad the final block to the next byte and stop there.
    QCOMPARE((walk.endBit + 7) / 8, stream.size());
    QVERIFY(walk.finalBlockBit < walk.endBit);
    // Bits are numbered lowest first within each byte, so the BFINAL bit of the final block sits
    // in byte finalBlockBit / 8 at position finalBlockBit % 8, and it must be set.
    QVERIFY(stream[walk.finalBlockBit / 8] & (1u << (walk.finalBlockBit % 8)));
}

void TestDeflateBlocks::openedPiecesJoinIntoOneStream_data()
{
    QTest::addColumn<std::vector<Bytes>>("pieces");
    QTest::addColumn<Compress>("compress");
    const Bytes text = textBytes(1 << 20);
    const Bytes random = randomBytes(300000, 3);
    QTest::newRow("text pieces") << std::vector<Bytes>{text, textBytes(500000), text} << libdeflate(6);
    QTest::newRow("random pieces, stored by the compressor")
        << std::vector<Bytes>{random, randomBytes(70000, 4), random} << libdeflate(6);
    QTest::newRow("mixed pieces") << std::vector<Bytes>{random + text, text, random, text + random}
                                  << libdeflate(6);
    QTest::newRow("an empty piece between") << std::vector<Bytes>{text, {}, text} << libdeflate(6);
    QTest::newRow("one-byte pieces") << std::vector<Bytes>{{'x'}, {'y'}, {'z'}} << libdeflate(6);
    QTest::newRow("fixed blocks") << std::vector<Bytes>{textBytes(5000), {'a'}, textBytes(7000)}
                                  << zlibDeflate(6, Z_FIXED);
    QTest::newRow("many zlib blocks")
        << std::vector<Bytes>{text, text} << zlibDeflate(6, Z_DEFAULT_STRATEGY, 1);
}

// Each piece is compressed on its own. The final block of every piece except the last is opened,
// so the joined stream ends in exactly one final block.
void TestDeflateBlocks::openedPiecesJoinIntoOneStream()
{
    QFETCH(std::vector<Bytes>, pieces);
    QFETCH(Compress, compress);
    Bytes joined, expected;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Bytes stream = compress(pieces[i]);
        if (i + 1 < pieces.size()) {
            QVERIFY(winrar::openFinalBlock(stream));
            // An empty stored block ends it: the next piece starts on a byte boundary.
            QCOMPARE(Bytes(stream.end() - 4, stream.end()), (Bytes{0x00, 0x00, 0xff, 0xff}));
        }
        joined = joined + stream;
        expected = expected + pieces[i];
    }
    bool ok = false;
    const Bytes inflated = inflateAll(joined, &ok);
    // An ok result means zlib found a single stream that ends exactly at the joined data's end,
    // with no trailing bytes and no early final block.
    QVERIFY(ok);
    QVERIFY(inflated == expected);
}

void TestDeflateBlocks::malformedStreamsAreRefused_data()
{
    QTest::addColumn<Bytes>("stream");
    QTest::newRow("no data") << Bytes{};
    // The low three bits, 111, set BFINAL and the reserved BTYPE of 11.
    QTest::newRow("reserved block type") << Bytes{0x07, 0x00};
    // LEN is 5 while NLEN is 0, but NLEN should be the complement of LEN.
    QTest::newRow("stored, length and complement differ")
        << Bytes{0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c'};
    // LEN 5 and NLEN 0xFFFA agree, but only two data bytes follow.
    QTest::newRow("stored, longer than the data") << Bytes{0x01, 0x05, 0x00, 0xfa, 0xff, 'a', 'b'};
    // The stored block is well formed but has BFINAL 0, and the data ends after it.
    QTest::newRow("no final block") << Bytes{0x00, 0x00, 0x00, 0xff, 0xff};
    // A match as the first symbol (length code 257, 0000001; distance code 0) reaches before the start.
    QTest::newRow("match before the start")
        << BitWriter{}.put(1, 1).put(1, 2).put(0x40, 7).put(0, 5).put(0, 7).bytes;
    // Fixed codes for 280 to 287 are eight bits, 11000000 plus (n − 280). For 286 that is
    // 11000110, which reversed is 0x63; symbols 286 and 287 have no meaning in a stream.
    QTest::newRow("fixed, length code 286") << BitWriter{}.put(1, 1).put(1, 2).put(0x63, 8).put(0, 7).bytes;
    // An HLIT of 30 means 257 + 30 = 287 literal/length codes, one more than the 286 that deflate
    // allows.
    QTest::newRow("dynamic, 287 literal codes")
        << BitWriter{}.put(1, 1).put(2, 2).put(30, 5).put(0, 5).put(0, 4).bytes;
    BitWriter oversubscribed;
    // An HCLEN of 15 gives all 19 code-length codes. Nineteen codes of one bit each cannot form a
    // prefix code, since only two one-bit codes fit.
    oversubscribed.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(15, 4);
    for (int i = 0; i < 19; ++i) {
        oversubscribed.put(1, 3);
    }
    QTest::newRow("dynamic, over-subscribed code-length code") << oversubscribed.bytes;
    BitWriter repeatFirst;
    // With HCLEN 0, four lengths follow, and they belong to symbols 16, 17, 18 and 0 in the
    // format's fixed order.
    repeatFirst.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(0, 4);
    repeatFirst.put(1, 3).put(1, 3).put(0, 3).put(0, 3); // codes 16 and 17 of one bit each
    repeatFirst.put(0, 1).put(0, 2);                     // code 16 first: nothing to repeat
    QTest::newRow("dynamic, repeat without a previous length") << repeatFirst.bytes;
}

void TestDeflateBlocks::malformedStreamsAreRefused()
{
    QFETCH(Bytes, stream);
    // Both entry points must refuse the same inputs.
    QVERIFY(!winrar::walkDeflateBlocks(stream.data(), stream.size()).ok);
    const Bytes before = stream;
    QVERIFY(!winrar::openFinalBlock(stream));
    // A refused stream must be left byte for byte as it was, so a caller can still use the
    // original.
    QVERIFY(stream == before);
}

void TestDeflateBlocks::damagedStreamsNeverReadOutside()
{
    // Each cut lacks the final block's last bits; a flipped bit may or may not leave a stream that walks, but
    // the walk stays inside the data (the sanitizer build checks every read).
    const Bytes stream = libdeflate(6)(textBytes(3000) + randomBytes(300, 5) + textBytes(2000));
    // Every prefix shorter than the stream must fail, from 0 bytes up to one byte short, because
    // libdeflate ends the final block in the stream's last byte. The failing size is reported in
    // the message.
    for (std::size_t size = 0; size < stream.size(); ++size) {
        const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
        QVERIFY2(!winrar::walkDeflateBlocks(cut.data(), cut.size()).ok, qPrintable(QString::number(size)));
    }
    // Each of the stream's bits is flipped in turn on a fresh copy.
    for (std::size_t bit = 0; bit < stream.size() * 8; ++bit) {
        Bytes flipped = stream;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        const winrar::DeflateWalk walk = winrar::walkDeflateBlocks(flipped.data(), flipped.size());
        // A walk that succeeds on damaged data must still end inside the data.
        QVERIFY(!walk.ok || walk.endBit <= flipped.size() * 8);
    }
}

// This expands to a main function that creates a QCoreApplication and runs every private slot,
// each with its data rows.
QTEST_GUILESS_MAIN(TestDeflateBlocks)
#include "tst_deflate_blocks.moc"
