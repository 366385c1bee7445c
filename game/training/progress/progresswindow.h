#pragma once

#include "training/history/historydata.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class KimarijiTable;
class QAbstractButton;
class QAreaSeries;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QValueAxis;
class VerseTable;

// 練習の記録: the player's history at a glance. The first tab colours the hundred poems by how
// weak the player is on each (the rule of 苦手な札) and details the chosen one; the second
// shows the average time of each day's games. It shows what it is given; the store reads
// the history.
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
    QList<int> shownOrder() const { return m_order; }

    QAbstractButton *cell(int poemIndex) const { return m_cells.at(poemIndex); }
    int selectedPoem() const { return m_selected; }
    void selectPoem(int poemIndex);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *createGridTab();
    QWidget *createDetailPanel();
    QWidget *createLegend();
    void placeCells();
    void setSelectedCell(int poemIndex);
    void moveSelection(int dx, int dy);
    void showDetail();
    void createRecentChart();
    void updateRecentChart(const PoemRecord &record);
    void ensureDaysChart();
    void updateDaysChart();

    const VerseTable &m_verses;
    const KimarijiTable &m_kimariji;
    HistorySummary m_summary;
    QList<int> m_order;
    int m_selected = 0;

    QTabWidget *m_tabs = nullptr;
    QScrollArea *m_gridScroll = nullptr; // scrolls the page when the screen is too small for it
    QWidget *m_gridPage = nullptr;
    QLabel *m_answerCount = nullptr;
    QRadioButton *m_numberOrder = nullptr;
    QRadioButton *m_learningOrder = nullptr;
    QWidget *m_grid = nullptr;
    std::array<QAbstractButton *, 100> m_cells{};

    QLabel *m_detailNumber = nullptr;
    QLabel *m_detailKimariji = nullptr;
    QLabel *m_detailKamiKanji = nullptr;
    QLabel *m_detailShimoKanji = nullptr;
    QLabel *m_detailKamiKana = nullptr;
    QLabel *m_detailPoet = nullptr;
    QLabel *m_detailAsked = nullptr;
    QLabel *m_detailFalseTouches = nullptr;
    QLabel *m_detailLost = nullptr;
    QWidget *m_detailBand = nullptr;
    QLabel *m_detailTypical = nullptr;
    QStackedWidget *m_recentStack = nullptr;
    QLabel *m_recentMissing = nullptr;
    QChartView *m_recentChart = nullptr;
    QValueAxis *m_recentX = nullptr;
    QValueAxis *m_recentY = nullptr;
    QAreaSeries *m_earlyArea = nullptr;
    QLineSeries *m_zeroLine = nullptr;
    QLineSeries *m_recentTimes = nullptr;

    QWidget *m_daysPage = nullptr;
    QLabel *m_daysEmpty = nullptr;
    QLabel *m_daysCaption = nullptr;
    QChartView *m_daysChart = nullptr; // built when the tab is first shown
    QDateTimeAxis *m_daysX = nullptr;
    QValueAxis *m_daysY = nullptr;
    QLineSeries *m_dayAverages = nullptr;
};
