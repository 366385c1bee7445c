#include "platform/clock.h"
#include "speech/audiooutput.h"
#include "speech/deviceaudiooutput.h"
#include "speech/nullaudiooutput.h"
#include "speech/pcmconverter.h"
#include "speech/scheduledstream.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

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

// `seconds` of a sine of `hz` at `rate`, at a level a voice peaks at.
QList<qint16> sine(double hz, int rate, double seconds, double amplitude = 16000)
{
    QList<qint16> out(qsizetype(rate * seconds));
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = qint16(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
    return out;
}

// Power of `length` samples from `from`, in the DFT bins whose frequency lies in [lowHz, highHz),
// each bin by Goertzel. A 4-term Blackman-Harris window keeps a tone's own leakage (its side
// lobes are 92 dB down) out of bins far from it, so what is found there was put there.
double bandPower(const QList<qint16> &samples, qsizetype from, qsizetype length, int rate, double lowHz,
                 double highHz)
{
    std::vector<double> windowed(static_cast<size_t>(length));
    for (qsizetype i = 0; i < length; ++i) {
        const double phase = 2 * M_PI * double(i) / double(length - 1);
        const double w = 0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2 * phase)
                         - 0.01168 * std::cos(3 * phase);
        windowed[size_t(i)] = w * samples.at(from + i);
    }
    double power = 0;
    for (qsizetype bin = qsizetype(std::ceil(lowHz * length / rate)); bin < length / 2; ++bin) {
        if (double(bin) * rate / length >= highHz)
            break;
        const double coefficient = 2 * std::cos(2 * M_PI * double(bin) / double(length));
        double previous = 0, beforePrevious = 0;
        for (const double x : windowed) {
            const double next = x + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = next;
        }
        power += previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    }
    return power;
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
    void resamplingLeavesNoAudibleImages_data();
    void resamplingLeavesNoAudibleImages();
    void resamplingKeepsEveryMomentInPlace_data();
    void resamplingKeepsEveryMomentInPlace();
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

void TestAudioOutput::resamplingLeavesNoAudibleImages_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<double>("toneHz");
    // What lies above the voice's own band after the output's rate is only the resampler's
    // images of the tone: none of it may be near hearing beside the tone itself.
    QTest::newRow("voice's middle tone") << 22050 << 3000.0;
    QTest::newRow("voice's high tone") << 22050 << 8000.0;
    QTest::newRow("a recording's tone") << 16000 << 3000.0;
}

void TestAudioOutput::resamplingLeavesNoAudibleImages()
{
    QFETCH(int, from);
    QFETCH(double, toneHz);
    const QList<qint16> out = PcmConverter::resample(sine(toneHz, from, 1.0), from, 48000);
    // A stretch from the middle, clear of the clip's start and end.
    const qsizetype length = 8192, at = (out.size() - length) / 2;
    const double tone = bandPower(out, at, length, 48000, toneHz - 100, toneHz + 100);
    const double images = bandPower(out, at, length, 48000, from / 2.0 + 75, 24000);
    const double decibels = 10 * std::log10(images / tone);
    QVERIFY2(decibels <= -60, qPrintable(QStringLiteral("images %1 dB under the tone").arg(-decibels, 0, 'f', 1)));
}

void TestAudioOutput::resamplingKeepsEveryMomentInPlace_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("voice to device") << 22050 << 48000;
    QTest::newRow("recording to device") << 44100 << 48000;
    QTest::newRow("down") << 48000 << 22050;
}

void TestAudioOutput::resamplingKeepsEveryMomentInPlace()
{
    // A character's time measured on the clip holds on the output only if the filter's delay is
    // taken out: a burst half a second in stays half a second in, at its level.
    QFETCH(int, from);
    QFETCH(int, to);
    QList<qint16> in(from, 0);
    const QList<qint16> burst = sine(1000, from, 0.05);
    std::copy(burst.begin(), burst.end(), in.begin() + from / 2);
    const QList<qint16> out = PcmConverter::resample(in, from, to);
    QCOMPARE(out.size(), qsizetype(to));

    // The burst's envelope rises through half its height where it starts.
    qsizetype rise = -1;
    for (qsizetype i = 0; i < out.size() && rise < 0; ++i) {
        if (std::abs(out.at(i)) >= 8000)
            rise = i;
    }
    // A 1 kHz sine starting at its zero reaches half height 1/12 of its period in.
    const double expected = to / 2.0 + to / 12000.0;
    QVERIFY2(std::abs(double(rise) - expected) <= 1.5,
             qPrintable(QStringLiteral("half height at %1, expected %2").arg(rise).arg(expected)));
    const auto loudest = std::max_element(out.begin(), out.end(), [](qint16 a, qint16 b) {
        return std::abs(a) < std::abs(b);
    });
    QVERIFY2(std::abs(std::abs(*loudest) - 16000) <= 400, qPrintable(QString::number(*loudest)));
    // Before the burst the output is still exactly silent: nothing rings ahead of a sound by
    // more than the filter's short reach.
    QVERIFY(std::all_of(out.begin(), out.begin() + to / 2 - to / 100, [](qint16 v) { return v == 0; }));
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
    // Band-limited, the clip's edges ring; its body is its level.
    QCOMPARE(frames.at(first + 24000), qint16(1000));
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
    // At the output's rate, so each clip's level is exact from its first sample to its last.
    rig.output.play(steadyClip(1000, 48000 * 5, 48000), rig.clock.monotonicMs() + 50);
    QTRY_COMPARE_WITH_TIMEOUT(rig.starts.size(), 1, kDeadlineMs);
    const qint64 secondMs = rig.clock.monotonicMs() + 200;
    const quint64 second = rig.output.play(steadyClip(2000, 4800, 48000), secondMs);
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
    rig.output.play(steadyClip(10000, 4800, 48000), startMs);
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
