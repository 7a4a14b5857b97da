// The window's building blocks on their own: the path rules, the edits, the spin edit and the radio group.
#include "MyTools/PathBytes.h"
#include "app/DirectoryEdit.h"
#include "app/RadioGroup.h"
#include "app/SpinEdit.h"
#include "app/Style.h"
#include "common/RecordingMessageBoxes.h"
#include "settings/PathRules.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <sys/stat.h>
#include <unistd.h>

// A Qt Test suite that exercises the window's widgets and path rules one by one. The suite checks
// folder-text normalisation per field, LabeledEdit change signals, and DirectoryEdit's injected
// folder dialog, start folder and drag-and-drop handling. It also checks SpinEdit clamping, typed
// text and arrow drawing, and RadioGroup clamping, signals and keyboard focus. Data-driven tests
// pair each slot with a _data slot. The Q_DECLARE_METATYPE line lets DirField be a QTest data
// column. The focus tests need an exposed, active window, and the arrow test swaps the application
// style sheet and restores it.
Q_DECLARE_METATYPE(DirField)

namespace {

// The number of arrow-coloured (light) pixels in each row of rect, top to bottom; rows without any left out.
QList<int> lightRuns(const QImage &image, const QRect &rect)
{
    QList<int> runs;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        int light = 0;
        // A pixel counts as light when its gray value is above 200, so dark background and frame
        // pixels drop out; an up-pointing triangle gives rising counts such as 1, 3, 5.
        for (int x = rect.left(); x <= rect.right(); ++x)
            light += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
        // Skipping empty rows makes the list's first and last entries the arrow's tip and base
        // rather than blank margin rows.
        if (light > 0)
            runs << light;
    }
    return runs;
}

// Drags mime onto the middle of target as a file manager does (it offers copy, move and link) and drops it
// there unless the enter was refused. Returns whether the drop was taken, and as what.
std::pair<bool, Qt::DropAction> dragOnto(QWidget *target, const QMimeData &mime)
{
    // The centre of the target's own rect is in local coordinates, which is what events sent
    // straight to the widget expect.
    const QPointF at = QRectF(target->rect()).center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at.toPoint(), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // As in a real drag, a refused enter gets no drop event, and the result reports IgnoreAction.
    if (!enter.isAccepted())
        return {false, Qt::IgnoreAction};
    QDropEvent drop(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // dropAction() is whatever the target chose from the offered set; the caller checks that it
    // picked CopyAction.
    return {drop.isAccepted(), drop.dropAction()};
}

} // namespace

// QtTest runs these private slots in declaration order and runs each _data slot before its test of
// the same name.
class TestForm2Widgets : public QObject {
    Q_OBJECT

private slots:
    void pathRules_data();
    void pathRules();
    void labeledEditSignalsOnlyRealChanges();
    void directoryDialogAnswersAndCancels();
    void directoryDialogStartFolder();
    void folderDroppedFromAFileManager();
    void spinEditNeverBelowZero();
    void spinEditTypedText_data();
    void spinEditTypedText();
    void spinEditArrowsPointUpAndDown();
    void radioGroupClampsAndSignals();
    void radioGroupIsOneTabStopAtItsSelection();
};

