#include "speech/voicereader.h"

#include "platform/clock.h"
#include "platform/eventiming.h"
#include "platform/readingtrace.h"
#include "poems/pronunciation.h"
#include "poems/sounds.h"
#include "speech/audiooutput.h"
#include "speech/labelfile.h"
#include "speech/recordingcoverage.h"
#include "speech/recordingdecoder.h"
#include "speech/recordingfolder.h"
#include "speech/synthesizer.h"
#include "speech/voicefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// A half verse being made, and what waits for it on the game's thread.
struct VoiceReader::Made
{
    HalfVerse verse;
    QFuture<VoicedVerse> work;
    struct Waiting
    {
        quint64 generation;
        qint64 startMs;
        HeardHandler heard;
    };
    QList<Waiting> plays;
    QList<std::function<void()>> readyCalls;
};

namespace {

// How late a play may still begin when its verse was not ready in time. The strip follows the
// sound as it is heard, so a late voice does not trail it; but a voice this late has lost the
// rhythm it was read in, and silence, with the strip's own steps, is better.
constexpr qint64 LatePlayLimitMs = 300;
// Plays whose reports are still awaited: the one sounding, the next, and a few just replaced.
constexpr int HeardKept = 8;
// Refusals found close together are said together.
constexpr int NoticeGatherMs = 1500;

QString madeKey(const HalfVerse &verse, VoiceKind kind)
{
    return QStringLiteral("%1%2%3%4 %5")
        .arg(verse.poem)
        .arg(verse.upper ? u'u' : u'l')
        .arg(kind == VoiceKind::Male ? u'm' : u'f')
        .arg(verse.pacePercent)
        .arg(verse.text);
}

// The strip's characters at the moments their sounds begin, given when each sound of the
// reading begins and where the last one ends.
HalfVerseTimes timesOfSounds(const HalfVerse &verse, const QList<qint64> &soundMs, qint64 endMs, qint64 clipMs)
{
    HalfVerseTimes times;
    qint64 last = 0;
    for (const int sound : Pronunciation::soundIndexPerCharacter(verse.text, verse.poem, verse.upper)) {
        last = std::max(last, sound >= 0 && sound < soundMs.size() ? soundMs.at(sound) : endMs);
        times.characterMs << last;
    }
    times.lengthMs = endMs;
    times.heldMs = std::max<qint64>(0, clipMs - endMs);
    times.fromSound = true;
    return times;
}

// The strip's own even steps over a sound whose characters' times are not known.
HalfVerseTimes evenOver(const HalfVerse &verse, qint64 lengthMs, qint64 heldMs)
{
    EvenTiming even;
    HalfVerseTimes times = even.timing(verse, lengthMs);
    times.heldMs = heldMs;
    return times;
}

VoicedVerse speak(Synthesizer &synthesizer, VoiceKind kind, const HalfVerse &verse, const QString &refusal)
{
    VoicedVerse voiced;
    voiced.refusal = refusal;
    const Speech speech = synthesizer.synthesize(kind, verse.poem, verse.upper, verse.pacePercent);
    if (speech.isEmpty()) {
        voiced.voiceProblem = synthesizer.errorString();
        voiced.refusal = QStringLiteral("合成音声：%1").arg(voiced.voiceProblem);
        return voiced;
    }
    voiced.clip.samples = speech.samples;
    voiced.clip.sampleRate = speech.sampleRate;
    QList<qint64> soundMs;
    for (const qint64 sample : speech.soundStarts)
        soundMs << speech.msAt(sample);
    voiced.times = timesOfSounds(verse, soundMs, speech.msAt(speech.holdStart), voiced.clip.durationMs());
    return voiced;
}

// When each sound of the reading begins, by the recording's label file; the refusal of a file
// that does not fit the reading or the recording.
QString labelTimes(const HalfVerse &verse, const QString &labelPath, qint64 recordingMs, QList<qint64> &soundMs)
{
    const LabelFile labels = LabelFile::read(labelPath);
    if (!labels.isValid())
        return labels.error();
    if (const QString past = labels.refusalPast(recordingMs); !past.isEmpty())
        return past;
    return LabelFile::soundStarts(labels.startsMs(), kanaSounds(Pronunciation::reading(verse.poem, verse.upper)), &soundMs);
}

} // namespace

