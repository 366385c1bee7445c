#include "speech/synthesizer.h"

#include "poems/sounds.h"
#include "speech/phonemealignment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// The engine is the process's, so is what guards it.
QMutex &engineMutex()
{
    static QMutex mutex;
    return mutex;
}

Synthesizer *engineOwner = nullptr; // guarded by engineMutex()
QString engineLoadedFrom;           // the data path the engine was last initialised with
int engineSampleRate = 0;

// The voice's data folder as the engine resolves `path`: the folder holding the data, or the
// data folder itself.
QString resolvedVoiceData(const QString &path)
{
    const QString nested = QDir(path).filePath(QStringLiteral("espeak-ng-data"));
    return QFileInfo(nested).isDir() ? nested : path;
}

bool hasJapaneseData(const QString &folder)
{
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(QStringLiteral("phontab")))
        && QFileInfo::exists(dir.filePath(QStringLiteral("ja_dict")));
}

// Japanese as the library ships it, without its pitch flutter: the flutter runs on a counter
// that lives on from one utterance to the next, so the same reading would come out a few
// samples longer or shorter each time, its sounds' starts moving with it.
const char steadyJapaneseVoice[] = "name Japanese\n"
                                   "language ja\n"
                                   "phonemes ja\n"
                                   "intonation 4\n"
                                   "flutter 0\n";

// What is kept of the silence after the last sound, for the voice to die away.
constexpr qint64 VoiceTailMs = 50;

// Samples beyond this much are refused: a runaway utterance must not eat the memory.
constexpr qint64 VoiceMaxSeconds = 60;

struct SynthesisCollector
{
    QList<qint16> samples;
    QList<VoiceEvent> events;
    qint64 maxSamples = 0;
    bool overflowed = false;
};

int collectSynthesis(short *wav, int count, espeak_EVENT *event)
{
    // The collector rides on the events; the engine always sends at least their terminator.
    if (!event)
        return 0;
    auto *collector = static_cast<SynthesisCollector *>(event->user_data);
    if (!collector)
        return 0;
    for (; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        VoiceEvent e;
        e.sample = event->sample;
        if (event->type == espeakEVENT_WORD) {
            e.kind = VoiceEvent::Word;
            e.textPosition = event->text_position - 1; // the engine counts from 1
            e.textLength = event->length;
        } else if (event->type == espeakEVENT_PHONEME) {
            // Not terminated when the mnemonic fills all eight bytes.
            const size_t size = qstrnlen(event->id.string, sizeof event->id.string);
            e.phoneme = QByteArray(event->id.string, qsizetype(size));
        } else {
            continue;
        }
        collector->events << e;
    }
    if (wav && count > 0) {
        if (collector->samples.size() + count > collector->maxSamples) {
            collector->overflowed = true;
            return 1; // stops the synthesis
        }
        collector->samples.append(QList<qint16>(wav, wav + count));
    }
    return 0;
}

} // namespace

Synthesizer::Synthesizer(const QString &dataPath)
    : m_dataPath(dataPath)
{
}

Synthesizer::~Synthesizer()
{
    // The engine stays loaded for the next owner: its terminate call can hang for good once it
    // has been initialised twice, and keeping a few megabytes is cheap next to a hang at exit.
    QMutexLocker lock(&engineMutex());
    if (m_owner)
        engineOwner = nullptr;
}

bool Synthesizer::fail(const QString &message)
{
    m_error = message;
    m_ready = false;
    return false;
}

