// An integer field with up and down buttons (step 1) and a caption label at its left, centred vertically.
// The value never goes below 0; there is no upper bound.
#pragma once

#include <QWidget>

class QLabel;
class QSpinBox;

class SpinEdit : public QWidget {
    Q_OBJECT

public:
    SpinEdit(const QString &caption, QWidget *parent = nullptr);

    // The field's number; an empty or non-integer text reads as 0, never less than 0.
    int value() const;
    // Sets the number, a negative one raised to 0.
    void setValue(int value);

    QLabel *label() const { return m_label; }
    QSpinBox *spinBox() const { return m_box; }
    void setBoxWidth(int width);

signals:
    void valueChanged(int value);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutParts();

    QLabel *m_label;
    QSpinBox *m_box;
    int m_boxWidth = 50;
};
