#include "poems/pronunciation.h"

#include "poems/kanarules.h"
#include "poems/pronunciationtable.h"
#include "poems/sounds.h"

#include <QStringList>

#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Costs of the alignment, in tenths: a kana that matches its sound costs nothing, a kanji
// that holds as many sounds as such a kanji usually does costs nothing, and everything else
// costs more the less likely it is.
constexpr int kNever = std::numeric_limits<int>::max() / 4;
constexpr int kKanaMismatch = 30;
constexpr int kKanaWithoutSound = 20;
constexpr int kKanaExtraSound = 15;
constexpr int kKanjiPerSoundOff = 3;
constexpr int kKanjiWithoutSound = 40;
constexpr int kOtherPerSound = 20;

bool isSpaceChar(QChar c)
{
    return c.isSpace() || c == QChar(0x3000);
}

// How closely a kana as shown matches the first kana of a sound as read.
int kanaMatchCost(QChar shown, const QString &sound)
{
    using namespace KanaRules;
    const QChar h = hiragana(shown);
    const QChar t = hiragana(sound.at(0));
    if (h == t)
        return 0;
    if (withoutVoicing(h) == withoutVoicing(t))
        return 1; // a card's kana without its voicing mark
    // What the kana may have been (a card drops voicing marks) and what those are read today.
    const QString plain(withoutVoicing(h));
    QList<QChar> forms{h, withoutVoicing(h)};
    for (const QChar mark : {QChar(0x3099), QChar(0x309a)}) {
        const QString composed = (plain + mark).normalized(QString::NormalizationForm_C);
        if (composed.size() == 1)
            forms << composed.at(0);
    }
    for (const QChar f : forms) {
        if (modernKana(f) == t)
            return 2;
    }
    for (const QChar f : forms) {
        if (withoutVoicing(modernKana(f)) == withoutVoicing(t))
            return 3;
    }
    // A long vowel's first kana (け→きょ, て→ちょ, あ→お) keeps its consonant.
    const int row = kanaRow(t);
    if (row >= 0 && (kanaRow(h) == row || kanaRow(modernKana(h)) == row))
        return 6;
    return kKanaMismatch;
}

// How many sounds a kanji usually holds in these verses, for sharing a run of kanji's sounds
// among them; most hold two.
int usualSounds(QChar kanji)
{
    static const QString one = QStringLiteral("田手子士夜野目日木代世名江葉干小八十千女男生来帰吹立打漕更寝越踏聞知"
                                              "宿覚路須磨奈良由宇治衛猪瀬々半茅具香三津難尾火身見出間網藻重戸屋矢暮師菜");
    static const QString three = QStringLiteral("衣命昔都嵐錦渚桜枕九");
    if (one.contains(kanji))
        return 1;
    if (three.contains(kanji))
        return 3;
    return 2;
}

int stepCost(QChar c, const QStringList &sounds, int from, int count)
{
    if (KanaRules::isKana(c)) {
        if (isJoiningSmallKana(c))
            return count == 0 ? 0 : kKanaMismatch + kKanaExtraSound * count;
        if (count == 0)
            return kKanaWithoutSound;
        return kanaMatchCost(c, sounds.at(from)) + kKanaExtraSound * (count - 1);
    }
    if (c.isLetter() || c == QChar(0x3005)) {
        if (count == 0)
            return kKanjiWithoutSound;
        return kKanjiPerSoundOff * std::abs(count - usualSounds(c));
    }
    return kOtherPerSound * count;
}

// Shares `sounds` among `chars` (no spaces) at the least cost; gives each character's first
// sound, relative to the first of `sounds`.
QList<int> alignRun(const QList<QChar> &chars, const QStringList &sounds)
{
    const int n = chars.size();
    const int m = sounds.size();
    const int width = m + 1;
    std::vector<int> cost(std::size_t(n + 1) * width, kNever);
    std::vector<int> taken(std::size_t(n + 1) * width, 0);
    cost[0] = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= m; ++j) {
            const int here = cost[i * width + j];
            if (here >= kNever)
                continue;
            for (int k = 0; j + k <= m; ++k) {
                const int total = here + stepCost(chars.at(i), sounds, j, k);
                int &there = cost[(i + 1) * width + j + k];
                if (total < there) {
                    there = total;
                    taken[(i + 1) * width + j + k] = k;
                }
            }
        }
    }
    std::vector<int> starts(std::size_t(n), 0);
    int j = m;
    for (int i = n; i > 0; --i) {
        j -= taken[i * width + j];
        starts[i - 1] = j;
    }
    return QList<int>(starts.cbegin(), starts.cend());
}

