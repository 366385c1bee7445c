#pragma once

#include "platform/secondsfigure.h"

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <optional>

// What the match's windows share of their look: the time scale of the field's map, and the
// way they write a time. match/ keeps its own (training/ reads match/, not the reverse), in the
// same family as the training windows' colours.
namespace MatchLook {

inline const QColor Text(0x1a, 0x1a, 0x1a);
inline const QColor FadedText(0x60, 0x60, 0x60);
// What asks for the player's notice: a 決まり字 just shortened, an お手つき; the training windows'
// mark colour.
inline const QColor Mark(0xb0, 0x30, 0x20);
// What the player may choose: the cards to send, the slot a dragged card would land on.
inline const QColor Choosable(0x2b, 0x5d, 0x8c);
// A dead card (never taken) in the lists.
inline const QColor DeadText(0x80, 0x80, 0x80);
inline const QColor DeadFill(0xee, 0xee, 0xee);
// The field under the cards, and a slot where nothing was taken: faint, so the taken ones
// stand out.
inline const QColor Field(0xf4, 0xf1, 0xea);
inline const QColor EmptySlot(0xf8, 0xf6, 0xf1);
inline const QColor EmptyOutline(0xd6, 0xd1, 0xc6);
inline const QColor MiddleLine(0xa8, 0xa2, 0x96);

// The colour of a time from the deciding moment on a scale from 0 to `scaleEndMs`: pale and
// cool when fast, warm and strong when slow. A time before the deciding moment is as fast as
// it gets, one past the end as slow.
QColor timeColour(qint64 ms, qint64 scaleEndMs);
// The scale's stops, fast first, at fractions 0..1 of its length, for a gradient of the legend.
struct ScaleStop
{
    double at;
    QColor colour;
};
const ScaleStop *scaleStops(int *count);
// Black, or white on the strong colours.
QColor textOn(const QColor &fill);

// 「1.32秒」: hundredths of a second, a true minus sign before the deciding moment, 「－」 for
// no time at all.
QString secondsText(std::optional<qint64> ms);
// The whole match as a clock shows it: m:ss.
QString clockText(qint64 ms);

} // namespace MatchLook
