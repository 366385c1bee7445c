// The whole program driven from its own inside, for the smoke test on Wayland: a Wayland
// compositor lets no other client find, read or drive the game's windows.
//
//   window_probe                       runs the real program on the platform Qt is given
//   window_probe --has-platform NAME   exits 0 when Qt's plugin for the platform is installed
//
// Runs start-up as the game does and takes one command a line on stdin, answering each with
// one line on stdout:
//
//   platform            "platform NAME": the platform Qt really runs on
//   windows             "windows" and the visible top-level windows, tab-separated, each as
//                       objectName|title|exposed or objectName|title|hidden
//   history             "history" and what became of each top-level window so far, in order:
//                       shown:NAME exposed:NAME hidden:NAME
//   wait NAME           "shown NAME|title" once a window whose object or class name is NAME
//                       is visible and the platform has put it on the screen; "missing NAME"
//                       when none is after the deadline
//   trigger ACTION      "triggered ACTION", then triggers the main window's item: after the
//                       answer, so that an item that opens a modal dialog takes more commands
//   key KEY             "sent KEY to NAME": KEY (as in "Space", "1", "Esc") pressed and released
//                       on the board window's focus widget, through the board's key handling
//   click NAME          "clicked NAME": a left click in the middle of the visible widget NAME
//   answer BUTTON       "answered BUTTON|text": clicks the standard button (Yes, No, Ok...) of
//                       the message box on the screen
//   state               "state question=yes|no picks=open|closed faults=N touched=N"
//
// A command that cannot be carried out answers "error" and why. When the program ends it
// prints "exec returned N" and exits with N. The game's files go where XDG_DATA_HOME and
// XDG_CONFIG_HOME point: run it with folders of its own.
#include "play/boardwindow.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

constexpr int WaitDeadlineMs = 30000;

void answer(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

bool matches(const QWidget *window, const QString &name)
{
    return window->objectName() == name || window->inherits(name.toLatin1().constData());
}

QWidget *visibleWindow(const QString &name)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && matches(window, name))
            return window;
    }
    return nullptr;
}

bool isExposed(const QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->isExposed();
}

// A window without an object name, such as a message box, goes by its class.
QString nameOf(const QObject *window)
{
    return window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : window->objectName();
}

QString describe(const QWidget *window)
{
    return nameOf(window) + QLatin1Char('|') + window->windowTitle();
}

// Notes what becomes of every top-level window, as the platform tells it: a window that was
// shown but never exposed never reached the screen.
class WindowWatch : public QObject
{
public:
    QStringList history;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType()) {
            auto *window = static_cast<QWindow *>(watched);
            if (window->isExposed() && !m_exposed.contains(window))
                note(QStringLiteral("exposed"), window);
            if (window->isExposed())
                m_exposed.insert(window);
            else
                m_exposed.remove(window);
        } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType()
                   && static_cast<QWidget *>(watched)->isWindow()) {
            history << (event->type() == QEvent::Show ? QStringLiteral("shown:") : QStringLiteral("hidden:"))
                           + nameOf(watched);
        }
        return false;
    }

private:
    void note(const QString &what, QWindow *window)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window) {
                history << what + QLatin1Char(':') + nameOf(widget);
                return;
            }
        }
    }

    QSet<QWindow *> m_exposed;
};

// Lines from stdin as they come, also while a modal dialog runs its own loop.
class LineReader : public QObject
{
public:
    explicit LineReader(std::function<void(const QString &)> onLine)
        : m_onLine(std::move(onLine))
        , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readSome(); });
    }

private:
    void readSome()
    {
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            // Whoever drove the program is gone: nobody is left to end it another way.
            std::fputs("window_probe: stdin closed\n", stderr);
            ::_exit(4);
        }
        m_pending.append(chunk, got);
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!line.isEmpty())
                m_onLine(line);
        }
    }

    std::function<void(const QString &)> m_onLine;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

class Commands : public QObject
{
public:
    Commands(Program &program, const WindowWatch &watch)
        : m_program(program)
        , m_watch(watch)
    {
        m_waitTimer.setInterval(20);
        connect(&m_waitTimer, &QTimer::timeout, this, [this] { checkWait(); });
    }

    void run(const QString &line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1).trimmed();
        if (command == QLatin1String("platform"))
            answer(QStringLiteral("platform ") + QGuiApplication::platformName());
        else if (command == QLatin1String("windows"))
            listWindows();
        else if (command == QLatin1String("history"))
            answer(QStringLiteral("history ") + m_watch.history.join(QLatin1Char(' ')));
        else if (command == QLatin1String("wait"))
            startWait(argument);
        else if (command == QLatin1String("trigger"))
            trigger(argument);
        else if (command == QLatin1String("key"))
            key(argument);
        else if (command == QLatin1String("click"))
            click(argument);
        else if (command == QLatin1String("answer"))
            answerBox(argument);
        else if (command == QLatin1String("state"))
            state();
        else
            answer(QStringLiteral("error unknown command: ") + line);
    }

