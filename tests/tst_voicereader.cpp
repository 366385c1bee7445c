#include "testsupport.h"
#include "wavfixture.h"

#include "platform/clock.h"
#include "poems/pronunciation.h"
#include "poems/sounds.h"
#include "poems/versetable.h"
#include "speech/nullaudiooutput.h"
#include "speech/voicereader.h"

#include <QtTest>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

ReadingChoice reading(ReadingChoice::Voice voice = ReadingChoice::Voice::Synthesized, const QString &folder = {})
{
    ReadingChoice choice;
    choice.mode = ReadingChoice::Mode::VoiceAndText;
    choice.voice = voice;
    choice.recordingsFolder = folder;
    return choice;
}

HalfVerse upper(int poem, int column = VerseTable::KamiKanji)
{
    return {poem, true, filledVerses().at(column, poem)};
}

// The timing of a verse once the reader has made it, as the game asks after whenReady(): the
// reader itself never waits, so the test does, for as long as a busy machine needs.
HalfVerseTimes madeTiming(VoiceReader &reader, const HalfVerse &verse, qint64 nominalMs)
{
    reader.prepare(verse);
    QDeadlineTimer deadline(30000);
    while (!reader.isReady(verse) && !deadline.hasExpired())
        QTest::qWait(5);
    return reader.timing(verse, nominalMs);
}

} // namespace

// The reader the program hears: the built-in voice and a reader's recordings made into sound
// with the moment each of the strip's characters begins, into the device-less output.
class TestVoiceReader : public QObject
{
    Q_OBJECT

private slots:
    void theVoiceTimesEveryCharacterOfTheStrip_data()
    {
        QTest::addColumn<int>("poem");
        QTest::addColumn<int>("column");
        QTest::newRow("1 kanji") << 0 << int(VerseTable::KamiKanji);
        QTest::newRow("1 kana") << 0 << int(VerseTable::KamiKana);
        QTest::newRow("2 lower, cards' kana") << 1 << int(VerseTable::ShimoKana);
        QTest::newRow("序歌") << int(HalfVerse::Prelude) << -1;
    }
    void theVoiceTimesEveryCharacterOfTheStrip()
    {
        QFETCH(int, poem);
        QFETCH(int, column);
        SystemClock clock;
        VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
        reader.setChoice(reading());
        const bool isUpper = column != VerseTable::ShimoKana;
        const HalfVerse verse = poem == HalfVerse::Prelude
                                    ? HalfVerse{poem, true, QStringLiteral("難波津に　咲くやこの花　冬ごもり")}
                                    : HalfVerse{poem, isUpper, filledVerses().verse(column, poem)};
        const VoicedVerse voiced = reader.voiced(verse);
        QVERIFY(!voiced.clip.isEmpty());
        QVERIFY2(voiced.refusal.isEmpty(), qPrintable(voiced.refusal));
        const HalfVerseTimes times = madeTiming(reader, verse, 6000);
        QVERIFY(times.fromSound);
        QCOMPARE(times.characterMs.size(), verse.text.size());
        QVERIFY(std::is_sorted(times.characterMs.cbegin(), times.characterMs.cend()));
        QVERIFY(times.characterMs.first() < 100);
        QVERIFY(times.lengthMs > times.characterMs.last());
        QVERIFY(times.lengthMs <= voiced.clip.durationMs());
        // A character comes with its sound: two characters of one sound share a moment, and
        // characters of different sounds do not.
        const QList<int> sounds = Pronunciation::soundIndexPerCharacter(verse.text, verse.poem, verse.upper);
        for (qsizetype k = 1; k < verse.text.size(); ++k) {
            if (verse.text.at(k) == VerseTable::PhraseSpace || verse.text.at(k - 1) == VerseTable::PhraseSpace)
                continue;
            QCOMPARE(times.characterMs.at(k) == times.characterMs.at(k - 1), sounds.at(k) == sounds.at(k - 1));
        }
    }

