#include "pulsesinkdriver.h"

#include "platform/clock.h"
#include "speech/scheduledstream.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <pulse/pulseaudio.h>

namespace {

constexpr int kRate = 48000;
const pa_sample_spec kSpec{PA_SAMPLE_S16LE, kRate, 1};

// The loop's lock, held for the scope: libpulse's calls outside its own callbacks need it.
class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

} // namespace

PulseSinkDriver::PulseSinkDriver(const Clock &clock) : m_clock(clock)
{
    m_format.setSampleRate(kRate);
    m_format.setChannelCount(1);
    m_format.setSampleFormat(QAudioFormat::Int16);
}

PulseSinkDriver::~PulseSinkDriver()
{
    if (!m_loop)
        return;
    // Once the loop's thread has ended no callback runs, so nothing reaches the stream being
    // destroyed by whoever owns it.
    pa_threaded_mainloop_stop(m_loop);
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_free(m_loop);
}

bool PulseSinkDriver::waitUntil(const std::function<int()> &state, int readyState, int failedState,
                                int terminatedState)
{
    // On the audio thread, never the game's: a server that does not answer costs this thread
    // at most the timeout, and the game reads on in silence meanwhile.
    const QDeadlineTimer deadline(ConnectTimeoutMs);
    for (;;) {
        const int now = state();
        if (now == readyState)
            return true;
        if (now == failedState || now == terminatedState || deadline.hasExpired())
            return false;
        pa_threaded_mainloop_unlock(m_loop);
        QThread::msleep(2);
        pa_threaded_mainloop_lock(m_loop);
    }
}

bool PulseSinkDriver::open(QString *problem)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        *problem = QStringLiteral("音声の出力を開けません");
        return false;
    }
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Velmo");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Velmo", properties);
    pa_proplist_free(properties);
    if (!m_context) {
        *problem = QStringLiteral("音声の出力を開けません");
        return false;
    }
    pa_context_set_state_callback(m_context, &PulseSinkDriver::contextState, this);
    // Never start a server of our own: where none runs, the game reads in silence.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || pa_threaded_mainloop_start(m_loop) < 0) {
        *problem = QStringLiteral("音声の出力先が見つかりません");
        return false;
    }
    LoopLock lock(m_loop);
    if (!waitUntil([this] { return int(pa_context_get_state(m_context)); }, PA_CONTEXT_READY, PA_CONTEXT_FAILED,
                   PA_CONTEXT_TERMINATED)) {
        *problem = QStringLiteral("音声の出力先が見つかりません");
        return false;
    }
    return true;
}

bool PulseSinkDriver::start(ScheduledStream *stream, QString *problem)
{
    m_source = stream;
    LoopLock lock(m_loop);
    m_stream = pa_stream_new(m_context, "読み上げ", &kSpec, nullptr);
    if (!m_stream) {
        *problem = QStringLiteral("音声の出力を開けません");
        return false;
    }
    pa_stream_set_state_callback(m_stream, &PulseSinkDriver::streamState, this);
    pa_stream_set_write_callback(m_stream, &PulseSinkDriver::streamRequest, this);
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(BufferMs) * 1000, &kSpec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(pa_usec_to_bytes(pa_usec_t(RequestMs) * 1000, &kSpec));
    attributes.fragsize = uint32_t(-1);
    // The server keeps the play-out position and interpolates between its reports, so that a
    // request can read where the device is at the moment it is made.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0
        || !waitUntil([this] { return int(pa_stream_get_state(m_stream)); }, PA_STREAM_READY, PA_STREAM_FAILED,
                      PA_STREAM_TERMINATED)) {
        *problem = QStringLiteral("音声の出力を開けません");
        return false;
    }
    return true;
}

void PulseSinkDriver::contextState(pa_context *context, void *self)
{
    auto *driver = static_cast<PulseSinkDriver *>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (driver->m_stream && (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED))
        driver->broken(QStringLiteral("音声の出力が止まりました"));
}

void PulseSinkDriver::streamState(pa_stream *stream, void *self)
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        static_cast<PulseSinkDriver *>(self)->broken(QStringLiteral("音声の出力が止まりました"));
}

void PulseSinkDriver::streamRequest(pa_stream *, size_t bytes, void *self)
{
    static_cast<PulseSinkDriver *>(self)->write(bytes);
}

void PulseSinkDriver::write(size_t bytes)
{
    if (!m_source || m_broken.load())
        return;
    const qint64 nowMs = m_clock.monotonicMs();
    pa_usec_t playedUs = 0;
    if (pa_stream_get_time(m_stream, &playedUs) == 0) {
        // The stream's sample heard right now lies `playedUs` into it, the sink's latency
        // counted: so its frame 0 was heard that long ago, on our clock.
        m_source->setHeardAnchor(double(nowMs) - double(playedUs) / 1000.0);
        m_timingKnown = true;
    } else if (!m_timingKnown) {
        // Before the server's first report: what is handed now is heard about a buffer later.
        const double handedMs = double(m_source->renderedFrames()) * 1000.0 / kRate;
        m_source->setHeardAnchor(double(nowMs) + BufferMs - handedMs);
    }
    void *buffer = nullptr;
    size_t size = bytes;
    if (pa_stream_begin_write(m_stream, &buffer, &size) < 0 || !buffer)
        return;
    const size_t frameBytes = pa_frame_size(&kSpec);
    const size_t frames = size / frameBytes;
    m_source->render(static_cast<char *>(buffer), qint64(frames), nowMs);
    pa_stream_write(m_stream, buffer, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
}

void PulseSinkDriver::broken(const QString &problem)
{
    if (m_broken.exchange(true))
        return;
    // Called on the server's thread; the driver's owner hears of it on the driver's own.
    QMetaObject::invokeMethod(this, [this, problem] { reportBroken(problem); }, Qt::QueuedConnection);
}
