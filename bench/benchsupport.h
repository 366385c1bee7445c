#pragma once

// What the benchmarks that run the game's own event loop share: a clock, a way to stop at
// once, and ways to let the loop run.

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include <unistd.h>

inline std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

[[noreturn]] inline void fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    // Called from inside the event loop too: skip the destructors of a half-run measurement.
    _exit(1);
}

// Runs the event loop until finish() is called or the time is up.
class Wait
{
public:
    void finish()
    {
        m_finished = true;
        m_loop.quit();
    }

    bool forMs(int timeoutMs)
    {
        if (!m_finished) {
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &m_loop, &QEventLoop::quit);
            timer.start(timeoutMs);
            m_loop.exec();
        }
        return m_finished;
    }

private:
    QEventLoop m_loop;
    bool m_finished = false;
};

// Lets the event loop run, idle, for a while: between measurements, so one's paints and
// timers never land in the next.
inline void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
