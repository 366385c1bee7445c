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
#include "play/questionlistener.h"
#include "play/gamedialogs.h"
#include "play/verticaltext.h"
#include "poems/pronunciation.h"
#include "poems/versetable.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "speech/audioclip.h"
#include "speech/audiooutput.h"
#include "speech/deviceaudiooutput.h"
#include "speech/nullaudiooutput.h"
#include "speech/readingchoice.h"
#include "speech/synthesizer.h"
#include "speech/voicereader.h"

#include "heardanalysis.h"
#include "heardtiming.h"
#include "wavfile.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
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

// What each settled question counted its take from.
struct Takes final : QuestionListener
{
    void questionSettled(const QuestionReport &report) override { reports.push_back(report); }
    std::vector<QuestionReport> reports;
};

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
    VoiceReader reader;
    Game game{verses, settings, observed, dialogs, clock, random};
    Takes takes;

    explicit Rig(std::unique_ptr<AudioOutput> output = nullptr)
        : reader(clock, output ? std::move(output) : std::make_unique<NullAudioOutput>(clock))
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
        game.setQuestionListener(&takes);
    }
};

struct Question
{
    int column = 0;
    std::size_t characters = 0;
    double startCallMs = 0;              // how long Start() held the game's thread
    AudioOutput::ClipHeard voice;
    HalfVerseTimes times;
    AudioClip clip;
    std::vector<std::int64_t> paintNs;   // the strip's paint that first showed each character
    QuestionReport take;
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
    rig.reader.output()->setClipHeardHandler([&voice](const AudioOutput::ClipHeard &start) {
        if (start.fromMs == 0 && !voice)
            voice = start;
    });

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

    result.times = times;
    result.clip = voiced.clip;
    result.paintNs = strip.stamps();
    const std::size_t takesBefore = rig.takes.reports.size();
    rig.game.digitPressed(rig.game.answerCard() + 1);
    if (rig.game.questionStarted())
        fail("the right pick did not settle the question");
    if (rig.takes.reports.size() != takesBefore + 1)
        fail("the right pick was not reported");
    result.take = rig.takes.reports.back();
    rig.reader.output()->setClipHeardHandler({});
    return result;
}

// ---- heard: the game read aloud through a real sound server, what it played recorded

// A private sound server whose null sink stands for the speakers, a recorder of its monitor, and
// two busy processes on the machine's cores; all stopped when it goes.
class HeardRun
{
public:
    HeardRun()
    {
        if (!m_dir.isValid())
            fail("no folder for the sound server");
        const QString address = shell(QStringLiteral(". \"$1\" && soundserver_start \"$2\" >/dev/null && printf %s \"$PULSE_SERVER\""));
        if (address.isEmpty())
            fail("the private sound server did not start (scripts/deps installs PulseAudio)");
        m_serverStarted = true;
        // The game's output, made after this, goes to it.
        qputenv("PULSE_SERVER", address.toLocal8Bit());
        m_recorder.setProcessChannelMode(QProcess::ForwardedChannels);
        m_recorder.start(QStringLiteral(VELMO_HEARD_CAPTURE),
                         {QStringLiteral("--server"), address, QStringLiteral("--sink"), QStringLiteral("velmo_null"),
                          QStringLiteral("--out"), recording(), QStringLiteral("--timing"), timing(),
                          QStringLiteral("--seconds"), QStringLiteral("900")});
        if (!m_recorder.waitForStarted(10000))
            fail("the recorder did not start");
        if (!waitUntil([this] { return QFileInfo(recording()).size() > 48044; }, 20000))
            fail("the recorder recorded nothing");
        for (int k = 0; k < BusyProcesses; ++k) {
            auto busy = std::make_unique<QProcess>();
            busy->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            busy->waitForStarted(5000);
            m_busy.push_back(std::move(busy));
        }
    }
    ~HeardRun() { stop(); }

    // Ends the load and the recording; what was recorded stays to be read.
    void stop()
    {
        for (auto &busy : m_busy) {
            busy->kill();
            busy->waitForFinished(5000);
        }
        m_busy.clear();
        if (m_recorder.state() != QProcess::NotRunning) {
            m_recorder.terminate();
            if (!m_recorder.waitForFinished(20000))
                m_recorder.kill();
        }
        if (m_serverStarted) {
            shell(QStringLiteral(". \"$1\" && soundserver_stop \"$2\""));
            m_serverStarted = false;
        }
    }

