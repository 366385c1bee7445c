// Reading aloud, timed on the real event loop, clock and X display.
//
// Synthesis: the built-in voice (the female one, at ×1) speaks every 上の句, one
// after the other on this thread. Loading the voice is timed apart; the first
// synthesis after it is the cold one; every later one is warm, and their
// median is the figure. The cold synthesis is the run's first call rather than
// a fresh process's.
//
// Cadence heard: every half verse the female voice reads at ×1 (the hundred
// poems' upper and lower verses and the 序歌's two: 202) is judged from its
// samples alone, as a listener hears it (tests/voicedspans.h), never from the
// times the voice planned. Its voiced length runs from its first sound heard
// to where its last sound's hold is heard to begin; the cadence asks for the
// verse's length less the lead silence before the first sound. The 余韻 is a
// lower verse's hold as heard, to where the voice is last heard; the shortest
// over the hundred is the figure, the male voice's shortest printed beside it.
//
// A whole match at ×2: a real Match reads all hundred poems at 読む速さ ×2 on
// the tests' fake clock, played by the tests' player (reading on at once, as
// soon as 暗記 begins), with a reader whose work is the real voice's: every half
// verse the match asks for is made there and then by a real VoiceReader on its
// worker, and that synthesis's duration on the system clock places the verse's
// making on the fake clock, after the worker is free of the verses asked for
// before it, as the reader's one worker makes them in turn. The match thus
// finds each verse made or not when it needs it (when it lays out the reading
// that sounds it: a lower verse together with the next upper verse) exactly as
// on the real clock, without a quarter of an hour of reading waited out. A
// verse is late when the match has to hold its reading for it. The verses held
// for before the first sound (the 序歌 and the first 上の句, asked for as the
// match starts, and made during 暗記 when the player takes it) are printed
// apart: nothing is read ahead of them, so with 暗記 skipped at once they
// always hold the start for their synthesis; the figure counts the late ones
// once the reading sounds.
//
// Start lateness: the voice's clips go to the device-less output the tests
// use, which pulls at the real-time pace as a device does. Each clip is
// scheduled as the game schedules a question's voice, Reader::LeadMs after
// the moment it is asked for, and is the next of the 上の句 spoken above, so the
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
#include "match/fieldview.h"
#include "match/homepositions.h"
#include "match/match.h"
#include "match/matchchoice.h"
#include "match/matchdeal.h"
#include "platform/clock.h"
#include "platform/eventiming.h"
#include "platform/random.h"
#include "platform/reader.h"
#include "play/board.h"
#include "play/boardview.h"
#include "play/boardwindow.h"
#include "play/game.h"
#include "play/questionlistener.h"
#include "play/gamedialogs.h"
#include "play/verticaltext.h"
#include "poems/kimariji.h"
#include "poems/versetable.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "speech/audioclip.h"
#include "speech/audiooutput.h"
#include "speech/cadence.h"
#include "speech/deviceaudiooutput.h"
#include "speech/nullaudiooutput.h"
#include "speech/readingchoice.h"
#include "speech/speech.h"
#include "speech/synthesizer.h"
#include "speech/voicefiles.h"
#include "speech/voicereader.h"

#include "fakes/fakeclock.h"
#include "matchplayer.h"
#include "matchrig.h"
#include "voicedspans.h"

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
#include <map>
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

// Gaps are not looked at here; this is only the shortest one noted.
constexpr qint64 SpanGapMs = 100;

std::string verseName(int poem, bool upper)
{
    const std::string half = upper ? "上の句" : "下の句";
    return poem == HalfVerse::Prelude ? "序歌's " + half : "poem " + std::to_string(poem + 1) + "'s " + half;
}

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
    double loadMs = 0;
    double coldMs = 0;
    std::vector<double> warmMs; // one per poem, in poem order
    std::vector<double> spokenMs; // how long each reading sounds
    std::vector<AudioClip> clips;
    std::vector<VoicedSpans> upperSpans; // what is heard of each, by poem
};

