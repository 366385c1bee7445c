#include "speech/cadence.h"

#include "speech/verselabels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Cadence {
namespace {

bool isVowel(const QString &phoneme)
{
    return phoneme.size() == 1 && QStringLiteral("aiueo").contains(phoneme.at(0));
}

// A sound ends with its vowel, or is a moraic nasal or a doubled consonant's closure alone.
bool endsSound(const QString &phoneme)
{
    return isVowel(phoneme) || phoneme == QLatin1String("N") || phoneme == QLatin1String("cl");
}

bool isBreak(const QString &phoneme)
{
    return phoneme == QLatin1String("sil") || phoneme == QLatin1String("pau");
}

// The front end whispers some vowels between voiceless consonants (き, く, し …), as speech
// does; a reader sings every one of them, so they are given back their voice in every field of
// the label that names them.
QString voiced(const QString &label)
{
    const qsizetype end = label.indexOf(QLatin1String("/A:"));
    QString result = label;
    for (qsizetype i = 0; i < (end < 0 ? result.size() : end); ++i) {
        const QChar c = result.at(i);
        if (c == u'A' || c == u'I' || c == u'U' || c == u'E' || c == u'O')
            result[i] = c.toLower();
    }
    return result;
}

struct Sound
{
    QList<qsizetype> consonants; // label indexes
    qsizetype nucleus = -1;
    bool endsPhrase = false;
};

} // namespace

qint64 scaled(qint64 ms, int pacePercent)
{
    const qint64 pace = pacePercent > 0 ? pacePercent : 100;
    return (ms * 100 + pace / 2) / pace;
}

qint64 verseMs(bool upper, int pacePercent)
{
    return scaled(upper ? UpperMs : LowerMs, pacePercent);
}

qint64 holdMs(bool upper, int pacePercent)
{
    return scaled(upper ? UpperHoldMs : LowerHoldMs, pacePercent);
}

double holdGain(double position)
{
    if (position <= HoldSteadyShare)
        return 1.0;
    if (position >= 1.0)
        return 0.0;
    // Dying away smoothly to HoldFadeDb, still heard; the last moment only takes it to nothing
    // without a click.
    const double fading = std::min(1.0, (position - HoldSteadyShare) / (HoldReleaseAt - HoldSteadyShare));
    const double gain = std::pow(10.0, HoldFadeDb * 0.5 * (1.0 - std::cos(std::numbers::pi * fading)) / 20.0);
    return position <= HoldReleaseAt ? gain : gain * (1.0 - position) / (1.0 - HoldReleaseAt);
}

Plan plan(const QStringList &labels, const QList<int> &naturalFrames, bool upper, int pacePercent, double frameMs,
          int minimumFrames)
{
    Plan result;
    if (labels.size() < 3 || naturalFrames.size() != labels.size() || frameMs <= 0) {
        result.error = QStringLiteral("読み上げのラベルがありません。");
        return result;
    }
    QStringList phonemes;
    for (const QString &label : labels) {
        result.labels << voiced(label);
        phonemes << VerseLabels::phoneme(result.labels.last());
    }
    if (phonemes.first() != QLatin1String("sil") || phonemes.last() != QLatin1String("sil")) {
        result.error = QStringLiteral("読み上げのラベルが壊れています。");
        return result;
    }

    QList<Sound> sounds;
    Sound current;
    int pauses = 0;
    for (qsizetype i = 1; i + 1 < phonemes.size(); ++i) {
        const QString &phoneme = phonemes.at(i);
        if (phoneme.isEmpty()) {
            result.error = QStringLiteral("読み上げのラベルが壊れています。");
            return result;
        }
        if (isBreak(phoneme)) {
            if (!current.consonants.isEmpty() || sounds.isEmpty()) {
                result.error = QStringLiteral("読み上げのラベルが壊れています。");
                return result;
            }
            sounds.last().endsPhrase = true;
            ++pauses;
            continue;
        }
        if (endsSound(phoneme)) {
            current.nucleus = i;
            sounds << current;
            current = {};
        } else {
            current.consonants << i;
        }
    }
    if (sounds.isEmpty() || !current.consonants.isEmpty()) {
        result.error = QStringLiteral("読み上げのラベルが壊れています。");
        return result;
    }
    sounds.last().endsPhrase = true;

    // The verse's time, less its lead and its breaths, shared among its sounds.
    const qint64 pauseMs = scaled(PhrasePauseMs, pacePercent);
    const double available = double(verseMs(upper, pacePercent) - LeadSilenceMs - pauses * pauseMs);
    const auto weight = [&sounds](qsizetype s) {
        return s + 1 == sounds.size() ? LastSoundWeight : sounds.at(s).endsPhrase ? PhraseEndWeight : 1.0;
    };
    double weights = 0;
    for (qsizetype s = 0; s < sounds.size(); ++s)
        weights += weight(s);
    const double unitMs = available / weights;

    // Each label's end, in ms from the start of the audio.
    QList<double> ends(labels.size(), 0.0);
    ends[0] = double(LeadSilenceMs);
    double at = ends[0];
    double holdStartMs = 0;
    qsizetype next = 1;
    for (qsizetype s = 0; s < sounds.size(); ++s) {
        const Sound &sound = sounds.at(s);
        // A breath before the sound, where a phrase ended.
        for (; next < sound.nucleus && isBreak(phonemes.at(next)); ++next) {
            at += double(pauseMs);
            ends[next] = at;
        }
        const double soundMs = unitMs * weight(s);
        double consonantMs = 0;
        for (const qsizetype c : sound.consonants)
            consonantMs += naturalFrames.at(c) * frameMs;
        const double consonantScale = consonantMs > soundMs * ConsonantShare ? soundMs * ConsonantShare / consonantMs : 1.0;
        for (const qsizetype c : sound.consonants) {
            at += naturalFrames.at(c) * frameMs * consonantScale;
            ends[c] = at;
        }
        const double soundStart = at - consonantMs * consonantScale;
        at = soundStart + soundMs;
        if (s + 1 == sounds.size()) {
            holdStartMs = at;
            at += double(holdMs(upper, pacePercent));
        }
        ends[sound.nucleus] = at;
        next = sound.nucleus + 1;
    }
    // The closing silence is the least the voice allows: the hold's fade has ended by then.
    ends[labels.size() - 1] = at + minimumFrames * frameMs;

    int frame = 0;
    QList<int> startFrames;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        startFrames << frame;
        const int end = std::max(frame + minimumFrames, int(std::lround(ends.at(i) / frameMs)));
        result.frames << end - frame;
        frame = end;
    }
    for (const Sound &sound : sounds)
        result.soundFrames << startFrames.at(sound.consonants.isEmpty() ? sound.nucleus : sound.consonants.first());
    for (qsizetype i = 1; i + 1 < labels.size(); ++i) {
        if (phonemes.at(i) != QLatin1String("pau"))
            continue;
        const int middle = startFrames.at(i) + result.frames.at(i) / 2;
        if (result.quietFrame < 0 || std::abs(middle - frame / 2) < std::abs(result.quietFrame - frame / 2))
            result.quietFrame = middle;
    }
    result.holdStartFrame = int(std::lround(holdStartMs / frameMs));
    result.endFrame = startFrames.last();
    result.holdLabel = int(sounds.last().nucleus);
    result.holdFrames = std::max(0, result.endFrame - result.holdStartFrame);
    return result;
}

} // namespace Cadence
