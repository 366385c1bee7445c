/*
 * Tests the practice history end to end: how HistoryRecorder takes board questions and match
 * readings, how HistoryStore keeps them in SQLite, how PendingFile holds answers that could not be
 * written, how older schemas are upgraded, and which messages the player sees. Most tests work in
 * a QTemporaryDir: they hand answers or reports to a recorder or store, wait for the writes to
 * finish, then read the rows back through a fresh HistoryStore (answersIn), through schemaOf, or
 * through raw SQL on OtherProgram's connection. Many tests hold the file with another connection's
 * BEGIN EXCLUSIVE, so that writes must wait, spill into the pending file and be replayed by the
 * next recorder. Every message the player sees is compared word for word against the constants
 * built in the anonymous namespace.
 */
#include "testsupport.h"
#include "fakes/fakefieldview.h"
#include "gamerig.h"
#include "matchplayer.h"
#include "otherprogram.h"
#include "unprivileged.h"

#include "match/match.h"
#include "match/homepositions.h"
#include "training/history/historyrecorder.h"
#include "training/history/historyschema.h"
#include "training/history/historystore.h"
#include "training/history/pendingfile.h"
#include "training/training.h"
#include "platform/messagebox.h"

#include <QtTest>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// QTest::addColumn and QFETCH can only carry a type the meta-type system knows, and two data
// tables below carry TimedFrom as a column.
Q_DECLARE_METATYPE(TimedFrom)

namespace {

using Rig = RigOn<FakeClock>;

// The reference moment every stamped answer is measured from. handOver adds one second per answer
// to it. The pending-file tests pass it as the present that stamps are judged against, so offsets
// such as addSecs(23 * 3600) or addDays(2) are measured from here.
const QDateTime Morning(QDate(2026, 12, 17), QTime(9, 0));

// Hands `count` answers to the recorder, the k-th stamped k seconds after Morning.
void handOver(HistoryRecorder &recorder, int count, int firstSecond = 0)
{
    // A counter captured by reference, so the clock returns Morning plus firstSecond, then one
    // second more on each call. With 200 answers the tests expect the last stamp at Morning plus
    // 199 s, so they count on the recorder asking the clock once per report.
    int second = firstSecond;
    recorder.setNow([&second] { return Morning.addSecs(second++); });
    QuestionReport report;
    for (int k = 0; k < count; ++k) {
        // Question numbers run 1 to 10 and repeat, so answers k = 0, 10, 20 and so on carry
        // question 1. Poem indexes stay within 0 to 99, so 200 answers ask each poem twice.
        report.questionNo = k % 10 + 1;
        report.poemIndex = k % 100;
        recorder.questionSettled(report);
    }
    // The real clock is put back before returning, so the recorder keeps no clock that refers to
    // `second`, which ends with this call.
    recorder.setNow([] { return QDateTime::currentDateTime(); });
}

// The database and its write-ahead log together: pages that are written but not yet checkpointed
// sit in the -wal file, so the main file alone would understate what a clear gives back. QFileInfo
// gives a size of 0 for a file that does not exist.
qint64 filesSize(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

// A plain recording of what the game reports, beside the history that keeps it.
struct ReportLog final : QuestionListener
{
    // Every report, in the order the game settled them. The report is appended before it is passed
    // on, so the log holds it whatever the next listener does with it.
    QList<QuestionReport> reports;
    // An optional second listener; while it is null, reports are only logged.
    QuestionListener *next = nullptr;
    void questionSettled(const QuestionReport &report) override
    {
        reports << report;
        if (next)
            next->questionSettled(report);
    }
};

// Opens a new HistoryStore on each call, so it sees what is in the file and not what a recorder
// still holds in its queue. The answers come back in the order forEachAnswer walks them.
QList<HistoryAnswer> answersIn(const QString &path)
{
    QList<HistoryAnswer> answers;
    HistoryStore store(path);
    store.forEachAnswer([&](const HistoryAnswer &answer) {
        answers << answer;
        return true;
    });
    return answers;
}

// An answer for tests that write to the store directly: question 1, 2 s long, stamped at Morning's
// moment. beginsGame starts a new game. As historyTotalsAndDaysFollowTheAnswers shows, an answer
// without it joins the game of the answer before it in the same record() call.
HistoryAnswer answerOn(int poemIndex, bool beginsGame, double fromDeciding = 0.5, bool lost = false)
{
    HistoryAnswer answer;
    answer.at = QDateTime(QDate(2026, 12, 17), QTime(9, 0));
    answer.beginsGame = beginsGame;
    answer.questionNo = 1;
    answer.poemIndex = poemIndex;
    answer.questionSeconds = 2.0;
    answer.fromDecidingSeconds = fromDeciding;
    answer.lost = lost;
    return answer;
}

// record() takes a modifiable list because it writes the game ids back into it, so the single
// answer is first copied into a list of its own.
bool recordOne(HistoryStore &store, const HistoryAnswer &answer)
{
    QList<HistoryAnswer> one{answer};
    return store.record(one);
}

// The SHA-256 of the whole file, used to prove that a file was left byte for byte. A path that
// cannot be opened, such as a folder or a missing file, gives an empty array, so its before and
// after digests still compare equal.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The tables, columns, keys and indexes of the history at `path`, as SQLite reports them.
QStringList schemaOf(const QString &path)
{
    QStringList lines;
    {
        // Uses a connection name of its own, so it never takes over the default connection or
        // OtherProgram's. The inner block ends the QSqlDatabase handle before removeDatabase,
        // which Qt expects to be called with no copy of the connection still alive.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema-of"));
        db.setDatabaseName(path);
        if (!db.open())
            return {QStringLiteral("cannot open")};
        // Runs one statement and turns each result row into field=value pairs joined by spaces.
        // Column names, types, NOT NULL flags, defaults and key positions therefore all take part
        // in the comparison.
        const auto rows = [&](const QString &statement) {
            QStringList found;
            QSqlQuery query(db);
            query.exec(statement);
            while (query.next()) {
                QStringList fields;
                for (int k = 0; k < query.record().count(); ++k)
                    fields << query.record().fieldName(k) + QLatin1Char('=') + query.value(k).toString();
                found << fields.join(QLatin1Char(' '));
            }
            return found;
        };
        QSqlQuery names(db);
        // Indexes named sqlite_autoindex are made by SQLite for keys and unique constraints, not
        // by any CREATE INDEX, so they are left out. Ordering by type and then name makes the list
        // independent of the order the objects were made in.
        names.exec(QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex%'"
                                  " ORDER BY type, name"));
        while (names.next()) {
            const QString type = names.value(0).toString();
            const QString name = names.value(1).toString();
            lines << type + QLatin1Char(' ') + name;
            if (type == QLatin1String("table")) {
                // For a table, its columns in their stored order, then its foreign keys and its
                // indexes. An upgrade that adds columns must place them where a fresh CREATE TABLE
                // does, or the two lists differ.
                lines += rows(QStringLiteral("PRAGMA table_info(%1)").arg(name));
                lines += rows(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(name));
                lines += rows(QStringLiteral("PRAGMA index_list(%1)").arg(name));
            } else if (type == QLatin1String("index")) {
                // For an index, the columns it covers and their positions in it.
                lines += rows(QStringLiteral("PRAGMA index_info(%1)").arg(name));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("schema-of"));
    return lines;
}

// The statements of an older schema, as its files still are.
const QStringList VersionOne{
    "CREATE TABLE games (id INTEGER PRIMARY KEY, started INTEGER NOT NULL, day TEXT NOT NULL,"
    " answers INTEGER NOT NULL DEFAULT 0, total_seconds REAL NOT NULL DEFAULT 0)",
    "CREATE TABLE answers (id INTEGER PRIMARY KEY, at INTEGER NOT NULL,"
    " game INTEGER NOT NULL REFERENCES games(id),"
    " question INTEGER NOT NULL, poem INTEGER NOT NULL, kami_column INTEGER NOT NULL,"
    " shimo_column INTEGER NOT NULL, cards INTEGER NOT NULL, speed INTEGER NOT NULL,"
    " false_touches INTEGER NOT NULL, question_seconds REAL NOT NULL, characters_shown INTEGER NOT NULL,"
    " deciding_character INTEGER NOT NULL, from_deciding_seconds REAL NOT NULL, lost INTEGER NOT NULL)",
    "CREATE INDEX games_day ON games(day)",
    "PRAGMA user_version=1",
};
// Version 3 adds AUTOINCREMENT to games, an answers index by poem, per-poem totals in poems, and a
// replays table. It has none of the match columns and no timed_from.
const QStringList VersionThree{
    "CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, started INTEGER NOT NULL,"
    " day TEXT NOT NULL, answers INTEGER NOT NULL DEFAULT 0, total_seconds REAL NOT NULL DEFAULT 0)",
    "CREATE INDEX games_day ON games(day)",
    "CREATE TABLE answers (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, game INTEGER NOT NULL REFERENCES games(id),"
    " question INTEGER NOT NULL, poem INTEGER NOT NULL, kami_column INTEGER NOT NULL, shimo_column INTEGER NOT NULL,"
    " cards INTEGER NOT NULL, speed INTEGER NOT NULL, false_touches INTEGER NOT NULL, question_seconds REAL NOT NULL,"
    " characters_shown INTEGER NOT NULL, deciding_character INTEGER NOT NULL, from_deciding_seconds REAL NOT NULL,"
    " lost INTEGER NOT NULL)",
    "CREATE INDEX answers_poem ON answers(poem, id)",
    "CREATE TABLE poems (poem INTEGER PRIMARY KEY, asked INTEGER NOT NULL DEFAULT 0,"
    " lost INTEGER NOT NULL DEFAULT 0, false_touches INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE replays (id INTEGER PRIMARY KEY)",
    "PRAGMA user_version=3",
};
// Version 4 adds a mode column to games and answers and the match columns of an answer, whose
// defaults are the board's values (place -1, flags 0). It also adds per-place totals and a
// match_totals table that its CHECK limits to the single row with id 1. It still has no timed_from
// column.
const QStringList VersionFour{
    "CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, started INTEGER NOT NULL,"
    " day TEXT NOT NULL, answers INTEGER NOT NULL DEFAULT 0, total_seconds REAL NOT NULL DEFAULT 0,"
    " mode INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX games_day ON games(day)",
    "CREATE TABLE answers (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, game INTEGER NOT NULL REFERENCES games(id),"
    " question INTEGER NOT NULL, poem INTEGER NOT NULL, kami_column INTEGER NOT NULL, shimo_column INTEGER NOT NULL,"
    " cards INTEGER NOT NULL, speed INTEGER NOT NULL, false_touches INTEGER NOT NULL, question_seconds REAL NOT NULL,"
    " characters_shown INTEGER NOT NULL, deciding_character INTEGER NOT NULL, from_deciding_seconds REAL NOT NULL,"
    " lost INTEGER NOT NULL, mode INTEGER NOT NULL DEFAULT 0, karafuda INTEGER NOT NULL DEFAULT 0,"
    " field_side INTEGER NOT NULL DEFAULT -1, field_row INTEGER NOT NULL DEFAULT -1,"
    " field_slot INTEGER NOT NULL DEFAULT -1, taken INTEGER NOT NULL DEFAULT 0, fault INTEGER NOT NULL DEFAULT 0,"
    " speed_percent INTEGER NOT NULL DEFAULT 0, card_sent INTEGER NOT NULL DEFAULT 0,"
    " card_received INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX answers_mode_poem ON answers(mode, poem, id)",
    "CREATE TABLE poems (poem INTEGER PRIMARY KEY, asked INTEGER NOT NULL DEFAULT 0,"
    " lost INTEGER NOT NULL DEFAULT 0, false_touches INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE replays (id INTEGER PRIMARY KEY)",
    "CREATE TABLE match_places (place INTEGER PRIMARY KEY,"
    " taken INTEGER NOT NULL DEFAULT 0, take_seconds REAL NOT NULL DEFAULT 0)",
    "CREATE TABLE match_totals (id INTEGER PRIMARY KEY CHECK (id = 1),"
    " matches INTEGER NOT NULL DEFAULT 0, readings INTEGER NOT NULL DEFAULT 0,"
    " taken INTEGER NOT NULL DEFAULT 0, take_seconds REAL NOT NULL DEFAULT 0,"
    " missed INTEGER NOT NULL DEFAULT 0, karafuda_faults INTEGER NOT NULL DEFAULT 0,"
    " wrong_side_faults INTEGER NOT NULL DEFAULT 0, cards_sent INTEGER NOT NULL DEFAULT 0,"
    " cards_received INTEGER NOT NULL DEFAULT 0)",
    "PRAGMA user_version=4",
};

// Every value an answer has in the history, as its columns give them.
QString valuesOf(const HistoryAnswer &answer)
{
    // Walks HistorySchema::answerColumns, so every column the history stores is compared,
    // including any added later. Each value is given as the column would write it, and the values
    // are joined by spaces.
    QStringList values;
    for (const HistorySchema::Column &column : HistorySchema::answerColumns())
        values << column.value(answer).toString();
    return values.join(QLatin1Char(' '));
}

// One such string per answer, in list order, so a failed QCOMPARE shows which row differs.
QStringList valuesOf(const QList<HistoryAnswer> &answers)
{
    QStringList rows;
    for (const HistoryAnswer &answer : answers)
        rows << valuesOf(answer);
    return rows;
}

// What the board's windows and practice sets are shown of a history, line by line.
QStringList boardFigures(const HistorySummary &summary)
{
    // Only the board's figures: the answer count, each poem's totals and recent answers, and each
    // day's games, answers and average. Match data is left out, so a test can show that matches
    // change none of it.
    QStringList lines{QStringLiteral("answers %1").arg(summary.answerCount)};
    // Poems are indexed 0 to 99. A recent answer prints as
    // fromDeciding/questionSeconds/falseTouches/lost/timedFrom, with the flag and the origin
    // printed as integers.
    for (int p = 0; p < 100; ++p) {
        const PoemRecord &poem = summary.poems[p];
        QStringList recent;
        for (const RecentAnswer &answer : poem.recentAnswers)
            recent << QStringLiteral("%1/%2/%3/%4/%5").arg(answer.fromDeciding).arg(answer.questionSeconds)
                          .arg(answer.falseTouches).arg(int(answer.lost)).arg(int(answer.timedFrom));
        lines << QStringLiteral("poem %1: %2 %3 %4 [%5]").arg(p).arg(poem.asked).arg(poem.lost).arg(poem.falseTouches)
                     .arg(recent.join(QLatin1Char(' ')));
    }
    for (const DayRecord &day : summary.days)
        lines << QStringLiteral("day %1: %2 %3 %4").arg(day.day.toString(Qt::ISODate)).arg(day.games).arg(day.answers)
                     .arg(day.averageGameSeconds);
    return lines;
}

// Builds a FieldPlace in a single call; the aliases below shorten the side and row names.
constexpr FieldPlace placeAt(FieldPlace::Side side, FieldPlace::Row row, int slot)
{
    return FieldPlace{side, row, slot};
}
constexpr auto Own = FieldPlace::Side::Own;
constexpr auto Far = FieldPlace::Side::Opponent;
constexpr auto Upper = FieldPlace::Row::Upper;
constexpr auto Middle = FieldPlace::Row::Middle;
constexpr auto Lower = FieldPlace::Row::Lower;

// A match's reading as Match reports it: the 上の句 starts at 10 s, its deciding moment is at
// 12 s, and a card taken is taken `takeMs` after it.
ReadPoemReport reading(int order, int poem)
{
    // Every match reading shares these times, so each derived figure is simple arithmetic. For
    // example, a card taken 800 ms after the deciding moment has takenAtMs 12800, a question time
    // of (12800 − 10000) / 1000 = 2.8 s and 0.8 s from deciding, as
    // matchRecordGivesPlacesRegionsAndTotals checks.
    ReadPoemReport report;
    report.order = order;
    report.poem = poem;
    report.upperStartMs = 10000;
    report.decidingCharacter = 3;
    report.decidingShownMs = 12000;
    report.speedPercent = 150;
    report.kamiColumn = VerseTable::KamiKana;
    report.shimoColumn = VerseTable::ShimoKana;
    return report;
}

// A negative takeMs makes a take before the deciding moment: −200 is stored as −0.2 s from
// deciding.
ReadPoemReport takenAt(int order, int poem, const FieldPlace &place, qint64 takeMs)
{
    ReadPoemReport report = reading(order, poem);
    report.place = place;
    report.taken = true;
    report.takenAtMs = report.decidingShownMs + takeMs;
    return report;
}

// A card that has a place but was never taken. The history records it as lost, and the match
// record counts it as missed.
ReadPoemReport deadAt(int order, int poem, const FieldPlace &place)
{
    ReadPoemReport report = reading(order, poem);
    report.place = place;
    return report;
}

// A 空札 reading has no place. With Fault::Karafuda, the stored answer counts one false touch.
ReadPoemReport karafudaRead(int order, int poem, ReadPoemReport::Fault fault = ReadPoemReport::Fault::None)
{
    ReadPoemReport report = reading(order, poem);
    report.karafuda = true;
    report.fault = fault;
    return report;
}

// A pending file of `body` with its right digest.
QByteArray pendingFileOf(const QByteArray &body)
{
    // The last line is "end" followed by the lower-case hex SHA-256 of every byte before it, then
    // '\n'. body must already end with its own newline, because the digest covers exactly the
    // bytes that come before "end".
    return body + "end " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
}

// The player's words, as they must read.
const QString Playable = QStringLiteral("\n\n%1\n\nゲームはこのまま遊べます。記録できるようになりしだい、書き込み待ちの記録を書き込みます。");
// Each of these texts ends in Playable, whose %1 is the only placeholder, so words.arg(path) puts
// the history's path in. Tests compare the emitted text exactly, so any change of wording has to
// be made here as well.
const QString CannotOpenWords =
    QStringLiteral("練習の記録のファイルを開けませんでした。ファイルが壊れているか、読み込みが許可されていないか、"
                   "ほかのプログラムが使用中です。ファイルは変更していません。")
    + Playable;
const QString CannotWriteWords =
    QStringLiteral("練習の記録をファイルに書き込めませんでした。ディスクがいっぱいか、ほかのプログラムが使用中です。"
                   "これまでの記録は失われていません。")
    + Playable;
const QString NewerVersionWords =
    QStringLiteral("練習の記録のファイルは、この Velmo より新しい版で作られています。ファイルはそのまま残し、練習は記録しません。")
    + Playable;
const QString ReadOnlyWords =
    QStringLiteral("練習の記録のファイルは読み込み専用です（ファイルかフォルダーへの書き込みが許可されていません）。"
                   "これまでの練習の記録は表示できますが、新しい練習は記録できません。")
    + Playable;
const QString NoFolderWords = QStringLiteral("練習の記録を保存するフォルダーを作れませんでした。") + Playable;
// Unlike the others, this text does not end in Playable, and its %1 is in its own text.
const QString ReplacedWords =
    QStringLiteral("練習の記録のファイルが、ゲームの途中で削除されたか、別のファイルに置き換えられました。"
                   "新しい練習の記録のファイルを作り、これからの練習はそこに記録します。\n\n%1");

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths' writable locations to test folders, so nothing these tests
    // open by a standard location touches the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void scriptedGameLeavesOneRowPerSettledQuestion();
    void historyTotalsAndDaysFollowTheAnswers();
    void clearForgetsEveryAnswerAndKeepsRecording();
    void commandsConfirmTheClearAndSayWhatTheyWrote();

    void unusableFileIsLeftUntouched_data();
    void unusableFileIsLeftUntouched();
    void historyThatCannotBeReadIsNeverTakenForAnEmptyOne();
    void lockedHistoryKeepsAnswersUntilItCanWrite();
    void readOnlyHistoryFailsWithoutChange();
    void fullDiskLosesNothingStored();
    void twoCopiesRecordAtOnce();
    void olderHistoryIsUpgraded();
    void newHistoryHasTheTablesAnUpgradedOneHas_data();
    void newHistoryHasTheTablesAnUpgradedOneHas();
    void versionThreeHistoryIsUpgradedAndTakesMatches();
    void versionFourHistoryIsReadAsItIsThenUpgraded();
    void whatATimeCountsFromIsKeptEveryWay_data();
    void whatATimeCountsFromIsKeptEveryWay();
    void matchesNeverChangeTheBoardsFigures();
    void matchRecordGivesPlacesRegionsAndTotals();
    void aMatchIsRecordedReadingByReading_data();
    void aMatchIsRecordedReadingByReading();

    void answersJustBeforeTheExitReachTheFile();
    void aReadStraightAfterAnAnswerSeesIt();
    void busyWaitIsTheOneSet();
    void recentAnswersAreTheNewestTwenty();
    void recentAnswersSayWhatTheirTimesCountFrom_data();
    void recentAnswersSayWhatTheirTimesCountFrom();
    void exitWithALockHeldIsBoundedAndKeepsTheAnswers();
    void matchSplitByALockStaysOneMatch();
    void exitWithALockHeldNeverWritesThroughAPendingLink();
    void unwritableHistoryKeepsTheNewestAnswers();
    void pendingFileIsReadDefensively_data();
    void pendingFileIsReadDefensively();
    void pendingLinesOfEarlierRunsStillRead_data();
    void pendingLinesOfEarlierRunsStillRead();
    void pendingWriterLeavesOutWhatNoGameGives();
    void pendingUpdatePutsAFileItCannotUseAsideOnce();
    void pendingPathThatIsAPipeHoldsNothingUp();
    void pendingFileChangesNothingButARegularFileOfItsOwn_data();
    void pendingFileChangesNothingButARegularFileOfItsOwn();
    void menusExportNeverTakesTheHistorysOwnPlace_data();
    void menusExportNeverTakesTheHistorysOwnPlace();
    void mendedHistoryIsWrittenAgain_data();
    void mendedHistoryIsWrittenAgain();
    void historyDeletedOrReplacedWhilePlayingIsMadeAgain_data();
    void historyDeletedOrReplacedWhilePlayingIsMadeAgain();
    void gameIdsAreNeverReused();
    void readingNeverWrites();
    void clearingGivesTheSpaceBack();
    void folderThatCannotBeMadeIsNamed();
};

void TestHistory::scriptedGameLeavesOneRowPerSettledQuestion()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    HistoryRecorder recorder(path);
    recorder.setNow([] { return QDateTime(QDate(2026, 12, 17), QTime(20, 15)); });
    ReportLog log;
    // The game reports to the log, and the log passes each report on to the recorder. The test can
    // then count what the game reported separately from what reached the file.
    log.next = &recorder;

    Rig rig;
    // Two questions a game, two cards on the board, one false touch allowed. At reveal speed 4 the
    // strip shows one character every 400 ms.
    rig.settings.questionCount = 2;
    rig.settings.cardCount = 2;
    rig.settings.faultLimit = 1;
    rig.settings.kamiMode = VerseTable::KamiKana;
    rig.settings.revealSpeed = 4;
    rig.game.setQuestionListener(&log);

    // Question 1: 15 きみがためは beside 50 きみがためを: decided at the seventh character,
    // the space between the phrases counted. A false touch first, the right card 200 ms after
    // the deciding character appeared.
    rig.scriptBoard(14, {49});
    rig.game.openNewGame();
    rig.game.Start();
    // The seventh character appears at 7 × 400 = 2800 ms. A false touch at 2900 ms and the right
    // card at 3000 ms give a question time of 3.0 s, seven characters shown, and 0.2 s from
    // deciding.
    rig.clock.advance(2900);
    rig.game.digitPressed(2);
    rig.clock.advance(100);
    rig.game.digitPressed(1);

    // Question 2: 18 す, decided at its first sound, taken 150 ms before it was due.
    rig.scriptBoard(17, {0}, 1);
    rig.game.Start();
    // The first character is due at 400 ms, so the take at 250 ms is stored with no characters
    // shown and −0.15 s from deciding.
    rig.clock.advance(250);
    rig.game.digitPressed(2);
    QCOMPARE(rig.dialogs.resultShown, 1);

    // The next game is lost at its first false touch, and no other is wanted.
    rig.settings.faultLimit = 0;
    rig.dialogs.retryAnswer = false;
    rig.script(0);
    rig.game.armNewGameAfterResult();
    rig.game.Start();
    // At 900 ms two characters are out, the second having appeared at 800 ms; the lost row's
    // charactersShown and its 0.9 s check this.
    rig.clock.advance(900);
    rig.game.digitPressed(2);
    QCOMPARE(rig.dialogs.retryAsked, 1);

    QCOMPARE(log.reports.size(), 3);
    // The recorder writes apart from the caller, so its rows are only certain to be in the file
    // once this returns true.
    QVERIFY(recorder.waitUntilWritten(10000));
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), 3);

    const HistoryAnswer &first = rows.at(0);
    QCOMPARE(first.questionNo, 1);
    QCOMPARE(first.poemIndex, 14);
    QCOMPARE(first.kamiColumn, int(VerseTable::KamiKana));
    QCOMPARE(first.shimoColumn, int(VerseTable::ShimoKana));
    QCOMPARE(first.cardCount, 2);
    QCOMPARE(first.revealSpeed, 4);
    QCOMPARE(first.falseTouches, 1);
    QCOMPARE(first.questionSeconds, 3.0);
    QCOMPARE(first.charactersShown, 7);
    QCOMPARE(first.decidingCharacter, 7);
    QCOMPARE(first.fromDecidingSeconds, 0.2);
    QVERIFY(!first.lost);
    QCOMPARE(first.at, QDateTime(QDate(2026, 12, 17), QTime(20, 15)));

    const HistoryAnswer &second = rows.at(1);
    QCOMPARE(second.game, first.game);
    QCOMPARE(second.questionNo, 2);
    QCOMPARE(second.poemIndex, 17);
    QCOMPARE(second.falseTouches, 0);
    QCOMPARE(second.charactersShown, 0);
    QCOMPARE(second.decidingCharacter, 1);
    QCOMPARE(second.fromDecidingSeconds, -0.15);

    const HistoryAnswer &lost = rows.at(2);
    QVERIFY(lost.lost);
    // The third answer starts a game of its own, even though that game began through
    // armNewGameAfterResult rather than openNewGame.
    QVERIFY(lost.game != first.game);
    QCOMPARE(lost.questionNo, 1);
    QCOMPARE(lost.falseTouches, 1);
    QCOMPARE(lost.questionSeconds, 0.9);
    QCOMPARE(lost.charactersShown, 2);
}

