// Timing of the reveal and of a pick, on the real event loop, clock and X
// display.
//
// The game is built from its real parts: the board window, the system clock and
// the random source. Only the board is wrapped, so the benchmark knows which
// text each reveal step wrote, and the dialogs are stubs, since no result ever
// opens one here.
//
// Every question is recorded as in play: the game's listener is the real
// HistoryRecorder, on a history already holding ten years of daily play
// (365,000 answers, bench/historyfill.h) made afresh in a temporary folder.
//
// The history is being written while each reveal is timed, in two ways. A
// question settles (the right card picked, its answer handed to the recorder)
// immediately before the next reveal's Start, as for a player who starts the
// next question at once, so the recorder's thread writes it while the reveal
// begins. And a thread of the benchmark writes batches of 600 answers, one
// transaction each, to the same file through a store of its own, as a second
// copy of the game writing a backlog would: each starts 8 ms before every third
// step is due, by that thread's own clock (the game's thread does nothing for
// it), so the file is locked and the disk and a second core are busy while that
// character is painted. The characters due while a batch was being written are
// reported apart.
//
// Reveal: each character's lateness is the time the upper-verse strip began the
// paint that shows it, minus its step's schedule (the time Start() was called
// plus step × delay): a character the player cannot see yet has not been
// revealed. Steps past the end of a verse shorter than the strip show nothing
// and are not counted. The percentile is taken over at least a thousand
// characters: a reveal each at speeds 2 and 4 (the default), the rest at speed
// 1 (the shortest delay, 100 ms) to keep the run short. CPU time is the
// process's user + system time (all threads, the recorder's included, less the
// batch writer's own, which is the benchmark's load) from Start() until one
// delay after the last character's step, as a share of one core.
//
// Baseline: the lateness depends on the machine and its load more than on the
// game, so each game reveal is followed by a bare one: a precise single-shot
// QTimer, re-armed from the previous due time as the game's clock does, setting
// the same characters at the same steps on a bare QLabel in its own window on
// the same display, timed the same way, with the same batches written around
// its steps. The ratio of the two 99th percentiles is what the game adds.
//
// Input to paint: a digit key is posted to the board's native window as the
// window system delivers it, and the time runs until the picked card has been
// painted in its new colour and the update that painted it has ended, which
// includes flushing the window's backing store to the X server. Half the picks
// are wrong cards and half right ones, so both outcomes are timed.

#include "benchsupport.h"
#include "boardwatch.h"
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
#include "training/history/historyrecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int RevealSteps = 21;
constexpr std::size_t RevealCharacters = 1000; // at least, for a 99th percentile worth the name
// The second writer's batches: one every third step, starting a little before
// the step is due, so the file is locked and a core busy while the character is
// painted.
constexpr int BatchRows = 600;
constexpr std::size_t BatchEverySteps = 3;
constexpr std::int64_t BatchLeadNs = 8'000'000;

std::int64_t cpuNs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval &tv) { return std::int64_t(tv.tv_sec) * 1'000'000'000 + std::int64_t(tv.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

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
    // Kept until the game that reports to it is gone.
    std::unique_ptr<HistoryRecorder> recorder;
    Game game{verses, settings, observed, dialogs, clock, random};

    explicit Rig(const QString &historyPath)
    {
        verses.fill();
        recorder = std::make_unique<HistoryRecorder>(historyPath);
        QObject::connect(recorder.get(), &HistoryRecorder::problem,
                         [](const QString &message) { fail("the recorder failed: " + message.toStdString()); });
        game.setQuestionListener(recorder.get());
        // Long enough that no game ends and no fault loses one while the benchmark
        // plays.
        settings.questionCount = Game::MaxQuestions;
        settings.faultLimit = 1000;
        settings.cardCount = Game::PositionCount;
        board.setGame(&game);
    }

    // Picks the right card directly, so the next Start() deals a fresh question.
    void settleIfOpen()
    {
        if (questionOpen)
            game.digitPressed(game.answerCard() + 1);
        questionOpen = false;
    }
    bool questionOpen = false; // started and not yet settled
};

// Catches the first paint of a watched widget; stamps when the event starts
// and, from a zero timer, when the update that painted it has ended.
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

