#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct _HTS_Engine;

// `frames` of the label `label` (counted in its frames) that are given to its loudest state
// rather than shared among its states as they come: a sound drawn out that way keeps its full
// voice, where stretched evenly it would spend most of its length in its fading end.
struct HeldSound
{
    int label = -1;
    int frames = 0;
};

// One HTS voice, loaded from its .htsvoice file, speaking full-context labels for the lengths
// it is told. The engine keeps its state between calls: one HtsVoice is used from one thread
// at a time.
class HtsVoice
{
public:
    HtsVoice();
    ~HtsVoice();
    HtsVoice(const HtsVoice &) = delete;
    HtsVoice &operator=(const HtsVoice &) = delete;

    // False with error() when the file is not a voice the engine can load.
    bool load(const QString &path);
    bool isLoaded() const { return m_loaded; }
    QString error() const { return m_error; }

    int sampleRate() const { return m_sampleRate; }
    int frameSamples() const { return m_frameSamples; } // samples a frame (5 ms for both voices)
    double frameMs() const { return m_sampleRate > 0 ? 1000.0 * m_frameSamples / m_sampleRate : 0.0; }
    // The least a label may last: every state of its model takes a frame.
    int minimumFrames() const { return m_states; }

    // How many frames the voice itself would give each label; empty on failure.
    QList<int> naturalFrames(const QStringList &labels);
    // Speaks each label for its frames (at least minimumFrames()). `pitchSpread` scales each
    // voiced state's log F0 around the utterance's mean: 1 keeps the voice's own intonation,
    // less flattens it towards a chant. `quietFrame`, when inside the audio, is a frame of
    // silence at which the waveform may be made in two halves at once, on two threads: the
    // voice's filter starts afresh there, which silence hides. Samples at sampleRate(); empty
    // on failure.
    // `hold`: the sound drawn out, see HeldSound.
    QList<qint16> speak(const QStringList &labels, const QList<int> &frames, double pitchSpread = 1.0,
                        int quietFrame = -1, HeldSound hold = {});

private:
    bool fail(const QString &message);
    void flattenPitch(double spread);
    void holdLoudestState(HeldSound hold);
    bool makeSamples(int quietFrame);

    _HTS_Engine *m_engine = nullptr;
    _HTS_Engine *m_second = nullptr; // the same voice, making the second half of a waveform
    QString m_error;
    int m_sampleRate = 0;
    int m_frameSamples = 0;
    int m_states = 0;
    bool m_loaded = false;
};
