#pragma once

#include <QString>

// The player's choices in force. The six numbers are what the settings files keep;
// the data folder is chosen per run and never saved.
struct Settings
{
    static constexpr qint16 DefaultQuestionCount = 5;
    static constexpr qint16 DefaultCardCount = 8;
    static constexpr qint16 DefaultFaultLimit = 8;
    static constexpr qint16 DefaultRevealSpeed = 4;
    static constexpr qint16 DefaultKamiMode = 0;
    static constexpr qint16 DefaultShimoMode = 2;

    qint16 questionCount = DefaultQuestionCount; // questions in one game
    qint16 cardCount = DefaultCardCount;         // cards dealt for each question
    qint16 faultLimit = DefaultFaultLimit;       // false touches forgiven; one more loses
    qint16 revealSpeed = DefaultRevealSpeed;     // tenths of a second between revealed characters
    qint16 kamiMode = DefaultKamiMode;           // verse table column of the upper verse
    qint16 shimoMode = DefaultShimoMode;         // verse table column of the lower verse, minus one

    QString dataFolder; // empty: pictures are looked for in the current folder

    // The six numbers back to their defaults; the data folder stays.
    void setDefaults();

    // Whether the game can be played with this value of each setting. Values outside
    // these (a question count of 0, a third script) fall back to the default on loading.
    static bool isPlayableQuestionCount(int value) { return value >= 1 && value <= 100; }
    static bool isPlayableCardCount(int value) { return value >= 1 && value <= 8; }
    static bool isPlayableFaultLimit(int value) { return value >= 0; }
    static bool isPlayableRevealSpeed(int value) { return value >= 0; }
    static bool isPlayableScript(int value) { return value == 0 || value == 2; }
};
