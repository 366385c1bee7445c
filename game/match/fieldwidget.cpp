/*
 * Draws the field and its cards, and turns the mouse into card clicks and, during 暗記, drags of own
 * cards to free own slots. Two arrays kept in step map each poem to its place index and each place
 * index to its poem, with -1 for none; changes update both and mostly repaint only the pixels they
 * touched, through cardArea. relayout runs at construction and on each resize. It fixes the
 * pixels-per-centimetre scale, the origin, the cell size and the fonts that toWidget, toCm and
 * every paint step rely on. Card faces are built once per poem and cell size, as glyph runs and,
 * at whole-number device pixel ratios, as images.
 */
#include "match/fieldwidget.h"

#include "match/fieldlayout.h"
#include "match/matchlook.h"
#include "platform/fonts.h"
#include "poems/versetable.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor Mat(0xb4, 0xc0, 0xad);
const QColor SlotLine(0x9f, 0xac, 0x98);
const QColor Card(0xfb, 0xf6, 0xe8);
const QColor CardEdge(0x8f, 0x80, 0x62);
const QColor Shadow(0, 0, 0, 70);

// The board's card is 81 × 113 pixels with a 21-pixel cell: the same share of a card here.
constexpr double CellPerCardWidth = 0.26;
// The cell is the smaller of the two shares, because the face is three cells wide and five tall.
// For an 81 × 113 card, 81 × 0.26 = 21.06 and 113 × 0.185 = 20.9, so the cell is floored to 20.
constexpr double CellPerCardHeight = 0.185;
// Room around a card for its highlight, so a repaint of the card takes the highlight along.
constexpr int HighlightReach = 4;

// A full-width ideograph whose ink spans the em box: centring its ink in the cell places the
// baseline the same way for every character, as the board's cards do.
const QString ReferenceGlyph = QStringLiteral("国");

// Rounds each edge on its own, so two rectangles that meet in centimetres meet in pixels with no
// gap or overlap. QRect's corner form is inclusive, hence the -1: left 10.4 and right 30.6 become
// columns 10 to 30.
QRect snapped(const QRectF &rect)
{
    const QPoint topLeft(int(std::lround(rect.left())), int(std::lround(rect.top())));
    const QPoint bottomRight(int(std::lround(rect.right())) - 1, int(std::lround(rect.bottom())) - 1);
    return {topLeft, bottomRight};
}

} // namespace

FieldWidget::FieldWidget(const VerseTable &verses, QWidget *parent)
    : QWidget(parent)
    , m_verses(verses)
{
    setObjectName(QStringLiteral("fieldWidget"));
    m_placeOf.fill(-1);
    m_cardAt.fill(-1);
    // paintEvent fills every pixel of its area itself, with window colour, mat or card, so Qt need
    // not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Called here so the scale and fonts are valid before the first resize event.
    relayout();
}

void FieldWidget::setCards(const QList<FieldCard> &cards)
{
    m_placeOf.fill(-1);
    m_cardAt.fill(-1);
    for (const FieldCard &card : cards) {
        // The first card at a place wins; a later card claiming the same slot, or with an
        // out-of-range poem or an invalid place, is dropped.
        if (card.poem < 0 || card.poem >= 100 || !card.place.isValid() || m_cardAt.at(card.place.index()) >= 0)
            continue;
        m_placeOf[card.poem] = card.place.index();
        m_cardAt[card.place.index()] = card.poem;
    }
    m_kimariji.fill(QString());
    m_kimarijiText.fill(QStaticText());
    m_faceImages.upright.fill(QImage());
    m_faceImages.turned.fill(QImage());
    m_shortened.reset();
    // A new field starts with no 決まり字 shown and no drag, and every cached face is discarded.
    m_showsKimariji = false;
    m_drag = {};
    update();
}

