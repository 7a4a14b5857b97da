// The main window's behaviour: its handlers (the directory rules, the action enabling rule, the shutdown
// warning, auto-start, Stop, Esc, Help, Start), its show and close, and the run's view of it. The controls
// themselves are built in Form2Layout.cpp, the settings keys placed in Form2Settings.cpp.
#include "TForm2.h"

#include "DirectoryEdit.h"
#include "LabeledEdit.h"
#include "MemoLog.h"
#include "MessageBoxes.h"
#include "OnScreen.h"
#include "RadioGroup.h"
#include "RunProgress.h"
#include "RunRecord.h"
#include "SpinEdit.h"
#include "StallNotice.h"
#include "THelp_Form.h"
#include "backup/BackupRun.h"
#include "settings/PathRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>

TForm2 *Form2 = nullptr;

namespace {

const QString ShutdownWarning =
    QStringLiteral("Achtung !!! Der PC wird nach der Sicherung herunter gefahren.");

} // namespace

TForm2::TForm2(const Form2Environment &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    Form2 = this;
    setObjectName(QStringLiteral("Form2"));
    buildControls();
    connectHandlers();
    m_run = std::make_unique<BackupRun>(*this, *this, m_env.services);
    if (m_env.progress)
        m_env.progress->setDisplay([this](const QString &text) { showProgress(text); });
    if (m_env.stall) {
        m_env.stall->setLog([this](const QString &line) { addLog(line); });
        m_env.stall->setNotifier(m_env.services.notifier);
    }
    FormCreate();
    m_run->setProgdir(progdir);
    m_run->setFilesDir(folders.files);
    m_record = std::make_unique<RunRecord>(folders.state, settingsFilePath(), m_env.services.clock,
                                           m_env.services.notifier);
    // A profile whose backups have kept failing says so when the window opens.
    if (const QString notice = m_record->overdueNotice(); !notice.isEmpty())
        addLog(notice);
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::connectHandlers()
{
    DirectoryEdit *const sources[] = {SaveDirectory1, SaveDirectory2, SaveDirectory3, SaveDirectory4};
    for (int n = 1; n <= 4; ++n)
        connect(sources[n - 1], &LabeledEdit::textChanged, this, [this, n] { SaveDirectoryChange(n); });
    connect(TargetDirectory1, &LabeledEdit::textChanged, this, &TForm2::TargetDirectory1Change);
    connect(Aktion_RadioGroup, &RadioGroup::itemIndexChanged, this, &TForm2::Aktion_RadioGroupClick);
    // Every change of the check state, also from code, so that a loaded setting warns as well.
    connect(ShutDwn_CheckBox, &QCheckBox::toggled, this, &TForm2::ShutDwn_CheckBoxClick);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    connect(Help_Button, &QPushButton::clicked, this, &TForm2::Help_ButtonClick);
    connect(Stop_Button, &QPushButton::clicked, this, &TForm2::Stop_ButtonClick);
    connect(Start_Button, &QPushButton::clicked, this, &TForm2::Start_ButtonClick);
    m_log = new MemoLog(Memo1, this);
}

// Handlers.

void TForm2::SaveDirectoryChange(int n)
{
    DirectoryEdit *const fields[] = {SaveDirectory1, SaveDirectory2, SaveDirectory3, SaveDirectory4};
    if (n < 1 || n > 4 || !fields[n - 1])
        return;
    fields[n - 1]->setText(normalizeDirText(DirField::Source, fields[n - 1]->text()));
}

void TForm2::TargetDirectory1Change()
{
    TargetDirectory1->setText(normalizeDirText(DirField::Target1, TargetDirectory1->text()));
}

void TForm2::Aktion_RadioGroupClick()
{
    const bool zip = zips(action());
    for (QWidget *option :
         std::initializer_list<QWidget *>{ZipName_AdvEdit, Insert_CheckBox, DelOlder_AdvSpinEdit,
                                          ZipJeSubdir_CheckBox, NotExistDel_CheckBox})
        option->setEnabled(zip);
}

void TForm2::ShutDwn_CheckBoxClick()
{
    if (ShutDwn_CheckBox->isChecked())
        showMessage(ShutdownWarning);
}

void TForm2::Timer1Timer()
{
    Timer1->stop();
    const bool hideForRun = AutoHide_CheckBox->isChecked();
    if (hideForRun)
        hide();
    m_closed = false;
    runAndRecord(true);
    // Whatever way the run ended, a window hidden for it must come back unless the run closed the program.
    if (hideForRun && !isVisible() && !m_closed)
        showWindow();
}

void TForm2::Stop_ButtonClick()
{
    stop = true;
}

void TForm2::Help_ButtonClick()
{
    if (!m_helpForm)
        return;
    m_helpForm->show();
    m_helpForm->raise();
    m_helpForm->activateWindow();
}

void TForm2::Start_ButtonClick()
{
    runAndRecord(false);
}

void TForm2::runAndRecord(bool unattended)
{
    // With AutoSDown the record is made before the power-off request, which may end the program at once.
    bool recorded = false;
    const auto record = [&](const BackupRun::Outcome &outcome) {
        recorded = true;
        const QStringList undone = m_record->afterRun(outcome, unattended);
        for (const QString &line : undone) {
            addLog(line);
            // With AutoExit the window is gone by now: the desktop session's log keeps it too.
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        }
        if (const Result<> saved = undone.isEmpty() ? Result<>() : m_run->saveLogAgain(); !saved)
            std::fprintf(stderr, "Copylog.txt konnte nicht gespeichert werden: %s\n",
                         saved.reason().toLocal8Bit().constData());
    };
    m_run->setBeforeShutdown(record);
    if (m_env.stall)
        m_env.stall->setUnattended(unattended);
    const BackupRun::Outcome outcome = m_run->Start_ButtonClick();
    m_run->setBeforeShutdown({});
    if (!recorded)
        record(outcome);
    flushLog();
}

void TForm2::FormShow()
{
    for (LabeledEdit *edit :
         std::initializer_list<LabeledEdit *>{SaveDirectory1, SaveDirectory2, SaveDirectory3, SaveDirectory4,
                                              TargetDirectory1, TargetDirectory2, ZipName_AdvEdit}) {
        QFont font = edit->label()->font();
        font.setBold(true);
        font.setItalic(false);
        edit->label()->setFont(font);
    }
    writeToolFiles();
}

// Window events.

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window exposed again by the window system was not hidden for us.
    if (!event->spontaneous())
        FormShow();
}

