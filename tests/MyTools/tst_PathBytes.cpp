// The one way between path bytes and Qt strings: every byte string comes back unchanged, valid UTF-8 reads as
// Qt reads it, and what the run log shows is valid text.
#include "MyTools/PathBytes.h"

#include <QtTest>
#include <random>

namespace {

QString units(std::initializer_list<char16_t> codes)
{
    QString text;
    for (const char16_t code : codes) {
        text += QChar(code);
    }
    return text;
}

} // namespace

class TestPathBytes : public QObject {
    Q_OBJECT
private slots:
    void decodesAndComesBack_data();
    void decodesAndComesBack();
    void everyShortSequenceComesBack();
    void textThatNoBytesGive_data();
    void textThatNoBytesGive();
    void shownText_data();
    void shownText();
    void everyPlaceInALongLine();
};

void TestPathBytes::decodesAndComesBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("validUtf8");

    QTest::newRow("ASCII") << QByteArray("/home/anna/Docs") << QStringLiteral("/home/anna/Docs") << true;
    QTest::newRow("two-byte") << QByteArray("K\xc3\xa4se") << QStringLiteral("Käse") << true;
    QTest::newRow("three-byte") << QByteArray("\xe2\x82\xac") << QStringLiteral("€") << true;
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80") << units({0xD83D, 0xDE00}) << true;
    QTest::newRow("replacement character itself") << QByteArray("\xef\xbf\xbd") << units({0xFFFD}) << true;
    QTest::newRow("Latin-1 byte") << QByteArray("K\xe4se") << units({'K', 0xDCE4, 's', 'e'}) << false;
    QTest::newRow("stray continuation") << QByteArray("\x80") << units({0xDC80}) << false;
    QTest::newRow("cut at the end") << QByteArray("a\xe2\x82") << units({'a', 0xDCE2, 0xDC82}) << false;
    QTest::newRow("cut by ASCII") << QByteArray("\xe2\x82z") << units({0xDCE2, 0xDC82, 'z'}) << false;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << units({0xDCC0, 0xDCAF}) << false;
    QTest::newRow("overlong three-byte")
        << QByteArray("\xe0\x80\xaf") << units({0xDCE0, 0xDC80, 0xDCAF}) << false;
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xa0\x80") << units({0xDCED, 0xDCA0, 0xDC80}) << false;
    // The bytes of an escape character itself must not decode to that escape: it would come back as one byte.
    QTest::newRow("encoded escape") << QByteArray("\xed\xb3\xa4") << units({0xDCED, 0xDCB3, 0xDCA4}) << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                     << units({0xDCF4, 0xDC90, 0xDC80, 0xDC80}) << false;
    QTest::newRow("never a lead byte")
        << QByteArray("\xf5\xfe\xff") << units({0xDCF5, 0xDCFE, 0xDCFF}) << false;
    QTest::newRow("bad byte before a good one")
        << QByteArray("\xe4\xc3\xa4") << units({0xDCE4, 0xE4}) << false;
    QTest::newRow("empty") << QByteArray() << QString() << true;
}

void TestPathBytes::decodesAndComesBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, validUtf8);
    QCOMPARE(pathFromBytes(bytes), text);
    QCOMPARE(pathToBytes(pathFromBytes(bytes)), bytes);
    if (validUtf8) {
        // Valid UTF-8 is left exactly as Qt's own conversions give it.
        QCOMPARE(pathFromBytes(bytes), QString::fromUtf8(bytes));
        QCOMPARE(pathToBytes(text), text.toUtf8());
    }
}