void TestHistory::historyTotalsAndDaysFollowTheAnswers()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.db")));
    // Two games on one day, one on the next; poem 5 asked three times, lost once.
    QList<HistoryAnswer> answers{answerOn(4, true, 0.4), answerOn(4, false, 0.8), answerOn(6, true, 0.1),
                                 answerOn(4, false, 0.0, true)};
    // Per-answer question times; the day figures below are built from them.
    answers[0].questionSeconds = 1.0;
    answers[1].questionSeconds = 3.0;
    answers[1].falseTouches = 2;
    answers[2].questionSeconds = 5.0;
    // Moved to the next day and made to begin a game, so there are two day records and three games
    // in all.
    answers[3].at = answers[3].at.addDays(1);
    answers[3].questionSeconds = 4.0;
    answers[3].beginsGame = true;
    QVERIFY(store.record(answers));
    // record() wrote the game ids back: the second answer, which does not begin a game, joined the
    // first one's game.
    QCOMPARE(answers[1].game, answers[0].game);
    QVERIFY(answers[2].game != answers[0].game);

    const HistorySummary summary = store.summary();
    QCOMPARE(summary.answerCount, 4);
    const PoemRecord &five = summary.poems[4];
    QCOMPARE(five.asked, 3);
    QCOMPARE(five.lost, 1);
    QCOMPARE(five.falseTouches, 2);
    // The lost answer is one of the three recent answers, but recentFromDeciding and
    // recentQuestionSeconds hold only the two answered ones.
    QCOMPARE(five.recentFromDeciding(), (QList<double>{0.4, 0.8}));
    QCOMPARE(five.recentAnswers.size(), 3);
    QCOMPARE(five.recentAnswers[1].falseTouches, 2);
    QVERIFY(five.recentAnswers[2].lost && !five.recentAnswers[0].lost);
    QCOMPARE(five.recentQuestionSeconds(), (QList<double>{1.0, 3.0}));
    QCOMPARE(five.typicalFromDeciding(), 0.6);
    QCOMPARE(summary.poems[0].asked, 0);
    // A poem never asked has no typical time: NaN, not 0.
    QVERIFY(std::isnan(summary.poems[0].typicalFromDeciding()));

    QCOMPARE(summary.days.size(), 2);
    QCOMPARE(summary.days[0].day, QDate(2026, 12, 17));
    QCOMPARE(summary.days[0].games, 2);
    QCOMPARE(summary.days[0].answers, 3);
    QCOMPARE(summary.days[0].averageGameSeconds, (2.0 + 5.0) / 2); // games of 1+3 s and of 5 s
    QCOMPARE(summary.days[1].averageGameSeconds, 4.0);
}

