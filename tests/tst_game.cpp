/*
 * Drives the poem-matching card game through a rig that holds its settings, a board recording
 * every write, the answer dialogs, a scripted random source and a clock the test advances by hand.
 * Each test scripts which poems and positions the next deal draws, calls the game's entry points
 * (openNewGame, Start, cardClicked, digitPressed, the arming calls) and then checks the game's
 * getters and what the board shows. Timing is checked by advancing the clock in milliseconds, so
 * reveal steps and answer times land on exact values. One test runs the reveal on the system clock
 * inside an event loop instead. Data-driven tests pair each slot with a _data slot that feeds its
 * rows.
 */
#include "testsupport.h"
#include "gamerig.h"

#include <QtTest>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <set>

namespace {

// The board messages the tests expect after a deal, at Start, after a right pick, after a wrong
// pick and when the game is lost; the right-pick text begins with a space.
const QString DealtMessage = QStringLiteral("開始ボタンを左クリックしてください。");
const QString StartMessage = QStringLiteral("上の句に続く下の句をできるだけ早く選んでください。");
const QString RightMessage = QStringLiteral(" 正解です。開始ボタンを左クリックしてください。");
const QString WrongMessage = QStringLiteral("まちがいました。次を選んでください！");
const QString LostMessage = QStringLiteral("残念でした。次回はがんばってください！");

// Card and caption colours are compared exactly: white for an untouched card, green for the right
// pick, magenta for a wrong one, pale green for the right card shown after a loss, and red, purple
// or black for the poet caption.
const QColor White(255, 255, 255);
const QColor Green(0, 255, 0);
const QColor Magenta(255, 0, 255);
const QColor PaleGreen(192, 255, 192);
const QColor Red(255, 0, 0);
const QColor Purple(192, 0, 192);
const QColor Black(0, 0, 0);

// Poem indices whose poet carries each mark.
constexpr int PlainPoet = 0;
constexpr int WomanPoet = 1;  // ●
constexpr int MonkPoet = 7;   // ○
constexpr int BoxPoet = 75;   // □
constexpr int LongPoet = 90;  // △
constexpr int ShortKanjiVerse = 18; // 14 characters in kanji and kana
constexpr int LongKanaVerse = 3;    // 21 characters in kana

using Rig = RigOn<FakeClock>;

} // namespace

// Each slot checks one behaviour of the game; QtTest runs a slot ending in _data first to fill the
// rows its partner fetches, so the two names must match exactly.
class TestGame : public QObject
{
    Q_OBJECT

private slots:
    void cardFaceReadsInColumnsFromTheRight_data();
    void cardFaceReadsInColumnsFromTheRight();
    void averageIsFormattedWithAtMostTwoDecimals_data();
    void averageIsFormattedWithAtMostTwoDecimals();

    void dealPlacesWrongVersesCyclicallyAfterTheRightOne_data();
    void dealPlacesWrongVersesCyclicallyAfterTheRightOne();
    void dealRedrawsTakenPoemsButReusesEarlierWrongCards();
    void dealUsesTheChosenScripts_data();
    void dealUsesTheChosenScripts();
    void hundredQuestionGameAsksEveryPoemOnceAndIsNeverLostWithoutLimit();
    void questionEightyTakesTheLowestFreePoemWithoutADraw();

    void revealShowsOneCharacterPerDelayOverTwentyOneSteps_data();
    void revealShowsOneCharacterPerDelayOverTwentyOneSteps();
    void revealOnTheSystemClockShowsEveryCharacterOnTime();
    void speedZeroShowsTheWholeVerseAtOnce();
    void speedChangeAppliesFromTheNextCharacter();
    void rightPickMidRevealShowsWholeVerseAndEndsTheReveal();
    void wrongPickDuringRevealKeepsRevealingAndLocksThatCard();
    void startIsIgnoredWhileRevealingOrAwaitingThePick();
    void cardClickBeforeStartStartsButDigitDoesNothing();

    void secondFalseTouchLosesWithLimitOne_data();
    void secondFalseTouchLosesWithLimitOne();
    void poetMarkDecidesColourAndPlacement_data();
    void poetMarkDecidesColourAndPlacement();
    void lostGameKeepsTheRaisedPoetPlacement();
    void questionOverMidnightTakesItsRealTime();
    void lastQuestionHandsTheResultToTheDialog();
    void decliningRegistrationLeavesTheNewFirstPoemUsed();
    void closingTheRecordsArmsANewGameOnAClearBoard();
    void countsBeyondTheBoardAndTheAnthologyAreHeldToThem();
    void countInForceAtTheFirstStartHoldsUntilTheGameEnds_data();
    void countInForceAtTheFirstStartHoldsUntilTheGameEnds();
    void countChangedBeforeTheFirstStartCountsForThatGame();
    void changedCountAppliesFromTheNextGame_data();
    void changedCountAppliesFromTheNextGame();

    void stoppedOrResetRevealNeverTouchesTheNewGame_data();
    void stoppedOrResetRevealNeverTouchesTheNewGame();
    void openingTwiceLeavesOnlyTheNewPoemUsed();
};

void TestGame::cardFaceReadsInColumnsFromTheRight_data()
{
    QTest::addColumn<QString>("lowerVerse");
    QTest::addColumn<QString>("face");

    // Worked through the kana row: the fifteen characters fill three columns of five, the first
    // five in the right column and the last five in the left, and the face reads each row from
    // left to right, so row one is characters 11, 6 and 1, that is ぬ, て, わ.
    QTest::newRow("kana") << QStringLiteral("わかころもてはつゆにぬれつつ　")
                          << QStringLiteral("ぬてわれはかつつこつゆろ　にも");
    // The filling of a short kanji verse lands at the foot of the left column.
    QTest::newRow("padded kanji") << QStringLiteral("わが衣手は露にぬれつつ　　　　")
                                  << QStringLiteral("つ露わ　にが　ぬ衣　れ手　つは");
    // A three-character text and an empty card come back unchanged rather than laid out in
    // columns.
    QTest::newRow("short text") << QStringLiteral("あいう") << QStringLiteral("あいう");
    QTest::newRow("empty card") << QString() << QString();
}

void TestGame::cardFaceReadsInColumnsFromTheRight()
{
    QFETCH(QString, lowerVerse);
    QFETCH(QString, face);
    QCOMPARE(Game::cardFace(lowerVerse), face);
}

