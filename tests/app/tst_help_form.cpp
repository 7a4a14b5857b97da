// The help window driven through its real widgets: help text, "Help.txt", the copy log, Esc and the manual.
#include "MyTools/TextFile.h"
#include "app/HelpMemo.h"
#include "app/HelpText.h"
#include "app/THelp_Form.h"
#include "app/UrlOpener.h"
#include "common/RecordingMessageBoxes.h"
#include "common/TestFolders.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

// The help text as designed, one entry per line.
const char *const expectedHelp[] = {
    "1. Auswahl der Verzeichnisse1..4, welche gesichert werden sollen",
    "",
    "2. Zielverzeichnis1 auswählen wo die Sicherung der Verzeichnisse erfolgen soll,",
    "    auch die evtl. erstellten ZIP-Dateien. Die selektierten Verzeichnisse ",
    "    werden 1:1 ins Zielverzeichnis1 kopiert, und evtl. zus.  in einer ZIP-Datei ",
    "    komprimiert und gesichert.",
    "3. Zielverzeichnis2 für evtl. zus. 1:1 Kopie der Sicherung aus dem ",
    "    Zielverzeichnis1 inc. ZIP-Dateien. (z.B.. zus. auf Netzlaufwerk)",
    "",
    "4. Festlegen ob Unterverzeichnisse mit gesichert werden sollen.",
    "5. Festlegen ob nur neuere Dateien gesichert werden sollen. ",
    "",
    "6. Es kann ein zus. Dateinamen bei der Sicherung als ZIP-Date angegeben werden,",
    "    Es wird der Verzeichnis Name genommen und mit dem zus. Namen ergänzt,",
    "    und autom. mit dem akt. Datum erweitert. z.B.: Verzeichnis1~Backup20210501.zip",
    "",
    "7. Insert: Die Verzeichnisse1..4 werden in eine evtl. vorhandene ZIP-Datei",
    "    eingefügt, Dateiname wird hier nur mit Monat und Jahr erweitert ",
    "    z.B. \"C:\\Test\\Dir1~Sicherung1221\" ",
    "",
    "8. ZIP's löschen: ZIP-Dateien im ZielVerzeichnis1 die älter als x Tage sind werden",
    "    gelöscht, Wert = 0 es erfolgt keine Löschung",
    "",
    "9.   Für jedes Unterverzeichnis in der ersten Ebene ein eigenes Archiv erstellen",
    "10. Im Quellverzeichnis gelöschte Dateien im ZIP-Archiv löschen",
    "",
    "10. Aktion festlegen:",
    "10.1 nur kopieren, die Verzeichnisse werden nur 1:1 kopiert",
    "10.2 nur ZIP-Datei, die Verzeichnisse werden nur in einer ZIP-Datei gesichert",
    "10.3 kopieren + ZIP, Verzeichnisse werden 1:1 kopiert + in einer ZIP_Datei gesichert ",
    "--------------------------------------------------------------------------------------------------",
    "AutoShutDown",
    "  -> Der PC wird nach der Sicherung herunter gefahren !",
    "AutoStart:",
    "  -> startet die Sicherung 5 sek. nach Programmstart (autom. Sicherung)",
    "AutoHide:",
    "  -> Programm bei der Sicherung ausblenden.",
    "AutoExit:",
    "  -> Programm nach Sicherung beenden.",
    "",
};

// Decodes each entry of expectedHelp as UTF-8, so the umlauts written in this source compare equal
// with the QStrings the form holds. The trailing empty entry is kept, which gives the 40 lines
// checked elsewhere; entry 37 is "AutoExit:".
QStringList expectedHelpLines()
{
    QStringList lines;
    for (const char *line : expectedHelp)
        lines << QString::fromUtf8(line);
    return lines;
}

