#include "clockfit.h"

#include <algorithm>
#include <cmath>

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

qint64 ClockFit::Line::nsOfFrame(double frame) const
{
    return t0Ns + qint64(std::llround(frame * nsPerFrame));
}

double ClockFit::Line::frameOfNs(qint64 ns) const
{
    return nsPerFrame > 0 ? double(ns - t0Ns) / nsPerFrame : 0;
}

void ClockFit::add(qint64 frame, qint64 ns)
{
    m_frames.append(frame);
    m_ns.append(ns);
}

ClockFit::Line ClockFit::fit(double nominalNsPerFrame) const
{
    Line line;
    const qsizetype n = m_frames.size();
    if (n == 0)
        return line;
    line.valid = true;
    line.nsPerFrame = nominalNsPerFrame;
    line.used = int(n);
    // Sums over nanoseconds since boot lose their last digits in a double: everything is
    // measured from the first reading.
    const qint64 originNs = m_ns.first();
    const qint64 originFrame = m_frames.first();
    if (n == 1) {
        line.t0Ns = originNs - qint64(std::llround(double(originFrame) * nominalNsPerFrame));
        return line;
    }

    QList<bool> kept(n, true);
    double intercept = 0, slope = nominalNsPerFrame;
    auto fitKept = [&] {
        double sx = 0, sy = 0, count = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (!kept[i])
                continue;
            sx += double(m_frames[i] - originFrame);
            sy += double(m_ns[i] - originNs);
            count += 1;
        }
        const double mx = sx / count, my = sy / count;
        double sxx = 0, sxy = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (!kept[i])
                continue;
            const double dx = double(m_frames[i] - originFrame) - mx;
            sxx += dx * dx;
            sxy += dx * (double(m_ns[i] - originNs) - my);
        }
        // Readings all of one frame say nothing of the slope: keep the nominal one.
        slope = sxx > 0 ? sxy / sxx : nominalNsPerFrame;
        intercept = my - slope * mx;
    };
    auto residual = [&](qsizetype i) {
        return double(m_ns[i] - originNs) - (intercept + slope * double(m_frames[i] - originFrame));
    };

    fitKept();
    for (int round = 0; round < 20; ++round) {
        QList<double> residuals;
        for (qsizetype i = 0; i < n; ++i) {
            if (kept[i])
                residuals.append(residual(i));
        }
        // Far off is judged against the readings' own spread (the median absolute deviation,
        // scaled to a standard deviation), never closer than 50 µs: a clean run's readings
        // agree to a few microseconds, and those must not be thinned for being a hair apart.
        const double centre = median(residuals);
        QList<double> deviations;
        for (const double r : residuals)
            deviations.append(std::abs(r - centre));
        const double limit = std::max(5 * 1.4826 * median(deviations), 50'000.0);
        const QList<bool> before = kept;
        for (qsizetype i = 0; i < n; ++i) {
            if (kept[i] && std::abs(residual(i) - centre) > limit)
                kept[i] = false;
        }
        if (kept == before)
            break;
        // Never down to a few: a run whose readings disagree that much is fitted as it is,
        // and its spread says so.
        if (std::count(kept.begin(), kept.end(), true) < std::max<qsizetype>(2, n / 2)) {
            kept = before;
            break;
        }
        fitKept();
    }

    double sumSquares = 0, worst = 0;
    int used = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!kept[i])
            continue;
        const double r = residual(i);
        sumSquares += r * r;
        worst = std::max(worst, std::abs(r));
        ++used;
    }
    line.nsPerFrame = slope;
    line.t0Ns = originNs + qint64(std::llround(intercept - slope * double(originFrame)));
    line.used = used;
    line.dropped = int(n) - used;
    line.residualRmsNs = std::sqrt(sumSquares / used);
    line.residualMaxNs = worst;
    return line;
}
