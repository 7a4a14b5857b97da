// Names that a target may take for one: the key that finds them, and the probe that asks the target.
#include "common/CaseInsensitiveFolder.h"
#include "common/NameClash.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

// Tests two functions that deal with names a case-ignoring target would treat as one.
// common::clashKey maps names to keys; folded compares the keys of each pair from folded_data.
// common::takenByEarlierName asks a real folder, through a probe name, whether each name in a list
// is already taken by an earlier entry. probe runs that check first in a plain temporary folder
// and then in a CaseInsensitiveFolder; the second part is skipped when such a folder cannot be set
// up. In both folders the test also requires that the probe leaves no entry behind, hidden ones
// included.
class TestNameClash : public QObject {
    Q_OBJECT

private slots:
    void folded_data();
    void folded();
    void probe();
};

void TestNameClash::folded_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("ascii") << QByteArray("Bild.JPG") << QByteArray("bild.jpg") << true;
    QTest::newRow("umlaut") << QByteArray("Ärger") << QByteArray("ärger") << true;
    QTest::newRow("final sigma") << QByteArray("ΟΔΟΣ") << QByteArray("οδος") << true;
    QTest::newRow("capital sharp s") << QByteArray("STRAẞE") << QByteArray("straße") << true;
    QTest::newRow("kelvin sign") << QByteArray("\xe2\x84\xaa") << QByteArray("k") << true;
    QTest::newRow("cyrillic") << QByteArray("Дом") << QByteArray("дом") << true;
    QTest::newRow("other letter") << QByteArray("Bild1") << QByteArray("Bild2") << false;
    QTest::newRow("umlaut vs plain") << QByteArray("ärger") << QByteArray("arger") << false;
    // Bytes that are not valid UTF-8 are kept as they are: the ASCII letters around them still
    // fold, but two different such bytes stay different.
    QTest::newRow("not utf-8, ascii part folds") << QByteArray("K\xe4se") << QByteArray("k\xe4se") << true;
    QTest::newRow("not utf-8 bytes stay") << QByteArray("\xe4") << QByteArray("\xc4") << false;
    QTest::newRow("cut sequence") << QByteArray("a\xc3") << QByteArray("A\xc3") << true;
    // Dots and blanks at the end of a name are dropped before comparing; a dot inside the name
    // stays.
    QTest::newRow("dot at the end") << QByteArray("Notiz.") << QByteArray("notiz") << true;
    QTest::newRow("dots and blanks at the end") << QByteArray("a. .") << QByteArray("A") << true;
    QTest::newRow("dot inside") << QByteArray("a.b") << QByteArray("ab") << false;
}

void TestNameClash::folded()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, same);
    QCOMPARE(common::clashKey(a.toStdString()) == common::clashKey(b.toStdString()), same);
}

// The probe answers for the folder it is asked in, and leaves nothing behind.
void TestNameClash::probe()
{
    QTemporaryDir dir;
    const std::vector<std::string> names{"Bild.JPG", "bild.jpg", "BILD.jpg"};
    const auto ask = [&](const QString &folder) {
        const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Returns one answer per entry of names: true when an earlier entry already takes the same
        // name in this folder. ".probe-1-1" is the name the probe may use for itself.
        const std::vector<bool> taken = common::takenByEarlierName(fd, ".probe-1-1", names);
        close(fd);
        return taken;
    };
    QCOMPARE(ask(dir.path()), (std::vector<bool>{false, false, false}));
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    CaseInsensitiveFolder stick(dir.path());
    if (!stick.ready()) {
        QSKIP(qPrintable("no folder that ignores case: " + stick.why()));
    }
    // The first name is never taken, because nothing comes before it; the two others fall on it
    // where case is ignored.
    QCOMPARE(ask(stick.path()), (std::vector<bool>{false, true, true}));
    QVERIFY(QDir(stick.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_GUILESS_MAIN(TestNameClash)
#include "tst_name_clash.moc"
