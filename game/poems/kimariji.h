#pragma once

#include "poems/versetable.h"

#include <QList>
#include <QString>

#include <array>
#include <bitset>

// The 決まり字 of the hundred poems: the shortest opening of each upper verse, as it is
// heard, that no other poem shares. A player who knows them takes a card at the first sound
// that can only be its poem.
class KimarijiTable
{
public:
    // The six-sound openings are the longest.
    static constexpr int LongestLength = 6;

    explicit KimarijiTable(const VerseTable &verses);

    // What players call the poems of a length: 一字決まり … 六字決まり・大山札.
    static QString lengthName(int length);

    // In the kana column's own spelling, without the spaces between phrases (poem 44's is
    // あふこ, although it is heard as おおこ).
    const QString &kimariji(int poemIndex) const { return m_kimariji.at(poemIndex); }
    // Its length in sounds: 1 to LongestLength.
    int length(int poemIndex) const { return int(m_kimariji.at(poemIndex).size()); }

    // The opening of a kana upper verse as it is heard, sound for sound in the spelling's
    // places: the spaces between phrases go, and the openings that sound alike though written
    // apart are written alike (an opening を as お, おほ as おお, あふ as おお).
    static QString heard(const QString &kanaVerse);
    // The whole upper verse of a poem so heard.
    const QString &heardVerse(int poemIndex) const { return m_heard.at(poemIndex); }

    // How many characters of the upper verse in `column` (KamiKana or KamiKanji), spaces
    // between phrases included, hold the 決まり字: the part of the strip to mark. A kanji
    // spans several sounds, so in mixed script it is the shortest opening that surely holds
    // every sound of the 決まり字, whichever way its kanji are read.
    int stripLength(int column, int poemIndex) const;

    // Poems by index, as a set: those already read in a match.
    using PoemSet = std::bitset<VerseTable::PoemCount>;

    // The 決まり字 of a poem once the poems in `read` have been read (決まり字の変化): the
    // shortest opening, as heard, that no other poem still to be read shares. Poems read
    // earlier, with a card on the field or not, no longer count; the poem itself may be in
    // `read` or not. With nothing read it is kimariji().
    QString kimariji(int poemIndex, const PoemSet &read) const;
    int length(int poemIndex, const PoemSet &read) const;

    // stripLength() for an opening of `sounds` sounds (1..): the characters of the upper verse
    // in `column` that surely hold them, spaces between phrases included.
    int stripLengthOfSounds(int column, int poemIndex, int sounds) const;

    // Poem indexes in the order players learn them: 決まり字 of one sound first, then two, ...,
    // each length in kana order as heard, so that the openings that sound alike (おほけ, あふこ)
    // stand together.
    QList<int> learningOrder() const;

    // The character at place `stripIndex` (1..) of a verse on the strip, as a player counts
    // them: the spaces between phrases are no characters. 0 for a place outside the verse.
    static int characterNumber(const QString &verse, int stripIndex);

private:
    std::array<QString, VerseTable::PoemCount> m_spelled; // the kana verse without its spaces
    std::array<QString, VerseTable::PoemCount> m_heard;
    // The sounds two poems' upper verses share at their start, as heard.
    std::array<std::array<qint8, VerseTable::PoemCount>, VerseTable::PoemCount> m_shared{};
    // By sound count - 1: the strip lengths of every opening.
    std::array<QList<int>, VerseTable::PoemCount> m_kanaStripBySounds;
    std::array<QList<int>, VerseTable::PoemCount> m_kanjiStripBySounds;
    std::array<QString, VerseTable::PoemCount> m_kimariji;
};
