#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Where a card lies on the 50-card field. Every place is named as the player sees the field
// from their own seat: slots run 0..14 from the player's left to their right on both sides,
// so 敵陣の右 is the opponent's cards on the player's right, as players say it.
struct FieldPlace
{
    enum class Side { Own, Opponent }; // 自陣 (near), 敵陣 (far, cards turned 180°)
    // Named from the side's own player: 上段 is the row nearest the middle of the field.
    enum class Row { Upper, Middle, Lower }; // 上段, 中段, 下段
    enum class Half { Left, Right };

    static constexpr int RowCount = 3;
    static constexpr int SlotCount = 15; // a card and a small gap each, across an 87 cm row
    static constexpr int PlaceCount = 2 * RowCount * SlotCount;

    Side side = Side::Own;
    Row row = Row::Lower;
    int slot = 0; // 0..SlotCount - 1, from the player's left

    // The middle slot counts as right: slots 0..6 are the left half, 7..14 the right.
    Half half() const { return slot < SlotCount / 2 ? Half::Left : Half::Right; }
    bool isValid() const { return slot >= 0 && slot < SlotCount; }
    // 0..PlaceCount - 1, for tables indexed by place.
    int index() const { return (int(side) * RowCount + int(row)) * SlotCount + slot; }
    static FieldPlace fromIndex(int index);

    bool operator==(const FieldPlace &other) const = default;
};

// A card on the field: its poem (0..99) and where it lies.
struct FieldCard
{
    int poem = 0;
    FieldPlace place;

    bool operator==(const FieldCard &other) const = default;
};

// 自陣 or 敵陣, 上段 中段 下段, 左 or 右: the twelve regions of the summary.
struct FieldRegion
{
    static constexpr int Count = 12;
    FieldPlace::Side side = FieldPlace::Side::Own;
    FieldPlace::Row row = FieldPlace::Row::Lower;
    FieldPlace::Half half = FieldPlace::Half::Left;

    static FieldRegion of(const FieldPlace &place) { return {place.side, place.row, place.half()}; }
    int index() const { return (int(side) * FieldPlace::RowCount + int(row)) * 2 + int(half); }
    static FieldRegion fromIndex(int index);
    // 「自陣 下段 左」
    QString name() const;
};
