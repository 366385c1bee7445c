#pragma once

#include "versetable.h"

#include <QList>
#include <QString>

// Characters at the start that `a` and `b` share.
qsizetype sharedOpening(const QString &a, const QString &b);

// How many characters of poem `poemIndex`'s upper verse, in column `column` of the table
// (the script being revealed) and counting the spaces between phrases as the reveal does,
// must be shown before the text can belong to only one of the poems on the board
// (`boardPoems`, which may include the poem itself). The earliest moment a perfect player
// could take the card.
int decidingLength(const VerseTable &verses, int column, int poemIndex, const QList<int> &boardPoems);