void TestGame::averageIsFormattedWithAtMostTwoDecimals_data()
{
    QTest::addColumn<float>("seconds");
    QTest::addColumn<QString>("text");

    // Rounding is to the nearest hundredth with trailing zeros dropped: 12.346 becomes 12.35, 7.5
    // keeps its one decimal, 3.0 and 99.999 lose the point entirely, and 0.004 falls to 0.
    QTest::newRow("rounded up") << 12.346f << QStringLiteral("12.35");
    QTest::newRow("one decimal") << 7.5f << QStringLiteral("7.5");
    QTest::newRow("whole number") << 3.0f << QStringLiteral("3");
    QTest::newRow("below a hundredth") << 0.004f << QStringLiteral("0");
    // 0.125 is exact in binary floating point, so this row pins that an exact half of a hundredth
    // rounds up to 0.13.
    QTest::newRow("half a hundredth") << 0.125f << QStringLiteral("0.13");
    QTest::newRow("rounds to whole") << 99.999f << QStringLiteral("100");
    QTest::newRow("tenths") << 0.1f << QStringLiteral("0.1");
}

void TestGame::averageIsFormattedWithAtMostTwoDecimals()
{
    QFETCH(float, seconds);
    QFETCH(QString, text);
    QCOMPARE(Game::formatAverage(seconds), text);
}

void TestGame::dealPlacesWrongVersesCyclicallyAfterTheRightOne_data()
{
    QTest::addColumn<int>("cardCount");
    QTest::addColumn<int>("answerCard");
    QTest::addColumn<QList<int>>("poemAt"); // poem on each position, -1 for an empty card

    // Right poem 10, wrong poems 20, 21, ... in the order they are drawn.
    QTest::newRow("eight cards, right at 6") << 8 << 6 << QList<int>{21, 22, 23, 24, 25, 26, 10, 20};
    // With the right card at position 0 the wrong cards follow in positions 1 to 7; in the row
    // above, with the right card at 6, they fill 7 and then wrap round to 0 through 5.
    QTest::newRow("eight cards, right at 0") << 8 << 0 << QList<int>{10, 20, 21, 22, 23, 24, 25, 26};
    // With three cards the right card sits at position 2, the two wrong ones wrap to 0 and 1, and
    // positions 3 to 7 get an empty face.
    QTest::newRow("three cards") << 3 << 2 << QList<int>{20, 21, 10, -1, -1, -1, -1, -1};
    QTest::newRow("one card") << 1 << 0 << QList<int>{10, -1, -1, -1, -1, -1, -1, -1};
}

void TestGame::dealPlacesWrongVersesCyclicallyAfterTheRightOne()
{
    QFETCH(int, cardCount);
    QFETCH(int, answerCard);
    QFETCH(QList<int>, poemAt);

    // The board starts with magenta cards and a visible poet so the test can see the deal reset
    // every colour to white and hide the poet.
    Rig rig;
    rig.settings.cardCount = qint16(cardCount);
    rig.board.colours.fill(Magenta);
    rig.board.poetVisible = true;
    // Draws in order: poem index 10 for the question, one wrong poem per remaining card (20, 21,
    // ...), then the answer position within the card count; the final queued() check proves the
    // deal consumed exactly these.
    rig.random.pushIndex(10);
    for (int k = 1; k < cardCount; ++k)
        rig.random.pushIndex(19 + k);
    rig.random.pushIndex(answerCard, cardCount);

    rig.game.ArmNewGame();

    QCOMPARE(rig.game.answerCard(), answerCard);
    // currentPoem counts from 1, so the drawn index 10 reads as 11.
    QCOMPARE(rig.game.currentPoem(), 11);
    QCOMPARE(rig.game.currentPoet(), filledVerses().at(VerseTable::Poet, 10));
    QCOMPARE(rig.game.questionVerse(0), rig.kami(10));
    QCOMPARE(rig.game.pickedCard(), 0);
    for (int position = 0; position < 8; ++position) {
        const int poem = poemAt.at(position);
        QCOMPARE(rig.board.faces[position], poem < 0 ? QString() : rig.face(poem));
        QCOMPARE(rig.board.colours[position], White);
    }
    QVERIFY(!rig.board.poetVisible);
    QCOMPARE(rig.board.message, DealtMessage);
    // Only the asked poem is marked used; the seven wrong poems drawn for the other cards are not
    // counted.
    QCOMPARE(rig.usedCount(), 1);
    QVERIFY(rig.game.poemUsed(10));
    QCOMPARE(rig.random.queued(), 0);
}

void TestGame::dealRedrawsTakenPoemsButReusesEarlierWrongCards()
{
    Rig rig;
    rig.settings.revealSpeed = 0;
    // Question 1: the right poem and a repeated wrong poem are drawn again.
    rig.random.pushIndex(10);
    // The deal takes 10 as the right poem, then for the wrong cards gets 10 again (the asked poem,
    // redrawn), 11, and 11 again (a duplicate, redrawn), so the wrong cards end up 11 to 17 at
    // positions 7, 0, 1 and on to 5 around the right card at 6.
    rig.random.push({ScriptedRandom::pick(10), ScriptedRandom::pick(11), ScriptedRandom::pick(11)});
    for (int q = 12; q <= 17; ++q)
        rig.random.pushIndex(q);
    rig.random.pushIndex(6, 8);
    rig.game.openNewGame();

    QCOMPARE(rig.board.faces[6], rig.face(10));
    QCOMPARE(rig.board.faces[7], rig.face(11));
    QCOMPARE(rig.board.faces[0], rig.face(12));
    QCOMPARE(rig.board.faces[5], rig.face(17));
    QCOMPARE(rig.random.queued(), 0);

    // Start begins question 1 and the right digit settles it, leaving pickedCard at SettledCard.
    rig.game.Start();
    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(rig.game.pickedCard(), Game::SettledCard);

    // Question 2: poem 10 was asked and is drawn again; the wrong poems of question 1 may
    // come back, as the scratch flags of the last deal are gone.
    rig.random.push({ScriptedRandom::pick(10), ScriptedRandom::pick(20)});
    for (int q = 11; q <= 17; ++q)
        rig.random.pushIndex(q);
    rig.random.pushIndex(0, 8);
    // This Start both deals question 2 from the draws queued above and starts it.
    rig.game.Start();

    QCOMPARE(rig.game.currentPoem(), 21);
    QCOMPARE(rig.game.questionVerse(1), rig.kami(20));
    // With the right card at 0 the seven wrong poems 11 to 17 fill positions 1 to 7, so position k
    // shows poem 10 + k.
    for (int position = 0; position < 8; ++position)
        QCOMPARE(rig.board.faces[position], rig.face(position == 0 ? 20 : 10 + position));
    QCOMPARE(rig.random.queued(), 0);
    // Poems 10 and 20 are both marked used now; the wrong cards again add none.
    QCOMPARE(rig.usedCount(), 2);
}

