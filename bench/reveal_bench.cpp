// Timing of the reveal and of a pick, on the real event loop, clock and X display.
//
// The game is built from its real parts: the board window, the system clock and the random
// source. Only the board is wrapped, so the benchmark knows which text each reveal step
// wrote, and the dialogs are stubs, since no result ever opens one here.
//
// Every question is recorded as in play: the game's listener is the real HistoryRecorder,
// on a history already holding ten years of daily play (365,000 answers, bench/historyfill.h)
// made afresh in a temporary folder, so its writing thread works while the next reveal runs.
//
// Reveal: each character's lateness is the time the upper-verse strip began the paint that
// shows it, minus its step's schedule (the time Start() was called plus step × delay): a
// character the player cannot see yet has not been revealed. Steps past the end of a verse
// shorter than the strip show nothing and are not counted. The percentile is taken over at
// least a thousand characters: a reveal each at speeds 2 and 4 (the default), the rest at
// speed 1 (the shortest delay, 100 ms) to keep the run short. CPU time is the process's
// user + system time (all threads) from Start() until one delay after the last character's
// step, as a share of one core.
//
// Input to paint: a digit key is posted to the board's native window as the window system
// delivers it, and the time runs until the picked card has been painted in its new colour
// and the update that painted it has ended, which includes flushing the window's backing
// store to the X server. Half the picks are wrong cards and half right ones, so both
// outcomes are timed.

#include "benchsupport.h"
#include "historyfill.h"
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
#include "training/historyrecorder.h"
#include "training/kimariji.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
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
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int RevealSteps = 21;
constexpr std::size_t RevealCharacters = 1000; // at least, for a 99th percentile worth the name

