// Records what a PulseAudio sink plays, from its monitor, as 48 kHz mono 16-bit, and places
// every recorded frame on CLOCK_MONOTONIC: the moment it was heard, as the sink's own clock
// says. Every 10 ms the server's timing gives one reading (the stream's last frame is heard at
// now − the record latency; a monitor's latency is negative, since the sink hands frames to its
// monitor before it plays them), and one straight line fitted through all readings places every
// frame, so the jitter of a single reading does not matter.
//
// --click-test plays short clicks into the same sink through a playback stream of its own,
// each at a moment known from that stream's clock (heard = now + (its stream time −
// pa_stream_get_time())), records them, and prints how far the recorded onsets lie from those
// moments: the recorder's own error, measured without the game.

#include "clockfit.h"
#include "heardtiming.h"
#include "wavfile.h"

#include <pulse/pulseaudio.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>
#include <signal.h>

namespace {

constexpr int Rate = 48000;
constexpr double NominalNsPerFrame = 1e9 / Rate;
constexpr qint64 NsPerMs = 1'000'000;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void usage(FILE *to)
{
    std::fputs("usage: heard_capture [--server ADDRESS] [--sink NAME] --out FILE.wav --timing FILE.txt\n"
               "                     [--seconds N] [--fragment-ms N]\n"
               "       heard_capture --click-test [--sink NAME] [--seconds N] [--out FILE.wav --timing FILE.txt]\n"
               "Records the monitor of the sink NAME (velmo_null by default) of the sound server in\n"
               "PULSE_SERVER (or ADDRESS) until SIGINT or SIGTERM, or for N seconds, as 48 kHz mono\n"
               "16-bit, with the CLOCK_MONOTONIC moment each frame was heard in the timing file.\n",
               to);
}

struct Options
{
    std::string server;
    std::string sink = "velmo_null";
    std::string out;
    std::string timing;
    double seconds = 0; // 0: until a signal
    int fragmentMs = 5;
    bool clickTest = false;
};

std::optional<Options> parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "heard_capture: %s needs a value\n", arg.c_str());
                return nullptr;
            }
            return argv[++i];
        };
        auto number = [&](double low, double high, double &into) {
            const char *text = value();
            if (!text)
                return false;
            char *end = nullptr;
            errno = 0;
            const double parsed = std::strtod(text, &end);
            if (errno || end == text || *end || !(parsed >= low && parsed <= high)) {
                std::fprintf(stderr, "heard_capture: %s takes a number from %g to %g, not '%s'\n", arg.c_str(), low,
                             high, text);
                return false;
            }
            into = parsed;
            return true;
        };
        const char *text = nullptr;
        double parsed = 0;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (arg == "--server" || arg == "--sink" || arg == "--out" || arg == "--timing") {
            if (!(text = value()))
                return std::nullopt;
            if (!*text) {
                std::fprintf(stderr, "heard_capture: %s is empty\n", arg.c_str());
                return std::nullopt;
            }
            (arg == "--server" ? options.server : arg == "--sink" ? options.sink : arg == "--out" ? options.out
                                                                                                  : options.timing) = text;
        } else if (arg == "--seconds") {
            if (!number(0.001, 24 * 3600, options.seconds))
                return std::nullopt;
        } else if (arg == "--fragment-ms") {
            if (!number(1, 1000, parsed))
                return std::nullopt;
            options.fragmentMs = int(parsed);
        } else if (arg == "--click-test") {
            options.clickTest = true;
        } else {
            std::fprintf(stderr, "heard_capture: unknown argument '%s'\n", arg.c_str());
            usage(stderr);
            return std::nullopt;
        }
    }
    if (!options.clickTest && (options.out.empty() || options.timing.empty())) {
        std::fputs("heard_capture: --out and --timing are needed\n", stderr);
        usage(stderr);
        return std::nullopt;
    }
    if (options.out.empty() != options.timing.empty()) {
        std::fputs("heard_capture: --out and --timing go together\n", stderr);
        return std::nullopt;
    }
    if (options.clickTest && options.seconds == 0)
        options.seconds = 10;
    return options;
}

