/*
 * Translates the reading choice to and from the settings store, inside the group
 * ReadingChoice::SettingsGroup, storing each enum as a word rather than as a number. load starts
 * from the struct's defaults, overwrites only what is present, and marks the result damaged when a
 * word is unknown or the folder is too long. save writes every field back, so a saved choice loads
 * as the same value.
 */
#include "speech/readingchoice.h"

#include "platform/storedvalues.h"

#include <QSettings>

namespace {

const QString ReadingModeKey = QStringLiteral("Mode");
const QString ReadingVoiceKey = QStringLiteral("Voice");
const QString ReadingFolderKey = QStringLiteral("RecordingsFolder");
const QString ReadingVolumeKey = QStringLiteral("VolumePercent");
const QString ReadingBuiltInVoiceKey = QStringLiteral("BuiltInVoice");

// The stored words, in the enums' order.
const QString ReadingModeWords[] = {QStringLiteral("off"), QStringLiteral("voice-and-text"), QStringLiteral("voice-only")};
const QString ReadingVoiceWords[] = {QStringLiteral("synthesized"), QStringLiteral("recordings")};
const QString BuiltInVoiceWords[] = {QStringLiteral("female"), QStringLiteral("male")};

// Looks the stored text up among the words, and its index becomes the enum, so each array must
// list its words in the enum's declaration order. A missing key leaves the value as it was. An
// unknown word also leaves it, but sets damaged: Mode "loud" keeps Mode::Off and reports damage.
template<typename Enum, qsizetype N>
void readStoredWord(const QSettings &settings, const QString &key, const QString (&words)[N], Enum &value, bool &damaged)
{
    if (!settings.contains(key))
        return;
    const QString text = settings.value(key).toString();
    for (qsizetype k = 0; k < N; ++k) {
        if (text == words[k]) {
            value = Enum(k);
            return;
        }
    }
    damaged = true;
}

} // namespace

ReadingChoice::Loaded ReadingChoice::load(QSettings &settings)
{
    Loaded loaded;
    ReadingChoice &choice = loaded.choice;
    settings.beginGroup(SettingsGroup);
    readStoredWord(settings, ReadingModeKey, ReadingModeWords, choice.mode, loaded.damaged);
    readStoredWord(settings, ReadingVoiceKey, ReadingVoiceWords, choice.voice, loaded.damaged);
    readStoredWord(settings, ReadingBuiltInVoiceKey, BuiltInVoiceWords, choice.builtInVoice, loaded.damaged);
    choice.recordingsFolder = settings.value(ReadingFolderKey).toString();
    // No folder has a path this long: what is there is damage, and megabytes of it would be
    // carried into every notice and listing.
    if (choice.recordingsFolder.size() > MaxFolderLength) {
        choice.recordingsFolder.clear();
        loaded.damaged = true;
    }
    readStoredNumber(settings, ReadingVolumeKey, 0, MaxVolumePercent, choice.volumePercent, loaded.damaged);
    // The group is closed before the fallback below, and that fallback does not count as damage,
    // so damaged stays as the reading left it.
    settings.endGroup();
    // Recordings without a folder are no voice at all: the built-in one speaks instead.
    if (choice.voice == Voice::Recordings && choice.recordingsFolder.isEmpty())
        choice.voice = Voice::Synthesized;
    return loaded;
}

void ReadingChoice::save(QSettings &settings) const
{
    settings.beginGroup(SettingsGroup);
    // int(mode) indexes the word arrays directly, so every enum value needs a word in the same
    // order load matches against.
    settings.setValue(ReadingModeKey, ReadingModeWords[int(mode)]);
    settings.setValue(ReadingVoiceKey, ReadingVoiceWords[int(voice)]);
    settings.setValue(ReadingBuiltInVoiceKey, BuiltInVoiceWords[int(builtInVoice)]);
    settings.setValue(ReadingFolderKey, recordingsFolder);
    settings.setValue(ReadingVolumeKey, volumePercent);
    settings.endGroup();
}
