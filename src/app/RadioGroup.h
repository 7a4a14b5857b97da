// A captioned group of radio items in one column; the selected item is an index, -1 when none is selected.
#pragma once

#include <QGroupBox>
#include <QList>

class QRadioButton;

class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int count() const { return static_cast<int>(m_buttons.size()); }
    // The selected item, -1 when none is.
    int itemIndex() const;
    // Selects the item, clamped to -1 .. count()-1 (-1 selects none); emits itemIndexChanged when it changes.
    void setItemIndex(int index);
    QRadioButton *item(int index) const { return m_buttons.value(index); }

signals:
    // A different item is selected, by a click or by setItemIndex.
    void itemIndexChanged(int index);

private:
    void sync();

    QList<QRadioButton *> m_buttons;
    int m_index = -1;
};
