#include "training/history/historyrecorder.h"

#include "training/history/historystore.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <QWaitCondition>

#include <cmath>
#include <optional>

namespace {

// Answers that could not be written by the end of a run, in batches: each batch is written
// once, whichever copy of the game replays it (the history keeps the ids it has seen).
struct Batch
{
    qint64 id = 0;
    QList<HistoryAnswer> answers;
};

// The file beside the history the batches wait in: a line of text per answer, ended by a
// digest of everything before it. It is replaced whole (QSaveFile), so a crash leaves the
// old file or the new one; a file that is damaged, or whose lines are not answers this
// program could have written, is ignored whole rather than giving a single wrong row.
namespace PendingFile {

constexpr char Magic[] = "velmo-history-pending 1";
constexpr qint64 MaxBytes = 8 * 1024 * 1024;
constexpr qsizetype MaxAnswers = 4 * HistoryRecorder::MaxQueued;
constexpr int FieldCount = 15; // "a" and the fourteen values of an answer

QByteArray digest(QByteArrayView body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

QByteArray lineOf(const HistoryAnswer &answer)
{
    const auto n = [](auto value) { return QByteArray::number(value); };
    const auto real = [](double value) { return QByteArray::number(value, 'g', 17); };
    return QByteArrayList{"a",
                          n(answer.at.toMSecsSinceEpoch()),
                          n(int(answer.beginsGame)),
                          n(answer.questionNo),
                          n(answer.poemIndex),
                          n(answer.kamiColumn),
                          n(answer.shimoColumn),
                          n(answer.cardCount),
                          n(answer.revealSpeed),
                          n(answer.falseTouches),
                          real(answer.questionSeconds),
                          n(answer.charactersShown),
                          n(answer.decidingCharacter),
                          real(answer.fromDecidingSeconds),
                          n(int(answer.lost))}
               .join(' ')
        + '\n';
}

std::optional<HistoryAnswer> answerOf(const QByteArrayList &fields)
{
    if (fields.size() != FieldCount || fields.at(0) != "a")
        return std::nullopt;
    bool good = true;
    const auto whole = [&](int k, qint64 low, qint64 high) {
        bool ok = false;
        const qint64 value = fields.at(k).toLongLong(&ok);
        good = good && ok && value >= low && value <= high;
        return value;
    };
    const auto real = [&](int k, double low, double high) {
        bool ok = false;
        const double value = fields.at(k).toDouble(&ok);
        good = good && ok && std::isfinite(value) && value >= low && value <= high;
        return value;
    };
    constexpr qint64 Year2100 = 4102444800000;
    constexpr double Day = 86400.0;
    HistoryAnswer answer;
    answer.at = QDateTime::fromMSecsSinceEpoch(whole(1, 0, Year2100));
    answer.beginsGame = whole(2, 0, 1) != 0;
    answer.questionNo = int(whole(3, 0, 1000));
    answer.poemIndex = int(whole(4, 0, 99));
    answer.kamiColumn = int(whole(5, 0, 3));
    answer.shimoColumn = int(whole(6, 0, 3));
    answer.cardCount = int(whole(7, 0, 100));
    answer.revealSpeed = int(whole(8, 0, 1000));
    answer.falseTouches = int(whole(9, 0, 1000));
    answer.questionSeconds = real(10, 0.0, Day);
    answer.charactersShown = int(whole(11, 0, 1000));
    answer.decidingCharacter = int(whole(12, 0, 1000));
    answer.fromDecidingSeconds = real(13, -Day, Day);
    answer.lost = whole(14, 0, 1) != 0;
    if (!good)
        return std::nullopt;
    return answer;
}

QList<Batch> read(const QString &path)
{
    // A pipe or a device of that name would hold the open up, or never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxBytes)
        return {};
    const QByteArray data = file.read(MaxBytes + 1);
    if (data.size() > MaxBytes || !data.endsWith('\n'))
        return {};
    const qsizetype endLine = data.lastIndexOf('\n', data.size() - 2) + 1;
    const QByteArrayView body(data.constData(), endLine);
    if (endLine == 0 || data.mid(endLine) != "end " + digest(body) + '\n')
        return {};

    QList<Batch> batches;
    qsizetype answers = 0;
    const QByteArrayList lines = body.toByteArray().split('\n');
    if (lines.isEmpty() || lines.first() != Magic)
        return {};
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const QByteArray &line = lines.at(k);
        if (line.isEmpty() && k == lines.size() - 1)
            break; // after the last newline
        const QByteArrayList fields = line.split(' ');
        if (fields.size() == 2 && fields.at(0) == "batch") {
            bool ok = false;
            const qint64 id = fields.at(1).toLongLong(&ok);
            if (!ok || id <= 0)
                return {};
            batches.append(Batch{id, {}});
            continue;
        }
        const std::optional<HistoryAnswer> answer = answerOf(fields);
        if (!answer || batches.isEmpty() || ++answers > MaxAnswers)
            return {};
        batches.last().answers.append(*answer);
    }
    batches.removeIf([](const Batch &batch) { return batch.answers.isEmpty(); });
    return batches;
}

bool write(const QString &path, const QList<Batch> &batches)
{
    QByteArray body = QByteArray(Magic) + '\n';
    for (const Batch &batch : batches) {
        body += "batch " + QByteArray::number(batch.id) + '\n';
        for (const HistoryAnswer &answer : batch.answers)
            body += lineOf(answer);
    }
    body += "end " + digest(body) + '\n';
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit();
}

// Adds `ours` to what the file holds (another copy may have left batches of its own there
// since this one read it), and leaves out the batches of `written`.
bool update(const QString &path, const QList<Batch> &ours, const QSet<qint64> &written)
{
    QList<Batch> batches = read(path);
    QSet<qint64> ids;
    for (const Batch &batch : ours)
        ids.insert(batch.id);
    batches.removeIf([&](const Batch &batch) { return ids.contains(batch.id) || written.contains(batch.id); });
    batches = ours + batches;
    if (batches.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    return write(path, batches);
}

} // namespace PendingFile

qint64 newBatchId()
{
    return qint64(QRandomGenerator::global()->generate64() >> 1) | 1;
}

} // namespace

// Writes on a thread of its own, where its store's connection is opened. The game's thread
// only touches what m_mutex guards.
class HistoryWriter
{
public:
    HistoryWriter(const QString &path, const HistoryRecorder::Timing &timing, std::function<void(int)> report)
        : m_path(path)
        , m_pendingPath(HistoryRecorder::pendingPath(path))
        , m_timing(timing)
        , m_report(std::move(report))
    {
    }

