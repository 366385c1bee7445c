#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

// The game's only source of time. The real clock wraps the system's; tests set and
// advance a fake one by hand, so nothing in the game ever waits on the wall clock.
class Clock
{
public:
    virtual ~Clock() = default;

    // Local time of day in seconds, in single precision, as records store it.
    virtual float secondsSinceMidnight() const = 0;

    // Milliseconds on a monotonic scale: durations, immune to clock changes.
    virtual qint64 monotonicMs() const = 0;

    // Runs `step` once, as soon as monotonicMs() reaches `dueMs`, from the event loop.
    // Scheduling by due time rather than by delay keeps a chain of steps from drifting.
    virtual void callAt(qint64 dueMs, std::function<void()> step) = 0;
};

// Every system clock reads the same monotonic scale, from any thread.
class SystemClock final : public Clock
{
public:
    SystemClock();

    float secondsSinceMidnight() const override;
    qint64 monotonicMs() const override;
    void callAt(qint64 dueMs, std::function<void()> step) override;

    // Where monotonicMs()'s zero lies on the system's CLOCK_MONOTONIC, in ns: for a test that
    // holds the program's moments against another program's.
    static qint64 zeroOnMonotonicNs();

private:
    QObject m_timerContext; // pending steps die with the clock
};
