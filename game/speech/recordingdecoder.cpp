#include "recordingdecoder.h"

#include "speech/pcmconverter.h"
#include "speech/regularfile.h"
#include "speech/truncationcheck.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace {

const QString kRecordingNotAudio = QStringLiteral("音声として読めません");
// A decoder that fails after this much sound has given the start of a recording cut short,
// not noise behind a header.
constexpr qint64 kPlayableBeforeFailureMs = 100;

DecodedRecording refusedRecording(const QString &error)
{
    DecodedRecording out;
    out.error = error;
    return out;
}

// The file read and checked before any decoder sees it, so that nothing but a file that says
// it is audio gets as far as the speakers, and nothing but a regular file is opened.
QString refusalOfFile(const RegularFile &file)
{
    if (!file.isRead())
        return RegularFile::reason(file.kind(), QStringLiteral("音声ファイル"));
    if (file.isTooBig())
        return QStringLiteral("ファイルが大きすぎます");
    if (file.bytes().isEmpty())
        return QStringLiteral("ファイルが空です");
    return RecordingDecoder::refusalOfHead(file.bytes().left(12));
}

// The threshold both ends of the sound are measured against: about 30 dB under the loudest
// sample, and never the noise floor.
int soundThreshold(const AudioClip &clip)
{
    int peak = 0;
    for (qint16 sample : clip.samples)
        peak = std::max(peak, std::abs(int(sample)));
    return std::max(peak / 32, 64);
}

bool windowIsSounding(const AudioClip &clip, qsizetype start, qsizetype end, int threshold)
{
    for (qsizetype i = start; i < end; ++i) {
        if (std::abs(int(clip.samples[i])) >= threshold)
            return true;
    }
    return false;
}

} // namespace

class RecordingDecoder::Worker : public QObject
{
public:
    struct Job
    {
        QString fileName;
        int sampleRate = 0;
        Limits limits;
        std::shared_ptr<QPromise<DecodedRecording>> promise;
    };

    void enqueue(Job job)
    {
        m_queue.push_back(std::move(job));
        if (!m_decoder)
            startNext();
    }

    // Every promise still open is finished, so that nobody waits on a decode that will not come.
    void abandonAll()
    {
        if (m_decoder)
            finishCurrent(refusedRecording(QStringLiteral("読み込みを中止しました")));
        for (Job &job : m_queue)
            settle(job, refusedRecording(QStringLiteral("読み込みを中止しました")));
        m_queue.clear();
    }

private:
    static void settle(Job &job, const DecodedRecording &result)
    {
        job.promise->addResult(result);
        job.promise->finish();
    }

    void startNext()
    {
        while (!m_queue.empty()) {
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
            const RegularFile file = RegularFile::read(m_current.fileName, m_current.limits.maxFileBytes);
            if (const QString refusal = refusalOfFile(file); !refusal.isEmpty()) {
                settle(m_current, refusedRecording(refusal));
                continue;
            }
            begin(file.bytes());
            return;
        }
    }

    void begin(const QByteArray &bytes)
    {
        m_samples.clear();
        m_rate = 0;
        m_bytes = bytes;
        m_decoder = new QAudioDecoder(this);
        if (!m_decoder->isSupported()) {
            finishCurrent(refusedRecording(QStringLiteral("録音を読む仕組みがありません")));
            return;
        }
        QAudioFormat format;
        format.setSampleRate(m_current.sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_decoder->setAudioFormat(format);
        // The decoder's child, so that it outlives the decoder's last read of it.
        auto *source = new QBuffer(m_decoder);
        source->setData(bytes);
        source->open(QIODevice::ReadOnly);
        m_decoder->setSourceDevice(source);
        connect(m_decoder, &QAudioDecoder::bufferReady, this, &Worker::takeBuffer);
        connect(m_decoder, &QAudioDecoder::finished, this, &Worker::decoded);
        connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this, &Worker::failed);
        m_timeout = new QTimer(this);
        m_timeout->setSingleShot(true);
        connect(m_timeout, &QTimer::timeout, this, [this] {
            finishCurrent(refusedRecording(QStringLiteral("読み込みに時間がかかりすぎます")));
        });
        m_timeout->start(m_current.limits.timeoutMs);
        m_decoder->start();
    }

    void takeBuffer()
    {
        if (!m_decoder)
            return;
        while (m_decoder && m_decoder->bufferAvailable()) {
            const QAudioBuffer buffer = m_decoder->read();
            if (!buffer.isValid())
                continue;
            const QAudioFormat format = buffer.format();
            if (m_rate == 0)
                m_rate = format.sampleRate();
            if (format.sampleRate() != m_rate || m_rate <= 0) {
                finishCurrent(refusedRecording(kRecordingNotAudio));
                return;
            }
            m_samples.append(PcmConverter::toMono(buffer.constData<char>(), buffer.byteCount(), format));
            if (decodedMs() > m_current.limits.maxLengthMs) {
                finishCurrent(refusedRecording(QStringLiteral("録音が長すぎます（%1秒まで）")
                                                   .arg(m_current.limits.maxLengthMs / 1000)));
                return;
            }
        }
    }

    qint64 decodedMs() const { return m_rate > 0 ? qint64(m_samples.size()) * 1000 / m_rate : 0; }

