#pragma once

// What the benchmarks share: a clock, a way to stop at once, ways to let the event loop
// run, and the statistics their figures are made of.

#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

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

// Offscreen platforms paint into memory and never meet a display server's latency, so a
// benchmark of paints runs on X or not at all. Call once the application exists.
inline void requireXPlatform()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        fail("needs the X platform (xcb), not '" + QGuiApplication::platformName().toStdString() + "'");
}

// Every wait has its own limit; this one catches a loop that never returns at all.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [seconds] { fail("did not finish within " + std::to_string(seconds) + " s"); });
        m_timer.start(seconds * 1000);
    }

private:
    QTimer m_timer;
};

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least p of the values at or below it.
    const auto rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Judged on the figure as printed, so the verdict never contradicts the printed value.
inline const char *verdict(double value, double target, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) < std::round(target * scale) ? "met" : "MISSED";
}