    QString recording() const { return m_dir.filePath(QStringLiteral("heard.wav")); }
    QString timing() const { return m_dir.filePath(QStringLiteral("heard.txt")); }

    static constexpr int BusyProcesses = 2;

private:
    QString shell(const QString &script)
    {
        QProcess bash;
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash"),
                                            QStringLiteral(VELMO_SOUNDSERVER_SCRIPT), m_dir.filePath(QStringLiteral("server"))});
        if (!bash.waitForFinished(60000) || bash.exitCode() != 0)
            return {};
        return QString::fromLocal8Bit(bash.readAllStandardOutput());
    }

    QTemporaryDir m_dir;
    QProcess m_recorder;
    std::vector<std::unique_ptr<QProcess>> m_busy;
    bool m_serverStarted = false;
};

// What the recording heard of the questions: for each character, its paint against its heard
// sound; for each take, its deciding moment against the heard sound; dropouts in each verse.
struct Heard
{
    std::vector<double> paintMinusHeardMs;
    std::vector<double> takeMinusHeardMs;
    std::vector<double> toldMinusHeardMs; // the output's own word of when a verse was heard
    int dropouts = 0;
    double longestDropoutMs = 0;
    double heardMinutes = 0;
    double recordingOffsetMs = 0;
    double recordingResidualUs = 0;
};

