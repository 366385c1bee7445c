#include "practiceset.h"

#include "historydata.h"
#include "kimariji.h"
#include "poems/openings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int PoemCount = VerseTable::PoemCount;

// Held to its bound whatever the source answers, so a careless source never indexes past a list.
int drawBelow(const DealPolicy::Draw &draw, int bound)
{
    return std::clamp(draw(bound), 0, bound - 1);
}

// Puts `wanted` of `candidates` on the board: all of them when there are no more than that,
// else as many drawn at random.
void take(QList<int> candidates, int wanted, std::array<bool, PoemCount> &onBoard, QList<int> &wrong,
          const DealPolicy::Draw &draw)
{
    if (candidates.size() <= wanted) {
        for (int q : std::as_const(candidates)) {
            onBoard[q] = true;
            wrong << q;
        }
        return;
    }
    for (; wanted > 0; --wanted) {
        const int q = candidates.takeAt(drawBelow(draw, int(candidates.size())));
        onBoard[q] = true;
        wrong << q;
    }
}

QList<int> offBoard(const QList<int> &poems, const std::array<bool, PoemCount> &onBoard)
{
    QList<int> left;
    for (int q : poems) {
        if (!onBoard[q])
            left << q;
    }
    return left;
}

QList<int> allPoems()
{
    QList<int> poems;
    for (int p = 0; p < PoemCount; ++p)
        poems << p;
    return poems;
}

} // namespace

PracticeSet::PracticeSet(const KimarijiTable &kimariji)
    : m_kimariji(kimariji)
{
}

void PracticeSet::setPool(const QList<int> &poems)
{
    std::array<bool, PoemCount> chosen{};
    for (int p : poems) {
        if (p >= 0 && p < PoemCount)
            chosen[p] = true;
    }
    m_pool.clear();
    for (int p = 0; p < PoemCount; ++p) {
        if (chosen[p])
            m_pool << p;
    }
}

void PracticeSet::setResultHandler(std::function<void(float averageTime, int faultCount)> handler)
{
    m_resultHandler = std::move(handler);
}

QList<int> PracticeSet::poolOrAll() const
{
    return m_pool.isEmpty() ? allPoems() : m_pool;
}

int PracticeSet::questionCount(int requested) const
{
    return std::min(requested, int(poolOrAll().size()));
}

DealPolicy::Deal PracticeSet::deal(const std::array<qint16, 100> &used, int cardCount, const Draw &draw)
{
    const QList<int> pool = poolOrAll();
    QList<int> free;
    for (int p : pool) {
        if (used[p] == 0)
            free << p;
    }
    if (free.isEmpty()) {
        for (int p = 0; p < PoemCount; ++p) {
            if (used[p] == 0)
                free << p;
        }
    }
    // Nothing left to ask: the game mends a used question as it mends any broken deal.
    if (free.isEmpty())
        free = pool;

    Deal deal;
    deal.poem = free.at(drawBelow(draw, int(free.size())));
    std::array<bool, PoemCount> onBoard{};
    onBoard[deal.poem] = true;

    const int wanted = std::clamp(cardCount, 1, PoemCount) - 1;
    if (m_tomofuda)
        addTomofuda(deal.poem, wanted, onBoard, deal.wrongPoems, draw);
    take(offBoard(pool, onBoard), wanted - int(deal.wrongPoems.size()), onBoard, deal.wrongPoems, draw);
    take(offBoard(allPoems(), onBoard), wanted - int(deal.wrongPoems.size()), onBoard, deal.wrongPoems, draw);

    // The game lays the wrong cards after the answer in the order given: unshuffled, the
    // 友札 would always lie next to it and give the answer away.
    for (qsizetype k = deal.wrongPoems.size() - 1; k > 0; --k)
        deal.wrongPoems.swapItemsAt(k, drawBelow(draw, int(k + 1)));
    return deal;
}