void FieldWidget::moveCard(int poem, const FieldPlace &place)
{
    if (poem < 0 || poem >= 100 || !place.isValid())
        return;
    if (const std::optional<FieldPlace> from = placeOf(poem)) {
        update(cardArea(*from));
        m_cardAt[from->index()] = -1;
    }
    // A card already at the target loses its place and is no longer on the field.
    const int displaced = m_cardAt.at(place.index());
    if (displaced >= 0)
        m_placeOf[displaced] = -1;
    m_placeOf[poem] = place.index();
    m_cardAt[place.index()] = poem;
    forgetFace(poem);
    update(cardArea(place));
}

void FieldWidget::removeCard(int poem)
{
    const std::optional<FieldPlace> place = placeOf(poem);
    if (!place)
        return;
    m_cardAt[place->index()] = -1;
    m_placeOf[poem] = -1;
    forgetFace(poem);
    // Only where the card was: a take is the moment the player waits to see.
    update(cardArea(*place));
}

void FieldWidget::setPhase(FieldView::Phase phase)
{
    if (phase == m_phase)
        return;
    // Only entering or leaving AwaitingSend changes the choosable band on own cards, so only then
    // are they repainted.
    const bool choosingChanged =
        (phase == FieldView::Phase::AwaitingSend) != (m_phase == FieldView::Phase::AwaitingSend);
    m_phase = phase;
    // A drag can only live during 暗記; any other phase puts the lifted card back.
    if (m_phase != FieldView::Phase::Memorizing && m_drag.poem >= 0)
        endDrag();
    if (choosingChanged)
        updateOwnCards();
}

void FieldWidget::setKimariji(const QList<FieldView::CardKimariji> &cards)
{
    std::array<QString, 100> kimariji;
    std::bitset<100> shortened;
    for (const FieldView::CardKimariji &card : cards) {
        if (card.poem < 0 || card.poem >= 100)
            continue;
        kimariji[card.poem] = card.kimariji;
        shortened[card.poem] = card.shortened;
    }
    // An empty list turns the display off.
    const bool shows = !cards.isEmpty();
    // Turning the display on or off changes every card's area, because cardArea includes the text
    // below, so the whole widget repaints.
    if (shows != m_showsKimariji) {
        m_kimariji = kimariji;
        m_shortened = shortened;
        m_kimarijiText.fill(QStaticText());
        m_showsKimariji = shows;
        update();
        return;
    }
    // Only the few a reading changed: this comes as the next half verse's first character
    // does, and a whole field painted then would hold that character back.
    for (int poem = 0; poem < 100; ++poem) {
        if (kimariji.at(poem) == m_kimariji.at(poem) && shortened.test(poem) == m_shortened.test(poem))
            continue;
        m_kimariji[poem] = kimariji.at(poem);
        m_shortened[poem] = shortened.test(poem);
        // Cleared so that paintKimariji prepares it again with the new text and the right weight.
        m_kimarijiText[poem] = QStaticText();
        if (const std::optional<FieldPlace> place = placeOf(poem))
            update(kimarijiRect(*place));
    }
}

void FieldWidget::forgetFace(int poem)
{
    m_faceImages.upright[std::size_t(poem)] = QImage();
    m_faceImages.turned[std::size_t(poem)] = QImage();
}

std::optional<FieldPlace> FieldWidget::placeOf(int poem) const
{
    // Out-of-range poems and poems not on the field both give no place.
    if (poem < 0 || poem >= 100 || m_placeOf.at(poem) < 0)
        return std::nullopt;
    return FieldPlace::fromIndex(m_placeOf.at(poem));
}

int FieldWidget::cardCount() const
{
    return int(std::count_if(m_cardAt.begin(), m_cardAt.end(), [](int poem) { return poem >= 0; }));
}

int FieldWidget::poemAt(const QPointF &point) const
{
    const std::optional<FieldPlace> place = slotAt(point);
    if (!place)
        return -1;
    const int poem = m_cardAt.at(place->index());
    // The slot in centimetres may be larger than the card; the point must also fall on the card's
    // pixels, floored so that 10.7 counts as pixel 10.
    if (poem < 0 || !cardRect(*place).contains(QPoint(int(std::floor(point.x())), int(std::floor(point.y())))))
        return -1;
    return poem;
}

