/*
 * Holds the table of practice kinds, each giving how a choice of it is named, its menu items, how
 * its poems come from the kimariji table or from the history, and whether a choice of it would ask
 * nothing, and reads and writes a PracticeChoice in QSettings. makeKinds builds the table once;
 * practiceKinds and practiceKind look things up in it, and PracticeChoice's name, menuItem, load
 * and save all go through practiceKind. Poems are stored as numbers from 1 as players count them
 * and become indexes from 0 on load.
 */
#include "training/practice/practicechoice.h"

#include "poems/kimariji.h"
#include "training/practice/practiceset.h"
#include "training/weakness.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// Each kind is stored under KindKey by its settingsName; the other keys keep every kind's details,
// whichever kind is chosen.
const QString KindKey = QStringLiteral("Training/Practice/Kind");
const QString LengthsKey = QStringLiteral("Training/Practice/Lengths");
const QString PoemsKey = QStringLiteral("Training/Practice/Poems");
const QString WeakestKey = QStringLiteral("Training/Practice/WeakestCount");
const QString TomofudaKey = QStringLiteral("Training/Practice/Tomofuda");

using Kind = PracticeChoice::Kind;
using Pick = PracticeItem::Pick;

// One item per length sets the lengths to that one length, so setLength3 gives {3}; the last item
// takes whatever list the lengths dialog picked.
QList<PracticeItem> lengthItems()
{
    QList<PracticeItem> items;
    for (int length = 1; length <= KimarijiTable::LongestLength; ++length) {
        items << PracticeItem{QStringLiteral("setLength%1").arg(length), Pick::Nothing,
                              [length](PracticeChoice &choice, const QList<int> &) { choice.lengths = {length}; }};
    }
    items << PracticeItem{QStringLiteral("setLengths"), Pick::Lengths,
                          [](PracticeChoice &choice, const QList<int> &picked) { choice.lengths = picked; }};
    return items;
}

// These three counts are the only ones load accepts.
QList<PracticeItem> weakestItems()
{
    QList<PracticeItem> items;
    for (int count : {10, 20, 30}) {
        items << PracticeItem{QStringLiteral("setWeakest%1").arg(count), Pick::Nothing,
                              [count](PracticeChoice &choice, const QList<int> &) { choice.weakestCount = count; }};
    }
    return items;
}

std::vector<PracticeKind> makeKinds()
{
    // Weakest and Unasked have no pool but a poolFromHistory, so their poems are read from the
    // history at a game's first deal; their asksNothing is always false, because emptiness is
    // known only once the history is read. All's pool is empty.
    std::vector<PracticeKind> kinds = {
        {Kind::All, "all", [](const PracticeChoice &) { return QStringLiteral("すべての札"); },
         {{QStringLiteral("setAll"), Pick::Nothing, [](PracticeChoice &, const QList<int> &) {}}},
         [](const PracticeChoice &) { return QStringLiteral("setAll"); },
         [](const PracticeChoice &, const KimarijiTable &) { return QList<int>(); }, nullptr, nullptr, nullptr,
         [](const PracticeChoice &) { return false; }},
        {Kind::Lengths, "lengths",
         [](const PracticeChoice &choice) {
             QStringList names;
             for (int length : choice.lengths)
                 names << KimarijiTable::lengthName(length);
             // Lengths {1, 2} are named as the name of length 1, then と, then the name of length
             // 2.
             return names.join(QStringLiteral("と"));
         },
         lengthItems(),
         [](const PracticeChoice &choice) {
             // A single length names its own item, matching lengthItems; any other count names the
             // combined item.
             return choice.lengths.size() == 1 ? QStringLiteral("setLength%1").arg(choice.lengths.first())
                                               : QStringLiteral("setLengths");
         },
         [](const PracticeChoice &choice, const KimarijiTable &kimariji) {
             return poemsOfLengths(kimariji, choice.lengths);
         },
         nullptr, nullptr, nullptr, [](const PracticeChoice &choice) { return choice.lengths.isEmpty(); }},
        {Kind::Numbers, "numbers",
         [](const PracticeChoice &choice) { return QStringLiteral("番号で指定（%1首）").arg(choice.poems.size()); },
         {{QStringLiteral("setNumbers"), Pick::Poems,
           [](PracticeChoice &choice, const QList<int> &picked) { choice.poems = picked; }}},
         [](const PracticeChoice &) { return QStringLiteral("setNumbers"); },
         [](const PracticeChoice &choice, const KimarijiTable &) { return choice.poems; }, nullptr, nullptr, nullptr,
         [](const PracticeChoice &choice) { return choice.poems.isEmpty(); }},
        {Kind::Weakest, "weakest",
         [](const PracticeChoice &choice) { return QStringLiteral("苦手な札 %1首").arg(choice.weakestCount); },
         weakestItems(),
         [](const PracticeChoice &choice) { return QStringLiteral("setWeakest%1").arg(choice.weakestCount); },
         nullptr,
         [](const PracticeChoice &choice, const HistorySummary &summary) {
             return Weakness::weakest(summary, choice.weakestCount);
         },
         "苦手な札", "まだ答えた札がないため、苦手な札を選べません。", [](const PracticeChoice &) { return false; }},
        {Kind::Unasked, "unasked", [](const PracticeChoice &) { return QStringLiteral("まだ出ていない札"); },
         {{QStringLiteral("setUnasked"), Pick::Nothing, [](PracticeChoice &, const QList<int> &) {}}},
         [](const PracticeChoice &) { return QStringLiteral("setUnasked"); }, nullptr,
         [](const PracticeChoice &, const HistorySummary &summary) { return Weakness::unasked(summary); },
         "まだ出ていない札", "百首すべてが一度は出題されています。まだ出ていない札はありません。",
         [](const PracticeChoice &) { return false; }},
    };
    return kinds;
}

