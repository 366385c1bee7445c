#include "heardanalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include <soxr.h>

namespace {

// A clip's own level under which a stretch of it counts as quiet: below what a listener hears
// beside a voice, and above the ringing a band-limited resampler leaves where sound stops.
constexpr float ClipQuietLevel = 8;
// How near a sounding sample of the clip a recorded silence still counts as a dropout: a
// waveform crossing zero is silent for a sample or two and is still sounding.
constexpr qint64 SoundingReach = 24;
// The longest stretch of recording searched, clip included: a minute and a half at 48 kHz. A
// caller asking for more asks for no search around a moment, and the transforms would take
// hundreds of megabytes.
constexpr qint64 LargestRegion = qint64(1) << 22;

std::vector<float> resampleFloat(const float *samples, size_t count, double fromRate, double toRate)
{
    const size_t outCount = size_t(std::llround(double(count) * toRate / fromRate));
    std::vector<float> out(outCount, 0.0f);
    if (count == 0 || outCount == 0)
        return out;
    if (fromRate == toRate) {
        std::copy(samples, samples + count, out.begin());
        return out;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    size_t produced = 0;
    if (soxr_oneshot(fromRate, toRate, 1, samples, count, nullptr, out.data(), outCount, &produced, &io, &quality,
                     &runtime))
        return std::vector<float>(outCount, 0.0f);
    // One sample either side of the exact length: the last one made stands for a missing one.
    for (size_t i = produced; i < outCount; ++i)
        out[i] = produced > 0 ? out[produced - 1] : 0.0f;
    return out;
}

using Complex = std::complex<double>;

// In place, radix 2; `inverse` leaves the result unscaled.
void fft(std::vector<Complex> &data, bool inverse)
{
    const size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = (inverse ? 2 : -2) * M_PI / double(length);
        // Twiddles for this stage computed once, each from the exact angle, so the error does
        // not grow along a long stage as repeated multiplication would make it.
        std::vector<Complex> twiddles(length / 2);
        for (size_t k = 0; k < length / 2; ++k)
            twiddles[k] = std::polar(1.0, angle * double(k));
        for (size_t start = 0; start < n; start += length) {
            for (size_t k = 0; k < length / 2; ++k) {
                const Complex even = data[start + k];
                const Complex odd = data[start + k + length / 2] * twiddles[k];
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
            }
        }
    }
}

// Normalised cross-correlation of `clip` against `region` at every lag where the clip lies
// wholly inside it: lag l compares clip[i] with region[l + i].
std::vector<double> correlationScores(const std::vector<float> &region, const std::vector<float> &clip)
{
    const size_t lags = region.size() - clip.size() + 1;
    size_t n = 1;
    while (n < region.size() + clip.size())
        n <<= 1;
    std::vector<Complex> r(n), c(n);
    for (size_t i = 0; i < region.size(); ++i)
        r[i] = region[i];
    for (size_t i = 0; i < clip.size(); ++i)
        c[i] = clip[i];
    fft(r, false);
    fft(c, false);
    for (size_t i = 0; i < n; ++i)
        r[i] *= std::conj(c[i]);
    fft(r, true);

    double clipEnergy = 0;
    for (const float v : clip)
        clipEnergy += double(v) * v;
    std::vector<double> prefix(region.size() + 1, 0.0);
    for (size_t i = 0; i < region.size(); ++i)
        prefix[i + 1] = prefix[i] + double(region[i]) * region[i];
    std::vector<double> scores(lags, 0.0);
    for (size_t l = 0; l < lags; ++l) {
        const double energy = prefix[l + clip.size()] - prefix[l];
        // Where the region is all but silent the ratio means nothing.
        if (energy > clipEnergy * 1e-9 && clipEnergy > 0)
            scores[l] = r[l].real() / double(n) / std::sqrt(energy * clipEnergy);
    }
    return scores;
}

double scoreAt(const std::vector<float> &region, const std::vector<float> &clip, size_t lag)
{
    double dot = 0, clipEnergy = 0, energy = 0;
    for (size_t i = 0; i < clip.size(); ++i) {
        const double r = region[lag + i];
        dot += r * clip[i];
        clipEnergy += double(clip[i]) * clip[i];
        energy += r * r;
    }
    return energy > 0 && clipEnergy > 0 ? dot / std::sqrt(energy * clipEnergy) : 0;
}

} // namespace

QList<float> HeardAnalysis::resampled(const QList<qint16> &samples, int fromRate, int toRate)
{
    if (fromRate <= 0 || toRate <= 0)
        return {};
    const std::vector<float> in(samples.begin(), samples.end());
    const std::vector<float> out = resampleFloat(in.data(), in.size(), fromRate, toRate);
    return QList<float>(out.begin(), out.end());
}

