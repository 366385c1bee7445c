// Timing of the reveal and of a pick, on the real event loop, clock and X display.
//
// The game is built from its real parts: the board window, the system clock and the random
// source. Only the board is wrapped, so the benchmark sees the moment the game writes each
// revealed character, and the dialogs are stubs, since no result ever opens one here.
//
// Reveal: each step's lateness is the time the game wrote it minus its schedule (the time
// Start() was called plus step × delay); CPU time is the process's user + system time
// (all threads) over the reveal, as a share of one core.
//
// Input to paint: a digit key is posted to the board's native window as the window system
// delivers it, and the time runs until the picked card has been painted in its new colour
// and the update that painted it has ended, which includes flushing the window's backing
// store to the X server. Half the picks are wrong cards and half right ones, so both
// outcomes are timed.

#include "platform/clock.h"
#include "platform/random.h"
#include "play/board.h"
#include "play/boardview.h"
#include "play/boardwindow.h"
#include "play/game.h"
#include "play/gamedialogs.h"
#include "play/verticaltext.h"
#include "poems/versetable.h"
#include "settings/settings.h"
#include "shell/startup.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int RevealSteps = 21;

std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t cpuNs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval &tv) { return std::int64_t(tv.tv_sec) * 1'000'000'000 + std::int64_t(tv.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "velmo_reveal_bench: %s\n", message.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    // Called from inside the event loop too: skip destructors of a half-run game.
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
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The real board, with the two writes the benchmark times observed on the way through.
class ObservedBoard final : public BoardView
{
public:
    explicit ObservedBoard(Board &board)
        : m_board(board)
    {
    }

    // Stamps every upper-verse write until `count` have come, then calls `done`.
    void watchUpperVerse(int count, std::function<void()> done)
    {
        m_verseStamps.clear();
        m_verseWanted = count;
        m_verseDone = std::move(done);
    }
    const std::vector<std::int64_t> &verseStamps() const { return m_verseStamps; }

    // Remembers the next colour the game gives the card at `position`.
    void watchCardColour(int position)
    {
        m_colourPosition = position;
        m_colour = QColor();
    }
    QColor watchedColour() const { return m_colour; }

    void setUpperVerse(const QString &text) override
    {
        if (int(m_verseStamps.size()) < m_verseWanted) {
            m_verseStamps.push_back(monotonicNs());
            if (int(m_verseStamps.size()) == m_verseWanted && m_verseDone)
                m_verseDone();
        }
        m_board.setUpperVerse(text);
    }

    void setCardColour(int position, const QColor &colour) override
    {
        if (position == m_colourPosition && !m_colour.isValid())
            m_colour = colour;
        m_board.setCardColour(position, colour);
    }

    void setCardFace(int position, const QString &face) override { m_board.setCardFace(position, face); }
    void showPoet(const QString &caption, const QColor &colour) override { m_board.showPoet(caption, colour); }
    void setPoetPlacement(int topTwips, int heightTwips) override { m_board.setPoetPlacement(topTwips, heightTwips); }
    void hidePoet() override { m_board.hidePoet(); }
    bool isPoetVisible() const override { return m_board.isPoetVisible(); }
    void setQuestionNumber(int number) override { m_board.setQuestionNumber(number); }
    void setFaultCount(int count) override { m_board.setFaultCount(count); }
    void setMessage(const QString &text) override { m_board.setMessage(text); }
    void beep() override { m_board.beep(); }
    void showBoard() override { m_board.showBoard(); }
    void closeBoard() override { m_board.closeBoard(); }

private:
    Board &m_board;
    std::vector<std::int64_t> m_verseStamps;
    int m_verseWanted = 0;
    std::function<void()> m_verseDone;
    int m_colourPosition = -1;
    QColor m_colour;
};

class NoDialogs final : public GameDialogs
{
public:
    bool askRetry() override { return true; }
    void showResult(float, const QString &, int) override {}
};

// Everything one game needs, in the order the game's references require.
struct Rig
{
    VerseTable verses;
    Settings settings;
    Board board;
    ObservedBoard observed{board};
    NoDialogs dialogs;
    SystemClock clock;
    ClockSeededRandom random{clock};
    Game game{verses, settings, observed, dialogs, clock, random};

    Rig()
    {
        verses.fill();
        // Long enough that no game ends and no fault loses one while the benchmark plays.
        settings.questionCount = Game::MaxQuestions;
        settings.faultLimit = 1000;
        settings.cardCount = Game::PositionCount;
        board.setGame(&game);
    }

    // Picks the right card directly, so the next Start() deals a fresh question.
    void settle() { game.digitPressed(game.answerCard() + 1); }
};

// Catches the first paint of a watched widget; stamps when the event starts and, from a
// zero timer, when the update that painted it has ended.
class PaintWatch : public QObject
{
public:
    std::function<bool()> accept; // whether this paint shows what is awaited
    std::int64_t paintStartNs = 0;
    std::int64_t paintedNs = 0;
    Wait *wait = nullptr;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && wait && paintStartNs == 0 && accept && accept()) {
            paintStartNs = monotonicNs();
            Wait *w = wait;
            QTimer::singleShot(0, this, [this, w] {
                paintedNs = monotonicNs();
                w->finish();
            });
        }
        return false;
    }
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least p of the values at or below it.
    const auto rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct RevealResult
{
    int speed = 0;
    std::vector<double> latenessMs; // index step - 1
    double cpuNs = 0;
    double wallNs = 0;
};

