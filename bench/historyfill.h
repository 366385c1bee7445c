#pragma once

// A history as ten years of daily play leave it, for the benchmarks that must meet a full
// one: 365,000 answers over the 3,650 days before today, a hundred a day in games of ten
// questions, about one in fifty lost (which ends its game early). The poems, scripts,
// speeds and times vary as a player's do, from a fixed seed, so every run fills the same
// history. Rows go in through HistoryStore::record ten thousand at a time, one transaction
// each, as the game's own writer would write them had it queued that many.

#include "benchsupport.h"
#include "play/questionlistener.h"
#include "poems/versetable.h"
#include "training/history/historyrecorder.h"
#include "training/history/historystore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <random>

namespace HistoryFill {

constexpr int Days = 3650;
constexpr int Rows = 365'000;
constexpr int RowsPerCall = 10'000;
constexpr int QuestionsPerGame = 10;

// Questions of games of ten as the game reports them: poems, scripts, speeds and times vary
// as a player's do, about one in fifty is lost (which ends its game), all from a fixed seed.
class PlayedQuestions
{
public:
    explicit PlayedQuestions(unsigned seed)
        : m_random(seed)
    {
    }

    // The next question begins a new game.
    void endGame() { m_questionNo = QuestionsPerGame; }

    QuestionReport next()
    {
        QuestionReport report;
        m_questionNo = m_questionNo >= QuestionsPerGame ? 1 : m_questionNo + 1;
        report.questionNo = m_questionNo;
        report.poemIndex = int(m_random() % VerseTable::PoemCount);
        report.kamiColumn = chance(0.8) ? VerseTable::KamiKanji : VerseTable::KamiKana;
        report.shimoColumn = chance(0.7) ? VerseTable::ShimoKana : VerseTable::ShimoKanji;
        report.cardCount = 8;
        report.revealSpeed = chance(0.7) ? 4 : 2;
        report.lost = chance(0.02);
        report.falseTouches = report.lost ? 1 : (chance(0.08) ? 1 : 0);
        report.decidingCharacter = 1 + int(m_random() % 6);
        report.decidingShownMs = qint64(report.decidingCharacter) * report.revealSpeed * 100;
        report.settledMs = std::max<qint64>(200, report.decidingShownMs + qint64(between(-300, 2500)));
        report.charactersShown =
            std::min<int>(VerseTable::KamiMaxLength, int(report.settledMs / (report.revealSpeed * 100)) + 1);
        if (report.lost)
            endGame();
        return report;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    double between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }

    std::mt19937 m_random;
    int m_questionNo = 0;
};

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

    PlayedQuestions questions(20261217);
    const int perDay = Rows / Days;
    const QDateTime firstEvening(QDate::currentDate().addDays(-Days), QTime(20, 0));

    QList<HistoryAnswer> batch;
    batch.reserve(RowsPerCall);
    for (int row = 0; row < Rows; ++row) {
        const int day = row / perDay;
        // A game ends with its day too.
        if (row % perDay == 0)
            questions.endGame();
        const QDateTime at = firstEvening.addDays(day).addMSecs(qint64(row % perDay) * 18'000);
        batch.append(HistoryRecorder::answerOf(questions.next(), at));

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

// For a benchmark: fills the history or stops the benchmark, and says how long it took.
inline void fillOrFail(const QString &path)
{
    const Result filled = fill(path);
    if (!filled.ok)
        fail("cannot fill the history: " + filled.error.toStdString());
    std::fprintf(stderr, "%s: filled %d answers over %d days in %.1f s\n", program_invocation_short_name, Rows, Days,
                 filled.seconds);
}

} // namespace HistoryFill
