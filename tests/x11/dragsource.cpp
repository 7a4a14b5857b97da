// A drag source as a file manager is one: pressed, it drags the places named on its command line (as
// text/uri-list, with the URLs as text too) and offers to copy, move or link them. It says on standard output
// each action the target takes while the drag goes on ("aktion N") and the one it ends with ("ergebnis N").
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <cstdio>

namespace {

class DragSource : public QLabel {
public:
    explicit DragSource(QList<QUrl> urls) : QLabel(QStringLiteral("Ziehquelle")), m_urls(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(m_urls);
        drag->setMimeData(mime);
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) { say("aktion", action); });
        say("ergebnis", drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
    }

private:
    static void say(const char *what, Qt::DropAction action)
    {
        std::printf("%s %d\n", what, static_cast<int>(action));
        std::fflush(stdout);
    }

    QList<QUrl> m_urls;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    DragSource source(std::move(urls));
    source.setWindowTitle(QStringLiteral("Ziehquelle"));
    source.resize(160, 80);
    source.show();
    return app.exec();
}
