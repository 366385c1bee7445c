#include "startup.h"

#include "helpviewer.h"
#include "platform/notice.h"
#include "training/history/historystore.h"
#include "training/practice/practicemenu.h"
#include "mainwindow.h"
#include "platform/fonts.h"
#include "platform/placement.h"
#include "settings/settingscommands.h"
#include "settings/settingsfiles.h"
#include "speech/readingmenu.h"
#include "shellcommands.h"
#include "splashwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QThread>
#include <QTranslator>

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
    // The training layer goes before the game that points to it.
    if (m_training)
        m_training->detach(m_game);
    delete m_mainWindow;
    delete m_splash;
}

void Program::setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velmo"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMO_VERSION));
}

void Program::configureApplication()
{
    setApplicationNames();
    // The desktop entry the windows belong to, so a Wayland desktop shows the game's icon and
    // name whatever the binary is called.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo"));
    installFontSubstitutions();
    // Menus, buttons and boxes speak Japanese: draw them in the Japanese interface font
    // rather than whichever font the desktop's fallback happens to pick for kana.
    QApplication::setFont(designFont(FontName::PGothic, 9));
    // Every text of the game is Japanese, whatever the desktop's language: so are the buttons
    // of message boxes and the file and print dialogs that Qt itself provides.
    auto *translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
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
    m_training = std::make_unique<Training>(m_verseTable, HistoryStore::defaultPath());
    m_training->attach(m_game);
    connect(m_training.get(), &Training::rightPick, &m_board, &Board::showPickFeedback);
    connect(&m_training->recorder(), &HistoryRecorder::problem, this, &Program::showHistoryProblem);
    connect(&m_training->recorder(), &HistoryRecorder::carriedOver, this,
            [this](const QString &line) { showNotice(line, QStringLiteral("HistoryProblem")); });
    Practice &practice = m_training->practice();
    m_board.setPracticeSet(practice.setInForce());
    connect(&practice, &Practice::setInForceChanged, &m_board, &Board::setPracticeSet);
    connect(&practice, &Practice::setUnavailable, this, &Program::showHistoryProblem);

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
    connectCommands();
    m_mainWindow->show();
    for (const HeldNotice &held : std::exchange(m_heldNotices, {}))
        showNotice(held.message, held.objectName, held.details);
    emit mainWindowShown();
}

void Program::connectCommands()
{
    MainWindow *main = m_mainWindow;
    const auto on = [this, main](const char *itemName, auto command) {
        connect(main->action(QLatin1String(itemName)), &QAction::triggered, this, command);
    };

    connect(main, &MainWindow::gameOpenRequested, this, [this] { m_game.openNewGame(); });
    // Unloading the board from here runs the board's own stop steps, as its close box does.
    connect(main, &MainWindow::gameCloseRequested, this, [this] { m_game.stopGame(); });
    on("close", [this, main] {
        if (ShellCommands::confirmExit(main))
            endProgram();
    });
    // Any other close of the main window ends the program without a question.
    connect(main, &MainWindow::closed, this, [this] {
        ShellCommands::closeHelp();
        endProgram();
    });

    for (const SettingsCommands::ValueItem &item : SettingsCommands::valueItems()) {
        const QString name = QString::fromUtf8(item.name);
        connect(main->action(name), &QAction::triggered, this, [this, name] {
            const SettingsCommands::ValueItem *chosen = SettingsCommands::chooseValue(m_settings, name);
            if (chosen && chosen->closesBoard)
                m_game.stopGame();
        });
    }
    on("mnuseki", [this, main] { SettingsCommands::SaveSettingsCommand(m_settings, main); });
    on("mnushokise", [this, main] { SettingsCommands::ResetSettingsCommand(m_settings, main); });

    on("mnumil", [this] { m_records.View(); });
    on("mnushoki", [this] { m_records.Reset(); });
    on("mnuKiroku", [this, main] { m_records.Print(main); });

    on("mnusum", [this] { m_poemList.open(); });
    on("mnuData", [this, main] { ShellCommands::ChooseDataFolder(m_settings, ShellCommands::chooseDataFile, main); });

    on("mnuhelp0", [] { WinHelp(HelpFileName, HelpCommand::Contents); });
    on("mnuhelp1", [] { WinHelp(HelpOnHelpName, HelpCommand::HelpOnHelp); });
    on("mnuver", [main] { ShellCommands::showVersionBox(main); });
    connectTraining();
    connectReading();
}

