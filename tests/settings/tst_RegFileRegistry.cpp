// Registry values from an export file, and the network-drive policy check on top of them.
#include "settings/RegFileRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The export header with its blank line; files lacking it yield false in the policy rows.
const QByteArray header = "Windows Registry Editor Version 5.00\r\n\r\n";
const QByteArray policyKey =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]\r\n";

// Re-encodes UTF-8 text as little-endian UTF-16 behind the FF FE byte order mark, low byte first
// for each code unit, e.g. "A" (0x41) becomes 41 00.
QByteArray utf16le(const QByteArray &utf8)
{
    QByteArray out("\xFF\xFE");
    for (QChar c : QString::fromUtf8(utf8)) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

} // namespace

// Tests reading of registry export files by RegFileRegistry and the EnableLinkedConnections check
// built on it.
class TestRegFileRegistry : public QObject {
    Q_OBJECT

private slots:
    void policy_data();
    void policy();
    void valueTypes();
    void defaultFile()
    {
        QCOMPARE(RegFileRegistry::defaultFile(), QStringLiteral("/etc/sicherung/registry.reg"));
    }
};

// The check is true only for a dword equal to 1 under the policy key in a file with the header; a
// text or raw-byte 1, more than eight hex digits, a later override, deleting the value with "=-"
// or deleting an enclosing key with "[-...]" all give false. Key and value names match regardless
// of case, LF line ends are accepted and a dword may have fewer than eight digits.
void TestRegFileRegistry::policy_data()
{
    QTest::addColumn<QByteArray>("data"); // "<none>": no file
    QTest::addColumn<bool>("expected");

    const QByteArray k = header + policyKey;
    QTest::newRow("value 1") << k + "\"EnableLinkedConnections\"=dword:00000001\r\n" << true;
    QTest::newRow("value 0") << k + "\"EnableLinkedConnections\"=dword:00000000\r\n" << false;
    QTest::newRow("value 2") << k + "\"EnableLinkedConnections\"=dword:00000002\r\n" << false;
    QTest::newRow("value missing") << k + "\"Other\"=dword:00000001\r\n" << false;
    QTest::newRow("text type") << k + "\"EnableLinkedConnections\"=\"1\"\r\n" << false;
    QTest::newRow("raw bytes") << k + "\"EnableLinkedConnections\"=hex:01,00,00,00\r\n" << false;
    QTest::newRow("longer than 4 bytes") << k + "\"EnableLinkedConnections\"=dword:000000001\r\n" << false;
    QTest::newRow("no file") << QByteArray("<none>") << false;
    QTest::newRow("no key") << header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
                                        "\"EnableLinkedConnections\"=dword:00000001\r\n"
                            << false;
    QTest::newRow("no export header") << policyKey + "\"EnableLinkedConnections\"=dword:00000001\r\n"
                                      << false;
    QTest::newRow("short dword, other case, LF")
        << QByteArray("Windows Registry Editor Version 5.00\n\n"
                      "[hkey_local_machine\\software\\microsoft\\windows\\"
                      "currentversion\\policies\\system]\n"
                      "\"enablelinkedconnections\"=DWORD:1\n")
        << true;
    QTest::newRow("UTF-16 export") << utf16le(k + "\"EnableLinkedConnections\"=dword:00000001\r\n") << true;
    QTest::newRow("later line wins") << k + "\"EnableLinkedConnections\"=dword:00000001\r\n"
                                            "\"EnableLinkedConnections\"=dword:00000000\r\n"
                                     << false;
    QTest::newRow("value removed") << k + "\"EnableLinkedConnections\"=dword:00000001\r\n"
                                          "\"EnableLinkedConnections\"=-\r\n"
                                   << false;
    QTest::newRow("key removed")
        << k + "\"EnableLinkedConnections\"=dword:00000001\r\n"
               "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
        << false;
}

void TestRegFileRegistry::policy()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.reg"));
    if (data != "<none>") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is closed when f leaves this block, before RegFileRegistry reads it.
        f.write(data);
    }
    RegFileRegistry registry(path);
    QCOMPARE(EnableLinkedConnections(registry), expected);
}

// Looks values up by key and name: string escapes, the "@" default value, the full dword range and
// a hex(7) value continued onto a second line.
void TestRegFileRegistry::valueTypes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.reg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Inside the quotes a doubled backslash stands for one backslash and a backslash-quote for a
    // quote, giving the text compared below.
    f.write(header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\r\n"
                     "\"Path\"=\"C:\\\\Daten\\\\ \\\"x\\\"\"\r\n"
                     "@=\"vorgabe\"\r\n"
                     "\"Big\"=dword:ffffffff\r\n"
                     "\"Multi\"=hex(7):41,00,00,00,\\\r\n"
                     "  00,00\r\n"
                     "\"After\"=dword:00000005\r\n");
    // Closing flushes the data before the registry reads the file.
    f.close();
    RegFileRegistry registry(path);
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test");

    const auto text = registry.value(key, QStringLiteral("Path"));
    QVERIFY(text && text->type == RegistryValue::Type::String);
    QCOMPARE(text->text, QStringLiteral("C:\\Daten\\ \"x\""));
    // The default value, written as "@", is looked up by an empty name.
    const auto def = registry.value(key, QString());
    QVERIFY(def && def->type == RegistryValue::Type::String);
    QCOMPARE(def->text, QStringLiteral("vorgabe"));
    const auto big = registry.value(key, QStringLiteral("Big"));
    QVERIFY(big && big->type == RegistryValue::Type::Dword);
    QCOMPARE(big->dword, 0xFFFFFFFFu);
    const auto multi = registry.value(key, QStringLiteral("Multi"));
    // Types other than string and dword come back as Other; the value after the continued line
    // still parses, so the trailing backslash joined the two lines.
    QVERIFY(multi && multi->type == RegistryValue::Type::Other);
    const auto after = registry.value(key, QStringLiteral("After"));
    QVERIFY(after && after->type == RegistryValue::Type::Dword);
    QCOMPARE(after->dword, 5u);
    // A missing name gives no value, and so does a subkey, so values are not inherited from the
    // key above.
    QVERIFY(!registry.value(key, QStringLiteral("Nothing")));
    QVERIFY(!registry.value(key + QStringLiteral("\\Sub"), QStringLiteral("Path")));
}

QTEST_GUILESS_MAIN(TestRegFileRegistry)
#include "tst_RegFileRegistry.moc"
