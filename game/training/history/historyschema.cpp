#include "training/history/historyschema.h"

#include "training/history/historydata.h"

#include <QDateTime>

#include <array>

namespace HistorySchema {

namespace {

using K = Kind;
using A = HistoryAnswer;

bool onBoard(const A &a)
{
    return !a.isMatch();
}

bool inMatch(const A &a)
{
    return a.isMatch();
}

// A match's reading has times only when its card was taken.
bool timed(const A &a)
{
    return !a.isMatch() || a.taken();
}

bool placed(const A &a)
{
    return a.hasPlace();
}

const std::array<Column, AnswerColumnCount> AnswerColumns = {{
    {"at", K::Time, "日時", nullptr, 1,
     [](const A &a) { return QVariant(a.at.toMSecsSinceEpoch()); },
     [](A &a, const QVariant &v) { a.at = QDateTime::fromMSecsSinceEpoch(v.toLongLong()); }},
    {"game", K::Whole, "ゲーム", "REFERENCES games(id)", 1,
     [](const A &a) { return QVariant(a.game); },
     [](A &a, const QVariant &v) { a.game = v.toLongLong(); }},
    {"question", K::Whole, "問題", nullptr, 1,
     [](const A &a) { return QVariant(a.questionNo); },
     [](A &a, const QVariant &v) { a.questionNo = v.toInt(); }},
    {"poem", K::Poem, "札番号", nullptr, 1,
     [](const A &a) { return QVariant(a.poemIndex + 1); },
     [](A &a, const QVariant &v) { a.poemIndex = v.toInt() - 1; }},
    {"kami_column", K::Script, "上の句の表記", nullptr, 1,
     [](const A &a) { return QVariant(a.kamiColumn); },
     [](A &a, const QVariant &v) { a.kamiColumn = v.toInt(); }},
    {"shimo_column", K::Script, "下の句の表記", nullptr, 1,
     [](const A &a) { return QVariant(a.shimoColumn); },
     [](A &a, const QVariant &v) { a.shimoColumn = v.toInt(); }},
    {"cards", K::Whole, "札の数", nullptr, 1,
     [](const A &a) { return QVariant(a.cardCount); },
     [](A &a, const QVariant &v) { a.cardCount = v.toInt(); }, onBoard},
    {"speed", K::Whole, "表示速度", nullptr, 1,
     [](const A &a) { return QVariant(a.revealSpeed); },
     [](A &a, const QVariant &v) { a.revealSpeed = v.toInt(); }, onBoard},
    {"false_touches", K::Whole, "お手つき", nullptr, 1,
     [](const A &a) { return QVariant(a.falseTouches); },
     [](A &a, const QVariant &v) { a.falseTouches = v.toInt(); }},
    {"question_seconds", K::Seconds, "時間（秒）", nullptr, 1,
     [](const A &a) { return QVariant(a.questionSeconds); },
     [](A &a, const QVariant &v) { a.questionSeconds = v.toDouble(); }, timed},
    {"characters_shown", K::Whole, "表示された字数", nullptr, 1,
     [](const A &a) { return QVariant(a.charactersShown); },
     [](A &a, const QVariant &v) { a.charactersShown = v.toInt(); }, onBoard},
    {"deciding_character", K::Whole, "札が決まった字", nullptr, 1,
     [](const A &a) { return QVariant(a.decidingCharacter); },
     [](A &a, const QVariant &v) { a.decidingCharacter = v.toInt(); }},
    {"from_deciding_seconds", K::Seconds, "札が決まってから（秒）", nullptr, 1,
     [](const A &a) { return QVariant(a.fromDecidingSeconds); },
     [](A &a, const QVariant &v) { a.fromDecidingSeconds = v.toDouble(); }, timed},
    {"lost", K::Flag, "取れなかった", nullptr, 1,
     [](const A &a) { return QVariant(a.lost ? 1 : 0); },
     [](A &a, const QVariant &v) { a.lost = v.toInt() != 0; }},
    // Version 4: a match's readings beside the board's questions. The defaults are what the
    // board's answers of an older file are given.
    {"mode", K::Mode, "種類", "DEFAULT 0", MatchVersion,
     [](const A &a) { return QVariant(int(a.mode)); },
     [](A &a, const QVariant &v) { a.mode = v.toInt() == int(A::Mode::Match) ? A::Mode::Match : A::Mode::Board; }},
    {"karafuda", K::Flag, "空札", "DEFAULT 0", MatchVersion,
     [](const A &a) { return QVariant(a.karafuda ? 1 : 0); },
     [](A &a, const QVariant &v) { a.karafuda = v.toInt() != 0; }},
    {"field_side", K::Side, "陣", "DEFAULT -1", MatchVersion,
     [](const A &a) { return QVariant(a.side); },
     [](A &a, const QVariant &v) { a.side = v.toInt(); }, placed},
    {"field_row", K::Row, "段", "DEFAULT -1", MatchVersion,
     [](const A &a) { return QVariant(a.row); },
     [](A &a, const QVariant &v) { a.row = v.toInt(); }, placed},
    {"field_slot", K::Slot, "位置", "DEFAULT -1", MatchVersion,
     [](const A &a) { return QVariant(a.slot); },
     [](A &a, const QVariant &v) { a.slot = v.toInt(); }, placed},
    // Follows from the answer (HistoryAnswer::taken()); kept for whoever reads the file.
    {"taken", K::Flag, "取った", "DEFAULT 0", MatchVersion,
     [](const A &a) { return QVariant(a.taken() ? 1 : 0); },
     [](A &, const QVariant &) {}},
    {"fault", K::Fault, "お手つきの種類", "DEFAULT 0", MatchVersion,
     [](const A &a) { return QVariant(int(a.fault)); },
     [](A &a, const QVariant &v) {
         const int fault = v.toInt();
         a.fault = fault == int(A::Fault::Karafuda) || fault == int(A::Fault::WrongSide) ? A::Fault(fault) : A::Fault::None;
     }},
    {"speed_percent", K::Whole, "読む速さ（％）", "DEFAULT 0", MatchVersion,
     [](const A &a) { return QVariant(a.speedPercent); },
     [](A &a, const QVariant &v) { a.speedPercent = v.toInt(); }, inMatch},
    {"card_sent", K::Flag, "送った", "DEFAULT 0", MatchVersion,
     [](const A &a) { return QVariant(a.cardSent ? 1 : 0); },
     [](A &a, const QVariant &v) { a.cardSent = v.toInt() != 0; }},
    {"card_received", K::Flag, "送られた", "DEFAULT 0", MatchVersion,
     [](const A &a) { return QVariant(a.cardReceived ? 1 : 0); },
     [](A &a, const QVariant &v) { a.cardReceived = v.toInt() != 0; }},
    // Version 5: what the time from the deciding character counts from, which reading aloud
    // made a choice. Every answer before it was timed from the strip, in silence.
    {"timed_from", K::TimedFrom, "計測の起点", "DEFAULT 0", TimedFromVersion,
     [](const A &a) { return QVariant(int(a.timedFrom)); },
     [](A &a, const QVariant &v) {
         const int from = v.toInt();
         a.timedFrom = from == int(TimedFrom::Sound) || from == int(TimedFrom::VoicedStrip) ? TimedFrom(from) : TimedFrom::Strip;
     },
     timed},
}};

const char *sqlType(Kind kind)
{
    return kind == Kind::Seconds ? "REAL" : "INTEGER";
}

QString columnNames()
{
    QStringList names;
    for (const Column &column : AnswerColumns)
        names << QLatin1String(column.name);
    return names.join(QStringLiteral(", "));
}

// Each step brings the schema from the version before it to its own, and a file of any
// older version is brought up to date step by step, in one transaction. They are kept as
// they were written: they are what older files went through. (Version 1 created the tables;
// a new file now gets them from createStatements().)
const char *const UpgradeSteps[Version - 1] = {
    // 2: per-poem totals and an index for each poem's latest answers, so the 練習の記録 window
    // reads a few hundred rows however long the history grows.
    "CREATE TABLE poems ("
    " poem INTEGER PRIMARY KEY,"
    " asked INTEGER NOT NULL DEFAULT 0,"
    " lost INTEGER NOT NULL DEFAULT 0,"
    " false_touches INTEGER NOT NULL DEFAULT 0);"
    "INSERT INTO poems (poem, asked, lost, false_touches)"
    " SELECT poem, COUNT(*), SUM(lost), SUM(false_touches) FROM answers GROUP BY poem;"
    "CREATE INDEX answers_poem ON answers(poem, id);",
    // 3: game ids are never given out twice, even after a clear, so that a copy of the game
    // still playing never adds answers to someone else's game; and the batches of answers
    // carried over from an earlier run, so that each is written once whoever replays it.
    "CREATE TABLE games_v3 ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " started INTEGER NOT NULL,"
    " day TEXT NOT NULL,"
    " answers INTEGER NOT NULL DEFAULT 0,"
    " total_seconds REAL NOT NULL DEFAULT 0);"
    "INSERT INTO games_v3 (id, started, day, answers, total_seconds)"
    " SELECT id, started, day, answers, total_seconds FROM games;"
    "DROP TABLE games;"
    "ALTER TABLE games_v3 RENAME TO games;"
    "CREATE INDEX games_day ON games(day);"
    "CREATE TABLE replays (id INTEGER PRIMARY KEY);",
    // 4: a 一人取り match's readings beside the board's questions, told apart by their mode; the
    // board's answers keep what they hold and get the board's values. Each poem's latest
    // answers are the board's alone, and so are the poems' and the days' totals; the matches
    // have running totals of their own, by field place and overall.
    "ALTER TABLE answers ADD COLUMN mode INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE answers ADD COLUMN karafuda INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE answers ADD COLUMN field_side INTEGER NOT NULL DEFAULT -1;"
    "ALTER TABLE answers ADD COLUMN field_row INTEGER NOT NULL DEFAULT -1;"
    "ALTER TABLE answers ADD COLUMN field_slot INTEGER NOT NULL DEFAULT -1;"
    "ALTER TABLE answers ADD COLUMN taken INTEGER NOT NULL DEFAULT 0;"
    "UPDATE answers SET taken = 1 - lost;"
    "ALTER TABLE answers ADD COLUMN fault INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE answers ADD COLUMN speed_percent INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE answers ADD COLUMN card_sent INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE answers ADD COLUMN card_received INTEGER NOT NULL DEFAULT 0;"
    "DROP INDEX answers_poem;"
    "CREATE INDEX answers_mode_poem ON answers(mode, poem, id);"
    "ALTER TABLE games ADD COLUMN mode INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE match_places (place INTEGER PRIMARY KEY,"
    " taken INTEGER NOT NULL DEFAULT 0, take_seconds REAL NOT NULL DEFAULT 0);"
    "CREATE TABLE match_totals (id INTEGER PRIMARY KEY CHECK (id = 1),"
    " matches INTEGER NOT NULL DEFAULT 0, readings INTEGER NOT NULL DEFAULT 0,"
    " taken INTEGER NOT NULL DEFAULT 0, take_seconds REAL NOT NULL DEFAULT 0,"
    " missed INTEGER NOT NULL DEFAULT 0, karafuda_faults INTEGER NOT NULL DEFAULT 0,"
    " wrong_side_faults INTEGER NOT NULL DEFAULT 0, cards_sent INTEGER NOT NULL DEFAULT 0,"
    " cards_received INTEGER NOT NULL DEFAULT 0);",
    // 5: what each answer's time from the deciding character counts from; everything before
    // was timed from the strip.
    "ALTER TABLE answers ADD COLUMN timed_from INTEGER NOT NULL DEFAULT 0;",
};

} // namespace

std::span<const Column> answerColumns()
{
    return AnswerColumns;
}

QStringList createStatements()
{
    QStringList answers;
    for (const Column &column : AnswerColumns) {
        QString definition = QStringLiteral("%1 %2 NOT NULL").arg(QLatin1String(column.name), QLatin1String(sqlType(column.kind)));
        if (column.constraint)
            definition += QLatin1Char(' ') + QLatin1String(column.constraint);
        answers << definition;
    }
    return {
        // started: ms since 1970, UTC; day: the local date of its first answer, yyyy-MM-dd.
        // mode: HistoryAnswer::Mode, the board's game or a match.
        QStringLiteral("CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, started INTEGER NOT NULL,"
                       " day TEXT NOT NULL, answers INTEGER NOT NULL DEFAULT 0, total_seconds REAL NOT NULL DEFAULT 0,"
                       " mode INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX games_day ON games(day)"),
        QStringLiteral("CREATE TABLE answers (id INTEGER PRIMARY KEY, %1)").arg(answers.join(QStringLiteral(", "))),
        QStringLiteral("CREATE INDEX answers_mode_poem ON answers(mode, poem, id)"),
        // The board's totals by poem (number 1..100).
        QStringLiteral("CREATE TABLE poems (poem INTEGER PRIMARY KEY, asked INTEGER NOT NULL DEFAULT 0,"
                       " lost INTEGER NOT NULL DEFAULT 0, false_touches INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE replays (id INTEGER PRIMARY KEY)"),
        // The matches' takes by FieldPlace::index(), and their totals in one row.
        QStringLiteral("CREATE TABLE match_places (place INTEGER PRIMARY KEY,"
                       " taken INTEGER NOT NULL DEFAULT 0, take_seconds REAL NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE match_totals (id INTEGER PRIMARY KEY CHECK (id = 1),"
                       " matches INTEGER NOT NULL DEFAULT 0, readings INTEGER NOT NULL DEFAULT 0,"
                       " taken INTEGER NOT NULL DEFAULT 0, take_seconds REAL NOT NULL DEFAULT 0,"
                       " missed INTEGER NOT NULL DEFAULT 0, karafuda_faults INTEGER NOT NULL DEFAULT 0,"
                       " wrong_side_faults INTEGER NOT NULL DEFAULT 0, cards_sent INTEGER NOT NULL DEFAULT 0,"
                       " cards_received INTEGER NOT NULL DEFAULT 0)"),
    };
}

QStringList upgradeStatements(int fromVersion)
{
    if (fromVersion < 1 || fromVersion >= Version)
        return {};
    return QString::fromUtf8(UpgradeSteps[fromVersion - 1]).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString insertAnswer()
{
    QStringList marks;
    for (qsizetype k = 0; k < qsizetype(AnswerColumns.size()); ++k)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO answers (%1) VALUES (%2)").arg(columnNames(), marks.join(QStringLiteral(", ")));
}

QString selectAnswers(int version)
{
    QStringList names;
    for (const Column &column : AnswerColumns) {
        if (column.since <= version)
            names << QLatin1String(column.name);
        else // "DEFAULT <value>", as the upgrade adds it
            names << QString::fromLatin1(column.constraint).section(QLatin1Char(' '), 1);
    }
    return QStringLiteral("SELECT %1 FROM answers ORDER BY id").arg(names.join(QStringLiteral(", ")));
}

} // namespace HistorySchema
