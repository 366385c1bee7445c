/*
 * Keeps the game's history of answers in a SQLite file, through a Qt connection whose name is
 * unique to each store. open() makes the folder and opens the file with a busy timeout. It then
 * reads user_version, refuses a newer schema, switches to WAL and runs any upgrade steps still
 * due. record(), summary(), forEachAnswer() and clear() each call open() first if needed. Failures
 * are kept in m_problem and m_errorDetail through fail(); exec() sets only the detail, so each
 * caller picks the Problem. m_currentGame carries the open game from one record() call to the
 * next.
 */
#include "historystore.h"

#include "poems/versetable.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {

// Qt keeps connections in one registry keyed by name, so each store needs its own number; atomic
// so that stores built on different threads never draw the same one.
QAtomicInteger<quint64> connectionCount;

// Each step brings the schema from the version before it to its own; a file of any older
// version is brought up to date step by step, in one transaction.
const char *const UpgradeSteps[HistoryStore::SchemaVersion] = {
    // 1: the answers and the games they belong to.
    "CREATE TABLE games ("
    " id INTEGER PRIMARY KEY,"
    " started INTEGER NOT NULL," // ms since 1970, UTC
    " day TEXT NOT NULL,"        // local date of its first answer, yyyy-MM-dd
    " answers INTEGER NOT NULL DEFAULT 0,"
    " total_seconds REAL NOT NULL DEFAULT 0);"
    "CREATE TABLE answers ("
    " id INTEGER PRIMARY KEY,"
    " at INTEGER NOT NULL,"
    " game INTEGER NOT NULL REFERENCES games(id),"
    " question INTEGER NOT NULL,"
    " poem INTEGER NOT NULL," // 1..100
    " kami_column INTEGER NOT NULL,"
    " shimo_column INTEGER NOT NULL,"
    " cards INTEGER NOT NULL,"
    " speed INTEGER NOT NULL,"
    " false_touches INTEGER NOT NULL,"
    " question_seconds REAL NOT NULL,"
    " characters_shown INTEGER NOT NULL,"
    " deciding_character INTEGER NOT NULL,"
    " from_deciding_seconds REAL NOT NULL,"
    " lost INTEGER NOT NULL);"
    "CREATE INDEX games_day ON games(day);",
    // 2: per-poem totals and an index for each poem's latest answers, so the 成績 window
    // reads a few hundred rows however long the history grows.
    "CREATE TABLE poems ("
    " poem INTEGER PRIMARY KEY,"
    " asked INTEGER NOT NULL DEFAULT 0,"
    " lost INTEGER NOT NULL DEFAULT 0,"
    " false_touches INTEGER NOT NULL DEFAULT 0);"
    "INSERT INTO poems (poem, asked, lost, false_touches)"
    " SELECT poem, COUNT(*), SUM(lost), SUM(false_touches) FROM answers GROUP BY poem;"
    "CREATE INDEX answers_poem ON answers(poem, id);",
};

} // namespace

// Does no I/O: nothing touches the file until open() or the first call that needs it. The first
// store made gets the connection velmo-history-1, the second velmo-history-2.
HistoryStore::HistoryStore(const QString &path, int busyTimeoutMs)
    : m_path(path)
    , m_connection(QStringLiteral("velmo-history-%1").arg(++connectionCount))
    , m_busyTimeoutMs(busyTimeoutMs)
{
}

