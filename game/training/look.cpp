#include "training/look.h"

#include <cmath>

namespace Look {

QString secondsFigure(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("—");
    const double shown = std::round(seconds * 100) / 100;
    if (shown == 0)
        return QStringLiteral("0.00");
    return (shown < 0 ? QString(QChar(0x2212)) : QString()) + QString::number(std::abs(shown), 'f', 2);
}

} // namespace Look