Heard analyseHeard(const HeardRun &run, const std::vector<Question> &questions, double originNs)
{
    QString error;
    const std::optional<WavFile::Contents> recording = WavFile::read(run.recording(), &error);
    if (!recording)
        fail("the recording cannot be read: " + error.toStdString());
    const std::optional<HeardTiming> timing = HeardTiming::read(run.timing(), &error);
    if (!timing)
        fail("the recording's timing cannot be read: " + error.toStdString());
    Heard heard;
    heard.recordingOffsetMs = timing->latencyMs;
    heard.recordingResidualUs = timing->residualRmsUs;
    const int rate = recording->rate;
    for (const Question &q : questions) {
        const HalfVerseTimes &times = q.times;
        // Up to its last character's sound: what follows may be cut by the next question.
        const qint64 untilMs = times.characterMs.last() + 50;
        const QList<qint16> heardPart = q.clip.samples.mid(0, qsizetype(untilMs * q.clip.sampleRate / 1000));
        // The output's word of it, the middle of the millisecond it gave, on CLOCK_MONOTONIC.
        const double toldNs = originNs + (double(q.voice.heardMs) + 0.5) * 1e6;
        const HeardAnalysis::Location at = HeardAnalysis::locateClip(
            recording->samples, rate, heardPart, q.clip.sampleRate, qint64(std::llround(timing->frameOfNs(qint64(toldNs)))),
            qint64(rate) * 3 / 2);
        if (!at.found() || at.score < 0.8)
            fail("a verse the game played was not found in the recording (score " + std::to_string(at.score) + ")");
        const double startNs = double(timing->nsOfFrame(double(at.frame)));
        heard.toldMinusHeardMs.push_back((toldNs - startNs) / 1e6);
        double worstPaintMs = 0;
        for (std::size_t k = 0; k < q.characters; ++k) {
            const double soundNs = startNs + double(times.characterMs.at(qsizetype(k))) * 1e6;
            heard.paintMinusHeardMs.push_back((double(q.paintNs[k]) - soundNs) / 1e6);
            worstPaintMs = std::max(worstPaintMs, std::abs(heard.paintMinusHeardMs.back()));
        }
        std::printf("  verse of poem %d: the output said %+.2f ms from the recording's onset; the strip's worst "
                    "paint %.2f ms from its sound\n",
                    q.take.poemIndex + 1, heard.toldMinusHeardMs.back(), worstPaintMs);
        const int deciding = q.take.decidingCharacter;
        if (deciding >= 1 && deciding <= times.characterMs.size()) {
            const double takeFromNs =
                originNs + (double(q.take.startedMs) + double(q.take.decidingShownMs) + 0.5) * 1e6;
            const double soundNs = startNs + double(times.characterMs.at(deciding - 1)) * 1e6;
            heard.takeMinusHeardMs.push_back((takeFromNs - soundNs) / 1e6);
        }
        const QList<HeardAnalysis::Gap> gaps =
            HeardAnalysis::dropouts(recording->samples, rate, at.frame, heardPart, q.clip.sampleRate, rate * 5 / 1000);
        heard.dropouts += int(gaps.size());
        for (const HeardAnalysis::Gap &gap : gaps)
            heard.longestDropoutMs = std::max(heard.longestDropoutMs, double(gap.frames) * 1000.0 / rate);
        heard.heardMinutes += double(untilMs) / 60000.0;
    }
    return heard;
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
    const Watchdog watchdog(600);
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
    // ---- the game read aloud through a real sound server, under load, recorded
    std::vector<Question> heardQuestions;
    Heard heard;
    std::string loadUnder;
    {
        HeardRun run;
        SystemClock deviceClock;
        Rig rig(std::make_unique<DeviceAudioOutput>(deviceClock));
        waitForOpen(*rig.reader.output());
        const double originNs = double(SystemClock::zeroOnMonotonicNs());
        rig.game.openNewGame();
        waitForBoard(rig);
        for (int q = 0; q < MarkQuestions; ++q) {
            heardQuestions.push_back(playQuestion(rig, originNs, q % 2 ? VerseTable::KamiKana : VerseTable::KamiKanji));
            pause(300);
        }
        loadUnder = loadAverage();
        run.stop();
        heard = analyseHeard(run, heardQuestions, originNs);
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

    const std::vector<double> heardErrors = absolute(heard.paintMinusHeardMs);
    const std::vector<double> takeErrors = absolute(heard.takeMinusHeardMs);
    const double heardP99 = percentile(heardErrors, 0.99);
    const double takeP99 = percentile(takeErrors, 0.99);
    const double dropoutsPerMinute = heard.heardMinutes > 0 ? double(heard.dropouts) / heard.heardMinutes : 0;
    std::vector<double> heardLate;
    for (const Question &q : heardQuestions)
        heardLate.push_back(double(q.voice.latenessMs()));
    std::printf("heard: %zu questions read aloud by a real game through a private PulseAudio server's null sink, "
                "its monitor recorded, with %d busy processes on the cores (load average then: %s); %zu "
                "characters\n",
                heardQuestions.size(), HeardRun::BusyProcesses, loadUnder.c_str(), heard.paintMinusHeardMs.size());
    std::printf("  the recording's own clock offset (its record latency, subtracted): %.3f ms; its clock line's "
                "residual %.1f us rms\n",
                heard.recordingOffsetMs, heard.recordingResidualUs);
    std::printf("  each verse heard %.0f to %.0f ms after its moment as scheduled; the output's word of when "
                "against the recording: median %+.2f ms, max |error| %.2f\n",
                minOf(heardLate), maxOf(heardLate), median(heard.toldMinusHeardMs),
                maxOf(absolute(heard.toldMinusHeardMs)));
    std::printf("  character painted − its sound heard: median %+.2f ms, min %+.2f, max %+.2f; |error| p99 %.2f\n",
                median(heard.paintMinusHeardMs), minOf(heard.paintMinusHeardMs), maxOf(heard.paintMinusHeardMs),
                heardP99);
    std::printf("  take counted from − its deciding sound heard: median %+.2f ms, max |error| %.2f, over %zu takes\n",
                median(heard.takeMinusHeardMs), maxOf(takeErrors), takeErrors.size());
    std::printf("  dropouts (digital silence over 5 ms where the verse sounds): %d in %.2f min of verses, "
                "longest %.1f ms\n",
                heard.dropouts, heard.heardMinutes, heard.longestDropoutMs);
    std::printf("heard error p99 %.2f ms, target under 10 ms: %s\n", heardP99, verdict(heardP99, 10.0, 2));
    std::printf("take origin error p99 %.2f ms, target under 10 ms: %s\n", takeP99, verdict(takeP99, 10.0, 2));

    std::printf("figure: speech.start_lateness_p95_ms = %.0f ms\n", latenessP95);
    std::printf("figure: speech.synth_ms = %.1f ms\n", warm);
    std::printf("figure: speech.synth_cold_ms = %.1f ms\n", synthesis.coldMs);
    std::printf("figure: speech.null_output_mark_error_ms = %.2f ms\n", markP99);
    std::printf("figure: speech.heard_error_ms = %.2f ms\n", heardP99);
    std::printf("figure: speech.take_origin_error_ms = %.2f ms\n", takeP99);
    std::printf("figure: speech.dropouts_per_minute = %.2f /min\n", dropoutsPerMinute);
    std::printf("figure: speech.recording_offset_ms = %.3f ms\n", heard.recordingOffsetMs);
    std::fflush(stdout);
    return 0;
}
