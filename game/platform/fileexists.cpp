#include "fileexists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qint16 FileExists(const QString &name)
{
    const QByteArray path = QFile::encodeName(name);
    if (path.isEmpty())
        return ENOENT;
    // O_NONBLOCK: a FIFO with that name must not hang the caller until a writer comes.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A missing file in a missing folder is a bad path, not a missing file.
        if (error == ENOENT && QFileInfo(name).dir().exists())
            return 0;
        return static_cast<qint16>(error);
    }
    struct stat info {};
    const bool isFolder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    // Linux opens a folder for reading; a file test must not call it readable.
    return isFolder ? static_cast<qint16>(EISDIR) : static_cast<qint16>(-1);
}

QString resolveFileNameCase(const QString &name)
{
    const QFileInfo info(name);
    if (info.exists() || info.isSymLink())
        return name;
    const QString wanted = info.fileName();
    const QStringList entries =
        info.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &candidate : entries) {
        if (candidate.compare(wanted, Qt::CaseInsensitive) == 0)
            return name.left(name.size() - wanted.size()) + candidate;
    }
    return name;
}
