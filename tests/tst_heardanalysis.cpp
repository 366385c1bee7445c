#include "speech/pcmconverter.h"
#include "wavfixture.h"

#include "clockfit.h"
#include "heardanalysis.h"
#include "heardtiming.h"
#include "wavfile.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Something like a read verse at `rate`: syllables of a few harmonics on a gliding pitch with
// a breath of noise, each faded in and out, with pauses of exact digital silence between them.
// Seeded, so every run has the same clip.
QList<qint16> speechLike(int rate, double seconds, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<qint16> out(qsizetype(rate * seconds), 0);
    qsizetype at = rate / 20;
    while (at < out.size()) {
        const qsizetype length = rate * (120 + random.bounded(130)) / 1000;
        const double pitch = 110 + random.bounded(110.0), glide = random.bounded(60.0) - 30;
        double phase = 0;
        for (qsizetype i = 0; i < length && at + i < out.size(); ++i) {
            const double t = double(i) / length;
            phase += 2 * M_PI * (pitch + glide * t) / rate;
            double value = 0;
            for (int h = 1; h <= 5; ++h)
                value += std::sin(h * phase) / h;
            value += random.bounded(0.2) - 0.1;
            out[at + i] = qint16(std::lround(7000 * std::sin(M_PI * t) * value));
        }
        at += length + rate * (30 + random.bounded(120)) / 1000;
    }
    return out;
}

// `frames` of a recording at 48 kHz: silence, or a quiet hiss where `noise` is its level.
QList<qint16> background(qsizetype frames, int noise, quint32 seed = 7)
{
    QRandomGenerator random(seed);
    QList<qint16> out(frames, 0);
    if (noise > 0) {
        for (qint16 &v : out)
            v = qint16(random.bounded(2 * noise + 1) - noise);
    }
    return out;
}

// The clip as the game hands it to the sound server, mixed into the recording at `frame`
// (which may lie before its start or past its end).
void mixIn(QList<qint16> &recording, const QList<qint16> &clip, int clipRate, qint64 frame)
{
    const QList<qint16> played = PcmConverter::resample(clip, clipRate, 48000);
    for (qsizetype i = 0; i < played.size(); ++i) {
        const qint64 at = frame + i;
        if (at >= 0 && at < recording.size())
            recording[at] = qint16(std::clamp(recording[at] + played[i], -32768, 32767));
    }
}

constexpr int Rate = 48000;

} // namespace

class TestHeardAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void clipIsFoundToTheFrame_data();
    void clipIsFoundToTheFrame();
    void anotherSoundIsNoMatch();
    void dropoutsAreTheSilencesTheClipDoesNotHave_data();
    void dropoutsAreTheSilencesTheClipDoesNotHave();
    void silenceGapsStayInsideTheirRange();

    void clockLineSeesThroughJitterAndStrayReadings();
    void clockLineOfOneReadingHasTheNominalSlope();
    void timingAndRecordingReadBack();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
};

