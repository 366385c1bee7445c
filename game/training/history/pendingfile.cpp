#include "training/history/pendingfile.h"

#include "training/history/historyrecorder.h"
#include "training/history/historyschema.h"
#include "platform/savefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PendingFile {

namespace {

constexpr char Magic[] = "velmo-history-pending 1";
constexpr qint64 MaxBytes = 8 * 1024 * 1024;
constexpr qsizetype MaxAnswers = 4 * HistoryRecorder::MaxQueued;
// "a" and an answer's values: the fourteen of a board's question, then a match's nine, then
// what its time counts from. An earlier run's lines end after the first or the second group.
constexpr int BoardFieldCount = 15;
constexpr int MatchFieldCount = 24;
constexpr int FieldCount = 25;
// A line holds the answer's values in an order of its own, and lines written by an earlier
// run must still read: a column added to the history needs its place at the line's end here
// too. (The history's "taken" follows from the answer and has none.)
static_assert(HistorySchema::AnswerColumnCount == 25, "a new column of the history needs its place in the pending file");

QByteArray digest(QByteArrayView body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

QByteArray lineOf(const HistoryAnswer &answer)
{
    const auto n = [](auto value) { return QByteArray::number(value); };
    const auto real = [](double value) { return QByteArray::number(value, 'g', 17); };
    return QByteArrayList{"a",
                          n(answer.at.toMSecsSinceEpoch()),
                          n(int(answer.beginsGame)),
                          n(answer.questionNo),
                          n(answer.poemIndex),
                          n(answer.kamiColumn),
                          n(answer.shimoColumn),
                          n(answer.cardCount),
                          n(answer.revealSpeed),
                          n(answer.falseTouches),
                          real(answer.questionSeconds),
                          n(answer.charactersShown),
                          n(answer.decidingCharacter),
                          real(answer.fromDecidingSeconds),
                          n(int(answer.lost)),
                          n(int(answer.mode)),
                          n(int(answer.karafuda)),
                          n(answer.side),
                          n(answer.row),
                          n(answer.slot),
                          n(int(answer.fault)),
                          n(answer.speedPercent),
                          n(int(answer.cardSent)),
                          n(int(answer.cardReceived)),
                          n(int(answer.timedFrom))}
               .join(' ')
        + '\n';
}

// The answer a line holds, as the writer wrote it; a line that is not one, or an answer no
// game could have produced by `now`, gives none.
std::optional<HistoryAnswer> answerOf(const QByteArrayList &fields, const QDateTime &now)
{
    const qsizetype count = fields.size();
    if ((count != FieldCount && count != MatchFieldCount && count != BoardFieldCount) || fields.at(0) != "a")
        return std::nullopt;
    bool good = true;
    const auto whole = [&](int k) {
        bool ok = false;
        const int value = fields.at(k).toInt(&ok);
        good = good && ok;
        return value;
    };
    const auto flag = [&](int k) {
        const int value = whole(k);
        good = good && (value == 0 || value == 1);
        return value != 0;
    };
    const auto real = [&](int k) {
        bool ok = false;
        const double value = fields.at(k).toDouble(&ok);
        good = good && ok;
        return value;
    };
    bool dated = false;
    const qint64 ms = fields.at(1).toLongLong(&dated);
    good = good && dated;
    HistoryAnswer answer;
    answer.at = QDateTime::fromMSecsSinceEpoch(ms);
    answer.beginsGame = flag(2);
    answer.questionNo = whole(3);
    answer.poemIndex = whole(4);
    answer.kamiColumn = whole(5);
    answer.shimoColumn = whole(6);
    answer.cardCount = whole(7);
    answer.revealSpeed = whole(8);
    answer.falseTouches = whole(9);
    answer.questionSeconds = real(10);
    answer.charactersShown = whole(11);
    answer.decidingCharacter = whole(12);
    answer.fromDecidingSeconds = real(13);
    answer.lost = flag(14);
    if (count >= MatchFieldCount) {
        answer.mode = HistoryAnswer::Mode(whole(15));
        answer.karafuda = flag(16);
        answer.side = whole(17);
        answer.row = whole(18);
        answer.slot = whole(19);
        answer.fault = HistoryAnswer::Fault(whole(20));
        answer.speedPercent = whole(21);
        answer.cardSent = flag(22);
        answer.cardReceived = flag(23);
    }
    if (count >= FieldCount)
        answer.timedFrom = TimedFrom(whole(24));
    if (!good || !answer.couldBeProduced(now))
        return std::nullopt;
    return answer;
}

enum class Unusable { No, Damaged, NewerFormat, TooLarge, Unreadable, NotRegular };

// What the file's bytes hold; `why` says when they cannot be used.
QList<Batch> parse(const QByteArray &data, const QDateTime &now, Unusable &why)
{
    why = Unusable::Damaged;
    if (!data.endsWith('\n'))
        return {};
    const qsizetype endLine = data.lastIndexOf('\n', data.size() - 2) + 1;
    const QByteArrayView body(data.constData(), endLine);
    if (endLine == 0 || data.mid(endLine) != "end " + digest(body) + '\n')
        return {};
    const QByteArrayList lines = body.toByteArray().split('\n');
    if (lines.isEmpty() || lines.first() != Magic) {
        // Written whole by a later version of the game, which this one cannot read.
        constexpr QByteArrayView Name("velmo-history-pending ");
        bool number = false;
        if (!lines.isEmpty() && lines.first().startsWith(Name) && lines.first().mid(Name.size()).toInt(&number) > 1
            && number)
            why = Unusable::NewerFormat;
        return {};
    }
    QList<Batch> batches;
    qsizetype answers = 0;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const QByteArray &line = lines.at(k);
        if (line.isEmpty() && k == lines.size() - 1)
            break; // after the last newline
        const QByteArrayList fields = line.split(' ');
        if (fields.size() == 2 && fields.at(0) == "batch") {
            bool ok = false;
            const qint64 id = fields.at(1).toLongLong(&ok);
            if (!ok || id <= 0)
                return {};
            batches.append(Batch{id, {}});
            continue;
        }
        if (++answers > MaxAnswers) {
            why = Unusable::TooLarge;
            return {};
        }
        const std::optional<HistoryAnswer> answer = answerOf(fields, now);
        if (!answer || batches.isEmpty())
            return {};
        batches.last().answers.append(*answer);
    }
    batches.removeIf([](const Batch &batch) { return batch.answers.isEmpty(); });
    why = Unusable::No;
    return batches;
}

QString unusableWords(Unusable why, const QString &path, const QString &kind = QString())
{
    const QString name = QFileInfo(path).fileName();
    switch (why) {
    case Unusable::No:
        break;
    case Unusable::Damaged:
        return QStringLiteral("書き込み待ちの記録のファイル（%1）が壊れていたため使えませんでした。").arg(name);
    case Unusable::NewerFormat:
        return QStringLiteral("書き込み待ちの記録のファイル（%1）はこの Velmo より新しい版の形式のため使えませんでした。")
            .arg(name);
    case Unusable::TooLarge:
        return QStringLiteral("書き込み待ちの記録のファイル（%1）が大きすぎるため使えませんでした。").arg(name);
    case Unusable::NotRegular:
        return QStringLiteral("書き込み待ちの記録のファイル（%1）はふつうのファイルではない（%2）ため使えませんでした。")
            .arg(name, kind);
    case Unusable::Unreadable:
        return QStringLiteral("書き込み待ちの記録のファイル（%1）を読み込めなかったため使えませんでした。").arg(name);
    }
    return QString();
}

// Renames `from` to `to` unless `to` is taken, by anything at all (a dangling link too).
bool renameNoReplace(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE)
        == 0;
}

