#pragma once

#include "match/fieldplace.h"

#include <QList>

class HomePositions;
class KimarijiTable;

// Lays a side's cards as players lay them: in groups packed from the outer ends of each row
// toward the middle, most in the 下段, fewer in the 中段, fewest in the 上段, with the short
// 決まり字 (一字決まり first) at the outer ends of the 下段 where the hand reaches them first.
namespace Arrangement {

// The slots a side fills, best first: the planned groups first, then every other slot in the
// same manner, so a side with cards already on some slots still packs the rest as groups.
QList<FieldPlace> slotOrder(FieldPlace::Side side);

// `poems` laid on the free slots of `side` (`taken` holds places already used), shortest
// 決まり字 first into the best slots.
QList<FieldCard> laid(const QList<int> &poems, FieldPlace::Side side, const KimarijiTable &kimariji,
                      const QList<FieldPlace> &taken = {});

// The player's side: each poem with a saved 定位置 that is still free goes there, the rest are
// laid around them.
QList<FieldCard> laidOwn(const QList<int> &poems, const KimarijiTable &kimariji, const HomePositions &home);

} // namespace Arrangement
