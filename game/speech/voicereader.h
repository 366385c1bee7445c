#pragma once

#include "platform/reader.h"
#include "speech/audioclip.h"
#include "speech/audiooutput.h"
#include "speech/readingchoice.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <memory>

class Clock;
class RecordingDecoder;
class RecordingFolder;
class Synthesizer;

// A half verse made ready to sound: its audio and when each character's sound begins.
struct VoicedVerse
{
    AudioClip clip;
    HalfVerseTimes times; // fromSound when the voice's or the labels' timing fits the verse
    QString refusal;      // why a recording was not used, or its labels not taken; for the player
    QString voiceProblem; // why the built-in voice could not speak it
};

// The reader the game and the match hear: the player's recordings where they have them, the
// built-in voice elsewhere. Synthesis and decoding run off the game's thread, ahead of time; the
// sound goes to an output on a thread of its own. Without a sound output it reads nothing, says
// so once, and the game goes on in silence; so it does, showing the text, when the built-in voice
// it needs cannot be loaded.
class VoiceReader final : public QObject, public Reader
{
    Q_OBJECT

public:
    // Recordings are decoded at this rate; the voice speaks at its own.
    static constexpr int RecordingRate = 44100;
    // How many half verses are kept made: the one playing, the next ones, a few before.
    static constexpr int KeptVerses = 12;

    // `output`: where the sound goes; none makes the program's own (the system's device, or the
    // device-less sink the environment asks for) when reading is first switched on.
    explicit VoiceReader(const Clock &clock, std::unique_ptr<AudioOutput> output = nullptr, QObject *parent = nullptr);
    ~VoiceReader() override;

    void setChoice(const ReadingChoice &choice);
    const ReadingChoice &choice() const { return m_choice; }
    AudioOutput *output() const { return m_output.get(); }

    // Reader
    void prepare(const HalfVerse &verse) override;
    bool isReady(const HalfVerse &verse) override;
    void whenReady(const HalfVerse &verse, std::function<void()> ready) override;
    HalfVerseTimes timing(const HalfVerse &verse, qint64 nominalMs) override;
    void play(const HalfVerse &verse, qint64 startMs, HeardHandler heard) override;
    void stop() override;
    bool hidesText() const override;
    bool canSound() const override;

    // The half verse as the voice will sound it, waiting for it if need be: what the tests and
    // the benchmarks look at, never the game.
    VoicedVerse voiced(const HalfVerse &verse);
    // Says at once what is waiting to be said of recordings refused.
    void flushNotices();

signals:
    // Something the player should be told once: no sound output, recordings that fell back to
    // the built-in voice, label files refused.
    void notice(const QString &text);

private:
    struct Made;
    std::shared_ptr<Made> ensure(const HalfVerse &verse);
    QFuture<VoicedVerse> fromRecording(const HalfVerse &verse);
    void madeReady(Made &made);
    void sound(const HalfVerse &verse, const VoicedVerse &voiced, qint64 startMs, const HeardHandler &heard);
    void clipHeard(const AudioOutput::ClipHeard &heard);
    // Drops the plays' handlers: told that their sound is lost, or (a stop) not told at all.
    void forgetHeard(bool lost);
    void tellRefusal(const QString &line);
    // The built-in voice cannot speak: said once, and reading falls back to the text.
    void voiceUnusable(const QString &problem);
    void openOutput();
    void forgetMade();

    const Clock &m_clock;
    std::unique_ptr<AudioOutput> m_output;
    ReadingChoice m_choice;
    std::unique_ptr<RecordingFolder> m_folder;
    std::unique_ptr<RecordingDecoder> m_decoder;
    // The voice makes one verse at a time (its engines keep their state): one task at a time.
    QThreadPool m_voicePool;
    std::unique_ptr<Synthesizer> m_synthesizer;
    QHash<QString, std::shared_ptr<Made>> m_made;
    QStringList m_madeOrder; // oldest first
    quint64 m_generation = 0; // a play waiting for its verse is called off by stop()
    struct Heard
    {
        HeardHandler handler;
        qint64 lengthMs = 0;
        qint64 startMs = -1; // when its first sample is heard, once the output has said
    };
    QHash<quint64, Heard> m_heard; // by the output's clip number
    QList<quint64> m_heardOrder;          // oldest first
    QStringList m_refusals; // said once each, gathered into one notice
    QStringList m_told;
    QTimer m_noticeTimer;
    bool m_outputProblemTold = false;
    QString m_voiceProblem; // why the built-in voice cannot speak; empty while it can
    bool m_voiceSet = false;      // setChoice() has chosen a voice once
    bool m_folderChecked = false; // what the recordings folder lacks has been said
};