void TestForm2Widgets::pathRules_data()
{
    QTest::addColumn<DirField>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Source rows: any non-empty text not ending in "/" gets one appended, even a lone letter ("D"
    // becomes "D/"), and "\\" counts as an ordinary character.
    QTest::newRow("source letter") << DirField::Source << "D"
                                   << "D/";
    QTest::newRow("source drive") << DirField::Source << "D:"
                                  << "D:/";
    QTest::newRow("source path") << DirField::Source << "/home/anna/Docs"
                                 << "/home/anna/Docs/";
    QTest::newRow("source root") << DirField::Source << "/"
                                 << "/";
    QTest::newRow("source ends") << DirField::Source << "/home/anna/"
                                 << "/home/anna/";
    QTest::newRow("source empty") << DirField::Source << ""
                                  << "";
    QTest::newRow("source backslash is no separator") << DirField::Source << "D:\\"
                                                      << "D:\\/";
    // Target1 rows follow Source except that a lone letter stays as typed, while "D:" still
    // becomes "D:/".
    QTest::newRow("target1 letter") << DirField::Target1 << "D"
                                    << "D";
    QTest::newRow("target1 drive") << DirField::Target1 << "D:"
                                   << "D:/";
    QTest::newRow("target1 path") << DirField::Target1 << "/mnt/sicherung"
                                  << "/mnt/sicherung/";
    QTest::newRow("target1 root") << DirField::Target1 << "/"
                                  << "/";
    QTest::newRow("target1 empty") << DirField::Target1 << ""
                                   << "";
    // Target2 rows show the text kept unchanged, with no separator appended.
    QTest::newRow("target2 path") << DirField::Target2 << "/mnt/netz"
                                  << "/mnt/netz";
    QTest::newRow("target2 letter") << DirField::Target2 << "D"
                                    << "D";
}

void TestForm2Widgets::pathRules()
{
    QFETCH(DirField, field);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The second comparison feeds the result back in: "D:" gives "D:/", and "D:/" must give "D:/"
    // again.
    QCOMPARE(normalizeDirText(field, text), expected);
    // Applying a rule twice changes nothing more.
    QCOMPARE(normalizeDirText(field, expected), expected);
}

void TestForm2Widgets::labeledEditSignalsOnlyRealChanges()
{
    LabeledEdit edit(QStringLiteral("Name"));
    QSignalSpy spy(&edit, &LabeledEdit::textChanged);
    QCOMPARE(edit.label()->text(), QStringLiteral("Name"));

    edit.setText(QStringLiteral("a"));
    // Setting the same text a second time must not emit, so the count stays at 1.
    edit.setText(QStringLiteral("a"));
    QCOMPARE(spy.count(), 1);

    QTest::keyClicks(edit.lineEdit(), QStringLiteral("bc"));
    QCOMPARE(edit.text(), QStringLiteral("abc"));
    // Each typed character emits once: 1 from setText plus 2 keystrokes gives 3, and the last
    // emission carries the full text.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("abc"));
}

void TestForm2Widgets::directoryDialogAnswersAndCancels()
{
    // Both values of the allow-new flag must reach the dialog unchanged.
    for (const bool allowNew : {false, true}) {
        DirectoryEdit edit(QStringLiteral("Ziel"), QStringLiteral("Selektiere Ziel"), allowNew);
        QString prompt;
        // Starting offeredNew at the opposite value means the check after the click only passes if
        // the dialog callback really set it.
        bool offeredNew = !allowNew;
        QString answer = QStringLiteral("/srv/daten");
        int asked = 0;
        // The callback stands in for the folder dialog and gets parent, prompt, start folder and
        // the allow-new flag; its returned text becomes the field's text, and an empty string
        // counts as cancel.
        edit.setFolderDialog([&](QWidget *, const QString &p, const QString &, bool n) {
            ++asked;
            prompt = p;
            offeredNew = n;
            return answer;
        });
        QSignalSpy spy(&edit, &LabeledEdit::textChanged);

        QTest::mouseClick(edit.button(), Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(prompt, QStringLiteral("Selektiere Ziel"));
        QCOMPARE(offeredNew, allowNew);
        QCOMPARE(edit.text(), QStringLiteral("/srv/daten"));
        QCOMPARE(spy.count(), 1);

        // F4 in the field asks too; cancelling leaves the text, and choosing the same folder changes nothing.
        answer.clear();
        QTest::keyClick(edit.lineEdit(), Qt::Key_F4);
        QCOMPARE(asked, 2);
        answer = QStringLiteral("/srv/daten");
        QTest::keyClick(edit.lineEdit(), Qt::Key_F4);
        QCOMPARE(asked, 3);
        QCOMPARE(edit.text(), QStringLiteral("/srv/daten"));
        QCOMPARE(spy.count(), 1);
        // Other keys are typed as usual.
        QTest::keyClick(edit.lineEdit(), Qt::Key_X);
        // The cursor sits at the end after the dialog's answer, so X is appended.
        QCOMPARE(edit.text(), QStringLiteral("/srv/datenx"));
    }
}

void TestForm2Widgets::directoryDialogStartFolder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString existing = QDir::toNativeSeparators(tmp.path());
    // Empty text starts the dialog in the current directory, given with native separators.
    QCOMPARE(DirectoryEdit::startFolder(QString()), QDir::toNativeSeparators(QDir::currentPath()));
    // A trailing separator is dropped from an existing folder.
    QCOMPARE(DirectoryEdit::startFolder(existing + QDir::separator()), existing);
    // A folder that is gone starts the dialog at the nearest one that still exists.
    QCOMPARE(DirectoryEdit::startFolder(existing + QStringLiteral("/weg/auch-weg/")), existing);

    DirectoryEdit edit(QStringLiteral("Quelle"), QStringLiteral("Selektiere"), false);
    QString start;
    edit.setFolderDialog([&](QWidget *, const QString &, const QString &s, bool) {
        start = s;
        return QString();
    });
    // browse() derives the start folder from the current text; the callback returns empty, so the
    // text is left alone.
    edit.setText(existing + QStringLiteral("/fehlt"));
    edit.browse();
    QCOMPARE(start, existing);
}

void TestForm2Widgets::folderDroppedFromAFileManager()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString folder = tmp.filePath(QStringLiteral("Neue Fotos"));
    const QString file = tmp.filePath(QStringLiteral("brief.txt"));
    const QString link = tmp.filePath(QStringLiteral("zu den Fotos"));
    // The last path component is a raw byte string that is not valid UTF-8, so it is made with
    // POSIX mkdir on the encoded name.
    const QByteArray notUtf8 = QFile::encodeName(tmp.path()) + "/K\xe4se";
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(folder, link));
    QCOMPARE(::mkdir(notUtf8.constData(), 0755), 0);
    const auto removeNotUtf8 = qScopeGuard([&] { ::rmdir(notUtf8.constData()); }); // QDir cannot name it
    // Percent-encoding every byte except "/" keeps the exact bytes in the URL, as a file manager
    // sends them.
    const QUrl notUtf8Url(QStringLiteral("file://") + QString::fromLatin1(notUtf8.toPercentEncoding("/")));

    struct Drop {
        const char *what;
        QList<QUrl> urls;
        QString taken; // empty: refused
    };
    // Taken: a folder, a symlink to a folder (kept as the link path, not its target) and a
    // non-UTF-8 name. Refused: a plain file, more than one URL, a missing path, a non-file scheme
    // and a file URL with a host.
    const QList<Drop> drops{
        {"a folder", {QUrl::fromLocalFile(folder)}, folder},
        {"a link to a folder", {QUrl::fromLocalFile(link)}, link},
        {"a name that is not UTF-8", {notUtf8Url}, pathFromBytes(notUtf8)},
        {"a file", {QUrl::fromLocalFile(file)}, QString()},
        {"two folders", {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(link)}, QString()},
        {"a folder that is gone", {QUrl::fromLocalFile(folder + QStringLiteral("-weg"))}, QString()},
        {"a place on another machine", {QUrl(QStringLiteral("sftp://server/home/anna"))}, QString()},
        {"a folder named on another host", {QUrl(QStringLiteral("file://server") + folder)}, QString()},
    };
    DirectoryEdit edit(QStringLiteral("Quelle"), QStringLiteral("Selektiere"), false);
    // The edit gets a real size so each child widget has a non-empty rect whose centre can be
    // targeted.
    edit.resize(300, 40);
    for (const Drop &drop : drops) {
        // On the field, on its caption and on its button alike.
        for (QWidget *target : {static_cast<QWidget *>(edit.lineEdit()), static_cast<QWidget *>(edit.label()),
                                static_cast<QWidget *>(edit.button())}) {
            // Resetting the text before every drop makes a refusal show up as the old text
            // remaining.
            const QString before = QStringLiteral("/alt/");
            edit.setText(before);
            QMimeData mime;
            mime.setUrls(drop.urls); // with the URLs as text too, which a plain field would paste
            const auto [taken, action] = dragOnto(target, mime);
            QVERIFY2(taken == !drop.taken.isEmpty(), drop.what);
            QCOMPARE(edit.text(), taken ? drop.taken : before);
            if (taken)
                QCOMPARE(action, Qt::CopyAction); // the file manager must not move the folder anywhere
        }
    }

    // A drop whose places its source did not hand over (it happens on X11) takes those the drag came in with.
    edit.setText(QStringLiteral("/alt/"));
    // The enter event carries the real URL, while the move and drop events carry an empty
    // uri-list.
    QMimeData shown;
    shown.setUrls({QUrl::fromLocalFile(folder)});
    QMimeData unread;
    unread.setData(QStringLiteral("text/uri-list"), QByteArray());
    const QPoint middle = edit.lineEdit()->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &shown, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.lineEdit(), &enter);
    QDragMoveEvent move(middle, Qt::CopyAction, &unread, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.lineEdit(), &move);
    // The move is accepted because the edit still holds the URLs it saw on enter.
    QVERIFY(move.isAccepted());
    QDropEvent drop(middle, Qt::CopyAction, &unread, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.lineEdit(), &drop);
    QVERIFY(drop.isAccepted());
    // The drop with empty data falls back to the URL remembered from enter.
    QCOMPARE(edit.text(), folder);
    // ... but not after it left: a drop of nothing known is refused.
    QCoreApplication::sendEvent(edit.lineEdit(), &enter);
    // The leave between enter and drop must make the edit forget the remembered URLs.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(edit.lineEdit(), &leave);
    QDropEvent late(middle, Qt::CopyAction, &unread, Qt::LeftButton, Qt::NoModifier);
    edit.setText(QStringLiteral("/alt/"));
    QCoreApplication::sendEvent(edit.lineEdit(), &late);
    QVERIFY(!late.isAccepted());
    QCOMPARE(edit.text(), QStringLiteral("/alt/"));

    // A drag of text is editing: it goes in where it is dropped.
    edit.setText(QStringLiteral("/srv/"));
    // Plain text with no URLs is left to the line edit's own drop handling.
    QMimeData text;
    text.setText(QStringLiteral("daten"));
    QVERIFY(dragOnto(edit.lineEdit(), text).first);
    // Only containment is checked, because where the text lands depends on the cursor position at
    // the drop point.
    QVERIFY2(edit.text().contains(QStringLiteral("daten")), qPrintable(edit.text()));
}