// A click: a 3 kHz ping at full height on its first sample, gone within 2 ms. Its onset is that
// first sample, so a recording finds it to the frame with a plain threshold.
constexpr int ClickFrames = 96;
qint16 clickSample(int n)
{
    return qint16(std::lround(20000 * std::cos(2 * M_PI * 3000 * n / Rate) * std::exp(-n / 24.0)));
}
constexpr int OnsetLevel = 1000;

// Everything the server's thread touches; the main thread reads it only with the main loop
// locked or after the loop has stopped.
struct Capture
{
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *record = nullptr;
    pa_stream *playback = nullptr;

    std::unique_ptr<WavFile> file;
    bool keepSamples = false;
    std::vector<qint16> samples;
    qint64 frames = 0;
    ClockFit fit;
    std::vector<qint64> latenciesNs;
    bool timingAsked = false;
    qint64 timingAskedNs = 0;
    int overflows = 0;
    bool writeFailed = false;

    // The server's thread reports what went wrong here, the reason before the flag; the main
    // thread polls the flag.
    std::atomic<bool> failed{false};
    std::string failure;

    // The click test's playback.
    qint64 playFrame = 0;
    struct Click
    {
        qint64 frame = 0;
        qint64 heardNs = 0; // 0 until the stream's clock could say
    };
    std::vector<Click> clicks;
    qint64 playTimingAskedNs = 0;
    int underflows = 0;

    void fail(const std::string &why)
    {
        if (failed)
            return;
        failure = why;
        failed = true;
    }
    std::string contextError() const { return pa_strerror(pa_context_errno(context)); }
};

void onContextState(pa_context *, void *userdata)
{
    pa_threaded_mainloop_signal(static_cast<Capture *>(userdata)->loop, 0);
}

void onStreamState(pa_stream *stream, void *userdata)
{
    auto *capture = static_cast<Capture *>(userdata);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
        capture->fail(std::string(stream == capture->record ? "the recording" : "the click playback")
                      + " stream failed: " + capture->contextError());
    pa_threaded_mainloop_signal(capture->loop, 0);
}

void onRead(pa_stream *stream, size_t, void *userdata)
{
    auto *capture = static_cast<Capture *>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            capture->fail("reading the recording failed: " + capture->contextError());
            return;
        }
        if (bytes == 0)
            return;
        const size_t count = bytes / 2;
        // A hole is frames the server lost: they are recorded as silence, so every later
        // frame keeps its place on the line.
        std::vector<qint16> silence;
        const qint16 *samples = static_cast<const qint16 *>(data);
        if (!data) {
            silence.assign(count, 0);
            samples = silence.data();
        }
        if (capture->file && !capture->file->append(samples, qsizetype(count)))
            capture->writeFailed = true;
        if (capture->keepSamples)
            capture->samples.insert(capture->samples.end(), samples, samples + count);
        capture->frames += qint64(count);
        pa_stream_drop(stream);
    }
    // A fresh reading of the server's timing every 10 ms, on top of the library's own (which
    // come further and further apart, up to 1.5 s).
    const qint64 now = monotonicNs();
    if (!capture->timingAsked && now - capture->timingAskedNs >= 10 * NsPerMs) {
        if (pa_operation *o = pa_stream_update_timing_info(stream, nullptr, nullptr)) {
            pa_operation_unref(o);
            capture->timingAsked = true;
            capture->timingAskedNs = now;
        }
    }
}

// One reading per timing reply, straight from the server's figures: the library's
// interpolated clock slews for a second or more after the sink's latency changes (as it does
// when a stream starts), and readings taken from it would lie on a ramp, not a line. When the
// reply arrives, the last frame the server wrote into the stream (`write_index`) is heard at
// now − latency, where latency is the transport from the server to here plus the data still
// on its way, less what the sink has rendered ahead of what it plays: negative for a monitor,
// whose frames come before they are heard.
void onTimingUpdate(pa_stream *stream, void *userdata)
{
    auto *capture = static_cast<Capture *>(userdata);
    capture->timingAsked = false;
    const pa_timing_info *info = pa_stream_get_timing_info(stream);
    if (!info || info->write_index_corrupt || info->write_index < 0)
        return;
    const qint64 now = monotonicNs();
    const qint64 latencyNs =
        (qint64(info->transport_usec) + qint64(info->source_usec) - qint64(info->sink_usec)) * 1000;
    const qint64 frame = info->write_index / 2;
    capture->fit.add(frame, now - latencyNs);
    capture->latenciesNs.push_back(latencyNs);
}

