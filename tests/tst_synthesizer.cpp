#include "platform/reader.h"
#include "poems/pronunciation.h"
#include "poems/sounds.h"
#include "speech/cadence.h"
#include "speech/synthesizer.h"
#include "speech/verselabels.h"
#include "voicedspans.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

qint64 msOf(const Speech &speech, qint64 sample)
{
    return speech.msAt(sample);
}

// A verse's labels as the front end writes them, cut down to what the cadence looks at.
QString label(const char *previous, const char *phoneme, const char *next)
{
    return QStringLiteral("xx^%1-%2+%3=xx/A:xx").arg(QLatin1String(previous), QLatin1String(phoneme), QLatin1String(next));
}

} // namespace

class TestSynthesizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("VELMO_VOICE_DIR"))
            qputenv("VELMO_VOICE_DIR", QFile::encodeName(QStringLiteral(VELMO_BUILD_VOICE_DIR)));
    }

    // The reader's cadence as a listener hears it, from the samples: when the voice begins, the
    // breaths between phrases, the verse's length, and the last sound ringing on.
    void theCadenceIsHeardInTheSamples_data()
    {
        QTest::addColumn<int>("voice");
        QTest::addColumn<int>("poem");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<int>("pace");
        QTest::addColumn<int>("phrases");
        QTest::newRow("1 upper, female, ×1") << int(VoiceKind::Female) << 0 << true << 100 << 3;
        QTest::newRow("1 lower, female, ×1") << int(VoiceKind::Female) << 0 << false << 100 << 2;
        QTest::newRow("1 lower, female, ×2") << int(VoiceKind::Female) << 0 << false << 200 << 2;
        QTest::newRow("77 upper, male, ×1") << int(VoiceKind::Male) << 76 << true << 100 << 3;
        QTest::newRow("17 lower, male, ×1") << int(VoiceKind::Male) << 16 << false << 100 << 2;
        QTest::newRow("17 lower, male, ×2") << int(VoiceKind::Male) << 16 << false << 200 << 2;
        QTest::newRow("序歌 lower, female, ×1.5") << int(VoiceKind::Female) << int(HalfVerse::Prelude) << false << 150 << 2;
    }

    void theCadenceIsHeardInTheSamples()
    {
        QFETCH(int, voice);
        QFETCH(int, poem);
        QFETCH(bool, upper);
        QFETCH(int, pace);
        QFETCH(int, phrases);
        const Speech speech = m_voice.synthesize(VoiceKind(voice), poem, upper, pace);
        QVERIFY2(!speech.isEmpty(), qPrintable(m_voice.errorString()));
        const qint64 verseMs = Cadence::verseMs(upper, pace);
        const qint64 holdMs = Cadence::holdMs(upper, pace);
        const qint64 pauseMs = Cadence::scaled(Cadence::PhrasePauseMs, pace);
        const VoicedSpans heard = VoicedSpans::of(speech.samples, speech.sampleRate, pauseMs * 3 / 4);
        const QString seen = QStringLiteral("heard %1..%2 ms, hold from %3, breaths %4")
                                 .arg(heard.firstMs)
                                 .arg(heard.lastMs)
                                 .arg(heard.holdStartMs)
                                 .arg(heard.gaps.size());

        // The audio is the verse and its hold, nothing more; the voice begins at once (a vowel
        // swells in, a consonant is heard sooner).
        QVERIFY(std::abs(msOf(speech, speech.length()) - (verseMs + holdMs)) <= 5);
        QVERIFY2(heard.firstMs <= Cadence::LeadSilenceMs + 200, qPrintable(seen));
        // From the first sound to where the last one is held, the reader's length.
        QVERIFY2(heard.holdStartMs > 0, qPrintable(seen));
        QVERIFY2(std::abs((heard.holdStartMs - heard.firstMs) - (verseMs - Cadence::LeadSilenceMs)) <= 300, qPrintable(seen));
        // A breath between each two phrases, of about the reader's length, and no other silence.
        QCOMPARE(heard.gaps.size(), phrases - 1);
        for (const VoicedSpans::Gap &gap : heard.gaps)
            QVERIFY2(gap.lengthMs >= pauseMs && gap.lengthMs <= pauseMs + Cadence::scaled(350, pace), qPrintable(seen));
        // A 下の句's last sound rings through most of the 余韻; a 上の句's only for a moment.
        const qint64 ringsMs = heard.lastMs - heard.holdStartMs;
        if (upper)
            QVERIFY2(ringsMs <= holdMs + 200, qPrintable(seen));
        else
            QVERIFY2(ringsMs >= holdMs * 2 / 3, qPrintable(seen));
    }

    // The strip and the deciding moment come from these: one start a sound, in order, the last
    // before the hold; and the same verse always sounds the same.
    void soundsBeginInOrderAndAVerseAlwaysSoundsTheSame()
    {
        const Speech first = m_voice.synthesize(VoiceKind::Female, 62, true, 100);
        QVERIFY2(!first.isEmpty(), qPrintable(m_voice.errorString()));
        QCOMPARE(first.soundStarts.size(), kanaSounds(Pronunciation::reading(62, true)).size());
        QVERIFY(std::adjacent_find(first.soundStarts.cbegin(), first.soundStarts.cend(), std::greater_equal<qint64>())
                == first.soundStarts.cend());
        QCOMPARE(msOf(first, first.soundStarts.first()), Cadence::LeadSilenceMs);
        QVERIFY(first.soundStarts.last() < first.holdStart);
        QVERIFY(std::abs(msOf(first, first.holdStart) - Cadence::UpperMs) <= 5);
        m_voice.synthesize(VoiceKind::Male, 10, false, 150);
        const Speech again = m_voice.synthesize(VoiceKind::Female, 62, true, 100);
        QCOMPARE(again.soundStarts, first.soundStarts);
        QCOMPARE(again.holdStart, first.holdStart);
        QVERIFY(again.samples == first.samples);
    }

    // A voice file missing, empty or not a voice: nothing spoken, and the player is told which.
    void aVoiceFileThatCannotBeLoaded_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("told");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("nitech_jp_atr503_m001.htsvoice");
        QTest::newRow("not a voice") << QByteArray("RIFF....WAVEfmt ") << QStringLiteral("壊れています");
        QTest::newRow("cut short") << QByteArray("[GLOBAL]\nHTS_VOICE_VERSION:1.0\nSAMPLING_FREQUENCY:48000\n")
                                   << QStringLiteral("壊れています");
    }
    void aVoiceFileThatCannotBeLoaded()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        QTemporaryDir voices;
        QVERIFY(QDir(voices.path()).mkpath(QStringLiteral("nitech_jp_atr503_m001")));
        if (!content.isEmpty()) {
            QFile file(voices.filePath(QStringLiteral("nitech_jp_atr503_m001/nitech_jp_atr503_m001.htsvoice")));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        const QByteArray kept = qgetenv("VELMO_VOICE_DIR");
        qputenv("VELMO_VOICE_DIR", QFile::encodeName(voices.path()));
        Synthesizer voice;
        const Speech speech = voice.synthesize(VoiceKind::Male, 0, true);
        qputenv("VELMO_VOICE_DIR", kept);
        QVERIFY(speech.isEmpty());
        QVERIFY2(voice.errorString().contains(told), qPrintable(voice.errorString()));
    }

    // The cadence's layout of labels, on labels made up to show it.
    void theCadenceLaysOutTheLabels()
    {
        // "sa ki" "pau" "ta N" with a whispered i, as the front end writes it.
        const QStringList labels{label("xx", "sil", "s"), label("sil", "s", "a"), label("s", "a", "k"),
                                 label("a", "k", "I"),    label("k", "I", "pau"), label("I", "pau", "t"),
                                 label("pau", "t", "a"),  label("t", "a", "N"),   label("a", "N", "sil"),
                                 label("N", "sil", "xx")};
        const QList<int> natural{20, 16, 20, 14, 10, 30, 12, 18, 14, 40};
        const Cadence::Plan plan = Cadence::plan(labels, natural, false, 200, 5.0, 5);
        QVERIFY2(plan.isValid(), qPrintable(plan.error));
        // A reader voices every vowel.
        QCOMPARE(VerseLabels::phoneme(plan.labels.at(4)), QStringLiteral("i"));
        QVERIFY(plan.labels.at(3).contains(QLatin1String("-k+i=")));
        QCOMPARE(plan.soundFrames.size(), 4); // sa ki ta N
        QCOMPARE(plan.frames.at(0), int(Cadence::LeadSilenceMs / 5));
        QCOMPARE(plan.frames.at(5), int(Cadence::scaled(Cadence::PhrasePauseMs, 200) / 5));
        QVERIFY(std::abs(plan.holdStartFrame * 5 - Cadence::verseMs(false, 200)) <= 5);
        QCOMPARE(plan.endFrame - plan.holdStartFrame, int(Cadence::holdMs(false, 200) / 5));
        QCOMPARE(plan.holdLabel, 8); // the ん carries the hold
        QCOMPARE(plan.quietFrame, plan.soundFrames.at(2) - plan.frames.at(5) + plan.frames.at(5) / 2);
        for (const int frames : plan.frames)
            QVERIFY(frames >= 5);

        for (const QStringList &broken : {QStringList{}, labels.mid(1), labels.mid(0, 4) + labels.mid(9),
                                          QStringList{label("xx", "sil", "pau"), label("sil", "pau", "sil"),
                                                      label("pau", "sil", "xx")}}) {
            const QList<int> lengths(broken.size(), 10);
            QVERIFY(!Cadence::plan(broken, lengths, true, 100, 5.0, 5).isValid());
        }
    }

private:
    Synthesizer m_voice;
};

QTEST_GUILESS_MAIN(TestSynthesizer)
#include "tst_synthesizer.moc"
