#include "platform/reader.h"
#include "poems/pronunciation.h"
#include "poems/sounds.h"
#include "speech/cadence.h"
#include "speech/synthesizer.h"
#include "speech/verselabels.h"
#include "voicedspans.h"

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
        const VoicedSpans heard = VoicedSpans::of(speech.samples, speech.sampleRate, Cadence::scaled(Cadence::PhrasePauseMs, pace) / 2);
        qInfo("first %lld, last %lld, final run %lld, gaps %lld", heard.firstMs, heard.lastMs, heard.finalRunMs,
              qint64(heard.gaps.size()));
        for (const VoicedSpans::Gap &gap : heard.gaps)
            qInfo("  gap at %lld for %lld", gap.startMs, gap.lengthMs);

        // The voice begins at once, and the audio is the verse and its hold, nothing more.
        QVERIFY2(heard.firstMs <= Cadence::LeadSilenceMs + 100, qPrintable(QString::number(heard.firstMs)));
        QCOMPARE(msOf(speech, speech.length()), verseMs + holdMs);
        // Heard until late in the hold, which fades out before its end.
        QVERIFY2(heard.lastMs >= verseMs + holdMs * 3 / 4 && heard.lastMs <= verseMs + holdMs,
                 qPrintable(QString::number(heard.lastMs)));
        // A breath between each two phrases, of about the reader's length, and no other silence.
        QCOMPARE(heard.gaps.size(), phrases - 1);
        for (const VoicedSpans::Gap &gap : heard.gaps) {
            QVERIFY2(std::abs(gap.lengthMs - Cadence::scaled(Cadence::PhrasePauseMs, pace)) <= Cadence::scaled(150, pace),
                     qPrintable(QString::number(gap.lengthMs)));
        }
        // A 下の句's last sound rings through most of the 余韻; a 上の句's only for a moment.
        if (!upper)
            QVERIFY2(heard.finalRunMs >= holdMs * 2 / 3, qPrintable(QString::number(heard.finalRunMs)));
        else
            QVERIFY2(heard.finalRunMs >= holdMs / 2 && heard.finalRunMs < Cadence::LowerHoldMs, qPrintable(QString::number(heard.finalRunMs)));
    }

    void calibrate()
    {
        if (qEnvironmentVariableIsEmpty("CAL"))
            QSKIP("calibration");
        for (int v = 0; v < 2; ++v)
        for (int poem = -1; poem < 100; ++poem) {
            for (bool upper : {true, false}) {
                const Speech speech = m_voice.synthesize(VoiceKind(v), poem, upper, 100);
                const VoicedSpans heard = VoicedSpans::of(speech.samples, speech.sampleRate, 200);
                QStringList g;
                for (auto gap : heard.gaps) g << QString::number(gap.lengthMs);
                qInfo("%d %d %s first %lld last %lld run %lld gaps %s hold %lld", v, poem, upper ? "U" : "L", heard.firstMs, heard.lastMs, heard.finalRunMs, qPrintable(g.join(',')), heard.holdStartMs);
            }
        }
    }

private:
    Synthesizer m_voice;
};

QTEST_GUILESS_MAIN(TestSynthesizer)
#include "tst_synthesizer.moc"
