// The companion programs on names that are not UTF-8, run as the program runs them (through Cmd.exe, with one
// command line to split): robocopy copies them byte for byte, WinRar.exe stores their bytes without claiming
// UTF-8 for them and finds them again at the next update, and unzip, 7z and Python's zipfile read what it
// wrote.
#include "common/BytePaths.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kBin = SICHERUNG_BIN_DIR "/";

// What Python's zipfile makes of each entry: the name as it decodes it, that name's stored bytes (by UTF-8 or
// code page 437, as the entry's flag says), the flag, and the extra fields it carries.
const char kZipfileView[] =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1]) as z:\n"
    "    assert z.testzip() is None\n"
    "    for i in z.infolist():\n"
    "        utf8 = bool(i.flag_bits & 0x800)\n"
    "        raw = i.filename.encode('utf-8' if utf8 else 'cp437')\n"
    "        ids, pos = [], 0\n"
    "        while pos + 4 <= len(i.extra):\n"
    "            ids.append('%04x' % int.from_bytes(i.extra[pos:pos + 2], 'little'))\n"
    "            pos += 4 + int.from_bytes(i.extra[pos + 2:pos + 4], 'little')\n"
    "        print(raw.hex(), int(utf8), ','.join(ids), i.filename.encode().hex())\n"
    "    z.extractall(sys.argv[2])\n";

QList<QByteArray> sortedLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    lines.removeAll(QByteArray());
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

class TestCompanionBytes : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { bytepaths::removeTree(m_root); }
    void cmdAndRobocopyKeepEveryByte();
    void archiverStoresTheBytesWithoutClaimingUtf8();
    void readersListAndExtract();
    void updateFindsTheEntriesAgain();

private:
    // Runs one command line through Cmd.exe /C, as the console capture does.
    bytepaths::Run cmd(const QByteArray &commandLine)
    {
        return bytepaths::run({kBin + "Cmd.exe", "/C", commandLine});
    }
    bytepaths::Run archive() { return cmd(kBin + "WinRar.exe u -r \"" + m_zip + "\" \"" + m_src + "/*.*\""); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_root;
    QByteArray m_src; // "Qu\xe4lle x": a blank makes it quoted
    QByteArray m_zip;
    const QList<QByteArray> m_names{"K\xe4se/k\xe4se.txt", "\xff.bin", "gr\xc3\xbc\xc3\x9f.txt", "plain.txt"};
};

void TestCompanionBytes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path().toUtf8();
    m_src = m_root + "/Qu\xe4lle x";
    m_zip = m_root + "/Ziel\xe9/Sicherung \xe4.zip";
    for (const QByteArray &name : m_names) {
        QVERIFY(bytepaths::writeFile(m_src + '/' + name, "Inhalt von " + name));
    }
    QVERIFY(bytepaths::makePath(m_root + "/Ziel\xe9"));
}

void TestCompanionBytes::cmdAndRobocopyKeepEveryByte()
{
    const QByteArray target = m_root + "/Kopie \xfc/Qu\xe4lle x";
    const bytepaths::Run r = cmd("robocopy \"" + m_src + "\" \"" + target +
                                 "\" /S /ZB /TEE /NP /NFL /COPY:DAT \"/LOG:" + m_root + "/Log\xe4.dat\"");
    QVERIFY2(r.exitCode >= 0 && r.exitCode < 8, r.out + r.err);
    const QByteArray difference = bytepaths::treeDifference(m_src, target);
    QVERIFY2(difference.isEmpty(), difference);
    QVERIFY(bytepaths::exists(m_root + "/Log\xe4.dat"));
}

void TestCompanionBytes::archiverStoresTheBytesWithoutClaimingUtf8()
{
    const bytepaths::Run r = archive();
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QVERIFY2(r.out.contains("Hinzugefügt: K\xe4se/k\xe4se.txt\n"), r.out);
    const bytepaths::Run view = bytepaths::run({"python3", "-c", kZipfileView, m_zip, m_root + "/py"});
    QVERIFY2(view.exitCode == 0, view.err);
    QList<QByteArray> seen;
    for (const QByteArray &line : sortedLines(view.out)) {
        const QList<QByteArray> fields = line.split(' ');
        QCOMPARE(fields.size(), 4);
        const QByteArray name = QByteArray::fromHex(fields[0]);
        if (name.endsWith('/')) {
            continue;
        }
        seen << name;
        // The UTF-8 flag exactly for the name that is UTF-8 (and not ASCII), and no Unicode path field
        // (0x7075) that would claim another name.
        QCOMPARE(fields[1], name == "gr\xc3\xbc\xc3\x9f.txt" ? QByteArray("1") : QByteArray("0"));
        QVERIFY2(!fields[2].contains("7075"), line);
    }
    std::sort(seen.begin(), seen.end());
    QList<QByteArray> expected = m_names;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(seen, expected);
}

