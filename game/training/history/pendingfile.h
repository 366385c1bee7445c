#pragma once

#include "training/history/historydata.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

// The file beside the history that answers wait in when they could not be written by the end
// of a run: a line of text per answer, ended by a digest of everything before it. It is
// replaced whole (QSaveFile, committed only when every byte was written), so a crash leaves
// the old file or the new one. A file that is damaged, or whose lines are not answers a game
// could have produced, is never used in part: it is put aside whole under a name of its own
// (a single wrong row would spoil every figure), and the player is told.
namespace PendingFile {

// Answers in a batch are written once, whichever copy of the game replays it (the history
// keeps the ids it has seen).
struct Batch
{
    qint64 id = 0;
    QList<HistoryAnswer> answers;
};

// What a read found, for the player to be told once at the start.
struct ReadOutcome
{
    qsizetype answers = 0; // answers read from a usable file
    // The player's words when a file was there but could not be used; empty otherwise.
    QString unusable;
    // Where that file was put aside; empty when it was left where it was.
    QString movedTo;
};

// How many names a file put aside may take (`.bad`, `.bad.2`, ...) before one is left in
// place: an older one is never replaced, and each start that finds one more adds one.
constexpr int MaxPutAside = 100;

// Only a regular file of that name is ever read, replaced, removed or put aside: a symbolic
// link (never followed), a folder, a pipe, a device or a socket is left as it is, and `error`
// gets the player's words for why. A regular file that cannot be used is renamed to a free
// `<path>.bad` name, so that nothing in it is lost and the next answers can wait in its place.
// `now` bounds the answers' dates.
QList<Batch> read(const QString &path, QString *error = nullptr, ReadOutcome *outcome = nullptr,
                  const QDateTime &now = QDateTime::currentDateTime());
// An answer no game could have produced (HistoryAnswer::couldBeProduced) is left out, with a
// warning, rather than written into a file the next run would have to put aside whole. A write
// that cannot finish (a full disk) leaves the old file whole.
bool write(const QString &path, const QList<Batch> &batches, QString *error = nullptr,
           const QDateTime &now = QDateTime::currentDateTime());
// Adds `ours` to what the file holds (another copy may have left batches of its own there
// since this one read it), and leaves out the batches of `written`. A file there that cannot
// be used is put aside first; one that could not be put aside is never replaced.
bool update(const QString &path, const QList<Batch> &ours, const QSet<qint64> &written, QString *error = nullptr,
            const QDateTime &now = QDateTime::currentDateTime());
// A new batch's id: random, so that two copies of the game never give out the same one.
qint64 newBatchId();

// The one line the player is told at the start: how many answers an earlier run left were
// written, once they are in the history, or what became of a file that could not be used.
// Empty when there is nothing to say.
QString startReport(const ReadOutcome &outcome);

} // namespace PendingFile
