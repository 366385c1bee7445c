#pragma once

#include "training/history/historydata.h"
#include "training/history/historyschema.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QSqlQuery;

// The history of every settled question of the board and every poem read in a match: a
// SQLite database of its own. The one class that
// holds a connection to it, knows its schema and writes it. A store belongs to the thread
// that opened it; two stores (or two programs) may share a file, since it runs in WAL mode
// and waits a while for a lock instead of failing at once.
//
// Reading never writes: summary() and forEachAnswer() read through a read-only connection
// while the file's schema can be read as it is, and a missing or empty file reads as an
// empty history without becoming a database.
class HistoryStore
{
public:
    // The values are kept across versions: a test program reports them as exit codes.
    enum class Problem {
        None,
        CannotOpen,    // not a database, damaged, unreadable, locked beyond waiting
        NewerVersion,  // written by a later program: left alone
        CannotWrite,   // full, or locked beyond waiting
        ReadOnly,      // the file or its folder may not be written; reading may still work
        NoFolder,      // the folder of the file cannot be made
        Replaced,      // not a failure: the file was deleted or replaced while open, and a new one made
    };

    static constexpr int SchemaVersion = HistorySchema::Version;
    static constexpr int ReadableVersion = HistorySchema::ReadableVersion;

    // `busyTimeoutMs`: how long a statement waits for another connection's lock.
    explicit HistoryStore(const QString &path, int busyTimeoutMs = 2000);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // The file of the per-user data location the game keeps its history in.
    static QString defaultPath();
    // What to open to read the history at `path`: the file, or while there is none yet (or
    // only an empty one) an empty history in memory, so that reading never leaves a file behind.
    static QString pathForReading(const QString &path);

    const QString &path() const { return m_path; }
    // Opens the file for writing, creating it and its folder if missing and bringing an older
    // schema up to date. An existing file that is not a history is never changed.
    bool open();
    bool isOpen() const { return m_mode != Mode::Closed; }
    Problem problem() const { return m_problem; }
    // What went wrong last, in the database's words, for a log or a detail line.
    const QString &errorDetail() const { return m_errorDetail; }

    // The wait for another connection's lock, as SQLite has it on the open connection (-1 while
    // closed); setBusyTimeout() changes it now and for every later opening.
    int busyTimeout() const;
    void setBusyTimeout(int ms);

    // Appends answers in order, in one transaction with the totals they change: all of them
    // or, on failure, none. A first question of a game, or an answer while no game of this
    // store is open in the file, starts a new game; the board's games and the matches are
    // counted apart, so a match played while a board game waits never joins it. Each
    // answer's `game` is filled in.
    bool record(QList<HistoryAnswer> &answers);

    // Records a batch that may have been recorded before, by this program or another: a batch
    // of the same `batchId` (> 0) is written at most once. Its answers never continue this
    // store's current game; a batch that starts in the middle of a game joins the game its
    // earlier answers were written to, when the history holds it.
    enum class Replay { Written, AlreadyWritten, Failed };
    Replay replay(QList<HistoryAnswer> &answers, qint64 batchId);

    // Whether the file was found deleted or replaced since the last call, and a new history
    // opened in its place.
    bool takeReplaced();

    // The board's figures, which no match changes. Empty, with problem() set, when the
    // history cannot be opened or read.
    HistorySummary summary();
    // The matches' figures, from their running totals: a few dozen rows however many matches
    // were played. Empty, with problem() set, when the history cannot be opened or read.
    MatchRecord matchRecord();
    // Every answer, oldest first; stops early when `visit` returns false.
    bool forEachAnswer(const std::function<bool(const HistoryAnswer &)> &visit);
    // Forgets every answer and game; the file stays, with its schema, and gives the freed
    // space back to the disk.
    bool clear();

private:
    enum class Mode { Closed, Reading, Writing };
    struct FileId
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileId &) const = default;
    };

    bool openFor(Mode mode);
    bool openConnection(const QString &name, bool readOnly, bool immutable);
    void close();
    bool exec(const QString &statement);
    bool fail(Problem problem, const QString &detail);
    bool failWrite(bool rollBack);
    // A statement of a read transaction failed: the transaction ends and the read fails whole.
    void failRead(const QSqlQuery &query);
    bool upgrade(int fromVersion);
    bool stillTheSameFile();
    bool write(QList<HistoryAnswer> &answers, qint64 batchId, bool *alreadyWritten);
    void compact(bool afterClear);
    static std::optional<FileId> fileIdOf(const QString &path);

    QString m_path;
    QString m_connection;
    int m_busyTimeoutMs;
    Mode m_mode = Mode::Closed;
    int m_version = 0; // the schema of the file open
    Problem m_problem = Problem::None;
    QString m_errorDetail;
    int m_errorCode = 0; // SQLite's primary result code of the last failed statement
    std::array<qint64, 2> m_currentGames{}; // by HistoryAnswer::Mode
    std::optional<FileId> m_fileId;
    bool m_replaced = false;
};