HistoryStore::~HistoryStore()
{
    {
        // The inner block drops this handle before removeDatabase below, which Qt expects of a
        // connection being removed; false keeps it from opening a connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString HistoryStore::defaultPath()
{
    // The per-user folder may not exist yet; open() creates it.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history.db");
}

QString HistoryStore::pathForReading(const QString &path)
{
    // ":memory:" is SQLite's name for a private database in memory; open() then skips the folder,
    // runs every upgrade step on it and reads back nothing.
    return QFileInfo::exists(path) ? path : QStringLiteral(":memory:");
}

// Returns false so a caller can end with return fail(...).
bool HistoryStore::fail(Problem problem, const QString &detail)
{
    m_problem = problem;
    m_errorDetail = detail;
    return false;
}

bool HistoryStore::exec(const QString &statement)
{
    // false: uses the connection as it stands and never opens it here.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(statement))
        return true;
    m_errorDetail = query.lastError().text();
    return false;
}

bool HistoryStore::open()
{
    // Makes every lazy call after the first one cheap.
    if (m_open)
        return true;
    // Clears a problem left by an earlier failed attempt, since a retry starts over.
    m_problem = Problem::None;
    const QFileInfo file(m_path);
    const bool inMemory = m_path == QLatin1String(":memory:");
    // mkpath also succeeds when the folder already exists.
    if (!inMemory && !QDir().mkpath(file.absolutePath()))
        return fail(Problem::CannotOpen, QStringLiteral("cannot make the folder %1").arg(file.absolutePath()));
    // A folder, a pipe or a device of that name is not a history, and SQLite must not be
    // left waiting on one.
    if (file.exists() && !file.isFile())
        return fail(Problem::CannotOpen, QStringLiteral("not a regular file"));

    // A retry after a failed open reuses the connection registered by the first attempt instead of
    // adding a second one under the same name.
    QSqlDatabase db = QSqlDatabase::contains(m_connection) ? QSqlDatabase::database(m_connection, false)
                                                           : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        return fail(Problem::CannotOpen, QStringLiteral("the SQLite driver of Qt is not installed"));
    db.setDatabaseName(m_path);
    // With the default of 2000 this reads QSQLITE_BUSY_TIMEOUT=2000, so each statement waits up to
    // two seconds for another connection's lock.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    if (!db.open())
        return fail(Problem::CannotOpen, db.lastError().text());

    // Closing leaves m_open false, so a later call retries from the start; it keeps whatever
    // detail was set just before.
    auto closeWith = [&](Problem problem) {
        db.close();
        return fail(problem, m_errorDetail);
    };
    // The first read tells a database from any other file.
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        m_errorDetail = version.lastError().text();
        return closeWith(Problem::CannotOpen);
    }
    // A new, empty file reads 0 and so goes through every upgrade step.
    const int fileVersion = version.value(0).toInt();
    version.finish();
    // A file at version 3, read by this SchemaVersion of 2, is closed untouched with NewerVersion.
    if (fileVersion > SchemaVersion) {
        m_errorDetail = QStringLiteral("schema version %1, newer than %2").arg(fileVersion).arg(SchemaVersion);
        return closeWith(Problem::NewerVersion);
    }

    // WAL lets two copies of the game write while either reads; NORMAL syncs at
    // checkpoints, which a power cut can cost the last answers of, never the file.
    QSqlQuery mode(db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        m_errorDetail = mode.lastError().text(); // a read-only file still reads
    mode.finish();
    // Its result is ignored: the default sync level still works.
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));

    // A file at version 1 runs only the second step; a file at SchemaVersion runs none.
    if (fileVersion < SchemaVersion && !upgrade(fileVersion))
        return closeWith(Problem::CannotWrite);
    m_open = true;
    return true;
}

bool HistoryStore::upgrade(int fromVersion)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // BEGIN IMMEDIATE: a second copy upgrading at the same moment waits, then finds the
    // work done.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    QSqlQuery version(db);
    int current = fromVersion;
    // Read again under the write lock, because another copy may have upgraded between open()'s
    // read and now. If open() saw 0 and the other copy has since reached 2, the loop runs nothing.
    // If the read fails, open()'s value stands.
    if (version.exec(QStringLiteral("PRAGMA user_version")) && version.next())
        current = version.value(0).toInt();
    version.finish();
    // Step index k takes version k to k+1, so step 0 makes version 1.
    for (int step = current; step < SchemaVersion; ++step) {
        // Each statement runs on its own, so no statement in a step may hold a semicolon inside a
        // literal.
        const QStringList statements = QString::fromUtf8(UpgradeSteps[step]).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &statement : statements) {
            if (!exec(statement)) {
                // Undoes every earlier step too, so the file stays at its old version.
                exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        }
    }
    // The version is set inside the same transaction, so the schema and its number commit together
    // or not at all.
    if (!exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)) || !exec(QStringLiteral("COMMIT"))) {
        // ROLLBACK's own exec would overwrite the detail of the statement that failed.
        const QString detail = m_errorDetail;
        exec(QStringLiteral("ROLLBACK"));
        m_errorDetail = detail;
        return false;
    }
    return true;
}

