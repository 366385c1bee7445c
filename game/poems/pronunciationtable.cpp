/*
 * Loads the compiled-in readings table once and parses it line by line into rows stored at index
 * poem + 1, so a file number of 0 to 100 addresses poem -1 (the 序歌) to 99. Each line is
 * tab-separated: number, upper reading, lower reading, lower verse as written, then up to two
 * space-separated exception lists. A line with any fault is skipped and reported in m_problems.
 * After parsing, every index still without a row is reported too, and row() hands out a shared
 * empty Row for it.
 */
#include "poems/pronunciationtable.h"

#include <QFile>

namespace {

constexpr QChar kReadingSpace(0x3000);

bool isHiraganaText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Accepts only hiragana U+3041..U+3096 and the long-vowel mark U+30FC.
        if (!((u >= 0x3041 && u <= 0x3096) || u == 0x30fc))
            return false;
    }
    // Empty text fails as well, so an empty phrase or an empty side of an exception is caught
    // here.
    return !text.isEmpty();
}

// Empty when `text` is `phrases` phrases of hiragana, one U+3000 between each two.
QString phrasingProblem(const QString &text, int phrases)
{
    const QStringList parts = text.split(kReadingSpace);
    if (parts.size() != phrases)
        return QStringLiteral("has %1 phrases, not %2").arg(parts.size()).arg(phrases);
    for (const QString &part : parts) {
        if (!isHiraganaText(part))
            return QStringLiteral("holds an empty phrase or something other than hiragana");
    }
    return {};
}

QString exceptionProblem(const QString &item)
{
    // "はら" gives one side and "まがふ=まがう" gives two; "a=" gives an empty second side, which is
    // rejected below.
    const QStringList sides = item.split(QLatin1Char('='));
    if (sides.size() > 2)
        return QStringLiteral("\"%1\" has more than one =").arg(item);
    for (const QString &side : sides) {
        if (!isHiraganaText(side))
            return QStringLiteral("\"%1\" is not a word in hiragana").arg(item);
    }
    return {};
}

} // namespace

const PronunciationTable &PronunciationTable::shipped()
{
    // The lambda runs only on the first call; later calls return the same table, problems
    // included.
    static const PronunciationTable table = [] {
        QFile file(QStringLiteral(":/poems/readings.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            PronunciationTable missing;
            missing.m_problems << QStringLiteral("the readings table is not among the program's resources");
            return missing;
        }
        return parse(file.readAll());
    }();
    return table;
}

PronunciationTable PronunciationTable::parse(const QByteArray &utf8)
{
    PronunciationTable table;
    const QStringList lines = QString::fromUtf8(utf8).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        // Strips the carriage return so files with CRLF line endings parse the same.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto complain = [&](const QString &what) {
            // n + 1 reports the line as counted from one, comment and blank lines included.
            table.m_problems << QStringLiteral("line %1: %2").arg(n + 1).arg(what);
        };
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 4 || fields.size() > 6) {
            complain(QStringLiteral("has %1 fields, not 4 to 6").arg(fields.size()));
            continue;
        }
        bool isNumber = false;
        const int number = fields.at(0).toInt(&isNumber);
        if (!isNumber || number < 0 || number >= RowCount) {
            complain(QStringLiteral("\"%1\" is not a poem number from 0 to 100").arg(fields.at(0)));
            continue;
        }
        // A duplicate keeps the first row and reports only the later one.
        if (table.m_present[number]) {
            complain(QStringLiteral("poem %1 has a row already").arg(number));
            continue;
        }
        Row row;
        row.upper = fields.at(1);
        row.lower = fields.at(2);
        row.lowerAsWritten = fields.at(3);
        if (fields.size() > 4)
            row.upperExceptions = fields.at(4).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() > 5)
            row.lowerExceptions = fields.at(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);

        QStringList faults;
        if (const QString p = phrasingProblem(row.upper, 3); !p.isEmpty())
            faults << QStringLiteral("the upper verse ") + p;
        if (const QString p = phrasingProblem(row.lower, 2); !p.isEmpty())
            faults << QStringLiteral("the lower verse ") + p;
        if (const QString p = phrasingProblem(row.lowerAsWritten, 2); !p.isEmpty())
            faults << QStringLiteral("the lower verse as written ") + p;
        for (const QString &item : row.upperExceptions + row.lowerExceptions) {
            if (const QString p = exceptionProblem(item); !p.isEmpty())
                faults << p;
        }
        // A faulty row is not stored, so its poem is also reported below as having no usable row.
        if (!faults.isEmpty()) {
            complain(QStringLiteral("poem %1: %2").arg(number).arg(faults.join(QStringLiteral("; "))));
            continue;
        }
        table.m_rows[number] = row;
        table.m_present[number] = true;
    }
    for (int number = 0; number < RowCount; ++number) {
        if (!table.m_present[number])
            table.m_problems << QStringLiteral("poem %1 has no usable row").arg(number);
    }
    return table;
}

bool PronunciationTable::hasRow(int poem) const
{
    const int number = poem - FirstPoem;
    return number >= 0 && number < RowCount && m_present[number];
}

const PronunciationTable::Row &PronunciationTable::row(int poem) const
{
    static const Row none;
    // Poem -1 reads m_rows[0] and poem 99 reads m_rows[100].
    return hasRow(poem) ? m_rows[poem - FirstPoem] : none;
}
