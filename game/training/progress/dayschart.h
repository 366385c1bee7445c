#pragma once

#include "training/history/historydata.h"

#include <QList>
#include <QWidget>

class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

// 上達の記録: the average time of each day's games, or a note while there are none. The chart
// is built only when the page is first looked at, so that the window opens fast; until then
// the page keeps the days for it.
class DaysChart : public QWidget
{
    Q_OBJECT

public:
    explicit DaysChart(QWidget *parent = nullptr);

    // Oldest first.
    void setDays(const QList<DayRecord> &days);
    void ensureChart();

private:
    void updateChart();

    QList<DayRecord> m_days;
    QLabel *m_empty = nullptr;
    QLabel *m_caption = nullptr;
    QChartView *m_chart = nullptr;
    QDateTimeAxis *m_x = nullptr;
    QValueAxis *m_y = nullptr;
    QLineSeries *m_averages = nullptr;
};