// The whole numbers of a stored list within [low, high], ascending and distinct; anything
// else in it is dropped.
QList<int> numbersIn(const QVariant &stored, int low, int high)
{
    QList<int> numbers;
    const QStringList items = stored.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (ok && n >= low && n <= high && !numbers.contains(n))
            numbers << n;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString joined(const QList<int> &numbers)
{
    QStringList items;
    for (int n : numbers)
        items << QString::number(n);
    return items.join(QLatin1Char(','));
}

} // namespace

std::span<const PracticeKind> practiceKinds()
{
    // Built once on first call; the span points into this static table, so it stays valid for the
    // program's life.
    static const std::vector<PracticeKind> kinds = makeKinds();
    return kinds;
}

const PracticeKind &practiceKind(PracticeChoice::Kind kind)
{
    const std::span<const PracticeKind> kinds = practiceKinds();
    // A linear search over the table by kind.
    const auto found = std::find_if(kinds.begin(), kinds.end(), [kind](const PracticeKind &k) { return k.kind == kind; });
    Q_ASSERT(found != kinds.end());
    return *found;
}

QString PracticeChoice::name() const
{
    const QString text = practiceKind(kind).name(*this);
    return tomofuda ? text + QStringLiteral("・友札") : text;
}

QString PracticeChoice::menuItem() const
{
    return practiceKind(kind).itemInForce(*this);
}

PracticeChoice PracticeChoice::load()
{
    const QSettings settings;
    PracticeChoice choice;
    const QString kind = settings.value(KindKey).toString();
    // A missing or unknown stored name leaves the kind the choice was constructed with.
    for (const PracticeKind &stored : practiceKinds()) {
        if (kind == QLatin1String(stored.settingsName))
            choice.kind = stored.kind;
    }
    choice.lengths = numbersIn(settings.value(LengthsKey), 1, KimarijiTable::LongestLength);
    // Stored numbers 1 to 100 become indexes 0 to 99, so "1,100" gives {0, 99}.
    QList<int> numbers = numbersIn(settings.value(PoemsKey), 1, 100);
    for (int n : numbers)
        choice.poems << n - 1;
    const int weakest = settings.value(WeakestKey, 20).toInt();
    // Any other stored count, such as 25, becomes 20.
    choice.weakestCount = weakest == 10 || weakest == 30 ? weakest : 20;
    choice.tomofuda = settings.value(TomofudaKey, false).toBool();
    // A set that asks nothing is no set: back to the whole game.
    if (practiceKind(choice.kind).asksNothing(choice))
        choice.kind = Kind::All;
    return choice;
}

void PracticeChoice::save() const
{
    QSettings settings;
    // The kind is written by its settingsName, which is the name load matches against.
    settings.setValue(KindKey, QLatin1String(practiceKind(kind).settingsName));
    settings.setValue(LengthsKey, joined(lengths));
    QList<int> numbers;
    for (int p : poems)
        numbers << p + 1;
    // Poem numbers as players count them, so the settings file reads as the dialog did.
    settings.setValue(PoemsKey, joined(numbers));
    settings.setValue(WeakestKey, weakestCount);
    settings.setValue(TomofudaKey, tomofuda);
}
