#include "RadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 0, 2);
    layout->setSpacing(2);
    for (const QString &text : items) {
        auto *button = new QRadioButton(text, this);
        button->setObjectName(QStringLiteral("item%1").arg(m_buttons.size()));
        // Radio buttons with one parent are exclusive among themselves, and all of them may still be
        // unchecked.
        button->setAutoExclusive(true);
        connect(button, &QRadioButton::toggled, this, &RadioGroup::sync);
        layout->addWidget(button);
        m_buttons << button;
    }
    layout->addStretch();
    sync();
}

int RadioGroup::itemIndex() const
{
    const auto it = std::find_if(m_buttons.begin(), m_buttons.end(), [](auto *b) { return b->isChecked(); });
    return it == m_buttons.end() ? -1 : static_cast<int>(it - m_buttons.begin());
}

void RadioGroup::setItemIndex(int index)
{
    index = std::clamp(index, -1, count() - 1);
    if (index == m_index)
        return;
    if (index >= 0) {
        m_buttons[index]->setChecked(true);
    } else {
        // An auto-exclusive button refuses to be unchecked while it is the checked one.
        for (auto *button : m_buttons) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
    sync();
}

void RadioGroup::sync()
{
    const int index = itemIndex();
    // Tab enters the group at the selected item (the first when none is), and the next Tab leaves it: a
    // keyboard user who lands on another item and presses Space would change the backup's kind unawares.
    // The arrow keys move the selection among the items.
    for (int i = 0; i < count(); ++i)
        m_buttons[i]->setFocusPolicy(i == std::max(index, 0) ? Qt::StrongFocus : Qt::ClickFocus);
    if (index == m_index)
        return;
    m_index = index;
    emit itemIndexChanged(index);
}
