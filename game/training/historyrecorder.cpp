/*
 * Records each settled question in the history on a thread of its own, so that the game's thread
 * never waits on the disk. The game's thread turns a report into a HistoryAnswer, stamps it with
 * the time it was settled and posts it to a HistoryWriter living on the "history" thread. The
 * writer appends it to a bounded queue and writes the whole queue; if that fails the answers stay
 * queued for the next attempt, and the failure goes back as a signal. Clearing, waiting and
 * closing are posted to the same writer after the answers already sent, and they block the caller
 * until they have run.
 */
#include "historyrecorder.h"

#include "historystore.h"
#include "kimariji.h"

#include <QList>
#include <QThread>

#include <memory>

// Lives on the writing thread, where its store's connection was opened.
class HistoryWriter : public QObject
{
    Q_OBJECT

public:
    explicit HistoryWriter(const QString &path)
        : m_path(path)
    {
    }

    // Every answer triggers a write of the whole queue, so answers left by an earlier failure go
    // out with the first one that succeeds.
    void append(const HistoryAnswer &answer)
    {
        // A history that stays unwritable for a whole session keeps the latest answers,
        // not an ever-growing queue.
        if (m_queue.size() >= MaxQueued)
            m_queue.removeFirst();
        m_queue.append(answer);
        writeQueued();
    }

    bool clear()
    {
        // The store is first made here, on the writing thread, when a clear comes before any
        // answer.
        if (!store().clear()) {
            // The history stays as it was, so the answers still to be written stay too.
            emit failed(int(store().problem()));
            return false;
        }
        m_queue.clear();
        return true;
    }

    // Destroying the store closes its connection on the thread that opened it; the destructor
    // calls this before the thread stops.
    void close() { m_store.reset(); }

signals:
    void failed(int problem);

private:
    static constexpr qsizetype MaxQueued = 10000;

    // Made on first use, so the store and its connection belong to the writing thread and not to
    // the thread that built the writer.
    HistoryStore &store()
    {
        if (!m_store)
            m_store = std::make_unique<HistoryStore>(m_path);
        return *m_store;
    }

    void writeQueued()
    {
        if (m_queue.isEmpty())
            return;
        // The queue is passed whole; only success empties it, so one failure never loses an
        // answer.
        if (!store().record(m_queue)) {
            emit failed(int(store().problem()));
            return;
        }
        m_queue.clear();
    }

    QString m_path;
    std::unique_ptr<HistoryStore> m_store;
    QList<HistoryAnswer> m_queue;
};

HistoryRecorder::HistoryRecorder(const KimarijiTable &kimariji, const QString &path, QObject *parent)
    : QObject(parent)
    , m_kimariji(kimariji)
    , m_path(path)
    , m_now([] { return QDateTime::currentDateTime(); })
    , m_thread(new QThread(this))
    , m_writer(new HistoryWriter(path))
{
    m_thread->setObjectName(QStringLiteral("history"));
    m_writer->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    connect(m_writer, &HistoryWriter::failed, this, &HistoryRecorder::reportProblem);
    m_thread->start(QThread::LowPriority);
}

HistoryRecorder::~HistoryRecorder()
{
    // Waits for close() to run: calls posted earlier to the writer, answers included, run before
    // it, and the store is gone before the thread stops.
    QMetaObject::invokeMethod(m_writer, [writer = m_writer] { writer->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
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
    // Milliseconds become seconds: settledMs 2500 gives 2.5.
    answer.questionSeconds = double(report.settledMs) / 1000.0;
    answer.charactersShown = report.charactersShown;
    answer.decidingCharacter = report.decidingCharacter;
    // Negative when the pick came before the deciding character was shown: settledMs 2500 and
    // decidingShownMs 3000 give -0.5.
    answer.fromDecidingSeconds = double(report.settledMs - report.decidingShownMs) / 1000.0;
    answer.lost = report.lost;
    return answer;
}

void HistoryRecorder::questionSettled(const QuestionReport &report)
{
    // The time is taken when the question settles, not when the writing thread gets to it.
    const HistoryAnswer answer = answerOf(report, m_now());
    // The answer is copied into the call, so the report can change once this returns.
    QMetaObject::invokeMethod(m_writer, [writer = m_writer, answer] { writer->append(answer); }, Qt::QueuedConnection);

    // A lost question is recorded but gets no rightPick line.
    if (report.lost)
        return;
    const QString kimariji = m_kimariji.kimariji(report.poemIndex);
    const double pick = double(report.settledMs) / 1000.0;
    const double fromDeciding = answer.fromDecidingSeconds;
    // A negative time is shown as seconds before the card was decided, so -0.5 reads as 0.50
    // before.
    const QString decided = fromDeciding >= 0
        ? QStringLiteral("札が決まってから %1秒").arg(fromDeciding, 0, 'f', 2)
        : QStringLiteral("札が決まる %1秒前").arg(-fromDeciding, 0, 'f', 2);
    emit rightPick(m_kimariji.stripLength(report.kamiColumn, report.poemIndex),
                   QStringLiteral("決まり字「%1」　取るまで %2秒（%3）").arg(kimariji).arg(pick, 0, 'f', 2).arg(decided));
}

bool HistoryRecorder::clear()
{
    bool cleared = false;
    // Blocking, so `cleared` is set before this returns and the reference it captures stays valid.
    QMetaObject::invokeMethod(m_writer, [writer = m_writer, &cleared] { cleared = writer->clear(); },
                              Qt::BlockingQueuedConnection);
    return cleared;
}

void HistoryRecorder::waitUntilWritten()
{
    // The empty call runs only after everything posted before it, so its return means each earlier
    // answer was written or failed.
    QMetaObject::invokeMethod(m_writer, [] {}, Qt::BlockingQueuedConnection);
}

QString HistoryRecorder::problemMessage(int problem, const QString &path)
{
    QString what;
    switch (HistoryStore::Problem(problem)) {
    case HistoryStore::Problem::NewerVersion:
        what = QStringLiteral("成績の記録ファイルは、この Velmo より新しい版で作られています。"
                              "ファイルはそのまま残し、成績は記録しません。");
        break;
    case HistoryStore::Problem::CannotWrite:
        what = QStringLiteral("成績を記録ファイルに書き込めませんでした。ディスクがいっぱいか、"
                              "書き込みが許可されていないか、ほかのプログラムが使用中です。"
                              "これまでの記録は失われていません。");
        break;
    case HistoryStore::Problem::CannotOpen:
    // None falls back on the open message, the one that also says the file was left unchanged.
    case HistoryStore::Problem::None:
        what = QStringLiteral("成績の記録ファイルを開けませんでした。ファイルが壊れているか、"
                              "読み込みが許可されていないか、ほかのプログラムが使用中です。"
                              "ファイルは変更していません。");
        break;
    }
    return what + QStringLiteral("\n\n%1\n\nゲームはこのまま遊べます。記録できるようになるまで、成績は保存されません。")
                      .arg(path);
}

void HistoryRecorder::reportProblem(int kind)
{
    // Only the first problem of a run is shown, though every failed write signals one.
    if (m_problemShown)
        return;
    m_problemShown = true;
    emit problem(problemMessage(kind, m_path));
}

#include "historyrecorder.moc"
