/*
 * Draws the toolbar pictures and the splash's sparkle frames in code. A maple leaf is a half
 * outline mirrored into a polygon, scaled from a 32-unit grid and painted with QPainter. The flat
 * toolbar pictures are rows of characters that pixelArt maps through a colour table. Each sparkle
 * is a 17 x 17 indexed image on the sixteen-colour VGA palette, and sparkleFrames strings them
 * into one animation. toolbarPicture picks a picture by its number, and the only state the
 * functions share is the constant colours.
 */
#include "artwork.h"

#include <QHash>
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

// The mirror pass runs from the last point down to index 1 and skips index 0: the top tip sits at
// x 16 and would map onto itself. The 14 points of the half give 27 in all. For example, (18.2,
// 6.5) mirrors to (13.8, 6.5), and the stem point (16.8, 31) mirrors to (15.2, 31), which gives
// the stem its width.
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
    // The order of the entries is their index in the colour table, and PaletteIndex relies on it:
    // 7 is (192,192,192), 11 is yellow, 14 is cyan and 15 is white.
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

enum PaletteIndex { Grey = 7, Yellow = 11, Cyan = 14, White = 15 };

// A reach of 0 or less gives a plain grey square. At reach 1 the limit is sqrt(1.5), about 1.22,
// so (9,8) passes with 1 and (9,9) fails with 2, leaving a five-pixel plus. At reach 8 the limit
// is sqrt(8.5), about 2.92, and sqrt(8), about 2.83, lets the arms reach the edge at x 16.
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
            // From reach 6 up, the centre colour fills a five-pixel diamond instead of the single
            // middle pixel.
            if (dx + dy <= (reach >= 6 ? 1 : 0))
                frame.setPixel(x, y, centre);
            else if (std::sqrt(dx) + std::sqrt(dy) <= limit)
                frame.setPixel(x, y, White);
        }
    }
    return frame;
}

// Sixteen rows of sixteen cells; '.' leaves a cell transparent.
QImage pixelArt(const char *const (&rows)[ToolbarPictureSize], const QHash<char, QColor> &colours)
{
    QImage image(ToolbarPictureSize, ToolbarPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < ToolbarPictureSize; ++y) {
        // The loop stops at a row's terminating null, so a row shorter than sixteen characters
        // leaves its remaining cells transparent.
        for (int x = 0; x < ToolbarPictureSize && rows[y][x]; ++x) {
            if (rows[y][x] != '.')
                image.setPixelColor(x, y, colours.value(rows[y][x]));
        }
    }
    return image;
}

const QColor FrameGreen(0x00, 0x80, 0x00);
const QColor LineBlue(0x00, 0x00, 0xff);
const QColor TitleBlue(0x00, 0x00, 0x80);
const QColor Ink(0x40, 0x40, 0x40);

// A sheet in a two-pixel green frame, ruled in blue when it holds a table.
QImage framedSheet(bool ruled)
{
    static const char *const table[] = {
        "................", ".gggggggggggggg.", ".gggggggggggggg.", ".ggwwwwbwwwwwgg.",
        ".ggwwwwbwwwwwgg.", ".ggbbbbbbbbbbgg.", ".ggwwwwbwwwwwgg.", ".ggwwwwbwwwwwgg.",
        ".ggbbbbbbbbbbgg.", ".ggwwwwbwwwwwgg.", ".ggwwwwbwwwwwgg.", ".ggbbbbbbbbbbgg.",
        ".ggwwwwbwwwwwgg.", ".gggggggggggggg.", ".gggggggggggggg.", "................",
    };
    // The unruled sheet maps 'b' to white, so the same grid gives a frame with nothing drawn
    // inside it.
    return pixelArt(table, {{'g', FrameGreen}, {'w', Qt::white}, {'b', ruled ? LineBlue : QColor(Qt::white)}});
}

QImage windowWithTable()
{
    static const char *const window[] = {
        "................", "kkkkkkkkkkkkkkkk", "kttttttttttttwtk", "kttttttttttttttk",
        "kkkkkkkkkkkkkkkk", "kwwwwkwwwwkwwwwk", "kwwwwkwwwwkwwwwk", "kkkkkkkkkkkkkkkk",
        "kwwwwkwwwwkwwwwk", "kwwwwkwwwwkwwwwk", "kkkkkkkkkkkkkkkk", "kwwwwkwwwwkwwwwk",
        "kwwwwkwwwwkwwwwk", "kkkkkkkkkkkkkkkk", "................", "................",
    };
    return pixelArt(window, {{'k', Ink}, {'t', TitleBlue}, {'w', Qt::white}});
}

QImage questionMark()
{
    static const char *const mark[] = {
        "................", ".....dbbbbd.....", "....bbbbbbbb....", "...bbbd..dbbb...",
        "...bbb....bbb...", "..........bbb...", ".........dbbd...", "........bbbb....",
        ".......bbbd.....", "......dbbd......", "......bbb.......", "......bbb.......",
        "................", "......bbb.......", "......bbb.......", "................",
    };
    return pixelArt(mark, {{'b', LineBlue}, {'d', TitleBlue}});
}

} // namespace

// Numbers 1 to 3 differ only in the leaf's colour, and 4 and 5 differ only in whether the sheet is
// ruled.
QImage toolbarPicture(int number)
{
    switch (number) {
    case 1:
        return mapleLeaf(ToolbarPictureSize, LeafGreen);
    case 2:
        return mapleLeaf(ToolbarPictureSize, LeafRed);
    case 3:
        return mapleLeaf(ToolbarPictureSize, LeafYellow);
    case 4:
        return framedSheet(true);
    case 5:
        return framedSheet(false);
    case 6: {
        // This is the one picture with an opaque ground: the red leaf is drawn over a square
        // already filled green.
        QImage picture(ToolbarPictureSize, ToolbarPictureSize, QImage::Format_ARGB32_Premultiplied);
        picture.fill(LeafGreen);
        QPainter(&picture).drawImage(0, 0, mapleLeaf(ToolbarPictureSize, LeafRed));
        return picture;
    }
    case 7:
        return windowWithTable();
    case 8:
        return questionMark();
    default:
        break;
    }
    QImage blank(ToolbarPictureSize, ToolbarPictureSize, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
}

QImage mapleLeaf(int size, const QColor &colour)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling lets the outline and veins keep their 32-unit coordinates at any size. At size 16
    // the factor is 0.5, so the tip at (16,1) lands at (8,0.5).
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(QPen(colour.darker(160), 1.0));
    painter.setBrush(colour);
    painter.drawPolygon(leafOutline());
    // Veins from the leaf's centre to its five lobes, lighter than the blade.
    painter.setPen(QPen(colour.lighter(150), 0.9, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(16.0, 19.5);
    // Each vein stops at 85% of the way toward its tip. The vein toward (16,4) covers 15.5 units
    // of height but ends at y 6.325, short of the outline.
    for (const QPointF &tip : {QPointF(16, 4), QPointF(28, 11), QPointF(4, 11), QPointF(26, 18), QPointF(6, 18)})
        painter.drawLine(centre, centre + (tip - centre) * 0.85);
    return image;
}

QVector<QImage> sparkleFrames()
{
    // The frames run at reaches 1 to 6, then 8, then 6 down to 2, then 0: thirteen in all. Only
    // the reach-8 frame has a yellow centre, and the last frame is plain grey.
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
