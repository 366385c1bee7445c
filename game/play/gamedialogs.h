#pragma once

#include <QString>

// The moments where the game waits for the player's answer in a modal window.
// Real dialogs in the program; scripted answers in tests.
class GameDialogs
{
public:
    virtual ~GameDialogs() = default;

    // After a lost game: "もう一度挑戦しますか。" — true for Yes.
    virtual bool askRetry() = 0;

    // After the last question: shows the result modally and returns when it has closed.
    // `averageText` is the average time formatted "0.##".
    virtual void showResult(float averageTime, const QString &averageText, int faultCount) = 0;
};
