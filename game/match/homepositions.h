#pragma once

#include "match/fieldplace.h"

#include <QList>

#include <array>
#include <optional>

class QSettings;

// The player's 定位置: for each poem, the place in 自陣 its card goes to whenever it is dealt
// to the player's side. Kept in the settings store under the group "Match".
class HomePositions
{
public:
    // What the store held, or nothing and `damaged` when any entry was unreadable: one bad
    // entry makes every place suspect, so all are ignored until the player saves again.
    struct Loaded;
    static Loaded load(QSettings &settings);
    void save(QSettings &settings) const;

    // この並びを定位置にする: every own card's place becomes its poem's 定位置. Poems not on
    // the field keep theirs; two poems may share a place, since they are seldom dealt together
    // (the arrangement gives it to the first and lays the other as it would without one).
    void remember(const QList<FieldCard> &ownCards);

    // The 自陣 place saved for a poem (0..99).
    std::optional<FieldPlace> placeOf(int poem) const;
    bool isEmpty() const;

    bool operator==(const HomePositions &other) const = default;

private:
    // FieldPlace::index() of an own place, or -1.
    std::array<int, 100> m_places = filledWithNone();
    static std::array<int, 100> filledWithNone();
};

struct HomePositions::Loaded
{
    HomePositions positions;
    bool damaged = false;
};
