#include "clock.h"

#include <QTime>
#include <QTimer>

#include <algorithm>

#include <time.h>

namespace {

// One origin for every system clock of the process: the board's, a match's and the sound
// output's moments are on the same scale, so a moment one of them schedules means the same
// to another.
const QElapsedTimer &processMonotonic()
{
    static const QElapsedTimer origin = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return origin;
}

} // namespace

SystemClock::SystemClock()
{
    processMonotonic();
}

float SystemClock::secondsSinceMidnight() const
{
    return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

qint64 SystemClock::monotonicMs() const
{
    return processMonotonic().elapsed();
}

qint64 SystemClock::zeroOnMonotonicNs()
{
    // The elapsed timer reads CLOCK_MONOTONIC itself.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec - processMonotonic().nsecsElapsed();
}

void SystemClock::callAt(qint64 dueMs, std::function<void()> step)
{
    const qint64 delay = std::max<qint64>(0, dueMs - monotonicMs());
    QTimer::singleShot(std::chrono::milliseconds(delay), Qt::PreciseTimer, &m_timerContext,
                       std::move(step));
}
