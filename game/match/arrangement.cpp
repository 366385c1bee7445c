#include "match/arrangement.h"

#include "match/homepositions.h"
#include "poems/kimariji.h"

#include <algorithm>

namespace Arrangement {
namespace {

// 25 cards a side: 11 in the 下段, 8 in the 中段, 6 in the 上段.
constexpr int Planned[FieldPlace::RowCount] = {6, 8, 11}; // by Row: 上段, 中段, 下段

// A row's slots from the outer ends toward the middle, left end first.
QList<int> outsideIn()
{
    QList<int> order;
    for (int i = 0; i <= FieldPlace::SlotCount / 2; ++i) {
        order << i;
        if (FieldPlace::SlotCount - 1 - i != i)
            order << FieldPlace::SlotCount - 1 - i;
    }
    return order;
}

} // namespace

QList<FieldPlace> slotOrder(FieldPlace::Side side)
{
    static const QList<int> Columns = outsideIn();
    static const FieldPlace::Row Rows[] = {FieldPlace::Row::Lower, FieldPlace::Row::Middle, FieldPlace::Row::Upper};
    // The opponent lays their cards as the player does, seen from their seat: the player's
    // left end is their right.
    const auto placeOf = [side](FieldPlace::Row row, int slot) {
        return FieldPlace{side, row, side == FieldPlace::Side::Own ? slot : FieldPlace::SlotCount - 1 - slot};
    };
    QList<FieldPlace> order;
    for (const FieldPlace::Row row : Rows) {
        for (int i = 0; i < Planned[int(row)]; ++i)
            order << placeOf(row, Columns.at(i));
    }
    for (const FieldPlace::Row row : Rows) {
        for (int i = Planned[int(row)]; i < Columns.size(); ++i)
            order << placeOf(row, Columns.at(i));
    }
    return order;
}

QList<FieldCard> laid(const QList<int> &poems, FieldPlace::Side side, const KimarijiTable &kimariji,
                      const QList<FieldPlace> &taken)
{
    QList<int> sorted = poems;
    // 友札 (the same opening) stay together; the order as heard groups おほ with あふ.
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        if (kimariji.length(a) != kimariji.length(b))
            return kimariji.length(a) < kimariji.length(b);
        return kimariji.heardVerse(a) < kimariji.heardVerse(b);
    });
    std::array<bool, FieldPlace::PlaceCount> used{};
    for (const FieldPlace &place : taken) {
        if (place.isValid())
            used[place.index()] = true;
    }
    QList<FieldCard> cards;
    const QList<FieldPlace> order = slotOrder(side);
    qsizetype next = 0;
    for (const int poem : sorted) {
        while (next < order.size() && used[order.at(next).index()])
            ++next;
        if (next == order.size())
            break; // more cards than slots: a deal's check refuses such a field
        used[order.at(next).index()] = true;
        cards << FieldCard{poem, order.at(next)};
    }
    return cards;
}

QList<FieldCard> laidOwn(const QList<int> &poems, const KimarijiTable &kimariji, const HomePositions &home)
{
    QList<FieldCard> cards;
    QList<FieldPlace> taken;
    QList<int> rest;
    for (const int poem : poems) {
        const std::optional<FieldPlace> place = home.placeOf(poem);
        if (place && !taken.contains(*place)) {
            cards << FieldCard{poem, *place};
            taken << *place;
        } else {
            rest << poem;
        }
    }
    return cards + laid(rest, FieldPlace::Side::Own, kimariji, taken);
}

} // namespace Arrangement
