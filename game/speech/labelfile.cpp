/*
 * Turns a sound editor's label export into start, end and text labels, or into a refusal whose
 * message is shown to the player. read() fetches a regular file within the size limit and passes
 * its bytes to parse(), which decodes the text, checks each line and stops at the first bad one;
 * refused() builds the invalid result that carries the message. From a valid file, startsMs() and
 * texts() list its labels, refusalPast() checks them against a recording's length, and
 * soundStarts() matches their starts to the reading's sounds.
 */
#include "labelfile.h"

#include "platform/shiftjis.h"
#include "speech/regularfile.h"

#include <QStringDecoder>

#include <cmath>

namespace {

// Seconds as a label file writes them; refuses anything but a plain non-negative number.
bool labelSecondsToMs(QStringView field, qint64 *ms)
{
    bool ok = false;
    const double seconds = field.trimmed().toDouble(&ok);
    // Refuses text that does not parse, NaN or infinity, negative times and anything over a day;
    // the rest rounds to the nearest millisecond, halves away from zero, so "1.2345" gives 1235.
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 24 * 3600)
        return false;
    *ms = std::llround(seconds * 1000.0);
    return true;
}

} // namespace

LabelFile LabelFile::refused(const QString &error)
{
    LabelFile file;
    file.m_error = error;
    return file;
}

LabelFile LabelFile::read(const QString &fileName)
{
    const RegularFile file = RegularFile::read(fileName, kMaxBytes);
    if (!file.isRead())
        return refused(RegularFile::reason(file.kind(), QStringLiteral("ラベルファイル")));
    if (file.isTooBig())
        return refused(QStringLiteral("ラベルファイルが大きすぎます"));
    return parse(file.bytes());
}

LabelFile LabelFile::parse(const QByteArray &content)
{
    if (content.size() > kMaxBytes)
        return refused(QStringLiteral("ラベルファイルが大きすぎます"));

    // Labels saved as UTF-8, with or without a byte-order mark; a file saved by an editor in the
    // Windows code page is read as that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(content);
    if (utf8.hasError()) {
        bool ok = false;
        text = ShiftJis::decode(content, &ok);
        if (!ok)
            return refused(QStringLiteral("ラベルファイルの文字が読めません"));
    }
    // Removed after either decoding so that the first line begins with its start time.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    LabelFile file;
    qint64 lastStartMs = 0;
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A blank line, or the frequency range an editor writes under a label of a frequency band.
        if (line.trimmed().isEmpty() || line.startsWith(u'\\'))
            continue;
        // Counts from 1 and includes the skipped blank and backslash lines, so the number matches
        // the line the editor shows.
        const QString where = QStringLiteral("%1行目").arg(i + 1);
        const QList<QStringView> fields = line.split(u'\t');
        Label label;
        if (fields.size() < 2 || !labelSecondsToMs(fields.at(0), &label.startMs)
            || !labelSecondsToMs(fields.at(1), &label.endMs))
            return refused(where + QStringLiteral("の時刻が読めません"));
        if (label.endMs < label.startMs)
            return refused(where + QStringLiteral("の終わりが始まりより前です"));
        // Starts may repeat but never go back; the first start is checked against 0, which the
        // time check already guarantees.
        if (label.startMs < lastStartMs)
            return refused(where + QStringLiteral("の始まりが前の行より前です"));
        lastStartMs = label.startMs;
        if (fields.size() > 2)
            label.text = line.mid(fields.at(0).size() + fields.at(1).size() + 2).toString();
        file.m_labels.append(label);
    }
    // A file holding only blank or backslash lines is refused as well.
    if (file.m_labels.isEmpty())
        return refused(QStringLiteral("ラベルがありません"));
    return file;
}

QList<qint64> LabelFile::startsMs() const
{
    QList<qint64> out;
    out.reserve(m_labels.size());
    for (const Label &label : m_labels)
        out.append(label.startMs);
    return out;
}

QStringList LabelFile::texts() const
{
    QStringList out;
    out.reserve(m_labels.size());
    for (const Label &label : m_labels)
        out.append(label.text);
    return out;
}

QString LabelFile::refusalPast(qint64 lengthMs) const
{
    // Returns the message for the first label that ends more than the tolerance past the
    // recording: for 3000 ms an end at 3050 passes and 3051 is refused.
    for (const Label &label : m_labels) {
        // A label's end is never before its start.
        if (label.endMs > lengthMs + kPastEndToleranceMs)
            return QStringLiteral("ラベルの時刻（%1秒）が録音の長さ（%2秒）を超えています")
                .arg(double(label.endMs) / 1000.0, 0, 'f', 2)
                .arg(double(lengthMs) / 1000.0, 0, 'f', 2);
    }
    return {};
}

QString LabelFile::soundStarts(const QList<qint64> &starts, const QStringList &sounds, QList<qint64> *soundMs)
{
    // Cleared first so that a refusal leaves it empty.
    soundMs->clear();
    // Checked before the kana count, so when every sound is one kana both readings give the same
    // result.
    if (starts.size() == sounds.size()) {
        *soundMs = starts;
        return {};
    }
    qsizetype kana = 0;
    for (const QString &sound : sounds)
        kana += sound.size();
    // Takes the label of each sound's first kana: sounds {"きゃ","く"} make 3 kana, so starts
    // [0,100,250] give [0,250].
    if (starts.size() == kana) {
        qsizetype at = 0;
        for (const QString &sound : sounds) {
            soundMs->append(starts.at(at));
            at += sound.size();
        }
        return {};
    }
    return QStringLiteral("ラベルが%1行あります。音の数（%2）か、かなの数（%3）に合わせてください")
        .arg(starts.size())
        .arg(sounds.size())
        .arg(kana);
}
