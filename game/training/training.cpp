#include "training/training.h"

#include "training/awaytask.h"
#include "training/history/historyexport.h"
#include "play/game.h"
#include "training/history/historystore.h"
#include "platform/messagebox.h"
#include "platform/placement.h"
#include "training/progress/progresswindow.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QSettings>
#include <QTimer>
#include <QStandardPaths>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString ShowKimarijiKey = QStringLiteral("Training/ShowKimariji");

// A read runs away from the game's thread, behind a dialog when it takes a while: it waits
// this long for the answers on their way to the file, and this long for another program's
// lock, before it says the history is busy.
constexpr int ReadWaitMs = 2000;
constexpr int ReadBusyTimeoutMs = 1000;

void tell(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    MessageBox::show(parent, {text, QMessageBox::Ok, QMessageBox::Ok, icon, {}, false});
}

} // namespace

// Reads the history on a thread of its own, one read at a time, so that a deal can take the
// newest read without the game's thread waiting for a lock or a write.
class Training::ReadAhead
{
public:
    explicit ReadAhead(std::function<HistoryRead()> read)
        : m_read(std::move(read))
    {
    }

    ~ReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_again = false;
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    // A fresh read, of every answer handed over until now; one already under way reads again
    // once it is done, as it may have started before the latest answers.
    void start()
    {
        std::lock_guard lock(m_mutex);
        if (m_running) {
            m_again = true;
            return;
        }
        m_running = true;
        if (m_thread.joinable())
            m_thread.join(); // done already: it said so under the lock
        m_thread = std::thread([this] { readUntilCurrent(); });
    }

    // The newest read that ended, after waiting up to `waitMs` for the one under way; none
    // while no read has ended yet.
    std::optional<HistoryRead> latest(int waitMs)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)), [this] { return !m_running; });
        return m_latest;
    }

private:
    void readUntilCurrent()
    {
        for (;;) {
            HistoryRead read = m_read();
            std::lock_guard lock(m_mutex);
            m_latest = std::move(read);
            if (!m_again) {
                m_running = false;
                m_done.notify_all();
                return;
            }
            m_again = false;
        }
    }

    const std::function<HistoryRead()> m_read;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_thread;
    bool m_running = false;
    bool m_again = false;
    std::optional<HistoryRead> m_latest;
};

Training::Training(const VerseTable &verses, const QString &historyPath, QObject *parent)
    : Training(verses, historyPath, HistoryRecorder::Timing(), parent)
{
}

Training::Training(const VerseTable &verses, const QString &historyPath, const HistoryRecorder::Timing &timing,
                   QObject *parent)
    : QObject(parent)
    , m_verses(verses)
    , m_kimariji(verses)
    , m_historyPath(historyPath)
    , m_recorder(historyPath, timing)
    , m_practice(verses, m_kimariji, [this] { return readForDeal(); })
    , m_showsKimariji(QSettings().value(ShowKimarijiKey, false).toBool())
    , m_readAhead(std::make_unique<ReadAhead>([this] { return readHistory(); }))
{
    // A set chosen from the history has its poems read before the first game is dealt.
    if (m_practice.readsHistory())
        m_readAhead->start();
    connect(&m_recorder, &HistoryRecorder::waitingChanged, this, [this](qint64 answers) {
        if (!m_progress)
            return;
        m_progress->setWaiting(answers);
        // The answers that waited are in the history now: the open window shows them too.
        if (answers == 0 && m_progress->isVisible())
            QTimer::singleShot(0, this, [this] { refreshProgress(); });
    });
}

void Training::attach(Game &game)
{
    game.setQuestionListener(this);
    game.setDealPolicy(m_practice.dealPolicy());
}

void Training::detach(Game &game)
{
    game.setQuestionListener(nullptr);
    game.setDealPolicy(nullptr);
}

void Training::questionSettled(const QuestionReport &report)
{
    m_recorder.questionSettled(report);
    m_practice.questionSettled(report);
    if (report.lost || !m_showsKimariji)
        return;

    // One line in the gap between the rows of cards, so it says only what the strip cannot:
    // the character that decided this board, and the times.
    const double pick = double(report.settledMs) / 1000.0;
    const double fromDeciding = double(report.settledMs - report.decidingShownMs) / 1000.0;
    const QString &verse = m_verses.at(report.kamiColumn, report.poemIndex);
    const int character = KimarijiTable::characterNumber(verse, report.decidingCharacter);
    // Read aloud, the time counts from the deciding sound where the voice's timing is known;
    // where it is not, the line says it counted from the strip.
    const QString moment = timedFromWords(report.timedFrom);
    const QString decided = fromDeciding >= 0
        ? QStringLiteral("%1文字目%2で決まってから %3秒").arg(character).arg(moment).arg(fromDeciding, 0, 'f', 2)
        : QStringLiteral("%1文字目%2で決まる %3秒前").arg(character).arg(moment).arg(-fromDeciding, 0, 'f', 2);
    emit rightPick(m_kimariji.stripLength(report.kamiColumn, report.poemIndex), report.decidingCharacter,
                   QStringLiteral("決まり字「%1」　取るまで %2秒（%3）")
                       .arg(m_kimariji.kimariji(report.poemIndex))
                       .arg(pick, 0, 'f', 2)
                       .arg(decided));
}

