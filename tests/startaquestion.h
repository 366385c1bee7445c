#pragma once

// Shared by the shell tests and the exit probe, which runs the same start in its own process.

#include "play/game.h"
#include "shell/mainwindow.h"
#include "shell/splashwindow.h"
#include "shell/startup.h"

#include <QAction>

// Runs start-up through the splash to the main window, opens a game and starts its first
// question, as a player would.
inline MainWindow *startAQuestion(Program &program)
{
    program.Main();
    for (int tick = 1; tick <= SplashWindow::HandOverTick; ++tick)
        program.splashWindow()->tick();
    MainWindow *main = program.mainWindow();
    main->action(QStringLiteral("gameOpen"))->trigger();
    program.game().Start();
    return main;
}
