/*
 * Shows each day's average game time as a dated line chart, or a note while no day is known.
 * setDays only stores the list until ensureChart has built the caption, axes and series once; from
 * then on each setDays redraws through updateChart, which also picks the date ticks and the time
 * range.
 */
#include "training/progress/dayschart.h"

#include "training/look.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

DaysChart::DaysChart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("daysPage"));
    auto *layout = new QVBoxLayout(this);
    m_empty = new QLabel(QStringLiteral("まだ記録がありません。ゲームを遊ぶと、ここに日ごとの平均時間が表示されます。"),
                         this);
    m_empty->setObjectName(QStringLiteral("daysEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    layout->addWidget(m_empty);
}

void DaysChart::setDays(const QList<DayRecord> &days)
{
    m_days = days;
    if (m_chart)
        updateChart();
}

void DaysChart::ensureChart()
{
    if (m_chart)
        return;
    m_caption = new QLabel(QStringLiteral("「開始」から正しい札を取るまでの1問あたりの平均時間を、日ごとに表しています。"
                                          "その日に遊んだすべてのゲーム（練習を含む）の平均です。"),
                           this);
    m_caption->setWordWrap(true);
    m_caption->setObjectName(QStringLiteral("daysCaption"));

    QChart *chart = Look::plainChart();
    m_x = new QDateTimeAxis(chart);
    Look::styleAxis(m_x, QStringLiteral("日付"));
    m_y = new QValueAxis(chart);
    Look::styleAxis(m_y, QStringLiteral("平均時間（秒）"));
    m_y->setLabelFormat(QStringLiteral("%.1f"));
    chart->addAxis(m_x, Qt::AlignBottom);
    chart->addAxis(m_y, Qt::AlignLeft);
    m_averages = new QLineSeries;
    m_averages->setObjectName(QStringLiteral("dayAverages"));
    m_averages->setPointsVisible(true);
    m_averages->setPen(QPen(Look::Line, 2));
    chart->addSeries(m_averages);
    m_averages->attachAxis(m_x);
    m_averages->attachAxis(m_y);

    m_chart = Look::chartView(chart, "daysChart", this);
    layout()->addWidget(m_caption);
    layout()->addWidget(m_chart);
    updateChart();
}

void DaysChart::updateChart()
{
    // With no days only the note shows, and the series is emptied so no old points linger.
    m_empty->setVisible(m_days.isEmpty());
    m_caption->setVisible(!m_days.isEmpty());
    m_chart->setVisible(!m_days.isEmpty());
    if (m_days.isEmpty()) {
        m_averages->clear();
        return;
    }

    // Noon, so that a change to or from summer time never moves a point or a tick to
    // another date.
    const auto at = [](const QDate &day) { return QDateTime(day, QTime(12, 0)); };
    QList<QPointF> points;
    double highest = 0;
    for (const DayRecord &d : m_days) {
        points << QPointF(double(at(d.day).toMSecsSinceEpoch()), d.averageGameSeconds);
        highest = std::max(highest, d.averageGameSeconds);
    }
    m_averages->replace(points);
    // Smaller markers past 60 days, where the points stand close together.
    m_averages->setMarkerSize(m_days.size() > 60 ? 4 : 7);

    // Ticks on whole days, with a day of room before the first point and at least one after
    // the last: up to six intervals, or four to six of the length that wastes least room.
    const QDate first = m_days.first().day;
    const QDate last = m_days.last().day;
    // A day before the first and one after the last: days 12 apart give room 14, then 6 intervals
    // of 3 waste 4, 5 of 3 waste 1 and 4 of 4 waste 2, so 5 steps of 3 days win; a tie keeps the
    // larger count.
    const qint64 room = first.daysTo(last) + 2;
    qint64 step = 1;
    qint64 intervals = room;
    if (room > 6) {
        qint64 waste = room;
        for (qint64 count = 6; count >= 4; --count) {
            const qint64 length = (room + count - 1) / count;
            if (length * count - room < waste) {
                waste = length * count - room;
                step = length;
                intervals = count;
            }
        }
    }
    m_x->setFormat(first.year() == last.year() ? QStringLiteral("M/d") : QStringLiteral("yyyy/M/d"));
    // The end is first + step*intervals - 1, at least last + 1 since step*intervals is at least
    // room; in the example it is first + 14, two days past the last.
    m_x->setRange(at(first.addDays(-1)), at(first.addDays(step * intervals - 1)));
    m_x->setTickCount(int(intervals) + 1);
    // At least one second, so days that all average zero still get a usable axis; the range is
    // then rounded to nice values.
    m_y->setRange(0, std::max(1.0, highest * 1.1));
    m_y->applyNiceNumbers();
}
