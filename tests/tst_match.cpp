/*
 * Exercises the karuta match core: the 決まり字 table, even verse timing, field geometry, dealing, the
 * Match state machine, reading aloud in step with a voice, saved home positions and start choices,
 * and the end-of-match summary. Most tests build a Rig, which wraps a Match around a fake clock,
 * scripted random source, recording field view and recording listener. The Rig then steps the
 * clock straight to each next due time, so every scheduled step runs at an exact, repeatable
 * moment. Assertions read back what the fakes recorded. Settings tests write an INI file into a
 * temporary directory and load it again.
 */
#include "testsupport.h"
#include "fakes/fakeclock.h"
#include "fakes/fakereader.h"
#include "fakes/fakefieldview.h"
#include "fakes/scriptedrandom.h"
#include "matchplayer.h"

#include "match/arrangement.h"
#include "match/fieldlayout.h"
#include "match/homepositions.h"
#include "match/match.h"

#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using Side = FieldPlace::Side;
using Row = FieldPlace::Row;
using Fault = ReadPoemReport::Fault;

// Poem indexes (number - 1) of the openings the tests lean on.
constexpr int Asaborake31 = 30; // あさぼらけあ
constexpr int Asajifu39 = 38;   // あさぢふの
// Poem 64 shares its opening sounds with 31 and 39, so its 決まり字 shrinks as those are read: six
// sounds with neither read, three once 31 is read, two once both are, as the data rows below
// expect.
constexpr int Asaborake64 = 63; // あさぼらけう

// At ×1: the 序歌 (6 + 3 + 1, then twice 5 + 3 + 1) before the first 上の句.
constexpr qint64 PreludeMs = 28000;

// Builds a place from side, row and slot so that deal tables read in that order.
FieldPlace at(Side side, Row row, int slot)
{
    return FieldPlace{side, row, slot};
}

// `first` read first in that order, then every other poem by number.
QList<int> orderStartingWith(const QList<int> &first)
{
    // The poems in `first` keep their given order, and only the appended rest is checked against
    // them. A duplicate in `first` therefore stays twice. With {0, 50, 2, 1, 3} the result is 0,
    // 50, 2, 1, 3, 4 … 49, 51 … 99: 100 entries.
    QList<int> order = first;
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        if (!first.contains(p))
            order << p;
    }
    return order;
}

// The cards are taken as given, with no check that each is read. The reading order holds all 100
// poems whenever `first` has no duplicates, whichever cards are dealt.
MatchDeal dealOf(const QList<FieldCard> &cards, const QList<int> &first)
{
    MatchDeal deal;
    deal.cards = cards;
    deal.readingOrder = orderStartingWith(first);
    return deal;
}

// A memorize time of zero lets the reading begin without a 暗記 wait. 送り札 is off unless asked for,
// although a fresh MatchChoice has it on (see startChoicesAreKept).
MatchChoice quickChoice(bool sendCards = false)
{
    MatchChoice choice;
    choice.memorizeSeconds = 0;
    choice.sendCards = sendCards;
    return choice;
}

// Keeps every report in arrival order. The tests index it by reading number − 1, relying on one
// report per finished reading.
class RecordingListener final : public ReadPoemListener
{
public:
    void poemRead(const ReadPoemReport &report) override { reports << report; }
    QList<ReadPoemReport> reports;
};

// A match on the fake clock with every outside part recorded.
struct Rig
{
    FakeClock clock;
    ScriptedRandom random;
    FakeFieldView view;
    RecordingListener listener;
    // Declared last so that the clock, random source and view it takes are built before it and
    // destroyed after it.
    Match match{filledVerses(), filledKimariji(), view, clock, random};

    // The listener is set before any start, so the first reading's report is never lost.
    Rig() { match.setReadPoemListener(&listener); }

    // Runs the match's steps one at a time until `done`; false if it never comes.
    bool runUntil(const std::function<bool()> &done)
    {
        // The step cap keeps a match that schedules without end from hanging the run. Each step
        // jumps the clock to the earliest pending due time, which runs that step.
        for (int steps = 0; steps < 100000 && !done(); ++steps) {
            const qint64 next = clock.nextDueMs();
            // A negative due time means nothing is scheduled, so `done` can never arrive.
            if (next < 0)
                return false;
            // A step already due, for instance under a late clock, advances by zero and runs now
            // instead of moving the clock backwards.
            clock.advance(std::max<qint64>(next - clock.monotonicMs(), 0));
        }
        // Checked once more so that a condition first met on the last allowed step still counts.
        return done();
    }
    // To the first moment of the `number`-th 上の句.
    bool toUpper(int number)
    {
        // Stops at the first moment the `number`-th reading (counted from 1) has its 上の句 open for
        // taking. The timing tests measure from exactly this instant.
        return runUntil([this, number] { return match.readingNumber() == number && match.isTakingOpen(); });
    }
    bool toReadingsOver(int count)
    {
        // readings() grows by one each time a reading finishes, so `count` finished readings means
        // the report for reading `count` exists.
        return runUntil([this, count] { return match.readings().size() >= count; });
    }
    int ownCardCount() const { return int(match.ownCards().size()); }
};

// Four cards, two a side, and an order with a 空札 second:
// reading 1: poem 0 (自陣), 2: poem 50 (空札), 3: poem 2 (敵陣), 4: poem 1 (自陣), 5: poem 3 (敵陣).
MatchDeal fourCardDeal()
{
    // Every card lies in a 下段, slots 0 and 1 on each side. After the five listed readings come
    // poems 4–49 and 51–99, all of them 空札 here.
    return dealOf({{0, at(Side::Own, Row::Lower, 0)},
                   {1, at(Side::Own, Row::Lower, 1)},
                   {2, at(Side::Opponent, Row::Lower, 0)},
                   {3, at(Side::Opponent, Row::Lower, 1)}},
                  {0, 50, 2, 1, 3});
}

} // namespace

class TestMatch : public QObject
{
    Q_OBJECT

private slots:
    // Qt's test mode sends standard paths to test locations, so no user settings are read or
    // written.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The 決まり字 as poems are read.
    void kimarijiOnceSomePoemsAreRead_data()
    {
        // Rows give poems by number; the test subtracts one to get the table's index.
        QTest::addColumn<int>("poem");        // number, 1..100
        QTest::addColumn<QList<int>>("read"); // numbers
        QTest::addColumn<QString>("kimariji");

        QTest::newRow("64 with nothing read") << 64 << QList<int>{} << QStringLiteral("あさぼらけう");
        QTest::newRow("64 once 31 is read") << 64 << QList<int>{31} << QStringLiteral("あさぼ");
        QTest::newRow("64 once 31 and 39 are read") << 64 << QList<int>{31, 39} << QStringLiteral("あさ");
        QTest::newRow("64 itself read changes nothing") << 64 << QList<int>{64} << QStringLiteral("あさぼらけう");
        QTest::newRow("31 once 64 is read") << 31 << QList<int>{64} << QStringLiteral("あさぼ");
        // Heard alike: あふ is おお, so 44 shares it with 60 and 95 until they are read.
        QTest::newRow("44 once 60 and 95 are read") << 44 << QList<int>{60, 95} << QStringLiteral("あふ");
        QTest::newRow("15 once 50 is read") << 15 << QList<int>{50} << QStringLiteral("きみ");
        QTest::newRow("a 一字決まり stays") << 87 << QList<int>{1, 2, 3} << QStringLiteral("む");
        // Every number but 64 is read. No unread poem then shares even its first sound, so one
        // sound is enough.
        QTest::newRow("the last poem not read") << 64 << [] {
            QList<int> all(100);
            std::iota(all.begin(), all.end(), 1);
            all.removeOne(64);
            return all;
        }() << QStringLiteral("あ");
    }

    void kimarijiOnceSomePoemsAreRead()
    {
        QFETCH(int, poem);
        QFETCH(QList<int>, read);
        QFETCH(QString, kimariji);
        // Bit `number − 1` set means that poem has been read.
        KimarijiTable::PoemSet set;
        for (int number : read)
            set.set(std::size_t(number - 1));
        // For these rows the spelled 決まり字 has one character per sound, so its length in sounds
        // equals its character count.
        QCOMPARE(filledKimariji().kimariji(poem - 1, set), kimariji);
        QCOMPARE(filledKimariji().length(poem - 1, set), int(kimariji.size()));
    }

