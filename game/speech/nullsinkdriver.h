#pragma once

#include "speech/audiosinkdriver.h"

#include <QByteArray>
#include <QMutex>
#include <QTimer>

#include <memory>

class Clock;

// What the device-less sink was handed, readable from any thread.
class NullSinkTape
{
public:
    explicit NullSinkTape(qint64 limitBytes) : m_limitBytes(limitBytes) {}

    void setStartMs(qint64 ms);
    qint64 startMs() const;
    void record(const QByteArray &bytes);
    QByteArray bytes() const;
    qint64 handedBytes() const;

private:
    mutable QMutex m_mutex;
    const qint64 m_limitBytes;
    QByteArray m_bytes;
    qint64 m_handed = 0;
    qint64 m_startMs = -1;
};

// Pulls at the real-time pace on a timer, handing over as many frames as the clock says are
// due, so timing behaves as with a device; keeps what it was handed on a tape.
class NullSinkDriver final : public AudioSinkDriver
{
public:
    NullSinkDriver(const Clock &clock, const QAudioFormat &format, std::shared_ptr<NullSinkTape> tape,
                   std::shared_ptr<std::atomic<bool>> breakRequest);

    bool open(QString *problem) override;
    QAudioFormat format() const override { return m_format; }
    bool start(ScheduledStream *stream, QString *problem) override;

private:
    void pull();

    const Clock &m_clock;
    QAudioFormat m_format;
    std::shared_ptr<NullSinkTape> m_tape;
    std::shared_ptr<std::atomic<bool>> m_breakRequest;
    ScheduledStream *m_stream = nullptr;
    qint64 m_anchorMs = 0; // when the stream's first frame was heard
    QTimer m_timer;
};
