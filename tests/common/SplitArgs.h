// A command line taken apart by the Windows rules, as the companion programs take it apart.
#pragma once

#include "MyTools/PathBytes.h"
#include "common/CommandLine.h"

#include <QStringList>

inline QStringList splitArgs(const QString &commandLine)
{
    QStringList out;
    for (const std::string &arg : cmdline::splitCommandLine(pathToBytes(commandLine).toStdString())) {
        out << pathFromBytes(QByteArray::fromStdString(arg));
    }
    return out;
}