// Records each address; answers with failure when it is set, as the desktop does when nothing shows it.
class RecordingUrlOpener : public UrlOpener {
public:
    // Records the address before anything else. It calls failed only when failure holds text, and
    // does so before returning, so a test sets failure before the click and the form's error box
    // is already recorded when the click returns.
    void openUrl(const QUrl &url, Failed failed) override
    {
        opened << url;
        if (!failure.isEmpty())
            failed(failure);
    }
    // Cleared in init, so each test sees only the addresses its own clicks opened; an empty
    // failure means every open succeeds.
    QList<QUrl> opened;
    QString failure;
};

// Gives "<missing>" when the file cannot be opened. A missing file then fails a byte comparison
// visibly instead of matching an expected empty content.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, so nested paths such as share/doc/sicherung/README.md can be
// written directly. A failed QVERIFY or QCOMPARE here returns only from this helper, but QTest
// still records the failure.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Writes the mark FF FE, then each UTF-16 code unit low byte first. For example, 'M' (0x004D)
// becomes 4D 00, and the line end "\r\n" becomes 0D 00 0A 00.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// The big-endian counterpart: mark FE FF, then high byte first, so 'M' becomes 00 4D.
QByteArray utf16be(const QString &text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return bytes;
}

} // namespace

// Each test slot runs between init and cleanup, so it gets a fresh temporary folder, empty
// recorders and a new, not yet shown form.
class TestHelpForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void builtInText_data();
    void builtInText();
    void windowAsDesigned();
    void centredOnMainWindow();
    void firstLogCreatesHelpFileAndShowsLog();
    void helpTextWholeAndClearOfTheButtons();
    void logKeepsItsColumns();
    void withoutLogOnlyHelpFileIsCreated();
    void usersHelpFileShownAndNeverOverwritten();
    void reopenAfterLogWithHelpFileDeletedShowsLog();
    void escapeClosesFromAnyControl_data();
    void escapeClosesFromAnyControl();
    void unreadableFilesGiveErrorBox();
    void unwritableHelpFileSkipsLog();
    void decodeLines_data();
    void decodeLines();
    void readFailureGivesReason();
    void manualOpened_data();
    void manualOpened();
    void manualThatNothingShowsIsReported();
    void desktopOpenerReadsXdgOpenStatus_data();
    void desktopOpenerReadsXdgOpenStatus();
    void installedCopyUsesTheUsersFolder();

private:
    // Ends in a slash so tests can append file names such as "Help.txt" directly.
    QString dir() const { return m_dir->path() + QLatin1Char('/'); }
    QStringList memoLines() const;
    void showForm();

    // The form holds pointers to m_boxes and m_opener. Being declared after them, m_form is
    // destroyed before them.
    std::unique_ptr<QTemporaryDir> m_dir;
    RecordingMessageBoxes m_boxes;
    RecordingUrlOpener m_opener;
    std::unique_ptr<THelp_Form> m_form;
};

void TestHelpForm::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes.errors.clear();
    m_boxes.messages.clear();
    m_opener.opened.clear();
    m_opener.failure.clear();
    m_form = std::make_unique<THelp_Form>(testfolders::portable(dir()), &m_boxes, nullptr, &m_opener);
}

// The form goes first, while its folder still exists; then the temporary folder is removed with
// everything the test wrote.
void TestHelpForm::cleanup()
{
    m_form.reset();
    m_dir.reset();
}

// Splits on '\n' without dropping empty parts, so an empty last line of the memo appears as a
// trailing empty string. That keeps the count comparable with the 40 expected entries.
QStringList TestHelpForm::memoLines() const
{
    return m_form->Memo1->toPlainText().split(QLatin1Char('\n'));
}

// Waits until the window is exposed, so geometry, layout and focus checks see the final state.
void TestHelpForm::showForm()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// One row per expected line, named from 1, so a failing row names the help line that differs.
void TestHelpForm::builtInText_data()
{
    QTest::addColumn<int>("line");
    const QStringList expected = expectedHelpLines();
    for (int i = 0; i < expected.size(); ++i)
        QTest::addRow("line %d", i + 1) << i;
}

