#pragma once

#include <QColor>
#include <QImage>
#include <QVector>

// The program's small pictures, drawn in code so that no binary asset has to be kept
// in step with the design.
namespace Artwork {

inline const QColor LeafGreen(0x2e, 0x9a, 0x2e);
inline const QColor SplashGrey(0xc0, 0xc0, 0xc0);

// A maple leaf filling a square of `size` pixels, on a transparent ground.
QImage mapleLeaf(int size, const QColor &colour);

// The splash's thirteen 17 x 17 sixteen-colour frames on the splash's grey: a sparkle
// growing over seven frames (the largest with a yellow centre), shrinking over five,
// then a blank one.
QVector<QImage> sparkleFrames();

} // namespace Artwork