// Writes batches of answers to the history at given times, on a thread of its
// own and through a store of its own on the same file: the load of a second
// writer. It sleeps until each time by itself, so the game's thread does
// nothing to set the load off.
class BatchWriter
{
public:
    struct Span
    {
        std::int64_t beginNs = 0;
        std::int64_t endNs = 0;
        std::int64_t cpuNs = 0; // the writing thread's own
    };

    explicit BatchWriter(const QString &path)
        : m_thread([this, path] { run(path); })
    {
    }
    ~BatchWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // A batch starts at each of these times (monotonicNs()); returns at once.
    void writeAt(std::vector<std::int64_t> times)
    {
        {
            std::lock_guard lock(m_mutex);
            m_plan = std::move(times);
            m_spans.clear();
            m_busy = true;
        }
        m_changed.notify_all();
    }
    // The batches planned, all written step by step with the characters around
    // them.
    static std::vector<std::int64_t> aroundSteps(std::int64_t startNs, std::int64_t delayNs, std::size_t characters)
    {
        std::vector<std::int64_t> times;
        for (std::size_t step = 1; step <= characters; step += BatchEverySteps)
            times.push_back(startNs + std::int64_t(step) * delayNs - BatchLeadNs);
        return times;
    }

    // Waits until the planned batches are written; when each was.
    std::vector<Span> wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy || !m_error.empty(); });
        if (!m_error.empty())
            fail(m_error);
        return m_spans;
    }

private:
    static std::int64_t threadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    void run(const QString &path)
    {
        // Its connection belongs to this thread, as the recorder's belongs to its
        // own.
        HistoryStore store(path);
        const bool opened = store.open();
        HistoryFill::PlayedQuestions questions(4242);
        for (;;) {
            std::vector<std::int64_t> plan;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping || m_busy; });
                if (m_stopping)
                    return;
                plan = m_plan;
            }
            std::vector<Span> spans;
            std::string error;
            for (std::int64_t at : plan) {
                // Made ahead, so the writing itself starts on time.
                const std::int64_t cpu0 = threadCpuNs();
                QList<HistoryAnswer> batch;
                batch.reserve(BatchRows);
                const QDateTime now = QDateTime::currentDateTime();
                for (int k = 0; k < BatchRows; ++k)
                    batch.append(HistoryRecorder::answerOf(questions.next(), now));
                const timespec due{time_t(at / 1'000'000'000), long(at % 1'000'000'000)};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
                }
                Span span;
                span.beginNs = monotonicNs();
                const bool written = opened && store.record(batch);
                span.endNs = monotonicNs();
                span.cpuNs = threadCpuNs() - cpu0;
                spans.push_back(span);
                if (!written) {
                    error = "the batch writer cannot write the history: " + store.errorDetail().toStdString();
                    break;
                }
            }
            {
                std::lock_guard lock(m_mutex);
                m_error = error;
                m_spans = spans;
                m_busy = false;
            }
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::int64_t> m_plan;
    std::vector<Span> m_spans;
    bool m_busy = false;
    bool m_stopping = false;
    std::string m_error;
    std::thread m_thread; // last, so it starts once everything it uses exists
};

// The baseline: a bare precise timer setting the characters on a bare label,
// nothing of the game's, scheduled as the game's clock schedules its steps
// (SystemClock::callAt).
class BareReveal : public QObject
{
public:
    BareReveal() { m_clock.start(); }

    QLabel &label() { return m_bare.label(); }