void Program::connectReading()
{
    MainWindow *main = m_mainWindow;
    auto *menu = new ReadingMenu([main](const QString &itemName) { return main->action(itemName); }, main);
    connect(menu, &ReadingMenu::choiceChanged, this, &Program::applyReading);
    connect(&m_voice, &VoiceReader::notice, this,
            [this](const QString &message) { showNotice(message, QStringLiteral("ReadingNotice")); });
    applyReading(menu->choice());
}

void Program::applyReading(const ReadingChoice &choice)
{
    m_voice.setChoice(choice);
    // Off, nothing reads: the game is the silent one, call for call.
    Reader *reader = choice.reads() ? &m_voice : nullptr;
    m_game.setReader(reader);
    if (m_match)
        m_match->setReader(reader);
    // The question waiting on the board is made ready for the voice now chosen.
    if (reader && !m_game.questionStarted() && m_game.currentPoem() > 0)
        m_voice.prepare({m_game.currentPoem() - 1, true, m_game.questionVerse(m_game.questionNo() - 1)});
}

void Program::connectTraining()
{
    MainWindow *main = m_mainWindow;
    if (!m_training) {
        main->menu(QStringLiteral("training"))->setEnabled(false);
        return;
    }
    m_match = std::make_unique<MatchLauncher>(m_verseTable, m_training->kimariji(), main);
    m_match->setReadPoemListener(&m_training->readPoemListener());
    QAction *showKimariji = main->action(QStringLiteral("showKimariji"));
    showKimariji->setChecked(m_training->showsKimariji());
    connect(showKimariji, &QAction::toggled, this, [this](bool on) { m_training->setShowsKimariji(on); });
    const auto on = [this, main](const char *itemName, auto command) {
        connect(main->action(QLatin1String(itemName)), &QAction::triggered, this, command);
    };
    Practice &practice = m_training->practice();
    auto *practiceMenu = new PracticeMenu(practice, m_training->kimariji(),
                                          [main](const QString &itemName) { return main->action(itemName); }, main);
    // A question already dealt belongs to the old set, as one in the old script does to the
    // old script: the board closes and the next game deals from the new set.
    connect(practiceMenu, &PracticeMenu::setChanged, this, [this] {
        m_game.stopGame();
        m_training->attach(m_game);
    });
    // The summary of a practice game answers inside the game's end, as the registration does.
    connect(&practice, &Practice::newGameRequested, this, [this] { m_game.armNewGameAfterResult(); });
    connect(&practice, &Practice::closeRequested, this, [this] { m_game.stopGame(); });

    on("match", [this] { m_match->open(); });
    on("progress", [this] { m_training->showProgress(); });
    on("exportAnswers", [this, main] { m_training->exportAnswers(main); });
    on("exportPoems", [this, main] { m_training->exportPoems(main); });
    on("clearHistory", [this, main] { m_training->clearHistory(main); });
}

void Program::showHistoryProblem(const QString &line, const QString &details)
{
    showNotice(line, QStringLiteral("HistoryProblem"), details);
}

void Program::showNotice(const QString &message, const QString &objectName, const QString &details)
{
    // Told during the splash (what an earlier run left, a history that cannot be opened), it
    // waits for the main window it opens beside.
    if (!m_mainWindow) {
        m_heldNotices.append({message, objectName, details});
        return;
    }
    // Said once and left on the screen, but never in the way of a game in progress.
    Notice::show(m_mainWindow, message, objectName, details);
}

int Program::exec()
{
    return m_ending ? 0 : QApplication::exec();
}

void Program::endProgram()
{
    m_ending = true;
    // Every window goes with the process: no close handling of the board or of any other
    // window runs, and nothing is written on the way out.
    emit programEnding();
    // Not quit(): a GUI application's quit first closes every window, which would run the
    // board's close handling, and a window that refused would keep the program alive.
    // Outside a running loop there is nothing to end, and exit() would leave a flag behind
    // that makes every later event loop of this thread return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}