void TestGame::dealUsesTheChosenScripts_data()
{
    // Mode 0 gives kanji and mode 2 gives kana, per the row names; the lower verse is compared
    // through cardFace and the upper verse on the board after Start.
    QTest::addColumn<int>("kamiMode");
    QTest::addColumn<int>("shimoMode");
    QTest::addColumn<QString>("upperVerse");
    QTest::addColumn<QString>("lowerVerse");

    QTest::newRow("kanji, kanji") << 0 << 0 << QStringLiteral("秋の田の　かりほの庵の　苫をあらみ")
                                  << QStringLiteral("わが衣手は露にぬれつつ　　　　");
    QTest::newRow("kana, kana") << 2 << 2 << QStringLiteral("あきのたの　かりほのいほの　とまをあらみ")
                                << QStringLiteral("わかころもてはつゆにぬれつつ　");
}

void TestGame::dealUsesTheChosenScripts()
{
    QFETCH(int, kamiMode);
    QFETCH(int, shimoMode);
    QFETCH(QString, upperVerse);
    QFETCH(QString, lowerVerse);

    Rig rig;
    rig.settings.kamiMode = qint16(kamiMode);
    rig.settings.shimoMode = qint16(shimoMode);
    rig.settings.revealSpeed = 0;
    // Poem 0 is the right one on position 3, which is why faces[3] carries its lower verse.
    rig.script(0, 3);
    rig.game.openNewGame();
    QCOMPARE(rig.board.faces[3], Game::cardFace(lowerVerse));

    // The upper verse is written only after Start; with speed 0 it appears whole at once.
    rig.game.Start();
    QCOMPARE(rig.board.upperVerse, upperVerse);
}

void TestGame::hundredQuestionGameAsksEveryPoemOnceAndIsNeverLostWithoutLimit()
{
    Rig rig;
    // A fault limit of 999 cannot be reached by the 700 wrong picks below, so the game runs all
    // 100 questions and ends in the result dialog, never the retry one.
    rig.settings.questionCount = 100;
    rig.settings.faultLimit = 999;
    rig.settings.revealSpeed = 0;
    rig.game.openNewGame();

    QList<int> asked;
    for (int question = 1; question <= 100; ++question) {
        rig.game.Start();
        QCOMPARE(rig.board.questionNumber, question);
        asked << rig.game.currentPoem();
        // A repeated card adds no fault, so the total of 700 faults shows that each question's
        // seven wrong picks land on seven different cards before the right one.
        for (int n = 0; n < 7; ++n)
            rig.game.digitPressed(rig.wrongCard(n));
        rig.game.digitPressed(rig.rightCard());
    }

    QList<int> sorted = asked;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the asked poems must be exactly 1 to 100, so no poem repeats and none is skipped.
    for (int k = 0; k < 100; ++k)
        QCOMPARE(sorted.at(k), k + 1);
    // mid(79) holds questions 80 to 100; from question 80 the game takes the lowest free poem each
    // time, so these come out in rising order.
    const QList<int> fromEighty = asked.mid(79);
    QVERIFY(std::is_sorted(fromEighty.begin(), fromEighty.end()));

    QCOMPARE(rig.dialogs.retryAsked, 0);
    QCOMPARE(rig.dialogs.resultShown, 1);
    QCOMPARE(rig.dialogs.resultFaults, 700);
}

void TestGame::questionEightyTakesTheLowestFreePoemWithoutADraw()
{
    Rig rig;
    rig.settings.questionCount = 100;
    rig.settings.revealSpeed = 0;
    // The right poems are scripted in turn, poems 0 to 77 for questions 1 to 78.
    rig.script(0);
    rig.game.openNewGame();
    for (int poem = 0; poem < 78; ++poem) {
        if (poem > 0)
            rig.script(poem);
        rig.game.Start();
        rig.game.digitPressed(rig.rightCard());
    }
    QCOMPARE(rig.game.questionNo(), 79);

    // Question 79 still draws its poem: one draw for it, seven for the wrong cards, one for the place.
    int drawsBefore = rig.random.drawCount;
    // Poem 90 is asked out of order here; the lowest free poem afterwards is still 78.
    rig.script(90);
    rig.game.Start();
    QCOMPARE(rig.game.currentPoem(), 91);
    QCOMPARE(rig.random.drawCount - drawsBefore, 9);
    rig.game.digitPressed(rig.rightCard());

    // Question 80 takes the lowest poem not yet asked, 78, without drawing for it.
    drawsBefore = rig.random.drawCount;
    // Only the seven wrong poems 91 to 97 and position 5 of 8 are queued; eight draws taken with
    // nothing left queued shows no draw was made for the question poem.
    for (int k = 1; k < 8; ++k)
        rig.random.pushIndex(90 + k);
    rig.random.pushIndex(5, 8);
    rig.game.Start();
    QCOMPARE(rig.game.questionNo(), 80);
    // currentPoem counts from 1, so 79 is poem index 78, the lowest one not yet asked.
    QCOMPARE(rig.game.currentPoem(), 79);
    QCOMPARE(rig.random.drawCount - drawsBefore, 8);
    QCOMPARE(rig.random.queued(), 0);
    QCOMPARE(rig.game.answerCard(), 5);
    QCOMPARE(rig.board.faces[5], rig.face(78));
}

void TestGame::revealShowsOneCharacterPerDelayOverTwentyOneSteps_data()
{
    QTest::addColumn<int>("kamiMode");
    QTest::addColumn<int>("poem");
    QTest::addColumn<int>("completeAfter");
    QTest::addColumn<int>("lateMs"); // how late the clock runs every step

    // The 14-character kanji verse is complete at step 14 and stays whole through the remaining
    // seven steps; the kana verse needs all 21.
    QTest::newRow("14 kanji") << 0 << ShortKanjiVerse << 14 << 0;
    QTest::newRow("21 kana") << 2 << LongKanaVerse << 21 << 0;
    // A late step must not push the later ones back: each keeps its own due time.
    QTest::newRow("21 kana, every step late") << 2 << LongKanaVerse << 21 << 150;
}

