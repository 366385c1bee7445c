#include "training/history/historystore.h"

#include "poems/versetable.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QAtomicInteger<quint64> connectionCount;

// SQLite's primary result codes, as the driver reports them (extended codes are masked).
enum SqliteCode { Perm = 3, Busy = 5, Locked = 6, ReadOnly = 8, Full = 13 };

// Clearing frees every page; copying what is left into a new file is quick below this many
// pages in use. A larger history is compacted when it is next opened for writing instead.
constexpr qint64 QuickVacuumPages = 4096;
// Free space worth giving back when the history is opened.
constexpr qint64 WorthCompactingBytes = 1024 * 1024;
// A game whose answers were split between the history and the pending file is looked for
// only among the games started this long before the first answer that waited.
constexpr qint64 GameSpanMs = 24 * 3600 * 1000;

int codeOf(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

} // namespace

HistoryStore::HistoryStore(const QString &path, int busyTimeoutMs)
    : m_path(path)
    , m_connection(QStringLiteral("velmo-history-%1").arg(++connectionCount))
    , m_busyTimeoutMs(busyTimeoutMs)
{
}

HistoryStore::~HistoryStore()
{
    close();
    QSqlDatabase::removeDatabase(m_connection);
}

QString HistoryStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history.db");
}

QString HistoryStore::pathForReading(const QString &path)
{
    const QFileInfo file(path);
    // An empty file is what an interrupted first start can leave: no history yet.
    if (!file.exists() || (file.isFile() && file.size() == 0))
        return QStringLiteral(":memory:");
    return path;
}

bool HistoryStore::fail(Problem problem, const QString &detail)
{
    m_problem = problem;
    m_errorDetail = detail;
    return false;
}

bool HistoryStore::exec(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(statement))
        return true;
    m_errorDetail = query.lastError().text();
    m_errorCode = codeOf(query.lastError());
    return false;
}

std::optional<HistoryStore::FileId> HistoryStore::fileIdOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileId{quint64(status.st_dev), quint64(status.st_ino)};
#else
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return FileId{};
#endif
}

void HistoryStore::close()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    m_mode = Mode::Closed;
    m_fileId.reset();
}

int HistoryStore::busyTimeout() const
{
    if (m_mode == Mode::Closed)
        return -1;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("PRAGMA busy_timeout")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

void HistoryStore::setBusyTimeout(int ms)
{
    m_busyTimeoutMs = std::max(0, ms);
    if (m_mode != Mode::Closed)
        exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(m_busyTimeoutMs));
}

bool HistoryStore::takeReplaced()
{
    return std::exchange(m_replaced, false);
}

bool HistoryStore::openConnection(const QString &name, bool readOnly, bool immutable)
{
    QSqlDatabase db = QSqlDatabase::contains(m_connection) ? QSqlDatabase::database(m_connection, false)
                                                           : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        return fail(Problem::CannotOpen, QStringLiteral("the SQLite driver of Qt is not installed"));
    QStringList options{QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs)};
    QString database = name;
    if (readOnly)
        options << QStringLiteral("QSQLITE_OPEN_READONLY");
    if (immutable) {
        // A file this program may not write, in a folder it may not write, can still be read:
        // nobody else writes it either, so SQLite need not make its shared-memory file.
        options << QStringLiteral("QSQLITE_OPEN_URI");
        database = QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?immutable=1");
    }
    db.setDatabaseName(database);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        m_errorCode = codeOf(db.lastError());
        return fail(Problem::CannotOpen, db.lastError().text());
    }
    return true;
}

bool HistoryStore::open()
{
    return openFor(Mode::Writing);
}

