#include "poems/kanarules.h"

#include <QList>

namespace {

// The table of the kana by row and vowel; the gaps of や行 and わ行 hold a character no verse has.
const QString &gojuonTable()
{
    static const QString table = QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ"
                                                "まみむめもや＿ゆ＿よらりるれろわゐ＿ゑを");
    return table;
}

constexpr QChar kDakuten(0x3099);
constexpr QChar kHandakuten(0x309a);
constexpr QChar kVerseSpace(0x3000);

QChar composedWith(QChar base, QChar mark)
{
    const QString composed = (QString(base) + mark).normalized(QString::NormalizationForm_C);
    return composed.size() == 1 ? composed.at(0) : base;
}

// Where a kana sits in the table (row * 5 + vowel), voicing ignored; -1 if it is not there.
int gojuonIndex(QChar c)
{
    const QChar base = KanaRules::withoutVoicing(KanaRules::hiragana(c));
    if (base == QChar(0x3093)) // ん
        return -1;
    return gojuonTable().indexOf(base);
}

QChar voicedLike(QChar plain, QChar model)
{
    if (model == KanaRules::withoutVoicing(model))
        return plain;
    const QChar mark = QString(model).normalized(QString::NormalizationForm_D).at(1);
    return composedWith(plain, mark);
}

// The kana before a ふ that is read う, as a long vowel makes it: あ column → お column,
// え column → い column and small ょ (え alone → よ). Anything else stays.
QString lengthenedBefore(QChar kana)
{
    const int index = gojuonIndex(kana);
    if (index < 0)
        return QString(kana);
    const int row = index / 5;
    const int vowel = index % 5;
    if (vowel == 0)
        return QString(row == 9 ? QChar(0x304a) /* お */ : voicedLike(gojuonTable().at(row * 5 + 4), kana));
    if (vowel == 3) {
        if (row == 0 || row == 9)
            return QStringLiteral("よ");
        QChar i = voicedLike(gojuonTable().at(row * 5 + 1), kana);
        if (i == QChar(0x3062)) // ぢ
            i = QChar(0x3058);  // じ
        return QString(i) + QChar(0x3087); // ょ
    }
    return QString(kana);
}

QString modernPhrase(const QString &phrase, const QStringList &exceptions)
{
    // Which characters an exception covers, and where each of its words starts.
    QList<int> owner(phrase.size(), -1);
    QList<bool> starts(phrase.size(), false);
    for (int e = 0; e < exceptions.size(); ++e) {
        const QString word = exceptions.at(e).section(QLatin1Char('='), 0, 0);
        if (word.isEmpty())
            continue;
        for (int at = phrase.indexOf(word); at >= 0; at = phrase.indexOf(word, at + 1)) {
            bool free = true;
            for (int i = at; i < at + word.size(); ++i)
                free = free && owner.at(i) < 0;
            if (!free)
                continue;
            for (int i = at; i < at + word.size(); ++i)
                owner[i] = e;
            starts[at] = true;
        }
    }

    static const QString haRow = QStringLiteral("はひふへほ");
    static const QString waRow = QStringLiteral("わいうえお");
    QString out;
    bool afterFreeKana = false; // whether the rules may lengthen the last kana written
    for (int i = 0; i < phrase.size(); ++i) {
        if (owner.at(i) >= 0) {
            if (starts.at(i)) {
                const QString &item = exceptions.at(owner.at(i));
                out += item.contains(QLatin1Char('=')) ? item.section(QLatin1Char('='), 1) : item;
            }
            afterFreeKana = false;
            continue;
        }
        QChar c = phrase.at(i);
        const bool wordStart = i == 0;
        if (c == QChar(0x3090)) // ゐ
            c = QChar(0x3044);
        else if (c == QChar(0x3091)) // ゑ
            c = QChar(0x3048);
        else if (c == QChar(0x3092)) // を
            c = QChar(0x304a);
        else if (c == QChar(0x3062)) // ぢ
            c = QChar(0x3058);
        else if (c == QChar(0x3065)) // づ
            c = QChar(0x305a);
        else if (!wordStart && haRow.contains(c)) {
            if (c == QChar(0x3075) && afterFreeKana && !out.isEmpty()) { // ふ
                const QChar before = out.back();
                out.chop(1);
                out += lengthenedBefore(before);
            }
            c = waRow.at(haRow.indexOf(c));
        } else if (!wordStart && c == QChar(0x3080) // む
                   && (i + 1 == phrase.size() || phrase.at(i + 1) == QChar(0x3068))) { // と
            c = QChar(0x3093); // ん
        }
        out += c;
        afterFreeKana = true;
    }
    return out;
}

} // namespace

namespace KanaRules {

QString modernReading(const QString &historical, const QStringList &exceptions)
{
    QStringList phrases = historical.split(kVerseSpace);
    for (QString &phrase : phrases)
        phrase = modernPhrase(phrase, exceptions);
    return phrases.join(kVerseSpace);
}

bool isKana(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3041 && u <= 0x3096) || (u >= 0x30a1 && u <= 0x30fa) || u == 0x30fc;
}

QChar hiragana(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x30a1 && u <= 0x30f6 ? QChar(char16_t(u - 0x60)) : c;
}

QChar withoutVoicing(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x3041 || u > 0x30fa)
        return c;
    return QString(c).normalized(QString::NormalizationForm_D).at(0);
}

QChar modernKana(QChar c)
{
    static const QString historical = QStringLiteral("ゐゑをはひふへほぢづむ");
    static const QString modern = QStringLiteral("いえおわいうえおじずん");
    const int at = historical.indexOf(hiragana(c));
    return at < 0 ? hiragana(c) : modern.at(at);
}

int kanaRow(QChar c)
{
    if (hiragana(c) == QChar(0x3093))
        return 10;
    const int index = gojuonIndex(c);
    return index < 0 ? -1 : index / 5;
}

} // namespace KanaRules
