#pragma once

#include <QFile>
#include <QList>
#include <QString>

#include <optional>

// 16-bit PCM WAV files: a recording written a block at a time, and any 16-bit file read back
// as mono.
class WavFile
{
public:
    struct Contents
    {
        int rate = 0;
        QList<qint16> samples; // mono: the channels of a frame averaged
    };

    explicit WavFile(const QString &path);
    ~WavFile(); // finishes a file left open

    // Starts a mono file. Its header says "to the end of the file" until finish() writes the
    // real sizes, so a recorder killed outright still leaves a file that reads.
    bool open(int rate, QString *error);
    bool append(const qint16 *samples, qsizetype count);
    bool finish(QString *error);
    qint64 frames() const { return m_frames; }

    static bool write(const QString &path, const QList<qint16> &samples, int rate, QString *error);
    // Empty, with the reason in `error`, for a file that is missing, damaged, not 16-bit PCM or
    // too big to be a recording of a test.
    static std::optional<Contents> read(const QString &path, QString *error);

private:
    QFile m_file;
    qint64 m_frames = 0;
    bool m_failed = false;
};
