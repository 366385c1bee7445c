#pragma once

// What a benchmark plays a whole 一人取り match with, away from any window: a field that draws
// nothing, and a random source fixed by its seed.

#include "match/fieldview.h"
#include "match/matchsummary.h"
#include "platform/random.h"

#include <QList>

class NullFieldView final : public FieldView
{
public:
    void showField(const QList<FieldCard> &) override {}
    void moveCard(int, const FieldPlace &, Move) override {}
    void removeCard(int) override {}
    void setPhase(Phase) override {}
    void setCountdown(int) override {}
    void setStrip(const Strip &) override {}
    void setKimariji(const QList<CardKimariji> &) override {}
    void fault(bool) override {}
    void matchEnded(const MatchSummary &) override { ++ended; }
    int ended = 0;
};

// A fixed sequence for each seed, so every run is a different match and every build meets the same
// ones.
class SeededRandom final : public Random
{
public:
    explicit SeededRandom(unsigned long long seed)
        : m_state(seed * 6364136223846793005ULL + 1442695040888963407ULL)
    {
    }
    float draw() override
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return float(m_state >> 40) / float(1ULL << 24);
    }

private:
    unsigned long long m_state;
};
