#pragma once

#include <QList>
#include <QtGlobal>

// Where in a recording of what was heard a known clip sounds, and what of it went missing.
// The recording is mono 16-bit at its own rate; a clip is mono at any rate and is brought to
// the recording's rate first, band-limited as the game's own output does.
class HeardAnalysis
{
public:
    struct Location
    {
        qint64 frame = 0; // the recording's frame that holds the clip's first sample
        double score = 0; // normalised cross-correlation there: 1 is the clip exactly, however loud
        bool found() const { return score > 0; }
    };

    struct Gap
    {
        qint64 start = 0; // a recording frame
        qint64 frames = 0;
        bool operator==(const Gap &other) const = default;
    };

    // Values of a quiet sample: digital silence, give or take the last bit a mixer rounds.
    static constexpr int SilentLevel = 1;

    // The frame within expectedFrame ± searchFrames where the clip matches the recording best,
    // found coarse to fine: the whole window at a quarter of the rate by FFT, then the best few
    // places frame by frame. A clip of digital silence matches nothing and is not found. The
    // frame can lie before the recording's start or reach past its end: what is not recorded
    // counts as silence.
    static Location locateClip(const QList<qint16> &recording, int recordingRate, const QList<qint16> &clip,
                               int clipRate, qint64 expectedFrame, qint64 searchFrames);

    // Runs of digital silence at least minFrames long inside [fromFrame, toFrame).
    static QList<Gap> silenceGaps(const QList<qint16> &recording, qint64 fromFrame, qint64 toFrame,
                                  qint64 minFrames);

    // Dropouts of a clip that starts at clipFrame: runs of digital silence in the recording at
    // least minFrames long where the clip itself is sounding. A clip's own pauses are silent
    // in it too and are no dropout.
    static QList<Gap> dropouts(const QList<qint16> &recording, int recordingRate, qint64 clipFrame,
                               const QList<qint16> &clip, int clipRate, qint64 minFrames);

    // The samples at another rate, band-limited, in the same units (not clipped to 16 bits).
    static QList<float> resampled(const QList<qint16> &samples, int fromRate, int toRate);
};
