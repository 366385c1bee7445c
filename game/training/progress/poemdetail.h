#pragma once

#include <QFrame>
#include <QString>

class BandSwatch;
class KimarijiTable;
class QAreaSeries;
class QChartView;
class QLabel;
class QLineSeries;
class QStackedWidget;
class QValueAxis;
class VerseTable;
struct PoemRecord;

// The poem chosen in the 練習の記録 window: its verses with the 決まり字 marked, how often it was
// asked, touched falsely and lost, its band and typical time, and a chart of its latest right
// answers.
class PoemDetail : public QFrame
{
    Q_OBJECT

public:
    PoemDetail(const VerseTable &verses, const KimarijiTable &kimariji, QWidget *parent = nullptr);

    void showPoem(int poemIndex, const PoemRecord &record);

    // The typical time from the deciding character and the guesses, as the details write them
    // and the grid's cells tell them.
    static QString typicalText(const PoemRecord &record);
    // Said under the chart of the latest right answers when some of their times were counted
    // from the strip while a voice read, without the sound's timing; empty otherwise.
    static QString timedFromText(const PoemRecord &record);

private:
    void createRecentChart();
    void updateRecentChart(const PoemRecord &record);

    const VerseTable &m_verses;
    const KimarijiTable &m_kimariji;

    QLabel *m_number = nullptr;
    QLabel *m_kimarijiLabel = nullptr;
    QLabel *m_kamiKanji = nullptr;
    QLabel *m_shimoKanji = nullptr;
    QLabel *m_kamiKana = nullptr;
    QLabel *m_poet = nullptr;
    QLabel *m_asked = nullptr;
    QLabel *m_falseTouches = nullptr;
    QLabel *m_lost = nullptr;
    BandSwatch *m_band = nullptr;
    QLabel *m_typical = nullptr;
    QStackedWidget *m_recentStack = nullptr;
    QLabel *m_recentMissing = nullptr;
    QChartView *m_recentChart = nullptr;
    QValueAxis *m_recentX = nullptr;
    QValueAxis *m_recentY = nullptr;
    QAreaSeries *m_earlyArea = nullptr;
    QLineSeries *m_zeroLine = nullptr;
    QLineSeries *m_recentTimes = nullptr;
    QLabel *m_timedFrom = nullptr;
};
