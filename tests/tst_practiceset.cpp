/*
 * Tests practice dealing: PracticeSet as a DealPolicy that limits questions and wrong cards to a
 * pool of poem indexes and can lay tomofuda, the poems sharing an opening, beside the answer. It
 * also tests the scoring and ranking of history records, and Practice, which reads history only
 * when it must and shows its own summary when a game ends. Each game test builds a Rig on
 * FakeClock, installs a policy with setDealPolicy before openNewGame, then drives Start and
 * digitPressed and reads the dealt faces back through boardPoems. Random draws are scripted with
 * pushIndex so that exact deals can be checked.
 */
#include "testsupport.h"
#include "gamerig.h"

#include "play/dealpolicy.h"
#include "training/history/historydata.h"
#include "poems/kimariji.h"
#include "training/practice/practice.h"
#include "training/practice/practiceset.h"
#include "training/weakness.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace {

using Rig = RigOn<FakeClock>;

// Poem indexes (number - 1) the tests deal around.
constexpr int KimiHa = 14;  // きみがためは
constexpr int KimiWo = 49;  // きみがためを
constexpr int Kiri = 90;    // きりぎりす: the only other poem opening with き
constexpr int AsaAri = 30;  // あさぼらけあ
constexpr int AsaUji = 63;  // あさぼらけう
constexpr int Asaji = 38;   // あさぢふの: shares あさ with both
// The poems that share only あ with the あさぼらけ pair, ascending.
const QList<int> OnlyA = {0, 2, 6, 11, 29, 42, 44, 51, 55, 57, 68, 77, 78};
// The seven poems decided by one sound, ascending; poemsOfLengthsFollowTheKimariji checks this
// list against the kimariji data.
const QList<int> OneSound = {17, 21, 56, 69, 76, 80, 86};

// Inclusive at both ends, so range(40, 59) holds twenty poems; first greater than last gives an
// empty list.
QList<int> range(int first, int last)
{
    QList<int> poems;
    for (int p = first; p <= last; ++p)
        poems << p;
    return poems;
}

// The poem on each dealt card, -1 for a face that is no poem's.
QList<int> boardPoems(const Rig &rig)
{
    QList<int> poems;
    // For each of the cardCount positions, searches all hundred poem faces and stops at the first
    // match, so every entry is a 0-based poem index or -1.
    for (int position = 0; position < rig.settings.cardCount; ++position) {
        int found = -1;
        for (int p = 0; p < 100 && found < 0; ++p) {
            if (rig.board.faces[position] == rig.face(p))
                found = p;
        }
        poems << found;
    }
    return poems;
}

// False on any repeat or any -1: {3, 3} gives a set of one against a list of two, and an unknown
// face fails even when nothing repeats.
bool distinctPoems(const QList<int> &poems)
{
    const std::set<int> seen(poems.begin(), poems.end());
    return int(seen.size()) == poems.size() && !seen.count(-1);
}

// Counts the entries of poems found in pool; a poem repeated in poems counts once per repeat.
int countIn(const QList<int> &poems, const QList<int> &pool)
{
    return int(std::count_if(poems.begin(), poems.end(), [&](int p) { return pool.contains(p); }));
}

// Hands the game whatever deals the test sets, kept or not.
class BrokenPolicy final : public DealPolicy
{
public:
    // Returned in order, one per deal; after the last one, the last is handed out again.
    QList<Deal> deals;
    // Asks exactly the requested count, so only the deals themselves are at odds with the game.
    int questionCount(int requested) const override { return requested; }
    Deal deal(const std::array<qint16, 100> &, int, const Draw &) override
    {
        return deals.at(std::min<qsizetype>(m_next++, deals.size() - 1));
    }
    // Always returns false, whatever the result.
    bool takeResult(float, int) override { return false; }

private:
    qsizetype m_next = 0;
};

// asked is set to the number of answers; the tests that need a larger total in all overwrite it
// afterwards.
PoemRecord recordOf(const QList<RecentAnswer> &answers)
{
    PoemRecord record;
    record.asked = int(answers.size());
    record.recentAnswers = answers;
    return record;
}

// Arguments come in a different order from the fields: the aggregate takes time, then false
// touches, then the loss flag.
RecentAnswer answer(double fromDeciding, bool lost = false, int falseTouches = 0)
{
    return RecentAnswer{fromDeciding, falseTouches, lost};
}

} // namespace

// The _data slots feed rows to the slot of the same name; the others run once.
class TestPracticeSet : public QObject
{
    Q_OBJECT

private slots:
    // Practice keeps its choice in the settings store: the test's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Removes whatever a Practice stored under Training, so a choice made in one test is never
    // read back by the next.
    void cleanup() { QSettings().remove(QStringLiteral("Training")); }

    void poolKeepsEachPoemOnceAndCapsTheCount_data();
    void poolKeepsEachPoemOnceAndCapsTheCount();
    void poemsOfLengthsFollowTheKimariji_data();
    void poemsOfLengthsFollowTheKimariji();

    void wholeGameOnTheOneSoundPoemsAsksEachOnceAndEndsInThePractice();
    void wrongCardsComeFromThePoolWhileItHoldsEnough_data();
    void wrongCardsComeFromThePoolWhileItHoldsEnough();
    void tomofudaBoardsTakeTheClosestOpeningsFirst_data();
    void tomofudaBoardsTakeTheClosestOpeningsFirst();
    void tomofudaLieAnywhereBesideTheAnswer();
    void plainGameDealsAsItAlwaysHas();
    void brokenDealIsMendedByTheGame_data();
    void brokenDealIsMendedByTheGame();

