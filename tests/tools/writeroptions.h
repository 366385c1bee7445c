#pragma once

// The options of the tests' second copies of the game, the processes that meet the game at a
// shared file:
//
//   --wait-for-go             read one line from standard input before writing, so a test
//                             can start several copies and release them together
//   --file-size-limit BYTES   every file this process writes fails past BYTES, as a full
//                             disk does; the kernel then ends the process in the middle of
//                             the write, leaving no core file
//   --ignore-file-size-signal the write fails instead, and the process goes on

#include <QStringList>

#include <csignal>
#include <iostream>
#include <string>
#include <sys/resource.h>

struct WriterOptions
{
    bool waitForGo = false;

    void waitIfAsked() const
    {
        if (waitForGo) {
            std::string line;
            std::getline(std::cin, line);
        }
    }
};

// Takes the options off the front of `args`. Answers 0, or the exit status for an option it
// does not know (64) or a limit it cannot set (70).
inline int takeWriterOptions(QStringList &args, WriterOptions &options)
{
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--wait-for-go")) {
            options.waitForGo = true;
        } else if (option == QLatin1String("--file-size-limit") && !args.isEmpty()) {
            const rlim_t limit = args.takeFirst().toULongLong();
            const rlimit fileSize{limit, limit};
            const rlimit noCore{0, 0};
            if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0)
                return 70;
        } else if (option == QLatin1String("--ignore-file-size-signal")) {
            std::signal(SIGXFSZ, SIG_IGN);
        } else {
            return 64;
        }
    }
    return 0;
}
