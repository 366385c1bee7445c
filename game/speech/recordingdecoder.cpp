#include "recordingdecoder.h"

#include "speech/pcmconverter.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <deque>

namespace {

const QString kRecordingNotAudio = QStringLiteral("音声として読めません");

DecodedRecording refusedRecording(const QString &error)
{
    DecodedRecording out;
    out.error = error;
    return out;
}

// A check of the file before any decoder sees it, so that nothing but a file that says it is
// audio gets as far as the speakers.
DecodedRecording refusalBeforeDecoding(const QString &fileName, qint64 maxBytes, bool *refused)
{
    *refused = true;
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        return refusedRecording(QStringLiteral("ファイルが見つかりません"));
    if (info.size() == 0)
        return refusedRecording(QStringLiteral("ファイルが空です"));
    if (info.size() > maxBytes)
        return refusedRecording(QStringLiteral("ファイルが大きすぎます"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return refusedRecording(QStringLiteral("ファイルを開けません"));
    const QString headRefusal = RecordingDecoder::refusalOfHead(file.read(12));
    if (!headRefusal.isEmpty())
        return refusedRecording(headRefusal);
    *refused = false;
    return {};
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
            bool refused = false;
            DecodedRecording refusal = refusalBeforeDecoding(m_current.fileName, m_current.limits.maxFileBytes, &refused);
            if (refused) {
                settle(m_current, refusal);
                continue;
            }
            begin();
            return;
        }
    }

    void begin()
    {
        m_samples.clear();
        m_rate = 0;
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
        m_decoder->setSource(QUrl::fromLocalFile(QFileInfo(m_current.fileName).absoluteFilePath()));
        connect(m_decoder, &QAudioDecoder::bufferReady, this, &Worker::takeBuffer);
        connect(m_decoder, &QAudioDecoder::finished, this, &Worker::decoded);
        connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
                [this](QAudioDecoder::Error) { finishCurrent(refusedRecording(kRecordingNotAudio)); });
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
            if (qint64(m_samples.size()) * 1000 / m_rate > m_current.limits.maxLengthMs) {
                finishCurrent(refusedRecording(QStringLiteral("録音が長すぎます（%1秒まで）")
                                                   .arg(m_current.limits.maxLengthMs / 1000)));
                return;
            }
        }
    }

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
        DecodedRecording out;
        out.clip.sampleRate = m_current.sampleRate;
        out.clip.samples = PcmConverter::resample(m_samples, m_rate, m_current.sampleRate);
        out.lengthMs = out.clip.durationMs();
        out.soundEndMs = RecordingDecoder::soundEndMs(out.clip);
        finishCurrent(out);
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
        settle(m_current, result);
        QMetaObject::invokeMethod(this, [this] { if (!m_decoder) startNext(); }, Qt::QueuedConnection);
    }

    std::deque<Job> m_queue;
    Job m_current;
    QAudioDecoder *m_decoder = nullptr;
    QTimer *m_timeout = nullptr;
    QList<qint16> m_samples;
    int m_rate = 0;
};

RecordingDecoder::RecordingDecoder()
{
    m_thread.setObjectName(QStringLiteral("recording decoder"));
    m_worker = new Worker;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

RecordingDecoder::~RecordingDecoder()
{
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] {
        worker->abandonAll();
        delete worker;
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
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

qint64 RecordingDecoder::soundEndMs(const AudioClip &clip)
{
    if (clip.samples.isEmpty() || clip.sampleRate <= 0)
        return 0;
    int peak = 0;
    for (qint16 sample : clip.samples)
        peak = std::max(peak, std::abs(int(sample)));
    const int threshold = std::max(peak / 32, 64); // about 30 dB down, and never the noise floor
    const qsizetype window = std::max(1, clip.sampleRate / 100);
    for (qsizetype end = clip.samples.size(); end > 0;) {
        const qsizetype start = ((end - 1) / window) * window;
        for (qsizetype i = start; i < end; ++i) {
            if (std::abs(int(clip.samples[i])) >= threshold)
                return qint64(end) * 1000 / clip.sampleRate;
        }
        end = start;
    }
    return 0;
}