std::optional<FieldPlace> FieldWidget::slotAt(const QPointF &point) const
{
    return FieldLayout::placeAt(toCm(point));
}

QRect FieldWidget::cardRect(const FieldPlace &place) const
{
    return snapped(toWidget(FieldLayout::cardRect(place)));
}

QSize FieldWidget::sizeHint() const
{
    const QSizeF whole = FieldLayout::fieldSize() + QSizeF(2 * MarginCm, 2 * MarginCm);
    // The field plus MarginCm on every side, at PreferredScale pixels per centimetre, rounded up.
    return {int(std::ceil(whole.width() * PreferredScale)), int(std::ceil(whole.height() * PreferredScale))};
}

QSize FieldWidget::minimumSizeHint() const
{
    const QSizeF whole = FieldLayout::fieldSize() + QSizeF(2 * MarginCm, 2 * MarginCm);
    return {int(std::ceil(whole.width() * MinimumScale)), int(std::ceil(whole.height() * MinimumScale))};
}

void FieldWidget::relayout()
{
    const QSizeF field = FieldLayout::fieldSize();
    const QSizeF whole = field + QSizeF(2 * MarginCm, 2 * MarginCm);
    // The largest scale that keeps the whole mat inside the widget, but never below MinimumScale,
    // where the field overflows instead. For example, 1000 / 100 = 10 across and 600 / 80 = 7.5
    // down give 7.5.
    m_scale = std::max(MinimumScale, std::min(width() / whole.width(), height() / whole.height()));
    // Only the field, not its margin, is centred; rounding keeps the origin on a whole pixel.
    m_origin = QPointF(
        std::round((width() - field.width() * m_scale) / 2), std::round((height() - field.height() * m_scale) / 2));
    const double cardWidth = FieldLayout::CardWidthCm * m_scale;
    const double cardHeight = FieldLayout::CardHeightCm * m_scale;
    // At least one pixel, so faces and fonts never get size zero.
    m_cell = std::max(1, int(std::floor(std::min(cardWidth * CellPerCardWidth, cardHeight * CellPerCardHeight))));
    // As large as the gap between two rows holds, and never smaller than a kana stays legible.
    const int kimarijiPixels = std::clamp(int(std::lround(m_scale * 0.85)), 10, 20);
    m_kimarijiFont = designFont(FontName::PGothic, 9);
    // At a scale of 15, 12.75 rounds to 13 pixels; from about 23.5 pixels per centimetre on, the
    // size stays at 20.
    m_kimarijiFont.setPixelSize(kimarijiPixels);
    m_kimarijiBold = m_kimarijiFont;
    m_kimarijiBold.setBold(true);
    // Prepared texts hold the old font, so they must be laid out again.
    m_kimarijiText.fill(QStaticText());
    // The bold height serves every line, so plain and bold 決まり字 share one box.
    m_kimarijiHeight = QFontMetrics(m_kimarijiBold).height();
}

QRectF FieldWidget::toWidget(const QRectF &cm) const
{
    return {m_origin + cm.topLeft() * m_scale, cm.size() * m_scale};
}

QPointF FieldWidget::toCm(const QPointF &point) const
{
    return (point - m_origin) / m_scale;
}

QRect FieldWidget::kimarijiRect(const FieldPlace &place) const
{
    const QRectF slot = toWidget(FieldLayout::slotRect(place));
    const QRect card = cardRect(place);
    const int height = m_kimarijiHeight;
    const int gap = int(FieldLayout::RowGapCm * m_scale);
    // Centred on the gap: on the smallest field the kana's ink is as tall as the gap, and only
    // the empty top and bottom of the line reach over the cards on either side.
    const int top = card.bottom() + 1 + (gap - height) / 2;
    // A little short of the slot, so that two long ones side by side stay apart.
    return {int(std::floor(slot.left())) + 2, top, int(std::floor(slot.width())) - 4, height};
}