void TestHistory::clearForgetsEveryAnswerAndKeepsRecording()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    HistoryRecorder recorder(path);
    QuestionReport report;
    report.questionNo = 1;
    recorder.questionSettled(report);
    // The clear comes straight after an answer was settled, with no wait for that answer to be
    // written. Afterwards neither the file nor a new store shows any answer.
    QVERIFY(recorder.clear());
    QCOMPARE(answersIn(path).size(), 0);
    HistoryStore store(path);
    QCOMPARE(store.summary().answerCount, 0);

    report.questionNo = 2; // not a first question: still a game of its own after the clear
    recorder.questionSettled(report);
    QVERIFY(recorder.waitUntilWritten(10000));
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), 1);
    // The answer after the clear still got a game, although the game it followed was cleared.
    QVERIFY(rows[0].game > 0);
}

void TestHistory::commandsConfirmTheClearAndSayWhatTheyWrote()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        HistoryStore store(path);
        QVERIFY(recordOne(store, answerOn(2, true)));
    }
    Training training(filledVerses(), path);
    QList<MessageBox::Request> told;
    QMessageBox::StandardButton clearAnswer = QMessageBox::No;
    // Every message box goes through this responder. It records the request and answers Yes/No
    // questions with clearAnswer and anything else with Ok, so no dialog ever waits for a user.
    MessageBox::setResponder([&](const MessageBox::Request &request) {
        told << request;
        return request.buttons.testFlag(QMessageBox::Yes) ? clearAnswer : QMessageBox::Ok;
    });
    // Builds a save-file chooser that returns `chosen` whatever parent, caption and filter it is
    // given; an empty name is how a cancelled choice looks.
    const auto saveTo = [](const QString &chosen) {
        return [chosen](QWidget *, const QString &, const QString &) { return chosen; };
    };

    // Declined: the default button is No, and the one answer survives.
    training.clearHistory(nullptr);
    QCOMPARE(told.size(), 1);
    QVERIFY(told[0].text.contains(QStringLiteral("元に戻せません")));
    QCOMPARE(told[0].defaultButton, QMessageBox::No);
    QCOMPARE(answersIn(path).size(), 1);

    const QString answersFile = dir.filePath(QStringLiteral("全記録.csv"));
    training.exportAnswers(nullptr, saveTo(answersFile));
    QCOMPARE(told.size(), 2);
    QCOMPARE(told[1].icon, QMessageBox::Information);
    QVERIFY(told[1].text.contains(answersFile));
    QVERIFY(QFileInfo(answersFile).size() > 0);
    training.exportPoems(nullptr, saveTo(QString())); // cancelled: nothing written, nothing said
    QCOMPARE(told.size(), 2);
    // A folder that does not exist: the export fails, and its warning names the path it tried.
    const QString nowhere = dir.filePath(QStringLiteral("missing/札ごと.csv"));
    training.exportPoems(nullptr, saveTo(nowhere));
    QCOMPARE(told.size(), 3);
    QCOMPARE(told[2].icon, QMessageBox::Warning);
    QVERIFY(told[2].text.contains(nowhere));

    clearAnswer = QMessageBox::Yes;
    training.clearHistory(nullptr);
    QCOMPARE(answersIn(path).size(), 0);

    // A history that cannot be read gives no summary of nothing, but says why.
    QTemporaryDir damaged;
    const QString garbage = damaged.filePath(QStringLiteral("history.db"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("not a history\n").repeated(400));
    file.close();
    Training unreadable(filledVerses(), garbage);
    const QString poemsFile = damaged.filePath(QStringLiteral("札ごと.csv"));
    unreadable.exportPoems(nullptr, saveTo(poemsFile));
    QCOMPARE(told.last().icon, QMessageBox::Warning);
    QCOMPARE(told.last().text, CannotOpenWords.arg(garbage));
    QVERIFY(!QFile::exists(poemsFile));
    // Removed so later tests do not reach a responder whose captured `told` and `clearAnswer` no
    // longer exist.
    MessageBox::setResponder({});
}

void TestHistory::unusableFileIsLeftUntouched_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a folder of that name
    QTest::addColumn<int>("userVersion");     // > 0: a history of that schema version
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("words");

    QTest::newRow("garbage") << QByteArray("これは成績ではありません\n").repeated(300) << 0
                             << int(HistoryStore::Problem::CannotOpen) << CannotOpenWords;
    QTest::newRow("a folder") << QByteArray() << 0 << int(HistoryStore::Problem::CannotOpen) << CannotOpenWords;
    // Empty content with a positive version takes the first branch in the test: a real SQLite file
    // whose user_version is one past this program's.
    QTest::newRow("a later program's") << QByteArray() << HistoryStore::SchemaVersion + 1
                                       << int(HistoryStore::Problem::NewerVersion) << NewerVersionWords;
}

void TestHistory::unusableFileIsLeftUntouched()
{
    QFETCH(QByteArray, content);
    QFETCH(int, userVersion);
    QFETCH(int, problem);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    // OtherProgram writes through its own connection, as another program would, and its scope
    // closes that connection before the recorder opens the file.
    if (userVersion > 0) {
        OtherProgram later(path);
        QVERIFY(later.exec(QStringLiteral("CREATE TABLE answers (id INTEGER PRIMARY KEY, kept TEXT)")));
        QVERIFY(later.exec(QStringLiteral("INSERT INTO answers (kept) VALUES ('その人の記録')")));
        QVERIFY(later.exec(QStringLiteral("PRAGMA user_version=%1").arg(userVersion)));
    } else if (content.isEmpty()) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("history.db")));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Taken before the recorder runs. For the folder row, digestOf gives an empty array both
    // before and after.
    const QByteArray before = digestOf(path);

    HistoryRecorder recorder(path);
    QSignalSpy problems(&recorder, &HistoryRecorder::problem);
    QuestionReport report;
    report.questionNo = 1;
    recorder.questionSettled(report);
    recorder.questionSettled(report);
    QVERIFY(recorder.waitUntilWritten(10000));
    QTRY_COMPARE(problems.size(), 1); // once, however many answers fail
    // The signal's second argument is the player's text. Its first argument is a shorter line that
    // ends in the path, as the locked-history test checks.
    QCOMPARE(problems.at(0).at(1).toString(), words.arg(path));
    QVERIFY(problems.at(0).at(1).toString().contains(path));

    HistoryStore store(path);
    // A later open still refuses and names the same problem, the bytes are unchanged, and no -wal
    // file has appeared beside the file.
    QVERIFY(!store.open());
    QCOMPARE(int(store.problem()), problem);
    QCOMPARE(digestOf(path), before);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
}

void TestHistory::historyThatCannotBeReadIsNeverTakenForAnEmptyOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        HistoryStore store(path);
        QVERIFY(recordOne(store, answerOn(0, true)));
    }
    {
        // Opens as a history of this version, but part of it is gone.
        OtherProgram damage(path);
        // Dropping the per-poem totals leaves a file that claims this version but that the store
        // cannot use.
        QVERIFY(damage.exec(QStringLiteral("DROP TABLE poems")));
    }
    HistoryStore store(path);
    // The store reads zero answers but sets CannotOpen, so a caller tells a damaged history from
    // an empty one by problem(), never by the count alone.
    QCOMPARE(store.summary().answerCount, 0);
    QCOMPARE(store.problem(), HistoryStore::Problem::CannotOpen);

    QString problem;
    // readSummary gives the player's text for the same problem through its out-parameter.
    Training::readSummary(path, &problem);
    QCOMPARE(problem, CannotOpenWords.arg(path));

    // A later program's history says so to a reader too, and stays as it is.
    QTemporaryDir later;
    const QString laterPath = later.filePath(QStringLiteral("history.db"));
    {
        OtherProgram next(laterPath);
        QVERIFY(next.exec(QStringLiteral("PRAGMA user_version=%1").arg(HistoryStore::SchemaVersion + 1)));
    }
    const QByteArray before = digestOf(laterPath);
    Training::readSummary(laterPath, &problem);
    QCOMPARE(problem, NewerVersionWords.arg(laterPath));
    QCOMPARE(digestOf(laterPath), before);
}

void TestHistory::lockedHistoryKeepsAnswersUntilItCanWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        HistoryStore store(path);
        QVERIFY(recordOne(store, answerOn(0, true)));
    }
    HistoryRecorder recorder(path);
    QSignalSpy problems(&recorder, &HistoryRecorder::problem);
    QSignalSpy waiting(&recorder, &HistoryRecorder::waitingChanged);
    QuestionReport report;
    report.questionNo = 1;
    report.poemIndex = 7;
    {
        OtherProgram other(path);
        // An exclusive transaction in another connection keeps the recorder from writing until the
        // ROLLBACK below.
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        recorder.questionSettled(report);
        // The timeouts are long because the recorder waits out its busy timeout on the lock before
        // it reports a failed try.
        QTRY_COMPARE_WITH_TIMEOUT(problems.size(), 1, 20000);
        QCOMPARE(problems.at(0).at(1).toString(), CannotWriteWords.arg(path));
        QVERIFY(problems.at(0).at(0).toString().endsWith(QStringLiteral("：") + path));
        // The answer that could not be written is counted as waiting.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.waiting(), 1, 20000);
        // A clear that cannot happen leaves the history, and so the answers still to write.
        QVERIFY(!recorder.clear());
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    }
    // Once the other program lets go, the answer goes in with nothing more played.
    QTRY_COMPARE_WITH_TIMEOUT(answersIn(path).size(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.waiting(), 0, 20000);
    QTRY_COMPARE(waiting.size(), 2);
    // waitingChanged carries the count: 1 while the lock is held, then 0 once the answer is in.
    QCOMPARE(waiting.at(0).at(0).value<qint64>(), 1);
    QCOMPARE(waiting.at(1).at(0).value<qint64>(), 0);
    report.questionNo = 2;
    recorder.questionSettled(report);
    QVERIFY(recorder.waitUntilWritten(10000));
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].questionNo, 1);
    QCOMPARE(rows[2].questionNo, 2);
    // Question 2 joins question 1's game even though question 1 was written late. rows[0] is the
    // answer recorded before the lock.
    QCOMPARE(rows[2].game, rows[1].game);
    // Still only one problem: the later success adds nothing to tell.
    QCOMPARE(problems.size(), 1);
}

void TestHistory::readOnlyHistoryFailsWithoutChange()
{
    if (!Unprivileged::available())
        QSKIP("root cannot give up its rights here, and root writes a read-only file");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        HistoryStore store(path);
        QVERIFY(recordOne(store, answerOn(3, true)));
    }
    // Read-only for everyone. Root would write the file anyway, hence the skip above.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = digestOf(path);

    // What the unprivileged run reports back: whether the record went in, and which problem each
    // of the two stores named.
    struct Outcome
    {
        bool recorded;
        int problem;
        qint64 read;
        int readProblem;
    };
    const QString folder = dir.path();
    QVERIFY(QDir::setCurrent(folder));
    // The lambda runs without root's rights. Inside it the folder is made read-only as well, so
    // SQLite cannot create its side files there either.
    const std::optional<Outcome> outcome = Unprivileged::run(folder, [&] {
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        HistoryStore store(path);
        const bool recorded = recordOne(store, answerOn(3, false));
        HistoryStore reader(path);
        const qint64 read = reader.summary().answerCount;
        return Outcome{recorded, int(store.problem()), read, int(reader.problem())};
    });
    // Back to a writable folder, and the folder's rights restored, so QTemporaryDir can remove it.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QVERIFY(outcome);
    QVERIFY(!outcome->recorded);
    // Named as what it is, and what was recorded can still be shown.
    QCOMPARE(outcome->problem, int(HistoryStore::Problem::ReadOnly));
    // The writer is refused with ReadOnly, while a reader of the same file still counts the one
    // answer and reports no problem.
    QCOMPARE(outcome->read, 1);
    QCOMPARE(outcome->readProblem, int(HistoryStore::Problem::None));
    QCOMPARE(digestOf(path), before);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QCOMPARE(answersIn(path).size(), 1);
}

void TestHistory::fullDiskLosesNothingStored()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        HistoryStore store(path);
        QList<HistoryAnswer> answers;
        for (int k = 0; k < 200; ++k)
            answers << answerOn(k % 100, k % 10 == 0);
        QVERIFY(store.record(answers));
    }
    // Room for the shared-memory index and a few answers' worth of log: the disk fills up
    // part way through the answers.
    QProcess writer;
    // A helper program writes 50 answers with its file size limit at 40000 bytes and the
    // size-limit signal ignored, so a write past the limit fails with an error instead of ending
    // the process. The arguments after the path follow the same order as in twoCopiesRecordAtOnce.
    writer.start(QStringLiteral(HISTORY_WRITER_PATH),
                 {QStringLiteral("--file-size-limit"), QStringLiteral("40000"),
                  QStringLiteral("--ignore-file-size-signal"), path, QStringLiteral("50"), QStringLiteral("9")});
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    // The exit code is 1 plus the store's problem number, so this one shows that the helper met
    // the full disk as CannotWrite.
    QCOMPARE(writer.exitCode(), 1 + int(HistoryStore::Problem::CannotWrite));

    HistoryStore store(path);
    QVERIFY(store.open());
    const qint64 kept = store.summary().answerCount;
    // At least the 200 answers stored before, and fewer than all 250: some of the 50 failed, and
    // none of the earlier answers was lost.
    QVERIFY2(kept >= 200 && kept < 250, qPrintable(QString::number(kept)));
    // The same file takes a new answer once there is room again.
    QVERIFY(recordOne(store, answerOn(1, true)));
    QCOMPARE(answersIn(path).size(), kept + 1);
}

