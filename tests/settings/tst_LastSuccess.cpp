// The remembered time of the last run without failure, per settings file, and the notice when it is overdue.
#include "common/TestFiles.h"
#include "settings/LastSuccess.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

// All tests share the one temporary directory made when the test case starts. state() is the state
// root inside it, and it ends with a slash.
class TestLastSuccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void onePerSettingsFile();
    void writtenAndReadBack();
    void unreadableOrBlocked();
    void overdue_data();
    void overdue();

private:
    QString state() const { return m_dir.path() + QStringLiteral("/state/sicherung/"); }
    QTemporaryDir m_dir;
};

void TestLastSuccess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // With TZ set to UTC and tzset called, local time equals UTC. Times written with Qt::LocalTime
    // and the hours shown in notices therefore do not depend on the machine's zone.
    qputenv("TZ", "UTC");
    ::tzset();
}

void TestLastSuccess::onePerSettingsFile()
{
    const QString nacht = m_dir.filePath(QStringLiteral("profile/nacht.ini"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("profile"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("andere"))));
    testfiles::put(nacht, "[Zip]\n");
    // On Unix, QFile::link creates a symbolic link, so link.ini names the same file as nacht.ini.
    QVERIFY(QFile::link(nacht, m_dir.filePath(QStringLiteral("link.ini"))));

    const QString path = LastSuccess(state(), nacht).path();
    QVERIFY2(path.startsWith(state() + QStringLiteral("erfolg/nacht.ini-")), qPrintable(path));
    // The record file is named after the settings file, followed by a dash and 16 characters.
    // Those characters tell apart settings files of the same name in different folders.
    QCOMPARE(path.size(), (state() + QStringLiteral("erfolg/nacht.ini-")).size() + 16);
    // The same file by a link or by a path with "..": one record.
    QCOMPARE(LastSuccess(state(), m_dir.filePath(QStringLiteral("link.ini"))).path(), path);
    QCOMPARE(LastSuccess(state(), m_dir.filePath(QStringLiteral("andere/../profile/nacht.ini"))).path(),
             path);
    // Another file of the same name, and one that does not exist yet: records of their own.
    const QString other = LastSuccess(state(), m_dir.filePath(QStringLiteral("andere/nacht.ini"))).path();
    QVERIFY(other != path);
    // Neither "andere/x" nor "andere/nacht.ini" exists, yet ".." still resolves, so a missing file
    // gets the same record by either path.
    QCOMPARE(LastSuccess(state(), m_dir.filePath(QStringLiteral("andere/x/../nacht.ini"))).path(), other);
}

void TestLastSuccess::writtenAndReadBack()
{
    const LastSuccess record(state(), m_dir.filePath(QStringLiteral("neu.ini")));
    // There is no record yet, so read gives nothing.
    QCOMPARE(record.read(), std::nullopt);
    const QDateTime first(QDate(2026, 12, 3), QTime(2, 31, 5), Qt::LocalTime);
    QVERIFY(record.write(first));
    QCOMPARE(record.read(), std::optional<QDateTime>(first));
    // The record folder is created with mode 0700.
    QCOMPARE(testfiles::modeOf(state() + QStringLiteral("erfolg")), 0700u);
    const QDateTime later = first.addDays(1);
    QVERIFY(record.write(later));
    QCOMPARE(record.read(), std::optional<QDateTime>(later));
    // Replaced, not added to: no other file beside it.
    QCOMPARE(QDir(state() + QStringLiteral("erfolg")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestLastSuccess::unreadableOrBlocked()
{
    const LastSuccess record(state(), m_dir.filePath(QStringLiteral("kaputt.ini")));
    QVERIFY(QDir().mkpath(state() + QStringLiteral("erfolg")));
    // Text that is not a time reads as no record at all.
    testfiles::put(record.path(), "OhneFehler=gestern\n");
    QCOMPARE(record.read(), std::nullopt);

    // A state folder that cannot be made: the write says so and nothing is recorded.
    testfiles::put(m_dir.filePath(QStringLiteral("datei")), "");
    // The state root lies below the regular file "datei", so its folder can never be created.
    const LastSuccess blocked(m_dir.filePath(QStringLiteral("datei/")),
                              m_dir.filePath(QStringLiteral("a.ini")));
    const Result<> written = blocked.write(QDateTime::currentDateTime());
    QVERIFY(!written);
    QVERIFY(!written.reason().isEmpty());
    QCOMPARE(blocked.read(), std::nullopt);
}

void TestLastSuccess::overdue_data()
{
    QTest::addColumn<QDateTime>("last"); // invalid: never
    QTest::addColumn<QString>("notice");
    // Against a fixed now, a notice appears only when the last success is more than 7 days old.
    // Exactly 7 days, or a time after now, gives an empty notice. Nine days and ten minutes is
    // shown as "vor 9 Tagen".
    const QDateTime now(QDate(2026, 12, 12), QTime(2, 30), Qt::UTC);
    QTest::newRow("never") << QDateTime()
                           << "Mit \"nacht.ini\" ist noch keine Sicherung ohne Fehler gelaufen.";
    QTest::newRow("9 days")
        << now.addDays(-9).addSecs(-600)
        << "Die letzte Sicherung ohne Fehler mit \"nacht.ini\" war am 03.12.2026 um 02:20 Uhr, "
           "vor 9 Tagen.";
    QTest::newRow("7 days and a minute")
        << now.addDays(-7).addSecs(-60)
        << "Die letzte Sicherung ohne Fehler mit \"nacht.ini\" war am 05.12.2026 "
           "um 02:29 Uhr, vor 7 Tagen.";
    QTest::newRow("exactly 7 days") << now.addDays(-7) << "";
    QTest::newRow("yesterday") << now.addDays(-1) << "";
    QTest::newRow("clock set back") << now.addDays(30) << "";
}

void TestLastSuccess::overdue()
{
    QFETCH(QDateTime, last);
    const QDateTime now(QDate(2026, 12, 12), QTime(2, 30), Qt::UTC);
    // In the data rows, an invalid QDateTime stands for "never" and is passed on as nullopt. This
    // now must equal the one used in overdue_data.
    const std::optional<QDateTime> recorded = last.isValid() ? std::optional<QDateTime>(last) : std::nullopt;
    QTEST(overdueNotice(QStringLiteral("nacht.ini"), recorded, now), "notice");
}

QTEST_GUILESS_MAIN(TestLastSuccess)
#include "tst_LastSuccess.moc"