void TestGame::revealShowsOneCharacterPerDelayOverTwentyOneSteps()
{
    QFETCH(int, kamiMode);
    QFETCH(int, poem);
    QFETCH(int, completeAfter);
    QFETCH(int, lateMs);

    Rig rig;
    rig.settings.kamiMode = qint16(kamiMode);
    rig.script(poem);
    rig.game.openNewGame();
    const QString verse = rig.kami(poem);
    QCOMPARE(verse.size(), completeAfter);

    // The question starts 40000 seconds after midnight, and startTime(1) records exactly that.
    rig.clock.setSecondsSinceMidnight(40000.0f);
    // From here each scheduled step fires lateMs after its due time.
    rig.clock.setLateness(lateMs);
    rig.game.Start();
    QCOMPARE(rig.game.startTime(1), 40000.0f);
    QVERIFY(rig.game.questionStarted());
    QVERIFY(rig.game.picksOpen());
    QCOMPARE(rig.board.message, StartMessage);
    // At the default speed the first character is due at 400 ms, so 399 ms plus the lateness shows
    // nothing and the next 1 ms reaches it.
    rig.clock.advance(399 + lateMs);
    QCOMPARE(rig.board.upperVerse, QString());

    for (int step = 1; step <= 21; ++step) {
        QVERIFY(rig.game.isRevealing());
        // Worked for lateMs 150: step k fires at 400k + 150 ms and each advance adds 400, so step
        // 2 is reached at 950 ms; if its delay were counted from step 1's late firing, step 2
        // would be due at 950 and fire at 1100, and the check would fail.
        rig.clock.advance(step == 1 ? 1 : 400);
        QCOMPARE(rig.board.upperVerse, verse.left(step));
        QCOMPARE(rig.board.upperVerse == verse, step >= completeAfter);
    }
    QVERIFY(!rig.game.isRevealing());
    // After step 21 no further step is scheduled, yet the question stays open for a pick.
    QCOMPARE(rig.clock.pendingCount(), 0);
    QVERIFY(rig.game.questionStarted()); // awaiting the pick
}

void TestGame::revealOnTheSystemClockShowsEveryCharacterOnTime()
{
    // 100 ms becomes revealSpeed 1, since the speed counts in hundreds of milliseconds (speed 8
    // gives 800 ms steps below).
    constexpr int StepMs = 100;
    RigOn<SystemClock> rig;
    rig.settings.kamiMode = 2;
    rig.settings.revealSpeed = StepMs / 100;
    rig.script(LongKanaVerse);
    rig.game.openNewGame();
    const QString verse = rig.kami(LongKanaVerse);

    struct Shown
    {
        qint64 atMs;
        QString text;
    };
    QList<Shown> shown;
    QEventLoop loop;
    // Each write of the upper verse is stamped with the monotonic time; the 21st write ends the
    // loop.
    rig.board.onUpperVerse = [&](const QString &text) {
        shown.append({rig.clock.monotonicMs(), text});
        if (shown.size() == 21)
            loop.quit();
    };
    // Generous for a loaded machine, and still a failure for a step that never comes.
    QTimer::singleShot(21 * StepMs + 5000, &loop, &QEventLoop::quit);
    const qint64 startMs = rig.clock.monotonicMs();
    rig.game.Start();
    // The loop runs only if the writes have not all arrived yet.
    if (shown.size() < 21)
        loop.exec();

    QCOMPARE(shown.size(), 21);
    QVERIFY(!rig.game.isRevealing());
    qint64 leastLateMs = std::numeric_limits<qint64>::max();
    for (int step = 1; step <= 21; ++step) {
        const Shown &seen = shown.at(step - 1);
        QCOMPARE(seen.text, verse.left(step));
        // Step k is due k times 100 ms after startMs; a negative lateness means a character came
        // before its time.
        const qint64 lateMs = seen.atMs - (startMs + step * StepMs);
        QVERIFY2(lateMs >= 0, qPrintable(QStringLiteral("step %1 came %2 ms early").arg(step).arg(-lateMs)));
        leastLateMs = std::min(leastLateMs, lateMs);
    }
    // A busy machine may hold back any step, but hardly every one of 21; a clock that adds
    // its own delay to each step holds back them all.
    QVERIFY2(leastLateMs < 40, qPrintable(QStringLiteral("every step came %1 ms late or more").arg(leastLateMs)));
}

void TestGame::speedZeroShowsTheWholeVerseAtOnce()
{
    Rig rig;
    // With speed 0 the whole verse is written inside Start and no timer is left pending.
    rig.settings.revealSpeed = 0;
    rig.script(ShortKanjiVerse);
    rig.game.openNewGame();

    rig.game.Start();
    QCOMPARE(rig.board.upperVerse, rig.kami(ShortKanjiVerse));
    QCOMPARE(rig.clock.pendingCount(), 0);
    QVERIFY(!rig.game.isRevealing());
    QVERIFY(rig.game.questionStarted());
}

void TestGame::speedChangeAppliesFromTheNextCharacter()
{
    Rig rig;
    rig.script(LongPoet);
    rig.game.openNewGame();
    const QString verse = rig.kami(LongPoet);

    rig.game.Start();
    rig.clock.advance(400);
    QCOMPARE(rig.board.upperVerse, verse.left(1));

    // The second character is already waited for at the old speed.
    rig.settings.revealSpeed = 8;
    rig.clock.advance(400);
    QCOMPARE(rig.board.upperVerse, verse.left(2));
    // Worked: the third step is scheduled at the new 800 ms when the second one fires, so 799 ms
    // shows nothing and 1 ms more shows the third character.
    rig.clock.advance(799);
    QCOMPARE(rig.board.upperVerse, verse.left(2));
    rig.clock.advance(1);
    QCOMPARE(rig.board.upperVerse, verse.left(3));

    // No delay: the rest follows at the next step, all at once.
    rig.settings.revealSpeed = 0;
    // The fourth step was scheduled at 800 ms under speed 8; when it fires under speed 0 it writes
    // the rest of the verse and schedules nothing.
    rig.clock.advance(799);
    QCOMPARE(rig.board.upperVerse, verse.left(3));
    rig.clock.advance(1);
    QCOMPARE(rig.board.upperVerse, verse);
    QCOMPARE(rig.clock.pendingCount(), 0);
    QVERIFY(!rig.game.isRevealing());
}

