/*
 * Works out each poem's 決まり字 by comparing the heard forms of all hundred kana upper verses with
 * each other, and, separately, how much of one verse must be revealed to tell it apart from the
 * poems on a board. Both rest on the length of the shared opening: the answer is one character
 * past the longest opening shared with any other poem.
 */
#include "kimariji.h"

#include <algorithm>

namespace {

// The ideographic space that separates the phrases.
constexpr QChar PhraseSpace(0x3000);

// Characters at the start that `a` and `b` share.
qsizetype sharedOpening(const QString &a, const QString &b)
{
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype n = 0;
    // Stops at the first difference or at the end of the shorter text.
    while (n < most && a.at(n) == b.at(n))
        ++n;
    return n;
}

} // namespace

QString KimarijiTable::heard(const QString &kanaVerse)
{
    QString sounds = kanaVerse;
    sounds.remove(PhraseSpace);
    if (sounds.startsWith(u'を'))
        sounds[0] = u'お';
    if (sounds.startsWith(u"おほ") || sounds.startsWith(u"あふ")) {
        sounds[0] = u'お';
        sounds[1] = u'お';
    }
    return sounds;
}

KimarijiTable::KimarijiTable(const VerseTable &verses)
{
    std::array<QString, VerseTable::PoemCount> heardVerses;
    for (int p = 0; p < VerseTable::PoemCount; ++p)
        heardVerses[p] = heard(verses.at(VerseTable::KamiKana, p));

    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        qsizetype longestShared = 0;
        for (int q = 0; q < VerseTable::PoemCount; ++q) {
            if (q != p)
                longestShared = std::max(longestShared, sharedOpening(heardVerses[p], heardVerses[q]));
        }
        // Heard and spelled openings have the same places, so the spelling is cut at the
        // same length.
        QString spelled = verses.at(VerseTable::KamiKana, p);
        spelled.remove(PhraseSpace);
        // A longest shared opening of 2 keeps the first 3 characters.
        m_kimariji[p] = spelled.left(longestShared + 1);
    }
}

int KimarijiTable::decidingLength(const VerseTable &verses, int column, int poemIndex, const QList<int> &boardPoems)
{
    const QString &verse = verses.at(column, poemIndex);
    qsizetype longestShared = 0;
    // Spaces are not removed here, so they count, as they do in the reveal.
    for (int other : boardPoems) {
        if (other != poemIndex)
            longestShared = std::max(longestShared, sharedOpening(verse, verses.at(column, other)));
    }
    // Capped at the verse's own length: a 5-character verse that another board verse opens with
    // gives 5, not 6.
    return int(std::min(longestShared + 1, verse.size()));
}