Speech spoken(Synthesizer &synthesizer, VoiceKind kind, int poem, bool upper)
{
    Speech speech = synthesizer.synthesize(kind, poem, upper, 100);
    if (speech.isEmpty())
        fail("the built-in voice said nothing of " + verseName(poem, upper) + ": " +
             synthesizer.errorString().toStdString());
    return speech;
}

Synthesis measureSynthesis(Synthesizer &synthesizer)
{
    Synthesis result;
    const std::int64_t t0 = monotonicNs();
    if (!synthesizer.load(VoiceKind::Female))
        fail("the built-in voice cannot be loaded: " + synthesizer.errorString().toStdString());
    const std::int64_t t1 = monotonicNs();
    spoken(synthesizer, VoiceKind::Female, 0, true);
    const std::int64_t t2 = monotonicNs();
    result.loadMs = double(t1 - t0) / 1e6;
    result.coldMs = double(t2 - t1) / 1e6;
    for (int poem = 0; poem < PoemCount; ++poem) {
        const std::int64_t begin = monotonicNs();
        const Speech speech = spoken(synthesizer, VoiceKind::Female, poem, true);
        const std::int64_t end = monotonicNs();
        result.warmMs.push_back(double(end - begin) / 1e6);
        AudioClip clip;
        clip.samples = speech.samples;
        clip.sampleRate = speech.sampleRate;
        result.spokenMs.push_back(double(clip.durationMs()));
        result.upperSpans.push_back(VoicedSpans::of(speech.samples, speech.sampleRate, SpanGapMs));
        result.clips.push_back(std::move(clip));
    }
    return result;
}

// ---- the cadence as heard

// One half verse at ×1 as a listener hears it, against the cadence it was read in.
struct HeardVerse
{
    int poem = HalfVerse::Prelude;
    bool upper = true;
    qint64 voicedMs = 0; // from its first sound heard to where its last sound's hold begins
    qint64 targetMs = 0;
    qint64 holdMs = 0;   // its last sound's hold heard, to where the voice is last heard
    double errorMs() const { return double(voicedMs - targetMs); }
};

HeardVerse heardVerse(int poem, bool upper, const VoicedSpans &spans)
{
    if (spans.firstMs < 0 || spans.holdStartMs < 0)
        fail("no voice or no held last sound is heard in " + verseName(poem, upper));
    HeardVerse verse;
    verse.poem = poem;
    verse.upper = upper;
    verse.voicedMs = spans.holdStartMs - spans.firstMs;
    verse.targetMs = Cadence::verseMs(upper, 100) - Cadence::LeadSilenceMs;
    verse.holdMs = spans.lastMs - spans.holdStartMs;
    return verse;
}

struct CadenceHeard
{
    std::vector<HeardVerse> verses; // every half verse of the female voice: the upper ones first
    std::vector<HeardVerse> maleLower;
    double lowerSynthMedianMs = 0;
};

// Every half verse the female voice reads, the 序歌's two included, and the male voice's lower
// verses, whose held last sound is the 余韻.
CadenceHeard measureCadence(Synthesizer &synthesizer, const Synthesis &synthesis)
{
    CadenceHeard heard;
    for (int poem = 0; poem < PoemCount; ++poem)
        heard.verses.push_back(heardVerse(poem, true, synthesis.upperSpans[std::size_t(poem)]));
    std::vector<double> lowerMs;
    for (int poem = 0; poem < PoemCount; ++poem) {
        const std::int64_t begin = monotonicNs();
        const Speech speech = spoken(synthesizer, VoiceKind::Female, poem, false);
        lowerMs.push_back(double(monotonicNs() - begin) / 1e6);
        heard.verses.push_back(heardVerse(poem, false, VoicedSpans::of(speech.samples, speech.sampleRate, SpanGapMs)));
    }
    heard.lowerSynthMedianMs = median(lowerMs);
    for (const bool upper : {true, false}) {
        const Speech speech = spoken(synthesizer, VoiceKind::Female, HalfVerse::Prelude, upper);
        heard.verses.push_back(
            heardVerse(HalfVerse::Prelude, upper, VoicedSpans::of(speech.samples, speech.sampleRate, SpanGapMs)));
    }
    if (!synthesizer.load(VoiceKind::Male))
        fail("the male voice cannot be loaded: " + synthesizer.errorString().toStdString());
    for (int poem = 0; poem < PoemCount; ++poem) {
        const Speech speech = spoken(synthesizer, VoiceKind::Male, poem, false);
        heard.maleLower.push_back(heardVerse(poem, false, VoicedSpans::of(speech.samples, speech.sampleRate, SpanGapMs)));
    }
    return heard;
}

