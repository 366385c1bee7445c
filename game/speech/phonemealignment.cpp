#include "speech/phonemealignment.h"

#include "poems/sounds.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// What a sound of the written reading should sound like.
struct WrittenSound
{
    enum Kind { Syllable, Nasal, Geminate, Lengthener, Other };

    Kind kind = Other;
    char vowel = 0;    // the vowel it ends on (a lengthener's is the one it lengthens)
    bool bare = false; // a vowel alone, which the voice may fold into the vowel before it
};

// A mora as the voice spoke it.
struct HeardMora
{
    enum Kind { Voweled, Nasal, Stop };

    Kind kind = Voweled;
    char vowel = 0;
    qint64 start = 0;      // its first phoneme, the consonant if it has one
    qint64 vowelStart = 0; // its vowel, or its start when it has none
    qint64 end = 0;        // where the next phoneme or the silence begins
};

QChar alignedHiragana(QChar c)
{
    // Katakana sit 0x60 above their hiragana.
    if (c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6)
        return QChar(c.unicode() - 0x60);
    return c;
}

char writtenVowelOf(QChar kana)
{
    static const struct
    {
        char vowel;
        const char16_t *kana;
    } rows[] = {
        {'a', u"あかさたなはまやらわがざだばぱぁゃゎゕ"},
        {'i', u"いきしちにひみりゐぎじぢびぴぃ"},
        {'u', u"うくすつぬふむゆるぐずづぶぷぅゅゔ"},
        {'e', u"えけせてねへめれゑげぜでべぺぇゖ"},
        {'o', u"おこそとのほもよろをごぞどぼぽぉょ"},
    };
    const QChar c = alignedHiragana(kana);
    for (const auto &row : rows) {
        if (QStringView(row.kana).contains(c))
            return row.vowel;
    }
    return 0;
}

QList<WrittenSound> writtenSounds(const QStringList &sounds)
{
    static const QString bareVowels = QStringLiteral("あいうえおをゐ");
    QList<WrittenSound> written;
    written.reserve(sounds.size());
    char previousVowel = 0;
    for (const QString &sound : sounds) {
        WrittenSound w;
        const QChar first = alignedHiragana(sound.front());
        if (first == u'ん') {
            w.kind = WrittenSound::Nasal;
        } else if (first == u'っ') {
            w.kind = WrittenSound::Geminate;
        } else if (first == u'ー') {
            w.kind = WrittenSound::Lengthener;
            w.vowel = previousVowel;
            w.bare = true;
        } else if (const char vowel = writtenVowelOf(sound.back())) {
            w.kind = WrittenSound::Syllable;
            w.vowel = vowel;
            w.bare = sound.size() == 1 && bareVowels.contains(first);
        }
        previousVowel = w.vowel;
        written << w;
    }
    return written;
}

bool isPausePhoneme(const QByteArray &name)
{
    // "_" "_:" "_!" are silences; "_j" is the palatal glide of きゃ.
    return name.startsWith('_') && (name.size() == 1 || !std::isalpha(uchar(name.at(1))));
}

bool isMoraicNasalPhoneme(const QByteArray &name)
{
    return name.contains('~') || name == "N" || name == "N\\";
}

bool isVowelPhoneme(const QByteArray &name)
{
    return !name.isEmpty() && QByteArrayView("aiueo").contains(name.at(0)) && !name.contains('~');
}

bool isGlidePhoneme(const QByteArray &name)
{
    // A glide belongs to the consonant before it (k _j o), never ends one.
    return name == "_j" || name == "j" || name == "w";
}

bool isNasalConsonant(const QByteArray &name)
{
    return !name.isEmpty() && QByteArrayView("nmNJ").contains(name.at(0));
}

