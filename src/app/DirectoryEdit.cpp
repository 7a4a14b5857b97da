#include "DirectoryEdit.h"

#include "FolderDialog.h"
#include "MyTools/Folders.h"
#include "settings/PathRules.h"

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace {
constexpr int ButtonWidth = 18;
}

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
}

void DirectoryEdit::layoutField(const QRect &area)
{
    lineEdit()->setGeometry(area.adjusted(0, 0, -ButtonWidth, 0));
    m_button->setGeometry(area.right() - ButtonWidth + 1, area.top(), ButtonWidth, area.height());
}

bool DirectoryEdit::eventFilter(QObject *watched, QEvent *event)
{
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
    // A folder that no longer exists: start at the nearest one above it that does.
    while (!folders::isFolder(path)) {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0 || path == QLatin1String("/"))
            return folders::currentFolder();
        path = slash == 0 ? QStringLiteral("/") : path.left(slash);
    }
    return path;
}
