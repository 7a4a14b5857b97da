/*
 * Quotes QString arguments by passing their path bytes through cmdline::quoteArgument and turning
 * the result back into a path string.
 */
#include "Quoting.h"

#include "MyTools/PathBytes.h"
#include "common/CommandLine.h"

namespace {

QString quoted(const QString &arg, bool always)
{
    return pathFromBytes(
        QByteArray::fromStdString(cmdline::quoteArgument(pathToBytes(arg).toStdString(), always)));
}

} // namespace

QString quoteIfNeeded(const QString &arg)
{
    return quoted(arg, false);
}

QString alwaysQuoted(const QString &arg)
{
    return quoted(arg, true);
}
