/*
 * Writes the history out as two kinds of CSV file: one row per recorded answer, or one row per
 * poem from a summary. Both writers follow the same order: refuse a target that is the history or
 * a file SQLite keeps beside it, open a CsvFile, write a header row, write the data rows, then
 * commit. The file reaches its name only at commit, so a failure at any step leaves an existing
 * file of that name untouched. Each failure goes through fail(), which puts the path and a reason
 * chosen from the disk's state or the file's error into `error`.
 */
#include "historyexport.h"

#include "historydata.h"
#include "historystore.h"
#include "kimariji.h"
#include "platform/savefile.h"
#include "poems/versetable.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdlib>

namespace HistoryExport {

namespace {

// One CSV file on its way to the disk: rows go through the stream's buffer, and the file
// takes the place of one of its name only at commit().
class CsvFile
{
public:
    explicit CsvFile(const QString &path)
        : m_file(path)
    {
    }

    bool open()
    {
        // QSaveFile writes to a file of its own, so an existing file of this name is not touched
        // yet.
        if (!m_file.open(QIODevice::WriteOnly))
            return false;
        m_stream.setDevice(&m_file);
        m_stream.setEncoding(QStringConverter::Utf8);
        // No byte-order mark, so the first header field starts with its own text and not with the
        // mark's bytes.
        m_stream.setGenerateByteOrderMark(false);
        return true;
    }

    void writeRow(const QStringList &fields)
    {
        // Fields are joined with commas and each goes through csvField; the row ends with CRLF
        // whatever the platform.
        for (qsizetype k = 0; k < fields.size(); ++k) {
            if (k > 0)
                m_stream << QLatin1Char(',');
            m_stream << csvField(fields.at(k));
        }
        m_stream << QLatin1String("\r\n");
    }

    // Lets a caller stop early once the stream has failed, instead of formatting rows that can no
    // longer reach the disk.
    bool isWriting() const { return m_stream.status() == QTextStream::Ok; }

    bool commit()
    {
        // The stream's buffer is pushed into the file first, so a full disk shows up in the checks
        // that follow and not after the commit.
        m_stream.flush();
        const bool written = isWriting() && m_file.error() == QFileDevice::NoError && m_file.flush();
        // Kept before commitWhole(), whose cancelling of a failed file overwrites it.
        m_error = m_file.error();
        if (commitWhole(m_file, written))
            return true;
        // When every write went well but committing failed (a rename refused, say), the error left
        // on the file after the commit is the one that explains it.
        if (m_error == QFileDevice::NoError)
            m_error = m_file.error();
        return false;
    }

    void cancel() { m_file.cancelWriting(); }

