#pragma once

#include "match/fieldplace.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The field's real geometry in centimetres, for the window to scale: x runs from the player's
// left, y from the far edge of 敵陣 (its 下段) to the player's own edge. Cards stand upright,
// 5.2 cm wide and 7.3 cm tall, centred in their slots; 1 cm between the rows of a side and
// 3 cm between the two 上段.
namespace FieldLayout {

constexpr double CardWidthCm = 5.2;
constexpr double CardHeightCm = 7.3;
constexpr double RowWidthCm = 87.0;
constexpr double RowGapCm = 1.0;
constexpr double MiddleGapCm = 3.0;
constexpr double SlotWidthCm = RowWidthCm / FieldPlace::SlotCount;

QSizeF fieldSize();
// The card standing in `place`.
QRectF cardRect(const FieldPlace &place);
// The whole slot: its row's height, a slot's width; the slots of a row tile it.
QRectF slotRect(const FieldPlace &place);
// The slot under a point of the field (a drop, a click between cards), none in the gaps
// between rows or outside the field.
std::optional<FieldPlace> placeAt(QPointF pointCm);
// 敵陣's cards face the opponent.
inline bool isTurned(FieldPlace::Side side) { return side == FieldPlace::Side::Opponent; }

} // namespace FieldLayout