void TForm2::setVisible(bool visible)
{
    // Once, before the window system shows the window: the remembered place may lie off the screens there are
    // now. A move then places the frame's corner, as the loaded place does. The window may exist already
    // without having been shown: a box of the first start, which it owns, makes it.
    if (visible && !m_placed) {
        keepOnScreen(*this);
        m_placed = true;
    }
    QWidget::setVisible(visible);
}

void TForm2::closeEvent(QCloseEvent *event)
{
    RW_Ini(false);
    m_closed = true;
    event->accept();
}

void TForm2::keyPressEvent(QKeyEvent *event)
{
    // Keys that a focused control left unhandled come up here too; only the window's own focus counts.
    const QWidget *focus = focusWidget();
    if (event->key() == Qt::Key_Escape && (!focus || focus == this)) {
        stop = true;
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// RunView.

void TForm2::clearLog()
{
    m_log->clear();
}

void TForm2::appendLog(const QString &line)
{
    m_log->append(line);
}

void TForm2::flushLog() const
{
    m_log->move(-1);
}

void TForm2::forEachLogLine(const std::function<void(const QString &)> &take) const
{
    m_log->forEachLine(take);
}

void TForm2::forEachLogLineUtf8(const std::function<void(QByteArrayView)> &take) const
{
    m_log->forEachLineUtf8(take);
}

QString TForm2::lastLogLine() const
{
    return m_log->lastLine();
}

void TForm2::runAside(const std::function<void()> &work)
{
    m_log->runAside(work);
}

void TForm2::setSubdirList(const QStringList &names)
{
    // The list is kept as given: a folder name may hold a line break, which the memo's lines would split.
    m_subdirs = names;
    Memo2->setPlainText(names.join(QLatin1Char('\n')));
}

QStringList TForm2::subdirList() const
{
    return m_subdirs;
}

void TForm2::beginStep(const QString &step)
{
    if (m_env.progress)
        m_env.progress->stepStarted(step);
}

void TForm2::showProgress(const QString &text)
{
    const QString caption = QStringLiteral("Sicherung 2.2");
    setWindowTitle(text.isEmpty() ? caption : text + QStringLiteral(" – ") + caption);
}

void TForm2::showWindow()
{
    show();
    raise();
}

void TForm2::closeWindow()
{
    close();
}

void TForm2::setStaysOnTop(QWidget *window, bool on)
{
    // QWidget::setWindowFlags would destroy and re-create the native window: a new window id, a blank frame,
    // a help window moved back to its first place, and Qt's active window lost while the window system
    // still sends the keys (the folder fields then took every key as typed elsewhere). The flag goes to the
    // live window instead, which tells the window manager (_NET_WM_STATE_ABOVE on X11).
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    window->overrideWindowFlags(flags);
    if (QWindow *handle = window->windowHandle())
        handle->setFlags(flags);
}

void TForm2::normalizeTopMosts()
{
    if (m_topMostDepth++ > 0)
        return;
    m_suspendedTopMosts.clear();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if ((type != Qt::Window && type != Qt::Tool && type != Qt::Dialog) ||
            !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        m_suspendedTopMosts << QPointer<QWidget>(window);
        setStaysOnTop(window, false);
    }
}

void TForm2::restoreTopMosts()
{
    if (m_topMostDepth == 0 || --m_topMostDepth > 0)
        return;
    for (const QPointer<QWidget> &window : std::as_const(m_suspendedTopMosts)) {
        if (window)
            setStaysOnTop(window, true);
    }
    m_suspendedTopMosts.clear();
}

void TForm2::processMessages()
{
    QCoreApplication::processEvents();
}

void TForm2::wait(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TForm2::showMessageBox(const QString &text)
{
    flushLog(); // the box comes after the lines before it, also on the screen
    if (m_env.messages)
        m_env.messages->showMessage(this, text);
    else
        qWarning("%s", qPrintable(text));
}
