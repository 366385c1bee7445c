#pragma once

#include <QString>

#include <functional>

class HistoryStore;
class KimarijiTable;
class VerseTable;
struct HistorySummary;

// The history as CSV files a spreadsheet opens as they are: UTF-8 without a byte-order mark,
// a header row, CRLF line ends, '.' as the decimal point in every locale, and times in ISO
// 8601 local time with their offset. A file is written whole or not at all: until the last
// byte is on the disk, a file already of that name stays as it was. Only a regular file is
// ever replaced: a folder, a pipe, a device or a socket of that name is refused and left as
// it is. On failure `error` gets the player's words for it, naming the file.
namespace HistoryExport {

// Told how many rows are written of how many (0: not known), on the thread that writes;
// answers false to cancel.
using Progress = std::function<bool(qint64 written, qint64 total)>;

// Every answer in the history, oldest first, one row each. Read a row at a time, so a
// history of years never has to fit in memory. With `progress`, it is told at the start,
// every few hundred rows and at the end; when it cancels, no file is written, the answer is
// false and `cancelled` is set (and cleared otherwise). A history that cannot be read is
// told in the store's own words (a later version's, a damaged one …). `historyPath` is the
// history's own file, which is never written over, whether it exists yet or not (the store
// may be reading an empty one in its place).
bool writeAnswers(HistoryStore &store, const QString &historyPath, const KimarijiTable &kimariji, const QString &path,
                  QString *error, const Progress &progress = {}, bool *cancelled = nullptr);

// All hundred poems by number 1..100, asked or not, one row each, from the summary of the
// history at `historyPath`.
bool writePoems(const HistorySummary &summary, const QString &historyPath, const VerseTable &verses,
                const KimarijiTable &kimariji, const QString &path, QString *error);

// `text` as one CSV field: quoted, with its quotes doubled, only when it holds a comma, a
// quote, a CR or an LF.
QString csvField(const QString &text);

} // namespace HistoryExport
