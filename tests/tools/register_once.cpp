// A second copy of the game for tst_records: registers results in its current folder, as
// the register button does, so that two processes can meet at the high-score file.
//
//   register_once [OPTIONS] NAME FAULTS TIME [TIME…]
//
// The options are those of writeroptions.h. Each TIME is one result, registered in turn;
// with more than one the names are NAME1, NAME2, … The exit status is the outcome of the
// last registration.
#include "records/highscorefile.h"
#include "writeroptions.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    WriterOptions options;
    if (const int status = takeWriterOptions(args, options))
        return status;
    if (args.size() < 3)
        return 64;
    const QString name = args.takeFirst();
    const auto faults = static_cast<qint16>(args.takeFirst().toInt());
    const QStringList times = args;

    options.waitIfAsked();
    const QDateTime now(QDate(2003, 5, 12), QTime(13, 45, 30));
    auto outcome = HighScoreFile::RegisterOutcome::Entered;
    for (qsizetype k = 0; k < times.size(); ++k) {
        const QString entryName = times.size() > 1 ? name + QString::number(k + 1) : name;
        outcome = HighScoreFile::RegisterRecord(entryName, times[k].toFloat(), faults, false, now);
    }
    return static_cast<int>(outcome);
}
