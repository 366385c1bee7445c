#include "shell/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Program::configureApplication();

    Program program;
    program.Main();
    return QApplication::exec();
}
