#include "ConsoleWindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
// Enough for a copier's summary; older lines scroll away so that a chatty program cannot fill the memory.
constexpr int kMaxLines = 10000;
} // namespace

ConsoleWindow::ConsoleWindow(const QString &caption, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ConsoleWindow"));
    setWindowTitle(caption);
    setAttribute(Qt::WA_QuitOnClose, false);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("ConsoleText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setMaximumBlockCount(kMaxLines);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    resize(640, 320);
}

void ConsoleWindow::appendLine(const QString &line)
{
    m_text->appendPlainText(line);
}

QStringList ConsoleWindow::lines() const
{
    return m_text->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    m_closeRequested = true;
    event->accept();
    emit closedByUser();
}
