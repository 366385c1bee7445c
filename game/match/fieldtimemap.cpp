/*
 * Draws a map of the 90 card places coloured by average time, with a column of region labels on
 * each side, the side names above and below, and a colour legend beneath. setTimes and setScaleEnd
 * store the data and the end of the colour scale, and every other method reads them. layoutFor
 * works out pixel geometry afresh from the current size on each call. Painting, the public
 * rectangle queries, hit testing and tooltips all go through it, so what is clicked or hovered
 * matches what was drawn. The widget asks for a height for its width so that the field keeps its
 * proportions.
 */
#include "match/fieldtimemap.h"

#include "match/fieldlayout.h"
#include "match/matchlook.h"
#include "platform/fonts.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {


// Pixels a centimetre: what the map asks for, and the least at which a card still shows.
constexpr double PreferredScale = 7.2;
// minimumSizeHint uses this scale, and heightForWidth never goes below it.
constexpr double LeastScale = 4.5;
// Beyond it a wide window leaves the map as it is: a bigger field shows nothing more.
constexpr double GreatestScale = 10;
constexpr int LabelGap = 6;  // between a column of labels and the field
constexpr int SideGap = 3;   // between 敵陣's and 自陣's names and the field
// Width in pixels of the legend's gradient bar.
constexpr int LegendBar = 150;
constexpr int LegendGap = 5;

// Indexed by int(FieldPlace::Row): 上段, 中段, 下段.
const QStringList RowNames = {QStringLiteral("上段"), QStringLiteral("中段"), QStringLiteral("下段")};

int fieldPadding(double scale)
{
    // The ground around the field is 0.8 cm each way, so at 7.2 px/cm it is lround(5.76) = 6 px.
    return int(std::lround(0.8 * scale));
}

QString countText(int count)
{
    return QStringLiteral("%1枚").arg(count);
}

} // namespace