// Checks the same line twice: in builtInHelpText() and in the memo of the fresh, never shown form.
// The memo therefore holds the help text from construction on.
void TestHelpForm::builtInText()
{
    QFETCH(int, line);
    const QStringList expected = expectedHelpLines();
    const QStringList builtIn = builtInHelpText();
    QCOMPARE(builtIn.size(), 40);
    QCOMPARE(builtIn.at(line), expected.at(line));
    // The fresh window shows exactly these lines.
    QCOMPARE(memoLines().at(line), expected.at(line));
    QCOMPARE(memoLines().size(), 40);
}

// Checks the designed state before the first showing. The global Help_Form must point at this very
// instance, and equal minimum and maximum sizes mean the window cannot be resized.
void TestHelpForm::windowAsDesigned()
{
    THelp_Form &f = *m_form;
    QVERIFY(!f.isVisible());
    QCOMPARE(Help_Form, &f);
    QCOMPARE(f.windowTitle(), QStringLiteral("Hilfe"));
    QCOMPARE(f.size(), QSize(526, 659));
    QCOMPARE(f.minimumSize(), f.maximumSize());
    const Qt::WindowFlags flags = f.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    QVERIFY(f.Memo1->isReadOnly());
    QCOMPARE(f.Memo1->geometry(), QRect(0, 0, 519, 653));
    QCOMPARE(f.Memo1->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Tahoma is the first family, with DejaVu Sans among the fallbacks.
    QCOMPARE(f.Memo1->font().families().value(0), QStringLiteral("Tahoma"));
    QVERIFY(f.Memo1->font().families().contains(QStringLiteral("DejaVu Sans")));
    QCOMPARE(f.Memo1->font().pixelSize(), 13);

    // Listed top to bottom. Each next button sits 34 pixels lower at the same x, so the tops are
    // y, y+34 and y+68.
    const QList<QPushButton *> buttons{f.Button2, f.Web_Button, f.Button1};
    const QStringList captions{"LogFile anz.", "Webseite", "Close"};
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton *b = buttons[i];
        QCOMPARE(b->text(), captions[i]);
        QCOMPARE(b->size(), QSize(70, 20));
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(b->x(), buttons[0]->x());
        QCOMPARE(b->y(), buttons[0]->y() + 34 * i);
        // Over the memo's lower right corner.
        QVERIFY(f.Memo1->geometry().contains(b->geometry()));
        // Right edge beyond 519-70 = 449 and bottom beyond 653-120 = 533, that is, in the memo's
        // lower right corner.
        QVERIFY(b->geometry().right() > 519 - 70 && b->geometry().bottom() > 653 - 120);
    }
    QCOMPARE(f.Button2->toolTip(), QStringLiteral("Anzeige des letzten LogFiles"));
    QVERIFY(f.Web_Button->toolTip().isEmpty());
}

// Centring is compared on frame geometry, window decoration included, with two pixels of
// tolerance.
void TestHelpForm::centredOnMainWindow()
{
    QWidget main;
    main.setGeometry(200, 150, 900, 800);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Without this the form has no main window to centre on.
    m_form->setMainWindow(&main);
    showForm();
    const QPoint offset = m_form->frameGeometry().center() - main.frameGeometry().center();
    // Rounding of odd sizes may shift it by a pixel or two.
    QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
             qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));

    // Moved main window: the next showing follows it.
    m_form->hide();
    // After the move the centre is about 200 pixels away from the old one. Passing here shows the
    // position is worked out at each showing, not only the first.
    main.move(20, 30);
    showForm();
    const QPoint again = m_form->frameGeometry().center() - main.frameGeometry().center();
    QVERIFY(qAbs(again.x()) <= 2 && qAbs(again.y()) <= 2);
}

