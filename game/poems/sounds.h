#pragma once

#include <QString>
#include <QStringList>

// The sounds (morae) of a verse written in kana, as a reader voices them one after another:
// a small kana (ゃ, ゅ, ょ, ぁ …) joins the kana before it, while っ, ん and ー are sounds of
// their own. Spaces between phrases are not sounds. Katakana count as hiragana do.
QStringList kanaSounds(const QString &kana);
bool isJoiningSmallKana(QChar c);
