#include "DirectoryEdit.h"

#include "FolderDialog.h"
#include "MyTools/Folders.h"
#include "MyTools/PathBytes.h"
#include "settings/PathRules.h"

#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

namespace {

constexpr int ButtonWidth = 18;

// The folder that a drag from a file manager names: one local folder (or a link to one), its path byte for
// byte; empty for anything else (several places, a file, a place on another machine).
QString droppedFolder(const QList<QUrl> &urls)
{
    if (urls.size() != 1)
        return {};
    const QUrl &url = urls.front();
    const QString host = url.host();
    if (!url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost")))
        return {};
    // The URL's bytes, not QUrl::toLocalFile: a name that is not UTF-8 must reach the field as it is.
    const QString path =
        pathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return path.startsWith(u'/') && folders::isFolder(path) ? path : QString();
}

} // namespace

DirectoryEdit::DirectoryEdit(const QString &caption, const QString &prompt, bool allowNewFolder,
                             QWidget *parent)
    : LabeledEdit(caption, parent), m_prompt(prompt), m_allowNewFolder(allowNewFolder),
      m_button(new QToolButton(this))
{
    m_button->setObjectName(QStringLiteral("browse"));
    m_button->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QToolButton::clicked, this, &DirectoryEdit::browse);
    lineEdit()->installEventFilter(this);
    // The caption and the button take a dropped folder as the field does.
    setAcceptDrops(true);
}

void DirectoryEdit::layoutField(const QRect &area)
{
    lineEdit()->setGeometry(area.adjusted(0, 0, -ButtonWidth, 0));
    m_button->setGeometry(area.right() - ButtonWidth + 1, area.top(), ButtonWidth, area.height());
}

bool DirectoryEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && takeDrag(event))
        return true;
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) {
            browse();
            return true;
        }
        // The field may have put a separator behind the cursor already: typing one steps over it instead of
        // doubling it, so a path typed in full reads as typed.
        QLineEdit *edit = lineEdit();
        const QString sep = QString(QDir::separator());
        if (key->text() == sep && !edit->hasSelectedText() &&
            edit->cursorPosition() == edit->text().size() - 1 && edit->text().endsWith(sep)) {
            edit->setCursorPosition(edit->text().size());
            return true;
        }
    }
    return LabeledEdit::eventFilter(watched, event);
}

void DirectoryEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (!takeDrag(event))
        event->ignore();
}

void DirectoryEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!takeDrag(event))
        event->ignore();
}

void DirectoryEdit::dragLeaveEvent(QDragLeaveEvent *event)
{
    takeDrag(event);
}

void DirectoryEdit::dropEvent(QDropEvent *event)
{
    if (!takeDrag(event))
        event->ignore();
}

// A file manager's drag carries places, which a plain line edit would paste as "file:///..." text into the
// path where the pointer is. A folder replaces the text instead, as a chosen one does; other places are
// refused. A drag of text is left to the field: that is editing.
bool DirectoryEdit::takeDrag(QEvent *event)
{
    if (event->type() == QEvent::DragLeave)
        m_dragged.clear();
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
        event->type() != QEvent::Drop)
        return false;
    auto *drag = static_cast<QDropEvent *>(event);
    if (!drag->mimeData()->hasUrls())
        return false;
    // On X11 each look at the places asks the drag's source again, and now and then no answer comes: the
    // places are then those that the drag showed on its way in.
    const QList<QUrl> urls = drag->mimeData()->urls();
    const bool dropped = event->type() == QEvent::Drop;
    const QString folder =
        urls.isEmpty() && event->type() != QEvent::DragEnter ? m_dragged : droppedFolder(urls);
    m_dragged = dropped ? QString() : folder;
    if (folder.isEmpty()) {
        drag->ignore();
        return true;
    }
    // Nothing is moved or copied: the field only takes the folder's name.
    const Qt::DropActions possible = drag->possibleActions();
    drag->setDropAction(possible & Qt::CopyAction   ? Qt::CopyAction
                        : possible & Qt::LinkAction ? Qt::LinkAction
                                                    : drag->proposedAction());
    drag->accept();
    if (dropped && folder != text())
        setText(folder);
    return true;
}

void DirectoryEdit::browse()
{
    const QString start = startFolder(text());
    const QString chosen = m_dialog ? m_dialog(this, m_prompt, start, m_allowNewFolder)
                                    : ::FolderDialog::choose(this, m_prompt, start, m_allowNewFolder);
    if (!chosen.isEmpty() && chosen != text())
        setText(chosen);
}

QString DirectoryEdit::startFolder(const QString &text)
{
    if (text.isEmpty())
        return folders::currentFolder();
    QString path = QDir::cleanPath(folders::absolutePath(expandHomeDir(text, QDir::homePath())));
    // A folder that no longer exists, or one on a share that does not answer: start at the nearest one above
    // it that does.
    while (!folders::answersAsFolder(path)) {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0 || path == QLatin1String("/"))
            return folders::currentFolder();
        path = slash == 0 ? QStringLiteral("/") : path.left(slash);
    }
    return path;
}
