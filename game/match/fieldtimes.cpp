/*
 * Builds the time map's data for one match from its summary. Each reading of a card that is not
 * karafuda and lies at a valid place adds one line to that place's note. A taken card also adds
 * its time to the place's total, and each place's average is worked out only after every reading
 * is in. Region figures are copied from the summary rather than summed from the places.
 */
#include "match/fieldtimes.h"

#include "match/matchlook.h"
#include "match/matchsummary.h"
#include "poems/versetable.h"

namespace {

bool isPlace(const FieldPlace &place)
{
    return place.isValid() && place.index() >= 0 && place.index() < FieldPlace::PlaceCount;
}

QString poemLine(int poem, const VerseTable &verses)
{
    if (poem < 0 || poem >= VerseTable::PoemCount)
        return QStringLiteral("－");
    const QString number = QStringLiteral("%1番").arg(poem + 1);
    if (!verses.isFilled())
        return number;
    return number + QStringLiteral("　") + verses.verse(VerseTable::KamiKanji, poem);
}

QString kimarijiText(const QString &kimariji)
{
    return kimariji.isEmpty() ? QStringLiteral("決まり字「－」") : QStringLiteral("決まり字「%1」").arg(kimariji);
}

} // namespace

FieldTimes FieldTimes::of(const MatchSummary &summary, const VerseTable &verses)
{
    FieldTimes times;
    std::array<qint64, FieldPlace::PlaceCount> totals{};
    for (const ReadPoemReport &reading : summary.readings()) {
        // Karafuda readings and readings without a valid place are left out entirely: neither
        // their time nor their note reaches the map.
        if (reading.karafuda || !isPlace(reading.place))
            continue;
        const int index = reading.place.index();
        QString note = poemLine(reading.poem, verses) + u'\n' + kimarijiText(reading.kimariji) + QStringLiteral("　");
        if (reading.taken) {
            // Only taken cards count toward the average; an untaken one adds just its note.
            totals[index] += reading.takeMs();
            ++times.places[index].count;
            note += QStringLiteral("札が決まってから ") + MatchLook::secondsText(reading.takeMs());
        } else {
            note += QStringLiteral("取れず");
        }
        QString &notes = times.notes[index];
        // Several readings at one place stack as lines of one note, with a newline between lines
        // and none before the first.
        notes += (notes.isEmpty() ? QString() : QStringLiteral("\n")) + note;
    }
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        Average &place = times.places[index];
        // Integer division truncates: takes of 1200 and 1301 ms total 2501 and average to 1250 ms.
        // A place with no take keeps ms 0 and count 0, which averageMs() turns into no value.
        if (place.count > 0)
            place.ms = totals[index] / place.count;
    }
    for (int index = 0; index < FieldRegion::Count; ++index) {
        const MatchSummary::RegionTime &region = summary.region(FieldRegion::fromIndex(index));
        // A region without an average stores 0 together with its taken count.
        times.regions[index] = {region.averageMs().value_or(0), region.taken};
    }
    return times;
}
