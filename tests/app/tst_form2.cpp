// The main window with real widgets: its controls, their rules, the keys, the auto-start and what the run
// sees.
#include "app/DirectoryEdit.h"
#include "app/LabeledEdit.h"
#include "app/RadioGroup.h"
#include "app/SpinEdit.h"
#include "app/Style.h"
#include "app/TForm2.h"
#include "app/THelp_Form.h"
#include "common/FakeServices.h"
#include "common/RecordingMessageBoxes.h"
#include "common/TestFolders.h"
#include "settings/LastSuccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// The window with a note of what it looked like whenever a run began (the run clears the log first).
class ObservedForm : public TForm2 {
public:
    using TForm2::TForm2;
    // A run clears the log before anything else, so recording visibility here captures how the
    // window stood at the start of each run (used by the AutoHide tests).
    void clearLog() override
    {
        visibleAtRunStart << isVisible();
        TForm2::clearLog();
    }
    QList<bool> visibleAtRunStart;
};

// Caption or label text of a control of any kind.
QString captionOf(const QWidget *w)
{
    // Maps each kind of control to where its caption lives; frames and memos match none and give
    // an empty caption, which the data rows expect.
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<const LabeledEdit *>(w))
        return e->label()->text();
    if (auto *s = qobject_cast<const SpinEdit *>(w))
        return s->label()->text();
    if (auto *g = qobject_cast<const RadioGroup *>(w))
        return g->title();
    return {};
}

// Clicks into field and types text as the window system delivers input: to the window, which hands the keys
// to whatever it counts as focused.
void typeAsUser(QWidget *field, const QString &text)
{
    // Input goes to the QWindow, not to the widget, so Qt's own focus routing decides which field
    // receives the keys; a field that has widget focus in a window that is not active would get
    // nothing. Only characters that exist in Latin-1 can be typed this way.
    QWindow *window = field->window()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, field->mapTo(field->window(), field->rect().center()));
    QTest::keyClick(window, Qt::Key_End);
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Counts the native windows made and destroyed for a window: none may be while its widget lives on.
class SurfaceCounter : public QObject {
public:
    // PlatformSurface events come when a native surface is created or about to be destroyed, so
    // any count above zero means the window's native window was replaced.
    explicit SurfaceCounter(QWindow *window) { window->installEventFilter(this); }
    int events = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface)
            ++events;
        // The filter only observes: every event still reaches the window.
        return false;
    }
};

} // namespace

class TestForm2 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void designedValues();
    void windowFrameAndLayout();
    void normalisationByAssignment_data();
    void normalisationByAssignment();
    void normalisationByTypingAndDialog();
    void actionEnablingKeepsValues();
    void shutdownWarning();
    void stopAndEscape();
    void tabLeavesTheRunLog();
    void autoStart_data();
    void autoStart();
    void startButtonNeverHides();
    void autoStartDuringRunKeepsWindow();
    void unattendedRunIsToldBeforeThePowerOff();
    void formShowStylesLabels();
    void helpButton();
    void topMostsNestAndKeepVisibility();
    void typingAfterARunAndWindowIdentity_data();
    void typingAfterARunAndWindowIdentity();
    void runLogAndSubdirList();
    void overdueBackupNamedWhenTheWindowOpens_data();
    void overdueBackupNamedWhenTheWindowOpens();
    void unattendedFailureIsToldToTheDesktop();
    void manyLogLinesStayInOrder();
    void logReadAsideIsTheMemos();

private:
    // A fresh ObservedForm is built by init for every test and destroyed by cleanup.
    ObservedForm &form() { return *m_form; }
    void showActive();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeServices> m_fakes;
    RecordingMessageBoxes m_boxes;
    std::unique_ptr<ObservedForm> m_form;
};

// Every window test runs with the program's look, as users see it.
void TestForm2::initTestCase()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    RecordingMessageBoxes boxes;
    const QString before = app->styleSheet();
    // A style resource that does not exist must fail: it must report exactly one error naming the
    // wanted style and leave the application's stylesheet as it was.
    QVERIFY(!applyStyle(*app, boxes, QStringLiteral(":/VCLSTYLE/FEHLT")));
    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY(boxes.errors.first().contains(QStringLiteral("Windows10 SlateGray")));
    QCOMPARE(app->styleSheet(), before);

    boxes.errors.clear();
    // The default style then loads without error and brings rules for line edits, so every later
    // test runs with the styled widgets.
    QVERIFY(applyStyle(*app, boxes));
    QVERIFY(boxes.errors.isEmpty());
    QVERIFY(app->styleSheet().contains(QStringLiteral("QLineEdit")));
}

void TestForm2::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fakes = std::make_unique<FakeServices>();
    // Message boxes recorded by the previous test are dropped.
    m_boxes = {};
    Form2Environment env;
    env.folders = testfolders::portable(m_dir->path());
    env.settingsFile = m_dir->filePath(QStringLiteral("sicherung.ini"));
    // Backups of this profile went well lately: the window opens as designed.
    QVERIFY(LastSuccess(env.folders.state, env.settingsFile).write(m_fakes->clock.now().addDays(-1)));
    // The form takes the fake services, so runs, the file system, the clock, notifications and the
    // power-off go to m_fakes.
    env.services = m_fakes->services();
    env.messages = &m_boxes;
    m_form = std::make_unique<ObservedForm>(env);
    // Start-up may warn (the network-drive policy); each test reads only its own boxes.
    m_boxes.messages.clear();
    m_boxes.errors.clear();
}

void TestForm2::cleanup()
{
    // The form goes first: it was built from services in m_fakes and folders in m_dir.
    m_form.reset();
    m_fakes.reset();
    m_dir.reset();
}

void TestForm2::showActive()
{
    form().show();
    // Exposed first, then active: key clicks and focus checks in the tests need the window to hold
    // the keyboard.
    QVERIFY(QTest::qWaitForWindowExposed(&form()));
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
}

