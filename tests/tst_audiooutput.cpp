#include "platform/clock.h"
#include "speech/audiooutput.h"
#include "speech/deviceaudiooutput.h"
#include "speech/nullaudiooutput.h"
#include "speech/pcmconverter.h"
#include "speech/scheduledstream.h"

#include <QtTest>

#include <optional>

namespace {

AudioClip steadyClip(qint16 value, int samples, int rate = 22050)
{
    AudioClip clip;
    clip.sampleRate = rate;
    clip.samples = QList<qint16>(samples, value);
    return clip;
}

// The left channel of a 16-bit stereo tape, one value a frame.
QList<qint16> leftChannel(const QByteArray &tape)
{
    QList<qint16> out(tape.size() / 4);
    const auto *samples = reinterpret_cast<const qint16 *>(tape.constData());
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = samples[2 * i];
    return out;
}

qsizetype firstNonZero(const QList<qint16> &frames, qsizetype from = 0)
{
    for (qsizetype i = from; i < frames.size(); ++i) {
        if (frames[i] != 0)
            return i;
    }
    return -1;
}

qsizetype lastNonZero(const QList<qint16> &frames)
{
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        if (frames[i] != 0)
            return i;
    }
    return -1;
}

// A null output already pulling, with every clip start it reports.
struct OpenNullOutput
{
    SystemClock clock;
    NullAudioOutput output{clock};
    QList<AudioOutput::ClipHeard> starts;
    QList<QThread *> startThreads;

    OpenNullOutput()
    {
        output.setClipHeardHandler([this](const AudioOutput::ClipHeard &start) {
            starts.append(start);
            startThreads.append(QThread::currentThread());
        });
        output.open();
    }
    bool isOpen() const { return output.state() == AudioOutput::State::Open; }
    qint64 frameOf(qint64 ms) const { return (ms - output.streamStartMs()) * 48000 / 1000; }
};

constexpr int kDeadlineMs = 10000;
constexpr qint64 kPeriodFrames = 48000 * 5 / 1000;

} // namespace

class TestAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    void resamplingKeepsTheLength_data();
    void resamplingKeepsTheLength();
    void resamplingInterpolatesBetweenSamples();
    void framesTakeTheDevicesFormatAndVolume_data();
    void framesTakeTheDevicesFormatAndVolume();

    void aStreamPlacesEachClipWhereItIsHeard_data();
    void aStreamPlacesEachClipWhereItIsHeard();
    void clipScheduledAheadStartsAtItsMoment();
    void clipScheduledInThePastStartsAtOnce();
    void stopSilencesAtOnce();
    void newClipReplacesThePlayingOne();
    void replacedPendingClipNeverStarts();
    void volumeScalesTheSamples_data();
    void volumeScalesTheSamples();
    void failureMidPlayIsReportedOnceAndPlaysNothing();
    void missingDeviceIsReportedOnceWithoutBlocking();
    void environmentChoosesTheNullSink();
};

void TestAudioOutput::resamplingKeepsTheLength_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("expected");
    QTest::newRow("voice to device") << 22050 << 22050 << 48000 << 48000;
    QTest::newRow("odd length up") << 1001 << 22050 << 48000 << 2179; // 2178.9
    QTest::newRow("down") << 48000 << 48000 << 22050 << 22050;
    QTest::newRow("same rate") << 777 << 44100 << 44100 << 777;
    QTest::newRow("one sample") << 1 << 22050 << 48000 << 2;
    QTest::newRow("empty") << 0 << 22050 << 48000 << 0;
    QTest::newRow("nonsense rate is left alone") << 10 << 0 << 48000 << 10;
}

void TestAudioOutput::resamplingKeepsTheLength()
{
    QFETCH(int, count);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, expected);
    QCOMPARE(PcmConverter::resample(QList<qint16>(count, 100), from, to).size(), expected);
}

void TestAudioOutput::resamplingInterpolatesBetweenSamples()
{
    // Twice the rate puts a new sample halfway between each pair; the last one has no right
    // neighbour and holds its value instead of reading past the end.
    const QList<qint16> out = PcmConverter::resample({0, 1000, -1000, 32767}, 8000, 16000);
    QCOMPARE(out, (QList<qint16>{0, 500, 1000, 0, -1000, 15884, 32767, 32767}));
}

