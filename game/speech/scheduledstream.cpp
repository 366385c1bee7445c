/*
 * Fills the audio device's buffers from clips scheduled in milliseconds. setClip holds one pending
 * clip with its start time. render plays silence until the frame at which that start is heard,
 * then switches to the clip and reports the switch through the heard handler. The anchor is the
 * millisecond at which frame 0 is heard; frameHeardAt and msHeardAt convert between frames and
 * milliseconds. m_lock guards the state that the setters and render share.
 */
#include "scheduledstream.h"

#include "speech/pcmconverter.h"

#include <algorithm>
#include <cmath>

ScheduledStream::ScheduledStream(const QAudioFormat &format, std::shared_ptr<AudioControls> controls)
    : m_format(format), m_controls(std::move(controls))
{
}

void ScheduledStream::setHeardAnchor(double anchorMs)
{
    std::lock_guard lock(m_lock);
    m_anchorMs = anchorMs;
}

qint64 ScheduledStream::renderedFrames() const
{
    std::lock_guard lock(m_lock);
    return m_renderedFrames;
}

// Rounds up to the first frame heard at or after ms. For example, with anchor 1000.5, rate 48000
// and ms 1010, the result is ceil(9.5 × 48) = 456. Only render calls this, while holding m_lock.
qint64 ScheduledStream::frameHeardAt(qint64 ms) const
{
    return qint64(std::ceil((double(ms) - m_anchorMs) * m_format.sampleRate() / 1000.0));
}

double ScheduledStream::msHeardAt(qint64 frame) const
{
    return m_anchorMs + double(frame) * 1000.0 / m_format.sampleRate();
}

void ScheduledStream::setClip(Clip clip)
{
    std::lock_guard lock(m_lock);
    m_next = std::move(clip);
    m_hasNext = true;
}

void ScheduledStream::setHeardHandler(std::function<void(const AudioOutput::ClipHeard &)> handler)
{
    std::lock_guard lock(m_lock);
    m_onHeard = std::move(handler);
}

void ScheduledStream::report(qint64 fromSample, qint64 nowMs)
{
    // Remembering the anchor last reported lets render report again only after the anchor has
    // moved by MoveReportMs.
    m_reportedAnchorMs = m_anchorMs;
    if (!m_onHeard)
        return;
    const int rate = m_format.sampleRate();
    // fromSample is converted to milliseconds within the clip. The heard time is when the clip's
    // first sample is heard.
    m_onHeard({m_current.id, m_current.startMs, fromSample * 1000 / rate,
               qint64(std::llround(msHeardAt(m_currentFrame))), nowMs});
}

void ScheduledStream::render(char *data, qint64 frames, qint64 nowMs)
{
    const int frameBytes = m_format.bytesPerFrame();
    const int rate = m_format.sampleRate();
    if (frameBytes <= 0 || rate <= 0 || frames <= 0)
        return;
    std::lock_guard lock(m_lock);

    // A stop count that differs from a clip's own drops both the playing clip and the pending one.
    const quint64 stops = m_controls->stops.load(std::memory_order_acquire);
    if (m_hasCurrent && m_current.stops != stops)
        m_hasCurrent = false;
    if (m_hasNext && m_next.stops != stops)
        m_hasNext = false;

    // The device's position moved under the clip playing: what is still to be heard of it
    // (from the sample heard now, handed over or not) is heard at the new moments.
    if (m_hasCurrent && std::abs(m_anchorMs - m_reportedAnchorMs) >= MoveReportMs) {
        // The clip's sample heard now, clamped to the clip so that an anchor jump cannot point
        // outside it.
        const qint64 heardNow = frameHeardAt(nowMs) - m_currentFrame;
        report(std::clamp<qint64>(heardNow, 0, m_current.samples.size()), nowMs);
    }

    const float volume = m_controls->volume.load(std::memory_order_relaxed);
    qint64 done = 0;
    while (done < frames) {
        const qint64 frame = m_renderedFrames + done;
        qint64 span = frames - done; // until the next clip takes over, within this render
        if (m_hasNext) {
            // The span runs until the pending clip's first frame. A start already past gives span
            // 0, so the switch happens at once.
            span = std::min(span, std::max(frame, frameHeardAt(m_next.startMs)) - frame);
            if (span == 0) {
                m_current = std::move(m_next);
                m_hasNext = false;
                m_hasCurrent = true;
                m_position = 0;
                m_currentFrame = frame;
                report(0, nowMs);
                continue;
            }
        }
        char *out = data + done * frameBytes;
        if (!m_hasCurrent) {
            PcmConverter::writeFrames(nullptr, span, m_format, 0, out);
            done += span;
            continue;
        }
        // A clip that ends within the span plays less than the span; the loop then fills the rest
        // with silence.
        const qint64 take = std::min<qint64>(span, m_current.samples.size() - m_position);
        PcmConverter::writeFrames(m_current.samples.constData() + m_position, take, m_format, volume, out);
        m_position += take;
        done += take;
        if (m_position >= m_current.samples.size())
            m_hasCurrent = false;
    }
    // Silence counts too, so the frame count keeps pace with the device.
    m_renderedFrames += frames;
}
