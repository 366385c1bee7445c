#pragma once

#include "speech/audiooutput.h"

#include <QAudioFormat>
#include <QIODevice>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>

class Clock;

// What the game's thread and the audio thread share without a lock.
struct AudioControls
{
    // Every stop() moves it on; a clip asked for before it is dropped at the next pull, however
    // many requests are still queued for the audio thread.
    std::atomic<quint64> stops{0};
    std::atomic<float> volume{1.0f};
};

// The source a sink pulls from, on the audio thread: silence until a clip's moment, then the
// clip, then silence again. A clip set while another plays takes over at its own moment, so a
// reading can schedule the next half verse while the last one still sounds. Frames are placed on a timeline anchored to the clock when the
// stream began (frame k belongs to anchor + k / rate), so a clip's first sample lands on its
// moment rather than on whenever the next pull happens to come.
class ScheduledStream final : public QIODevice
{
public:
    struct Clip
    {
        quint64 id = 0;
        quint64 stops = 0; // AudioControls::stops when it was asked for
        qint64 startMs = 0;
        QList<qint16> samples; // mono, at the stream's rate
    };

    ScheduledStream(const Clock &clock, const QAudioFormat &format,
                    std::shared_ptr<AudioControls> controls);

    const QAudioFormat &format() const { return m_format; }

    // Anchors the timeline; without it the first pull does.
    void begin(qint64 nowMs);
    bool hasBegun() const { return m_begun; }
    qint64 anchorMs() const { return m_anchorMs; }
    qint64 handedFrames() const { return m_handedFrames; }
    // How many frames the timeline owes by `nowMs`: what a sink pacing itself by the clock asks for.
    qint64 framesDueBy(qint64 nowMs) const;

    void setClip(Clip clip);
    void setStartHandler(std::function<void(const AudioOutput::ClipStart &)> handler);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 frameAt(qint64 ms) const;
    qint64 msAt(qint64 frame) const;

    const Clock &m_clock;
    QAudioFormat m_format;
    std::shared_ptr<AudioControls> m_controls;
    std::function<void(const AudioOutput::ClipStart &)> m_onStart;

    bool m_begun = false;
    qint64 m_anchorMs = 0;
    qint64 m_handedFrames = 0;

    bool m_hasCurrent = false;
    Clip m_current;
    qsizetype m_position = 0;
    bool m_hasNext = false; // set, its moment not yet come
    Clip m_next;
};
