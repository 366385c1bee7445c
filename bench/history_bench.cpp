// The cost of the history to the game and to the progress window, on a history
// of ten years of daily play (365,000 answers over 3,650 days;
// bench/historyfill.h), made afresh in a temporary folder each run. The
// settings store is a temporary one too, since the practice set and
// 決まり字を表示 are chosen here.
//
// Recording: the training layer is wired as the program wires it. Training is
// the game's question listener, a practice set of one- and two-sound 決まり字
// is chosen (so the practice listener runs along with the recorder),
// 決まり字を表示 is on and the training layer's rightPick reaches the board's
// showPickFeedback, on a real board window shown in the X server with a
// revealed verse on its strip. One question's cost to the game's thread is the
// listener's call plus the events it leaves posted, run at once: the feedback's
// repaint of the strip and the line of figures, up to the backing store's flush
// to the server. A right pick that painted nothing stops the benchmark, since
// the figure would then miss what it claims. p99 over 1,000 questions: poems,
// question numbers 1..10 (1 begins a game), scripts, times and the odd lost
// question (which shows no feedback) vary as in play.
//
// Committing: from the same listener's call until
// HistoryRecorder::waitUntilWritten() returns, which is when the writing thread
// has written or failed everything handed to it. Failure is told apart by the
// row count: the history must hold one more answer after the first timed
// question and a thousand more after the last, or the benchmark stops.
//
// Writing: what was moved off the game's thread, for the record:
// HistoryStore::record() of a one-answer list, one transaction, on a store of
// its own on the same file, p99 over 1,000.
//
// The progress window: from Training::showProgress(), as its menu command calls
// it, until the window's whole first frame is painted: the end of the last
// update that painted in the window or any widget in it, with nothing more
// painted for a quarter of a second after it (FrameWatch in benchsupport.h).
// The chart of days is then timed the same way from the switch to its tab,
// which builds it, with its 3,650 days. The window is closed and the next run
// waits until it is gone. Medians of 15 runs, the first (which meets the charts
// and fonts for the first time) included.
//
// Waiting on a held lock: a second process (this program, started again to hold
// it) keeps the history's file under BEGIN EXCLUSIVE while the training layer,
// wired as in the program with 苦手な札 chosen, is asked for what a player asks
// for: 練習の記録 opened right after an answer (the window built the first time,
// refreshed after), a game's first deal of 苦手な札, 練習の記録を消去 (confirmed;
// it cannot happen under the lock, and says so), and a 一人取り reading handed
// over. A timer on the game's thread, every 2 ms, notes each turn of its event
// loop; the figure is the longest stretch between turns over LockRuns rounds of
// all four, the window's own building and painting included.

#include "benchsupport.h"
#include "historyfill.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/random.h"
#include "play/board.h"
#include "play/dealpolicy.h"
#include "play/boardwindow.h"
#include "play/game.h"
#include "play/gamedialogs.h"
#include "poems/versetable.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "training/history/historyrecorder.h"
#include "training/history/historystore.h"
#include "training/practice/practice.h"
#include "training/progress/progresswindow.h"
#include "training/training.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int TimedQuestions = 1000;
constexpr int WindowRuns = 15;
constexpr int LockRuns = 3;
constexpr char HoldLock[] = "--hold-lock";

class NoDialogs final : public GameDialogs
{
public:
    bool askRetry() override { return true; }
    void showResult(float, const QString &, int) override {}
};

// The game with the training layer as the program connects them
// (game/shell/startup.cpp).
struct PlayRig
{
    Settings settings;
    Board board;
    NoDialogs dialogs;
    SystemClock clock;
    ClockSeededRandom random{clock};
    Training training;
    Game game;

