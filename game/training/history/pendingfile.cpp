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

#include <cmath>
#include <optional>

#include <fcntl.h>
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

std::optional<HistoryAnswer> answerOf(const QByteArrayList &fields)
{
    const qsizetype count = fields.size();
    if ((count != FieldCount && count != MatchFieldCount && count != BoardFieldCount) || fields.at(0) != "a")
        return std::nullopt;
    bool good = true;
    const auto whole = [&](int k, qint64 low, qint64 high) {
        bool ok = false;
        const qint64 value = fields.at(k).toLongLong(&ok);
        good = good && ok && value >= low && value <= high;
        return value;
    };
    const auto real = [&](int k, double low, double high) {
        bool ok = false;
        const double value = fields.at(k).toDouble(&ok);
        good = good && ok && std::isfinite(value) && value >= low && value <= high;
        return value;
    };
    constexpr qint64 Year2100 = 4102444800000;
    constexpr double Day = 86400.0;
    HistoryAnswer answer;
    answer.at = QDateTime::fromMSecsSinceEpoch(whole(1, 0, Year2100));
    answer.beginsGame = whole(2, 0, 1) != 0;
    answer.questionNo = int(whole(3, 0, 1000));
    answer.poemIndex = int(whole(4, 0, 99));
    answer.kamiColumn = int(whole(5, 0, 3));
    answer.shimoColumn = int(whole(6, 0, 3));
    answer.cardCount = int(whole(7, 0, 100));
    answer.revealSpeed = int(whole(8, 0, 1000));
    answer.falseTouches = int(whole(9, 0, 1000));
    answer.questionSeconds = real(10, 0.0, Day);
    answer.charactersShown = int(whole(11, 0, 1000));
    answer.decidingCharacter = int(whole(12, 0, 1000));
    answer.fromDecidingSeconds = real(13, -Day, Day);
    answer.lost = whole(14, 0, 1) != 0;
    if (count >= MatchFieldCount) {
        answer.mode = HistoryAnswer::Mode(whole(15, 0, 1));
        answer.karafuda = whole(16, 0, 1) != 0;
        answer.side = int(whole(17, -1, 1));
        answer.row = int(whole(18, -1, FieldPlace::RowCount - 1));
        answer.slot = int(whole(19, -1, FieldPlace::SlotCount - 1));
        answer.fault = HistoryAnswer::Fault(whole(20, 0, 2));
        answer.speedPercent = int(whole(21, 0, 1000));
        answer.cardSent = whole(22, 0, 1) != 0;
        answer.cardReceived = whole(23, 0, 1) != 0;
        // A place is whole or not there at all.
        good = good && (answer.hasPlace() || (answer.side < 0 && answer.row < 0 && answer.slot < 0));
    }
    if (count >= FieldCount)
        answer.timedFrom = TimedFrom(whole(24, int(TimedFrom::Strip), int(TimedFrom::VoicedStrip)));
    if (!good)
        return std::nullopt;
    return answer;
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

QList<Batch> read(const QString &path, QString *error)
{
    if (const QString reason = refusal(path); !reason.isEmpty()) {
        fail(error, reason);
        return {};
    }
    // Opened without following a link and without waiting, so that whatever took the name
    // since it was looked at (a link, a pipe) is still never followed nor waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(error, refusal(path));
        return {};
    }
    if (file.size() > MaxBytes)
        return {};
    const QByteArray data = file.read(MaxBytes + 1);
    if (data.size() > MaxBytes || !data.endsWith('\n'))
        return {};
    const qsizetype endLine = data.lastIndexOf('\n', data.size() - 2) + 1;
    const QByteArrayView body(data.constData(), endLine);
    if (endLine == 0 || data.mid(endLine) != "end " + digest(body) + '\n')
        return {};

    QList<Batch> batches;
    qsizetype answers = 0;
    const QByteArrayList lines = body.toByteArray().split('\n');
    if (lines.isEmpty() || lines.first() != Magic)
        return {};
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
        const std::optional<HistoryAnswer> answer = answerOf(fields);
        if (!answer || batches.isEmpty() || ++answers > MaxAnswers)
            return {};
        batches.last().answers.append(*answer);
    }
    batches.removeIf([](const Batch &batch) { return batch.answers.isEmpty(); });
    return batches;
}

bool write(const QString &path, const QList<Batch> &batches, QString *error)
{
    if (const QString reason = refusal(path); !reason.isEmpty())
        return fail(error, reason);
    QByteArray body = QByteArray(Magic) + '\n';
    for (const Batch &batch : batches) {
        body += "batch " + QByteArray::number(batch.id) + '\n';
        for (const HistoryAnswer &answer : batch.answers)
            body += lineOf(answer);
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

bool update(const QString &path, const QList<Batch> &ours, const QSet<qint64> &written, QString *error)
{
    if (const QString reason = refusal(path); !reason.isEmpty())
        return fail(error, reason);
    QList<Batch> batches = read(path, error);
    QSet<qint64> ids;
    for (const Batch &batch : ours)
        ids.insert(batch.id);
    batches.removeIf([&](const Batch &batch) { return ids.contains(batch.id) || written.contains(batch.id); });
    batches = ours + batches;
    if (batches.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path)
            || fail(error, QStringLiteral("書き込み待ちの記録を消せませんでした：%1").arg(QDir::toNativeSeparators(path)));
    return write(path, batches, error);
}

qint64 newBatchId()
{
    return qint64(QRandomGenerator::global()->generate64() >> 1) | 1;
}

} // namespace PendingFile