    // The lateness of each of the first `characters` characters of `verse`
    // revealed at `speed`.
    std::vector<double> run(const QString &verse, std::size_t characters, int speed, BatchWriter &load)
    {
        std::vector<QString> texts;
        for (std::size_t k = 1; k <= characters; ++k)
            texts.push_back(verse.left(qsizetype(k)));
        m_delayMs = qint64(speed) * 100;
        Wait done;
        m_bare.begin(std::move(texts), done);

        const std::int64_t start = monotonicNs();
        arm(1, m_clock.elapsed() + m_delayMs);
        load.writeAt(BatchWriter::aroundSteps(start, m_delayMs * 1'000'000, characters));
        const int budgetMs = int(qint64(characters + 1) * m_delayMs) + 5000;
        if (!done.forMs(budgetMs))
            fail("the bare label painted " + std::to_string(m_bare.stamps().size()) + " of " + std::to_string(characters) +
                 " characters within " + std::to_string(budgetMs / 1000) + " s");
        m_bare.end();
        load.wait();

        std::vector<double> lateness;
        for (std::size_t step = 1; step <= characters; ++step)
            lateness.push_back(double(m_bare.stamps()[step - 1] - (start + std::int64_t(step) * m_delayMs * 1'000'000)) / 1e6);
        return lateness;
    }

private:
    void arm(std::size_t step, qint64 dueMs)
    {
        const qint64 delay = std::max<qint64>(0, dueMs - m_clock.elapsed());
        QTimer::singleShot(std::chrono::milliseconds(delay), Qt::PreciseTimer, this, [this, step, dueMs] {
            m_bare.write(step - 1);
            if (step < m_bare.size())
                arm(step + 1, dueMs + m_delayMs);
        });
    }

    // Beside the board, which is placed at the top left.
    BareLabel m_bare{QRect(760, 40, 480, 60)};
    QElapsedTimer m_clock;
    qint64 m_delayMs = 0;
};

struct RevealResult
{
    int speed = 0;
    std::vector<double> latenessMs;       // of the paint, one per character, index step - 1
    std::vector<double> writeLatenessMs;  // of the game's write, likewise
    std::vector<double> loadedLatenessMs; // of the characters due while the batch was written
    std::vector<double> batchMs;          // how long each batch took
    double cpuNs = 0;
    double wallNs = 0;
    QString verse;
};