QRect FieldWidget::cardArea(const FieldPlace &place) const
{
    // Everything drawn for a place: the card, the reach of its highlight and, when shown, its 決まり字
    // below.
    const QRect card = cardRect(place).adjusted(-HighlightReach, -HighlightReach, HighlightReach, HighlightReach);
    return m_showsKimariji ? card.united(kimarijiRect(place)) : card;
}

QRect FieldWidget::dragRect() const
{
    if (m_drag.poem < 0 || !m_drag.moving)
        return {};
    const std::optional<FieldPlace> from = placeOf(m_drag.poem);
    if (!from)
        return {};
    QRect rect = cardRect(*from);
    // The card keeps the point where it was grabbed under the pointer.
    rect.moveTopLeft((m_drag.at - m_drag.grab).toPoint());
    return rect;
}

std::optional<FieldPlace> FieldWidget::dropPlace() const
{
    const QRect rect = dragRect();
    if (rect.isNull())
        return std::nullopt;
    // Judged by the centre of the dragged card; only a free slot in 自陣 accepts it.
    const std::optional<FieldPlace> place = slotAt(QRectF(rect).center());
    if (!place || place->side != FieldPlace::Side::Own || m_cardAt.at(place->index()) >= 0)
        return std::nullopt;
    return place;
}

void FieldWidget::updateOwnCards()
{
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        const FieldPlace place = FieldPlace::fromIndex(index);
        if (place.side == FieldPlace::Side::Own && m_cardAt.at(index) >= 0)
            update(cardArea(place));
    }
}

void FieldWidget::endDrag()
{
    // All three rectangles come from m_drag, so they are taken before it is cleared.
    const QRect shadowReach = dragRect().adjusted(-HighlightReach, -HighlightReach, HighlightReach, HighlightReach);
    if (!shadowReach.isNull())
        update(shadowReach);
    if (const std::optional<FieldPlace> target = dropPlace())
        update(cardArea(*target));
    if (const std::optional<FieldPlace> from = placeOf(m_drag.poem))
        update(cardArea(*from));
    m_drag = {};
}

void FieldWidget::resizeEvent(QResizeEvent *event)
{
    relayout();
    QWidget::resizeEvent(event);
}

void FieldWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int poem = poemAt(event->position());
    if (poem < 0)
        return;
    const std::optional<FieldPlace> place = placeOf(poem);
    // A drag is only prepared here; it starts moving once the pointer passes the drag distance.
    if (m_phase == FieldView::Phase::Memorizing && place && place->side == FieldPlace::Side::Own) {
        m_drag = {};
        m_drag.poem = poem;
        // The offset from the card's corner to the press point, which dragRect keeps constant.
        m_drag.grab = event->position() - QPointF(cardRect(*place).topLeft());
        m_drag.pressAt = event->position();
        m_drag.at = event->position();
    }
    // A press on any card reports it, whether or not a drag was prepared.
    emit cardClicked(poem);
}

void FieldWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag.poem < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    if (!m_drag.moving) {
        // Manhattan distance from the press point against the platform's drag threshold; smaller
        // jitters leave the card a plain click.
        if ((event->position() - m_drag.pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_drag.moving = true;
        // The slot left behind is repainted to show it empty.
        if (const std::optional<FieldPlace> from = placeOf(m_drag.poem))
            update(cardArea(*from));
    }
    const auto reach = [this] {
        QRect area = dragRect().adjusted(-HighlightReach, -HighlightReach, HighlightReach, HighlightReach);
        if (const std::optional<FieldPlace> target = dropPlace())
            area = area.united(cardArea(*target));
        return area;
    };
    // Both the old and the new reach are repainted, so the card's trail and the previous target
    // outline are erased.
    const QRect before = reach();
    m_drag.at = event->position();
    update(before);
    update(reach());
}

void FieldWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag.poem < 0)
        return;
    if (!m_drag.moving) {
        // A press released without moving was only a click, already reported.
        m_drag = {};
        return;
    }
    m_drag.at = event->position();
    const int poem = m_drag.poem;
    // Taken before endDrag, which clears the drag that dropPlace reads.
    const std::optional<FieldPlace> target = dropPlace();
    // Back to its own slot first: the match moves it on only if it agrees.
    endDrag();
    if (target)
        emit moveRequested(poem, *target);
}

void FieldWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    paintMat(painter, area);

    const bool choosing = m_phase == FieldView::Phase::AwaitingSend;
    // The dragged card is skipped in its slot and drawn last, on top of everything.
    const int lifted = m_drag.moving ? m_drag.poem : -1;
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        const int poem = m_cardAt.at(index);
        if (poem < 0 || poem == lifted)
            continue;
        const FieldPlace place = FieldPlace::fromIndex(index);
        const QRect rect = cardRect(place);
        // Cards whose highlight reach misses the repaint area are not drawn.
        if (!rect.adjusted(-HighlightReach, -HighlightReach, HighlightReach, HighlightReach).intersects(area))
            continue;
        paintCard(painter, poem, rect, FieldLayout::isTurned(place.side), false);
        if (choosing && place.side == FieldPlace::Side::Own) {
            // Inside the card's edge, in its margin: the 決まり字 in the gaps stay clear.
            const int band = 3;
            painter.fillRect(rect.left(), rect.top(), rect.width(), band, MatchLook::Choosable);
            painter.fillRect(rect.left(), rect.bottom() - band + 1, rect.width(), band, MatchLook::Choosable);
            painter.fillRect(rect.left(), rect.top() + band, band, rect.height() - 2 * band, MatchLook::Choosable);
            painter.fillRect(rect.right() - band + 1, rect.top() + band, band, rect.height() - 2 * band, MatchLook::Choosable);
        }
    }

    // Drawn after every card, so text that reaches over a neighbouring card stays visible.
    if (m_showsKimariji) {
        for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
            const int poem = m_cardAt.at(index);
            if (poem < 0 || poem == lifted || m_kimariji.at(poem).isEmpty())
                continue;
            const QRect rect = kimarijiRect(FieldPlace::fromIndex(index));
            if (rect.intersects(area))
                paintKimariji(painter, poem, rect);
        }
    }

    if (lifted >= 0) {
        if (const std::optional<FieldPlace> target = dropPlace()) {
            painter.setPen(QPen(MatchLook::Choosable, 2));
            painter.setBrush(Qt::NoBrush);
            // The outline sits one pixel outside the target slot's card rectangle.
            painter.drawRect(QRectF(cardRect(*target)).adjusted(-1, -1, 1, 1));
        }
        // Upright, with its shadow, wherever the pointer holds it.
        paintCard(painter, lifted, dragRect(), false, true);
    }
}

void FieldWidget::paintMat(QPainter &painter, const QRect &area) const
{
    const QSizeF field = FieldLayout::fieldSize();
    const QRect mat =
        snapped(toWidget(QRectF(-MarginCm, -MarginCm, field.width() + 2 * MarginCm, field.height() + 2 * MarginCm)));
    // Each pixel once: at twice the scale a whole field is millions of them.
    for (const QRect &outside : QRegion(area).subtracted(mat))
        painter.fillRect(outside, palette().color(QPalette::Window));
    // Not under the cards either, which cover every pixel of their own rectangles.
    const int lifted = m_drag.moving ? m_drag.poem : -1;
    // Only the bare mat is filled: the mat inside the area, minus every card still lying in its
    // slot.
    QRegion bare(mat.intersected(area));
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        const int poem = m_cardAt.at(index);
        if (poem >= 0 && poem != lifted)
            bare -= cardRect(FieldPlace::fromIndex(index));
    }
    for (const QRect &rect : bare)
        painter.fillRect(rect, Mat);

    // Faint outlines where cards may lie, so a free slot shows as a place to drop a card.
    painter.setPen(QPen(SlotLine, 1));
    painter.setBrush(Qt::NoBrush);
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        // Slots with a card are skipped, except the slot of the lifted card, which shows as free.
        if (m_cardAt.at(index) >= 0 && m_cardAt.at(index) != lifted)
            continue;
        const QRect slot = cardRect(FieldPlace::fromIndex(index));
        if (slot.adjusted(-1, -1, 1, 1).intersects(area))
            painter.drawRect(slot.adjusted(0, 0, -1, -1));
    }
}

