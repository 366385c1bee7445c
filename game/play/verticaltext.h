#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// Text read top to bottom, painted on a grid of em-sized cells: a row holds a fixed number
// of characters, each centred in its cell. Line spacing never enters, so a face whose line
// height exceeds its em (the IPA fonts) still fits five rows of a card or 21 rows of the
// upper-verse strip into the pixels the design gives them.
class VerticalText : public QWidget
{
    Q_OBJECT

public:
    explicit VerticalText(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    int charactersPerRow() const { return m_perRow; }
    void setCharactersPerRow(int count);

    // Where the grid sits inside the area within the border.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    bool hasBorder() const { return m_border; }
    void setBorder(bool border);

    // The cells of the first `count` characters painted in `colour` behind their text, like
    // a highlighter; 0 marks none.
    int markedCount() const { return m_markedCount; }
    void setMarked(int count, const QColor &colour = QColor());
    // The cell of the character at `index` (0..) outlined in `colour`, a mark of another
    // shape than the highlighter's; -1 frames none.
    int framedIndex() const { return m_framedIndex; }
    void setFramed(int index, const QColor &colour = QColor());

    // The side of a cell: the font's em in pixels.
    int cellSize() const;
    int rowCount() const;
    // Where the character at `index` of text() is painted, in widget coordinates.
    QRect cellRect(int index) const;
    // The cells of the whole text.
    QRect gridRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect contentArea() const;

    QString m_text;
    int m_perRow = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    bool m_border = false;
    int m_markedCount = 0;
    QColor m_markColour;
    int m_framedIndex = -1;
    QColor m_frameColour;
};
