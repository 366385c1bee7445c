#include "training/history/csvfile.h"

#include "platform/savefile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Why no file may take the place of `path`, whatever the permissions; empty when one may.
// Taking it would leave a pipe's reader waiting for a file nobody reads, or, for root, turn a
// device node into a CSV file. Nothing of that name is opened to find out: opening a pipe
// waits for its reader.
QString refusal(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("ファイルの名前がありません。");
    // Follows a link, so that a link to a pipe counts as the pipe, and a link to a file is
    // written through to the file.
    const QString kind = notRegularFile(path, true);
    if (kind == QStringLiteral("フォルダー"))
        return QStringLiteral("同じ名前のフォルダーがあります。別の名前を選んでください。");
    if (!kind.isEmpty()) {
        return QStringLiteral("同じ名前のものは普通のファイルではありません（パイプや装置など）。"
                              "置き換えずにそのまま残しました。別の名前を選んでください。");
    }
    return QString();
}

// Why a file could not be started: the state of the disk says more than the error code,
// which is the same for a missing folder and a forbidden one.
QString openReason(const QString &path)
{
    const QFileInfo target(path);
    if (!QFileInfo(target.absolutePath()).isDir())
        return QStringLiteral("保存先のフォルダーが見つかりません。");
    if (target.exists() && !target.isWritable())
        return QStringLiteral("同じ名前のファイルが読み取り専用になっています。別の名前を選んでください。");
    return QStringLiteral("このフォルダーに書き込む許可がありません。別のフォルダーを選んでください。");
}

QString writeReason(QFileDevice::FileError error)
{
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

} // namespace

CsvFile::CsvFile(const QString &path)
    : m_path(path)
    , m_file(path)
{
}

bool CsvFile::open()
{
    m_reason = refusal(m_path);
    if (!m_reason.isEmpty())
        return false;
    if (!m_file.open(QIODevice::WriteOnly)) {
        m_reason = openReason(m_path);
        return false;
    }
    m_stream.setDevice(&m_file);
    m_stream.setEncoding(QStringConverter::Utf8);
    m_stream.setGenerateByteOrderMark(false);
    return true;
}

void CsvFile::writeRow(const QStringList &fields)
{
    for (qsizetype k = 0; k < fields.size(); ++k) {
        if (k > 0)
            m_stream << QLatin1Char(',');
        m_stream << field(fields.at(k));
    }
    m_stream << QLatin1String("\r\n");
}

bool CsvFile::isWriting() const
{
    return m_stream.status() == QTextStream::Ok;
}

bool CsvFile::commit()
{
    // A long export leaves time for something else to take the place meanwhile.
    m_reason = refusal(m_path);
    if (!m_reason.isEmpty()) {
        commitWhole(m_file, false); // drops the file beside the place
        return false;
    }
    m_stream.flush();
    const bool written = isWriting() && m_file.error() == QFileDevice::NoError && m_file.flush();
    // Kept before commitWhole(), whose cancelling of a failed file overwrites it.
    QFileDevice::FileError error = m_file.error();
    if (commitWhole(m_file, written))
        return true;
    if (error == QFileDevice::NoError)
        error = m_file.error();
    m_reason = writeReason(error);
    return false;
}

void CsvFile::cancel()
{
    m_file.cancelWriting();
}

QString CsvFile::field(const QString &text)
{
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quoted)
        return text;
    QString quotedText = text;
    quotedText.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quotedText + QLatin1Char('"');
}