void TestForm2::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("hand");

    // Controls have the pointing-hand cursor unless a row says otherwise.
    const auto row = [](const char *name, const char *kind, const QString &caption, const QString &hint,
                        bool hand = true) {
        QTest::newRow(name) << name << kind << caption << hint << hand;
    };
    row("Memo1", "QPlainTextEdit", {}, {}, false);
    row("Memo2", "QPlainTextEdit", {}, {}, false);
    for (int n = 1; n <= 4; ++n) {
        const QByteArray name = "SaveDirectory" + QByteArray::number(n);
        QTest::newRow(name.constData())
            << QString::fromLatin1(name) << "DirectoryEdit"
            << QStringLiteral("Sicherungs-Verzeichnis%1").arg(n)
            << QStringLiteral("Verzeichnis%1 welches gesichert werden soll").arg(n) << true;
    }
    row("Panel1", "QFrame", {}, {}, false);
    row("TargetDirectory1", "DirectoryEdit", "Ziel-Verzeichnis1 für Sicherungen",
        "Verzeichnis wo die Sicherung gesichert werden soll");
    row("TargetDirectory2", "DirectoryEdit", "Ziel-Verzeichnis2 <- Kopie von Ziel Verzeichnis1",
        "Verzeichnis wo das Sicherungs Verzeichnis1 zusätzlich gesichert werden soll z.B.: auf extra "
        "Netzlaufwerk");
    row("SubDirs_CheckBox", "QCheckBox", "Unterverzeichnisse mit sichern",
        "Auch alle Unterverzeichnisse werden mit gesichert");
    row("NotOlder_CheckBox", "QCheckBox", "Nur neuere Dateien sichern",
        "Es werden nur Dateien gesichert, welche neuer sind als die im Zielverzeichnis");
    row("Panel2", "QFrame", {}, {}, false);
    row("RadioGroup1", "QFrame", {}, {}, false);
    row("ZipName_AdvEdit", "LabeledEdit", "Zus. Name für Sicherung's ZIP-Datei ",
        "Zusätzlicher Dateiname ohne Erweiterung, in der die komprimierten Daten gesichert werden sollen, "
        "Datei "
        "wird mit Datum ergänzt !");
    row("Insert_CheckBox", "QCheckBox", "insert ZIP", "Dateien in vorhandenes Zipfile einfügen");
    row("DelOlder_AdvSpinEdit", "SpinEdit", "ZIP's löschen ",
        "ZIP-Dateien älter als x Tage werden gelöscht, 0 = ohne Löschung");
    row("ZipJeSubdir_CheckBox", "QCheckBox", "Je Unterverzeichnis eine ZIP-Datei",
        "Für jedes Unterverzeichnis in der ersten Ebene ein eigenes Archiv erstellen");
    row("NotExistDel_CheckBox", "QCheckBox", "Gelöschte Dateien entfernnen",
        "Dateien die in Quelle gelöscht sind werden auch im Zip-File gelöscht");
    row("Aktion_RadioGroup", "RadioGroup", " Sicherung ", {});
    row("ShutDwn_CheckBox", "QCheckBox", "AutoSDown", "Rechner nach Sicherung herunter fahren!");
    row("AutoRun_CheckBox", "QCheckBox", "AutoStart", "Starte Sicherung 5 Sekunden nach Programmstart");
    row("AutoHide_CheckBox", "QCheckBox", "AutoHide", "Programm bei Ausführung verstecken");
    row("AutoFin_CheckBox", "QCheckBox", "AutoExit", "Programm nach Sicherung beenden");
    row("Help_Button", "QPushButton", "Hilfe", {});
    row("Stop_Button", "QPushButton", "Stop", "Aktion Abbrechen, nur bei ZIP ! Sonst DOS-Fenster schließen.");
    row("Start_Button", "QPushButton", "Start", "Datensicherung starten");
}

void TestForm2::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(bool, hand);

    // Controls are found by object name; inherits() also accepts subclasses of the named class.
    auto *control = form().findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QVERIFY2(control->inherits(kind.toLatin1()), control->metaObject()->className());
    QCOMPARE(captionOf(control), caption);
    QCOMPARE(control->toolTip(), hint);
    QCOMPARE(control->cursor().shape() == Qt::PointingHandCursor, hand);
    // The hand reaches into every part (the text field of an edit would show its own cursor otherwise).
    if (hand) {
        // The search is recursive, so the inner line edits and spin boxes of composite controls
        // must carry the hand too.
        for (QWidget *part : control->findChildren<QWidget *>())
            QVERIFY2(part->cursor().shape() == Qt::PointingHandCursor, qPrintable(part->objectName()));
    }
}

