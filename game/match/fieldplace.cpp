/*
 * Inverts the index() packings from the header, where slot or half varies fastest, then row, then
 * side, and names a region as the summary shows it.
 */
#include "match/fieldplace.h"

FieldPlace FieldPlace::fromIndex(int index)
{
    FieldPlace place;
    // For example, 52 gives slot 52 % 15 = 7, row 3 % 3 = 0 (上段) and side 3 / 3 = 1 (敵陣), and (1 *
    // 3 + 0) * 15 + 7 is 52 again.
    place.slot = index % SlotCount;
    place.row = Row(index / SlotCount % RowCount);
    place.side = Side(index / SlotCount / RowCount);
    return place;
}

FieldRegion FieldRegion::fromIndex(int index)
{
    FieldRegion region;
    region.half = FieldPlace::Half(index % 2);
    region.row = FieldPlace::Row(index / 2 % FieldPlace::RowCount);
    region.side = FieldPlace::Side(index / 2 / FieldPlace::RowCount);
    return region;
}

QString FieldRegion::name() const
{
    static const char16_t *const Rows[] = {u"上段", u"中段", u"下段"};
    const QString sideName = side == FieldPlace::Side::Own ? QStringLiteral("自陣") : QStringLiteral("敵陣");
    const QString halfName = half == FieldPlace::Half::Left ? QStringLiteral("左") : QStringLiteral("右");
    return sideName + u' ' + QString::fromUtf16(Rows[int(row)]) + u' ' + halfName;
}
