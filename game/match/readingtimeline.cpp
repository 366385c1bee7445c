#include "match/readingtimeline.h"

#include "poems/versetable.h"

#include <algorithm>

namespace ReadingTimeline {
namespace {

void append(QList<ReadingStep> &steps, const HalfVerse &verse, qint64 nominalMs, const ReadingPace &pace,
            HalfVerseTiming &timing)
{
    const qint64 start = lengthOf(steps);
    HalfVerse paced = verse;
    paced.pacePercent = pace.speedPercent();
    ReadingStep read{ReadingStep::Kind::Verse, start, 0, paced, timing.timing(paced, nominalMs)};
    read.lengthMs = read.times.lengthMs;
    steps << read;
    // The 余韻 is the voice's own held end, then silence to the rhythm's length.
    const qint64 lingerMs = std::max(pace.lingerMs(), read.times.heldMs);
    steps << ReadingStep{ReadingStep::Kind::Linger, start + read.lengthMs, lingerMs, verse, {}};
    steps << ReadingStep{ReadingStep::Kind::Silence, start + read.lengthMs + lingerMs, pace.silenceMs(), verse, {}};
}

} // namespace

HalfVerse preludeUpper(int kamiColumn)
{
    return {HalfVerse::Prelude, true,
            kamiColumn == VerseTable::KamiKanji ? QStringLiteral("難波津に　咲くやこの花　冬ごもり")
                                                : QStringLiteral("なにはづに　さくやこのはな　ふゆごもり")};
}

HalfVerse preludeLower(int kamiColumn)
{
    return {HalfVerse::Prelude, false,
            kamiColumn == VerseTable::KamiKanji ? QStringLiteral("今を春べと　咲くやこの花")
                                                : QStringLiteral("いまをはるべと　さくやこのはな")};
}

QList<ReadingStep> prelude(int kamiColumn, const ReadingPace &pace, HalfVerseTiming &timing)
{
    QList<ReadingStep> steps;
    // The reader holds every half verse of the 序歌 as they hold a 下の句: the players settle
    // to the rhythm before the first poem.
    append(steps, preludeUpper(kamiColumn), pace.upperMs(), pace, timing);
    append(steps, preludeLower(kamiColumn), pace.lowerMs(), pace, timing);
    append(steps, preludeLower(kamiColumn), pace.lowerMs(), pace, timing);
    return steps;
}

QList<ReadingStep> leadIn(const HalfVerse &lower, const ReadingPace &pace, HalfVerseTiming &timing)
{
    QList<ReadingStep> steps;
    append(steps, lower, pace.lowerMs(), pace, timing);
    return steps;
}

qint64 lengthOf(const QList<ReadingStep> &steps)
{
    return steps.isEmpty() ? 0 : steps.last().startMs + steps.last().lengthMs;
}

} // namespace ReadingTimeline
