#pragma once

#include "training/history/historydata.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class DaysChart;
class KimarijiTable;
class MatchPage;
class PoemDetail;
class PoemGrid;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QTabWidget;
class VerseTable;

// 練習の記録: the player's history at a glance. The first tab colours the hundred poems by how
// weak the player is on each (the rule of 苦手な札) and details the chosen one; the second
// shows the average time of each day's games; the third, where on the field the player is slow
// over every 一人取り match. It shows what it is given; the store reads the history. The window
// is the frame: the grid, the details, the chart of days and the matches' page are parts of
// their own, and the bands of weakness are the words they share.
class ProgressWindow : public QWidget
{
    Q_OBJECT

public:
    // The colour of a poem in the grid. The first five are bands of its weakness score
    // (seconds, as a take from the deciding character is timed), strongest first.
    enum Band { Fastest, Fast, Middle, Slow, Slowest, NoRightAnswer, NotAsked };
    static constexpr int BandCount = NotAsked + 1;

    ProgressWindow(const VerseTable &verses, const KimarijiTable &kimariji, QWidget *parent = nullptr);

    // May be called again with fresh data; the chosen poem and order stay.
    void setSummary(const HistorySummary &summary);
    // A fresh read failed: the figures shown are the last ones read, and the window says so.
    void setUnreadable();
    // The same of the 一人取り page, whose figures are read apart from the board's.
    void setMatches(const MatchRecord &record);
    void setMatchesUnreadable();
    // Answers played but not in the history yet (another program holds it): the figures shown
    // leave them out, and the window says how many.
    void setWaiting(qsizetype answers);

    // Sized to its content as far as the screen's free area allows, and put in its middle.
    void placeOnScreen();

    static Band bandOf(const PoemRecord &record);
    static QColor bandColour(Band band);
    static QString bandLabel(Band band);

    // KimarijiTable::learningOrder(), which the grid shows on request.
    static QList<int> learningOrder(const KimarijiTable &kimariji);

    void setLearningOrderShown(bool learning);
    bool isLearningOrderShown() const;
    // Poem indices as the grid shows them, row by row.
    QList<int> shownOrder() const;

    QAbstractButton *cell(int poemIndex) const;
    int selectedPoem() const;
    void selectPoem(int poemIndex);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showDetail();

    HistorySummary m_summary;

    QLabel *m_answerCount = nullptr;
    QLabel *m_waiting = nullptr;
    QTabWidget *m_tabs = nullptr;
    QScrollArea *m_gridScroll = nullptr; // scrolls the page when the screen is too small for it
    PoemGrid *m_grid = nullptr;
    PoemDetail *m_detail = nullptr;
    DaysChart *m_days = nullptr;
    MatchPage *m_matches = nullptr;
};
