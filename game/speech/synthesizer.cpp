/*
 * Turns a half verse into a Speech. It loads the chosen HTS voice on demand, fetches the verse's
 * labels, and has Cadence plan each label's frame count at the clamped pace. It then synthesizes
 * with those imposed frames, cuts the audio at the plan's end and fades the hold. One mutex
 * serializes every public call, since the voices and the error text are shared between them.
 */
#include "speech/synthesizer.h"

#include "speech/cadence.h"
#include "speech/htsvoice.h"
#include "speech/verselabels.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// The paces a reading can be set to; beyond them a verse would be a blur or minutes long.
constexpr int SlowestPacePercent = 50;
constexpr int FastestPacePercent = 200;

} // namespace

Synthesizer::Synthesizer() = default;
Synthesizer::~Synthesizer() = default;

QString Synthesizer::errorString() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

bool Synthesizer::load(VoiceKind kind)
{
    QMutexLocker lock(&m_mutex);
    return loadLocked(kind);
}

bool Synthesizer::loadLocked(VoiceKind kind)
{
    // Slot 1 holds the male voice and slot 0 the female; synthesize() uses the same mapping.
    std::unique_ptr<HtsVoice> &voice = m_voices[kind == VoiceKind::Male ? 1 : 0];
    // A loaded voice is kept, so only the first call per kind pays the load; a failure leaves the
    // slot as it was, and the next call tries again.
    if (voice && voice->isLoaded())
        return true;
    QString problem;
    const QString path = VoiceFiles::path(kind, &problem);
    if (path.isEmpty()) {
        m_error = problem;
        return false;
    }
    // Loaded into a temporary, so the slot only ever receives a voice that loaded.
    auto loading = std::make_unique<HtsVoice>();
    if (!loading->load(path)) {
        m_error = loading->error();
        return false;
    }
    voice = std::move(loading);
    return true;
}

Speech Synthesizer::synthesize(VoiceKind kind, int poem, bool upper, int pacePercent)
{
    QMutexLocker lock(&m_mutex);
    Speech speech;
    // Cleared first, so a stale error from an earlier call is not reported with this result.
    m_error.clear();
    if (!loadLocked(kind))
        return speech;
    HtsVoice &voice = *m_voices[kind == VoiceKind::Male ? 1 : 0];
    const QStringList labels = VerseLabels::of(poem, upper);
    if (labels.isEmpty()) {
        m_error = QStringLiteral("この句の読み方がありません。");
        return speech;
    }
    // A pace of 30 becomes 50, and 250 becomes 200.
    const int pace = std::clamp(pacePercent, SlowestPacePercent, FastestPacePercent);
    const Cadence::Plan plan = Cadence::plan(labels, voice.naturalFrames(labels), upper, pace, voice.frameMs(),
                                             voice.minimumFrames());
    if (!plan.isValid()) {
        m_error = plan.error;
        return speech;
    }
    QList<qint16> samples = voice.speak(plan.labels, plan.frames, PitchSpread, plan.quietFrame, {plan.holdLabel, plan.holdFrames});
    const qint64 frame = voice.frameSamples();
    // The plan counts in frames; multiplying by the voice's samples per frame gives sample indices
    // into the audio.
    const qint64 holdStart = plan.holdStartFrame * frame;
    const qint64 end = plan.endFrame * frame;
    // Fewer samples than the plan's end means the voice did not produce the lengths it was given.
    if (samples.size() < end) {
        m_error = QStringLiteral("声を合成できませんでした。");
        return speech;
    }
    // The voice's closing silence goes: the hold fades to nothing by its end, and the reading's
    // own silence follows.
    samples.resize(end);
    // The gain is read at the fraction of the hold already passed, 0 at holdStart and rising
    // toward 1; since i < end, the fraction never reaches 1, and the loop only runs when end >
    // holdStart, so the division is never by zero.
    for (qint64 i = holdStart; i < end; ++i)
        samples[i] = qint16(samples.at(i) * Cadence::holdGain(double(i - holdStart) / double(end - holdStart)));

    speech.sampleRate = voice.sampleRate();
    speech.samples = std::move(samples);
    // Each sound's starting frame becomes a sample index into the trimmed audio.
    for (const int start : plan.soundFrames)
        speech.soundStarts << start * frame;
    speech.holdStart = holdStart;
    return speech;
}
