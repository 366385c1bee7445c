// The cost of the history to the game and to the 成績 window, on a history of ten years of
// daily play (365,000 answers over 3,650 days; bench/historyfill.h), made afresh in a
// temporary folder each run.
//
// Recording: the time the game's thread spends in HistoryRecorder::questionSettled() for one
// question, measured around that call alone, p99 over 1,000 questions: poems, question
// numbers 1..10 (1 begins a game), scripts, times and the odd lost question vary as in play.
// The recorder's own writing thread does the database work. After each timed call the
// benchmark waits, untimed, until that answer is written, as a game gives the writer
// seconds before the next question settles; so no call is timed behind a backlog.
//
// Writing: what was moved off the game's thread, for the record: HistoryStore::record() of a
// one-answer list, one transaction, on a store of its own on the same file, p99 over 1,000.
//
// The 成績 window: from Training::showProgress(), as the 成績 command calls it, to the
// start of the window's first paint event, which on X follows the server's expose; the
// window is then closed and the next run waits until it is gone. Median of 15 runs, the
// first of them (which meets the charts and fonts for the first time) included.

#include "benchsupport.h"
#include "historyfill.h"
#include "poems/versetable.h"
#include "shell/startup.h"
#include "training/historyrecorder.h"
#include "training/historystore.h"
#include "training/kimariji.h"
#include "training/progresswindow.h"
#include "training/training.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int TimedQuestions = 1000;
constexpr int WindowRuns = 15;

// Stamps the start of the first paint event the watched widget receives.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(Wait &wait)
        : m_wait(wait)
    {
    }

    std::int64_t stampNs() const { return m_stampNs; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_stampNs == 0) {
            m_stampNs = monotonicNs();
            m_wait.finish();
        }
        return false;
    }

private:
    Wait &m_wait;
    std::int64_t m_stampNs = 0;
};

std::vector<double> measureRecording(const KimarijiTable &kimariji, const QString &path)
{
    HistoryRecorder recorder(kimariji, path);
    QObject::connect(&recorder, &HistoryRecorder::problem,
                     [](const QString &message) { fail("the recorder failed: " + message.toStdString()); });
    HistoryFill::PlayedQuestions questions(1217);
    // The writer opens its store with the first answer; a game pays that once, at its start.
    for (int k = 0; k < 10; ++k) {
        recorder.questionSettled(questions.next());
        recorder.waitUntilWritten();
    }
    std::vector<double> ms;
    ms.reserve(TimedQuestions);
    for (int k = 0; k < TimedQuestions; ++k) {
        const QuestionReport report = questions.next();
        const std::int64_t start = monotonicNs();
        recorder.questionSettled(report);
        ms.push_back(double(monotonicNs() - start) / 1e6);
        recorder.waitUntilWritten();
        // A failure reaches the recorder's signal through this thread's event loop.
        QCoreApplication::processEvents();
    }
    return ms;
}

std::vector<double> measureWriting(const QString &path)
{
    HistoryStore store(path);
    if (!store.open())
        fail("cannot open the history to write: " + store.errorDetail().toStdString());
    HistoryFill::PlayedQuestions questions(1217);
    std::vector<double> ms;
    ms.reserve(TimedQuestions);
    for (int k = 0; k < TimedQuestions; ++k) {
        const QuestionReport report = questions.next();
        const HistoryAnswer answer = HistoryRecorder::answerOf(report, QDateTime::currentDateTime());
        QList<HistoryAnswer> one{answer};
        const std::int64_t start = monotonicNs();
        const bool written = store.record(one);
        ms.push_back(double(monotonicNs() - start) / 1e6);
        if (!written)
            fail("cannot write the history: " + store.errorDetail().toStdString());
    }
    return ms;
}

std::vector<double> measureWindow(const VerseTable &verses, const QString &path)
{
    Training training(verses, path);
    std::vector<double> ms;
    for (int run = 0; run < WindowRuns; ++run) {
        Wait painted;
        FirstPaint watch(painted);
        const std::int64_t start = monotonicNs();
        ProgressWindow *window = training.showProgress(nullptr);
        if (!window)
            fail("the 成績 command showed no window");
        // Nothing is painted before the event loop runs again, so the watch is in time.
        window->installEventFilter(&watch);
        if (!painted.forMs(10'000))
            fail("the 成績 window was not painted within 10 s (no display?)");
        ms.push_back(double(watch.stampNs() - start) / 1e6);
        window->removeEventFilter(&watch);

        Wait gone;
        QObject::connect(window, &QObject::destroyed, [&gone] { gone.finish(); });
        // Closed from inside the event loop, as a player's click closes it, so the deletion
        // the close asks for comes when the loop is back at its own level.
        QTimer::singleShot(0, window, [window] { window->close(); });
        if (!gone.forMs(5000))
            fail("the 成績 window was not deleted within 5 s of closing");
        // The server's unmapping and the window manager's work settle before the next open.
        pause(200);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Program::configureApplication();
    requireXPlatform();
    const Watchdog watchdog(300);

    VerseTable verses;
    verses.fill();
    const KimarijiTable kimariji(verses);

    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder for the history");
    const QString path = dir.filePath(QStringLiteral("history.db"));
    HistoryFill::fillOrFail(path);

    const std::vector<double> record = measureRecording(kimariji, path);
    const std::vector<double> write = measureWriting(path);
    const std::vector<double> window = measureWindow(verses, path);

    const double recordP99 = percentile(record, 0.99);
    const double writeP99 = percentile(write, 0.99);
    const double windowMedian = median(window);
    const double windowMax = *std::max_element(window.begin(), window.end());
    constexpr double recordTarget = 2.0;
    constexpr double windowTarget = 150.0;

    std::printf("history: %d answers over %d days\n", HistoryFill::Rows, HistoryFill::Days);
    std::printf("recording on the game's thread: p99 %.3f ms over %d questions (median %.3f, max %.3f), target "
                "under %.0f ms: %s\n",
                recordP99, TimedQuestions, median(record), *std::max_element(record.begin(), record.end()),
                recordTarget, verdict(recordP99, recordTarget, 3));
    std::printf("writing one answer on the writer's thread: p99 %.3f ms over %d (median %.3f, max %.3f)\n", writeP99,
                TimedQuestions, median(write), *std::max_element(write.begin(), write.end()));
    std::printf("成績 window, command to first paint: median %.1f ms over %d runs (first %.1f, min %.1f, max %.1f), "
                "target under %.0f ms: %s\n",
                windowMedian, WindowRuns, window.front(), *std::min_element(window.begin(), window.end()), windowMax,
                windowTarget, verdict(windowMedian, windowTarget, 1));

    std::printf("figure: history.record_p99_ms = %.3f ms\n", recordP99);
    std::printf("figure: history.write_p99_ms = %.3f ms\n", writeP99);
    std::printf("figure: history.window_open_ms = %.1f ms\n", windowMedian);
    std::printf("figure: history.window_open_max_ms = %.1f ms\n", windowMax);
    std::fflush(stdout);
    return 0;
}
