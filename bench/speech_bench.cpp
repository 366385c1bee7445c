// Reading aloud, timed on the real event loop, clock and X display.
//
// Synthesis: the built-in voice speaks every 上の句 as the reader asks for it
// (its modern kana reading), one after the other on this thread. The first
// synthesis of the run, right after the engine and its voice are loaded, is the
// cold one; every later one is warm, and their median is the figure. The
// engine is one per process and cannot be loaded twice, so the cold synthesis
// is the run's first call rather than a fresh process's.
//
// Start lateness: the voice's clips go to the device-less output the tests
// use, which pulls at the real-time pace as a device does. Each clip is
// scheduled as the game schedules a question's voice, Reader::LeadMs after
// the moment it is asked for, and is the next of the 上の句 just spoken, so the
// output converts a verse's worth of samples in each lead as it would in play.
// The next clip is asked for once the output says the last one began, after
// a random few milliseconds, so the moments fall anywhere in the sink's pull
// period, as a player's Start does. A clip's lateness is the output's own
// ClipHeard::latenessMs(): the clock's reading when its first sample was
// handed over, less its moment.
//
// Marks: a real game on the system clock and the real board window, reading
// aloud with the built-in voice into a device-less output. Each question is
// started, read to the end of its last sound, then picked right; the upper
// verse is written in kanji and in kana on alternate questions. Each
// character appears at the start of the strip's first paint that shows it;
// its sound begins where the output's timeline placed the clip's first sample
// (ClipHeard::heardMs; the sink hands it over within one pull) plus the
// voice's time for that character. The error is the difference, either way.

#include "benchsupport.h"
#include "boardwatch.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/reader.h"
#include "play/board.h"
#include "play/boardview.h"
#include "play/boardwindow.h"
#include "play/game.h"
#include "play/gamedialogs.h"
#include "play/verticaltext.h"
#include "poems/pronunciation.h"
#include "poems/versetable.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "speech/audioclip.h"
#include "speech/audiooutput.h"
#include "speech/nullaudiooutput.h"
#include "speech/readingchoice.h"
#include "speech/synthesizer.h"
#include "speech/voicereader.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int PoemCount = 100;
constexpr int LatenessClips = 200;
// Each question is read for some five seconds on the real clock; this many keeps
// the run within two minutes.
constexpr int MarkQuestions = 12;
constexpr int RevealSteps = 21; // the strip's steps: a longer verse is cut there

double maxOf(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

double minOf(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().trimmed().toStdString();
}

// The system clock counts whole milliseconds from an origin of its own; where
// that origin lies on monotonicNs()'s scale is found, to well under a
// microsecond, by watching its count move on.
double clockOriginNs(const SystemClock &clock)
{
    std::vector<double> origins;
    for (int k = 0; k < 5; ++k) {
        const qint64 from = clock.monotonicMs();
        for (;;) {
            const std::int64_t ns = monotonicNs();
            const qint64 ms = clock.monotonicMs();
            if (ms != from) {
                origins.push_back(double(ns) - double(ms) * 1e6);
                break;
            }
        }
    }
    return median(origins);
}

// Runs the event loop until `done` holds or `timeoutMs` have passed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const std::int64_t deadline = monotonicNs() + std::int64_t(timeoutMs) * 1'000'000;
    while (!done()) {
        if (monotonicNs() >= deadline)
            return false;
        pause(2);
    }
    return true;
}

void waitForOpen(AudioOutput &output)
{
    output.open();
    if (!waitUntil([&output] { return output.state() != AudioOutput::State::Opening; }, 5000))
        fail("the device-less output did not open within 5 s");
    if (output.state() != AudioOutput::State::Open)
        fail("the device-less output is unavailable: " + output.problem().toStdString());
}

// ---- synthesis

struct Synthesis
{
    double initializeMs = 0;
    double coldMs = 0;
    std::vector<double> warmMs; // one per poem, in poem order
    std::vector<double> spokenMs; // how long each reading sounds
    std::vector<AudioClip> clips;
};

