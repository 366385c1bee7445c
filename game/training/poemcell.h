#pragma once

#include "training/look.h"

#include <QAbstractButton>
#include <QFont>
#include <QSize>
#include <QString>

class KimarijiTable;
class QBoxLayout;
class QColor;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QPainter;

// What the dialogs that pick the poems of a practice end with: a right-aligned count of what
// is chosen, wide enough for `longestText` so that the dialog keeps its size as it changes,
// and below it OK and キャンセル.
QLabel *addChoiceCount(QWidget *dialog, QBoxLayout *layout, const QFont &font, const QString &longestText,
                       const QString &name);
QDialogButtonBox *addOkCancel(QDialog *dialog, QBoxLayout *layout);

// Where a cell of a grid of the hundred poems draws its two lines: the number small at the
// top left, the 決まり字 large below. One layout serves all hundred cells, so that the grid
// stays even.
struct PoemCellLayout
{
    static constexpr int Padding = 5;
    // Every grid of the hundred is ten by ten, its cells this far apart.
    static constexpr int Columns = 10;
    static constexpr int Gap = 3;

    // `topLineExtra` is room that a grid wants beside the number, for a mark of its own.
    static PoemCellLayout measure(const KimarijiTable &kimariji, qreal topLineExtra = 0);

    QFont numberFont;
    qreal numberBaseline = 0;
    qreal kimarijiTop = 0;
    qreal kimarijiHeight = 0;
    qreal contentWidth = 0;
    QSize size;
};

// A poem of such a grid. The grids fill and mark their cells each in their own way; the
// number and the 決まり字 they draw alike.
class PoemCell : public QAbstractButton
{
public:
    PoemCell(int poemIndex, const QString &kimariji, const PoemCellLayout &layout, QWidget *parent);

    QString number() const { return m_number; }
    QString kimariji() const { return m_kimariji; }

    QSize sizeHint() const override { return m_layout.size; }

protected:
    void paintLabel(QPainter &painter, const QColor &ink) const;

private:
    QString m_number;
    QString m_kimariji;
    PoemCellLayout m_layout;
    QFont m_font;
    qreal m_kimarijiWidth = 0;
};
