/*
 * An output with no device behind it: the factory given to the base class makes a NullSinkDriver
 * that shares this object's tape and break flag, so what the driver records, and a breakDown()
 * request, cross between them. The tape keeps sixty seconds of bytes in the format.
 */
#include "nullaudiooutput.h"

#include "speech/nullsinkdriver.h"

namespace {
constexpr qint64 kNullTapeSeconds = 60;
}

QAudioFormat NullAudioOutput::defaultFormat()
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

NullAudioOutput::NullAudioOutput(const Clock &clock, const QAudioFormat &format)
    : StreamedAudioOutput(
                          [&clock, format, this] {
                              return std::make_unique<NullSinkDriver>(clock, format, m_tape, m_breakRequest);
                          }),
      m_format(format),
      m_tape(std::make_shared<NullSinkTape>(format.bytesForDuration(kNullTapeSeconds * 1000000))),
      m_breakRequest(std::make_shared<std::atomic<bool>>(false))
{
}

QByteArray NullAudioOutput::handed() const
{
    return m_tape->bytes();
}

qint64 NullAudioOutput::handedFrames() const
{
    // Counts every byte that was handed over, even past the tape's limit. At 48 kHz stereo 16-bit
    // a frame is 4 bytes; the divisor is at least 1.
    return m_tape->handedBytes() / std::max(1, m_format.bytesPerFrame());
}

qint64 NullAudioOutput::streamStartMs() const
{
    return m_tape->startMs();
}

void NullAudioOutput::breakDown()
{
    m_breakRequest->store(true);
}