void TestForm2::designedValues()
{
    // Values that loading the settings cannot change, and those that nothing loads.
    QCOMPARE(form().Memo1->toPlainText(), QStringLiteral("Ausgabe Sicherungsverlauf."));
    QVERIFY(form().Memo1->isVisibleTo(&form()));
    QVERIFY(!form().Memo2->isVisibleTo(&form()));
    QCOMPARE(form().Memo2->toPlainText(), QString());
    QCOMPARE(form().Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(form().Memo2->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(form().Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!form().Memo1->isReadOnly());
    // The auto-start timer is idle until something starts it; its 5000 ms match the "5 Sekunden"
    // in the AutoRun hint.
    QVERIFY(!form().Timer1->isActive());
    QCOMPARE(form().Timer1->interval(), 5000);
    QCOMPARE(form().Aktion_RadioGroup->count(), 3);
    QCOMPARE(form().Aktion_RadioGroup->item(0)->text(), QStringLiteral("nur Kopie"));
    QCOMPARE(form().Aktion_RadioGroup->item(1)->text(), QStringLiteral("nur ZIP"));
    QCOMPARE(form().Aktion_RadioGroup->item(2)->text(), QStringLiteral("Kopie + ZIP"));
    QCOMPARE(form().Aktion_RadioGroup->itemIndex(), 0);
    QCOMPARE(form().ZipName_AdvEdit->text(), QStringLiteral("Backup"));
    QCOMPARE(form().DelOlder_AdvSpinEdit->value(), 0);
    QVERIFY(form().SubDirs_CheckBox->isChecked());
    for (QCheckBox *off : {form().NotOlder_CheckBox, form().NotExistDel_CheckBox, form().ShutDwn_CheckBox,
                           form().AutoRun_CheckBox, form().AutoHide_CheckBox, form().AutoFin_CheckBox})
        QVERIFY2(!off->isChecked(), qPrintable(off->objectName()));
    QCOMPARE(form().TargetDirectory2->text(), QString());
    QVERIFY(m_boxes.messages.isEmpty());

    // Folder dialogs: their prompts, and new folders only on the targets.
    for (int n = 1; n <= 4; ++n) {
        auto *edit = form().findChild<DirectoryEdit *>(QStringLiteral("SaveDirectory%1").arg(n));
        QCOMPARE(edit->prompt(), QStringLiteral("Selektiere zu sicherndes Verzeichnis%1").arg(n));
        QVERIFY(!edit->allowNewFolder());
    }
    QCOMPARE(form().TargetDirectory1->prompt(), QStringLiteral("Selektiere Ziel Verzeichnis1"));
    QCOMPARE(form().TargetDirectory2->prompt(), QStringLiteral("Selektiere Ziel Verzeichnis2"));
    QVERIFY(form().TargetDirectory1->allowNewFolder());
    QVERIFY(form().TargetDirectory2->allowNewFolder());

    // Fonts: the designed family first, pixel sizes as designed.
    const QFont edit = form().SaveDirectory3->lineEdit()->font();
    // value(0) gives an empty string when no family is set, so a font without a family fails here
    // instead of throwing.
    QCOMPARE(edit.families().value(0), QStringLiteral("Arial Narrow"));
    QVERIFY(edit.families().contains(QStringLiteral("Liberation Sans Narrow")));
    QCOMPARE(edit.pixelSize(), 15);
    QVERIFY(edit.bold());
    QCOMPARE(form().Start_Button->font().pixelSize(), 11);
    QVERIFY(form().Start_Button->font().bold());
    QCOMPARE(form().AutoRun_CheckBox->font().families().value(0), QStringLiteral("Tahoma"));
    QCOMPARE(form().AutoRun_CheckBox->font().pixelSize(), 12);
    QCOMPARE(form().DelOlder_AdvSpinEdit->spinBox()->font().families().value(0), QStringLiteral("Averia"));
    QVERIFY(form().DelOlder_AdvSpinEdit->spinBox()->font().bold());
}

void TestForm2::windowFrameAndLayout()
{
    form().show(); // composite controls place their parts when shown
    QVERIFY(QTest::qWaitForWindowExposed(&form()));
    QCOMPARE(form().windowTitle(), QStringLiteral("Sicherung 2.2"));
    QVERIFY(form().isWindow());
    QCOMPARE(form().parentWidget(), nullptr);
    // Equal minimum and maximum sizes make the window's size fixed.
    QCOMPARE(form().minimumSize(), QSize(424, 588));
    QCOMPARE(form().maximumSize(), QSize(424, 588));
    const Qt::WindowFlags flags = form().windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The window opens at a fixed position on the screen.
    QCOMPARE(form().pos(), QPoint(300, 200));

    QCOMPARE(form().Memo1->size(), QSize(414, 139));
    for (QPushButton *b : {form().Help_Button, form().Stop_Button, form().Start_Button})
        QCOMPARE(b->size(), QSize(68, 22));
    QVERIFY(form().Help_Button->x() < form().Stop_Button->x());
    QVERIFY(form().Stop_Button->x() < form().Start_Button->x());
    QCOMPARE(form().RadioGroup1->size(), QSize(220, 125));
    QCOMPARE(form().Aktion_RadioGroup->size(), QSize(96, 125));
    QCOMPARE(form().Panel1->height(), 3);
    QCOMPARE(form().DelOlder_AdvSpinEdit->spinBox()->width(), 50);
    // Memo2 is hidden inside Memo1's area, so it is left out of the overlap check below.
    QVERIFY(form().Memo1->geometry().contains(form().Memo2->geometry()));

    // Every control lies inside the window, none over another, and each text has room.
    const QRect client(0, 0, 424, 588);
    QList<QWidget *> placed;
    // Only direct children are checked, so the parts inside composite controls may overlap each
    // other's frames.
    for (QWidget *w : form().findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != form().Memo2)
            placed << w;
    // Every pair of placed controls is compared, each against all that follow it.
    for (int i = 0; i < placed.size(); ++i) {
        QVERIFY2(client.contains(placed[i]->geometry()), qPrintable(placed[i]->objectName()));
        for (int j = i + 1; j < placed.size(); ++j)
            QVERIFY2(!placed[i]->geometry().intersects(placed[j]->geometry()),
                     qPrintable(placed[i]->objectName() + QLatin1String(" / ") + placed[j]->objectName()));
    }
    for (QAbstractButton *b : form().findChildren<QAbstractButton *>()) {
        // Tool buttons (the folder buttons inside the folder fields) are left out.
        if (qobject_cast<QToolButton *>(b))
            continue;
        // A push button needs its text width plus 8 px; any other button needs its whole size
        // hint, which includes the check box or radio indicator.
        const int needed = qobject_cast<QPushButton *>(b) ? b->fontMetrics().horizontalAdvance(b->text()) + 8
                                                          : b->sizeHint().width();
        QVERIFY2(needed <= b->width(), qPrintable(b->text() + QLatin1Char(' ') + QString::number(needed)));
        QVERIFY2(b->parentWidget()->rect().contains(b->geometry()), qPrintable(b->text()));
    }
    for (QLabel *l : form().findChildren<QLabel *>())
        QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->text()));
}

void TestForm2::normalisationByAssignment_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Each source field adds a trailing separator to any text that does not end with one, e.g. "D"
    // → "D/".
    for (int n = 1; n <= 4; ++n) {
        const QString field = QStringLiteral("SaveDirectory%1").arg(n);
        const QByteArray tag = field.toLatin1();
        QTest::newRow(tag + " letter") << field << "D"
                                       << "D/";
        QTest::newRow(tag + " path") << field << "/home/anna/Docs"
                                     << "/home/anna/Docs/";
    }
    QTest::newRow("source drive") << "SaveDirectory2"
                                  << "D:"
                                  << "D:/";
    QTest::newRow("source root") << "SaveDirectory1"
                                 << "/"
                                 << "/";
    QTest::newRow("source ends") << "SaveDirectory3"
                                 << "/srv/a/"
                                 << "/srv/a/";
    QTest::newRow("source empty") << "SaveDirectory1"
                                  << ""
                                  << "";
    // The first target leaves a bare letter alone but completes a drive "D:" to "D:/", as the rows
    // below show.
    QTest::newRow("target1 letter") << "TargetDirectory1"
                                    << "D"
                                    << "D";
    QTest::newRow("target1 drive") << "TargetDirectory1"
                                   << "D:"
                                   << "D:/";
    QTest::newRow("target1 path") << "TargetDirectory1"
                                  << "D:/Data"
                                  << "D:/Data/";
    QTest::newRow("target1 root") << "TargetDirectory1"
                                  << "/"
                                  << "/";
    QTest::newRow("target1 empty") << "TargetDirectory1"
                                   << ""
                                   << "";
    // The second target never gets a separator added.
    QTest::newRow("target2 path") << "TargetDirectory2"
                                  << "/mnt/netz"
                                  << "/mnt/netz";
    QTest::newRow("target2 drive") << "TargetDirectory2"
                                   << "D:"
                                   << "D:";
}

void TestForm2::normalisationByAssignment()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    auto *edit = form().findChild<DirectoryEdit *>(field);
    QVERIFY(edit);
    // A non-empty value first, so an empty new text has to clear the field and does not just match
    // what was there.
    edit->setText(QStringLiteral("/vorher"));
    edit->setText(text);
    QCOMPARE(edit->text(), expected);
    // The stored text and the text shown in the inner line edit must agree.
    QCOMPARE(edit->lineEdit()->text(), expected);
}