const HeardVerse &shortestHold(const std::vector<HeardVerse> &verses, bool lowerOnly)
{
    const HeardVerse *shortest = nullptr;
    for (const HeardVerse &verse : verses) {
        if (lowerOnly && (verse.upper || verse.poem == HalfVerse::Prelude))
            continue;
        if (!shortest || verse.holdMs < shortest->holdMs)
            shortest = &verse;
    }
    if (!shortest)
        fail("no lower verse was heard");
    return *shortest;
}

// ---- a whole match read at ×2

// A half verse the match needed before it was made: how long the match held its reading.
struct LateVerse
{
    std::string name;
    qint64 heldMs = 0;
    qint64 workMs = 0;  // its synthesis on the reader's worker
    qint64 aheadMs = 0; // from the match's prepare() to its need
};

// The reader the match hears, on the match's fake clock, with the real voice's work in it: each
// half verse the match asks for is made at once by a real VoiceReader on its worker, timed on
// the system clock, and is made on the fake clock that long after the worker is free of the
// verses asked for before it (the reader's worker makes one at a time, in the order asked). The
// match then finds each verse made or not exactly as it would on the real clock, without the
// reading's idle seconds being waited out.
class TimedReader final : public Reader
{
public:
    TimedReader(VoiceReader &voice, FakeClock &clock)
        : m_voice(voice)
        , m_clock(clock)
    {
    }

    void prepare(const HalfVerse &verse) override { made(verse); }
    bool isReady(const HalfVerse &verse) override
    {
        Made &m = made(verse);
        if (m.neededMs < 0) {
            m.neededMs = m_clock.monotonicMs();
            m.neededBeforeSound = !m_sounded;
        }
        return m.readyMs <= m_clock.monotonicMs();
    }
    void whenReady(const HalfVerse &verse, std::function<void()> ready) override
    {
        Made &m = made(verse);
        const qint64 now = m_clock.monotonicMs();
        if (m.readyMs <= now) {
            ready();
            return;
        }
        if (!m.held) {
            m.held = true;
            const qint64 needed = m.neededMs < 0 ? now : m.neededMs;
            (m_sounded ? late : startHeld)
                .push_back({verseName(verse.poem, verse.upper), m.readyMs - needed, m.workMs, needed - m.preparedMs});
        }
        m_clock.callAt(m.readyMs, std::move(ready));
    }
    HalfVerseTimes timing(const HalfVerse &verse, qint64 nominalMs) override
    {
        const Made &m = made(verse);
        if (m.readyMs > m_clock.monotonicMs()) {
            ++unmadeTimings;
            EvenTiming even;
            return even.timing(verse, nominalMs);
        }
        return m.times;
    }
    void play(const HalfVerse &, qint64 startMs, HeardHandler heard) override
    {
        m_sounded = true;
        ++plays;
        // Heard on its moment, as the device-less output hears it.
        if (heard)
            heard({0, startMs, false});
    }
    void stop() override {}
    bool hidesText() const override { return false; }
    bool canSound() const override { return true; }

    // Every half verse the match asked for; and, for each one needed once the reading sounds, the
    // time left between its synthesis ending and the match's need of it (negative: late).
    std::vector<double> workMs;
    std::vector<double> slackMs;
    std::vector<LateVerse> late;      // once the reading sounds
    std::vector<LateVerse> startHeld; // before its first sound: nothing was read ahead of them
    int unmadeTimings = 0;
    int plays = 0;

