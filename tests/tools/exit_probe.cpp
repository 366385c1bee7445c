// The whole program for tst_shell, ended inside its real event loop: an offscreen test that
// never runs exec() cannot see what happens on the way out of it.
//
//   exit_probe menu|window|signal [--stubborn-window] [--in-box]
//
// Starts up as a player does, opens a game and starts its first question, then ends the
// program from the running loop: "menu" by 終了 answered Yes, "window" by closing the main
// window, "signal" by sending itself SIGTERM, its signals taken as the program's main()
// takes them. --stubborn-window also shows a window that refuses every close. --in-box sends
// the signal while 終了's question is open, a modal box in a loop of its own. Once exec()
// returns it prints what happened, one fact a line, and exits with exec()'s result; if the
// loop is still running after the deadline it says so and exits with 3.
#include "startaquestion.h"
#include "platform/messagebox.h"
#include "play/boardwindow.h"
#include "shell/mainwindow.h"
#include "shell/splashwindow.h"
#include "shell/startup.h"
#include "shell/termination.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int DeadlineMs = 10000;

class StubbornWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// Notes every window that is asked to close, whoever asks.
class CloseWatch : public QObject
{
public:
    QStringList closed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            closed << watched->objectName();
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Program::configureApplication();
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments().mid(1);
    const QString way = args.value(0);
    if (way != QLatin1String("menu") && way != QLatin1String("window") && way != QLatin1String("signal")
        && way != QLatin1String("early-signal"))
        return 64;
    const bool inBox = args.contains(QLatin1String("--in-box"));

    TerminationSignals termination;
    Program program;
    QObject::connect(&termination, &TerminationSignals::endRequested, &program, &Program::endProgram);
    MainWindow *main = startAQuestion(program);

    StubbornWindow stubborn;
    stubborn.setObjectName(QStringLiteral("Stubborn"));
    if (args.contains(QLatin1String("--stubborn-window")))
        stubborn.show();

    int endings = 0;
    QObject::connect(&program, &Program::programEnding, [&endings] { ++endings; });
    // The box stays real where the signal is to find it open.
    if (!inBox)
        MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::Yes; });
    CloseWatch watch;
    app.installEventFilter(&watch);

    bool noBoxAtTheSignal = false;
    QTimer::singleShot(0, main, [&] {
        if (way == QLatin1String("early-signal")) {
            return; // taken before the loop ran
        } else if (way == QLatin1String("signal") && !inBox) {
            ::kill(::getpid(), SIGTERM);
        } else if (way == QLatin1String("signal")) {
            // Runs inside the box's own loop, once the box is up.
            QTimer::singleShot(0, [&] {
                noBoxAtTheSignal = !QApplication::activeModalWidget();
                ::kill(::getpid(), SIGTERM);
            });
            main->action(QStringLiteral("close"))->trigger();
        } else if (way == QLatin1String("menu")) {
            main->action(QStringLiteral("close"))->trigger();
        } else {
            main->close();
        }
    });
    QTimer::singleShot(DeadlineMs, [] {
        std::fputs("the event loop is still running\n", stdout);
        std::fflush(stdout);
        ::_exit(3);
    });
    if (way == QLatin1String("early-signal")) {
        // A logout while the program still starts: the signal is taken by events processed
        // outside any loop, as a splash's first paint processes them.
        ::raise(SIGTERM); // this thread: taken before processEvents looks
        QCoreApplication::processEvents();
    }
    const int code = program.exec();

    if (noBoxAtTheSignal)
        std::puts("no box was open at the signal");
    std::printf("exec returned %d\n", code);
    std::printf("programEnding emitted %d\n", endings);
    std::printf("windows asked to close: %s\n", qPrintable(watch.closed.join(QLatin1Char(' '))));
    std::printf("question still started: %s\n", program.game().questionStarted() ? "yes" : "no");
    std::printf("board still shown: %s\n",
                program.board().window() && program.board().window()->isVisible() ? "yes" : "no");
    std::fflush(stdout);
    return code;
}
