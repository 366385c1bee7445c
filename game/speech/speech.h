#pragma once

#include <QList>
#include <QtGlobal>

// One reading spoken by the built-in voice: its audio and when each of its sounds begins.
// Sample indices count from the first sample of `samples`.
struct Speech
{
    int sampleRate = 0;
    QList<qint16> samples;     // signed 16-bit, mono
    QList<qint64> soundStarts; // one per kanaSounds() of the reading, strictly increasing
    qint64 voicedEnd = 0;      // where the last sound dies away: the 余韻 counts from here
    // Some sounds were not heard apart in the voice's phonemes and were spread evenly within
    // their phrase; their times are near, not exact.
    bool approximate = false;

    bool isEmpty() const { return samples.isEmpty(); }
    qint64 length() const { return samples.size(); }
    // `sample` in ms from the start of the audio, rounded down.
    qint64 msAt(qint64 sample) const { return sampleRate > 0 ? sample * 1000 / sampleRate : 0; }
};