void TestHistory::twoCopiesRecordAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    constexpr int PerCopy = 150;
    QList<QProcess *> copies;
    for (int copy = 0; copy < 2; ++copy) {
        auto *process = new QProcess(this);
        // --wait-for-go makes each copy start and then wait. releaseTogether lets both go at once,
        // so their writes overlap.
        process->start(QStringLiteral(HISTORY_WRITER_PATH),
                       {QStringLiteral("--wait-for-go"), path, QString::number(PerCopy), QString::number(copy)});
        QVERIFY(process->waitForStarted());
        copies << process;
    }
    QVERIFY(releaseTogether(copies));
    for (QProcess *process : copies) {
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
        delete process;
    }

    HistoryStore store(path);
    const HistorySummary summary = store.summary();
    QCOMPARE(summary.answerCount, 2 * PerCopy);
    // The tests expect each copy to ask a single poem, index 0 or 1 by its copy number, 150 times.
    QCOMPARE(summary.poems[0].asked, PerCopy);
    QCOMPARE(summary.poems[1].asked, PerCopy);
    // Each copy's answers stay in its own game, whatever the interleaving.
    QHash<qint64, QSet<int>> poemsByGame;
    for (const HistoryAnswer &answer : answersIn(path))
        poemsByGame[answer.game].insert(answer.poemIndex);
    QCOMPARE(poemsByGame.size(), 2);
    for (const QSet<int> &poems : poemsByGame)
        QCOMPARE(poems.size(), 1);
}

void TestHistory::olderHistoryIsUpgraded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        // A history as the first version of the schema left it.
        OtherProgram first(path);
        for (const char *statement : {
                 "CREATE TABLE games (id INTEGER PRIMARY KEY, started INTEGER NOT NULL, day TEXT NOT NULL,"
                 " answers INTEGER NOT NULL DEFAULT 0, total_seconds REAL NOT NULL DEFAULT 0)",
                 "CREATE TABLE answers (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, game INTEGER NOT NULL,"
                 " question INTEGER NOT NULL, poem INTEGER NOT NULL, kami_column INTEGER NOT NULL,"
                 " shimo_column INTEGER NOT NULL, cards INTEGER NOT NULL, speed INTEGER NOT NULL,"
                 " false_touches INTEGER NOT NULL, question_seconds REAL NOT NULL, characters_shown INTEGER NOT NULL,"
                 " deciding_character INTEGER NOT NULL, from_deciding_seconds REAL NOT NULL, lost INTEGER NOT NULL)",
                 "CREATE INDEX games_day ON games(day)",
                 "INSERT INTO games VALUES (1, 0, '2026-01-02', 3, 6.0)",
                 "INSERT INTO answers VALUES (1, 0, 1, 1, 87, 0, 3, 8, 4, 1, 2.0, 3, 1, 1.5, 0)",
                 "INSERT INTO answers VALUES (2, 0, 1, 2, 87, 0, 3, 8, 4, 0, 1.0, 2, 1, 0.5, 0)",
                 "INSERT INTO answers VALUES (3, 0, 1, 3, 18, 0, 3, 8, 4, 2, 3.0, 5, 1, 2.5, 1)",
                 "PRAGMA user_version=1"})
            QVERIFY(first.exec(QString::fromUtf8(statement)));
    }

    // Opening with write access upgrades the file, so user_version afterwards is the current
    // SchemaVersion.
    HistoryStore store(path);
    QVERIFY(store.open());
    const HistorySummary summary = store.summary();
    QCOMPARE(summary.answerCount, 3);
    // Poem 87 in the old rows is index 86: asked twice, with false touches 1 + 0 and recent times
    // 1.5 and 0.5 in that order. Poem 18's lost answer lands at index 17.
    QCOMPARE(summary.poems[86].asked, 2);
    QCOMPARE(summary.poems[86].falseTouches, 1);
    QCOMPARE(summary.poems[86].recentFromDeciding(), (QList<double>{1.5, 0.5}));
    QCOMPARE(summary.poems[17].lost, 1);
    QCOMPARE(summary.days.size(), 1);
    // The single game holds 6.0 total seconds over its 3 answers, and the day's average expected
    // is 2.0.
    QCOMPARE(summary.days[0].averageGameSeconds, 2.0);
    QVERIFY(recordOne(store, answerOn(86, false)));
    QCOMPARE(store.summary().poems[86].asked, 3);

    OtherProgram check(path);
    // OtherProgram's connection is named "other-program", so this query runs through it.
    QSqlQuery version(QSqlDatabase::database(QStringLiteral("other-program")));
    QVERIFY(version.exec(QStringLiteral("PRAGMA user_version")) && version.next());
    QCOMPARE(version.value(0).toInt(), HistoryStore::SchemaVersion);
}

void TestHistory::newHistoryHasTheTablesAnUpgradedOneHas_data()
{
    QTest::addColumn<QStringList>("older");

    QTest::newRow("from the first version") << VersionOne;
    QTest::newRow("from version 3") << VersionThree;
    QTest::newRow("from version 4") << VersionFour;
}

void TestHistory::newHistoryHasTheTablesAnUpgradedOneHas()
{
    QFETCH(QStringList, older);
    QTemporaryDir dir;
    const QString upgraded = dir.filePath(QStringLiteral("upgraded.db"));
    const QString fresh = dir.filePath(QStringLiteral("fresh.db"));
    {
        OtherProgram first(upgraded);
        for (const QString &statement : older)
            QVERIFY(first.exec(statement));
    }
    {
        // Both stores close at the end of this block, before schemaOf opens the files.
        HistoryStore older(upgraded);
        QVERIFY(older.open());
        HistoryStore made(fresh);
        QVERIFY(made.open());
    }
    const QStringList schema = schemaOf(fresh);
    QVERIFY(schema.contains(QStringLiteral("table answers")));
    // An upgrade must end in exactly the schema a new file gets: the same tables, column order,
    // defaults, keys and indexes.
    QCOMPARE(schema, schemaOf(upgraded));
}

void TestHistory::versionThreeHistoryIsUpgradedAndTakesMatches()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    // Version 3's rows, with the totals version 3 kept beside them: two games, poem 88 twice.
    const QStringList rows{
        "INSERT INTO games VALUES (5, 1797465600000, '2026-12-17', 2, 3.0)",
        "INSERT INTO games VALUES (6, 1797552000000, '2026-12-18', 1, 3.0)",
        "INSERT INTO answers VALUES (1, 1797465600000, 5, 1, 88, 0, 3, 8, 4, 1, 2.0, 3, 1, 1.5, 0)",
        "INSERT INTO answers VALUES (2, 1797465610000, 5, 2, 19, 2, 3, 8, 4, 0, 1.0, 2, 4, -0.25, 0)",
        "INSERT INTO answers VALUES (3, 1797552000000, 6, 1, 88, 0, 1, 6, 0, 2, 3.0, 5, 1, 2.5, 1)",
        "INSERT INTO poems VALUES (88, 2, 1, 3)",
        "INSERT INTO poems VALUES (19, 1, 0, 0)",
        "INSERT INTO replays VALUES (77)",
    };
    {
        OtherProgram three(path);
        for (const QString &statement : VersionThree + rows)
            QVERIFY(three.exec(statement));
    }
    // Read as it is first, without a write.
    const QByteArray asWritten = digestOf(path);
    const QStringList before = valuesOf(answersIn(path));
    QCOMPARE(before.size(), 3);
    QStringList figures;
    {
        HistoryStore reader(path);
        figures = boardFigures(reader.summary());
        QCOMPARE(reader.problem(), HistoryStore::Problem::None);
        // There are no match rows yet, and this old file has no match tables, but the reader
        // answers zero readings without a problem.
        QCOMPARE(reader.matchRecord().readings, 0);
    }
    // Poem 88's two rows print at index 87: asked 2, lost 1 and false touches 3 come from the
    // poems table. The recent answers are 1.5 s from deciding in a 2.0 s question with one false
    // touch, and 2.5 s in a 3.0 s question with two false touches, lost.
    QVERIFY(figures.contains(QStringLiteral("poem 87: 2 1 3 [1.5/2/1/0/0 2.5/3/2/1/0]")));
    QCOMPARE(digestOf(path), asWritten);

    HistoryStore store(path);
    // This open upgrades the file, and the answers' values and the board's figures must come
    // through it unchanged.
    QVERIFY(store.open());
    QCOMPARE(valuesOf(answersIn(path)), before);
    QCOMPARE(boardFigures(store.summary()), figures);
    // The board's answers got the board's values, as the file keeps them.
    {
        OtherProgram check(path);
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("other-program")));
        QVERIFY(query.exec(QStringLiteral("SELECT mode, karafuda, field_side, field_row, field_slot, taken, fault,"
                                          " speed_percent, card_sent, card_received, timed_from FROM answers ORDER BY id")));
        QStringList stored;
        while (query.next()) {
            QStringList values;
            for (int k = 0; k < 11; ++k)
                values << query.value(k).toString();
            stored << values.join(QLatin1Char(' '));
        }
        // The new columns take the board's values: mode 0, no 空札, place −1 −1 −1, taken 1 unless
        // the answer was lost (the third row), no fault, speed 0, nothing sent or received, and
        // timed_from 0.
        QCOMPARE(stored, (QStringList{"0 0 -1 -1 -1 1 0 0 0 0 0", "0 0 -1 -1 -1 1 0 0 0 0 0", "0 0 -1 -1 -1 0 0 0 0 0 0"}));
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
        QCOMPARE(query.value(0).toInt(), HistoryStore::SchemaVersion);
    }

    // A match goes in beside them, as a game of its own, and the board's figures stay.
    const FieldPlace place = placeAt(Far, Upper, 9);
    QList<HistoryAnswer> match{HistoryRecorder::answerOf(takenAt(1, 87, place, 400), Morning),
                               HistoryRecorder::answerOf(karafudaRead(2, 18), Morning.addSecs(15))};
    QVERIFY(store.record(match));
    // Ids 5 and 6 are already in use, and the match's game id comes after both.
    QVERIFY(match[0].game > 6);
    QCOMPARE(match[1].game, match[0].game);
    QCOMPARE(boardFigures(store.summary()), figures);
    const QList<HistoryAnswer> after = answersIn(path);
    QCOMPARE(valuesOf(after.mid(0, 3)), before);
    QCOMPARE(after.size(), 5);
    QVERIFY(after[3].isMatch() && after[3].taken());
    QCOMPARE(after[3].place(), place);
    const MatchRecord record = store.matchRecord();
    QCOMPARE(record.matches, 1);
    QCOMPARE(record.readings, 2);
    // A single take 400 ms after the deciding moment gives 0.4 s at that place.
    QCOMPARE(record.places[place.index()].averageSeconds(), 0.4);
}

void TestHistory::versionFourHistoryIsReadAsItIsThenUpgraded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    // A board's question and a match's take, as version 4 wrote them.
    const QStringList rows{
        "INSERT INTO games VALUES (5, 1797465600000, '2026-12-17', 1, 2.0, 0)",
        "INSERT INTO games VALUES (6, 1797465610000, '2026-12-17', 1, 0, 1)",
        "INSERT INTO answers VALUES (1, 1797465600000, 5, 1, 88, 0, 3, 8, 4, 1, 2.0, 3, 1, 1.5, 0,"
        " 0, 0, -1, -1, -1, 1, 0, 0, 0, 0)",
        "INSERT INTO answers VALUES (2, 1797465610000, 6, 1, 19, 2, 3, 0, 0, 1, 2.5, 0, 4, 0.75, 0,"
        " 1, 0, 1, 0, 9, 1, 2, 150, 1, 1)",
        "INSERT INTO poems VALUES (88, 1, 0, 1)",
    };
    {
        OtherProgram four(path);
        for (const QString &statement : VersionFour + rows)
            QVERIFY(four.exec(statement));
    }
    const QByteArray asWritten = digestOf(path);
    // answersIn only reads: the digest is the same afterwards.
    const QList<HistoryAnswer> read = answersIn(path);
    QCOMPARE(digestOf(path), asWritten);
    QCOMPARE(read.size(), 2);
    QVERIFY(!read[0].isMatch());
    QCOMPARE(read[0].fromDecidingSeconds, 1.5);
    QVERIFY(read[1].isMatch() && read[1].taken());
    // Stored side 1, row 0, slot 9 read as the opponent's upper row, slot 9, and the stored fault
    // 2 reads as WrongSide.
    QCOMPARE(read[1].place(), placeAt(Far, Upper, 9));
    QCOMPARE(read[1].fault, HistoryAnswer::Fault::WrongSide);
    QCOMPARE(read[1].speedPercent, 150);
    // Version 4 has no timed_from column, so every answer read from it counts from the strip.
    for (const HistoryAnswer &answer : read)
        QCOMPARE(answer.timedFrom, TimedFrom::Strip);
    const QStringList before = valuesOf(read);
    {
        // Its latest answers read as they are, with no column to say what their times count from.
        HistoryStore reader(path);
        const HistorySummary summary = reader.summary();
        QCOMPARE(reader.problem(), HistoryStore::Problem::None);
        QCOMPARE(summary.poems[87].recentAnswers.size(), 1);
        QCOMPARE(summary.poems[87].recentAnswers.first().timedFrom, TimedFrom::Strip);
        QCOMPARE(summary.poems[87].recentAnswers.first().fromDeciding, 1.5);
    }
    QCOMPARE(digestOf(path), asWritten);

    HistoryStore store(path);
    QVERIFY(store.open());
    // Upgrading changes none of the values read before it.
    QCOMPARE(valuesOf(answersIn(path)), before);
    {
        OtherProgram check(path);
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("other-program")));
        QVERIFY(query.exec(QStringLiteral("SELECT timed_from FROM answers ORDER BY id")));
        QList<int> stored;
        while (query.next())
            stored << query.value(0).toInt();
        // The added column is filled with 0, the value Strip is stored as.
        QCOMPARE(stored, (QList<int>{0, 0}));
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
        QCOMPARE(query.value(0).toInt(), HistoryStore::SchemaVersion);
    }

    ReadPoemReport voiced = takenAt(1, 87, placeAt(Own, Lower, 2), 300);
    voiced.timedFrom = TimedFrom::Sound;
    QVERIFY(recordOne(store, HistoryRecorder::answerOf(voiced, Morning)));
    const QList<HistoryAnswer> after = answersIn(path);
    QCOMPARE(after.size(), 3);
    QCOMPARE(valuesOf(after.mid(0, 2)), before);
    QCOMPARE(after[2].timedFrom, TimedFrom::Sound);
}

