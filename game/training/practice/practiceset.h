#pragma once

#include "play/dealpolicy.h"
#include "poems/versetable.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

class KimarijiTable;

// A practice game: the questions come only from the poems the player chose, and the cards
// beside them from the same poems as far as they go, or, with 友札 boards, first from the
// poems that open most like the question, so the board tests the 決まり字 itself.
class PracticeSet : public DealPolicy
{
public:
    explicit PracticeSet(const KimarijiTable &kimariji);

    // Poem indexes 0..99, kept once each and in ascending order; anything else is dropped.
    // An empty pool asks all hundred.
    void setPool(const QList<int> &poems);
    const QList<int> &pool() const { return m_pool; }
    void setTomofuda(bool on) { m_tomofuda = on; }
    bool tomofuda() const { return m_tomofuda; }
    // Told of the end of every practice game, which never reaches the top-ten table.
    void setResultHandler(std::function<void(float averageTime, int faultCount)> handler);

    int questionCount(int requested) const override;
    Deal deal(const std::array<qint16, 100> &used, int cardCount, const Draw &draw) override;
    bool takeResult(float averageTime, int faultCount) override;

private:
    QList<int> poolOrAll() const;
    void addTomofuda(int poem, int wanted, std::array<bool, 100> &onBoard, QList<int> &wrong,
                     const Draw &draw) const;

    const KimarijiTable &m_kimariji;
    QList<int> m_pool;
    bool m_tomofuda = false;
    std::function<void(float, int)> m_resultHandler;
};

// The poems whose 決まり字 is one of `lengths` sounds long (1..6), ascending.
QList<int> poemsOfLengths(const KimarijiTable &kimariji, const QList<int> &lengths);