void TestGame::rightPickMidRevealShowsWholeVerseAndEndsTheReveal()
{
    Rig rig;
    // The right card is at position 5, which colours[5] checks.
    rig.script(WomanPoet, 5);
    rig.game.openNewGame();

    rig.game.Start();
    // 1200 ms at 400 ms per step shows three characters.
    rig.clock.advance(1200);
    QCOMPARE(rig.board.upperVerse, rig.kami(WomanPoet).left(3));

    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(rig.board.colours[5], Green);
    QCOMPARE(rig.board.upperVerse, rig.kami(WomanPoet));
    QVERIFY(rig.board.poetVisible);
    QCOMPARE(rig.board.beeps, 1);
    QCOMPARE(rig.board.message, RightMessage);
    QCOMPARE(rig.board.questionNumber, 1);
    // The question time is the 1.2 seconds from Start to the pick.
    QCOMPARE(rig.game.questionTime(1), 1.2f);
    QCOMPARE(rig.game.pickedCard(), Game::SettledCard);
    QCOMPARE(rig.game.questionNo(), 2);
    QVERIFY(!rig.game.picksOpen());
    QVERIFY(!rig.game.questionStarted());
    QVERIFY(!rig.game.isRevealing());

    // No reveal step may write after the right pick, even ten seconds on.
    const int writes = rig.board.upperVerseWrites;
    rig.clock.advance(10000);
    QCOMPARE(rig.board.upperVerseWrites, writes);
    QCOMPARE(rig.clock.pendingCount(), 0);

    // Start deals the next question in the same operation; the answered verse stays up
    // for one delay.
    rig.script(MonkPoet);
    rig.game.Start();
    QCOMPARE(rig.game.currentPoem(), MonkPoet + 1);
    QCOMPARE(rig.board.questionNumber, 2);
    QCOMPARE(rig.board.colours[5], White);
    QVERIFY(!rig.board.poetVisible);
    QCOMPARE(rig.board.upperVerse, rig.kami(WomanPoet));
    rig.clock.advance(400);
    QCOMPARE(rig.board.upperVerse, rig.kami(MonkPoet).left(1));
}

void TestGame::wrongPickDuringRevealKeepsRevealingAndLocksThatCard()
{
    Rig rig;
    rig.script(PlainPoet, 2);
    rig.game.openNewGame();
    rig.game.Start();
    rig.clock.advance(400);

    // wrongCard() gives a card number counted from 1, hence the colour index wrong - 1.
    const int wrong = rig.wrongCard();
    rig.game.cardClicked(wrong);
    QCOMPARE(rig.board.colours[wrong - 1], Magenta);
    QCOMPARE(rig.board.message, WrongMessage);
    QCOMPARE(rig.game.faultCount(), 1);
    QCOMPARE(rig.board.faultCount, 1);
    QVERIFY(rig.game.cardTouched(wrong));

    // A second click or a digit on a card already touched adds no fault and leaves pickedCard on
    // that card.
    rig.game.cardClicked(wrong);
    rig.game.digitPressed(wrong);
    QCOMPARE(rig.game.faultCount(), 1);
    QCOMPARE(rig.game.pickedCard(), wrong);

    // The reveal goes on, with step 2 at 800 ms.
    QVERIFY(rig.game.isRevealing());
    rig.clock.advance(400);
    QCOMPARE(rig.board.upperVerse, rig.kami(PlainPoet).left(2));
}

void TestGame::startIsIgnoredWhileRevealingOrAwaitingThePick()
{
    Rig rig;
    rig.script(PlainPoet);
    rig.game.openNewGame();
    rig.game.Start();
    rig.clock.advance(400);

    const float started = rig.game.startTime(1);
    rig.game.Start();
    rig.game.PressStartIfIdle();
    rig.game.cardClicked(rig.rightCard() % 8 + 1); // a wrong pick, not a Start
    QCOMPARE(rig.game.startTime(1), started);
    // A single pending timer shows the reveal was not scheduled again.
    QCOMPARE(rig.clock.pendingCount(), 1);
    QCOMPARE(rig.board.upperVerse, rig.kami(PlainPoet).left(1));

    // 8000 ms more covers the remaining twenty steps, after which the question waits for its pick
    // with no timer.
    rig.clock.advance(20 * 400);
    QVERIFY(!rig.game.isRevealing());
    const int writes = rig.board.upperVerseWrites;
    rig.game.Start();
    rig.game.PressStartIfIdle();
    QCOMPARE(rig.clock.pendingCount(), 0);
    QCOMPARE(rig.board.upperVerseWrites, writes);
    QCOMPARE(rig.game.startTime(1), started);
}

void TestGame::cardClickBeforeStartStartsButDigitDoesNothing()
{
    Rig rig;
    rig.script(PlainPoet, 4);
    rig.game.openNewGame();

    // Digits before Start are ignored, whether on the right card (position 4 is card 5) or
    // another.
    rig.game.digitPressed(5);
    rig.game.digitPressed(1);
    QVERIFY(!rig.game.questionStarted());
    QCOMPARE(rig.game.pickedCard(), 0);
    QCOMPARE(rig.board.message, DealtMessage);

    // A click on a card before Start starts the question instead of counting as a pick, so card 1
    // stays untouched and white.
    rig.game.cardClicked(1);
    QVERIFY(rig.game.questionStarted());
    QCOMPARE(rig.board.message, StartMessage);
    QCOMPARE(rig.game.faultCount(), 0);
    QVERIFY(!rig.game.cardTouched(1));
    QCOMPARE(rig.board.colours[0], White);
}

void TestGame::secondFalseTouchLosesWithLimitOne_data()
{
    QTest::addColumn<bool>("retry");
    QTest::newRow("try again") << true;
    QTest::newRow("give up") << false;
}

