#pragma once

#include <QString>

// The HTS voices the game reads with, which ship with it (share/velmo/voices when installed).
enum class VoiceKind {
    Female, // "Mei"
    Male,   // NIT ATR503 M001
};

namespace VoiceFiles {

// The folder the voices are looked for in: the one VELMO_VOICE_DIR names when it is set (the
// build tree's launcher and the tests point it at the build's voices), else the installed
// one, found from the program's own folder so that the game works under any install prefix.
QString folder();

// The voice's file, or an empty string with `*error` (when given) telling the player, in
// Japanese, which file is missing or cannot be read.
QString path(VoiceKind kind, QString *error = nullptr);

} // namespace VoiceFiles
