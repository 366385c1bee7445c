#include "testsupport.h"
#include "fakes/fakeclock.h"
#include "wavfixture.h"

#include "platform/clock.h"
#include "poems/pronunciation.h"
#include "poems/sounds.h"
#include "poems/versetable.h"
#include "speech/nullaudiooutput.h"
#include "speech/recordingfolder.h"
#include "speech/voicereader.h"

#include <QtTest>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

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

// Everything the reader has told so far, once `expected` is among it: what the reader's work
// found reaches the game's thread through its event loop, later on a busy machine.
QString toldOnceIn(VoiceReader &reader, const QSignalSpy &notices, const QString &expected)
{
    const QDeadlineTimer deadline(30000);
    QString all;
    do {
        QCoreApplication::processEvents();
        reader.flushNotices();
        all.clear();
        for (const QList<QVariant> &notice : notices)
            all += notice.at(0).toString() + QLatin1Char('\n');
        if (all.contains(expected))
            break;
        QTest::qWait(5);
    } while (!deadline.hasExpired());
    return all;
}

bool leftChannelHasSound(const QByteArray &tape)
{
    const auto *samples = reinterpret_cast<const qint16 *>(tape.constData());
    for (qsizetype i = 0; i < tape.size() / 2; i += 2) {
        if (samples[i] != 0)
            return true;
    }
    return false;
}

HalfVerse lower(int poem)
{
    return {poem, false, filledVerses().at(VerseTable::ShimoKanji, poem)};
}

// A half verse whose reading has a sound of two kana (ちょ, きゃ …), where labels a sound and
// labels a kana differ.
HalfVerse halfVerseWithATwoKanaSound()
{
    for (int poem = 0; poem < 100; ++poem) {
        for (bool isUpper : {true, false}) {
            const QStringList sounds = kanaSounds(Pronunciation::reading(poem, isUpper));
            if (std::any_of(sounds.cbegin(), sounds.cend(), [](const QString &sound) { return sound.size() == 2; }))
                return isUpper ? upper(poem) : lower(poem);
        }
    }
    return {};
}