    PlayRig(const VerseTable &verses, const QString &historyPath)
        : training(verses, historyPath)
        , game(verses, settings, board, dialogs, clock, random)
    {
        PracticeChoice choice;
        choice.kind = PracticeChoice::Kind::Lengths;
        choice.lengths = {1, 2};
        training.practice().setChoice(choice);
        training.practice().setSummaryShower([](const QList<PracticeRow> &, const QString &, float, int) {
            return PracticeSummaryDialog::Choice::Close;
        });
        training.setShowsKimariji(true);
        training.attach(game);
        QObject::connect(&training, &Training::rightPick, &board, &Board::showPickFeedback);
        QObject::connect(&training.recorder(), &HistoryRecorder::problem,
                         [](const QString &message) { fail("the recorder failed: " + message.toStdString()); });
        settings.revealSpeed = 1;
        board.setGame(&game);
    }
};

qint64 answersIn(const QString &path)
{
    QString problem;
    const HistorySummary summary = Training::readSummary(path, &problem);
    if (!problem.isEmpty())
        fail("cannot read the history back: " + problem.toStdString());
    return summary.answerCount;
}

struct Recording
{
    std::vector<double> settleMs; // the game thread's cost
    std::vector<double> commitMs; // until the answer is in the file
};

Recording measureRecording(const VerseTable &verses, const QString &path)
{
    PlayRig rig(verses, path);
    rig.game.openNewGame();
    BoardWindow *window = rig.board.window();
    if (!window)
        fail("opening a game created no board window");
    FrameWatch board(window);
    if (!board.waitForFrame(10'000))
        fail("the board window was not painted within 10 s (no display?)");
    // A whole verse on the strip, as at a pick, for the feedback to mark.
    rig.game.Start();
    pause(2500);

    HistoryFill::PlayedQuestions questions(1217);
    // The writer opens its store with the first answer; a game pays that once, at
    // its start.
    for (int k = 0; k < 10; ++k) {
        rig.training.questionSettled(questions.next());
        rig.training.recorder().waitUntilWritten();
    }
    const qint64 before = answersIn(path);

    Recording result;
    for (int k = 0; k < TimedQuestions; ++k) {
        const QuestionReport report = questions.next();
        // Each pick meets a board without feedback, as after the next question's
        // Start.
        window->clearPickFeedback();
        QCoreApplication::sendPostedEvents();
        board.reset();

        const std::int64_t start = monotonicNs();
        rig.training.questionSettled(report);
        QCoreApplication::sendPostedEvents();
        const std::int64_t settled = monotonicNs();
        rig.training.recorder().waitUntilWritten();
        const std::int64_t committed = monotonicNs();

        if (!report.lost && board.paints() == 0)
            fail("a right pick's feedback was not painted in the listener's call and "
                 "its posted events");
        if (k == 0 && answersIn(path) != before + 1)
            fail("the first timed answer was not in the history once the writer was "
                 "done");
        result.settleMs.push_back(double(settled - start) / 1e6);
        result.commitMs.push_back(double(committed - start) / 1e6);
        // Questions are seconds apart in play; the server's replies and the
        // writer's signals are dealt with between them.
        pause(2);
    }
    const qint64 written = answersIn(path) - before;
    if (written != TimedQuestions)
        fail("the history gained " + std::to_string(written) + " answers for " + std::to_string(TimedQuestions) +
             " settled questions");
    return result;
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

struct WindowTimes
{
    std::vector<double> openMs;
    std::vector<double> daysMs;
};

WindowTimes measureWindow(const VerseTable &verses, const QString &path)
{
    Training training(verses, path);
    WindowTimes result;
    for (int run = 0; run < WindowRuns; ++run) {
        const std::int64_t start = monotonicNs();
        ProgressWindow *window = training.showProgress(nullptr);
        if (!window)
            fail("the progress command showed no window");
        // Nothing is painted before the event loop runs again, so the watch is in
        // time.
        FrameWatch frame(window);
        if (!frame.waitForFrame(10'000))
            fail("the progress window was not painted within 10 s (no display?)");
        result.openMs.push_back(double(frame.paintedNs() - start) / 1e6);

        auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("progressTabs"));
        if (!tabs || tabs->count() < 2)
            fail("the progress window has no second tab");
        frame.reset();
        const std::int64_t switched = monotonicNs();
        tabs->setCurrentIndex(1);
        if (!frame.waitForFrame(10'000))
            fail("the chart of days was not painted within 10 s");
        const QWidget *chart = window->findChild<QWidget *>(QStringLiteral("daysChart"));
        if (!chart || !chart->isVisible())
            fail("the second tab showed no chart of days");
        result.daysMs.push_back(double(frame.paintedNs() - switched) / 1e6);

        Wait gone;
        QObject::connect(window, &QObject::destroyed, [&gone] { gone.finish(); });
        // Closed from inside the event loop, as a player's click closes it, so the
        // deletion the close asks for comes when the loop is back at its own level.
        QTimer::singleShot(0, window, [window] { window->close(); });
        if (!gone.forMs(5000))
            fail("the progress window was not deleted within 5 s of closing");
        // The server's unmapping settles before the next open.
        pause(200);
    }
    return result;
}

// The other process: holds the history's lock from when it says "held" until its
// input closes.
int holdLock(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[2]));
    if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

// The longest stretch, in ms, that the game's thread went without turning its
// event loop while `work` ran.
double longestStallMs(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    work();
    QCoreApplication::processEvents();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e6;
}

struct LockWaits
{
    double progress = 0;
    double deal = 0;
    double clear = 0;
    double reading = 0;
    double max() const { return std::max({progress, deal, clear, reading}); }
};

LockWaits measureLockWait(const VerseTable &verses, const QString &path, const char *self)
{
    MessageBox::setResponder([](const MessageBox::Request &request) {
        return request.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    Training training(verses, path);
    PracticeChoice weakest;
    weakest.kind = PracticeChoice::Kind::Weakest;
    training.practice().setChoice(weakest);
    if (!training.recorder().waitUntilWritten(10'000))
        fail("the history was not ready within 10 s");

    QProcess holder;
    holder.start(QString::fromLocal8Bit(self), {QString::fromLatin1(HoldLock), path});
    if (!holder.waitForStarted(10'000))
        fail("the process that holds the lock did not start");
    while (!holder.canReadLine()) {
        if (!holder.waitForReadyRead(10'000))
            fail("the other process did not take the history's lock within 10 s");
    }
    if (holder.readLine().trimmed() != "held")
        fail("the other process could not take the history's lock");

    LockWaits worst;
    QuestionReport answer;
    answer.questionNo = 2;
    answer.poemIndex = 12;
    answer.cardCount = 8;
    answer.settledMs = 2400;
    answer.decidingShownMs = 1500;
    ReadPoemReport reading;
    reading.order = 2;
    reading.poem = 30;
    reading.place = FieldPlace{FieldPlace::Side::Own, FieldPlace::Row::Lower, 4};
    reading.taken = true;
    reading.upperStartMs = 1000;
    reading.decidingShownMs = 1800;
    reading.takenAtMs = 2300;
    const std::array<qint16, 100> used{};
    for (int run = 0; run < LockRuns; ++run) {
        training.questionSettled(answer);
        worst.progress = std::max(worst.progress, longestStallMs([&] {
                                      if (!training.showProgress(nullptr))
                                          fail("練習の記録 showed no window under the lock");
                                  }));
        training.practice().historyChanged();
        worst.deal = std::max(worst.deal, longestStallMs([&] {
                                  training.practice().dealPolicy()->deal(used, 8, [](int) { return 0; });
                              }));
        worst.clear = std::max(worst.clear, longestStallMs([&] { training.clearHistory(nullptr); }));
        worst.reading = std::max(worst.reading, longestStallMs([&] { training.readPoemListener().poemRead(reading); }));
        pause(100);
    }
    holder.closeWriteChannel();
    if (!holder.waitForFinished(10'000))
        fail("the other process did not let go of the lock");
    MessageBox::setResponder(nullptr);
    return worst;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], HoldLock) == 0)
        return holdLock(argc, argv);

    // The practice set and 決まり字を表示 chosen here stay out of the runner's
    // own settings.
    QTemporaryDir configDir;
    if (!configDir.isValid())
        fail("no temporary folder for the settings");
    qputenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit());

    QApplication app(argc, argv);
    Program::configureApplication();
    requireXPlatform();
    const Watchdog watchdog(400);

    VerseTable verses;
    verses.fill();

    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder for the history");
    const QString path = dir.filePath(QStringLiteral("history.db"));
    HistoryFill::fillOrFail(path);

    const Recording record = measureRecording(verses, path);
    const std::vector<double> write = measureWriting(path);
    const WindowTimes window = measureWindow(verses, path);
    // Last: what is handed over under the lock goes into the history afterwards.
    const LockWaits lock = measureLockWait(verses, path, argv[0]);

    const double recordP99 = percentile(record.settleMs, 0.99);
    const double commitP99 = percentile(record.commitMs, 0.99);
    const double writeP99 = percentile(write, 0.99);
    const double windowMedian = median(window.openMs);
    const double windowMax = *std::max_element(window.openMs.begin(), window.openMs.end());
    const double daysMedian = median(window.daysMs);
    constexpr double recordTarget = 2.0;
    constexpr double commitTarget = 50.0;
    constexpr double windowTarget = 150.0;

    auto max = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("history: %d answers over %d days\n", HistoryFill::Rows, HistoryFill::Days);
    std::printf("a settled question on the game's thread (listener, practice, 決まり字 "
                "feedback painted): p99 %.3f ms "
                "over %d questions (median %.3f, max %.3f), target under %.0f ms: %s\n",
                recordP99, TimedQuestions, median(record.settleMs), max(record.settleMs), recordTarget,
                verdict(recordP99, recordTarget, 3));
    std::printf("settled to committed in the file: p99 %.3f ms (median %.3f, max "
                "%.3f), target under %.0f ms: %s\n",
                commitP99, median(record.commitMs), max(record.commitMs), commitTarget,
                verdict(commitP99, commitTarget, 3));
    std::printf("writing one answer on the writer's thread: p99 %.3f ms over %d "
                "(median %.3f, max %.3f)\n",
                writeP99, TimedQuestions, median(write), max(write));
    std::printf("progress window, command to whole first frame: median %.1f ms "
                "over %d runs (first %.1f, min %.1f, "
                "max %.1f), target under %.0f ms: %s\n",
                windowMedian, WindowRuns, window.openMs.front(),
                *std::min_element(window.openMs.begin(), window.openMs.end()), windowMax, windowTarget,
                verdict(windowMedian, windowTarget, 1));
    std::printf("chart of %d days, tab switch to whole frame: median %.1f ms "
                "(first %.1f, max %.1f)\n",
                HistoryFill::Days, daysMedian, window.daysMs.front(), max(window.daysMs));

    constexpr double lockTarget = 100.0;
    std::printf("the game's thread while another process holds the history's lock, longest stretch "
                "without an event over %d rounds: 練習の記録 %.1f ms, 苦手な札 deal %.1f ms, clear %.1f ms, "
                "一人取り reading %.1f ms; target under %.0f ms: %s\n",
                LockRuns, lock.progress, lock.deal, lock.clear, lock.reading, lockTarget,
                verdict(lock.max(), lockTarget, 1));

    std::printf("figure: history.record_p99_ms = %.3f ms\n", recordP99);
    std::printf("figure: history.commit_p99_ms = %.3f ms\n", commitP99);
    std::printf("figure: history.write_p99_ms = %.3f ms\n", writeP99);
    std::printf("figure: history.window_open_ms = %.1f ms\n", windowMedian);
    std::printf("figure: history.window_open_max_ms = %.1f ms\n", windowMax);
    std::printf("figure: history.days_chart_open_ms = %.1f ms\n", daysMedian);
    std::printf("figure: history.lock_wait_max_ms = %.1f ms\n", lock.max());
    std::fflush(stdout);
    return 0;
}
