#include "testsupport.h"
#include "gamerig.h"
#include "fakes/fakereader.h"

#include "play/questionlistener.h"

#include <QtTest>

namespace {

using Rig = RigOn<FakeClock>;

constexpr int Poem = 0; // 秋の田の　かりほの庵の　苫をあらみ

struct Reports final : QuestionListener
{
    void questionSettled(const QuestionReport &report) override { settled << report; }
    QList<QuestionReport> settled;
};

// A game read aloud by a fake reader, dealt and waiting for 開始.
struct VoicedRig : Rig
{
    FakeReader reader;
    Reports reports;

    VoicedRig()
    {
        settings.revealSpeed = 4;
        game.setReader(&reader);
        game.setQuestionListener(&reports);
        script(Poem);
        game.openNewGame();
    }
    QString verse() const { return kami(Poem); }
    // The question dealt again with its upper verse in kana, one sound every `stepMs`.
    void inKana(qint64 stepMs)
    {
        settings.kamiMode = 2;
        script(Poem);
        game.openNewGame();
        reader.soundEvery(stepMs, verse().size());
    }
};

} // namespace

class TestGameReading : public QObject
{
    Q_OBJECT

private slots:
    void theVoiceIsPreparedAtTheDealAndPlaysAfterItsLead();
    void eachCharacterAppearsWhenItsSoundBegins_data();
    void eachCharacterAppearsWhenItsSoundBegins();
    void takesAreMeasuredFromTheDecidingSound();
    void withoutTheSoundsTimingTheStripKeepsItsStepsAndSaysSo_data();
    void withoutTheSoundsTimingTheStripKeepsItsStepsAndSaysSo();
    void theStripAndTheTakeFollowTheSoundAsItIsHeard_data();
    void theStripAndTheTakeFollowTheSoundAsItIsHeard();
    void aVerseNotMadeHoldsTheReadingUntilItIs();
    void aSoundTheOutputLostCountsFromTheStrip();
    void voiceOnlyKeepsTheStripEmptyUntilTheQuestionSettles();
    void aReaderThatCannotSoundLeavesTheSilentGame();
    void closingTheBoardSilencesTheVoice();
};

void TestGameReading::theVoiceIsPreparedAtTheDealAndPlaysAfterItsLead()
{
    VoicedRig rig;
    QCOMPARE(rig.reader.prepared.size(), 1);
    QCOMPARE(rig.reader.prepared.at(0).poem, Poem);
    QVERIFY(rig.reader.prepared.at(0).upper);
    QCOMPARE(rig.reader.prepared.at(0).text, rig.verse());
    QVERIFY(rig.reader.plays.isEmpty());

    rig.reader.soundEvery(200, rig.verse().size());
    const qint64 start = rig.clock.monotonicMs();
    rig.game.Start();
    QCOMPARE(rig.reader.plays.size(), 1);
    QCOMPARE(rig.reader.plays.at(0).startMs, start + Game::VoiceLeadMs);
    QCOMPARE(rig.reader.plays.at(0).verse.text, rig.verse());
    // The nominal length is the strip's own: one delay a character.
    QCOMPARE(rig.reader.lastNominalMs, 400 * rig.verse().size());
}

void TestGameReading::eachCharacterAppearsWhenItsSoundBegins_data()
{
    QTest::addColumn<int>("kamiMode");
    // Mixed script: a kanji of several sounds waits for its first; a phrase space comes with
    // the character after it. Kana: one sound a character, nearly.
    QTest::newRow("kanji") << 0;
    QTest::newRow("kana") << 2;
}

void TestGameReading::eachCharacterAppearsWhenItsSoundBegins()
{
    QFETCH(int, kamiMode);
    VoicedRig rig;
    rig.settings.kamiMode = qint16(kamiMode);
    rig.script(Poem);
    rig.game.openNewGame();
    const QString verse = rig.verse();
    // Uneven times, some shared, as a voice gives them.
    QList<qint64> times;
    qint64 at = 0;
    for (qsizetype k = 0; k < verse.size(); ++k) {
        times << at;
        at += verse.at(k) == VerseTable::PhraseSpace ? 0 : 130 + 70 * (k % 3);
    }
    rig.reader.times.characterMs = times;
    rig.reader.times.lengthMs = at + 300;
    rig.reader.times.fromSound = true;

    const qint64 voiceStart = rig.clock.monotonicMs() + Game::VoiceLeadMs;
    rig.game.Start();
    for (qsizetype k = 0; k < verse.size(); ++k) {
        const qint64 due = voiceStart + times.at(k);
        if (due > rig.clock.monotonicMs()) {
            rig.clock.advance(due - 1 - rig.clock.monotonicMs());
            QVERIFY2(rig.board.upperVerse.size() <= k, qPrintable(QStringLiteral("character %1 came early").arg(k + 1)));
            rig.clock.advance(1);
        }
        QVERIFY2(rig.board.upperVerse.size() > k, qPrintable(QStringLiteral("character %1 came late").arg(k + 1)));
    }
    QCOMPARE(rig.board.upperVerse, verse);
    QCOMPARE(rig.clock.pendingCount(), 0);
    QVERIFY(!rig.game.isRevealing());
}

