#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

// What the history keeps and what the 練習の記録 window and the exports read from it: plain
// values, so a window can be shown and tested without a database.

// One settled question as the history keeps it. Its columns in the file: HistorySchema.
struct HistoryAnswer
{
    QDateTime at;            // when the question settled
    qint64 game = 0;         // the game's id in this history; filled in by record()
    bool beginsGame = false; // the first question of a new game
    int questionNo = 0;
    int poemIndex = 0;       // 0..99
    int kamiColumn = 0;      // verse table columns: 0 mixed script, 2 kana
    int shimoColumn = 0;
    int cardCount = 0;
    int revealSpeed = 0;
    int falseTouches = 0;
    double questionSeconds = 0.0;
    int charactersShown = 0;
    int decidingCharacter = 0;
    double fromDecidingSeconds = 0.0; // negative: taken before the deciding character
    bool lost = false;
};

// One of a poem's latest answers, right or lost.
struct RecentAnswer
{
    double fromDeciding = 0.0; // seconds from the board's deciding character to the pick or loss
    int falseTouches = 0;
    bool lost = false;
    double questionSeconds = 0.0; // from the start of the question
};

// One poem's record over the whole history.
struct PoemRecord
{
    int asked = 0;        // settled questions on this poem, lost ones included
    int lost = 0;         // questions on this poem that ended a game
    int falseTouches = 0; // wrong cards taken while this poem was asked
    // The latest answers, oldest first, at most RecentCount of them.
    QList<RecentAnswer> recentAnswers;
    // The right ones among them: seconds from the board's deciding character to the pick
    // (negative when the card was taken before it), and from the start of the question.
    QList<double> recentFromDeciding() const { return rightOnes(&RecentAnswer::fromDeciding); }
    QList<double> recentQuestionSeconds() const { return rightOnes(&RecentAnswer::questionSeconds); }

    static constexpr int RecentCount = 20;
    // Answers that set the poem's typical time; fewer than this and it counts as still being
    // learnt.
    static constexpr int TypicalCount = 10;

    // The median of the latest TypicalCount times from the deciding character; NaN while the
    // poem has no right answer. A card taken before its deciding character was a guess, which
    // tells nothing of how fast the player takes it: guesses are left out.
    double typicalFromDeciding() const
    {
        QList<double> right = recentFromDeciding();
        right.removeIf([](double seconds) { return seconds < 0; });
        QList<double> latest = right.mid(std::max<qsizetype>(0, right.size() - TypicalCount));
        if (latest.isEmpty())
            return std::nan("");
        std::sort(latest.begin(), latest.end());
        const qsizetype n = latest.size();
        return n % 2 ? latest.at(n / 2) : (latest.at(n / 2 - 1) + latest.at(n / 2)) / 2.0;
    }

    // Right answers among the latest taken before the deciding character.
    int recentGuesses() const
    {
        const QList<double> right = recentFromDeciding();
        return int(std::count_if(right.cbegin(), right.cend(), [](double seconds) { return seconds < 0; }));
    }

private:
    QList<double> rightOnes(double RecentAnswer::*seconds) const
    {
        QList<double> values;
        for (const RecentAnswer &answer : recentAnswers) {
            if (!answer.lost)
                values << answer.*seconds;
        }
        return values;
    }
};

// One day of play, in local time.
struct DayRecord
{
    QDate day;
    int games = 0;   // games that had at least one settled question that day
    int answers = 0; // settled questions
    // The mean over the day's games of each game's average question time, as the game
    // computes its result (lost questions included).
    double averageGameSeconds = 0.0;
};

struct HistorySummary
{
    std::array<PoemRecord, 100> poems; // by poem index (number - 1)
    QList<DayRecord> days;             // oldest first, only days with play
    qint64 answerCount = 0;
};

// A read of the history: its summary, or, when it could not be read, why in the player's
// words. A failed read never passes for an empty history.
struct HistoryRead
{
    HistorySummary summary;
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};
