#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

// The table of how every half verse is read aloud today (readings.txt, compiled in), as rows
// addressed by poem index (0..99, or -1 for the 序歌).
class PronunciationTable
{
public:
    static constexpr int FirstPoem = -1; // the 序歌
    static constexpr int RowCount = 101;

    struct Row
    {
        QString upper;          // as read, in hiragana, phrases separated by U+3000
        QString lower;          // the same for the lower verse
        QString lowerAsWritten; // in historical kana with voicing marks, phrased as `lower`
        QStringList upperExceptions; // words the rules do not read, "はら" or "まがふ=まがう"
        QStringList lowerExceptions;
    };

    // The table as the program ships it, read once. A fault in it is a programming error:
    // problems() says what it is, and the rows it spoiled read as empty.
    static const PronunciationTable &shipped();
    // Reads a table in the format readings.txt describes at its head.
    static PronunciationTable parse(const QByteArray &utf8);

    bool hasRow(int poem) const;
    // An empty row for a poem without one.
    const Row &row(int poem) const;
    const QStringList &problems() const { return m_problems; }

private:
    std::array<Row, RowCount> m_rows;
    std::array<bool, RowCount> m_present{};
    QStringList m_problems;
};
