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
    // Band-limited (libsoxr), so nothing the conversion adds is heard beside the voice; the
    // result is round(n × to / from) samples long with every moment in its place, so character
    // times measured on the clip still hold. The same rate, an empty clip or a rate of zero or
    // less give the samples back as they are.
    static QList<qint16> resample(const QList<qint16> &samples, int fromRate, int toRate);

    // Writes `frames` mono samples as interleaved frames of `format` into `out`, scaled by
    // `volume` (0..1). `out` holds frames × format.bytesPerFrame() bytes.
    static void writeFrames(const qint16 *samples, qsizetype frames, const QAudioFormat &format,
                            float volume, char *out);

    // Mono samples of any sample format and channel count, channels averaged.
    static QList<qint16> toMono(const char *data, qsizetype bytes, const QAudioFormat &format);
};