bool HistoryStore::openFor(Mode wanted)
{
    if (m_mode == Mode::Writing || m_mode == wanted)
        return true;
    close();
    m_problem = Problem::None;
    const QFileInfo file(m_path);
    const bool inMemory = m_path == QLatin1String(":memory:");
    // A folder, a pipe or a device of that name is not a history, and SQLite must not be
    // left waiting on one.
    if (!inMemory && file.exists() && !file.isFile())
        return fail(Problem::CannotOpen, QStringLiteral("not a regular file"));

    auto closeWith = [&](Problem problem) {
        close();
        return fail(problem, m_errorDetail);
    };
    // The schema version of the file just opened; false, with the connection closed, for a
    // file that is no history or one a later program wrote.
    auto readVersion = [&](int *version) {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        // The first read tells a database from any other file.
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
            m_errorDetail = query.lastError().text();
            m_errorCode = codeOf(query.lastError());
            return closeWith(Problem::CannotOpen);
        }
        *version = query.value(0).toInt();
        if (*version > SchemaVersion) {
            m_errorDetail = QStringLiteral("schema version %1, newer than %2").arg(*version).arg(SchemaVersion);
            return closeWith(Problem::NewerVersion);
        }
        return true;
    };

    if (wanted == Mode::Reading) {
        if (inMemory || !file.exists() || file.size() == 0) {
            // Nothing recorded yet: an empty history in memory, and the file stays as it is.
            if (!openConnection(QStringLiteral(":memory:"), false, false))
                return false;
            if (!upgrade(0))
                return closeWith(Problem::CannotOpen);
            m_version = SchemaVersion;
            m_mode = Mode::Reading;
            return true;
        }
        const bool writable = file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
        if (!openConnection(m_path, true, !writable))
            return false;
        int version = 0;
        if (!readVersion(&version))
            return false;
        if (version >= ReadableVersion) {
            m_version = version;
            m_mode = Mode::Reading;
            return true;
        }
        // An older schema is brought up to date first, which is a write.
        close();
        if (!openFor(Mode::Writing)) {
            if (m_problem == Problem::ReadOnly)
                m_problem = Problem::CannotOpen; // nor can it be read as it is
            return false;
        }
        return true;
    }

    if (!inMemory) {
        if (!QDir().mkpath(file.absolutePath()))
            return fail(Problem::NoFolder, QStringLiteral("cannot make the folder %1").arg(file.absolutePath()));
        // Checked before SQLite opens it: SQLite would open such a file read-only without a
        // word, and leave its log files beside it with the same read-only mode, so that the
        // history stayed unwritable after the player mended the file.
        if (!QFileInfo(file.absolutePath()).isWritable())
            return fail(Problem::ReadOnly, QStringLiteral("the folder %1 is read-only").arg(file.absolutePath()));
        if (file.exists() && !file.isWritable())
            return fail(Problem::ReadOnly, QStringLiteral("the file is read-only"));
    }
    if (!openConnection(m_path, false, false))
        return false;
    int version = 0;
    if (!readVersion(&version))
        return false;

    // WAL lets two copies of the game write while either reads; NORMAL syncs at
    // checkpoints, which a power cut can cost the last answers of, never the file.
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL")) && (m_errorCode == ReadOnly || m_errorCode == Perm))
        return closeWith(Problem::ReadOnly);
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));

    if (version < SchemaVersion && !upgrade(version))
        return closeWith(m_errorCode == ReadOnly || m_errorCode == Perm ? Problem::ReadOnly : Problem::CannotWrite);
    m_fileId = fileIdOf(m_path);
    m_version = SchemaVersion;
    m_mode = Mode::Writing;
    if (!inMemory)
        compact(false);
    return true;
}

bool HistoryStore::upgrade(int fromVersion)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // BEGIN IMMEDIATE: a second copy upgrading at the same moment waits, then finds the
    // work done.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const auto rollBack = [&] {
        const QString detail = m_errorDetail;
        const int code = m_errorCode;
        exec(QStringLiteral("ROLLBACK"));
        m_errorDetail = detail;
        m_errorCode = code;
        return false;
    };
    QSqlQuery version(db);
    int current = fromVersion;
    if (version.exec(QStringLiteral("PRAGMA user_version")) && version.next())
        current = version.value(0).toInt();
    version.finish();
    // A file without the tables gets them as they now are; an older one goes through the
    // steps that brought the tables there.
    QStringList statements = current == 0 ? HistorySchema::createStatements() : QStringList();
    for (int step = current; step > 0 && step < SchemaVersion; ++step)
        statements += HistorySchema::upgradeStatements(step);
    for (const QString &statement : statements) {
        if (!exec(statement))
            return rollBack();
    }
    if (!exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)) || !exec(QStringLiteral("COMMIT")))
        return rollBack();
    return true;
}

