/*
 * Builds a modal folder tree rooted at "/" in a QStandardItemModel. Each item carries its path,
 * whether it has been listed and whether its listing is still awaited. Folders are listed lazily:
 * an item starts with a placeholder child, and fill lists it when the tree expands it or when
 * selectFolder walks through it. A listing that does not answer within kAnswerWait is parked in
 * m_waiting, and a timer collects its answer later, so a stalled share does not hold up the
 * dialog. The label under the tree and the OK button follow the current item, and choose runs the
 * dialog and returns its selection.
 */
#include "FolderDialog.h"

#include "MyTools/Folders.h"
#include "MyTools/PathBytes.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// PathRole holds the folder's full path as the dialog answers it, and FilledRole holds whether
// fill has already asked for its listing.
constexpr int PathRole = Qt::UserRole;
constexpr int FilledRole = Qt::UserRole + 1;
constexpr int WaitingRole = Qt::UserRole + 2; // its folder has not yet answered the listing

// Joins without doubling the slash: childPath("/", "home") gives "/home", and childPath("/home",
// "a") gives "/home/a".
QString childPath(const QString &dir, const QString &name)
{
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

} // namespace

FolderDialog::FolderDialog(QWidget *parent, const QString &prompt, const QString &start, bool allowNewFolder)
    : QDialog(parent), m_model(new QStandardItemModel(this)), m_view(new QTreeView(this)),
      m_path(new QLabel(this)), m_lateAnswers(new QTimer(this))
{
    // The timer runs only while m_waiting holds listings: fill starts it, and takeLateAnswers
    // stops it once the last one has come in.
    m_lateAnswers->setInterval(100);
    connect(m_lateAnswers, &QTimer::timeout, this, &FolderDialog::takeLateAnswers);
    setWindowTitle(prompt);
    resize(460, 420);
    m_view->setModel(m_model);
    m_view->setHeaderHidden(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns size to their longest name instead of stretching to the view width, so a long or
    // deep name widens the column rather than being cut to fit.
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->header()->setStretchLastSection(false);
    // Expanding an item is what lists it; fill returns at once for an item already filled, so
    // expanding it again does not ask the folder again.
    connect(m_view, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { fill(m_model->itemFromIndex(index)); });
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    if (allowNewFolder) {
        m_newFolder = buttons->addButton(QStringLiteral("Neuer Ordner"), QDialogButtonBox::ActionRole);
        connect(m_newFolder, &QPushButton::clicked, this, &FolderDialog::newFolder);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addWidget(m_path);
    layout->addWidget(buttons);

    // The root is the only top-level row, so selectFolder can begin every walk at item 0.
    m_model->appendRow(itemFor(QStringLiteral("/"), QStringLiteral("/")));
    // OK is enabled only while the current item carries a path; an item without one, such as a
    // placeholder, leaves it disabled.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, ok] {
        showSelection();
        ok->setEnabled(!selectedFolder().isEmpty());
    });
    // An empty start opens at the root; any other start is made absolute first, because the walk
    // splits it into parts from the root.
    selectFolder(start.isEmpty() ? QStringLiteral("/") : folders::absolutePath(start));
    m_view->setFocus();
}

QStandardItem *FolderDialog::itemFor(const QString &name, const QString &path) const
{
    auto *item = new QStandardItem(shownText(name));
    item->setData(path, PathRole);
    item->setData(false, FilledRole);
    item->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    // A placeholder gives the folder its expander until it is opened and filled.
    item->appendRow(new QStandardItem);
    return item;
}

bool FolderDialog::fill(QStandardItem *item)
{
    // A missing item counts as unlisted; an item asked before answers true unless its listing is
    // still awaited.
    if (item == nullptr || item->data(FilledRole).toBool())
        return item != nullptr && !item->data(WaitingRole).toBool();
    // Marked filled before asking, so an expand during the wait does not start a second listing.
    item->setData(true, FilledRole);
    const QString dir = item->data(PathRole).toString();
    auto names = AnswerAside<QStringList>::ask(
        [dir] { return folders::folderNames(dir, folders::LinksToFolders::Counted); });
    // waitFor gives up after kAnswerWait; an answer in time replaces the placeholder with the
    // sorted names.
    if (std::optional<QStringList> answered = names->waitFor(kAnswerWait)) {
        showFolders(item, std::move(*answered));
        return true;
    }
    // A share that stopped answering: the dialog stays usable, and says so where the names would be.
    item->setData(true, WaitingRole);
    item->removeRows(0, item->rowCount());
    auto *note = new QStandardItem(QStringLiteral("(antwortet nicht)"));
    note->setFlags(Qt::NoItemFlags);
    item->appendRow(note);
    // The persistent index follows the item through row changes and turns invalid if the item is
    // removed, which takeLateAnswers checks before using it.
    m_waiting.push_back({QPersistentModelIndex(item->index()), std::move(names)});
    m_lateAnswers->start();
    return false;
}

