// The whole program for tst_shell, ended inside its real event loop: an offscreen test that
// never runs exec() cannot see what happens on the way out of it.
//
//   exit_probe menu|window [--stubborn-window]
//
// Starts up as a player does, opens a game and starts its first question, then ends the
// program from the running loop: "menu" by 終了 answered Yes, "window" by closing the main
// window. --stubborn-window also shows a window that refuses every close. Once exec()
// returns it prints what happened, one fact a line, and exits with exec()'s result; if the
// loop is still running after the deadline it says so and exits with 3.
#include "startaquestion.h"
#include "platform/messagebox.h"
#include "play/boardwindow.h"
#include "shell/mainwindow.h"
#include "shell/splashwindow.h"
#include "shell/startup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QStandardPaths>
#include <QTimer>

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
    if (args.isEmpty() || (args.first() != QLatin1String("menu") && args.first() != QLatin1String("window")))
        return 64;
    const bool byMenu = args.first() == QLatin1String("menu");

    Program program;
    MainWindow *main = startAQuestion(program);

    StubbornWindow stubborn;
    stubborn.setObjectName(QStringLiteral("Stubborn"));
    if (args.contains(QLatin1String("--stubborn-window")))
        stubborn.show();

    int endings = 0;
    QObject::connect(&program, &Program::programEnding, [&endings] { ++endings; });
    MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::Yes; });
    CloseWatch watch;
    app.installEventFilter(&watch);

    QTimer::singleShot(0, main, [main, byMenu] {
        if (byMenu)
            main->action(QStringLiteral("close"))->trigger();
        else
            main->close();
    });
    QTimer::singleShot(DeadlineMs, [] {
        std::fputs("the event loop is still running\n", stdout);
        std::fflush(stdout);
        ::_exit(3);
    });
    const int code = QApplication::exec();

    std::printf("exec returned %d\n", code);
    std::printf("programEnding emitted %d\n", endings);
    std::printf("windows asked to close: %s\n", qPrintable(watch.closed.join(QLatin1Char(' '))));
    std::printf("question still started: %s\n", program.game().questionStarted() ? "yes" : "no");
    std::printf("board still shown: %s\n",
                program.board().window() && program.board().window()->isVisible() ? "yes" : "no");
    std::fflush(stdout);
    return code;
}
