#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

// One half verse as a reading reads it.
struct HalfVerse
{
    static constexpr int Prelude = -1; // the poem index of the 序歌

    int poem = Prelude; // 0..99, or Prelude
    bool upper = true;  // 上の句, else 下の句
    QString text;       // as the strip shows it, spaces between phrases included
    // The reading's pace (読む速さ, 100 = ×1): a voice follows it as far as it can; a
    // recording keeps its reader's own.
    int pacePercent = 100;
};

// When each character of a half verse appears and how long it lasts, in ms from its start.
struct HalfVerseTimes
{
    QList<qint64> characterMs; // one per character of the text, spaces included, not decreasing
    qint64 lengthMs = 0;       // until its last sound ends (the 余韻 comes after)
    // After lengthMs, how long the voice still holds its last sound: the start of the 余韻.
    qint64 heldMs = 0;
    // The characters' times are those of their sounds (a voice's marks, a recording's labels),
    // not the strip's own steps: a time measured from one is a time from the sound.
    bool fromSound = false;
};

// What a take's time was counted from: the deciding character on the strip, or the moment its
// sound began. The values are stored in the history.
enum class TimedFrom {
    Strip = 0,       // nothing was read aloud
    Sound = 1,       // the voice's own timing of the deciding sound
    VoicedStrip = 2, // read aloud, but the sound's timing is unknown (a recording without labels)
};

// How a line names the moment a time counts from, after the character it counts from
// (「6文字目の音で」): the sound, the strip while a voice read, or nothing when nothing was
// read aloud and the line is the silent game's.
inline QString timedFromWords(TimedFrom from)
{
    switch (from) {
    case TimedFrom::Sound:
        return QStringLiteral("の音");
    case TimedFrom::VoicedStrip:
        return QStringLiteral("の表示");
    case TimedFrom::Strip:
        break;
    }
    return {};
}

// Asked for the timing of every half verse a reading reads. The strip's own even steps are the
// default; a reader that speaks the verses gives its own characters' times instead.
class HalfVerseTiming
{
public:
    virtual ~HalfVerseTiming() = default;
    // `nominalMs` is the half verse's length at the reading speed in force.
    virtual HalfVerseTimes timing(const HalfVerse &verse, qint64 nominalMs) = 0;
};

// When a played half verse is heard, as the sound output learns it. Its samples from `fromMs`
// (ms into the verse's sound) on are heard from `startMs` plus their offset: the first report
// (fromMs 0) places the whole verse; a later one, after the output stalled or its clock was
// corrected, moves only what is still to come. `lost`: from `fromMs` on it will never be heard
// (the output failed), and what was to be counted from there counts from the strip.
struct HeardStart
{
    qint64 fromMs = 0;
    qint64 startMs = 0;
    bool lost = false;
};
using HeardHandler = std::function<void(const HeardStart &)>;

// A voice that reads half verses aloud. The board and the match take one through their
// constructors or setters and never know what kind it is; without one they read in silence,
// on the strip's own steps.
class Reader : public HalfVerseTiming
{
public:
    // From deciding to sound a half verse to its first sound: room for the sound to reach the
    // speakers on time.
    static constexpr qint64 LeadMs = 250;

    // Begins making the half verse ready (synthesis, decoding) off the game's thread. Cheap to
    // repeat.
    virtual void prepare(const HalfVerse &verse) = 0;
    // Whether the half verse is made: timing() gives its sound's own times and play() sounds
    // it at once. timing() never waits: for a verse not made it gives the strip's steps.
    virtual bool isReady(const HalfVerse &verse) = 0;
    // Calls `ready` on the game's thread once the half verse is made, made or refused (at once
    // when it is already): it is always called, unless the reader goes first. The caller holds
    // its reading meanwhile.
    virtual void whenReady(const HalfVerse &verse, std::function<void()> ready) = 0;
    // Sounds the half verse so that its first sound begins at `startMs` on the clock's
    // monotonic scale; timing() told when each character's sound begins from there. `heard`
    // is told, on the game's thread, when the sound is really heard, and again if that moves.
    virtual void play(const HalfVerse &verse, qint64 startMs, HeardHandler heard) = 0;
    // Silence at once: the question settled, the reading was stopped.
    virtual void stop() = 0;
    // With 音声のみ the strip stays empty until the question settles.
    virtual bool hidesText() const = 0;
    // Whether it can be heard at all: without a sound output it reads nothing, and the game
    // goes on in silence with the strip's own steps and text.
    virtual bool canSound() const = 0;
};