void PracticeSet::addTomofuda(int poem, int wanted, std::array<bool, PoemCount> &onBoard, QList<int> &wrong,
                              const Draw &draw) const
{
    // A 決まり字 of one sound means no other poem opens with that sound.
    if (m_kimariji.length(poem) <= 1)
        return;
    // Searched among all hundred, not the pool: the card that tests a 決まり字 is the poem
    // that opens like it, whether or not the player chose it, and the poems of a set (the
    // one-sound poems, say, or a range of numbers) often open like none of each other.
    std::array<qsizetype, PoemCount> shared{};
    qsizetype longest = 0;
    for (int q = 0; q < PoemCount; ++q) {
        if (!onBoard[q]) {
            shared[q] = sharedOpening(m_kimariji.heardVerse(poem), m_kimariji.heardVerse(q));
            longest = std::max(longest, shared[q]);
        }
    }
    for (qsizetype length = longest; length >= 1 && int(wrong.size()) < wanted; --length) {
        QList<int> alike;
        for (int q = 0; q < PoemCount; ++q) {
            if (!onBoard[q] && shared[q] == length)
                alike << q;
        }
        take(alike, wanted - int(wrong.size()), onBoard, wrong, draw);
    }
}

bool PracticeSet::takeResult(float averageTime, int faultCount)
{
    // True even with no one told: a practice game's average must never reach the top-ten table.
    if (m_resultHandler)
        m_resultHandler(averageTime, faultCount);
    return true;
}

QList<int> poemsOfLengths(const KimarijiTable &kimariji, const QList<int> &lengths)
{
    QList<int> poems;
    for (int p = 0; p < PoemCount; ++p) {
        if (lengths.contains(kimariji.length(p)))
            poems << p;
    }
    return poems;
}

namespace Weakness {

namespace {

// What one answer costs, in seconds:
//   cost = clamp(fromDeciding, 0, 3) + 3 × lost + min(falseTouches, 2)
// A player who knows a poem takes its card well within a second of the deciding sound; three
// seconds after it the card was not known at all, and waiting longer tells nothing more.
// Taking the card before the deciding sound is a guess that came off, as good as instant. A
// lost question costs as much again as the slowest right answer, and each false touch a
// second, as a touch costs a card in a match; past two touches on one question, further
// touches tell nothing more.
constexpr double MaxSeconds = 3.0;
constexpr double LostCost = 3.0;
constexpr double FalseTouchCost = 1.0;
constexpr int CountedFalseTouches = 2;

// The score weighs the answers, newest first, by 0.8^k: half the weight lies on the latest
// three answers, so a poem the player has just learnt climbs out of the weak ones within a
// few games, while a single slip among many good answers does not make it weak.
constexpr double Recency = 0.8;

// Until a poem has been answered KnownAfter times, the missing answers count at the prior
// cost: score = (n × average + (3 − n) × 2.5) / 3 for n < 3 answers. A poem never asked
// scores 2.5, near a card not known at all (3), so it ranks among the weak; a poem taken
// fast once or twice ranks below it, and one lost or touched falsely above it.
constexpr int KnownAfter = 3;
constexpr double PriorCost = 2.5;

double answerCost(const RecentAnswer &answer)
{
    // A time the history could not give counts as the slowest.
    const double seconds = std::isnan(answer.fromDeciding) ? MaxSeconds
                                                           : std::clamp(answer.fromDeciding, 0.0, MaxSeconds);
    const int touches = std::clamp(answer.falseTouches, 0, CountedFalseTouches);
    return seconds + (answer.lost ? LostCost : 0.0) + touches * FalseTouchCost;
}

} // namespace

double score(const PoemRecord &record)
{
    const QList<RecentAnswer> &answers = record.recentAnswers;
    const qsizetype n = answers.size();
    if (n == 0)
        return PriorCost;
    double weight = 1.0;
    double weighted = 0.0;
    double weights = 0.0;
    for (qsizetype k = n - 1; k >= 0; --k) {
        weighted += weight * answerCost(answers.at(k));
        weights += weight;
        weight *= Recency;
    }
    const double average = weighted / weights;
    if (n >= KnownAfter)
        return average;
    return (double(n) * average + double(KnownAfter - n) * PriorCost) / KnownAfter;
}

QList<int> weakest(const HistorySummary &summary, int count)
{
    std::array<double, PoemCount> scores{};
    QList<int> poems = allPoems();
    for (int p : std::as_const(poems))
        scores[p] = score(summary.poems[p]);
    std::stable_sort(poems.begin(), poems.end(), [&](int a, int b) {
        if (scores[a] != scores[b])
            return scores[a] > scores[b];
        return summary.poems[a].asked < summary.poems[b].asked;
    });
    return poems.mid(0, std::clamp(count, 0, PoemCount));
}

} // namespace Weakness