    void scoreWeighsEachAnswer_data();
    void scoreWeighsEachAnswer();
    void weakestRanksAsAKarutaPlayerWould_data();
    void weakestRanksAsAKarutaPlayerWould();
    void weakestBreaksTiesByFewerAnswersThenNumber();
    void unaskedAreThePoemsNeverAsked();
    void weakestGivesAsManyDistinctPoemsAsAsked_data();
    void weakestGivesAsManyDistinctPoemsAsAsked();
    void historySetsAreReadAgainOnlyAfterPlay();
    void setThatCannotBeReadIsNeverInvented_data();
    void setThatCannotBeReadIsNeverInvented();
    void lostPracticeGameEndsInItsSummary();
    void summaryRowsKeepWhatTheirTimesCountFrom();
};

void TestPracticeSet::poolKeepsEachPoemOnceAndCapsTheCount_data()
{
    QTest::addColumn<QList<int>>("chosen");
    QTest::addColumn<QList<int>>("pool");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("questions");

    // An empty pool stands for all hundred poems, so questionCount leaves the request of 100 as it
    // is.
    QTest::newRow("empty is all hundred") << QList<int>{} << QList<int>{} << 100 << 100;
    // 5 is given twice, and -1 and 100 lie outside 0..99; what remains comes back sorted as {0, 3,
    // 5, 99}, so a request for 10 is cut to 4.
    QTest::newRow("repeats and strays dropped") << QList<int>{5, 3, 5, -1, 100, 0, 99} << QList<int>{0, 3, 5, 99}
                                                << 10 << 4;
    // With no valid poem the pool is empty, and the count is not capped at all.
    QTest::newRow("nothing valid is all hundred") << QList<int>{-7, 100, 1000} << QList<int>{} << 30 << 30;
    QTest::newRow("fewer asked than held") << OneSound << OneSound << 5 << 5;
    // Seven poems held, so ten asked becomes seven.
    QTest::newRow("more asked than held") << OneSound << OneSound << 10 << 7;
}

void TestPracticeSet::poolKeepsEachPoemOnceAndCapsTheCount()
{
    QFETCH(QList<int>, chosen);
    QFETCH(QList<int>, pool);
    QFETCH(int, requested);
    QFETCH(int, questions);

    // filledKimariji and filledVerses come from testsupport.h.
    PracticeSet set(filledKimariji());
    set.setPool(chosen);
    QCOMPARE(set.pool(), pool);
    QCOMPARE(set.questionCount(requested), questions);
}

void TestPracticeSet::poemsOfLengthsFollowTheKimariji_data()
{
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<int>("count");

    QTest::newRow("one sound") << QList<int>{1} << 7;
    // Together the two lengths cover 79 of the hundred poems.
    QTest::newRow("two and three sounds") << QList<int>{2, 3} << 79;
    // The order in which lengths are given does not matter.
    QTest::newRow("five and six sounds") << QList<int>{6, 5} << 8;
    QTest::newRow("every length") << QList<int>{1, 2, 3, 4, 5, 6} << 100;
    // Lengths that no poem has give an empty list rather than a failure.
    QTest::newRow("no such length") << QList<int>{0, 7, -1} << 0;
}

void TestPracticeSet::poemsOfLengthsFollowTheKimariji()
{
    QFETCH(QList<int>, lengths);
    QFETCH(int, count);

    const QList<int> poems = poemsOfLengths(filledKimariji(), lengths);
    QCOMPARE(poems.size(), count);
    // Whatever the order of the lengths, the poems come back ascending.
    QVERIFY(std::is_sorted(poems.begin(), poems.end()));
    for (int p : poems)
        QVERIFY(lengths.contains(filledKimariji().length(p)));
    if (lengths == QList<int>{1})
        QCOMPARE(poems, OneSound);
}

void TestPracticeSet::wholeGameOnTheOneSoundPoemsAsksEachOnceAndEndsInThePractice()
{
    Rig rig;
    // Ten asked against a pool of seven: the game must end after the seventh.
    rig.settings.questionCount = 10;
    rig.settings.revealSpeed = 0;
    PracticeSet set(filledKimariji());
    set.setPool(poemsOfLengths(filledKimariji(), {1}));
    QList<std::pair<float, int>> results;
    // Called once, at the end of the game, with the average time and the fault count.
    set.setResultHandler([&](float average, int faults) { results << std::make_pair(average, faults); });
    rig.game.setDealPolicy(&set);
    rig.game.openNewGame();

    QList<int> asked;
    for (int question = 1; question <= 7; ++question) {
        rig.game.Start();
        QCOMPARE(rig.board.questionNumber, question);
        // currentPoem is 1-based, while the pool and OneSound hold 0-based indexes.
        const int poem = rig.game.currentPoem() - 1;
        QVERIFY(OneSound.contains(poem));
        QVERIFY(!asked.contains(poem));
        asked << poem;
        // Seven poems are too few for seven wrong cards: every one of them lies on every
        // board, those asked already too, and one poem from outside.
        const QList<int> board = boardPoems(rig);
        QVERIFY(distinctPoems(board));
        QCOMPARE(countIn(board, OneSound), 7);
        QCOMPARE(board.at(rig.game.answerCard()), poem);

        // The single wrong touch of the game, which makes the fault count 1.
        if (question == 1)
            rig.game.digitPressed(rig.wrongCard());
        // Questions take 100, 200, … 700 ms, so the average is 2800 / 7 = 400 ms, the 0.4 checked
        // below.
        rig.clock.advance(100 * question);
        rig.game.digitPressed(rig.rightCard());
        // Results arrive only once the seventh question is taken.
        QCOMPARE(results.size(), question == 7 ? 1 : 0);
    }

    // The practice result handler stands in for the game's own result dialog, which is never
    // shown.
    QCOMPARE(rig.dialogs.resultShown, 0);
    QCOMPARE(results.at(0).first, rig.game.averageTime());
    QVERIFY(std::abs(results.at(0).first - 0.4f) < 1e-5f);
    QCOMPARE(results.at(0).second, 1);
    // The game is reset: back at question 1 with no poem counted as used.
    QCOMPARE(rig.game.questionNo(), 1);
    QCOMPARE(rig.usedCount(), 0);

    // The next Start begins another game on the same poems.
    rig.game.Start();
    QCOMPARE(rig.board.questionNumber, 1);
    QVERIFY(OneSound.contains(rig.game.currentPoem() - 1));
}