    void decoded()
    {
        if (!m_decoder)
            return;
        takeBuffer();
        if (!m_decoder)
            return;
        if (m_samples.isEmpty() || m_rate <= 0) {
            finishCurrent(refusedRecording(kRecordingNotAudio));
            return;
        }
        finishCurrent(recording(TruncationCheck::isCut(m_bytes, decodedMs())));
    }

    // A stream that breaks off after its first part is a recording cut short: that part plays.
    void failed()
    {
        if (!m_decoder)
            return;
        takeBuffer();
        if (!m_decoder)
            return;
        if (m_rate <= 0 || decodedMs() < kPlayableBeforeFailureMs) {
            finishCurrent(refusedRecording(kRecordingNotAudio));
            return;
        }
        finishCurrent(recording(true));
    }

    DecodedRecording recording(bool cut) const
    {
        DecodedRecording out;
        out.clip.sampleRate = m_current.sampleRate;
        out.clip.samples = PcmConverter::resample(m_samples, m_rate, m_current.sampleRate);
        out.lengthMs = out.clip.durationMs();
        out.soundStartMs = RecordingDecoder::soundStartMs(out.clip);
        out.soundEndMs = RecordingDecoder::soundEndMs(out.clip);
        if (cut)
            out.warning = QStringLiteral("録音が途中で切れています（%1秒まで）").arg(double(out.lengthMs) / 1000.0, 0, 'f', 1);
        return out;
    }

    void finishCurrent(const DecodedRecording &result)
    {
        if (!m_decoder)
            return;
        // Torn down after the signal that brought us here has returned into the decoder.
        m_decoder->disconnect(this);
        m_decoder->stop();
        m_decoder->deleteLater();
        m_decoder = nullptr;
        if (m_timeout) {
            m_timeout->stop();
            m_timeout->deleteLater();
            m_timeout = nullptr;
        }
        m_samples.clear();
        m_bytes.clear();
        settle(m_current, result);
        QMetaObject::invokeMethod(this, [this] { if (!m_decoder) startNext(); }, Qt::QueuedConnection);
    }

    std::deque<Job> m_queue;
    Job m_current;
    QByteArray m_bytes; // the file being decoded, as read
    QAudioDecoder *m_decoder = nullptr;
    QTimer *m_timeout = nullptr;
    QList<qint16> m_samples;
    int m_rate = 0;
};

RecordingDecoder::RecordingDecoder()
    : m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("recording decoder"));
    m_worker = new Worker;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

RecordingDecoder::~RecordingDecoder()
{
    Worker *worker = m_worker;
    QThread *thread = m_thread;
    // Asked of the worker's own thread, which then ends; the wait for it has an end too.
    QMetaObject::invokeMethod(worker, [worker, thread] {
        worker->abandonAll();
        delete worker;
        thread->quit();
    }, Qt::QueuedConnection);
    if (thread->wait(QDeadlineTimer(ShutdownWaitMs))) {
        delete thread;
        return;
    }
    // Quitting must not wait on a media back end that does not let go: the thread, and the
    // worker it still runs, stay until the program ends.
    qWarning("the recording decoder's thread did not end in time; it is left running");
}

QFuture<DecodedRecording> RecordingDecoder::decode(const QString &fileName, int sampleRate)
{
    auto promise = std::make_shared<QPromise<DecodedRecording>>();
    promise->start();
    QFuture<DecodedRecording> future = promise->future();
    if (sampleRate <= 0) {
        promise->addResult(refusedRecording(kRecordingNotAudio));
        promise->finish();
        return future;
    }
    Worker::Job job{fileName, sampleRate, m_limits, std::move(promise)};
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, job = std::move(job)]() mutable {
        worker->enqueue(std::move(job));
    }, Qt::QueuedConnection);
    return future;
}

QString RecordingDecoder::refusalOfHead(const QByteArray &head)
{
    const auto byte = [&head](int i) { return i < head.size() ? quint8(head.at(i)) : 0; };
    if (head.startsWith("OggS") || head.startsWith("fLaC") || head.startsWith("ID3"))
        return {};
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return {};
    // An MPEG audio frame: the sync bits, a layer, and a bit rate and sampling rate that exist.
    if (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0 && (byte(1) & 0x06) != 0 && (byte(2) >> 4) != 0x0F
        && ((byte(2) >> 2) & 0x03) != 0x03)
        return {};
    return kRecordingNotAudio;
}

qint64 RecordingDecoder::soundStartMs(const AudioClip &clip)
{
    if (clip.samples.isEmpty() || clip.sampleRate <= 0)
        return 0;
    const int threshold = soundThreshold(clip);
    const qsizetype window = std::max(1, clip.sampleRate / 100);
    for (qsizetype start = 0; start < clip.samples.size(); start += window) {
        if (windowIsSounding(clip, start, std::min(start + window, clip.samples.size()), threshold))
            return qint64(start) * 1000 / clip.sampleRate;
    }
    return 0;
}

qint64 RecordingDecoder::soundEndMs(const AudioClip &clip)
{
    if (clip.samples.isEmpty() || clip.sampleRate <= 0)
        return 0;
    const int threshold = soundThreshold(clip);
    const qsizetype window = std::max(1, clip.sampleRate / 100);
    for (qsizetype end = clip.samples.size(); end > 0;) {
        const qsizetype start = ((end - 1) / window) * window;
        if (windowIsSounding(clip, start, end, threshold))
            return qint64(end) * 1000 / clip.sampleRate;
        end = start;
    }
    return 0;
}
