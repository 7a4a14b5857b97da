// Drives one service for the benchmark script: copy a folder, search a tree, or capture a command's output.
#include "MyTools/LinuxCommandCapture.h"
#include "MyTools/LinuxFileSearch.h"
#include "MyTools/LinuxFolderCopy.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "copy") {
        return LinuxFolderCopy().CopyDir(args[1], args[2]).ok() ? 0 : 1;
    }
    if (args.size() == 3 && args[0] == "find") {
        QStringList found;
        LinuxFileSearch().FindFiles(found, args[1], args[2]);
        std::printf("%lld\n", static_cast<long long>(found.size()));
        return 0;
    }
    if (args.size() == 3 && args[0] == "capture") {
        long long lines = 0;
        const CaptureResult result =
            LinuxCommandCapture(args[1]).run(args[2], args[1], [&lines](const QString &) { ++lines; });
        std::printf("%lld\n", lines);
        return result ? result->exitStatus : 127;
    }
    std::fputs("svcbench copy FROM TO | find DIR MASK | capture PROGDIR COMMANDLINE\n", stderr);
    return 2;
}