void TestHistory::whatATimeCountsFromIsKeptEveryWay_data()
{
    QTest::addColumn<bool>("match");
    QTest::addColumn<TimedFrom>("timedFrom");

    QTest::newRow("the board, in silence") << false << TimedFrom::Strip;
    QTest::newRow("the board, from the voice's sound") << false << TimedFrom::Sound;
    QTest::newRow("the board, a recording without its timing") << false << TimedFrom::VoicedStrip;
    QTest::newRow("a match, from the voice's sound") << true << TimedFrom::Sound;
    QTest::newRow("a match, a recording without its timing") << true << TimedFrom::VoicedStrip;
}

// From the game's report to the history, whether it goes straight in or waits in the pending
// file for the next run.
void TestHistory::whatATimeCountsFromIsKeptEveryWay()
{
    QFETCH(bool, match);
    QFETCH(TimedFrom, timedFrom);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    QuestionReport question;
    question.questionNo = 1;
    question.poemIndex = 40;
    // 3000 − 1200 ms gives the board answer 1.8 s from deciding; the match's take, 650 ms after
    // its deciding moment, gives 0.65 s.
    question.settledMs = 3000;
    question.decidingShownMs = 1200;
    question.timedFrom = timedFrom;
    ReadPoemReport reading = takenAt(1, 40, placeAt(Own, Middle, 4), 650);
    reading.timedFrom = timedFrom;
    const HistoryAnswer answer = match ? HistoryRecorder::answerOf(reading, Morning)
                                       : HistoryRecorder::answerOf(question, Morning);
    QCOMPARE(answer.timedFrom, timedFrom);

    const QString pending = HistoryRecorder::pendingPath(path);
    // Batch 7 is written to the pending file as a recorder would leave it, and it reads back with
    // the same value in every column.
    QVERIFY(PendingFile::write(pending, {PendingFile::Batch{7, {answer}}}));
    const QList<PendingFile::Batch> carried = PendingFile::read(pending);
    QCOMPARE(carried.size(), 1);
    QCOMPARE(valuesOf(carried.first().answers), QStringList{valuesOf(answer)});

    {
        // At its start this recorder writes the carried batch, then records the new answer; both
        // must keep their timedFrom.
        HistoryRecorder recorder(path);
        recorder.setNow([] { return Morning.addSecs(60); });
        if (match)
            recorder.poemRead(reading);
        else
            recorder.questionSettled(question);
        QVERIFY(recorder.waitUntilWritten(10000));
    }
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), 2); // the carried one, then the one just recorded
    for (const HistoryAnswer &row : rows)
        QCOMPARE(row.timedFrom, timedFrom);
    QCOMPARE(rows.at(1).fromDecidingSeconds, match ? 0.65 : 1.8);
}

void TestHistory::matchesNeverChangeTheBoardsFigures()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    const QString boardAlone = dir.filePath(QStringLiteral("board.db"));
    // A board game of two questions with a match played between them, on the same poems.
    QList<HistoryAnswer> board{answerOn(4, true, 0.5), answerOn(6, false, 0.75, true)};
    board[1].questionNo = 2;
    board[1].falseTouches = 2;
    // Three match readings fall between the board's two questions, yet the board's second question
    // joins its own first one.
    QList<HistoryAnswer> mixed{board[0],
                               HistoryRecorder::answerOf(takenAt(1, 4, placeAt(Own, Lower, 2), 100), Morning),
                               HistoryRecorder::answerOf(deadAt(2, 6, placeAt(Own, Middle, 5)), Morning),
                               HistoryRecorder::answerOf(karafudaRead(3, 9, ReadPoemReport::Fault::Karafuda), Morning),
                               board[1]};
    {
        HistoryStore store(boardAlone);
        QVERIFY(store.record(board));
    }
    HistoryStore store(path);
    QVERIFY(store.record(mixed));
    // The board's second question goes on with its game, the match has its own.
    QCOMPARE(mixed[4].game, mixed[0].game);
    QCOMPARE(mixed[2].game, mixed[1].game);
    QVERIFY(mixed[1].game != mixed[0].game);

    HistoryStore alone(boardAlone);
    const QStringList figures = boardFigures(alone.summary());
    // The figures are identical to those of a file holding the board's answers alone.
    QCOMPARE(boardFigures(store.summary()), figures);
    // A match started later, and its readings written one by one as the recorder writes them.
    for (int order = 1; order <= 30; ++order) {
        QVERIFY(recordOne(store, HistoryRecorder::answerOf(takenAt(order, order % 10, placeAt(Far, Lower, order % 15), 50),
                                                           Morning.addDays(1))));
    }
    QCOMPARE(boardFigures(store.summary()), figures);
    QCOMPARE(store.matchRecord().matches, 2);
}

void TestHistory::matchRecordGivesPlacesRegionsAndTotals()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    const FieldPlace ownLeft = placeAt(Own, Lower, 2);  // 自陣 下段 左
    const FieldPlace ownLeftToo = placeAt(Own, Lower, 6);
    const FieldPlace farRight = placeAt(Far, Upper, 7); // the middle slot counts as right
    const FieldPlace ownMiddle = placeAt(Own, Middle, 5);
    ReadPoemReport sending = takenAt(3, 2, farRight, 1200);
    sending.cardSent = true;
    ReadPoemReport faulted = takenAt(2, 12, ownLeft, -200); // taken before its deciding moment
    faulted.fault = ReadPoemReport::Fault::WrongSide;
    faulted.cardReceived = true;
    // Four readings in the first match, then two in the second; the orders start again at 1 for
    // the second match.
    const QList<ReadPoemReport> reports{
        // The first match: a take, a 空札 touched, a take from 敵陣 and a card sent, a dead card.
        takenAt(1, 0, ownLeft, 800), karafudaRead(2, 50, ReadPoemReport::Fault::Karafuda), sending,
        deadAt(4, 1, ownMiddle),
        // The second: two takes in the same region, one at the first match's place.
        takenAt(1, 10, ownLeftToo, 400), faulted};
    // As the program wires a match: to the training layer's listener, read back for the page.
    Training training(filledVerses(), path);
    for (const ReadPoemReport &report : reports)
        training.readPoemListener().poemRead(report);
    const MatchRead read = training.readMatches();
    QVERIFY2(read.ok(), qPrintable(read.problem));
    const MatchRecord &record = read.record;
    QCOMPARE(record.matches, 2);
    QCOMPARE(record.readings, 6);
    QCOMPARE(record.taken(), 4);
    QCOMPARE(record.missed, 1);
    QCOMPARE(record.faultsOnKarafuda, 1);
    QCOMPARE(record.faultsWrongSide, 1);
    QCOMPARE(record.faults(), 2);
    QCOMPARE(record.cardsSent, 1);
    QCOMPARE(record.cardsReceived, 1);
    // Four takes, at 0.8, 1.2, 0.4 and −0.2 s from deciding. The 空札 and the dead card have no take
    // time and do not enter the average.
    QCOMPARE(record.allTakes.averageSeconds(), (0.8 + 1.2 + 0.4 - 0.2) / 4);

    QCOMPARE(record.places[ownLeft.index()].taken, 2);
    // Two takes at the same place, 0.8 s and −0.2 s, average 0.3 s.
    QCOMPARE(record.places[ownLeft.index()].averageSeconds(), 0.3);
    QCOMPARE(record.places[ownLeftToo.index()].taken, 1);
    QCOMPARE(record.places[farRight.index()].averageSeconds(), 1.2);
    QCOMPARE(record.places[ownMiddle.index()].taken, 0); // dead, never taken
    // A place where nothing was taken gives NaN, not 0.
    QVERIFY(std::isnan(record.places[ownMiddle.index()].averageSeconds()));

    const auto region = [&](FieldPlace::Side side, FieldPlace::Row row, FieldPlace::Half half) {
        return record.regions[FieldRegion{side, row, half}.index()];
    };
    QCOMPARE(region(Own, Lower, FieldPlace::Half::Left).taken, 3);
    // Slots 2 and 6 of the own lower row both fall in its left half, so that region holds 0.8, 0.4
    // and −0.2.
    QCOMPARE(region(Own, Lower, FieldPlace::Half::Left).averageSeconds(), (0.8 + 0.4 - 0.2) / 3);
    QCOMPARE(region(Far, Upper, FieldPlace::Half::Right).taken, 1);
    QCOMPARE(region(Far, Upper, FieldPlace::Half::Left).taken, 0);
    qint64 inRegions = 0;
    for (const TakeTimes &times : record.regions)
        inRegions += times.taken;
    // The regions' counts add up to the four takes, so each take is counted in one region only.
    QCOMPARE(inRegions, 4);

    // The rows say what each reading was.
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[0].questionNo, 1);
    QCOMPARE(rows[0].speedPercent, 150);
    QCOMPARE(rows[0].questionSeconds, 2.8); // from the 上の句's start
    QCOMPARE(rows[0].fromDecidingSeconds, 0.8);
    QCOMPARE(rows[0].decidingCharacter, 3);
    QVERIFY(rows[1].karafuda && !rows[1].hasPlace() && !rows[1].taken() && !rows[1].lost);
    QCOMPARE(rows[1].fault, HistoryAnswer::Fault::Karafuda);
    QCOMPARE(rows[1].falseTouches, 1);
    QVERIFY(rows[2].cardSent);
    QVERIFY(rows[3].lost && !rows[3].taken());
    QCOMPARE(rows[3].place(), ownMiddle);
    QCOMPARE(rows[3].game, rows[0].game);
    QVERIFY(rows[4].game != rows[0].game);
    QVERIFY(rows[5].cardReceived);

    // Clearing through the recorder empties the match totals as well as the answers.
    QVERIFY(training.recorder().clear());
    const MatchRecord cleared = training.readMatches().record;
    QCOMPARE(cleared.readings, 0);
    QCOMPARE(cleared.places[ownLeft.index()].taken, 0);
}

void TestHistory::aMatchIsRecordedReadingByReading_data()
{
    QTest::addColumn<bool>("writable");

    QTest::newRow("into the history") << true;
    QTest::newRow("a history that cannot be written") << false;
}

void TestHistory::aMatchIsRecordedReadingByReading()
{
    QFETCH(bool, writable);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    if (!writable)
        writeFile(path, QByteArray("これは練習の記録ではありません\n").repeated(300));
    const QByteArray before = digestOf(path);

    HistoryRecorder recorder(path);
    QSignalSpy problems(&recorder, &HistoryRecorder::problem);
    // A whole match as the program wires it, with some cards let pass, 空札 touched, cards
    // sent and received.
    FakeClock clock;
    ScriptedRandom random;
    FakeFieldView field;
    Match match(filledVerses(), filledKimariji(), field, clock, random);
    match.setReadPoemListener(&recorder);
    MatchChoice choice;
    choice.memorizeSeconds = 0;
    QVERIFY(match.start(MatchDeal::draw(random, filledKimariji(), HomePositions()), choice));
    MatchPlayer player(match, clock);
    player.touchEveryKarafuda = 3;
    // Every ninth reading is let pass, so some cards are missed.
    player.letsPass = [](const ReadPoemReport &reading) { return reading.order % 9 == 0; };
    QVERIFY(player.playToEnd());
    // The match went on to its end whatever became of its readings.
    QCOMPARE(field.ended, 1);
    const QList<ReadPoemReport> &reports = match.readings();
    QCOMPARE(reports.size(), 100);
    QVERIFY(recorder.waitUntilWritten(10000));

    if (!writable) {
        QTRY_COMPARE(problems.size(), 1); // once, for all hundred readings
        QCOMPARE(problems.at(0).at(1).toString(), CannotOpenWords.arg(path));
        QCOMPARE(digestOf(path), before);
        return;
    }
    QVERIFY(problems.isEmpty());
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), reports.size());
    for (int k = 0; k < rows.size(); ++k) {
        const ReadPoemReport &report = reports.at(k);
        const HistoryAnswer &row = rows.at(k);
        QVERIFY(row.isMatch());
        QCOMPARE(row.game, rows.first().game);
        QCOMPARE(row.questionNo, k + 1);
        QCOMPARE(row.poemIndex, report.poem);
        QCOMPARE(row.karafuda, report.karafuda);
        QCOMPARE(row.taken(), report.taken);
        // A card that is not a 空札 and was not taken is stored as lost, with its place.
        QCOMPARE(row.lost, !report.karafuda && !report.taken);
        QCOMPARE(row.hasPlace(), !report.karafuda);
        if (row.hasPlace())
            QCOMPARE(row.place(), report.place);
        QCOMPARE(int(row.fault), int(report.fault));
        QCOMPARE(row.cardSent, report.cardSent);
        QCOMPARE(row.cardReceived, report.cardReceived);
        QCOMPARE(row.decidingCharacter, report.decidingCharacter);
        if (report.taken) {
            // Times are checked only for taken cards: from deciding against the report's takeMs,
            // and the question time from the start of the 上の句.
            QCOMPARE(row.fromDecidingSeconds, double(report.takeMs()) / 1000.0);
            QCOMPARE(row.questionSeconds, double(report.takenAtMs - report.upperStartMs) / 1000.0);
        }
    }

    // The history's record of the match says what the match's own summary says.
    const MatchSummary &summary = field.summary;
    QString problem;
    const MatchRecord record = Training::readMatchRecord(path, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(record.matches, 1);
    QCOMPARE(record.readings, summary.readCount());
    QCOMPARE(record.taken(), summary.cardsTaken());
    QCOMPARE(record.missed, summary.cardsMissed());
    QVERIFY(record.missed > 0);
    QCOMPARE(record.faultsOnKarafuda, summary.faultsOnKarafuda());
    QCOMPARE(record.faultsWrongSide, summary.faultsWrongSide());
    QCOMPARE(record.cardsSent, summary.cardsSent());
    QVERIFY(record.cardsSent > 0);
    QCOMPARE(record.cardsReceived, summary.cardsReceived());
    for (int r = 0; r < FieldRegion::Count; ++r) {
        const MatchSummary::RegionTime &expected = summary.region(FieldRegion::fromIndex(r));
        QCOMPARE(record.regions[r].taken, expected.taken);
        // Region totals are kept in seconds and the summary in milliseconds; rounding the product
        // compares them without floating-point error.
        QCOMPARE(qRound64(record.regions[r].totalSeconds * 1000), expected.totalMs);
    }
}

