#pragma once

#include <QList>
#include <QString>

// How a half verse sounds when read aloud today, and which of those sounds each character the
// strip shows begins at.
namespace Pronunciation {

// The half verse in modern kana (hiragana, phrases separated by U+3000), as a voice should
// read it: poem 0..99, or HalfVerse::Prelude (-1) for the 序歌. Empty for any other poem.
QString reading(int poem, bool upper);

// For each character of `shown`, the index in kanaSounds(reading(poem, upper)) of the sound at
// which the character begins. `shown` is the half verse as the strip shows it: kanji and kana,
// historical kana, the cards' kana without voicing marks, or the reading itself. A character
// holding several sounds begins at its first; one without a sound of its own (a small kana)
// at the next sound. A space between phrases begins where the next character does; spaces at
// the end give the number of sounds. The indexes never decrease.
QList<int> soundIndexPerCharacter(const QString &shown, int poem, bool upper);
// The same against any reading in kana.
QList<int> soundIndexPerCharacter(const QString &shown, const QString &reading);

// A half verse in kana as the cards write it (no voicing marks), given back with the 濁点 and
// 半濁点 that reading(poem, upper) voices it with, and otherwise in the same historical spelling
// (しらしな → しらじな, うち → うぢ; は read わ stays は): what a strip shows while the verse is
// read. Character for character as long as `cardKana`; a kana already marked, one read
// unvoiced, and anything not kana stay as they are, and without a reading nothing changes.
QString voicedAsRead(const QString &cardKana, int poem, bool upper);

} // namespace Pronunciation