// The log mixes UTF-8 text with a raw byte \xe4 that is not valid UTF-8; the memo must show that
// byte as the four characters "\xe4".
void TestHelpForm::firstLogCreatesHelpFileAndShowsLog()
{
    writeBytes(dir() + "RoboCopy.dat",
               "-------\n   ROBOCOPY   \n\nQuelle : /home/anna/Büro/\n  Ziel : /backup/K\xe4se/\n");
    // The built-in help is 40 lines; joined with '\n' plus one final '\n', the file holds 40 line
    // ends, and because the last entry is empty it ends in two of them.
    showForm();
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);

    // Help.txt holds the built-in text, UTF-8 without mark, LF line ends.
    QCOMPARE(readBytes(dir() + "Help.txt"), expectedHelpLines().join('\n').toUtf8() + '\n');
    // A name that is not UTF-8 in the log shows its byte escaped, as the run log does.
    QCOMPARE(memoLines(), QStringList({"-------", "   ROBOCOPY   ", "", "Quelle : /home/anna/Büro/",
                                       "  Ziel : /backup/K\\xe4se/"}));

    // Closing and reopening brings the help back, now from the file.
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    // Changes entry 37 in the written file. Seeing "AutoEnde:" after reopening proves the help now
    // comes from Help.txt, not from the built-in text.
    writeBytes(dir() + "Help.txt", readBytes(dir() + "Help.txt").replace("AutoExit:", "AutoEnde:"));
    showForm();
    QStringList expected = expectedHelpLines();
    expected.replace(37, "AutoEnde:");
    QCOMPARE(memoLines(), expected);
    QVERIFY(m_boxes.errors.isEmpty());
}

// The built-in text fits the memo whole, and no line of it runs under the buttons over its corner (with a
// little air: fonts on a real screen may come out a pixel or two wider).
void TestHelpForm::helpTextWholeAndClearOfTheButtons()
{
    // Walks every laid-out line of every block. Block positions from the layout are moved by the
    // viewport's offset; because the memo sits at 0,0 in the form, this gives form coordinates,
    // comparable with the button geometries. Each button is widened 2 pixels to the left as
    // margin.
    showForm();
    HelpMemo *memo = m_form->Memo1;
    QTextDocument *doc = memo->document();
    int lines = 0;
    qreal textBottom = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QPointF origin =
            doc->documentLayout()->blockBoundingRect(block).topLeft() + QPointF(memo->viewport()->pos());
        for (int i = 0; i < block.layout()->lineCount(); ++i, ++lines) {
            const QRectF text = block.layout()->lineAt(i).naturalTextRect().translated(origin);
            for (const QPushButton *button : {m_form->Button2, m_form->Web_Button, m_form->Button1})
                QVERIFY2(!text.intersects(button->geometry().adjusted(-2, 0, 0, 0)),
                         qPrintable(block.text()));
            // Only lines with text move textBottom. With both scroll bars off, any text below the
            // viewport could not be reached.
            if (!block.text().isEmpty())
                textBottom = text.bottom();
        }
    }
    // Wrapping can split a block into several lines, so at least 40 lines, one per block.
    QVERIFY(lines >= 40);
    QVERIFY(textBottom <= memo->viewport()->geometry().bottom());
}