void TestAudioOutput::framesTakeTheDevicesFormatAndVolume_data()
{
    QTest::addColumn<QAudioFormat::SampleFormat>("sampleFormat");
    QTest::addColumn<int>("channels");
    QTest::addColumn<float>("volume");
    QTest::addColumn<QByteArray>("expected");

    auto bytesOf = [](auto... values) {
        QByteArray out;
        ((out.append(reinterpret_cast<const char *>(&values), sizeof(values))), ...);
        return out;
    };
    QTest::newRow("int16 mono") << QAudioFormat::Int16 << 1 << 1.0f << bytesOf(qint16(-16384), qint16(32767));
    QTest::newRow("int16 stereo at half") << QAudioFormat::Int16 << 2 << 0.5f
                                          << bytesOf(qint16(-8192), qint16(-8192), qint16(16384), qint16(16384));
    QTest::newRow("float stereo") << QAudioFormat::Float << 2 << 1.0f
                                  << bytesOf(-0.5f, -0.5f, 32767 / 32768.0f, 32767 / 32768.0f);
    QTest::newRow("int32 mono") << QAudioFormat::Int32 << 1 << 1.0f
                                << bytesOf(qint32(-16384 * 65536), qint32(32767 * 65536));
    QTest::newRow("uint8 mono") << QAudioFormat::UInt8 << 1 << 1.0f << bytesOf(quint8(64), quint8(255));
    QTest::newRow("silenced") << QAudioFormat::Int16 << 1 << 0.0f << bytesOf(qint16(0), qint16(0));
    QTest::newRow("too loud is full") << QAudioFormat::Int16 << 1 << 3.0f << bytesOf(qint16(-16384), qint16(32767));
}

void TestAudioOutput::framesTakeTheDevicesFormatAndVolume()
{
    QFETCH(QAudioFormat::SampleFormat, sampleFormat);
    QFETCH(int, channels);
    QFETCH(float, volume);
    QFETCH(QByteArray, expected);
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    const qint16 samples[] = {-16384, 32767};
    QByteArray out(2 * format.bytesPerFrame(), '\x7f');
    PcmConverter::writeFrames(samples, 2, format, volume, out.data());
    QCOMPARE(out, expected);
}

void TestAudioOutput::aStreamPlacesEachClipWhereItIsHeard_data()
{
    // The stream renders in 10 ms requests at 1 kHz (ten frames a request) while the device's
    // position says where frame 0 is heard. A clip is scheduled for 200 ms.
    QTest::addColumn<qint64>("handedAtRender"); // the render whose request takes the clip, 0..
    QTest::addColumn<double>("anchorMoveMs");   // the anchor moves by this after the clip began
    QTest::addColumn<qint64>("firstFrame");     // where the clip's first sample lands
    QTest::addColumn<QList<qint64>>("reports"); // fromMs, heardMs, ...
    // The device hears frame 0 at 50 ms: the clip goes to frame 150.
    QTest::newRow("on time") << qint64(0) << 0.0 << qint64(150) << QList<qint64>{0, 200};
    // Handed after its frame went out: it starts at the next frame and says it is late.
    QTest::newRow("handed late") << qint64(17) << 0.0 << qint64(170) << QList<qint64>{0, 220};
    // The device stalled 40 ms under the clip: from the sample heard when that was learnt (its
    // 20th ms), it is heard 40 ms later.
    QTest::newRow("stalled under it") << qint64(0) << 40.0 << qint64(150) << QList<qint64>{0, 200, 20, 240};
    // Its clock wandered less than the report threshold: no new report.
    QTest::newRow("jitter") << qint64(0) << 2.0 << qint64(150) << QList<qint64>{0, 200};
}

