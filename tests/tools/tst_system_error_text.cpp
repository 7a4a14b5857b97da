// The German text of a system error: what the run log, the copier's log and the archiver's messages say when
// a disk, card or share goes away or is damaged in the middle of a run.
#include "common/SystemErrorText.h"

#include <QTest>
#include <cerrno>

class TestSystemErrorText : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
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
    QTest::newRow("no text of its own") << EDOM << QStringLiteral("Systemfehler %1").arg(EDOM);
}

void TestSystemErrorText::text()
{
    QFETCH(int, error);
    QFETCH(QString, expected);
    const QString text = QString::fromStdString(common::systemErrorText(error));
    QCOMPARE(text, expected);
    QVERIFY2(!text.endsWith(QLatin1Char('.')), "the callers end the sentence");
}

QTEST_GUILESS_MAIN(TestSystemErrorText)
#include "tst_system_error_text.moc"
