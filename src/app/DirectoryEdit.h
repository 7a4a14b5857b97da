// A labelled edit for a folder: an 18-pixel folder button at the field's right end, and F4 in the field, open
// a folder dialog with the field's prompt; a chosen folder, or one dropped from a file manager, replaces the
// text.
#pragma once

#include "LabeledEdit.h"

#include <functional>

class QToolButton;

class DirectoryEdit : public LabeledEdit {
    Q_OBJECT

public:
    // Asks for a folder: parent, prompt, folder to start in, whether new folders may be created there.
    // Returns the chosen folder, or an empty string when the user cancelled.
    using FolderDialog = std::function<QString(QWidget *parent, const QString &prompt, const QString &start,
                                               bool allowNewFolder)>;

    DirectoryEdit(const QString &caption, const QString &prompt, bool allowNewFolder,
                  QWidget *parent = nullptr);

    QString prompt() const { return m_prompt; }
    bool allowNewFolder() const { return m_allowNewFolder; }
    QToolButton *button() const { return m_button; }

    // Replaces the dialog of this field (tests answer it); an empty function restores FolderDialog.
    void setFolderDialog(FolderDialog dialog) { m_dialog = std::move(dialog); }

    // Opens the dialog as the button and F4 do; a chosen folder that differs from the text replaces it.
    void browse();

    // Where the dialog starts: the nearest existing folder of the text that answers within kAnswerWait, else
    // the current directory.
    static QString startFolder(const QString &text);

protected:
    void layoutField(const QRect &area) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool takeDrag(QEvent *event);

    QString m_prompt;
    bool m_allowNewFolder;
    QToolButton *m_button;
    FolderDialog m_dialog;
    QString m_dragged; // the folder of the drag over the field, until it leaves or drops
};
