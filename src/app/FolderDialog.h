// The folder dialog of the folder fields. Qt's own file dialog knows a name only as Qt decodes it and leaves
// out a folder whose name is not UTF-8; this one lists folders by their bytes (MyTools/Folders), shows such a
// name with its bytes escaped ("K\xe4se") and answers the chosen folder byte for byte.
#pragma once

#include "MyTools/AnswerAside.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QStringList>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QTreeView;

class FolderDialog : public QDialog {
    Q_OBJECT

public:
    // Opens at start (a folder; the root when it is empty); a "Neuer Ordner" button only when allowNewFolder.
    FolderDialog(QWidget *parent, const QString &prompt, const QString &start, bool allowNewFolder);

    // The chosen folder, as its bytes read (MyTools/PathBytes); empty while none is selected.
    QString selectedFolder() const;
    // Opens the tree down to path and selects the deepest folder of it that exists.
    void selectFolder(const QString &path);

    QTreeView *view() const { return m_view; }
    QPushButton *newFolderButton() const { return m_newFolder; }

    // Asks; the chosen folder, or an empty string when the user cancelled.
    static QString choose(QWidget *parent, const QString &prompt, const QString &start, bool allowNewFolder);

private:
    QStandardItem *itemFor(const QString &name, const QString &path) const;
    // Lists the folder's folders below its item once; false while the folder has not answered (the names
    // follow when it does).
    bool fill(QStandardItem *item);
    void showFolders(QStandardItem *item, QStringList names);
    void takeLateAnswers();
    void showSelection();
    void newFolder();

    QStandardItemModel *m_model;
    QTreeView *m_view;
    QLabel *m_path;
    QPushButton *m_newFolder = nullptr;
    // Listings of folders that did not answer in time, and the timer that looks for their answers.
    struct Waiting {
        QPersistentModelIndex index;
        std::shared_ptr<AnswerAside<QStringList>> names;
    };
    std::vector<Waiting> m_waiting;
    QTimer *m_lateAnswers;
};
