#pragma once

#include "match/readpoemlistener.h"
#include "play/questionlistener.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class HistoryWriter;
struct HistoryAnswer;
class QThread;

// Keeps every settled question, and every poem read in a 一人取り match, in the history
// without holding up the game: the game's (or the match's) thread only copies the facts into
// a queue, and a thread of its own writes them. While the
// history cannot be written (another program's lock, a read-only file), the newest
// MaxQueued answers stay queued and are tried again every Timing::retryMs, so they go in
// within moments of the history being writable again. At the end of the run what is queued
// gets one last short try; what still cannot be written is kept in a file beside the history
// (pendingPath()), which the next recorder on that path writes first.
class HistoryRecorder : public QObject, public QuestionListener, public ReadPoemListener
{
    Q_OBJECT

public:
    struct Timing
    {
        int busyTimeoutMs = 2000; // how long one write waits for another program's lock
        int exitBoundMs = 2000;   // how long the end of the run may spend on what is queued
        int clearBoundMs = 2000;  // how long clear() waits for its turn before saying "busy"
        int retryMs = 1000;       // the pause between tries while answers wait to be written
        // Tests hold the writing thread here, before each write, to see who waits for it.
        std::function<void()> beforeWrite;
    };
    static constexpr qsizetype MaxQueued = 10000;
    static constexpr int DefaultWaitMs = 2500;

    HistoryRecorder(const QString &path, QObject *parent = nullptr);
    HistoryRecorder(const QString &path, const Timing &timing,
                    QObject *parent = nullptr);
    // Writes what is queued, within about Timing::exitBoundMs whatever another program does;
    // keeps the rest in the file beside the history; then stops the writing thread.
    ~HistoryRecorder() override;

    void questionSettled(const QuestionReport &report) override;
    // What the history keeps of a report, stamped `at`.
    static HistoryAnswer answerOf(const QuestionReport &report, const QDateTime &at);

    // A match's reading goes the same way as a question, into the same queue.
    void poemRead(const ReadPoemReport &report) override;
    static HistoryAnswer answerOf(const ReadPoemReport &report, const QDateTime &at);

    const QString &path() const { return m_path; }
    // The file the answers that could not be written at the end of a run wait in.
    static QString pendingPath(const QString &path);
    // Tests set the time an answer is stamped with.
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    // Forgets every answer, on the writing thread after everything handed over before, and
    // waits for it. False when the history could not be cleared, or when the writing thread
    // did not get to it within Timing::clearBoundMs (then nothing is cleared).
    bool clear();
    // Waits until every answer handed over so far, and what an earlier run left to write,
    // was written or failed; false when `timeoutMs` ran out first.
    bool waitUntilWritten(int timeoutMs = DefaultWaitMs);

    // How many answers wait to be written: handed over, or left by an earlier run, and not
    // in the history yet because the last try failed.
    qsizetype waiting() const;

    // The player's words for what went wrong with the history at `path`.
    static QString problemMessage(int problem, const QString &path);
    // The same in one short line, for a notice shown while the player plays.
    static QString problemLine(int problem, const QString &path);

signals:
    // The first time in this run that the history meets each kind of problem: one line, and
    // the whole of it.
    void problem(const QString &line, const QString &details);
    // What waiting() says, each time it changes.
    void waitingChanged(qint64 answers);
    // Once at the start, in a line: what became of the answers an earlier run left to write
    // (written now, or a file of them that could not be used and was put aside).
    void carriedOver(const QString &line);

private:
    void reportProblem(int kind);
    void setWaiting(qint64 answers);

    QString m_path;
    Timing m_timing;
    std::function<QDateTime()> m_now;
    std::unique_ptr<HistoryWriter> m_writer;
    QThread *m_thread = nullptr;
    QSet<int> m_problemsShown;
    qint64 m_waiting = 0;
};