// The copier's log in a fixed-width font, one line each, its widest line (the summary table) in full view.
void TestHelpForm::logKeepsItsColumns()
{
    // The table rows are the widest lines of the log. They sit after 100 folder lines, so the
    // document is taller than the memo and must scroll.
    const QByteArray table =
        "                Insgesamt   Kopiert   \xc3\x9c"
        "bersprungen   Keine \xc3\x9c"
        "bereinstimmung   FEHLER   Extras\n"
        "      Verz. :           2         0              2                       0        0        0\n"
        "    Dateien :       40000     39000           1000                       0        0        0\n";
    QByteArray folders;
    for (int i = 0; i < 100; ++i)
        folders +=
            "                Neues Verz.         200    /home/anna/Fotos/" + QByteArray::number(i) + "/\n";
    writeBytes(dir() + "RoboCopy.dat",
               "------------------------------------------------------------------------------\n"
               "   robocopy  ::  Ordnerkopie f\xc3\xbcr Sicherung\n\n     Quelle : /home/anna/Fotos/\n\n" +
                   folders + table);
    writeBytes(dir() + "Help.txt", "Hilfe\n");
    showForm();
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    HelpMemo *memo = m_form->Memo1;
    // In log mode the memo switches to a fixed-pitch font and no wrapping. Each block must then
    // lay out as exactly one line no wider than the viewport, since horizontal scrolling is off.
    QVERIFY(memo->showsLog());
    QVERIFY(QFontInfo(memo->font()).fixedPitch());
    QCOMPARE(memo->lineWrapMode(), QTextEdit::NoWrap);
    QTextDocument *doc = memo->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QCOMPARE(block.layout()->lineCount(), 1);
        QVERIFY2(block.layout()->lineAt(0).naturalTextWidth() <= memo->viewport()->width(),
                 qPrintable(block.text()));
    }
    // Its end, the summary, comes up above the buttons.
    memo->setFocus();
    // Ctrl+End scrolls to the end. The last block's bottom in form coordinates is its layout
    // bottom minus the scroll value plus the viewport's y; it must not reach below the top of
    // Button2, the highest button.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    const QRectF last = doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    const qreal lastBottom = last.bottom() - memo->verticalScrollBar()->value() + memo->viewport()->y();
    QVERIFY(memo->verticalScrollBar()->value() > 0);
    QVERIFY(lastBottom <= m_form->Button2->y());

    // The next showing is help again, in the designed font.
    m_form->hide();
    showForm();
    QVERIFY(!memo->showsLog());
    QCOMPARE(memo->font().families().value(0), QStringLiteral("Tahoma"));
    QCOMPARE(memoLines(), QStringList{"Hilfe"});
}

// No RoboCopy.dat exists: the click still writes Help.txt but leaves the help in place, shows no
// box and keeps the window open.
void TestHelpForm::withoutLogOnlyHelpFileIsCreated()
{
    showForm();
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(memoLines(), expectedHelpLines());
    QVERIFY(QFileInfo::exists(dir() + "Help.txt"));
    QVERIFY(m_boxes.errors.isEmpty());
    QVERIFY(m_boxes.messages.isEmpty());
    QVERIFY(m_form->isVisible());
}

// Two full rounds of help, log and close, so a later showing must not rewrite the file either. The
// bytes are compared exactly at the end, mark and CR LF included.
void TestHelpForm::usersHelpFileShownAndNeverOverwritten()
{
    // A user's file as an editor on another system may save it: UTF-16 with mark, CR LF.
    const QByteArray users = utf16le("Meine Hilfe\r\n  Schritt ä\r\n");
    writeBytes(dir() + "Help.txt", users);
    writeBytes(dir() + "RoboCopy.dat", "Protokoll\n");
    for (int round = 0; round < 2; ++round) {
        showForm();
        QCOMPARE(memoLines(), QStringList({"Meine Hilfe", "  Schritt ä"}));
        QTest::mouseClick(m_form->Button2, Qt::LeftButton);
        QCOMPARE(memoLines(), QStringList({"Protokoll"}));
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    }
    QCOMPARE(readBytes(dir() + "Help.txt"), users);
    QVERIFY(m_boxes.errors.isEmpty());
}

// After the log was shown and the window closed, Help.txt is removed. The next showing is expected
// to keep the log lines rather than fall back to the built-in text.
void TestHelpForm::reopenAfterLogWithHelpFileDeletedShowsLog()
{
    writeBytes(dir() + "RoboCopy.dat", "Protokoll\n");
    showForm();
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QVERIFY(QFile::remove(dir() + "Help.txt"));
    showForm();
    QCOMPARE(memoLines(), QStringList({"Protokoll"}));
}

