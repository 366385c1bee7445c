// Where a known clip was heard in a recording heard_capture made: the CLOCK_MONOTONIC moment
// of the clip's first sample, how well it matched, and the dropouts inside it. Prints
//   heard_ns <ns>        the moment the clip's first sample was heard
//   offset_ms <ms>       that moment less the expected one
//   frame <n>            the recording's frame of the clip's first sample
//   score <0..1>         normalised cross-correlation there; a caller refuses a poor one
//   gaps <count> <ms>    dropouts inside the clip and the longest of them

#include "heardanalysis.h"
#include "heardtiming.h"
#include "wavfile.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Prints the synopsis to `to`: stdout when help is asked for, stderr after a bad command line.
void usage(FILE *to)
{
    std::fputs("usage: heard_analyze --recording REC.wav --timing REC.txt --clip CLIP.wav --expected-ns NS\n"
               "                     [--search-ms 1500] [--min-gap-ms 1] [--until-ms MS]\n",
               to);
}

// Filled by parse(); the three paths and the expected moment have no defaults and must be given,
// while the rest keep the values below.
struct Options
{
    QString recording, timing, clip;
    // Optional, so a missing --expected-ns can be told apart from a given 0.
    std::optional<qint64> expectedNs;
    double searchMs = 1500;
    double minGapMs = 1;
    // parse() takes only 1 to 600000 for --until-ms, so 0 can only be this default.
    double untilMs = 0; // 0: the whole clip
};

// Takes `text` only when the whole of it is one number within [low, high]: "12ms" stops at 'm' and
// is refused, and NaN fails the range test because every comparison with it is false. On refusal
// it reports and leaves `into` as it was.
bool parseNumber(const char *name, const char *text, double low, double high, double &into)
{
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno || end == text || *end || !(value >= low && value <= high)) {
        std::fprintf(stderr, "heard_analyze: %s takes a number from %g to %g, not '%s'\n", name, low, high, text);
        return false;
    }
    into = value;
    return true;
}