void TestPracticeSet::wrongCardsComeFromThePoolWhileItHoldsEnough_data()
{
    QTest::addColumn<QList<int>>("pool");
    QTest::addColumn<int>("cardCount");

    // Twenty poems fill all eight cards from the pool.
    QTest::newRow("twenty poems, eight cards") << range(40, 59) << 8;
    QTest::newRow("eight poems, eight cards") << QList<int>{1, 3, 5, 7, 9, 11, 13, 15} << 8;
    // Three poems supply three cards, and the other five come from outside the pool.
    QTest::newRow("three poems, eight cards") << QList<int>{10, 20, 30} << 8;
    QTest::newRow("one poem, three cards") << QList<int>{99} << 3;
}

void TestPracticeSet::wrongCardsComeFromThePoolWhileItHoldsEnough()
{
    QFETCH(QList<int>, pool);
    QFETCH(int, cardCount);

    Rig rig;
    // One hundred asked, so the pool's size alone decides how many questions there are.
    rig.settings.questionCount = 100;
    rig.settings.cardCount = qint16(cardCount);
    rig.settings.revealSpeed = 0;
    PracticeSet set(filledKimariji());
    set.setPool(pool);
    rig.game.setDealPolicy(&set);
    rig.game.openNewGame();

    // At most cardCount cards can be pool poems: 8 for the twenty-poem row, 3 for the three-poem
    // row, 1 for the last row.
    const int fromPool = std::min(cardCount, int(pool.size()));
    // One question for each pool poem; after the last, the game starts over at question 1.
    for (int question = 1; question <= pool.size(); ++question) {
        rig.game.Start();
        QCOMPARE(rig.board.questionNumber, question);
        QVERIFY(pool.contains(rig.game.currentPoem() - 1));
        const QList<int> board = boardPoems(rig);
        QVERIFY(distinctPoems(board));
        QCOMPARE(countIn(board, pool), fromPool);
        rig.game.digitPressed(rig.rightCard());
    }
    QCOMPARE(rig.game.questionNo(), 1);
}

void TestPracticeSet::tomofudaBoardsTakeTheClosestOpeningsFirst_data()
{
    QTest::addColumn<QList<int>>("pool");
    QTest::addColumn<bool>("tomofuda");
    QTest::addColumn<int>("cardCount");
    QTest::addColumn<int>("questionDraw"); // index among the pool's poems
    QTest::addColumn<int>("tieDraw");      // index among OnlyA, or -1 for no tie to draw
    QTest::addColumn<QList<int>>("held");  // poems on the board; the rest come from the pool

    // Two cards: the answer and the poem that shares its opening all the way up to the final
    // sound.
    QTest::newRow("きみがためは: its pair") << QList<int>{KimiHa} << true << 2 << 0 << -1
                                          << QList<int>{KimiHa, KimiWo};
    QTest::newRow("きみがためは: then き") << QList<int>{KimiHa} << true << 3 << 0 << -1
                                         << QList<int>{KimiHa, KimiWo, Kiri};
    QTest::newRow("あさぼらけあ: its pair") << QList<int>{AsaAri} << true << 2 << 0 << -1
                                          << QList<int>{AsaAri, AsaUji};
    // Three cards: after the pair comes あさぢふの, which shares あさ.
    QTest::newRow("あさぼらけう: then あさ") << QList<int>{AsaUji} << true << 3 << 0 << -1
                                           << QList<int>{AsaUji, AsaAri, Asaji};
    // Four cards: once the あさ poems are laid, the one remaining card is drawn from OnlyA by the
    // second scripted draw.
    QTest::newRow("あ drawn: first") << QList<int>{AsaAri} << true << 4 << 0 << 0
                                     << QList<int>{AsaAri, AsaUji, Asaji, OnlyA.first()};
    QTest::newRow("あ drawn: last") << QList<int>{AsaAri} << true << 4 << 0 << 12
                                    << QList<int>{AsaAri, AsaUji, Asaji, OnlyA.last()};
    // tieDraw 6 picks OnlyA.at(6), poem 44.
    QTest::newRow("あ drawn: middle") << QList<int>{AsaUji} << true << 4 << 0 << 6
                                      << QList<int>{AsaUji, AsaAri, Asaji, OnlyA.at(6)};
    // questionDraw picks poem 14 out of the pool 0..19; its pair 49 and 90 lie outside the pool
    // and are laid anyway.
    QTest::newRow("range 1-20, pair from outside") << range(0, 19) << true << 8 << KimiHa << -1
                                                    << QList<int>{KimiHa, KimiWo, Kiri};
    // Without tomofuda, only the answer is required and every other card comes from the pool.
    QTest::newRow("range 1-20, no tomofuda") << range(0, 19) << false << 8 << KimiHa << -1
                                              << QList<int>{KimiHa};
    // A poem decided by one sound shares its opening with no other poem, so only the answer is
    // required.
    QTest::newRow("one-sound poems share nothing") << OneSound << true << 5 << 0 << -1
                                                    << QList<int>{OneSound.first()};
}

