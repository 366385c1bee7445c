#include "iconart.h"

#include <algorithm>
#include <cmath>

namespace qorb {
namespace {

// The palette is every mix of a 17-step blue ramp with white at 15 strengths, plus black:
// 1 + 17 * 15 = 256 entries, enough for a smooth tile and soft edges on the tick.
constexpr int kRampSteps = 17;
constexpr int kWhiteSteps = 15;

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Rgb kTileTop{0x3a, 0x8e, 0xe6};
constexpr Rgb kTileBottom{0x0b, 0x3d, 0x8c};
constexpr Rgb kWhite{0xff, 0xff, 0xff};

std::uint8_t paletteIndex(int ramp, int white)
{
    return static_cast<std::uint8_t>(1 + white * kRampSteps + ramp);
}

// Distance from p to the segment a-b, for the tick's strokes.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

bool insideTile(double x, double y)
{
    constexpr double lo = 1.0, hi = 31.0, radius = 6.0;
    const double cx = std::clamp(x, lo + radius, hi - radius);
    const double cy = std::clamp(y, lo + radius, hi - radius);
    return std::hypot(x - cx, y - cy) <= radius;
}

bool insideTick(double x, double y)
{
    constexpr double halfWidth = 2.3;
    return segmentDistance(x, y, 8.5, 16.5, 13.5, 21.5) <= halfWidth
        || segmentDistance(x, y, 13.5, 21.5, 23.5, 10.0) <= halfWidth;
}

}  // namespace

IconArt drawIcon()
{
    IconArt art;
    art.palette[0] = 0x000000;
    for (int white = 0; white < kWhiteSteps; ++white) {
        for (int ramp = 0; ramp < kRampSteps; ++ramp) {
            const Rgb c = mix(mix(kTileTop, kTileBottom, ramp / double(kRampSteps - 1)), kWhite,
                              white / double(kWhiteSteps - 1));
            art.palette[paletteIndex(ramp, white)] =
                (std::uint32_t(std::lround(c.r)) << 16) | (std::uint32_t(std::lround(c.g)) << 8)
                | std::uint32_t(std::lround(c.b));
        }
    }

    // 4 x 4 samples a pixel: the tile's outline decides transparency, the tick's coverage the
    // amount of white.
    constexpr int kSamples = 4;
    for (int row = 0; row < kIconSize; ++row) {
        for (int column = 0; column < kIconSize; ++column) {
            int tile = 0, tick = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = column + (sx + 0.5) / kSamples;
                    const double y = row + (sy + 0.5) / kSamples;
                    tile += insideTile(x, y);
                    tick += insideTick(x, y);
                }
            }
            const bool clear = tile * 2 < kSamples * kSamples;
            art.transparent[row][column] = clear;
            if (clear) {
                art.index[row][column] = 0;
                continue;
            }
            // The ramp runs along the diagonal, light at the top left.
            const double along = (row + column + 1) / double(2 * kIconSize);
            const int ramp = int(std::lround(along * (kRampSteps - 1)));
            const int white = int(std::lround(tick / double(kSamples * kSamples) * (kWhiteSteps - 1)));
            art.index[row][column] = paletteIndex(ramp, white);
        }
    }
    return art;
}

}  // namespace qorb