void onOverflow(pa_stream *, void *userdata)
{
    ++static_cast<Capture *>(userdata)->overflows;
}

void onUnderflow(pa_stream *, void *userdata)
{
    ++static_cast<Capture *>(userdata)->underflows;
}

// Clicks every 300 ms and a little, from half a second in, so their moments fall anywhere in
// the sink's blocks.
qint64 clickFrameAfter(size_t index)
{
    return Rate / 2 + qint64(index) * (Rate * 3 / 10) + qint64((index * 37) % 50) * Rate / 1000;
}

void onWritable(pa_stream *stream, size_t bytes, void *userdata)
{
    auto *capture = static_cast<Capture *>(userdata);
    const size_t count = bytes / 2;
    std::vector<qint16> chunk(count, 0);
    const qint64 first = capture->playFrame;
    for (size_t index = capture->clicks.size();; ++index) {
        const qint64 at = clickFrameAfter(index);
        if (at >= first + qint64(count))
            break;
        capture->clicks.push_back({at, 0});
    }
    for (const auto &click : capture->clicks) {
        for (qint64 n = std::max<qint64>(0, first - click.frame); n < ClickFrames; ++n) {
            const qint64 at = click.frame + n - first;
            if (at >= qint64(count))
                break;
            chunk[size_t(at)] = clickSample(int(n));
        }
    }
    if (pa_stream_write(stream, chunk.data(), count * 2, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        capture->fail("playing the clicks failed: " + capture->contextError());
        return;
    }
    capture->playFrame += qint64(count);
    // The stream's clock is interpolated between the server's timing replies; fresh ones every
    // 10 ms keep it as close as it gets, so what is measured is the recorder, not the gaps
    // between replies.
    const qint64 asked = monotonicNs();
    if (asked - capture->playTimingAskedNs >= 10 * NsPerMs) {
        capture->playTimingAskedNs = asked;
        if (pa_operation *o = pa_stream_update_timing_info(stream, nullptr, nullptr))
            pa_operation_unref(o);
    }
    // Each click's moment, as a program playing it would work it out once it is written.
    pa_usec_t streamTime = 0;
    if (pa_stream_get_time(stream, &streamTime) < 0)
        return;
    const qint64 now = monotonicNs();
    for (auto &click : capture->clicks) {
        if (click.heardNs == 0 && click.frame < capture->playFrame)
            click.heardNs = now + qint64(std::llround(click.frame * NominalNsPerFrame)) - qint64(streamTime) * 1000;
    }
}

struct SourceLookup
{
    Capture *capture = nullptr;
    bool done = false;
    bool found = false;
};

void onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *lookup = static_cast<SourceLookup *>(userdata);
    if (info)
        lookup->found = true;
    if (eol != 0) {
        lookup->done = true;
        pa_threaded_mainloop_signal(lookup->capture->loop, 0);
    }
}

// The main thread waits here, with the loop unlocked, for `ready` or a deadline. SIGINT and
// SIGTERM are blocked in every thread and taken here synchronously by sigtimedwait: no handler
// runs in the middle of anything, so stopping is safe whatever the server's thread was doing.
enum class Wait { Ready, Signalled, TimedOut, Failed };