HistorySummary Training::readSummary(const QString &historyPath, QString *problem, int busyTimeoutMs)
{
    HistoryStore store(HistoryStore::pathForReading(historyPath), busyTimeoutMs);
    HistorySummary summary = store.summary();
    if (store.problem() != HistoryStore::Problem::None && problem)
        *problem = HistoryRecorder::problemMessage(int(store.problem()), historyPath);
    return summary;
}

QString Training::busyWords() const
{
    return QStringLiteral("練習の記録のファイルは、ほかのプログラムが使用中か、まだ書き込みの途中です。"
                          "しばらくしてから、もう一度お試しください。\n\n%1")
        .arg(QDir::toNativeSeparators(m_historyPath));
}

HistoryRead Training::readHistory()
{
    HistoryRead read;
    // The last answers may still be on their way to the file; a read that left them out
    // would show the player a history without the game just played. When they cannot get
    // there (another program writes), what can be read is shown, with how many wait.
    const bool written = m_recorder.waitUntilWritten(ReadWaitMs);
    read.summary = readSummary(m_historyPath, &read.problem, ReadBusyTimeoutMs);
    if (!read.ok() && !written)
        read.problem = busyWords();
    return read;
}

HistoryRead Training::readForDeal()
{
    // A game's first deal comes just after the last game's answers: the read of them gets a
    // moment, and when the history is slower than that (another program's lock) the newest
    // read that ended serves, short of only the latest answers.
    m_readAhead->start();
    if (std::optional<HistoryRead> read = m_readAhead->latest(m_dealWaitMs))
        return *read;
    HistoryRead busy;
    busy.problem = busyWords();
    return busy;
}

MatchRecord Training::readMatchRecord(const QString &historyPath, QString *problem, int busyTimeoutMs)
{
    HistoryStore store(HistoryStore::pathForReading(historyPath), busyTimeoutMs);
    MatchRecord record = store.matchRecord();
    if (store.problem() != HistoryStore::Problem::None && problem)
        *problem = HistoryRecorder::problemMessage(int(store.problem()), historyPath);
    return record;
}

MatchRead Training::readMatches()
{
    MatchRead read;
    const bool written = m_recorder.waitUntilWritten(ReadWaitMs);
    read.record = readMatchRecord(m_historyPath, &read.problem, ReadBusyTimeoutMs);
    if (!read.ok() && !written)
        read.problem = busyWords();
    return read;
}

Training::~Training()
{
    delete m_progress;
}

void Training::setDealWaitMs(int ms)
{
    m_dealWaitMs = ms;
}

bool Training::runAway(QWidget *parent, const QString &title, const QString &label, bool cancellable,
                       const std::function<void(AwayTask::Progress &)> &work)
{
    // The game's events go on while it runs, the menus among them: a second command on the
    // history waits for nothing and does nothing until the first has ended.
    if (m_away)
        return false;
    m_away = true;
    AwayTask::run(parent, title, label, cancellable, work);
    m_away = false;
    return true;
}

void Training::setShowsKimariji(bool on)
{
    m_showsKimariji = on;
    QSettings().setValue(ShowKimarijiKey, on);
}

bool Training::readProgress(QWidget *parent, HistoryRead &read, MatchRead &matches)
{
    return runAway(parent, QStringLiteral("練習の記録"), QStringLiteral("練習の記録を読み込んでいます…"), false,
                   [&](AwayTask::Progress &) {
                       read = readHistory();
                       // The matches' figures are read on their own: when only they cannot
                       // be, the board's pages still show, and the 一人取り page says its
                       // figures are not fresh.
                       if (read.ok())
                           matches = readMatches();
                   });
}

void Training::refreshProgress()
{
    if (!m_progress || !m_progress->isVisible())
        return;
    HistoryRead read;
    MatchRead matches;
    if (!readProgress(m_progress, read, matches))
        return;
    // Quietly: the window was not asked for, so a read that failed leaves it as it was.
    if (!m_progress || !read.ok())
        return;
    m_progress->setSummary(read.summary);
    if (matches.ok())
        m_progress->setMatches(matches.record);
}

