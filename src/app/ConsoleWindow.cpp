#include "ConsoleWindow.h"

#include "DesignFont.h"
#include "MyTools/PathBytes.h"
#include "common/Companions.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Enough for a copier's summary; older lines scroll away so that a chatty program cannot fill the memory.
constexpr int kMaxLines = 10000;
constexpr int kFontPixels = 12;
constexpr int kGap = 8;         // between the console window and the main window
constexpr int kMinHeight = 120; // a window shorter than this is no use
} // namespace

ConsoleWindow::ConsoleWindow(const QString &caption, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ConsoleWindow"));
    setWindowTitle(caption);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The user may be typing in the main window while a program runs; its window must not take the keys.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("ConsoleText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setMaximumBlockCount(kMaxLines);
    m_text->setFont(fixedWidthFont(kFontPixels));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    const QFontMetrics metrics(m_text->font());
    const int frame = 2 * m_text->frameWidth() + 2 * static_cast<int>(m_text->document()->documentMargin());
    resize(metrics.horizontalAdvance(QString(Columns, QLatin1Char('0'))) + frame +
               m_text->verticalScrollBar()->sizeHint().width(),
           Rows * metrics.lineSpacing() + frame + m_text->horizontalScrollBar()->sizeHint().height());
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

QString ConsoleWindow::captionFor(const QString &program, const QStringList &arguments)
{
    const auto fileName = [](const QString &path) {
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    };
    QString name = fileName(program);
    QStringList args = arguments;
    const bool viaCommandProcessor = name == QLatin1String(companion::CommandProcessorFile) &&
                                     args.size() >= 2 &&
                                     args.first().compare(QLatin1String("/c"), Qt::CaseInsensitive) == 0;
    if (viaCommandProcessor) {
        name = fileName(args.at(1));
        args = args.mid(2);
    }
    // A name that is not UTF-8 is shown escaped, as in the run log.
    return shownText(args.isEmpty() ? name : name + QStringLiteral(" – ") + args.first());
}

QRect ConsoleWindow::placement(const QRect &screen, const QRect &mainWindow, const QRect &keepVisible,
                               const QSize &size)
{
    const auto clampedY = [&](int y) {
        return qBound(screen.top(), y, qMax(screen.top(), screen.bottom() - size.height() + 1));
    };
    const auto clampedX = [&](int x) {
        return qBound(screen.left(), x, qMax(screen.left(), screen.right() - size.width() + 1));
    };
    const QRect candidates[] = {
        QRect(QPoint(mainWindow.right() + 1 + kGap, clampedY(mainWindow.top())), size),
        QRect(QPoint(mainWindow.left() - kGap - size.width(), clampedY(mainWindow.top())), size),
        QRect(QPoint(clampedX(mainWindow.left()), mainWindow.bottom() + 1 + kGap), size),
        QRect(QPoint(clampedX(mainWindow.left()), mainWindow.top() - kGap - size.height()), size),
    };
    for (const QRect &candidate : candidates) {
        if (screen.contains(candidate))
            return candidate;
    }
    // No room beside the main window: it may cover part of it, but never its buttons, and as little of it
    // as a screen edge allows.
    const int width = qMin(size.width(), screen.width());
    const int leftOverlap = qMax(0, qMin(screen.left() + width, mainWindow.right() + 1) - mainWindow.left());
    const int rightOverlap =
        qMax(0, mainWindow.right() + 1 - qMax(screen.right() + 1 - width, mainWindow.left()));
    const int left = rightOverlap < leftOverlap ? screen.right() + 1 - width : screen.left();
    const int above = keepVisible.top() - kGap - screen.top();
    const int belowTop = keepVisible.bottom() + 1 + kGap;
    const int below = screen.bottom() + 1 - belowTop;
    if (above >= kMinHeight || above >= below)
        return QRect(left, screen.top(), width, qMin(size.height(), qMax(above, 0)));
    return QRect(left, belowTop, width, qMin(size.height(), below));
}
