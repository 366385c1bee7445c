#include "truncationcheck.h"

namespace {

// Less than this missing is rounding, or padding a writer left out, not a recording cut short.
constexpr qint64 kMissingToleranceMs = 20;

quint32 littleEndian32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

} // namespace

bool TruncationCheck::isCut(const QByteArray &file, qint64 decodedMs)
{
    if (file.startsWith("RIFF"))
        return wavIsCut(file);
    if (file.startsWith("OggS"))
        return oggIsCut(file);
    if (file.startsWith("fLaC"))
        return flacIsCut(file, decodedMs);
    return false;
}

bool TruncationCheck::wavIsCut(const QByteArray &file)
{
    if (file.size() < 12 || file.mid(8, 4) != "WAVE")
        return false;
    quint32 byteRate = 0;
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = littleEndian32(file, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= file.size())
            byteRate = littleEndian32(file, body + 8);
        if (id == "data") {
            // A recorder that never went back to write the size leaves it at nothing or at all ones.
            if (size == 0 || size == 0xFFFFFFFFu || byteRate == 0)
                return false;
            const qint64 missing = qint64(size) - (file.size() - body);
            return missing > 0 && missing * 1000 / byteRate > kMissingToleranceMs;
        }
        at = body + qsizetype(size) + qsizetype(size & 1);
    }
    return false;
}

// An Ogg stream is a run of pages, each saying how long it is; its last page is marked as the
// end. A page that stops short, or a last page without the mark, is a file cut.
bool TruncationCheck::oggIsCut(const QByteArray &file)
{
    constexpr qsizetype kPageHeader = 27;
    constexpr quint8 kEndOfStream = 0x04;
    int lastFlags = -1;
    qsizetype at = 0;
    while (at < file.size()) {
        // What follows the pages (a tag some tools append) says nothing about the stream.
        if (!QByteArray("OggS").startsWith(file.mid(at, 4)))
            break;
        if (file.size() - at < kPageHeader)
            return true;
        const int segments = quint8(file.at(at + 26));
        if (at + kPageHeader + segments > file.size())
            return true;
        qsizetype body = 0;
        for (int i = 0; i < segments; ++i)
            body += quint8(file.at(at + kPageHeader + i));
        if (at + kPageHeader + segments + body > file.size())
            return true;
        lastFlags = quint8(file.at(at + 5));
        at += kPageHeader + segments + body;
    }
    return lastFlags >= 0 && !(lastFlags & kEndOfStream);
}

// FLAC's first block tells how many samples the stream holds.
bool TruncationCheck::flacIsCut(const QByteArray &file, qint64 decodedMs)
{
    constexpr qsizetype kStreamInfoEnd = 8 + 34;
    if (file.size() < kStreamInfoEnd || (quint8(file.at(4)) & 0x7F) != 0)
        return false;
    const auto byte = [&file](qsizetype i) { return quint64(quint8(file.at(i))); };
    const quint64 rate = (byte(18) << 12) | (byte(19) << 4) | (byte(20) >> 4);
    const quint64 samples = ((byte(21) & 0x0F) << 32) | (byte(22) << 24) | (byte(23) << 16) | (byte(24) << 8) | byte(25);
    if (rate == 0 || samples == 0)
        return false; // a stream that does not say its length
    return qint64(samples * 1000 / rate) > decodedMs + kMissingToleranceMs;
}
