#include "RunValues.h"

namespace {

QString digits(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

QString dateText(const QDate &date, bool insertZip)
{
    // Positions as the layout dd.mm.yyyy gives them: month and the year's last two digits, or year, month,
    // day.
    const int year = date.year();
    if (insertZip) {
        return digits(date.month(), 2) + digits(((year % 100) + 100) % 100, 2);
    }
    return digits(year, 4) + digits(date.month(), 2) + digits(date.day(), 2);
}

RunFragments deriveFragments(bool subDirs, bool notOlder, bool notExistDel, bool autoHide)
{
    RunFragments f;
    f.copysdirs = subDirs ? QString() : QStringLiteral("/LEV:1 ");
    f.sdirs = subDirs ? QStringLiteral("-r ") : QString();
    f.NO = notOlder ? QStringLiteral("/XO ") : QString();
    f.NOzip = notOlder ? QStringLiteral("-u ") : QString();
    if (notExistDel) {
        f.NOzip += QStringLiteral(" -as ");
    }
    f.mini = autoHide;
    return f;
}
