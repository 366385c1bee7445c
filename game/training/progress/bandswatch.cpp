/*
 * Paints a band's sample box, as a small fixed-size widget or, through the static paint, into any
 * rectangle a caller gives; setBand stores the band and schedules a repaint.
 */
#include "training/progress/bandswatch.h"

#include <QPainter>

BandSwatch::BandSwatch(ProgressWindow::Band band, QWidget *parent)
    : QWidget(parent)
    , m_band(band)
{
    setFixedSize(24, 16);
}

void BandSwatch::setBand(ProgressWindow::Band band)
{
    m_band = band;
    update();
}

void BandSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_band);
}

void BandSwatch::paint(QPainter &painter, const QRectF &box, ProgressWindow::Band band)
{
    painter.save();
    // Half a pixel in from each edge, so the 1-pixel outline lies on whole pixels inside the box.
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = ProgressWindow::bandColour(band);
    painter.fillRect(box, fill);
    if (band == ProgressWindow::NoRightAnswer) {
        painter.setClipRect(box);
        painter.setPen(QPen(fill.darker(118), 1.5));
        painter.setRenderHint(QPainter::Antialiasing);
        // Starting one box height left of the box makes the first diagonal end at its top-left
        // corner, so no corner is left bare; lines fall every 7 pixels.
        for (qreal x = box.left() - box.height(); x < box.right(); x += 7)
            painter.drawLine(QPointF(x, box.bottom()), QPointF(x + box.height(), box.top()));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipping(false);
    }
    QPen outline(band == ProgressWindow::NotAsked ? QColor(0x90, 0x90, 0x90) : fill.darker(150), 1);
    if (band == ProgressWindow::NotAsked)
        outline.setStyle(Qt::DashLine);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inner);
    painter.restore();
}
