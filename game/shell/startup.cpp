#include "startup.h"

#include "mainwindow.h"
#include "platform/fonts.h"
#include "settings/settingsfiles.h"
#include "splashwindow.h"

#include <QApplication>

Program::Program(QObject *parent)
    : QObject(parent)
{
    m_board.setGame(&m_game);
    m_dialogs.setGame(&m_game);
    m_dialogs.setRecords(&m_records);
    connect(&m_records, &RecordsController::newGameRequested, this, [this] { m_game.armNewGameAfterResult(); });
}

Program::~Program()
{
    delete m_mainWindow;
    delete m_splash;
}

void Program::configureApplication()
{
    QApplication::setOrganizationName(QStringLiteral("Velmo"));
    QApplication::setApplicationName(QStringLiteral("Velmo"));
    installFontSubstitutions();
    // Menus, buttons and boxes speak Japanese: draw them in the Japanese interface font
    // rather than whichever font the desktop's fallback happens to pick for kana.
    QApplication::setFont(designFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
}

SplashWindow *Program::splashWindow() const
{
    return m_splash;
}

MainWindow *Program::mainWindow() const
{
    return m_mainWindow;
}

void Program::Main()
{
    m_settings.setDefaults();
    m_settings.dataFolder.clear();
    m_verseTable.fill();
    SettingsFiles::LoadSettings(m_settings);

    // The first game is armed on a board that stays hidden until the player opens a game;
    // the splash comes up before its first question is dealt.
    m_game.ResetGame();
    m_splash = new SplashWindow;
    connect(m_splash, &SplashWindow::finished, this, &Program::showMainWindow);
    m_splash->show();
    m_game.SetUpQuestion();
}

void Program::showMainWindow()
{
    if (m_mainWindow)
        return;
    m_mainWindow = new MainWindow;
    connect(m_mainWindow, &MainWindow::gameOpenRequested, this, [this] { m_game.openNewGame(); });
    connect(m_mainWindow, &MainWindow::gameCloseRequested, &m_board, &Board::closeBoard);
    // Ending the program skips the board's close handling and writes nothing.
    connect(m_mainWindow, &MainWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_mainWindow->show();
    emit mainWindowShown();
}