// The fonts are fixed here, so labelWidth and the other measurements depend only on the text they
// measure.
FieldTimeMap::FieldTimeMap(QWidget *parent)
    : QWidget(parent)
    , m_labelFont(designFont(FontName::PGothic, 8))
    , m_timeFont(designFont(FontName::PGothic, 8.25, true))
    , m_figureFont(designFont(FontName::PGothic, 7.5))
    , m_sideFont(designFont(FontName::PGothic, 9, true))
{
    setObjectName(QStringLiteral("fieldTimeMap"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With height-for-width set, a layout calls heightForWidth and keeps the field's aspect ratio
    // as the window widens.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The widget leaves pixels outside the ground and labels unpainted, so Qt must still erase the
    // background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Starts with empty times and, through setScaleEnd, gives m_scaleEndMs a value before the
    // first paint.
    setTimes({});
}

void FieldTimeMap::setTimes(const FieldTimes &times)
{
    m_times = times;
    // The automatic scale end depends on the slowest time, so new times re-derive it while keeping
    // any end the user chose.
    setScaleEnd(m_chosenScaleEnd);
}

void FieldTimeMap::setScaleEnd(std::optional<qint64> ms)
{
    // A missing, zero or negative choice falls back to the automatic end.
    m_chosenScaleEnd = ms && *ms > 0 ? ms : std::nullopt;
    qint64 slowest = 0;
    for (const FieldTimes::Average &place : m_times.places) {
        // Places with no cards taken have no meaningful time and must not stretch the scale.
        if (place.count > 0)
            slowest = std::max(slowest, place.ms);
    }
    if (m_chosenScaleEnd) {
        m_scaleEndMs = *m_chosenScaleEnd;
    } else {
        // A whole match is mostly under a second or two from the deciding moment; one card
        // left lying for ten must not wash every other one out.
        const qint64 rounded = (slowest + 499) / 500 * 500;
        m_scaleEndMs = std::clamp<qint64>(rounded, 1000, 3000);
    }
    // This is also true when a chosen end is below the slowest time, and the legend then adds 以上
    // to its upper figure.
    m_beyondScale = slowest > m_scaleEndMs;
    update();
}

bool FieldTimeMap::isBlank(const FieldPlace &place) const
{
    // m_times.places is indexed by FieldPlace::index(), so it must hold an entry for each of the
    // PlaceCount places.
    return m_times.places.at(place.index()).count <= 0;
}

QColor FieldTimeMap::placeColour(const FieldPlace &place) const
{
    if (isBlank(place))
        return MatchLook::EmptySlot;
    return MatchLook::timeColour(m_times.places.at(place.index()).ms, m_scaleEndMs);
}

int FieldTimeMap::labelWidth() const
{
    const QFontMetrics label(m_labelFont);
    const QFontMetrics time(m_timeFont);
    // This is the widest of a row name, a four-digit count and a negative ten-second time in the
    // time font, plus 2 px. The columns therefore keep one width whatever the data.
    return std::max({label.horizontalAdvance(RowNames.at(0)), label.horizontalAdvance(countText(9999)),
                     time.horizontalAdvance(QString(QChar(0x2212)) + QStringLiteral("10.00秒"))})
        + 2;
}

int FieldTimeMap::legendHeight() const
{
    return QFontMetrics(m_labelFont).height() + 12;
}

QSize FieldTimeMap::sizeAtScale(double scale) const
{
    // Across, the width is the field plus padding, a label column and a gap on each side. Down, it
    // is the field plus padding and a header on each side, plus the legend.
    const QSizeF field = FieldLayout::fieldSize() * scale;
    const int padding = fieldPadding(scale);
    const int header = QFontMetrics(m_sideFont).height() + SideGap;
    return {int(std::ceil(field.width())) + 2 * (padding + labelWidth() + LabelGap),
            int(std::ceil(field.height())) + 2 * (padding + header) + legendHeight()};
}

QSize FieldTimeMap::sizeHint() const
{
    return sizeAtScale(PreferredScale);
}

QSize FieldTimeMap::minimumSizeHint() const
{
    return sizeAtScale(LeastScale);
}

int FieldTimeMap::heightForWidth(int width) const
{
    // The 1.6 cm adds fieldPadding's 0.8 cm each way, since padding scales with the field. The
    // scale is solved from the width alone and clamped before the height is read back.
    const double fieldWidth = FieldLayout::fieldSize().width() + 1.6;
    const double scale = (width - 2.0 * (labelWidth() + LabelGap)) / fieldWidth;
    return sizeAtScale(std::clamp(scale, LeastScale, GreatestScale)).height();
}

FieldTimeMap::Geometry FieldTimeMap::layoutFor(QSize size) const
{
    Geometry geometry;
    const QSizeF field = FieldLayout::fieldSize();
    // Each label column is labelWidth wide and is used as the horizontal margin on both sides.
    geometry.margin = labelWidth();
    geometry.headerHeight = QFontMetrics(m_sideFont).height() + SideGap;
    const int legend = legendHeight();
    // The padding grows with the scale it depends on; a centimetre of it each way is room enough.
    const double across = (size.width() - 2.0 * (geometry.margin + LabelGap)) / (field.width() + 1.6);
    const double down = (size.height() - 2.0 * geometry.headerHeight - legend) / (field.height() + 1.6);
    geometry.scale = std::max(1.0, std::min({across, down, GreatestScale}));
    const int padding = fieldPadding(geometry.scale);
    const double blockHeight = field.height() * geometry.scale + 2 * (padding + geometry.headerHeight) + legend;
    // Centres the whole block vertically, but only the field horizontally, because the label
    // columns are symmetric about it.
    const double top = std::max(0.0, std::floor((size.height() - blockHeight) / 2));
    geometry.origin = QPointF(std::round((size.width() - field.width() * geometry.scale) / 2),
                              std::round(top + geometry.headerHeight + padding));
    // The legend starts below the bottom padding and the space kept for 自陣's name.
    geometry.legendTop = int(std::round(geometry.origin.y() + field.height() * geometry.scale + padding
                                        + geometry.headerHeight));

    const double rowHeight = FieldLayout::CardHeightCm * geometry.scale;
    const int line = QFontMetrics(m_labelFont).height();
    // Sets how many label lines fit in a row's height. For example, at 7.2 px/cm a row is 52.56
    // px, so with a 14 px line three lines fit, since 3 * 14 = 42.
    geometry.labelLines = rowHeight >= 3 * line ? 3 : rowHeight >= 2 * line ? 2 : 1;
    return geometry;
}

QRect FieldTimeMap::mapped(const Geometry &geometry, const QRectF &rectCm) const
{
    // Whole pixels, so that edges fall on pixel boundaries at any scale factor.
    const int left = int(std::lround(geometry.origin.x() + rectCm.left() * geometry.scale));
    const int right = int(std::lround(geometry.origin.x() + rectCm.right() * geometry.scale));
    const int top = int(std::lround(geometry.origin.y() + rectCm.top() * geometry.scale));
    const int bottom = int(std::lround(geometry.origin.y() + rectCm.bottom() * geometry.scale));
    return {left, top, right - left, bottom - top};
}

QRect FieldTimeMap::regionRect(const Geometry &geometry, const FieldRegion &region) const
{
    // A row's pixel span runs from its first slot to its last slot.
    const QRect row = mapped(geometry, FieldLayout::slotRect({region.side, region.row, 0}))
                          .united(mapped(geometry, FieldLayout::slotRect({region.side, region.row,
                                                                          FieldPlace::SlotCount - 1})));
    const int padding = fieldPadding(geometry.scale);
    // Pixels lost to rounding the field's edges must not push a column off the widget.
    const int left = region.half == FieldPlace::Half::Left
        ? std::max(0, row.left() - padding - LabelGap - geometry.margin)
        : std::min(width() - geometry.margin, row.right() + 1 + padding + LabelGap);
    return {left, row.top(), geometry.margin, row.height()};
}

QRect FieldTimeMap::cardRect(const FieldPlace &place) const
{
    // Both queries use the layout for the current size, so their answers match what paintEvent
    // draws.
    return mapped(layoutFor(size()), FieldLayout::cardRect(place));
}

QRect FieldTimeMap::regionLabelRect(const FieldRegion &region) const
{
    return regionRect(layoutFor(size()), region);
}

std::optional<FieldPlace> FieldTimeMap::placeAt(QPoint point) const
{
    const Geometry geometry = layoutFor(size());
    // Undoes mapped's transform. FieldLayout::placeAt returns none for points outside the field or
    // in the gaps between rows.
    const QPointF cm = (QPointF(point) - geometry.origin) / geometry.scale;
    return FieldLayout::placeAt(cm);
}

QStringList FieldTimeMap::regionLines(const FieldRegion &region, int lines) const
{
    const FieldTimes::Average &average = m_times.regions.at(region.index());
    QStringList text;
    if (lines >= 3)
        text << RowNames.at(int(region.row));
    text << MatchLook::secondsText(average.averageMs());
    // An empty count line still takes its place, so the time keeps the same position whether or
    // not cards were taken.
    if (lines >= 2)
        text << (average.count > 0 ? countText(average.count) : QString());
    return text;
}

QString FieldTimeMap::regionText(const FieldRegion &region) const
{
    return regionLines(region, layoutFor(size()).labelLines).join(u'\n');
}

QString FieldTimeMap::legendText() const
{
    // Uses the same words as paintLegend draws.
    return QStringLiteral("速い %1 … %2%3 遅い")
        .arg(MatchLook::secondsText(0), MatchLook::secondsText(m_scaleEndMs),
             m_beyondScale ? QStringLiteral("以上") : QString());
}

QString FieldTimeMap::toolTipAt(QPoint point) const
{
    const std::optional<FieldPlace> place = placeAt(point);
    if (!place)
        return {};
    const FieldTimes::Average &average = m_times.places.at(place->index());
    const QString &note = m_times.notes.at(place->index());
    QStringList lines{FieldRegion::of(*place).name()};
    // The average is shown for two or more cards, or for a single card with no note, in which case
    // the note stands instead.
    if (average.count > 1 || (average.count == 1 && note.isEmpty()))
        lines << QStringLiteral("札が決まってから 平均 %1（%2）")
                     .arg(MatchLook::secondsText(average.ms), countText(average.count));
    if (!note.isEmpty())
        lines << note;
    else if (average.count == 0)
        lines << QStringLiteral("取った札なし");
    return lines.join(u'\n');
}

bool FieldTimeMap::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        // With no text, any open tooltip is hidden. The event counts as handled in both branches,
        // so QWidget never shows a tooltip of its own.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Non-empty text means toolTipAt found a place, so *place is set. Passing the slot's
            // rectangle lets Qt hide the tip once the cursor leaves the slot.
            const std::optional<FieldPlace> place = placeAt(help->pos());
            QToolTip::showText(help->globalPos(), text, this, mapped(layoutFor(size()), FieldLayout::slotRect(*place)));
        }
        return true;
    }
    return QWidget::event(event);
}

