#include "MyTools/LineSplitter.h"

#include <QtTest>

// Reads are given as a list of byte chunks, so that lines and characters can be split between them.
using Reads = QList<QByteArray>;

class TestLineSplitter : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void controlBytesAtEveryPlace();
};

void TestLineSplitter::lines_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<QStringList>("expected");

    const QByteArray euro = "\xE2\x82\xAC"; // one character, three bytes
    QTest::newRow("CR LF") << Reads{"abc\r\n"} << QStringList{"abc"};
    QTest::newRow("LF alone") << Reads{"one\ntwo\n"} << QStringList{"one", "two"};
    QTest::newRow("CR alone") << Reads{"10%\r20%\r"} << QStringList{"10%", "20%"};
    QTest::newRow("empty lines") << Reads{"\r\n\r\n\n\r"} << QStringList{};
    QTest::newRow("tab dropped") << Reads{"a\tb\r\n"} << QStringList{"ab"};
    QTest::newRow("zero byte dropped") << Reads{QByteArray("x\0y\n", 4)} << QStringList{"xy"};
    QTest::newRow("control-only line") << Reads{"\t\b\n"} << QStringList{};
    QTest::newRow("DEL and blanks kept") << Reads{"a\x7f b \n"} << QStringList{"a\x7f b "};
    QTest::newRow("UTF-8") << Reads{"Gr\xC3\xB6\xC3\x9F"
                                    "e\n"}
                           << QStringList{QString::fromUtf8("Größe")};
    QTest::newRow("UTF-8 split across reads")
        << Reads{"Preis " + euro.left(1), euro.mid(1, 1), euro.mid(2) + " 5\n"}
        << QStringList{QString::fromUtf8("Preis € 5")};
    QTest::newRow("line across reads") << Reads{"ab", "cd\r", "\nef\n"} << QStringList{"abcd", "ef"};
    QTest::newRow("CR and LF in separate reads") << Reads{"x\r", "\n", "y\r\n"} << QStringList{"x", "y"};
    QTest::newRow("tail without line end") << Reads{"first\nlast"} << QStringList{"first", "last"};
    // A byte that is not UTF-8 (a file name in the archiver's output) stays itself, for the run log to show.
    QTest::newRow("invalid UTF-8 kept") << Reads{"a\xFF"
                                                 "b\n"}
                                        << QStringList{QString("a") + QChar(0xDCFF) + "b"};
    QTest::newRow("nothing") << Reads{} << QStringList{};
}

void TestLineSplitter::lines()
{
    QFETCH(Reads, reads);
    QFETCH(QStringList, expected);
    LineSplitter splitter;
    QStringList got;
    const auto take = [&got](const QString &line) {
        got << line;
    };
    for (const QByteArray &read : reads) {
        splitter.feed(read, take);
    }
    splitter.finish(take);
    QCOMPARE(got, expected);
    splitter.finish(take);
    QCOMPARE(got, expected); // finish leaves nothing behind
}

void TestLineSplitter::controlBytesAtEveryPlace()
{
    // Lines are scanned eight bytes at a time: a line end or a dropped byte is found at every place of a
    // word and after the last whole one; a blank and DEL are kept wherever they are.
    const QList<QPair<char, QStringList>> cases{{'\n', {"<", ">"}},  {'\r', {"<", ">"}}, {'\t', {"<>"}},
                                                {'\0', {"<>"}},      {'\x1f', {"<>"}},   {' ', {"< >"}},
                                                {'\x7f', {"<\x7f>"}}};
    for (int at = 0; at < 20; ++at) {
        for (const auto &[byte, expected] : cases) {
            const QByteArray before = QByteArray(at, 'a');
            const QByteArray after = QByteArray(19 - at, 'b');
            QStringList want;
            for (QString line : expected) {
                line.replace('<', QString::fromLatin1(before)).replace('>', QString::fromLatin1(after));
                if (!line.isEmpty()) { // an empty line gives none
                    want << line;
                }
            }
            LineSplitter splitter;
            QStringList got;
            splitter.feed(before + byte + after + "\n", [&got](const QString &line) { got << line; });
            QCOMPARE(got, want);
        }
    }
}

QTEST_APPLESS_MAIN(TestLineSplitter)
#include "tst_LineSplitter.moc"