void TestForm2::normalisationByTypingAndDialog()
{
    showActive();
    // Typing a path keeps the cursor before the appended separator, so the path grows as typed.
    const struct {
        DirectoryEdit *edit;
        QString typed;
        QString expected;
    } typing[] = {
        {form().SaveDirectory2, QStringLiteral("D"), QStringLiteral("D/")},
        {form().SaveDirectory3, QStringLiteral("/home/anna"), QStringLiteral("/home/anna/")},
        {form().SaveDirectory4, QStringLiteral("/home/anna/"), QStringLiteral("/home/anna/")},
        {form().TargetDirectory1, QStringLiteral("/srv/ziel/"), QStringLiteral("/srv/ziel/")},
        {form().TargetDirectory1, QStringLiteral("D"), QStringLiteral("D")},
        {form().TargetDirectory1, QStringLiteral(":"), QStringLiteral("D:/")},
        {form().TargetDirectory2, QStringLiteral("/mnt/x"), QStringLiteral("/mnt/x")},
    };
    for (const auto &row : typing) {
        // Every row starts from an empty field except the ":" row, which adds to the text the row
        // before left behind.
        if (row.typed != QLatin1String(":"))
            row.edit->setText(QString());
        row.edit->lineEdit()->setFocus();
        QTest::keyClicks(row.edit->lineEdit(), row.typed);
        QCOMPARE(row.edit->text(), row.expected);
    }

    // A folder chosen in the dialog ends with exactly one separator on the fields that want one.
    const struct {
        DirectoryEdit *edit;
        QString chosen;
        QString expected;
    } chosen[] = {
        {form().SaveDirectory1, QStringLiteral("/home/anna/Docs"), QStringLiteral("/home/anna/Docs/")},
        {form().SaveDirectory4, QStringLiteral("/"), QStringLiteral("/")},
        {form().TargetDirectory1, QStringLiteral("/media/usb"), QStringLiteral("/media/usb/")},
        {form().TargetDirectory1, QStringLiteral("/"), QStringLiteral("/")},
        {form().TargetDirectory2, QStringLiteral("/mnt/netz"), QStringLiteral("/mnt/netz")},
    };
    for (const auto &row : chosen) {
        // The folder dialog is replaced by a function that returns the row's folder, so the click
        // opens no real dialog.
        row.edit->setFolderDialog(
            [&](QWidget *, const QString &, const QString &, bool) { return row.chosen; });
        QTest::mouseClick(row.edit->button(), Qt::LeftButton);
        QCOMPARE(row.edit->text(), row.expected);
    }
}

void TestForm2::actionEnablingKeepsValues()
{
    form().ZipName_AdvEdit->setText(QStringLiteral("Monat"));
    form().Insert_CheckBox->setChecked(true);
    form().DelOlder_AdvSpinEdit->setValue(30);
    form().ZipJeSubdir_CheckBox->setChecked(true);
    form().NotExistDel_CheckBox->setChecked(true);
    const QList<QWidget *> options{form().ZipName_AdvEdit, form().Insert_CheckBox,
                                   form().DelOlder_AdvSpinEdit, form().ZipJeSubdir_CheckBox,
                                   form().NotExistDel_CheckBox};

    // Actions 1 ("nur ZIP") and 2 ("Kopie + ZIP") enable the ZIP options; 0 ("nur Kopie") and -1
    // (no choice) disable them. Switching never resets their values.
    const struct {
        int action;
        bool enabled;
    } steps[] = {{1, true}, {0, false}, {2, true}, {-1, false}, {1, true}};
    for (const auto &step : steps) {
        form().Aktion_RadioGroup->setItemIndex(step.action);
        for (QWidget *option : options)
            QVERIFY2(option->isEnabled() == step.enabled, qPrintable(option->objectName()));
        QCOMPARE(form().ZipName_AdvEdit->text(), QStringLiteral("Monat"));
        QVERIFY(form().Insert_CheckBox->isChecked());
        QCOMPARE(form().DelOlder_AdvSpinEdit->value(), 30);
        QVERIFY(form().ZipJeSubdir_CheckBox->isChecked());
        QVERIFY(form().NotExistDel_CheckBox->isChecked());
        // The options shared by all actions stay enabled whatever is chosen.
        QVERIFY(form().SubDirs_CheckBox->isEnabled());
        QVERIFY(form().ShutDwn_CheckBox->isEnabled());
    }

    // A click does the same, and the labels keep their enabled look.
    showActive();
    QTest::mouseClick(form().Aktion_RadioGroup->item(0), Qt::LeftButton);
    QCOMPARE(form().Aktion_RadioGroup->itemIndex(), 0);
    QVERIFY(!form().ZipName_AdvEdit->isEnabled());
    // A disabled option's label is drawn in the same colour as an active one.
    const QPalette label = form().ZipName_AdvEdit->label()->palette();
    QCOMPARE(label.color(QPalette::Disabled, QPalette::WindowText),
             label.color(QPalette::Active, QPalette::WindowText));
}

void TestForm2::shutdownWarning()
{
    const QString warning = QStringLiteral("Achtung !!! Der PC wird nach der Sicherung herunter gefahren.");
    // Checking the box shows the warning once; unchecking shows nothing. This holds for assignment
    // in code and for mouse clicks alike.
    form().ShutDwn_CheckBox->setChecked(true);
    QCOMPARE(m_boxes.messages, QStringList{warning});
    form().ShutDwn_CheckBox->setChecked(false);
    QCOMPARE(m_boxes.messages.size(), 1);

    showActive();
    QTest::mouseClick(form().ShutDwn_CheckBox, Qt::LeftButton);
    QVERIFY(form().ShutDwn_CheckBox->isChecked());
    QCOMPARE(m_boxes.messages, (QStringList{warning, warning}));
    QTest::mouseClick(form().ShutDwn_CheckBox, Qt::LeftButton);
    QCOMPARE(m_boxes.messages.size(), 2);
}