bool HistoryStore::stillTheSameFile()
{
    if (m_path == QLatin1String(":memory:"))
        return true;
    const std::optional<FileId> now = fileIdOf(m_path);
    return now && m_fileId && *now == *m_fileId;
}

bool HistoryStore::failWrite(bool rollBack)
{
    const QString detail = m_errorDetail;
    const int code = m_errorCode;
    if (rollBack)
        exec(QStringLiteral("ROLLBACK"));
    m_errorCode = code;
    // Waiting for a lock or for room on the disk keeps the connection. Anything else is
    // tried afresh the next time: a mode or a folder mended in the meantime is then seen.
    if (code != Busy && code != Locked && code != Full)
        close();
    if (code == ReadOnly || code == Perm)
        return fail(Problem::ReadOnly, detail);
    return fail(Problem::CannotWrite, detail);
}

bool HistoryStore::record(QList<HistoryAnswer> &answers)
{
    return write(answers, 0, nullptr);
}

HistoryStore::Replay HistoryStore::replay(QList<HistoryAnswer> &answers, qint64 batchId)
{
    bool already = false;
    if (!write(answers, batchId, &already))
        return Replay::Failed;
    return already ? Replay::AlreadyWritten : Replay::Written;
}

bool HistoryStore::write(QList<HistoryAnswer> &answers, qint64 batchId, bool *alreadyWritten)
{
    // Answers written into a file that was deleted or replaced would be lost with it.
    if (m_mode == Mode::Writing && !stillTheSameFile()) {
        close();
        m_replaced = true;
        m_currentGames = {};
    }
    if (!openFor(Mode::Writing))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failWrite(false);

    auto run = [&](QSqlQuery &query, const QVariantList &values) {
        for (int k = 0; k < values.size(); ++k)
            query.bindValue(k, values.at(k));
        if (query.exec())
            return true;
        m_errorDetail = query.lastError().text();
        m_errorCode = codeOf(query.lastError());
        return false;
    };

    if (batchId > 0) {
        QSqlQuery seen(db);
        if (!seen.prepare(QStringLiteral("SELECT 1 FROM replays WHERE id = ?")) || !run(seen, {batchId}))
            return failWrite(true);
        const bool written = seen.next();
        seen.finish();
        if (written) {
            exec(QStringLiteral("ROLLBACK"));
            *alreadyWritten = true;
            m_problem = Problem::None;
            return true;
        }
        QSqlQuery mark(db);
        if (!mark.prepare(QStringLiteral("INSERT INTO replays (id) VALUES (?)")) || !run(mark, {batchId}))
            return failWrite(true);
    }

    QSqlQuery newGame(db);
    QSqlQuery insert(db);
    QSqlQuery gameTotals(db);
    QSqlQuery poemTotals(db);
    QSqlQuery matchTotals(db);
    QSqlQuery placeTotals(db);
    const bool prepared =
        newGame.prepare(QStringLiteral("INSERT INTO games (started, day, mode) VALUES (?, ?, ?)"))
        && insert.prepare(HistorySchema::insertAnswer())
        && gameTotals.prepare(QStringLiteral(
            "UPDATE games SET answers = answers + 1, total_seconds = total_seconds + ? WHERE id = ?"))
        && poemTotals.prepare(QStringLiteral(
            "INSERT INTO poems (poem, asked, lost, false_touches) VALUES (?, 1, ?, ?)"
            " ON CONFLICT(poem) DO UPDATE SET asked = asked + 1, lost = lost + excluded.lost,"
            " false_touches = false_touches + excluded.false_touches"))
        && matchTotals.prepare(QStringLiteral(
            "INSERT INTO match_totals (id, matches, readings, taken, take_seconds, missed, karafuda_faults,"
            " wrong_side_faults, cards_sent, cards_received) VALUES (1, ?, 1, ?, ?, ?, ?, ?, ?, ?)"
            " ON CONFLICT(id) DO UPDATE SET matches = matches + excluded.matches, readings = readings + 1,"
            " taken = taken + excluded.taken, take_seconds = take_seconds + excluded.take_seconds,"
            " missed = missed + excluded.missed, karafuda_faults = karafuda_faults + excluded.karafuda_faults,"
            " wrong_side_faults = wrong_side_faults + excluded.wrong_side_faults,"
            " cards_sent = cards_sent + excluded.cards_sent, cards_received = cards_received + excluded.cards_received"))
        && placeTotals.prepare(QStringLiteral(
            "INSERT INTO match_places (place, taken, take_seconds) VALUES (?, 1, ?)"
            " ON CONFLICT(place) DO UPDATE SET taken = taken + 1, take_seconds = take_seconds + excluded.take_seconds"));
    if (!prepared) {
        for (const QSqlQuery *query : {&newGame, &insert, &gameTotals, &poemTotals, &matchTotals, &placeTotals}) {
            if (query->lastError().isValid()) {
                m_errorDetail = query->lastError().text();
                m_errorCode = codeOf(query->lastError());
                break;
            }
        }
        return failWrite(true);
    }

    std::array<qint64, 2> games{};
    if (batchId == 0)
        games = m_currentGames;
    for (qint64 &game : games) {
        if (game == 0)
            continue;
        // Another copy of the game may have cleared the history since: the game this store
        // was adding to is gone, and its answers start a new one.
        QSqlQuery exists(db);
        if (!exists.prepare(QStringLiteral("SELECT 1 FROM games WHERE id = ?")) || !run(exists, {game}))
            return failWrite(true);
        if (!exists.next())
            game = 0;
    }
    QSqlQuery continued(db);
    if (batchId > 0
        && !continued.prepare(QStringLiteral("SELECT id FROM games WHERE mode = ? AND answers = ? AND started <= ?"
                                             " AND started >= ? ORDER BY started DESC, id DESC LIMIT 1")))
        return failWrite(true);
    for (HistoryAnswer &answer : answers) {
        const qint64 at = answer.at.toMSecsSinceEpoch();
        const int mode = answer.isMatch() ? 1 : 0;
        qint64 &game = games[mode];
        if (batchId > 0 && game == 0 && !answer.beginsGame) {
            // A game whose first answers were written before the rest had to wait: the
            // batch goes on with that game, the latest one of its kind that holds just the
            // questions before this one, so it is counted once.
            if (!run(continued, {mode, answer.questionNo - 1, at, at - GameSpanMs}))
                return failWrite(true);
            if (continued.next())
                game = continued.value(0).toLongLong();
            continued.finish();
        }
        const bool begins = answer.beginsGame || game == 0;
        if (begins) {
            if (!run(newGame, {at, answer.at.toLocalTime().date().toString(Qt::ISODate), mode}))
                return failWrite(true);
            game = newGame.lastInsertId().toLongLong();
        }
        answer.game = game;
        QVariantList values;
        for (const HistorySchema::Column &column : HistorySchema::answerColumns())
            values << column.value(answer);
        if (!run(insert, values) || !run(gameTotals, {answer.questionSeconds, game}))
            return failWrite(true);
        if (!answer.isMatch()) {
            if (!run(poemTotals, {answer.poemIndex + 1, answer.lost ? 1 : 0, answer.falseTouches}))
                return failWrite(true);
            continue;
        }
        const bool taken = answer.taken();
        const double takeSeconds = taken ? answer.fromDecidingSeconds : 0.0;
        if (!run(matchTotals, {begins ? 1 : 0, taken ? 1 : 0, takeSeconds, answer.lost ? 1 : 0,
                               answer.fault == HistoryAnswer::Fault::Karafuda ? 1 : 0,
                               answer.fault == HistoryAnswer::Fault::WrongSide ? 1 : 0, answer.cardSent ? 1 : 0,
                               answer.cardReceived ? 1 : 0}))
            return failWrite(true);
        if (taken && answer.hasPlace() && answer.place().isValid()
            && !run(placeTotals, {answer.place().index(), takeSeconds}))
            return failWrite(true);
    }
    if (!exec(QStringLiteral("COMMIT")))
        return failWrite(true);
    if (batchId == 0)
        m_currentGames = games;
    m_problem = Problem::None;
    return true;
}