// The morae of one word's phonemes, [begin, end) of `events`, all of them phonemes or silences.
QList<HeardMora> heardMorae(const QList<VoiceEvent> &events, qsizetype begin, qsizetype end,
                            qint64 wordEnd)
{
    QList<HeardMora> morae;
    qsizetype onset = -1; // the consonant that waits for its vowel
    auto endOf = [&](qsizetype i) {
        return i + 1 < events.size() ? events.at(i + 1).sample : wordEnd;
    };
    auto closeOnset = [&](qsizetype last) {
        if (onset < 0)
            return;
        const QByteArray &name = events.at(onset).phoneme;
        HeardMora m;
        m.kind = isNasalConsonant(name) ? HeardMora::Nasal : HeardMora::Stop;
        m.start = m.vowelStart = events.at(onset).sample;
        m.end = endOf(last);
        morae << m;
        onset = -1;
    };
    for (qsizetype i = begin; i < end; ++i) {
        const QByteArray &name = events.at(i).phoneme;
        const qint64 at = events.at(i).sample;
        if (isPausePhoneme(name)) {
            closeOnset(i - 1);
        } else if (isVowelPhoneme(name)) {
            HeardMora m;
            m.vowel = name.at(0);
            m.start = onset >= 0 ? events.at(onset).sample : at;
            m.vowelStart = at;
            m.end = endOf(i);
            morae << m;
            onset = -1;
        } else if (isMoraicNasalPhoneme(name) || name == "?") {
            closeOnset(i - 1);
            HeardMora m;
            m.kind = isMoraicNasalPhoneme(name) ? HeardMora::Nasal : HeardMora::Stop;
            m.start = m.vowelStart = at;
            m.end = endOf(i);
            morae << m;
        } else if (onset >= 0 && isGlidePhoneme(name)) {
            continue;
        } else {
            // A consonant after a consonant: the first stands alone (the っ of きって, the ん
            // of さんねん).
            closeOnset(i - 1);
            onset = i;
        }
    }
    closeOnset(end - 1);
    return morae;
}

constexpr int AlignNoMatchCost = 2;
constexpr int AlignMismatchCost = 1;
constexpr int AlignImpossible = std::numeric_limits<int>::max() / 4;

int alignPairCost(const WrittenSound &w, const HeardMora &h)
{
    switch (w.kind) {
    case WrittenSound::Syllable:
    case WrittenSound::Lengthener:
        return h.kind == HeardMora::Voweled && h.vowel == w.vowel ? 0 : AlignMismatchCost;
    case WrittenSound::Nasal:
        return h.kind == HeardMora::Nasal ? 0 : AlignMismatchCost;
    case WrittenSound::Geminate:
        return h.kind == HeardMora::Stop ? 0 : AlignMismatchCost;
    case WrittenSound::Other:
        break;
    }
    return AlignMismatchCost;
}

// Two written sounds spoken as one long vowel: かあ, ゆう, とお, かー, and the おう and えい that
// today's reading pronounces long.
int alignFoldCost(const WrittenSound &first, const WrittenSound &second, const HeardMora &h)
{
    if (h.kind != HeardMora::Voweled || first.vowel != h.vowel || !second.bare)
        return AlignImpossible;
    if (second.vowel == first.vowel)
        return 0;
    if ((first.vowel == 'o' && second.vowel == 'u') || (first.vowel == 'e' && second.vowel == 'i'))
        return 0;
    return AlignImpossible;
}

// Fills `starts` (indexed like `written`, -1 where unmatched) for the sounds [first, first +
// count) against `heard`; returns whether every sound found its mora without a compromise.
bool alignWord(const QList<WrittenSound> &written, qsizetype first, qsizetype count,
               const QList<HeardMora> &heard, QList<qint64> &starts)
{
    const qsizetype m = count;
    const qsizetype n = heard.size();
    enum Step : char { None, Pair, Fold, SkipWritten, SkipHeard };
    QList<int> cost((m + 1) * (n + 1), AlignImpossible);
    QList<char> step((m + 1) * (n + 1), None);
    auto at = [n](qsizetype i, qsizetype j) { return i * (n + 1) + j; };
    cost[at(0, 0)] = 0;
    for (qsizetype i = 0; i <= m; ++i) {
        for (qsizetype j = 0; j <= n; ++j) {
            const int here = cost.at(at(i, j));
            if (here >= AlignImpossible)
                continue;
            auto relax = [&](qsizetype ni, qsizetype nj, int c, Step s) {
                if (c >= AlignImpossible || here + c >= cost.at(at(ni, nj)))
                    return;
                cost[at(ni, nj)] = here + c;
                step[at(ni, nj)] = s;
            };
            if (i < m && j < n)
                relax(i + 1, j + 1, alignPairCost(written.at(first + i), heard.at(j)), Pair);
            if (i + 1 < m && j < n)
                relax(i + 2, j + 1,
                      alignFoldCost(written.at(first + i), written.at(first + i + 1), heard.at(j)), Fold);
            if (i < m)
                relax(i + 1, j, AlignNoMatchCost, SkipWritten);
            if (j < n)
                relax(i, j + 1, AlignNoMatchCost, SkipHeard);
        }
    }
    for (qsizetype i = m, j = n; i > 0 || j > 0;) {
        const HeardMora *h = j > 0 ? &heard.at(j - 1) : nullptr;
        switch (step.at(at(i, j))) {
        case Pair:
            starts[first + i - 1] = h->start;
            --i;
            --j;
            break;
        case Fold:
            starts[first + i - 2] = h->start;
            starts[first + i - 1] = h->vowelStart + (h->end - h->vowelStart) / 2;
            i -= 2;
            --j;
            break;
        case SkipWritten:
            --i;
            break;
        case SkipHeard:
        case None:
            --j;
            break;
        }
    }
    return cost.at(at(m, n)) == 0;
}