Synthesis measureSynthesis()
{
    Synthesis result;
    // Its own scope: the reader's voice takes the engine over afterwards.
    Synthesizer synthesizer;
    const std::int64_t t0 = monotonicNs();
    if (!synthesizer.initialize())
        fail("the built-in voice cannot be loaded: " + synthesizer.errorString().toStdString());
    const std::int64_t t1 = monotonicNs();
    const Speech first = synthesizer.synthesize(Pronunciation::reading(0, true));
    const std::int64_t t2 = monotonicNs();
    if (first.isEmpty())
        fail("the built-in voice said nothing of poem 1: " + synthesizer.errorString().toStdString());
    result.initializeMs = double(t1 - t0) / 1e6;
    result.coldMs = double(t2 - t1) / 1e6;
    for (int poem = 0; poem < PoemCount; ++poem) {
        const QString reading = Pronunciation::reading(poem, true);
        const std::int64_t begin = monotonicNs();
        const Speech speech = synthesizer.synthesize(reading);
        const std::int64_t end = monotonicNs();
        if (speech.isEmpty())
            fail("the built-in voice said nothing of poem " + std::to_string(poem + 1) + ": " +
                 synthesizer.errorString().toStdString());
        result.warmMs.push_back(double(end - begin) / 1e6);
        AudioClip clip;
        clip.samples = speech.samples;
        clip.sampleRate = speech.sampleRate;
        result.spokenMs.push_back(double(clip.durationMs()));
        result.clips.push_back(std::move(clip));
    }
    return result;
}

// ---- start lateness

std::vector<AudioOutput::ClipHeard> measureStarts(const SystemClock &clock, const std::vector<AudioClip> &clips)
{
    NullAudioOutput output(clock);
    waitForOpen(output);
    pause(200);

    std::vector<AudioOutput::ClipHeard> starts;
    std::vector<quint64> asked;
    QRandomGenerator random(2024);
    Wait done;
    std::function<void()> askNext = [&] {
        const AudioClip &clip = clips[asked.size() % clips.size()];
        asked.push_back(output.play(clip, clock.monotonicMs() + Reader::LeadMs));
    };
    output.setClipHeardHandler([&](const AudioOutput::ClipHeard &start) {
        if (start.fromMs != 0)
            return; // a move under a clip already started
        starts.push_back(start);
        if (starts.size() == std::size_t(LatenessClips))
            done.finish();
        else
            QTimer::singleShot(int(random.bounded(10)), Qt::PreciseTimer, askNext);
    });
    askNext();
    const int budgetMs = LatenessClips * int(Reader::LeadMs + 60) + 5000;
    if (!done.forMs(budgetMs))
        fail("only " + std::to_string(starts.size()) + " of " + std::to_string(LatenessClips) +
             " clips began within " + std::to_string(budgetMs / 1000) + " s");
    output.setClipHeardHandler({});
    output.stop();
    for (std::size_t k = 0; k < starts.size(); ++k) {
        if (starts[k].clip != asked[k])
            fail("clip " + std::to_string(asked[k]) + " was asked for, and clip " + std::to_string(starts[k].clip) +
                 " began in its place");
    }
    return starts;
}

// ---- the game, reading aloud

// Everything one game needs, in the order the game's references require.
struct Rig
{
    VerseTable verses;
    Settings settings;
    Board board;
    ObservedBoard observed{board};
    NoDialogs dialogs;
    SystemClock clock;
    ClockSeededRandom random{clock};
    VoiceReader reader{clock, std::make_unique<NullAudioOutput>(clock)};
    Game game{verses, settings, observed, dialogs, clock, random};

    Rig()
    {
        verses.fill();
        // Long enough that no game ends while the benchmark plays.
        settings.questionCount = Game::MaxQuestions;
        settings.faultLimit = 1000;
        settings.cardCount = Game::PositionCount;
        board.setGame(&game);
        ReadingChoice choice;
        choice.mode = ReadingChoice::Mode::VoiceAndText;
        choice.voice = ReadingChoice::Voice::Synthesized;
        reader.setChoice(choice);
        game.setReader(&reader);
    }
};

struct Question
{
    int column = 0;
    std::size_t characters = 0;
    double startCallMs = 0;              // how long Start() held the game's thread
    AudioOutput::ClipHeard voice;
    std::vector<double> errorMs;         // paint − sound, one per character
    std::vector<double> writeErrorMs;    // the game's write − sound
    std::vector<double> scheduleErrorMs; // paint − (the voice's moment + the character's time)
};

