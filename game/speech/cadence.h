#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// How a competition reader reads a half verse, as lengths the voice is told to take: every sound
// given an even share of the verse's time, a breath between phrases, and the last sound held. At
// ×1 a 上の句 runs six seconds from the start of its audio to the start of its last sound's hold
// and a 下の句 five; a 下の句's last sound is then held, fading, through the three seconds of the
// 余韻, a 上の句's for a moment only. The 読む速さ scales all of it, holds and breaths alike, so
// the reading keeps the rhythm the match schedules.
namespace Cadence {

constexpr qint64 UpperMs = 6000;
constexpr qint64 LowerMs = 5000;
constexpr qint64 LowerHoldMs = 3000;
constexpr qint64 UpperHoldMs = 700;
constexpr qint64 PhrasePauseMs = 300;
// The silence before the first sound: enough for the voice to begin softly, and counted inside
// the verse's length so that the rhythm stays whole.
constexpr qint64 LeadSilenceMs = 50;
// A sound at the end of a phrase is drawn out this much more than the others, as readers do.
constexpr double PhraseEndWeight = 1.5;
// The verse's last sound, before its hold: the voice settles on it at once and holds it, so its
// own part is short.
constexpr double LastSoundWeight = 0.25;
// Of a sound's share, its consonants take what the voice gives them, up to this part; the vowel
// takes the rest.
constexpr double ConsonantShare = 0.4;
// Of a hold, the part at full voice before it begins to fade, how far it fades, and where it is
// let go.
constexpr double HoldSteadyShare = 0.4;
constexpr double HoldFadeDb = -15.0;
constexpr double HoldReleaseAt = 0.96;

// `ms` at ×1 at the reading speed `pacePercent` (100 = ×1), rounded to the nearest ms.
qint64 scaled(qint64 ms, int pacePercent);

// What the reading takes from the first sample of the verse's audio, at `pacePercent`.
qint64 verseMs(bool upper, int pacePercent);
qint64 holdMs(bool upper, int pacePercent);

struct Plan
{
    QStringList labels;      // the labels as spoken: devoiced vowels voiced, as a reader sings them
    QList<int> frames;       // how long each label lasts
    QList<int> soundFrames;  // where each sound (mora) begins, one per sound of the reading
    int holdStartFrame = 0;  // where the last sound's hold begins
    int holdLabel = -1;      // the label of the last sound's vowel, which carries the hold
    int holdFrames = 0;      // how much of that label is hold
    int endFrame = 0;        // where the hold ends: the end of the audio the reader keeps
    // The frame amid a breath nearest the audio's middle, where its waveform can be cut in two
    // unheard; -1 for a verse without a breath.
    int quietFrame = -1;
    QString error;           // why the labels could not be read in cadence; empty when planned

    bool isValid() const { return error.isEmpty(); }
};

// Lays out `labels` (a half verse's, sil at both ends, pau between phrases) in the reader's
// cadence. `naturalFrames` are the voice's own lengths for them, which the consonants keep;
// `frameMs` is the voice's frame; `minimumFrames` the least any label may take.
Plan plan(const QStringList &labels, const QList<int> &naturalFrames, bool upper, int pacePercent, double frameMs,
          int minimumFrames);

// The gain over the hold at `position` (0 at its start, 1 at its end): full, then dying away.
double holdGain(double position);

} // namespace Cadence
