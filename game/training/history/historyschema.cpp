#include "training/history/historyschema.h"

#include "training/history/historydata.h"

#include <QDateTime>

#include <array>

namespace HistorySchema {

namespace {

using K = Kind;
using A = HistoryAnswer;

const std::array<Column, AnswerColumnCount> AnswerColumns = {{
    {"at", K::Time, "日時", nullptr,
     [](const A &a) { return QVariant(a.at.toMSecsSinceEpoch()); },
     [](A &a, const QVariant &v) { a.at = QDateTime::fromMSecsSinceEpoch(v.toLongLong()); }},
    {"game", K::Whole, "ゲーム", "REFERENCES games(id)",
     [](const A &a) { return QVariant(a.game); },
     [](A &a, const QVariant &v) { a.game = v.toLongLong(); }},
    {"question", K::Whole, "問題", nullptr,
     [](const A &a) { return QVariant(a.questionNo); },
     [](A &a, const QVariant &v) { a.questionNo = v.toInt(); }},
    {"poem", K::Poem, "札番号", nullptr,
     [](const A &a) { return QVariant(a.poemIndex + 1); },
     [](A &a, const QVariant &v) { a.poemIndex = v.toInt() - 1; }},
    {"kami_column", K::Script, "上の句の表記", nullptr,
     [](const A &a) { return QVariant(a.kamiColumn); },
     [](A &a, const QVariant &v) { a.kamiColumn = v.toInt(); }},
    {"shimo_column", K::Script, "下の句の表記", nullptr,
     [](const A &a) { return QVariant(a.shimoColumn); },
     [](A &a, const QVariant &v) { a.shimoColumn = v.toInt(); }},
    {"cards", K::Whole, "札の数", nullptr,
     [](const A &a) { return QVariant(a.cardCount); },
     [](A &a, const QVariant &v) { a.cardCount = v.toInt(); }},
    {"speed", K::Whole, "表示速度", nullptr,
     [](const A &a) { return QVariant(a.revealSpeed); },
     [](A &a, const QVariant &v) { a.revealSpeed = v.toInt(); }},
    {"false_touches", K::Whole, "お手つき", nullptr,
     [](const A &a) { return QVariant(a.falseTouches); },
     [](A &a, const QVariant &v) { a.falseTouches = v.toInt(); }},
    {"question_seconds", K::Seconds, "時間（秒）", nullptr,
     [](const A &a) { return QVariant(a.questionSeconds); },
     [](A &a, const QVariant &v) { a.questionSeconds = v.toDouble(); }},
    {"characters_shown", K::Whole, "表示された字数", nullptr,
     [](const A &a) { return QVariant(a.charactersShown); },
     [](A &a, const QVariant &v) { a.charactersShown = v.toInt(); }},
    {"deciding_character", K::Whole, "札が決まった字", nullptr,
     [](const A &a) { return QVariant(a.decidingCharacter); },
     [](A &a, const QVariant &v) { a.decidingCharacter = v.toInt(); }},
    {"from_deciding_seconds", K::Seconds, "札が決まってから（秒）", nullptr,
     [](const A &a) { return QVariant(a.fromDecidingSeconds); },
     [](A &a, const QVariant &v) { a.fromDecidingSeconds = v.toDouble(); }},
    {"lost", K::Flag, "取れなかった", nullptr,
     [](const A &a) { return QVariant(a.lost ? 1 : 0); },
     [](A &a, const QVariant &v) { a.lost = v.toInt() != 0; }},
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
        QStringLiteral("CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, started INTEGER NOT NULL,"
                       " day TEXT NOT NULL, answers INTEGER NOT NULL DEFAULT 0, total_seconds REAL NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX games_day ON games(day)"),
        QStringLiteral("CREATE TABLE answers (id INTEGER PRIMARY KEY, %1)").arg(answers.join(QStringLiteral(", "))),
        QStringLiteral("CREATE INDEX answers_poem ON answers(poem, id)"),
        QStringLiteral("CREATE TABLE poems (poem INTEGER PRIMARY KEY, asked INTEGER NOT NULL DEFAULT 0,"
                       " lost INTEGER NOT NULL DEFAULT 0, false_touches INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE replays (id INTEGER PRIMARY KEY)"),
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

QString selectAnswers()
{
    return QStringLiteral("SELECT %1 FROM answers ORDER BY id").arg(columnNames());
}

} // namespace HistorySchema
