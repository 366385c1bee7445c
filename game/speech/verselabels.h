#pragma once

#include <QString>
#include <QStringList>

// The full-context labels of every half verse, made from the readings by Open JTalk's front end
// when the program is built (:/speech/verselabels.txt), without times: a voice gives each its
// duration, and the game then sets its own.
namespace VerseLabels {

// The half verse's labels in the order they are spoken, sil at both ends and pau between
// phrases: poem 0..99, or HalfVerse::Prelude (-1) for the 序歌. Empty for any other poem.
QStringList of(int poem, bool upper);

// The phoneme a label is about (its p3, between the first '-' and the following '+'):
// "a", "ky", "N", "cl", "sil", "pau" … A devoiced vowel is in capitals ("U"). Empty for a line
// that is not a full-context label.
QString phoneme(const QString &label);

} // namespace VerseLabels
