/*
 * Runs an audio sink on a thread of its own, which the game's thread drives only by posting
 * lambdas to an object living there and by changing the shared AudioControls atomics. open()
 * starts the thread and posts the driver's setup, play() posts a clip to be resampled and
 * scheduled on the stream, and stop() and setVolume() only touch the atomics. Failures and heard
 * reports come back as queued calls run on the owner's thread, which alone keeps the state and
 * calls the handlers.
 */
#include "streamedaudiooutput.h"

#include "speech/audiosinkdriver.h"
#include "speech/pcmconverter.h"
#include "speech/scheduledstream.h"

#include <QMetaObject>

#include <algorithm>

// What the audio thread makes in open(): created on the game's thread, then filled and used only
// inside posted lambdas, and deleted by one more posted lambda in the destructor.
struct StreamedAudioOutput::AudioSide
{
    std::unique_ptr<AudioSinkDriver> driver;
    std::unique_ptr<ScheduledStream> stream;
    // Set on any failure, so that play requests queued behind it are dropped on arrival.
    bool failed = false;
};

StreamedAudioOutput::StreamedAudioOutput(DriverFactory makeDriver)
    : m_makeDriver(std::move(makeDriver)), m_controls(std::make_shared<AudioControls>())
{
    m_thread.setObjectName(QStringLiteral("audio output"));
}

StreamedAudioOutput::~StreamedAudioOutput()
{
    // An output never opened has no thread, context or side to take down.
    if (!m_thread.isRunning())
        return;
    // The sink and its stream go on the thread that made them, and once they are gone nothing
    // there calls back into this object.
    AudioSide *side = m_side;
    // The blocking call makes the destructor wait until the side is gone on the audio thread; the
    // driver is reset before the stream that start() handed it.
    QMetaObject::invokeMethod(m_audioContext, [side] {
        side->driver.reset();
        side->stream.reset();
        delete side;
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_audioContext; // its thread has ended, so no event for it is left to deliver
}

void StreamedAudioOutput::open()
{
    // Only the first call does anything; play() calls it every time, so after a failure the output
    // stays Unavailable rather than retrying.
    if (m_state != State::Closed)
        return;
    m_state = State::Opening;
    // The setup lambda is queued, so it runs on the audio thread once its event loop delivers it.
    m_thread.start();
    m_audioContext = new QObject;
    m_audioContext->moveToThread(&m_thread);
    m_side = new AudioSide;

    AudioSide *side = m_side;
    QMetaObject::invokeMethod(m_audioContext, [this, side] {
        // The owner hears back only through queued calls, run on its own thread.
        auto tellOwner = [this](auto call) {
            QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        };
        QString problem;
        // The factory runs here, so the driver is made on the thread that will own it.
        side->driver = m_makeDriver();
        if (!side->driver->open(&problem)) {
            side->failed = true;
            tellOwner([this, problem] { becomeUnavailable(problem); });
            return;
        }
        side->stream = std::make_unique<ScheduledStream>(side->driver->format(), m_controls);
        // Called on whatever thread renders: it only posts.
        side->stream->setHeardHandler([tellOwner, this](const ClipHeard &heard) {
            tellOwner([this, heard] { clipHeard(heard); });
        });
        side->driver->setBrokenHandler([tellOwner, side, this](const QString &why) {
            side->failed = true;
            tellOwner([this, why] { becomeUnavailable(why); });
        });
        if (!side->driver->start(side->stream.get(), &problem)) {
            side->failed = true;
            tellOwner([this, problem] { becomeUnavailable(problem); });
            return;
        }
        // Queued after any failure report posted earlier, so the state goes to Open only if
        // nothing has already made it Unavailable.
        tellOwner([this] {
            if (m_state == State::Opening)
                m_state = State::Open;
        });
    }, Qt::QueuedConnection);
}

quint64 StreamedAudioOutput::play(const AudioClip &clip, qint64 startMs)
{
    // The id is taken before the availability check, so each call gets a distinct id even when its
    // clip will never sound.
    const quint64 id = ++m_lastClip;
    // The stop count is read at request time: a stop() before the posted lambda runs makes it drop
    // the clip, and one after setClip() lets the stream drop it at its next render.
    const quint64 stops = m_controls->stops.load();
    open();
    // While Opening, requests are still posted; they queue behind the setup and find either the
    // stream made or failed set.
    if (m_state == State::Unavailable)
        return id;
    AudioSide *side = m_side;
    QMetaObject::invokeMethod(m_audioContext, [side, clip, startMs, id, stops, controls = m_controls] {
        if (side->failed || !side->stream || stops != controls->stops.load())
            return;
        ScheduledStream::Clip scheduled;
        scheduled.id = id;
        scheduled.stops = stops;
        scheduled.startMs = startMs;
        // Resampling runs on the audio thread, to the rate of the format the driver reported.
        scheduled.samples = PcmConverter::resample(clip.samples, clip.sampleRate,
                                                   side->stream->format().sampleRate());
        side->stream->setClip(std::move(scheduled));
    }, Qt::QueuedConnection);
    return id;
}

void StreamedAudioOutput::stop()
{
    // Nothing is posted: the moved counter alone drops queued requests and the clip being
    // rendered.
    ++m_controls->stops;
}

void StreamedAudioOutput::setVolume(double volume)
{
    // Out-of-range values are clamped: 1.5 is stored as 1.0, and -0.2 as 0.0.
    m_controls->volume.store(float(std::clamp(volume, 0.0, 1.0)));
}

double StreamedAudioOutput::volume() const
{
    return m_controls->volume.load();
}

void StreamedAudioOutput::setClipHeardHandler(std::function<void(const ClipHeard &)> handler)
{
    m_onClipHeard = std::move(handler);
}

void StreamedAudioOutput::setUnavailableHandler(std::function<void(const QString &)> handler)
{
    m_onUnavailable = std::move(handler);
}

void StreamedAudioOutput::becomeUnavailable(const QString &problem)
{
    // Only the first problem is kept and reported; later ones are dropped.
    if (m_state == State::Unavailable)
        return;
    m_state = State::Unavailable;
    m_problem = problem;
    if (m_onUnavailable)
        m_onUnavailable(problem);
}

void StreamedAudioOutput::clipHeard(const ClipHeard &heard)
{
    // Reached through a queued call, so the handler runs on the owner's thread.
    if (m_onClipHeard)
        m_onClipHeard(heard);
}
