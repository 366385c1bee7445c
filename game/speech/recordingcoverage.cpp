/*
 * Builds the one line that tells the player what a reader's recordings cover. Each recorded half
 * verse sets a bit in its poem's two-bit mask, and the masks sort the poems into whole, upper-only
 * and lower-only lists. poemsIn then writes each list: it takes index 0 out as 序歌, and
 * numberRanges turns the remaining numbers into runs.
 */
#include "speech/recordingcoverage.h"

#include "poems/versetable.h"

#include <QStringList>

#include <array>

namespace {

// The ranges named before 「など」: a pack with gaps everywhere is still one short line.
constexpr int NamedRanges = 4;

// Walks the ascending numbers one run at a time. For example, [1,2,3,5,7,8] gives "1〜3、5、7〜8番".
// With more than four runs, as in [1,3,5,7,9], the fifth run becomes 「など」 and the loop stops; that
// entry is then moved after 番, giving "1、3、5、7番など".
QString numberRanges(const QList<int> &numbers)
{
    QStringList ranges;
    for (qsizetype k = 0; k < numbers.size();) {
        qsizetype end = k;
        while (end + 1 < numbers.size() && numbers.at(end + 1) == numbers.at(end) + 1)
            ++end;
        // Checked before a run is added, so 「など」 appears only when a fifth run exists.
        if (ranges.size() == NamedRanges) {
            ranges << QStringLiteral("など");
            break;
        }
        ranges << (end == k ? QString::number(numbers.at(k))
                            : QStringLiteral("%1〜%2").arg(numbers.at(k)).arg(numbers.at(end)));
        k = end + 1;
    }
    const bool more = ranges.size() > NamedRanges;
    if (more)
        ranges.removeLast();
    return ranges.join(QStringLiteral("、")) + QStringLiteral("番") + (more ? QStringLiteral("など") : QString());
}

// The poems (序歌 first, as 0) whose given halves are recorded, in words.
QString poemsIn(const QList<int> &poems)
{
    QList<int> numbered;
    bool prelude = false;
    for (const int poem : poems) {
        if (poem == 0)
            prelude = true;
        else
            numbered << poem;
    }
    if (numbered.isEmpty())
        return prelude ? QStringLiteral("序歌") : QString();
    return (prelude ? QStringLiteral("序歌と") : QString()) + numberRanges(numbered);
}

} // namespace

QString recordingCoverage(const QList<HalfVerse> &present)
{
    constexpr int Poems = VerseTable::PoemCount + 1; // the 序歌 as 0
    std::array<int, Poems> halves{}; // bit 1: upper, bit 2: lower
    for (const HalfVerse &verse : present) {
        // The prelude becomes index 0 and any other poem shifts up by one. The bounds check then
        // drops any index outside the table.
        const int poem = verse.poem == HalfVerse::Prelude ? 0 : verse.poem + 1;
        if (poem >= 0 && poem < Poems)
            halves[poem] |= verse.upper ? 1 : 2;
    }
    QList<int> whole, upperOnly, lowerOnly;
    for (int poem = 0; poem < Poems; ++poem) {
        if (halves[poem] == 3)
            whole << poem;
        else if (halves[poem] == 1)
            upperOnly << poem;
        else if (halves[poem] == 2)
            lowerOnly << poem;
    }
    // Both halves of every poem are recorded, so the player is told nothing.
    if (whole.size() == Poems)
        return {};
    if (whole.isEmpty() && upperOnly.isEmpty() && lowerOnly.isEmpty())
        return QStringLiteral("録音が一つもありません。すべて合成音声で読みます");
    QStringList parts;
    if (!whole.isEmpty())
        parts << poemsIn(whole) + QStringLiteral("は録音");
    if (!upperOnly.isEmpty())
        parts << poemsIn(upperOnly) + QStringLiteral("は上の句だけ録音");
    if (!lowerOnly.isEmpty())
        parts << poemsIn(lowerOnly) + QStringLiteral("は下の句だけ録音");
    parts << QStringLiteral("ほかは合成音声");
    return parts.join(QStringLiteral("、"));
}
