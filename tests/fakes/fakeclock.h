#pragma once

#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

// A clock that moves only when a test moves it. Steps handed to callAt wait until
// advance() brings the monotonic reading to their due time, and then run in due order,
// including steps that earlier steps schedule within the same advance.
class FakeClock final : public Clock
{
public:
    // Derived from the monotonic reading, so many small advances add up without the
    // rounding of a float that sums them step by step.
    float secondsSinceMidnight() const override
    {
        const double seconds = m_secondsAtBase + double(m_monotonicMs - m_monotonicAtBase) / 1000.0;
        return float(std::fmod(seconds, 86400.0));
    }
    qint64 monotonicMs() const override { return m_monotonicMs; }

    void callAt(qint64 dueMs, std::function<void()> step) override
    {
        m_pending.push_back({dueMs, m_nextOrder++, std::move(step)});
    }

    void setSecondsSinceMidnight(float seconds)
    {
        m_secondsAtBase = seconds;
        m_monotonicAtBase = m_monotonicMs;
    }
    // Sets the monotonic reading without moving the time of day.
    void setMonotonicMs(qint64 ms)
    {
        m_monotonicAtBase += ms - m_monotonicMs;
        m_monotonicMs = ms;
    }

    // Moves both readings forward by `ms` (the time of day wraps at midnight) and runs
    // every step that falls due on the way, each with the clock reading its due time
    // plus the lateness in force.
    void advance(qint64 ms)
    {
        const qint64 target = m_monotonicMs + ms;
        for (;;) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(),
                                         [](const Pending &a, const Pending &b) {
                                             return a.due != b.due ? a.due < b.due : a.order < b.order;
                                         });
            if (next == m_pending.end() || next->due + m_lateMs > target)
                break;
            Pending due = std::move(*next);
            m_pending.erase(next);
            m_monotonicMs = std::max(due.due + m_lateMs, m_monotonicMs);
            due.step();
        }
        m_monotonicMs = target;
    }

    // From now on every step runs `ms` after its due time, as on a busy machine; a step
    // scheduled from the clock reading instead of from its due time drifts by that much.
    void setLateness(qint64 ms) { m_lateMs = ms; }

    int pendingCount() const { return int(m_pending.size()); }
    // When the next pending step runs, lateness included; -1 when none is pending.
    qint64 nextDueMs() const
    {
        auto next = std::min_element(m_pending.begin(), m_pending.end(),
                                     [](const Pending &a, const Pending &b) { return a.due < b.due; });
        return next == m_pending.end() ? -1 : next->due + m_lateMs;
    }

private:
    struct Pending
    {
        qint64 due;
        quint64 order; // steps due at the same moment run in the order they were scheduled
        std::function<void()> step;
    };

    qint64 m_monotonicMs = 1000000;
    double m_secondsAtBase = 36000.0; // 10:00, far from midnight unless a test says otherwise
    qint64 m_monotonicAtBase = 1000000;
    quint64 m_nextOrder = 0;
    qint64 m_lateMs = 0;
    std::vector<Pending> m_pending;
};
