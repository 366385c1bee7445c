#include "training/practice/practice.h"

#include "training/history/historyrecorder.h"
#include "training/history/historystore.h"
#include "poems/kimariji.h"
#include "training/practice/practiceset.h"
#include "training/weakness.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

// The weakest and the unasked poems change with every question played, so a game's first
// deal reads them afresh once one has been played since they were last read (a game dealt
// again with none played, as opening the board does, keeps them).
class Practice::Set : public PracticeSet
{
public:
    Set(const KimarijiTable &kimariji, Practice &practice)
        : PracticeSet(kimariji)
        , m_practice(practice)
    {
    }

    Deal deal(const std::array<qint16, 100> &used, int cardCount, const Draw &draw) override
    {
        const bool firstOfGame = std::all_of(used.begin(), used.end(), [](qint16 u) { return u == 0; });
        if (firstOfGame && m_practice.m_readStale)
            m_practice.readPoolFromHistory();
        return PracticeSet::deal(used, cardCount, draw);
    }

    bool takeLoss(int faultCount) override
    {
        m_practice.showSummary(std::nanf(""), faultCount);
        return true;
    }

private:
    Practice &m_practice;
};

Practice::Practice(const VerseTable &verses, const KimarijiTable &kimariji, std::function<HistoryRead()> readHistory,
                   QObject *parent)
    : QObject(parent)
    , m_verses(verses)
    , m_kimariji(kimariji)
    , m_readHistory(std::move(readHistory))
    , m_set(std::make_unique<Set>(kimariji, *this))
    , m_choice(PracticeChoice::load())
{
    m_set->setResultHandler([this](float averageTime, int faultCount) { showSummary(averageTime, faultCount); });
    m_showSummary = [this](const QList<PracticeRow> &rows, const QString &setName, float averageTime, int faultCount) {
        PracticeSummaryDialog dialog(rows, m_kimariji, setName, averageTime, faultCount, QApplication::activeWindow());
        dialog.exec();
        return dialog.choice();
    };
    applyChoice();
}

Practice::~Practice() = default;

void Practice::setChoice(const PracticeChoice &choice)
{
    m_choice = choice;
    m_choice.save();
    applyChoice();
}

void Practice::applyChoice()
{
    m_readStale = true; // a new choice of the weakest reads them afresh
    m_set->setTomofuda(m_choice.tomofuda);
    // A set read from the history is read afresh at each game's first deal.
    const PracticeKind &kind = practiceKind(m_choice.kind);
    m_set->setPool(kind.pool ? kind.pool(m_choice, m_kimariji) : QList<int>());
    setSetInForce(m_choice.isPlainGame() ? QString() : m_choice.name());
}

bool Practice::readsHistory() const
{
    return practiceKind(m_choice.kind).poolFromHistory != nullptr;
}

void Practice::readPoolFromHistory()
{
    const PracticeKind &kind = practiceKind(m_choice.kind);
    if (!kind.poolFromHistory)
        return;
    m_readStale = false;
    const HistoryRead read = m_readHistory();
    const QList<int> pool = read.ok() ? kind.poolFromHistory(m_choice, read.summary) : QList<int>();
    m_set->setPool(pool);
    if (!pool.isEmpty()) {
        setSetInForce(m_choice.name());
        return;
    }
    // Never an invented set under the chosen name: the game deals from all hundred poems,
    // says so on the board, and the player is told why.
    const QString shortName = QString::fromUtf8(kind.shortName);
    QString why;
    if (!read.ok()) {
        why = QStringLiteral("練習の記録を読み込めないため、%1を選べませんでした。").arg(shortName);
        m_readStale = true; // tried again at the next game
    } else {
        why = QString::fromUtf8(kind.noPoemsReason);
    }
    PracticeChoice all = m_choice;
    all.kind = PracticeChoice::Kind::All;
    setSetInForce(all.name() + QStringLiteral("（%1を選べず）").arg(shortName));
    emit setUnavailable(why + QStringLiteral("この回は、すべての札から出題します。"), read.problem);
}

void Practice::setSetInForce(const QString &name)
{
    if (name == m_setInForce)
        return;
    m_setInForce = name;
    emit setInForceChanged(name);
}

DealPolicy *Practice::dealPolicy()
{
    return m_choice.isPlainGame() ? nullptr : m_set.get();
}

void Practice::questionSettled(const QuestionReport &report)
{
    historyChanged();
    if (report.questionNo == 1)
        m_rows.clear();
    const HistoryAnswer answer = HistoryRecorder::answerOf(report, QDateTime());
    const QString &verse = m_verses.at(report.kamiColumn, report.poemIndex);
    m_rows << PracticeRow{answer.questionNo, answer.poemIndex, answer.questionSeconds, answer.fromDecidingSeconds,
                          answer.falseTouches, answer.lost,
                          KimarijiTable::characterNumber(verse, report.decidingCharacter), answer.timedFrom};
}

void Practice::showSummary(float averageTime, int faultCount)
{
    const QList<PracticeRow> rows = m_rows;
    switch (m_showSummary(rows, m_setInForce, averageTime, faultCount)) {
    case PracticeSummaryDialog::Choice::Again:
        emit newGameRequested();
        break;
    case PracticeSummaryDialog::Choice::WeakOnly: {
        const QList<int> weak = PracticeSummaryDialog::weakPoems(rows);
        if (!weak.isEmpty()) {
            PracticeChoice choice = m_choice;
            choice.kind = PracticeChoice::Kind::Numbers;
            choice.poems = weak;
            setChoice(choice);
        }
        emit newGameRequested();
        break;
    }
    case PracticeSummaryDialog::Choice::Close:
        emit closeRequested();
        break;
    }
}