void TestGameReading::takesAreMeasuredFromTheDecidingSound()
{
    VoicedRig rig;
    rig.inKana(300);
    rig.game.Start();
    // あきのたの beside あしびきの: decided at its second sound, and taken before it.
    rig.clock.advance(Game::VoiceLeadMs + 100);
    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(rig.reports.settled.size(), 1);
    const QuestionReport &report = rig.reports.settled.at(0);
    QCOMPARE(report.timedFrom, TimedFrom::Sound);
    QCOMPARE(report.decidingCharacter, 2);
    QCOMPARE(report.decidingShownMs, Game::VoiceLeadMs + 300 * (report.decidingCharacter - 1));
    QVERIFY(report.settledMs - report.decidingShownMs < 0);
}

void TestGameReading::withoutTheSoundsTimingTheStripKeepsItsStepsAndSaysSo_data()
{
    QTest::addColumn<bool>("fromSound");
    QTest::addColumn<int>("timesGiven");
    // A recording without a label file, and a timing that does not fit the verse.
    QTest::newRow("unknown") << false << -1;
    QTest::newRow("wrong length") << true << 3;
}

void TestGameReading::withoutTheSoundsTimingTheStripKeepsItsStepsAndSaysSo()
{
    QFETCH(bool, fromSound);
    QFETCH(int, timesGiven);
    VoicedRig rig;
    rig.reader.soundEvery(50, timesGiven < 0 ? rig.verse().size() : timesGiven);
    rig.reader.times.fromSound = fromSound;
    const qint64 start = rig.clock.monotonicMs();
    rig.game.Start();
    // The voice starts with the strip's first character, one delay after 開始.
    QCOMPARE(rig.reader.plays.at(0).startMs, start + 400);
    rig.clock.advance(399);
    QCOMPARE(rig.board.upperVerse, QString());
    rig.clock.advance(1);
    QCOMPARE(rig.board.upperVerse, rig.verse().left(1));
    rig.clock.advance(400);
    QCOMPARE(rig.board.upperVerse, rig.verse().left(2));
    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(rig.reports.settled.at(0).timedFrom, TimedFrom::VoicedStrip);
}

void TestGameReading::theStripAndTheTakeFollowTheSoundAsItIsHeard_data()
{
    QTest::addColumn<qint64>("heardLateMs");  // the verse as a whole, as the output first places it
    QTest::addColumn<qint64>("stallFromMs");  // ms into the sound where the device stalled, or -1
    QTest::addColumn<qint64>("stallMs");
    QTest::newRow("on time") << qint64(0) << qint64(-1) << qint64(0);
    // Made late, or a device slow to start: every character with the sound, none before.
    QTest::newRow("heard late") << qint64(180) << qint64(-1) << qint64(0);
    // A stall after the third sound: what was heard keeps its moments, the rest moves.
    QTest::newRow("stalled mid-verse") << qint64(0) << qint64(600) << qint64(140);
    QTest::newRow("late and stalled") << qint64(90) << qint64(300) << qint64(260);
}

void TestGameReading::theStripAndTheTakeFollowTheSoundAsItIsHeard()
{
    QFETCH(qint64, heardLateMs);
    QFETCH(qint64, stallFromMs);
    QFETCH(qint64, stallMs);
    VoicedRig rig;
    constexpr qint64 StepMs = 300;
    rig.inKana(StepMs);
    rig.game.Start();
    const qint64 scheduled = rig.reader.plays.at(0).startMs;
    // The output says where it placed the sound before any of it is heard.
    rig.reader.hear(scheduled + heardLateMs);
    auto heardAt = [&](qsizetype k) {
        const qint64 offset = k * StepMs;
        return scheduled + heardLateMs + offset + (stallFromMs >= 0 && offset >= stallFromMs ? stallMs : 0);
    };
    for (qsizetype k = 0; k < rig.verse().size(); ++k) {
        if (stallFromMs >= 0 && k * StepMs >= stallFromMs && rig.clock.monotonicMs() < heardAt(k) - stallMs) {
            rig.clock.advance(heardAt(k) - stallMs - 1 - rig.clock.monotonicMs());
            rig.reader.hear(scheduled + heardLateMs + stallMs, stallFromMs);
        }
        rig.clock.advance(heardAt(k) - 1 - rig.clock.monotonicMs());
        QVERIFY2(rig.board.upperVerse.size() <= k, qPrintable(QStringLiteral("character %1 before its sound").arg(k + 1)));
        rig.clock.advance(1);
        QVERIFY2(rig.board.upperVerse.size() > k, qPrintable(QStringLiteral("character %1 after its sound").arg(k + 1)));
        if (k == 3)
            break;
    }
    rig.game.digitPressed(rig.rightCard());
    const QuestionReport &report = rig.reports.settled.at(0);
    QCOMPARE(report.timedFrom, TimedFrom::Sound);
    const qint64 start = scheduled - Game::VoiceLeadMs;
    QCOMPARE(report.decidingShownMs, heardAt(report.decidingCharacter - 1) - start);
}

