#pragma once

#include <QList>
#include <QtGlobal>

// One half verse spoken by the built-in voice: its audio and when each of its sounds begins.
// Sample indices count from the first sample of `samples`.
struct Speech
{
    int sampleRate = 0;
    QList<qint16> samples;     // signed 16-bit, mono
    QList<qint64> soundStarts; // one per kanaSounds() of the reading, strictly increasing
    // Where the last sound's hold begins: the sound is whole there, and what follows is it held,
    // fading, to the end of the samples (the 余韻 of a 下の句).
    qint64 holdStart = 0;

    bool isEmpty() const { return samples.isEmpty(); }
    qint64 length() const { return samples.size(); }
    // `sample` in ms from the start of the audio, rounded down.
    qint64 msAt(qint64 sample) const { return sampleRate > 0 ? sample * 1000 / sampleRate : 0; }
};
