// The German text of a system error: what the run log, the copier's log and the archiver's messages say when
// a disk, card or share goes away or is damaged in the middle of a run, or refuses a name that Linux allows.
#include "common/RefusedName.h"
#include "common/SystemErrorText.h"

#include <QTest>
#include <cerrno>

// A Qt data-driven test: each _data slot fills a table, and the slot of the same name runs once
// per row, fetching the columns by name with QFETCH.
class TestSystemErrorText : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void refusedName_data();
    void refusedName();
};

void TestSystemErrorText::text_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no right") << EACCES << QStringLiteral("Zugriff verweigert");
    QTest::newRow("disk full") << ENOSPC << QStringLiteral("Kein Speicherplatz mehr auf dem Datenträger");
    QTest::newRow("sshfs whose connection ended")
        << ENOTCONN << QStringLiteral("Die Verbindung zum Dateisystem ist getrennt");
    QTest::newRow("NFS after the server restarted")
        << ESTALE << QStringLiteral("Veralteter Verweis auf eine Datei im Netzwerk");
    QTest::newRow("disk unplugged") << ENODEV << QStringLiteral("Das Gerät ist nicht vorhanden");
    // ENODEV and ENXIO must give the same text, so an unplugged disk reads the same whichever of
    // the two errors the device reports.
    QTest::newRow("device gone") << ENXIO << QStringLiteral("Das Gerät ist nicht vorhanden");
    QTest::newRow("card taken out") << ENOMEDIUM << QStringLiteral("Kein Datenträger im Laufwerk");
    QTest::newRow("share that does not answer")
        << ETIMEDOUT << QStringLiteral("Zeitüberschreitung der Verbindung");
    QTest::newRow("server down") << EHOSTDOWN << QStringLiteral("Der Rechner ist nicht erreichbar");
    QTest::newRow("no network") << ENETUNREACH << QStringLiteral("Das Netzwerk ist nicht erreichbar");
    QTest::newRow("connection reset") << ECONNRESET << QStringLiteral("Die Verbindung wurde abgebrochen");
    QTest::newRow("Kerberos ticket expired") << EKEYEXPIRED << QStringLiteral("Die Anmeldung ist abgelaufen");
    QTest::newRow("damaged file system") << EUCLEAN << QStringLiteral("Das Dateisystem ist beschädigt");
    QTest::newRow("checksum failed") << EBADMSG << QStringLiteral("Prüfsummenfehler im Dateisystem");
    QTest::newRow("folder not empty") << ENOTEMPTY << QStringLiteral("Das Verzeichnis ist nicht leer");
    // An errno with no German text of its own falls back to "Systemfehler" plus the number, built
    // with arg so the row follows the platform's value of EDOM.
    QTest::newRow("no text of its own") << EDOM << QStringLiteral("Systemfehler %1").arg(EDOM);
}

void TestSystemErrorText::text()
{
    QFETCH(int, error);
    QFETCH(QString, expected);
    const QString text = QString::fromStdString(common::systemErrorText(error));
    QCOMPARE(text, expected);
    // This holds for every row, the numbered fallback included.
    QVERIFY2(!text.endsWith(QLatin1Char('.')), "the callers end the sentence");
}

void TestSystemErrorText::refusedName_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // %1 is filled with a description of the offending character, and the fixed second half always
    // lists the characters those file systems refuse.
    const QString refused = QStringLiteral(
        "Der Zieldatenträger erlaubt %1 in Namen nicht; FAT, exFAT und NTFS erlauben keines von \" * : < > ? \\ |");
    QTest::newRow("question mark, kernel exFAT")
        << EINVAL << QStringLiteral("Was?.pdf") << refused.arg(QStringLiteral("das Zeichen \"?\""));
    // Both EINVAL and ENOENT lead to the refusal sentence when the name holds a refused character.
    QTest::newRow("colon, exfat-fuse") << ENOENT << QStringLiteral("Besprechung 10:30.txt")
                                       << refused.arg(QStringLiteral("das Zeichen \":\""));
    // Only the first refused character is named: in "a<b>c" that is "<", although ">" is refused
    // as well.
    QTest::newRow("the first of several")
        << EINVAL << QStringLiteral("a<b>c") << refused.arg(QStringLiteral("das Zeichen \"<\""));
    QTest::newRow("backslash") << EINVAL << QStringLiteral("Daten\\2026")
                               << refused.arg(QStringLiteral("das Zeichen \"\\\""));
    // A line break is named as a control character in general, not by its own sign.
    QTest::newRow("line break") << EINVAL << QStringLiteral("zwei\nZeilen")
                                << refused.arg(QStringLiteral("ein Steuerzeichen"));
    // A trailing slash is ignored, so the last part here is "Termin 10:30" and its colon is found.
    QTest::newRow("a folder's path") << ENOENT << QStringLiteral("/media/anna/STICK/Termin 10:30/")
                                     << refused.arg(QStringLiteral("das Zeichen \":\""));
    // Only the last part of the path is examined: the "?" in a parent folder does not count, so
    // ENOENT keeps the system's text.
    QTest::newRow("only the last part counts") << ENOENT << QStringLiteral("/media/Was?/Ärger.txt")
                                               << QStringLiteral("Datei oder Verzeichnis nicht gefunden");
    QTest::newRow("a name it takes: the system's text")
        << ENOENT << QStringLiteral("Ärger.txt") << QStringLiteral("Datei oder Verzeichnis nicht gefunden");
    // With an error other than EINVAL or ENOENT, a refused character changes nothing.
    QTest::newRow("another error: the system's text")
        << ENOSPC << QStringLiteral("Was?.pdf")
        << QStringLiteral("Kein Speicherplatz mehr auf dem Datenträger");
}

void TestSystemErrorText::refusedName()
{
    QFETCH(int, error);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // toStdString gives UTF-8, so "Ä" reaches the functions as two bytes.
    const std::string bytes = name.toStdString();
    QCOMPARE(QString::fromStdString(common::targetNameErrorText(error, bytes)), expected);
    // nameRefused must be true exactly when targetNameErrorText gives the refusal sentence, which
    // keeps the two functions in agreement on every row.
    QCOMPARE(common::nameRefused(error, bytes), expected.startsWith(QStringLiteral("Der Zieldatenträger")));
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSystemErrorText)
#include "tst_system_error_text.moc"
