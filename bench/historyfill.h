#pragma once

// A history as ten years of daily play leave it, for the benchmarks that must meet a full
// one: 365,000 answers over the 3,650 days before today, a hundred a day in games of ten
// questions, about one in fifty lost (which ends its game early). The poems, scripts,
// speeds and times vary as a player's do, from a fixed seed, so every run fills the same
// history. Rows go in through HistoryStore::record ten thousand at a time, one transaction
// each, as the game's own writer would write them had it queued that many.

#include "poems/versetable.h"
#include "training/historystore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <random>

namespace HistoryFill {

constexpr int Days = 3650;
constexpr int Rows = 365'000;
constexpr int RowsPerCall = 10'000;
constexpr int QuestionsPerGame = 10;

struct Result
{
    bool ok = false;
    double seconds = 0; // how long the filling took
    QString error;
};

inline Result fill(const QString &path)
{
    Result result;
    QElapsedTimer timer;
    timer.start();
    HistoryStore store(path);
    if (!store.open()) {
        result.error = store.errorDetail();
        return result;
    }

    std::mt19937 random(20261217);
    auto chance = [&random](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    auto between = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const int perDay = Rows / Days;
    const QDateTime firstEvening(QDate::currentDate().addDays(-Days), QTime(20, 0));

    QList<HistoryAnswer> batch;
    batch.reserve(RowsPerCall);
    int questionNo = 0;
    for (int row = 0; row < Rows; ++row) {
        const int day = row / perDay;
        // A game ends after ten questions, at a lost one, or with its day.
        if (row % perDay == 0 || questionNo == QuestionsPerGame)
            questionNo = 0;
        ++questionNo;

        HistoryAnswer answer;
        answer.at = firstEvening.addDays(day).addMSecs(qint64(row % perDay) * 18'000);
        answer.beginsGame = questionNo == 1;
        answer.questionNo = questionNo;
        answer.poemIndex = int(random() % VerseTable::PoemCount);
        answer.kamiColumn = chance(0.8) ? VerseTable::KamiKanji : VerseTable::KamiKana;
        answer.shimoColumn = chance(0.7) ? VerseTable::ShimoKana : VerseTable::ShimoKanji;
        answer.cardCount = 8;
        answer.revealSpeed = chance(0.7) ? 4 : 2;
        answer.lost = chance(0.02);
        answer.falseTouches = answer.lost ? 1 : (chance(0.08) ? 1 : 0);
        answer.decidingCharacter = 1 + int(random() % 6);
        answer.fromDecidingSeconds = between(-0.3, 2.5);
        const double decidingDue = answer.decidingCharacter * answer.revealSpeed / 10.0;
        answer.questionSeconds = std::max(0.2, decidingDue + answer.fromDecidingSeconds);
        answer.charactersShown =
            std::min(VerseTable::KamiMaxLength, int(answer.questionSeconds * 10.0 / answer.revealSpeed) + 1);
        batch.append(answer);
        if (answer.lost)
            questionNo = QuestionsPerGame;

        if (batch.size() == RowsPerCall || row == Rows - 1) {
            if (!store.record(batch)) {
                result.error = store.errorDetail();
                return result;
            }
            batch.clear();
        }
    }
    result.ok = true;
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    return result;
}

} // namespace HistoryFill
