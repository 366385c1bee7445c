/*
 * Formats times as signed seconds to two decimals. Both overloads reduce the time to a count of
 * hundredths, which one helper writes with a true minus sign.
 */
#include "platform/secondsfigure.h"

#include <cmath>
#include <cstdlib>

namespace {

QString hundredthsFigure(long long hundredths)
{
    const long long whole = std::llabs(hundredths);
    const QString figure = QStringLiteral("%1.%2").arg(whole / 100).arg(whole % 100, 2, 10, QLatin1Char('0'));
    return hundredths < 0 ? QChar(0x2212) + figure : figure;
}

} // namespace

QString secondsFigure(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("—");
    // Far beyond any take; the figure only has to be readable.
    if (std::abs(seconds) >= 1e12)
        return QString::number(seconds, 'f', 2);
    return hundredthsFigure(std::llround(seconds * 100));
}

QString secondsFigure(qint64 ms)
{
    // Rounds the magnitude half up: 1005 ms gives 1010 / 10 = 101, -1004 gives -100, and -4 gives
    // 0, which then shows no sign.
    const long long hundredths = (std::llabs(ms) + 5) / 10;
    return hundredthsFigure(ms < 0 ? -hundredths : hundredths);
}
