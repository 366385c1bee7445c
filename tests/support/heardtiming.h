#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Where a recording's frames lie on CLOCK_MONOTONIC, as the recorder fitted them: the file
// beside a recording, one "key value" a line, so a shell script can read it with grep.
struct HeardTiming
{
    int rate = 0;
    qint64 frames = 0;
    qint64 t0Ns = 0;          // the moment frame 0 was heard
    double nsPerFrame = 0;    // the fitted frame length
    double ppm = 0;           // how far that is from the nominal rate's, in parts per million
    double latencyMs = 0;     // the median record latency taken off each reading (negative for
                              // a sink's monitor: it hands frames over before they are heard)
    double residualRmsUs = 0; // the readings' spread about the line
    double residualMaxUs = 0;
    int readings = 0;
    int readingsDropped = 0;
    int overflows = 0;        // times the server dropped frames the recorder was too slow for

    qint64 nsOfFrame(double frame) const;
    double frameOfNs(qint64 ns) const;

    bool write(const QString &path, QString *error) const;
    // Empty, with the reason in `error`, for a file that is missing, damaged or not of this kind.
    static std::optional<HeardTiming> read(const QString &path, QString *error);
};