void waitForBoard(Rig &rig)
{
    if (!waitUntil([&rig] {
            BoardWindow *window = rig.board.window();
            return window && window->windowHandle() && window->windowHandle()->isExposed();
        }, 10'000))
        fail("the board window was not shown within 10 s (no display?)");
    pause(500); // the window manager's and the first layout's work settles
}

Question playQuestion(Rig &rig, double originNs, int column)
{
    BoardWindow *window = rig.board.window();
    if (!window)
        fail("the board window went away before a question");
    std::optional<AudioOutput::ClipHeard> voice;
    rig.reader.output()->setClipHeardHandler([&voice](const AudioOutput::ClipHeard &start) { voice = start; });

    Question result;
    result.column = column;
    rig.settings.kamiMode = qint16(column);
    Wait painted;
    rig.observed.watchUpperVerse(std::numeric_limits<int>::max());
    const std::int64_t before = monotonicNs();
    rig.game.Start();
    result.startCallMs = double(monotonicNs() - before) / 1e6;
    if (!rig.game.questionStarted())
        fail("Start() started no question");
    const QString text = rig.game.questionVerse(rig.game.questionNo() - 1);
    const HalfVerse verse{rig.game.currentPoem() - 1, true, text};
    if (text.isEmpty() || rig.verses.at(column, verse.poem) != text)
        fail("question " + std::to_string(rig.game.questionNo()) + " is not in the column asked for");
    result.characters = std::min<std::size_t>(std::size_t(text.size()), RevealSteps);
    // Nothing is painted before the event loop runs again, so the watch is in time.
    StripWatch strip(window->upperVerseLabel(), rig.observed, result.characters, painted);

    const VoicedVerse voiced = rig.reader.voiced(verse);
    const HalfVerseTimes &times = voiced.times;
    if (!times.fromSound || times.characterMs.size() != text.size())
        fail("the voice gave no timing of its own for poem " + std::to_string(verse.poem + 1) +
             (voiced.refusal.isEmpty() ? "" : ": " + voiced.refusal.toStdString()));
    const int budgetMs = int(Reader::LeadMs + times.lengthMs) + 5000;
    if (!painted.forMs(budgetMs))
        fail("poem " + std::to_string(verse.poem + 1) + ": the strip painted " + std::to_string(strip.stamps().size()) +
             " of its " + std::to_string(result.characters) + " characters within " + std::to_string(budgetMs / 1000) +
             " s");
    if (!waitUntil([&voice] { return voice.has_value(); }, 2000))
        fail("poem " + std::to_string(verse.poem + 1) + ": the voice never began");
    result.voice = *voice;
    // Read to its end: the last sound has died away before the pick.
    const double endMs = double(voice->heardMs + times.lengthMs);
    const double nowMs = (double(monotonicNs()) - originNs) / 1e6;
    if (endMs > nowMs)
        pause(int(std::ceil(endMs - nowMs)));
    rig.observed.stopWatching();

    for (std::size_t k = 0; k < result.characters; ++k) {
        const double soundMs = double(voice->heardMs + times.characterMs.at(qsizetype(k)));
        const double paintMs = (double(strip.stamps()[k]) - originNs) / 1e6;
        const double writeMs = (double(rig.observed.verseStamps()[k]) - originNs) / 1e6;
        result.errorMs.push_back(paintMs - soundMs);
        result.writeErrorMs.push_back(writeMs - soundMs);
        result.scheduleErrorMs.push_back(paintMs - double(voice->scheduledMs + times.characterMs.at(qsizetype(k))));
    }

    rig.game.digitPressed(rig.game.answerCard() + 1);
    if (rig.game.questionStarted())
        fail("the right pick did not settle the question");
    rig.reader.output()->setClipHeardHandler({});
    return result;
}

std::vector<double> absolute(std::vector<double> values)
{
    for (double &v : values)
        v = std::abs(v);
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Program::configureApplication();
    requireXPlatform();
    const Watchdog watchdog(300);
    const std::string loadBefore = loadAverage();
    const std::int64_t runStart = monotonicNs();

    // ---- the voice alone, first, so its first synthesis is the process's
    const Synthesis synthesis = measureSynthesis();

    // ---- clips into the device-less output
    SystemClock clock;
    const std::vector<AudioOutput::ClipHeard> starts = measureStarts(clock, synthesis.clips);

    // ---- the game read aloud
    std::vector<Question> questions;
    {
        Rig rig;
        const double originNs = clockOriginNs(rig.clock);
        rig.game.openNewGame();
        waitForBoard(rig);
        for (int q = 0; q < MarkQuestions; ++q) {
            questions.push_back(playQuestion(rig, originNs, q % 2 ? VerseTable::KamiKana : VerseTable::KamiKanji));
            pause(300); // the player looks at the settled board before the next Start
        }
    }
    const std::string loadAfter = loadAverage();
    const double runSeconds = double(monotonicNs() - runStart) / 1e9;

    // ---- figures
    std::printf("machine: %ld cores online; load average (1, 5, 15 min, runnable/threads) before: %s; after: %s; "
                "run %.0f s\n",
                sysconf(_SC_NPROCESSORS_ONLN), loadBefore.c_str(), loadAfter.c_str(), runSeconds);

    const double warm = median(synthesis.warmMs);
    std::vector<double> speedRatio;
    for (std::size_t k = 0; k < synthesis.warmMs.size(); ++k)
        speedRatio.push_back(synthesis.spokenMs[k] / synthesis.warmMs[k]);
    std::printf("synthesis: loading the engine and its voice %.1f ms; the run's first synthesis (poem 1's 上の句) "
                "%.1f ms, the same reading warm %.1f ms\n",
                synthesis.initializeMs, synthesis.coldMs, synthesis.warmMs.front());
    std::printf("  %zu 上の句 warm: median %.1f ms, p95 %.1f, min %.1f, max %.1f; each sounds %.0f to %.0f ms "
                "(median %.0f), spoken %.0f x faster than it sounds at the median\n",
                synthesis.warmMs.size(), warm, percentile(synthesis.warmMs, 0.95), minOf(synthesis.warmMs),
                maxOf(synthesis.warmMs), minOf(synthesis.spokenMs), maxOf(synthesis.spokenMs),
                median(synthesis.spokenMs), median(speedRatio));
    constexpr double synthTarget = 150.0;
    std::printf("warm synthesis median %.1f ms, target under %.0f ms: %s\n", warm, synthTarget,
                verdict(warm, synthTarget, 1));

    std::vector<double> lateness, placed, handedAfterPlaced;
    for (const AudioOutput::ClipHeard &start : starts) {
        lateness.push_back(double(start.latenessMs()));
        placed.push_back(double(start.heardMs - start.scheduledMs));
        handedAfterPlaced.push_back(double(start.handedMs - start.heardMs));
    }
    const double latenessP95 = percentile(lateness, 0.95);
    constexpr double latenessTarget = 20.0;
    std::printf("start lateness: %zu clips of the 上の句 above, each asked for %lld ms ahead, into the "
                "device-less output (whole ms): median %.0f ms, p95 %.0f, p99 %.0f, max %.0f\n",
                starts.size(), static_cast<long long>(Reader::LeadMs), median(lateness), latenessP95,
                percentile(lateness, 0.99), maxOf(lateness));
    std::printf("  the output's timeline placed them %.0f to %.0f ms after their moments; handed %.0f to %.0f ms "
                "after that\n",
                minOf(placed), maxOf(placed), minOf(handedAfterPlaced), maxOf(handedAfterPlaced));
    std::printf("start lateness p95 %.0f ms, target under %.0f ms: %s\n", latenessP95, latenessTarget,
                verdict(latenessP95, latenessTarget, 0));

    std::vector<double> errors, writeErrors, scheduleErrors, startCalls, voiceLate;
    std::size_t kanaCharacters = 0;
    for (const Question &q : questions) {
        errors.insert(errors.end(), q.errorMs.begin(), q.errorMs.end());
        writeErrors.insert(writeErrors.end(), q.writeErrorMs.begin(), q.writeErrorMs.end());
        scheduleErrors.insert(scheduleErrors.end(), q.scheduleErrorMs.begin(), q.scheduleErrorMs.end());
        startCalls.push_back(q.startCallMs);
        voiceLate.push_back(double(q.voice.latenessMs()));
        if (q.column == VerseTable::KamiKana)
            kanaCharacters += q.characters;
    }
    const std::vector<double> absErrors = absolute(errors);
    const double markP99 = percentile(absErrors, 0.99);
    constexpr double markTarget = 5.0;
    std::printf("marks: %zu questions read aloud by a real game, %zu characters (%zu of them in kana); "
                "Start() held the game's thread %.1f ms at the median (max %.1f), the voice's first sample "
                "handed %.0f to %.0f ms after its moment\n",
                questions.size(), errors.size(), kanaCharacters, median(startCalls), maxOf(startCalls),
                minOf(voiceLate), maxOf(voiceLate));
    std::printf("  character painted − its sound: median %+.2f ms, min %+.2f, max %+.2f; |error| p50 %.2f, "
                "p99 %.2f, max %.2f\n",
                median(errors), minOf(errors), maxOf(errors), median(absErrors), markP99, maxOf(absErrors));
    std::printf("  the game's writes alone: median %+.2f ms, p99 |error| %.2f; the paint against the voice's "
                "moment as scheduled: median %+.2f, p99 |error| %.2f\n",
                median(writeErrors), percentile(absolute(writeErrors), 0.99), median(scheduleErrors),
                percentile(absolute(scheduleErrors), 0.99));
    std::printf("mark error p99 %.2f ms, target under %.0f ms: %s\n", markP99, markTarget,
                verdict(markP99, markTarget, 2));

    std::printf("figure: speech.start_lateness_p95_ms = %.0f ms\n", latenessP95);
    std::printf("figure: speech.synth_ms = %.1f ms\n", warm);
    std::printf("figure: speech.synth_cold_ms = %.1f ms\n", synthesis.coldMs);
    std::printf("figure: speech.mark_error_ms = %.2f ms\n", markP99);
    std::fflush(stdout);
    return 0;
}