template<typename Ready>
Wait waitFor(Capture &capture, const sigset_t &stopSignals, qint64 deadlineNs, Ready ready)
{
    for (;;) {
        pa_threaded_mainloop_lock(capture.loop);
        const bool isReady = ready();
        pa_threaded_mainloop_unlock(capture.loop);
        if (isReady)
            return Wait::Ready;
        if (capture.failed)
            return Wait::Failed;
        const qint64 left = deadlineNs - monotonicNs();
        if (deadlineNs > 0 && left <= 0)
            return Wait::TimedOut;
        const qint64 slice = deadlineNs > 0 ? std::min<qint64>(left, 50 * NsPerMs) : 50 * NsPerMs;
        const timespec timeout{time_t(slice / 1'000'000'000), long(slice % 1'000'000'000)};
        const int signal = sigtimedwait(&stopSignals, nullptr, &timeout);
        if (signal == SIGINT || signal == SIGTERM)
            return Wait::Signalled;
    }
}

bool contextGone(pa_context_state_t state)
{
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The recorded clicks against their moments; prints the figures and says whether enough
// were heard to trust them.
bool reportClicks(const Capture &capture, const ClockFit::Line &line)
{
    std::vector<qint64> onsets;
    qint64 quietSince = 0;
    for (qint64 i = 0; i < qint64(capture.samples.size()); ++i) {
        if (std::abs(int(capture.samples[size_t(i)])) >= OnsetLevel) {
            if (i - quietSince >= Rate / 100)
                onsets.push_back(i);
            quietSince = i + 1;
        }
    }
    std::vector<double> offsetsMs;
    int played = 0;
    for (const auto &click : capture.clicks) {
        if (click.heardNs == 0)
            continue;
        ++played;
        double best = 1e9;
        for (const qint64 onset : onsets) {
            const double offset = double(line.nsOfFrame(double(onset)) - click.heardNs) / NsPerMs;
            if (std::abs(offset) < std::abs(best))
                best = offset;
        }
        // A click not recorded (after the recording stopped) has nothing near it.
        if (std::abs(best) < 100)
            offsetsMs.push_back(best);
    }
    std::printf("clicks_played %d\nclicks_heard %zu\n", played, offsetsMs.size());
    if (offsetsMs.size() < 3) {
        std::fputs("heard_capture: too few clicks were heard to say anything\n", stderr);
        return false;
    }
    std::vector<double> sorted = offsetsMs, absolute;
    std::sort(sorted.begin(), sorted.end());
    for (const double offset : offsetsMs)
        absolute.push_back(std::abs(offset));
    std::sort(absolute.begin(), absolute.end());
    double sum = 0;
    for (const double offset : offsetsMs)
        sum += offset;
    std::printf("offset_ms_median %.3f\noffset_ms_mean %.3f\noffset_ms_min %.3f\noffset_ms_max %.3f\n"
                "offset_ms_p95_abs %.3f\nplayback_underflows %d\n",
                median(offsetsMs), sum / double(offsetsMs.size()), sorted.front(), sorted.back(),
                absolute[std::min(absolute.size() - 1, size_t(std::ceil(0.95 * double(absolute.size()))) - 1)],
                capture.underflows);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options)
        return 2;

    // Blocked before the server's thread starts, so that thread inherits the mask and SIGINT
    // and SIGTERM come only to sigtimedwait on this one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Capture capture;
    capture.keepSamples = options->clickTest;
    if (!options->out.empty()) {
        capture.file = std::make_unique<WavFile>(QString::fromStdString(options->out));
        QString error;
        if (!capture.file->open(Rate, &error)) {
            std::fprintf(stderr, "heard_capture: %s\n", qPrintable(error));
            return 1;
        }
    }

    capture.loop = pa_threaded_mainloop_new();
    capture.context = pa_context_new(pa_threaded_mainloop_get_api(capture.loop), "heard_capture");
    if (!capture.loop || !capture.context) {
        std::fputs("heard_capture: libpulse could not set up\n", stderr);
        return 1;
    }
    pa_context_set_state_callback(capture.context, onContextState, &capture);
    pa_threaded_mainloop_lock(capture.loop);
    const char *server = options->server.empty() ? nullptr : options->server.c_str();
    const bool connecting = pa_context_connect(capture.context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0;
    pa_threaded_mainloop_start(capture.loop);
    pa_threaded_mainloop_unlock(capture.loop);

    const std::string serverName = server ? server : (std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "the default");
    int status = 0;
    bool stopped = false;
    auto stopWithError = [&](const std::string &why) {
        std::fprintf(stderr, "heard_capture: %s\n", why.c_str());
        status = 1;
    };

    Wait wait = Wait::Failed;
    if (connecting) {
        wait = waitFor(capture, stopSignals, monotonicNs() + 10'000 * NsPerMs, [&] {
            const pa_context_state_t state = pa_context_get_state(capture.context);
            return state == PA_CONTEXT_READY || contextGone(state);
        });
    }
    pa_threaded_mainloop_lock(capture.loop);
    const bool connected = pa_context_get_state(capture.context) == PA_CONTEXT_READY;
    const std::string connectError = capture.contextError();
    pa_threaded_mainloop_unlock(capture.loop);
    if (wait == Wait::Signalled) {
        stopped = true;
    } else if (!connected) {
        stopWithError("no sound server at " + serverName + ": "
                      + (wait == Wait::TimedOut ? std::string("it did not answer within 10 s") : connectError));
    }

    // The sink, by its monitor: a missing one is said plainly, not as a stream that failed.
    const std::string monitor = options->sink + ".monitor";
    SourceLookup lookup{&capture};
    if (!status && !stopped) {
        pa_threaded_mainloop_lock(capture.loop);
        if (pa_operation *o = pa_context_get_source_info_by_name(capture.context, monitor.c_str(), onSourceInfo, &lookup))
            pa_operation_unref(o);
        else
            lookup.done = true;
        pa_threaded_mainloop_unlock(capture.loop);
        wait = waitFor(capture, stopSignals, monotonicNs() + 10'000 * NsPerMs,
                       [&] { return lookup.done || contextGone(pa_context_get_state(capture.context)); });
        if (wait == Wait::Signalled)
            stopped = true;
        else if (!lookup.found)
            stopWithError("the sound server at " + serverName + " has no sink '" + options->sink + "' to record");
    }

    const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 1};
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (!status && !stopped) {
        pa_threaded_mainloop_lock(capture.loop);
        capture.record = pa_stream_new(capture.context, "heard_capture", &spec, nullptr);
        if (capture.record) {
            pa_stream_set_state_callback(capture.record, onStreamState, &capture);
            pa_stream_set_read_callback(capture.record, onRead, &capture);
            pa_stream_set_overflow_callback(capture.record, onOverflow, &capture);
            pa_stream_set_latency_update_callback(capture.record, onTimingUpdate, &capture);
            pa_buffer_attr attr{};
            attr.maxlength = uint32_t(-1);
            attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(options->fragmentMs) * 1000, &spec));
            attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
            if (pa_stream_connect_record(capture.record, monitor.c_str(), &attr, flags) < 0)
                capture.fail("the recording could not start: " + capture.contextError());
        } else {
            capture.fail("the recording could not start: " + capture.contextError());
        }
        pa_threaded_mainloop_unlock(capture.loop);
        wait = waitFor(capture, stopSignals, monotonicNs() + 10'000 * NsPerMs,
                       [&] { return capture.record && pa_stream_get_state(capture.record) == PA_STREAM_READY; });
        if (wait == Wait::Signalled)
            stopped = true;
        else if (wait != Wait::Ready)
            stopWithError(capture.failed ? capture.failure : "the recording did not start within 10 s");
    }

    if (!status && !stopped && options->clickTest) {
        pa_threaded_mainloop_lock(capture.loop);
        capture.playback = pa_stream_new(capture.context, "heard_capture clicks", &spec, nullptr);
        if (capture.playback) {
            pa_stream_set_state_callback(capture.playback, onStreamState, &capture);
            pa_stream_set_write_callback(capture.playback, onWritable, &capture);
            pa_stream_set_underflow_callback(capture.playback, onUnderflow, &capture);
            // Written 20 ms ahead, as a program that cares when it is heard keeps it.
            pa_buffer_attr attr{};
            attr.maxlength = uint32_t(-1);
            attr.tlength = uint32_t(pa_usec_to_bytes(20'000, &spec));
            attr.prebuf = attr.minreq = attr.fragsize = uint32_t(-1);
            if (pa_stream_connect_playback(capture.playback, options->sink.c_str(), &attr, flags, nullptr, nullptr) < 0)
                capture.fail("the clicks could not start: " + capture.contextError());
        } else {
            capture.fail("the clicks could not start: " + capture.contextError());
        }
        pa_threaded_mainloop_unlock(capture.loop);
    }

    // Recording, until told to stop, out of time, or the server goes.
    if (!status && !stopped) {
        const qint64 deadline = options->seconds > 0 ? monotonicNs() + qint64(options->seconds * 1e9) : 0;
        wait = waitFor(capture, stopSignals, deadline, [&] { return contextGone(pa_context_get_state(capture.context)); });
        if (wait == Wait::Failed || wait == Wait::Ready) {
            pa_threaded_mainloop_lock(capture.loop);
            const std::string why = capture.failed ? capture.failure : "the sound server went away: " + capture.contextError();
            pa_threaded_mainloop_unlock(capture.loop);
            stopWithError(why + " (what was recorded is kept)");
        }
    }

    // Whatever happened, what was recorded is written.
    pa_threaded_mainloop_lock(capture.loop);
    for (pa_stream *stream : {capture.playback, capture.record}) {
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
    }
    pa_context_disconnect(capture.context);
    pa_threaded_mainloop_unlock(capture.loop);
    pa_threaded_mainloop_stop(capture.loop);
    pa_context_unref(capture.context);
    pa_threaded_mainloop_free(capture.loop);

    const ClockFit::Line line = capture.fit.fit(NominalNsPerFrame);
    HeardTiming timing;
    timing.rate = Rate;
    timing.frames = capture.frames;
    timing.t0Ns = line.t0Ns;
    timing.nsPerFrame = line.valid ? line.nsPerFrame : NominalNsPerFrame;
    timing.ppm = (timing.nsPerFrame / NominalNsPerFrame - 1) * 1e6;
    std::vector<double> latencies(capture.latenciesNs.begin(), capture.latenciesNs.end());
    timing.latencyMs = median(latencies) / NsPerMs;
    timing.residualRmsUs = line.residualRmsNs / 1000;
    timing.residualMaxUs = line.residualMaxNs / 1000;
    timing.readings = capture.fit.size();
    timing.readingsDropped = line.dropped;
    timing.overflows = capture.overflows;

    if (capture.file) {
        QString error;
        if (!capture.file->finish(&error) || capture.writeFailed)
            stopWithError(error.isEmpty() ? "the recording could not be written in full" : error.toStdString());
        if (!line.valid) {
            // A run that never got to record leaves no empty files behind.
            QFile::remove(QString::fromStdString(options->out));
            if (!status)
                stopWithError("nothing was recorded, so no frame has a moment");
        } else if (!timing.write(QString::fromStdString(options->timing), &error)) {
            stopWithError(error.toStdString());
        }
    }
    if (capture.frames > 0) {
        std::fprintf(stderr,
                     "heard_capture: %lld frames (%.2f s); t0_ns %lld; %.1f ppm; latency %.3f ms; readings %d (%d "
                     "dropped), residual rms %.1f us, max %.1f us; %d overflows\n",
                     static_cast<long long>(capture.frames), double(capture.frames) / Rate,
                     static_cast<long long>(timing.t0Ns), timing.ppm, timing.latencyMs, timing.readings,
                     timing.readingsDropped, timing.residualRmsUs, timing.residualMaxUs, timing.overflows);
    }
    if (options->clickTest && !status) {
        std::printf("latency_ms %.3f\nppm %.2f\nresidual_rms_us %.1f\nresidual_max_us %.1f\n", timing.latencyMs,
                    timing.ppm, timing.residualRmsUs, timing.residualMaxUs);
        if (!reportClicks(capture, line))
            status = 1;
    }
    return status;
}
