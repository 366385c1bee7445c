#pragma once

#include <QObject>

class QSocketNotifier;

// The signals that ask a program to stop: SIGTERM (a desktop's logout, a service manager's
// stop), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal gone). While this object
// lives they no longer end the process on the spot; endRequested() says so on the object's
// thread instead, where the program can end as 終了 ends it. The handler itself only writes a
// byte to a socket, which is all a signal handler may safely do; a notifier reads it.
//
// Each signal is taken once: it then does again what it did before, so a second SIGTERM (or
// a second Ctrl+C) still ends a program that is stuck on its way out. It is once per signal
// and not once in all because a logout sends SIGTERM and right after it SIGHUP, and that
// SIGHUP must not cut short the ending the SIGTERM began. A signal that was ignored when the
// object was made (SIGHUP under nohup) stays ignored.
//
// One at a time per process: a second object made while one lives takes nothing.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Gives back to each signal still taken what it did before.
    ~TerminationSignals() override;

    // False when the signals could not be taken; they then end the process as they always did.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // The first of these signals caught, once: the program is to end. Later ones are not
    // told, the ending is under way.
    void endRequested(int signalNumber);

private:
    void readSignals();

    int m_readFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_told = false;
};