void FieldWidget::paintCard(QPainter &painter, int poem, const QRect &rect, bool turned, bool lifted) const
{
    if (lifted)
        painter.fillRect(rect.translated(3, 4), Shadow);
    if (const QImage *face = cachedFace(poem, rect.size(), turned, painter.device()->devicePixelRatio())) {
        painter.drawImage(rect.topLeft(), *face);
        return;
    }
    painter.save();
    painter.translate(rect.topLeft());
    drawFace(painter, poem, rect.size(), turned);
    painter.restore();
}

void FieldWidget::drawFace(QPainter &painter, int poem, const QSize &size, bool turned) const
{
    const int w = size.width();
    const int h = size.height();
    if (turned) {
        // About the card's centre, which keeps every edge on a pixel boundary.
        painter.translate(w / 2.0, h / 2.0);
        painter.rotate(180);
        painter.translate(-w / 2.0, -h / 2.0);
    }
    // The edge as four filled strips rather than a pen, so it lands on the same pixels turned.
    painter.fillRect(0, 0, w, 1, CardEdge);
    painter.fillRect(0, h - 1, w, 1, CardEdge);
    painter.fillRect(0, 1, 1, h - 2, CardEdge);
    painter.fillRect(w - 1, 1, 1, h - 2, CardEdge);
    painter.fillRect(1, 1, w - 2, h - 2, Card);

    const int cell = m_cell;
    // The five-by-three grid is centred with integer division: 81 × 113 with a cell of 20 puts it
    // at (10, 6).
    const QPointF grid((w - 3 * cell) / 2, (h - 5 * cell) / 2);
    const QGlyphRun &run = faceRun(poem, cell);
    painter.setPen(MatchLook::Text);
    if (run.isEmpty()) {
        // No raw font for the face: the slow way, a character a cell.
        const QString kana = m_verses.at(VerseTable::ShimoKana, poem);
        QFont font = designFont(FontName::Mincho, 9);
        font.setPixelSize(cell);
        painter.setFont(font);
        for (int i = 0; i < kana.size() && i < VerseTable::ShimoLength; ++i) {
            // Columns run right to left: characters 0–4 go in column 2, 5–9 in column 1 and 10–14
            // in column 0.
            const QRectF cellRect(grid.x() + (2 - i / 5) * cell, grid.y() + (i % 5) * cell, cell, cell);
            painter.drawText(cellRect, Qt::AlignCenter, kana.mid(i, 1));
        }
    } else {
        painter.drawGlyphRun(grid, run);
    }
}

