// The help window's text area: the help text in the designed font, word-wrapped and kept clear of the buttons
// that lie over its lower right corner, or a log in a fixed-width font with its columns intact.
#pragma once

#include <QStringList>
#include <QTextEdit>

class HelpMemo : public QTextEdit {
    Q_OBJECT

public:
    explicit HelpMemo(QWidget *parent = nullptr);

    // The part of this widget that other controls cover (its coordinates); text keeps out of it.
    void setCovered(const QRect &area);

    // Text lines in the designed font, wrapped at word boundaries; lines beside the covered part wrap
    // before it.
    void showText(const QStringList &lines);
    // Log lines in a fixed-width font as large as lets the longest line fit (within limits), not wrapped;
    // the end can be scrolled up clear of the covered part.
    void showLog(const QStringList &lines);
    bool showsLog() const { return m_log; }

    // The largest pixel size from maxPixels down to minPixels at which width holds the longest line in a
    // fixed-width font; minPixels when none does.
    static int fittingLogPixels(const QStringList &lines, int width, int minPixels, int maxPixels);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void show(const QStringList &lines);
    void keepClearOfCovered();
    int textWidth() const;

    QRect m_covered;
    bool m_log = false;
};
