#include "training/history/historyrecorder.h"

#include "training/history/historystore.h"
#include "training/history/pendingfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

using PendingFile::Batch;

// Writes on a thread of its own, where its store's connection is opened. The game's thread
// only touches what m_mutex guards.
class HistoryWriter
{
public:
    HistoryWriter(const QString &path, const HistoryRecorder::Timing &timing, std::function<void(int)> report,
                  std::function<void(qsizetype)> waiting, std::function<void(const QString &)> tell)
        : m_path(path)
        , m_pendingPath(HistoryRecorder::pendingPath(path))
        , m_timing(timing)
        , m_report(std::move(report))
        , m_waitingChanged(std::move(waiting))
        , m_tell(std::move(tell))
    {
    }

    // The writing thread's whole life.
    void run()
    {
        m_store = std::make_unique<HistoryStore>(m_path, m_timing.busyTimeoutMs);
        if (!m_pendingPath.isEmpty()) {
            PendingFile::ReadOutcome found;
            m_carried = PendingFile::read(m_pendingPath, nullptr, &found);
            // What could not be used is said at once; what could, once it is in the history.
            if (!found.unusable.isEmpty())
                m_tell(PendingFile::startReport(found));
        }
        bool failing = !m_carried.isEmpty() && !attempt();
        {
            QMutexLocker lock(&m_mutex);
            m_started = true;
            m_progress.wakeAll();
        }
        for (;;) {
            QMutexLocker lock(&m_mutex);
            bool retry = false;
            while (!retry && !m_finishing && m_clear != Clear::Asked && m_settled == m_handedOver) {
                // While answers wait, the history is tried again now and then: another
                // program's lock or a read-only mode may go at any moment.
                if (failing && (!m_queue.isEmpty() || !m_carried.isEmpty()))
                    retry = !m_work.wait(&m_mutex, QDeadlineTimer(m_timing.retryMs));
                else
                    m_work.wait(&m_mutex);
            }
            if (m_clear == Clear::Asked) {
                m_clear = Clear::Running;
                lock.unlock();
                const bool cleared = clearNow();
                lock.relock();
                m_cleared = cleared;
                m_clear = Clear::Done;
                m_progress.wakeAll();
                continue;
            }
            if (m_finishing)
                break;
            lock.unlock();
            failing = !attempt();
        }
        finishNow();
    }

    void hand(const HistoryAnswer &answer)
    {
        QMutexLocker lock(&m_mutex);
        // A history that stays unwritable for a whole session keeps the latest answers,
        // not an ever-growing queue.
        if (m_queue.size() >= HistoryRecorder::MaxQueued)
            m_queue.removeFirst();
        m_queue.append(Queued{++m_handedOver, answer});
        m_work.wakeOne();
    }

    bool waitUntilWritten(int timeoutMs)
    {
        const QDeadlineTimer deadline(std::max(0, timeoutMs));
        QMutexLocker lock(&m_mutex);
        const quint64 target = m_handedOver;
        while (!m_started || m_settled < target) {
            if (!m_progress.wait(&m_mutex, deadline))
                return m_started && m_settled >= target;
        }
        return true;
    }

    bool clear()
    {
        QMutexLocker lock(&m_mutex);
        m_clearDeadline = QDeadlineTimer(m_timing.clearBoundMs);
        m_clear = Clear::Asked;
        m_work.wakeAll();
        while (m_clear == Clear::Asked) {
            if (!m_progress.wait(&m_mutex, m_clearDeadline))
                break;
        }
        if (m_clear == Clear::Asked) {
            // The writing thread is still waiting out a lock: the history is busy, and the
            // clear is called off before it starts.
            m_clear = Clear::None;
            return false;
        }
        // Started: it waits for a lock no longer than what was left of the bound.
        while (m_clear != Clear::Done)
            m_progress.wait(&m_mutex);
        m_clear = Clear::None;
        return m_cleared;
    }

    qsizetype waiting()
    {
        QMutexLocker lock(&m_mutex);
        return m_queue.size() + m_carriedAnswers;
    }

    void finish(int boundMs)
    {
        QMutexLocker lock(&m_mutex);
        m_exitDeadline = QDeadlineTimer(std::max(0, boundMs));
        m_finishing = true;
        m_work.wakeAll();
    }

private:
    struct Queued
    {
        quint64 number;
        HistoryAnswer answer;
    };
    enum class Clear { None, Asked, Running, Done };

