#pragma once

// What the benchmarks share: a clock, a way to stop at once, ways to let the
// event loop run, and the statistics their figures are made of.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <climits>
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
    // Called from inside the event loop too: skip the destructors of a half-run
    // measurement.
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

// The baselines' bare label: a run of texts written to it in turn, each stamped with the moment
// the paint that first shows it began. A text overwritten before it was painted takes the stamp
// of the paint that shows a later one.
class BareLabel : public QObject
{
public:
    BareLabel(const QRect &geometry)
    {
        m_label.setWindowTitle(QStringLiteral("baseline"));
        m_label.setGeometry(geometry);
        m_label.show();
        m_label.installEventFilter(this);
    }
    ~BareLabel() override { m_label.removeEventFilter(this); }

    QLabel &label() { return m_label; }

    // A new run; `done` finishes once every text has been painted.
    void begin(std::vector<QString> texts, Wait &done)
    {
        m_texts = std::move(texts);
        m_stamps.clear();
        m_written = 0;
        m_done = &done;
    }
    void write(std::size_t index)
    {
        m_label.setText(m_texts[index]);
        m_written = index + 1;
    }
    void end() { m_done = nullptr; }

    std::size_t size() const { return m_texts.size(); }
    const std::vector<std::int64_t> &stamps() const { return m_stamps; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !m_done || m_stamps.size() >= m_texts.size())
            return false;
        const std::int64_t now = monotonicNs();
        const QString shown = m_label.text();
        for (std::size_t step = m_stamps.size() + 1; step <= m_written; ++step) {
            if (m_texts[step - 1] == shown) {
                m_stamps.resize(step, now);
                break;
            }
        }
        if (m_stamps.size() == m_texts.size())
            m_done->finish();
        return false;
    }

private:
    QLabel m_label;
    std::vector<QString> m_texts;
    std::vector<std::int64_t> m_stamps;
    std::size_t m_written = 0;
    Wait *m_done = nullptr;
};

// Lets the event loop run, idle, for a while: between measurements, so one's
// paints and timers never land in the next.
inline void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Offscreen platforms paint into memory and never meet a display server's
// latency, so a benchmark of paints runs on X or not at all. Call once the
// application exists.
inline void requireXPlatform()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        fail("needs the X platform (xcb), not '" + QGuiApplication::platformName().toStdString() + "'");
}

// Every wait has its own limit; this one catches a loop that never returns at
// all.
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
    // Nearest rank: the smallest value with at least p of the values at or below
    // it.
    const auto rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Judged on the figure as printed, so the verdict never contradicts the printed
// value.
inline const char *verdict(double value, double target, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) < std::round(target * scale) ? "met" : "MISSED";
}

// Follows the paints of one window and of everything in it. A paint event is
// only where a widget begins to draw; the frame is done when the update that
// held the paint has ended, backing store flushed to the server, and no other
// paint follows. An event posted at the lowest priority from inside a paint
// runs only after that update and every update request already queued, so its
// time is when the painting stopped.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QWidget *window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FrameWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Forgets the paints so far.
    void reset()
    {
        m_paints = 0;
        m_lastPaintNs = 0;
        m_paintedNs = 0;
    }
    int paints() const { return m_paints; }
    // When the last update that painted in the window ended.
    std::int64_t paintedNs() const { return m_paintedNs; }

    // Runs the event loop until the window has painted and then painted nothing
    // more for `quietMs`; false when nothing was painted within `timeoutMs`.
    // Later paints, such as a chart's own deferred layout, are part of the frame
    // as long as they come within the quiet time.
    bool waitForFrame(int timeoutMs, int quietMs = 250)
    {
        const std::int64_t deadline = monotonicNs() + std::int64_t(timeoutMs) * 1'000'000;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            const std::int64_t now = monotonicNs();
            const bool settled =
                m_paints > 0 && !m_markerPending && now - m_lastPaintNs >= std::int64_t(quietMs) * 1'000'000;
            if (settled || now >= deadline)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
        return m_paints > 0 && !m_markerPending;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window) {
            ++m_paints;
            m_lastPaintNs = monotonicNs();
            if (!m_markerPending) {
                m_markerPending = true;
                QCoreApplication::postEvent(this, new QEvent(QEvent::User), INT_MIN);
            }
        }
        return false;
    }

    void customEvent(QEvent *) override
    {
        m_markerPending = false;
        m_paintedNs = monotonicNs();
    }

private:
    QWidget *m_window;
    int m_paints = 0;
    std::int64_t m_lastPaintNs = 0;
    std::int64_t m_paintedNs = 0;
    bool m_markerPending = false;
};
