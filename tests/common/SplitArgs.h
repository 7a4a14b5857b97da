// A command line taken apart by the Windows rules, as the companion programs take it apart.
#pragma once

#include "common/CommandLine.h"

#include <QStringList>

inline QStringList splitArgs(const QString &commandLine)
{
    QStringList out;
    for (const std::string &arg : cmdline::splitCommandLine(commandLine.toStdString())) {
        out << QString::fromStdString(arg);
    }
    return out;
}
