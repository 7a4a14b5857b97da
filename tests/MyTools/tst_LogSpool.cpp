#include "MyTools/LogSpool.h"
#include "settings/FileSizeLimit.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList linesOf(const LogSpool &spool)
{
    QStringList lines;
    spool.forEach([&lines](const QString &line) { lines << line; });
    return lines;
}

QStringList manyLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << QStringLiteral("Hinzugefügt: Ordner %1/Datei %2.txt").arg(i / 100).arg(i);
    }
    return lines;
}

void appendAll(LogSpool &spool, const QStringList &lines)
{
    for (const QString &line : lines) {
        spool.append(line.toUtf8());
    }
}

} // namespace

class TestLogSpool : public QObject {
    Q_OBJECT

private slots:
    void keepsEveryLineInOrder_data();
    void keepsEveryLineInOrder();
    void clearStartsAfresh();
    void withoutTemporaryFolderKeepsLinesInMemory();
    void fullFileKeepsTheRestInMemory();
};

void TestLogSpool::keepsEveryLineInOrder_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("empty, line break, umlauts, escaped byte")
        << QStringList{"", "zwei\nZeilen", QString::fromUtf8("Größe €"), "K\\xe4se", ""};
    // Several buffers' worth, so that records are cut where the file is read back in pieces.
    QTest::newRow("200,000 lines") << manyLines(200000);
    QTest::newRow("one line longer than a read") << QStringList{"a", QString(100000, QLatin1Char('x')), "b"};
}

void TestLogSpool::keepsEveryLineInOrder()
{
    QFETCH(QStringList, lines);
    LogSpool spool;
    QVERIFY(spool.spooled());
    appendAll(spool, lines);
    QCOMPARE(linesOf(spool), lines);
    // Copylog.txt takes the bytes as they were appended, without decoding them again.
    QList<QByteArray> bytes;
    spool.forEachUtf8([&bytes](QByteArrayView line) { bytes << line.toByteArray(); });
    QCOMPARE(bytes.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QCOMPARE(bytes[i], lines[i].toUtf8());
    }
    // Reading does not use the lines up; appending goes on after it.
    spool.append("danach");
    QCOMPARE(linesOf(spool), lines + QStringList{"danach"});
}

void TestLogSpool::clearStartsAfresh()
{
    LogSpool spool;
    appendAll(spool, manyLines(50000));
    spool.clear();
    appendAll(spool, {"neu"});
    QCOMPARE(linesOf(spool), QStringList{"neu"});
}

void TestLogSpool::withoutTemporaryFolderKeepsLinesInMemory()
{
    QTemporaryDir dir;
    LogSpool spool(QFile::encodeName(dir.filePath("fehlt")));
    QVERIFY(!spool.spooled());
    const QStringList lines = manyLines(1000);
    appendAll(spool, lines);
    QCOMPARE(linesOf(spool), lines);
}

void TestLogSpool::fullFileKeepsTheRestInMemory()
{
    // The file takes about a third of the log; the rest must come back all the same, in order.
    const QStringList lines = manyLines(40000);
    LogSpool spool;
    {
        const FileSizeLimit limit(512 * 1024);
        appendAll(spool, lines);
        QCOMPARE(linesOf(spool), lines);
    }
    spool.append("danach");
    QCOMPARE(linesOf(spool).size(), lines.size() + 1);
}

QTEST_APPLESS_MAIN(TestLogSpool)
#include "tst_LogSpool.moc"
