#include "SpinEdit.h"

#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <algorithm>
#include <limits>

namespace {

// A box that takes a minus sign as typed: "-7" is a number below 0 and so becomes 0 when the field is left,
// where a plain box with lower bound 0 would drop the sign and keep 7.
class NonNegativeSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        static const QRegularExpression negative(QStringLiteral("^\\s*-\\d*\\s*$"));
        if (negative.match(input).hasMatch())
            return QValidator::Intermediate;
        return QSpinBox::validate(input, pos);
    }
};

} // namespace

SpinEdit::SpinEdit(const QString &caption, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(caption, this)), m_box(new NonNegativeSpinBox(this))
{
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_box->setObjectName(QStringLiteral("spin"));
    m_box->setRange(0, std::numeric_limits<int>::max());
    m_box->setSingleStep(1);
    // A text that is no number in range becomes the nearest one, 0, when the field is left.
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
