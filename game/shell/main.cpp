#include "shell/commandline.h"
#include "shell/startup.h"
#include "shell/termination.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (CommandLine::wanted(argc, argv))
        return CommandLine::run(argc, argv);
    QApplication app(argc, argv);
    Program::configureApplication();

    // Made before the program so that it outlives it: a signal that comes while the program
    // writes its last answers is still taken, and only a second one of it ends the process.
    TerminationSignals termination;
    Program program;
    // A logout, Ctrl+C or a closed terminal ends the game as 終了 does, open dialogs and all:
    // the answers still queued get their bounded write and the rest wait in the pending file.
    // The exit status is then 0, as after 終了: the program was asked to stop and stopped in
    // order, and nothing was lost that a failure status would have to tell of.
    QObject::connect(&termination, &TerminationSignals::endRequested, &program, &Program::endProgram);
    program.Main();
    return program.exec();
}