const QImage *FieldWidget::cachedFace(int poem, const QSize &size, bool turned, qreal ratio) const
{
    // Whole device pixels a pixel only: at 1.5× a card's edges fall between device pixels, where
    // the painter snaps a fill one way and an image drawn there another.
    if (ratio < 1 || ratio != std::floor(ratio))
        return nullptr;
    // A new cell size makes every cached image stale at once.
    if (m_faceImages.cell != m_cell) {
        m_faceImages.upright.fill(QImage());
        m_faceImages.turned.fill(QImage());
        m_faceImages.cell = m_cell;
    }
    QImage &image = (turned ? m_faceImages.turned : m_faceImages.upright)[std::size_t(poem)];
    // Sized in device pixels: a 81 × 113 card at 2× is a 162 × 226 image.
    const QSize pixels = size * int(ratio);
    if (image.size() != pixels || image.devicePixelRatio() != ratio) {
        // An opaque format is enough, since drawFace fills every pixel: the edge strips and the
        // interior cover the whole card.
        image = QImage(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        QPainter face(&image);
        drawFace(face, poem, size, turned);
    }
    return &image;
}

void FieldWidget::paintKimariji(QPainter &painter, int poem, const QRect &rect) const
{
    const bool shortened = m_shortened.test(std::size_t(poem));
    QStaticText &text = m_kimarijiText[std::size_t(poem)];
    if (text.text().isEmpty()) {
        // Laid out once a reading: the field paints them all again on every scroll.
        text.setText(m_kimariji.at(poem));
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), shortened ? m_kimarijiBold : m_kimarijiFont);
    }
    const QSizeF size = text.size();
    painter.save();
    painter.setFont(shortened ? m_kimarijiBold : m_kimarijiFont);
    painter.setPen(shortened ? MatchLook::Mark : MatchLook::Text);
    // Centred vertically in the box that kimarijiRect gives.
    const double top = rect.top() + (rect.height() - size.height()) / 2;
    if (size.width() > rect.width()) {
        // A 六字決まり may be wider than its slot on a small field: narrowed, not cut.
        painter.translate(rect.left(), top);
        // Only the width is scaled: 60 pixels of text in a 48-pixel box draw at 0.8 across and
        // full height.
        painter.scale(rect.width() / size.width(), 1.0);
        painter.drawStaticText(QPointF(0, 0), text);
    } else {
        // Rounded so the text starts on a whole pixel.
        painter.drawStaticText(QPointF(rect.left() + std::round((rect.width() - size.width()) / 2), top), text);
    }
    painter.restore();
}

const QGlyphRun &FieldWidget::faceRun(int poem, int cell) const
{
    // The raw font and every run depend on the cell's pixel size, so a new size drops them all.
    if (m_faces.cell != cell) {
        QFont font = designFont(FontName::Mincho, 9);
        font.setPixelSize(cell);
        m_faces.font = QRawFont::fromFont(font, QFontDatabase::Japanese);
        m_faces.runs.fill(QGlyphRun());
        m_faces.built.reset();
        m_faces.cell = cell;
    }
    QGlyphRun &run = m_faces.runs[std::size_t(poem)];
    // A run is built at most once per cell size; one that failed stays empty, and an empty run
    // makes drawFace take the slow way.
    if (m_faces.built.test(std::size_t(poem)) || !m_faces.font.isValid())
        return run;
    m_faces.built.set(std::size_t(poem));

    const QRawFont &font = m_faces.font;
    const QList<quint32> reference = font.glyphIndexesForString(ReferenceGlyph);
    const QRectF ink = reference.isEmpty() ? QRectF(0, -cell, cell, cell) : font.boundingRect(reference.first());
    // The reference glyph's ink is centred in the cell: with cell 20, ink top -17 and height 18,
    // the baseline is round(1 + 17) = 18. With no such glyph, the ink is taken as filling the cell
    // and the baseline lands at its bottom.
    const double baseline = std::round((cell - ink.height()) / 2 - ink.top());

    const QString kana = m_verses.at(VerseTable::ShimoKana, poem).left(VerseTable::ShimoLength);
    const QList<quint32> glyphs = font.glyphIndexesForString(kana);
    if (glyphs.size() != kana.size())
        return run; // a character outside the basic plane: leave it to the slow way
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    for (int i = 0; i < glyphs.size(); ++i) {
        // Down the right column first, then the middle, then the left, as the card is read.
        const int column = 2 - i / 5;
        const int row = i % 5;
        // Each glyph is centred in its column by its advance: 18 in a 20-pixel cell starts 1 pixel
        // in.
        const double x = column * cell + std::round((cell - advances.at(i).x()) / 2);
        positions << QPointF(x, row * cell + baseline);
    }
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return run;
}