void TestHeardAnalysis::clipIsFoundToTheFrame_data()
{
    QTest::addColumn<int>("clipRate");
    QTest::addColumn<double>("clipSeconds");
    QTest::addColumn<int>("noise");
    QTest::addColumn<qint64>("frame");
    QTest::addColumn<qint64>("expectedOff"); // how far the caller's guess is from the truth
    QTest::addColumn<qint64>("searchFrames");
    // What was not recorded counts as silence: a clip half recorded matches as half of it does.
    QTest::addColumn<double>("minScore");
    QTest::newRow("a verse in silence") << 22050 << 6.0 << 0 << qint64(3 * Rate + 17) << qint64(-41'000) << qint64(Rate)
                                        << 0.99;
    QTest::newRow("a verse in hiss") << 22050 << 6.0 << 300 << qint64(2 * Rate + 5) << qint64(30'000) << qint64(Rate)
                                     << 0.9;
    QTest::newRow("a recording's rate") << 44100 << 2.0 << 100 << qint64(Rate + 333) << qint64(900) << qint64(Rate / 2)
                                        << 0.9;
    QTest::newRow("the output's own rate") << Rate << 1.0 << 0 << qint64(77'777) << qint64(-12'345)
                                           << qint64(Rate / 2) << 0.99;
    QTest::newRow("begun before the recording") << 22050 << 3.0 << 50 << qint64(-Rate / 2 + 3) << qint64(0)
                                                << qint64(Rate) << 0.5;
    QTest::newRow("cut off by the recording's end") << 22050 << 6.0 << 50 << qint64(7 * Rate + 1) << qint64(-200)
                                                    << qint64(Rate) << 0.5;
}

void TestHeardAnalysis::clipIsFoundToTheFrame()
{
    QFETCH(int, clipRate);
    QFETCH(double, clipSeconds);
    QFETCH(int, noise);
    QFETCH(qint64, frame);
    QFETCH(qint64, expectedOff);
    QFETCH(qint64, searchFrames);
    QFETCH(double, minScore);
    const QList<qint16> clip = speechLike(clipRate, clipSeconds, 1);
    QList<qint16> recording = background(10 * Rate, noise);
    mixIn(recording, clip, clipRate, frame);

    const HeardAnalysis::Location found =
        HeardAnalysis::locateClip(recording, Rate, clip, clipRate, frame + expectedOff, searchFrames);
    QVERIFY(found.found());
    QVERIFY2(std::abs(found.frame - frame) <= 1,
             qPrintable(QStringLiteral("found at %1, placed at %2").arg(found.frame).arg(frame)));
    QVERIFY2(found.score >= minScore, qPrintable(QString::number(found.score)));
}

void TestHeardAnalysis::anotherSoundIsNoMatch()
{
    // Another verse where this one was expected: the caller must be able to tell by the score.
    QList<qint16> recording = background(6 * Rate, 30);
    mixIn(recording, speechLike(22050, 3.0, 2), 22050, Rate);
    const HeardAnalysis::Location other =
        HeardAnalysis::locateClip(recording, Rate, speechLike(22050, 3.0, 1), 22050, Rate, Rate);
    QVERIFY2(other.score < 0.3, qPrintable(QString::number(other.score)));

    // Silence matches nothing at all.
    const HeardAnalysis::Location silent =
        HeardAnalysis::locateClip(recording, Rate, QList<qint16>(22050, 0), 22050, Rate, Rate);
    QVERIFY(!silent.found());
}

void TestHeardAnalysis::dropoutsAreTheSilencesTheClipDoesNotHave_data()
{
    QTest::addColumn<int>("clipRate");
    QTest::addColumn<qint64>("dropoutAt"); // from the clip's start at 48 kHz; -1: none
    QTest::addColumn<qint64>("dropoutFrames");
    QTest::addColumn<int>("expectedGaps");
    QTest::newRow("none: the verse's own pauses are no dropout") << 22050 << qint64(-1) << qint64(0) << 0;
    QTest::newRow("a period lost mid-syllable") << 22050 << qint64(-2) << qint64(240) << 1;
    QTest::newRow("too short to count") << 22050 << qint64(-2) << qint64(20) << 0;
    QTest::newRow("at the output's rate") << Rate << qint64(-2) << qint64(480) << 1;
}

void TestHeardAnalysis::dropoutsAreTheSilencesTheClipDoesNotHave()
{
    QFETCH(int, clipRate);
    QFETCH(qint64, dropoutAt);
    QFETCH(qint64, dropoutFrames);
    QFETCH(int, expectedGaps);
    const QList<qint16> clip = speechLike(clipRate, 2.0, 3);
    const qint64 clipFrame = Rate / 2;
    QList<qint16> recording = background(3 * Rate, 0);
    mixIn(recording, clip, clipRate, clipFrame);
    const QList<qint16> played = PcmConverter::resample(clip, clipRate, Rate);
    if (dropoutAt == -2) {
        // In the middle of the loudest stretch of the clip: sound all around it.
        qsizetype loudest = 0;
        for (qsizetype i = 0; i < played.size(); ++i) {
            if (std::abs(played[i]) > std::abs(played[loudest]))
                loudest = i;
        }
        dropoutAt = loudest - dropoutFrames / 2;
        std::fill(recording.begin() + clipFrame + dropoutAt, recording.begin() + clipFrame + dropoutAt + dropoutFrames,
                  qint16(0));
    }

    const qint64 minFrames = Rate / 1000;
    // The clip's pauses are long runs of silence the plain search finds too.
    QVERIFY(HeardAnalysis::silenceGaps(recording, clipFrame, clipFrame + played.size(), minFrames).size()
            > expectedGaps);
    const QList<HeardAnalysis::Gap> gaps =
        HeardAnalysis::dropouts(recording, Rate, clipFrame, clip, clipRate, minFrames);
    QCOMPARE(gaps.size(), expectedGaps);
    if (expectedGaps == 1) {
        // Exactly the lost frames, give or take a sample that happened to be silent anyway.
        QVERIFY2(std::abs(gaps.first().start - (clipFrame + dropoutAt)) <= 2,
                 qPrintable(QString::number(gaps.first().start - (clipFrame + dropoutAt))));
        QVERIFY2(std::abs(gaps.first().frames - dropoutFrames) <= 4, qPrintable(QString::number(gaps.first().frames)));
    }
}

void TestHeardAnalysis::silenceGapsStayInsideTheirRange()
{
    QList<qint16> recording(1000, 500);
    std::fill(recording.begin() + 100, recording.begin() + 200, qint16(0));
    std::fill(recording.begin() + 300, recording.begin() + 310, qint16(1)); // the mixer's last bit
    std::fill(recording.begin() + 900, recording.end(), qint16(-1));
    using Gap = HeardAnalysis::Gap;
    QCOMPARE(HeardAnalysis::silenceGaps(recording, 0, 1000, 10), (QList<Gap>{{100, 100}, {300, 10}, {900, 100}}));
    // A range cuts a run at its edges; a run shorter than asked for is left out.
    QCOMPARE(HeardAnalysis::silenceGaps(recording, 150, 950, 11), (QList<Gap>{{150, 50}, {900, 50}}));
    // A range outside the recording is the part inside it.
    QCOMPARE(HeardAnalysis::silenceGaps(recording, -50, 5000, 50), (QList<Gap>{{100, 100}, {900, 100}}));
    QVERIFY(HeardAnalysis::silenceGaps(recording, 600, 400, 1).isEmpty());
}

void TestHeardAnalysis::clockLineSeesThroughJitterAndStrayReadings()
{
    // A minute of readings every 5 ms from a clock 40 ppm fast, each off by up to ±30 µs, and
    // one in twenty read against stale timing, a few milliseconds out.
    const qint64 t0 = 5'000'000'000'123;
    const double nsPerFrame = 1e9 / Rate * (1 + 40e-6);
    QRandomGenerator random(11);
    ClockFit fit;
    for (qint64 frame = 0; frame < 60 * Rate; frame += 240) {
        qint64 ns = t0 + qint64(std::llround(frame * nsPerFrame)) + random.bounded(60'001) - 30'000;
        if (random.bounded(20) == 0)
            ns += 2'000'000 + random.bounded(3'000'000);
        fit.add(frame, ns);
    }
    const ClockFit::Line line = fit.fit(1e9 / Rate);
    QVERIFY(line.valid);
    QVERIFY2(std::abs(line.t0Ns - t0) < 5'000, qPrintable(QString::number(line.t0Ns - t0)));
    QVERIFY2(std::abs(line.nsPerFrame / (1e9 / Rate) - 1 - 40e-6) < 1e-6, qPrintable(QString::number(line.nsPerFrame)));
    // Every stray reading left out, and only those: the jitter alone is kept.
    QVERIFY(line.dropped > 0);
    QVERIFY2(line.residualMaxNs < 100'000, qPrintable(QString::number(line.residualMaxNs)));
}

void TestHeardAnalysis::clockLineOfOneReadingHasTheNominalSlope()
{
    ClockFit fit;
    QVERIFY(!fit.fit(1e9 / Rate).valid);
    fit.add(48000, 2'000'000'000);
    const ClockFit::Line line = fit.fit(1e9 / Rate);
    QVERIFY(line.valid);
    QCOMPARE(line.t0Ns, qint64(1'000'000'000));
    QCOMPARE(line.nsOfFrame(4800), qint64(1'100'000'000));
}

void TestHeardAnalysis::timingAndRecordingReadBack()
{
    QTemporaryDir dir;
    HeardTiming timing;
    timing.rate = Rate;
    timing.frames = 96000;
    timing.t0Ns = 123'456'789'012'345;
    timing.nsPerFrame = 20833.4;
    timing.latencyMs = -7.5;
    QString error;
    QVERIFY(timing.write(dir.filePath("t.txt"), &error));
    const std::optional<HeardTiming> back = HeardTiming::read(dir.filePath("t.txt"), &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->t0Ns, timing.t0Ns);
    QCOMPARE(back->latencyMs, -7.5);
    QCOMPARE(back->nsOfFrame(48000), timing.t0Ns + 1'000'003'200);

    // Written a block at a time; a recorder killed before it finished leaves a header that says
    // "to the end", and the file still reads.
    const QList<qint16> samples = speechLike(Rate, 0.5, 4);
    {
        WavFile file(dir.filePath("r.wav"));
        QVERIFY(file.open(Rate, &error));
        QVERIFY(file.append(samples.constData(), 1000));
        QVERIFY(file.append(samples.constData() + 1000, samples.size() - 1000));
        QVERIFY(file.finish(&error));
    }
    std::optional<WavFile::Contents> read = WavFile::read(dir.filePath("r.wav"), &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->rate, Rate);
    QCOMPARE(read->samples, samples);

    QByteArray unfinished = wavBytes(samples, Rate);
    unfinished.replace(40, 4, QByteArray(4, '\xff'));
    unfinished.chop(1); // and a frame cut in half
    QFile cut(dir.filePath("cut.wav"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(unfinished);
    cut.close();
    read = WavFile::read(cut.fileName(), &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->samples, samples.first(samples.size() - 1));

    // A stereo clip is heard as the mean of its channels.
    QFile stereo(dir.filePath("stereo.wav"));
    QVERIFY(stereo.open(QIODevice::WriteOnly));
    stereo.write(wavBytes({100, 300, -5, -7}, 22050, 2));
    stereo.close();
    read = WavFile::read(stereo.fileName(), &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->samples, (QList<qint16>{200, -6}));
}

void TestHeardAnalysis::damagedFilesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QByteArray eightBit = wavBytes({1, 2, 3}, 8000);
    eightBit[34] = 8;
    QTest::newRow("timing: missing") << "t.txt" << QByteArray();
    QTest::newRow("timing: empty") << "t.txt" << QByteArray("");
    QTest::newRow("timing: no line fitted") << "t.txt" << QByteArray("rate 48000\nframes 10\nt0_ns 5\n");
    QTest::newRow("timing: garbage") << "t.txt" << QByteArray("\x01\x02 rate\n\xff\xfe", 10);
    QTest::newRow("timing: no rate") << "t.txt" << QByteArray("rate 0\nframes 1\nt0_ns 5\nns_per_frame 20833.3\n");
    QTest::newRow("timing: a frame of a second")
        << "t.txt" << QByteArray("rate 48000\nframes 1\nt0_ns 5\nns_per_frame 1000000000\n");
    QTest::newRow("recording: missing") << "r.wav" << QByteArray();
    QTest::newRow("recording: not a WAV") << "r.wav" << QByteArray("RIFX....WAVEfmt ");
    QTest::newRow("recording: 8-bit") << "r.wav" << eightBit;
    QTest::newRow("recording: no samples") << "r.wav" << wavBytes({}, 8000).first(36);
    QTest::newRow("recording: format cut short") << "r.wav" << wavBytes({1}, 8000).first(24);
}

void TestHeardAnalysis::damagedFilesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!bytes.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString error;
    const bool read = name.endsWith(".txt") ? HeardTiming::read(path, &error).has_value()
                                            : WavFile::read(path, &error).has_value();
    QVERIFY(!read);
    QVERIFY2(error.contains(path), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestHeardAnalysis)
#include "tst_heardanalysis.moc"
