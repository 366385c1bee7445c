#pragma once

#include "speech/speech.h"

#include <QString>

// The built-in voice: eSpeak NG's Japanese voice, speaking a kana reading into memory with the
// moment each of its sounds begins.
//
// eSpeak NG is one engine per process and is not thread-safe. So at most one Synthesizer is in
// use at a time (another one reports an error instead of sharing the engine), and its calls
// must not overlap: make it anywhere, then call it from one thread at a time, typically a
// worker that synthesises the next half verse while the current one plays. A process-wide lock
// keeps even a misuse from entering the engine twice at once; it is not a licence to share.
class Synthesizer
{
public:
    // A karuta reader lets each sound ring: at this pace a 上の句 of seventeen sounds takes four
    // and a half to five seconds, inside the six the reading allows it, where the voice's
    // default (175) rushes it through in two. The voice slows by drawing out its vowels, as a
    // reader does; its slowest (80) would leave no room for the breaths between phrases.
    static constexpr int WordsPerMinute = 90;
    static constexpr int MinWordsPerMinute = 80;
    static constexpr int MaxWordsPerMinute = 450;
    // The breath between phrases, in the voice's units of 10 ms at its normal pace; at the pace
    // above it comes to about one sound's length, as the strip's own steps pause.
    static constexpr int PhraseGap = 5;
    // Readings longer than this are refused: a half verse is some twenty characters.
    static constexpr int MaxReadingLength = 200;

    // `dataPath`: the folder of the voice's data (or the one holding it), empty for the place
    // the library was built to look in.
    explicit Synthesizer(const QString &dataPath = QString());
    ~Synthesizer();
    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    // Loads the engine and the voice, once; false with errorString() when they cannot be
    // loaded. synthesize() does it when needed; calling it first keeps its cost apart.
    bool initialize();
    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }
    int sampleRate() const { return m_sampleRate; } // 0 until initialised

    // Speaks `reading` (kana; phrases separated by spaces). On failure the result is empty and
    // errorString() says why; a reading with no sounds gives an empty result and no error.
    // The same reading always gives the same sound starts and length; its samples are the same
    // when nothing else was spoken in between (the engine carries a little noise from one
    // utterance into the next that no call of its resets).
    // `pacePercent` (100 = the pace above) speeds or slows the voice as far as it can go: from
    // its slowest, MinWordsPerMinute, up.
    Speech synthesize(const QString &reading, int pacePercent = 100);
    static int wordsPerMinute(int pacePercent);

private:
    bool fail(const QString &message);
    bool loadVoice();

    QString m_dataPath;
    QString m_error;
    int m_sampleRate = 0;
    bool m_ready = false;
    bool m_owner = false;
};
