#pragma once

#include "boardview.h"

#include <QObject>
#include <QPointer>

class BoardWindow;
class Game;

// The program's board: writes what the game shows onto the board window, creating the
// window from its design whenever the game touches a board that is not there.
class Board : public QObject, public BoardView
{
    Q_OBJECT

public:
    explicit Board(QObject *parent = nullptr);
    ~Board() override;

    // The game is built on this board, so it arrives after construction.
    void setGame(Game *game);

    // The current window, or null while the board is unloaded.
    BoardWindow *window() const;

    void setCardFace(int position, const QString &face) override;
    void setCardColour(int position, const QColor &colour) override;
    void setUpperVerse(const QString &text) override;
    void showPoet(const QString &caption, const QColor &colour) override;
    void setPoetPlacement(int topTwips, int heightTwips) override;
    void hidePoet() override;
    bool isPoetVisible() const override;
    void setQuestionNumber(int number) override;
    void setFaultCount(int count) override;
    void setMessage(const QString &text) override;
    void beep() override;
    void showBoard() override;
    void closeBoard() override;

    // After a right pick, when the player asked to see the 決まり字; nothing while the board
    // is unloaded.
    void showPickFeedback(int kimarijiLength, int decidingCharacter, const QString &text);
    // The practice set the game deals from, named on the board; empty for the plain game.
    void setPracticeSet(const QString &name);

signals:
    // The board window went away; the picture windows go with it.
    void boardClosed();
    // Relayed from whichever window is current, so listeners connect once.
    void poetPictureRequested();
    void poemPictureRequested();

private:
    BoardWindow *ensureWindow();
    void windowClosed();

    Game *m_game = nullptr;
    QPointer<BoardWindow> m_window;
    bool m_placed = false; // the current window has had its first placement
    QString m_practiceSet;
};
