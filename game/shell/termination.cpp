#include "termination.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

// A namespace of its own: the unity build puts this file beside others.
namespace TerminationState {
namespace {

constexpr std::array<int, 3> Caught{SIGTERM, SIGINT, SIGHUP};

// Set before the first handler goes in and cleared after the last is gone: the handler only
// reads them.
int s_writeFd = -1;
std::array<struct sigaction, Caught.size()> s_previous{};
std::array<bool, Caught.size()> s_taken{};
bool s_inUse = false;

void takeSignal(int number)
{
    const int savedErrno = errno;
    for (std::size_t k = 0; k < Caught.size(); ++k) {
        // sigaction is safe in a handler: the next of this signal does what it did before.
        if (Caught[k] == number)
            ::sigaction(number, &s_previous[k], nullptr);
    }
    const auto byte = static_cast<unsigned char>(number);
    // The socket never blocks; it cannot be full either, as each signal writes once.
    [[maybe_unused]] const ssize_t written = ::write(s_writeFd, &byte, 1);
    errno = savedErrno;
}

bool isOurs(const struct sigaction &action)
{
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == takeSignal;
}

} // namespace
} // namespace TerminationState

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (TerminationState::s_inUse) {
        qWarning("終了のシグナルはすでに受けています。");
        return;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        qWarning("終了のシグナルを受ける準備ができません: %s", std::strerror(errno));
        return;
    }
    TerminationState::s_inUse = true;
    m_readFd = fds[0];
    TerminationState::s_writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    struct sigaction action{};
    action.sa_handler = TerminationState::takeSignal;
    // One handler at a time: a logout's SIGHUP waits until its SIGTERM has been written down.
    sigemptyset(&action.sa_mask);
    for (int number : TerminationState::Caught)
        sigaddset(&action.sa_mask, number);
    // A read or a wait the signal interrupts goes on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t k = 0; k < TerminationState::Caught.size(); ++k) {
        struct sigaction before{};
        if (::sigaction(TerminationState::Caught[k], nullptr, &before) != 0)
            continue;
        // Ignored by whoever started us (nohup): that was asked for, and it stays so.
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN)
            continue;
        TerminationState::s_previous[k] = before;
        TerminationState::s_taken[k] = ::sigaction(TerminationState::Caught[k], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t k = 0; k < TerminationState::Caught.size(); ++k) {
        if (!TerminationState::s_taken[k])
            continue;
        struct sigaction now{};
        // A signal already taken did its own putting back; one that another part of the
        // process has since set for itself is left to it.
        if (::sigaction(TerminationState::Caught[k], nullptr, &now) == 0 && TerminationState::isOurs(now))
            ::sigaction(TerminationState::Caught[k], &TerminationState::s_previous[k], nullptr);
        TerminationState::s_taken[k] = false;
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(TerminationState::s_writeFd);
    ::close(m_readFd);
    TerminationState::s_writeFd = -1;
    TerminationState::s_inUse = false;
}

void TerminationSignals::readSignals()
{
    int first = 0;
    unsigned char bytes[8];
    for (;;) {
        const ssize_t got = ::read(m_readFd, bytes, sizeof bytes);
        if (got > 0) {
            if (!first)
                first = bytes[0];
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break; // drained (EAGAIN)
    }
    if (first && !m_told) {
        m_told = true;
        emit endRequested(first);
    }
}