RevealResult measureReveal(Rig &rig, int speed)
{
    rig.settings.revealSpeed = qint16(speed);
    const std::int64_t delayNs = std::int64_t(speed) * 100'000'000;

    Wait revealed;
    rig.observed.watchUpperVerse(RevealSteps, [&revealed] { revealed.finish(); });
    const std::int64_t cpu0 = cpuNs();
    const std::int64_t start = monotonicNs();
    rig.game.Start();
    const int budgetMs = int((RevealSteps + 1) * delayNs / 1'000'000) + 5000;
    if (!revealed.forMs(budgetMs)) {
        fail("a reveal at speed " + std::to_string(speed) + " showed " +
             std::to_string(rig.observed.verseStamps().size()) + " of " + std::to_string(RevealSteps) +
             " steps within " + std::to_string(budgetMs / 1000) + " s");
    }
    // One more step's time, so the last character's paint counts and the window is the
    // whole reveal as a player waits through it.
    const std::int64_t end = start + (RevealSteps + 1) * delayNs;
    const std::int64_t left = end - monotonicNs();
    if (left > 0)
        pause(int(left / 1'000'000));
    const std::int64_t wall = monotonicNs() - start;
    const std::int64_t cpu = cpuNs() - cpu0;
    RevealResult result;
    result.speed = speed;
    result.cpuNs = double(cpu);
    result.wallNs = double(wall);
    const std::vector<std::int64_t> &stamps = rig.observed.verseStamps();
    for (int step = 1; step <= RevealSteps; ++step)
        result.latenessMs.push_back(double(stamps[step - 1] - (start + step * delayNs)) / 1e6);

    rig.settle(); // writes the whole verse, unstamped: the watch has had its count
    return result;
}

struct Pick
{
    double toPaintStartMs = 0;
    double toPaintedMs = 0;
    bool right = false;
};