HeardAnalysis::Location HeardAnalysis::locateClip(const QList<qint16> &recording, int recordingRate,
                                                  const QList<qint16> &clip, int clipRate, qint64 expectedFrame,
                                                  qint64 searchFrames)
{
    if (recordingRate <= 0 || clipRate <= 0 || recording.isEmpty() || clip.isEmpty() || searchFrames < 0)
        return {};
    const QList<float> converted = resampled(clip, clipRate, recordingRate);
    const std::vector<float> clipAtRate(converted.begin(), converted.end());
    const qint64 clipFrames = qint64(clipAtRate.size());
    if (clipFrames == 0 || std::none_of(clipAtRate.begin(), clipAtRate.end(), [](float v) { return v != 0; }))
        return {};

    // Lags from which some of the clip still falls on the recording.
    const qint64 lagFrom = std::max(expectedFrame - searchFrames, -(clipFrames - 1));
    const qint64 lagTo = std::min(expectedFrame + searchFrames, qint64(recording.size()) - 1);
    if (lagFrom > lagTo)
        return {};
    const qint64 regionFrames = lagTo - lagFrom + clipFrames;
    if (regionFrames > LargestRegion)
        return {};
    std::vector<float> region(size_t(regionFrames), 0.0f);
    for (qint64 i = 0; i < regionFrames; ++i) {
        const qint64 at = lagFrom + i;
        if (at >= 0 && at < recording.size())
            region[size_t(i)] = recording[at];
    }

    // Coarse: speech at a quarter of 48 kHz keeps all it needs to be told apart from itself a
    // few milliseconds on, and the transform is a quarter as long.
    const int factor = recordingRate >= 32000 ? 4 : recordingRate >= 16000 ? 2 : 1;
    const double coarseRate = double(recordingRate) / factor;
    const std::vector<float> coarseRegion = resampleFloat(region.data(), region.size(), recordingRate, coarseRate);
    const std::vector<float> coarseClip = resampleFloat(clipAtRate.data(), clipAtRate.size(), recordingRate, coarseRate);
    std::vector<qint64> candidates;
    if (!coarseClip.empty() && coarseRegion.size() >= coarseClip.size()) {
        const std::vector<double> scores = correlationScores(coarseRegion, coarseClip);
        // The best few peaks, each refined: a voice's pitch puts lesser peaks a period either side
        // of the right one, and the coarse rate can rank two close peaks the wrong way round.
        std::vector<size_t> peaks;
        for (size_t l = 0; l < scores.size(); ++l) {
            const bool left = l == 0 || scores[l] >= scores[l - 1];
            const bool right = l + 1 == scores.size() || scores[l] >= scores[l + 1];
            if (left && right && scores[l] > 0)
                peaks.push_back(l);
        }
        const size_t keep = std::min<size_t>(peaks.size(), 4);
        std::partial_sort(peaks.begin(), peaks.begin() + qsizetype(keep), peaks.end(),
                          [&](size_t a, size_t b) { return scores[a] > scores[b]; });
        for (size_t i = 0; i < keep; ++i)
            candidates.push_back(qint64(peaks[i]) * factor);
    } else {
        candidates.push_back((lagTo - lagFrom) / 2);
    }

    // Fine: every frame around each candidate, at the full rate.
    Location best;
    const qint64 reach = 2 * factor;
    for (const qint64 candidate : candidates) {
        for (qint64 lag = std::max<qint64>(0, candidate - reach); lag <= std::min(lagTo - lagFrom, candidate + reach);
             ++lag) {
            const double score = scoreAt(region, clipAtRate, size_t(lag));
            if (score > best.score) {
                best.score = score;
                best.frame = lagFrom + lag;
            }
        }
    }
    if (best.score <= 0)
        return {};
    return best;
}

QList<HeardAnalysis::Gap> HeardAnalysis::silenceGaps(const QList<qint16> &recording, qint64 fromFrame,
                                                     qint64 toFrame, qint64 minFrames)
{
    QList<Gap> gaps;
    const qint64 from = std::clamp<qint64>(fromFrame, 0, recording.size());
    const qint64 to = std::clamp<qint64>(toFrame, from, recording.size());
    const qint64 shortest = std::max<qint64>(1, minFrames);
    qint64 runStart = -1;
    for (qint64 i = from; i <= to; ++i) {
        const bool silent = i < to && std::abs(int(recording[i])) <= SilentLevel;
        if (silent && runStart < 0)
            runStart = i;
        if (!silent && runStart >= 0) {
            if (i - runStart >= shortest)
                gaps.append({runStart, i - runStart});
            runStart = -1;
        }
    }
    return gaps;
}

QList<HeardAnalysis::Gap> HeardAnalysis::dropouts(const QList<qint16> &recording, int recordingRate,
                                                  qint64 clipFrame, const QList<qint16> &clip, int clipRate,
                                                  qint64 minFrames)
{
    QList<Gap> gaps;
    const QList<float> clipAtRate = resampled(clip, clipRate, recordingRate);
    const qint64 clipFrames = clipAtRate.size();
    if (clipFrames == 0)
        return gaps;
    // How far each frame of the clip is from its nearest sounding sample, both ways.
    std::vector<qint64> distance(size_t(clipFrames), std::numeric_limits<qint64>::max() / 2);
    qint64 last = -std::numeric_limits<qint64>::max() / 2;
    for (qint64 j = 0; j < clipFrames; ++j) {
        if (std::abs(clipAtRate[j]) > ClipQuietLevel)
            last = j;
        distance[size_t(j)] = j - last;
    }
    last = std::numeric_limits<qint64>::max() / 2;
    for (qint64 j = clipFrames - 1; j >= 0; --j) {
        if (std::abs(clipAtRate[j]) > ClipQuietLevel)
            last = j;
        distance[size_t(j)] = std::min(distance[size_t(j)], last - j);
    }

    const qint64 from = std::clamp<qint64>(clipFrame, 0, recording.size());
    const qint64 to = std::clamp<qint64>(clipFrame + clipFrames, from, recording.size());
    const qint64 shortest = std::max<qint64>(1, minFrames);
    qint64 runStart = -1;
    for (qint64 i = from; i <= to; ++i) {
        const bool missing = i < to && std::abs(int(recording[i])) <= SilentLevel
                             && distance[size_t(i - clipFrame)] <= SoundingReach;
        if (missing && runStart < 0)
            runStart = i;
        if (!missing && runStart >= 0) {
            if (i - runStart >= shortest)
                gaps.append({runStart, i - runStart});
            runStart = -1;
        }
    }
    return gaps;
}
