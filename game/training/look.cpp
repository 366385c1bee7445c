/*
 * Builds the charts of the training windows. plainChart() makes the chart, chartView() puts it on
 * the page and names the view, and styleAxis() dresses each axis in the shared small Gothic.
 */
#include "training/look.h"

#include "platform/fonts.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QPainter>

#include <cmath>

namespace Look {

QChart *plainChart()
{
    // Unparented: it belongs to the caller until a view takes it.
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 8, 4));
    chart->setBackgroundRoundness(0);
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundVisible(true);
    return chart;
}

QChartView *chartView(QChart *chart, const char *name, QWidget *parent)
{
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    // The view and its viewport stay transparent, so the page's background shows around the white
    // plot area.
    view->setBackgroundBrush(Qt::NoBrush);
    view->viewport()->setAutoFillBackground(false);
    return view;
}

void styleAxis(QAbstractAxis *axis, const QString &title)
{
    // Both the labels and the title use 9 points.
    axis->setLabelsFont(designFont(Gothic, 9));
    axis->setTitleFont(designFont(Gothic, 9));
    axis->setTitleText(title);
}

} // namespace Look