    // One write for everything queued, however many answers arrived while the last one
    // waited: a history that is failing costs one wait, not one per answer.
    bool attempt()
    {
        QList<HistoryAnswer> answers;
        quint64 upTo = 0;
        {
            QMutexLocker lock(&m_mutex);
            upTo = m_handedOver;
            answers.reserve(m_queue.size());
            for (const Queued &queued : std::as_const(m_queue))
                answers.append(queued.answer);
        }
        if (m_timing.beforeWrite)
            m_timing.beforeWrite();
        bool written = replayCarried();
        if (written && !answers.isEmpty())
            written = m_store->record(answers);
        {
            QMutexLocker lock(&m_mutex);
            if (written) {
                while (!m_queue.isEmpty() && m_queue.constFirst().number <= upTo)
                    m_queue.removeFirst();
            }
            m_settled = upTo;
            m_progress.wakeAll();
        }
        tellWaiting();
        if (m_store->takeReplaced())
            m_report(int(HistoryStore::Problem::Replaced));
        if (!written)
            reportFailure();
        return written;
    }

    bool replayCarried()
    {
        while (!m_carried.isEmpty()) {
            const HistoryStore::Replay replay = m_store->replay(m_carried.first().answers, m_carried.first().id);
            if (replay == HistoryStore::Replay::Failed)
                return false;
            // A batch another copy of the game wrote already is not news.
            if (replay == HistoryStore::Replay::Written)
                m_applied += m_carried.first().answers.size();
            m_replayed.insert(m_carried.takeFirst().id);
        }
        if (!m_replayed.isEmpty()) {
            // Only now that every batch is in the history does the file go.
            PendingFile::update(m_pendingPath, {}, m_replayed);
            m_replayed.clear();
            if (m_applied > 0) {
                PendingFile::ReadOutcome applied;
                applied.answers = m_applied;
                m_tell(PendingFile::startReport(applied));
                m_applied = 0;
            }
        }
        return true;
    }

    bool clearNow()
    {
        m_store->setBusyTimeout(int(std::max<qint64>(0, m_clearDeadline.remainingTime())));
        const bool cleared = m_store->clear();
        m_store->setBusyTimeout(m_timing.busyTimeoutMs);
        if (!cleared) {
            // The history stays as it was, so the answers still to be written stay too.
            reportFailure();
            return false;
        }
        // Whatever was handed over before the clear, or carried over from an earlier run,
        // would have been cleared with the rest.
        {
            QMutexLocker lock(&m_mutex);
            m_queue.clear();
            m_settled = m_handedOver;
            m_progress.wakeAll();
        }
        if (!m_carried.isEmpty()) {
            QSet<qint64> ids;
            for (const Batch &batch : std::as_const(m_carried))
                ids.insert(batch.id);
            m_carried.clear();
            PendingFile::update(m_pendingPath, {}, ids);
        }
        tellWaiting();
        return true;
    }

    void finishNow()
    {
        bool left = !m_carried.isEmpty();
        {
            QMutexLocker lock(&m_mutex);
            left = left || !m_queue.isEmpty();
        }
        if (left) {
            // One last try, waiting for a lock only as long as the bound still allows.
            m_store->setBusyTimeout(int(std::max<qint64>(0, m_exitDeadline.remainingTime())));
            attempt();
        }
        QList<Batch> keep = m_carried;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_queue.isEmpty()) {
                Batch batch{PendingFile::newBatchId(), {}};
                for (const Queued &queued : std::as_const(m_queue))
                    batch.answers.append(queued.answer);
                keep.append(batch);
            }
        }
        QString reason;
        if (!keep.isEmpty() && (m_pendingPath.isEmpty() || !PendingFile::update(m_pendingPath, keep, {}, &reason))) {
            // The game's windows are gone by now: the words go where the run's last ones go.
            qWarning("history: %lld answers could not be kept for the next run. %s", qlonglong(keep.last().answers.size()),
                     qUtf8Printable(reason));
        }
        m_store.reset();
    }

    // Tells the game's side how many answers wait, when that changed.
    void tellWaiting()
    {
        qsizetype carried = 0;
        for (const Batch &batch : std::as_const(m_carried))
            carried += batch.answers.size();
        qsizetype now = 0;
        {
            QMutexLocker lock(&m_mutex);
            m_carriedAnswers = carried;
            now = m_queue.size() + carried;
        }
        if (now != m_toldWaiting) {
            m_toldWaiting = now;
            m_waitingChanged(now);
        }
    }

    void reportFailure()
    {
        int kind = int(m_store->problem());
        if (kind == int(HistoryStore::Problem::ReadOnly)) {
            // The player is told the history can still be shown only when it can.
            HistoryStore probe(m_path, 0);
            if (!probe.forEachAnswer([](const HistoryAnswer &) { return false; }))
                kind = int(HistoryStore::Problem::CannotOpen);
        }
        m_report(kind);
    }

    const QString m_path;
    const QString m_pendingPath;
    const HistoryRecorder::Timing m_timing;
    const std::function<void(int)> m_report;
    const std::function<void(qsizetype)> m_waitingChanged;
    const std::function<void(const QString &)> m_tell;
    // The writing thread's own.
    std::unique_ptr<HistoryStore> m_store;
    QList<Batch> m_carried;
    QSet<qint64> m_replayed;
    qsizetype m_applied = 0; // answers of the replayed batches, not told yet
    qsizetype m_toldWaiting = 0;

    QMutex m_mutex;
    QWaitCondition m_work;     // the writing thread waits for answers or commands
    QWaitCondition m_progress; // the game's thread waits for them to be done
    QList<Queued> m_queue;     // handed over and not written yet, oldest first
    quint64 m_handedOver = 0;  // the number of the last answer handed over
    quint64 m_settled = 0;     // every answer up to this number was written or failed
    bool m_started = false;    // what an earlier run left was tried
    bool m_finishing = false;
    QDeadlineTimer m_exitDeadline;
    qsizetype m_carriedAnswers = 0; // in m_carried, for the game's side to see
    Clear m_clear = Clear::None;
    bool m_cleared = false;
    QDeadlineTimer m_clearDeadline;
};