void TestForm2::stopAndEscape()
{
    form().Aktion_RadioGroup->setItemIndex(2);
    showActive();
    // Esc while a control has the focus is that control's key, even though Qt passes it up to the window.
    for (QWidget *control : std::initializer_list<QWidget *>{
             form().SaveDirectory1->lineEdit(), form().ZipName_AdvEdit->lineEdit(), form().AutoHide_CheckBox,
             form().Start_Button, form().DelOlder_AdvSpinEdit->spinBox()}) {
        // Each control needs real focus before Esc, or the key would go elsewhere; QTRY waits for
        // the focus change to arrive.
        control->setFocus();
        QTRY_VERIFY2(control->hasFocus(), qPrintable(control->objectName()));
        QTest::keyClick(control, Qt::Key_Escape);
        QVERIFY2(!form().stop, qPrintable(control->objectName()));
    }

    // With the window itself focused, other keys leave stop alone and only Esc sets it.
    form().setFocus();
    QTRY_VERIFY(form().hasFocus());
    QTest::keyClick(&form(), Qt::Key_A);
    QVERIFY(!form().stop);
    QTest::keyClick(&form(), Qt::Key_Escape);
    QVERIFY(form().stop);

    // stop is reset by hand so that the Stop button is seen to set it on its own.
    form().stop = false;
    QTest::mouseClick(form().Stop_Button, Qt::LeftButton);
    QVERIFY(form().stop);
}

void TestForm2::tabLeavesTheRunLog()
{
    showActive();
    const QString before = form().Memo1->toPlainText();
    form().Start_Button->setFocus();
    QTRY_VERIFY(form().Start_Button->hasFocus());
    // From Start round into the log and out again, to the first source.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form().Memo1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form().SaveDirectory1->lineEdit());
    QCOMPARE(form().Memo1->toPlainText(), before);
}

void TestForm2::autoStart_data()
{
    QTest::addColumn<bool>("autoHide");
    QTest::newRow("AutoHide") << true;
    QTest::newRow("visible") << false;
}

void TestForm2::autoStart()
{
    QFETCH(bool, autoHide);
    // A run that ends early: the source is missing.
    form().SaveDirectory1->setText(m_dir->filePath(QStringLiteral("fehlt")));
    form().TargetDirectory1->setText(m_dir->path());
    form().AutoHide_CheckBox->setChecked(autoHide);
    showActive();

    // A 1 ms interval lets the auto-start fire at once; the timer stops itself after firing.
    form().Timer1->setInterval(1);
    form().Timer1->start();
    QTRY_VERIFY(!form().Timer1->isActive());
    QTRY_COMPARE(form().visibleAtRunStart.size(), 1);
    // With AutoHide on, the window was hidden when the run began; without it, the window stayed
    // visible.
    QCOMPARE(form().visibleAtRunStart.first(), !autoHide);
    // However the run ended, the window is back.
    QVERIFY(form().isVisible());
    // The run cleared the designed start text from the log.
    QVERIFY(!form().Memo1->toPlainText().contains(QStringLiteral("Ausgabe Sicherungsverlauf.")));

    // The timer fires once per launch.
    QTest::qWait(20);
    QCOMPARE(form().visibleAtRunStart.size(), 1);
}

void TestForm2::startButtonNeverHides()
{
    form().AutoHide_CheckBox->setChecked(true);
    showActive();
    QTest::mouseClick(form().Start_Button, Qt::LeftButton);
    // Start runs with the window visible even with AutoHide on: only the timer's run hides it.
    QCOMPARE(form().visibleAtRunStart, QList<bool>{true});
    QVERIFY(form().isVisible());
    // Clicking Start arms nothing.
    QVERIFY(!form().Timer1->isActive());
}

// The timer fires while a run started by Start waits for its copy: the second start is refused, and the
// window that the timer hid for it comes straight back instead of staying hidden while the first run goes on.
void TestForm2::autoStartDuringRunKeepsWindow()
{
    const QString source = m_dir->filePath(QStringLiteral("quelle/"));
    const QString target = m_dir->filePath(QStringLiteral("ziel/"));
    m_fakes->fs.addFile(source + QStringLiteral("brief.txt"));
    m_fakes->fs.addDir(target);
    form().SaveDirectory1->setText(source);
    form().TargetDirectory1->setText(target);
    form().Aktion_RadioGroup->setItemIndex(0);
    form().AutoHide_CheckBox->setChecked(true);
    showActive();

    bool visibleAfterTick = false;
    // On the first copy call, while the Start run is in progress, the timer is started and fired
    // by hand, as if the auto-start came during the run.
    m_fakes->runner.onStart = [&](int call) {
        if (call != 0)
            return;
        form().Timer1->start();
        form().Timer1Timer();
        visibleAfterTick = form().isVisible();
    };
    QTest::mouseClick(form().Start_Button, Qt::LeftButton);
    // The second start made no copy call of its own, and the tick stopped the timer.
    QCOMPARE(m_fakes->runner.calls.size(), 1);
    QVERIFY(visibleAfterTick);
    QVERIFY(!form().Timer1->isActive());
    QVERIFY(form().isVisible());
}

void TestForm2::formShowStylesLabels()
{
    // Before the window is first shown the labels are italic and not bold; showing the window
    // restyles them.
    QVERIFY(form().SaveDirectory1->label()->font().italic());
    QVERIFY(!form().SaveDirectory1->label()->font().bold());
    showActive();
    for (const LabeledEdit *edit : std::initializer_list<const LabeledEdit *>{
             form().SaveDirectory1, form().SaveDirectory2, form().SaveDirectory3, form().SaveDirectory4,
             form().TargetDirectory1, form().TargetDirectory2, form().ZipName_AdvEdit}) {
        const QFont font = edit->label()->font();
        QVERIFY2(font.bold() && !font.italic(), qPrintable(edit->objectName()));
        QCOMPARE(font.pixelSize(), 12);
        QCOMPARE(font.families().value(0), QStringLiteral("Arial"));
    }
    const QFont spinLabel = form().DelOlder_AdvSpinEdit->label()->font();
    // The spin edit's label is left plain.
    QVERIFY(!spinLabel.bold() && !spinLabel.italic());

    // Showing again gives the same result.
    form().hide();
    // showWindow after hide applies the same label styling a second time, with the same result.
    form().showWindow();
    QVERIFY(form().TargetDirectory2->label()->font().bold());
    QVERIFY(!form().TargetDirectory2->label()->font().italic());
}

void TestForm2::helpButton()
{
    showActive();
    // Without a help form, clicking Help does nothing.
    QTest::mouseClick(form().Help_Button, Qt::LeftButton); // no help window yet: nothing happens
    THelp_Form help(testfolders::portable(m_dir->path()), &m_boxes);
    form().setHelpForm(&help);
    QVERIFY(!help.isVisible());
    QTest::mouseClick(form().Help_Button, Qt::LeftButton);
    QVERIFY(help.isVisible());
    // A second click keeps the help window shown; it does not toggle it.
    QTest::mouseClick(form().Help_Button, Qt::LeftButton);
    QVERIFY(help.isVisible());
    QVERIFY(form().isVisible());
    // The form lets go of the local help window before that window is destroyed.
    form().setHelpForm(nullptr);
}

