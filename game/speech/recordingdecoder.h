#pragma once

#include "speech/audioclip.h"

#include <QFuture>
#include <QString>
#include <QThread>

#include <memory>

// A recording made ready to play, or why it was refused.
struct DecodedRecording
{
    AudioClip clip;
    qint64 lengthMs = 0;
    // Where its sound begins, after the silence a recording starts with.
    qint64 soundStartMs = 0;
    // Where its sound ends, before any trailing silence: the 余韻 is counted from here.
    qint64 soundEndMs = 0;
    QString error;   // for the player; empty when the recording decoded
    QString warning; // what the player should know of a recording played all the same

    bool isValid() const { return error.isEmpty(); }
};

// Decodes a reader's recordings to 16-bit mono at a given rate, one at a time, on a thread of its
// own (the media back end needs an event loop, and the game's thread must not wait on it).
// What is not a regular file or not plainly audio is refused with a reason before it reaches
// the decoder, and a file too big, a sound too long, or a decode that does not end is refused
// too. The decoder is given the bytes read, never the file's name: nothing it opens can block.
class RecordingDecoder
{
public:
    struct Limits
    {
        qint64 maxFileBytes = 20 * 1024 * 1024;
        qint64 maxLengthMs = 60000;
        int timeoutMs = 10000;
    };
    // How long the destructor waits for the decoding thread to end.
    static constexpr int ShutdownWaitMs = 5000;

    RecordingDecoder();
    // Abandons what is still queued, its futures finished as refused. Returns within
    // ShutdownWaitMs whatever the media back end does: a thread that will not end is left to
    // the end of the program.
    ~RecordingDecoder();

    void setLimits(const Limits &limits) { m_limits = limits; }
    Limits limits() const { return m_limits; }

    // Always finishes, with the recording or with a refusal. Continue on the game's thread with
    // QFuture::then(context, …).
    QFuture<DecodedRecording> decode(const QString &fileName, int sampleRate);

    // The refusal of a file whose first bytes are not those of a known audio format; empty when
    // they are. `head` is the file's first 12 bytes or all of a shorter file.
    static QString refusalOfHead(const QByteArray &head);
    // Where the sound begins: the start of the first 10 ms window that is no quieter than
    // 30 dB under the recording's loudest sample; 0 for a silent one.
    static qint64 soundStartMs(const AudioClip &clip);
    // Where the sound ends: the end of the last such window.
    static qint64 soundEndMs(const AudioClip &clip);

private:
    class Worker;

    Limits m_limits;
    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
};
