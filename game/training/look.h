#pragma once

#include "platform/fonts.h"
#include "platform/secondsfigure.h"

#include <QColor>
#include <QString>

class QAbstractAxis;
class QChart;
class QChartView;
class QWidget;

// What the training windows share of their look, so that they read as one family: the
// fonts they were designed with, the colours that mean the same in each, the way they
// write a time, and the way they draw a chart.
namespace Look {

inline const QString &Gothic = FontName::PGothic;
inline const QString &Mincho = FontName::Mincho;

inline const QColor Text(0x1a, 0x1a, 0x1a);
// The 決まり字 marked in a verse, and a time worth the player's notice.
inline const QColor Mark(0xb0, 0x30, 0x20);
// The lines of the charts, and the outline of a chosen poem.
inline const QColor Line(0x2b, 0x5d, 0x8c);
// A fast poem's band, and a chosen poem of the picker.
inline const QColor PaleBlue(0xa9, 0xd3, 0xec);
// A poem never asked, and one not chosen.
inline const QColor Blank(0xfb, 0xfb, 0xfb);
// Text that steps back: a poem left out of a set, a lost question.
inline const QColor Muted(0x80, 0x80, 0x80);

// A chart as the training windows draw one: no legend, no animation, a white plot area on
// the page's own background.
QChart *plainChart();
// The chart's view, drawn straight on the page, without a box of its own around it.
QChartView *chartView(QChart *chart, const char *name, QWidget *parent);
// An axis's labels and title in the small Gothic.
void styleAxis(QAbstractAxis *axis, const QString &title);

} // namespace Look

