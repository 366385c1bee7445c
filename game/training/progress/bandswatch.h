#pragma once

#include "training/progress/progresswindow.h"

#include <QWidget>

class QPainter;
class QRectF;

// A band's box beside its name in the legend, and beside the chosen poem's typical time.
class BandSwatch : public QWidget
{
public:
    BandSwatch(ProgressWindow::Band band, QWidget *parent);

    void setBand(ProgressWindow::Band band);

    // The box as the grid's cells are filled too: an unasked poem has only a dashed outline,
    // and one never answered right is hatched, so neither needs its colour to be told from
    // the timed ones.
    static void paint(QPainter &painter, const QRectF &box, ProgressWindow::Band band);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ProgressWindow::Band m_band;
};