    // The writing thread's whole life.
    void run()
    {
        m_store = std::make_unique<HistoryStore>(m_path, m_timing.busyTimeoutMs);
        if (!m_pendingPath.isEmpty())
            m_carried = PendingFile::read(m_pendingPath);
        if (!m_carried.isEmpty())
            attempt();
        {
            QMutexLocker lock(&m_mutex);
            m_started = true;
            m_progress.wakeAll();
        }
        for (;;) {
            QMutexLocker lock(&m_mutex);
            while (!m_finishing && m_clear != Clear::Asked && m_settled == m_handedOver)
                m_work.wait(&m_mutex);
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
            attempt();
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
        if (m_store->takeReplaced())
            m_report(int(HistoryStore::Problem::Replaced));
        if (!written)
            reportFailure();
        return written;
    }

    bool replayCarried()
    {
        while (!m_carried.isEmpty()) {
            if (m_store->replay(m_carried.first().answers, m_carried.first().id) == HistoryStore::Replay::Failed)
                return false;
            m_replayed.insert(m_carried.takeFirst().id);
        }
        if (!m_replayed.isEmpty()) {
            // Only now that every batch is in the history does the file go.
            PendingFile::update(m_pendingPath, {}, m_replayed);
            m_replayed.clear();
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
                Batch batch{newBatchId(), {}};
                for (const Queued &queued : std::as_const(m_queue))
                    batch.answers.append(queued.answer);
                keep.append(batch);
            }
        }
        if (!keep.isEmpty() && (m_pendingPath.isEmpty() || !PendingFile::update(m_pendingPath, keep, {})))
            qWarning("history: %lld answers could not be kept for the next run", qlonglong(keep.last().answers.size()));
        m_store.reset();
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
    // The writing thread's own.
    std::unique_ptr<HistoryStore> m_store;
    QList<Batch> m_carried;
    QSet<qint64> m_replayed;

    QMutex m_mutex;
    QWaitCondition m_work;     // the writing thread waits for answers or commands
    QWaitCondition m_progress; // the game's thread waits for them to be done
    QList<Queued> m_queue;     // handed over and not written yet, oldest first
    quint64 m_handedOver = 0;  // the number of the last answer handed over
    quint64 m_settled = 0;     // every answer up to this number was written or failed
    bool m_started = false;    // what an earlier run left was tried
    bool m_finishing = false;
    QDeadlineTimer m_exitDeadline;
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
    m_writer = std::make_unique<HistoryWriter>(path, timing, [this](int kind) {
        QMetaObject::invokeMethod(this, [this, kind] { reportProblem(kind); }, Qt::QueuedConnection);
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
    answer.lost = report.lost;
    return answer;
}

void HistoryRecorder::questionSettled(const QuestionReport &report)
{
    const HistoryAnswer answer = answerOf(report, m_now());
    m_writer->hand(answer);
}

bool HistoryRecorder::clear()
{
    return m_writer->clear();
}

bool HistoryRecorder::waitUntilWritten(int timeoutMs)
{
    return m_writer->waitUntilWritten(timeoutMs);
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
    return what + QStringLiteral("\n\n%1\n\nゲームはこのまま遊べます。記録できるようになるまで、練習の記録は保存されません。")
                      .arg(path);
}

void HistoryRecorder::reportProblem(int kind)
{
    // Once for each kind of problem: the same failure again says nothing new.
    if (m_problemsShown.contains(kind))
        return;
    m_problemsShown.insert(kind);
    emit problem(problemMessage(kind, m_path));
}
