/*
 * Opens the system's default output with a format it accepts, then pulls the stream through a
 * QAudioSink with a short buffer. A stop with an error after a good start is reported through
 * reportBroken; m_broken keeps that to one report and is also set when start fails.
 */
#include "devicesinkdriver.h"

#include "speech/scheduledstream.h"

#include <QAudioSink>
#include <QMediaDevices>

namespace {
// Small enough that a clip starts and stops near its moment, large enough that a busy machine
// does not run the device dry.
constexpr int kDeviceBufferUs = 60000;
}

bool DeviceSinkDriver::open(QString *problem)
{
    m_device = QMediaDevices::defaultAudioOutput();
    if (m_device.isNull()) {
        *problem = QStringLiteral("音声の出力先が見つかりません");
        return false;
    }
    m_format = m_device.preferredFormat();
    // Falls back to 48 kHz stereo Int16 when the preferred format is unusable; the check below
    // still applies.
    if (!m_format.isValid() || m_format.sampleFormat() == QAudioFormat::Unknown) {
        m_format = QAudioFormat();
        m_format.setSampleRate(48000);
        m_format.setChannelCount(2);
        m_format.setSampleFormat(QAudioFormat::Int16);
    }
    if (!m_device.isFormatSupported(m_format)) {
        *problem = QStringLiteral("音声の出力先が使えません");
        return false;
    }
    return true;
}

bool DeviceSinkDriver::start(ScheduledStream *stream, QString *problem)
{
    m_sink = new QAudioSink(m_device, m_format, this);
    // 60 ms at 48 kHz stereo Int16 comes to 48000 × 0.06 × 4 = 11520 bytes.
    m_sink->setBufferSize(m_format.bytesForDuration(kDeviceBufferUs));
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // A stop without an error is ignored.
        if (m_broken || state != QAudio::StoppedState || m_sink->error() == QAudio::NoError)
            return;
        m_broken = true;
        reportBroken(QStringLiteral("音声の出力が止まりました"));
    });
    m_sink->start(stream);
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        m_broken = true;
        *problem = QStringLiteral("音声の出力を開けません");
        return false;
    }
    return true;
}
