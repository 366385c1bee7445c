/*
 * Serializes the samples as little-endian signed 16-bit PCM, two bytes per sample.
 */
#include "speech/speech.h"

#include <QtEndian>

QByteArray Speech::pcm() const
{
    QByteArray bytes(samples.size() * qsizetype(sizeof(qint16)), Qt::Uninitialized);
    qToLittleEndian<qint16>(samples.constData(), samples.size(), bytes.data());
    return bytes;
}
