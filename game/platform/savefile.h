#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <sys/stat.h>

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

// What stands at `path` in the player's words when it is anything but a regular file (a
// folder, a pipe, a device, a socket, or with `throughLink` false a symbolic link itself);
// empty for a regular file or nothing at all. Nothing is opened to find out: opening a pipe
// waits for its writer.
inline QString notRegularFile(const QString &path, bool throughLink)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if ((throughLink ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0)
        return QString();
    if (S_ISREG(info.st_mode))
        return QString();
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("シンボリックリンク");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("フォルダー");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("パイプ");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("ソケット");
    return QStringLiteral("装置");
}