void TestHistory::answersJustBeforeTheExitReachTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        HistoryRecorder recorder(path);
        handOver(recorder, 200);
    }
    // The recorder was destroyed at the end of the block above, and all 200 answers were already
    // in the file by then, with no pending file left behind.
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), 200);
    QCOMPARE(rows.first().at, Morning);
    QCOMPARE(rows.last().at, Morning.addSecs(199));
    QVERIFY(!QFile::exists(HistoryRecorder::pendingPath(path)));
}

void TestHistory::aReadStraightAfterAnAnswerSeesIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    HistoryRecorder recorder(path);
    handOver(recorder, 1);
    QVERIFY(recorder.waitUntilWritten(10000));
    QString problem;
    QCOMPARE(Training::readSummary(path, &problem).answerCount, 1);
    QVERIFY(problem.isEmpty());

    // While another program holds the history the wait has its bound, and so has a clear,
    // which then says the history is busy and clears nothing.
    HistoryRecorder::Timing slow;
    // Busy wait 60 s, clear bound 100 ms, no exit bound, so a wait or a clear gives up long before
    // the busy timeout would.
    slow.busyTimeoutMs = 60000;
    slow.clearBoundMs = 100;
    slow.exitBoundMs = 0;
    OtherProgram other(path);
    QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    {
        HistoryRecorder blocked(path, slow);
        handOver(blocked, 1);
        // The wait gives up within its 100 ms while the other connection holds the lock.
        QVERIFY(!blocked.waitUntilWritten(100));
        QVERIFY(!blocked.clear());
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        // Once the lock is gone, the held answer is written within the long wait.
        QVERIFY(blocked.waitUntilWritten(60000));
    }
    QCOMPARE(answersIn(path).size(), 2);
}

void TestHistory::busyWaitIsTheOneSet()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    // The constructor's second argument sets the busy timeout; record() leaves whatever value was
    // set in place.
    HistoryStore writer(path, 345);
    QVERIFY(writer.open());
    QCOMPARE(writer.busyTimeout(), 345);
    writer.setBusyTimeout(20);
    QCOMPARE(writer.busyTimeout(), 20);
    QVERIFY(recordOne(writer, answerOn(0, true)));
    QCOMPARE(writer.busyTimeout(), 20);

    HistoryStore reader(path, 250);
    QCOMPARE(reader.summary().answerCount, 1);
    QCOMPARE(reader.busyTimeout(), 250);
}

void TestHistory::recentAnswersAreTheNewestTwenty()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.db")));
    QList<HistoryAnswer> answers;
    for (int k = 0; k < 25; ++k) {
        // Poem index 41's k-th answer is k/100 s from deciding, so the values run from 0.00 to
        // 0.24.
        answers << answerOn(41, k == 0, k / 100.0);
        answers << answerOn(42, false, 9.0); // another poem's answers in between
    }
    QVERIFY(store.record(answers));
    const PoemRecord poem = store.summary().poems[41];
    QCOMPARE(poem.asked, 25);
    QCOMPARE(poem.recentAnswers.size(), 20);
    QCOMPARE(poem.recentAnswers.first().fromDeciding, 0.05);
    // Of 25 answers, the newest 20 are kept, oldest first: 0.05 through 0.24.
    QCOMPARE(poem.recentAnswers.last().fromDeciding, 0.24);
}

void TestHistory::recentAnswersSayWhatTheirTimesCountFrom_data()
{
    QTest::addColumn<TimedFrom>("timedFrom");
    QTest::newRow("in silence") << TimedFrom::Strip;
    QTest::newRow("from the voice's sound") << TimedFrom::Sound;
    QTest::newRow("a recording without its timing") << TimedFrom::VoicedStrip;
}

void TestHistory::recentAnswersSayWhatTheirTimesCountFrom()
{
    QFETCH(TimedFrom, timedFrom);
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.db")));
    // Between two silent answers, a lost one counted too.
    QList<HistoryAnswer> answers{answerOn(41, true, 0.3), answerOn(41, false, 0.4), answerOn(41, false, 0.9, true),
                                 answerOn(41, false, 0.2)};
    answers[1].timedFrom = timedFrom;
    answers[2].timedFrom = timedFrom;
    QVERIFY(store.record(answers));
    QList<TimedFrom> read;
    const HistorySummary summary = store.summary();
    for (const RecentAnswer &answer : summary.poems[41].recentAnswers)
        read << answer.timedFrom;
    // The order is kept and the lost answer is included, each with its own origin.
    QCOMPARE(read, (QList<TimedFrom>{TimedFrom::Strip, timedFrom, timedFrom, TimedFrom::Strip}));
}

void TestHistory::exitWithALockHeldIsBoundedAndKeepsTheAnswers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    const QString pending = HistoryRecorder::pendingPath(path);
    {
        HistoryStore store(path);
        QVERIFY(recordOne(store, answerOn(0, true)));
    }
    OtherProgram other(path);
    QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    QElapsedTimer exit;
    {
        // The game's own timing: a lock waited for two seconds at a time.
        HistoryRecorder recorder(path);
        handOver(recorder, 200);
        exit.start();
    }
    // The exit is bounded: well under 10 s even with 200 answers waiting on the lock. They go to
    // the pending file, and none reach the history.
    QVERIFY2(exit.elapsed() < 10000, qPrintable(QString::number(exit.elapsed())));
    QVERIFY(QFile::exists(pending));
    QCOMPARE(answersIn(path).size(), 1);
    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));

    // The next run writes them first, then lets the file go.
    const QString copy = dir.filePath(QStringLiteral("copy.pending"));
    // A copy is kept so the same batch can be offered again below.
    QVERIFY(QFile::copy(pending, copy));
    {
        HistoryRecorder next(path);
        QVERIFY(next.waitUntilWritten(10000));
        QVERIFY(!QFile::exists(pending));
    }
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), 201);
    QCOMPARE(rows.at(1).at, Morning);
    QCOMPARE(rows.last().at, Morning.addSecs(199));
    // The replayed answers form a game of their own, apart from the answer recorded before them.
    QVERIFY(rows.at(1).game != rows.at(0).game);

    // The same answers found again (a copy that also had the file, a crash before it was
    // removed) are not written twice.
    QVERIFY(QFile::rename(copy, pending));
    {
        HistoryRecorder again(path);
        QSignalSpy carried(&again, &HistoryRecorder::carriedOver);
        QVERIFY(again.waitUntilWritten(10000));
        // Lets any signal queued from the writing side arrive before counting, so the zero really
        // means nothing was carried over.
        QCoreApplication::processEvents();
        QCOMPARE(carried.size(), 0); // nothing new was written
    }
    QCOMPARE(answersIn(path).size(), 201);
    QVERIFY(!QFile::exists(pending));
}

// Readings 1-3 of a match went in, 4-6 waited behind a lock until the next run: the history
// still holds one match, as the 一人取り page and the CSV count it.
void TestHistory::matchSplitByALockStaysOneMatch()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    HistoryRecorder::Timing quick;
    // A 10 ms busy wait and no exit bound, so the recorder gives up on the lock quickly and leaves
    // what it could not write in the pending file.
    quick.busyTimeoutMs = 10;
    quick.exitBoundMs = 0;
    {
        HistoryStore store(path);
        QVERIFY(recordOne(store, answerOn(0, true))); // a board game before it
    }
    {
        OtherProgram other(path);
        HistoryRecorder recorder(path, quick);
        for (int order = 1; order <= 3; ++order)
            recorder.poemRead(takenAt(order, order + 10, placeAt(Own, Lower, order), 400));
        QVERIFY(recorder.waitUntilWritten(10000));
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        for (int order = 4; order <= 6; ++order)
            recorder.poemRead(takenAt(order, order + 10, placeAt(Own, Lower, order), 400));
        // Readings 4 to 6 cannot go in while the lock is held; the test expects them in the
        // pending file once this recorder goes.
        QVERIFY(recorder.waitUntilWritten(10000));
    }
    QVERIFY(QFile::exists(HistoryRecorder::pendingPath(path)));
    {
        HistoryRecorder next(path);
        QVERIFY(next.waitUntilWritten(10000));
        // A new match after the replay is a match of its own.
        next.poemRead(takenAt(1, 50, placeAt(Own, Lower, 0), 400));
        QVERIFY(next.waitUntilWritten(10000));
    }
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), 8);
    // Rows 1 to 6 form one match: the replayed readings 4 to 6 join the game of readings 1 to 3.
    for (int k = 2; k <= 6; ++k)
        QCOMPARE(rows.at(k).game, rows.at(1).game);
    QVERIFY(rows.at(7).game != rows.at(1).game);
    QString problem;
    // Two matches, since the board game is not one, and seven readings.
    QCOMPARE(Training::readMatchRecord(path, &problem).matches, 2);
    QCOMPARE(problem, QString());
    QCOMPARE(Training::readMatchRecord(path, &problem).readings, 7);
}

void TestHistory::unwritableHistoryKeepsTheNewestAnswers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        HistoryStore store(path);
        QVERIFY(store.open());
    }
    HistoryRecorder::Timing quick;
    quick.busyTimeoutMs = 10;
    quick.exitBoundMs = 0;
    constexpr int Over = 5;
    {
        OtherProgram other(path);
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        HistoryRecorder recorder(path, quick);
        QSignalSpy problems(&recorder, &HistoryRecorder::problem);
        // Five answers more than the recorder's queue holds.
        handOver(recorder, int(HistoryRecorder::MaxQueued) + Over);
        QVERIFY(recorder.waitUntilWritten(60000));
        QTRY_COMPARE(problems.size(), 1);
    }
    {
        HistoryRecorder next(path);
        QVERIFY(next.waitUntilWritten(60000));
    }
    const QList<HistoryAnswer> rows = answersIn(path);
    QCOMPARE(rows.size(), HistoryRecorder::MaxQueued);
    // The oldest five were dropped and the newest MaxQueued kept, stamped from Morning + 5 s
    // onwards.
    QCOMPARE(rows.first().at, Morning.addSecs(Over));
    QCOMPARE(rows.last().at, Morning.addSecs(HistoryRecorder::MaxQueued + Over - 1));
}

// As a player met it: answers that could not be written at the exit never replace the file a
// link of the pending file's name points at, and the run's last words say why they were lost.
void TestHistory::exitWithALockHeldNeverWritesThroughAPendingLink()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    const QString pending = HistoryRecorder::pendingPath(path);
    {
        HistoryStore store(path);
        QVERIFY(recordOne(store, answerOn(0, true)));
    }
    const QString other = dir.filePath(QStringLiteral("copy.txt"));
    const QByteArray othersText = "another program's file\n";
    writeFile(other, othersText);
    QVERIFY(QFile::link(other, pending));
    OtherProgram holder(path);
    QVERIFY(holder.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    // ignoreMessage also fails the test if this warning is never given, so the warning naming the
    // link is required.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("シンボリックリンク")));
    {
        HistoryRecorder recorder(path);
        handOver(recorder, 2);
    }
    QVERIFY(holder.exec(QStringLiteral("ROLLBACK")));
    // The link is still a link, its target's text is unchanged, and the history holds only the
    // answer written before the lock.
    QVERIFY(QFileInfo(pending).isSymLink());
    QCOMPARE(contentOf(other), othersText);
    QCOMPARE(answersIn(path).size(), 1);
}

