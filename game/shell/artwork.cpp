#include "artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace Artwork {

namespace {

// Half of a maple leaf's outline on a 32-unit grid, from the top tip down the right
// edge to the stem; the left half is its mirror image.
constexpr QPointF RightHalf[] = {
    {16.0, 1.0},  {18.2, 6.5},  {21.0, 5.0},  {20.4, 11.0}, {25.8, 7.2},  {25.0, 10.4},
    {30.6, 10.0}, {27.6, 14.0}, {29.6, 16.4}, {23.2, 19.6}, {24.2, 22.6}, {17.2, 21.0},
    {16.8, 23.0}, {16.8, 31.0},
};

QPolygonF leafOutline()
{
    QPolygonF outline;
    for (const QPointF &p : RightHalf)
        outline << p;
    for (int i = static_cast<int>(std::size(RightHalf)) - 1; i >= 1; --i)
        outline << QPointF(32.0 - RightHalf[i].x(), RightHalf[i].y());
    return outline;
}

// The sixteen colours of the classic VGA palette: the frames are sixteen-colour pictures.
QVector<QRgb> vgaPalette()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

enum PaletteIndex { Grey = 7, Yellow = 11, Cyan = 14, White = 15 };

QImage sparkle(int reach, int centre)
{
    QImage frame(17, 17, QImage::Format_Indexed8);
    frame.setColorTable(vgaPalette());
    frame.fill(Grey);
    if (reach <= 0)
        return frame;
    // A four-pointed star: points whose square roots of distance along the two axes add
    // up to at most that of the reach lie on its thin arms.
    const double limit = std::sqrt(reach + 0.5);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 17; ++x) {
            const int dx = std::abs(x - 8);
            const int dy = std::abs(y - 8);
            if (dx + dy <= (reach >= 6 ? 1 : 0))
                frame.setPixel(x, y, centre);
            else if (std::sqrt(dx) + std::sqrt(dy) <= limit)
                frame.setPixel(x, y, White);
        }
    }
    return frame;
}

} // namespace

QImage mapleLeaf(int size, const QColor &colour)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(QPen(colour.darker(160), 1.0));
    painter.setBrush(colour);
    painter.drawPolygon(leafOutline());
    // Veins from the leaf's centre to its five lobes, lighter than the blade.
    painter.setPen(QPen(colour.lighter(150), 0.9, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(16.0, 19.5);
    for (const QPointF &tip : {QPointF(16, 4), QPointF(28, 11), QPointF(4, 11), QPointF(26, 18), QPointF(6, 18)})
        painter.drawLine(centre, centre + (tip - centre) * 0.85);
    return image;
}

QVector<QImage> sparkleFrames()
{
    QVector<QImage> frames;
    for (const int reach : {1, 2, 3, 4, 5, 6})
        frames << sparkle(reach, Cyan);
    frames << sparkle(8, Yellow);
    for (const int reach : {6, 5, 4, 3, 2})
        frames << sparkle(reach, Cyan);
    frames << sparkle(0, Cyan);
    return frames;
}

} // namespace Artwork