// Rows are object names, looked up with findChild, so renaming a widget breaks its row.
void TestHelpForm::escapeClosesFromAnyControl_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name : {"Button2", "Web_Button", "Button1", "Memo1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestHelpForm::escapeClosesFromAnyControl()
{
    QFETCH(QString, control);
    showForm();
    m_form->activateWindow();
    auto *widget = m_form->findChild<QWidget *>(control);
    QVERIFY(widget);
    widget->setFocus();
    // Focus may arrive only after window activation has been processed, hence the retrying
    // compare.
    QTRY_COMPARE(QApplication::focusWidget(), widget);

    // Other keys leave the window open; Esc to the focused control closes it.
    QTest::keyClick(widget, Qt::Key_A);
    // Return to Web_Button is covered too: the final check demands that nothing was opened.
    QTest::keyClick(widget, Qt::Key_Return);
    QVERIFY(m_form->isVisible());
    QCOMPARE(memoLines(), expectedHelpLines());
    QTest::keyClick(widget, Qt::Key_Escape);
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_opener.opened.isEmpty());
}

// A folder named Help.txt makes reading fail even for root. The showing reports one error naming
// the path and keeps the built-in text.
void TestHelpForm::unreadableFilesGiveErrorBox()
{
    // As root a permission bit does not stop reading; a folder under the name does.
    QVERIFY(QDir(dir()).mkdir("Help.txt"));
    showForm();
    QCOMPARE(m_boxes.errors.size(), 1);
    QVERIFY2(m_boxes.errors[0].contains(dir() + "Help.txt"), qPrintable(m_boxes.errors[0]));
    QCOMPARE(memoLines(), expectedHelpLines());
    QVERIFY(m_form->isVisible());

    // The log held by something that cannot be read: reported, memo unchanged, window usable.
    QVERIFY(QDir(dir()).mkdir("RoboCopy.dat"));
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(m_boxes.errors.size(), 2);
    QVERIFY2(m_boxes.errors[1].contains(dir() + "RoboCopy.dat"), qPrintable(m_boxes.errors[1]));
    QCOMPARE(memoLines(), expectedHelpLines());
    QTest::keyClick(m_form->Button2, Qt::Key_Escape);
    QVERIFY(!m_form->isVisible());
}

void TestHelpForm::unwritableHelpFileSkipsLog()
{
    // As root nothing in the folder refuses a write, but a link into a missing folder does.
    QVERIFY(QFile::link(dir() + "fehlt/Help.txt", dir() + "Help.txt"));
    writeBytes(dir() + "RoboCopy.dat", "Protokoll\n");
    showForm();
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QCOMPARE(m_boxes.errors.size(), 1);
    const QString &error = m_boxes.errors[0];
    QVERIFY2(error.contains(dir() + "Help.txt") && error.contains("geschrieben"), qPrintable(error));
    // The rest of the handler is skipped: no log, help text unchanged.
    QCOMPARE(memoLines(), expectedHelpLines());
    // The writer must not create the link's missing folder.
    QVERIFY(!QFileInfo::exists(dir() + "fehlt"));
    QVERIFY(m_form->isVisible());
}

// The first rows cover marks and line ends, each decoding to the same two lines, and a final line
// end adds no empty line. In "\n\na\n\n" the final LF ends a fourth, empty line, so four lines
// come out. An empty file and a file holding only a mark both give no lines.
void TestHelpForm::decodeLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    const QStringList two{"Grüße", "  b "};
    QTest::newRow("UTF-8 LF") << QByteArray("Grüße\n  b \n") << two;
    QTest::newRow("UTF-8 CR LF, no last line end") << QByteArray("Grüße\r\n  b ") << two;
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBFGrüße\r\n  b \r\n") << two;
    QTest::newRow("UTF-16 LE") << utf16le("Grüße\r\n  b \r\n") << two;
    QTest::newRow("UTF-16 BE") << utf16be("Grüße\n  b \n") << two;
    QTest::newRow("lone CR") << QByteArray("Grüße\r  b \r") << two;
    QTest::newRow("empty lines kept") << QByteArray("\n\na\n\n") << QStringList{"", "", "a", ""};
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("only a mark") << QByteArray("\xFF\xFE") << QStringList();
}

