#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// How historical kana (歴史的仮名遣い) are read today, and the loose likeness of two kana that
// lets a verse as written be set against the verse as read.
namespace KanaRules {

// The verse read by the rules the readings table states at its head: ゐゑを as いえお, ぢづ as
// じず, は行 inside a word as わ行, the long vowels of あふ/えふ, and む as ん at a phrase's end
// or before と. A phrase (between U+3000) begins a word. Each of `exceptions` is a word as
// written, read as written, or, after "=", as given ("まがふ=まがう"); a word beginning inside a
// phrase with は行 is how the rules learn where it begins.
QString modernReading(const QString &historical, const QStringList &exceptions = {});

bool isKana(QChar c);          // hiragana or katakana, small ones and ー included
QChar hiragana(QChar c);       // katakana as hiragana; anything else as it is
QChar withoutVoicing(QChar c); // が→か, ぱ→は
// The one-kana changes from historical to modern kana, read as if inside a word:
// ゐ→い, ゑ→え, を→お, は→わ, ひ→い, ふ→う, へ→え, ほ→お, ぢ→じ, づ→ず, む→ん.
QChar modernKana(QChar c);
// The consonant row of a kana (あ行 0, か行 1 … わ行 9, ん 10), voicing ignored; -1 for others.
int kanaRow(QChar c);

} // namespace KanaRules
