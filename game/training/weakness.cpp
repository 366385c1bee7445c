#include "training/weakness.h"

#include "training/history/historydata.h"
#include "poems/versetable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Weakness {

namespace {

constexpr int PoemCount = VerseTable::PoemCount;

// The answers weigh 0.8^k, newest first: half the weight lies on the latest three, so a poem
// just learnt climbs out of the weak ones within a few games, while one slow take among many
// quick ones does not make a poem weak.
constexpr double Recency = 0.8;

// A false touch or a loss among the latest few answers is the surest sign of a card not
// known: each false touch adds as much as a card not known at all, and a loss twice that,
// so one loss with two touches outranks any run of clean answers before it. Older mistakes
// count only through their slow time, and fade as the card is taken well again.
constexpr double FalseTouchPenalty = SlowestSeconds;
constexpr double LossPenalty = 2 * SlowestSeconds;
constexpr int CountedFalseTouches = 2; // past two on one question, more tell nothing new

// A take must stand out to be marked slow: 0.3 s and a quarter over the game's median.
constexpr double StandOutSeconds = 0.3;
constexpr double StandOutRatio = 1.25;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

} // namespace

bool isGuess(const RecentAnswer &answer)
{
    return !answer.lost && answer.fromDeciding < 0;
}

double takeSeconds(const RecentAnswer &answer)
{
    // A loss, or a time the history could not give, counts as a card not known.
    if (answer.lost || std::isnan(answer.fromDeciding))
        return SlowestSeconds;
    if (isGuess(answer))
        return GuessSeconds;
    return std::min(answer.fromDeciding, SlowestSeconds);
}

bool isScored(const PoemRecord &record)
{
    return record.asked > 0 && !record.recentAnswers.isEmpty();
}

double score(const PoemRecord &record)
{
    if (!isScored(record))
        return std::nan("");
    const QList<RecentAnswer> &answers = record.recentAnswers;
    double weight = 1.0;
    double weighted = 0.0;
    double weights = 0.0;
    double penalty = 0.0;
    for (qsizetype k = answers.size() - 1, age = 0; k >= 0; --k, ++age) {
        const RecentAnswer &answer = answers.at(k);
        weighted += weight * takeSeconds(answer);
        weights += weight;
        if (age < MistakeWindow) {
            const int touches = std::clamp(answer.falseTouches, 0, CountedFalseTouches);
            penalty += weight * (touches * FalseTouchPenalty + (answer.lost ? LossPenalty : 0.0));
        }
        weight *= Recency;
    }
    return weighted / weights + penalty;
}

QList<int> weakest(const HistorySummary &summary, int count)
{
    std::array<double, PoemCount> scores{};
    QList<int> poems;
    for (int p = 0; p < PoemCount; ++p) {
        if (isScored(summary.poems[p])) {
            scores[p] = score(summary.poems[p]);
            poems << p;
        }
    }
    std::stable_sort(poems.begin(), poems.end(), [&](int a, int b) {
        if (scores[a] != scores[b])
            return scores[a] > scores[b];
        return summary.poems[a].asked < summary.poems[b].asked;
    });
    return poems.mid(0, std::max(count, 0));
}

QList<int> unasked(const HistorySummary &summary)
{
    QList<int> poems;
    for (int p = 0; p < PoemCount; ++p) {
        if (summary.poems[p].asked <= 0)
            poems << p;
    }
    return poems;
}

QList<int> slowestTakes(const QList<double> &fromDeciding)
{
    QList<int> timed;
    QList<double> times;
    for (int k = 0; k < fromDeciding.size(); ++k) {
        // A guess is neither fast nor slow: it moves neither the median nor the quarter.
        const double t = fromDeciding.at(k);
        if (std::isfinite(t) && t >= 0) {
            timed << k;
            times << t;
        }
    }
    if (timed.isEmpty())
        return {};
    const double middle = median(times);
    const double standsOut = std::max(middle + StandOutSeconds, middle * StandOutRatio);
    // Among equal times the earlier question counts as slower, so the marks never depend on
    // the sort's whims.
    QList<int> order = timed;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return fromDeciding.at(a) > fromDeciding.at(b); });
    order.resize(std::max<qsizetype>(1, timed.size() / 4));
    order.removeIf([&](int k) { return fromDeciding.at(k) < standsOut; });
    std::sort(order.begin(), order.end());
    return order;
}

} // namespace Weakness