Pick measurePick(Rig &rig, int cardNumber)
{
    BoardWindow *window = rig.board.window();
    if (!window || !window->windowHandle())
        fail("the board window went away before a pick");
    VerticalText *card = window->card(cardNumber - 1);
    rig.observed.watchCardColour(cardNumber - 1);

    Wait painted;
    PaintWatch watch;
    watch.wait = &painted;
    watch.accept = [&rig, card] {
        const QColor colour = rig.observed.watchedColour();
        return colour.isValid() && card->palette().color(QPalette::Window) == colour;
    };
    card->installEventFilter(&watch);

    const int key = Qt::Key_1 + (cardNumber - 1);
    const QString text = QString::number(cardNumber);
    const bool right = cardNumber == rig.game.answerCard() + 1;
    const std::int64_t posted = monotonicNs();
    QCoreApplication::postEvent(window->windowHandle(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    const bool ok = painted.forMs(5000);
    card->removeEventFilter(&watch);
    if (!ok) {
        fail("card " + std::to_string(cardNumber) + " was not painted in a new colour within 5 s of its key" +
             (rig.observed.watchedColour().isValid() ? "" : " (the game never changed its colour)"));
    }
    QCoreApplication::postEvent(window->windowHandle(),
                                new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    rig.observed.watchCardColour(-1);
    return {double(watch.paintStartNs - posted) / 1e6, double(watch.paintedNs - posted) / 1e6, right};
}

// Waits for the board's first paint, so the picks meet a window the server shows.
void waitForBoard(Rig &rig)
{
    BoardWindow *window = rig.board.window();
    if (!window)
        fail("opening a game created no board window");
    Wait shown;
    PaintWatch watch;
    watch.wait = &shown;
    watch.accept = [] { return true; };
    window->installEventFilter(&watch);
    const bool ok = shown.forMs(10'000);
    window->removeEventFilter(&watch);
    if (!ok || !window->windowHandle() || !window->windowHandle()->isExposed())
        fail("the board window was not shown and painted within 10 s (no display?)");
}

const char *verdict(double value, double target, int decimals)
{
    // Judged on the figure as printed, so the verdict never contradicts the printed value.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) < std::round(target * scale) ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Program::configureApplication();
    // Offscreen platforms paint into memory and never meet a display server's latency.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        fail("needs the X platform (xcb), not '" + QGuiApplication::platformName().toStdString() + "'");

    // Every wait has its own limit; this one catches a loop that never returns at all.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { fail("did not finish within 150 s"); });
    watchdog.start(150'000);

    Rig rig;
    rig.game.openNewGame();
    waitForBoard(rig);
    pause(500); // the window manager's and the first layout's work settles

    // ---- reveals
    const int speeds[] = {2, 2, 2, 4, 4};
    std::vector<RevealResult> reveals;
    for (int speed : speeds) {
        reveals.push_back(measureReveal(rig, speed));
        pause(300);
    }

    // ---- picks: a wrong card, then the right one, on each question while it is revealing
    rig.settings.revealSpeed = 2;
    std::vector<Pick> picks;
    for (int question = 0; question < 10; ++question) {
        rig.game.Start();
        pause(150);
        const int right = rig.game.answerCard() + 1;
        const int wrong = right % Game::PositionCount + 1;
        picks.push_back(measurePick(rig, wrong));
        pause(100);
        picks.push_back(measurePick(rig, right));
        pause(150);
    }

    // ---- figures
    std::vector<double> allLateness;
    std::vector<double> lastLateness;
    double cpuTotal = 0;
    double wallTotal = 0;
    std::printf("reveal: %zu reveals of %d steps on the real clock\n", reveals.size(), RevealSteps);
    for (const RevealResult &r : reveals) {
        allLateness.insert(allLateness.end(), r.latenessMs.begin(), r.latenessMs.end());
        lastLateness.push_back(r.latenessMs.back());
        cpuTotal += r.cpuNs;
        wallTotal += r.wallNs;
        std::printf("  speed %d (%.1f s): CPU %.2f%% of a core; lateness ms: first %.2f, median %.2f, max %.2f, "
                    "21st %.2f\n",
                    r.speed, double(RevealSteps * r.speed) / 10.0, 100.0 * r.cpuNs / r.wallNs,
                    r.latenessMs.front(), median(r.latenessMs),
                    *std::max_element(r.latenessMs.begin(), r.latenessMs.end()), r.latenessMs.back());
    }

    // A least-squares line through lateness against step: a schedule kept from each step's
    // own run time climbs by the loop's latency every step, one kept from due times stays flat.
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (const RevealResult &r : reveals) {
        for (int step = 1; step <= RevealSteps; ++step) {
            const double y = r.latenessMs[step - 1];
            sumX += step;
            sumY += y;
            sumXX += double(step) * step;
            sumXY += step * y;
        }
    }
    const double n = double(allLateness.size());
    const double slope = (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    const double growth = slope * (RevealSteps - 1);

    const double cpuShare = 100.0 * cpuTotal / wallTotal;
    const double latenessP99 = percentile(allLateness, 0.99);
    const double drift = *std::max_element(lastLateness.begin(), lastLateness.end());

    std::vector<double> toPainted, toPaintStart, wrongPainted, rightPainted;
    for (const Pick &p : picks) {
        toPainted.push_back(p.toPaintedMs);
        toPaintStart.push_back(p.toPaintStartMs);
        (p.right ? rightPainted : wrongPainted).push_back(p.toPaintedMs);
    }
    const double keyToPaint = median(toPainted);

    constexpr double cpuTarget = 1.0;
    constexpr double latenessTarget = 5.0;
    constexpr double growthTarget = 1.0;
    constexpr double frameMs = 1000.0 / 60.0;
    const bool driftMet = std::string(verdict(drift, latenessTarget, 2)) == "met" &&
                          std::string(verdict(growth, growthTarget, 2)) == "met";

    std::printf("reveal CPU %.2f%% of one core over %.1f s, target under %.0f%%: %s\n", cpuShare, wallTotal / 1e9,
                cpuTarget, verdict(cpuShare, cpuTarget, 2));
    std::printf("step lateness p99 %.2f ms over %zu steps (median %.2f, max %.2f), target under %.0f ms: %s\n",
                latenessP99, allLateness.size(), median(allLateness),
                *std::max_element(allLateness.begin(), allLateness.end()), latenessTarget,
                verdict(latenessP99, latenessTarget, 2));
    std::printf("drift: 21st step late by %.2f ms at worst, fitted growth over 21 steps %+.2f ms; "
                "target under %.0f ms and growth under %.0f ms: %s\n",
                drift, growth, latenessTarget, growthTarget, driftMet ? "met" : "MISSED");
    std::printf("input: %zu digit keys posted to the board's window; key to card painted and flushed: median %.2f ms "
                "(wrong picks %.2f, right picks %.2f, max %.2f); key to the paint event's start: median %.2f ms\n",
                picks.size(), keyToPaint, median(wrongPainted), median(rightPainted),
                *std::max_element(toPainted.begin(), toPainted.end()), median(toPaintStart));
    std::printf("key to paint %.2f ms, target under one 60 Hz frame (%.1f ms): %s\n", keyToPaint, frameMs,
                verdict(keyToPaint, frameMs, 2));

    std::printf("figure: reveal.cpu_share_percent = %.2f %%\n", cpuShare);
    std::printf("figure: reveal.lateness_p99_ms = %.2f ms\n", latenessP99);
    std::printf("figure: reveal.drift_ms = %.2f ms\n", drift);
    std::printf("figure: input.key_to_paint_ms = %.2f ms\n", keyToPaint);
    std::fflush(stdout);
    return 0;
}
