/*
 * Builds the help window and shows the built-in help text in a memo that three buttons lie over;
 * the memo and the buttons send their keys through the window first, so Esc hides it from any
 * control. Going from hidden to shown centres the window, keeps it on a screen and loads
 * "Help.txt" from the files folder when anything of that name exists. m_lines always holds what
 * the memo shows, and "LogFile anz." writes it out as "Help.txt" when that is missing before
 * showing the copier log. "Webseite" looks for README.md from the program folder and hands a file
 * URL to the opener, whose failure comes back in an error box.
 */
#include "THelp_Form.h"

#include "DesignFont.h"
#include "HelpMemo.h"
#include "HelpText.h"
#include "MessageBoxes.h"
#include "MyTools/Folders.h"
#include "MyTools/PathBytes.h"
#include "MyTools/TextFile.h"
#include "OnScreen.h"
#include "UrlOpener.h"
#include "common/Companions.h"

#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <sys/stat.h>

THelp_Form *Help_Form = nullptr;

namespace {

// Buttons stand at x 432, with tops 547, 581 and 615: one step of 34 apart.
constexpr int clientWidth = 526;
constexpr int clientHeight = 659;
constexpr int buttonLeft = 432;
constexpr int firstButtonTop = 547;
constexpr int buttonStep = 34;

QString readErrorText(const QString &path, const QString &reason)
{
    return shownText(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(path, reason));
}

QString writeErrorText(const QString &path, const QString &reason)
{
    return shownText(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(path, reason));
}

// The entry's status, a link followed; nothing when there is none.
std::optional<struct stat> statusOf(const QString &path)
{
    // stat follows links, so a link that points nowhere counts as absent.
    struct stat st {};
    if (::stat(pathToBytes(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace

THelp_Form::THelp_Form(const OwnFolders &folders, MessageBoxes *messages, QWidget *parent,
                       UrlOpener *urlOpener)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      m_progdir(folders.programs), m_files(folders.files), m_messages(messages), m_urlOpener(urlOpener)
{
    // Joining a folder and a name is plain concatenation: "/home/u/files" becomes
    // "/home/u/files/". An empty folder stays empty, and a name joined to it stays relative.
    for (QString *dir : {&m_progdir, &m_files}) {
        if (!dir->isEmpty() && !dir->endsWith(QLatin1Char('/')))
            *dir += QLatin1Char('/');
    }
    // The window owns the opener it made itself; m_urlOpener points at it for the window's
    // lifetime.
    if (!m_urlOpener) {
        m_ownOpener = std::make_unique<DesktopUrlOpener>();
        m_urlOpener = m_ownOpener.get();
    }
    setObjectName(QStringLiteral("Help_Form"));
    // Closing the main window ends the program even while help is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Hilfe"));
    setFixedSize(clientWidth, clientHeight);
    setFont(designFont(QStringLiteral("Tahoma"), 11));
    buildControls();
    // Goes through showLines, so m_lines holds the built-in text that Button2Click would write as
    // "Help.txt".
    showLines(builtInHelpText());
    // Set only once the window is complete.
    Help_Form = this;
}

THelp_Form::~THelp_Form()
{
    // Cleared only while it still names this window, so a later help window stays registered.
    if (Help_Form == this)
        Help_Form = nullptr;
}

void THelp_Form::buildControls()
{
    Memo1 = new HelpMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, 519, 653);
    // Lets eventFilter see the memo's keys before the memo does.
    Memo1->installEventFilter(this);

    Button2 = addButton(QStringLiteral("LogFile anz."), firstButtonTop);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setToolTip(QStringLiteral("Anzeige des letzten LogFiles"));
    Web_Button = addButton(QStringLiteral("Webseite"), firstButtonTop + buttonStep);
    Web_Button->setObjectName(QStringLiteral("Web_Button"));
    Button1 = addButton(QStringLiteral("Close"), firstButtonTop + 2 * buttonStep);
    Button1->setObjectName(QStringLiteral("Button1"));

    // The buttons lie over the memo's lower right corner (the memo starts at the window's corner).
    Memo1->setCovered(Button2->geometry().united(Button1->geometry()));

    connect(Button2, &QPushButton::clicked, this, &THelp_Form::Button2Click);
    connect(Web_Button, &QPushButton::clicked, this, &THelp_Form::Web_ButtonClick);
    connect(Button1, &QPushButton::clicked, this, &THelp_Form::Button1Click);
}

QPushButton *THelp_Form::addButton(const QString &caption, int top)
{
    auto *button = new QPushButton(caption, this);
    button->setGeometry(buttonLeft, top, 70, 20);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->installEventFilter(this);
    return button;
}

void THelp_Form::showLines(const QStringList &lines, bool log)
{
    // Kept as shown, after shownText for file lines, so that writing it back gives what the user
    // saw.
    m_lines = lines;
    if (log)
        Memo1->showLog(lines);
    else
        Memo1->showText(lines);
}

bool THelp_Form::loadFile(const QString &name, bool log)
{
    // m_files is empty or ends in "/", so this is either a full path or a bare name.
    const QString path = m_files + name;
    const Result<QStringList> lines = textfile::readLines(path);
    if (!lines) {
        m_messages->showError(this, readErrorText(path, lines.reason()));
        return false;
    }
    QStringList shown;
    for (const QString &line : *lines)
        shown << shownText(line);
    showLines(shown, log);
    return true;
}

void THelp_Form::FormShow()
{
    // A directory or anything else under the name counts as present, so that it is reported, not skipped.
    if (statusOf(m_files + QStringLiteral("Help.txt")))
        loadFile(QStringLiteral("Help.txt"));
}

void THelp_Form::Button2Click()
{
    // Written only when no entry of any kind has that name; a directory there is neither written
    // to nor shown.
    const QString helpPath = m_files + QStringLiteral("Help.txt");
    if (!statusOf(helpPath)) {
        if (const Result<> written = textfile::writeLines(helpPath, m_lines); !written) {
            m_messages->showError(this, writeErrorText(helpPath, written.reason()));
            return;
        }
    }
    // When the copier log is absent, the memo keeps its current lines.
    const QString copierLog = QLatin1String(companion::CopierLogFile);
    if (statusOf(m_files + copierLog))
        loadFile(copierLog, true);
}

QString THelp_Form::manualFile(const QString &progdir)
{
    QString dir = progdir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Tried in order, and the first regular file wins. With progdir "/usr/bin", the second
    // candidate cleans to "/usr/share/doc/sicherung/README.md".
    const QString candidates[] = {dir + QStringLiteral("README.md"),
                                  dir + QStringLiteral("../share/doc/sicherung/README.md")};
    for (const QString &candidate : candidates) {
        const auto st = statusOf(candidate);
        // Because stat follows links, a link to a file counts, while a directory does not.
        if (st && S_ISREG(st->st_mode))
            return QDir::cleanPath(folders::absolutePath(candidate));
    }
    return {};
}

void THelp_Form::Web_ButtonClick()
{
    // Without a word here a click that opens nothing would look like a button that does nothing.
    const QString manual = manualFile(m_progdir);
    if (manual.isEmpty()) {
        m_messages->showError(this, QStringLiteral("Das Handbuch (README.md) wurde weder neben dem Programm "
                                                   "noch in der installierten Dokumentation gefunden."));
        return;
    }
    // Percent-encoded from the path's bytes, which QUrl::fromLocalFile would take as UTF-8.
    const QUrl url(QStringLiteral("file://") +
                   QString::fromLatin1(pathToBytes(manual).toPercentEncoding("/")));
    // The window may be gone by the time the opener reports; its error box is then skipped.
    const QPointer<THelp_Form> self(this);
    m_urlOpener->openUrl(url, [self, manual](const QString &reason) {
        if (self)
            self->m_messages->showError(self, QStringLiteral("Das Handbuch kann nicht angezeigt werden: %1.\n"
                                                             "Es liegt hier: %2")
                                                  .arg(reason, shownText(manual)));
    });
}

void THelp_Form::Button1Click()
{
    hide();
}

bool THelp_Form::FormKeyPress(const QKeyEvent *event)
{
    // Any other key is left for the control or the window.
    if (event->key() != Qt::Key_Escape)
        return false;
    hide();
    return true;
}

void THelp_Form::setVisible(bool visible)
{
    // Only the change from hidden to shown; showing a window already visible neither moves it nor
    // reloads. It is centred before being clamped to a screen, and FormShow fills the memo before
    // the window appears.
    if (visible && !isVisible()) {
        centreOnMainWindow();
        // Taller than the main window: over its middle it may reach across a screen's edge.
        keepOnScreen(*this);
        FormShow();
    }
    QWidget::setVisible(visible);
}

void THelp_Form::centreOnMainWindow()
{
    // m_mainWindow turns null when that window is destroyed; the parent is used then.
    QWidget *main = m_mainWindow ? m_mainWindow.data() : parentWidget();
    QRect area;
    if (main)
        area = main->window()->frameGeometry();
    else if (const QScreen *s = screen())
        area = s->availableGeometry();
    else
        return;
    // move places the frame's corner. For example, with an area centred at (600,400) and a 530×690
    // frame, the corner goes to (335,55).
    const QSize frame = frameGeometry().size();
    move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

bool THelp_Form::eventFilter(QObject *watched, QEvent *event)
{
    // Key preview: the window sees the keys of its controls first.
    if (event->type() == QEvent::KeyPress && FormKeyPress(static_cast<QKeyEvent *>(event)))
        return true;
    // Keys that FormKeyPress did not take go on to the watched control.
    return QWidget::eventFilter(watched, event);
}

void THelp_Form::keyPressEvent(QKeyEvent *event)
{
    // Esc that reaches the window itself, with no control taking it, also hides it.
    if (!FormKeyPress(event))
        QWidget::keyPressEvent(event);
}
