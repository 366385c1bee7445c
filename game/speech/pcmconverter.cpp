#include "pcmconverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <soxr.h>

QList<qint16> PcmConverter::resample(const QList<qint16> &samples, int fromRate, int toRate)
{
    if (fromRate <= 0 || toRate <= 0 || fromRate == toRate || samples.isEmpty())
        return samples;
    const qsizetype outCount = qsizetype(std::llround(double(samples.size()) * toRate / fromRate));
    QList<qint16> out(outCount);
    // 20-bit precision with a linear phase: images and aliases end far below a 16-bit signal's
    // own noise, and every moment of the clip keeps its place (the one-shot call takes the
    // filter's delay out). No dither: the clip's digital silence stays exact zero, as the
    // voice made it, and the same clip always gives the same samples. One thread: a clip is
    // converted within a reader's lead on a machine that is busy drawing at the same time.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    size_t produced = 0;
    const soxr_error_t error = soxr_oneshot(fromRate, toRate, 1, samples.constData(), size_t(samples.size()),
                                            nullptr, out.data(), size_t(outCount), &produced, &io,
                                            &quality, &runtime);
    if (error) {
        // Only rates the library cannot take get here; the clip keeps its length, so what is
        // timed against it still holds, and it is silent rather than wrong.
        qWarning("PcmConverter: resampling from %d Hz to %d Hz failed: %s", fromRate, toRate, error);
        out.fill(0);
        return out;
    }
    // The library rounds the length its own way, one sample either side of the exact one: the
    // last sample it made stands for the missing one.
    const qint16 last = produced > 0 ? out.at(qsizetype(produced) - 1) : qint16(0);
    for (qsizetype i = qsizetype(produced); i < outCount; ++i)
        out[i] = last;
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