void TestPracticeSet::tomofudaBoardsTakeTheClosestOpeningsFirst()
{
    QFETCH(QList<int>, pool);
    QFETCH(bool, tomofuda);
    QFETCH(int, cardCount);
    QFETCH(int, questionDraw);
    QFETCH(int, tieDraw);
    QFETCH(QList<int>, held);

    Rig rig;
    rig.settings.cardCount = qint16(cardCount);
    PracticeSet set(filledKimariji());
    set.setPool(pool);
    set.setTomofuda(tomofuda);
    rig.game.setDealPolicy(&set);
    // Scripts the next index draw as value and bound; the first picks the question, the optional
    // second picks among the tied OnlyA poems.
    rig.random.pushIndex(questionDraw, int(pool.size()));
    if (tieDraw >= 0)
        rig.random.pushIndex(tieDraw, int(OnlyA.size()));
    rig.game.openNewGame();

    // The first held poem is always the one asked.
    QCOMPARE(rig.game.currentPoem() - 1, held.first());
    const QList<int> board = boardPoems(rig);
    QVERIFY(distinctPoems(board));
    for (int p : held)
        QVERIFY2(board.contains(p), qPrintable(QString::number(p)));
    // With a pool of one and cardCount equal to the number held, no card may come from anywhere
    // else.
    for (int p : board)
        QVERIFY2(held.contains(p) || pool.contains(p), qPrintable(QString::number(p)));
}

void TestPracticeSet::tomofudaLieAnywhereBesideTheAnswer()
{
    Rig rig;
    PracticeSet set(filledKimariji());
    set.setPool({KimiHa});
    set.setTomofuda(true);
    rig.game.setDealPolicy(&set);

    // Always one place after the answer, the pair would tell the player where to reach.
    std::set<int> offsets;
    // Sixteen deals of the same one-poem pool give the placement room to vary.
    for (int deal = 0; deal < 16; ++deal) {
        rig.game.openNewGame();
        const int pair = int(boardPoems(rig).indexOf(KimiWo));
        QVERIFY(pair >= 0);
        // Adding 8 before the modulo keeps the offset positive when the pair lies before the
        // answer: answer 6 and pair 1 give (1 - 6 + 8) % 8 = 3.
        offsets.insert((pair - rig.game.answerCard() + 8) % 8);
    }
    // A single offset would mean the pair was always placed in the same spot relative to the
    // answer.
    QVERIFY(offsets.size() > 1);
}

void TestPracticeSet::plainGameDealsAsItAlwaysHas()
{
    // Two scripted questions of a plain game: each board, and the draws its deal took.
    const auto playTwo = [](Rig &rig) {
        QList<QList<int>> boards;
        QList<int> draws;
        // Scripts the deal that follows; the draws are counted around each deal to see how many it
        // takes.
        rig.script(10, 6);
        int before = rig.random.drawCount;
        rig.game.openNewGame();
        draws << rig.random.drawCount - before;
        boards << boardPoems(rig);
        rig.game.Start();
        rig.game.digitPressed(rig.rightCard());
        rig.script(40, 2);
        before = rig.random.drawCount;
        rig.game.Start();
        draws << rig.random.drawCount - before;
        boards << boardPoems(rig);
        return std::make_pair(boards, draws);
    };
    const QList<QList<int>> expected = {{12, 13, 14, 15, 16, 17, 10, 11}, {46, 47, 40, 41, 42, 43, 44, 45}};

    Rig plain;
    plain.settings.revealSpeed = 0;
    const auto neverPractised = playTwo(plain);
    QCOMPARE(neverPractised.first, expected);
    // Each plain deal takes exactly nine draws; the practice game checked next must not change
    // this.
    QCOMPARE(neverPractised.second, (QList<int>{9, 9}));

    // A practice game played to its end, then the policy taken away between games.
    Rig practised;
    practised.settings.revealSpeed = 0;
    PracticeSet set(filledKimariji());
    set.setPool({3});
    set.setTomofuda(true);
    practised.game.setDealPolicy(&set);
    practised.game.openNewGame();
    practised.game.Start();
    practised.game.digitPressed(practised.rightCard());
    QCOMPARE(practised.game.questionNo(), 1);
    // The policy is taken away only after the practice game has ended and started over at question
    // 1.
    practised.game.setDealPolicy(nullptr);
    const auto afterPractice = playTwo(practised);
    // Both the boards and the draw counts must equal those of a rig that never practised, so no
    // practice state leaks into plain dealing.
    QCOMPARE(afterPractice, neverPractised);
    QCOMPARE(practised.dialogs.resultShown, 0);
}

