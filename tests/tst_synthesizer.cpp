#include "poems/sounds.h"
#include "speech/phonemealignment.h"
#include "speech/synthesizer.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Root mean square of the samples in [from, to).
double loudness(const Speech &speech, qint64 from, qint64 to)
{
    from = std::clamp<qint64>(from, 0, speech.length());
    to = std::clamp<qint64>(to, from, speech.length());
    if (to == from)
        return 0.0;
    double sum = 0.0;
    for (qint64 i = from; i < to; ++i)
        sum += double(speech.samples.at(i)) * speech.samples.at(i);
    return std::sqrt(sum / double(to - from));
}

qint64 samplesIn(const Speech &speech, int ms)
{
    return qint64(speech.sampleRate) * ms / 1000;
}

qint64 firstAudible(const Speech &speech, double threshold)
{
    const qint64 window = samplesIn(speech, 5);
    for (qint64 at = 0; at < speech.length(); at += window) {
        if (loudness(speech, at, at + window) > threshold)
            return at;
    }
    return speech.length();
}

bool strictlyIncreasing(const QList<qint64> &values)
{
    return std::adjacent_find(values.cbegin(), values.cend(), std::greater_equal<qint64>())
        == values.cend();
}

VoiceEvent word(qint64 sample, int position, int length)
{
    VoiceEvent e;
    e.kind = VoiceEvent::Word;
    e.sample = sample;
    e.textPosition = position;
    e.textLength = length;
    return e;
}

VoiceEvent phoneme(qint64 sample, const char *name)
{
    VoiceEvent e;
    e.sample = sample;
    e.phoneme = name;
    return e;
}

} // namespace

Q_DECLARE_METATYPE(QList<VoiceEvent>)

class TestSynthesizer : public QObject
{
    Q_OBJECT

    std::unique_ptr<Synthesizer> m_voice;

private slots:
    void initTestCase()
    {
        m_voice = std::make_unique<Synthesizer>();
        QVERIFY2(m_voice->initialize(),
                 qPrintable(QStringLiteral("eSpeak NG with its Japanese voice must be installed: ")
                            + m_voice->errorString()));
        QVERIFY(m_voice->sampleRate() > 0);
    }

