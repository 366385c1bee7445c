#pragma once

#include <QList>

struct HistorySummary;
struct PoemRecord;
struct RecentAnswer;

// How weak the player is on a poem: the one rule that ranks 苦手な札, picks this game's weak
// poems for 苦手な札だけ and colours the 練習の記録 grid, so the three never disagree.
//
// The score is in seconds, as a karuta player reads a take: the time from the deciding
// character to the pick, weighed toward the latest answers, plus a penalty for every recent
// false touch and loss. Higher is weaker; a poem never asked has no score at all: it is not
// weak, only 未出題.
namespace Weakness {

// Past this a card was not known at all, and waiting longer tells nothing more.
constexpr double SlowestSeconds = 3.0;
// A card taken before its deciding character was a guess that came off: it says neither
// that the card is known nor that it is not, so it counts as a middling take.
constexpr double GuessSeconds = 0.8;
// False touches and losses among this many latest answers count against a poem.
constexpr int MistakeWindow = 5;

// A right answer taken before the board's deciding character appeared.
bool isGuess(const RecentAnswer &answer);
// The answer's time as the score counts it, 0..SlowestSeconds.
double takeSeconds(const RecentAnswer &answer);

// NaN for a poem with no answer.
double score(const PoemRecord &record);
bool isScored(const PoemRecord &record);

// The `count` weakest poems among those answered at least once, weakest first; equal scores
// go to the poem answered fewer times, then to the lower number. Fewer when fewer were asked.
QList<int> weakest(const HistorySummary &summary, int count);
// The poems never asked, ascending.
QList<int> unasked(const HistorySummary &summary);

// Of one game's takes (seconds from the deciding character; NaN for a question not taken),
// the ones that stand out as slow, ascending: within the slowest quarter (at least one) and
// clearly slower than the game's median take, so a game of even takes marks none. Guesses
// (negative times) are never slow.
QList<int> slowestTakes(const QList<double> &fromDeciding);

} // namespace Weakness
