#pragma once

#include "settings.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The two one-line settings files in the folder current at start-up.
namespace SettingsFiles {

inline const QString GameFileName = QStringLiteral("VELKI1.DAT");    // questions, cards, limit, speed
inline const QString DisplayFileName = QStringLiteral("VELKI2.DAT"); // upper and lower script

// Only the start of a file is read: a settings line is a few bytes, and a huge or
// endless file must not stall start-up.
constexpr qsizetype ReadLimit = 4096;

// The first `count` values of a settings file's content: fields end at a comma or a line
// end, blanks around a number are skipped, blank lines are passed over. A field that is
// missing, is not a decimal integer or does not fit 16 bits comes back empty.
std::vector<std::optional<qint16>> readValues(QByteArrayView content, int count);

// One line of the file format: decimal values, commas, CR LF.
QByteArray formatLine(std::initializer_list<qint16> values);

// Each writes its file whole (a new file renamed over the old), so a full disk or a crash
// leaves the old content intact; false when the file could not be written.
bool SaveGameSettings(const Settings &settings);
bool SaveDisplaySettings(const Settings &settings);

// Creates a missing file from the values in `settings`, then puts each file's values in
// force. A value that cannot be used leaves the default in its place, and a file that
// cannot be used at all is left as it is.
void LoadSettings(Settings &settings);

} // namespace SettingsFiles
