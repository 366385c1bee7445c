#pragma once

#include "match/fieldplace.h"
#include "platform/reader.h"

#include <QString>
#include <QtGlobal>

// The facts of one poem read in a match, taken or not, 空札 too. Times are ms on the match's
// monotonic clock.
struct ReadPoemReport
{
    enum class Fault { None, Karafuda, WrongSide }; // お手つき: a touch during a 空札, or in the other 陣

    int order = 0;     // 1..100 within its match; 1 begins a new match
    int poem = 0;      // 0..99
    bool karafuda = false;
    // Where its card lay when its reading ended (taken: where it was taken); for a card only.
    FieldPlace place;
    bool taken = false;

    qint64 upperStartMs = 0; // the first character of its 上の句
    // The deciding moment with 決まり字の変化: the 決まり字 given the poems read before it, the
    // deciding character that completes it (the strip's place, as StripTimeline counts it), and
    // when it appeared.
    QString kimariji;
    int decidingCharacter = 0;
    qint64 decidingShownMs = 0;
    // With a voice whose timing is known, the deciding moment is when that character's sound
    // was heard rather than when the strip showed it.
    TimedFrom timedFrom = TimedFrom::Strip;
    qint64 takenAtMs = 0; // when taken
    // From the deciding moment to the take: negative when taken before it. Only when taken.
    qint64 takeMs() const { return takenAtMs - decidingShownMs; }

    Fault fault = Fault::None; // at most one お手つき counts in a reading
    bool cardSent = false;     // 送り: an own card sent to 敵陣 after this take
    bool cardReceived = false; // the penalty of this reading's お手つき: a card from 敵陣

    int speedPercent = 100;
    int kamiColumn = 0;  // the verse table column of the strip's upper verses
    int shimoColumn = 0; // and of its lower verses
};

// Whatever keeps or shows the match's readings: called as each poem's reading ends, before the
// match's end is shown. The match never knows whether anything listens.
class ReadPoemListener
{
public:
    virtual ~ReadPoemListener() = default;
    virtual void poemRead(const ReadPoemReport &report) = 0;
};