bool Synthesizer::initialize()
{
    if (m_ready)
        return true;
    m_error.clear();
    // Check the data before the engine sees it: given a folder without it, the engine loads
    // nothing, says so only on stderr, and carries on half-initialised.
    if (!m_dataPath.isEmpty()) {
        const QString data = resolvedVoiceData(m_dataPath);
        if (!QFileInfo(data).isDir() || !hasJapaneseData(data))
            return fail(QStringLiteral("eSpeak NG の日本語の音声データが見つかりません（%1）。")
                            .arg(QDir::toNativeSeparators(m_dataPath)));
    }

    QMutexLocker lock(&engineMutex());
    if (engineOwner && engineOwner != this)
        return fail(QStringLiteral("音声合成は別の読み手が使用中です。"));
    if (engineSampleRate <= 0 || engineLoadedFrom != m_dataPath) {
        const QByteArray path = QFile::encodeName(m_dataPath);
        // DONT_EXIT: without it the library ends the whole program when its data is missing.
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0,
                                           m_dataPath.isEmpty() ? nullptr : path.constData(),
                                           espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
        engineSampleRate = rate;
        engineLoadedFrom = m_dataPath;
        if (rate <= 0) {
            engineSampleRate = 0;
            return fail(QStringLiteral("eSpeak NG を初期化できません。音声データがないか壊れています。"));
        }
        espeak_SetSynthCallback(collectSynthesis);
    }
    const char *loadedFrom = nullptr;
    espeak_Info(&loadedFrom);
    if (!loadedFrom || !hasJapaneseData(QFile::decodeName(loadedFrom))) {
        engineSampleRate = 0;
        return fail(QStringLiteral("eSpeak NG の日本語の音声データが見つかりません（%1）。")
                        .arg(loadedFrom ? QDir::toNativeSeparators(QFile::decodeName(loadedFrom))
                                        : QStringLiteral("?")));
    }
    if (!loadVoice())
        return false;
    espeak_SetParameter(espeakRATE, WordsPerMinute, 0);
    espeak_SetParameter(espeakWORDGAP, PhraseGap, 0);

    engineOwner = this;
    m_owner = true;
    m_sampleRate = engineSampleRate;
    m_ready = true;
    return true;
}

bool Synthesizer::loadVoice()
{
    // The engine lowers the case of a voice file's path before opening it, so the file goes
    // where no capital letter is on the way: a name of our own in the temporary folder, not a
    // QTemporaryDir's mixed-case one.
    const QString folder = QDir::tempPath();
    if (folder == folder.toLower()) {
        static int made = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            QFile file(QDir(folder).filePath(QStringLiteral("velmo-voice-%1-%2")
                                                 .arg(QCoreApplication::applicationPid())
                                                 .arg(++made)));
            // NewOnly: never write through a file or link someone else left there.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                continue;
            const qint64 size = qint64(std::strlen(steadyJapaneseVoice));
            const bool written = file.write(steadyJapaneseVoice, size) == size && file.flush();
            file.close();
            const bool loaded = written
                && espeak_SetVoiceByFile(QFile::encodeName(file.fileName()).constData()) == EE_OK;
            file.remove();
            if (loaded)
                return true;
            break;
        }
    }
    // Still the Japanese voice, only one whose pitch wavers a little differently each time.
    // Never leave the engine on its default: it would spell the kana out in English.
    if (espeak_SetVoiceByName("ja") == EE_OK)
        return true;
    return fail(QStringLiteral("eSpeak NG に日本語の音声（ja）がありません。"));
}

int Synthesizer::wordsPerMinute(int pacePercent)
{
    return std::clamp(WordsPerMinute * std::max(pacePercent, 1) / 100, MinWordsPerMinute, MaxWordsPerMinute);
}

Speech Synthesizer::synthesize(const QString &reading, int pacePercent)
{
    Speech speech;
    m_error.clear();
    if (kanaSounds(reading).isEmpty())
        return speech;
    if (reading.size() > MaxReadingLength) {
        m_error = QStringLiteral("読み上げる文が長すぎます（%1 文字まで）。").arg(MaxReadingLength);
        return speech;
    }
    if (!initialize())
        return speech;
    espeak_SetParameter(espeakRATE, wordsPerMinute(pacePercent), 0);

    QMutexLocker lock(&engineMutex());
    SynthesisCollector collector;
    collector.maxSamples = VoiceMaxSeconds * m_sampleRate;
    const QByteArray text = reading.toUtf8();
    const espeak_ERROR status = espeak_Synth(text.constData(), size_t(text.size()) + 1, 0,
                                             POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &collector);
    if (collector.overflowed) {
        m_error = QStringLiteral("音声合成が長くなりすぎたため中止しました。");
        return speech;
    }
    if (status != EE_OK || collector.samples.isEmpty()) {
        m_error = QStringLiteral("eSpeak NG が音声を合成できませんでした（エラー %1）。").arg(int(status));
        return speech;
    }

    const SoundAlignment alignment = alignSounds(reading, collector.events, collector.samples.size());
    // The silence the engine leaves at the end varies with what it said before; the output
    // brings its own 余韻, so a short tail past the last sound is all that is kept.
    const qint64 kept = std::min<qint64>(collector.samples.size(),
                                         alignment.voicedEnd + qint64(m_sampleRate) * VoiceTailMs / 1000);
    collector.samples.resize(kept);
    speech.sampleRate = m_sampleRate;
    speech.samples = std::move(collector.samples);
    speech.soundStarts = alignment.starts;
    speech.voicedEnd = alignment.voicedEnd;
    speech.approximate = alignment.approximate;
    return speech;
}