void TestCompanionBytes::readersListAndExtract()
{
    QVERIFY(archive().exitCode == 0);

    // unzip lists the stored bytes and extracts them as they are, all but the byte 0xff, which it drops from
    // a name it writes (it reads as the end of the name there); it finds that entry by its bytes all the
    // same.
    const bytepaths::Run list = bytepaths::run({"unzip", "-Z1", m_zip});
    QVERIFY2(list.exitCode == 0, list.err);
    QList<QByteArray> files = sortedLines(list.out);
    files.removeIf([](const QByteArray &name) { return name.endsWith('/'); });
    QList<QByteArray> expected = m_names;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(files, expected);
    QVERIFY(bytepaths::run({"unzip", "-t", m_zip}).out.contains("No errors detected"));
    QCOMPARE(bytepaths::run({"unzip", "-q", m_zip, "-d", m_root + "/unzip"}).exitCode, 0);
    QCOMPARE(bytepaths::run({"unzip", "-p", m_zip, "\xff.bin"}).out, "Inhalt von \xff.bin");
    QCOMPARE(::rename((m_root + "/unzip/.bin").constData(), (m_root + "/unzip/\xff.bin").constData()), 0);
    QByteArray difference = bytepaths::treeDifference(m_src, m_root + "/unzip");
    QVERIFY2(difference.isEmpty(), difference);

    // 7z as well; it marks only the UTF-8 name as such.
    const bytepaths::Run technical = bytepaths::run({"7z", "l", "-slt", m_zip});
    QVERIFY2(technical.exitCode == 0, technical.out + technical.err);
    QVERIFY2(technical.out.contains("Path = K\xe4se/k\xe4se.txt\n") &&
                 technical.out.contains("Path = \xff.bin\n"),
             technical.out);
    QCOMPARE(technical.out.count(": UTF8\n"), 1);
    QCOMPARE(bytepaths::run({"7z", "x", "-y", "-o" + m_root + "/7z", m_zip}).exitCode, 0);
    difference = bytepaths::treeDifference(m_src, m_root + "/7z");
    QVERIFY2(difference.isEmpty(), difference);

    // Python's zipfile reads a name without the flag by code page 437, as the format says: it opens and
    // extracts every entry with the content it has, under that reading of the name ("\xe4" reads as a Sigma);
    // the stored bytes are still there to be had (archiverStoresTheBytesWithoutClaimingUtf8).
    const bytepaths::Run python = bytepaths::run({"python3", "-c", kZipfileView, m_zip, m_root + "/py"});
    QVERIFY2(python.exitCode == 0, python.err);
    QCOMPARE(bytepaths::readFile(m_root + "/py/K\xce\xa3se/k\xce\xa3se.txt"),
             "Inhalt von K\xe4se/k\xe4se.txt");
    QCOMPARE(bytepaths::readFile(m_root + "/py/gr\xc3\xbc\xc3\x9f.txt"), "Inhalt von gr\xc3\xbc\xc3\x9f.txt");
}

void TestCompanionBytes::updateFindsTheEntriesAgain()
{
    QVERIFY(archive().exitCode == 0);
    // Unchanged files are found in the archive by their bytes: nothing is added or replaced.
    bytepaths::Run again = archive();
    QVERIFY2(again.exitCode == 0 && !again.out.contains("Hinzugef") && !again.out.contains("Ersetzt"),
             again.out + again.err);
    // With -as a deleted file leaves the archive, the others stay.
    QCOMPARE(::unlink((m_src + "/\xff.bin").constData()), 0);
    again = cmd(kBin + "WinRar.exe u -as -r \"" + m_zip + "\" \"" + m_src + "/*.*\"");
    QVERIFY2(again.exitCode == 0, again.out + again.err);
    QByteArray error;
    QList<QByteArray> names;
    for (const bytepaths::ZipEntry &entry : bytepaths::zipEntries(m_zip, &error)) {
        if (!entry.name.endsWith('/')) {
            names << entry.name;
        }
    }
    QVERIFY2(error.isEmpty(), error);
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QList<QByteArray>{"K\xe4se/k\xe4se.txt", "gr\xc3\xbc\xc3\x9f.txt", "plain.txt"}));
}

QTEST_GUILESS_MAIN(TestCompanionBytes)
#include "tst_companion_bytes.moc"
