#pragma once

// Recordings made in the test itself: a WAV file needs no tool to write.

#include <QByteArray>
#include <QDataStream>
#include <QList>

#include <cmath>

namespace {

// A WAV file written byte by byte: 16-bit PCM, interleaved channels.
QByteArray wavBytes(const QList<qint16> &samples, int rate, int channels = 1)
{
    QByteArray data(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2);
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.writeRawData("RIFF", 4);
    stream << quint32(36 + data.size());
    stream.writeRawData("WAVEfmt ", 8);
    stream << quint32(16) << quint16(1) << quint16(channels) << quint32(rate)
           << quint32(rate * channels * 2) << quint16(channels * 2) << quint16(16);
    stream.writeRawData("data", 4);
    stream << quint32(data.size());
    stream.writeRawData(data.constData(), data.size());
    return out;
}

// `soundMs` of a 440 Hz tone, then `silenceMs` of silence.
[[maybe_unused]] QList<qint16> toneThenSilence(int rate, int soundMs, int silenceMs, int channels = 1)
{
    QList<qint16> out;
    const int soundFrames = rate * soundMs / 1000;
    const int frames = soundFrames + rate * silenceMs / 1000;
    for (int i = 0; i < frames; ++i) {
        const qint16 value = i < soundFrames ? qint16(12000 * std::sin(2 * M_PI * 440 * i / rate)) : 0;
        for (int c = 0; c < channels; ++c)
            out.append(value);
    }
    return out;
}

} // namespace