void TestGame::secondFalseTouchLosesWithLimitOne()
{
    QFETCH(bool, retry);

    Rig rig;
    // With limit 1 the first fault is allowed; the second exceeds the limit and loses.
    rig.settings.faultLimit = 1;
    rig.dialogs.retryAnswer = retry;
    rig.board.onClose = [&] { rig.game.stopGame(); }; // the board's own close handling
    rig.script(WomanPoet, 3);
    rig.game.openNewGame();
    rig.game.Start();
    // 800 ms shows two characters before the picks.
    rig.clock.advance(800);

    rig.game.digitPressed(rig.wrongCard(0));
    QCOMPARE(rig.game.faultCount(), 1);
    QCOMPARE(rig.dialogs.retryAsked, 0);
    QVERIFY(rig.game.isRevealing());

    struct Seen
    {
        QString message, upperVerse, poet;
        QColor poetColour, rightColour;
        qint16 pickedCard = 0;
    } seen;
    // The callback captures the board at the moment the retry question is asked, before the answer
    // is acted on.
    rig.dialogs.onAskRetry = [&] {
        seen = {rig.board.message, rig.board.upperVerse, rig.board.poetCaption, rig.board.poetColour,
                rig.board.colours[3], rig.game.pickedCard()};
    };
    // MonkPoet is scripted before the losing pick, so a retry deals it as the new first question.
    rig.script(MonkPoet);
    rig.game.digitPressed(rig.wrongCard(1));

    QCOMPARE(rig.dialogs.retryAsked, 1);
    QCOMPARE(seen.message, LostMessage);
    QCOMPARE(seen.upperVerse, rig.kami(WomanPoet));
    // The caption is the poet text with its first character replaced by an ideographic space.
    QCOMPARE(seen.poet, QString(QChar(0x3000)) + filledVerses().at(VerseTable::Poet, WomanPoet).mid(1));
    QCOMPARE(seen.poetColour, Red);
    // The right card at position 3 shows pale green after a loss rather than green.
    QCOMPARE(seen.rightColour, PaleGreen);
    QCOMPARE(seen.pickedCard, Game::SettledCard);
    QVERIFY(!rig.game.questionStarted());
    QVERIFY(!rig.game.isRevealing());

    // A retry arms a new game at question 1 on a cleared board; giving up closes the board through
    // onClose, which calls stopGame, and keeps the lost game's settled pick and two faults.
    if (retry) {
        QCOMPARE(rig.board.closed, 0);
        QCOMPARE(rig.game.questionNo(), 1);
        QCOMPARE(rig.game.faultCount(), 0);
        QCOMPARE(rig.game.pickedCard(), 0);
        QCOMPARE(rig.game.currentPoem(), MonkPoet + 1);
        QCOMPARE(rig.usedCount(), 1);
        QCOMPARE(rig.board.upperVerse, QString());
        QCOMPARE(rig.board.questionNumber, 1);
        QCOMPARE(rig.board.faultCount, 0);
        QCOMPARE(rig.board.message, DealtMessage);
        QCOMPARE(rig.board.colours[3], White);
    } else {
        QCOMPARE(rig.board.closed, 1);
        QCOMPARE(rig.game.pickedCard(), Game::SettledCard);
        QCOMPARE(rig.game.faultCount(), 2);
    }

    // In both cases no step of the old reveal writes afterwards.
    const int writes = rig.board.upperVerseWrites;
    rig.clock.advance(10000);
    QCOMPARE(rig.board.upperVerseWrites, writes);
}

void TestGame::poetMarkDecidesColourAndPlacement_data()
{
    QTest::addColumn<int>("poem");
    QTest::addColumn<QColor>("rightColour");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("height");
    QTest::addColumn<QColor>("lostColour");

    // Across the rows, ○ and □ take purple on a right pick but black on a loss, only ● stays red
    // on both, and □ and △ raise the caption: top 2360 and height 3235 instead of 3360 and 2235,
    // so the bottom stays at 5595.
    QTest::newRow("no mark") << PlainPoet << Black << 3360 << 2235 << Black;
    QTest::newRow("●") << WomanPoet << Red << 3360 << 2235 << Red;
    QTest::newRow("○") << MonkPoet << Purple << 3360 << 2235 << Black;
    QTest::newRow("□") << BoxPoet << Purple << 2360 << 3235 << Black;
    QTest::newRow("△") << LongPoet << Black << 2360 << 3235 << Black;
}

void TestGame::poetMarkDecidesColourAndPlacement()
{
    QFETCH(int, poem);
    QFETCH(QColor, rightColour);
    QFETCH(int, top);
    QFETCH(int, height);
    QFETCH(QColor, lostColour);
    const QString caption = QString(QChar(0x3000)) + filledVerses().at(VerseTable::Poet, poem).mid(1);

    {
        Rig rig;
        rig.script(poem);
        rig.game.openNewGame();
        rig.game.Start();
        rig.game.cardClicked(rig.rightCard());
        QVERIFY(rig.board.poetVisible);
        QCOMPARE(rig.board.poetCaption, caption);
        QCOMPARE(rig.board.poetColour, rightColour);
        QCOMPARE(rig.board.poetTop, top);
        QCOMPARE(rig.board.poetHeight, height);
    }
    {
        Rig rig;
        // Limit 0 makes the first wrong pick lose, and the retry is refused so the lost state
        // remains.
        rig.settings.faultLimit = 0;
        rig.dialogs.retryAnswer = false;
        rig.script(poem);
        rig.game.openNewGame();
        rig.game.Start();
        rig.game.cardClicked(rig.wrongCard());
        QVERIFY(rig.board.poetVisible);
        QCOMPARE(rig.board.poetCaption, caption);
        QCOMPARE(rig.board.poetColour, lostColour);
        QCOMPARE(rig.board.poetTop, -1); // never placed
    }
}

void TestGame::lostGameKeepsTheRaisedPoetPlacement()
{
    Rig rig;
    rig.settings.faultLimit = 0;
    rig.dialogs.retryAnswer = false;
    rig.script(LongPoet);
    rig.game.openNewGame();
    rig.game.Start();
    rig.game.digitPressed(rig.rightCard());
    // The right pick on the △ poet raises the caption; the loss on the next question changes the
    // caption text but not its placement.
    QCOMPARE(rig.board.poetTop, 2360);
    QCOMPARE(rig.board.poetHeight, 3235);

    rig.script(PlainPoet);
    rig.game.Start();
    rig.game.digitPressed(rig.wrongCard());
    QCOMPARE(rig.dialogs.retryAsked, 1);
    QCOMPARE(rig.board.poetCaption, QString(QChar(0x3000)) + filledVerses().at(VerseTable::Poet, PlainPoet).mid(1));
    QCOMPARE(rig.board.poetTop, 2360);
    QCOMPARE(rig.board.poetHeight, 3235);
}

void TestGame::questionOverMidnightTakesItsRealTime()
{
    Rig rig;
    rig.script(PlainPoet);
    rig.game.openNewGame();
    // The question starts one second before midnight.
    rig.clock.setSecondsSinceMidnight(86399.0f);
    rig.game.Start();
    rig.clock.advance(3000);
    rig.game.digitPressed(rig.rightCard());

    QCOMPARE(rig.game.startTime(1), 86399.0f);
    // Worked: the pick comes 3 s later, which reads 2 s after midnight, and the question time
    // comes out as 2 + 86400 - 86399 = 3.
    QCOMPARE(rig.game.answerTime(1), 2.0f);
    QCOMPARE(rig.game.questionTime(1), 3.0f);
}