    void recordingsWithLabelsMissingFilesAndGarbage()
    {
        QTemporaryDir dir;
        constexpr int Rate = 22050;
        // 001_1: a tone with a label a sound; 001_2 in upper case without labels; 002_1 garbage.
        writeFile(dir.filePath(QStringLiteral("001_1.wav")), wavBytes(toneThenSilence(Rate, 3000, 500), Rate));
        const QStringList sounds = kanaSounds(Pronunciation::reading(0, true));
        QByteArray labels;
        for (qsizetype k = 0; k < sounds.size(); ++k)
            labels += QByteArray::number(0.15 * double(k), 'f', 6) + '\t' + QByteArray::number(0.15 * double(k + 1), 'f', 6) + '\t' + sounds.at(k).toUtf8() + '\n';
        writeFile(dir.filePath(QStringLiteral("001_1.txt")), labels);
        writeFile(dir.filePath(QStringLiteral("001_2.WAV")), wavBytes(toneThenSilence(Rate, 2000, 800), Rate));
        writeFile(dir.filePath(QStringLiteral("002_1.ogg")), QByteArray("this is not a recording"));

        SystemClock clock;
        VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
        QSignalSpy notices(&reader, &VoiceReader::notice);
        // Chosen while reading is off, the folder is looked into once reading is on.
        ReadingChoice off = reading(ReadingChoice::Voice::Recordings, dir.path());
        off.mode = ReadingChoice::Mode::Off;
        reader.setChoice(off);
        reader.flushNotices();
        QCOMPARE(notices.size(), 0);
        reader.setChoice(reading(ReadingChoice::Voice::Recordings, dir.path()));

        const HalfVerse labelled = upper(0, VerseTable::KamiKana);
        const HalfVerseTimes times = madeTiming(reader, labelled, 6000);
        QVERIFY(times.fromSound);
        const QList<int> soundOf = Pronunciation::soundIndexPerCharacter(labelled.text, 0, true);
        for (qsizetype k = 0; k < labelled.text.size(); ++k) {
            if (labelled.text.at(k) != VerseTable::PhraseSpace)
                QCOMPARE(times.characterMs.at(k), 150 * soundOf.at(k));
        }
        QVERIFY(qAbs(times.lengthMs - 3000) <= 20);

        // Without labels the recording's own length decides, in the strip's even steps.
        const HalfVerse lower{0, false, filledVerses().verse(VerseTable::ShimoKana, 0)};
        const HalfVerseTimes unlabelled = madeTiming(reader, lower, 5000);
        QVERIFY(!unlabelled.fromSound);
        QVERIFY(qAbs(unlabelled.lengthMs - 2000) <= 20);
        QVERIFY(unlabelled.heldMs >= 700);

        // Garbage is never played: the built-in voice reads it, and the player is told.
        const VoicedVerse garbage = reader.voiced(upper(1));
        QCOMPARE(garbage.clip.sampleRate, 22050);
        QVERIFY(garbage.refusal.contains(QStringLiteral("002_1.ogg")));
        QVERIFY(madeTiming(reader, upper(1), 6000).fromSound);

        // What the work found reaches the game's thread through its event loop.
        QCoreApplication::processEvents();
        reader.flushNotices();
        QCOMPARE(notices.size(), 1);
        const QString told = notices.at(0).at(0).toString();
        QVERIFY(told.contains(QStringLiteral("録音がありません")));
        QVERIFY(told.contains(QStringLiteral("3番の上の句")));
        QVERIFY(told.contains(QStringLiteral("002_1.ogg")));
        // Said once: asked again, nothing more is told.
        reader.voiced(upper(1));
        QCoreApplication::processEvents();
        reader.flushNotices();
        QCOMPARE(notices.size(), 1);
    }

