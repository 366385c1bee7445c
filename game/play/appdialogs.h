#pragma once

#include "gamedialogs.h"

class Game;
class RecordsController;

// The game's modal moments as the player sees them: the retry question after a lost game
// and the registration dialog after the last question.
class AppGameDialogs final : public GameDialogs
{
public:
    // The game is built on these dialogs, so it and the records arrive after construction.
    void setGame(Game *game) { m_game = game; }
    void setRecords(RecordsController *records) { m_records = records; }

    bool askRetry() override;
    void showResult(float averageTime, const QString &averageText, int faultCount) override;

private:
    Game *m_game = nullptr;
    RecordsController *m_records = nullptr;
};
