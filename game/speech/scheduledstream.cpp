#include "scheduledstream.h"

#include "platform/clock.h"
#include "speech/pcmconverter.h"

#include <algorithm>
#include <limits>

namespace {
// A device that pulled this far behind the timeline stalled (an underrun, a suspended sink);
// the timeline moves on with it, or every later clip would start early by the stall.
constexpr qint64 kStreamStallMs = 100;
}

ScheduledStream::ScheduledStream(const Clock &clock, const QAudioFormat &format,
                                 std::shared_ptr<AudioControls> controls)
    : m_clock(clock), m_format(format), m_controls(std::move(controls))
{
}

void ScheduledStream::begin(qint64 nowMs)
{
    m_begun = true;
    m_anchorMs = nowMs;
    m_handedFrames = 0;
}

qint64 ScheduledStream::frameAt(qint64 ms) const
{
    return (ms - m_anchorMs) * m_format.sampleRate() / 1000;
}

qint64 ScheduledStream::msAt(qint64 frame) const
{
    return m_anchorMs + frame * 1000 / m_format.sampleRate();
}

qint64 ScheduledStream::framesDueBy(qint64 nowMs) const
{
    return m_begun ? std::max<qint64>(0, frameAt(nowMs) - m_handedFrames) : 0;
}

void ScheduledStream::setClip(Clip clip)
{
    m_next = std::move(clip);
    m_hasNext = true;
}

void ScheduledStream::setStartHandler(std::function<void(const AudioOutput::ClipStart &)> handler)
{
    m_onStart = std::move(handler);
}

qint64 ScheduledStream::bytesAvailable() const
{
    // An endless stream: silence is always there to hand.
    return std::numeric_limits<int>::max() + QIODevice::bytesAvailable();
}

qint64 ScheduledStream::readData(char *data, qint64 maxSize)
{
    const int frameBytes = m_format.bytesPerFrame();
    if (frameBytes <= 0 || m_format.sampleRate() <= 0)
        return -1;
    const qint64 frames = maxSize / frameBytes;
    const qint64 nowMs = m_clock.monotonicMs();
    if (!m_begun)
        begin(nowMs);

    const quint64 stops = m_controls->stops.load(std::memory_order_acquire);
    if (m_hasCurrent && m_current.stops != stops)
        m_hasCurrent = false;
    if (m_hasNext && m_next.stops != stops)
        m_hasNext = false;

    const float volume = m_controls->volume.load(std::memory_order_relaxed);
    qint64 done = 0;
    while (done < frames) {
        const qint64 frame = m_handedFrames + done;
        qint64 span = frames - done; // until the next clip takes over, within this pull
        if (m_hasNext) {
            span = std::min(span, std::max(frame, frameAt(m_next.startMs)) - frame);
            if (span == 0) {
                m_current = std::move(m_next);
                m_hasNext = false;
                m_hasCurrent = true;
                m_position = 0;
                if (m_onStart)
                    m_onStart({m_current.id, m_current.startMs, msAt(frame), nowMs});
                continue;
            }
        }
        char *out = data + done * frameBytes;
        if (!m_hasCurrent) {
            PcmConverter::writeFrames(nullptr, span, m_format, 0, out);
            done += span;
            continue;
        }
        const qint64 take = std::min<qint64>(span, m_current.samples.size() - m_position);
        PcmConverter::writeFrames(m_current.samples.constData() + m_position, take, m_format, volume, out);
        m_position += take;
        done += take;
        if (m_position >= m_current.samples.size())
            m_hasCurrent = false;
    }
    m_handedFrames += frames;

    if (frameAt(nowMs) - m_handedFrames > qint64(m_format.sampleRate()) * kStreamStallMs / 1000)
        m_anchorMs = nowMs - m_handedFrames * 1000 / m_format.sampleRate();
    return frames * frameBytes;
}
