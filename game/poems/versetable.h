#pragma once

#include <QChar>
#include <QString>

#include <array>

// The hundred poems of the anthology and their poets, addressed the way the game
// addresses them: a column, then the poem index (poem number - 1).
class VerseTable
{
public:
    static constexpr int PoemCount = 100;
    static constexpr int ColumnCount = 5;
    static constexpr int ShimoLength = 15;   // a card shows five rows of three characters
    static constexpr int KamiMaxLength = 21; // the reveal shows at most 21 characters
    static constexpr QChar PhraseSpace{0x3000}; // between the phrases of a verse

    enum Column {
        KamiKanji = 0,  // upper verse, kanji and kana, phrases separated by U+3000
        ShimoKanji = 1, // lower verse, kanji and kana, filled with U+3000 to 15 characters
        KamiKana = 2,   // upper verse as read, in hiragana
        ShimoKana = 3,  // lower verse as on the cards: hiragana without voicing marks
        Poet = 4,       // one mark character, then the poet's name
    };

    // Builds all 500 entries from the compiled-in rows; until then every entry is empty.
    void fill();
    bool isFilled() const { return m_filled; }

    // column 0..4, poemIndex 0..99; anything else is a programming error.
    const QString &at(int column, int poemIndex) const;

    // As a reader writes them: a verse without the spaces that fill it out, and a poet's name
    // without the mark that tells the board how to set it or the square the table closes the
    // names of the imperial family with.
    QString verse(int column, int poemIndex) const;
    QString poetName(int poemIndex) const;

private:
    std::array<std::array<QString, PoemCount>, ColumnCount> m_entries;
    bool m_filled = false;
};

// The rows exactly as compiled in (UTF-8), lower verses without their U+3000 filling.
const char *verseSourceText(int column, int poemIndex);
