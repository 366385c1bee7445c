#pragma once

#include "poems/versetable.h"

#include <QList>
#include <QString>

#include <array>

// The 決まり字 of the hundred poems: the shortest opening of each upper verse, as it is
// heard, that no other poem shares. A player who knows them takes a card at the first sound
// that can only be its poem.
class KimarijiTable
{
public:
    explicit KimarijiTable(const VerseTable &verses);

    // In the kana column's own spelling, without the spaces between phrases (poem 44's is
    // あふこ, although it is heard as おおこ).
    const QString &kimariji(int poemIndex) const { return m_kimariji.at(poemIndex); }
    // Its length in sounds: 1 to 6.
    int length(int poemIndex) const { return int(m_kimariji.at(poemIndex).size()); }

    // The opening of a kana upper verse as it is heard, sound for sound in the spelling's
    // places: the spaces between phrases go, and the openings that sound alike though written
    // apart are written alike (an opening を as お, おほ as おお, あふ as おお).
    static QString heard(const QString &kanaVerse);

    // How many characters of poem `poemIndex`'s upper verse, in column `column` of the table
    // (the script being revealed) and counting the spaces between phrases as the reveal
    // does, must be shown before the text can belong to only one of the poems on the board
    // (`boardPoems`, which may include the poem itself). The earliest moment a perfect player
    // could take the card.
    static int decidingLength(const VerseTable &verses, int column, int poemIndex, const QList<int> &boardPoems);

private:
    std::array<QString, VerseTable::PoemCount> m_kimariji;
};
