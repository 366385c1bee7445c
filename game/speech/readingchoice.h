#pragma once

#include "speech/voicefiles.h"

#include <QString>

class QSettings;

// Whether and how the poems are read aloud; kept in the settings store under the group
// "Reading". Off by default: the game is then exactly the silent one.
struct ReadingChoice
{
    static inline const QString SettingsGroup = QStringLiteral("Reading");

    enum class Mode { Off, VoiceAndText, VoiceOnly }; // なし, 音声と文字, 音声のみ
    enum class Voice { Synthesized, Recordings };      // the built-in voice, 録音
    static constexpr int MaxVolumePercent = 100;
    static constexpr qsizetype MaxFolderLength = 4096; // the longest path Linux opens

    Mode mode = Mode::Off;
    Voice voice = Voice::Synthesized;
    // 女声 or 男声: the built-in voice, which also reads what the recordings lack.
    VoiceKind builtInVoice = VoiceKind::Female;
    QString recordingsFolder; // 録音's folder; empty until the player picks one
    int volumePercent = 80;

    bool reads() const { return mode != Mode::Off; }
    bool operator==(const ReadingChoice &other) const = default;

    struct Loaded;
    // A missing value is its default; a damaged one is its default too, and says so.
    static Loaded load(QSettings &settings);
    void save(QSettings &settings) const;
};

struct ReadingChoice::Loaded
{
    ReadingChoice choice;
    bool damaged = false;
};
