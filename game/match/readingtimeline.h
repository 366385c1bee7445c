#pragma once

#include "platform/eventiming.h"
#include "match/readingpace.h"

#include <QList>

// One stretch of the reading before a 上の句: a half verse read, its last sound held (余韻),
// or silence (間).
struct ReadingStep
{
    enum class Kind { Verse, Linger, Silence };

    Kind kind = Kind::Verse;
    qint64 startMs = 0; // from the start of the lead-in
    qint64 lengthMs = 0;
    HalfVerse verse;      // the half verse read, or lingered on
    HalfVerseTimes times; // its characters' times, for a Verse
};

// The reading's order as pure offsets; the match schedules them on its clock.
namespace ReadingTimeline {

// The 序歌, which no card answers: in kana or in mixed script like the upper verses.
HalfVerse preludeUpper(int kamiColumn);
HalfVerse preludeLower(int kamiColumn);

// What is read before the first poem's 上の句: the 序歌's upper verse, its lower verse, and the
// lower verse again as the lead-in, each held and followed by silence.
QList<ReadingStep> prelude(int kamiColumn, const ReadingPace &pace, HalfVerseTiming &timing);
// What is read between two poems: the earlier poem's lower verse, held, then silence.
QList<ReadingStep> leadIn(const HalfVerse &lower, const ReadingPace &pace, HalfVerseTiming &timing);
// When the next 上の句 begins, from the start of `steps`.
qint64 lengthOf(const QList<ReadingStep> &steps);

} // namespace ReadingTimeline
