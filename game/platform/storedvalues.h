#pragma once

#include <QString>

class QSettings;

// Values the player's choices keep in the settings store, read back strictly: a hand-edited or
// damaged value leaves `value` as it was (its default) and sets `damaged`, so the owner can say
// once that its choices were reset. A missing value is simply the default.

// Digits only, within [low, high].
void readStoredNumber(const QSettings &settings, const QString &key, int low, int high, int &value, bool &damaged);
// QSettings writes a bool as true or false; a hand-edited 1 or yes is not taken for either.
void readStoredBool(const QSettings &settings, const QString &key, bool &value, bool &damaged);
