#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// What the voice told us while it spoke, in the order it told it: where each word of the text
// begins and where each phoneme begins, in samples of its own audio.
struct VoiceEvent
{
    enum Kind { Word, Phoneme };

    Kind kind = Phoneme;
    qint64 sample = 0;
    int textPosition = 0; // a word's first character, counted from 0 in code points
    int textLength = 0;   // a word's characters
    QByteArray phoneme;   // the voice's mnemonic: "k", "_j", "a", "N\\", "u~", "_:" …
};

// When each sound of a kana reading begins in the audio that spoke it.
struct SoundAlignment
{
    QList<qint64> starts;    // one per kanaSounds(reading), strictly increasing
    qint64 firstVoiced = 0;  // where the first phoneme begins
    qint64 voicedEnd = 0;    // where the last phoneme ends and the silence after it begins
    bool approximate = false; // some sounds could not be heard apart and were spread evenly
};

// Maps the phonemes the voice reported onto the reading's sounds (morae). A mora ends with a
// vowel; a moraic nasal or a consonant standing alone (the first of a doubled one, a glottal
// stop) is a mora of its own; the voice often speaks two like vowels (おお, ゆう, かー) as one
// long phoneme, which then carries both sounds, the second from its middle. Each word the
// voice reports is matched on its own, so a mismatch stays inside its word. Whatever cannot be
// matched is spread evenly between its neighbours and flagged, so the result always has one
// start per sound. `totalSamples` is the audio's length.
SoundAlignment alignSounds(const QString &reading, const QList<VoiceEvent> &events,
                           qint64 totalSamples);