ProgressWindow *Training::showProgress(QWidget *parent)
{
    HistoryRead read;
    MatchRead matches;
    if (!readProgress(parent, read, matches))
        return m_progress; // the read asked for a moment ago is still under way
    if (!read.ok()) {
        // What is open keeps the figures it was last given, marked as such.
        if (m_progress)
            m_progress->setUnreadable();
        tell(parent, read.problem, QMessageBox::Warning);
        return m_progress;
    }

    const bool fresh = !m_progress;
    if (fresh) {
        m_progress = new ProgressWindow(m_verses, m_kimariji, parent);
        m_progress->setWindowFlag(Qt::Window);
        m_progress->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_progress->setSummary(read.summary);
    m_progress->setWaiting(m_recorder.waiting());
    if (matches.ok())
        m_progress->setMatches(matches.record);
    else
        m_progress->setMatchesUnreadable();
    if (fresh)
        m_progress->placeOnScreen();
    m_progress->show();
    m_progress->raise();
    m_progress->activateWindow();
    if (!matches.ok())
        tell(m_progress, matches.problem, QMessageBox::Warning);
    return m_progress;
}

ProgressWindow *Training::progressWindow() const
{
    return m_progress;
}

QString Training::chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested)
{
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("CSV ファイル (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The program runs in its data folder, where a dialog would otherwise open: start where
    // the player keeps documents, or at home.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog.setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    dialog.selectFile(suggested);
    centreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void Training::exportWith(QWidget *parent, const SaveChooser &chooser, const QString &title, const QString &suggested,
                          const std::function<ExportOutcome(const QString &, QString *)> &write)
{
    const QString path = chooser(parent, title, suggested);
    if (path.isEmpty())
        return;
    QString error;
    switch (write(path, &error)) {
    case ExportOutcome::Written:
        tell(parent, QStringLiteral("練習の記録を書き出しました。\n\n%1").arg(QDir::toNativeSeparators(path)),
             QMessageBox::Information);
        break;
    case ExportOutcome::Failed:
        tell(parent, error, QMessageBox::Warning);
        break;
    case ExportOutcome::Cancelled: // nothing was written, as the player asked
        break;
    }
}

void Training::exportAnswers(QWidget *parent, const SaveChooser &chooser)
{
    const QString suggested = QStringLiteral("練習の記録-全記録-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    exportWith(parent, chooser, QStringLiteral("全記録の書き出し"), suggested, [this, parent](const QString &path, QString *error) {
        return exportAnswersAway(parent, path, error);
    });
}

Training::ExportOutcome Training::exportAnswersAway(QWidget *parent, const QString &path, QString *error)
{
    // Years of answers take a while to write: the dialog shows how far it is and can call it
    // off, and the game goes on meanwhile.
    bool cancelled = false;
    bool done = false;
    runAway(parent, QStringLiteral("全記録の書き出し"), QStringLiteral("練習の記録を書き出しています…"), true,
                  [&](AwayTask::Progress &progress) {
                      // What is on its way to the file goes with it, if it gets there in a moment.
                      m_recorder.waitUntilWritten(ReadWaitMs);
                      HistoryStore store(HistoryStore::pathForReading(m_historyPath), ReadBusyTimeoutMs);
                      done = HistoryExport::writeAnswers(
                          store, m_historyPath, m_kimariji, path, error,
                          [&](qint64 rows, qint64 of) {
                              progress.done = rows;
                              progress.total = of;
                              return !progress.cancel;
                          },
                          &cancelled);
                  });
    if (cancelled)
        return ExportOutcome::Cancelled;
    return done ? ExportOutcome::Written : ExportOutcome::Failed;
}

void Training::exportPoems(QWidget *parent, const SaveChooser &chooser)
{
    const QString suggested = QStringLiteral("練習の記録-札ごと-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    exportWith(parent, chooser, QStringLiteral("札ごとの記録の書き出し"), suggested, [this, parent](const QString &path, QString *error) {
        HistoryRead read;
        if (!runAway(parent, QStringLiteral("札ごとの記録の書き出し"), QStringLiteral("練習の記録を読み込んでいます…"), false,
                     [&](AwayTask::Progress &) { read = readHistory(); }))
            return ExportOutcome::Cancelled;
        if (!read.ok()) {
            *error = read.problem; // a summary of nothing would pass for a player who never played
            return ExportOutcome::Failed;
        }
        return HistoryExport::writePoems(read.summary, m_historyPath, m_verses, m_kimariji, path, error)
            ? ExportOutcome::Written
            : ExportOutcome::Failed;
    });
}

void Training::clearHistory(QWidget *parent)
{
    const QMessageBox::StandardButton answer = MessageBox::show(
        parent, {QStringLiteral("これまでの練習の記録（問題ごとの時間、お手つき、日ごとの記録、一人取りの記録）をすべて消去します。"
                                "消去した記録は元に戻せません。成績優秀者の表は変わりません。\n\n練習の記録を消去しますか？"),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Warning, {}, false});
    if (answer != QMessageBox::Yes)
        return;
    // A large history takes a while to clear, and another program's lock a while to go.
    bool cleared = false;
    if (!runAway(parent, QStringLiteral("練習の記録を消去"), QStringLiteral("練習の記録を消去しています…"), false,
                 [&](AwayTask::Progress &) { cleared = m_recorder.clear(); }))
        return;
    if (!cleared) {
        tell(parent,
             QStringLiteral("練習の記録を消去できませんでした。ファイルが書き込めないか、ほかのプログラムが使用中です。\n\n%1")
                 .arg(QDir::toNativeSeparators(m_historyPath)),
             QMessageBox::Warning);
        return;
    }
    m_practice.historyChanged();
    if (m_progress) {
        m_progress->setSummary(HistorySummary());
        m_progress->setMatches(MatchRecord());
    }
    tell(parent, QStringLiteral("練習の記録を消去しました。"), QMessageBox::Information);
}