    void finish()
    {
        for (const auto &[key, m] : m_made) {
            if (m.neededMs >= 0 && !m.neededBeforeSound)
                slackMs.push_back(double(m.neededMs - m.readyMs));
        }
    }

private:
    struct Made
    {
        HalfVerseTimes times;
        qint64 preparedMs = 0;
        qint64 workMs = 0;
        qint64 readyMs = 0;
        qint64 neededMs = -1;
        bool neededBeforeSound = false;
        bool held = false;
    };

    Made &made(const HalfVerse &verse)
    {
        const std::string key = std::to_string(verse.poem) + (verse.upper ? "u" : "l") +
                                std::to_string(verse.pacePercent) + verse.text.toStdString();
        if (const auto found = m_made.find(key); found != m_made.end())
            return found->second;
        const std::int64_t begin = monotonicNs();
        m_voice.prepare(verse);
        const VoicedVerse voiced = m_voice.voiced(verse);
        const double elapsedMs = double(monotonicNs() - begin) / 1e6;
        if (voiced.clip.isEmpty() || !voiced.times.fromSound)
            fail("the reader did not voice " + verseName(verse.poem, verse.upper) + ": " +
                 voiced.voiceProblem.toStdString());
        Made m;
        m.times = voiced.times;
        m.preparedMs = m_clock.monotonicMs();
        m.workMs = qint64(std::ceil(elapsedMs));
        m.readyMs = std::max(m.preparedMs, m_workerFreeMs) + m.workMs;
        m_workerFreeMs = m.readyMs;
        workMs.push_back(elapsedMs);
        return m_made.emplace(key, m).first->second;
    }

    VoiceReader &m_voice;
    FakeClock &m_clock;
    std::map<std::string, Made> m_made;
    qint64 m_workerFreeMs = 0;
    bool m_sounded = false;
};

struct MatchReading
{
    int poemsRead = 0;
    int versesMade = 0;
    int plays = 0;
    double matchMinutes = 0;
    std::vector<double> workMs;
    std::vector<double> slackMs;
    std::vector<LateVerse> late;
    std::vector<LateVerse> startHeld;
    int unmadeTimings = 0;
};

