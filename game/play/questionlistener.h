#pragma once

#include "platform/reader.h"

#include <QtGlobal>

// The facts of one settled question: the right card taken, or the false touch that lost the
// game. Times are milliseconds from the question's start, on the game's monotonic clock.
struct QuestionReport
{
    int questionNo = 0;   // 1.. within its game; 1 begins a new game
    int poemIndex = 0;    // 0..99
    int kamiColumn = 0;   // the verse table column revealed
    int shimoColumn = 0;  // the verse table column on the cards
    int cardCount = 0;    // cards dealt
    int revealSpeed = 0;  // tenths of a second a character, when the question settled
    int falseTouches = 0; // on this question, the losing one included
    // When the question started (開始), on the game's monotonic clock: every time below counts
    // from it.
    qint64 startedMs = 0;
    // The right pick, or the losing touch: for a right pick the question's time as the game
    // counts it for the result.
    qint64 settledMs = 0;
    int charactersShown = 0;    // of the upper verse, at that moment
    // The deciding character, the first at which only one card on the board fits: the strip's
    // place (1.., as StripTimeline counts it).
    int decidingCharacter = 0;
    // When that character appeared; for one not yet shown, when it was due at the speed in
    // force, so a card taken early gives settledMs - decidingShownMs < 0.
    qint64 decidingShownMs = 0;
    // With a voice whose timing is known, decidingShownMs is when the deciding character's sound
    // was heard rather than when the strip showed it.
    TimedFrom timedFrom = TimedFrom::Strip;
    bool lost = false;
};

// Whatever keeps or shows settled questions. The game calls it as each question settles,
// before any dialog of the game's end, and never knows who listens.
class QuestionListener
{
public:
    virtual ~QuestionListener() = default;
    virtual void questionSettled(const QuestionReport &report) = 0;
};
