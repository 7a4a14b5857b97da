#include "LabeledEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

LabeledEdit::LabeledEdit(const QString &caption, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(caption, this)), m_edit(new QLineEdit(this))
{
    m_label->setObjectName(QStringLiteral("label"));
    m_edit->setObjectName(QStringLiteral("edit"));
    setFocusProxy(m_edit);
    // The caption keeps its enabled look while the field is disabled.
    QPalette pal = m_label->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text})
        pal.setColor(QPalette::Disabled, role, pal.color(QPalette::Active, role));
    m_label->setPalette(pal);
    connect(m_edit, &QLineEdit::textChanged, this, &LabeledEdit::textChanged);
}

QString LabeledEdit::text() const
{
    return m_edit->text();
}

void LabeledEdit::setText(const QString &text)
{
    const QString old = m_edit->text();
    if (text == old)
        return;
    // A handler that appends to what the user is typing must not throw the cursor to the end. The field
    // that keys go to is its window's focus widget; hasFocus() would also ask whether Qt counts the window
    // as active, which it may not while the window system sends it keys.
    const bool keepCursor = m_edit->window()->focusWidget() == m_edit && text.startsWith(old);
    const int cursor = m_edit->cursorPosition();
    m_edit->setText(text);
    if (keepCursor)
        m_edit->setCursorPosition(cursor);
}

void LabeledEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = event->size().width();
    m_label->setGeometry(0, 0, w, LabelHeight);
    layoutField(QRect(0, LabelHeight + 1, w, event->size().height() - LabelHeight - 1));
}

void LabeledEdit::layoutField(const QRect &area)
{
    m_edit->setGeometry(area);
}