RevealResult measureReveal(Rig &rig, int speed, BatchWriter &load)
{
    BoardWindow *window = rig.board.window();
    if (!window)
        fail("the board window went away before a reveal");
    rig.settings.revealSpeed = qint16(speed);
    const std::int64_t delayNs = std::int64_t(speed) * 100'000'000;

    // The previous question's answer goes to the recorder's thread as this reveal
    // begins.
    rig.settleIfOpen();
    Wait revealed;
    rig.observed.watchUpperVerse(RevealSteps);
    const std::int64_t cpu0 = cpuNs();
    const std::int64_t start = monotonicNs();
    rig.game.Start();
    rig.questionOpen = true;
    // Nothing is painted before the event loop runs again, so the watch is in
    // time.
    const std::size_t characters =
        std::min<std::size_t>(rig.game.questionVerse(rig.game.questionNo() - 1).size(), RevealSteps);
    load.writeAt(BatchWriter::aroundSteps(start, delayNs, characters));
    StripWatch strip(window->upperVerseLabel(), rig.observed, characters, revealed);
    const int budgetMs = int(std::int64_t(characters + 1) * delayNs / 1'000'000) + 5000;
    if (!revealed.forMs(budgetMs)) {
        fail("a reveal at speed " + std::to_string(speed) + " painted " + std::to_string(strip.stamps().size()) +
             " of its " + std::to_string(characters) + " characters (" +
             std::to_string(rig.observed.verseTexts().size()) + " steps written) within " +
             std::to_string(budgetMs / 1000) + " s");
    }
    // One more step's time, so the last character's paint counts and the window
    // is the reveal as a player waits through it until the whole verse is there.
    const std::int64_t end = start + std::int64_t(characters + 1) * delayNs;
    const std::int64_t left = end - monotonicNs();
    if (left > 0)
        pause(int(left / 1'000'000));
    const std::int64_t wall = monotonicNs() - start;
    const std::int64_t processCpu = cpuNs() - cpu0;
    // No step of this reveal may run into the baseline's: wait past the strip's
    // last one.
    const std::int64_t stepsLeft = start + std::int64_t(RevealSteps) * delayNs + 20'000'000 - monotonicNs();
    if (stepsLeft > 0)
        pause(int(stepsLeft / 1'000'000));
    const std::vector<BatchWriter::Span> batches = load.wait();
    RevealResult result;
    result.verse = rig.game.questionVerse(rig.game.questionNo() - 1);
    std::int64_t batchCpu = 0;
    for (const BatchWriter::Span &batch : batches) {
        result.batchMs.push_back(double(batch.endNs - batch.beginNs) / 1e6);
        batchCpu += batch.cpuNs;
    }
    result.speed = speed;
    // The last batch ends long before the window does, so all of their CPU time
    // lies inside it.
    result.cpuNs = double(processCpu - batchCpu);
    result.wallNs = double(wall);
    const std::vector<std::int64_t> &painted = strip.stamps();
    const std::vector<std::int64_t> &written = rig.observed.verseStamps();
    for (std::size_t step = 1; step <= characters; ++step) {
        const std::int64_t due = start + std::int64_t(step) * delayNs;
        result.latenessMs.push_back(double(painted[step - 1] - due) / 1e6);
        result.writeLatenessMs.push_back(double(written[step - 1] - due) / 1e6);
        const bool loaded = std::any_of(batches.begin(), batches.end(), [due](const BatchWriter::Span &batch) {
            return due >= batch.beginNs && due <= batch.endNs;
        });
        if (loaded)
            result.loadedLatenessMs.push_back(result.latenessMs.back());
    }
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

// Waits for the board's first paint, so the picks meet a window the server
// shows.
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
    const Watchdog watchdog(900);

    QTemporaryDir historyDir;
    if (!historyDir.isValid())
        fail("no temporary folder for the history");
    const QString historyPath = historyDir.filePath(QStringLiteral("history.db"));
    HistoryFill::fillOrFail(historyPath);

    Rig rig(historyPath);
    rig.game.openNewGame();
    waitForBoard(rig);
    pause(500); // the window manager's and the first layout's work settles

    // ---- reveals, each followed by the bare one at the same speed and
    // characters
    BatchWriter load(historyPath);
    BareReveal bare;
    std::vector<RevealResult> reveals;
    std::vector<double> baseline;
    std::size_t characters = 0;
    const auto revealAndBaseline = [&](int speed) {
        reveals.push_back(measureReveal(rig, speed, load));
        const RevealResult &r = reveals.back();
        characters += r.latenessMs.size();
        bare.label().clear();
        pause(200);
        const std::vector<double> bareLateness = bare.run(r.verse, r.latenessMs.size(), speed, load);
        baseline.insert(baseline.end(), bareLateness.begin(), bareLateness.end());
        pause(200);
    };
    for (int speed : {2, 4})
        revealAndBaseline(speed);
    while (characters < RevealCharacters) {
        // Each reveal and pick plays a question; the game must not end under the
        // benchmark.
        if (rig.game.questionNo() > Game::MaxQuestions - 12)
            fail("the game ran out of questions before a thousand characters were "
                 "revealed");
        revealAndBaseline(1);
    }

    // ---- picks: a wrong card, then the right one, on each question while it is
    // revealing
    rig.settleIfOpen();
    pause(200);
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
    std::vector<double> loadedLateness;
    std::vector<double> batchMs;
    std::vector<double> lastLateness;
    double cpuTotal = 0;
    double wallTotal = 0;
    std::printf("reveal: %zu reveals, %zu characters, on the real clock; "
                "lateness of each character's paint\n",
                reveals.size(), characters);
    std::vector<int> speeds;
    for (const RevealResult &r : reveals) {
        allLateness.insert(allLateness.end(), r.latenessMs.begin(), r.latenessMs.end());
        allWriteLateness.insert(allWriteLateness.end(), r.writeLatenessMs.begin(), r.writeLatenessMs.end());
        loadedLateness.insert(loadedLateness.end(), r.loadedLatenessMs.begin(), r.loadedLatenessMs.end());
        batchMs.insert(batchMs.end(), r.batchMs.begin(), r.batchMs.end());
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
        std::printf("  speed %d (%d ms a step) x %d, %zu characters: CPU %.2f%% of "
                    "a core; lateness ms: median %.2f, "
                    "p99 %.2f, max %.2f; last character at worst %.2f\n",
                    speed, speed * 100, count, lateness.size(), 100.0 * cpu / wall, median(lateness),
                    percentile(lateness, 0.99), *std::max_element(lateness.begin(), lateness.end()),
                    *std::max_element(last.begin(), last.end()));
    }

    // A least-squares line through lateness against step: a schedule kept from
    // each step's own run time climbs by the loop's latency every step, one kept
    // from due times stays flat.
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
    const double baselineP99 = percentile(baseline, 0.99);
    const double ratio = latenessP99 / baselineP99;
    // A drifting schedule makes every reveal's last character late; a one-off
    // stall of the machine makes one late, and that is the percentile's business,
    // not drift's.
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
    constexpr double ratioTarget = 1.5;
    constexpr double growthTarget = 1.0;
    constexpr double frameMs = 1000.0 / 60.0;
    const bool driftMet = std::string(verdict(drift, latenessTarget, 2)) == "met" &&
                          std::string(verdict(growth, growthTarget, 2)) == "met";

    std::printf("reveal CPU %.2f%% of one core over %.1f s, target under %.0f%%: %s\n", cpuShare, wallTotal / 1e9,
                cpuTarget, verdict(cpuShare, cpuTarget, 2));
    std::printf("character lateness to the paint p99 %.2f ms over %zu characters "
                "(median %.2f, max %.2f), target under "
                "%.0f ms: %s\n",
                latenessP99, allLateness.size(), median(allLateness),
                *std::max_element(allLateness.begin(), allLateness.end()), latenessTarget,
                verdict(latenessP99, latenessTarget, 2));
    std::printf("  the game's writes alone: p99 %.2f ms, median %.2f ms\n", percentile(allWriteLateness, 0.99),
                median(allWriteLateness));
    std::printf("  %zu batches of %d answers, written from %.0f ms before every "
                "third step, took %.1f ms at the median "
                "(%.1f to %.1f); the %zu characters due meanwhile: median %.2f "
                "ms, p99 %.2f ms, max %.2f ms late\n",
                batchMs.size(), BatchRows, BatchLeadNs / 1e6, median(batchMs),
                *std::min_element(batchMs.begin(), batchMs.end()), *std::max_element(batchMs.begin(), batchMs.end()),
                loadedLateness.size(), loadedLateness.empty() ? 0.0 : median(loadedLateness),
                loadedLateness.empty() ? 0.0 : percentile(loadedLateness, 0.99),
                loadedLateness.empty() ? 0.0 : *std::max_element(loadedLateness.begin(), loadedLateness.end()));
    std::printf("bare timer and label, same steps and load: p99 %.2f ms over %zu "
                "characters (median %.2f, max %.2f); "
                "the game's p99 is %.2f x that, target at most %.1f x: %s\n",
                baselineP99, baseline.size(), median(baseline), *std::max_element(baseline.begin(), baseline.end()),
                ratio, ratioTarget, std::round(ratio * 100) <= std::round(ratioTarget * 100) ? "met" : "MISSED");
    std::printf("drift: last character late by %.2f ms in the median reveal (%.2f at "
                "worst), fitted growth over 21 "
                "steps %+.2f ms; target under %.0f ms and growth under %.0f ms: %s\n",
                drift, *std::max_element(lastLateness.begin(), lastLateness.end()), growth, latenessTarget,
                growthTarget, driftMet ? "met" : "MISSED");
    std::printf("input: %zu digit keys posted to the board's window; key to card "
                "painted and flushed: median %.2f ms "
                "(wrong picks %.2f, right picks %.2f, max %.2f); key to the "
                "paint event's start: median %.2f ms\n",
                picks.size(), keyToPaint, median(wrongPainted), median(rightPainted),
                *std::max_element(toPainted.begin(), toPainted.end()), median(toPaintStart));
    std::printf("key to paint %.2f ms, target under one 60 Hz frame (%.1f ms): %s\n", keyToPaint, frameMs,
                verdict(keyToPaint, frameMs, 2));

    std::printf("figure: reveal.cpu_share_percent = %.2f %%\n", cpuShare);
    std::printf("figure: reveal.lateness_p99_ms = %.2f ms\n", latenessP99);
    std::printf("figure: reveal.lateness_baseline_p99_ms = %.2f ms\n", baselineP99);
    std::printf("figure: reveal.lateness_ratio = %.2f x\n", ratio);
    std::printf("figure: reveal.drift_ms = %.2f ms\n", drift);
    std::printf("figure: input.key_to_paint_ms = %.2f ms\n", keyToPaint);
    std::fflush(stdout);
    return 0;
}
