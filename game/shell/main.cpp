#include "shell/commandline.h"
#include "shell/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (CommandLine::wanted(argc, argv))
        return CommandLine::run(argc, argv);
    QApplication app(argc, argv);
    Program::configureApplication();

    Program program;
    program.Main();
    return QApplication::exec();
}
