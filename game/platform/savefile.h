#pragma once

#include <QSaveFile>

// Finishes a whole-file rewrite: the new file takes the old one's place only when every
// byte reached the disk; otherwise the old file stays as it was and the answer is false.
// Qt 6.4's commit() renames a new file into place even when its own last flush fails (a
// full disk), so the flush is checked here first.
inline bool commitWhole(QSaveFile &file, bool written)
{
    if (!written || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
