#pragma once

// A player for whole matches on the fake clock, shared by the match's tests and its benchmark.

#include "fakes/fakeclock.h"
#include "match/match.h"

#include <functional>

// Plays a match as a steady player would: reads on at once when 暗記 begins, takes every card
// on the field a little after (or before) its deciding moment, sends the first own card when
// asked, and touches a card during every n-th 空札. The clock jumps from one of the match's
// steps to the next, so a whole match costs only the match's own work.
class MatchPlayer
{
public:
    MatchPlayer(Match &match, FakeClock &clock)
        : m_match(match)
        , m_clock(clock)
    {
    }

    // When the player takes a card, from its deciding moment; by default spread over
    // -100..500 ms so the summary sees early and slow takes alike.
    std::function<qint64(const ReadPoemReport &reading)> takeDelay = [](const ReadPoemReport &reading) {
        return qint64(reading.order * 37 % 600 - 100);
    };
    // Which readings' cards the player lets pass; none by default.
    std::function<bool(const ReadPoemReport &reading)> letsPass = [](const ReadPoemReport &) { return false; };
    int touchEveryKarafuda = 0; // 0: never

    // Runs until the match ends; false when it is still running after `limitMs` of its time.
    bool playToEnd(qint64 limitMs = 4 * 3600 * 1000)
    {
        const qint64 limit = m_clock.monotonicMs() + limitMs;
        while (m_match.isRunning() && m_clock.monotonicMs() < limit) {
            if (m_match.phase() == Match::Phase::Memorizing) {
                m_match.startReading();
                continue;
            }
            if (m_match.phase() == Match::Phase::AwaitingSend) {
                m_match.cardClicked(m_match.ownCards().constFirst().poem);
                continue;
            }
            if (m_match.isTakingOpen() && m_match.currentReading().order != m_handled && act())
                continue;
            const qint64 next = m_clock.nextDueMs();
            if (next < 0)
                return false;
            m_clock.advance(std::max<qint64>(next - m_clock.monotonicMs(), 0));
        }
        return !m_match.isRunning();
    }

    int touches() const { return m_touches; }

private:
    // True when the player did something, or waited for its moment.
    bool act()
    {
        const ReadPoemReport &reading = m_match.currentReading();
        if (reading.karafuda) {
            m_handled = reading.order;
            if (touchEveryKarafuda > 0 && ++m_karafuda % touchEveryKarafuda == 0) {
                ++m_touches;
                m_match.cardClicked(m_match.cards().constFirst().poem);
            }
            return true;
        }
        if (letsPass(reading)) {
            m_handled = reading.order;
            return false;
        }
        const qint64 at = reading.decidingShownMs + takeDelay(reading);
        if (m_clock.monotonicMs() < at) {
            m_clock.advance(at - m_clock.monotonicMs());
            return true;
        }
        m_handled = reading.order;
        m_match.cardClicked(reading.poem);
        return true;
    }

    Match &m_match;
    FakeClock &m_clock;
    int m_handled = 0;
    int m_karafuda = 0;
    int m_touches = 0;
};
