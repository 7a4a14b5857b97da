#include "HelpMemo.h"

#include "DesignFont.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>

namespace {

constexpr int kCoveredGap = 4; // free pixels between text and the covered part
constexpr int kMinLogPixels = 9;
constexpr int kMaxLogPixels = 12;
// A paragraph whose margin changes is laid out anew and may grow into the covered part or out of it; a
// few passes settle every text.
constexpr int kFitPasses = 4;

} // namespace

HelpMemo::HelpMemo(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(designFont(QStringLiteral("Tahoma"), 13));
}

void HelpMemo::setCovered(const QRect &area)
{
    m_covered = area;
    keepClearOfCovered();
}

void HelpMemo::showText(const QStringList &lines)
{
    m_log = false;
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(designFont(QStringLiteral("Tahoma"), 13));
    show(lines);
}

void HelpMemo::showLog(const QStringList &lines)
{
    m_log = true;
    setLineWrapMode(QTextEdit::NoWrap);
    setFont(fixedWidthFont(fittingLogPixels(lines, textWidth(), kMinLogPixels, kMaxLogPixels)));
    show(lines);
}

void HelpMemo::show(const QStringList &lines)
{
    // A memo without lines is empty; joining keeps a last empty line as a final line end.
    setPlainText(lines.join(QLatin1Char('\n')));
    keepClearOfCovered();
}

int HelpMemo::fittingLogPixels(const QStringList &lines, int width, int minPixels, int maxPixels)
{
    for (int pixels = maxPixels; pixels > minPixels; --pixels) {
        const QFontMetrics metrics(fixedWidthFont(pixels));
        bool fits = true;
        for (const QString &line : lines)
            fits = fits && metrics.horizontalAdvance(line) <= width;
        if (fits)
            return pixels;
    }
    return minPixels;
}

int HelpMemo::textWidth() const
{
    return contentsRect().width() - 2 * static_cast<int>(document()->documentMargin());
}

void HelpMemo::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    keepClearOfCovered();
}

void HelpMemo::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    keepClearOfCovered();
}

void HelpMemo::keyPressEvent(QKeyEvent *event)
{
    QTextEdit::keyPressEvent(event);
    // Keys that reach the log's end bring its last lines above the covered part, not just into view.
    if (m_log && textCursor().atEnd())
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void HelpMemo::keepClearOfCovered()
{
    QTextDocument *doc = document();
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    const QRect covered = m_covered.translated(-viewport()->pos());
    if (m_log || covered.isEmpty()) {
        // A log is not wrapped: instead its last lines can be scrolled up above the covered part.
        root.setBottomMargin(m_log && !covered.isEmpty() ? viewport()->height() - covered.top() : 0);
        doc->rootFrame()->setFrameFormat(root);
        return;
    }
    root.setBottomMargin(0);
    doc->rootFrame()->setFrameFormat(root);
    if (!isVisible())
        return; // laid out for its real width once shown
    const qreal margin = qMax(0, viewport()->width() - covered.left() + kCoveredGap);
    for (int pass = 0; pass < kFitPasses; ++pass) {
        bool changed = false;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QRectF box = doc->documentLayout()->blockBoundingRect(block);
            const bool beside = box.bottom() > covered.top() && box.top() < covered.bottom();
            const qreal wanted = beside ? margin : 0;
            if (block.blockFormat().rightMargin() == wanted)
                continue;
            QTextBlockFormat format = block.blockFormat();
            format.setRightMargin(wanted);
            QTextCursor(block).setBlockFormat(format);
            changed = true;
        }
        if (!changed)
            break;
    }
}
