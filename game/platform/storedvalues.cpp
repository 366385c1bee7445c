/*
 * Reads a setting into the caller's variable only when it is stored and well formed. A missing key
 * leaves both outputs untouched, while a malformed one keeps the old value and sets damaged.
 */
#include "platform/storedvalues.h"

#include <QSettings>

void readStoredNumber(const QSettings &settings, const QString &key, int low, int high, int &value, bool &damaged)
{
    if (!settings.contains(key))
        return;
    bool ok = false;
    const QString text = settings.value(key).toString();
    const int number = text.toInt(&ok);
    // The text must equal its canonical form, so "+5" or "05" counts as damaged.
    if (ok && number >= low && number <= high && text == QString::number(number))
        value = number;
    else
        damaged = true;
}

void readStoredBool(const QSettings &settings, const QString &key, bool &value, bool &damaged)
{
    if (!settings.contains(key))
        return;
    const QString text = settings.value(key).toString();
    if (text == QLatin1String("true"))
        value = true;
    else if (text == QLatin1String("false"))
        value = false;
    else
        damaged = true;
}
