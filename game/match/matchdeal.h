#pragma once

#include "match/fieldplace.h"

#include <QList>
#include <QString>

class HomePositions;
class KimarijiTable;
class Random;

// Which cards lie where and the order the poems are read in: everything chance decides about
// a match, fixed before it starts, so a test or a demonstration can hand a match a deal of its
// own choosing.
struct MatchDeal
{
    static constexpr int CardsPerSide = 25;

    QList<int> readingOrder; // poem indexes, each at most once; a full match reads all 100
    QList<FieldCard> cards;  // the field, every poem on it also in readingOrder

    // 50 of the 100 poems, 25 to each side, and all 100 in a random order, from `random`; the
    // cards laid out by Arrangement (own cards on their 定位置 where the player saved one).
    static MatchDeal draw(Random &random, const KimarijiTable &kimariji, const HomePositions &home);
    // The given poems laid out as draw() lays its own, read in the given order.
    static MatchDeal arranged(const QList<int> &ownPoems, const QList<int> &opponentPoems,
                              const QList<int> &readingOrder, const KimarijiTable &kimariji,
                              const HomePositions &home);

    // Why a match cannot be played from this deal (in English, for the log or a test), or
    // empty when it can: poems out of range or repeated, a card whose poem is never read,
    // places out of range or taken twice, no card at all.
    QString problem() const;
};