void HistoryStore::failRead(const QSqlQuery &query)
{
    const QString detail = query.lastError().text();
    exec(QStringLiteral("ROLLBACK"));
    fail(Problem::CannotOpen, detail);
}

HistorySummary HistoryStore::summary()
{
    HistorySummary summary;
    if (!openFor(Mode::Reading))
        return summary;
    m_problem = Problem::None;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // One read transaction: the totals, the latest answers and the days agree with each
    // other even while another copy of the game writes.
    exec(QStringLiteral("BEGIN"));
    // A statement that fails (locked beyond waiting, a damaged page) fails the whole read:
    // part of a history must never pass for all of it.
    const auto failed = [this](const QSqlQuery &query) {
        failRead(query);
        return HistorySummary();
    };

    // The board's figures never count a match; a file from before matches holds the board's
    // answers alone, and is read as it is.
    const QString boardOnly = m_version >= HistorySchema::MatchVersion ? QStringLiteral("mode = 0 AND ") : QString();
    QSqlQuery totals(db);
    totals.setForwardOnly(true);
    if (!totals.exec(QStringLiteral("SELECT poem, asked, lost, false_touches FROM poems")))
        return failed(totals);
    while (totals.next()) {
        const int poem = totals.value(0).toInt();
        if (poem < 1 || poem > VerseTable::PoemCount)
            continue;
        PoemRecord &record = summary.poems[poem - 1];
        record.asked = totals.value(1).toInt();
        record.lost = totals.value(2).toInt();
        record.falseTouches = totals.value(3).toInt();
        summary.answerCount += record.asked;
    }

    // Before reading aloud every time counted from the strip, and the file has no column to say so.
    const QString timedFrom = m_version >= HistorySchema::TimedFromVersion ? QStringLiteral("timed_from")
                                                                            : QStringLiteral("0");
    QSqlQuery recent(db);
    recent.setForwardOnly(true);
    recent.prepare(QStringLiteral("SELECT from_deciding_seconds, question_seconds, false_touches, lost, %3 FROM answers"
                                  " WHERE %1poem = ? ORDER BY id DESC LIMIT %2")
                       .arg(boardOnly, QString::number(PoemRecord::RecentCount), timedFrom));
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        PoemRecord &record = summary.poems[p];
        if (record.asked == 0)
            continue;
        recent.bindValue(0, p + 1);
        if (!recent.exec())
            return failed(recent);
        while (recent.next()) {
            const int from = recent.value(4).toInt();
            const TimedFrom timed = from == int(TimedFrom::Sound) || from == int(TimedFrom::VoicedStrip)
                ? TimedFrom(from)
                : TimedFrom::Strip;
            record.recentAnswers.prepend(RecentAnswer{recent.value(0).toDouble(), recent.value(2).toInt(),
                                                      recent.value(3).toInt() != 0, recent.value(1).toDouble(), timed});
        }
    }

    QSqlQuery days(db);
    days.setForwardOnly(true);
    if (!days.exec(QStringLiteral("SELECT day, COUNT(*), SUM(answers), AVG(total_seconds / answers) FROM games"
                                  " WHERE %1answers > 0 GROUP BY day ORDER BY day")
                       .arg(boardOnly)))
        return failed(days);
    while (days.next()) {
        DayRecord day;
        day.day = QDate::fromString(days.value(0).toString(), Qt::ISODate);
        day.games = days.value(1).toInt();
        day.answers = days.value(2).toInt();
        day.averageGameSeconds = days.value(3).toDouble();
        if (day.day.isValid())
            summary.days.append(day);
    }
    exec(QStringLiteral("COMMIT"));
    return summary;
}

