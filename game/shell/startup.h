#pragma once

#include "platform/clock.h"
#include "platform/random.h"
#include "match/matchlauncher.h"
#include "play/appdialogs.h"
#include "play/board.h"
#include "play/game.h"
#include "poems/versetable.h"
#include "records/recordscontroller.h"
#include "settings/settings.h"
#include "speech/voicereader.h"
#include "training/training.h"
#include "viewers/pictureviewers.h"
#include "viewers/poemlistwindow.h"

#include <QObject>
#include <QList>
#include <QPointer>

#include <memory>

class MainWindow;
class SplashWindow;

// What lives for the whole run, and the start-up that puts it in place.
class Program : public QObject
{
    Q_OBJECT

public:
    explicit Program(QObject *parent = nullptr);
    ~Program() override;

    // What the application needs before its first window: its names for the settings
    // store, and the fonts its windows were designed with. Call right after QApplication.
    static void configureApplication();
    // The names the settings store and the per-user data location go by, and the version.
    static void setApplicationNames();

    // Sets the defaults, fills the poem table, loads the settings files and shows the
    // splash; the splash hands over to the main window when it is done.
    void Main();
    // The event loop, to the end of the run; at once 0 when the end was asked for while the
    // program was still starting, where no loop ran to be ended (a signal is taken by any
    // processing of events, a splash's first paint too).
    int exec();

    const VerseTable &verseTable() const { return m_verseTable; }
    const Settings &settings() const { return m_settings; }
    Game &game() { return m_game; }
    Board &board() { return m_board; }
    RecordsController &records() { return m_records; }
    PictureViewers &pictures() { return m_pictures; }
    PoemList &poemList() { return m_poemList; }
    // Null until Main() has filled the poem table it is computed from.
    Training *training() const { return m_training.get(); }
    // 一人取り: null until the main window is up.
    MatchLauncher *matchLauncher() const { return m_match.get(); }
    // What reads the poems aloud when 読み上げ is on.
    VoiceReader &voiceReader() { return m_voice; }
    SplashWindow *splashWindow() const;
    MainWindow *mainWindow() const;

    // Ends the run as 終了 does: every loop of the game's thread stops, open dialogs' too, and
    // what is left to write is written on the way out, when the training layer goes. Also
    // what a logout's signal ends the program with.
    void endProgram();

signals:
    void mainWindowShown();
    // The program is about to end: the event loop stops next.
    void programEnding();

private:
    void showMainWindow();
    void connectCommands();
    void connectTraining();
    void connectReading();
    void applyReading(const ReadingChoice &choice);
    void showHistoryProblem(const QString &line, const QString &details);
    void showNotice(const QString &message, const QString &objectName, const QString &details = QString());

    VerseTable m_verseTable;
    Settings m_settings;
    Board m_board;
    AppGameDialogs m_dialogs;
    RecordsController m_records;
    // The clock outlives the game: pending reveal steps die with the clock's timers.
    SystemClock m_clock;
    // The voice outlives the game and the matches that read with it.
    VoiceReader m_voice{m_clock};
    ClockSeededRandom m_random{m_clock};
    Game m_game{m_verseTable, m_settings, m_board, m_dialogs, m_clock, m_random};
    // The picture windows answer the board's requests and close with it by themselves.
    PictureViewers m_pictures{m_game, m_settings, m_board};
    PoemList m_poemList;
    std::unique_ptr<Training> m_training;
    std::unique_ptr<MatchLauncher> m_match;
    QPointer<SplashWindow> m_splash;
    QPointer<MainWindow> m_mainWindow;
    bool m_ending = false; // endProgram() was called
    struct HeldNotice
    {
        QString message;
        QString objectName;
        QString details;
    };
    QList<HeldNotice> m_heldNotices; // told before the main window was there
};