void TestPracticeSet::brokenDealIsMendedByTheGame_data()
{
    QTest::addColumn<int>("poem");
    QTest::addColumn<QList<int>>("wrong");
    QTest::addColumn<int>("asked"); // the question the game puts instead

    // Poem 5 was asked by the first deal, so the game asks poem 0 instead.
    QTest::newRow("question asked before") << 5 << range(20, 26) << 0;
    // 150 is not a poem index; the game again asks poem 0.
    QTest::newRow("question out of range") << 150 << range(20, 26) << 0;
    // The wrong cards repeat 31, include -1, 200 and the answer itself; the game keeps the answer
    // 30 and fills the board with distinct poems.
    QTest::newRow("wrong cards repeated and stray") << 30 << QList<int>{31, 31, 31, -1, 200, 30, 32} << 30;
    // With no wrong cards given at all, the game supplies the whole rest of the board.
    QTest::newRow("no wrong cards") << 30 << QList<int>{} << 30;
}

void TestPracticeSet::brokenDealIsMendedByTheGame()
{
    QFETCH(int, poem);
    QFETCH(QList<int>, wrong);
    QFETCH(int, asked);

    Rig rig;
    rig.settings.revealSpeed = 0;
    BrokenPolicy policy;
    // The first deal is sound: poem 5 with seven wrong cards 6..12, eight in all.
    policy.deals = {DealPolicy::Deal{5, range(6, 12)}, DealPolicy::Deal{poem, wrong}};
    rig.game.setDealPolicy(&policy);
    rig.game.openNewGame();
    rig.game.Start();
    // Index 5 shows as poem 6.
    QCOMPARE(rig.game.currentPoem(), 6);
    rig.game.digitPressed(rig.rightCard());

    rig.game.Start();
    QCOMPARE(rig.game.currentPoem() - 1, asked);
    const QList<int> board = boardPoems(rig);
    QVERIFY(distinctPoems(board));
    QCOMPARE(board.at(rig.game.answerCard()), asked);
    // The first question and the mended second one are both counted as used.
    QCOMPARE(rig.usedCount(), 2);
}

void TestPracticeSet::scoreWeighsEachAnswer_data()
{
    QTest::addColumn<QList<double>>("seconds"); // from the deciding character, oldest first
    QTest::addColumn<int>("falseTouches");      // on each answer
    QTest::addColumn<bool>("lost");             // each answer
    QTest::addColumn<double>("score");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.8^k for the latest five answers, newest first: 1 + 0.8 + 0.64 + 0.512 + 0.4096.
    const double fiveWeights = 3.3616;
    QTest::newRow("instant three times") << QList<double>{0, 0, 0} << 0 << false << 0.0;
    // Any negative time, however early, scores 0.8.
    QTest::newRow("guesses are middling takes") << QList<double>{-0.4, -1, -9} << 0 << false << 0.8;
    // Times are capped at three seconds, so 3, 8 and 60 all score 3.
    QTest::newRow("slower than three seconds") << QList<double>{3, 8, 60} << 0 << false << 3.0;
    // An unknown (NaN) time counts as the three-second cap.
    QTest::newRow("time unknown") << QList<double>{nan, nan, nan} << 0 << false << 3.0;
    // A single answer scores its own time; nothing else is mixed in.
    QTest::newRow("once, fast: no prior pulls it") << QList<double>{0.5} << 0 << false << 0.5;
    // Time is a weighted average (3.0 here), while each loss adds 6 times its weight with nothing
    // divided: 3 + 6 × 2.44 = 17.64.
    QTest::newRow("lost: as slow as unknown, plus the loss")
        << QList<double>{0.2, 0.2, 0.2} << 0 << true << 3.0 + 6.0 * (1 + 0.8 + 0.64);
    // Nine false touches count as two, at three seconds each: 1 + 6 × 2.44 = 15.64.
    QTest::newRow("false touches counted to two, three seconds each")
        << QList<double>{1, 1, 1} << 9 << false << 1.0 + 6.0 * (1 + 0.8 + 0.64);
    // Only the latest five answers carry weight: 1 + 3 × 3.3616 = 11.0848.
    QTest::newRow("a false touch on each of six answers: the oldest no longer counts")
        << QList<double>{1, 1, 1, 1, 1, 1} << 1 << false << 1.0 + 3.0 * fiveWeights;
    // The newest answer weighs 1 out of a total of 2.44, so 3 / 2.44 ≈ 1.23.
    QTest::newRow("slow answer latest") << QList<double>{0, 0, 3} << 0 << false << 3.0 / 2.44;
    // The oldest of three weighs 0.64: 3 × 0.64 / 2.44 ≈ 0.79.
    QTest::newRow("slow answer oldest") << QList<double>{3, 0, 0} << 0 << false << 3.0 * 0.64 / 2.44;
}

void TestPracticeSet::scoreWeighsEachAnswer()
{
    QFETCH(QList<double>, seconds);
    QFETCH(int, falseTouches);
    QFETCH(bool, lost);
    QFETCH(double, score);

    QList<RecentAnswer> answers;
    // Answers are listed oldest first, and every answer shares the row's touch count and loss
    // flag.
    for (double s : seconds)
        answers << answer(s, lost, falseTouches);
    const double scored = Weakness::score(recordOf(answers));
    QVERIFY2(std::abs(scored - score) < 1e-9, qPrintable(QString::number(scored)));
}

