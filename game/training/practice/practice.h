#pragma once

#include "training/history/historydata.h"
#include "training/practice/practicechoice.h"
#include "play/questionlistener.h"
#include "training/practice/practicesummarydialog.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DealPolicy;
class KimarijiTable;
class VerseTable;

// Practice games: the set their questions come from, 友札 boards, and the summary that ends
// them in place of the registration dialog.
class Practice : public QObject, public QuestionListener
{
    Q_OBJECT

public:
    // `readHistory` answers the history as it stands, for the weakest and the unasked poems.
    Practice(const VerseTable &verses, const KimarijiTable &kimariji, std::function<HistoryRead()> readHistory,
             QObject *parent = nullptr);
    ~Practice() override;

    const PracticeChoice &choice() const { return m_choice; }
    // Saves the choice; the next game deals from it.
    void setChoice(const PracticeChoice &choice);
    // What the game deals by: null for the plain game.
    DealPolicy *dealPolicy();

    void questionSettled(const QuestionReport &report) override;
    // The history changed other than by a question played here: the weakest poems are read
    // again for the next game.
    void historyChanged() { m_readStale = true; }
    // Whether the chosen set is read from the history at a game's first deal.
    bool readsHistory() const;

    // What the game on the board deals from, as the board names it; empty for the plain game.
    // It differs from the choice's name when the history could not give the poems chosen.
    const QString &setInForce() const { return m_setInForce; }

    // How the summary is shown and answered; by default the modal PracticeSummaryDialog.
    using SummaryShower = std::function<PracticeSummaryDialog::Choice(const QList<PracticeRow> &rows,
                                                                      const QString &setName, float averageTime,
                                                                      int faultCount)>;
    void setSummaryShower(SummaryShower shower) { m_showSummary = std::move(shower); }

signals:
    // もう一度 and 苦手な札だけ: a new game on the board.
    void newGameRequested();
    // 閉じる: practice is over for now.
    void closeRequested();
    // The set the board's game deals from changed (setInForce()).
    void setInForceChanged(const QString &name);
    // The chosen set could not be dealt and the game deals from all hundred poems instead;
    // `line` says why in a line of the player's words; `details` is why the history could not
    // be read, when that was the reason.
    void setUnavailable(const QString &line, const QString &details);

private:
    class Set;
    void applyChoice();
    void readPoolFromHistory();
    void setSetInForce(const QString &name);
    void showSummary(float averageTime, int faultCount);

    const VerseTable &m_verses;
    const KimarijiTable &m_kimariji;
    std::function<HistoryRead()> m_readHistory;
    std::unique_ptr<Set> m_set;
    PracticeChoice m_choice;
    QList<PracticeRow> m_rows; // the current game's settled questions
    bool m_readStale = true; // a question was played since the history was read for the set
    QString m_setInForce;
    SummaryShower m_showSummary;
};
