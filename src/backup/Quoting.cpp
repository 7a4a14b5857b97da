#include "Quoting.h"

#include "MyTools/CommandLine.h"

QString quoteIfNeeded(const QString &arg)
{
    return QString::fromStdString(cmdline::quoteArgument(arg.toStdString()));
}

QString alwaysQuoted(const QString &arg)
{
    const QString quoted = quoteIfNeeded(arg);
    if (quoted.startsWith(QLatin1Char('"'))) {
        return quoted;
    }
    // Nothing to escape inside; only backslashes that end the text would swallow the closing quote.
    qsizetype trailing = 0;
    while (trailing < arg.size() && arg.at(arg.size() - 1 - trailing) == QLatin1Char('\\')) {
        ++trailing;
    }
    return QLatin1Char('"') + arg + QString(trailing, QLatin1Char('\\')) + QLatin1Char('"');
}
