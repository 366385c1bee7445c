#include "noticewindow.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;

// An installer runs this program and reads its exit code: when no window can be made (no display,
// no platform plugin) the notice is simply not shown, and the run still counts as a success.
void exitQuietlyOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::fflush(stderr);
        std::_Exit(0);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char **argv)
{
    previousHandler = qInstallMessageHandler(exitQuietlyOnFatal);
    QApplication app(argc, argv);
    return qorb::runNotice();
}
