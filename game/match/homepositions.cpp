/*
 * Keeps each poem's home slot on the own side as a FieldPlace index, or -1 for none. It reads and
 * writes all of them as one space-separated string in the match settings group. load returns
 * default positions when the key is absent, and marks the result damaged, keeping none of the
 * entries, when the value is not a string or any entry fails. remember overlays the current own
 * cards, and save writes back every poem that has a place.
 */
#include "match/homepositions.h"

#include "match/matchchoice.h"

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace {

// Entries "poem-row-slot" apart by spaces, poem numbers as players count them (1..100), rows
// 0 上段 1 中段 2 下段, slots 0..14 from the left: no commas, which the settings file would
// take for a list.
const QString PlacesKey = QStringLiteral("HomePositions");

} // namespace

std::array<int, 100> HomePositions::filledWithNone()
{
    std::array<int, 100> places;
    // -1 marks a poem with no home place.
    places.fill(-1);
    return places;
}

HomePositions::Loaded HomePositions::load(QSettings &settings)
{
    Loaded loaded;
    settings.beginGroup(MatchChoice::SettingsGroup);
    const bool present = settings.contains(PlacesKey);
    const QVariant value = settings.value(PlacesKey);
    settings.endGroup();
    if (!present)
        return loaded;

    // For example, "12-2-7" gives poem index 11, row 2 (下段) and slot 7. A row cannot be negative,
    // since it is a single digit.
    static const QRegularExpression Entry(QStringLiteral("^(\\d{1,3})-(\\d)-(\\d{1,2})$"));
    HomePositions read;
    bool damaged = value.typeId() != QMetaType::QString;
    const QStringList entries = value.toString().split(u' ', Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        // The first bad entry stops the parse.
        if (damaged)
            break;
        const QRegularExpressionMatch match = Entry.match(entry);
        const int poem = match.hasMatch() ? match.captured(1).toInt() - 1 : -1;
        const int row = match.hasMatch() ? match.captured(2).toInt() : -1;
        const int slot = match.hasMatch() ? match.captured(3).toInt() : -1;
        // Poem 0 becomes −1 and is rejected, and a poem listed twice also marks the whole value
        // damaged.
        damaged = poem < 0 || poem >= 100 || row >= FieldPlace::RowCount || slot < 0 || slot >= FieldPlace::SlotCount ||
                  read.m_places.at(poem) >= 0;
        if (!damaged)
            read.m_places[poem] = FieldPlace{FieldPlace::Side::Own, FieldPlace::Row(row), slot}.index();
    }
    if (damaged)
        loaded.damaged = true;
    else
        loaded.positions = read;
    return loaded;
}

void HomePositions::save(QSettings &settings) const
{
    QStringList entries;
    for (int poem = 0; poem < 100; ++poem) {
        if (const std::optional<FieldPlace> place = placeOf(poem))
            entries << QStringLiteral("%1-%2-%3").arg(poem + 1).arg(int(place->row)).arg(place->slot);
    }
    settings.beginGroup(MatchChoice::SettingsGroup);
    settings.setValue(PlacesKey, entries.join(u' '));
    settings.endGroup();
}

void HomePositions::remember(const QList<FieldCard> &ownCards)
{
    for (const FieldCard &card : ownCards) {
        // Cards with an out-of-range poem, on 敵陣, or in an invalid place are skipped. A card that
        // is kept replaces that poem's earlier place.
        if (card.poem >= 0 && card.poem < 100 && card.place.side == FieldPlace::Side::Own && card.place.isValid())
            m_places[card.poem] = card.place.index();
    }
}

std::optional<FieldPlace> HomePositions::placeOf(int poem) const
{
    if (poem < 0 || poem >= 100 || m_places.at(poem) < 0)
        return std::nullopt;
    return FieldPlace::fromIndex(m_places.at(poem));
}

bool HomePositions::isEmpty() const
{
    // True when no poem has a place, as right after filledWithNone.
    return std::all_of(m_places.begin(), m_places.end(), [](int place) { return place < 0; });
}
