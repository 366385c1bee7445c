#pragma once

#include "match/fieldplace.h"
#include "match/fieldview.h"

#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <bitset>
#include <optional>

class VerseTable;

// The 50-card field as the player sees it from their seat: FieldLayout's centimetres scaled to the
// widget, 敵陣's cards turned to face the opponent. It keeps only what it shows; every rule stays
// with Match, which the window tells of each click and drop.
class FieldWidget : public QWidget
{
    Q_OBJECT

public:
    // Pixels a centimetre. Below the minimum a card's kana shrink past reading (a card is then
    // about 42 pixels wide): the field keeps that size and its scroll area scrolls instead.
    static constexpr double MinimumScale = 8.0;
    static constexpr double PreferredScale = 12.5;
    // The mat around the field: room for the 決まり字 below 自陣's 下段.
    static constexpr double MarginCm = 1.4;

    explicit FieldWidget(const VerseTable &verses, QWidget *parent = nullptr);

    // Every card anew; the 決まり字 go until set again.
    void setCards(const QList<FieldCard> &cards);
    void moveCard(int poem, const FieldPlace &place);
    void removeCard(int poem);
    void setPhase(FieldView::Phase phase);
    FieldView::Phase phase() const { return m_phase; }
    // Shown below the cards from now on; an empty list hides them.
    void setKimariji(const QList<FieldView::CardKimariji> &cards);

    std::optional<FieldPlace> placeOf(int poem) const;
    int cardCount() const;
    // The card under a point of the widget, or -1 between cards.
    int poemAt(const QPointF &point) const;
    // The slot under a point of the widget, as a drop finds it.
    std::optional<FieldPlace> slotAt(const QPointF &point) const;
    // Where a card in `place` is painted, in widget coordinates.
    QRect cardRect(const FieldPlace &place) const;
    double scale() const { return m_scale; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A press on a card, whatever the phase: Match judges it.
    void cardClicked(int poem);
    // During 暗記, an own card dropped on a free own slot. The card stays where it was until
    // moveCard() says otherwise, so a drop the match refuses snaps back.
    void moveRequested(int poem, const FieldPlace &place);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The kana of one card face, laid out once for a cell size: 15 glyphs on a 3 × 5 grid,
    // positioned from the grid's top left corner.
    struct FaceCache
    {
        int cell = 0;
        QRawFont font;
        std::array<QGlyphRun, 100> runs;
        std::bitset<100> built;
    };
    struct FaceImages
    {
        int cell = 0;
        std::array<QImage, 100> upright;
        std::array<QImage, 100> turned;
    };
    struct Drag
    {
        int poem = -1;
        QPointF grab; // from the card's top left corner to the press
        QPointF pressAt;
        QPointF at; // the pointer now
        bool moving = false;
    };

    void relayout();
    QRectF toWidget(const QRectF &cm) const;
    QPointF toCm(const QPointF &point) const;
    // What a card repaints: its face, its highlight and its 決まり字 below it.
    QRect cardArea(const FieldPlace &place) const;
    QRect kimarijiRect(const FieldPlace &place) const;
    QRect dragRect() const;
    std::optional<FieldPlace> dropPlace() const;
    void updateOwnCards();
    void endDrag();

    void paintMat(QPainter &painter, const QRect &area) const;
    void paintCard(QPainter &painter, int poem, const QRect &rect, bool turned, bool lifted) const;
    // A card's face with its edge, the painter's origin at the card's top left corner.
    void drawFace(QPainter &painter, int poem, const QSize &size, bool turned) const;
    // The face drawn once at the device's pixels, as a whole field is painted again on every
    // scroll: null where the device's pixels do not divide the card's.
    const QImage *cachedFace(int poem, const QSize &size, bool turned, qreal ratio) const;
    // Only the cards on the field keep a face; a card that moves may turn.
    void forgetFace(int poem);
    void paintKimariji(QPainter &painter, int poem, const QRect &rect) const;
    const QGlyphRun &faceRun(int poem, int cell) const;

    const VerseTable &m_verses;
    std::array<int, 100> m_placeOf{};                   // FieldPlace::index(), or -1
    std::array<int, FieldPlace::PlaceCount> m_cardAt{}; // poem, or -1
    std::array<QString, 100> m_kimariji;
    std::bitset<100> m_shortened;
    bool m_showsKimariji = false;
    FieldView::Phase m_phase = FieldView::Phase::Ended;
    Drag m_drag;

    double m_scale = PreferredScale;
    QPointF m_origin; // the field's top left corner (FieldLayout's 0, 0) in the
                      // widget
    int m_cell = 0;   // a card's character cell
    QFont m_kimarijiFont;
    QFont m_kimarijiBold;
    int m_kimarijiHeight = 0;
    mutable std::array<QStaticText, 100> m_kimarijiText;
    mutable FaceCache m_faces;
    mutable FaceImages m_faceImages;
};
