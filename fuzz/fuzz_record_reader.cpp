// Arbitrary bytes as a high-score file: reading must neither crash nor read past its input
// and must give cells of their fixed widths. The same bytes, after a few that make up a
// result, go through the ranking: the table keeps its shape, loses no entry but the worst one
// when a better result pushes it out, and comes out sorted by false touches.
#include "records/highscorefile.h"

#include <QtEndian>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace HighScoreFile;

namespace {

QList<QByteArray> recordsOf(const QByteArray &table)
{
    QList<QByteArray> records;
    for (qsizetype at = 0; at + RecordSize <= table.size() && records.size() < MaxRecords; at += RecordSize)
        records.append(table.sliced(at, RecordSize));
    return records;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void fuzzReading(QByteArrayView content)
{
    const QList<HighScoreRecord> records = readRecords(content);
    check(records.size() == std::min(content.size() / RecordSize, MaxRecords));
    for (const HighScoreRecord &record : records) {
        check(record.name.size() == NameLength && record.date.size() == DateLength);
        check(formatTime(record.averageTime).size() <= 10);
        check(encodeRecord(record).size() == RecordSize);
    }
}

void fuzzRanking(QByteArrayView input)
{
    constexpr qsizetype EntrySize = 7;
    if (input.size() < EntrySize)
        return;
    HighScoreRecord entry{QStringLiteral("Fuzz"), 0.0f, 0, QStringLiteral("-2003.13:45")};
    std::memcpy(&entry.averageTime, input.data(), sizeof entry.averageTime);
    std::memcpy(&entry.faultCount, input.data() + 4, sizeof entry.faultCount);
    const bool registered = input[6] & 1;
    const QByteArray before = input.sliced(EntrySize).first(std::min(input.size() - EntrySize, TableSize)).toByteArray();

    QByteArray table = before;
    const RegisterOutcome outcome = rankIntoTable(table, entry, registered);
    const QList<QByteArray> old = recordsOf(before);
    QList<QByteArray> expected = old;
    if (outcome == RegisterOutcome::Entered) {
        check(!registered);
        if (old.size() < MaxRecords) {
            expected.append(encodeRecord(entry));
        } else {
            // A full table gives up its worst entry, wherever it stood.
            QByteArray ranked = before;
            sortTable(ranked);
            expected = recordsOf(ranked);
            expected[MaxRecords - 1] = encodeRecord(entry);
        }
        check(table.size() == expected.size() * RecordSize);
    } else {
        check(table.size() == before.size());
        check(table.sliced(old.size() * RecordSize) == before.sliced(old.size() * RecordSize));
    }

    QList<QByteArray> after = recordsOf(table);
    for (qsizetype k = 1; k < after.size(); ++k) {
        const QByteArray &a = after[k - 1], &b = after[k];
        check(qFromLittleEndian<qint16>(a.constData() + 22) <= qFromLittleEndian<qint16>(b.constData() + 22));
    }
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    check(after == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    fuzzReading(input);
    fuzzRanking(input);
    return 0;
}