// Puts the regular file at `path` aside under the first free name of `<path>.bad`,
// `<path>.bad.2`, ..., and gives that name; empty when it stays where it is. With `read`, only
// that very file is moved: another copy of the game may have put a new one in its place since.
QString putAside(const QString &path, const struct stat *read)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || (read && (info.st_dev != read->st_dev || info.st_ino != read->st_ino)))
        return QString();
    for (int k = 1; k <= MaxPutAside; ++k) {
        const QString aside = path + QStringLiteral(".bad") + (k == 1 ? QString() : QStringLiteral(".%1").arg(k));
        if (renameNoReplace(path, aside))
            return aside;
        if (errno != EEXIST)
            break;
    }
    return QString();
}

// Why the file at `path` is not the pending file's own, in the player's words; empty when it
// is a regular file or not there. A link is never followed: replacing the file behind it, or
// a device or a pipe of that name, would change what is no part of the history.
QString refusal(const QString &path)
{
    const QString kind = notRegularFile(path, false);
    if (kind.isEmpty())
        return QString();
    return QStringLiteral("書き込み待ちの記録を保存できません：%1 はふつうのファイルではありません（%2）。"
                          "そのまま残しました。")
        .arg(QDir::toNativeSeparators(path), kind);
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

QList<Batch> read(const QString &path, QString *error, ReadOutcome *outcome, const QDateTime &now)
{
    ReadOutcome scratch;
    ReadOutcome &found = outcome ? *outcome : scratch;
    found = {};
    const auto refuse = [&] {
        const QString kind = notRegularFile(path, false);
        fail(error, refusal(path));
        found.unusable = unusableWords(Unusable::NotRegular, path, kind);
        return QList<Batch>();
    };
    if (!refusal(path).isEmpty())
        return refuse();
    // Opened without following a link and without waiting, so that whatever took the name
    // since it was looked at (a link, a pipe) is still never followed nor waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        if (!refusal(path).isEmpty())
            return refuse();
        // A regular file this run may not read: put aside, it keeps what it holds and leaves
        // the name free for the answers still to come.
        found.unusable = unusableWords(Unusable::Unreadable, path);
        found.movedTo = putAside(path, nullptr);
        return {};
    }
    QFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse();
    }
    Unusable why = Unusable::TooLarge;
    QList<Batch> batches;
    if (info.st_size <= MaxBytes) {
        const QByteArray data = file.read(MaxBytes + 1);
        if (data.size() <= MaxBytes)
            batches = parse(data, now, why);
    }
    file.close();
    if (why != Unusable::No) {
        found.unusable = unusableWords(why, path);
        found.movedTo = putAside(path, &info);
        return {};
    }
    for (const Batch &batch : std::as_const(batches))
        found.answers += batch.answers.size();
    return batches;
}

