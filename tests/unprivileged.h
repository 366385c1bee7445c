#pragma once

// Steps that must meet file permissions the way a player meets them. Root reads and writes
// every file whatever its mode, and the tests run as root in CI; there such a step runs in
// a forked child that has become the unprivileged user "nobody" first.
//
// The child runs only the step, which must be non-GUI code (file access through QtCore at
// most), and ends with _exit so that no destructor or exit handler of the test runs twice.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

namespace Unprivileged {

namespace Detail {

struct Ids
{
    uid_t uid;
    gid_t gid;
};

inline Ids nobody()
{
    // Looked up before the fork: the name service is no business of a forked child.
    const passwd *entry = ::getpwnam("nobody");
    return entry ? Ids{entry->pw_uid, entry->pw_gid} : Ids{65534, 65534};
}

// In the child: gives up root for good, or says why not through the exit status.
enum ChildFailure { CannotDrop = 120, StillPrivileged, CannotEnterFolder, CannotReport };

inline void dropTo(const Ids &ids)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(ids.gid) != 0 || ::setuid(ids.uid) != 0)
        ::_exit(CannotDrop);
    if (::setuid(0) == 0 || ::geteuid() == 0)
        ::_exit(StillPrivileged);
}

inline bool chownTree(const QString &folder, const Ids &ids)
{
    bool ok = ::lchown(QFile::encodeName(folder).constData(), ids.uid, ids.gid) == 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), ids.uid, ids.gid) == 0 && ok;
    return ok;
}

inline int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

} // namespace Detail

inline bool isRoot()
{
    return ::geteuid() == 0;
}

// Whether steps can run unprivileged here: always as an ordinary user; as root only where
// root may give up its identity (some containers forbid it).
inline bool available()
{
    if (!isRoot())
        return true;
    const Detail::Ids ids = Detail::nobody();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        Detail::dropTo(ids);
        ::_exit(0);
    }
    const int status = Detail::waitFor(pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs step with the permissions of an ordinary user, in folder (which must be the current
// folder) and returns its result; nothing when the step could not be run that way. As an
// ordinary user it simply runs here. As root, folder and everything in it are first handed
// to "nobody", so that their modes mean for the step what they mean for a player in a folder
// of his own; root can still read and clean up everything afterwards.
template<typename Step>
auto run(const QString &folder, Step step) -> std::optional<std::invoke_result_t<Step>>
{
    using Result = std::invoke_result_t<Step>;
    static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe byte for byte");
    if (!isRoot())
        return step();

    const Detail::Ids ids = Detail::nobody();
    if (!Detail::chownTree(folder, ids)) {
        qWarning("cannot hand %s to the unprivileged user", qPrintable(folder));
        return std::nullopt;
    }
    const QByteArray path = QFile::encodeName(folder);
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(channel[0]);
        Detail::dropTo(ids);
        // The folder must be reachable as that user, or every step would fail for the wrong reason.
        if (::chdir(path.constData()) != 0)
            ::_exit(Detail::CannotEnterFolder);
        const Result result = step();
        const char *bytes = reinterpret_cast<const char *>(&result);
        std::size_t written = 0;
        while (written < sizeof result) {
            const ssize_t n = ::write(channel[1], bytes + written, sizeof result - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(Detail::CannotReport);
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }

    ::close(channel[1]);
    alignas(Result) char bytes[sizeof(Result)];
    std::size_t received = 0;
    while (received < sizeof bytes) {
        const ssize_t n = ::read(channel[0], bytes + received, sizeof bytes - received);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received += static_cast<std::size_t>(n);
    }
    ::close(channel[0]);
    const int status = Detail::waitFor(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received != sizeof bytes) {
        qWarning("the unprivileged step did not finish (wait status %d)", status);
        return std::nullopt;
    }
    Result result;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

} // namespace Unprivileged
