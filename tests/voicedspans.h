#pragma once

// What a listener hears of a spoken verse, read from its samples alone: where the voice is
// heard, where it falls silent between phrases, and where its last sound settles to be held.
// The tests and the benchmarks judge the reader's cadence by this, never by the times the
// program planned.

#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

struct VoicedSpans
{
    static constexpr int FrameMs = 10;
    // Heard: within this much of the verse's loudest frame. A breath and the end of a fade fall
    // below it; a consonant's closure is shorter than any gap looked for.
    static constexpr double ThresholdDb = -40.0;

    struct Gap
    {
        qint64 startMs = 0;
        qint64 lengthMs = 0;
    };

    static constexpr int SteadyWindowMs = 40;
    static constexpr int SteadyMinMs = 120;
    static constexpr double SteadyDb = 1.5;

    qint64 firstMs = -1; // where the voice is first heard
    qint64 lastMs = -1;  // where it is last heard
    QList<Gap> gaps;     // silences inside [firstMs, lastMs), at least `minGapMs` long
    // Where the last sound's hold begins: the voice holds one sound at one loudness there, as
    // nowhere else in the verse, until it fades. -1 when no such stretch is heard.
    qint64 holdStartMs = -1;

    static VoicedSpans of(const QList<qint16> &samples, int sampleRate, qint64 minGapMs)
    {
        VoicedSpans spans;
        const qsizetype frame = qsizetype(sampleRate) * FrameMs / 1000;
        if (frame <= 0)
            return spans;
        QList<double> loudness;
        for (qsizetype at = 0; at + frame <= samples.size(); at += frame) {
            double sum = 0;
            for (qsizetype i = at; i < at + frame; ++i)
                sum += double(samples.at(i)) * samples.at(i);
            loudness << std::sqrt(sum / double(frame));
        }
        if (loudness.isEmpty())
            return spans;
        const double threshold = *std::max_element(loudness.cbegin(), loudness.cend()) * std::pow(10.0, ThresholdDb / 20.0);
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < loudness.size(); ++i) {
            if (loudness.at(i) > threshold) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first < 0)
            return spans;
        spans.firstMs = first * FrameMs;
        spans.lastMs = (last + 1) * FrameMs;
        qsizetype quietSince = -1;
        for (qsizetype i = first; i <= last; ++i) {
            const bool heard = loudness.at(i) > threshold;
            if (!heard && quietSince < 0)
                quietSince = i;
            if (heard && quietSince >= 0) {
                const qint64 length = (i - quietSince) * FrameMs;
                if (length >= minGapMs)
                    spans.gaps << Gap{quietSince * FrameMs, length};
                quietSince = -1;
            }
        }

        // Loudness over a window of several periods of the voice, so that a steady sound reads
        // steady whatever its pitch.
        const qsizetype window = SteadyWindowMs / FrameMs;
        QList<double> level;
        for (qsizetype i = 0; i + window <= loudness.size(); ++i) {
            double sum = 0;
            for (qsizetype k = i; k < i + window; ++k)
                sum += loudness.at(k) * loudness.at(k);
            level << 10.0 * std::log10(sum / double(window) + 1e-9);
        }
        // The longest steady stretch heard: other sounds change within a few windows.
        const qsizetype minimum = SteadyMinMs / FrameMs;
        qsizetype best = 0;
        for (qsizetype start = first; start < std::min<qsizetype>(level.size(), last + 1);) {
            qsizetype end = start + 1;
            double low = level.at(start), high = low;
            while (end < std::min<qsizetype>(level.size(), last + 1)) {
                low = std::min(low, level.at(end));
                high = std::max(high, level.at(end));
                if (high - low > SteadyDb)
                    break;
                ++end;
            }
            if (end - start >= minimum && end - start >= best) {
                best = end - start;
                spans.holdStartMs = start * FrameMs;
            }
            start = end;
        }
        return spans;
    }
};
