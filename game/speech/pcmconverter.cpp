#include "pcmconverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QList<qint16> PcmConverter::resample(const QList<qint16> &samples, int fromRate, int toRate)
{
    if (fromRate <= 0 || toRate <= 0 || fromRate == toRate || samples.isEmpty())
        return samples;
    const qsizetype n = samples.size();
    const qsizetype outCount = qsizetype(std::llround(double(n) * toRate / fromRate));
    QList<qint16> out(outCount);
    // Each output sample sits at the same moment in time as in the input, so the last output
    // sample can fall past the last input one: it holds that last value.
    const double step = double(fromRate) / toRate;
    for (qsizetype i = 0; i < outCount; ++i) {
        const double at = i * step;
        const qsizetype left = std::min<qsizetype>(qsizetype(at), n - 1);
        const qsizetype right = std::min<qsizetype>(left + 1, n - 1);
        const double fraction = at - double(left);
        const double value = samples[left] + (samples[right] - samples[left]) * std::min(fraction, 1.0);
        out[i] = qint16(std::clamp(std::lround(value), -32768L, 32767L));
    }
    return out;
}

void PcmConverter::writeFrames(const qint16 *samples, qsizetype frames, const QAudioFormat &format,
                               float volume, char *out)
{
    const int channels = std::max(1, format.channelCount());
    const int bytesPerSample = format.bytesPerSample();
    volume = std::clamp(volume, 0.0f, 1.0f);
    for (qsizetype i = 0; i < frames; ++i) {
        const float value = samples ? samples[i] * volume : 0.0f;
        for (int c = 0; c < channels; ++c) {
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8: {
                const quint8 v = quint8(std::clamp(std::lround(value / 256.0f) + 128, 0L, 255L));
                std::memcpy(out, &v, 1);
                break;
            }
            case QAudioFormat::Int32: {
                const qint32 v = qint32(std::lround(value)) * 65536;
                std::memcpy(out, &v, 4);
                break;
            }
            case QAudioFormat::Float: {
                const float v = value / 32768.0f;
                std::memcpy(out, &v, 4);
                break;
            }
            case QAudioFormat::Int16:
            default: {
                const qint16 v = qint16(std::lround(value));
                std::memcpy(out, &v, 2);
                break;
            }
            }
            out += bytesPerSample;
        }
    }
}

QList<qint16> PcmConverter::toMono(const char *data, qsizetype bytes, const QAudioFormat &format)
{
    const int channels = std::max(1, format.channelCount());
    const int bytesPerSample = format.bytesPerSample();
    if (bytesPerSample <= 0)
        return {};
    const qsizetype frames = bytes / (qsizetype(bytesPerSample) * channels);
    QList<qint16> out(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const char *at = data + (i * channels + c) * bytesPerSample;
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8: {
                quint8 v;
                std::memcpy(&v, at, 1);
                sum += (int(v) - 128) * 256.0;
                break;
            }
            case QAudioFormat::Int32: {
                qint32 v;
                std::memcpy(&v, at, 4);
                sum += v / 65536.0;
                break;
            }
            case QAudioFormat::Float: {
                float v;
                std::memcpy(&v, at, 4);
                sum += std::isfinite(v) ? double(v) * 32767.0 : 0.0;
                break;
            }
            case QAudioFormat::Int16:
            default: {
                qint16 v;
                std::memcpy(&v, at, 2);
                sum += v;
                break;
            }
            }
        }
        out[i] = qint16(std::clamp(std::lround(sum / channels), -32768L, 32767L));
    }
    return out;
}