void TestPracticeSet::weakestRanksAsAKarutaPlayerWould_data()
{
    QTest::addColumn<QList<PoemRecord>>("histories"); // poem k has the k-th history
    QTest::addColumn<QList<int>>("order");            // weakest first, never-asked left out

    const QList<RecentAnswer> fastFive(5, answer(0.3));
    // Five quick answers, then a newest one that was lost with two false touches.
    const PoemRecord lostLastTime = recordOf(QList<RecentAnswer>(fastFive) << answer(1.2, true, 2));
    const PoemRecord oneSlow = recordOf({answer(2.4)});
    const PoemRecord guessedTwice = recordOf({answer(-0.3), answer(-0.6)});
    const PoemRecord neverAsked;
    PoemRecord weakThenWell = recordOf({answer(3.5, true, 2), answer(2.8, false, 1), answer(3.0)});
    // Three poor answers followed by five clean ones, with asked raised to match all eight.
    weakThenWell.recentAnswers << QList<RecentAnswer>(5, answer(0.2));
    weakThenWell.asked = 8;
    const PoemRecord touchedOnceLately = recordOf({answer(0.3), answer(0.3), answer(0.4, false, 1), answer(0.3)});
    const PoemRecord steadyButSlow = recordOf(QList<RecentAnswer>(6, answer(1.4)));
    const PoemRecord quick = recordOf(fastFive);

    // Poem 2 is never asked and is left out; the newest loss, poem 7, ranks weakest and the quick
    // poem 0 ranks last.
    QTest::newRow("a player's poems")
        << QList<PoemRecord>{quick, weakThenWell, neverAsked, guessedTwice, oneSlow, touchedOnceLately, steadyButSlow,
                             lostLastTime}
        << QList<int>{7, 5, 4, 6, 3, 1, 0};
    // However many clean answers came before it, a loss with two false touches tops them all.
    QList<RecentAnswer> twentyClean(20, answer(0.1));
    // mid(1) keeps nineteen clean answers, so the loss makes it twenty in all.
    const PoemRecord lostAfterTwenty = recordOf(QList<RecentAnswer>(twentyClean.mid(1)) << answer(0.1, true, 2));
    QTest::newRow("one loss after twenty clean answers")
        << QList<PoemRecord>{recordOf({answer(3.0)}), lostAfterTwenty, recordOf(QList<RecentAnswer>(20, answer(2.9)))}
        << QList<int>{1, 0, 2};
    QTest::newRow("nothing asked yet") << QList<PoemRecord>{neverAsked, neverAsked} << QList<int>{};
}

void TestPracticeSet::weakestRanksAsAKarutaPlayerWould()
{
    QFETCH(QList<PoemRecord>, histories);
    QFETCH(QList<int>, order);

    HistorySummary summary;
    for (int p = 0; p < histories.size(); ++p)
        summary.poems[p] = histories.at(p);
    QCOMPARE(Weakness::weakest(summary, 100), order);
    // Asking for fewer gives a prefix of the same order.
    QCOMPARE(Weakness::weakest(summary, 2), order.mid(0, 2));
}

void TestPracticeSet::weakestBreaksTiesByFewerAnswersThenNumber()
{
    HistorySummary summary;
    // Every poem starts with three fast answers, so all of them tie below the four slow ones.
    for (int p = 0; p < 100; ++p)
        summary.poems[p] = recordOf(QList<RecentAnswer>(3, answer(0.1)));
    // Scored alike from their latest answers, answered more or less often in all.
    const QList<RecentAnswer> slow(4, answer(2.0));
    for (int p : {40, 20, 30, 10}) {
        summary.poems[p] = recordOf(slow);
        // Poem 30 has four answers in all while the others have fifty, so it leads among the four
        // tied at 2.0.
        summary.poems[p].asked = p == 30 ? 4 : 50;
    }

    // After 30, the tie falls to poem number: 10, 20, 40; then poem 0 leads the fast ones.
    QCOMPARE(Weakness::weakest(summary, 5), (QList<int>{30, 10, 20, 40, 0}));
}

void TestPracticeSet::unaskedAreThePoemsNeverAsked()
{
    HistorySummary summary;
    for (int p = 0; p < 100; ++p)
        summary.poems[p] = recordOf({answer(0.5)});
    for (int p : {99, 3, 41})
        summary.poems[p] = PoemRecord();
    // Unasked poems come back ascending, whatever order they were cleared in.
    QCOMPARE(Weakness::unasked(summary), (QList<int>{3, 41, 99}));
    // Weakest never returns an unasked poem: 100 minus 3 leaves 97.
    QCOMPARE(Weakness::weakest(summary, 100).size(), 97);
}

void TestPracticeSet::weakestGivesAsManyDistinctPoemsAsAsked_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("given");

    QTest::newRow("twenty") << 20 << 20;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("negative") << -3 << 0;
    QTest::newRow("more than were asked") << 250 << 34;
}