void TestHistory::pendingFileIsReadDefensively_data()
{
    QTest::addColumn<QByteArray>("body"); // before its last line
    QTest::addColumn<QByteArray>("end");  // the last line; empty: its right digest
    QTest::addColumn<int>("rows");        // -1: the file cannot be used, and is put aside
    QTest::addColumn<QString>("why");     // what the player is told of a file put aside
    QTest::addColumn<bool>("older");      // files put aside by earlier runs are there

    // A header of format 1, then a batch with id 77; the answer lines that follow belong to it.
    const QByteArray head = "velmo-history-pending 1\nbatch 77\n";
    const QByteArray answer = "a 1797465600000 1 1 4 2 3 8 4 0 1.5 3 2 0.25 0\n";
    // A match's reading: 敵陣 上段, the eleventh slot, an お手つき on the other side and a card received.
    const QByteArray reading = "a 1797465600000 1 1 4 2 3 8 0 1 1.5 0 2 0.25 0 1 0 1 0 10 2 100 0 1\n";
    const QString damaged = QStringLiteral("壊れていたため");
    // Works on a copy of the line and swaps one token, so each row differs from a good line in one
    // field only.
    const auto changed = [](QByteArray line, const char *from, const char *to) { return line.replace(from, to); };
    QTest::newRow("as written") << head + answer + answer << QByteArray() << 2 << QString() << false;
    QTest::newRow("a match's reading") << head + reading + answer << QByteArray() << 2 << QString() << false;
    // A question of 3600 s is accepted; "a question of a day" below, at 86400 s, is not.
    QTest::newRow("an hour's question") << head + answer + changed(answer, "1.5", "3600") << QByteArray() << 2 << QString()
                                        << false;
    QTest::newRow("nothing waits") << QByteArray("velmo-history-pending 1\n") << QByteArray() << 0 << QString() << false;
    // Row −1 while the side and slot are still set.
    QTest::newRow("half a place") << head + changed(reading, " 1 0 10 2 ", " 1 -1 10 2 ") << QByteArray() << -1 << damaged
                                  << false;
    QTest::newRow("a 空札 with a place") << head + changed(reading, "0.25 0 1 0 1", "0.25 0 1 1 1") << QByteArray() << -1
                                        << damaged << false;
    QTest::newRow("a fault of no kind") << head + changed(reading, " 10 2 100 ", " 10 3 100 ") << QByteArray() << -1
                                        << damaged << false;
    QTest::newRow("cut short") << head + answer + answer.left(10) << QByteArray() << -1 << damaged << false;
    QTest::newRow("digest wrong") << head + answer << QByteArray("end 00\n") << -1 << damaged << false;
    QTest::newRow("digest wrong, beside files put aside before") << head + answer << QByteArray("end 00\n") << -1 << damaged
                                                                 << true;
    QTest::newRow("no end") << head + answer << QByteArray("\n") << -1 << damaged << false;
    const QByteArray crlf = changed(head + answer, "\n", "\r\n");
    QTest::newRow("CRLF line ends") << crlf << "end " + QCryptographicHash::hash(crlf, QCryptographicHash::Sha256).toHex() + "\r\n"
                                    << -1 << damaged << false;
    // The file keeps a poem's index, one less than the number the player knows it by.
    QTest::newRow("poem 0") << head + changed(answer, " 4 2 3 ", " -1 2 3 ") << QByteArray() << -1 << damaged << false;
    QTest::newRow("poem 101") << head + changed(answer, " 4 2 3 ", " 100 2 3 ") << QByteArray() << -1 << damaged << false;
    QTest::newRow("poem 500") << head + changed(answer, " 4 2 3 ", " 499 2 3 ") << QByteArray() << -1 << damaged << false;
    QTest::newRow("dated 1970") << head + changed(answer, "1797465600000", "86400000") << QByteArray() << -1 << damaged
                                << false;
    QTest::newRow("dated 2100") << head + changed(answer, "1797465600000", "4102444800000") << QByteArray() << -1 << damaged
                                << false;
    QTest::newRow("a question of a day") << head + changed(answer, "1.5", "86400") << QByteArray() << -1 << damaged << false;
    QTest::newRow("not a number") << head + changed(answer, "1.5", "nan") << QByteArray() << -1 << damaged << false;
    // An extra value after the last value of a board line.
    QTest::newRow("too many values") << head + changed(answer, " 0\n", " 0 0\n") << QByteArray() << -1 << damaged << false;
    QTest::newRow("an answer before any batch") << "velmo-history-pending 1\n" + answer << QByteArray() << -1 << damaged
                                                << false;
    // Format 2 gives its own reason to the player.
    QTest::newRow("a later format") << "velmo-history-pending 2\nbatch 77\n" + answer << QByteArray() << -1
                                    << QStringLiteral("新しい版の形式のため") << false;
    QTest::newRow("binary") << QByteArray("\0\xff\n\x01", 4).repeated(1000) << QByteArray() << -1 << damaged << false;
    // 200000 answer lines: refused for the file's size.
    QTest::newRow("too large") << head + answer.repeated(200000) << QByteArray() << -1 << QStringLiteral("大きすぎるため")
                               << false;
}

// A file that cannot be used is never used in part: it is put aside whole, under a name no
// earlier one has, and the player is told where; what can be used reaches the history.
void TestHistory::pendingFileIsReadDefensively()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, end);
    QFETCH(int, rows);
    QFETCH(QString, why);
    QFETCH(bool, older);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    const QString pending = HistoryRecorder::pendingPath(path);
    const QByteArray text = end.isEmpty() ? pendingFileOf(body) : body + end;
    writeFile(pending, text);
    // With `older`, the names .bad and .bad.2 are already taken, the second by a link to a path
    // that does not exist. The file must then go to .bad.3 without the link being followed.
    QString aside = pending + QStringLiteral(".bad");
    const QString nowhere = dir.filePath(QStringLiteral("nowhere"));
    if (older) {
        writeFile(aside, "put aside before\n");
        QVERIFY(QFile::link(nowhere, aside + QStringLiteral(".2")));
        aside += QStringLiteral(".3");
    }

    PendingFile::ReadOutcome outcome;
    QString error;
    // Morning is passed as the present the stamps are checked against.
    const QList<PendingFile::Batch> batches = PendingFile::read(pending, &error, &outcome, Morning);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString words = PendingFile::startReport(outcome);
    if (rows < 0) {
        QVERIFY(batches.isEmpty());
        QCOMPARE(outcome.answers, 0);
        QCOMPARE(outcome.movedTo, aside);
        // Nothing in the file is used: it is moved whole, with its content unchanged.
        QVERIFY(!QFileInfo::exists(pending));
        QCOMPARE(contentOf(aside), text);
        QVERIFY2(words.startsWith(QStringLiteral("書き込み待ちの記録のファイル（history.db.pending）")) && words.contains(why)
                     && words.endsWith(QFileInfo(aside).fileName() + QStringLiteral(" として残しました。")) && !words.contains('\n'),
                 qPrintable(words));
        if (older) {
            QCOMPARE(contentOf(pending + QStringLiteral(".bad")), QByteArray("put aside before\n"));
            QVERIFY(QFileInfo(pending + QStringLiteral(".bad.2")).isSymLink());
            QVERIFY(!QFileInfo::exists(nowhere));
        }
    } else {
        QVERIFY(outcome.unusable.isEmpty());
        QCOMPARE(outcome.answers, rows);
        // A usable file stays where it is; reading it does not remove it.
        QVERIFY(QFileInfo::exists(pending));
        QCOMPARE(words, rows > 0 ? QStringLiteral("前回書き込めなかった練習の記録 %1件を書き込みました。").arg(rows) : QString());
    }

    HistoryRecorder recorder(path);
    QSignalSpy carried(&recorder, &HistoryRecorder::carriedOver);
    QVERIFY(recorder.waitUntilWritten(10000));
    // One new answer an hour after Morning, so it cannot be mistaken for a carried one.
    handOver(recorder, 1, 3600);
    QVERIFY(recorder.waitUntilWritten(10000));
    // The run that writes them says so, once.
    if (rows > 0) {
        QTRY_COMPARE(carried.size(), 1);
        QCOMPARE(carried.at(0).at(0).toString(), words);
    }
    const QList<HistoryAnswer> answers = answersIn(path);
    // The carried answers come first, then the new one.
    QCOMPARE(answers.size(), std::max(rows, 0) + 1);
    if (rows > 0) {
        const HistoryAnswer &first = answers.first();
        QCOMPARE(first.at, QDateTime::fromMSecsSinceEpoch(1797465600000));
        QCOMPARE(first.poemIndex, 4);
        QCOMPARE(first.kamiColumn, 2);
        QCOMPARE(first.cardCount, 8);
        QCOMPARE(first.questionSeconds, 1.5);
        QCOMPARE(first.fromDecidingSeconds, 0.25);
        QVERIFY(!first.lost);
        if (first.isMatch()) {
            QCOMPARE(first.place(), placeAt(Far, Upper, 10));
            QCOMPARE(first.fault, HistoryAnswer::Fault::WrongSide);
            QCOMPARE(first.speedPercent, 100);
            QVERIFY(first.cardReceived && !first.cardSent && !first.karafuda);
        } else {
            QVERIFY(!first.hasPlace());
        }
        QVERIFY(!answers.at(1).isMatch());
    }
    QCOMPARE(answers.last().at, Morning.addSecs(3600));
    // What was put aside stays there, and is never read again.
    if (rows < 0)
        QCOMPARE(contentOf(aside), text);
}

void TestHistory::pendingLinesOfEarlierRunsStillRead_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("timedFrom"); // -1: the file is ignored whole

    const QByteArray board = "a 1797465600000 1 1 4 2 3 8 4 0 1.5 3 2 0.25 0";
    const QByteArray match = board + " 1 0 1 0 10 2 100 0 1";
    QTest::newRow("a board's question, before matches") << board << int(TimedFrom::Strip);
    QTest::newRow("a match's reading, before reading aloud") << match << int(TimedFrom::Strip);
    QTest::newRow("timed from the sound") << match + " 1" << int(TimedFrom::Sound);
    QTest::newRow("read aloud without its timing") << match + " 2" << int(TimedFrom::VoicedStrip);
    QTest::newRow("timed from nothing known") << match + " 3" << -1;
    QTest::newRow("timed from below nothing") << match + " -1" << -1;
    QTest::newRow("a board's line with an origin alone") << board + " 1" << -1;
}

void TestHistory::pendingLinesOfEarlierRunsStillRead()
{
    QFETCH(QByteArray, line);
    QFETCH(int, timedFrom);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.pending"));
    writeFile(path, pendingFileOf("velmo-history-pending 1\nbatch 77\n" + line + '\n'));
    const QList<PendingFile::Batch> batches = PendingFile::read(path, nullptr, nullptr, Morning);
    // −1 in the table means the file yields no batch at all, not a batch without this line.
    if (timedFrom < 0) {
        QVERIFY(batches.isEmpty());
        return;
    }
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches.first().answers.size(), 1);
    const HistoryAnswer &answer = batches.first().answers.first();
    QCOMPARE(int(answer.timedFrom), timedFrom);
    QCOMPARE(answer.fromDecidingSeconds, 0.25);
}

// The writer holds answers to the reader's limits: one no game could have given is left out,
// with a warning, rather than costing the next run every other answer of the file.
void TestHistory::pendingWriterLeavesOutWhatNoGameGives()
{
    QTemporaryDir dir;
    const QString pending = dir.filePath(QStringLiteral("history.db.pending"));
    const HistoryAnswer good = answerOn(3, true);
    HistoryAnswer soon = answerOn(4, false); // a clock put back since
    soon.at = Morning.addSecs(23 * 3600);
    const HistoryAnswer karafuda = HistoryRecorder::answerOf(karafudaRead(2, 50, ReadPoemReport::Fault::Karafuda), Morning);
    HistoryAnswer poem101 = answerOn(100, false);
    HistoryAnswer later = answerOn(5, false);
    later.at = Morning.addDays(2);
    HistoryAnswer slow = answerOn(6, false);
    slow.questionSeconds = 86400;
    HistoryAnswer placed = karafuda;
    placed.setPlace(placeAt(Own, Middle, 4));
    // Four answers are left out: poem index 100, one two days after the present, a 86400 s
    // question, and a 空札 with a place. The warning gives their count.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^history: 4 answers no game could have produced")));
    QVERIFY(PendingFile::write(pending, {{5, {good, poem101, soon, karafuda}}, {6, {later, slow, placed}}}, nullptr, Morning));

    PendingFile::ReadOutcome outcome;
    const QList<PendingFile::Batch> read = PendingFile::read(pending, nullptr, &outcome, Morning);
    QVERIFY(outcome.unusable.isEmpty());
    QCOMPARE(outcome.answers, 3);
    QCOMPARE(read.size(), 1);
    // Batch 6 has no answer left, so it is not written at all.
    QCOMPARE(read.first().id, qint64(5));
    QCOMPARE(valuesOf(read.first().answers), (QStringList{valuesOf(good), valuesOf(soon), valuesOf(karafuda)}));
}

// update() reads the file too: one it cannot use is put aside once, and the answers it is
// given wait in a new file; one that could not be put aside is never written over.
void TestHistory::pendingUpdatePutsAFileItCannotUseAsideOnce()
{
    QTemporaryDir dir;
    const QString pending = dir.filePath(QStringLiteral("history.db.pending"));
    // "a 1" is far short of an answer line, although the digest is right.
    const QByteArray damaged = pendingFileOf("velmo-history-pending 1\nbatch 77\na 1\n");
    writeFile(pending, damaged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("history\\.db\\.pending\\.bad として残しました")));
    QVERIFY(PendingFile::update(pending, {{9, {answerOn(1, true)}}}, {}, nullptr, Morning));
    QVERIFY(PendingFile::update(pending, {{10, {answerOn(2, true)}}}, {}, nullptr, Morning));
    // The second update finds the new file usable, so the damaged one is put aside only once and
    // .bad.2 never appears.
    QCOMPARE(contentOf(pending + QStringLiteral(".bad")), damaged);
    QVERIFY(!QFileInfo::exists(pending + QStringLiteral(".bad.2")));
    QList<qint64> ids;
    for (const PendingFile::Batch &batch : PendingFile::read(pending, nullptr, nullptr, Morning))
        ids << batch.id;
    // The newest batch reads first.
    QCOMPARE(ids, (QList<qint64>{10, 9}));

    // Every name it could be put aside under is taken.
    writeFile(pending, damaged);
    // Every numbered name from .bad.2 up to MaxPutAside is a dangling link and .bad is still
    // there, so there is nowhere to put the file aside.
    for (int k = 2; k <= PendingFile::MaxPutAside; ++k)
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), pending + QStringLiteral(".bad.%1").arg(k)));
    QString error;
    QVERIFY(!PendingFile::update(pending, {{11, {answerOn(3, true)}}}, {}, &error, Morning));
    QVERIFY2(error.contains(QStringLiteral("壊れていた")) && error.endsWith(QStringLiteral("そのまま残しました。")),
             qPrintable(error));
    QCOMPARE(contentOf(pending), damaged);
    PendingFile::ReadOutcome outcome;
    QVERIFY(PendingFile::read(pending, nullptr, &outcome, Morning).isEmpty());
    // The file is unusable but not moved, and its bytes are unchanged.
    QVERIFY(!outcome.unusable.isEmpty() && outcome.movedTo.isEmpty());
    QCOMPARE(contentOf(pending), damaged);
}

// A pipe where the side file should be would hold the writing thread's first open up for
// as long as nobody writes into it; it is passed over.
void TestHistory::pendingPathThatIsAPipeHoldsNothingUp()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    // Opening a FIFO for reading waits until a writer opens it; the recorder must pass over this
    // one and still write the history.
    QCOMPARE(::mkfifo(QFile::encodeName(HistoryRecorder::pendingPath(path)).constData(), 0600), 0);
    HistoryRecorder recorder(path);
    handOver(recorder, 1, 60);
    QVERIFY(recorder.waitUntilWritten(10000));
    QCOMPARE(answersIn(path).size(), 1);
}

void TestHistory::pendingFileChangesNothingButARegularFileOfItsOwn_data()
{
    QTest::addColumn<QString>("place"); // what stands at the pending file's name
    QTest::addColumn<QString>("kind");  // the words its refusal names; empty when it is written

    QTest::newRow("regular file") << QStringLiteral("file") << QString();
    QTest::newRow("link to a file") << QStringLiteral("link to a file") << QStringLiteral("シンボリックリンク");
    QTest::newRow("link to a folder") << QStringLiteral("link to a folder") << QStringLiteral("シンボリックリンク");
    QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("パイプ");
    QTest::newRow("character device") << QStringLiteral("device") << QStringLiteral("装置");
    QTest::newRow("socket") << QStringLiteral("socket") << QStringLiteral("ソケット");
    QTest::newRow("full disk") << QStringLiteral("full disk") << QStringLiteral("ディスクの空き");
}

