#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cmath>
#include <optional>
#include <utility>

// One entry of the high-score table as the game sees it.
struct HighScoreRecord
{
    QString name;            // exactly NameLength characters, space-padded
    float averageTime = 0.0f; // seconds
    qint16 faultCount = 0;
    QString date;            // exactly DateLength characters, "-yyyy.hh:mm"
};

// "VELKI3.DAT": the ten best results, fixed 35-byte records, best first. Other programs
// write the same format, so every byte is read and written exactly as they expect.
namespace HighScoreFile {

inline const QString FileName = QStringLiteral("VELKI3.DAT");
// Beside the table: two running copies of the game take turns at the read-rank-write cycle.
inline const QString LockFileName = QStringLiteral("VELKI3.DAT.lock");

constexpr qsizetype RecordSize = 35;
constexpr qsizetype MaxRecords = 10;
constexpr qsizetype TableSize = RecordSize * MaxRecords;
constexpr qsizetype NameLength = 18; // characters in memory, bytes in the file
constexpr qsizetype DateLength = 11;

// How long a registration waits for another copy of the game to finish its own.
constexpr int LockWaitMs = 5000;

enum class RegisterOutcome {
    Entered,
    AlreadyRegistered,
    NearlyQualified,
    TooPoor,
    CannotWrite, // the result belonged in the table but could not be saved; the old table stays
};

// The text of the message box that answers a registration; empty for Entered.
QString messageFor(RegisterOutcome outcome);

// The first NameLength characters of `name`, filled with spaces to NameLength. A character
// outside the basic plane is never split.
QString fitName(QStringView name);

QByteArray encodeRecord(const HighScoreRecord &record);

// Bytes short of a whole record give a blank one. Bytes that are not Shift-JIS, control
// characters and non-ASCII date bytes come out as U+FFFD, so a damaged entry still shows.
HighScoreRecord decodeRecord(QByteArrayView bytes);

// The whole records among the first MaxRecords; a trailing fragment and any record past the
// tenth are never looked at.
QList<HighScoreRecord> readRecords(QByteArrayView content);

// "-yyyy.hh:mm" of `now` in local time: month, day and seconds are not kept.
QString dateText(const QDateTime &now);

// The "0.00" pattern, rounded half away from zero. A value that is not a number shows as
// "—"; beyond ±99999.99 (infinities included) as ">99999.99" or "<-99999.99", so that a
// damaged entry still fits its cell.
QString formatTime(float seconds);

// True when time `a` ranks before time `b`. A time that is not a number, which only a damaged
// file holds, ranks after every real time: a plain `<` would leave it wherever it stands, and in
// the tenth place no result of its false-touch count could ever replace it.
inline bool timeRanksBefore(float a, float b)
{
    return !std::isnan(a) && (std::isnan(b) || a < b);
}

// Puts `table` in order, best first, with the two selection passes of the format (first by
// false touches, then by average time among equal false touches). Entries equal in both keys
// end up in whatever order the exchanges leave, and readers of the file see that order, so
// the passes are kept exactly. `Entry` needs `faultCount` and `averageTime`.
template <typename Entry>
void sortRecords(QList<Entry> &table)
{
    const qsizetype n = table.size();
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype m = i;
        qint16 best = table[i].faultCount;
        for (qsizetype j = i + 1; j < n; ++j) {
            if (table[j].faultCount < best) {
                best = table[j].faultCount;
                m = j;
            }
        }
        std::swap(table[i], table[m]);
    }
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype m = i;
        float best = table[i].averageTime;
        for (qsizetype j = i + 1; j < n; ++j) {
            if (table[j].faultCount == table[i].faultCount && timeRanksBefore(table[j].averageTime, best)) {
                best = table[j].averageTime;
                m = j;
            }
        }
        std::swap(table[i], table[m]);
    }
}

// The whole records among the first MaxRecords of `table`, put in order byte for byte.
void sortTable(QByteArray &table);

// The ranking step of RegisterRecord on the file's first bytes (at most TableSize, or the
// whole file when it is shorter): enters `recordBuffer` when it qualifies and puts the
// records in order. A trailing fragment stays unless a new record is written over it.
RegisterOutcome rankIntoTable(QByteArray &table, const HighScoreRecord &recordBuffer, bool resultRegistered);

// Tries to enter the finished game's result under `entryName`, in the current folder. The
// table is rewritten whole (a new file renamed over the old) and only when it changes, under
// a lock that another copy of the game also takes. Bytes past the tenth record, which only
// another program can have put there, are carried over untouched.
RegisterOutcome RegisterRecord(const QString &entryName, float averageTime, qint16 faultCount,
                               bool resultRegistered, const QDateTime &now);

// The entries to show, best first. A missing file is created empty (a folder where that
// fails still shows an empty table); nothing when a file of that name exists but cannot be
// read (a folder, a FIFO, no permission).
std::optional<QList<HighScoreRecord>> ShowRecords();

// Deletes the table if it is there to read. False only when a readable table remains.
bool resetRecords();

} // namespace HighScoreFile
