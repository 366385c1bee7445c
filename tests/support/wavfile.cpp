/*
 * Writes mono 16-bit PCM WAV files a block at a time, and reads any 16-bit PCM WAV back as mono. A
 * WavFile is used as open(), then append() any number of times, then finish(). open() writes a
 * header whose sizes say "to the end of the file", and finish() patches in the real sizes; the
 * destructor finishes a file left open. m_failed holds the first failed append, so later appends
 * refuse and finish() reports it. read() walks the RIFF chunks, takes the channel count and rate
 * from the format chunk and averages each frame's channels.
 */
#include "wavfile.h"

#include <QtEndian>

#include <cstring>

namespace {

// 12 bytes of RIFF descriptor, a 24-byte format chunk and an 8-byte data chunk header.
constexpr qint64 HeaderBytes = 44;
// An hour at 48 kHz in stereo is under 700 MB; a file bigger than this is not a test's.
constexpr qint64 LargestFile = qint64(1) << 30;

QByteArray header(int rate, quint32 dataBytes)
{
    QByteArray out(HeaderBytes, '\0');
    char *at = out.data();
    auto put32 = [&](int offset, quint32 value) { qToLittleEndian(value, at + offset); };
    auto put16 = [&](int offset, quint16 value) { qToLittleEndian(value, at + offset); };
    std::memcpy(at, "RIFF", 4);
    // The RIFF size counts everything after its own first 8 bytes: 36 bytes of header plus the
    // data. The unknown size stays 0xFFFFFFFF rather than wrapping around to 35.
    put32(4, dataBytes == 0xFFFFFFFFu ? 0xFFFFFFFFu : 36 + dataBytes);
    std::memcpy(at + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, quint32(rate));
    // The byte rate is two bytes per mono 16-bit frame, so 48000 Hz gives 96000; the block align
    // of 2 and the 16 bits per sample follow.
    put32(28, quint32(rate) * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(at + 36, "data", 4);
    put32(40, dataBytes);
    return out;
}

} // namespace

WavFile::WavFile(const QString &path)
    : m_file(path)
{
}

WavFile::~WavFile()
{
    // With a null error, a failure to finish here goes unreported.
    if (m_file.isOpen())
        finish(nullptr);
}

bool WavFile::open(int rate, QString *error)
{
    // Truncate keeps a shorter recording written over an older file from keeping the old file's
    // tail.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || m_file.write(header(rate, 0xFFFFFFFFu)) != HeaderBytes) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        m_file.close();
        return false;
    }
    // Reset, so that reopening the same object starts counting from zero.
    m_frames = 0;
    m_failed = false;
    // The rate is kept in the header from the start; finish() only patches the sizes.
    return true;
}

