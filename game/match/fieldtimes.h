#pragma once

#include "match/fieldplace.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

class MatchSummary;
class VerseTable;

// Times from the deciding moment laid over the field, as the time map shows them: the takes of
// one match, or the averages over every match kept in the history. Plain data, so that either
// can fill it.
struct FieldTimes
{
    struct Average
    {
        qint64 ms = 0; // the average; meaningless when count is 0
        int count = 0; // cards taken
        std::optional<qint64> averageMs() const { return count > 0 ? std::optional<qint64>(ms) : std::nullopt; }
    };

    // By FieldPlace::index().
    std::array<Average, FieldPlace::PlaceCount> places{};
    // By FieldRegion::index().
    std::array<Average, FieldRegion::Count> regions{};
    // What the map says of a place when the pointer rests on it, beyond its time: the poems
    // taken there (and, for one match, the card that lay there and was never taken). Empty for
    // nothing more to say.
    std::array<QString, FieldPlace::PlaceCount> notes;

    // One match: each card taken where it was taken, each dead card where it lay.
    static FieldTimes of(const MatchSummary &summary, const VerseTable &verses);
};