void TestPracticeSet::weakestGivesAsManyDistinctPoemsAsAsked()
{
    QFETCH(int, count);
    QFETCH(int, given);

    HistorySummary summary;
    // Poems 0, 3, … 99: thirty-four in all, the cap in the last row.
    for (int p = 0; p < 100; p += 3)
        summary.poems[p] = recordOf({answer(p / 40.0, p % 2 == 0)});
    const QList<int> poems = Weakness::weakest(summary, count);
    QCOMPARE(poems.size(), given);
    QVERIFY(distinctPoems(poems));
    for (int p : poems)
        QVERIFY(p >= 0 && p < 100 && p % 3 == 0);
}

void TestPracticeSet::historySetsAreReadAgainOnlyAfterPlay()
{
    Rig rig;
    rig.settings.questionCount = 5;
    rig.settings.revealSpeed = 0;
    // Poems 0..9 asked once, alike: the weakest ten are those until poem 1 has been played.
    HistoryRead history;
    // The ten poems at 1.0 s outrank the five at 0.1 s; poems 15..99 are never asked.
    for (int p = 0; p < 10; ++p)
        history.summary.poems[p] = recordOf({answer(1.0)});
    for (int p = 10; p < 15; ++p)
        history.summary.poems[p] = recordOf({answer(0.1)});
    int reads = 0;
    // The reader lambda counts each history read, so the test can see exactly when Practice reads
    // again.
    Practice practice(filledVerses(), filledKimariji(), [&] {
        ++reads;
        return history;
    });
    PracticeChoice choice;
    choice.kind = PracticeChoice::Kind::Weakest;
    choice.weakestCount = 10;
    practice.setChoice(choice);
    rig.game.setDealPolicy(practice.dealPolicy());
    rig.game.setQuestionListener(&practice);

    rig.game.openNewGame();
    // The first deal reads history once.
    QCOMPARE(reads, 1);
    // Dealt again with nothing played, as the board's opening deals the game armed at start-up.
    rig.game.openNewGame();
    QCOMPARE(reads, 1);
    QVERIFY(range(0, 9).contains(rig.game.currentPoem() - 1));
    QCOMPARE(practice.setInForce(), QStringLiteral("苦手な札 10首"));

    rig.game.Start();
    rig.game.digitPressed(rig.rightCard());
    // Poem 0 now also scores 0.1 but with five answers, so the tie ranks poems 10..14 before it
    // and the weakest ten become 1..10.
    history.summary.poems[0] = recordOf(QList<RecentAnswer>(5, answer(0.1)));
    rig.game.openNewGame();
    // A question having been played, the next deal reads history again.
    QCOMPARE(reads, 2);
    const QList<int> weakest = Weakness::weakest(history.summary, 10);
    QCOMPARE(weakest, range(1, 10));
    QVERIFY(weakest.contains(rig.game.currentPoem() - 1));

    // So does a history changed elsewhere (cleared), a new count and the unasked poems.
    practice.historyChanged();
    rig.game.openNewGame();
    QCOMPARE(reads, 3);
    choice.weakestCount = 20;
    // A new count forces a read, and so does a new kind below.
    practice.setChoice(choice);
    rig.game.openNewGame();
    QCOMPARE(reads, 4);
    choice.kind = PracticeChoice::Kind::Unasked;
    practice.setChoice(choice);
    rig.game.openNewGame();
    QCOMPARE(reads, 5);
    // Poems 0..14 all have answers, so an unasked poem is 15 or above.
    QVERIFY(rig.game.currentPoem() - 1 >= 15);
    QCOMPARE(practice.setInForce(), QStringLiteral("まだ出ていない札"));
}

void TestPracticeSet::setThatCannotBeReadIsNeverInvented_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("why");

    QTest::newRow("weakest, history unreadable") << int(PracticeChoice::Kind::Weakest) << false
                                                 << QStringLiteral("練習の記録を読み込めないため、苦手な札を選べませんでした。");
    QTest::newRow("weakest, nothing answered yet") << int(PracticeChoice::Kind::Weakest) << true
                                                   << QStringLiteral("まだ答えた札がないため、苦手な札を選べません。");
    QTest::newRow("unasked, history unreadable") << int(PracticeChoice::Kind::Unasked) << false
                                                 << QStringLiteral("練習の記録を読み込めないため、まだ出ていない札を選べませんでした。");
}

void TestPracticeSet::setThatCannotBeReadIsNeverInvented()
{
    QFETCH(int, kind);
    QFETCH(bool, readable);
    QFETCH(QString, why);

    Rig rig;
    rig.settings.questionCount = 100;
    rig.settings.revealSpeed = 0;
    HistoryRead history;
    // A non-empty problem is what marks the history as unreadable.
    if (!readable)
        history.problem = QStringLiteral("ほかのプログラムが使用中です。");
    Practice practice(filledVerses(), filledKimariji(), [&] { return history; });
    practice.setSummaryShower(
        [](const QList<PracticeRow> &, const QString &, float, int) { return PracticeSummaryDialog::Choice::Close; });
    // setUnavailable carries the user message first and the reader's problem text second.
    QSignalSpy told(&practice, &Practice::setUnavailable);
    PracticeChoice choice;
    choice.kind = PracticeChoice::Kind(kind);
    practice.setChoice(choice);
    rig.game.setDealPolicy(practice.dealPolicy());

    rig.game.openNewGame();
    QCOMPARE(told.size(), 1);
    // Every message ends with the same fixed sentence appended.
    QCOMPARE(told.at(0).at(0).toString(), why + QStringLiteral("この回は、すべての札から出題します。"));
    // The second argument is empty when the history was read but held no answers.
    QCOMPARE(told.at(0).at(1).toString(), readable ? QString() : QStringLiteral("ほかのプログラムが使用中です。"));
    QVERIFY2(practice.setInForce().startsWith(QStringLiteral("すべての札（")), qPrintable(practice.setInForce()));
    // All hundred, not the first poems by number under the chosen name: a game of 100 asks
    // every poem.
    std::set<int> asked;
    for (int question = 1; question <= 100; ++question) {
        rig.game.Start();
        asked.insert(rig.game.currentPoem() - 1);
        rig.game.digitPressed(rig.rightCard());
    }
    // A hundred distinct poems over a hundred questions shows the fallback deals from the full
    // set.
    QCOMPARE(int(asked.size()), 100);
}

