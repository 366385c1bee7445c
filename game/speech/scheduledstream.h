#pragma once

#include "speech/audiooutput.h"

#include <QAudioFormat>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// What the game's thread and the audio thread share without a lock.
struct AudioControls
{
    // Every stop() moves it on; a clip asked for before it is dropped at the next render,
    // however many requests are still queued for the audio thread.
    std::atomic<quint64> stops{0};
    std::atomic<float> volume{1.0f};
};

// What a sink renders: silence until a clip's moment, then the clip, then silence again. A clip
// set while another plays takes over at its own moment, so a reading can schedule the next half
// verse while the last one still sounds.
//
// Frames are placed by when they will be heard: frame k (counted from the stream's first) is
// heard at anchor + k / rate on the clock's scale. The sink keeps the anchor true from what the
// device tells of its play-out position; a clip's first sample goes to the frame heard at its
// moment, or, when that frame is already handed over, to the next one, and the clip says when
// it is heard either way. When the anchor moves under a clip (the device stalled, its clock
// drifted), the clip says so again for the samples still to be heard.
//
// Clips are set from one thread and rendered on another (the device's own, for a sound
// server): both hold the stream's lock, for a moment each.
class ScheduledStream final
{
public:
    struct Clip
    {
        quint64 id = 0;
        quint64 stops = 0; // AudioControls::stops when it was asked for
        qint64 startMs = 0;
        QList<qint16> samples; // mono, at the stream's rate
    };

    // A move of the anchor smaller than this is the device's reading jitter, not a move.
    static constexpr double MoveReportMs = 3.0;

    ScheduledStream(const QAudioFormat &format, std::shared_ptr<AudioControls> controls);

    const QAudioFormat &format() const { return m_format; }

    // When frame 0 is heard, in ms on the clock's scale.
    void setHeardAnchor(double anchorMs);
    qint64 renderedFrames() const;

    void setClip(Clip clip);
    // Called on the rendering thread: it must only post.
    void setHeardHandler(std::function<void(const AudioOutput::ClipHeard &)> handler);

    // Fills `frames` frames of format() into `data`; `nowMs` is the clock's reading, for the
    // reports.
    void render(char *data, qint64 frames, qint64 nowMs);

private:
    qint64 frameHeardAt(qint64 ms) const;
    double msHeardAt(qint64 frame) const;
    void report(qint64 fromSample, qint64 nowMs);

    QAudioFormat m_format;
    std::shared_ptr<AudioControls> m_controls;
    std::function<void(const AudioOutput::ClipHeard &)> m_onHeard;

    mutable std::mutex m_lock;
    double m_anchorMs = 0;
    qint64 m_renderedFrames = 0;

    bool m_hasCurrent = false;
    Clip m_current;
    qsizetype m_position = 0;     // the next sample of the current clip to render
    qint64 m_currentFrame = 0;    // the frame its first sample went to
    double m_reportedAnchorMs = 0; // the anchor its last report was made on
    bool m_hasNext = false;       // set, its moment not yet come
    Clip m_next;
};
