#pragma once

#include <QAudioFormat>
#include <QList>
#include <QtGlobal>

// Turns mono 16-bit samples into what an output consumes. Resampling is done once per clip,
// when it is scheduled; the per-frame work left for the stream (channels, sample format,
// volume) is cheap enough to do while it is handed over, so a volume change applies at once.
class PcmConverter
{
public:
    // Linear interpolation: good enough for speech, and it keeps the length
    // (round(n × to / from) samples) so character times measured on the clip still hold.
    static QList<qint16> resample(const QList<qint16> &samples, int fromRate, int toRate);

    // Writes `frames` mono samples as interleaved frames of `format` into `out`, scaled by
    // `volume` (0..1). `out` holds frames × format.bytesPerFrame() bytes.
    static void writeFrames(const qint16 *samples, qsizetype frames, const QAudioFormat &format,
                            float volume, char *out);

    // Mono samples of any sample format and channel count, channels averaged.
    static QList<qint16> toMono(const char *data, qsizetype bytes, const QAudioFormat &format);
};
