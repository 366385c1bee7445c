#pragma once

#include <QList>
#include <QWidget>

#include <array>

class KimarijiTable;
class QAbstractButton;
class QRadioButton;
struct HistorySummary;

// The first page of the 練習の記録 window: the hundred poems, each in the colour of its band of
// weakness, in number order or in the order they are learnt, above the legend of the colours.
// One poem is chosen at a time, by a click or by the arrow keys; what the window shows of it
// stands beside the grid.
class PoemGrid : public QWidget
{
    Q_OBJECT

public:
    // `beside` takes the width the grid leaves.
    PoemGrid(const KimarijiTable &kimariji, QWidget *beside, QWidget *parent = nullptr);

    void setSummary(const HistorySummary &summary);

    void setLearningOrderShown(bool learning);
    bool isLearningOrderShown() const;
    // Poem indices as the grid shows them, row by row.
    QList<int> shownOrder() const { return m_order; }

    QAbstractButton *cell(int poemIndex) const { return m_cells.at(poemIndex); }
    int selectedPoem() const { return m_selected; }
    // Says so even when the poem was chosen already; a poem out of range is ignored.
    void selectPoem(int poemIndex);

signals:
    void poemSelected(int poemIndex);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *createLegend();
    void placeCells();
    void moveSelection(int dx, int dy);

    const KimarijiTable &m_kimariji;
    QList<int> m_order;
    int m_selected = 0;

    QRadioButton *m_numberOrder = nullptr;
    QRadioButton *m_learningOrder = nullptr;
    QWidget *m_grid = nullptr;
    std::array<QAbstractButton *, 100> m_cells{};
};
