#pragma once

#include <QAudioFormat>
#include <QObject>
#include <QString>

#include <functional>

class ScheduledStream;

// What pulls a scheduled stream on the audio thread: a device, or the device-less sink.
// Created, used and destroyed on that thread.
class AudioSinkDriver : public QObject
{
public:
    // Finds the output and the format the stream must produce; false, with a reason for the
    // player, when there is none.
    virtual bool open(QString *problem) = 0;
    virtual QAudioFormat format() const = 0;
    // Starts pulling; false, with a reason, when the output refuses to start.
    virtual bool start(ScheduledStream *stream, QString *problem) = 0;

    // For a failure after a good start: the device went away mid-play.
    void setBrokenHandler(std::function<void(const QString &problem)> handler)
    {
        m_onBroken = std::move(handler);
    }

protected:
    void reportBroken(const QString &problem)
    {
        if (m_onBroken)
            m_onBroken(problem);
    }

private:
    std::function<void(const QString &)> m_onBroken;
};