void TestForm2::topMostsNestAndKeepVisibility()
{
    showActive();
    const auto onTop = [this] {
        return form().windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    };
    // normalize and restore nest: two normalizes need two restores before stay-on-top comes back,
    // and a surplus restore changes nothing.
    form().normalizeTopMosts();
    QVERIFY(!onTop());
    QVERIFY(form().isVisible());
    form().normalizeTopMosts();
    form().restoreTopMosts();
    QVERIFY(!onTop());
    form().restoreTopMosts();
    QVERIFY(onTop());
    QVERIFY(form().isVisible());
    form().restoreTopMosts(); // one restore too many changes nothing
    QVERIFY(onTop());

    // A window hidden in between stays hidden, and gets its flag back.
    form().normalizeTopMosts();
    form().hide();
    form().restoreTopMosts();
    QVERIFY(onTop());
    QVERIFY(!form().isVisible());
    // Restoring the flag leaves a hidden window hidden and in its place.
    QCOMPARE(form().pos(), QPoint(300, 200));
}

void TestForm2::typingAfterARunAndWindowIdentity_data()
{
    QTest::addColumn<bool>("sourceExists");
    QTest::newRow("completed run") << true;
    QTest::newRow("early end at a missing source") << false;
}

// Stay-on-top is paused for the run and restored after it on the same native windows: a help window moved
// aside stays there, and the folder fields take typed paths as typed afterwards.
void TestForm2::typingAfterARunAndWindowIdentity()
{
    QFETCH(bool, sourceExists);
    const QString source = m_dir->filePath(QStringLiteral("quelle/"));
    const QString target = m_dir->filePath(QStringLiteral("ziel/"));
    if (sourceExists)
        m_fakes->fs.addFile(source + QStringLiteral("brief.txt"));
    m_fakes->fs.addDir(target);
    form().SaveDirectory1->setText(source);
    form().TargetDirectory1->setText(target);
    showActive();
    THelp_Form help(testfolders::portable(m_dir->path()), &m_boxes);
    form().setHelpForm(&help);
    QTest::mouseClick(form().Help_Button, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    help.move(20, 30);
    const QPoint helpPos = help.pos();
    // WIds and surface counters taken now show afterwards whether pausing stay-on-top replaced
    // either native window. Changing a visible widget's window flags can hide it and create its
    // native window anew.
    const WId formId = form().winId();
    const WId helpId = help.winId();
    const SurfaceCounter formSurfaces(form().windowHandle());
    const SurfaceCounter helpSurfaces(help.windowHandle());
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));

    bool onTopDuringRun = true;
    // Checked at the moment the copy program starts: during the run neither window may stay on
    // top.
    m_fakes->runner.onStart = [&](int) {
        onTopDuringRun = form().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) ||
                         help.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    QTest::mouseClick(form().Start_Button, Qt::LeftButton);
    // With a missing source the log reports it and no copy program is started; the checks after
    // this must hold in both cases.
    QCOMPARE(form().Memo1->toPlainText().contains(QStringLiteral("existiert nicht")), !sourceExists);
    QCOMPARE(m_fakes->runner.calls.size(), sourceExists ? 1 : 0);
    if (sourceExists)
        QVERIFY(!onTopDuringRun);
    QCOMPARE(form().winId(), formId);
    QCOMPARE(help.winId(), helpId);
    QCOMPARE(formSurfaces.events, 0);
    QCOMPARE(helpSurfaces.events, 0);
    QCOMPARE(help.pos(), helpPos);
    QVERIFY(help.isVisible());
    for (const QWidget *window : std::initializer_list<const QWidget *>{&form(), &help}) {
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // The window that held the keys before the run holds them after it, also as Qt sees it.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&form()));
    const struct {
        DirectoryEdit *edit;
        QString expected;
    } fields[] = {
        {form().SaveDirectory1, QStringLiteral("/home/anna/Fotos/")},
        {form().SaveDirectory2, QStringLiteral("/home/anna/Fotos/")},
        {form().SaveDirectory3, QStringLiteral("/home/anna/Fotos/")},
        {form().SaveDirectory4, QStringLiteral("/home/anna/Fotos/")},
        {form().TargetDirectory1, QStringLiteral("/home/anna/Fotos/")},
        {form().TargetDirectory2, QStringLiteral("/home/anna/Fotos")},
    };
    // Typing goes through the window, so it fails if focus was lost in the run. Sources and the
    // first target end with a separator; the second target does not.
    for (const auto &field : fields) {
        field.edit->setText(QString());
        typeAsUser(field.edit->lineEdit(), QStringLiteral("/home/anna/Fotos"));
        QCOMPARE(field.edit->text(), field.expected);
    }
    form().setHelpForm(nullptr);
}

void TestForm2::runLogAndSubdirList()
{
    // The form serves the run as a RunView; the test uses only that interface here.
    RunView &view = form();
    view.clearLog();
    QCOMPARE(view.logLines(), QStringList());
    view.addLog(QStringLiteral("Copy1 /home/anna/Docs/ OK."));
    view.addLog(QString());
    view.addLog(QStringLiteral("Ende"));
    QCOMPARE(view.logLines(),
             (QStringList{QStringLiteral("Copy1 /home/anna/Docs/ OK."), QString(), QStringLiteral("Ende")}));
    // The empty line added in between is a block of its own, giving three.
    QCOMPARE(form().Memo1->blockCount(), 3);

    // A folder name may hold a line break; the list keeps it whole.
    const QStringList names{QStringLiteral(".versteckt"), QStringLiteral("zwei\nZeilen"),
                            QStringLiteral("a b")};
    // A name holding a line break comes back whole, as one entry.
    view.setSubdirList(names);
    QCOMPARE(view.subdirList(), names);
    view.setSubdirList({});
    QCOMPARE(view.subdirList(), QStringList());

    // The run reads the controls as they stand.
    const RunSettings &settings = form();
    // Source indices run from 1 to 4; 0 and 5 give an empty text.
    QCOMPARE(settings.saveDirectory(0), QString());
    QCOMPARE(settings.saveDirectory(5), QString());
    form().SaveDirectory4->setText(QStringLiteral("/srv"));
    QCOMPARE(settings.saveDirectory(4), QStringLiteral("/srv/"));
    form().DelOlder_AdvSpinEdit->setValue(-4);
    // A negative number of days is read as 0, and no selected action reads as Action::None.
    QCOMPARE(settings.delOlder(), 0);
    form().Aktion_RadioGroup->setItemIndex(-1);
    QCOMPARE(settings.action(), Action::None);
}