HistoryRecorder::HistoryRecorder(const QString &path, QObject *parent)
    : HistoryRecorder(path, Timing(), parent)
{
}

HistoryRecorder::HistoryRecorder(const QString &path, const Timing &timing,
                                 QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_timing(timing)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    m_writer = std::make_unique<HistoryWriter>(
        path, timing,
        [this](int kind) { QMetaObject::invokeMethod(this, [this, kind] { reportProblem(kind); }, Qt::QueuedConnection); },
        [this](qsizetype answers) {
            QMetaObject::invokeMethod(this, [this, answers] { setWaiting(answers); }, Qt::QueuedConnection);
        },
        [this](const QString &line) {
            QMetaObject::invokeMethod(this, [this, line] { emit carriedOver(line); }, Qt::QueuedConnection);
        });
    m_thread = QThread::create([writer = m_writer.get()] { writer->run(); });
    m_thread->setParent(this);
    m_thread->setObjectName(QStringLiteral("history"));
    m_thread->start(QThread::LowPriority);
}

HistoryRecorder::~HistoryRecorder()
{
    m_writer->finish(m_timing.exitBoundMs);
    m_thread->wait();
}

QString HistoryRecorder::pendingPath(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return QString();
    return path + QStringLiteral(".pending");
}

HistoryAnswer HistoryRecorder::answerOf(const QuestionReport &report, const QDateTime &at)
{
    HistoryAnswer answer;
    answer.at = at;
    answer.beginsGame = report.questionNo == 1;
    answer.questionNo = report.questionNo;
    answer.poemIndex = report.poemIndex;
    answer.kamiColumn = report.kamiColumn;
    answer.shimoColumn = report.shimoColumn;
    answer.cardCount = report.cardCount;
    answer.revealSpeed = report.revealSpeed;
    answer.falseTouches = report.falseTouches;
    answer.questionSeconds = double(report.settledMs) / 1000.0;
    answer.charactersShown = report.charactersShown;
    answer.decidingCharacter = report.decidingCharacter;
    answer.fromDecidingSeconds = double(report.settledMs - report.decidingShownMs) / 1000.0;
    answer.timedFrom = report.timedFrom;
    answer.lost = report.lost;
    return answer;
}

void HistoryRecorder::questionSettled(const QuestionReport &report)
{
    const HistoryAnswer answer = answerOf(report, m_now());
    m_writer->hand(answer);
}

HistoryAnswer HistoryRecorder::answerOf(const ReadPoemReport &report, const QDateTime &at)
{
    HistoryAnswer answer;
    answer.at = at;
    answer.mode = HistoryAnswer::Mode::Match;
    answer.beginsGame = report.order == 1;
    answer.questionNo = report.order;
    answer.poemIndex = report.poem;
    answer.kamiColumn = report.kamiColumn;
    answer.shimoColumn = report.shimoColumn;
    answer.falseTouches = report.fault == ReadPoemReport::Fault::None ? 0 : 1;
    answer.decidingCharacter = report.decidingCharacter;
    if (report.taken) {
        answer.questionSeconds = double(report.takenAtMs - report.upperStartMs) / 1000.0;
        answer.fromDecidingSeconds = double(report.takeMs()) / 1000.0;
    }
    answer.timedFrom = report.timedFrom;
    answer.karafuda = report.karafuda;
    answer.lost = !report.karafuda && !report.taken;
    if (!report.karafuda && report.place.isValid())
        answer.setPlace(report.place);
    switch (report.fault) {
    case ReadPoemReport::Fault::None:
        answer.fault = HistoryAnswer::Fault::None;
        break;
    case ReadPoemReport::Fault::Karafuda:
        answer.fault = HistoryAnswer::Fault::Karafuda;
        break;
    case ReadPoemReport::Fault::WrongSide:
        answer.fault = HistoryAnswer::Fault::WrongSide;
        break;
    }
    answer.speedPercent = report.speedPercent;
    answer.cardSent = report.cardSent;
    answer.cardReceived = report.cardReceived;
    return answer;
}