// The round trip needs encodeTextLines to end every line; otherwise a trailing empty line such as
// in "empty lines kept" would be lost on reading.
void TestHelpForm::decodeLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QCOMPARE(textfile::decodeTextLines(content), lines);
    // What is written reads back as the same lines.
    QCOMPARE(textfile::decodeTextLines(textfile::encodeTextLines(lines)), lines);
}

// A missing file yields a Result whose reason is the German system message. For the written file,
// {"ä", ""} gives UTF-8 without mark and one LF per line: "ä\n\n".
void TestHelpForm::readFailureGivesReason()
{
    QCOMPARE(textfile::readLines(dir() + "fehlt.txt").reason(), "Datei oder Verzeichnis nicht gefunden");

    QVERIFY(textfile::writeLines(dir() + "neu.txt", {"ä", ""}));
    QCOMPARE(readBytes(dir() + "neu.txt"), QByteArray("ä\n\n"));
    const Result<QStringList> lines = textfile::readLines(dir() + "neu.txt");
    QVERIFY(lines);
    QCOMPARE(*lines, QStringList({"ä", ""}));
}

void TestHelpForm::manualOpened_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("opened");
    QTest::newRow("beside the program")
        << QStringList{"bin/README.md", "share/doc/sicherung/README.md"} << "bin/README.md";
    QTest::newRow("installed") << QStringList{"share/doc/sicherung/README.md"}
                               << "share/doc/sicherung/README.md";
    QTest::newRow("folder is no manual") << QStringList{"bin/README.md/"} << "";
    QTest::newRow("none") << QStringList{} << "";
}

void TestHelpForm::manualOpened()
{
    QFETCH(QStringList, present);
    QFETCH(QString, opened);
    for (const QString &path : present) {
        if (path.endsWith('/'))
            QVERIFY(QDir().mkpath(dir() + path));
        else
            writeBytes(dir() + path, "# Sicherung\n");
    }
    QVERIFY(QDir().mkpath(dir() + "bin"));
    // A separate form is needed because its program folder is bin/, not the folder init uses.
    THelp_Form form(testfolders::portable(dir() + "bin/"), &m_boxes, nullptr, &m_opener);
    form.show();
    QTest::mouseClick(form.Web_Button, Qt::LeftButton);
    // No manual found: nothing is opened, and the single error box names README.md.
    if (opened.isEmpty()) {
        QVERIFY(m_opener.opened.isEmpty());
        QCOMPARE(m_boxes.errors.size(), 1);
        QVERIFY(m_boxes.errors.first().contains("README.md"));
    } else {
        QCOMPARE(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(dir() + opened)});
        QVERIFY(m_boxes.errors.isEmpty());
    }
    QVERIFY(form.isVisible());
}

// The opener answers with failure, so the error box must carry both its reason and the path of the
// manual.
void TestHelpForm::manualThatNothingShowsIsReported()
{
    writeBytes(dir() + "README.md", "# Sicherung\n");
    m_opener.failure = "für diese Art Datei ist kein Programm eingerichtet";
    showForm();
    QTest::mouseClick(m_form->Web_Button, Qt::LeftButton);
    QCOMPARE(m_boxes.errors.size(), 1);
    QVERIFY(m_boxes.errors.first().contains(m_opener.failure));
    QVERIFY(m_boxes.errors.first().contains(dir() + "README.md"));
    QVERIFY(m_form->isVisible());
}

