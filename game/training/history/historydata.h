#pragma once

#include "match/fieldplace.h"
#include "platform/reader.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

// What the history keeps and what the 練習の記録 window and the exports read from it: plain
// values, so a window can be shown and tested without a database.

// One settled question of the eight-card game, or one poem read in a 一人取り match, as the
// history keeps it. Its columns in the file: HistorySchema. A match's reading fills the
// board's fields where they mean the same (see docs/files.md); the defaults are the board's.
struct HistoryAnswer
{
    enum class Mode { Board, Match }; // the eight-card game, 一人取り
    enum class Fault { None, Karafuda, WrongSide }; // as ReadPoemReport::Fault

    QDateTime at;            // when the question settled, or the reading ended
    qint64 game = 0;         // the game's (or match's) id in this history; filled in by record()
    bool beginsGame = false; // the first question of a new game, the first reading of a match
    int questionNo = 0;      // a match's: the reading's order, 1..100
    int poemIndex = 0;       // 0..99
    int kamiColumn = 0;      // verse table columns: 0 mixed script, 2 kana
    int shimoColumn = 0;
    int cardCount = 0;       // the board's only
    int revealSpeed = 0;     // the board's only
    int falseTouches = 0;    // a match's: 1 when this reading had its お手つき
    // From the start of the question (a match's: of the 上の句) to the pick or loss; a match's
    // only when taken.
    double questionSeconds = 0.0;
    int charactersShown = 0; // the board's only
    int decidingCharacter = 0; // the strip's place (1.., spaces counted) of the deciding character
    double fromDecidingSeconds = 0.0; // negative: taken before the deciding character
    // What fromDecidingSeconds counts from: the strip's character, or its sound when the voice
    // told when that began. Read aloud without that timing, the strip's steps need not meet
    // what the player heard, so such a time cannot be set beside the others as it is.
    TimedFrom timedFrom = TimedFrom::Strip;
    bool lost = false; // the board's: the question ended the game; a match's: a card not taken

    Mode mode = Mode::Board;
    bool karafuda = false;
    // A match's card's place when its reading ended (FieldPlace's values), -1 without one.
    int side = -1;
    int row = -1;
    int slot = -1;
    Fault fault = Fault::None;
    int speedPercent = 0; // a match's reading speed
    bool cardSent = false;     // 送り after this take
    bool cardReceived = false; // a card from 敵陣 for this reading's お手つき

    // No answer is dated before this (2000-01-01, UTC): a date before it comes from a clock
    // that was never set, or from a damaged file, and would stretch every chart back to it.
    static constexpr qint64 EarliestMs = 946684800000;
    // How far past the present an answer's date may lie: a clock put back a little since
    // (summer time, a clock synchronised again) is no reason to lose what was played.
    static constexpr qint64 AheadMs = 24 * 60 * 60 * 1000;
    // The longest question or reading kept, and the furthest a take may lie from its deciding
    // moment either way. A match's card can be taken only while its 上の句 is read and a few
    // seconds after (ReadingPace: well under a minute even at ×0.5). The board waits for its
    // pick without a time-out, but its slowest reveal that is kept (revealSpeed 1000, 100 s a
    // character) shows all of the verse in 35 minutes: only a board left waiting for over an
    // hour reaches this, and such a time tells nothing of the player's speed.
    static constexpr double MaxSeconds = 60.0 * 60.0;

    // Whether a game could have produced this answer, at the present time `now`: every value
    // in its range, a place whole or not there at all, and none for a 空札. Anything else came
    // from a damaged file and would spoil every figure it went into.
    bool couldBeProduced(const QDateTime &now) const
    {
        const auto within = [](auto value, auto low, auto high) { return value >= low && value <= high; };
        const auto seconds = [](double value, double low) {
            return std::isfinite(value) && value >= low && value <= MaxSeconds;
        };
        const qint64 ms = at.isValid() ? at.toMSecsSinceEpoch() : -1;
        return at.isValid() && ms >= EarliestMs && ms <= now.toMSecsSinceEpoch() + AheadMs
            && within(questionNo, 0, 1000) && within(poemIndex, 0, 99) && within(kamiColumn, 0, 3)
            && within(shimoColumn, 0, 3) && within(cardCount, 0, 100) && within(revealSpeed, 0, 1000)
            && within(falseTouches, 0, 1000) && seconds(questionSeconds, 0.0) && within(charactersShown, 0, 1000)
            && within(decidingCharacter, 0, 1000) && seconds(fromDecidingSeconds, -MaxSeconds)
            && within(int(timedFrom), int(TimedFrom::Strip), int(TimedFrom::VoicedStrip))
            && within(int(mode), int(Mode::Board), int(Mode::Match)) && within(side, -1, 1)
            && within(row, -1, FieldPlace::RowCount - 1) && within(slot, -1, FieldPlace::SlotCount - 1)
            && within(int(fault), int(Fault::None), int(Fault::WrongSide)) && within(speedPercent, 0, 1000)
            && (hasPlace() || (side < 0 && row < 0 && slot < 0)) && !(karafuda && hasPlace());
    }

    bool isMatch() const { return mode == Mode::Match; }
    // Nothing more to keep: a question not lost was picked, a reading taken is neither lost
    // nor a 空札.
    bool taken() const { return !lost && !karafuda; }
    bool hasPlace() const { return side >= 0 && row >= 0 && slot >= 0; }
    FieldPlace place() const { return {FieldPlace::Side(side), FieldPlace::Row(row), slot}; }
    void setPlace(const FieldPlace &place)
    {
        side = int(place.side);
        row = int(place.row);
        slot = place.slot;
    }
};

// One of a poem's latest answers, right or lost.
struct RecentAnswer
{
    double fromDeciding = 0.0; // seconds from the board's deciding character to the pick or loss
    int falseTouches = 0;
    bool lost = false;
    double questionSeconds = 0.0; // from the start of the question
    TimedFrom timedFrom = TimedFrom::Strip; // what fromDeciding counts from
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

// The takes at a place or in a region of the field: how many, and their seconds from the
// deciding moment summed (negative for a take before it).
struct TakeTimes
{
    qint64 taken = 0;
    double totalSeconds = 0.0;
    // NaN while nothing was taken there.
    double averageSeconds() const { return taken > 0 ? totalSeconds / double(taken) : std::nan(""); }
    void add(const TakeTimes &other)
    {
        taken += other.taken;
        totalSeconds += other.totalSeconds;
    }
};

// Every 一人取り match in the history, for the 練習の記録 window's 一人取り page. The board's
// figures never count a match, nor these a board game.
struct MatchRecord
{
    std::array<TakeTimes, FieldPlace::PlaceCount> places{}; // by FieldPlace::index()
    std::array<TakeTimes, FieldRegion::Count> regions{};    // by FieldRegion::index()
    TakeTimes allTakes;
    qint64 matches = 0;
    qint64 readings = 0; // 空札 too
    qint64 missed = 0;   // cards read and never taken
    qint64 faultsOnKarafuda = 0;
    qint64 faultsWrongSide = 0;
    qint64 cardsSent = 0;
    qint64 cardsReceived = 0;

    qint64 taken() const { return allTakes.taken; }
    qint64 faults() const { return faultsOnKarafuda + faultsWrongSide; }
};

// A read of the history: its summary, or, when it could not be read, why in the player's
// words. A failed read never passes for an empty history.
struct HistoryRead
{
    HistorySummary summary;
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

// A read of the matches' record, as HistoryRead.
struct MatchRead
{
    MatchRecord record;
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};