void FieldTimeMap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry geometry = layoutFor(size());
    const int padding = fieldPadding(geometry.scale);
    const QRect field = mapped(geometry, QRectF(QPointF(0, 0), FieldLayout::fieldSize()));
    const QRect ground = field.adjusted(-padding, -padding, padding, padding);

    painter.fillRect(ground, MatchLook::Field);
    painter.setPen(QPen(MatchLook::EmptyOutline, 1));
    // The half-pixel insets put 1 px lines on pixel centres, inside the filled rectangle.
    painter.drawRect(QRectF(ground).adjusted(0.5, 0.5, -0.5, -0.5));

    // Between the two 上段.
    const QRect opponentUpper = mapped(geometry, FieldLayout::slotRect({FieldPlace::Side::Opponent,
                                                                        FieldPlace::Row::Upper, 0}));
    const QRect ownUpper = mapped(geometry, FieldLayout::slotRect({FieldPlace::Side::Own, FieldPlace::Row::Upper, 0}));
    // Halfway between the two 上段, using bottom() + 1 as the true lower edge, with + 0.5 to keep
    // the dashed line sharp.
    const double middle = std::floor((opponentUpper.bottom() + 1 + ownUpper.top()) / 2.0) + 0.5;
    painter.setPen(QPen(MatchLook::MiddleLine, 1, Qt::DashLine));
    painter.drawLine(QPointF(ground.left(), middle), QPointF(ground.right() + 1, middle));

    painter.setFont(m_figureFont);
    const QFontMetrics figureMetrics(m_figureFont);
    // Walks every place by index, and fromIndex turns each index back into a place.
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        const FieldPlace place = FieldPlace::fromIndex(index);
        const QRect card = mapped(geometry, FieldLayout::cardRect(place));
        const QColor fill = placeColour(place);
        painter.fillRect(card, fill);
        const bool blank = isBlank(place);
        painter.setPen(QPen(blank ? MatchLook::EmptyOutline : fill.darker(140), 1));
        painter.drawRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5));
        if (blank)
            continue;
        const QString figure = secondsFigure(m_times.places.at(index).ms);
        // The figure is drawn only when it fits with 2 px to spare on each side; otherwise the
        // colour alone shows the time.
        if (figureMetrics.horizontalAdvance(figure) + 4 <= card.width() && figureMetrics.height() <= card.height()) {
            painter.setPen(MatchLook::textOn(fill));
            painter.drawText(card, Qt::AlignCenter, figure);
        }
    }

    painter.setFont(m_sideFont);
    painter.setPen(MatchLook::Text);
    const int sideHeight = QFontMetrics(m_sideFont).height();
    // The side names sit SideGap from the ground, in the header space that layoutFor reserves
    // above and below.
    painter.drawText(QRect(ground.left(), ground.top() - SideGap - sideHeight, ground.width(), sideHeight),
                     Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("敵陣"));
    painter.drawText(QRect(ground.left(), ground.bottom() + 1 + SideGap, ground.width(), sideHeight),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("自陣"));

    // Uses the taller of the two fonts, so mixed time and label lines never overlap.
    const int line = std::max(QFontMetrics(m_labelFont).height(), QFontMetrics(m_timeFont).height());
    for (int index = 0; index < FieldRegion::Count; ++index) {
        const FieldRegion region = FieldRegion::fromIndex(index);
        const QRect box = regionRect(geometry, region);
        const QStringList lines = regionLines(region, geometry.labelLines);
        // Labels align toward the field on both sides.
        const Qt::Alignment across = region.half == FieldPlace::Half::Left ? Qt::AlignRight : Qt::AlignLeft;
        int y = box.top() + (box.height() - line * int(lines.size())) / 2;
        for (int i = 0; i < lines.size(); ++i, y += line) {
            // Finds the time line: the only line, the second of three after the row name, or the
            // first of two, matching regionLines.
            const bool time = lines.size() == 1 || (lines.size() == 3 ? i == 1 : i == 0);
            painter.setFont(time ? m_timeFont : m_labelFont);
            painter.setPen(time ? MatchLook::Text : MatchLook::FadedText);
            painter.drawText(QRect(box.left(), y, box.width(), line), across | Qt::AlignVCenter, lines.at(i));
        }
    }

    paintLegend(painter, geometry);
}