// Every argument except --help/-h takes the next word as its value. --help exits at once, whatever
// came before it, and a repeated option keeps its last value.
std::optional<Options> parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            usage(stdout);
            std::exit(0);
        }
        // Checked before the value is taken, so a final option with nothing after it is reported
        // rather than read past argv's end.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "heard_analyze: %s needs a value\n", arg);
            usage(stderr);
            return std::nullopt;
        }
        const char *value = argv[++i];
        if (!std::strcmp(arg, "--recording")) {
            options.recording = QString::fromLocal8Bit(value);
        } else if (!std::strcmp(arg, "--timing")) {
            options.timing = QString::fromLocal8Bit(value);
        } else if (!std::strcmp(arg, "--clip")) {
            options.clip = QString::fromLocal8Bit(value);
        } else if (!std::strcmp(arg, "--expected-ns")) {
            char *end = nullptr;
            errno = 0;
            // Base 10 only. An overflow sets errno to ERANGE and is refused like text that is not
            // a number.
            const long long ns = std::strtoll(value, &end, 10);
            if (errno || end == value || *end || ns < 0) {
                std::fprintf(stderr, "heard_analyze: --expected-ns takes a CLOCK_MONOTONIC time in ns, not '%s'\n",
                             value);
                return std::nullopt;
            }
            options.expectedNs = ns;
        } else if (!std::strcmp(arg, "--search-ms")) {
            if (!parseNumber(arg, value, 0, 60'000, options.searchMs))
                return std::nullopt;
        } else if (!std::strcmp(arg, "--until-ms")) {
            // Only the clip's first MS is looked for and looked into.
            if (!parseNumber(arg, value, 1, 600'000, options.untilMs))
                return std::nullopt;
        } else if (!std::strcmp(arg, "--min-gap-ms")) {
            // The floor is below a frame; main() still makes the gap at least one frame.
            if (!parseNumber(arg, value, 0.02, 60'000, options.minGapMs))
                return std::nullopt;
        } else {
            std::fprintf(stderr, "heard_analyze: unknown argument '%s'\n", arg);
            usage(stderr);
            return std::nullopt;
        }
    }
    // Checked after the loop, so the options may come in any order.
    if (options.recording.isEmpty() || options.timing.isEmpty() || options.clip.isEmpty() || !options.expectedNs) {
        std::fputs("heard_analyze: --recording, --timing, --clip and --expected-ns are needed\n", stderr);
        usage(stderr);
        return std::nullopt;
    }
    return options;
}

} // namespace

// Exits 2 for a bad command line, 1 for any file, rate or search failure, and 0 only after
// printing all five lines.
int main(int argc, char **argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options)
        return 2;
    QString error;
    const std::optional<HeardTiming> timing = HeardTiming::read(options->timing, &error);
    if (!timing) {
        std::fprintf(stderr, "heard_analyze: %s\n", qPrintable(error));
        return 1;
    }
    const std::optional<WavFile::Contents> recording = WavFile::read(options->recording, &error);
    if (!recording) {
        std::fprintf(stderr, "heard_analyze: %s\n", qPrintable(error));
        return 1;
    }
    // The timing's ns-to-frame mapping holds only for frames at its own rate; the clip may differ,
    // since its rate is passed along separately.
    if (recording->rate != timing->rate) {
        std::fprintf(stderr, "heard_analyze: the recording is at %d Hz but its timing is for %d Hz\n", recording->rate,
                     timing->rate);
        return 1;
    }
    const std::optional<WavFile::Contents> clip = WavFile::read(options->clip, &error);
    if (!clip) {
        std::fprintf(stderr, "heard_analyze: %s\n", qPrintable(error));
        return 1;
    }

    const int rate = recording->rate;
    // The timing gives a fractional frame, rounded to the nearest.
    const qint64 expectedFrame = qint64(std::llround(timing->frameOfNs(*options->expectedNs)));
    // Truncated: 1500 ms at 48000 Hz gives 72000 frames either side to search.
    const qint64 searchFrames = qint64(options->searchMs * rate / 1000);
    // Only what was meant to be heard is looked for: what follows may have been cut short on
    // purpose (a stop, the next clip taking over).
    QList<qint16> heardPart = clip->samples;
    // Counted at the clip's rate: 200 ms of a 44100 Hz clip keeps 8820 samples, and a length past
    // the end keeps the whole clip.
    if (options->untilMs > 0)
        heardPart = heardPart.mid(0, qsizetype(options->untilMs * clip->rate / 1000));
    const HeardAnalysis::Location location =
        HeardAnalysis::locateClip(recording->samples, rate, heardPart, clip->rate, expectedFrame, searchFrames);
    if (!location.found()) {
        std::fprintf(stderr,
                     "heard_analyze: the clip was not heard within %.0f ms of the expected moment (frame %lld of "
                     "%lld recorded)\n",
                     options->searchMs, static_cast<long long>(expectedFrame),
                     static_cast<long long>(recording->samples.size()));
        return 1;
    }
    // Mapped back through the same timing, so the printed offset compares two moments on one
    // clock.
    const qint64 heardNs = timing->nsOfFrame(double(location.frame));
    // Rounded and at least 1: 1 ms at 48000 Hz gives 48 frames.
    const qint64 minGapFrames = std::max<qint64>(1, qint64(std::llround(options->minGapMs * rate / 1000)));
    const QList<HeardAnalysis::Gap> gaps = HeardAnalysis::dropouts(recording->samples, rate, location.frame,
                                                                   heardPart, clip->rate, minGapFrames);
    // Stays 0 when no dropout was found.
    qint64 longest = 0;
    for (const HeardAnalysis::Gap &gap : gaps)
        longest = std::max(longest, gap.frames);

    // Lengths print in ms: a longest gap of 96 frames at 48000 Hz prints as 2.000.
    std::printf("heard_ns %lld\noffset_ms %.3f\nframe %lld\nscore %.4f\ngaps %lld %.3f\n",
                static_cast<long long>(heardNs), double(heardNs - *options->expectedNs) / 1e6,
                static_cast<long long>(location.frame), location.score, static_cast<long long>(gaps.size()),
                double(longest) * 1000.0 / rate);
    return 0;
}
