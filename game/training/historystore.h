#pragma once

#include "historydata.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// One settled question as the history keeps it.
struct HistoryAnswer
{
    QDateTime at;            // when the question settled
    qint64 game = 0;         // the game's id in this history; filled in by record()
    bool beginsGame = false; // the first question of a new game
    int questionNo = 0;
    int poemIndex = 0;       // 0..99
    int kamiColumn = 0;      // verse table columns: 0 mixed script, 2 kana
    int shimoColumn = 0;
    int cardCount = 0;
    int revealSpeed = 0;
    int falseTouches = 0;
    double questionSeconds = 0.0;
    int charactersShown = 0;
    int decidingCharacter = 0;
    double fromDecidingSeconds = 0.0; // negative: taken before the deciding character
    bool lost = false;
};

// The history of every settled question: a SQLite database of its own. The one class that
// holds a connection to it, knows its schema and writes it. A store belongs to the thread
// that opened it; two stores (or two programs) may share a file, since it runs in WAL mode
// and waits a while for a lock instead of failing at once.
class HistoryStore
{
public:
    enum class Problem {
        None,
        CannotOpen,    // no folder, no permission, not a database, locked beyond waiting
        NewerVersion,  // written by a later program: left alone
        CannotWrite,   // read-only, full, or locked beyond waiting
    };

    static constexpr int SchemaVersion = 2;

    // `busyTimeoutMs`: how long a statement waits for another connection's lock.
    explicit HistoryStore(const QString &path, int busyTimeoutMs = 2000);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // The file of the per-user data location the game keeps its history in.
    static QString defaultPath();
    // What to open to read the history at `path`: the file, or while there is none yet an
    // empty history in memory, so that reading never leaves a file behind.
    static QString pathForReading(const QString &path);

    const QString &path() const { return m_path; }
    // Opens the file, creating it and its folder if missing and bringing an older schema up
    // to date. An existing file that is not a history is never changed.
    bool open();
    bool isOpen() const { return m_open; }
    Problem problem() const { return m_problem; }
    // What went wrong last, in the database's words, for a log or a detail line.
    const QString &errorDetail() const { return m_errorDetail; }

    // Appends answers in order, in one transaction with the totals they change: all of them
    // or, on failure, none. A first question of a game, or an answer while no game is open
    // here, starts a new game. Each answer's `game` is filled in.
    bool record(QList<HistoryAnswer> &answers);

    // Empty, with problem() set, when the history cannot be opened or read.
    HistorySummary summary();
    // Every answer, oldest first; stops early when `visit` returns false.
    bool forEachAnswer(const std::function<bool(const HistoryAnswer &)> &visit);
    // Forgets every answer and game; the file stays, with its schema.
    bool clear();

private:
    bool exec(const QString &statement);
    bool fail(Problem problem, const QString &detail);
    bool upgrade(int fromVersion);

    QString m_path;
    QString m_connection;
    int m_busyTimeoutMs;
    bool m_open = false;
    Problem m_problem = Problem::None;
    QString m_errorDetail;
    qint64 m_currentGame = 0;
};