void FieldTimeMap::paintLegend(QPainter &painter, const Geometry &geometry) const
{
    const QFontMetrics metrics(m_labelFont);
    const QString fast = QStringLiteral("速い");
    const QString slow = QStringLiteral("遅い");
    const QString low = MatchLook::secondsText(0);
    const QString high = MatchLook::secondsText(m_scaleEndMs) + (m_beyondScale ? QStringLiteral("以上") : QString());
    const QString none = QStringLiteral("取った札なし");
    const int swatchWidth = 11;
    const int gap = LegendGap;
    // Must follow the order of the drawing below. Each text adds a gap after itself, and slow's
    // gap plus the 4 extra gaps gives the 5 * gap before the swatch.
    const int width = metrics.horizontalAdvance(fast) + gap + metrics.horizontalAdvance(low) + gap + LegendBar + gap
        + metrics.horizontalAdvance(high) + gap + metrics.horizontalAdvance(slow) + 5 * gap + swatchWidth + gap
        + metrics.horizontalAdvance(none);
    const int height = metrics.height();
    const int top = geometry.legendTop + (legendHeight() - height) / 2;
    int x = (this->width() - width) / 2;

    painter.setFont(m_labelFont);
    const auto text = [&](const QString &words, const QColor &colour) {
        painter.setPen(colour);
        const int advance = metrics.horizontalAdvance(words);
        painter.drawText(QRect(x, top, advance, height), Qt::AlignCenter, words);
        x += advance + gap;
    };
    text(fast, MatchLook::Text);
    text(low, MatchLook::FadedText);

    // The bar is inset 2 px top and bottom from the text line.
    const QRect bar(x, top + 2, LegendBar, height - 4);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    int count = 0;
    // scaleStops reports its length through count, and each stop places a colour along the bar.
    const MatchLook::ScaleStop *stops = MatchLook::scaleStops(&count);
    for (int i = 0; i < count; ++i)
        gradient.setColorAt(stops[i].at, stops[i].colour);
    painter.fillRect(bar, gradient);
    painter.setPen(QPen(MatchLook::EmptyOutline, 1));
    painter.drawRect(QRectF(bar).adjusted(0.5, 0.5, -0.5, -0.5));
    x += LegendBar + gap;

    text(high, MatchLook::FadedText);
    text(slow, MatchLook::Text);
    // The extra space keeps the empty-slot key apart from the time scale.
    x += 4 * gap;
    const QRect swatch(x, top + 1, swatchWidth, height - 2);
    painter.fillRect(swatch, MatchLook::EmptySlot);
    painter.setPen(QPen(MatchLook::EmptyOutline, 1));
    painter.drawRect(QRectF(swatch).adjusted(0.5, 0.5, -0.5, -0.5));
    x += swatchWidth + gap;
    text(none, MatchLook::FadedText);
}
