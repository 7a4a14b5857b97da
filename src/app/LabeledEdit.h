// A one-line text field with a caption label drawn above it: the window's labelled edit, and the base of the
// directory edit.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

class LabeledEdit : public QWidget {
    Q_OBJECT

public:
    LabeledEdit(const QString &caption, QWidget *parent = nullptr);

    QString text() const;
    // Replaces the text; emits textChanged exactly when the text differs, as typing does.
    void setText(const QString &text);

    QLabel *label() const { return m_label; }
    QLineEdit *lineEdit() const { return m_edit; }

    // Height of the caption label; the field takes the rest, 1 pixel below it.
    static constexpr int LabelHeight = 14;

signals:
    // Every change of the text: typing, assignment, the folder dialog.
    void textChanged(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The field's area (below the label); subclasses may place more inside it.
    virtual void layoutField(const QRect &area);

private:
    QLabel *m_label;
    QLineEdit *m_edit;
};