void TestForm2Widgets::spinEditNeverBelowZero()
{
    // The second line edit is only there to take focus away, which is what triggers the spin
    // edit's write-back.
    QWidget window;
    auto *spin = new SpinEdit(QStringLiteral("ZIP's löschen "), &window);
    spin->setGeometry(0, 0, 126, 22);
    auto *away = new QLineEdit(&window);
    away->setGeometry(0, 30, 100, 22);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Keyboard and focus checks below only work once the window is really active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The spin box takes a fixed 50 pixels at the right, and the label gets the remaining 76 of
    // the 126.
    QCOMPARE(spin->spinBox()->geometry(), QRect(76, 0, 50, 22));
    QCOMPARE(spin->label()->geometry(), QRect(0, 0, 76, 22));

    QCOMPARE(spin->value(), 0);
    // A negative value is clamped to 0, not kept.
    spin->setValue(-5);
    QCOMPARE(spin->value(), 0);
    spin->setValue(2000000000); // no upper bound worth the name
    QCOMPARE(spin->value(), 2000000000);

    // Stepping down stops at 0.
    spin->setValue(1);
    // From 1, the first Down gives 0 and the second stays at 0.
    QTest::keyClick(spin->spinBox(), Qt::Key_Down);
    QTest::keyClick(spin->spinBox(), Qt::Key_Down);
    QCOMPARE(spin->value(), 0);

    // An emptied field reads as 0, and leaving it writes the 0 back.
    spin->setValue(7);
    spin->spinBox()->setFocus();
    QTRY_VERIFY(spin->spinBox()->hasFocus());
    // Ctrl+A selects the whole text so that Backspace empties the field.
    QTest::keyClick(spin->spinBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(spin->spinBox(), Qt::Key_Backspace);
    // While empty, the text stays empty but value() already reads 0.
    QCOMPARE(spin->spinBox()->cleanText(), QString());
    QCOMPARE(spin->value(), 0);
    away->setFocus();
    QTRY_VERIFY(away->hasFocus());
    // After focus moves away, the field shows "0" again.
    QCOMPARE(spin->spinBox()->cleanText(), QStringLiteral("0"));
    QCOMPARE(spin->value(), 0);
}

void TestForm2Widgets::spinEditTypedText_data()
{
    QTest::addColumn<QString>("typed");
    // whileTyping is value() before focus leaves; left is the shown text afterwards.
    QTest::addColumn<int>("whileTyping");
    QTest::addColumn<QString>("left");

    QTest::newRow("number") << "12" << 12 << "12";
    // A negative number is accepted as text but reads as 0, and leaving the field turns it into
    // "0".
    QTest::newRow("negative") << "-7" << 0 << "0";
    QTest::newRow("minus alone") << "-" << 0 << "0";
    // Letters are not accepted at all, so the selected 5 stays in place.
    QTest::newRow("letters are refused") << "ab" << 5 << "5";
}

// What a user types is what the field holds; a number below 0 turns into 0 once the field is left.
void TestForm2Widgets::spinEditTypedText()
{
    QFETCH(QString, typed);
    QFETCH(int, whileTyping);
    QFETCH(QString, left);
    QWidget window;
    auto *spin = new SpinEdit(QStringLiteral("ZIP's löschen "), &window);
    spin->setGeometry(0, 0, 126, 22);
    auto *away = new QLineEdit(&window);
    away->setGeometry(0, 30, 100, 22);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    spin->setValue(5);
    spin->spinBox()->setFocus();
    QTRY_VERIFY(spin->spinBox()->hasFocus());
    // Select-all makes the typed text replace the preset 5 instead of extending it.
    QTest::keyClick(spin->spinBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin->spinBox(), typed);
    QCOMPARE(spin->value(), whileTyping);
    away->setFocus();
    QTRY_VERIFY(away->hasFocus());
    QCOMPARE(spin->spinBox()->cleanText(), left);
    // The value after leaving must match the shown text.
    QCOMPARE(spin->value(), left.toInt());
}

// With the program's style the up button shows a triangle pointing up, the down button one pointing down.
void TestForm2Widgets::spinEditArrowsPointUpAndDown()
{
    // The cast fails unless QTEST_MAIN built a QApplication, which the style sheet needs.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    // boxes is passed to applyStyle, which reports its messages through it.
    RecordingMessageBoxes boxes;
    const QString before = app->styleSheet();
    QVERIFY(applyStyle(*app, boxes));
    SpinEdit spin(QStringLiteral("ZIP's löschen "));
    spin.setGeometry(0, 0, 126, 22);
    spin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spin));
    const QImage image = spin.spinBox()->grab().toImage();
    // The previous style sheet is restored right after the grab, before any check can return
    // early, so later tests do not run styled.
    app->setStyleSheet(before);

    // The buttons are the box's right end; the digit at its left stays out of the count.
    const int w = image.width();
    const int h = image.height();
    // The right 14 columns hold the buttons; the top half is the up button and the bottom half the
    // down button, and h - h/2 covers an odd height (h = 21 gives rows of 10 and 11).
    const QList<int> up = lightRuns(image, QRect(w - 14, 0, 14, h / 2));
    const QList<int> down = lightRuns(image, QRect(w - 14, h / 2, 14, h - h / 2));
    // At least three light rows per half are needed for a first-versus-last width comparison to
    // mean anything.
    QVERIFY2(up.size() >= 3 && down.size() >= 3, "no arrows drawn");
    // Up arrow: narrow at the top and wide at the bottom; the down arrow is the reverse.
    QVERIFY(up.first() < up.last());
    QVERIFY(down.first() > down.last());
}

