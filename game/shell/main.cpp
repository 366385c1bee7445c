#include "platform/fonts.h"
#include "shell/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmo"));
    QApplication::setApplicationName(QStringLiteral("Velmo"));
    installFontSubstitutions();

    Program program;
    program.Main();
    return QApplication::exec();
}
