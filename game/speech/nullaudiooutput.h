#pragma once

#include "speech/streamedaudiooutput.h"

#include <QAudioFormat>
#include <QByteArray>

#include <atomic>
#include <memory>

class NullSinkTape;

// An output with no device behind it: it pulls at the real-time pace and keeps what it was
// handed (the first minute of it), so that timing behaves as with a device where there is
// none, and tests can look at every sample.
class NullAudioOutput final : public StreamedAudioOutput
{
public:
    explicit NullAudioOutput(const Clock &clock, const QAudioFormat &format = defaultFormat());

    // What a common device asks for: 48 kHz stereo, 16-bit.
    static QAudioFormat defaultFormat();

    QAudioFormat format() const { return m_format; }
    // What it was handed from the start of its stream, as raw frames of format().
    QByteArray handed() const;
    qint64 handedFrames() const;
    // The clock's reading when the stream's first frame was due; -1 before it began.
    qint64 streamStartMs() const;
    // Behaves from the next pull as a device that went away mid-play.
    void breakDown();

private:
    QAudioFormat m_format;
    std::shared_ptr<NullSinkTape> m_tape;
    std::shared_ptr<std::atomic<bool>> m_breakRequest;
};