void TestForm2::overdueBackupNamedWhenTheWindowOpens_data()
{
    QTest::addColumn<int>("daysAgo"); // -1: never
    QTest::addColumn<QString>("notice");
    QTest::newRow("never") << -1 << "Mit \"sicherung.ini\" ist noch keine Sicherung ohne Fehler gelaufen.";
    QTest::newRow("8 days ago")
        << 8
        << "Die letzte Sicherung ohne Fehler mit \"sicherung.ini\" war am 23.04.2021 um "
           "22:00 Uhr, vor 8 Tagen.";
    // Seven days ago brings no notice; eight days do, so only an age of more than seven days
    // counts as overdue.
    QTest::newRow("7 days ago") << 7 << "";
}

void TestForm2::overdueBackupNamedWhenTheWindowOpens()
{
    QFETCH(int, daysAgo);
    QFETCH(QString, notice);
    Form2Environment env;
    env.folders = testfolders::portable(m_dir->path());
    // A settings file in another folder has no record from init, so only what this test writes
    // counts. The notice names the file by its name alone.
    env.settingsFile = m_dir->filePath(QStringLiteral("anders/sicherung.ini"));
    env.services = m_fakes->services();
    env.messages = &m_boxes;
    if (daysAgo >= 0)
        QVERIFY(
            LastSuccess(env.folders.state, env.settingsFile).write(m_fakes->clock.now().addDays(-daysAgo)));
    // A second window built from this environment; m_form stays untouched.
    ObservedForm opened(env);
    const QStringList expected = notice.isEmpty()
                                     ? QStringList{QStringLiteral("Ausgabe Sicherungsverlauf.")}
                                     : QStringList{QStringLiteral("Ausgabe Sicherungsverlauf."), notice};
    QCOMPARE(opened.logLines(), expected);
}

// The auto-start's run is nobody's to watch: a failure goes to the desktop. A run started with Start does
// not, and a run without failure is remembered.
void TestForm2::unattendedFailureIsToldToTheDesktop()
{
    const QString source = m_dir->filePath(QStringLiteral("quelle/"));
    const QString target = m_dir->filePath(QStringLiteral("ziel/"));
    for (const QString &dir : {source, target, m_dir->path() + u'/'})
        m_fakes->fs.addDir(dir);
    m_fakes->fs.addFile(source + QStringLiteral("brief.txt"));
    form().SaveDirectory1->setText(source);
    form().TargetDirectory1->setText(target);
    form().Aktion_RadioGroup->setItemIndex(0);
    showActive();
    // Status 8 makes copying fail, as the expected log text "(robocopy Status 8)" shows.
    m_fakes->runner.defaultResult = programResult(true, 8);

    // Calling the timer's handler directly makes an auto-start run, which nobody watches, so its
    // failure goes to the desktop as a critical notification.
    form().Timer1Timer();
    QCOMPARE(m_fakes->notifier.sent.size(), 1);
    QCOMPARE(m_fakes->notifier.sent[0].summary, QStringLiteral("Sicherung \"sicherung\" fehlgeschlagen"));
    QCOMPARE(m_fakes->notifier.sent[0].body,
             QStringLiteral("Copy1 -> Fehler beim kopieren ! (robocopy Status 8)"));
    QVERIFY(m_fakes->notifier.sent[0].critical);

    // The same failure from Start sends nothing more.
    QTest::mouseClick(form().Start_Button, Qt::LeftButton);
    QCOMPARE(m_fakes->notifier.sent.size(), 1);

    // A desktop that does not take it: the run log says so, and so does Copylog.txt, which is all there is
    // once AutoExit has closed the window.
    m_fakes->notifier.failure = QStringLiteral("Der Benachrichtigungsdienst antwortet nicht.");
    // The fake still records this attempt although it fails, so it counts among the notifications
    // sent.
    form().Timer1Timer();
    const QString notTold = QStringLiteral(
        "Keine Benachrichtigung auf dem Desktop: Der Benachrichtigungsdienst antwortet nicht.");
    QCOMPARE(form().logLines().last(), notTold);
    const QStringList saved = m_fakes->fs.written.value(m_dir->filePath(QStringLiteral("Copylog.txt")));
    // Copylog.txt must hold more than this line, and this line last.
    QVERIFY2(saved.size() > 1 && saved.last() == notTold, qPrintable(saved.join(u'\n')));

    const OwnFolders folders = testfolders::portable(m_dir->path());
    const LastSuccess record(folders.state, m_dir->filePath(QStringLiteral("sicherung.ini")));
    // The failed runs left the last success where init put it, one day back.
    QCOMPARE(record.read(), std::optional<QDateTime>(m_fakes->clock.now().addDays(-1)));
    m_fakes->runner.defaultResult = programResult(true, 1);
    // The clock moves on 60 s, so the new record differs from the old one.
    m_fakes->clock.current = m_fakes->clock.current.addSecs(60);
    QTest::mouseClick(form().Start_Button, Qt::LeftButton);
    QCOMPARE(record.read(), std::optional<QDateTime>(m_fakes->clock.now()));
    // A run with status 1 counts as success and is recorded. Started with Start it sends nothing,
    // so the two notifications are the two auto-start failures.
    QCOMPARE(m_fakes->notifier.sent.size(), 2);
}

// The power-off may end the program at once: the desktop hears of a failure, and a success is remembered,
// before it is asked for.
void TestForm2::unattendedRunIsToldBeforeThePowerOff()
{
    const QString source = m_dir->filePath(QStringLiteral("quelle/"));
    const QString target = m_dir->filePath(QStringLiteral("ziel/"));
    for (const QString &dir : {source, target, m_dir->path() + u'/'})
        m_fakes->fs.addDir(dir);
    m_fakes->fs.addFile(source + QStringLiteral("brief.txt"));
    form().SaveDirectory1->setText(source);
    form().TargetDirectory1->setText(target);
    form().Aktion_RadioGroup->setItemIndex(0);
    form().ShutDwn_CheckBox->setChecked(true);
    showActive();
    const LastSuccess record(testfolders::portable(m_dir->path()).state,
                             m_dir->filePath(QStringLiteral("sicherung.ini")));
    QList<int> notificationsAtPowerOff;
    QList<bool> rememberedAtPowerOff;
    // Runs when the power-off is asked for, recording what the desktop and the record hold at that
    // moment.
    m_fakes->shutdown.onExitWin = [&] {
        notificationsAtPowerOff << int(m_fakes->notifier.sent.size());
        rememberedAtPowerOff << (record.read() == std::optional<QDateTime>(m_fakes->clock.now()));
    };

    m_fakes->runner.defaultResult = programResult(true, 8);
    form().Timer1Timer();
    m_fakes->runner.defaultResult = programResult(true, 1);
    form().Timer1Timer();
    // The failing run had notified before its power-off, and the succeeding run had added none.
    // Only the succeeding run was recorded by then.
    QCOMPARE(notificationsAtPowerOff, (QList<int>{1, 1}));
    QCOMPARE(rememberedAtPowerOff, (QList<bool>{false, true}));
}