void FolderDialog::takeLateAnswers()
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        // A listing that has not answered yet stays for the next tick.
        std::optional<QStringList> names = it->names->now();
        if (!names) {
            ++it;
            continue;
        }
        if (it->index.isValid()) { // the item is still there
            QStandardItem *item = m_model->itemFromIndex(it->index);
            item->setData(false, WaitingRole);
            showFolders(item, std::move(*names));
        }
        // Erased once answered, whether or not its item still exists, so each late listing is
        // shown at most once.
        it = m_waiting.erase(it);
    }
    if (m_waiting.empty())
        m_lateAnswers->stop();
}

void FolderDialog::showFolders(QStandardItem *item, QStringList names)
{
    const QString dir = item->data(PathRole).toString();
    item->removeRows(0, item->rowCount());
    // Names sort case-insensitively, and names that differ only in case sort by code unit, so "b",
    // "a", "B" become "a", "B", "b".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    for (const QString &name : std::as_const(names)) {
        // Hidden folders are left out, as file dialogs do, unless the way to the start folder leads through
        // one.
        if (!name.startsWith(u'.'))
            item->appendRow(itemFor(name, childPath(dir, name)));
    }
}

QString FolderDialog::selectedFolder() const
{
    const QStandardItem *item = m_model->itemFromIndex(m_view->currentIndex());
    return item ? item->data(PathRole).toString() : QString();
}

void FolderDialog::selectFolder(const QString &path)
{
    QStandardItem *item = m_model->item(0);
    // cleanPath collapses doubled slashes and "." parts, and SkipEmptyParts drops the empty part
    // before the leading slash: "/home//a/" gives "home", "a".
    const QStringList parts = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // A folder that does not answer ends the walk there, and the deepest item reached is
        // selected.
        if (!fill(item))
            break;
        QStandardItem *next = nullptr;
        for (int row = 0; row < item->rowCount() && !next; ++row) {
            if (item->child(row)->data(PathRole).toString() ==
                childPath(item->data(PathRole).toString(), part))
                next = item->child(row);
        }
        const QString nextPath = childPath(item->data(PathRole).toString(), part);
        // A part missing from the listing, such as a hidden folder, is still added when it answers
        // as a folder; this is how the way to a hidden start folder stays reachable.
        if (!next && folders::answersAsFolder(nextPath)) {
            next = itemFor(part, nextPath);
            item->appendRow(next);
        }
        if (!next)
            break;
        m_view->expand(item->index());
        item = next;
    }
    m_view->setCurrentIndex(item->index());
    m_view->scrollTo(item->index(), QAbstractItemView::PositionAtCenter);
}

void FolderDialog::showSelection()
{
    m_path->setText(shownText(selectedFolder()));
}

void FolderDialog::newFolder()
{
    QStandardItem *parent = m_model->itemFromIndex(m_view->currentIndex());
    if (parent == nullptr)
        return;
    // A folder that does not answer its listing would not answer the making of a folder either.
    if (!fill(parent)) {
        QMessageBox::warning(
            this, windowTitle(),
            shownText(QStringLiteral("Ordner %1 antwortet nicht.").arg(parent->data(PathRole).toString())));
        return;
    }
    const QString name = QInputDialog::getText(this, QStringLiteral("Neuer Ordner"),
                                               QStringLiteral("Name des neuen Ordners:"));
    // QInputDialog::getText returns an empty string when cancelled, so a cancel and an empty name
    // both end here without a message.
    if (name.isEmpty())
        return;
    // A name with a slash, or "." or "..", would not make a new folder directly below the parent.
    if (name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String("..")) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Ungültiger Ordnername: %1").arg(name));
        return;
    }
    const QString path = childPath(parent->data(PathRole).toString(), name);
    if (const Result<> made = folders::makeFolder(path); !made) {
        QMessageBox::warning(
            this, windowTitle(),
            shownText(QStringLiteral("Ordner %1 kann nicht angelegt werden: %2").arg(path, made.reason())));
        return;
    }
    // Cleared so that fill lists the parent again and the new folder appears among its children.
    parent->setData(false, FilledRole);
    fill(parent);
    // Selecting by path also adds the new folder when the listing leaves it out because its name
    // starts with a dot.
    selectFolder(path);
}

QString FolderDialog::choose(QWidget *parent, const QString &prompt, const QString &start,
                             bool allowNewFolder)
{
    FolderDialog dialog(parent, prompt, start, allowNewFolder);
    // Any result but Accepted, including closing the window, answers an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFolder();
}
