/*
 * Builds the random deal of a match and checks any deal before it is played. draw() shuffles all
 * the poems twice. From the first shuffle it takes 25 poems for the player's side and the next 25
 * for the opponent. The second whole shuffle becomes the reading order. arranged() hands the
 * chosen poems to Arrangement for their places. problem() walks the reading order and then the
 * cards, marking what it has seen in fixed arrays, and returns the first rule that is broken.
 */
#include "match/matchdeal.h"

#include "match/arrangement.h"
#include "platform/random.h"
#include "poems/versetable.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// All hundred poems in a random order: Fisher and Yates, one draw a place.
QList<int> shuffled(Random &random)
{
    QList<int> poems(VerseTable::PoemCount);
    std::iota(poems.begin(), poems.end(), 0);
    for (int i = VerseTable::PoemCount - 1; i > 0; --i) {
        // The draw is scaled by i + 1 to pick a place from 0 to i. For example, i = 99 with a draw
        // of 0.5 gives int(50.0) = 50. The clamp pulls a product that reaches i + 1 back to i.
        const int j = std::clamp(int(random.draw() * float(i + 1)), 0, i);
        std::swap(poems[i], poems[j]);
    }
    return poems;
}

} // namespace

MatchDeal MatchDeal::draw(Random &random, const KimarijiTable &kimariji, const HomePositions &home)
{
    const QList<int> field = shuffled(random);
    const QList<int> order = shuffled(random);
    // The reading order comes from its own shuffle, so which poems are read first does not depend
    // on which lie on the field. The 50 poems after field[49] have no card and are read as
    // karafuda.
    return arranged(field.mid(0, CardsPerSide), field.mid(CardsPerSide, CardsPerSide), order, kimariji, home);
}

MatchDeal MatchDeal::arranged(const QList<int> &ownPoems, const QList<int> &opponentPoems,
                              const QList<int> &readingOrder, const KimarijiTable &kimariji,
                              const HomePositions &home)
{
    MatchDeal deal;
    deal.readingOrder = readingOrder;
    deal.cards = Arrangement::laidOwn(ownPoems, kimariji, home) +
                 Arrangement::laid(opponentPoems, FieldPlace::Side::Opponent, kimariji);
    return deal;
}

QString MatchDeal::problem() const
{
    // The reading order must be fully marked before the cards are checked, because each card's
    // poem must already be in `read`.
    std::array<bool, VerseTable::PoemCount> read{};
    if (readingOrder.isEmpty())
        return QStringLiteral("no poem is read");
    for (const int poem : readingOrder) {
        if (poem < 0 || poem >= VerseTable::PoemCount)
            return QStringLiteral("poem index %1 is out of range").arg(poem);
        if (read[poem])
            return QStringLiteral("poem %1 is read twice").arg(poem + 1);
        read[poem] = true;
    }
    if (cards.isEmpty())
        return QStringLiteral("no card is on the field");
    std::array<bool, VerseTable::PoemCount> onField{};
    std::array<bool, FieldPlace::PlaceCount> used{};
    for (const FieldCard &card : cards) {
        if (card.poem < 0 || card.poem >= VerseTable::PoemCount)
            return QStringLiteral("a card has poem index %1").arg(card.poem);
        if (onField[card.poem])
            return QStringLiteral("poem %1 has two cards").arg(card.poem + 1);
        if (!read[card.poem])
            return QStringLiteral("poem %1 has a card but is never read").arg(card.poem + 1);
        // The place is checked here before index() addresses `used` below.
        if (!card.place.isValid() || int(card.place.row) < 0 || int(card.place.row) >= FieldPlace::RowCount ||
            (card.place.side != FieldPlace::Side::Own && card.place.side != FieldPlace::Side::Opponent))
            return QStringLiteral("poem %1's card lies outside the field").arg(card.poem + 1);
        if (used[card.place.index()])
            return QStringLiteral("two cards lie in one place (poem %1)").arg(card.poem + 1);
        onField[card.poem] = true;
        used[card.place.index()] = true;
    }
    return {};
}