    void aLabelFileThatDoesNotFitIsRefused()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("001_1.wav")), wavBytes(toneThenSilence(22050, 1000, 100), 22050));
        writeFile(dir.filePath(QStringLiteral("001_1.txt")), "0.1\t0.2\tあ\n0.3\t0.4\tき\n");
        SystemClock clock;
        VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
        reader.setChoice(reading(ReadingChoice::Voice::Recordings, dir.path()));
        const VoicedVerse voiced = reader.voiced(upper(0));
        QVERIFY(voiced.refusal.contains(QStringLiteral("001_1.txt")));
        QVERIFY(!madeTiming(reader, upper(0), 6000).fromSound);
    }

    // The folder goes while the game runs: what was made plays on, the rest is read by the
    // built-in voice, and the player is told.
    void aFolderThatDisappearsFallsBackToTheVoice()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("001_1.wav")), wavBytes(toneThenSilence(22050, 1000, 100), 22050));
        writeFile(dir.filePath(QStringLiteral("001_2.wav")), wavBytes(toneThenSilence(22050, 1000, 100), 22050));
        SystemClock clock;
        VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
        QSignalSpy notices(&reader, &VoiceReader::notice);
        reader.setChoice(reading(ReadingChoice::Voice::Recordings, dir.path()));
        QVERIFY(reader.voiced(upper(0)).refusal.isEmpty());
        QVERIFY(dir.remove());
        const HalfVerse lower{0, false, filledVerses().verse(VerseTable::ShimoKanji, 0)};
        const VoicedVerse fallen = reader.voiced(lower);
        QVERIFY(!fallen.clip.isEmpty());
        QCOMPARE(fallen.clip.sampleRate, 22050); // the voice's, not the recording's
        QVERIFY(madeTiming(reader, lower, 5000).fromSound);
        QVERIFY(fallen.refusal.contains(QStringLiteral("001_2.wav")));
        QCoreApplication::processEvents();
        reader.flushNotices();
        QCOMPARE(notices.size(), 1);
    }

    // The game's thread never waits for a verse: asked before it is made, the reader gives the
    // strip's own steps at once and calls back when it is made.
    void aVerseNotMadeIsNeverWaitedFor()
    {
        SystemClock clock;
        VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
        reader.setChoice(reading());
        const HalfVerse verse = upper(4);
        QElapsedTimer asked;
        asked.start();
        const HalfVerseTimes early = reader.timing(verse, 6000);
        const bool madeAlready = reader.isReady(verse);
        QVERIFY2(asked.elapsed() < 100, qPrintable(QString::number(asked.elapsed())));
        if (!madeAlready) {
            QVERIFY(!early.fromSound);
            QCOMPARE(early.characterMs.size(), verse.text.size());
        }
        bool called = false;
        reader.whenReady(verse, [&called] { called = true; });
        QTRY_VERIFY_WITH_TIMEOUT(called, 30000);
        QVERIFY(reader.isReady(verse));
        QVERIFY(reader.timing(verse, 6000).fromSound);
    }

    // Where each play is heard, as the output places it: the device-less sink hears a frame as
    // it hands it, so a play asked for ahead is heard at its moment; one asked for late, when
    // it could be.
    void aPlayIsToldWhenItIsHeard()
    {
        SystemClock clock;
        VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
        reader.setChoice(reading());
        const HalfVerse verse = upper(2);
        madeTiming(reader, verse, 6000);
        QList<HeardStart> heard;
        const qint64 ahead = clock.monotonicMs() + 200;
        reader.play(verse, ahead, [&heard](const HeardStart &start) { heard << start; });
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), 10000);
        QCOMPARE(heard.first().fromMs, 0);
        QVERIFY(!heard.first().lost);
        // Frames are placed on the sink's millisecond grid: at most one frame's rounding off.
        QVERIFY2(qAbs(heard.first().startMs - ahead) <= 1, qPrintable(QString::number(heard.first().startMs - ahead)));

        heard.clear();
        const qint64 askedAt = clock.monotonicMs();
        reader.play(verse, askedAt - 2000, [&heard](const HeardStart &start) { heard << start; });
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), 10000);
        // Not where it was due, but from the first frame the sink had not yet handed, which was
        // due at most one of its 5 ms pulls before the play was asked for.
        QVERIFY2(heard.first().startMs >= askedAt - 10, qPrintable(QString::number(heard.first().startMs - askedAt)));
    }

    void aVanishingOutputIsToldOnceAndTheGameGoesOnInSilence()
    {
        SystemClock clock;
        auto output = std::make_unique<NullAudioOutput>(clock);
        NullAudioOutput *sink = output.get();
        VoiceReader reader(clock, std::move(output));
        QSignalSpy notices(&reader, &VoiceReader::notice);
        reader.setChoice(reading());
        QVERIFY(reader.canSound());
        madeTiming(reader, upper(0), 6000);
        QList<HeardStart> heard;
        reader.play(upper(0), clock.monotonicMs() + 50, [&heard](const HeardStart &start) { heard << start; });
        QTRY_VERIFY_WITH_TIMEOUT(sink->handedFrames() > 0 && !heard.isEmpty(), 10000);
        sink->breakDown();
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QVERIFY(!reader.canSound());
        // What was still to be heard never will be: its times count from the strip.
        QVERIFY(heard.last().lost);
        reader.play(upper(0), clock.monotonicMs(), {});
        sink->breakDown();
        QCoreApplication::processEvents();
        QCOMPARE(notices.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestVoiceReader)
#include "tst_voicereader.moc"
