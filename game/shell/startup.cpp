#include "startup.h"

#include "mainwindow.h"
#include "settings/settingsfiles.h"
#include "splashwindow.h"

Program::Program(QObject *parent)
    : QObject(parent)
{
}

Program::~Program()
{
    delete m_mainWindow;
    delete m_splash;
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

    m_splash = new SplashWindow;
    connect(m_splash, &SplashWindow::finished, this, &Program::showMainWindow);
    m_splash->show();
}

void Program::showMainWindow()
{
    if (m_mainWindow)
        return;
    m_mainWindow = new MainWindow;
    m_mainWindow->show();
    emit mainWindowShown();
}
