#include "match/matchlook.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace MatchLook {
namespace {

// Blue through a whitish blue and cream to orange and a deep red, as the 練習の記録 grid's
// bands run: the blue-yellow contrast survives the common colour blindnesses, and past the
// cream the colour darkens all the way, so the slow places are the ones that stand out. The
// whitish stop keeps the fast end blue instead of passing through grey to the cream.
const ScaleStop Stops[] = {
    {0.00, QColor(0xb9, 0xd5, 0xee)},
    {0.18, QColor(0xe3, 0xee, 0xf7)},
    {0.35, QColor(0xf7, 0xf0, 0xc6)},
    {0.58, QColor(0xfd, 0xb8, 0x63)},
    {0.80, QColor(0xe0, 0x57, 0x3c)},
    {1.00, QColor(0x9a, 0x1e, 0x2a)},
};

int mix(int a, int b, double t)
{
    return int(a + (b - a) * t + 0.5);
}

} // namespace

const ScaleStop *scaleStops(int *count)
{
    *count = int(std::size(Stops));
    return Stops;
}

QColor timeColour(qint64 ms, qint64 scaleEndMs)
{
    const double at = scaleEndMs > 0 ? std::clamp(double(ms) / double(scaleEndMs), 0.0, 1.0) : 0.0;
    for (std::size_t i = 1; i < std::size(Stops); ++i) {
        if (at <= Stops[i].at) {
            const ScaleStop &from = Stops[i - 1];
            const ScaleStop &to = Stops[i];
            const double t = (at - from.at) / (to.at - from.at);
            return QColor(mix(from.colour.red(), to.colour.red(), t), mix(from.colour.green(), to.colour.green(), t),
                          mix(from.colour.blue(), to.colour.blue(), t));
        }
    }
    return Stops[std::size(Stops) - 1].colour;
}

QColor textOn(const QColor &fill)
{
    const double luminance = 0.299 * fill.redF() + 0.587 * fill.greenF() + 0.114 * fill.blueF();
    return luminance < 0.5 ? QColor(Qt::white) : Text;
}

QString secondsText(std::optional<qint64> ms)
{
    if (!ms)
        return QStringLiteral("－");
    return secondsFigure(*ms) + QStringLiteral("秒");
}

QString clockText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace MatchLook
