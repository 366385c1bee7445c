#pragma once

#include "speech/audiooutput.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class AudioSinkDriver;
class ScheduledStream;
struct AudioControls;

// An output whose sink runs on a thread of its own: the game's thread only posts requests and
// flips atomics, and hears back through queued calls. The driver decides what pulls.
class StreamedAudioOutput : public QObject, public AudioOutput
{
public:
    using DriverFactory = std::function<std::unique_ptr<AudioSinkDriver>()>;

    // `makeDriver` runs on the audio thread.
    explicit StreamedAudioOutput(DriverFactory makeDriver);
    ~StreamedAudioOutput() override;

    void open() override;
    quint64 play(const AudioClip &clip, qint64 startMs) override;
    void stop() override;
    void setVolume(double volume) override;
    double volume() const override;
    State state() const override { return m_state; }
    QString problem() const override { return m_problem; }
    void setClipHeardHandler(std::function<void(const ClipHeard &)> handler) override;
    void setUnavailableHandler(std::function<void(const QString &)> handler) override;

private:
    struct AudioSide; // lives on the audio thread

    void becomeUnavailable(const QString &problem);
    void clipHeard(const ClipHeard &heard);

    DriverFactory m_makeDriver;
    std::shared_ptr<AudioControls> m_controls;
    QThread m_thread;
    QObject *m_audioContext = nullptr; // on the audio thread; requests are posted to it
    AudioSide *m_side = nullptr;
    State m_state = State::Closed;
    QString m_problem;
    quint64 m_lastClip = 0;
    std::function<void(const ClipHeard &)> m_onClipHeard;
    std::function<void(const QString &)> m_onUnavailable;
};
