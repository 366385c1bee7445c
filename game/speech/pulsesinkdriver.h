#pragma once

#include "speech/audiosinkdriver.h"

#include <atomic>
#include <functional>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
class Clock;

// The system's sound server (PulseAudio, or PipeWire's PulseAudio service), on a stream of its
// own. The server asks for sound on its own thread, well ahead of the play-out: a buffer of
// BufferMs keeps a busy machine from running the device dry, and the precision comes from the
// server's report of the play-out position (the sample heard now, the sink's latency counted),
// which places every frame handed over on the clock, afresh at every request, so the device's
// clock drifting against ours never adds up.
class PulseSinkDriver final : public AudioSinkDriver
{
public:
    // What the server is asked to keep buffered, from hand-over to being heard.
    static constexpr int BufferMs = 150;
    // How often the server asks for more, at most.
    static constexpr int RequestMs = 20;
    // How long opening may take before the output is given up as unavailable.
    static constexpr int ConnectTimeoutMs = 3000;

    explicit PulseSinkDriver(const Clock &clock);
    ~PulseSinkDriver() override;

    bool open(QString *problem) override;
    QAudioFormat format() const override { return m_format; }
    bool start(ScheduledStream *stream, QString *problem) override;

private:
    static void contextState(pa_context *context, void *self);
    static void streamState(pa_stream *stream, void *self);
    static void streamRequest(pa_stream *stream, size_t bytes, void *self);
    void write(size_t bytes);
    // Waits, on the audio thread, for the context or stream to leave its connecting states.
    bool waitUntil(const std::function<int()> &state, int readyState, int failedState, int terminatedState);
    void broken(const QString &problem);

    const Clock &m_clock;
    QAudioFormat m_format;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    ScheduledStream *m_source = nullptr;
    std::atomic<bool> m_broken{false};
    bool m_timingKnown = false; // the server has told the play-out position once
};
