#include "Quoting.h"

#include "common/CommandLine.h"

QString quoteIfNeeded(const QString &arg)
{
    return QString::fromStdString(cmdline::quoteArgument(arg.toStdString()));
}

QString alwaysQuoted(const QString &arg)
{
    return QString::fromStdString(cmdline::quoteArgument(arg.toStdString(), true));
}