private:
    void listWindows()
    {
        QStringList shown;
        for (const QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                shown << describe(window) + (isExposed(window) ? QStringLiteral("|exposed") : QStringLiteral("|hidden"));
        }
        answer(QStringLiteral("windows\t") + shown.join(QLatin1Char('\t')));
    }

    void startWait(const QString &name)
    {
        if (!m_waitingFor.isEmpty()) {
            answer(QStringLiteral("error already waiting for ") + m_waitingFor);
            return;
        }
        m_waitingFor = name;
        m_waitStarted.start();
        checkWait();
        if (!m_waitingFor.isEmpty())
            m_waitTimer.start();
    }

    void checkWait()
    {
        if (m_waitingFor.isEmpty())
            return;
        const QWidget *window = visibleWindow(m_waitingFor);
        if (window && isExposed(window))
            answer(QStringLiteral("shown ") + describe(window));
        else if (m_waitStarted.hasExpired(WaitDeadlineMs))
            answer(QStringLiteral("missing ") + m_waitingFor);
        else
            return;
        m_waitingFor.clear();
        m_waitTimer.stop();
    }

    void trigger(const QString &name)
    {
        MainWindow *main = m_program.mainWindow();
        QAction *action = main ? main->action(name) : nullptr;
        if (!action) {
            answer(QStringLiteral("error no item ") + name);
            return;
        }
        answer(QStringLiteral("triggered ") + name);
        QTimer::singleShot(0, action, [action] { action->trigger(); });
    }

    void key(const QString &name)
    {
        BoardWindow *board = m_program.board().window();
        const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
        if (!board || !board->isVisible()) {
            answer(QStringLiteral("error the board is not shown"));
            return;
        }
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
            answer(QStringLiteral("error no such key: ") + name);
            return;
        }
        const Qt::Key code = sequence[0].key();
        QString text;
        if (name.size() == 1)
            text = name;
        else if (code == Qt::Key_Space)
            text = QStringLiteral(" ");
        else if (code == Qt::Key_Return)
            text = QStringLiteral("\r");
        else if (code == Qt::Key_Escape)
            text = QStringLiteral("\x1b");
        // Where the platform would deliver it: the focus widget of the board's window.
        QWidget *target = board->focusWidget() ? board->focusWidget() : board;
        const QString targetName = target->objectName();
        // The press may close and delete its target.
        QPointer<QWidget> alive = target;
        QKeyEvent press(QEvent::KeyPress, code, sequence[0].keyboardModifiers(), text);
        QApplication::sendEvent(target, &press);
        if (alive) {
            QKeyEvent release(QEvent::KeyRelease, code, sequence[0].keyboardModifiers(), text);
            QApplication::sendEvent(target, &release);
        }
        answer(QStringLiteral("sent %1 to %2").arg(name, targetName));
    }

    void click(const QString &name)
    {
        QWidget *target = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            target = window->objectName() == name ? window : window->findChild<QWidget *>(name);
            if (target && target->isVisible())
                break;
            target = nullptr;
        }
        if (!target) {
            answer(QStringLiteral("error no visible widget ") + name);
            return;
        }
        answer(QStringLiteral("clicked ") + name);
        const QPointF local = QRectF(target->rect()).center();
        const QPointF scene = target->mapTo(target->window(), local);
        const QPointF global = target->mapToGlobal(local);
        QPointer<QWidget> alive = target;
        QMouseEvent press(QEvent::MouseButtonPress, local, scene, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        if (alive) {
            QMouseEvent release(QEvent::MouseButtonRelease, local, scene, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(target, &release);
        }
    }

    void answerBox(const QString &buttonName)
    {
        auto *box = qobject_cast<QMessageBox *>(visibleWindow(QStringLiteral("QMessageBox")));
        bool known = false;
        const int which = QMetaEnum::fromType<QMessageBox::StandardButtons>().keyToValue(buttonName.toLatin1().constData(),
                                                                                      &known);
        QAbstractButton *button = box && known ? box->button(static_cast<QMessageBox::StandardButton>(which)) : nullptr;
        if (!button) {
            answer(QStringLiteral("error no message box with the button ") + buttonName);
            return;
        }
        answer(QStringLiteral("answered %1|%2").arg(buttonName, box->text()));
        QTimer::singleShot(0, button, [button] { button->click(); });
    }

    void state()
    {
        const Game &game = m_program.game();
        int touched = 0;
        for (int card = 1; card <= 8; ++card)
            touched += game.cardTouched(card) ? 1 : 0;
        answer(QStringLiteral("state question=%1 picks=%2 faults=%3 touched=%4")
                   .arg(game.questionStarted() ? QStringLiteral("yes") : QStringLiteral("no"),
                        game.picksOpen() ? QStringLiteral("open") : QStringLiteral("closed"))
                   .arg(game.faultCount())
                   .arg(touched));
    }

    Program &m_program;
    const WindowWatch &m_watch;
    QString m_waitingFor;
    QElapsedTimer m_waitStarted;
    QTimer m_waitTimer;
};

// Whether some folder Qt loads plugins from holds one for the platform: without it Qt would
// end the program before it could say anything.
bool hasPlatformPlugin(const QString &platform)
{
    const QStringList pattern{QStringLiteral("libq%1*.so").arg(platform)};
    for (const QString &folder : QCoreApplication::libraryPaths()) {
        if (!QDir(folder + QStringLiteral("/platforms")).entryList(pattern, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

// Read by LeakSanitizer in the sanitizer build, and by nothing in any other. Debian 12's Qt
// Wayland client never destroys the objects its display binds, and Mesa's EGL, which it sets
// up for every window, keeps an allocation of a driver it has already unloaded: neither is
// ours to free. Only a full stack names them, since the system libraries have no frame
// pointers; this one program pays for the slower unwinding.
extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" __attribute__((used, visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:QtWaylandClient::QWaylandDisplay::\n"
           "leak:QtWaylandClient::QWaylandEglClientBufferIntegration::initialize\n";
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--has-platform") == 0)
        return hasPlatformPlugin(QString::fromLocal8Bit(argv[2])) ? 0 : 1;

    QApplication app(argc, argv);
    Program::configureApplication();
    WindowWatch watch;
    app.installEventFilter(&watch);

    Program program;
    Commands commands(program, watch);
    LineReader reader([&commands](const QString &line) { commands.run(line); });
    program.Main();
    const int code = QApplication::exec();
    answer(QStringLiteral("exec returned %1").arg(code));
    return code;
}