void TestGame::lastQuestionHandsTheResultToTheDialog()
{
    Rig rig;
    rig.settings.questionCount = 2;
    // Question 1 has its right card at position 0 and is settled at 1.5 s after one wrong pick,
    // giving one fault.
    rig.script(PlainPoet, 0);
    rig.game.openNewGame();
    rig.game.Start();
    rig.clock.advance(1500);
    rig.game.digitPressed(rig.wrongCard());
    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(rig.dialogs.resultShown, 0);

    struct Seen
    {
        QString upperVerse, message;
        QColor rightColour;
        int questionNo = 0, faultCount = 0;
    } seen;
    // The callback records what the board and game show while the result dialog is up, then marks
    // the result registered.
    rig.dialogs.onShowResult = [&] {
        seen = {rig.board.upperVerse, rig.board.message, rig.board.colours[3], rig.game.questionNo(),
                rig.game.faultCount()};
        rig.game.setResultRegistered(1);
    };
    rig.script(MonkPoet, 3);
    rig.game.Start();
    rig.clock.advance(2250);
    rig.game.digitPressed(rig.rightCard());

    QCOMPARE(rig.dialogs.resultShown, 1);
    // Worked: (1.5 + 2.25) / 2 = 1.875, shown as 1.88.
    QCOMPARE(rig.dialogs.resultAverage, 1.875f);
    QCOMPARE(rig.dialogs.resultText, QStringLiteral("1.88"));
    QCOMPARE(rig.dialogs.resultFaults, 1);
    QCOMPARE(rig.game.averageTime(), 1.875f);
    QCOMPARE(seen.upperVerse, rig.kami(MonkPoet));
    QCOMPARE(seen.message, RightMessage);
    QCOMPARE(seen.rightColour, Green);
    QCOMPARE(seen.questionNo, 1);
    QCOMPARE(seen.faultCount, 1);

    // Once the dialog returns the game is reset: question 1, no faults, registration cleared and
    // no poem used.
    QCOMPARE(rig.game.questionNo(), 1);
    QCOMPARE(rig.game.faultCount(), 0);
    QCOMPARE(rig.game.resultRegistered(), 0);
    QVERIFY(!rig.game.picksOpen());
    QVERIFY(!rig.game.questionStarted());
    QCOMPARE(rig.usedCount(), 0);

    // Closed without declining: the next Start deals question 1 of a new game.
    rig.game.Start();
    QCOMPARE(rig.board.questionNumber, 1);
    QCOMPARE(rig.board.faultCount, 0);
    QCOMPARE(rig.usedCount(), 1);
}

void TestGame::decliningRegistrationLeavesTheNewFirstPoemUsed()
{
    Rig rig;
    rig.settings.questionCount = 1;
    rig.settings.revealSpeed = 0;
    rig.script(PlainPoet);
    rig.game.openNewGame();
    // Arming from inside the dialog must leave the new game's first poem marked after the dialog
    // returns.
    rig.dialogs.onShowResult = [&] {
        rig.script(MonkPoet);
        rig.game.ArmNewGame();
    };
    rig.game.Start();
    rig.game.digitPressed(rig.rightCard());

    QCOMPARE(rig.dialogs.resultShown, 1);
    QCOMPARE(rig.game.currentPoem(), MonkPoet + 1);
    QCOMPARE(rig.game.pickedCard(), 0);
    QCOMPARE(rig.usedCount(), 1);
    QVERIFY(rig.game.poemUsed(MonkPoet));
}

void TestGame::closingTheRecordsArmsANewGameOnAClearBoard()
{
    Rig rig;
    rig.settings.questionCount = 1;
    // Speed 4 means 400 ms steps; both picks come before the first step, so a step is still
    // pending when the game ends.
    rig.settings.revealSpeed = 4;
    rig.game.openNewGame();
    rig.dialogs.onShowResult = [&] { rig.game.armNewGameAfterResult(); };
    rig.game.Start();
    rig.game.digitPressed(rig.wrongCard());
    rig.game.digitPressed(rig.rightCard());

    QCOMPARE(rig.dialogs.resultShown, 1);
    QCOMPARE(rig.game.questionNo(), 1);
    QCOMPARE(rig.game.faultCount(), 0);
    QCOMPARE(rig.game.pickedCard(), 0);
    QVERIFY(!rig.game.questionStarted());
    QCOMPARE(rig.board.upperVerse, QString());
    QCOMPARE(rig.board.questionNumber, 1);
    QCOMPARE(rig.board.faultCount, 0);
    // A reveal step still pending from the finished game changes nothing.
    rig.clock.advance(10000);
    QCOMPARE(rig.board.upperVerse, QString());
}

void TestGame::countsBeyondTheBoardAndTheAnthologyAreHeldToThem()
{
    Rig rig;
    // 150 questions are held to the 100 poems and 12 cards to the PositionCount positions, so
    // every position gets a full fifteen-character face.
    rig.settings.questionCount = 150;
    rig.settings.cardCount = 12;
    rig.settings.revealSpeed = 0;
    rig.game.openNewGame();
    for (int k = 0; k < Game::PositionCount; ++k)
        QCOMPARE(rig.board.faces[k].size(), 15);

    for (int question = 1; question <= 100; ++question) {
        rig.game.Start();
        rig.game.digitPressed(rig.rightCard());
    }
    // The result comes after the hundredth question, not the 150th.
    QCOMPARE(rig.dialogs.resultShown, 1);
    QCOMPARE(rig.game.questionNo(), 1);
}

void TestGame::countInForceAtTheFirstStartHoldsUntilTheGameEnds_data()
{
    QTest::addColumn<int>("changeDuring"); // the question during which the count changes
    QTest::addColumn<int>("newCount");

    // The count drops below or to the current question, rises, or changes during question 1; in
    // each row the game still runs five questions.
    QTest::newRow("lowered below the current question") << 4 << 2;
    QTest::newRow("lowered to the current question") << 3 << 3;
    QTest::newRow("raised") << 3 << 10;
    QTest::newRow("changed during the first question") << 1 << 2;
}

void TestGame::countInForceAtTheFirstStartHoldsUntilTheGameEnds()
{
    QFETCH(int, changeDuring);
    QFETCH(int, newCount);

    Rig rig;
    rig.settings.questionCount = 5;
    rig.settings.revealSpeed = 0;
    rig.game.openNewGame();
    for (int question = 1; question <= 5; ++question) {
        QCOMPARE(rig.dialogs.resultShown, 0);
        rig.game.Start();
        QCOMPARE(rig.game.questionNo(), question);
        // The count changes after Start of that question.
        if (question == changeDuring)
            rig.settings.questionCount = qint16(newCount);
        // Question k takes k seconds, so the five times are 1 to 5 seconds.
        rig.clock.advance(question * 1000);
        rig.game.digitPressed(rig.rightCard());
    }
    QCOMPARE(rig.dialogs.resultShown, 1);
    QCOMPARE(rig.dialogs.resultAverage, 3.0f); // (1 + 2 + 3 + 4 + 5) / 5
    QCOMPARE(rig.game.questionNo(), 1);
}