void TestForm2::manyLogLinesStayInOrder()
{
    // Lines come faster than the memo takes them: they go in by pieces while the window serves its events,
    // and all of them before a box opens or the log is read.
    RunView &view = form();
    view.clearLog();
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("Hinzugefügt: Ordner/Datei %1.txt").arg(i);
    for (const QString &line : lines)
        view.addLog(line);
    // A few event passes show part of the lines; which part varies, but the last block shown must
    // be the line at that position, so order is kept.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    const int shown = form().Memo1->blockCount();
    QVERIFY(shown >= 1);
    QCOMPARE(form().Memo1->document()->lastBlock().text(), lines[shown - 1]);

    int shownAtBox = -1;
    // The hook runs as the box opens, when every pending line must already be in the memo.
    m_boxes.onMessage = [&] {
        shownAtBox = form().Memo1->blockCount();
    };
    view.showMessage(QStringLiteral("Fertig"));
    m_boxes.onMessage = nullptr;
    QCOMPARE(shownAtBox, lines.size());
    view.addLog(QStringLiteral("danach"));
    // logLines gives every line in the order added, the later one included.
    QCOMPARE(view.logLines(), lines + QStringList{QStringLiteral("danach")});
}

// The memo's lines as the window has always read them for Copylog.txt.
static QStringList memoBlocks(const QPlainTextEdit *memo)
{
    QStringList blocks;
    // An empty document still has one empty block; it is read as no lines, matching logLines after
    // clearLog.
    if (memo->document()->isEmpty())
        return blocks;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks;
}

// The log as Copylog.txt takes it: each line's UTF-8 bytes.
static QStringList utf8LogLines(const RunView &view)
{
    QStringList lines;
    // Each line comes as a view of UTF-8 bytes, decoded here for comparison.
    view.forEachLogLineUtf8([&lines](QByteArrayView line) { lines << QString::fromUtf8(line); });
    return lines;
}

void TestForm2::logReadAsideIsTheMemos()
{
    // Copylog.txt is written on a thread of its own from a copy of the memo's lines taken as they went in:
    // the copy holds the lines as the memo splits them, also at every kind of break inside a line.
    RunView &view = form();
    // Lines with empty text, \n, \r, \r\n, U+2029, U+2028, a tab and non-ASCII text. The expected
    // result is whatever blocks the memo itself makes of them.
    const QStringList added{
        QString(),
        QStringLiteral("Quelle : /home/anna/zwei\nZeilen/"),
        QStringLiteral("CR\\r: a\rb, CRLF: c\r\nd"),
        QString(),
        QStringLiteral("Absatz%1Ende, Zeile%2Ende, Tab\\tEnde").arg(QChar(0x2029), QChar(0x2028)),
        QStringLiteral("Käse \\xe4 Ünicode ✓")};
    // Run 0 begins with an empty line, run 1 without it.
    for (int lead = 0; lead < 2; ++lead) { // an empty first line takes the empty memo's one block
        view.clearLog();
        for (const QString &line : added.mid(lead))
            view.addLog(line);
        QCoreApplication::processEvents(); // some go in while the window serves its events
        for (int i = 0; i < 1200; ++i)
            view.addLog(QStringLiteral("Hinzugefügt: %1").arg(i));
        // lastLogLine brings every pending line into the memo first.
        const QString last = view.lastLogLine(); // all of them in the memo
        QCOMPARE(last, QStringLiteral("Hinzugefügt: 1199"));

        QStringList aside;
        QStringList asideUtf8;
        bool otherThread = false;
        // runAside returns after the work has finished, since its results are read right after.
        view.runAside([&] {
            otherThread = QThread::currentThread() != form().thread();
            aside = view.logLines();
            asideUtf8 = utf8LogLines(view);
        });
        QVERIFY(otherThread);
        QCOMPARE(aside, memoBlocks(form().Memo1));
        QCOMPARE(asideUtf8, aside);
        QCOMPARE(view.logLines(), aside);
        QCOMPARE(utf8LogLines(view), aside);
    }

    // Lines not yet in the memo go in first, while the window serves its events; while the work runs, a line
    // added waits and comes after.
    view.clearLog();
    view.addLog(QStringLiteral("vorher"));
    QTimer::singleShot(0, &form(), [&view] { view.addLog(QStringLiteral("zuvor")); });
    QStringList aside;
    QSemaphore lineAdded;
    bool waited = false;
    view.runAside([&] {
        // The queued call can run only on the window's thread, so runAside must keep serving
        // events while the work waits. Otherwise tryAcquire would time out after 60 s.
        QMetaObject::invokeMethod(
            &form(),
            [&] {
                view.addLog(QStringLiteral("währenddessen"));
                lineAdded.release();
            },
            Qt::QueuedConnection);
        waited = lineAdded.tryAcquire(1, 60000);
        aside = view.logLines();
    });
    QVERIFY(waited);
    const QStringList before{QStringLiteral("vorher"), QStringLiteral("zuvor")};
    // The work saw the lines from before it started, the one queued just before included, but not
    // the one added while it ran.
    QCOMPARE(aside, before);
    QCOMPARE(view.logLines(), before + QStringList{QStringLiteral("währenddessen")});

    // What the user typed into the memo is in the log as the memo shows it; the copy is then of no use,
    // and the work reads the memo on the window's thread.
    form().Memo1->moveCursor(QTextCursor::End);
    // Typed text joins the last line in the memo. From then on the work runs on the window's
    // thread and reads the memo itself.
    form().Memo1->insertPlainText(QStringLiteral(" (notiert)"));
    view.addLog(QStringLiteral("danach"));
    bool otherThread = true;
    QStringList asideUtf8;
    view.runAside([&] {
        otherThread = QThread::currentThread() != form().thread();
        aside = view.logLines();
        asideUtf8 = utf8LogLines(view);
    });
    QVERIFY(!otherThread);
    QCOMPARE(aside,
             (before + QStringList{QStringLiteral("währenddessen (notiert)"), QStringLiteral("danach")}));
    QCOMPARE(asideUtf8, aside);
}

QTEST_MAIN(TestForm2)
#include "tst_form2.moc"