    // The shortest opening, as heard, that no poem still to be read shares, found the slow way.
    void kimarijiAgreesWithABruteForceSearch()
    {
        const KimarijiTable &table = filledKimariji();
        const VerseTable &verses = filledVerses();
        // A fixed seed makes every run draw the same read sets.
        std::mt19937 generator(20240611);
        for (int round = 0; round < 60; ++round) {
            KimarijiTable::PoemSet read;
            // Rounds 0, 10, 20 … read nothing; rounds 9, 19 … read about nine in ten.
            const int density = round % 10; // from nothing read to nine in ten read
            for (int p = 0; p < VerseTable::PoemCount; ++p)
                read.set(std::size_t(p), int(generator() % 10) < density);
            for (int p = 0; p < VerseTable::PoemCount; ++p) {
                // Compares openings as heard, not as spelled, so two poems spelled differently but
                // heard alike count as sharing.
                const QString heard = KimarijiTable::heard(verses.at(VerseTable::KamiKana, p));
                // n grows from one sound while any other unread poem's heard opening starts with
                // the first n sounds of this one. It stops at the full heard length, so a fully
                // shared opening still ends. Whether p itself is read plays no part.
                int n = 1;
                const auto sharedBySomeone = [&](int length) {
                    for (int q = 0; q < VerseTable::PoemCount; ++q) {
                        if (q != p && !read.test(std::size_t(q)) &&
                            KimarijiTable::heard(verses.at(VerseTable::KamiKana, q)).startsWith(heard.left(length)))
                            return true;
                    }
                    return false;
                };
                while (n < heard.size() && sharedBySomeone(n))
                    ++n;
                // The expected answer is the first n characters of the kana spelling with phrase
                // spaces removed. The table must return spelled text, not the heard form.
                QString spelled = verses.at(VerseTable::KamiKana, p);
                spelled.remove(VerseTable::PhraseSpace);
                QVERIFY2(table.kimariji(p, read) == spelled.left(n),
                         qPrintable(QStringLiteral("poem %1, round %2: %3, not %4")
                                        .arg(p + 1)
                                        .arg(round)
                                        .arg(table.kimariji(p, read), spelled.left(n))));
            }
        }
    }

    // A strip length counts characters of the column's own text, phrase space included once it is
    // reached, and a kanji is covered whole by any of its sounds.
    void stripLengthOfAGivenSoundCount_data()
    {
        QTest::addColumn<int>("poem"); // number
        QTest::addColumn<int>("sounds");
        QTest::addColumn<QString>("kana");
        QTest::addColumn<QString>("kanji");

        QTest::newRow("64, two sounds") << 64 << 2 << QStringLiteral("あさ") << QStringLiteral("朝");
        QTest::newRow("64, three sounds") << 64 << 3 << QStringLiteral("あさぼ") << QStringLiteral("朝ぼ");
        // Six sounds of 64 run past the phrase space, so the strip is seven characters, the
        // full-width space among them.
        QTest::newRow("64, six sounds, past the space") << 64 << 6 << QStringLiteral("あさぼらけ　う")
                                                        << QStringLiteral("朝ぼらけ　宇");
        QTest::newRow("60, one sound of a three-sound kanji") << 60 << 1 << QStringLiteral("お") << QStringLiteral("大");
        // A sound count past the verse's end gives the whole verse, with no error.
        QTest::newRow("beyond the verse: all of it") << 87 << 99 << QStringLiteral("むらさめの　つゆもまだひぬ　まきのはに")
                                                     << QStringLiteral("村雨の　露もまだひぬ　まきの葉に");
    }

    void stripLengthOfAGivenSoundCount()
    {
        QFETCH(int, poem);
        QFETCH(int, sounds);
        QFETCH(QString, kana);
        QFETCH(QString, kanji);
        const VerseTable &verses = filledVerses();
        const KimarijiTable &table = filledKimariji();
        // stripLengthOfSounds returns how many characters of that column cover the given number of
        // sounds; left() cuts the verse to that many.
        QCOMPARE(verses.at(VerseTable::KamiKana, poem - 1).left(table.stripLengthOfSounds(VerseTable::KamiKana, poem - 1, sounds)),
                 kana);
        QCOMPARE(verses.at(VerseTable::KamiKanji, poem - 1).left(table.stripLengthOfSounds(VerseTable::KamiKanji, poem - 1, sounds)),
                 kanji);
    }

    void evenStepsPauseAtThePhraseSpaces()
    {
        // Each character, the phrase space included, gets one equal step, so the space becomes a
        // pause a full step long.
        EvenTiming even;
        // Four characters over 4000 ms: they start at 0, 1000, 2000 and 3000, the space taking the
        // third step.
        const HalfVerseTimes times = even.timing({0, true, QStringLiteral("あい　う")}, 4000);
        QCOMPARE(times.characterMs, (QList<qint64>{0, 1000, 2000, 3000}));
        QCOMPARE(times.lengthMs, 4000);

        const QString verse = filledVerses().at(VerseTable::KamiKana, 3); // 21 characters
        const HalfVerseTimes upper = even.timing({3, true, verse}, 6000);
        QCOMPARE(upper.characterMs.size(), verse.size());
        QCOMPARE(upper.characterMs.first(), 0);
        // For a real verse the times must start at zero, never go back, and end before the half
        // verse's length.
        QVERIFY(std::is_sorted(upper.characterMs.begin(), upper.characterMs.end()));
        QVERIFY(upper.characterMs.last() < 6000);
    }