// The first question is dealt the moment the board opens; a player who then sets the count
// before pressing Start has not begun the game yet and expects the new count.
void TestGame::countChangedBeforeTheFirstStartCountsForThatGame()
{
    Rig rig;
    rig.settings.questionCount = 5;
    rig.settings.revealSpeed = 0;
    rig.game.openNewGame();
    // The count changes after openNewGame has dealt question 1 but before the first Start.
    rig.settings.questionCount = 2;
    for (int question = 1; question <= 2; ++question) {
        QCOMPARE(rig.dialogs.resultShown, 0);
        rig.game.Start();
        rig.clock.advance(question * 1000);
        rig.game.digitPressed(rig.rightCard());
    }
    QCOMPARE(rig.dialogs.resultShown, 1);
    // Worked: (1 + 2) / 2 = 1.5.
    QCOMPARE(rig.dialogs.resultAverage, 1.5f);
}

void TestGame::changedCountAppliesFromTheNextGame_data()
{
    QTest::addColumn<QString>("nextGame"); // how the game after the change begins

    QTest::newRow("records closed, next Start") << "closed";
    QTest::newRow("registration declined") << "declined";
    QTest::newRow("game opened again") << "reopened";
    QTest::newRow("retry after a lost game") << "retried";
}

void TestGame::changedCountAppliesFromTheNextGame()
{
    QFETCH(QString, nextGame);

    Rig rig;
    rig.settings.questionCount = 3;
    rig.settings.revealSpeed = 0;
    rig.game.openNewGame();
    rig.game.Start();
    rig.game.digitPressed(rig.rightCard());
    // The count drops to 2 after question 1 of a three-question game.
    rig.settings.questionCount = 2;

    // A retry arms the next game from the lost one; limit 0 makes the single wrong pick lose, and
    // the limit is raised again before the two-question game.
    if (nextGame == QLatin1String("retried")) {
        rig.settings.faultLimit = 0;
        rig.game.Start();
        rig.game.digitPressed(rig.wrongCard());
        QCOMPARE(rig.dialogs.retryAsked, 1);
        rig.settings.faultLimit = 8;
    } else {
        if (nextGame == QLatin1String("declined"))
            rig.dialogs.onShowResult = [&] { rig.game.armNewGameAfterResult(); };
        // The current game still ends after its third question, with one result.
        for (int question = 2; question <= 3; ++question) {
            rig.game.Start();
            rig.game.digitPressed(rig.rightCard());
        }
        QCOMPARE(rig.dialogs.resultShown, 1);
        // The callback is cleared so it is not called again for the next game.
        rig.dialogs.onShowResult = {};
        if (nextGame == QLatin1String("reopened"))
            rig.game.openNewGame();
    }

    const int resultsBefore = rig.dialogs.resultShown;
    rig.game.Start();
    QCOMPARE(rig.game.questionNo(), 1);
    rig.clock.advance(1000);
    rig.game.digitPressed(rig.rightCard());
    // No result after the first question: the new count of 2 applies.
    QCOMPARE(rig.dialogs.resultShown, resultsBefore);
    rig.game.Start();
    rig.clock.advance(2000);
    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(rig.dialogs.resultShown, resultsBefore + 1);
    // Worked: 1 s and 2 s give (1 + 2) / 2 = 1.5.
    QCOMPARE(rig.dialogs.resultAverage, 1.5f);
}

void TestGame::stoppedOrResetRevealNeverTouchesTheNewGame_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("board closed, game reopened") << true;
    QTest::newRow("game reset during the reveal") << false;
}

void TestGame::stoppedOrResetRevealNeverTouchesTheNewGame()
{
    QFETCH(bool, closeFirst);

    Rig rig;
    // Closing the board stops the game.
    rig.board.onClose = [&] { rig.game.stopGame(); };
    rig.script(PlainPoet);
    rig.game.openNewGame();
    rig.game.Start();
    // 800 ms shows two characters; the third step is due at 1200 ms.
    rig.clock.advance(800);
    rig.game.digitPressed(rig.wrongCard());
    QCOMPARE(rig.game.faultCount(), 1);

    if (closeFirst) {
        // stopGame closes the board and stops the question and the reveal; at 1000 ms the verse
        // still shows two characters.
        rig.game.stopGame();
        QCOMPARE(rig.board.closed, 1);
        QVERIFY(!rig.game.questionStarted());
        QVERIFY(!rig.game.isRevealing());
        rig.clock.advance(200);
        QCOMPARE(rig.board.upperVerse, rig.kami(PlainPoet).left(2));
    } else {
        // Without a close the game is reset in the middle of its reveal.
        rig.clock.advance(200);
    }

    // The old reveal's next step falls due 200 ms into the new one.
    rig.script(LongKanaVerse);
    rig.game.openNewGame();
    QCOMPARE(rig.game.questionNo(), 1);
    QCOMPARE(rig.game.faultCount(), 0);
    QCOMPARE(rig.game.pickedCard(), 0);
    QVERIFY(!rig.game.questionStarted());
    QCOMPARE(rig.board.faultCount, 0);
    QCOMPARE(rig.board.questionNumber, 1);
    QCOMPARE(rig.board.upperVerse, QString());
    // The board has been shown twice, once for each openNewGame.
    QCOMPARE(rig.board.shown, 2);

    rig.game.Start();
    QCOMPARE(rig.board.faultCount, 0);
    rig.clock.advance(200);
    // At the old step's due time nothing is written; the new reveal's first step comes 400 ms
    // after Start.
    QCOMPARE(rig.board.upperVerse, QString());
    for (int step = 1; step <= 21; ++step) {
        rig.clock.advance(step == 1 ? 200 : 400);
        QCOMPARE(rig.board.upperVerse, rig.kami(LongKanaVerse).left(step));
    }
    QCOMPARE(rig.clock.pendingCount(), 0);
}

void TestGame::openingTwiceLeavesOnlyTheNewPoemUsed()
{
    Rig rig;
    rig.script(PlainPoet);
    rig.game.openNewGame();
    rig.script(WomanPoet);
    rig.game.openNewGame();

    // Opening again releases the first game's poem, leaving only WomanPoet marked.
    QCOMPARE(rig.board.shown, 2);
    QCOMPARE(rig.usedCount(), 1);
    QVERIFY(rig.game.poemUsed(WomanPoet));
    QCOMPARE(rig.game.currentPoem(), WomanPoet + 1);
}

// QTEST_GUILESS_MAIN builds a main that runs the slots without a GUI application; the moc include
// supplies the meta-object code for the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestGame)
#include "tst_game.moc"
