#include "speech/htsvoice.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <HTS_engine.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The label lines as the engine takes them: "start end label", times in units of 100 ns. Without
// times the voice chooses each label's length itself.
struct LabelLines
{
    std::vector<QByteArray> text;
    std::vector<char *> lines;

    LabelLines(const QStringList &labels, const QList<int> &frames, double unitsPerFrame)
    {
        text.reserve(size_t(labels.size()));
        qint64 frame = 0;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            QByteArray line;
            if (!frames.isEmpty()) {
                const qint64 end = frame + frames.at(i);
                line = QByteArray::number(std::llround(double(frame) * unitsPerFrame)) + ' '
                       + QByteArray::number(std::llround(double(end) * unitsPerFrame)) + ' ';
                frame = end;
            }
            text.push_back(line + labels.at(i).toUtf8());
        }
        for (QByteArray &line : text)
            lines.push_back(line.data());
    }
};

// The stream of log F0 in both voices: the spectrum first, then the pitch.
constexpr size_t PitchStream = 1;

} // namespace

HtsVoice::HtsVoice()
    : m_engine(new HTS_Engine)
{
    HTS_Engine_initialize(m_engine);
}

HtsVoice::~HtsVoice()
{
    HTS_Engine_clear(m_engine);
    delete m_engine;
}

bool HtsVoice::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool HtsVoice::load(const QString &path)
{
    if (m_loaded)
        return true;
    // The engine reads any file it is given and says only "failed"; what it was is told here.
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(QStringLiteral("声のファイルがありません：%1").arg(path));
    if (!info.isReadable())
        return fail(QStringLiteral("声のファイルを読めません：%1").arg(path));
    QByteArray name = QFile::encodeName(path);
    char *voices[] = {name.data()};
    if (HTS_Engine_load(m_engine, voices, 1) != TRUE) {
        HTS_Engine_clear(m_engine);
        HTS_Engine_initialize(m_engine);
        return fail(QStringLiteral("声のファイルが壊れています：%1").arg(path));
    }
    m_sampleRate = int(HTS_Engine_get_sampling_frequency(m_engine));
    m_frameSamples = int(HTS_Engine_get_fperiod(m_engine));
    m_states = int(HTS_Engine_get_nstate(m_engine));
    if (m_sampleRate <= 0 || m_frameSamples <= 0 || m_states <= 0 || HTS_Engine_get_nstream(m_engine) <= PitchStream) {
        HTS_Engine_clear(m_engine);
        HTS_Engine_initialize(m_engine);
        return fail(QStringLiteral("声のファイルが壊れています：%1").arg(path));
    }
    // No sound device of the engine's own: the game plays what it is given.
    HTS_Engine_set_audio_buff_size(m_engine, 0);
    m_loaded = true;
    m_error.clear();
    return true;
}

QList<int> HtsVoice::naturalFrames(const QStringList &labels)
{
    QList<int> frames;
    if (!m_loaded || labels.isEmpty())
        return frames;
    HTS_Engine_set_phoneme_alignment_flag(m_engine, FALSE);
    LabelLines lines(labels, {}, 0.0);
    if (HTS_Engine_generate_state_sequence_from_strings(m_engine, lines.lines.data(), lines.lines.size()) == TRUE) {
        const size_t states = HTS_Engine_get_nstate(m_engine);
        for (qsizetype i = 0; i < labels.size(); ++i) {
            int total = 0;
            for (size_t s = 0; s < states; ++s)
                total += int(HTS_Engine_get_state_duration(m_engine, size_t(i) * states + s));
            frames << total;
        }
    }
    HTS_Engine_refresh(m_engine);
    return frames;
}

void HtsVoice::flattenPitch(double spread)
{
    // Only the voiced states carry a pitch; the rest hold a placeholder that must stay put.
    const HTS_SStream &pitch = m_engine->sss.sstream[PitchStream];
    const size_t states = HTS_Engine_get_total_state(m_engine);
    double sum = 0;
    size_t voiced = 0;
    for (size_t s = 0; s < states; ++s) {
        if (pitch.msd && pitch.msd[s] > 0.5) {
            sum += HTS_Engine_get_state_mean(m_engine, PitchStream, s, 0);
            ++voiced;
        }
    }
    if (voiced == 0)
        return;
    const double mean = sum / double(voiced);
    for (size_t s = 0; s < states; ++s) {
        if (pitch.msd[s] <= 0.5)
            continue;
        const double lf0 = HTS_Engine_get_state_mean(m_engine, PitchStream, s, 0);
        HTS_Engine_set_state_mean(m_engine, PitchStream, s, 0, mean + spread * (lf0 - mean));
    }
}

QList<qint16> HtsVoice::speak(const QStringList &labels, const QList<int> &frames, double pitchSpread)
{
    QList<qint16> samples;
    if (!m_loaded || labels.isEmpty() || labels.size() != frames.size())
        return samples;
    for (const int f : frames) {
        if (f < m_states)
            return samples;
    }
    HTS_Engine_set_phoneme_alignment_flag(m_engine, TRUE);
    const double unitsPerFrame = 1e7 * double(m_frameSamples) / double(m_sampleRate);
    LabelLines lines(labels, frames, unitsPerFrame);
    bool spoken = HTS_Engine_generate_state_sequence_from_strings(m_engine, lines.lines.data(), lines.lines.size()) == TRUE;
    if (spoken && pitchSpread != 1.0)
        flattenPitch(pitchSpread);
    spoken = spoken && HTS_Engine_generate_parameter_sequence(m_engine) == TRUE
             && HTS_Engine_generate_sample_sequence(m_engine) == TRUE;
    if (spoken) {
        const size_t count = HTS_Engine_get_nsamples(m_engine);
        samples.resize(qsizetype(count));
        for (size_t i = 0; i < count; ++i) {
            const double value = HTS_Engine_get_generated_speech(m_engine, i);
            samples[qsizetype(i)] = qint16(std::clamp(std::lround(value), -32768L, 32767L));
        }
    }
    HTS_Engine_refresh(m_engine);
    return samples;
}