// The summary is told, question by question, what each time from the deciding character was
// counted from.
void TestPracticeSet::summaryRowsKeepWhatTheirTimesCountFrom()
{
    // An empty history is enough here: the rows come only from the reports passed in below.
    Practice practice(filledVerses(), filledKimariji(), [] { return HistoryRead(); });
    QList<PracticeRow> shown;
    practice.setSummaryShower([&](const QList<PracticeRow> &rows, const QString &, float, int) {
        shown = rows;
        return PracticeSummaryDialog::Choice::Close;
    });
    PracticeChoice choice;
    choice.kind = PracticeChoice::Kind::Lengths;
    choice.lengths = {1};
    practice.setChoice(choice);
    // One report for each way a time can be counted, kept in this order.
    const QList<TimedFrom> kinds{TimedFrom::Sound, TimedFrom::VoicedStrip, TimedFrom::Strip};
    for (int q = 0; q < kinds.size(); ++q) {
        QuestionReport report;
        report.questionNo = q + 1;
        // Poem 86 is one of the one-sound poems, inside the chosen set.
        report.poemIndex = 86;
        report.settledMs = 1500;
        report.decidingCharacter = 1;
        report.decidingShownMs = 400;
        report.timedFrom = kinds.at(q);
        // Only the last report is lost.
        report.lost = q == kinds.size() - 1;
        practice.questionSettled(report);
    }
    // The loss, reported through the deal policy, is what brings the summary up and fills shown.
    QVERIFY(practice.dealPolicy()->takeLoss(1));
    QList<TimedFrom> kept;
    for (const PracticeRow &row : shown)
        kept << row.timedFrom;
    // Each row keeps the TimedFrom of its own report, in report order.
    QCOMPARE(kept, kinds);
}

void TestPracticeSet::lostPracticeGameEndsInItsSummary()
{
    Rig rig;
    rig.settings.questionCount = 5;
    rig.settings.revealSpeed = 0;
    // With one fault allowed, the two wrong touches below end the game.
    rig.settings.faultLimit = 1;
    Practice practice(filledVerses(), filledKimariji(), [] { return HistoryRead(); });
    QList<QList<PracticeRow>> summaries;
    QList<float> averages;
    practice.setSummaryShower([&](const QList<PracticeRow> &rows, const QString &, float average, int faults) {
        summaries << rows;
        averages << average;
        Q_UNUSED(faults);
        // Choosing WeakOnly asks Practice to change the set and request a new game.
        return PracticeSummaryDialog::Choice::WeakOnly;
    });
    QSignalSpy again(&practice, &Practice::newGameRequested);
    PracticeChoice choice;
    choice.kind = PracticeChoice::Kind::Lengths;
    choice.lengths = {2};
    practice.setChoice(choice);
    rig.game.setDealPolicy(practice.dealPolicy());
    rig.game.setQuestionListener(&practice);
    rig.game.openNewGame();

    rig.game.Start();
    rig.game.digitPressed(rig.rightCard());
    rig.game.Start();
    const int lostPoem = rig.game.currentPoem() - 1;
    rig.game.digitPressed(rig.wrongCard(0));
    rig.game.digitPressed(rig.wrongCard(1));

    // The summary, not the question whether to try again, with the losing row in it, and
    // 苦手な札だけ makes that poem the set.
    QCOMPARE(rig.dialogs.retryAsked, 0);
    QCOMPARE(summaries.size(), 1);
    QCOMPARE(summaries.at(0).size(), 2);
    QVERIFY(summaries.at(0).at(1).lost);
    QCOMPARE(summaries.at(0).at(1).poemIndex, lostPoem);
    // A lost game reports its average as NaN.
    QVERIFY(std::isnan(averages.at(0)));
    QCOMPARE(again.size(), 1);
    // The set becomes a numbered list holding just the lost poem.
    QCOMPARE(practice.choice().kind, PracticeChoice::Kind::Numbers);
    QCOMPARE(practice.choice().poems, QList<int>{lostPoem});

    // The next practice game's summary starts empty: only its own question.
    rig.game.armNewGameAfterResult();
    rig.settings.questionCount = 1;
    rig.game.openNewGame();
    rig.game.Start();
    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(summaries.size(), 2);
    QCOMPARE(summaries.at(1).size(), 1);
    // The second summary starts over at question 1 with one row, nothing carried from the lost
    // game.
    QCOMPARE(summaries.at(1).at(0).questionNo, 1);
}

QTEST_MAIN(TestPracticeSet)
#include "tst_practiceset.moc"