// Code point index of each sound's first character in `reading`.
QList<int> alignedSoundPositions(const QString &reading, const QStringList &sounds)
{
    QList<int> positions;
    positions.reserve(sounds.size());
    qsizetype from = 0;
    int codePoints = 0;
    qsizetype counted = 0;
    for (const QString &sound : sounds) {
        const qsizetype found = reading.indexOf(sound, from);
        const qsizetype index = found >= 0 ? found : from;
        for (; counted < index; ++counted) {
            if (!reading.at(counted).isLowSurrogate())
                ++codePoints;
        }
        positions << codePoints;
        from = index + sound.size();
    }
    return positions;
}

// Gives every unmatched sound a place between its matched neighbours, evenly, and makes the
// starts strictly increase within [low, high).
bool spreadAlignedStarts(QList<qint64> &starts, qint64 low, qint64 high)
{
    bool spread = false;
    const qsizetype count = starts.size();
    for (qsizetype i = 0; i < count;) {
        if (starts.at(i) >= 0) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < count && starts.at(j) < 0)
            ++j;
        // A run at the very start begins on the first voiced sample; any other run sits
        // strictly between its neighbours.
        const qint64 from = i > 0 ? starts.at(i - 1) : low;
        const qint64 to = j < count ? starts.at(j) : high;
        const qsizetype run = j - i;
        const qsizetype parts = i > 0 ? run + 1 : run;
        const qsizetype offset = i > 0 ? 1 : 0;
        for (qsizetype k = 0; k < run; ++k)
            starts[i + k] = from + (to - from) * (k + offset) / std::max<qsizetype>(parts, 1);
        spread = true;
        i = j;
    }
    for (qsizetype i = 1; i < count; ++i) {
        if (starts.at(i) <= starts.at(i - 1)) {
            starts[i] = starts.at(i - 1) + 1;
            spread = true;
        }
    }
    for (qsizetype i = count - 1; i >= 0; --i) {
        const qint64 ceiling = i + 1 < count ? starts.at(i + 1) - 1 : high - 1;
        if (starts.at(i) > ceiling) {
            starts[i] = ceiling;
            spread = true;
        }
    }
    return spread;
}

} // namespace

SoundAlignment alignSounds(const QString &reading, const QList<VoiceEvent> &events,
                           qint64 totalSamples)
{
    SoundAlignment result;
    const QStringList sounds = kanaSounds(reading);
    const QList<WrittenSound> written = writtenSounds(sounds);
    const QList<int> positions = alignedSoundPositions(reading, sounds);
    result.starts = QList<qint64>(sounds.size(), -1);
    result.voicedEnd = totalSamples;

    bool voiced = false;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const VoiceEvent &e = events.at(i);
        if (e.kind != VoiceEvent::Phoneme || isPausePhoneme(e.phoneme))
            continue;
        if (!voiced)
            result.firstVoiced = e.sample;
        voiced = true;
        result.voicedEnd = i + 1 < events.size() ? events.at(i + 1).sample : totalSamples;
    }

    bool exact = voiced;
    for (qsizetype w = 0; w < events.size(); ++w) {
        const VoiceEvent &word = events.at(w);
        if (word.kind != VoiceEvent::Word)
            continue;
        qsizetype next = w + 1;
        while (next < events.size() && events.at(next).kind != VoiceEvent::Word)
            ++next;
        const qint64 wordEnd = next < events.size() ? events.at(next).sample : totalSamples;
        const QList<HeardMora> heard = heardMorae(events, w + 1, next, wordEnd);
        const auto inWord = [&](int p) {
            return p >= word.textPosition && p < word.textPosition + word.textLength;
        };
        const auto firstSound = std::find_if(positions.cbegin(), positions.cend(), inWord);
        const auto pastSounds = std::find_if_not(firstSound, positions.cend(), inWord);
        const qsizetype first = firstSound - positions.cbegin();
        const qsizetype count = pastSounds - firstSound;
        if (count == 0 && heard.isEmpty())
            continue;
        exact = alignWord(written, first, count, heard, result.starts) && exact;
    }
    if (std::find(result.starts.cbegin(), result.starts.cend(), qint64(-1)) != result.starts.cend())
        exact = false;

    if (!voiced) {
        result.firstVoiced = 0;
        result.voicedEnd = totalSamples;
    }
    const bool spread = spreadAlignedStarts(result.starts, result.firstVoiced,
                                       std::max(result.voicedEnd, result.firstVoiced + 1));
    result.approximate = !exact || spread;
    return result;
}
