#include "speech/htsvoice.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <HTS_engine.h>

#include <algorithm>
#include <cmath>
#include <thread>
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
    , m_second(new HTS_Engine)
{
    HTS_Engine_initialize(m_engine);
    HTS_Engine_initialize(m_second);
}

HtsVoice::~HtsVoice()
{
    HTS_Engine_clear(m_engine);
    HTS_Engine_clear(m_second);
    delete m_engine;
    delete m_second;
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
    if (HTS_Engine_load(m_engine, voices, 1) != TRUE || HTS_Engine_load(m_second, voices, 1) != TRUE) {
        for (HTS_Engine *engine : {m_engine, m_second}) {
            HTS_Engine_clear(engine);
            HTS_Engine_initialize(engine);
        }
        return fail(QStringLiteral("声のファイルが壊れています：%1").arg(path));
    }
    m_sampleRate = int(HTS_Engine_get_sampling_frequency(m_engine));
    m_frameSamples = int(HTS_Engine_get_fperiod(m_engine));
    m_states = int(HTS_Engine_get_nstate(m_engine));
    if (m_sampleRate <= 0 || m_frameSamples <= 0 || m_states <= 0 || HTS_Engine_get_nstream(m_engine) <= PitchStream) {
        for (HTS_Engine *engine : {m_engine, m_second}) {
            HTS_Engine_clear(engine);
            HTS_Engine_initialize(engine);
        }
        return fail(QStringLiteral("声のファイルが壊れています：%1").arg(path));
    }
    // No sound device of the engine's own: the game plays what it is given.
    HTS_Engine_set_audio_buff_size(m_engine, 0);
    HTS_Engine_set_audio_buff_size(m_second, 0);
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

void HtsVoice::holdLoudestState(HeldSound hold)
{
    const size_t states = size_t(m_states);
    size_t *duration = m_engine->sss.duration + size_t(hold.label) * states;
    const HTS_SStream &pitch = m_engine->sss.sstream[PitchStream];
    size_t loudest = states;
    size_t total = 0;
    for (size_t s = 0; s < states; ++s) {
        total += duration[s];
        const size_t state = size_t(hold.label) * states + s;
        // The loudness of a state is its spectrum's first coefficient; only a voiced one holds.
        if (pitch.msd && pitch.msd[state] <= 0.5)
            continue;
        if (loudest == states
            || HTS_Engine_get_state_mean(m_engine, 0, state, 0)
                   > HTS_Engine_get_state_mean(m_engine, 0, size_t(hold.label) * states + loudest, 0))
            loudest = s;
    }
    if (loudest == states || total < states)
        return;
    // The sound's own part keeps its states' proportions, a frame each at least; the hold goes
    // to the loudest.
    const size_t own = std::max(total - std::min(total, size_t(hold.frames)), states - 1);
    const double scale = double(own) / double(total);
    std::vector<size_t> shared(duration, duration + states);
    size_t others = 0;
    for (size_t s = 0; s < states; ++s) {
        if (s == loudest)
            continue;
        shared[s] = std::max<size_t>(1, size_t(std::lround(double(duration[s]) * scale)));
        others += shared[s];
    }
    if (others >= total)
        return;
    shared[loudest] = total - others;
    std::copy(shared.cbegin(), shared.cend(), duration);

    // A reader sings the held sound at full voice, where speech lets a verse's last sound fall
    // away: the held state is made as loud as the utterance's voiced states are, in the middle.
    const size_t all = HTS_Engine_get_total_state(m_engine);
    std::vector<double> gains;
    for (size_t state = 0; state < all; ++state) {
        if (!pitch.msd || pitch.msd[state] > 0.5)
            gains.push_back(HTS_Engine_get_state_mean(m_engine, 0, state, 0));
    }
    if (gains.empty())
        return;
    std::nth_element(gains.begin(), gains.begin() + std::ptrdiff_t(gains.size() / 2), gains.end());
    const double middle = gains[gains.size() / 2];
    const size_t held = size_t(hold.label) * states + loudest;
    if (HTS_Engine_get_state_mean(m_engine, 0, held, 0) < middle)
        HTS_Engine_set_state_mean(m_engine, 0, held, 0, middle);
}

QList<qint16> HtsVoice::speak(const QStringList &labels, const QList<int> &frames, double pitchSpread, int quietFrame,
                              HeldSound hold)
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
    if (spoken && hold.label >= 0 && hold.label < labels.size() && hold.frames > 0)
        holdLoudestState(hold);
    if (spoken && pitchSpread != 1.0)
        flattenPitch(pitchSpread);
    spoken = spoken && HTS_Engine_generate_parameter_sequence(m_engine) == TRUE;
    const size_t totalFrames = spoken ? m_engine->pss.total_frame : 0;
    const bool halves = quietFrame > 0 && size_t(quietFrame) < totalFrames;
    spoken = spoken && makeSamples(halves ? quietFrame : -1);
    if (spoken) {
        const auto append = [&samples](HTS_Engine *engine) {
            const size_t count = HTS_Engine_get_nsamples(engine);
            for (size_t i = 0; i < count; ++i) {
                const double value = HTS_Engine_get_generated_speech(engine, i);
                samples << qint16(std::clamp(std::lround(value), -32768L, 32767L));
            }
        };
        samples.reserve(qsizetype(totalFrames) * m_frameSamples);
        append(m_engine);
        if (halves)
            append(m_second);
    }
    HTS_Engine_refresh(m_engine);
    HTS_Engine_refresh(m_second);
    return samples;
}

bool HtsVoice::makeSamples(int quietFrame)
{
    if (quietFrame < 0)
        return HTS_Engine_generate_sample_sequence(m_engine) == TRUE;

    // The waveform is the slow part, and its filter looks only backwards: the first engine
    // makes the frames before the quiet one, the second, on another thread, those after, from
    // the same generated parameters seen from that frame on. The pitch stream holds values for
    // its voiced frames only, so its view starts after those the first half voiced.
    HTS_PStreamSet &whole = m_engine->pss;
    const size_t totalFrames = whole.total_frame;
    std::vector<HTS_PStream> tail(whole.pstream, whole.pstream + whole.nstream);
    for (HTS_PStream &stream : tail) {
        size_t skipped = size_t(quietFrame);
        if (stream.msd_flag) {
            skipped = size_t(std::count(stream.msd_flag, stream.msd_flag + quietFrame, TRUE));
            stream.msd_flag += quietFrame;
        }
        stream.par += skipped;
        stream.length -= skipped;
    }
    m_second->pss.pstream = tail.data();
    m_second->pss.nstream = whole.nstream;
    m_second->pss.total_frame = totalFrames - size_t(quietFrame);

    bool secondMade = false;
    std::thread second([this, &secondMade] { secondMade = HTS_Engine_generate_sample_sequence(m_second) == TRUE; });
    whole.total_frame = size_t(quietFrame);
    const bool firstMade = HTS_Engine_generate_sample_sequence(m_engine) == TRUE;
    second.join();
    whole.total_frame = totalFrames;
    // The view is the first engine's to free, not the second's.
    m_second->pss.pstream = nullptr;
    m_second->pss.nstream = 0;
    m_second->pss.total_frame = 0;
    return firstMade && secondMade;
}