// Each character's first sound in `reading` as the alignment shares them out: a character that
// holds no sound begins where the next one does (one at the end at the number of sounds), and a
// space at the number of sounds.
QList<int> alignedStarts(const QString &shown, const QString &reading, int &soundCount)
{
    QList<QStringList> readPhrases;
    soundCount = 0;
    for (const QString &phrase : reading.split(QChar(0x3000), Qt::SkipEmptyParts)) {
        readPhrases << kanaSounds(phrase);
        soundCount += readPhrases.last().size();
    }

    // The phrases as shown: runs of characters between spaces.
    QList<QList<int>> shownPhrases;
    for (int i = 0; i < shown.size(); ++i) {
        if (isSpaceChar(shown.at(i)))
            continue;
        if (i == 0 || isSpaceChar(shown.at(i - 1)))
            shownPhrases.append(QList<int>());
        shownPhrases.last() << i;
    }

    QList<int> result(shown.size(), soundCount);
    const auto place = [&](const QList<int> &positions, const QStringList &sounds, int offset) {
        QList<QChar> chars;
        for (const int p : positions)
            chars << shown.at(p);
        const QList<int> starts = alignRun(chars, sounds);
        for (int k = 0; k < positions.size(); ++k)
            result[positions.at(k)] = offset + starts.at(k);
    };
    // Where both have the same phrases they are anchors; otherwise (a lower verse as the cards
    // write it, in one run) the whole verse is shared at once.
    if (shownPhrases.size() == readPhrases.size() && shownPhrases.size() > 1) {
        int offset = 0;
        for (int p = 0; p < shownPhrases.size(); ++p) {
            place(shownPhrases.at(p), readPhrases.at(p), offset);
            offset += readPhrases.at(p).size();
        }
    } else {
        QList<int> positions;
        for (const QList<int> &phrase : shownPhrases)
            positions += phrase;
        QStringList sounds;
        for (const QStringList &phrase : readPhrases)
            sounds += phrase;
        place(positions, sounds, 0);
    }
    return result;
}

} // namespace

namespace Pronunciation {

QString reading(int poem, bool upper)
{
    const PronunciationTable::Row &row = PronunciationTable::shipped().row(poem);
    return upper ? row.upper : row.lower;
}

QList<int> soundIndexPerCharacter(const QString &shown, int poem, bool upper)
{
    return soundIndexPerCharacter(shown, reading(poem, upper));
}

QList<int> soundIndexPerCharacter(const QString &shown, const QString &reading)
{
    int soundCount = 0;
    QList<int> result = alignedStarts(shown, reading, soundCount);

    // A character at the end that holds no sound still shows with the last one; a space shows
    // with the character after it.
    int next = soundCount;
    for (int i = shown.size() - 1; i >= 0; --i) {
        if (isSpaceChar(shown.at(i))) {
            result[i] = next;
        } else {
            if (soundCount > 0)
                result[i] = qMin(result.at(i), soundCount - 1);
            next = result.at(i);
        }
    }
    return result;
}

QString voicedAsRead(const QString &cardKana, int poem, bool upper)
{
    using namespace KanaRules;
    const QString read = reading(poem, upper);
    const QStringList sounds = kanaSounds(read);
    int soundCount = 0;
    const QList<int> starts = alignedStarts(cardKana, read, soundCount);
    QString voiced = cardKana;
    for (int i = 0; i < cardKana.size(); ++i) {
        const QChar c = cardKana.at(i);
        if (!isKana(c) || isJoiningSmallKana(c) || withoutVoicing(c) != c)
            continue;
        // A kana the alignment gives no sound of its own (a card's extra kana) has no voice to
        // take: it begins where the next character does.
        const int sound = starts.at(i);
        int following = soundCount;
        for (int k = i + 1; k < cardKana.size(); ++k) {
            if (!isSpaceChar(cardKana.at(k))) {
                following = starts.at(k);
                break;
            }
        }
        if (sound >= following || sound >= sounds.size())
            continue;
        const QChar heard = hiragana(sounds.at(sound).at(0));
        if (withoutVoicing(heard) == heard)
            continue;
        // The mark goes on the kana as written, so ち read じ becomes ぢ, never じ: only what the
        // cards leave out comes back, their spelling stays.
        for (const QChar mark : {QChar(0x3099), QChar(0x309a)}) {
            const QString composed = (QString(c) + mark).normalized(QString::NormalizationForm_C);
            if (composed.size() != 1)
                continue;
            const QChar withMark = hiragana(composed.at(0));
            // Or the same mark on the same consonant, where the reading changes the vowel
            // (まがふ read まごう).
            const QString heardMark = (QString(withoutVoicing(heard)) + mark).normalized(QString::NormalizationForm_C);
            const bool sameConsonant = heardMark.size() == 1 && heardMark.at(0) == heard
                                       && kanaRow(withoutVoicing(withMark)) == kanaRow(withoutVoicing(heard));
            if (withMark == heard || modernKana(withMark) == heard || sameConsonant) {
                voiced[i] = composed.at(0);
                break;
            }
        }
    }
    return voiced;
}

} // namespace Pronunciation
