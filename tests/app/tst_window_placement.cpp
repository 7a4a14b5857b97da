// The main window at its remembered place, on a laptop's screen of 1366x768 with a monitor to its right: the
// place may be one the screens there are now do not show (the monitor unplugged since, the designed place too
// low for the laptop), also after the box that the first start shows before the window.
#include "app/MessageBoxes.h"
#include "app/OnScreen.h"
#include "app/TForm2.h"
#include "app/THelp_Form.h"
#include "common/FakeServices.h"
#include "common/TestFolders.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Real boxes, owned by the window as the program's are, each accepted as soon as it shows.
class AcceptedBoxes : public MessageBoxes {
public:
    void showMessage(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Sicherung"), text, QMessageBox::Ok, parent);
        QTimer::singleShot(0, &box, &QDialog::accept);
        box.exec();
        ++shown;
    }
    void showError(QWidget *parent, const QString &text) override { showMessage(parent, text); }

    int shown = 0;
};

// A profile whose settings file remembers the window's place, with fake services and real boxes.
struct Profile {
    Profile(const QPoint &place, bool firstStart)
    {
        env.folders = testfolders::portable(dir.path());
        env.settingsFile = dir.filePath(QStringLiteral("sicherung.ini"));
        env.services = fakes.services();
        env.messages = &boxes;
        QFile settings(env.settingsFile);
        written = settings.open(QIODevice::WriteOnly) &&
                  settings.write(QStringLiteral("[Zip]\nTop=%1\nLeft=%2\nChkReg=%3\n")
                                     .arg(place.y())
                                     .arg(place.x())
                                     .arg(firstStart ? 0 : 1)
                                     .toUtf8()) > 0;
    }

    QTemporaryDir dir;
    FakeServices fakes;
    AcceptedBoxes boxes;
    Form2Environment env;
    bool written = false;
};

QByteArray described(const QRect &frame)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .toUtf8();
}

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void keptOnScreen_data();
    void keptOnScreen();
    void rememberedPlace_data();
    void rememberedPlace();
    void helpWindowOnTheScreen_data();
    void helpWindowOnTheScreen();
};

void TestWindowPlacement::keptOnScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("place");
    const QSize size(426, 629);
    QTest::newRow("inside") << QRect(QPoint(300, 100), size) << QPoint(300, 100);
    QTest::newRow("in a corner") << QRect(QPoint(940, 139), size) << QPoint(940, 139);
    QTest::newRow("below the bottom") << QRect(QPoint(300, 200), size) << QPoint(300, 139);
    QTest::newRow("right of the edge") << QRect(QPoint(1200, 100), size) << QPoint(940, 100);
    QTest::newRow("above and left") << QRect(QPoint(-80, -50), size) << QPoint(0, 0);
    QTest::newRow("far away") << QRect(QPoint(5000, 3000), size) << QPoint(940, 139);
    QTest::newRow("higher than the screen: its top")
        << QRect(QPoint(300, 50), QSize(426, 900)) << QPoint(300, 0);
    QTest::newRow("wider than the screen: its left")
        << QRect(QPoint(-20, 50), QSize(1500, 600)) << QPoint(0, 50);
}

void TestWindowPlacement::keptOnScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, place);
    QCOMPARE(::keptOnScreen(QRect(0, 0, 1366, 768), frame), place);
    // the same on a screen that does not begin at 0,0
    QCOMPARE(::keptOnScreen(QRect(1366, 0, 1366, 768), frame.translated(1366, 0)), place + QPoint(1366, 0));
}

void TestWindowPlacement::rememberedPlace_data()
{
    QTest::addColumn<QPoint>("remembered");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("firstStart"); // the settings do not yet say that the policy box was shown
    QTest::newRow("fits the laptop") << QPoint(300, 100) << true << false;
    QTest::newRow("the designed place, too low for the laptop") << QPoint(300, 200) << false << false;
    QTest::newRow("the same after the first start's box") << QPoint(300, 200) << false << true;
    QTest::newRow("on the monitor, where it fits") << QPoint(2000, 200) << true << false;
    QTest::newRow("on a monitor gone since") << QPoint(3600, 300) << false << false;
    QTest::newRow("above the screen") << QPoint(300, -50) << false << false;
}

// The window keeps a place where all of it can be seen, and otherwise takes one on a screen, which it keeps
// the next time.
void TestWindowPlacement::rememberedPlace()
{
    QFETCH(QPoint, remembered);
    QFETCH(bool, kept);
    QFETCH(bool, firstStart);
    Profile profile(remembered, firstStart);
    QVERIFY(profile.written);

    QPoint place;
    for (int opening = 0; opening < 2; ++opening) {
        TForm2 form(profile.env);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect frame = form.frameGeometry();
        QVERIFY2(form.screen()->availableGeometry().contains(frame), described(frame).constData());
        if (opening == 0) {
            place = form.pos();
            QCOMPARE(place == remembered, kept);
        } else {
            QCOMPARE(form.pos(), place); // no step further each time
        }
        form.close();
    }
    QCOMPARE(profile.boxes.shown, firstStart ? 1 : 0);
}

void TestWindowPlacement::helpWindowOnTheScreen_data()
{
    QTest::addColumn<QPoint>("mainPlace");
    QTest::newRow("main window in the middle") << QPoint(470, 70);
    QTest::newRow("main window at the laptop's bottom") << QPoint(300, 136);
    QTest::newRow("main window in the laptop's corner") << QPoint(934, 136);
    QTest::newRow("main window at the monitor's edge") << QPoint(2854, 10);
}

// The help window, larger than the main one, opens over its middle, but not across a screen's edge.
void TestWindowPlacement::helpWindowOnTheScreen()
{
    QFETCH(QPoint, mainPlace);
    Profile profile(mainPlace, false);
    QVERIFY(profile.written);

    TForm2 form(profile.env);
    THelp_Form help(profile.env.folders, &profile.boxes);
    help.setMainWindow(&form);
    form.setHelpForm(&help);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.pos(), mainPlace);
    form.Help_ButtonClick();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    const QRect frame = help.frameGeometry();
    QVERIFY2(form.screen()->availableGeometry().contains(frame), described(frame).constData());
    help.close();
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" SICHERUNG_SOURCE_DIR "/tests/app/laptop-and-monitor.json");
    QApplication app(argc, argv);
    TestWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_placement.moc"
