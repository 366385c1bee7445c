#pragma once

#include "match/fieldview.h"
#include "match/matchsummary.h"

#include <QList>

#include <functional>

// Records what the match writes on its field: the latest value of each part, and the moves,
// removals and faults in order.
class FakeFieldView final : public FieldView
{
public:
    struct CardMove
    {
        int poem;
        FieldPlace place;
        Move move;
    };

    void showField(const QList<FieldCard> &cards) override
    {
        field = cards;
        ++fieldShown;
    }
    void moveCard(int poem, const FieldPlace &place, Move move) override { moves << CardMove{poem, place, move}; }
    void removeCard(int poem) override { removed << poem; }
    void setPhase(Phase value) override
    {
        phase = value;
        phases << value;
    }
    void setCountdown(int secondsLeft) override { countdowns << secondsLeft; }
    void setStrip(const Strip &value) override
    {
        strip = value;
        if (onStrip)
            onStrip(value);
    }
    void setKimariji(const QList<CardKimariji> &cards) override
    {
        kimariji = cards;
        ++kimarijiWrites;
    }
    void fault(bool onKarafuda) override { faults << onKarafuda; }
    void matchEnded(const MatchSummary &value) override
    {
        summary = value;
        ++ended;
    }

    QList<FieldCard> field;
    int fieldShown = 0;
    QList<CardMove> moves;
    QList<int> removed;
    Phase phase = Phase::Ended;
    QList<Phase> phases;
    QList<int> countdowns;
    Strip strip;
    QList<CardKimariji> kimariji;
    int kimarijiWrites = 0;
    QList<bool> faults; // true for an お手つき on a 空札
    MatchSummary summary;
    int ended = 0;

    // Runs at every write of the strip, for a test that wants to know when it came.
    std::function<void(const Strip &)> onStrip;
};
