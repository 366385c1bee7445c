#pragma once

#include "match/fieldplace.h"
#include "match/fieldtimes.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

// Both sides of the field as the player sits (敵陣 above, 自陣 below), each slot coloured by the
// time from the deciding moment of the cards taken there, so that the slow places stand out;
// the average of each of the twelve regions beside it, and a legend of the scale. It shows
// what it is given: one match's takes or the averages of all.
class FieldTimeMap : public QWidget
{
    Q_OBJECT

public:
    explicit FieldTimeMap(QWidget *parent = nullptr);

    void setTimes(const FieldTimes &times);
    const FieldTimes &times() const { return m_times; }

    // The time the strongest colour stands for; slower ones share it. Without one, the scale
    // reaches the slowest place, rounded up to half a second, between one and three seconds.
    void setScaleEnd(std::optional<qint64> ms);
    qint64 scaleEndMs() const { return m_scaleEndMs; }

    // The fill of a place's card, and what the region labels say, as painted.
    QColor placeColour(const FieldPlace &place) const;
    bool isBlank(const FieldPlace &place) const;
    QString regionText(const FieldRegion &region) const;
    QString legendText() const;

    // Where things lie on the widget at its present size.
    QRect cardRect(const FieldPlace &place) const;
    QRect regionLabelRect(const FieldRegion &region) const;
    std::optional<FieldPlace> placeAt(QPoint point) const;
    // What the pointer resting over `point` shows; empty over no place.
    QString toolTipAt(QPoint point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // As tall as the field drawn across the width needs: no bands of nothing above and below.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Geometry
    {
        double scale = 0; // pixels a centimetre
        QPointF origin;   // the field's far left corner
        int margin = 0;   // the width of a column of region labels
        int headerHeight = 0;
        int legendTop = 0;
        int labelLines = 3;
    };
    Geometry layoutFor(QSize size) const;
    QRect mapped(const Geometry &geometry, const QRectF &rectCm) const;
    QRect regionRect(const Geometry &geometry, const FieldRegion &region) const;
    QSize sizeAtScale(double scale) const;
    QStringList regionLines(const FieldRegion &region, int lines) const;
    int labelWidth() const;
    int legendHeight() const;
    void paintLegend(QPainter &painter, const Geometry &geometry) const;

    FieldTimes m_times;
    std::optional<qint64> m_chosenScaleEnd;
    qint64 m_scaleEndMs = 1000;
    bool m_beyondScale = false;
    QFont m_labelFont;
    QFont m_timeFont;
    QFont m_figureFont;
    QFont m_sideFont;
};