VoiceReader::VoiceReader(const Clock &clock, std::unique_ptr<AudioOutput> output, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_output(std::move(output))
    , m_synthesizer(std::make_unique<Synthesizer>())
{
    m_voicePool.setMaxThreadCount(1);
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(NoticeGatherMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, &VoiceReader::flushNotices);
}

VoiceReader::~VoiceReader()
{
    ++m_generation;
    // The decoder finishes what it still holds as refused, and the voice's last tasks end,
    // before the voice they use goes.
    m_decoder.reset();
    m_voicePool.clear();
    m_voicePool.waitForDone();
}

void VoiceReader::setChoice(const ReadingChoice &choice)
{
    // What was made stays made through a change of mode or volume; a new voice makes anew.
    const bool voiceChanged = !m_voiceSet || choice.voice != m_choice.voice || choice.builtInVoice != m_choice.builtInVoice
                              || choice.recordingsFolder != m_choice.recordingsFolder;
    m_voiceSet = true;
    m_choice = choice;
    if (!m_choice.reads())
        stop();
    if (voiceChanged) {
        forgetMade();
        m_folder.reset();
        m_folderChecked = false;
        m_voiceProblem.clear();
        if (m_choice.voice == ReadingChoice::Voice::Recordings) {
            m_folder = std::make_unique<RecordingFolder>(m_choice.recordingsFolder);
            if (!m_decoder)
                m_decoder = std::make_unique<RecordingDecoder>();
        }
    }
    // What the folder lacks is said once, when it is first read from.
    if (m_folder && m_choice.reads() && !m_folderChecked) {
        m_folderChecked = true;
        const QString folder = QDir::toNativeSeparators(m_choice.recordingsFolder);
        const QFileInfo info(m_choice.recordingsFolder);
        if (!m_folder->exists()) {
            tellRefusal(QStringLiteral("録音のフォルダが見つかりません：%1").arg(folder));
        } else if (!info.isReadable() || !info.isExecutable()) {
            tellRefusal(QStringLiteral("録音のフォルダを読めません（読む権限がありません）：%1").arg(folder));
        } else if (const QString coverage = recordingCoverage(m_folder->present()); !coverage.isEmpty()) {
            // One line for the whole pack; no half verse is named again as it is read.
            tellRefusal(coverage);
        }
    }
    if (m_choice.reads() && m_voiceProblem.isEmpty()) {
        // A voice file that is not there is known at once, before a verse is hidden for it;
        // one that is there is loaded off the game's thread, ahead of the first verse.
        QString problem;
        if (VoiceFiles::path(m_choice.builtInVoice, &problem).isEmpty()) {
            voiceUnusable(problem);
        } else {
            Synthesizer *synthesizer = m_synthesizer.get();
            m_voicePool.start([synthesizer, kind = m_choice.builtInVoice] { synthesizer->load(kind); });
        }
    }
    if (m_choice.reads())
        openOutput();
    if (m_output)
        m_output->setVolume(double(m_choice.volumePercent) / 100.0);
}

void VoiceReader::openOutput()
{
    if (!m_output)
        m_output = AudioOutput::create(m_clock);
    m_output->setUnavailableHandler([this](const QString &problem) {
        // What was to be heard never will be: its times count from the strip.
        forgetHeard(true);
        if (m_outputProblemTold)
            return;
        m_outputProblemTold = true;
        emit notice(QStringLiteral("音声を再生できません（%1）。読み上げなしで、文字だけで続けます。").arg(problem));
    });
    m_output->setClipHeardHandler([this](const AudioOutput::ClipHeard &heard) { clipHeard(heard); });
    m_output->open();
}

bool VoiceReader::hidesText() const
{
    return m_choice.mode == ReadingChoice::Mode::VoiceOnly && m_voiceProblem.isEmpty();
}

bool VoiceReader::canSound() const
{
    // Recordings still sound without the built-in voice; the verses they lack show as text.
    return m_choice.reads() && m_output && m_output->state() != AudioOutput::State::Unavailable
           && (m_choice.voice == ReadingChoice::Voice::Recordings || m_voiceProblem.isEmpty());
}

void VoiceReader::voiceUnusable(const QString &problem)
{
    if (!m_voiceProblem.isEmpty())
        return;
    m_voiceProblem = problem;
    emit notice(QStringLiteral("読み上げの声を使えません（%1）。読み上げなしで、文字だけで続けます。").arg(problem));
}

void VoiceReader::forgetMade()
{
    ++m_generation;
    m_made.clear();
    m_madeOrder.clear();
}

std::shared_ptr<VoiceReader::Made> VoiceReader::ensure(const HalfVerse &verse)
{
    const QString key = madeKey(verse, m_choice.builtInVoice);
    if (const auto found = m_made.constFind(key); found != m_made.cend())
        return *found;
    auto made = std::make_shared<Made>();
    made->verse = verse;
    if (m_folder && m_folder->has(verse.poem, verse.upper)) {
        made->work = fromRecording(verse);
    } else {
        Synthesizer *synthesizer = m_synthesizer.get();
        made->work = QtConcurrent::run(&m_voicePool, [synthesizer, kind = m_choice.builtInVoice, verse] {
            return speak(*synthesizer, kind, verse, QString());
        });
    }
    // The one continuation of the work, on the game's thread: what waited for it goes on.
    made->work.then(this, [this, weak = std::weak_ptr<Made>(made)](const VoicedVerse &) {
        if (const std::shared_ptr<Made> ready = weak.lock())
            madeReady(*ready);
    });
    m_made.insert(key, made);
    m_madeOrder << key;
    // The oldest go first, but never one that a reading still waits for: its continuation
    // would find it gone, and the reading would wait for ever.
    for (qsizetype k = 0; m_madeOrder.size() > KeptVerses && k < m_madeOrder.size();) {
        const std::shared_ptr<Made> &old = m_made.value(m_madeOrder.at(k));
        if (old && !old->work.isFinished() && (!old->plays.isEmpty() || !old->readyCalls.isEmpty())) {
            ++k;
            continue;
        }
        m_made.remove(m_madeOrder.takeAt(k));
    }
    return made;
}

QFuture<VoicedVerse> VoiceReader::fromRecording(const HalfVerse &verse)
{
    const QString audioPath = m_folder->audioFile(verse.poem, verse.upper);
    const QString labelPath = m_folder->labelFile(verse.poem, verse.upper);
    Synthesizer *synthesizer = m_synthesizer.get();
    return m_decoder->decode(audioPath, RecordingRate)
        .then(&m_voicePool, [synthesizer, kind = m_choice.builtInVoice, verse, audioPath, labelPath](const DecodedRecording &recording) {
            const QString name = QFileInfo(audioPath).fileName();
            // What cannot be played is read by the built-in voice instead.
            if (!recording.isValid())
                return speak(*synthesizer, kind, verse, QStringLiteral("%1：%2（合成音声で読みます）").arg(name, recording.error));
            VoicedVerse voiced;
            voiced.clip = recording.clip;
            QStringList told;
            if (!recording.warning.isEmpty())
                told << QStringLiteral("%1：%2").arg(name, recording.warning);
            const qint64 heldMs = recording.lengthMs - recording.soundEndMs;
            QList<qint64> soundMs;
            const QString problem = labelPath.isEmpty() ? QString() : labelTimes(verse, labelPath, recording.lengthMs, soundMs);
            if (!labelPath.isEmpty() && problem.isEmpty()) {
                voiced.times = timesOfSounds(verse, soundMs, recording.soundEndMs, recording.lengthMs);
            } else {
                // Without timing, the strip's even steps run from where the reader's voice
                // begins to where it ends: a recording starts with a breath of silence.
                const qint64 startMs = std::min(recording.soundStartMs, recording.soundEndMs);
                voiced.times = evenOver(verse, recording.soundEndMs - startMs, heldMs);
                for (qint64 &ms : voiced.times.characterMs)
                    ms += startMs;
                voiced.times.lengthMs = recording.soundEndMs;
                if (!problem.isEmpty())
                    told << QStringLiteral("%1：%2（文字は一定の速さで出します）").arg(QFileInfo(labelPath).fileName(), problem);
            }
            voiced.refusal = told.join(QLatin1Char('\n'));
            return voiced;
        });
}

void VoiceReader::madeReady(Made &made)
{
    const VoicedVerse voiced = made.work.result();
    if (!voiced.voiceProblem.isEmpty() && m_choice.voice == ReadingChoice::Voice::Synthesized)
        voiceUnusable(voiced.voiceProblem);
    else if (!voiced.refusal.isEmpty())
        tellRefusal(voiced.refusal);
    const QList<Made::Waiting> plays = std::exchange(made.plays, {});
    for (const Made::Waiting &waiting : plays) {
        if (waiting.generation != m_generation)
            continue;
        if (!voiced.clip.isEmpty() && canSound() && m_clock.monotonicMs() < waiting.startMs + LatePlayLimitMs)
            sound(made.verse, voiced, waiting.startMs, waiting.heard);
        else if (waiting.heard)
            waiting.heard({0, waiting.startMs, true});
    }
    const QList<std::function<void()>> calls = std::exchange(made.readyCalls, {});
    for (const std::function<void()> &ready : calls)
        ready();
}

void VoiceReader::sound(const HalfVerse &verse, const VoicedVerse &voiced, qint64 startMs, const HeardHandler &heard)
{
    const AudioClip &clip = voiced.clip;
    const quint64 id = m_output->play(clip, startMs);
    if (ReadingTrace::enabled()) {
        QStringList times;
        for (const qint64 ms : voiced.times.characterMs)
            times << QString::number(ms);
        ReadingTrace::line(QStringLiteral("voice: play %1 %2 %3 %4 %5")
                               .arg(verse.poem)
                               .arg(verse.upper ? QStringLiteral("upper") : QStringLiteral("lower"))
                               .arg(startMs)
                               .arg(times.join(QLatin1Char(',')))
                               .arg(id));
        ReadingTrace::writeClip(id, clip.samples, clip.sampleRate);
    }
    if (!heard)
        return;
    m_heard.insert(id, {heard, clip.durationMs(), -1});
    m_heardOrder << id;
    while (m_heardOrder.size() > HeardKept)
        m_heard.remove(m_heardOrder.takeFirst());
}

void VoiceReader::clipHeard(const AudioOutput::ClipHeard &heard)
{
    if (ReadingTrace::enabled()) {
        ReadingTrace::line(QStringLiteral("voice: heard %1 %2 %3 %4 %5")
                               .arg(heard.clip)
                               .arg(heard.scheduledMs)
                               .arg(heard.fromMs)
                               .arg(heard.heardMs)
                               .arg(heard.handedMs));
    }
    const auto found = m_heard.find(heard.clip);
    if (found == m_heard.end())
        return;
    found->startMs = heard.heardMs;
    // A copy: the handler may stop the reader, which forgets every handler.
    const HeardHandler handler = found->handler;
    handler({heard.fromMs, heard.heardMs, false});
}

void VoiceReader::forgetHeard(bool lost)
{
    const QHash<quint64, Heard> plays = std::exchange(m_heard, {});
    m_heardOrder.clear();
    if (!lost)
        return;
    const qint64 nowMs = m_clock.monotonicMs();
    for (const Heard &play : plays) {
        // Only what was still to be heard is lost; a verse already heard to its end keeps its
        // times.
        const qint64 fromMs = play.startMs < 0 ? 0 : std::max<qint64>(0, nowMs - play.startMs);
        if (fromMs < play.lengthMs)
            play.handler({fromMs, play.startMs, true});
    }
}

void VoiceReader::prepare(const HalfVerse &verse)
{
    if (m_choice.reads())
        ensure(verse);
}

VoicedVerse VoiceReader::voiced(const HalfVerse &verse)
{
    // Finished, not only its result given: timing() afterwards sees it made.
    QFuture<VoicedVerse> work = ensure(verse)->work;
    work.waitForFinished();
    return work.result();
}

bool VoiceReader::isReady(const HalfVerse &verse)
{
    return ensure(verse)->work.isFinished();
}

void VoiceReader::whenReady(const HalfVerse &verse, std::function<void()> ready)
{
    const std::shared_ptr<Made> made = ensure(verse);
    if (made->work.isFinished()) {
        ready();
        return;
    }
    made->readyCalls << std::move(ready);
}

HalfVerseTimes VoiceReader::timing(const HalfVerse &verse, qint64 nominalMs)
{
    const std::shared_ptr<Made> made = ensure(verse);
    // Never waits: a verse not made yet is read on the strip's steps, which whoever asks
    // avoids by holding its reading until whenReady().
    if (!made->work.isFinished())
        return evenOver(verse, nominalMs, 0);
    const VoicedVerse voiced = made->work.result();
    if (voiced.clip.isEmpty())
        return evenOver(verse, nominalMs, 0);
    if (voiced.times.characterMs.size() != verse.text.size())
        return evenOver(verse, voiced.times.lengthMs, voiced.times.heldMs);
    return voiced.times;
}

void VoiceReader::play(const HalfVerse &verse, qint64 startMs, HeardHandler heard)
{
    if (!canSound()) {
        if (heard)
            heard({0, startMs, true});
        return;
    }
    const std::shared_ptr<Made> made = ensure(verse);
    if (!made->work.isFinished()) {
        made->plays << Made::Waiting{m_generation, startMs, std::move(heard)};
        return;
    }
    const VoicedVerse voiced = made->work.result();
    if (!voiced.clip.isEmpty())
        sound(verse, voiced, startMs, heard);
    else if (heard)
        heard({0, startMs, true});
}

void VoiceReader::stop()
{
    ++m_generation;
    forgetHeard(false);
    if (m_output)
        m_output->stop();
}

void VoiceReader::tellRefusal(const QString &line)
{
    if (m_told.contains(line) || m_refusals.contains(line))
        return;
    m_refusals << line;
    if (!m_noticeTimer.isActive())
        m_noticeTimer.start();
}

void VoiceReader::flushNotices()
{
    m_noticeTimer.stop();
    if (m_refusals.isEmpty())
        return;
    m_told << m_refusals;
    emit notice(QStringLiteral("読み上げについて：\n%1").arg(m_refusals.join(QLatin1Char('\n'))));
    m_refusals.clear();
}
