#pragma once

#include <QColor>
#include <QString>

// Everything the game writes on its board. The board window implements it; tests record it.
// Positions are board positions 0..7 (card number - 1).
class BoardView
{
public:
    virtual ~BoardView() = default;

    virtual void setCardFace(int position, const QString &face) = 0; // 15 characters, read as 5 rows of 3
    virtual void setCardColour(int position, const QColor &colour) = 0;
    virtual void setUpperVerse(const QString &text) = 0; // Label09, read top to bottom

    // Label38: the poet's name, read top to bottom.
    virtual void showPoet(const QString &caption, const QColor &colour) = 0;
    virtual void setPoetPlacement(int topTwips, int heightTwips) = 0;
    virtual void hidePoet() = 0;
    virtual bool isPoetVisible() const = 0;

    virtual void setQuestionNumber(int number) = 0; // Label47
    virtual void setFaultCount(int count) = 0;      // Label48
    virtual void setMessage(const QString &text) = 0; // Label37

    virtual void beep() = 0;
    virtual void showBoard() = 0;
    // Unloads the board and the picture windows that belong to it.
    virtual void closeBoard() = 0;
};
