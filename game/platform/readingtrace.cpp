/*
 * Trace helpers driven by one environment variable. enabled() and clipFolder() read it once and
 * cache the answer. line() writes to standard output, giving the clock origin before its first
 * line. writeClip() saves 16-bit mono samples as a WAV file, but only when the variable names an
 * existing folder.
 */
#include "platform/readingtrace.h"

#include "platform/clock.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace ReadingTrace {

bool enabled()
{
    static const bool on = qEnvironmentVariableIsSet("VELMO_READING_TRACE");
    return on;
}

qint64 nowMs()
{
    static const SystemClock clock;
    return clock.monotonicMs();
}

void line(const QString &text)
{
    // Runs once, on the first call, so the origin line comes before every traced line.
    static const bool originTold = [] {
        std::fprintf(stdout, "trace: origin %lld\n", static_cast<long long>(SystemClock::zeroOnMonotonicNs()));
        return true;
    }();
    Q_UNUSED(originTold);
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    // Flushed each time, so a reader on a pipe sees each line as soon as it is written.
    std::fflush(stdout);
}

QString clipFolder()
{
    static const QString folder = [] {
        const QString value = qEnvironmentVariable("VELMO_READING_TRACE");
        return QFileInfo(value).isDir() ? value : QString();
    }();
    return folder;
}

void writeClip(quint64 clip, const QList<qint16> &samples, int sampleRate)
{
    if (clipFolder().isEmpty())
        return;
    QFile file(QDir(clipFolder()).filePath(QStringLiteral("clip-%1.wav").arg(clip)));
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Two bytes a sample: 1000 samples give a data chunk of 2000 bytes and a RIFF size of 2036.
    const quint32 bytes = quint32(samples.size() * 2);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    // The 16-byte PCM format chunk: format 1, one channel, the rate, bytes a second (rate × 2),
    // block align 2, and 16 bits.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (const qint16 sample : samples)
        out << sample;
}

} // namespace ReadingTrace
