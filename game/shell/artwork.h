#pragma once

#include <QColor>
#include <QImage>
#include <QVector>

// The program's small pictures, drawn in code so that no binary asset has to be kept
// in step with the design.
namespace Artwork {

inline const QColor LeafGreen(0x2e, 0x9a, 0x2e);
inline const QColor SplashGrey(0xc0, 0xc0, 0xc0);
inline const QColor LeafRed(0xd0, 0x28, 0x20);
inline const QColor LeafYellow(0xf0, 0xc0, 0x20);

// The toolbar's image list holds eight pictures; 3 and 6 belong to no button.
constexpr int ToolbarPictureCount = 8;
constexpr int ToolbarPictureSize = 16;

// A maple leaf filling a square of `size` pixels, on a transparent ground.
QImage mapleLeaf(int size, const QColor &colour);

// Picture `number` (1 to 8) of the toolbar's image list on a transparent ground: green,
// red and yellow maple leaves, a table, an empty frame, a red leaf on green, a small
// window holding a table, a question mark. Any other number gives a blank picture.
QImage toolbarPicture(int number);

// The splash's thirteen 17 x 17 sixteen-colour frames on the splash's grey: a sparkle
// growing over seven frames (the largest with a yellow centre), shrinking over five,
// then a blank one.
QVector<QImage> sparkleFrames();

} // namespace Artwork