// Maps the xdg-open exit status to the expected failure: 0 gives none, 3 a text containing "kein
// Programm eingerichtet", 4 one containing "Status 4". With no xdg-open at all, the failure names
// xdg-open.
void TestHelpForm::desktopOpenerReadsXdgOpenStatus_data()
{
    QTest::addColumn<QString>("script"); // xdg-open's body; empty: there is no xdg-open
    QTest::addColumn<QString>("reason");
    QTest::newRow("viewer started") << "exit 0"
                                    << "";
    QTest::newRow("no program for the file") << "exit 3"
                                             << "kein Programm eingerichtet";
    QTest::newRow("action failed") << "exit 4"
                                   << "Status 4";
    QTest::newRow("no xdg-open") << ""
                                 << "xdg-open";
}

// The real opener with a stand-in xdg-open on PATH: its status, read once it has ended, decides.
void TestHelpForm::desktopOpenerReadsXdgOpenStatus()
{
    QFETCH(QString, script);
    QFETCH(QString, reason);
    const QString bin = dir() + "bin/";
    QVERIFY(QDir().mkpath(bin));
    if (!script.isEmpty()) {
        // The script saves its first argument to bin/arg, runs the row's body and exits; only the
        // owner may execute it.
        writeBytes(bin + "xdg-open",
                   ("#!/bin/sh\necho \"$1\" > '" + bin + "arg'\n" + script + "\n").toUtf8());
        QVERIFY(
            QFile::setPermissions(bin + "xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // PATH holds only bin, so any other xdg-open on the system cannot be found. It is restored
    // right after openUrl returns, so the program must already have been started inside openUrl.
    qputenv("PATH", bin.toUtf8());
    QStringList failures;
    {
        DesktopUrlOpener opener;
        opener.openUrl(QUrl::fromLocalFile(dir() + "README.md"),
                       [&](const QString &why) { failures << why; });
        qputenv("PATH", path);
        // The stand-in writes its argument and ends; its status is read at the next poll.
        if (!script.isEmpty())
            QTRY_VERIFY(opener.findChildren<QTimer *>().isEmpty());
    }
    if (reason.isEmpty()) {
        QCOMPARE(failures, QStringList());
    } else {
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(reason), qPrintable(failures.first()));
    }
    if (!script.isEmpty())
        QCOMPARE(readBytes(bin + "arg").trimmed(), QUrl::fromLocalFile(dir() + "README.md").toEncoded());
}

void TestHelpForm::installedCopyUsesTheUsersFolder()
{
    // "Help.txt" and the copier's log live in the user's folder; the manual is found from the installation.
    const QString home = dir() + "home";
    QVERIFY(QDir().mkpath(dir() + "usr/bin"));
    // The installed layout: the program in usr/bin, the user's files under home, which
    // makeUserFolders creates.
    const OwnFolders folders = testfolders::installed(dir() + "usr/bin", home);
    QVERIFY(makeUserFolders(folders));
    writeBytes(folders.files + "RoboCopy.dat", "Protokoll\n");
    writeBytes(dir() + "usr/share/doc/sicherung/README.md", "# Sicherung\n");
    THelp_Form form(folders, &m_boxes, nullptr, &m_opener);
    form.show();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Protokoll"));
    // Help.txt is written in the user's folder, with exactly the built-in lines.
    QCOMPARE(textfile::readLines(folders.files + "Help.txt").value(), builtInHelpText());
    QTest::mouseClick(form.Web_Button, Qt::LeftButton);
    // The manual is found at usr/share/doc/sicherung, two levels up from the program folder and
    // down again.
    QCOMPARE(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(dir() + "usr/share/doc/sicherung/README.md")});
    QVERIFY(m_boxes.errors.isEmpty());
    // Nothing may be written beside the installed program.
    QCOMPARE(QDir(dir() + "usr/bin").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// QTEST_MAIN sets up a widget application for the tests. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestHelpForm)
#include "tst_help_form.moc"