void TestAudioOutput::aStreamPlacesEachClipWhereItIsHeard()
{
    QFETCH(qint64, handedAtRender);
    QFETCH(double, anchorMoveMs);
    QFETCH(qint64, firstFrame);
    QFETCH(QList<qint64>, reports);
    QAudioFormat format;
    format.setSampleRate(1000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    ScheduledStream stream(format, std::make_shared<AudioControls>());
    QList<AudioOutput::ClipHeard> heard;
    stream.setHeardHandler([&heard](const AudioOutput::ClipHeard &report) { heard << report; });
    stream.setHeardAnchor(50);
    ScheduledStream::Clip clip;
    clip.id = 7;
    clip.startMs = 200;
    clip.samples = QList<qint16>(300, 1000);
    QList<qint16> rendered;
    for (qint64 render = 0; render < 60; ++render) {
        if (render == handedAtRender)
            stream.setClip(clip);
        if (render == 31) // rendering 310 ms, hearing 260 ms: the clip plays
            stream.setHeardAnchor(50 + anchorMoveMs);
        QList<qint16> out(10);
        // The request comes 100 ms ahead of the frames it takes being heard.
        stream.render(reinterpret_cast<char *>(out.data()), 10, 50 + render * 10 - 100);
        rendered << out;
    }
    QCOMPARE(rendered.indexOf(qint16(1000)), firstFrame);
    QList<qint64> told;
    for (const AudioOutput::ClipHeard &report : std::as_const(heard)) {
        QCOMPARE(report.clip, quint64(7));
        QCOMPARE(report.scheduledMs, qint64(200));
        told << report.fromMs << report.heardMs;
    }
    QCOMPARE(told, reports);
}

void TestAudioOutput::clipScheduledAheadStartsAtItsMoment()
{
    OpenNullOutput rig;
    QTRY_VERIFY_WITH_TIMEOUT(rig.isOpen(), kDeadlineMs);

    // A second of the voice's rate comes out as a second of the device's, placed on the stream's
    // timeline at its moment however the pulls happen to fall.
    const qint64 startMs = rig.clock.monotonicMs() + 300;
    const quint64 id = rig.output.play(steadyClip(1000, 22050), startMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts.size(), 1, kDeadlineMs);
    const AudioOutput::ClipHeard start = rig.starts.first();
    QCOMPARE(start.clip, id);
    QCOMPARE(start.scheduledMs, startMs);
    QVERIFY2(qAbs(start.heardMs - startMs) <= 1, qPrintable(QString::number(start.heardMs - startMs)));
    QVERIFY(start.handedMs >= startMs);
    QCOMPARE(rig.startThreads.first(), QThread::currentThread());

    QTRY_VERIFY_WITH_TIMEOUT(rig.output.handedFrames() > rig.frameOf(startMs) + 48000 + kPeriodFrames, kDeadlineMs);
    const QList<qint16> frames = leftChannel(rig.output.handed());
    const qsizetype first = firstNonZero(frames);
    QVERIFY2(qAbs(first - rig.frameOf(startMs)) <= kPeriodFrames,
             qPrintable(QStringLiteral("first sample at frame %1, due at %2").arg(first).arg(rig.frameOf(startMs))));
    QCOMPARE(lastNonZero(frames) - first + 1, 48000);
    QCOMPARE(frames.at(first), qint16(1000));
}

void TestAudioOutput::clipScheduledInThePastStartsAtOnce()
{
    OpenNullOutput rig;
    QTRY_VERIFY_WITH_TIMEOUT(rig.isOpen(), kDeadlineMs);
    const qint64 nowMs = rig.clock.monotonicMs();
    rig.output.play(steadyClip(1000, 2205), nowMs - 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts.size(), 1, kDeadlineMs);
    // Whole, from its first sample: nothing of it is skipped to catch up.
    QTRY_VERIFY_WITH_TIMEOUT(rig.output.handedFrames() > rig.frameOf(rig.starts.first().heardMs) + 4800 + kPeriodFrames,
                             kDeadlineMs);
    const QList<qint16> frames = leftChannel(rig.output.handed());
    QCOMPARE(lastNonZero(frames) - firstNonZero(frames) + 1, 4800);
}

void TestAudioOutput::stopSilencesAtOnce()
{
    OpenNullOutput rig;
    rig.output.play(steadyClip(1000, 22050 * 5), rig.clock.monotonicMs() + 50);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts.size(), 1, kDeadlineMs);
    // The one waiting to take over goes too.
    const qint64 nextMs = rig.clock.monotonicMs() + 100;
    rig.output.play(steadyClip(2000, 2205), nextMs);
    rig.output.stop();
    const qint64 stoppedAt = rig.output.handedFrames();
    QTRY_VERIFY_WITH_TIMEOUT(rig.output.handedFrames() > rig.frameOf(nextMs) + 24000, kDeadlineMs);
    // A pull under way when stop() came may finish with the clip; the next one is silent.
    const qsizetype last = lastNonZero(leftChannel(rig.output.handed()));
    QVERIFY2(last < stoppedAt + 4800, qPrintable(QStringLiteral("%1 frames after the stop").arg(last - stoppedAt)));
    QCOMPARE(rig.starts.size(), 1);
}

void TestAudioOutput::newClipReplacesThePlayingOne()
{
    OpenNullOutput rig;
    rig.output.play(steadyClip(1000, 22050 * 5), rig.clock.monotonicMs() + 50);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts.size(), 1, kDeadlineMs);
    const qint64 secondMs = rig.clock.monotonicMs() + 200;
    const quint64 second = rig.output.play(steadyClip(2000, 2205), secondMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts.size(), 2, kDeadlineMs);
    QCOMPARE(rig.starts.last().clip, second);

    QTRY_VERIFY_WITH_TIMEOUT(rig.output.handedFrames() > rig.frameOf(secondMs) + 24000, kDeadlineMs);
    const QList<qint16> frames = leftChannel(rig.output.handed());
    const qsizetype secondFirst = frames.indexOf(qint16(2000));
    QVERIFY(qAbs(secondFirst - rig.frameOf(secondMs)) <= kPeriodFrames);
    // The first clip plays up to the second and never comes back after it.
    QCOMPARE(frames.at(secondFirst - 1), qint16(1000));
    QCOMPARE(lastNonZero(frames), secondFirst + 4800 - 1);
    QCOMPARE(frames.lastIndexOf(qint16(1000)), secondFirst - 1);
}

