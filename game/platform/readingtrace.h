#pragma once

#include <QString>

// A test hook, not a setting: with VELMO_READING_TRACE set, the program says on its standard
// output when each half verse was handed to the voice with its characters' times, when its
// first sample went out, and when the strip wrote each character, all on the one monotonic
// scale of the system clocks, so the real-X smoke test can hold the strip against the voice.
namespace ReadingTrace {

bool enabled();
void line(const QString &text);
qint64 nowMs();

} // namespace ReadingTrace