bool write(const QString &path, const QList<Batch> &batches, QString *error, const QDateTime &now)
{
    if (const QString reason = refusal(path); !reason.isEmpty())
        return fail(error, reason);
    QByteArray body = QByteArray(Magic) + '\n';
    qsizetype impossible = 0;
    for (const Batch &batch : batches) {
        QByteArray lines;
        for (const HistoryAnswer &answer : batch.answers) {
            // The game never gives one. One that came all the same is left out alone: written,
            // it would make the next run put the whole file aside.
            if (!answer.couldBeProduced(now)) {
                ++impossible;
                continue;
            }
            lines += lineOf(answer);
        }
        if (!lines.isEmpty())
            body += "batch " + QByteArray::number(batch.id) + '\n' + lines;
    }
    if (impossible > 0) {
        qWarning("history: %lld answers no game could have produced were left out of %s", qlonglong(impossible),
                 qUtf8Printable(QDir::toNativeSeparators(path)));
    }
    body += "end " + digest(body) + '\n';
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(error, QStringLiteral("書き込み待ちの記録を保存できません：%1 を作れませんでした。")
                               .arg(QDir::toNativeSeparators(path)));
    }
    // A flush that fails at the end (a full disk) must leave the last whole file in place.
    if (!commitWhole(file, file.write(body) == body.size())) {
        return fail(error, QStringLiteral("書き込み待ちの記録を保存できません：%1 を書き終えられませんでした。"
                                          "ディスクの空きが足りない可能性があります。前のファイルはそのまま残しました。")
                               .arg(QDir::toNativeSeparators(path)));
    }
    return true;
}

bool update(const QString &path, const QList<Batch> &ours, const QSet<qint64> &written, QString *error,
            const QDateTime &now)
{
    if (const QString reason = refusal(path); !reason.isEmpty())
        return fail(error, reason);
    ReadOutcome found;
    QList<Batch> batches = read(path, error, &found, now);
    if (!found.unusable.isEmpty()) {
        // The player was told it stays as it is: what it holds is not written over.
        if (found.movedTo.isEmpty())
            return fail(error, startReport(found));
        // Not there when the run began (another copy's), and the player was told at the start
        // of nothing: the run's messages say it.
        qWarning("history: %s", qUtf8Printable(startReport(found)));
    }
    QSet<qint64> ids;
    for (const Batch &batch : ours)
        ids.insert(batch.id);
    batches.removeIf([&](const Batch &batch) { return ids.contains(batch.id) || written.contains(batch.id); });
    batches = ours + batches;
    if (batches.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path)
            || fail(error, QStringLiteral("書き込み待ちの記録を消せませんでした：%1").arg(QDir::toNativeSeparators(path)));
    return write(path, batches, error, now);
}

qint64 newBatchId()
{
    return qint64(QRandomGenerator::global()->generate64() >> 1) | 1;
}

QString startReport(const ReadOutcome &outcome)
{
    if (!outcome.unusable.isEmpty()) {
        if (outcome.movedTo.isEmpty())
            return outcome.unusable + QStringLiteral("ファイルはそのまま残しました。");
        return outcome.unusable + QStringLiteral("%1 として残しました。").arg(QFileInfo(outcome.movedTo).fileName());
    }
    if (outcome.answers > 0)
        return QStringLiteral("前回書き込めなかった練習の記録 %1件を書き込みました。").arg(outcome.answers);
    return QString();
}

} // namespace PendingFile