// The pending file is written when the history cannot be: nothing else of that name (another
// file behind a link, a device, a pipe nobody reads) may be replaced, followed or waited on,
// and a disk that fills up while it is written leaves the last whole file.
void TestHistory::pendingFileChangesNothingButARegularFileOfItsOwn()
{
    QFETCH(QString, place);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString pending = HistoryRecorder::pendingPath(dir.filePath(QStringLiteral("history.db")));
    const QByteArray name = QFile::encodeName(pending);
    const QString other = dir.filePath(QStringLiteral("copy.txt"));
    const QByteArray othersText = "another program's file\n";
    writeFile(other, othersText);
    const QList<PendingFile::Batch> older{{5, {answerOn(3, true)}}};
    const QList<PendingFile::Batch> newer{{9, {answerOn(1, true), answerOn(2, false)}}};
    // The socket descriptor, closed by the guard below on every way out, including a QSKIP.
    int socket = -1;
    const auto closeSocket = qScopeGuard([&] {
        if (socket >= 0)
            ::close(socket);
    });

    if (place == QLatin1String("file") || place == QLatin1String("full disk")) {
        QVERIFY(PendingFile::write(pending, older));
    } else if (place == QLatin1String("link to a file")) {
        QVERIFY(QFile::link(other, pending));
    } else if (place == QLatin1String("link to a folder")) {
        QVERIFY(QFile::link(dir.path(), pending));
    } else if (place == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (place == QLatin1String("device")) {
        // The numbers of the null device.
        if (::geteuid() != 0 || ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("only root can make a device node, and not in every container");
    } else if (place == QLatin1String("socket")) {
        socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must hold the name and its terminating zero; the memcpy below copies the name
        // into the zeroed address.
        if (size_t(name.size()) >= sizeof(address.sun_path))
            QSKIP("the temporary folder's path is too long for a socket");
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    }
    // lstat rather than stat describes a link itself, not its target. The mode and inode are
    // compared after all the calls to show that nothing was replaced.
    struct stat before {};
    QCOMPARE(::lstat(name.constData(), &before), 0);
    const bool regular = S_ISREG(before.st_mode);
    const QByteArray oldText = regular ? contentOf(pending) : QByteArray();

    QString error;
    bool written = false;
    if (place == QLatin1String("full disk")) {
        // FullDisk lowers the file size limit while it exists.
        FullDisk disk;
        if (!disk.isActive())
            QSKIP("the file size limit cannot be lowered here");
        written = PendingFile::write(pending, newer, &error);
    } else {
        written = PendingFile::write(pending, newer, &error);
    }

    if (kind.isEmpty()) {
        QVERIFY2(written, qPrintable(error));
        // write() replaces the whole file: only batch 9 remains, and the older batch 5 is gone.
        const QList<PendingFile::Batch> read = PendingFile::read(pending);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().id, qint64(9));
        // Removing batch 9 leaves nothing, so the file itself goes.
        QVERIFY(PendingFile::update(pending, {}, {9}, &error));
        QVERIFY(!QFileInfo::exists(pending));
        return;
    }
    QVERIFY(!written);
    QVERIFY2(error.contains(kind) && error.contains(QDir::toNativeSeparators(pending)), qPrintable(error));
    if (regular) {
        // The file it was, byte for byte, and still read.
        QCOMPARE(contentOf(pending), oldText);
        QCOMPARE(PendingFile::read(pending).size(), 1);
        return;
    }
    // Reading, adding to it and removing it after a replay are refused the same way, and a
    // pipe is never opened, so nothing waits for a writer. Nor is it ever put aside.
    error.clear();
    PendingFile::ReadOutcome outcome;
    QVERIFY(PendingFile::read(pending, &error, &outcome).isEmpty());
    QVERIFY2(error.contains(kind), qPrintable(error));
    const QString words = PendingFile::startReport(outcome);
    QVERIFY2(outcome.movedTo.isEmpty() && words.contains(kind) && words.endsWith(QStringLiteral("そのまま残しました。")),
             qPrintable(words));
    error.clear();
    QVERIFY(!PendingFile::update(pending, newer, {}, &error));
    QVERIFY2(error.contains(kind), qPrintable(error));
    // Removing batches after a replay is refused in the same way.
    QVERIFY(!PendingFile::update(pending, {}, {5, 9}));
    struct stat after {};
    QCOMPARE(::lstat(name.constData(), &after), 0);
    // The same type and inode as before: nothing was written over, moved or replaced.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(contentOf(other), othersText);
    QVERIFY(QFileInfo(dir.path()).isDir());
}

void TestHistory::menusExportNeverTakesTheHistorysOwnPlace_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("throughLink"); // the name chosen is a link to the history's

    QTest::newRow("the history") << true << false;
    QTest::newRow("no history yet") << false << false;
    QTest::newRow("a link to the history") << true << true;
    QTest::newRow("a link to a history not made yet") << false << true;
}

// Written before the first answer, the CSV would stand where the history goes, and nothing
// would be recorded from then on.
void TestHistory::menusExportNeverTakesTheHistorysOwnPlace()
{
    QFETCH(bool, exists);
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    if (exists) {
        HistoryStore store(path);
        QVERIFY(recordOne(store, answerOn(2, true)));
    }
    // With throughLink, the name chosen is a link to the history's path, whether or not the
    // history exists yet.
    QString chosen = path;
    if (throughLink) {
        chosen = dir.filePath(QStringLiteral("全記録.csv"));
        QVERIFY(QFile::link(path, chosen));
    }
    QList<MessageBox::Request> told;
    MessageBox::setResponder([&](const MessageBox::Request &request) {
        told << request;
        return QMessageBox::Ok;
    });
    // Resets the responder however the test ends, even after a failed QVERIFY.
    const auto forget = qScopeGuard([] { MessageBox::setResponder({}); });
    {
        Training training(filledVerses(), path);
        training.exportAnswers(nullptr, [&](QWidget *, const QString &, const QString &) { return chosen; });
    }
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].icon, QMessageBox::Warning);
    QVERIFY2(told[0].text.contains(QStringLiteral("練習の記録のファイルそのものには書き出せません")), qPrintable(told[0].text));
    if (QFileInfo::exists(path))
        QVERIFY(!contentOf(path).startsWith("日時"));
    HistoryStore store(path);
    QVERIFY(recordOne(store, answerOn(5, true)));
    // The history still takes answers afterwards, in the place where it belongs.
    QCOMPARE(answersIn(path).size(), exists ? 2 : 1);
}

void TestHistory::mendedHistoryIsWrittenAgain_data()
{
    QTest::addColumn<bool>("folder"); // the folder read-only, else the file

    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestHistory::mendedHistoryIsWrittenAgain()
{
    QFETCH(bool, folder);
    if (!Unprivileged::available())
        QSKIP("root cannot give up its rights here, and root writes a read-only file");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        HistoryStore store(path);
        QVERIFY(recordOne(store, answerOn(3, true)));
    }
    struct Outcome
    {
        bool refused;
        int problem;
        bool toldAsReadOnly;
        bool recordedOnceMended;
    };
    // The folder's path or the file's path, depending on which is made read-only.
    const QByteArray target = QFile::encodeName(folder ? dir.path() : path);
    const QString workFolder = dir.path();
    QVERIFY(QDir::setCurrent(workFolder));
    const std::optional<Outcome> outcome = Unprivileged::run(workFolder, [&] {
        ::chmod(target.constData(), folder ? 0555 : 0444);
        HistoryStore store(path);
        const bool refused = !recordOne(store, answerOn(3, false));
        const int problem = int(store.problem());
        // problemMessage turns the problem number and the path into the player's words.
        const bool told = HistoryRecorder::problemMessage(problem, path) == ReadOnlyWords.arg(path);
        ::chmod(target.constData(), folder ? 0755 : 0644);
        // The same store, after the rights are given back, records without being made again.
        return Outcome{refused, problem, told, recordOne(store, answerOn(4, false))};
    });
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    QVERIFY(outcome);
    QVERIFY(outcome->refused);
    QCOMPARE(outcome->problem, int(HistoryStore::Problem::ReadOnly));
    QVERIFY(outcome->toldAsReadOnly);
    QVERIFY(outcome->recordedOnceMended);
    QCOMPARE(answersIn(path).size(), 2);
}

void TestHistory::historyDeletedOrReplacedWhilePlayingIsMadeAgain_data()
{
    QTest::addColumn<bool>("replaced"); // by another history, else deleted

    QTest::newRow("deleted") << false;
    QTest::newRow("replaced") << true;
}

void TestHistory::historyDeletedOrReplacedWhilePlayingIsMadeAgain()
{
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    HistoryRecorder recorder(path);
    QSignalSpy problems(&recorder, &HistoryRecorder::problem);
    handOver(recorder, 1);
    QVERIFY(recorder.waitUntilWritten(10000));

    // The file goes while the recorder still holds it; with `replaced`, another store's file is
    // renamed into its place.
    QVERIFY(QFile::remove(path));
    if (replaced) {
        const QString other = dir.filePath(QStringLiteral("other.db"));
        {
            HistoryStore store(other);
            QVERIFY(recordOne(store, answerOn(9, true)));
        }
        QVERIFY(QFile::rename(other, path));
    }
    handOver(recorder, 2, 60);
    QVERIFY(recorder.waitUntilWritten(10000));
    const QList<HistoryAnswer> rows = answersIn(path);
    // Replaced: the other file's answer plus the two new ones. Deleted: a new file holding just
    // the two.
    QCOMPARE(rows.size(), replaced ? 3 : 2);
    QCOMPARE(rows.last().at, Morning.addSecs(61));
    QTRY_COMPARE(problems.size(), 1);
    QCOMPARE(problems.at(0).at(1).toString(), ReplacedWords.arg(path));

    handOver(recorder, 1, 120);
    QVERIFY(recorder.waitUntilWritten(10000));
    QCOMPARE(answersIn(path).size(), rows.size() + 1);
    // Later answers raise no second problem.
    QCOMPARE(problems.size(), 1);
}

void TestHistory::gameIdsAreNeverReused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    HistoryStore playing(path);
    QVERIFY(recordOne(playing, answerOn(0, true)));
    QVERIFY(recordOne(playing, answerOn(1, false)));
    const qint64 first = answersIn(path).first().game;

    // Another copy of the game clears the history, then starts a game of its own.
    HistoryStore clearing(path);
    // Cleared by another store open on the same file.
    QVERIFY(clearing.clear());
    QVERIFY(recordOne(clearing, answerOn(5, true)));
    // This copy's game is gone: its next answer starts a new one.
    QVERIFY(recordOne(playing, answerOn(2, false)));

    QSet<qint64> games;
    for (const HistoryAnswer &answer : answersIn(path))
        games.insert(answer.game);
    QCOMPARE(games.size(), 2);
    // The first game's id is not among them, though the clear emptied the games.
    QVERIFY(!games.contains(first));
    const HistorySummary summary = playing.summary();
    QCOMPARE(summary.days.size(), 1);
    QCOMPARE(summary.days[0].games, 2);
    // Two games on the day, with one answer each: the playing copy's answer after the clear counts
    // in a new game.
    QCOMPARE(summary.days[0].answers, 2);
}

void TestHistory::readingNeverWrites()
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    {
        QFile file(empty);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A zero-byte file is read as an empty in-memory database, so reading never makes it into an
    // SQLite file.
    QCOMPARE(HistoryStore::pathForReading(empty), QStringLiteral(":memory:"));
    QString problem;
    QCOMPARE(Training::readSummary(empty, &problem).answerCount, 0);
    QVERIFY(problem.isEmpty());
    HistoryStore store(empty);
    QCOMPARE(store.summary().answerCount, 0);
    QCOMPARE(store.problem(), HistoryStore::Problem::None);
    QVERIFY(store.forEachAnswer([](const HistoryAnswer &) { return true; }));
    // The file is still zero bytes, with no log beside it.
    QCOMPARE(QFileInfo(empty).size(), 0);
    QVERIFY(!QFile::exists(empty + QStringLiteral("-wal")));

    // A history read is left byte for byte as it was.
    const QString path = dir.filePath(QStringLiteral("history.db"));
    {
        HistoryStore writer(path);
        QVERIFY(recordOne(writer, answerOn(0, true)));
    }
    const QByteArray before = digestOf(path);
    HistoryStore reader(path);
    QCOMPARE(reader.summary().answerCount, 1);
    QCOMPARE(digestOf(path), before);
}

void TestHistory::clearingGivesTheSpaceBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    HistoryStore store(path);
    QList<HistoryAnswer> answers;
    for (int k = 0; k < 5000; ++k)
        answers << answerOn(k % 100, k % 20 == 0);
    QVERIFY(store.record(answers));
    const qint64 full = filesSize(path);
    // So many answers that a clear which only deleted rows would leave most of this size behind.
    QVERIFY2(full > 200000, qPrintable(QString::number(full)));

    QVERIFY(store.clear());
    const qint64 cleared = filesSize(path);
    // Less than a tenth of the full size, and the store goes on taking answers.
    QVERIFY2(cleared < full / 10, qPrintable(QStringLiteral("%1 of %2").arg(cleared).arg(full)));
    QVERIFY(recordOne(store, answerOn(0, true)));
    QCOMPARE(answersIn(path).size(), 1);
}

void TestHistory::folderThatCannotBeMadeIsNamed()
{
    QTemporaryDir dir;
    // A plain file named data stands where the history's folder must go, so the folder cannot be
    // made.
    QFile blocker(dir.filePath(QStringLiteral("data")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("data/history.db"));
    HistoryRecorder recorder(path);
    QSignalSpy problems(&recorder, &HistoryRecorder::problem);
    handOver(recorder, 1);
    QVERIFY(recorder.waitUntilWritten(10000));
    QTRY_COMPARE(problems.size(), 1);
    QCOMPARE(problems.at(0).at(1).toString(), NoFolderWords.arg(path));
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
