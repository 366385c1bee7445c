#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Window geometry is designed in twips, 1/1440 inch: 15 twips a pixel at 96 dpi.
// Qt's own device-pixel scaling takes care of denser screens.
namespace Twips {
constexpr int PerPixel = 15;

constexpr int toPixels(int twips)
{
    return (twips + (twips >= 0 ? PerPixel / 2 : -PerPixel / 2)) / PerPixel;
}

constexpr QPoint point(int x, int y)
{
    return {toPixels(x), toPixels(y)};
}

constexpr QSize size(int width, int height)
{
    return {toPixels(width), toPixels(height)};
}

constexpr QRect rect(int left, int top, int width, int height)
{
    return {point(left, top), size(width, height)};
}
} // namespace Twips
