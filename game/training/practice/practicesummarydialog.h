#pragma once

#include "platform/reader.h"

#include <QDialog>
#include <QList>
#include <QString>

class KimarijiTable;
class QPushButton;
class QTableWidget;
class TimedFromKinds;

// One question of a practice game as the summary shows it. Times are in seconds from the
// question's start and from the character that decided it; a lost question has neither.
struct PracticeRow
{
    int questionNo = 0;
    int poemIndex = 0;
    double seconds = 0;
    double fromDeciding = 0;
    int falseTouches = 0;
    bool lost = false;
    int decidingCharacter = 0; // the character, as a player counts them, that decided the board; 0 unknown
    TimedFrom timedFrom = TimedFrom::Strip; // what fromDeciding counts from
};

// 練習の結果: every question of the practice game just played, its slowest marked, and what
// to practise next. It only reports the player's choice; the caller deals the next game.
class PracticeSummaryDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Choice { Again, WeakOnly, Close };

    // The table shows this many rows before it scrolls.
    static constexpr int VisibleRows = 10;

    PracticeSummaryDialog(const QList<PracticeRow> &rows, const KimarijiTable &kimariji, const QString &setName,
                          float averageTime, int faultCount, QWidget *parent = nullptr);

    // Close until the player picks another; Esc and the close box leave it so.
    Choice choice() const { return m_choice; }

    // This game's slow and missed poems: every poem with a false touch or lost, and the
    // slowest rows by time from the deciding character (the slowest quarter, at least one).
    // Ascending, distinct.
    static QList<int> weakPoems(const QList<PracticeRow> &rows);
    // The rows marked as slowest (indexes into rows, ascending), by the same rule: the
    // slowest quarter of the questions taken, at least one when any was taken.
    static QList<int> slowestRows(const QList<PracticeRow> &rows);

    QTableWidget *table() const { return m_table; }
    QPushButton *againButton() const { return m_again; }
    QPushButton *weakOnlyButton() const { return m_weakOnly; }
    QPushButton *closeButton() const { return m_close; }

private:
    void fillTable(const QList<PracticeRow> &rows, const KimarijiTable &kimariji, const TimedFromKinds &kinds);
    void sizeTable();
    void finish(Choice choice);

    QTableWidget *m_table = nullptr;
    QPushButton *m_again = nullptr;
    QPushButton *m_weakOnly = nullptr;
    QPushButton *m_close = nullptr;
    Choice m_choice = Choice::Close;
};
