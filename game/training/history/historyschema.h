#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <span>

struct HistoryAnswer;

// The history's tables as SQL sees them. The answers table is written here once, column by
// column: its creation in a new file, the store's INSERT and SELECT, and the answers CSV all
// come from answerColumns(). A column added there needs an upgrade step of its own
// (upgradeStatements) so that an older file ends with the same table a new one starts with.
namespace HistorySchema {

constexpr int Version = 5;
// The oldest schema a reader takes as it is: later versions only added what writing needs, or
// what a reader can do without in an older file (before version 4 every answer was the
// board's, and there were no matches; before version 5 nothing was read aloud).
constexpr int ReadableVersion = 2;
// The version that added matches: the columns from the 15th on, the games' mode and the
// matches' totals.
constexpr int MatchVersion = 4;
// The version that added what each answer's time from the deciding character counts from.
constexpr int TimedFromVersion = 5;

// How a column is stored, and how the answers CSV shows it.
enum class Kind {
    Time,    // INTEGER, ms since 1970 UTC; in the CSV ISO 8601 local time with its offset
    Whole,   // INTEGER
    Poem,    // INTEGER 1..100; in the CSV its number, then its 決まり字
    Script,  // INTEGER, a verse table column; in the CSV 漢字 or かな
    Seconds, // REAL; in the CSV three decimals
    Flag,    // INTEGER 0 or 1
    Mode,    // INTEGER, HistoryAnswer::Mode; in the CSV 八枚 or 一人取り
    Side,    // INTEGER, FieldPlace::Side or -1; in the CSV 自陣, 敵陣 or nothing
    Row,     // INTEGER, FieldPlace::Row or -1; in the CSV 上段, 中段, 下段 or nothing
    Slot,    // INTEGER 0..14 from the player's left, or -1; in the CSV 1..15
    Fault,   // INTEGER, HistoryAnswer::Fault; in the CSV 空札, 反対の陣 or nothing
    TimedFrom, // INTEGER, TimedFrom; in the CSV 文字, 音 or 文字（読み上げの時刻なし）
};

struct Column
{
    const char *name;       // in the answers table
    Kind kind;
    const char *csvHeader;  // in the answers CSV
    const char *constraint; // after NOT NULL in the table, or null
    // The schema version that added it; a later one's constraint gives its default, which is
    // what the upgrade gives the rows already there.
    int since;
    QVariant (*value)(const HistoryAnswer &answer);
    void (*setValue)(HistoryAnswer &answer, const QVariant &stored);
    // Whether the value means anything for this answer (null: always); the CSV leaves the
    // field empty where it does not, as a match's 表示速度 or a 空札's time.
    bool (*applies)(const HistoryAnswer &answer) = nullptr;
};

constexpr int AnswerColumnCount = 25;
// The answers table's columns after its id, in their order in the table and in the CSV.
std::span<const Column> answerColumns();

// What a file without the history's tables is given: the tables as the last upgrade step
// leaves them.
QStringList createStatements();
// What brings a file of `fromVersion` (1..Version - 1) to the next version.
QStringList upgradeStatements(int fromVersion);

// The store's statements on the answers table, with the columns in answerColumns()'s order.
QString insertAnswer();
// Of a file of `version` (ReadableVersion..Version): a column it does not have yet reads as
// what the upgrade would give it.
QString selectAnswers(int version = Version);

} // namespace HistorySchema