void TestPathBytes::everyShortSequenceComesBack()
{
    // Every one- and two-byte sequence, and random longer ones (cut and mixed sequences of every class).
    for (int a = 0; a < 256; ++a) {
        for (int b = -1; b < 256; ++b) {
            QByteArray bytes(1, char(a));
            if (b >= 0) {
                bytes += char(b);
            }
            QCOMPARE(pathToBytes(pathFromBytes(bytes)), bytes);
        }
    }
    std::mt19937 random(12);
    const char pool[] =
        "a/\x7f\x80\xbf\xc2\xc3\xa4\xdf\xe0\xe2\x82\xac\xed\xa0\xb3\xef\xf0\x90\x9f\xf4\xf5\xff";
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        for (int length = int(random() % 9); length > 0; --length) {
            bytes += pool[random() % (sizeof pool - 1)];
        }
        QCOMPARE(pathToBytes(pathFromBytes(bytes)), bytes);
    }
}

void TestPathBytes::textThatNoBytesGive_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Two names read apart and joined: their bytes joined, whatever they make together.
    QTest::newRow("escapes that join into a character") << units({0xDCC3, 0xDCA4}) << QByteArray("\xc3\xa4");
    // Only U+DC80..U+DCFF stand for bytes: a lone surrogate below (or a high one) is no byte of a name.
    QTest::newRow("low surrogate below the escapes") << units({'a', 0xDC41}) << QByteArray("a\xef\xbf\xbd");
    QTest::newRow("lone high surrogate") << units({0xD83D, 'x'}) << QByteArray("\xef\xbf\xbdx");
    QTest::newRow("high surrogate before an escape")
        << units({0xD800, 0xDCE4}) << QByteArray("\xf0\x90\x83\xa4");
}

void TestPathBytes::textThatNoBytesGive()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(pathToBytes(text), bytes);
}

void TestPathBytes::shownText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("valid text as it is") << QStringLiteral("Käse € \\x") << QStringLiteral("Käse € \\x");
    QTest::newRow("pair as it is") << units({0xD83D, 0xDE00}) << units({0xD83D, 0xDE00});
    QTest::newRow("escaped bytes") << pathFromBytes("/d/K\xe4se/\x80\xff")
                                   << QStringLiteral("/d/K\\xe4se/\\x80\\xff");
    QTest::newRow("other lone surrogates")
        << units({'a', 0xD800, 'b', 0xDC41}) << units({'a', 0xFFFD, 'b', 0xFFFD});
}

void TestPathBytes::shownText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(::shownText(text), shown);
    // What is shown is valid text: its UTF-8 reads back the same.
    QCOMPARE(QString::fromUtf8(::shownText(text).toUtf8()), shown);
}

void TestPathBytes::everyPlaceInALongLine()
{
    // Lines are looked at eight bytes (four units) at a time: what matters is found at every place of a
    // word, in the last whole word and in the bytes after it.
    for (int at = 0; at < 24; ++at) {
        const QByteArray before(at, 'a');
        const QByteArray after(23 - at, 'b');
        const QString textBefore = QString::fromLatin1(before);
        const QString textAfter = QString::fromLatin1(after);
        QCOMPARE(pathFromBytes(before + "\xc3\xa4" + after), textBefore + QChar(0xE4) + textAfter);
        QCOMPARE(pathFromBytes(before + "\xe4" + after), textBefore + QChar(0xDCE4) + textAfter);
        QCOMPARE(pathFromBytes(before + "\x7f" + after), textBefore + QChar(0x7F) + textAfter);
        QCOMPARE(::shownText(textBefore + QChar(0xDCE4) + textAfter), textBefore + "\\xe4" + textAfter);
        QCOMPARE(::shownText(textBefore + QChar(0xD800) + textAfter), textBefore + QChar(0xFFFD) + textAfter);
        const QString pair = textBefore + QChar(0xD83D) + QChar(0xDE00) + textAfter;
        QCOMPARE(::shownText(pair), pair);
        // units next to the surrogates' range are no surrogates
        const QString near = textBefore + QChar(0xD7FF) + QChar(0xE000) + textAfter;
        QCOMPARE(::shownText(near), near);
    }
}

QTEST_APPLESS_MAIN(TestPathBytes)
#include "tst_PathBytes.moc"
