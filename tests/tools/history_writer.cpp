// A second copy of the game for tst_history: records answers in a history file, one
// transaction each, as the game's writing thread does.
//
//   history_writer [--wait-for-go] [--file-size-limit BYTES] PATH COUNT POEM
//
// The first answer begins a game; every answer is on poem index POEM. --wait-for-go reads one
// line from standard input first, so a test can release several copies together.
// --file-size-limit makes every file this process writes fail past BYTES, as a full disk
// does. The exit status is 0 when every answer was recorded, else 1 + the store's problem.
#include "training/historystore.h"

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
            const rlimit noCore{0, 0};
            if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0)
                return 70;
            std::signal(SIGXFSZ, SIG_IGN);
        } else {
            return 64;
        }
    }
    if (args.size() != 3)
        return 64;
    const QString path = args.at(0);
    const int count = args.at(1).toInt();
    const int poem = args.at(2).toInt();
    if (waitForGo) {
        std::string line;
        std::getline(std::cin, line);
    }

    HistoryStore store(path, 10000);
    for (int k = 0; k < count; ++k) {
        HistoryAnswer answer;
        answer.at = QDateTime::currentDateTime();
        answer.beginsGame = k == 0;
        answer.questionNo = k + 1;
        answer.poemIndex = poem;
        answer.cardCount = 8;
        answer.questionSeconds = 1.5;
        QList<HistoryAnswer> one{answer};
        if (!store.record(one)) {
            std::cerr << qPrintable(store.errorDetail()) << std::endl;
            return 1 + int(store.problem());
        }
    }
    return 0;
}
