#pragma once

#include "speech/speech.h"
#include "speech/voicefiles.h"

#include <QMutex>
#include <QString>

#include <array>
#include <memory>

class HtsVoice;

// The built-in voice: an HTS voice reading a half verse in the competition cadence, from the
// labels made for it when the program was built. The lengths of its sounds are imposed, so the
// moment each sound begins is known exactly, not guessed from the audio.
//
// Its voices keep their state between calls, so its calls take turns: a worker typically makes
// the next half verse while the current one plays, and a caller waiting for a verse may run
// that work itself on its own thread meanwhile.
class Synthesizer
{
public:
    // A reader's voice keeps close to one tone; the voices' own intonation, made for speech,
    // rises and falls with every word. This much of it is kept.
    static constexpr double PitchSpread = 0.6;

    Synthesizer();
    ~Synthesizer();
    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    // Loads the voice, once; false with errorString() when it cannot be loaded. synthesize()
    // does it when needed; calling it first keeps its cost apart.
    bool load(VoiceKind kind);
    QString errorString() const;

    // Speaks the half verse (poem 0..99, or HalfVerse::Prelude for the 序歌) at `pacePercent`
    // (100 = ×1, which scales the whole cadence). On failure the result is empty and
    // errorString() says why. The same verse at the same pace always gives the same samples.
    Speech synthesize(VoiceKind kind, int poem, bool upper, int pacePercent = 100);

private:
    bool loadLocked(VoiceKind kind);

    mutable QMutex m_mutex;
    std::array<std::unique_ptr<HtsVoice>, 2> m_voices;
    QString m_error;
};
