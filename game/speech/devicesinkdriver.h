#pragma once

#include "speech/audiosinkdriver.h"

#include <QAudioDevice>

class QAudioSink;

// The system's default output through a QAudioSink in pull mode.
class DeviceSinkDriver final : public AudioSinkDriver
{
public:
    bool open(QString *problem) override;
    QAudioFormat format() const override { return m_format; }
    bool start(ScheduledStream *stream, QString *problem) override;

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    QAudioSink *m_sink = nullptr;
    bool m_broken = false;
};