MatchReading readMatchAtDouble(const SystemClock &systemClock)
{
    VerseTable verses;
    verses.fill();
    const KimarijiTable kimariji(verses);
    VoiceReader voice(systemClock, std::make_unique<NullAudioOutput>(systemClock));
    ReadingChoice reading;
    reading.mode = ReadingChoice::Mode::VoiceAndText;
    reading.voice = ReadingChoice::Voice::Synthesized;
    reading.builtInVoice = VoiceKind::Female;
    voice.setChoice(reading);
    // Loaded as the reading is chosen, long before a match: not a verse's work.
    voice.voiced({0, true, verses.verse(VerseTable::KamiKana, 0), 100});

    FakeClock clock;
    SeededRandom random(2);
    NullFieldView view;
    Match match(verses, kimariji, view, clock, random);
    TimedReader reader(voice, clock);
    match.setReader(&reader);
    MatchPlayer player(match, clock);
    // Every tenth field card passes, so the match reads all hundred poems.
    int fieldCards = 0;
    player.letsPass = [&fieldCards](const ReadPoemReport &) { return ++fieldCards % 10 == 0; };
    player.touchEveryKarafuda = 5;
    MatchChoice choice;
    choice.speedPercent = 200;
    choice.sendCards = true;
    const MatchDeal deal = MatchDeal::draw(random, kimariji, HomePositions());
    if (!match.start(deal, choice))
        fail("the drawn deal was refused: " + deal.problem().toStdString());
    const qint64 startMs = clock.monotonicMs();
    if (!player.playToEnd() || view.ended != 1)
        fail("the match at ×2 did not end");
    reader.finish();

    MatchReading result;
    result.poemsRead = match.summary().readCount();
    result.versesMade = int(reader.workMs.size());
    result.plays = reader.plays;
    result.matchMinutes = double(clock.monotonicMs() - startMs) / 60000.0;
    result.workMs = reader.workMs;
    result.slackMs = reader.slackMs;
    result.late = reader.late;
    result.startHeld = reader.startHeld;
    result.unmadeTimings = reader.unmadeTimings;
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
    const Watchdog watchdog(900);
    const std::string loadBefore = loadAverage();
    const std::int64_t runStart = monotonicNs();

    // ---- the voice alone, first, so its first synthesis is the process's
    Synthesizer synthesizer;
    const Synthesis synthesis = measureSynthesis(synthesizer);
    const CadenceHeard cadence = measureCadence(synthesizer, synthesis);

    // ---- a whole match at ×2, its reader's work timed
    SystemClock clock;
    const MatchReading matchReading = readMatchAtDouble(clock);

    // ---- clips into the device-less output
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
    std::printf("synthesis: loading the female voice %.1f ms; the run's first synthesis (poem 1's 上の句) "
                "%.1f ms, the same verse warm %.1f ms\n",
                synthesis.loadMs, synthesis.coldMs, synthesis.warmMs.front());
    std::printf("  %zu 上の句 at ×1 warm: median %.1f ms, p95 %.1f, min %.1f, max %.1f; each sounds %.0f to %.0f ms "
                "(median %.0f), spoken %.1f x faster than it sounds at the median; the 100 下の句 %.1f ms at the "
                "median\n",
                synthesis.warmMs.size(), warm, percentile(synthesis.warmMs, 0.95), minOf(synthesis.warmMs),
                maxOf(synthesis.warmMs), minOf(synthesis.spokenMs), maxOf(synthesis.spokenMs),
                median(synthesis.spokenMs), median(speedRatio), cadence.lowerSynthMedianMs);
    constexpr double synthTarget = 400.0;
    std::printf("warm synthesis median %.1f ms, target under %.0f ms: %s\n", warm, synthTarget,
                verdict(warm, synthTarget, 1));

    std::vector<double> lengthErrors, absLengthErrors;
    const HeardVerse *worstLength = nullptr;
    for (const HeardVerse &verse : cadence.verses) {
        lengthErrors.push_back(verse.errorMs());
        absLengthErrors.push_back(std::abs(verse.errorMs()));
        if (!worstLength || std::abs(verse.errorMs()) > std::abs(worstLength->errorMs()))
            worstLength = &verse;
    }
    const double lengthP95 = percentile(absLengthErrors, 0.95);
    constexpr double lengthTarget = 300.0;
    std::printf("verse length heard: all %zu half verses at ×1, female voice (the 100 poems' 上の句 and 下の句 and "
                "the 序歌's two), from the first sound heard to where the last sound's hold is heard to begin, "
                "against the cadence's %lld ms (上の句) and %lld ms (下の句) less its %lld ms of lead silence\n",
                cadence.verses.size(), static_cast<long long>(Cadence::verseMs(true, 100)),
                static_cast<long long>(Cadence::verseMs(false, 100)), static_cast<long long>(Cadence::LeadSilenceMs));
    std::printf("  heard − cadence: median %+.0f ms, min %+.0f, max %+.0f; |error| median %.0f, p95 %.0f, max %.0f, "
                "the worst %s (%lld ms heard against %lld)\n",
                median(lengthErrors), minOf(lengthErrors), maxOf(lengthErrors), median(absLengthErrors), lengthP95,
                maxOf(absLengthErrors), verseName(worstLength->poem, worstLength->upper).c_str(),
                static_cast<long long>(worstLength->voicedMs), static_cast<long long>(worstLength->targetMs));
    std::printf("verse length error p95 %.0f ms, target under %.0f ms: %s\n", lengthP95, lengthTarget,
                verdict(lengthP95, lengthTarget, 0));

    const HeardVerse &shortestYoin = shortestHold(cadence.verses, true);
    const HeardVerse &shortestMaleYoin = shortestHold(cadence.maleLower, true);
    std::vector<double> yoin;
    for (const HeardVerse &verse : cadence.verses) {
        if (!verse.upper && verse.poem != HalfVerse::Prelude)
            yoin.push_back(double(verse.holdMs));
    }
    constexpr double yoinTarget = 2000.0;
    const bool yoinMet = double(shortestYoin.holdMs) >= yoinTarget;
    std::printf("余韻 heard: the 100 下の句 at ×1, female voice, from where the last sound's hold is heard to begin "
                "to where the voice is last heard (the cadence holds it %lld ms, fading): median %.0f ms, shortest "
                "%lld ms (%s)\n",
                static_cast<long long>(Cadence::holdMs(false, 100)), median(yoin),
                static_cast<long long>(shortestYoin.holdMs), verseName(shortestYoin.poem, false).c_str());
    std::printf("  the male voice's shortest, for comparison: %lld ms (%s)\n",
                static_cast<long long>(shortestMaleYoin.holdMs), verseName(shortestMaleYoin.poem, false).c_str());
    std::printf("shortest 余韻 %lld ms, target at least %.0f ms: %s\n", static_cast<long long>(shortestYoin.holdMs),
                yoinTarget, yoinMet ? "met" : "MISSED");

    const int lateVerses = int(matchReading.late.size());
    std::printf("a whole match at ×2 (読む速さ ×2, 送り札 on; a player reading on at once, taking nine field cards "
                "in ten): %d poems read, %d half verses made by the female voice on the reader's worker, %d played, "
                "%.1f min of match\n",
                matchReading.poemsRead, matchReading.versesMade, matchReading.plays, matchReading.matchMinutes);
    std::printf("  each verse's synthesis on the worker: median %.1f ms, max %.1f; once the reading sounds, each "
                "was made ahead of the match's need of it by %.0f ms at least, %.0f at the median\n",
                median(matchReading.workMs), maxOf(matchReading.workMs), minOf(matchReading.slackMs),
                median(matchReading.slackMs));
    for (const LateVerse &held : matchReading.startHeld)
        std::printf("  at the start, before the first sound: %s held the reading's start %lld ms (its synthesis "
                    "%lld ms, asked for %lld ms before)\n",
                    held.name.c_str(), static_cast<long long>(held.heldMs), static_cast<long long>(held.workMs),
                    static_cast<long long>(held.aheadMs));
    for (const LateVerse &held : matchReading.late)
        std::printf("  late: %s held the reading %lld ms (its synthesis %lld ms, asked for %lld ms before it was "
                    "needed)\n",
                    held.name.c_str(), static_cast<long long>(held.heldMs), static_cast<long long>(held.workMs),
                    static_cast<long long>(held.aheadMs));
    if (matchReading.unmadeTimings > 0)
        std::printf("  the match laid out %d verses on the strip's steps, not made in time\n",
                    matchReading.unmadeTimings);
    std::printf("late verses at ×2 once the reading sounds %d, target 0: %s\n", lateVerses,
                lateVerses == 0 ? "met" : "MISSED");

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
    std::printf("figure: speech.verse_length_error_ms = %.0f ms\n", lengthP95);
    std::printf("figure: speech.yoin_voiced_ms = %lld ms\n", static_cast<long long>(shortestYoin.holdMs));
    std::printf("figure: speech.late_verses_x2 = %d verses\n", lateVerses);
    std::printf("figure: speech.null_output_mark_error_ms = %.2f ms\n", markP99);
    std::printf("figure: speech.heard_error_ms = %.2f ms\n", heardP99);
    std::printf("figure: speech.take_origin_error_ms = %.2f ms\n", takeP99);
    std::printf("figure: speech.dropouts_per_minute = %.2f /min\n", dropoutsPerMinute);
    std::printf("figure: speech.recording_offset_ms = %.3f ms\n", heard.recordingOffsetMs);
    std::fflush(stdout);
    return 0;
}