void TestAudioOutput::replacedPendingClipNeverStarts()
{
    OpenNullOutput rig;
    const qint64 nowMs = rig.clock.monotonicMs();
    rig.output.play(steadyClip(1000, 2205), nowMs + 100);
    const quint64 second = rig.output.play(steadyClip(2000, 2205), nowMs + 300);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts.size(), 1, kDeadlineMs);
    QCOMPARE(rig.starts.first().clip, second);
    QVERIFY(!leftChannel(rig.output.handed()).contains(qint16(1000)));
}

void TestAudioOutput::volumeScalesTheSamples_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<qint16>("expected");
    QTest::addColumn<double>("reported");
    QTest::newRow("full") << 1.0 << qint16(10000) << 1.0;
    QTest::newRow("half") << 0.5 << qint16(5000) << 0.5;
    QTest::newRow("silent") << 0.0 << qint16(0) << 0.0;
    QTest::newRow("above full is full") << 2.0 << qint16(10000) << 1.0;
    QTest::newRow("below silent is silent") << -1.0 << qint16(0) << 0.0;
}

void TestAudioOutput::volumeScalesTheSamples()
{
    QFETCH(double, volume);
    QFETCH(qint16, expected);
    QFETCH(double, reported);
    OpenNullOutput rig;
    rig.output.setVolume(volume);
    QCOMPARE(rig.output.volume(), reported);
    const qint64 startMs = rig.clock.monotonicMs() + 50;
    rig.output.play(steadyClip(10000, 2205), startMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts.size(), 1, kDeadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.output.handedFrames() > rig.frameOf(rig.starts.first().heardMs) + 4800,
                             kDeadlineMs);
    const QList<qint16> frames = leftChannel(rig.output.handed());
    const qsizetype at = rig.frameOf(rig.starts.first().heardMs);
    QCOMPARE(frames.at(at + 100), expected);
    QCOMPARE(frames.at(at + 4700), expected);
}

void TestAudioOutput::failureMidPlayIsReportedOnceAndPlaysNothing()
{
    OpenNullOutput rig;
    QStringList problems;
    rig.output.setUnavailableHandler([&problems](const QString &problem) { problems.append(problem); });
    rig.output.play(steadyClip(1000, 22050 * 5), rig.clock.monotonicMs() + 20);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts.size(), 1, kDeadlineMs);

    rig.output.breakDown();
    QTRY_COMPARE_WITH_TIMEOUT(rig.output.state(), AudioOutput::State::Unavailable, kDeadlineMs);
    QCOMPARE(problems.size(), 1);
    QVERIFY(!rig.output.problem().isEmpty());
    QCOMPARE(rig.output.problem(), problems.first());

    // The owner carries on as if it were silent.
    rig.output.play(steadyClip(1000, 2205), rig.clock.monotonicMs());
    rig.output.setVolume(0.5);
    rig.output.stop();
    rig.output.open();
    QTest::qWait(0);
    QCOMPARE(problems.size(), 1);
    QCOMPARE(rig.starts.size(), 1);
}

void TestAudioOutput::missingDeviceIsReportedOnceWithoutBlocking()
{
    // Where there is a sound server it opens; where there is none (a build machine) it says so.
    // Either way the requests of a reading go on without a crash and without waiting.
    SystemClock clock;
    DeviceAudioOutput output(clock);
    QStringList problems;
    output.setUnavailableHandler([&problems](const QString &problem) { problems.append(problem); });
    output.play(steadyClip(1000, 2205), clock.monotonicMs() + 50);
    QCOMPARE(output.state(), AudioOutput::State::Opening);
    QTRY_VERIFY_WITH_TIMEOUT(output.state() != AudioOutput::State::Opening, kDeadlineMs);
    output.play(steadyClip(1000, 2205), clock.monotonicMs());
    output.stop();
    if (output.state() == AudioOutput::State::Unavailable) {
        QCOMPARE(problems.size(), 1);
        QVERIFY(!output.problem().isEmpty());
    } else {
        QCOMPARE(output.state(), AudioOutput::State::Open);
        QVERIFY(problems.isEmpty());
    }
}

void TestAudioOutput::environmentChoosesTheNullSink()
{
    SystemClock clock;
    qputenv("VELMO_AUDIO_SINK", "null");
    QVERIFY(dynamic_cast<NullAudioOutput *>(AudioOutput::create(clock).get()));
    qputenv("VELMO_AUDIO_SINK", "");
    QVERIFY(dynamic_cast<DeviceAudioOutput *>(AudioOutput::create(clock).get()));
    qunsetenv("VELMO_AUDIO_SINK");
}

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"
