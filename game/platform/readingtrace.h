#pragma once

#include <QList>
#include <QString>

// A test hook, not a setting: with VELMO_READING_TRACE set, the program says on its standard
// output when each half verse was handed to the voice with its characters' times, when the
// output says it is heard, when the strip wrote each character and what each take counted
// from, all on the one monotonic scale of the system clocks, whose zero on CLOCK_MONOTONIC its
// first line gives. Where the variable names a folder, each clip handed to the output is also
// written there (clip-N.wav, N its number in the trace), so that the smoke test can find it in
// a recording of what was heard.
namespace ReadingTrace {

bool enabled();
void line(const QString &text);
qint64 nowMs();
// The folder clips go to; empty when they are not kept.
QString clipFolder();
void writeClip(quint64 clip, const QList<qint16> &samples, int sampleRate);

} // namespace ReadingTrace
