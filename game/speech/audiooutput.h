#pragma once

#include "speech/audioclip.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class Clock;

// Where the voices' clips are heard. A clip is scheduled for a moment on the clock's
// monotonic scale and is heard from there: the output knows when each sample it hands over
// will be heard (the device's play-out position and latency, mapped onto the clock and kept
// true as the run goes), and says when a clip really is. The game's thread never waits on it. One reader speaks at a time: a new clip takes over from the one playing at its
// own moment (so the next half verse can be scheduled while the last one still sounds), and a
// newer clip replaces one still waiting for its moment.
class AudioOutput
{
public:
    enum class State {
        Closed,      // nothing opened yet: the first play() or open() opens it
        Opening,     // being opened on the audio thread
        Open,        // clips play
        Unavailable, // no device, or it failed: clips are dropped in silence
    };

    // When a clip is heard, as the output learns it from the device's play-out position. Its
    // samples from `fromMs` (ms into the clip) on are heard at `heardMs` plus their offset: the
    // first report (fromMs 0) comes as its first sample is handed to the device, ahead of being
    // heard; another comes when the device stalls or its clock drifts, for what is still to come.
    // `handedMs` is the clock's reading when the report was made.
    struct ClipHeard
    {
        quint64 clip = 0;
        qint64 scheduledMs = 0;
        qint64 fromMs = 0;
        qint64 heardMs = 0;
        qint64 handedMs = 0;

        qint64 latenessMs() const { return heardMs - scheduledMs; }
    };

    virtual ~AudioOutput() = default;

    // The output the program uses: the system's default device, or the device-less sink when
    // the environment variable VELMO_AUDIO_SINK is "null". `clock` is read from the audio
    // thread too, so it must be safe to read from any thread (the system clock is).
    static std::unique_ptr<AudioOutput> create(const Clock &clock);

    // Opens the output ahead of the first clip, so that opening a device is not paid out of
    // the first clip's lead. Cheap to repeat.
    virtual void open() = 0;
    // Schedules `clip` to be heard from `startMs` (a moment already past starts it as soon as
    // the device can sound it, from its first sample) and returns its number, which its
    // reports carry.
    virtual quint64 play(const AudioClip &clip, qint64 startMs) = 0;
    // Silence from the next pull, for the clip playing and the one waiting.
    virtual void stop() = 0;
    // 0 (silent) .. 1 (as recorded); applies to the clip already playing.
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;

    virtual State state() const = 0;
    // Why the output is unavailable, in words for the player; empty otherwise.
    virtual QString problem() const = 0;

    // Both are called on the thread that owns the output, never on the audio thread.
    virtual void setClipHeardHandler(std::function<void(const ClipHeard &)> handler) = 0;
    // Called once, when the output turns unavailable.
    virtual void setUnavailableHandler(std::function<void(const QString &problem)> handler) = 0;
};
