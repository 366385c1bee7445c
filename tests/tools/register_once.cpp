// A second copy of the game for tst_records: registers results in its current folder, as
// the register button does, so that two processes can meet at the high-score file.
//
//   register_once [--wait-for-go] [--file-size-limit BYTES] [--ignore-file-size-signal]
//                 NAME FAULTS TIME [TIME…]
//
// --wait-for-go reads one line from standard input first, so a test can start several
// copies and release them together. --file-size-limit makes every file this process writes
// fail past BYTES, as a full disk does; the kernel then ends the process in the middle of
// the write unless --ignore-file-size-signal is given. Each TIME is one result, registered in
// turn; with more than one the names are NAME1, NAME2, … The exit status is the outcome of
// the last registration.
#include "records/highscorefile.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>
#include <string>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool waitForGo = false;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--wait-for-go")) {
            waitForGo = true;
        } else if (option == QLatin1String("--file-size-limit") && !args.isEmpty()) {
            const rlim_t limit = args.takeFirst().toULongLong();
            const rlimit fileSize{limit, limit};
            const rlimit noCore{0, 0}; // a writer the kernel ends must not leave a core file behind
            if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0)
                return 70;
        } else if (option == QLatin1String("--ignore-file-size-signal")) {
            std::signal(SIGXFSZ, SIG_IGN);
        } else {
            return 64;
        }
    }
    if (args.size() < 3)
        return 64;
    const QString name = args.takeFirst();
    const auto faults = static_cast<qint16>(args.takeFirst().toInt());
    const QStringList times = args;

    if (waitForGo) {
        std::string line;
        std::getline(std::cin, line);
    }
    const QDateTime now(QDate(2003, 5, 12), QTime(13, 45, 30));
    auto outcome = HighScoreFile::RegisterOutcome::Entered;
    for (qsizetype k = 0; k < times.size(); ++k) {
        const QString entryName = times.size() > 1 ? name + QString::number(k + 1) : name;
        outcome = HighScoreFile::RegisterRecord(entryName, times[k].toFloat(), faults, false, now);
    }
    return static_cast<int>(outcome);
}
