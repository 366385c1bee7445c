#include "training/history/historyexport.h"

#include "training/history/csvfile.h"
#include "training/history/historydata.h"
#include "training/history/historyrecorder.h"
#include "training/history/historyschema.h"
#include "training/history/historystore.h"
#include "poems/kimariji.h"
#include "poems/pronunciation.h"
#include "poems/versetable.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <sys/stat.h>

namespace HistoryExport {

namespace {

bool fail(QString *error, const QString &path, const QString &reason)
{
    if (error) {
        *error = QStringLiteral("練習の記録を書き出せませんでした。\n\n%1\n\n%2").arg(QDir::toNativeSeparators(path), reason);
    }
    return false;
}

// Rows between two calls of an export's progress: often enough for a smooth bar, seldom
// enough to cost nothing beside the writing.
constexpr qint64 ProgressRows = 256;

const QString IntoTheHistory = QStringLiteral("練習の記録のファイルそのものには書き出せません。別の名前を選んでください。");

// Where `path` leads once every link at its end is followed (a link may point at a history
// not made yet), as its folder's canonical path where the folder exists, else its absolute,
// cleaned one, and the name: two names of one file that may not exist yet compare equal.
QString placeOf(QString path)
{
    for (int hops = 0; hops < 16 && QFileInfo(path).isSymLink(); ++hops) {
        const QString next = QFileInfo(path).symLinkTarget();
        if (next.isEmpty())
            break;
        path = next;
    }
    const QFileInfo file(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

// Replacing the history, or the files SQLite keeps beside it, would lose every record, and
// so would writing it before it exists: the CSV would stand where the next answer goes.
bool isHistoryFile(const QString &path, const QString &historyPath)
{
    if (historyPath.isEmpty() || historyPath == QLatin1String(":memory:"))
        return false;
    const QString target = placeOf(path);
    struct stat targetFile {};
    const bool targetExists = ::stat(QFile::encodeName(path).constData(), &targetFile) == 0;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString history = historyPath + QLatin1String(suffix);
        if (target == placeOf(history))
            return true;
        // Another name of the same file (a hard link, a folder mounted twice).
        struct stat historyFile {};
        if (targetExists && ::stat(QFile::encodeName(history).constData(), &historyFile) == 0
            && targetFile.st_dev == historyFile.st_dev && targetFile.st_ino == historyFile.st_ino)
            return true;
    }
    return false;
}

// Three decimals, '.' whatever the locale; empty for a value that does not exist.
QString seconds(double value)
{
    if (!std::isfinite(value))
        return QString();
    QString text = QString::number(value, 'f', 3);
    if (text == QLatin1String("-0.000"))
        text.remove(0, 1);
    return text;
}

QString localTime(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char(offset < 0 ? '-' : '+')
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString script(int column)
{
    switch (column) {
    case VerseTable::KamiKanji:
    case VerseTable::ShimoKanji:
        return QStringLiteral("漢字");
    case VerseTable::KamiKana:
    case VerseTable::ShimoKana:
        return QStringLiteral("かな");
    default:
        return QString();
    }
}

QString timedFrom(int stored)
{
    switch (TimedFrom(stored)) {
    case TimedFrom::Strip:
        return QStringLiteral("文字");
    case TimedFrom::Sound:
        return QStringLiteral("音");
    case TimedFrom::VoicedStrip:
        return QStringLiteral("文字（読み上げの時刻なし）");
    }
    return QString();
}

bool isPoem(int poemIndex)
{
    return poemIndex >= 0 && poemIndex < VerseTable::PoemCount;
}

// A column of the answers table as the CSV shows it; a poem's number is followed by its
// 決まり字, which the table leaves to the poems.
void addFields(QStringList &row, HistorySchema::Kind kind, const QVariant &value, const KimarijiTable &kimariji)
{
    switch (kind) {
    case HistorySchema::Kind::Time:
        row << localTime(QDateTime::fromMSecsSinceEpoch(value.toLongLong()));
        break;
    case HistorySchema::Kind::Whole:
    case HistorySchema::Kind::Flag:
        row << QString::number(value.toLongLong());
        break;
    case HistorySchema::Kind::Poem: {
        const int poemIndex = value.toInt() - 1;
        row << QString::number(poemIndex + 1) << (isPoem(poemIndex) ? kimariji.kimariji(poemIndex) : QString());
        break;
    }
    case HistorySchema::Kind::Script:
        row << script(value.toInt());
        break;
    case HistorySchema::Kind::Seconds:
        row << seconds(value.toDouble());
        break;
    case HistorySchema::Kind::Mode:
        row << (value.toInt() == int(HistoryAnswer::Mode::Match) ? QStringLiteral("一人取り") : QStringLiteral("八枚"));
        break;
    case HistorySchema::Kind::Side:
        row << (value.toInt() == int(FieldPlace::Side::Own) ? QStringLiteral("自陣") : QStringLiteral("敵陣"));
        break;
    case HistorySchema::Kind::Row: {
        static const char16_t *const Rows[] = {u"上段", u"中段", u"下段"};
        const int index = value.toInt();
        row << (index >= 0 && index < FieldPlace::RowCount ? QString::fromUtf16(Rows[index]) : QString());
        break;
    }
    case HistorySchema::Kind::Slot:
        row << QString::number(value.toInt() + 1); // counted from 1, as a player counts
        break;
    case HistorySchema::Kind::Fault:
        switch (HistoryAnswer::Fault(value.toInt())) {
        case HistoryAnswer::Fault::Karafuda:
            row << QStringLiteral("空札");
            break;
        case HistoryAnswer::Fault::WrongSide:
            row << QStringLiteral("反対の陣");
            break;
        case HistoryAnswer::Fault::None:
            row << QString();
            break;
        }
        break;
    case HistorySchema::Kind::TimedFrom:
        row << timedFrom(value.toInt());
        break;
    }
}

QStringList answerHeader()
{
    QStringList header;
    for (const HistorySchema::Column &column : HistorySchema::answerColumns()) {
        header << QString::fromUtf8(column.csvHeader);
        if (column.kind == HistorySchema::Kind::Poem)
            header << QStringLiteral("決まり字");
    }
    return header;
}

QStringList answerRow(const HistoryAnswer &answer, const KimarijiTable &kimariji)
{
    QStringList row;
    for (const HistorySchema::Column &column : HistorySchema::answerColumns()) {
        // A value that means nothing for this answer (a match's 表示速度, a 空札's time) is
        // left out rather than shown as a zero that reads as a real one.
        if (column.applies && !column.applies(answer))
            row << QStringList(column.kind == HistorySchema::Kind::Poem ? 2 : 1, QString());
        else
            addFields(row, column.kind, column.value(answer), kimariji);
    }
    return row;
}

double mean(const QList<double> &values)
{
    if (values.isEmpty())
        return std::nan("");
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / double(values.size());
}

QStringList poemRow(int poemIndex, const PoemRecord &record, const VerseTable &verses, const KimarijiTable &kimariji)
{
    return {
        QString::number(poemIndex + 1),
        kimariji.kimariji(poemIndex),
        QString::number(kimariji.length(poemIndex)),
        verses.at(VerseTable::KamiKanji, poemIndex),
        Pronunciation::reading(poemIndex, true),
        verses.verse(VerseTable::ShimoKanji, poemIndex),
        verses.poetName(poemIndex),
        QString::number(record.asked),
        QString::number(record.lost),
        QString::number(record.falseTouches),
        seconds(record.typicalFromDeciding()),
        seconds(mean(record.recentQuestionSeconds())),
    };
}

} // namespace

QString csvField(const QString &text)
{
    return CsvFile::field(text);
}

bool writeAnswers(HistoryStore &store, const QString &historyPath, const KimarijiTable &kimariji, const QString &path,
                  QString *error, const Progress &progress, bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    if (isHistoryFile(path, historyPath) || isHistoryFile(path, store.path()))
        return fail(error, path, IntoTheHistory);
    CsvFile file(path);
    if (!file.open())
        return fail(error, path, file.reason());
    file.writeRow(answerHeader());
    // The totals count every answer without reading them, the board's by poem and the
    // matches' readings; only a caller that shows progress pays for them. Answers recorded
    // meanwhile may take the count past them.
    const qint64 total = progress ? store.summary().answerCount + store.matchRecord().readings : 0;
    qint64 written = 0;
    bool stopped = false;
    const auto goOn = [&] {
        stopped = progress && !progress(written, total > 0 ? std::max(total, written) : 0);
        return !stopped;
    };
    bool read = true;
    if (goOn()) {
        // A write that failed stops the reading; commit() then tells why.
        read = store.forEachAnswer([&](const HistoryAnswer &answer) {
            file.writeRow(answerRow(answer, kimariji));
            ++written;
            return file.isWriting() && (written % ProgressRows != 0 || goOn());
        });
        // The count of the whole, unless it was the last one given.
        if (read && !stopped && file.isWriting() && written % ProgressRows != 0)
            goOn();
    }
    if (stopped) {
        file.cancel();
        if (cancelled)
            *cancelled = true;
        if (error)
            *error = QStringLiteral("練習の記録の書き出しを取りやめました。ファイルは書き出していません。");
        return false;
    }
    // The store knows what is wrong with the history: a later version's is not damaged.
    if (!read) {
        file.cancel();
        return fail(error, path, HistoryRecorder::problemMessage(int(store.problem()), store.path()));
    }
    if (!file.commit())
        return fail(error, path, file.reason());
    return true;
}

bool writePoems(const HistorySummary &summary, const QString &historyPath, const VerseTable &verses,
                const KimarijiTable &kimariji, const QString &path, QString *error)
{
    if (isHistoryFile(path, historyPath))
        return fail(error, path, IntoTheHistory);
    CsvFile file(path);
    if (!file.open())
        return fail(error, path, file.reason());
    file.writeRow({
        QStringLiteral("札番号"),
        QStringLiteral("決まり字"),
        QStringLiteral("決まり字の字数"),
        QStringLiteral("上の句"),
        QStringLiteral("上の句の読み"),
        QStringLiteral("下の句"),
        QStringLiteral("歌人"),
        QStringLiteral("出題回数"),
        QStringLiteral("取れなかった回数"),
        QStringLiteral("お手つき回数"),
        QStringLiteral("札が決まってからの中央値（秒）"),
        QStringLiteral("最近の取り時間の平均（秒）"),
    });
    for (int p = 0; p < VerseTable::PoemCount; ++p)
        file.writeRow(poemRow(p, summary.poems[p], verses, kimariji));
    if (!file.commit())
        return fail(error, path, file.reason());
    return true;
}

} // namespace HistoryExport
