/*
 * Converts between a recording's frame numbers and CLOCK_MONOTONIC nanoseconds through a fitted
 * line, and saves and loads that line with its fit quality as one "key value" pair a line. write()
 * goes through QSaveFile, so the file at the path is replaced only when commit succeeds. read()
 * splits every line into a hash, needs four keys and checks their ranges, and reads the quality
 * figures as zero when they are absent.
 */
#include "heardtiming.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

qint64 HeardTiming::nsOfFrame(double frame) const
{
    // For example, with nsPerFrame 20833.3, frame 3 lies t0Ns + 62500 ns on: 62499.9 is rounded,
    // not truncated.
    return t0Ns + qint64(std::llround(frame * nsPerFrame));
}

double HeardTiming::frameOfNs(qint64 ns) const
{
    // A zero or negative frame length gives frame 0 rather than a division by zero or a reversed
    // clock.
    return nsPerFrame > 0 ? double(ns - t0Ns) / nsPerFrame : 0;
}

bool HeardTiming::write(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed
    // write leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // Each value is written as a key and its value with one space between them, which is exactly
    // what read() splits on.
    const QString text = QStringLiteral("rate %1\nframes %2\nt0_ns %3\nns_per_frame %4\nppm %5\nlatency_ms %6\n"
                                        "residual_rms_us %7\nresidual_max_us %8\nreadings %9\n")
                             .arg(rate)
                             .arg(frames)
                             .arg(t0Ns)
                             .arg(nsPerFrame, 0, 'f', 6)
                             .arg(ppm, 0, 'f', 3)
                             .arg(latencyMs, 0, 'f', 3)
                             .arg(residualRmsUs, 0, 'f', 1)
                             .arg(residualMaxUs, 0, 'f', 1)
                             .arg(readings)
                         + QStringLiteral("readings_dropped %1\noverflows %2\n").arg(readingsDropped).arg(overflows);
    file.write(text.toUtf8());
    // The result of write() above is not checked on its own: QSaveFile remembers a write error and
    // commit() then discards the temporary file and returns false.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

std::optional<HeardTiming> HeardTiming::read(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<HeardTiming> {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // A timing file is a dozen short lines; anything much bigger is some other file.
    if (file.size() > 64 * 1024)
        return fail(QStringLiteral("too big for a timing file"));
    QHash<QString, QString> values;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // simplified() trims the line and turns each run of whitespace into one space. Blank lines
        // and lines with more than two words are skipped, and a repeated key keeps its last value.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2)
            values.insert(QString::fromLatin1(parts[0]), QString::fromLatin1(parts[1]));
    }
    bool ok = true;
    auto integer = [&](const char *key) {
        bool good = false;
        // A missing key gives an empty string, which fails toLongLong. ok only ever goes from true
        // to false, so one bad key fails the whole file.
        const qint64 value = values.value(QLatin1String(key)).toLongLong(&good);
        ok = ok && good;
        return value;
    };
    HeardTiming timing;
    // Clamping before the narrowing keeps a huge value from wrapping to some other int.
    timing.rate = int(std::clamp<qint64>(integer("rate"), 0, 10'000'000));
    timing.frames = integer("frames");
    timing.t0Ns = integer("t0_ns");
    bool good = false;
    timing.nsPerFrame = values.value(QStringLiteral("ns_per_frame")).toDouble(&good);
    ok = ok && good;
    // After this, the frame length must also lie within 1% of 1e9/rate. At rate 48000, 20833.33 ns
    // gives 0.99999984 and passes, while 41666.7 ns gives 2 and fails.
    if (!ok)
        return fail(QStringLiteral("not a recording's timing (rate, frames, t0_ns and ns_per_frame are needed)"));
    // A fitted frame length is within a few hundred parts per million of the nominal one.
    if (timing.rate <= 0 || timing.frames < 0 || !std::isfinite(timing.nsPerFrame)
        || std::abs(timing.nsPerFrame * timing.rate / 1e9 - 1) > 0.01)
        return fail(QStringLiteral("a rate, frame count or frame length out of range"));
    // The rest says how good the fit was; a file without it still places the frames.
    timing.ppm = values.value(QStringLiteral("ppm")).toDouble();
    // An absent key reads as an empty string, which converts to 0, so none of these figures can
    // fail the read.
    timing.latencyMs = values.value(QStringLiteral("latency_ms")).toDouble();
    timing.residualRmsUs = values.value(QStringLiteral("residual_rms_us")).toDouble();
    timing.residualMaxUs = values.value(QStringLiteral("residual_max_us")).toDouble();
    timing.readings = values.value(QStringLiteral("readings")).toInt();
    timing.readingsDropped = values.value(QStringLiteral("readings_dropped")).toInt();
    timing.overflows = values.value(QStringLiteral("overflows")).toInt();
    return timing;
}
