#pragma once

#include "testsupport.h"
#include "fakes/fakeboardview.h"
#include "fakes/fakeclock.h"
#include "fakes/fakegamedialogs.h"
#include "fakes/scriptedrandom.h"

#include "play/game.h"
#include "poems/versetable.h"
#include "settings/settings.h"

// One game with everything around it faked but, where a test asks, the clock. Members are
// declared before the game that holds references to them.
template<typename GameClock>
struct RigOn
{
    Settings settings;
    FakeBoardView board;
    FakeGameDialogs dialogs;
    GameClock clock;
    ScriptedRandom random;
    Game game{filledVerses(), settings, board, dialogs, clock, random};

    QString kami(int poem) const { return filledVerses().at(settings.kamiMode, poem); }
    QString face(int poem) const { return Game::cardFace(filledVerses().at(settings.shimoMode + 1, poem)); }

    // Scripts the next deal: the poem, the wrong poems beside it, and the right card's
    // position.
    void scriptBoard(int poem, const QList<int> &wrongPoems, int answerCard = 0)
    {
        random.pushIndex(poem);
        for (int wrong : wrongPoems)
            random.pushIndex(wrong);
        random.pushIndex(answerCard, settings.cardCount);
    }
    // The same with the poems following it as the wrong ones.
    void script(int poem, int answerCard = 0)
    {
        QList<int> following;
        for (int k = 1; k < settings.cardCount; ++k)
            following << (poem + k) % 100;
        scriptBoard(poem, following, answerCard);
    }

    int rightCard() const { return game.answerCard() + 1; }
    // The n-th card after the right one, cyclically: never the right card for n < 7.
    int wrongCard(int n = 0) const { return (game.answerCard() + 1 + n) % 8 + 1; }

    int usedCount() const
    {
        int count = 0;
        for (int p = 0; p < 100; ++p)
            count += game.poemUsed(p) ? 1 : 0;
        return count;
    }
};