std::int64_t cpuNs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval &tv) { return std::int64_t(tv.tv_sec) * 1'000'000'000 + std::int64_t(tv.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// The real board, with the two writes the benchmark times observed on the way through.
class ObservedBoard final : public BoardView
{
public:
    explicit ObservedBoard(Board &board)
        : m_board(board)
    {
    }

    // Keeps each upper-verse text written, and when, until `count` have come.
    void watchUpperVerse(int count)
    {
        m_verseTexts.clear();
        m_verseStamps.clear();
        m_verseWanted = count;
    }
    const std::vector<QString> &verseTexts() const { return m_verseTexts; }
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
        if (int(m_verseTexts.size()) < m_verseWanted) {
            m_verseTexts.push_back(text);
            m_verseStamps.push_back(monotonicNs());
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
    std::vector<QString> m_verseTexts;
    std::vector<std::int64_t> m_verseStamps;
    int m_verseWanted = 0;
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
    // Made once the verses are filled, and kept until the game that reports to it is gone.
    std::unique_ptr<KimarijiTable> kimariji;
    std::unique_ptr<HistoryRecorder> recorder;
    Game game{verses, settings, observed, dialogs, clock, random};

    explicit Rig(const QString &historyPath)
    {
        verses.fill();
        kimariji = std::make_unique<KimarijiTable>(verses);
        recorder = std::make_unique<HistoryRecorder>(*kimariji, historyPath);
        QObject::connect(recorder.get(), &HistoryRecorder::problem,
                         [](const QString &message) { fail("the recorder failed: " + message.toStdString()); });
        game.setQuestionListener(recorder.get());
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

// Stamps the start of the strip's first paint that shows each of the first `characters`
// steps' text. A paint that comes after two writes shows both characters at once, and
// stamps them both.
class StripWatch : public QObject
{
public:
    StripWatch(VerticalText *strip, const ObservedBoard &observed, std::size_t characters, Wait &done)
        : m_strip(strip)
        , m_observed(observed)
        , m_characters(characters)
        , m_done(done)
    {
        m_strip->installEventFilter(this);
    }
    ~StripWatch() override { m_strip->removeEventFilter(this); }

    const std::vector<std::int64_t> &stamps() const { return m_stamps; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_stamps.size() >= m_characters)
            return false;
        const std::int64_t now = monotonicNs();
        const std::vector<QString> &written = m_observed.verseTexts();
        const QString shown = m_strip->text();
        for (std::size_t step = m_stamps.size() + 1; step <= std::min(written.size(), m_characters); ++step) {
            if (written[step - 1] == shown) {
                m_stamps.resize(step, now);
                break;
            }
        }
        if (m_stamps.size() == m_characters)
            m_done.finish();
        return false;
    }

private:
    VerticalText *m_strip;
    const ObservedBoard &m_observed;
    std::size_t m_characters;
    Wait &m_done;
    std::vector<std::int64_t> m_stamps;
};

struct RevealResult
{
    int speed = 0;
    std::vector<double> latenessMs;      // of the paint, one per character, index step - 1
    std::vector<double> writeLatenessMs; // of the game's write, likewise
    double cpuNs = 0;
    double wallNs = 0;
};

RevealResult measureReveal(Rig &rig, int speed)
{
    BoardWindow *window = rig.board.window();
    if (!window)
        fail("the board window went away before a reveal");
    rig.settings.revealSpeed = qint16(speed);
    const std::int64_t delayNs = std::int64_t(speed) * 100'000'000;

    Wait revealed;
    rig.observed.watchUpperVerse(RevealSteps);
    const std::int64_t cpu0 = cpuNs();
    const std::int64_t start = monotonicNs();
    rig.game.Start();
    // Nothing is painted before the event loop runs again, so the watch is in time.
    const std::size_t characters =
        std::min<std::size_t>(rig.game.questionVerse(rig.game.questionNo() - 1).size(), RevealSteps);
    StripWatch strip(window->upperVerseLabel(), rig.observed, characters, revealed);
    const int budgetMs = int(std::int64_t(characters + 1) * delayNs / 1'000'000) + 5000;
    if (!revealed.forMs(budgetMs)) {
        fail("a reveal at speed " + std::to_string(speed) + " painted " + std::to_string(strip.stamps().size()) +
             " of its " + std::to_string(characters) + " characters (" +
             std::to_string(rig.observed.verseTexts().size()) + " steps written) within " +
             std::to_string(budgetMs / 1000) + " s");
    }
    // One more step's time, so the last character's paint counts and the window is the
    // reveal as a player waits through it until the whole verse is there.
    const std::int64_t end = start + std::int64_t(characters + 1) * delayNs;
    const std::int64_t left = end - monotonicNs();
    if (left > 0)
        pause(int(left / 1'000'000));
    const std::int64_t wall = monotonicNs() - start;
    const std::int64_t cpu = cpuNs() - cpu0;
    RevealResult result;
    result.speed = speed;
    result.cpuNs = double(cpu);
    result.wallNs = double(wall);
    const std::vector<std::int64_t> &painted = strip.stamps();
    const std::vector<std::int64_t> &written = rig.observed.verseStamps();
    for (std::size_t step = 1; step <= characters; ++step) {
        const std::int64_t due = start + std::int64_t(step) * delayNs;
        result.latenessMs.push_back(double(painted[step - 1] - due) / 1e6);
        result.writeLatenessMs.push_back(double(written[step - 1] - due) / 1e6);
    }

    rig.settle(); // ends the reveal; the steps past the verse's end would show nothing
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Program::configureApplication();
    requireXPlatform();
    const Watchdog watchdog(400);

    QTemporaryDir historyDir;
    if (!historyDir.isValid())
        fail("no temporary folder for the history");
    const QString historyPath = historyDir.filePath(QStringLiteral("history.db"));
    HistoryFill::fillOrFail(historyPath);

    Rig rig(historyPath);
    rig.game.openNewGame();
    waitForBoard(rig);
    pause(500); // the window manager's and the first layout's work settles

    // ---- reveals
    std::vector<RevealResult> reveals;
    std::size_t characters = 0;
    for (int speed : {2, 4}) {
        reveals.push_back(measureReveal(rig, speed));
        characters += reveals.back().latenessMs.size();
        pause(200);
    }
    while (characters < RevealCharacters) {
        // Each reveal and pick plays a question; the game must not end under the benchmark.
        if (rig.game.questionNo() > Game::MaxQuestions - 12)
            fail("the game ran out of questions before a thousand characters were revealed");
        reveals.push_back(measureReveal(rig, 1));
        characters += reveals.back().latenessMs.size();
        pause(200);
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
    std::vector<double> allWriteLateness;
    std::vector<double> lastLateness;
    double cpuTotal = 0;
    double wallTotal = 0;
    std::printf("reveal: %zu reveals, %zu characters, on the real clock; lateness of each character's paint\n",
                reveals.size(), characters);
    std::vector<int> speeds;
    for (const RevealResult &r : reveals) {
        allLateness.insert(allLateness.end(), r.latenessMs.begin(), r.latenessMs.end());
        allWriteLateness.insert(allWriteLateness.end(), r.writeLatenessMs.begin(), r.writeLatenessMs.end());
        lastLateness.push_back(r.latenessMs.back());
        cpuTotal += r.cpuNs;
        wallTotal += r.wallNs;
        if (std::find(speeds.begin(), speeds.end(), r.speed) == speeds.end())
            speeds.push_back(r.speed);
    }
    for (int speed : speeds) {
        std::vector<double> lateness, last;
        double cpu = 0, wall = 0;
        int count = 0;
        for (const RevealResult &r : reveals) {
            if (r.speed != speed)
                continue;
            ++count;
            lateness.insert(lateness.end(), r.latenessMs.begin(), r.latenessMs.end());
            last.push_back(r.latenessMs.back());
            cpu += r.cpuNs;
            wall += r.wallNs;
        }
        std::printf("  speed %d (%d ms a step) x %d, %zu characters: CPU %.2f%% of a core; lateness ms: median %.2f, "
                    "p99 %.2f, max %.2f; last character at worst %.2f\n",
                    speed, speed * 100, count, lateness.size(), 100.0 * cpu / wall, median(lateness),
                    percentile(lateness, 0.99), *std::max_element(lateness.begin(), lateness.end()),
                    *std::max_element(last.begin(), last.end()));
    }

    // A least-squares line through lateness against step: a schedule kept from each step's
    // own run time climbs by the loop's latency every step, one kept from due times stays flat.
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (const RevealResult &r : reveals) {
        for (std::size_t step = 1; step <= r.latenessMs.size(); ++step) {
            const double y = r.latenessMs[step - 1];
            sumX += double(step);
            sumY += y;
            sumXX += double(step) * double(step);
            sumXY += double(step) * y;
        }
    }
    const double n = double(allLateness.size());
    const double slope = (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    const double growth = slope * (RevealSteps - 1);

    const double cpuShare = 100.0 * cpuTotal / wallTotal;
    const double latenessP99 = percentile(allLateness, 0.99);
    // A drifting schedule makes every reveal's last character late; a one-off stall of the
    // machine makes one late, and that is the percentile's business, not drift's.
    const double drift = median(lastLateness);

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
    std::printf("character lateness to the paint p99 %.2f ms over %zu characters (median %.2f, max %.2f), target under "
                "%.0f ms: %s\n",
                latenessP99, allLateness.size(), median(allLateness),
                *std::max_element(allLateness.begin(), allLateness.end()), latenessTarget,
                verdict(latenessP99, latenessTarget, 2));
    std::printf("  the game's writes alone: p99 %.2f ms, median %.2f ms\n", percentile(allWriteLateness, 0.99),
                median(allWriteLateness));
    std::printf("drift: last character late by %.2f ms in the median reveal (%.2f at worst), fitted growth over 21 "
                "steps %+.2f ms; target under %.0f ms and growth under %.0f ms: %s\n",
                drift, *std::max_element(lastLateness.begin(), lastLateness.end()), growth, latenessTarget,
                growthTarget, driftMet ? "met" : "MISSED");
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
