#include "match/fieldlayout.h"

namespace FieldLayout {
namespace {

constexpr double SideHeightCm = FieldPlace::RowCount * CardHeightCm + (FieldPlace::RowCount - 1) * RowGapCm;

// The top of a row's band: 敵陣's 下段 at the far edge, its 上段 and then 自陣's 上段 on either
// side of the middle gap, 自陣's 下段 at the player's edge.
double rowTop(FieldPlace::Side side, FieldPlace::Row row)
{
    const double step = CardHeightCm + RowGapCm;
    if (side == FieldPlace::Side::Opponent)
        return (FieldPlace::RowCount - 1 - int(row)) * step;
    return SideHeightCm + MiddleGapCm + int(row) * step;
}

} // namespace

QSizeF fieldSize()
{
    return {RowWidthCm, 2 * SideHeightCm + MiddleGapCm};
}

QRectF slotRect(const FieldPlace &place)
{
    return {place.slot * SlotWidthCm, rowTop(place.side, place.row), SlotWidthCm, CardHeightCm};
}

QRectF cardRect(const FieldPlace &place)
{
    const QRectF slot = slotRect(place);
    return {slot.center().x() - CardWidthCm / 2, slot.top(), CardWidthCm, CardHeightCm};
}

std::optional<FieldPlace> placeAt(QPointF pointCm)
{
    if (pointCm.x() < 0 || pointCm.x() >= RowWidthCm)
        return std::nullopt;
    for (const auto side : {FieldPlace::Side::Own, FieldPlace::Side::Opponent}) {
        for (int row = 0; row < FieldPlace::RowCount; ++row) {
            FieldPlace place{side, FieldPlace::Row(row), int(pointCm.x() / SlotWidthCm)};
            place.slot = std::min(place.slot, FieldPlace::SlotCount - 1);
            const QRectF slot = slotRect(place);
            if (pointCm.y() >= slot.top() && pointCm.y() < slot.bottom())
                return place;
        }
    }
    return std::nullopt;
}

} // namespace FieldLayout