MatchRecord HistoryStore::matchRecord()
{
    MatchRecord record;
    if (!openFor(Mode::Reading))
        return record;
    m_problem = Problem::None;
    if (m_version < HistorySchema::MatchVersion)
        return record; // from before matches
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // The places and the totals from one moment, whoever writes meanwhile.
    exec(QStringLiteral("BEGIN"));
    const auto failed = [this](const QSqlQuery &query) {
        failRead(query);
        return MatchRecord();
    };

    QSqlQuery places(db);
    places.setForwardOnly(true);
    if (!places.exec(QStringLiteral("SELECT place, taken, take_seconds FROM match_places")))
        return failed(places);
    while (places.next()) {
        const int index = places.value(0).toInt();
        if (index < 0 || index >= FieldPlace::PlaceCount)
            continue;
        const TakeTimes times{places.value(1).toLongLong(), places.value(2).toDouble()};
        record.places[index] = times;
        record.regions[FieldRegion::of(FieldPlace::fromIndex(index)).index()].add(times);
    }

    QSqlQuery totals(db);
    totals.setForwardOnly(true);
    if (!totals.exec(QStringLiteral("SELECT matches, readings, taken, take_seconds, missed, karafuda_faults,"
                                    " wrong_side_faults, cards_sent, cards_received FROM match_totals WHERE id = 1")))
        return failed(totals);
    if (totals.next()) {
        record.matches = totals.value(0).toLongLong();
        record.readings = totals.value(1).toLongLong();
        record.allTakes = {totals.value(2).toLongLong(), totals.value(3).toDouble()};
        record.missed = totals.value(4).toLongLong();
        record.faultsOnKarafuda = totals.value(5).toLongLong();
        record.faultsWrongSide = totals.value(6).toLongLong();
        record.cardsSent = totals.value(7).toLongLong();
        record.cardsReceived = totals.value(8).toLongLong();
    }
    exec(QStringLiteral("COMMIT"));
    return record;
}

