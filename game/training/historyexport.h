#pragma once

#include <QString>

class HistoryStore;
class KimarijiTable;
class VerseTable;
struct HistorySummary;

// The history as CSV files a spreadsheet opens as they are: UTF-8 without a byte-order mark,
// a header row, CRLF line ends, '.' as the decimal point in every locale, and times in ISO
// 8601 local time with their offset. A file is written whole or not at all: until the last
// byte is on the disk, a file already of that name stays as it was. On failure `error`
// gets the player's words for it, naming the file.
namespace HistoryExport {

// Every answer in the history, oldest first, one row each. Read a row at a time, so a
// history of years never has to fit in memory.
bool writeAnswers(HistoryStore &store, const KimarijiTable &kimariji, const QString &path, QString *error);

// All hundred poems by number 1..100, asked or not, one row each, from the summary of the
// history at `historyPath`.
bool writePoems(const HistorySummary &summary, const QString &historyPath, const VerseTable &verses,
                const KimarijiTable &kimariji, const QString &path, QString *error);

// `text` as one CSV field: quoted, with its quotes doubled, only when it holds a comma, a
// quote, a CR or an LF.
QString csvField(const QString &text);

} // namespace HistoryExport
