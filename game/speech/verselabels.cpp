/*
 * Reads the bundled label file once into a table keyed by reading number and half, and answers
 * lookups from it. Also picks a label's phoneme out of the text between its first '-' and the '+'
 * after it.
 */
#include "speech/verselabels.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

namespace {

// The file numbers the poems as the readings do: 0 for the 序歌, 1..100 for the anthology.
int verseLabelKey(int readingsNumber, bool upper)
{
    // Two keys per reading: reading 3 gives 6 for its upper half and 7 for its lower.
    return readingsNumber * 2 + (upper ? 0 : 1);
}

const QHash<int, QStringList> &shippedLabels()
{
    // A function-local static, so the file is read once, on first use, even with several threads
    // calling; a file that cannot be opened leaves the table empty for the rest of the run.
    static const QHash<int, QStringList> labels = [] {
        QHash<int, QStringList> read;
        QFile file(QStringLiteral(":/speech/verselabels.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return read;
        QTextStream in(&file);
        QStringList *current = nullptr;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.startsWith(QLatin1String("verse "))) {
                const QStringList parts = line.split(QLatin1Char(' '));
                bool ok = false;
                const int number = parts.size() == 3 ? parts.at(1).toInt(&ok) : -1;
                const bool upper = parts.value(2) == QLatin1String("upper");
                // A header that is malformed, or names neither upper nor lower, sets current to
                // null, so the lines under it are skipped rather than added to the previous verse.
                current = ok && (upper || parts.value(2) == QLatin1String("lower")) ? &read[verseLabelKey(number, upper)] : nullptr;
            } else if (current && !line.isEmpty()) {
                current->append(line);
            }
        }
        return read;
    }();
    return labels;
}

} // namespace

namespace VerseLabels {

QStringList of(int poem, bool upper)
{
    if (poem < -1 || poem > 99)
        return {};
    // Poem -1 maps to reading 0 and poem 99 to reading 100; a key the file never gave yields an
    // empty list.
    return shippedLabels().value(verseLabelKey(poem + 1, upper));
}

QString phoneme(const QString &label)
{
    const qsizetype minus = label.indexOf(QLatin1Char('-'));
    if (minus < 0)
        return {};
    const qsizetype plus = label.indexOf(QLatin1Char('+'), minus + 1);
    if (plus < 0)
        return {};
    // For a label containing "a-k+i", the result is "k"; a label with "-+" yields an empty string.
    return label.mid(minus + 1, plus - minus - 1);
}

} // namespace VerseLabels