bool HistoryStore::record(QList<HistoryAnswer> &answers)
{
    if (!m_open && !open())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Takes the write lock before the first insert, so a concurrent writer makes this wait through
    // the busy timeout instead of failing part way through.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(Problem::CannotWrite, m_errorDetail);

    auto rollBack = [&] {
        const QString detail = m_errorDetail;
        exec(QStringLiteral("ROLLBACK"));
        return fail(Problem::CannotWrite, detail);
    };
    // Binds by position: the list must follow the order of the ? placeholders.
    auto run = [&](QSqlQuery &query, const QVariantList &values) {
        for (int k = 0; k < values.size(); ++k)
            query.bindValue(k, values.at(k));
        if (query.exec())
            return true;
        m_errorDetail = query.lastError().text();
        return false;
    };

    // Prepared once and rerun for each answer of the batch.
    QSqlQuery newGame(db);
    QSqlQuery insert(db);
    QSqlQuery gameTotals(db);
    QSqlQuery poemTotals(db);
    const bool prepared =
        newGame.prepare(QStringLiteral("INSERT INTO games (started, day) VALUES (?, ?)"))
        && insert.prepare(QStringLiteral(
            "INSERT INTO answers (at, game, question, poem, kami_column, shimo_column, cards, speed, false_touches,"
            " question_seconds, characters_shown, deciding_character, from_deciding_seconds, lost)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
        && gameTotals.prepare(QStringLiteral(
            "UPDATE games SET answers = answers + 1, total_seconds = total_seconds + ? WHERE id = ?"))
        && poemTotals.prepare(QStringLiteral(
            "INSERT INTO poems (poem, asked, lost, false_touches) VALUES (?, 1, ?, ?)"
            " ON CONFLICT(poem) DO UPDATE SET asked = asked + 1, lost = lost + excluded.lost,"
            " false_touches = false_touches + excluded.false_touches"));
    // The && chain stops at the first failed prepare, so the first query with an error is the one
    // to report.
    if (!prepared) {
        for (const QSqlQuery *query : {&newGame, &insert, &gameTotals, &poemTotals}) {
            if (query->lastError().isValid()) {
                m_errorDetail = query->lastError().text();
                break;
            }
        }
        return rollBack();
    }

    // 0 means no game is open in this store yet.
    qint64 game = m_currentGame;
    for (HistoryAnswer &answer : answers) {
        const qint64 at = answer.at.toMSecsSinceEpoch();
        // A first record() call whose answers never set beginsGame still opens a game with its
        // first answer.
        if (answer.beginsGame || game == 0) {
            // The day is the local date of the game's first answer, written as ISO yyyy-MM-dd.
            if (!run(newGame, {at, answer.at.toLocalTime().date().toString(Qt::ISODate)}))
                return rollBack();
            game = newGame.lastInsertId().toLongLong();
        }
        answer.game = game;
        // Stored from 1: poemIndex 0 becomes poem 1.
        const int poem = answer.poemIndex + 1;
        const int lost = answer.lost ? 1 : 0;
        if (!run(insert, {at, game, answer.questionNo, poem, answer.kamiColumn, answer.shimoColumn, answer.cardCount,
                          answer.revealSpeed, answer.falseTouches, answer.questionSeconds, answer.charactersShown,
                          answer.decidingCharacter, answer.fromDecidingSeconds, lost})
            || !run(gameTotals, {answer.questionSeconds, game})
            || !run(poemTotals, {poem, lost, answer.falseTouches}))
            return rollBack();
    }
    if (!exec(QStringLiteral("COMMIT")))
        return rollBack();
    // Set only after the commit, so a failed batch never leaves it naming a game that was rolled
    // back.
    m_currentGame = game;
    m_problem = Problem::None;
    return true;
}

HistorySummary HistoryStore::summary()
{
    HistorySummary summary;
    // Any problem here was already set by open().
    if (!m_open && !open())
        return summary;
    m_problem = Problem::None;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // One read transaction: the totals, the latest answers and the days agree with each
    // other even while another copy of the game writes.
    exec(QStringLiteral("BEGIN"));
    // A statement that fails (locked beyond waiting, a damaged page) fails the whole read:
    // part of a history must never pass for all of it.
    const auto failed = [&](const QSqlQuery &query) {
        const QString detail = query.lastError().text();
        exec(QStringLiteral("ROLLBACK"));
        fail(Problem::CannotOpen, detail);
        // An empty summary, so rows read before the failure are dropped.
        return HistorySummary();
    };

    QSqlQuery totals(db);
    totals.setForwardOnly(true);
    if (!totals.exec(QStringLiteral("SELECT poem, asked, lost, false_touches FROM poems")))
        return failed(totals);
    while (totals.next()) {
        const int poem = totals.value(0).toInt();
        // Rows outside 1..PoemCount cannot index the array and are skipped.
        if (poem < 1 || poem > VerseTable::PoemCount)
            continue;
        PoemRecord &record = summary.poems[poem - 1];
        record.asked = totals.value(1).toInt();
        record.lost = totals.value(2).toInt();
        record.falseTouches = totals.value(3).toInt();
        // The answer count is the sum of the per-poem asked totals, not a count of rows.
        summary.answerCount += record.asked;
    }

    QSqlQuery recent(db);
    recent.setForwardOnly(true);
    // Prepared once and rerun for each poem; the (poem, id) index serves it.
    recent.prepare(QStringLiteral("SELECT from_deciding_seconds, question_seconds, false_touches, lost FROM answers"
                                  " WHERE poem = ? ORDER BY id DESC LIMIT %1")
                       .arg(PoemRecord::RecentCount));
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        PoemRecord &record = summary.poems[p];
        // A poem never asked costs no query.
        if (record.asked == 0)
            continue;
        recent.bindValue(0, p + 1);
        if (!recent.exec())
            return failed(recent);
        while (recent.next()) {
            // Rows come newest first and are prepended, so ids 9, 7, 4 end up in the list as 4, 7,
            // 9. The fields are bound in a different order from the SELECT: value(0), value(2),
            // value(3), value(1).
            record.recentAnswers.prepend(RecentAnswer{recent.value(0).toDouble(), recent.value(2).toInt(),
                                                      recent.value(3).toInt() != 0, recent.value(1).toDouble()});
        }
    }

    QSqlQuery days(db);
    days.setForwardOnly(true);
    // answers > 0 leaves out empty games and the division by zero they would cause. AVG averages
    // each game's seconds per answer: games of 30 s over 3 answers and 20 s over 1 give (10 + 20)
    // / 2 = 15.
    if (!days.exec(QStringLiteral("SELECT day, COUNT(*), SUM(answers), AVG(total_seconds / answers) FROM games"
                                  " WHERE answers > 0 GROUP BY day ORDER BY day")))
        return failed(days);
    while (days.next()) {
        DayRecord day;
        day.day = QDate::fromString(days.value(0).toString(), Qt::ISODate);
        day.games = days.value(1).toInt();
        day.answers = days.value(2).toInt();
        day.averageGameSeconds = days.value(3).toDouble();
        // A row whose day cannot be parsed is left out.
        if (day.day.isValid())
            summary.days.append(day);
    }
    // Ends the read transaction opened above.
    exec(QStringLiteral("COMMIT"));
    return summary;
}

bool HistoryStore::forEachAnswer(const std::function<bool(const HistoryAnswer &)> &visit)
{
    if (!m_open && !open())
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT at, game, question, poem, kami_column, shimo_column, cards, speed, false_touches,"
            " question_seconds, characters_shown, deciding_character, from_deciding_seconds, lost"
            " FROM answers ORDER BY id")))
        return fail(Problem::CannotOpen, query.lastError().text());
    while (query.next()) {
        HistoryAnswer answer;
        // fromMSecsSinceEpoch gives local time; beginsGame is not stored and stays false.
        answer.at = QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong());
        answer.game = query.value(1).toLongLong();
        answer.questionNo = query.value(2).toInt();
        // Back to a 0-based index: poem 1 becomes 0.
        answer.poemIndex = query.value(3).toInt() - 1;
        answer.kamiColumn = query.value(4).toInt();
        answer.shimoColumn = query.value(5).toInt();
        answer.cardCount = query.value(6).toInt();
        answer.revealSpeed = query.value(7).toInt();
        answer.falseTouches = query.value(8).toInt();
        answer.questionSeconds = query.value(9).toDouble();
        answer.charactersShown = query.value(10).toInt();
        answer.decidingCharacter = query.value(11).toInt();
        answer.fromDecidingSeconds = query.value(12).toDouble();
        answer.lost = query.value(13).toInt() != 0;
        // Stopping early still returns true.
        if (!visit(answer))
            break;
    }
    return true;
}

bool HistoryStore::clear()
{
    if (!m_open && !open())
        return false;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(Problem::CannotWrite, m_errorDetail);
    // The answers go before the games they reference.
    if (!exec(QStringLiteral("DELETE FROM answers")) || !exec(QStringLiteral("DELETE FROM games"))
        || !exec(QStringLiteral("DELETE FROM poems")) || !exec(QStringLiteral("COMMIT"))) {
        const QString detail = m_errorDetail;
        exec(QStringLiteral("ROLLBACK"));
        return fail(Problem::CannotWrite, detail);
    }
    // The next record() starts a new game.
    m_currentGame = 0;
    // The freed pages go back to the disk: a player who clears wants the file small again.
    exec(QStringLiteral("VACUUM"));
    return true;
}