void TestForm2Widgets::radioGroupClampsAndSignals()
{
    RadioGroup group(QStringLiteral(" Sicherung "),
                     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QSignalSpy spy(&group, &RadioGroup::itemIndexChanged);
    // A new group starts with nothing selected, index -1.
    QCOMPARE(group.itemIndex(), -1);

    const struct {
        int set;
        int expected;
        bool signalled;
    } steps[] = {{1, 1, true}, {1, 1, false}, {7, 2, true}, {-9, -1, true}, {-1, -1, false}, {0, 0, true}};
    for (const auto &step : steps) {
        const int before = static_cast<int>(spy.count());
        group.setItemIndex(step.set);
        QCOMPARE(group.itemIndex(), step.expected);
        // Only the signals from this one step are counted, by subtracting the count taken before
        // it.
        QCOMPARE(spy.count() - before, step.signalled ? 1 : 0);
        if (step.signalled)
            QCOMPARE(spy.last().at(0).toInt(), step.expected);
    }

    // A click selects and signals once; a click on the selected item does not signal again.
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    spy.clear();
    QTest::mouseClick(group.item(2), Qt::LeftButton);
    QCOMPARE(group.itemIndex(), 2);
    QCOMPARE(spy.count(), 1);
    QTest::mouseClick(group.item(2), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    // Selecting item 2 unchecks the others; item 0 was selected by the last table step.
    QVERIFY(!group.item(0)->isChecked());
}

// A keyboard user meets the chosen kind of backup, not the first, and Space there changes nothing.
void TestForm2Widgets::radioGroupIsOneTabStopAtItsSelection()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *group = new RadioGroup(QStringLiteral(" Sicherung "),
                                 {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, &window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(group);
    layout->addWidget(after);
    // The selection is made before showing, so the tab stop must already follow it.
    group->setItemIndex(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());

    // Tab from the field before the group lands on the selected item 2, not on item 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), group->item(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(group->itemIndex(), 2);
    // Up moves both the selection and the focus to item 1, and the signal path gives index 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(group->itemIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), group->item(1));
    // A single Tab leaves the whole group, so the group is one tab stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    // Backtab comes back to the newly selected item 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), group->item(1));

    // none selected: the first item is the stop
    group->setItemIndex(-1);
    after->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // With no selection, Backtab into the group lands on item 0.
    QCOMPARE(QApplication::focusWidget(), group->item(0));
}

// QTEST_MAIN creates the QApplication and runs the slots, and the moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestForm2Widgets)
#include "tst_form2_widgets.moc"
