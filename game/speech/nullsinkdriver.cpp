#include "nullsinkdriver.h"

#include "platform/clock.h"
#include "speech/scheduledstream.h"

#include <QMutexLocker>

namespace {
constexpr int kNullSinkPeriodMs = 5;
// A sink that pulled this far behind the real-time pace stalled (as a device that ran dry, or
// a suspended one): what it hands over from there is heard that much later.
constexpr qint64 kStallMs = 100;
}

void NullSinkTape::setStartMs(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    m_startMs = ms;
}

qint64 NullSinkTape::startMs() const
{
    QMutexLocker lock(&m_mutex);
    return m_startMs;
}

void NullSinkTape::record(const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    m_handed += bytes.size();
    const qint64 room = m_limitBytes - m_bytes.size();
    if (room > 0)
        m_bytes.append(bytes.constData(), std::min<qint64>(room, bytes.size()));
}

QByteArray NullSinkTape::bytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

qint64 NullSinkTape::handedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_handed;
}

NullSinkDriver::NullSinkDriver(const Clock &clock, const QAudioFormat &format,
                               std::shared_ptr<NullSinkTape> tape,
                               std::shared_ptr<std::atomic<bool>> breakRequest)
    : m_clock(clock), m_format(format), m_tape(std::move(tape)), m_breakRequest(std::move(breakRequest))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kNullSinkPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &NullSinkDriver::pull);
}

bool NullSinkDriver::open(QString *)
{
    return true;
}

bool NullSinkDriver::start(ScheduledStream *stream, QString *)
{
    m_stream = stream;
    const qint64 nowMs = m_clock.monotonicMs();
    // Nothing stands between this sink and its listener: a frame is heard as it is handed.
    m_anchorMs = nowMs;
    m_stream->setHeardAnchor(double(nowMs));
    m_tape->setStartMs(nowMs);
    m_timer.start();
    return true;
}

void NullSinkDriver::pull()
{
    if (m_breakRequest->load()) {
        m_timer.stop();
        reportBroken(QStringLiteral("音声の出力が止まりました"));
        return;
    }
    const qint64 nowMs = m_clock.monotonicMs();
    const int rate = m_format.sampleRate();
    qint64 frames = (nowMs - m_anchorMs) * rate / 1000 - m_stream->renderedFrames();
    if (frames > kStallMs * rate / 1000) {
        m_anchorMs = nowMs - m_stream->renderedFrames() * 1000 / rate;
        m_stream->setHeardAnchor(double(m_anchorMs));
        frames = 0;
    }
    if (frames <= 0)
        return;
    QByteArray bytes(frames * m_format.bytesPerFrame(), Qt::Uninitialized);
    m_stream->render(bytes.data(), frames, nowMs);
    m_tape->record(bytes);
}
