/*
 * Looks at a path with stat before anything opens it, and reads only a regular file. It opens that
 * file without blocking, checks it again with fstat, and keeps at most maxBytes of it. kindOf and
 * read share kindOfMode to map a mode to a Kind. reason turns a Kind into the player's message.
 * ClosingDescriptor closes the descriptor on every return.
 */
#include "regularfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links never reach here, because both callers take the mode from stat or fstat, which follow
// them.
RegularFile::Kind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return RegularFile::Kind::Regular;
    if (S_ISDIR(mode))
        return RegularFile::Kind::Folder;
    if (S_ISFIFO(mode))
        return RegularFile::Kind::Pipe;
    if (S_ISSOCK(mode))
        return RegularFile::Kind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return RegularFile::Kind::Device;
    return RegularFile::Kind::Special;
}

// Closes the descriptor on every way out.
class ClosingDescriptor
{
public:
    explicit ClosingDescriptor(int fd) : m_fd(fd) {}
    ~ClosingDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClosingDescriptor(const ClosingDescriptor &) = delete;
    ClosingDescriptor &operator=(const ClosingDescriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

RegularFile::Kind RegularFile::kindOf(const QString &fileName)
{
    if (fileName.isEmpty())
        return Kind::Missing;
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info{};
    if (::stat(path.constData(), &info) == 0)
        return kindOfMode(info.st_mode);
    // stat fails with ELOOP on a link that loops.
    if (errno == ELOOP)
        return Kind::BrokenLink;
    if (errno == EACCES)
        return Kind::Unreadable;
    // The name is there but leads nowhere: a link whose target is gone.
    struct stat link{};
    // stat failed for another reason. If lstat still finds a link under the name, the name exists
    // but its target does not.
    if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        return Kind::BrokenLink;
    return Kind::Missing;
}

RegularFile RegularFile::read(const QString &fileName, qint64 maxBytes)
{
    RegularFile out;
    // Looked at before it is opened: opening a device can itself do something.
    out.m_kind = kindOf(fileName);
    if (out.m_kind != Kind::Regular)
        return out;

    // Without waiting: a pipe put in its place since the look opens at once, and is then
    // refused by what the open file says it is.
    const ClosingDescriptor file(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0) {
        // The file can vanish or change between the look and the open, so open's own error is
        // mapped again.
        out.m_kind = errno == EACCES || errno == EPERM ? Kind::Unreadable
                     : errno == ENOENT                 ? Kind::Missing
                     : errno == ELOOP                  ? Kind::BrokenLink
                                                       : Kind::Unopenable;
        return out;
    }
    struct stat info{};
    if (::fstat(file.fd(), &info) != 0) {
        out.m_kind = Kind::Unopenable;
        return out;
    }
    out.m_kind = kindOfMode(info.st_mode);
    if (out.m_kind != Kind::Regular)
        return out;
    // A file already too big is not read at all.
    if (info.st_size > maxBytes) {
        out.m_tooBig = true;
        return out;
    }

    // One byte more than allowed tells a file that grew since it was looked at.
    const qint64 wanted = std::max<qint64>(0, maxBytes) + 1;
    // The buffer starts at the reported size plus one, capped at wanted. For example, with
    // maxBytes 100 and st_size 40, the buffer holds 41 bytes. The first read returns 40, the next
    // returns 0, and the result is truncated to 40.
    out.m_bytes.resize(qsizetype(std::min<qint64>(wanted, std::max<qint64>(info.st_size, 0) + 1)));
    qint64 got = 0;
    while (got < wanted) {
        // The buffer grows only after it is full, to twice its size plus 4096, never past wanted.
        // If that 40-byte file grew, it is resized to 101 and read until 101 bytes are in.
        if (got == out.m_bytes.size())
            out.m_bytes.resize(qsizetype(std::min<qint64>(wanted, got * 2 + 4096)));
        const ssize_t n = ::read(file.fd(), out.m_bytes.data() + got, size_t(out.m_bytes.size() - got));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.m_kind = Kind::Unopenable;
            out.m_bytes.clear();
            return out;
        }
        if (n == 0)
            break;
        got += n;
    }
    out.m_bytes.truncate(qsizetype(got));
    // The read can pass maxBytes only by reaching wanted, the one extra byte meaning the file
    // grew.
    if (got > maxBytes) {
        out.m_tooBig = true;
        out.m_bytes.clear();
    }
    return out;
}

// Unopenable, and any value outside the listed cases, falls through to the generic message.
QString RegularFile::reason(Kind kind, const QString &noun)
{
    switch (kind) {
    case Kind::Regular:
        return {};
    case Kind::Missing:
        return QStringLiteral("ファイルが見つかりません");
    case Kind::BrokenLink:
        return QStringLiteral("リンク先のファイルが見つかりません");
    case Kind::Folder:
        return QStringLiteral("%1ではありません（フォルダ）").arg(noun);
    case Kind::Pipe:
        return QStringLiteral("%1ではありません（名前付きパイプ）").arg(noun);
    case Kind::Socket:
        return QStringLiteral("%1ではありません（ソケット）").arg(noun);
    case Kind::Device:
        return QStringLiteral("%1ではありません（装置ファイル）").arg(noun);
    case Kind::Special:
        return QStringLiteral("%1ではありません（特殊なファイル）").arg(noun);
    case Kind::Unreadable:
        return QStringLiteral("ファイルを読む権限がありません");
    case Kind::Unopenable:
        break;
    }
    return QStringLiteral("ファイルを開けません");
}
