#pragma once

#include <QByteArray>
#include <QtGlobal>

// Whether a recording's file ends before its own header says it does: a copy cut short, a
// recorder that stopped mid-write. A decoder plays such a file to where it stops without a
// word, so the file itself is asked. Formats that do not say how long they are (MP3 without
// an index of its frames) are never found cut.
class TruncationCheck
{
public:
    // `decodedMs`: how much of it the decoder gave.
    static bool isCut(const QByteArray &file, qint64 decodedMs);

private:
    static bool wavIsCut(const QByteArray &file);
    static bool oggIsCut(const QByteArray &file);
    static bool flacIsCut(const QByteArray &file, qint64 decodedMs);
};
