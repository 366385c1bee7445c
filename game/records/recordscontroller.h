#pragma once

#include "highscorefile.h"

#include <QObject>
#include <QPointer>

#include <functional>

class HighScoreWindow;
class QPrinter;
class QWidget;

// The records commands: viewing, resetting and printing the high-score table, and entering
// a finished game's result. It owns the high-score window, which is created on first use
// and discarded when closed.
class RecordsController : public QObject
{
    Q_OBJECT

public:
    explicit RecordsController(QObject *parent = nullptr);
    ~RecordsController() override;

    HighScoreWindow *window() const;

    void View();
    void Reset();
    // The print-setup dialog, then one page; nothing when the player cancels.
    void Print(QWidget *dialogParent = nullptr);
    void PrintRecords(QPrinter &printer);
    void ShowRecords();

    // Registers the result under `entryName`, answers with the outcome's message when it
    // has one, then shows the table. True when the result was entered.
    bool registerResult(const QString &entryName, float averageTime, qint16 faultCount, bool resultRegistered);

    // Tests: replaces the print-setup dialog; answer false for Cancel.
    using PrintSetup = std::function<bool(QPrinter &)>;
    void setPrintSetup(PrintSetup setup) { m_printSetup = std::move(setup); }

signals:
    // 閉じる: the board is to be set up for a new game.
    void newGameRequested();

private:
    HighScoreWindow *ensureWindow();
    void discardWindow();

    QPointer<HighScoreWindow> m_window;
    PrintSetup m_printSetup;
};
