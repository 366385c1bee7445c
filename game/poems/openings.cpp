/*
 * Counts the leading characters two verses share, and from that the shortest opening of one poem's
 * verse that no other board poem matches.
 */
#include "openings.h"

#include <algorithm>

qsizetype sharedOpening(const QString &a, const QString &b)
{
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype n = 0;
    while (n < most && a.at(n) == b.at(n))
        ++n;
    return n;
}

int decidingLength(const VerseTable &verses, int column, int poemIndex, const QList<int> &boardPoems)
{
    const QString &verse = verses.at(column, poemIndex);
    qsizetype longestShared = 0;
    for (int other : boardPoems) {
        if (other != poemIndex)
            longestShared = std::max(longestShared, sharedOpening(verse, verses.at(column, other)));
    }
    // One past the longest shared opening, capped at the verse's length when another verse
    // contains it whole.
    return int(std::min(longestShared + 1, verse.size()));
}
