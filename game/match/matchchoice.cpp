/*
 * Reads and writes the start dialog's choice in one settings group, one key per field. The
 * upper-verse script is stored as the word kana or kanji rather than as a column number.
 */
#include "match/matchchoice.h"

#include "platform/storedvalues.h"

#include <QSettings>

namespace {

const QString MemorizeKey = QStringLiteral("MemorizeSeconds");
const QString SpeedKey = QStringLiteral("SpeedPercent");
const QString ScriptKey = QStringLiteral("UpperScript");
const QString SendKey = QStringLiteral("SendCards");
const QString ChangesKey = QStringLiteral("ShowKimarijiChanges");
const QString Kana = QStringLiteral("kana");
const QString Kanji = QStringLiteral("kanji");

} // namespace

int MatchChoice::shimoColumn() const
{
    // The kana column of the lower verses is the cards' own spelling, without voicing marks:
    // the only lower verses in kana the table holds, and the ones the player sees on the field.
    return kamiColumn == VerseTable::KamiKanji ? VerseTable::ShimoKanji : VerseTable::ShimoKana;
}

MatchChoice::Loaded MatchChoice::load(QSettings &settings)
{
    // Any absent key leaves its field as a default MatchChoice holds it.
    Loaded loaded;
    MatchChoice &choice = loaded.choice;
    settings.beginGroup(MatchChoice::SettingsGroup);
    readStoredNumber(settings, MemorizeKey, 0, MaxMemorizeSeconds, choice.memorizeSeconds, loaded.damaged);
    readStoredNumber(settings, SpeedKey, MinSpeedPercent, MaxSpeedPercent, choice.speedPercent, loaded.damaged);
    // An absent key keeps the default column. "kana" also keeps it, "kanji" sets kanji, and any
    // other value marks the load damaged.
    if (settings.contains(ScriptKey)) {
        const QString script = settings.value(ScriptKey).toString();
        if (script == Kanji)
            choice.kamiColumn = VerseTable::KamiKanji;
        else if (script != Kana)
            loaded.damaged = true;
    }
    readStoredBool(settings, SendKey, choice.sendCards, loaded.damaged);
    readStoredBool(settings, ChangesKey, choice.showKimarijiChanges, loaded.damaged);
    settings.endGroup();
    return loaded;
}

void MatchChoice::save(QSettings &settings) const
{
    // Every field is written each time, so a later load finds all keys present.
    settings.beginGroup(MatchChoice::SettingsGroup);
    settings.setValue(MemorizeKey, memorizeSeconds);
    settings.setValue(SpeedKey, speedPercent);
    settings.setValue(ScriptKey, kamiColumn == VerseTable::KamiKanji ? Kanji : Kana);
    settings.setValue(SendKey, sendCards);
    settings.setValue(ChangesKey, showKimarijiChanges);
    settings.endGroup();
}
