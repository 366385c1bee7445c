#pragma once

#include <QList>
#include <QtGlobal>

// One straight line from frame numbers to CLOCK_MONOTONIC nanoseconds, fitted to many single
// readings of "this frame was at that moment". Each reading carries its own jitter (when the
// reader ran, how fresh the server's timing was); a line through all of them, readings far off
// it dropped, places every frame far better than any one reading does.
class ClockFit
{
public:
    struct Line
    {
        bool valid = false;
        qint64 t0Ns = 0;         // the moment of frame 0
        double nsPerFrame = 0;   // the slope: the recording's real frame length
        double residualRmsNs = 0;
        double residualMaxNs = 0; // the largest distance of a kept reading from the line
        int used = 0;
        int dropped = 0;

        qint64 nsOfFrame(double frame) const;
        double frameOfNs(qint64 ns) const;
    };

    void add(qint64 frame, qint64 ns);
    int size() const { return int(m_frames.size()); }

    // The least-squares line, refitted without the readings that lie far from it until none
    // does. With fewer than two readings the slope is the nominal one, through the reading.
    Line fit(double nominalNsPerFrame) const;

private:
    QList<qint64> m_frames;
    QList<qint64> m_ns;
};
