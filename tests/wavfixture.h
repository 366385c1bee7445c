#pragma once

// Recordings made in the test itself: a WAV file needs no tool to write.

#include <QByteArray>
#include <QDataStream>
#include <QList>

#include <algorithm>
#include <cmath>

// A WAV file around PCM `data` of `bits`-bit samples, interleaved channels. The header says the
// data holds `promisedBytes`, or what it does hold when that is less: a larger promise makes a
// file cut short.
inline QByteArray wavAround(const QByteArray &data, int rate, int channels, int bits, qint64 promisedBytes = -1)
{
    const quint32 promised = quint32(std::max<qint64>(promisedBytes, data.size()));
    const int bytesPerSample = bits / 8;
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.writeRawData("RIFF", 4);
    stream << quint32(36 + promised);
    stream.writeRawData("WAVEfmt ", 8);
    stream << quint32(16) << quint16(1) << quint16(channels) << quint32(rate)
           << quint32(rate * channels * bytesPerSample) << quint16(channels * bytesPerSample) << quint16(bits);
    stream.writeRawData("data", 4);
    stream << promised;
    stream.writeRawData(data.constData(), data.size());
    return out;
}

// A WAV file written byte by byte: 16-bit PCM, interleaved channels.
inline QByteArray wavBytes(const QList<qint16> &samples, int rate, int channels = 1)
{
    return wavAround(QByteArray(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2), rate,
                     channels, 16);
}

// The same sound as 8-bit PCM, which WAV stores unsigned: silence is 128.
inline QByteArray wav8Bytes(const QList<qint16> &samples, int rate, int channels = 1)
{
    QByteArray data;
    for (const qint16 sample : samples)
        data.append(char(quint8(std::lround(sample / 256.0) + 128)));
    return wavAround(data, rate, channels, 8);
}

// A 16-bit mono WAV whose header promises all of `samples`, but whose data stops after `keptMs`.
inline QByteArray cutWavBytes(const QList<qint16> &samples, int rate, int keptMs)
{
    const QByteArray all(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2);
    return wavAround(all.left(qsizetype(rate) * keptMs / 1000 * 2), rate, 1, 16, all.size());
}

// `leadMs` of silence, `soundMs` of a 440 Hz tone, then `trailMs` of silence.
inline QList<qint16> silenceToneSilence(int rate, int leadMs, int soundMs, int trailMs, int channels = 1)
{
    QList<qint16> out;
    const int leadFrames = rate * leadMs / 1000;
    const int soundFrames = rate * soundMs / 1000;
    const int frames = leadFrames + soundFrames + rate * trailMs / 1000;
    for (int i = 0; i < frames; ++i) {
        const int t = i - leadFrames;
        const qint16 value = t >= 0 && t < soundFrames ? qint16(12000 * std::sin(2 * M_PI * 440 * t / rate)) : 0;
        for (int c = 0; c < channels; ++c)
            out.append(value);
    }
    return out;
}

// `soundMs` of a 440 Hz tone, then `silenceMs` of silence.
inline QList<qint16> toneThenSilence(int rate, int soundMs, int silenceMs, int channels = 1)
{
    return silenceToneSilence(rate, 0, soundMs, silenceMs, channels);
}
