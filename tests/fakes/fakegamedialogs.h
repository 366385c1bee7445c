#pragma once

#include "play/gamedialogs.h"

#include <QString>

#include <functional>

// Scripted answers for the game's modal questions. The callbacks run while the "dialog"
// is open, which is where a real modal dialog lets other events through.
class FakeGameDialogs final : public GameDialogs
{
public:
    bool askRetry() override
    {
        ++retryAsked;
        if (onAskRetry)
            onAskRetry();
        return retryAnswer;
    }

    void showResult(float averageTime, const QString &averageText, int faultCount) override
    {
        ++resultShown;
        resultAverage = averageTime;
        resultText = averageText;
        resultFaults = faultCount;
        if (onShowResult)
            onShowResult();
    }

    bool retryAnswer = true;
    int retryAsked = 0;
    std::function<void()> onAskRetry;

    int resultShown = 0;
    float resultAverage = -1.0f;
    QString resultText;
    int resultFaults = -1;
    std::function<void()> onShowResult;
};
