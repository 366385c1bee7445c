#include "training/practice/practiceset.h"

#include "poems/kimariji.h"
#include "poems/openings.h"

#include <algorithm>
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