void TestGameReading::aVerseNotMadeHoldsTheReadingUntilItIs()
{
    VoicedRig rig;
    rig.reader.ready = false;
    rig.reader.soundEvery(200, rig.verse().size());
    rig.game.Start();
    // Held, not waited for: the game's thread went on, nothing is sounded or shown.
    rig.clock.advance(3000);
    QVERIFY(rig.reader.plays.isEmpty());
    QCOMPARE(rig.board.upperVerse, QString());
    QVERIFY(rig.game.isRevealing());
    const qint64 madeAt = rig.clock.monotonicMs();
    rig.reader.makeReady();
    QCOMPARE(rig.reader.plays.size(), 1);
    QCOMPARE(rig.reader.plays.at(0).startMs, madeAt + Game::VoiceLeadMs);
    rig.clock.advance(Game::VoiceLeadMs + 200);
    QCOMPARE(rig.board.upperVerse, rig.verse().left(2));

    // Settled while held: the verse made afterwards sounds nothing.
    rig.game.digitPressed(rig.rightCard());
    rig.script(Poem + 1);
    rig.reader.ready = false;
    rig.game.Start();
    rig.game.digitPressed(rig.rightCard());
    rig.reader.makeReady();
    QCOMPARE(rig.reader.plays.size(), 1);
}

void TestGameReading::aSoundTheOutputLostCountsFromTheStrip()
{
    VoicedRig rig;
    rig.inKana(300);
    rig.game.Start();
    rig.reader.hear(rig.reader.plays.at(0).startMs);
    rig.clock.advance(Game::VoiceLeadMs + 100);
    rig.reader.loseSound();
    rig.clock.advance(500);
    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(rig.reports.settled.at(0).timedFrom, TimedFrom::VoicedStrip);
}

void TestGameReading::voiceOnlyKeepsTheStripEmptyUntilTheQuestionSettles()
{
    VoicedRig rig;
    rig.reader.hides = true;
    rig.reader.soundEvery(200, rig.verse().size());
    rig.game.Start();
    rig.clock.advance(Game::VoiceLeadMs + 200 * 5);
    QCOMPARE(rig.board.upperVerse, QString());
    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(rig.board.upperVerse, rig.verse());
    // What was heard still counts as shown.
    QCOMPARE(rig.reports.settled.at(0).charactersShown, 6);
    // The next question's reading begins on an empty strip, not under the last one's verse.
    rig.script(Poem + 1);
    rig.game.Start();
    QCOMPARE(rig.board.upperVerse, QString());
}

void TestGameReading::aReaderThatCannotSoundLeavesTheSilentGame()
{
    VoicedRig rig;
    rig.reader.sounds = false;
    rig.reader.hides = true;
    rig.reader.soundEvery(50, rig.verse().size());
    rig.reader.prepared.clear();
    rig.script(Poem + 1);
    rig.game.openNewGame();
    QVERIFY(rig.reader.prepared.isEmpty());
    rig.game.Start();
    QVERIFY(rig.reader.plays.isEmpty());
    rig.clock.advance(400);
    QCOMPARE(rig.board.upperVerse, rig.kami(Poem + 1).left(1));
    rig.game.digitPressed(rig.rightCard());
    QCOMPARE(rig.reports.settled.at(0).timedFrom, TimedFrom::Strip);
}

void TestGameReading::closingTheBoardSilencesTheVoice()
{
    VoicedRig rig;
    rig.reader.soundEvery(200, rig.verse().size());
    rig.game.Start();
    rig.clock.advance(600);
    rig.game.stopGame();
    QCOMPARE(rig.reader.stops, 1);
    const QString shown = rig.board.upperVerse;
    rig.clock.advance(10000);
    QCOMPARE(rig.board.upperVerse, shown);
}

QTEST_GUILESS_MAIN(TestGameReading)
#include "tst_gamereading.moc"