    void fieldGeometryIsTheRealField()
    {
        // The field in centimetres: 87 wide, and 2 × (three 7.3 cm rows + two 1 cm gaps) + a 3 cm
        // middle = 50.8 tall.
        QCOMPARE(FieldLayout::fieldSize(), QSizeF(87.0, 2 * (3 * 7.3 + 2 * 1.0) + 3.0));
        QList<QRectF> cards;
        // For every place index: it round-trips through FieldPlace, its card is 5.2 × 7.3 and
        // inside the field, the card's centre maps back to the place, and it overlaps no earlier
        // card.
        for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
            const FieldPlace place = FieldPlace::fromIndex(index);
            QCOMPARE(place.index(), index);
            const QRectF card = FieldLayout::cardRect(place);
            QCOMPARE(card.size(), QSizeF(5.2, 7.3));
            QVERIFY(QRectF(QPointF(0, 0), FieldLayout::fieldSize()).contains(card));
            QCOMPARE(FieldLayout::placeAt(card.center()), std::optional<FieldPlace>(place));
            for (const QRectF &other : cards)
                QVERIFY(!other.intersects(card));
            cards << card;
        }
        // The two 上段 face each other across 3 cm; a row's cards 1 cm from the next row.
        const QRectF ownUpper = FieldLayout::cardRect(at(Side::Own, Row::Upper, 0));
        const QRectF opponentUpper = FieldLayout::cardRect(at(Side::Opponent, Row::Upper, 0));
        QCOMPARE(ownUpper.top() - opponentUpper.bottom(), 3.0);
        QCOMPARE(FieldLayout::cardRect(at(Side::Own, Row::Middle, 0)).top() - ownUpper.bottom(), 1.0);
        // A point 1.5 cm into the 3 cm middle gap belongs to no place.
        QVERIFY(!FieldLayout::placeAt(QPointF(10, ownUpper.top() - 1.5)));
        // Slot 6 is in the left half and slot 7 in the right, as the region tests rely on.
        QCOMPARE(at(Side::Own, Row::Lower, 6).half(), FieldPlace::Half::Left);
        QCOMPARE(at(Side::Own, Row::Lower, 7).half(), FieldPlace::Half::Right);
    }

    void aDrawnDealLaysTwentyFiveCardsASideInGroups()
    {
        ScriptedRandom random;
        const KimarijiTable &kimariji = filledKimariji();
        // An empty problem string means the deal can be played.
        const MatchDeal deal = MatchDeal::draw(random, kimariji, HomePositions());
        QCOMPARE(deal.problem(), QString());
        QCOMPARE(deal.readingOrder.size(), 100);
        QCOMPARE(deal.cards.size(), 50);
        // Pins the number of random draws a deal makes at 198, so adding or dropping a draw shows
        // up here.
        QCOMPARE(random.drawCount, 2 * 99);
        for (const Side side : {Side::Own, Side::Opponent}) {
            // Counts are indexed by the row's enum value. Each side must hold 6, 8 and 11 cards in
            // that order: 25 a side.
            std::array<int, FieldPlace::RowCount> perRow{};
            int shortest = 99;
            int shortestSlot = -1;
            for (const FieldCard &card : deal.cards) {
                if (card.place.side != side)
                    continue;
                ++perRow[int(card.place.row)];
                // The strict comparison keeps the first of equally short 決まり字. The slot is −1 when
                // that card is not in the 下段, which then fails the check.
                if (kimariji.length(card.poem) < shortest) {
                    shortest = kimariji.length(card.poem);
                    shortestSlot = card.place.row == Row::Lower ? card.place.slot : -1;
                }
            }
            QCOMPARE(perRow, (std::array<int, 3>{6, 8, 11}));
            // The shortest 決まり字 of the side lies at an outer end of its 下段.
            QVERIFY2(shortestSlot == 0 || shortestSlot == FieldPlace::SlotCount - 1, qPrintable(QString::number(shortestSlot)));
        }
        // A row's cards stand in two groups packed from its ends: no gap inside a group.
        for (const FieldCard &card : deal.cards) {
            const int slot = card.place.slot;
            if (slot == 0 || slot == FieldPlace::SlotCount - 1)
                continue;
            const int outward = slot < FieldPlace::SlotCount / 2 ? slot - 1 : slot + 1;
            QVERIFY(std::any_of(deal.cards.begin(), deal.cards.end(), [&](const FieldCard &other) {
                return other.place == FieldPlace{card.place.side, card.place.row, outward};
            }));
        }
    }

    void aDealThatCannotBePlayedStartsNothing_data()
    {
        QTest::addColumn<MatchDeal>("deal");
        const MatchDeal good = fourCardDeal();
        // Index 5 holds poem 4 in this order. Writing 0 there makes poem 0 read twice and poem 4
        // never read.
        MatchDeal readTwice = good;
        readTwice.readingOrder[5] = 0;
        MatchDeal neverRead = good;
        // Only three readings, so card 3 is never read.
        neverRead.readingOrder = {0, 1, 2};
        MatchDeal onePlace = good;
        // Card 1 is moved onto card 0's place.
        onePlace.cards[1].place = onePlace.cards[0].place;
        MatchDeal offTheField = good;
        // One past the last slot.
        offTheField.cards[0].place.slot = FieldPlace::SlotCount;
        MatchDeal badPoem = good;
        // Poem indexes run 0–99, so 100 is one past the end.
        badPoem.readingOrder[0] = 100;
        QTest::newRow("a poem read twice") << readTwice;
        QTest::newRow("a card never read") << neverRead;
        QTest::newRow("two cards in one place") << onePlace;
        QTest::newRow("a card off the field") << offTheField;
        QTest::newRow("a poem out of range") << badPoem;
        // No cards at all, even though the order still holds 100 poems.
        QTest::newRow("no card") << dealOf({}, {});
    }

    void aDealThatCannotBePlayedStartsNothing()
    {
        QFETCH(MatchDeal, deal);
        QVERIFY(!deal.problem().isEmpty());
        Rig rig;
        // A refused start must show no field and leave nothing scheduled on the clock.
        QVERIFY(!rig.match.start(deal, quickChoice()));
        QVERIFY(!rig.match.isRunning());
        QCOMPARE(rig.view.fieldShown, 0);
        QCOMPARE(rig.clock.pendingCount(), 0);
    }

    // The 序歌, then 5-3-1-6 for each poem, the 3 s after a 空札, the settle beat after a take.
    void theReadingKeepsItsTimes_data()
    {
        // Speed is in percent, and durations scale by 100 / percent.
        QTest::addColumn<int>("speedPercent");
        QTest::newRow("×1") << 100;
        QTest::newRow("×2") << 200;
        QTest::newRow("×0.5") << 50;
    }

    void theReadingKeepsItsTimes()
    {
        QFETCH(int, speedPercent);
        // At ×2, 10000 ms becomes 5000; at ×0.5 it becomes 20000. Integer division is exact for
        // these values.
        const auto scaled = [speedPercent](qint64 ms) { return ms * 100 / speedPercent; };
        Rig rig;
        struct Start
        {
            qint64 ms;
            int poem;
            bool upper;
        };
        QList<Start> starts;
        const qint64 t0 = rig.clock.monotonicMs();
        // A strip with exactly one character shown marks the first moment of a new half verse,
        // giving each half verse's start time.
        rig.view.onStrip = [&](const FieldView::Strip &strip) {
            if (strip.shown == 1)
                starts << Start{rig.clock.monotonicMs() - t0, strip.poem, strip.upper};
        };
        MatchChoice choice = quickChoice();
        choice.speedPercent = speedPercent;
        // Reading 1 is a 空札 (poem 50), reading 2 the card of poem 64, taken 2 s into its verse.
        QVERIFY(rig.match.start(dealOf({{Asaborake64, at(Side::Own, Row::Lower, 0)}}, {50, Asaborake64}), choice));
        QVERIFY(rig.toUpper(2));
        rig.clock.advance(scaled(2000));
        rig.match.cardClicked(Asaborake64);
        QVERIFY(rig.runUntil([&] { return rig.view.ended > 0; }));

        // The 序歌's upper verse at 0, its lower at 6+3+1 s, its lower again 5+3+1 s later, and the
        // 空札's upper at 28 s. The 空札's lower comes 6 s of verse plus 3 s later. The next upper
        // follows after 5+3+1 s more, at 28+18 s, all scaled.
        const QList<std::tuple<qint64, int, bool>> expected{
            {0, -1, true},                                       // 序歌 上の句
            {scaled(10000), -1, false},                          // its 下の句
            {scaled(19000), -1, false},                          // again, leading in
            {scaled(PreludeMs), 50, true},                       // the 空札
            {scaled(PreludeMs + 9000), 50, false},               // 3 s after its verse: its 下の句
            {scaled(PreludeMs + 18000), Asaborake64, true},      // 5-3-1, then the next 上の句
        };
        QCOMPARE(starts.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(starts.at(i).ms, std::get<0>(expected.at(i)));
            QCOMPARE(starts.at(i).poem, std::get<1>(expected.at(i)));
            QCOMPARE(starts.at(i).upper, std::get<2>(expected.at(i)));
        }
        // The field empty, the match ends after the settle beat without another 下の句.
        QCOMPARE(rig.match.summary().wholeMs(), scaled(PreludeMs + 18000 + 2000 + 1000));
        // At the end the strip shows its whole text.
        QCOMPARE(rig.view.strip.shown, int(rig.view.strip.text.size()));
    }

    // Every step is scheduled from the due time of the one before, so a late machine makes each
    // step late by its own lateness, never by the sum of all before it.
    void aLateClockDoesNotDrift()
    {
        Rig rig;
        // Every scheduled step now fires 7 ms after its due time.
        rig.clock.setLateness(7);
        const qint64 t0 = rig.clock.monotonicMs();
        QVERIFY(rig.match.start(dealOf({{5, at(Side::Own, Row::Lower, 0)}}, {50, 60, 5}), quickChoice()));
        QVERIFY(rig.toUpper(3));
        // Prelude plus two 空札 readings of 18 s each reach the third upper verse. The clock is just
        // 7 ms past that, not 7 ms per step before it.
        QCOMPARE(rig.clock.monotonicMs(), t0 + PreludeMs + 2 * 18000 + 7);
        // The reading records the due time, not the late moment the step actually ran.
        QCOMPARE(rig.match.currentReading().upperStartMs, t0 + PreludeMs + 2 * 18000);
    }

    void theStripShowsTheChosenScripts_data()
    {
        QTest::addColumn<int>("kamiColumn");
        QTest::addColumn<QString>("prelude");
        QTest::addColumn<int>("shimoColumn");
        // The rows fix the chosen upper column, the 序歌 upper text in it, and the lower column and
        // text that must follow for poem 51, index 50.
        QTest::addColumn<QString>("lower"); // poem 51's
        // In kana the lower verse is the card's, with the voicing marks the reader gives it.
        QTest::newRow("かな") << int(VerseTable::KamiKana) << QStringLiteral("なにはづに　さくやこのはな　ふゆごもり")
                             << int(VerseTable::ShimoKana) << QStringLiteral("さしもしらじなもゆるおもひを");
        QTest::newRow("漢字") << int(VerseTable::KamiKanji) << QStringLiteral("難波津に　咲くやこの花　冬ごもり")
                              << int(VerseTable::ShimoKanji) << QStringLiteral("さしも知らじな燃ゆる思ひを");
    }

    void theStripShowsTheChosenScripts()
    {
        QFETCH(int, kamiColumn);
        QFETCH(QString, prelude);
        QFETCH(int, shimoColumn);
        QFETCH(QString, lower);
        Rig rig;
        QList<FieldView::Strip> verses;
        rig.view.onStrip = [&](const FieldView::Strip &strip) {
            if (strip.shown == 1)
                verses << strip;
        };
        MatchChoice choice = quickChoice();
        choice.kamiColumn = kamiColumn;
        QVERIFY(rig.match.start(dealOf({{5, at(Side::Own, Row::Lower, 0)}}, {50, 5}), choice));
        QVERIFY(rig.toUpper(2));
        // Six half-verse starts: three for the 序歌, the 空札's upper and lower, then poem 5's upper.
        QCOMPARE(verses.size(), 6);
        QCOMPARE(verses.at(0).text, prelude);
        QCOMPARE(verses.at(3).text, filledVerses().verse(kamiColumn, 50));
        QCOMPARE(verses.at(4).text, lower);
        // The lower column follows the upper choice: kana gives ShimoKana and kanji gives
        // ShimoKanji.
        QCOMPARE(rig.match.currentReading().shimoColumn, shimoColumn);
    }

    void aClickDuringAReading_data()
    {
        // Rows name a reading of fourCardDeal, a moment in it, a clicked poem, whether it is
        // taken, and the お手つき expected.
        QTest::addColumn<int>("reading"); // see fourCardDeal()
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("fault");

        QTest::newRow("the read card") << 1 << "upper" << 0 << true << int(Fault::None);
        QTest::newRow("the read card in 敵陣") << 3 << "upper" << 2 << true << int(Fault::None);
        // "late" is 8500 ms into the reading: past the 6 s verse and within the 3 s after it,
        // where the card can still be taken.
        QTest::newRow("the read card, in the 3 s after its verse") << 1 << "late" << 0 << true << int(Fault::None);
        QTest::newRow("another card of the read card's side") << 1 << "upper" << 1 << false << int(Fault::None);
        QTest::newRow("a card of the other side") << 1 << "upper" << 2 << false << int(Fault::WrongSide);
        QTest::newRow("any card during a 空札") << 2 << "upper" << 0 << false << int(Fault::Karafuda);
        QTest::newRow("a card of the other side during a 空札") << 2 << "upper" << 2 << false << int(Fault::Karafuda);
        // Reading 2 is a 空札. Clicking before its upper verse opens is neither a take nor a fault.
        QTest::newRow("before the 上の句 begins") << 2 << "leadIn" << 2 << false << int(Fault::None);
        // In reading 4 poem 1 of 自陣 is read. Poem 0 still lies there, unread since reading 1, so
        // touching it is the same side and no fault.
        QTest::newRow("a passed card of the read card's side") << 4 << "upper" << 0 << false << int(Fault::None);
        // In reading 3 poem 2 of 敵陣 is read, so touching the dead poem 0 in 自陣 is the wrong side.
        QTest::newRow("a passed card of the other side") << 3 << "upper" << 0 << false << int(Fault::WrongSide);
    }

    void aClickDuringAReading()
    {
        QFETCH(int, reading);
        QFETCH(QString, when);
        QFETCH(int, clicked);
        QFETCH(bool, taken);
        QFETCH(int, fault);
        Rig rig;
        QVERIFY(rig.match.start(fourCardDeal(), quickChoice()));
        // "leadIn" waits for the previous reading to finish, then 2 s, which is still before the
        // next upper verse opens.
        if (when == QLatin1String("leadIn")) {
            QVERIFY(rig.toReadingsOver(reading - 1));
            rig.clock.advance(2000);
        } else {
            QVERIFY(rig.toUpper(reading));
            // 500 ms after the upper verse opens, or 6000 + 2500 for "late".
            rig.clock.advance(when == QLatin1String("late") ? 6000 + 2500 : 500);
        }
        rig.match.cardClicked(clicked);

        QCOMPARE(rig.view.removed.contains(clicked), taken);
        QCOMPARE(rig.match.placeOf(clicked).has_value(), !taken);
        // An お手つき is shown once on the field, and a clean click shows nothing.
        QCOMPARE(rig.view.faults.size(), fault == int(Fault::None) ? 0 : 1);
        QVERIFY(rig.toReadingsOver(reading));
        // The report for reading n sits at index n − 1.
        const ReadPoemReport &report = rig.listener.reports.at(reading - 1);
        QCOMPARE(report.taken, taken);
        QCOMPARE(int(report.fault), fault);
        QCOMPARE(report.cardReceived, false); // 送り札 off
    }

    void clicksDuringMemorizingDoNothingAndOwnCardsMove()
    {
        Rig rig;
        MatchChoice choice = quickChoice();
        choice.memorizeSeconds = 3;
        QVERIFY(rig.match.start(fourCardDeal(), choice));
        QCOMPARE(rig.match.phase(), Match::Phase::Memorizing);
        // Clicks during 暗記 neither take a card nor count as faults.
        rig.match.cardClicked(0);
        rig.match.cardClicked(2);
        QVERIFY(rig.view.removed.isEmpty());
        QVERIFY(rig.view.faults.isEmpty());

        // Own cards may be moved during 暗記 to any free place in 自陣.
        QVERIFY(rig.match.moveOwnCard(0, at(Side::Own, Row::Upper, 7)));
        QCOMPARE(rig.match.placeOf(0), std::optional<FieldPlace>(at(Side::Own, Row::Upper, 7)));
        // Upper slot 7 was just filled by poem 0, so poem 1 cannot go there.
        QVERIFY(!rig.match.moveOwnCard(1, at(Side::Own, Row::Upper, 7)));     // taken
        QVERIFY(!rig.match.moveOwnCard(1, at(Side::Opponent, Row::Upper, 3))); // 敵陣
        QVERIFY(!rig.match.moveOwnCard(2, at(Side::Own, Row::Upper, 3)));      // an opponent's card
        QVERIFY(!rig.match.moveOwnCard(1, at(Side::Own, Row::Upper, 15)));     // off the row
        // Only the one successful move reaches the view, marked as an arrangement.
        QCOMPARE(rig.view.moves.size(), 1);
        QCOMPARE(rig.view.moves.at(0).move, FieldView::Move::Arranged);

        rig.clock.advance(3000);
        // Three seconds count down as 3, 2, 1, 0, then the reading begins, and cards can no longer
        // be moved.
        QCOMPARE(rig.view.countdowns, (QList<int>{3, 2, 1, 0}));
        QCOMPARE(rig.match.phase(), Match::Phase::Reading);
        QVERIFY(!rig.match.moveOwnCard(0, at(Side::Own, Row::Upper, 8)));
    }

    void readingStartsEarlyOnRequest()
    {
        Rig rig;
        MatchChoice choice = quickChoice();
        choice.memorizeSeconds = MatchChoice::MaxMemorizeSeconds;
        QVERIFY(rig.match.start(fourCardDeal(), choice));
        rig.clock.advance(61000);
        // The longest 暗記 is 15 minutes; after 61 s, 839 s are left.
        QCOMPARE(rig.match.memorizeSecondsLeft(), 15 * 60 - 61);
        const qint64 early = rig.clock.monotonicMs();
        // Starting early cuts 暗記 short; the 序歌 begins at once, so the first upper verse comes
        // exactly PreludeMs later.
        rig.match.startReading();
        QCOMPARE(rig.match.phase(), Match::Phase::Reading);
        QVERIFY(rig.toUpper(1));
        QCOMPARE(rig.clock.monotonicMs(), early + PreludeMs);
        const int ticks = int(rig.view.countdowns.size());
        // Countdown ticks stop with 暗記, so five more seconds add none.
        rig.clock.advance(5000);
        QCOMPARE(rig.view.countdowns.size(), ticks); // the countdown stopped with 暗記
    }

    // One お手つき a reading, its penalty card from 敵陣; the right card still taken after it.
    void oneFaultAReadingWithItsPenaltyCard()
    {
        Rig rig;
        QVERIFY(rig.match.start(fourCardDeal(), quickChoice(true)));
        QVERIFY(rig.toUpper(1)); // poem 0, in 自陣
        // Scripts the next random pick so the penalty card is poem 3, as the comment gives.
        rig.random.pushIndex(1, 2); // 敵陣's second card by place: poem 3
        // Touching poem 2 while poem 0 of 自陣 is read is a wrong-side お手つき. The touches of 3 and 2
        // that follow in the same reading add no fault and no penalty.
        rig.match.cardClicked(2);
        rig.match.cardClicked(3);
        rig.match.cardClicked(2);
        // The flag recorded with a fault is false for a wrong-side fault, and true for a fault on
        // a 空札 (second entry below).
        QCOMPARE(rig.view.faults, (QList<bool>{false}));
        QCOMPARE(rig.view.moves.size(), 1);
        // Its place across the middle holds poem 1: the first free slot of the row from its end.
        QCOMPARE(rig.view.moves.at(0).poem, 3);
        // Poem 3 came from opponent lower slot 1. Own lower slot 1, across from it, holds poem 1,
        // so the card goes to the first free slot from the row's end.
        QCOMPARE(rig.view.moves.at(0).place, at(Side::Own, Row::Lower, FieldPlace::SlotCount - 1));
        QCOMPARE(rig.view.moves.at(0).move, FieldView::Move::Received);
        QCOMPARE(rig.match.placeOf(3), std::optional<FieldPlace>(at(Side::Own, Row::Lower, FieldPlace::SlotCount - 1)));

        // The right card can still be taken after the fault in the same reading.
        rig.match.cardClicked(0);
        QVERIFY(rig.toReadingsOver(1));
        const ReadPoemReport report = rig.listener.reports.at(0);
        QVERIFY(report.taken);
        QCOMPARE(report.fault, Fault::WrongSide);
        QVERIFY(report.cardReceived);
        // Taking from 自陣 gives nothing to send, so the phase never becomes AwaitingSend.
        QCOMPARE(rig.view.phase, Match::Phase::Reading); // a take from 自陣 sends nothing

        // The next reading may fault again: a 空札.
        QVERIFY(rig.toUpper(2));
        // Only poem 2 is left in 敵陣; the scripted pick takes it.
        rig.random.pushIndex(0, 1);
        rig.match.cardClicked(1);
        QCOMPARE(rig.view.faults, (QList<bool>{false, true}));
        QCOMPARE(rig.view.moves.size(), 2);
        QCOMPARE(rig.view.moves.at(1).poem, 2);
        // Poem 2 sits in opponent lower slot 0. The own slot across is free since poem 0 was
        // taken, so the penalty card lands there.
        QCOMPARE(rig.view.moves.at(1).place, at(Side::Own, Row::Lower, 0)); // across, free since poem 0 left
    }

    void sendingAfterATakeFromTheOpponent_data()
    {
        QTest::addColumn<bool>("sendCards");
        QTest::addColumn<bool>("withOwnCard");
        QTest::newRow("送り札 on") << true << true;
        QTest::newRow("送り札 off") << false << true;
        QTest::newRow("nothing in 自陣 to send") << true << false;
    }

    void sendingAfterATakeFromTheOpponent()
    {
        QFETCH(bool, sendCards);
        QFETCH(bool, withOwnCard);
        QList<FieldCard> cards{{2, at(Side::Opponent, Row::Lower, 0)}, {3, at(Side::Opponent, Row::Lower, 5)}};
        if (withOwnCard)
            cards << FieldCard{0, at(Side::Own, Row::Lower, 5)};
        Rig rig;
        QVERIFY(rig.match.start(dealOf(cards, {2, 3, 0}), quickChoice(sendCards)));
        QVERIFY(rig.toUpper(1));
        rig.clock.advance(1000);
        const qint64 taken = rig.clock.monotonicMs();
        rig.match.cardClicked(2);
        // The match waits for a card to send only when 送り札 is on and 自陣 has a card.
        const bool awaiting = sendCards && withOwnCard;
        QCOMPARE(rig.match.phase() == Match::Phase::AwaitingSend, awaiting);
        if (!awaiting) {
            QVERIFY(rig.toReadingsOver(1));
            // With no send, the lower verse follows the take after the 1 s settle beat.
            QCOMPARE(rig.clock.monotonicMs(), taken + 1000); // the settle beat, then the 下の句
            QVERIFY(!rig.listener.reports.at(0).cardSent);
            return;
        }
        // While awaiting the send, even 20 s move the reading no further: no report, and the strip
        // stays on the upper verse.
        rig.clock.advance(20000);
        QCOMPARE(rig.listener.reports.size(), 0); // the reading waits for the card
        QVERIFY(rig.view.strip.upper);
        // Clicking a 敵陣 card is not a send and changes nothing.
        rig.match.cardClicked(3); // 敵陣's card is nothing to send
        QCOMPARE(rig.match.phase(), Match::Phase::AwaitingSend);
        rig.match.cardClicked(0);
        QCOMPARE(rig.match.phase(), Match::Phase::Reading);
        // Across from it lies poem 3: the opponent's first free slot of the row, from their left.
        const FieldPlace sentTo = at(Side::Opponent, Row::Lower, FieldPlace::SlotCount - 1);
        QCOMPARE(rig.view.moves.size(), 1);
        QCOMPARE(rig.view.moves.at(0).place, sentTo);
        QCOMPARE(rig.view.moves.at(0).move, FieldView::Move::Sent);
        // The settle beat is long past, so the reading finishes the moment the card is sent.
        QCOMPARE(rig.listener.reports.size(), 1); // the 下の句 begins at once
        QVERIFY(rig.listener.reports.at(0).cardSent);
        // A zero advance runs steps due now, after which the strip has moved to the lower verse.
        rig.clock.advance(0);
        QVERIFY(!rig.view.strip.upper);
        QCOMPARE(rig.match.placeOf(0), std::optional<FieldPlace>(sentTo));
    }

    void aSendInTheSettleBeatWaitsForIt()
    {
        Rig rig;
        QVERIFY(rig.match.start(dealOf({{2, at(Side::Opponent, Row::Lower, 0)}, {0, at(Side::Own, Row::Lower, 0)}}, {2, 0}),
                                quickChoice(true)));
        QVERIFY(rig.toUpper(1));
        const qint64 taken = rig.clock.monotonicMs();
        rig.match.cardClicked(2);
        // The send comes 300 ms into the 1000 ms settle beat, so the reading still waits for the
        // beat's end.
        rig.clock.advance(300);
        rig.match.cardClicked(0);
        QCOMPARE(rig.listener.reports.size(), 0);
        QVERIFY(rig.toReadingsOver(1));
        QCOMPARE(rig.clock.monotonicMs(), taken + 1000);
        // Across from own lower 0 is opponent lower 0, free since poem 2 was taken from it.
        QCOMPARE(rig.match.placeOf(0), std::optional<FieldPlace>(at(Side::Opponent, Row::Lower, 0)));
    }

    // The deciding moment: the character that completes the 決まり字 given the poems read.
    void theDecidingMomentFollowsThePoemsRead_data()
    {
        // Rows pair the poems read before 64 with the column, the 決まり字 expected, its deciding
        // character's 1-based index in the strip, and its count in characters.
        QTest::addColumn<QList<int>>("readBefore"); // poem indexes, read as 空札 first
        QTest::addColumn<int>("kamiColumn");
        QTest::addColumn<QString>("kimariji");
        QTest::addColumn<int>("stripIndex");
        QTest::addColumn<int>("character");

        const int kana = VerseTable::KamiKana;
        const int kanji = VerseTable::KamiKanji;
        // In kana あさぼらけう ends at strip character 7, the phrase space being the sixth; without the
        // space it is character 6.
        QTest::newRow("nothing read, かな") << QList<int>{} << kana << QStringLiteral("あさぼらけう") << 7 << 6;
        QTest::newRow("nothing read, 漢字") << QList<int>{} << kanji << QStringLiteral("あさぼらけう") << 6 << 5;
        QTest::newRow("31 read, かな") << QList<int>{Asaborake31} << kana << QStringLiteral("あさぼ") << 3 << 3;
        QTest::newRow("31 read, 漢字") << QList<int>{Asaborake31} << kanji << QStringLiteral("あさぼ") << 2 << 2;
        QTest::newRow("31 and 39 read, かな") << QList<int>{Asaborake31, Asajifu39} << kana << QStringLiteral("あさ") << 2 << 2;
        // Same poems as the row above in the other order: only which poems were read matters.
        QTest::newRow("31 and 39 read, 漢字") << QList<int>{Asajifu39, Asaborake31} << kanji << QStringLiteral("あさ") << 1 << 1;
    }

    void theDecidingMomentFollowsThePoemsRead()
    {
        QFETCH(QList<int>, readBefore);
        QFETCH(int, kamiColumn);
        QFETCH(QString, kimariji);
        QFETCH(int, stripIndex);
        QFETCH(int, character);
        Rig rig;
        MatchChoice choice = quickChoice();
        choice.kamiColumn = kamiColumn;
        // Only 64 has a card, so each poem in readBefore is read as a 空札 before it.
        QVERIFY(rig.match.start(dealOf({{Asaborake64, at(Side::Own, Row::Lower, 0)}}, readBefore + QList<int>{Asaborake64}),
                                choice));
        const int number = int(readBefore.size()) + 1;
        QVERIFY(rig.toUpper(number));
        const qint64 upperStart = rig.clock.monotonicMs();
        // The card is taken 100 ms into the upper verse, usually before its deciding character
        // shows, which gives a negative take time.
        rig.clock.advance(100);
        rig.match.cardClicked(Asaborake64);
        QVERIFY(rig.toReadingsOver(number));

        const ReadPoemReport report = rig.listener.reports.last();
        QCOMPARE(report.order, number);
        QCOMPARE(report.kimariji, kimariji);
        QCOMPARE(report.decidingCharacter, stripIndex);
        QCOMPARE(KimarijiTable::characterNumber(filledVerses().verse(kamiColumn, Asaborake64), report.decidingCharacter),
                 character);
        EvenTiming even;
        // With no reader, characters are spread evenly over the pace's upper-verse length, and the
        // deciding moment is its character's time.
        const HalfVerseTimes times =
            even.timing({Asaborake64, true, filledVerses().verse(kamiColumn, Asaborake64)}, ReadingPace().upperMs());
        QCOMPARE(report.upperStartMs, upperStart);
        // The strip index is 1-based, hence index − 1 into the times.
        QCOMPARE(report.decidingShownMs, upperStart + times.characterMs.at(stripIndex - 1));
        // Take time is taken-at minus deciding-shown: 100 ms less that character's offset.
        QCOMPARE(report.takeMs(), 100 - times.characterMs.at(stripIndex - 1));
        QCOMPARE(report.place, at(Side::Own, Row::Lower, 0));
    }

    // 決まり字の変化を表示: every card's 決まり字 after each reading, the shortened ones marked
    // until the next 上の句.
    void theFieldShowsTheKimarijiAsTheyChange()
    {
        Rig rig;
        MatchChoice choice = quickChoice();
        choice.showKimarijiChanges = true;
        const QList<FieldCard> cards{{Asaborake64, at(Side::Own, Row::Lower, 0)}, {14, at(Side::Opponent, Row::Lower, 0)}};
        QVERIFY(rig.match.start(dealOf(cards, {Asaborake31, 14, Asaborake64}), choice));
        const auto shown = [&rig](int poem) {
            for (const FieldView::CardKimariji &card : rig.view.kimariji) {
                if (card.poem == poem)
                    return std::make_pair(card.kimariji, card.shortened);
            }
            return std::make_pair(QStringLiteral("(none)"), false);
        };
        // With the option on, the field's 決まり字 are written once at the start, at their full
        // length.
        QCOMPARE(rig.view.kimarijiWrites, 1);
        QCOMPARE(shown(Asaborake64), std::make_pair(QStringLiteral("あさぼらけう"), false));
        QCOMPARE(shown(14), std::make_pair(QStringLiteral("きみがためは"), false));

        QVERIFY(rig.toReadingsOver(1)); // 31, a 空札
        // Reading 31 as a 空札 shortens 64's 決まり字 to three sounds and marks it changed; 14 is not
        // affected.
        QCOMPARE(shown(Asaborake64), std::make_pair(QStringLiteral("あさぼ"), true));
        QCOMPARE(shown(14), std::make_pair(QStringLiteral("きみがためは"), false));
        QCOMPARE(rig.match.currentKimariji(Asaborake64), QStringLiteral("あさぼ"));
        QVERIFY(rig.toUpper(2));
        // The changed mark is cleared once the next upper verse opens, leaving the shortened text.
        QCOMPARE(shown(Asaborake64), std::make_pair(QStringLiteral("あさぼ"), false));

        rig.clock.advance(500);
        rig.match.cardClicked(14);
        QVERIFY(rig.toReadingsOver(2));
        // The taken card drops out of the 決まり字 list.
        QCOMPARE(rig.view.kimariji.size(), 1); // a taken card shows nothing more
        QCOMPARE(shown(Asaborake64), std::make_pair(QStringLiteral("あさぼ"), false));

        Rig quiet;
        QVERIFY(quiet.match.start(dealOf(cards, {Asaborake31, 14, Asaborake64}), quickChoice()));
        QVERIFY(quiet.toReadingsOver(1));
        // With the option off, nothing is ever written.
        QCOMPARE(quiet.view.kimarijiWrites, 0);
    }

    void theMatchEnds_data()
    {
        QTest::addColumn<bool>("takeTheCard");
        QTest::addColumn<int>("readings");
        // Taking the only card at reading 2 empties the field and ends the match; otherwise all
        // 100 poems are read.
        QTest::newRow("the field empty") << true << 2;
        QTest::newRow("after the hundredth poem") << false << 100;
    }

    void theMatchEnds()
    {
        QFETCH(bool, takeTheCard);
        QFETCH(int, readings);
        Rig rig;
        // One card, read second after a 空札.
        QVERIFY(rig.match.start(dealOf({{7, at(Side::Own, Row::Middle, 3)}}, {50, 7}), quickChoice()));
        QVERIFY(rig.toUpper(2));
        if (takeTheCard)
            rig.match.cardClicked(7);
        QVERIFY(rig.runUntil([&] { return rig.view.ended > 0; }));
        const qint64 end = rig.clock.monotonicMs();
        QCOMPARE(rig.match.phase(), Match::Phase::Ended);
        QVERIFY(!rig.match.isRunning());
        QCOMPARE(rig.listener.reports.size(), readings);
        QCOMPARE(rig.view.summary.readCount(), readings);
        if (!takeTheCard) {
            // The hundredth poem's 上の句 is over: its verse and the 3 s after it.
            QCOMPARE(end, rig.listener.reports.last().upperStartMs + 6000 + 3000);
            QCOMPARE(rig.match.cards().size(), 1); // the dead card lies where it was
        }
        const FieldView::Strip last = rig.view.strip;
        // After the end, time and clicks change nothing: one end, the same strip, no new reports.
        rig.clock.advance(60000);
        rig.match.cardClicked(7);
        QCOMPARE(rig.view.ended, 1);
        QCOMPARE(rig.view.strip.text, last.text);
        QCOMPARE(rig.listener.reports.size(), readings);
    }

    // Read aloud: each half verse handed to the voice one lead ahead of its sound, the 余韻 held
    // as long as the voice holds it, the deciding moment the deciding sound's, and the next
    // lower verse waiting for the upper verse's voice to end.
    void aMatchReadAloudFollowsTheVoice_data()
    {
        QTest::addColumn<bool>("voiceOnly");
        QTest::newRow("音声と文字") << false;
        QTest::newRow("音声のみ") << true;
    }
    void aMatchReadAloudFollowsTheVoice()
    {
        QFETCH(bool, voiceOnly);
        Rig rig;
        FakeReader reader;
        reader.clock = &rig.clock;
        reader.hides = voiceOnly;
        // Each character sounds 150 ms after the one before, and the last is held 4000 ms.
        constexpr qint64 StepMs = 150;
        constexpr qint64 HeldMs = 4000; // longer than the 余韻 at ×1
        reader.soundEveryCharacter(StepMs, HeldMs);
        rig.match.setReader(&reader);
        QVERIFY(rig.match.start(fourCardDeal(), quickChoice()));
        // The 序歌's two halves and the first poem, made ready before the reading needs them.
        QVERIFY(reader.prepared.size() >= 3);
        QCOMPARE(reader.prepared.at(0).poem, HalfVerse::Prelude);
        QCOMPARE(reader.prepared.at(2).poem, 0);

        QVERIFY(rig.toUpper(1));
        const qint64 upperStart = rig.clock.monotonicMs();
        QCOMPARE(reader.plays.size(), 4); // the 序歌, its lower verse twice, then poem 0
        // Every play is asked for exactly LeadMs before it must sound.
        for (const FakeReader::Play &play : std::as_const(reader.plays))
            QCOMPARE(play.askedAtMs, play.startMs - Reader::LeadMs);
        // Each half verse starts after the one before has sounded every character, held its last,
        // and kept the pace's silence. The held sound replaces a fixed 余韻.
        for (int k = 1; k < reader.plays.size(); ++k) {
            const FakeReader::Play &before = reader.plays.at(k - 1);
            QCOMPARE(reader.plays.at(k).startMs,
                     before.startMs + before.verse.text.size() * StepMs + HeldMs + ReadingPace().silenceMs());
        }
        QCOMPARE(reader.plays.last().startMs, upperStart);
        QCOMPARE(reader.plays.last().verse.poem, 0);
        QVERIFY(reader.plays.last().verse.upper);
        // With voice only, no characters are shown while reading.
        QCOMPARE(rig.view.strip.shown, voiceOnly ? 0 : 1);

        rig.clock.advance(100);
        rig.match.cardClicked(0);
        // A take reveals the whole strip at once.
        QCOMPARE(rig.view.strip.shown, int(rig.view.strip.text.size()));
        // The upper verse is read to the end of its held sound, then a breath, before the lower.
        const qint64 upperEnd = upperStart + rig.view.strip.text.size() * StepMs;
        QVERIFY(rig.runUntil([&] { return reader.plays.size() == 5; }));
        // The lower verse still waits for the upper verse's full sound and hold, then the silence,
        // although the card was taken early.
        QCOMPARE(reader.plays.last().startMs, upperEnd + HeldMs + ReadingPace().silenceMs());
        QCOMPARE(reader.plays.last().verse.poem, 0);
        QVERIFY(!reader.plays.last().verse.upper);
        // The voice is handed the lower verse as the strip shows it, voicing marks restored, and
        // the very text it was made ready with, so nothing is made twice.
        QCOMPARE(reader.plays.last().verse.text, QStringLiteral("わがころもではつゆにぬれつつ"));
        QVERIFY(std::any_of(reader.prepared.cbegin(), reader.prepared.cend(), [&](const HalfVerse &made) {
            return made.poem == 0 && !made.upper && made.text == reader.plays.last().verse.text;
        }));
        const ReadPoemReport &report = rig.listener.reports.at(0);
        QCOMPARE(report.timedFrom, TimedFrom::Sound);
        // The deciding moment is the deciding character's sound: 150 ms per character after the
        // upper start.
        QCOMPARE(report.decidingShownMs, upperStart + (report.decidingCharacter - 1) * StepMs);

        rig.match.stop();
        // Stopping the match stops the voice at least once.
        QVERIFY(reader.stops >= 1);
    }

    // Read aloud, the upper verse's characters and its deciding moment are those of its sound
    // as heard: a sound heard late, or a device that stalls under it, moves them, and the card
    // stays open for as long after the sound as it would have on time.
    void aMatchFollowsTheSoundAsItIsHeard()
    {
        Rig rig;
        FakeReader reader;
        reader.clock = &rig.clock;
        // Characters sound 200 ms apart; the first is heard 170 ms late, and a 120 ms stall
        // follows it.
        constexpr qint64 StepMs = 200;
        constexpr qint64 LateMs = 170;
        constexpr qint64 StallMs = 120;
        reader.soundEveryCharacter(StepMs);
        rig.match.setReader(&reader);
        QVERIFY(rig.match.start(fourCardDeal(), quickChoice()));
        QVERIFY(rig.runUntil([&] { return reader.plays.size() == 4; }));
        const qint64 scheduled = reader.plays.last().startMs;
        QVERIFY(reader.plays.last().verse.upper);
        // Reports that the upper verse's sound was heard 170 ms after its scheduled start.
        reader.hear(scheduled + LateMs);
        QVERIFY(rig.toUpper(1));
        // Its first character waits for its sound.
        QCOMPARE(rig.view.strip.shown, 0);
        // One millisecond before the heard start no character is shown; at it, the first is.
        rig.clock.advance(scheduled + LateMs - 1 - rig.clock.monotonicMs());
        QCOMPARE(rig.view.strip.shown, 0);
        rig.clock.advance(1);
        QCOMPARE(rig.view.strip.shown, 1);
        // A stall after the first sound: the second comes that much later.
        reader.hear(scheduled + LateMs + StallMs, StepMs);
        rig.clock.advance(StepMs + StallMs - 1);
        QCOMPARE(rig.view.strip.shown, 1);
        rig.clock.advance(1);
        QCOMPARE(rig.view.strip.shown, 2);

        QVERIFY(rig.toReadingsOver(1));
        const ReadPoemReport &report = rig.listener.reports.at(0);
        QCOMPARE(report.timedFrom, TimedFrom::Sound);
        // The stall delays every character after the first: a deciding character 3 is shown 170 +
        // 400 + 120 ms after the scheduled start.
        const qint64 decidingOffset = (report.decidingCharacter - 1) * StepMs;
        QCOMPARE(report.decidingShownMs,
                 scheduled + LateMs + decidingOffset + (decidingOffset >= StepMs ? StallMs : 0));
        // The upper start recorded is the heard start, not the scheduled one.
        QCOMPARE(report.upperStartMs, scheduled + LateMs);
        // Not taken: the reading was over a while after the sound's heard end.
        const qint64 heardEnd = scheduled + LateMs + StallMs + rig.view.strip.text.size() * StepMs;
        // Untaken, the reading stays open afterUpperMs past the heard end, the same span as on
        // time.
        QCOMPARE(rig.clock.monotonicMs(), heardEnd + ReadingPace().afterUpperMs());
    }

    // A verse the voice has not made holds the reading where it stands; the reading goes on,
    // with the voice's lead, from when it is made.
    void aVerseNotMadeHoldsTheMatchsReading()
    {
        Rig rig;
        FakeReader reader;
        reader.clock = &rig.clock;
        // Sets the fake voice's timing, then withholds readiness so no verse is made.
        reader.soundEvery(100, 30);
        reader.ready = false;
        rig.match.setReader(&reader);
        MatchChoice choice = quickChoice();
        choice.speedPercent = 150;
        QVERIFY(rig.match.start(fourCardDeal(), choice));
        rig.clock.advance(20000);
        QVERIFY(reader.plays.isEmpty());
        // After 20 s with the voice not ready, nothing has played and no reading has begun.
        QCOMPARE(rig.match.readingNumber(), 0);
        const qint64 madeAt = rig.clock.monotonicMs();
        reader.makeReady();
        QVERIFY(rig.runUntil([&] { return !reader.plays.isEmpty(); }));
        // Once made, the first play is asked at once and sounds LeadMs later.
        QCOMPARE(reader.plays.first().startMs, madeAt + Reader::LeadMs);
        QVERIFY(rig.toUpper(1));
        // Every verse made and played at the reading's pace, which the voice follows.
        for (const HalfVerse &verse : std::as_const(reader.prepared))
            QCOMPARE(verse.pacePercent, 150);
        for (const FakeReader::Play &play : std::as_const(reader.plays))
            QCOMPARE(play.verse.pacePercent, 150);
    }

    void stoppingEndsEverything()
    {
        Rig rig;
        QVERIFY(rig.match.start(fourCardDeal(), quickChoice()));
        QVERIFY(rig.toUpper(1));
        const FieldView::Strip strip = rig.view.strip;
        rig.match.stop();
        // After stop, ten minutes and a click change nothing, and no end is announced.
        rig.clock.advance(600000);
        rig.match.cardClicked(0);
        QCOMPARE(rig.view.strip.shown, strip.shown);
        QVERIFY(rig.view.removed.isEmpty());
        QCOMPARE(rig.listener.reports.size(), 0);
        QCOMPARE(rig.view.ended, 0);
    }

    // Steps already handed to the clock find no match once its window has gone.
    void aMatchDestroyedMidReadingLeavesHarmlessSteps()
    {
        // The clock and view outlive the match, so its pending steps still run when the clock
        // advances after the block.
        FakeClock clock;
        ScriptedRandom random;
        FakeFieldView view;
        {
            Match match(filledVerses(), filledKimariji(), view, clock, random);
            QVERIFY(match.start(fourCardDeal(), quickChoice()));
            clock.advance(3000);
        }
        const int writes = int(view.strip.shown);
        clock.advance(600000);
        // Those steps, run after the match is gone, write nothing to the view.
        QCOMPARE(view.strip.shown, writes);
    }

    // この並びを定位置にする, and the next match after a restart lays those poems there.
    void savedHomePositionsComeBackAfterARestart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("velmo.ini"));
        // Five own poems; the 25 opponent poems fill the other side.
        const QList<int> own{Asaborake64, 0, 5, 86, 17};
        QList<int> opponent;
        for (int p = 20; p < 45; ++p)
            opponent << p;
        {
            Rig rig;
            MatchChoice choice = quickChoice();
            choice.memorizeSeconds = 60;
            // arranged builds a deal from the two poem lists and the saved positions, which are
            // empty here.
            QVERIFY(rig.match.start(
                MatchDeal::arranged(own, opponent, orderStartingWith({}), filledKimariji(), HomePositions()), choice));
            QVERIFY(rig.match.moveOwnCard(Asaborake64, at(Side::Own, Row::Upper, 7)));
            QVERIFY(rig.match.moveOwnCard(86, at(Side::Own, Row::Middle, 9)));
            HomePositions home;
            home.remember(rig.match.ownCards());
            QSettings settings(file, QSettings::IniFormat);
            // The inner block ends the QSettings object, which writes the file before it is read
            // again.
            home.save(settings);
        }
        QSettings settings(file, QSettings::IniFormat);
        const HomePositions::Loaded loaded = HomePositions::load(settings);
        QVERIFY(!loaded.damaged);
        QCOMPARE(loaded.positions.placeOf(Asaborake64), std::optional<FieldPlace>(at(Side::Own, Row::Upper, 7)));
        QCOMPARE(loaded.positions.placeOf(86), std::optional<FieldPlace>(at(Side::Own, Row::Middle, 9)));
        // Poem 99 was not among the own cards, so it has no saved place.
        QVERIFY(!loaded.positions.placeOf(99));

        // A later deal: two of the saved poems, and poems without a place laid around them.
        const QList<int> later{86, 50, 51, 52, Asaborake64};
        // 64 and 86 return to their saved places; 50, 51 and 52, with none, must still land in 自陣.
        const MatchDeal deal = MatchDeal::arranged(later, opponent, orderStartingWith({}), filledKimariji(), loaded.positions);
        QCOMPARE(deal.problem(), QString());
        const auto placeIn = [&deal](int poem) {
            for (const FieldCard &card : deal.cards) {
                if (card.poem == poem)
                    return card.place;
            }
            // A poem missing from the deal yields a default place, which fails the comparisons.
            return FieldPlace{};
        };
        QCOMPARE(placeIn(Asaborake64), at(Side::Own, Row::Upper, 7));
        QCOMPARE(placeIn(86), at(Side::Own, Row::Middle, 9));
        for (const int poem : {50, 51, 52})
            QCOMPARE(placeIn(poem).side, Side::Own);
    }

    void damagedHomePositionsAreAllIgnored_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("damaged");
        // Entries are space-separated poem-row-slot with 1-based poem numbers. "87-1-9" comes back
        // as index 86 in the own middle row, slot 9.
        QTest::newRow("good") << QByteArray("64-0-7 87-1-9") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        // Any damaged entry discards every entry, good ones included.
        QTest::newRow("a poem twice") << QByteArray("64-0-7 64-1-9") << true;
        QTest::newRow("poem 0") << QByteArray("0-0-7 87-1-9") << true;
        QTest::newRow("poem 101") << QByteArray("101-0-7") << true;
        QTest::newRow("row 3") << QByteArray("64-3-7") << true;
        QTest::newRow("slot 15") << QByteArray("64-0-15") << true;
        QTest::newRow("a negative slot") << QByteArray("64-0--1") << true;
        QTest::newRow("words") << QByteArray("left lower") << true;
        QTest::newRow("a list") << QByteArray("64-0-7, 87-1-9") << true;
    }

    void damagedHomePositionsAreAllIgnored()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("velmo.ini"));
        writeFile(file, "[Match]\nHomePositions=" + value + "\n");
        QSettings settings(file, QSettings::IniFormat);
        const HomePositions::Loaded loaded = HomePositions::load(settings);
        QCOMPARE(loaded.damaged, damaged);
        // Positions are empty whenever the value is damaged or empty; an empty value is not
        // damaged.
        QCOMPARE(loaded.positions.isEmpty(), damaged || value.isEmpty());
        if (!damaged && !value.isEmpty())
            QCOMPARE(loaded.positions.placeOf(86), std::optional<FieldPlace>(at(Side::Own, Row::Middle, 9)));
    }

    void startChoicesAreKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("velmo.ini"));
        {
            QSettings settings(file, QSettings::IniFormat);
            // A missing file loads defaults and is not counted as damaged.
            const MatchChoice::Loaded fresh = MatchChoice::load(settings);
            QCOMPARE(fresh.choice, MatchChoice());
            QVERIFY(!fresh.damaged);
            QCOMPARE(fresh.choice.memorizeSeconds, 15 * 60);
            QCOMPARE(fresh.choice.speedPercent, 100);
            QCOMPARE(fresh.choice.kamiColumn, int(VerseTable::KamiKana));
            QVERIFY(fresh.choice.sendCards);
            QVERIFY(!fresh.choice.showKimarijiChanges);
            const MatchChoice chosen{0, 150, VerseTable::KamiKanji, false, true};
            // Saved inside the block so the file is written when the settings object goes away.
            chosen.save(settings);
        }
        QSettings settings(file, QSettings::IniFormat);
        const MatchChoice::Loaded loaded = MatchChoice::load(settings);
        QVERIFY(!loaded.damaged);
        QCOMPARE(loaded.choice, (MatchChoice{0, 150, VerseTable::KamiKanji, false, true}));
        // The lower column follows the upper: kanji upper means kanji lower.
        QCOMPARE(loaded.choice.shimoColumn(), int(VerseTable::ShimoKanji));
    }

    void damagedStartChoicesFallBackToTheirDefaults_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Each row puts one bad value in the file: 暗記 outside 0–900 s or not an integer, speed
        // outside 50–200 or fractional, an unknown script, or flags not written in the expected
        // form.
        QTest::newRow("暗記 too long") << QByteArray("MemorizeSeconds=901");
        QTest::newRow("暗記 negative") << QByteArray("MemorizeSeconds=-1");
        QTest::newRow("暗記 not a number") << QByteArray("MemorizeSeconds=15:00");
        QTest::newRow("too slow") << QByteArray("SpeedPercent=49");
        QTest::newRow("too fast") << QByteArray("SpeedPercent=201");
        QTest::newRow("a fraction") << QByteArray("SpeedPercent=1.5");
        QTest::newRow("a script") << QByteArray("UpperScript=romaji");
        QTest::newRow("送り札") << QByteArray("SendCards=1");
        QTest::newRow("決まり字の変化") << QByteArray("ShowKimarijiChanges=yes");
    }

    void damagedStartChoicesFallBackToTheirDefaults()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("velmo.ini"));
        // A good value beside the damaged one is kept.
        const QByteArray other = line.startsWith("SpeedPercent") ? "MemorizeSeconds=30" : "SpeedPercent=75";
        writeFile(file, "[Match]\n" + line + "\n" + other + "\n");
        QSettings settings(file, QSettings::IniFormat);
        const MatchChoice::Loaded loaded = MatchChoice::load(settings);
        QVERIFY(loaded.damaged);
        MatchChoice expected;
        if (line.startsWith("SpeedPercent"))
            expected.memorizeSeconds = 30;
        else
            expected.speedPercent = 75;
        // Only the damaged key falls back to its default; the good one keeps its value.
        QCOMPARE(loaded.choice, expected);
    }

    // A whole match through the core on the fake clock, from the deal to its summary.
    void aWholeMatchFromTheDealToItsSummary_data()
    {
        QTest::addColumn<bool>("letSomePass");
        QTest::newRow("every card taken: the field empties") << false;
        QTest::newRow("some cards let pass: all hundred read") << true;
    }

    void aWholeMatchFromTheDealToItsSummary()
    {
        QFETCH(bool, letSomePass);
        Rig rig;
        MatchChoice choice;
        // A 120 s 暗記, and 決まり字 changes shown, on a freshly drawn 50-card deal.
        choice.memorizeSeconds = 120;
        choice.showKimarijiChanges = true;
        const MatchDeal deal = MatchDeal::draw(rig.random, filledKimariji(), HomePositions());
        const qint64 start = rig.clock.monotonicMs();
        QVERIFY(rig.match.start(deal, choice));
        MatchPlayer player(rig.match, rig.clock);
        player.touchEveryKarafuda = 4;
        if (letSomePass)
            player.letsPass = [](const ReadPoemReport &reading) { return reading.order % 7 == 0; };
        QVERIFY(player.playToEnd());
        QCOMPARE(rig.view.ended, 1);

        const MatchSummary &summary = rig.view.summary;
        const QList<ReadPoemReport> &readings = rig.listener.reports;
        QCOMPARE(summary.readings().size(), readings.size());
        // The number, counted from 1, of the last reading whose poem has a card. With every card
        // taken the match ends there.
        int lastCard = 0;
        for (qsizetype i = 0; i < deal.readingOrder.size(); ++i) {
            if (std::any_of(deal.cards.begin(), deal.cards.end(),
                            [&](const FieldCard &card) { return card.poem == deal.readingOrder.at(i); }))
                lastCard = int(i) + 1;
        }
        QCOMPARE(readings.size(), letSomePass ? 100 : lastCard);
        // Each of the 50 cards is either taken or missed.
        QCOMPARE(summary.cardsTaken() + summary.cardsMissed(), 50);
        QCOMPARE(summary.cardsMissed() > 0, letSomePass);
        QCOMPARE(summary.faultsOnKarafuda(), player.touches());
        QCOMPARE(summary.faultsWrongSide(), 0);
        // Each fault brings one penalty card, and the player's only faults are touches on 空札.
        QCOMPARE(summary.cardsReceived(), summary.faults());
        QVERIFY(summary.cardsSent() > 0);
        // The whole time equals the clock time from start to end.
        QCOMPARE(summary.wholeMs(), rig.clock.monotonicMs() - start); // read at once: no 暗記 wait

        qint64 total = 0;
        int regionTaken = 0;
        for (int r = 0; r < FieldRegion::Count; ++r)
            regionTaken += summary.region(FieldRegion::fromIndex(r)).taken;
        for (int i = 0; i < readings.size(); ++i) {
            const ReadPoemReport &reading = readings.at(i);
            QCOMPARE(reading.order, i + 1);
            QCOMPARE(reading.poem, deal.readingOrder.at(i));
            QVERIFY(reading.decidingCharacter >= 1);
            QVERIFY(reading.decidingShownMs >= reading.upperStartMs);
            // Each report's 決まり字 length must match the table, given the poems of all earlier
            // readings.
            QCOMPARE(reading.kimariji.size(), filledKimariji().length(reading.poem, [&] {
                KimarijiTable::PoemSet read;
                for (int j = 0; j < i; ++j)
                    read.set(std::size_t(readings.at(j).poem));
                return read;
            }()));
            if (reading.taken)
                total += reading.takeMs();
        }
        QCOMPARE(regionTaken, summary.cardsTaken());
        QCOMPARE(summary.placeTimes().size(), summary.cardsTaken());
        // The average is the integer mean of take times over taken readings.
        QCOMPARE(summary.averageTakeMs(), std::optional<qint64>(total / summary.cardsTaken()));
        const QList<ReadPoemReport> slowest = summary.slowestFirst();
        // One entry per card reading, 50 in all. Taken cards come first, slowest first.
        QCOMPARE(slowest.size(), 50);
        for (int i = 1; i < summary.cardsTaken(); ++i)
            QVERIFY(slowest.at(i - 1).takeMs() >= slowest.at(i).takeMs());
        // At least one take fell before its deciding moment, so a take time can be negative.
        QVERIFY(std::any_of(readings.begin(), readings.end(), [](const ReadPoemReport &r) { return r.taken && r.takeMs() < 0; }));
    }

    void summaryAveragesByRegion()
    {
        // Builds a taken report whose take time is takeMs: taken at 10000 + takeMs, deciding shown
        // at 10000.
        const auto taken = [](FieldPlace place, qint64 takeMs) {
            ReadPoemReport report;
            report.place = place;
            report.taken = true;
            report.decidingShownMs = 10000;
            report.takenAtMs = 10000 + takeMs;
            return report;
        };
        // A 空札 fault, with no place.
        ReadPoemReport karafuda;
        karafuda.karafuda = true;
        karafuda.fault = Fault::Karafuda;
        // A card missed after a wrong-side fault that brought a penalty card.
        ReadPoemReport missed;
        missed.place = at(Side::Opponent, Row::Upper, 2);
        missed.fault = Fault::WrongSide;
        missed.cardReceived = true;
        // Slot 12 lies in the right half of the opponent's 下段.
        ReadPoemReport sent = taken(at(Side::Opponent, Row::Lower, 12), 900);
        sent.cardSent = true;
        const MatchSummary summary = MatchSummary::of(
            {taken(at(Side::Own, Row::Lower, 0), 200), taken(at(Side::Own, Row::Lower, 3), -100), karafuda, missed, sent},
            123456);
        QCOMPARE(summary.cardsTaken(), 3);
        QCOMPARE(summary.cardsMissed(), 1);
        QCOMPARE(summary.faultsOnKarafuda(), 1);
        QCOMPARE(summary.faultsWrongSide(), 1);
        QCOMPARE(summary.cardsSent(), 1);
        QCOMPARE(summary.cardsReceived(), 1);
        QCOMPARE(summary.wholeMs(), 123456);
        // (200 − 100 + 900) / 3 = 333 by integer division.
        QCOMPARE(summary.averageTakeMs(), std::optional<qint64>(1000 / 3));
        // Own lower slots 0 and 3 are both in the left half: (200 − 100) / 2 = 50.
        QCOMPARE(summary.region({Side::Own, Row::Lower, FieldPlace::Half::Left}).averageMs(), std::optional<qint64>(50));
        QCOMPARE(summary.region({Side::Opponent, Row::Lower, FieldPlace::Half::Right}).averageMs(), std::optional<qint64>(900));
        // A region with only a missed card has no average.
        QCOMPARE(summary.region({Side::Opponent, Row::Upper, FieldPlace::Half::Left}).averageMs(), std::nullopt);
        QCOMPARE(FieldRegion({Side::Opponent, Row::Lower, FieldPlace::Half::Right}).name(), QStringLiteral("敵陣 下段 右"));
        const QList<ReadPoemReport> slowest = summary.slowestFirst();
        // The three takes and the missed card; the 空札 report is left out.
        QCOMPARE(slowest.size(), 4);
        QCOMPARE(slowest.at(0).takeMs(), 900);
        // Takes sort 900, 200, −100, and the untaken card comes last.
        QCOMPARE(slowest.at(2).takeMs(), -100);
        QVERIFY(!slowest.at(3).taken);
        QCOMPARE(MatchSummary().averageTakeMs(), std::nullopt);
    }
};

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestMatch)
#include "tst_match.moc"
