#pragma once

#include <QList>
#include <QtGlobal>

#include <array>
#include <functional>

// Which poems a game asks and which cards lie beside them, for a game other than the plain
// game of all hundred poems; without a policy the game deals as it always has, draw for draw.
class DealPolicy
{
public:
    struct Deal
    {
        int poem = 0;          // 0..99, the question
        QList<int> wrongPoems; // cardCount - 1 distinct poems, none of them the question
    };
    // A uniform index in [0, bound) from the game's random source.
    using Draw = std::function<int(int bound)>;

    virtual ~DealPolicy() = default;

    // The questions a game asks when the settings ask for `requested`.
    virtual int questionCount(int requested) const = 0;
    // The next question, never a poem with used[p] != 0, and the wrong cards beside it. A
    // first question of a game comes with no poem used.
    virtual Deal deal(const std::array<qint16, 100> &used, int cardCount, const Draw &draw) = 0;
    // At the end of a game that was not lost: true when the policy has shown the game's end
    // itself, so that the result is never offered to the top-ten table.
    virtual bool takeResult(float averageTime, int faultCount) = 0;
    // At the end of a lost game, once its last question was reported: true when the policy
    // has shown the game's end itself, in place of the question whether to try again.
    virtual bool takeLoss(int faultCount)
    {
        Q_UNUSED(faultCount);
        return false;
    }
};
