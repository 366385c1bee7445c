#pragma once

#include "play/boardview.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>

// Records what the game writes on its board, the latest value of each part.
class FakeBoardView final : public BoardView
{
public:
    void setCardFace(int position, const QString &face) override { faces.at(position) = face; }
    void setCardColour(int position, const QColor &colour) override { colours.at(position) = colour; }
    void setUpperVerse(const QString &text) override
    {
        upperVerse = text;
        ++upperVerseWrites;
        if (onUpperVerse)
            onUpperVerse(text);
    }

    void showPoet(const QString &caption, const QColor &colour) override
    {
        poetCaption = caption;
        poetColour = colour;
        poetVisible = true;
    }
    void setPoetPlacement(int topTwips, int heightTwips) override
    {
        poetTop = topTwips;
        poetHeight = heightTwips;
    }
    void hidePoet() override { poetVisible = false; }
    bool isPoetVisible() const override { return poetVisible; }

    void setQuestionNumber(int number) override { questionNumber = number; }
    void setFaultCount(int count) override { faultCount = count; }
    void setMessage(const QString &text) override { message = text; }

    void beep() override { ++beeps; }
    void showBoard() override { ++shown; }
    void closeBoard() override
    {
        ++closed;
        if (onClose)
            onClose();
    }

    std::array<QString, 8> faces;
    std::array<QColor, 8> colours;
    QString upperVerse;
    int upperVerseWrites = 0;
    QString poetCaption;
    QColor poetColour;
    int poetTop = -1;
    int poetHeight = -1;
    bool poetVisible = false;
    int questionNumber = -1;
    int faultCount = -1;
    QString message;
    int beeps = 0;
    int shown = 0;
    int closed = 0;

    // Runs inside closeBoard, as the board's own close handling would.
    std::function<void()> onClose;
    // Runs at every write of the upper verse, for a test that wants to know when it came.
    std::function<void(const QString &)> onUpperVerse;
};
