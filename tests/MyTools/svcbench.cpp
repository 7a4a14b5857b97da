// Drives one service for the benchmark script: copy a folder, search a tree, or capture a command's output.
// Prints the seconds the service took (without the program's start, which a run does not pay per call), then
// its result.
#include "MyTools/LinuxCommandCapture.h"
#include "MyTools/LinuxFileSearch.h"
#include "MyTools/LinuxFolderCopy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QElapsedTimer clock;
    clock.start();
    long long result = 0;
    int status = 0;
    if (args.size() == 3 && args[0] == "copy") {
        status = LinuxFolderCopy().CopyDir(args[1], args[2]).ok() ? 0 : 1;
    } else if (args.size() == 3 && args[0] == "find") {
        QStringList found;
        LinuxFileSearch().FindFiles(found, args[1], args[2]);
        result = found.size();
    } else if (args.size() == 3 && args[0] == "capture") {
        const CaptureResult captured =
            LinuxCommandCapture(args[1]).run(args[2], args[1], [&result](const QString &) { ++result; });
        status = captured ? captured->exitStatus : 127;
    } else {
        std::fputs("svcbench copy FROM TO | find DIR MASK | capture PROGDIR COMMANDLINE\n", stderr);
        return 2;
    }
    std::printf("%.6f\n%lld\n", static_cast<double>(clock.nsecsElapsed()) / 1e9, result);
    return status;
}
