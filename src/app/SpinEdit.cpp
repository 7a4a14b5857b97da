#include "SpinEdit.h"

#include <QEvent>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>
#include <limits>

SpinEdit::SpinEdit(const QString &caption, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(caption, this)), m_box(new QSpinBox(this))
{
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_box->setObjectName(QStringLiteral("spin"));
    m_box->setRange(0, std::numeric_limits<int>::max());
    m_box->setSingleStep(1);
    m_box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    m_box->installEventFilter(this);
    setFocusProxy(m_box);
    connect(m_box, &QSpinBox::valueChanged, this, &SpinEdit::valueChanged);
}

int SpinEdit::value() const
{
    bool ok = false;
    const int v = m_box->cleanText().trimmed().toInt(&ok);
    return ok ? std::max(v, 0) : 0;
}

void SpinEdit::setValue(int value)
{
    // QSpinBox rewrites its text even when the number stays, so an empty field shows 0 again.
    m_box->setValue(std::max(value, 0));
}

void SpinEdit::setBoxWidth(int width)
{
    m_boxWidth = width;
    layoutParts();
}

void SpinEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void SpinEdit::layoutParts()
{
    const int boxWidth = std::min(m_boxWidth, width());
    m_label->setGeometry(0, 0, width() - boxWidth, height());
    m_box->setGeometry(width() - boxWidth, 0, boxWidth, height());
}

bool SpinEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field settles what it reads as: an empty or broken text becomes 0.
    if (watched == m_box && event->type() == QEvent::FocusOut)
        setValue(value());
    return QWidget::eventFilter(watched, event);
}