    void everySoundStartsOnItsVoice_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::newRow("plain phrases") << u("あきのたの　かりおのいおの　とまおあらみ");
        QTest::newRow("ちょう and a voiced kana") << u("ころもほすちょう　あまのかぐやま");
        QTest::newRow("きょう") << u("きょうここのえに");
        QTest::newRow("おお and とお") << u("おおえやま　いくののみちの　とおければ");
        QTest::newRow("おう") << u("なにしおわば　おうさかやまの　さねかずら");
        QTest::newRow("ゆう") << u("ゆうされば　かどたのいなば　おとずれて");
        QTest::newRow("ん") << u("あらざらん　このよのほかの　おもいでに");
        QTest::newRow("ん before a vowel and before m") << u("しのぶれど　いろにいでにけり　わがこいは　こんや　さんま");
        QTest::newRow("っ") << u("やっと　きっぷを　てにいれて　あっ");
        QTest::newRow("ー") << u("こーひーを　のんで");
        QTest::newRow("katakana") << u("アキノタノ　カリオノ");
    }

    void everySoundStartsOnItsVoice()
    {
        QFETCH(QString, reading);
        const Speech speech = m_voice->synthesize(reading);
        QVERIFY2(!speech.isEmpty(), qPrintable(m_voice->errorString()));
        QCOMPARE(speech.sampleRate, m_voice->sampleRate());
        QCOMPARE(speech.soundStarts.size(), kanaSounds(reading).size());
        QVERIFY(strictlyIncreasing(speech.soundStarts));
        QVERIFY(speech.soundStarts.front() >= 0);
        QVERIFY(speech.voicedEnd > speech.soundStarts.back());
        QVERIFY(speech.voicedEnd <= speech.length());

        const double overall = loudness(speech, 0, speech.voicedEnd);
        QVERIFY(overall > 500);
        // The first sound begins with the audio, give or take a consonant's closure.
        QVERIFY(std::abs(speech.soundStarts.front() - firstAudible(speech, overall / 10))
                < samplesIn(speech, 60));
        // Each sound is heard in the 40 ms after its start, and something is heard up to the
        // last sound's end; after it, next to nothing.
        const QStringList sounds = kanaSounds(reading);
        for (qsizetype i = 0; i < sounds.size(); ++i) {
            // っ is a held silence, and its start falls in it.
            if (sounds.at(i) == u("っ"))
                continue;
            // An h is faint next to a vowel, but nothing like the silence between phrases.
            const qint64 at = speech.soundStarts.at(i);
            QVERIFY2(loudness(speech, at, at + samplesIn(speech, 40)) > overall / 25,
                     qPrintable(QStringLiteral("sound %1 (%2) at sample %3 is silent")
                                    .arg(i).arg(sounds.at(i)).arg(at)));
        }
        if (sounds.back() != u("っ")) {
            QVERIFY(loudness(speech, speech.voicedEnd - samplesIn(speech, 40), speech.voicedEnd)
                    > overall / 20);
        }
        QVERIFY(loudness(speech, speech.voicedEnd + samplesIn(speech, 20), speech.length())
                < overall / 50);
        QVERIFY2(!speech.approximate, "every sound should be heard apart in these readings");
    }

    // The table's kana exercise every mora the poems have; none may leave the voice's phonemes
    // unmatched.
    void everyHalfVerseIsHeardSoundBySound()
    {
        QStringList unmatched;
        for (const int column : {int(VerseTable::KamiKana), int(VerseTable::ShimoKana)}) {
            for (int poem = 0; poem < 100; ++poem) {
                const QString reading = filledVerses().verse(column, poem).trimmed();
                const Speech speech = m_voice->synthesize(reading);
                QVERIFY2(!speech.isEmpty(), qPrintable(m_voice->errorString()));
                QCOMPARE(speech.soundStarts.size(), kanaSounds(reading).size());
                QVERIFY(strictlyIncreasing(speech.soundStarts));
                if (speech.approximate)
                    unmatched << reading;
            }
        }
        QVERIFY2(unmatched.isEmpty(), qPrintable(unmatched.join(u'\n')));
    }

    void sameReadingGivesSameSpeech()
    {
        const QString reading = u("ころもほすちょう　あまのかぐやま");
        const Speech first = m_voice->synthesize(reading);
        const Speech again = m_voice->synthesize(reading);
        QVERIFY(!first.isEmpty());
        QCOMPARE(again.samples, first.samples);
        // Something else in between changes a little of the noise, never the timing.
        QVERIFY(!m_voice->synthesize(u("しのぶれど　いろにいでにけり　こんや")).isEmpty());
        const Speech later = m_voice->synthesize(reading);
        QCOMPARE(later.soundStarts, first.soundStarts);
        QCOMPARE(later.voicedEnd, first.voicedEnd);
        QCOMPARE(later.length(), first.length());
    }

    // The reading's pace speeds the voice up and slows it down as far as the voice can go, and
    // the pace of the reading after it is its own again.
    void theVoiceFollowsTheReadingsPace()
    {
        const QString reading = u("ころもほすちょう　あまのかぐやま");
        const qint64 atOne = m_voice->synthesize(reading).voicedEnd;
        const qint64 atTwo = m_voice->synthesize(reading, 200).voicedEnd;
        const qint64 atHalf = m_voice->synthesize(reading, 50).voicedEnd;
        QVERIFY2(atTwo < atOne * 3 / 4, qPrintable(QStringLiteral("%1 %2").arg(atTwo).arg(atOne)));
        QVERIFY2(atHalf > atOne, qPrintable(QStringLiteral("%1 %2").arg(atHalf).arg(atOne)));
        QCOMPARE(Synthesizer::wordsPerMinute(50), Synthesizer::MinWordsPerMinute);
        QCOMPARE(m_voice->synthesize(reading).voicedEnd, atOne);
    }

    void readingWithoutSoundsGivesEmptySpeech_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::newRow("empty") << QString();
        QTest::newRow("phrase spaces only") << u("　　");
    }

    void readingWithoutSoundsGivesEmptySpeech()
    {
        QFETCH(QString, reading);
        const Speech speech = m_voice->synthesize(reading);
        QVERIFY(speech.isEmpty());
        QVERIFY(speech.soundStarts.isEmpty());
        QVERIFY(m_voice->errorString().isEmpty());
        // The engine is still fine afterwards.
        QVERIFY(!m_voice->synthesize(u("あ")).isEmpty());
    }

    void overlongReadingIsRefused()
    {
        const Speech speech = m_voice->synthesize(QString(Synthesizer::MaxReadingLength + 1, u'あ'));
        QVERIFY(speech.isEmpty());
        QVERIFY(!m_voice->errorString().isEmpty());
    }

    void missingVoiceDataGivesMessage()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        Synthesizer voice(empty.path());
        QVERIFY(!voice.initialize());
        QVERIFY(voice.errorString().contains(QDir::toNativeSeparators(empty.path())));
        QVERIFY(voice.synthesize(u("あきのたの")).isEmpty());
        QVERIFY(!voice.errorString().isEmpty());
        // The engine others use is untouched.
        QVERIFY(!m_voice->synthesize(u("あきのたの")).isEmpty());
    }

    void theEngineHasOneOwnerAtATime()
    {
        {
            Synthesizer second;
            QVERIFY(!second.initialize());
            QVERIFY(!second.errorString().isEmpty());
            QVERIFY(second.synthesize(u("あきのたの")).isEmpty());
        }
        const Speech before = m_voice->synthesize(u("あきのたの"));
        m_voice.reset();
        {
            Synthesizer next;
            QVERIFY2(next.initialize(), qPrintable(next.errorString()));
            QCOMPARE(next.synthesize(u("あきのたの")).soundStarts, before.soundStarts);
        }
        m_voice = std::make_unique<Synthesizer>();
    }

    void alignmentMatchesPhonemesToSounds_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QList<VoiceEvent>>("events");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<qint64>>("starts");
        QTest::addColumn<bool>("approximate");

        // き (k _j o) joins its glide; the voice gives ょう as o then u.
        QTest::newRow("きょう") << u("きょう")
                             << QList<VoiceEvent>{word(0, 0, 3), phoneme(100, "k"), phoneme(150, "_j"),
                                                  phoneme(200, "o"), phoneme(400, "u"), phoneme(600, "_:")}
                             << qint64(700) << QList<qint64>{100, 400} << false;
        // おお spoken as one long o: the second sound from the middle of the vowel.
        QTest::newRow("おお folded") << u("おおえ")
                                  << QList<VoiceEvent>{word(0, 0, 3), phoneme(0, "o"), phoneme(400, "e"),
                                                       phoneme(600, "_:")}
                                  << qint64(700) << QList<qint64>{0, 200, 400} << false;
        // The ん of さんねん is the first of two n; the っ of きって the first of two t.
        QTest::newRow("doubled consonants") << u("さんね　きって")
                                         << QList<VoiceEvent>{word(0, 0, 3), phoneme(0, "s"), phoneme(50, "a"),
                                                              phoneme(100, "n"), phoneme(200, "n"), phoneme(250, "e"),
                                                              word(300, 4, 3), phoneme(300, "k"), phoneme(350, "i"),
                                                              phoneme(400, "t"), phoneme(500, "t"), phoneme(550, "e"),
                                                              phoneme(600, "_:")}
                                         << qint64(700) << QList<qint64>{0, 100, 200, 300, 400, 500}
                                         << false;
        // A phoneme the voice never reported: its sound is spread between its neighbours, and
        // the next word is still matched exactly.
        QTest::newRow("missing phoneme") << u("あいう　か")
                                      << QList<VoiceEvent>{word(0, 0, 3), phoneme(0, "a"), phoneme(300, "u"),
                                                           word(400, 4, 1), phoneme(400, "k"), phoneme(450, "a"),
                                                           phoneme(600, "_:")}
                                      << qint64(700) << QList<qint64>{0, 150, 300, 400} << true;
        // No events at all: even steps over the audio.
        QTest::newRow("no events") << u("あいうえ") << QList<VoiceEvent>{} << qint64(800)
                                << QList<qint64>{0, 200, 400, 600} << true;
        // A sound outside every reported word: placed between the words around it.
        QTest::newRow("unreported word") << u("あ　い　う")
                                      << QList<VoiceEvent>{word(0, 0, 1), phoneme(0, "a"),
                                                           word(400, 4, 1), phoneme(400, "u"), phoneme(600, "_:")}
                                      << qint64(700) << QList<qint64>{0, 200, 400} << true;
        // More phonemes than sounds never make more starts.
        QTest::newRow("extra phonemes") << u("あ")
                                     << QList<VoiceEvent>{word(0, 0, 1), phoneme(0, "a"), phoneme(100, "i"),
                                                          phoneme(200, "u"), phoneme(300, "_:")}
                                     << qint64(400) << QList<qint64>{0} << true;
    }

    void alignmentMatchesPhonemesToSounds()
    {
        QFETCH(QString, reading);
        QFETCH(QList<VoiceEvent>, events);
        QFETCH(qint64, total);
        QFETCH(QList<qint64>, starts);
        QFETCH(bool, approximate);
        const SoundAlignment alignment = alignSounds(reading, events, total);
        QCOMPARE(alignment.starts, starts);
        QCOMPARE(alignment.approximate, approximate);
    }

    void alignmentEndsWhereTheVoiceFallsSilent()
    {
        const SoundAlignment alignment = alignSounds(
            u("かな"),
            {word(0, 0, 2), phoneme(30, "k"), phoneme(80, "a"), phoneme(200, "n"), phoneme(260, "a"),
             phoneme(500, "_:"), phoneme(650, "_")},
            800);
        QCOMPARE(alignment.firstVoiced, qint64(30));
        QCOMPARE(alignment.voicedEnd, qint64(500));
    }
};

QTEST_GUILESS_MAIN(TestSynthesizer)
#include "tst_synthesizer.moc"