void HistoryRecorder::poemRead(const ReadPoemReport &report)
{
    m_writer->hand(answerOf(report, m_now()));
}

bool HistoryRecorder::clear()
{
    return m_writer->clear();
}

bool HistoryRecorder::waitUntilWritten(int timeoutMs)
{
    return m_writer->waitUntilWritten(timeoutMs);
}

qsizetype HistoryRecorder::waiting() const
{
    return m_writer->waiting();
}

void HistoryRecorder::setWaiting(qint64 answers)
{
    if (answers == m_waiting)
        return;
    m_waiting = answers;
    emit waitingChanged(answers);
}

QString HistoryRecorder::problemMessage(int problem, const QString &path)
{
    QString what;
    switch (HistoryStore::Problem(problem)) {
    case HistoryStore::Problem::Replaced:
        return QStringLiteral("練習の記録のファイルが、ゲームの途中で削除されたか、別のファイルに置き換えられました。"
                              "新しい練習の記録のファイルを作り、これからの練習はそこに記録します。\n\n%1")
            .arg(path);
    case HistoryStore::Problem::NewerVersion:
        what = QStringLiteral("練習の記録のファイルは、この Velmo より新しい版で作られています。"
                              "ファイルはそのまま残し、練習は記録しません。");
        break;
    case HistoryStore::Problem::ReadOnly:
        what = QStringLiteral("練習の記録のファイルは読み込み専用です（ファイルかフォルダーへの書き込みが許可されていません）。"
                              "これまでの練習の記録は表示できますが、新しい練習は記録できません。");
        break;
    case HistoryStore::Problem::NoFolder:
        what = QStringLiteral("練習の記録を保存するフォルダーを作れませんでした。");
        break;
    case HistoryStore::Problem::CannotWrite:
        what = QStringLiteral("練習の記録をファイルに書き込めませんでした。ディスクがいっぱいか、"
                              "ほかのプログラムが使用中です。これまでの記録は失われていません。");
        break;
    case HistoryStore::Problem::CannotOpen:
    case HistoryStore::Problem::None:
        what = QStringLiteral("練習の記録のファイルを開けませんでした。ファイルが壊れているか、"
                              "読み込みが許可されていないか、ほかのプログラムが使用中です。"
                              "ファイルは変更していません。");
        break;
    }
    return what + QStringLiteral("\n\n%1\n\nゲームはこのまま遊べます。記録できるようになりしだい、書き込み待ちの記録を書き込みます。")
                      .arg(path);
}

QString HistoryRecorder::problemLine(int problem, const QString &path)
{
    QString what;
    switch (HistoryStore::Problem(problem)) {
    case HistoryStore::Problem::Replaced:
        what = QStringLiteral("練習の記録のファイルが置き換えられたため、新しいファイルに記録します");
        break;
    case HistoryStore::Problem::NewerVersion:
        what = QStringLiteral("練習の記録のファイルが新しい版のものなので、記録しません");
        break;
    case HistoryStore::Problem::ReadOnly:
        what = QStringLiteral("練習の記録のファイルが読み込み専用で、記録できません");
        break;
    case HistoryStore::Problem::NoFolder:
        what = QStringLiteral("練習の記録のフォルダーを作れず、記録できません");
        break;
    case HistoryStore::Problem::CannotWrite:
        what = QStringLiteral("練習の記録を書き込めません（使用中かディスクがいっぱい）。書き込めるまで待ちます");
        break;
    case HistoryStore::Problem::CannotOpen:
    case HistoryStore::Problem::None:
        what = QStringLiteral("練習の記録のファイルを開けず、記録できません");
        break;
    }
    return what + QStringLiteral("：") + QDir::toNativeSeparators(path);
}

void HistoryRecorder::reportProblem(int kind)
{
    // Once for each kind of problem: the same failure again says nothing new.
    if (m_problemsShown.contains(kind))
        return;
    m_problemsShown.insert(kind);
    emit problem(problemLine(kind, m_path), problemMessage(kind, m_path));
}