    QFileDevice::FileError error() const { return m_error; }

private:
    QSaveFile m_file;
    QTextStream m_stream;
    QFileDevice::FileError m_error = QFileDevice::NoError;
};

// Always returns false, so a writer can report and stop in one statement.
bool fail(QString *error, const QString &path, const QString &reason)
{
    if (error) {
        *error = QStringLiteral("成績を書き出せませんでした。\n\n%1\n\n%2").arg(QDir::toNativeSeparators(path), reason);
    }
    return false;
}

// Why a file could not be started: the state of the disk says more than the error code,
// which is the same for a missing folder and a forbidden one.
QString openReason(const QString &path)
{
    // The checks go from the most specific to the least: an empty name, a folder in the way, a
    // missing parent folder, a read-only file, and only then a missing permission on the folder,
    // which is what is left.
    if (path.isEmpty())
        return QStringLiteral("ファイルの名前がありません。");
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("同じ名前のフォルダーがあります。別の名前を選んでください。");
    if (!QFileInfo(target.absolutePath()).isDir())
        return QStringLiteral("保存先のフォルダーが見つかりません。");
    if (target.exists() && !target.isWritable())
        return QStringLiteral("同じ名前のファイルが読み取り専用になっています。別の名前を選んでください。");
    return QStringLiteral("このフォルダーに書き込む許可がありません。別のフォルダーを選んでください。");
}

QString writeReason(QFileDevice::FileError error)
{
    // Only a full disk and a failed rename get words of their own; every other error gets the
    // general message.
    switch (error) {
    case QFileDevice::ResourceError:
        return QStringLiteral("ディスクの空きが足りません。空きを作ってから、もう一度書き出してください。");
    case QFileDevice::RenameError:
        return QStringLiteral("書き出したファイルをその名前で保存できませんでした。同じ名前のファイルを"
                              "ほかのプログラムで開いていないか確かめてください。");
    default:
        return QStringLiteral("ファイルの書き込み中にエラーが起きました。ディスクがいっぱいか、"
                              "取り外された可能性があります。");
    }
}

// Replacing the history, or the files SQLite keeps beside it, would lose every record.
bool isHistoryFile(const QString &path, const QString &historyPath)
{
    // Each of the four names (the history, then its -wal, -shm and -journal files) is compared
    // twice. Cleaned absolute paths catch "./h.db-wal" against "h.db-wal"; canonical paths, only
    // when both files exist, catch a link or another spelling that leads to the same file.
    const QFileInfo target(path);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QFileInfo history(historyPath + QLatin1String(suffix));
        if (QDir::cleanPath(target.absoluteFilePath()) == QDir::cleanPath(history.absoluteFilePath()))
            return true;
        if (target.exists() && history.exists() && target.canonicalFilePath() == history.canonicalFilePath())
            return true;
    }
    return false;
}

// Three decimals, '.' whatever the locale; empty for a value that does not exist.
QString seconds(double value)
{
    // NaN, which mean() gives for an empty list, becomes an empty field rather than the text
    // "nan".
    if (!std::isfinite(value))
        return QString();
    QString text = QString::number(value, 'f', 3);
    // Rounding can leave a sign on zero: -0.0004 prints as "-0.000" and is written as "0.000".
    if (text == QLatin1String("-0.000"))
        text.remove(0, 1);
    return text;
}

QString localTime(const QDateTime &at)
{
    // The offset is the one in force at that moment in local time, so answers from either side of
    // a clock change carry different offsets.
    const QDateTime local = at.toLocalTime();
    const int offset = local.offsetFromUtc();
    // Example: an offset of -18000 s gives 300 minutes and "-05:00"; +19800 s gives 330 minutes,
    // so "05" and "30", and "+05:30".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char(offset < 0 ? '-' : '+')
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString script(int column)
{
    // Kanji and kana columns of either verse map to one word each; any other column gives an empty
    // field.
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

bool isPoem(int poemIndex)
{
    // Guards the 決まり字 lookup; the poem number itself is still written as index + 1 whatever the
    // index.
    return poemIndex >= 0 && poemIndex < VerseTable::PoemCount;
}

QStringList answerRow(const HistoryAnswer &answer, const KimarijiTable &kimariji)
{
    return {
        localTime(answer.at),
        QString::number(answer.game),
        QString::number(answer.questionNo),
        QString::number(answer.poemIndex + 1),
        isPoem(answer.poemIndex) ? kimariji.kimariji(answer.poemIndex) : QString(),
        script(answer.kamiColumn),
        script(answer.shimoColumn),
        QString::number(answer.cardCount),
        QString::number(answer.revealSpeed),
        QString::number(answer.falseTouches),
        seconds(answer.questionSeconds),
        QString::number(answer.charactersShown),
        QString::number(answer.decidingCharacter),
        seconds(answer.fromDecidingSeconds),
        QString::number(answer.lost ? 1 : 0),
    };
}

double mean(const QList<double> &values)
{
    // An empty list gives NaN, which seconds() turns into an empty field instead of dividing by
    // zero.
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
    // Example: a"b holds a quote, so it becomes "a""b" with its quote doubled; plain text is
    // returned unchanged.
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quoted)
        return text;
    QString field = text;
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

bool writeAnswers(HistoryStore &store, const KimarijiTable &kimariji, const QString &path, QString *error)
{
    // Checked before opening, because committing over the history or its SQLite files would
    // replace them.
    if (isHistoryFile(path, store.path()))
        return fail(error, path, QStringLiteral("成績の記録ファイルそのものには書き出せません。別の名前を選んでください。"));
    CsvFile file(path);
    if (!file.open())
        return fail(error, path, openReason(path));
    file.writeRow({
        QStringLiteral("日時"),
        QStringLiteral("ゲーム"),
        QStringLiteral("問題"),
        QStringLiteral("札番号"),
        QStringLiteral("決まり字"),
        QStringLiteral("上の句の表記"),
        QStringLiteral("下の句の表記"),
        QStringLiteral("札の数"),
        QStringLiteral("表示速度"),
        QStringLiteral("お手つき"),
        QStringLiteral("時間（秒）"),
        QStringLiteral("表示された字数"),
        QStringLiteral("札が決まった字"),
        QStringLiteral("札が決まってから（秒）"),
        QStringLiteral("取れなかった"),
    });
    // A write that failed stops the reading; commit() then tells why.
    const bool read = store.forEachAnswer([&](const HistoryAnswer &answer) {
        file.writeRow(answerRow(answer, kimariji));
        return file.isWriting();
    });
    // A reading that stopped means the history failed, not the file: the written part is
    // cancelled, so no half file takes the name. A stop caused by the stream instead reaches
    // commit(), which reports the write error.
    if (!read) {
        file.cancel();
        return fail(error, path,
                    QStringLiteral("成績の記録ファイルを読み込めませんでした。ファイルが壊れているか、"
                                   "ほかのプログラムが使用中です。"));
    }
    if (!file.commit())
        return fail(error, path, writeReason(file.error()));
    return true;
}

bool writePoems(const HistorySummary &summary, const QString &historyPath, const VerseTable &verses,
                const KimarijiTable &kimariji, const QString &path, QString *error)
{
    if (isHistoryFile(path, historyPath))
        return fail(error, path, QStringLiteral("成績の記録ファイルそのものには書き出せません。別の名前を選んでください。"));
    CsvFile file(path);
    if (!file.open())
        return fail(error, path, openReason(path));
    file.writeRow({
        QStringLiteral("札番号"),
        QStringLiteral("決まり字"),
        QStringLiteral("決まり字の字数"),
        QStringLiteral("上の句"),
        QStringLiteral("下の句"),
        QStringLiteral("歌人"),
        QStringLiteral("出題回数"),
        QStringLiteral("取れなかった回数"),
        QStringLiteral("お手つき回数"),
        QStringLiteral("札が決まってからの中央値（秒）"),
        QStringLiteral("最近の取り時間の平均（秒）"),
    });
    // Every index from 0 to PoemCount - 1 gets a row, asked or not, so `summary.poems` needs an
    // entry for each of them.
    for (int p = 0; p < VerseTable::PoemCount; ++p)
        file.writeRow(poemRow(p, summary.poems[p], verses, kimariji));
    if (!file.commit())
        return fail(error, path, writeReason(file.error()));
    return true;
}

} // namespace HistoryExport