bool HistoryStore::forEachAnswer(const std::function<bool(const HistoryAnswer &)> &visit)
{
    if (!openFor(Mode::Reading))
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(HistorySchema::selectAnswers(m_version)))
        return fail(Problem::CannotOpen, query.lastError().text());
    while (query.next()) {
        HistoryAnswer answer;
        const auto columns = HistorySchema::answerColumns();
        for (int k = 0; k < int(columns.size()); ++k)
            columns[k].setValue(answer, query.value(k));
        if (!visit(answer))
            break;
    }
    return true;
}

bool HistoryStore::clear()
{
    if (m_mode == Mode::Writing && !stillTheSameFile()) {
        close();
        m_replaced = true;
    }
    if (!openFor(Mode::Writing))
        return false;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failWrite(false);
    // The batches already replayed stay known, so that a carried-over file found later does
    // not bring its answers back; so does the games' sequence, so that no id is given twice.
    for (const char *table : {"answers", "games", "poems", "match_places", "match_totals"}) {
        if (!exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))))
            return failWrite(true);
    }
    if (!exec(QStringLiteral("COMMIT")))
        return failWrite(true);
    m_currentGames = {};
    m_problem = Problem::None;
    // The freed pages go back to the disk: a player who clears wants the file small again.
    compact(true);
    return true;
}

void HistoryStore::compact(bool afterClear)
{
    auto pragma = [&](const char *name) -> qint64 {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        if (!query.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) || !query.next())
            return -1;
        return query.value(0).toLongLong();
    };
    const qint64 pages = pragma("page_count");
    const qint64 free = pragma("freelist_count");
    const qint64 pageSize = pragma("page_size");
    if (pages < 0 || free < 0 || pageSize <= 0)
        return;
    if (!afterClear && free * pageSize < WorthCompactingBytes)
        return;
    // Copying what is left takes as long as what is left: after a clear that is nearly
    // nothing, but a history with many answers left waits for its next opening, and so does
    // one another copy of the game was reading. Nothing is lost either way.
    if (pages - free <= QuickVacuumPages)
        exec(QStringLiteral("VACUUM"));
    // In WAL mode the copy sits in the log until a checkpoint: the disk only gets its space
    // back once the log is written into the file and emptied.
    exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}
