/*
 * Paints text on a grid of square cells whose side is the font's em, filled row by row with
 * m_perRow characters. Each setter stores its value and schedules a repaint. gridRect() aligns the
 * whole grid inside the border, and cellRect() places each character within it. paintEvent draws
 * the border, then the highlighter cells and the frame, then the glyphs on top. Every glyph shares
 * one baseline taken from the reference glyph's ink.
 */
#include "verticaltext.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// A full-width ideograph whose ink spans the em box: centring its ink in the cell places the
// baseline the same way for every character, so small kana keep their place in the cell.
const QString ReferenceGlyph = QStringLiteral("国");

} // namespace

VerticalText::VerticalText(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
}

void VerticalText::setText(const QString &text)
{
    // Equal text returns early, so setting the same verse again costs no repaint.
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void VerticalText::setCharactersPerRow(int count)
{
    // At least one, because rowCount() and cellRect() divide by m_perRow.
    m_perRow = std::max(1, count);
    update();
}

void VerticalText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void VerticalText::setBorder(bool border)
{
    m_border = border;
    update();
}

void VerticalText::setMarked(int count, const QColor &colour)
{
    count = std::max(0, count);
    if (count == m_markedCount && colour == m_markColour)
        return;
    m_markedCount = count;
    m_markColour = colour;
    update();
}

void VerticalText::setFramed(int index, const QColor &colour)
{
    // Any negative index becomes -1, the single "none" value that paintEvent skips.
    index = std::max(-1, index);
    if (index == m_framedIndex && colour == m_frameColour)
        return;
    m_framedIndex = index;
    m_frameColour = colour;
    update();
}

int VerticalText::cellSize() const
{
    const QFont f = font();
    // A pixel-sized font gives the em directly; a point-sized one is measured by the reference
    // glyph's advance.
    if (f.pixelSize() > 0)
        return f.pixelSize();
    return QFontMetrics(f).horizontalAdvance(ReferenceGlyph);
}

int VerticalText::rowCount() const
{
    // Rounds up: 7 characters at 5 a row give (7 + 4) / 5 = 2 rows; empty text gives 0.
    return (int(m_text.size()) + m_perRow - 1) / m_perRow;
}

QRect VerticalText::contentArea() const
{
    // The border takes one pixel on each side.
    return m_border ? rect().adjusted(1, 1, -1, -1) : rect();
}

QRect VerticalText::gridRect() const
{
    const int cell = cellSize();
    const QSize size(m_perRow * cell, rowCount() * cell);
    return QStyle::alignedRect(Qt::LeftToRight, m_alignment, size, contentArea());
}

QRect VerticalText::cellRect(int index) const
{
    const int cell = cellSize();
    const QPoint origin = gridRect().topLeft();
    return {origin.x() + (index % m_perRow) * cell, origin.y() + (index / m_perRow) * cell, cell, cell};
}

QSize VerticalText::sizeHint() const
{
    const int border = m_border ? 2 : 0;
    // An empty text still asks for one row of height; the border adds one pixel on each side.
    return {m_perRow * cellSize() + border, std::max(1, rowCount()) * cellSize() + border};
}

void VerticalText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_border) {
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (m_text.isEmpty())
        return;

    // Marks and glyphs are clipped to the inside, so they never paint over the border.
    painter.setClipRect(contentArea());
    // Painted before the text so the highlight lies behind it; capped at the text's length.
    for (int i = 0; i < std::min<qsizetype>(m_markedCount, m_text.size()); ++i)
        painter.fillRect(cellRect(i), m_markColour);
    if (m_framedIndex >= 0 && m_framedIndex < m_text.size()) {
        // On the cell's own edge, a pixel wide: the glyph inside stays clear of it.
        painter.setPen(QPen(m_frameColour, 1));
        painter.drawRect(cellRect(m_framedIndex).adjusted(0, 0, -1, -1));
    }
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const int cell = cellSize();
    const QRect ink = metrics.tightBoundingRect(ReferenceGlyph);
    // Centres the reference ink vertically: with a cell of 20, an ink height of 18 and an ink top
    // of -17, the baseline sits (20 - 18) / 2 + 17 = 18 pixels below the cell top.
    const int baseline = (cell - ink.height()) / 2 - ink.top();
    for (int i = 0; i < m_text.size(); ++i) {
        const QString character = m_text.mid(i, 1);
        const QRect cellArea = cellRect(i);
        // Each character is centred on its own advance, so narrow glyphs sit in the middle of the
        // cell.
        const int x = cellArea.left() + (cell - metrics.horizontalAdvance(character)) / 2;
        painter.drawText(QPoint(x, cellArea.top() + baseline), character);
    }
}

void VerticalText::changeEvent(QEvent *event)
{
    // A new font changes cellSize(), so the layout is told that sizeHint() has changed.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