bool WavFile::append(const qint16 *samples, qsizetype count)
{
    if (!m_file.isOpen() || m_failed)
        return false;
    // WAV samples are little-endian whatever the host's byte order is.
    QByteArray bytes(count * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        qToLittleEndian(samples[i], bytes.data() + 2 * i);
    if (m_file.write(bytes) != bytes.size()) {
        m_failed = true;
        return false;
    }
    // For mono, samples and frames are the same count.
    m_frames += count;
    return true;
}

bool WavFile::finish(QString *error)
{
    // A file that was never opened or is already finished only reports whether an append failed.
    if (!m_file.isOpen())
        return !m_failed;
    // For example, 48000 frames give 96000 data bytes and a RIFF size of 96036.
    const quint64 dataBytes = quint64(m_frames) * 2;
    bool ok = !m_failed;
    // Beyond what the header can count, it keeps saying "to the end of the file".
    if (dataBytes < 0xFFFFFFFFu - 36) {
        QByteArray sizes(4, '\0');
        qToLittleEndian(quint32(36 + dataBytes), sizes.data());
        // ok short-circuits, so after one failure nothing more is seeked or written.
        ok = ok && m_file.seek(4) && m_file.write(sizes) == 4;
        qToLittleEndian(quint32(dataBytes), sizes.data());
        ok = ok && m_file.seek(40) && m_file.write(sizes) == 4;
    }
    ok = ok && m_file.flush();
    if (!ok && error)
        *error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
    // The file is closed even on failure, so a second finish() returns at the first check.
    m_file.close();
    return ok;
}

bool WavFile::write(const QString &path, const QList<qint16> &samples, int rate, QString *error)
{
    WavFile file(path);
    // If open() fails, append() and finish() are skipped. If append() fails, finish() is skipped
    // here, and the destructor finishes the file with no error text.
    return file.open(rate, error) && file.append(samples.constData(), samples.size()) && file.finish(error);
}

std::optional<WavFile::Contents> WavFile::read(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<Contents> {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // The size is checked before readAll(), which holds the whole file in memory.
    if (file.size() > LargestFile)
        return fail(QStringLiteral("too big for a recording (%1 bytes)").arg(file.size()));
    const QByteArray bytes = file.readAll();
    const char *at = bytes.constData();
    const qint64 size = bytes.size();
    if (size < 12 || std::memcmp(at, "RIFF", 4) != 0 || std::memcmp(at + 8, "WAVE", 4) != 0)
        return fail(QStringLiteral("not a WAV file"));

    int channels = 0, rate = 0;
    qint64 offset = 12;
    // Each chunk starts with 8 bytes: a four-character id and a little-endian length.
    while (offset + 8 <= size) {
        const char *chunk = at + offset;
        const qint64 length = qFromLittleEndian<quint32>(chunk + 4);
        const qint64 body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // All 16 bytes of fields read below must lie inside the file, whatever the chunk's
            // length claims.
            if (length < 16 || body + 16 > size)
                return fail(QStringLiteral("a format chunk cut short"));
            const quint16 format = qFromLittleEndian<quint16>(chunk + 8);
            channels = qFromLittleEndian<quint16>(chunk + 10);
            rate = int(qMin<quint32>(qFromLittleEndian<quint32>(chunk + 12), 10'000'000));
            const quint16 bits = qFromLittleEndian<quint16>(chunk + 22);
            // 0xFFFE is the extensible header, which a recorder of more channels writes.
            if ((format != 1 && format != 0xFFFE) || bits != 16)
                return fail(QStringLiteral("not 16-bit PCM (format %1, %2 bits)").arg(format).arg(bits));
            if (channels < 1 || channels > 16 || rate < 1)
                return fail(QStringLiteral("%1 channels at %2 Hz").arg(channels).arg(rate));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (channels == 0)
                return fail(QStringLiteral("samples before their format"));
            // A header that still says "to the end" (a recorder that was killed), or a size
            // past the end (a file cut short), is read as far as whole frames go.
            const qint64 frameBytes = 2 * qint64(channels);
            // For example, in stereo (4 bytes a frame) with a length of 0xFFFFFFFF and 1001 bytes
            // left, 250 frames are read and the odd byte is dropped.
            const qint64 available = qMin(length, size - body);
            const qint64 frames = available / frameBytes;
            Contents contents;
            contents.rate = rate;
            contents.samples.resize(frames);
            for (qint64 i = 0; i < frames; ++i) {
                int sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += qFromLittleEndian<qint16>(at + body + i * frameBytes + 2 * c);
                // The sum is an int, so 16 channels cannot overflow it. The division truncates
                // toward zero: -3 and -2 average to -2.
                contents.samples[i] = qint16(sum / channels);
            }
            return contents;
        }
        // Chunks are padded to an even length, so an odd length skips one more byte. Other chunks,
        // such as LIST, are stepped over.
        offset = body + length + (length & 1);
    }
    // Reached when there is no data chunk or the chunk headers run past the end of the file.
    return fail(QStringLiteral("no samples in it"));
}
