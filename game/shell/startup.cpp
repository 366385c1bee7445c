#include "startup.h"

#include "mainwindow.h"
#include "platform/fonts.h"
#include "settings/settingsfiles.h"
#include "splashwindow.h"

#include <QApplication>

Program::Program(QObject *parent)
    : QObject(parent)
{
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
