// A second copy of the game for tst_history: records answers in a history file, one
// transaction each, as the game's writing thread does.
//
//   history_writer [OPTIONS] PATH COUNT POEM
//
// The options are those of writeroptions.h. The first answer begins a game; every answer is
// on poem index POEM. The exit status is 0 when every answer was recorded, else 1 + the
// store's problem.
#include "training/history/historystore.h"
#include "writeroptions.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    WriterOptions options;
    if (const int status = takeWriterOptions(args, options))
        return status;
    if (args.size() != 3)
        return 64;
    const QString path = args.at(0);
    const int count = args.at(1).toInt();
    const int poem = args.at(2).toInt();
    options.waitIfAsked();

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
