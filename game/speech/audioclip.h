#pragma once

#include <QList>
#include <QtGlobal>

// A sound as the voice makes it and the decoder gives it: 16-bit signed mono samples.
struct AudioClip
{
    QList<qint16> samples;
    int sampleRate = 22050;

    bool isEmpty() const { return samples.isEmpty(); }
    qint64 durationMs() const
    {
        return sampleRate > 0 ? qint64(samples.size()) * 1000 / sampleRate : 0;
    }
};
