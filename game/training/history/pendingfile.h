#pragma once

#include "training/history/historydata.h"

#include <QList>
#include <QSet>
#include <QString>

// The file beside the history that answers wait in when they could not be written by the end
// of a run: a line of text per answer, ended by a digest of everything before it. It is
// replaced whole (QSaveFile, committed only when every byte was written), so a crash leaves the old file or the new one; a file that is damaged, or whose lines are not answers this
// program could have written, is ignored whole rather than giving a single wrong row.
namespace PendingFile {

// Answers in a batch are written once, whichever copy of the game replays it (the history
// keeps the ids it has seen).
struct Batch
{
    qint64 id = 0;
    QList<HistoryAnswer> answers;
};

// Only a regular file of that name is ever read, replaced or removed: a symbolic link (never
// followed), a folder, a pipe, a device or a socket is left as it is, and `error` gets the
// player's words for why. A write that cannot finish (a full disk) leaves the old file whole.
QList<Batch> read(const QString &path, QString *error = nullptr);
bool write(const QString &path, const QList<Batch> &batches, QString *error = nullptr);
// Adds `ours` to what the file holds (another copy may have left batches of its own there
// since this one read it), and leaves out the batches of `written`.
bool update(const QString &path, const QList<Batch> &ours, const QSet<qint64> &written, QString *error = nullptr);
// A new batch's id: random, so that two copies of the game never give out the same one.
qint64 newBatchId();

} // namespace PendingFile
