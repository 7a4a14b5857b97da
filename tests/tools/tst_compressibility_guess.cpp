// The quick guess that decides whether a small file is stored: already compressed and random data must be
// recognised, and nothing that deflate can shrink by more than a few percent may be taken for it.
#include "tst_winrar_support.h"
#include "winrar/CompressibilityGuess.h"

#include <QtTest>
#include <zlib.h>

using namespace winrartest;

namespace {

QByteArray deflated(const QByteArray &data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
              static_cast<uLong>(data.size()), 9);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// Words drawn from a vocabulary of 2,000: text whose deflated form is as dense as a real document's.
QByteArray words(int count)
{
    std::mt19937 generator(3);
    QList<QByteArray> vocabulary;
    for (int i = 0; i < 2000; ++i) {
        QByteArray word(2 + static_cast<int>(generator() % 8), '\0');
        for (char &c : word) {
            c = static_cast<char>('a' + generator() % 26);
        }
        vocabulary.append(word);
    }
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += vocabulary[static_cast<int>(generator() % 2000)] + (i % 12 == 11 ? "\n" : " ");
    }
    return text;
}

// Fixed-layout records: a counter, a time stamp, a small enum and some noise.
QByteArray records(int count)
{
    QByteArray out;
    const QByteArray noise = randomBytes(4 * count, 5);
    for (int i = 0; i < count; ++i) {
        const qint64 stamp = 1500000000 + 37 * i;
        out.append(reinterpret_cast<const char *>(&i), 4).append(reinterpret_cast<const char *>(&stamp), 8);
        out.append(4, static_cast<char>(i % 4)).append(noise.mid(4 * i, 4)).append(12, '\0');
    }
    return out;
}

// Deflate at level 6 saves less than this share of the data.
bool deflateSavesUnder(const QByteArray &data, double share)
{
    return deflated(data).size() >= data.size() * (1.0 - share);
}

} // namespace

class TestCompressibilityGuess : public QObject {
    Q_OBJECT
private slots:
    void guess_data();
    void guess();
};

void TestCompressibilityGuess::guess_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("incompressible");
    const QByteArray random = randomBytes(64 * 1024, 1);
    QTest::newRow("random, 4 KiB") << random.left(4096) << true;
    QTest::newRow("random, just under 64 KiB") << random.left(64 * 1024 - 1) << true;
    QTest::newRow("random, shortest judged") << randomBytes(512, 2) << true;
    QTest::newRow("random, too short to judge") << random.left(511) << false;
    QTest::newRow("text deflated by zlib") << deflated(words(40000)).left(20000) << true;
    // A very repetitive text's deflated form still has a skew that deflate shrinks fourfold.
    QTest::newRow("repetitive text deflated by zlib") << deflated(textBytes(3000)) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << textBytes(100) << false;
    QTest::newRow("records") << records(200) << false;
    QTest::newRow("zeros") << QByteArray(8192, '\0') << false;
    QTest::newRow("random in hexadecimal") << random.left(2048).toHex() << false;
    QTest::newRow("random in base64") << random.left(3072).toBase64() << false;
    // Evenly spread byte values that deflate shrinks by its matches, not by its codes.
    QTest::newRow("a random KiB four times") << random.left(1024).repeated(4) << false;
    QTest::newRow("random with 5% repeated in runs of 16") << [&] {
        QByteArray data = random.left(4096);
        for (int at = 400; at < 4096; at += 320) {
            data.replace(at, 16, data.mid(at - 300, 16));
        }
        return data;
    }() << false;
    // Text after a random start: the sample is the start, so it is stored; a wrong guess costs size only.
    QTest::newRow("judged by its start") << random.left(4096) + textBytes(500) << true;
}

void TestCompressibilityGuess::guess()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, incompressible);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.constData());
    QCOMPARE(winrar::looksIncompressible(bytes, static_cast<std::size_t>(data.size())), incompressible);
    // A guess of "incompressible" on the whole of a sample must be one that deflate agrees with.
    if (incompressible && data.size() <= 64 * 1024 &&
        !QByteArray(QTest::currentDataTag()).contains("start")) {
        QVERIFY(deflateSavesUnder(data, 0.03));
    }
}

QTEST_APPLESS_MAIN(TestCompressibilityGuess)
#include "tst_compressibility_guess.moc"
