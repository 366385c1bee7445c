#include "match/matchchoice.h"

#include <QSettings>

namespace {

const QString MemorizeKey = QStringLiteral("MemorizeSeconds");
const QString SpeedKey = QStringLiteral("SpeedPercent");
const QString ScriptKey = QStringLiteral("UpperScript");
const QString SendKey = QStringLiteral("SendCards");
const QString ChangesKey = QStringLiteral("ShowKimarijiChanges");
const QString Kana = QStringLiteral("kana");
const QString Kanji = QStringLiteral("kanji");

// A value written as a number: digits only, within range; anything else leaves `value` as it
// was and says it was damaged.
void readNumber(const QSettings &settings, const QString &key, int low, int high, int &value, bool &damaged)
{
    if (!settings.contains(key))
        return;
    bool ok = false;
    const QString text = settings.value(key).toString();
    const int number = text.toInt(&ok);
    if (ok && number >= low && number <= high && text == QString::number(number))
        value = number;
    else
        damaged = true;
}

// QSettings writes a bool as true or false; a hand-edited 1 or yes is not taken for either.
void readBool(const QSettings &settings, const QString &key, bool &value, bool &damaged)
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

} // namespace

int MatchChoice::shimoColumn() const
{
    // The kana column of the lower verses is the cards' own spelling, without voicing marks:
    // the only lower verses in kana the table holds, and the ones the player sees on the field.
    return kamiColumn == VerseTable::KamiKanji ? VerseTable::ShimoKanji : VerseTable::ShimoKana;
}

MatchChoice::Loaded MatchChoice::load(QSettings &settings)
{
    Loaded loaded;
    MatchChoice &choice = loaded.choice;
    settings.beginGroup(MatchChoice::SettingsGroup);
    readNumber(settings, MemorizeKey, 0, MaxMemorizeSeconds, choice.memorizeSeconds, loaded.damaged);
    readNumber(settings, SpeedKey, MinSpeedPercent, MaxSpeedPercent, choice.speedPercent, loaded.damaged);
    if (settings.contains(ScriptKey)) {
        const QString script = settings.value(ScriptKey).toString();
        if (script == Kanji)
            choice.kamiColumn = VerseTable::KamiKanji;
        else if (script != Kana)
            loaded.damaged = true;
    }
    readBool(settings, SendKey, choice.sendCards, loaded.damaged);
    readBool(settings, ChangesKey, choice.showKimarijiChanges, loaded.damaged);
    settings.endGroup();
    return loaded;
}

void MatchChoice::save(QSettings &settings) const
{
    settings.beginGroup(MatchChoice::SettingsGroup);
    settings.setValue(MemorizeKey, memorizeSeconds);
    settings.setValue(SpeedKey, speedPercent);
    settings.setValue(ScriptKey, kamiColumn == VerseTable::KamiKanji ? Kanji : Kana);
    settings.setValue(SendKey, sendCards);
    settings.setValue(ChangesKey, showKimarijiChanges);
    settings.endGroup();
}
