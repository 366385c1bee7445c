#pragma once

#include <QString>

// Answers -1 when `name` can be opened for reading, 0 when it does not exist in a folder
// that does, and otherwise the system's error number (never 0 or -1): callers that ask
// "is it 0?" count any other failure as present, callers that ask "is it -1?" as missing.
qint16 FileExists(const QString &name);

// `name` itself when it exists; otherwise the one entry of its folder whose name matches
// it without regard to case (files copied from case-blind file systems keep odd cases);
// otherwise `name` unchanged.
QString resolveFileNameCase(const QString &name);
