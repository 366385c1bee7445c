#include "poems/kimariji.h"

#include "poems/openings.h"

#include <algorithm>

namespace {

bool isKana(QChar c)
{
    return c.unicode() >= 0x3041 && c.unicode() <= 0x309f;
}

// The opening of `kanaVerse` that holds `sounds` sounds, spaces between phrases included.
int spelledLength(const QString &kanaVerse, int sounds)
{
    int n = 0;
    while (n < kanaVerse.size() && sounds > 0) {
        if (kanaVerse.at(n) != VerseTable::PhraseSpace)
            --sounds;
        ++n;
    }
    return n;
}

// For every opening of the kana reading, kanaLengths[n - 1] for n = 1.., the shortest opening
// of the mixed-script verse that holds the first n characters of the reading in every reading
// of its kanji the two spellings allow: kana and spaces stand for themselves, a kanji (or 々)
// for one or more sounds. Empty when the two spellings do not align at all.
QList<int> mixedLengths(const QString &mixed, const QString &kana)
{
    const qsizetype m = mixed.size();
    const qsizetype k = kana.size();
    // ahead[i][j]: mixed[0, i) reads as kana[0, j); behind[i][j]: mixed[i, m) as kana[j, k).
    QList<QList<bool>> ahead(m + 1, QList<bool>(k + 1, false));
    QList<QList<bool>> behind(m + 1, QList<bool>(k + 1, false));
    ahead[0][0] = true;
    for (qsizetype i = 0; i < m; ++i) {
        const QChar c = mixed.at(i);
        const bool literal = isKana(c) || c == VerseTable::PhraseSpace;
        for (qsizetype j = 0; j <= k; ++j) {
            if (!ahead[i][j])
                continue;
            if (literal) {
                if (j < k && kana.at(j) == c)
                    ahead[i + 1][j + 1] = true;
            } else {
                for (qsizetype e = j + 1; e <= k && kana.at(e - 1) != VerseTable::PhraseSpace; ++e)
                    ahead[i + 1][e] = true;
            }
        }
    }
    behind[m][k] = true;
    for (qsizetype i = m - 1; i >= 0; --i) {
        const QChar c = mixed.at(i);
        const bool literal = isKana(c) || c == VerseTable::PhraseSpace;
        for (qsizetype j = 0; j <= k; ++j) {
            if (literal) {
                behind[i][j] = j < k && kana.at(j) == c && behind[i + 1][j + 1];
            } else {
                for (qsizetype e = j + 1; e <= k && kana.at(e - 1) != VerseTable::PhraseSpace && !behind[i][j]; ++e)
                    behind[i][j] = behind[i + 1][e];
            }
        }
    }
    if (!ahead[m][k])
        return {};
    // An opening of the mixed verse that holds n kana characters holds every shorter opening
    // too, so each length starts its search where the last one stopped.
    QList<int> lengths;
    qsizetype i = 1;
    for (qsizetype n = 1; n <= k; ++n) {
        for (; i <= m; ++i) {
            bool holds = true;
            for (qsizetype j = 0; j < n && holds; ++j)
                holds = !(ahead[i][j] && behind[i][j]);
            if (holds)
                break;
        }
        lengths << int(std::min(i, m));
    }
    return lengths;
}

} // namespace

QString KimarijiTable::lengthName(int length)
{
    static const char16_t Numerals[] = u"一二三四五六";
    const QString name = QString(QChar(Numerals[std::clamp(length, 1, LongestLength) - 1])) + QStringLiteral("字決まり");
    // The six-sound ones are the long openings every player knows by their own name.
    return length >= LongestLength ? name + QStringLiteral("・大山札") : name;
}

QString KimarijiTable::heard(const QString &kanaVerse)
{
    QString sounds = kanaVerse;
    sounds.remove(VerseTable::PhraseSpace);
    if (sounds.startsWith(u'を'))
        sounds[0] = u'お';
    if (sounds.startsWith(u"おほ") || sounds.startsWith(u"あふ")) {
        sounds[0] = u'お';
        sounds[1] = u'お';
    }
    return sounds;
}

KimarijiTable::KimarijiTable(const VerseTable &verses)
{
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        m_heard[p] = heard(verses.at(VerseTable::KamiKana, p));
        m_spelled[p] = verses.at(VerseTable::KamiKana, p);
        m_spelled[p].remove(VerseTable::PhraseSpace);
    }
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        for (int q = 0; q < VerseTable::PoemCount; ++q)
            m_shared[p][q] = q == p ? 0 : qint8(sharedOpening(m_heard[p], m_heard[q]));
    }

    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        // Heard and spelled openings have the same places, so the spelling is cut at the
        // same length.
        m_kimariji[p] = m_spelled[p].left(length(p, PoemSet()));

        const QString &kana = verses.at(VerseTable::KamiKana, p);
        const QList<int> mixed = mixedLengths(verses.at(VerseTable::KamiKanji, p), kana);
        for (qsizetype sounds = 1; sounds <= m_spelled[p].size(); ++sounds) {
            const int kanaLength = spelledLength(kana, int(sounds));
            m_kanaStripBySounds[p] << kanaLength;
            // Spellings that do not align mark the same count of characters: more a hint
            // than nothing.
            m_kanjiStripBySounds[p] << (mixed.isEmpty() ? kanaLength : mixed.at(kanaLength - 1));
        }
    }
}

int KimarijiTable::length(int poemIndex, const PoemSet &read) const
{
    const auto &shared = m_shared.at(poemIndex);
    int longestShared = 0;
    for (int q = 0; q < VerseTable::PoemCount; ++q) {
        if (!read.test(std::size_t(q)))
            longestShared = std::max(longestShared, int(shared[q]));
    }
    return std::min(longestShared + 1, int(m_heard.at(poemIndex).size()));
}

QString KimarijiTable::kimariji(int poemIndex, const PoemSet &read) const
{
    return m_spelled.at(poemIndex).left(length(poemIndex, read));
}

int KimarijiTable::stripLength(int column, int poemIndex) const
{
    return stripLengthOfSounds(column, poemIndex, length(poemIndex));
}

int KimarijiTable::stripLengthOfSounds(int column, int poemIndex, int sounds) const
{
    const QList<int> &lengths =
        column == VerseTable::KamiKanji ? m_kanjiStripBySounds.at(poemIndex) : m_kanaStripBySounds.at(poemIndex);
    return lengths.at(std::clamp<qsizetype>(sounds, 1, lengths.size()) - 1);
}

QList<int> KimarijiTable::learningOrder() const
{
    QList<int> order;
    QList<QString> heard;
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        order << p;
        heard << KimarijiTable::heard(kimariji(p));
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (length(a) != length(b))
            return length(a) < length(b);
        if (heard.at(a) != heard.at(b))
            return heard.at(a) < heard.at(b);
        return kimariji(a) < kimariji(b);
    });
    return order;
}

int KimarijiTable::characterNumber(const QString &verse, int stripIndex)
{
    if (stripIndex < 1 || stripIndex > verse.size())
        return 0;
    const QStringView opening = QStringView(verse).left(stripIndex);
    return int(opening.size() - opening.count(VerseTable::PhraseSpace));
}
