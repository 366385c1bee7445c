#pragma once

#include "play/questionlistener.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class HistoryWriter;
struct HistoryAnswer;
class KimarijiTable;
class QThread;

// Keeps every settled question in the history without holding up the game: the game's
// thread only copies the facts into a queue, and a thread of its own writes them, waiting
// out another program's lock as long as it must. What cannot be written stays queued and
// goes with the next answer that can.
class HistoryRecorder : public QObject, public QuestionListener
{
    Q_OBJECT

public:
    HistoryRecorder(const KimarijiTable &kimariji, const QString &path, QObject *parent = nullptr);
    // Writes what is queued, then stops the writing thread.
    ~HistoryRecorder() override;

    void questionSettled(const QuestionReport &report) override;
    // What the history keeps of a report, stamped `at`.
    static HistoryAnswer answerOf(const QuestionReport &report, const QDateTime &at);

    const QString &path() const { return m_path; }
    // Tests set the time an answer is stamped with.
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    // Forgets every answer, on the writing thread after everything queued before, and waits
    // for it: the commands that change the history go the same way as the answers.
    bool clear();
    // Waits until every answer handed over so far was written or failed.
    void waitUntilWritten();

    // The player's words for what went wrong with the history at `path`.
    static QString problemMessage(int problem, const QString &path);

signals:
    // After a right pick: how many characters of the strip hold the 決まり字, and a line
    // with the 決まり字 and the pick's times.
    void rightPick(int stripLength, const QString &text);
    // The first time in this run that the history cannot be opened or written.
    void problem(const QString &message);

private:
    void reportProblem(int kind);

    const KimarijiTable &m_kimariji;
    QString m_path;
    std::function<QDateTime()> m_now;
    QThread *m_thread = nullptr;
    HistoryWriter *m_writer = nullptr;
    bool m_problemShown = false;
};