// A label file's lines, one a start.
QByteArray labelLines(const QList<qint64> &startsMs)
{
    QByteArray out;
    for (const qint64 ms : startsMs)
        out += QByteArray::number(double(ms) / 1000.0, 'f', 6) + '\t' + QByteArray::number(double(ms + 30) / 1000.0, 'f', 6) + "\tx\n";
    return out;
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
        QVERIFY2(!voiced.clip.isEmpty(), qPrintable(voiced.refusal));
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
        // The recording's held end is the 余韻's start: the tone's silence after it is kept.
        QVERIFY2(qAbs(times.heldMs - 500) <= 30, qPrintable(QString::number(times.heldMs)));

        // Without labels the recording's own length decides, in the strip's even steps.
        const HalfVerse lower{0, false, filledVerses().verse(VerseTable::ShimoKana, 0)};
        const HalfVerseTimes unlabelled = madeTiming(reader, lower, 5000);
        QVERIFY(!unlabelled.fromSound);
        QVERIFY(qAbs(unlabelled.lengthMs - 2000) <= 20);
        QVERIFY(unlabelled.heldMs >= 700);

        // Garbage is never played: the built-in voice reads it, and the player is told.
        const VoicedVerse garbage = reader.voiced(upper(1));
        QCOMPARE(garbage.clip.sampleRate, 48000);
        QVERIFY(garbage.refusal.contains(QStringLiteral("002_1.ogg")));
        QVERIFY(madeTiming(reader, upper(1), 6000).fromSound);

        const QString told = toldOnceIn(reader, notices, QStringLiteral("002_1.ogg"));
        QCOMPARE(told.count(QStringLiteral("002_1.ogg")), 1);
        // The pack in one line, not the 199 half verses it lacks one by one.
        QVERIFY2(told.contains(QStringLiteral("1番は録音、2番は上の句だけ録音、ほかは合成音声")), qPrintable(told));
        QVERIFY(!told.contains(QStringLiteral("3番")));
        QVERIFY(told.contains(QStringLiteral("002_1.ogg")));
        // Said once: asked again, nothing more is told.
        const qsizetype toldCount = notices.size();
        reader.voiced(upper(1));
        QCoreApplication::processEvents();
        reader.flushNotices();
        QCOMPARE(notices.size(), toldCount);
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

    void recordingsTimeTheStripByTheirLabelsOrFromWhereTheVoiceBegins_data()
    {
        QTest::addColumn<QByteArray>("labels");       // no label file when empty
        QTest::addColumn<QList<qint64>>("soundMs");   // when each sound begins; empty: even steps
        QTest::addColumn<QString>("refusal");

        const HalfVerse verse = halfVerseWithATwoKanaSound();
        QVERIFY2(!verse.text.isEmpty(), "no reading has a sound of two kana");
        const QStringList sounds = kanaSounds(Pronunciation::reading(verse.poem, verse.upper));
        QList<qint64> perSound;
        for (qsizetype k = 0; k < sounds.size(); ++k)
            perSound << 400 + 100 * k;
        QList<qint64> perKana;
        QList<qint64> kanaSoundMs; // a sound begins with its first kana
        for (const QString &sound : sounds) {
            kanaSoundMs << 400 + 60 * perKana.size();
            for (qsizetype k = 0; k < sound.size(); ++k)
                perKana << 400 + 60 * perKana.size();
        }
        QList<qint64> pastTheEnd = perSound;
        pastTheEnd.last() = 80000000;

        QTest::newRow("no label file") << QByteArray() << QList<qint64>{} << "";
        QTest::newRow("a line a sound") << labelLines(perSound) << perSound << "";
        QTest::newRow("a line a kana") << labelLines(perKana) << kanaSoundMs << "";
        QTest::newRow("labels past the recording's end")
            << labelLines(pastTheEnd) << QList<qint64>{} << "ラベルの時刻（80000.03秒）が録音の長さ（4.00秒）を超えています";
    }
    // Labelled, the characters come with their sounds; unlabelled, the strip's even steps run
    // over the voice, not over the silence the recording starts with.
    void recordingsTimeTheStripByTheirLabelsOrFromWhereTheVoiceBegins()
    {
        QFETCH(QByteArray, labels);
        QFETCH(QList<qint64>, soundMs);
        QFETCH(QString, refusal);
        constexpr qint64 VoiceStartMs = 300;
        constexpr qint64 VoiceEndMs = 3300;
        const HalfVerse verse = halfVerseWithATwoKanaSound();
        const QString base = RecordingFolder::baseName(verse.poem, verse.upper);
        QTemporaryDir dir;
        writeFile(dir.filePath(base + QStringLiteral(".wav")),
                  wavBytes(silenceToneSilence(22050, VoiceStartMs, VoiceEndMs - VoiceStartMs, 700), 22050));
        if (!labels.isEmpty())
            writeFile(dir.filePath(base + QStringLiteral(".txt")), labels);
        SystemClock clock;
        VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
        reader.setChoice(reading(ReadingChoice::Voice::Recordings, dir.path()));

        const VoicedVerse voiced = reader.voiced(verse);
        QVERIFY(qAbs(voiced.clip.durationMs() - 4000) <= 10);
        QVERIFY2(voiced.refusal.contains(refusal), qPrintable(voiced.refusal));
        QCOMPARE(voiced.refusal.isEmpty(), refusal.isEmpty());
        const HalfVerseTimes times = reader.timing(verse, 6000);
        QCOMPARE(times.characterMs.size(), verse.text.size());
        QVERIFY(std::is_sorted(times.characterMs.cbegin(), times.characterMs.cend()));
        QVERIFY2(qAbs(times.lengthMs - VoiceEndMs) <= 15, qPrintable(QString::number(times.lengthMs)));
        QVERIFY(qAbs(times.heldMs - 700) <= 15);
        QCOMPARE(times.fromSound, !soundMs.isEmpty());
        if (soundMs.isEmpty()) {
            QVERIFY2(qAbs(times.characterMs.first() - VoiceStartMs) <= 15, qPrintable(QString::number(times.characterMs.first())));
            QVERIFY(times.characterMs.last() < times.lengthMs);
            QVERIFY(times.characterMs.last() > VoiceEndMs - 500);
            return;
        }
        const QList<int> soundOf = Pronunciation::soundIndexPerCharacter(verse.text, verse.poem, verse.upper);
        for (qsizetype k = 0; k < verse.text.size(); ++k) {
            if (verse.text.at(k) != VerseTable::PhraseSpace)
                QCOMPARE(times.characterMs.at(k), soundMs.at(soundOf.at(k)));
        }
    }

    void aRecordingCutShortPlaysWhatThereIsAndSaysSoOnce()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("001_1.wav")), cutWavBytes(toneThenSilence(22050, 5000, 0), 22050, 1000));
        SystemClock clock;
        VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
        QSignalSpy notices(&reader, &VoiceReader::notice);
        reader.setChoice(reading(ReadingChoice::Voice::Recordings, dir.path()));
        QCoreApplication::processEvents();
        reader.flushNotices(); // what the folder lacks
        notices.clear();

        const VoicedVerse voiced = reader.voiced(upper(0));
        QCOMPARE(voiced.clip.sampleRate, VoiceReader::RecordingRate);
        QVERIFY(qAbs(voiced.clip.durationMs() - 1000) <= 10);
        QCOMPARE(voiced.refusal, QStringLiteral("001_1.wav：録音が途中で切れています（1.0秒まで）"));
        QVERIFY(qAbs(reader.timing(upper(0), 6000).lengthMs - 1000) <= 15);
        QCOMPARE(toldOnceIn(reader, notices, voiced.refusal).count(voiced.refusal), 1);
        // Played again, made again: nothing more is told.
        const qsizetype toldCount = notices.size();
        reader.voiced(upper(0));
        QCoreApplication::processEvents();
        reader.flushNotices();
        QCOMPARE(notices.size(), toldCount);
    }

    // Pipes and devices under a recording's or a label's name, there when the folder was
    // listed or put there since, are refused with what they are; none holds up the reader, and
    // the reader's end returns with one still queued. A hang ends at the test's time limit.
    void pipesAndDevicesInTheFolderNeverHoldTheReader()
    {
        QTemporaryDir dir;
        const auto path = [&dir](const char *name) { return QFile::encodeName(dir.filePath(QString::fromLatin1(name))); };
        const QByteArray second = wavBytes(toneThenSilence(22050, 1000, 100), 22050);
        writeFile(dir.filePath(QStringLiteral("001_1.wav")), second);
        writeFile(dir.filePath(QStringLiteral("001_1.txt")), "0\t0.5\tx\n");
        writeFile(dir.filePath(QStringLiteral("001_2.wav")), second);
        QCOMPARE(::mkfifo(path("002_1.wav").constData(), 0644), 0);
        QCOMPARE(::symlink("/dev/zero", path("002_2.wav").constData()), 0);
        QCOMPARE(::mkfifo(path("003_1.wav").constData(), 0644), 0);
        SystemClock clock;
        {
            VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
            reader.setChoice(reading(ReadingChoice::Voice::Recordings, dir.path()));
            // Swapped for pipes after the folder was listed.
            for (const char *name : {"001_1.txt", "001_2.wav"}) {
                QVERIFY(QFile::remove(QString::fromUtf8(path(name))));
                QCOMPARE(::mkfifo(path(name).constData(), 0644), 0);
            }

            const VoicedVerse labelled = reader.voiced(upper(0));
            QVERIFY(!labelled.clip.isEmpty());
            QVERIFY2(labelled.refusal.startsWith(QStringLiteral("001_1.txt：ラベルファイルではありません（名前付きパイプ）")),
                     qPrintable(labelled.refusal));
            QVERIFY(!reader.timing(upper(0), 6000).fromSound);
            const struct
            {
                HalfVerse verse;
                QString refusal;
            } refused[] = {
                {lower(0), QStringLiteral("001_2.wav：音声ファイルではありません（名前付きパイプ）")},
                {upper(1), QStringLiteral("002_1.wav：音声ファイルではありません（名前付きパイプ）")},
                {lower(1), QStringLiteral("002_2.wav：音声ファイルではありません（装置ファイル）")},
            };
            for (const auto &[verse, refusal] : refused) {
                const VoicedVerse voiced = reader.voiced(verse);
                QVERIFY2(voiced.refusal.startsWith(refusal), qPrintable(voiced.refusal));
                QCOMPARE(voiced.clip.sampleRate, 48000); // the built-in voice reads it instead
            }
            reader.prepare(upper(2));
        }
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
        QCOMPARE(fallen.clip.sampleRate, 48000); // the voice's, not the recording's
        QVERIFY(madeTiming(reader, lower, 5000).fromSound);
        QVERIFY(fallen.refusal.contains(QStringLiteral("001_2.wav")));
        QCOMPARE(toldOnceIn(reader, notices, QStringLiteral("001_2.wav")).count(QStringLiteral("001_2.wav")), 1);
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

    // A play asked for before its verse was made, whose verse comes long after its moment, is
    // not played trailing the reading: the reading is told its sound is lost, and counts from
    // the strip.
    void aVoiceMadeTooLateIsNeverPlayed()
    {
        FakeClock readingClock; // stands still while the voice is made, then jumps past the moment
        SystemClock outputClock;
        auto output = std::make_unique<NullAudioOutput>(outputClock);
        NullAudioOutput *sink = output.get();
        VoiceReader reader(readingClock, std::move(output));
        reader.setChoice(reading());
        QList<HeardStart> heard;
        const HalfVerse verse = upper(6);
        QVERIFY(!reader.isReady(verse));
        reader.play(verse, readingClock.monotonicMs(), [&heard](const HeardStart &start) { heard << start; });
        readingClock.advance(1000);
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), 30000);
        QVERIFY(heard.first().lost);
        QCOMPARE(heard.first().fromMs, 0);
        QVERIFY(!leftChannelHasSound(sink->handed()));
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

    // Without its voice file the reader never leaves a verse hidden and silent: it says why
    // once, sounds nothing, and shows the text. A file that is there but is no voice is found
    // when the first verse is made, and the reader falls back the same way from then on.
    void aVoiceThatCannotBeLoadedFallsBackToTheText_data()
    {
        QTest::addColumn<QByteArray>("content"); // of the female voice's file; empty: no file
        QTest::addColumn<QString>("told");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("mei_normal.htsvoice");
        QTest::newRow("damaged") << QByteArray("[GLOBAL]\nHTS_VOICE_VERSION:1.0\nnot a voice") << QStringLiteral("壊れています");
    }
    void aVoiceThatCannotBeLoadedFallsBackToTheText()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        QTemporaryDir voices;
        QVERIFY(QDir(voices.path()).mkpath(QStringLiteral("mei")));
        if (!content.isEmpty()) {
            QFile file(voices.filePath(QStringLiteral("mei/mei_normal.htsvoice")));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        const QByteArray kept = qgetenv("VELMO_VOICE_DIR");
        qputenv("VELMO_VOICE_DIR", QFile::encodeName(voices.path()));
        const auto restore = qScopeGuard([&kept] { qputenv("VELMO_VOICE_DIR", kept); });

        SystemClock clock;
        VoiceReader reader(clock, std::make_unique<NullAudioOutput>(clock));
        QSignalSpy notices(&reader, &VoiceReader::notice);
        ReadingChoice choice = reading();
        choice.mode = ReadingChoice::Mode::VoiceOnly;
        reader.setChoice(choice);
        if (content.isEmpty())
            QVERIFY(!reader.canSound()); // known before any verse is hidden
        const VoicedVerse voiced = reader.voiced(upper(0));
        QVERIFY(voiced.clip.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QVERIFY2(notices.first().first().toString().contains(told), qPrintable(notices.first().first().toString()));
        QVERIFY(!reader.canSound());
        QVERIFY(!reader.hidesText());
        reader.voiced(upper(1));
        QCoreApplication::processEvents();
        reader.flushNotices();
        QCOMPARE(notices.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestVoiceReader)
#include "tst_voicereader.moc"
