#include "clock.h"

#include <QTime>
#include <QTimer>

#include <algorithm>

SystemClock::SystemClock()
{
    m_monotonic.start();
}

float SystemClock::secondsSinceMidnight() const
{
    return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

qint64 SystemClock::monotonicMs() const
{
    return m_monotonic.elapsed();
}

void SystemClock::callAt(qint64 dueMs, std::function<void()> step)
{
    const qint64 delay = std::max<qint64>(0, dueMs - monotonicMs());
    QTimer::singleShot(std::chrono::milliseconds(delay), Qt::PreciseTimer, &m_timerContext,
                       std::move(step));
}
