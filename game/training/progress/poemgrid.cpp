/*
 * Shows every poem as a BandCell coloured by its band, places the cells by a shared order list,
 * and keeps one poem selected. The constructor builds the order radio buttons, the cells and the
 * legend, and puts the `beside` widget in the same row. setSummary recolours the cells from
 * ProgressWindow::bandOf and gives each a tooltip. The order buttons, clicks and the keys a cell's
 * event filter catches all end in placeCells or selectPoem, and selectPoem emits poemSelected for
 * the window to show that poem.
 */
#include "training/progress/poemgrid.h"

#include "platform/fonts.h"
#include "poems/kimariji.h"
#include "poems/versetable.h"
#include "training/history/historydata.h"
#include "training/look.h"
#include "training/poemcell.h"
#include "training/progress/bandswatch.h"
#include "training/progress/poemdetail.h"
#include "training/progress/progresswindow.h"
#include "training/weakness.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int Columns = PoemCellLayout::Columns;
constexpr int CellGap = PoemCellLayout::Gap;
// The focus line in paintEvent is drawn just inside this width, so the two outlines never overlap.
constexpr int SelectedBorder = 3;

const QColor TextColour = Look::Text;
// Used for the label of a poem never asked, so it reads as dimmer than the coloured cells.
const QColor FadedText(0x5a, 0x5a, 0x5a);

// A poem of the grid in the colour of its band; the chosen one is framed.
class BandCell : public PoemCell
{
public:
    using PoemCell::PoemCell;

    // The tooltip and the accessible name carry the same text; `detail` may hold a second line
    // with the typical time.
    void setBand(ProgressWindow::Band band, const QString &detail)
    {
        m_band = band;
        setToolTip(QStringLiteral("%1番 %2\n%3").arg(number(), kimariji(), detail));
        setAccessibleName(QStringLiteral("%1番 %2 %3").arg(number(), kimariji(), detail));
        update();
    }

    // Only the chosen cell takes Tab focus, so tabbing into the grid lands on it; the other cells
    // take focus only by a click.
    void setSelected(bool selected)
    {
        m_selected = selected;
        setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        BandSwatch::paint(painter, rect(), m_band);
        paintLabel(painter, m_band == ProgressWindow::NotAsked ? FadedText : TextColour);

        if (m_selected) {
            // A pen is centred on its path, so insetting by half its width keeps the whole 3-pixel
            // stroke inside the cell: the path at 1.5 covers 0 to 3.
            const qreal half = SelectedBorder / 2.0;
            painter.setPen(QPen(TextColour, SelectedBorder));
            painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
        }
        if (hasFocus()) {
            painter.setPen(QPen(TextColour, 1, Qt::DotLine));
            // Inset by the border plus half a pixel, the one-pixel dotted line starts at 3, just
            // inside the selection frame.
            painter.drawRect(QRectF(rect()).adjusted(SelectedBorder + 0.5, SelectedBorder + 0.5, -SelectedBorder - 0.5,
                                                     -SelectedBorder - 0.5));
        }
    }

private:
    ProgressWindow::Band m_band = ProgressWindow::NotAsked;
    bool m_selected = false;
};

// Valid only because every entry of m_cells is a BandCell made in the constructor.
BandCell *bandCell(QAbstractButton *cell)
{
    return static_cast<BandCell *>(cell);
}

} // namespace

PoemGrid::PoemGrid(const KimarijiTable &kimariji, QWidget *beside, QWidget *parent)
    : QWidget(parent)
    , m_kimariji(kimariji)
{
    auto *row = new QHBoxLayout(this);
    row->setSpacing(16);

    auto *left = new QVBoxLayout;
    auto *orderRow = new QHBoxLayout;
    orderRow->addWidget(new QLabel(QStringLiteral("並べ方："), this));
    m_numberOrder = new QRadioButton(QStringLiteral("番号順"), this);
    m_numberOrder->setObjectName(QStringLiteral("numberOrder"));
    m_learningOrder = new QRadioButton(QStringLiteral("決まり字順"), this);
    m_learningOrder->setObjectName(QStringLiteral("learningOrder"));
    m_learningOrder->setToolTip(QStringLiteral("決まり字の短い札から、音の順に並べます。"));
    m_numberOrder->setChecked(true);
    orderRow->addWidget(m_numberOrder);
    orderRow->addWidget(m_learningOrder);
    orderRow->addStretch();
    connect(m_learningOrder, &QRadioButton::toggled, this, &PoemGrid::setLearningOrderShown);
    left->addLayout(orderRow);

    const PoemCellLayout layout = PoemCellLayout::measure(m_kimariji);
    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("poemGrid"));
    // Columns cells plus Columns − 1 gaps each way, with as many rows as columns.
    m_grid->setFixedSize(Columns * layout.size.width() + (Columns - 1) * CellGap,
                         Columns * layout.size.height() + (Columns - 1) * CellGap);
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        auto *cell = new BandCell(p, m_kimariji.kimariji(p), layout, m_grid);
        // The grid sees each cell's key presses first, so arrows move the selection instead of
        // reaching the button.
        cell->installEventFilter(this);
        connect(cell, &QAbstractButton::clicked, this, [this, p] { selectPoem(p); });
        m_cells[p] = cell;
        // Starts in number order, 0 to PoemCount − 1, to match the number-order button checked
        // above.
        m_order << p;
    }
    placeCells();
    left->addWidget(m_grid);
    left->addWidget(createLegend());
    left->addStretch();
    row->addLayout(left);

    // In the grid's own row, laid out in one pass with the grid's column: a chart view asks for
    // the size it last had, so a page around two widgets would settle taller on a small screen,
    // with a needless scroll bar.
    row->addWidget(beside, 1);
}

QWidget *PoemGrid::createLegend()
{
    auto *legend = new QWidget;
    legend->setObjectName(QStringLiteral("bandLegend"));
    const QFont small = designFont(Look::Gothic, 9);
    auto *column = new QVBoxLayout(legend);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    auto *caption = new QLabel(QStringLiteral("色は苦手の度合いです。札が決まってから取るまでの時間を新しい答えほど重く平均し、"
                                              "直近%1回のお手つきと取れなかった問題を加えています。"
                                              "決まる前に取った札は%2秒と数えます。")
                                   .arg(Weakness::MistakeWindow)
                                   .arg(secondsFigure(Weakness::GuessSeconds)),
                               legend);
    caption->setFont(small);
    caption->setWordWrap(true);
    caption->setToolTip(QStringLiteral("札が決まるのは、場の札のうち一枚にしか当てはまらない字が出た時です。"
                                       "苦手な札の出題と、練習のあとの「苦手な札だけ」も同じ決まりで選びます。"));
    column->addWidget(caption);
    auto *items = new QHBoxLayout;
    items->setSpacing(4);
    for (int b = 0; b < ProgressWindow::BandCount; ++b) {
        const auto band = ProgressWindow::Band(b);
        // The extra space sets the five timed bands apart from the two that follow, NoRightAnswer
        // and NotAsked.
        if (band == ProgressWindow::NoRightAnswer)
            items->addSpacing(14);
        items->addWidget(new BandSwatch(band, legend));
        auto *label = new QLabel(ProgressWindow::bandLabel(band), legend);
        label->setFont(small);
        items->addWidget(label);
        items->addSpacing(8);
    }
    items->addStretch();
    column->addLayout(items);
    return legend;
}

void PoemGrid::setSummary(const HistorySummary &summary)
{
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        const PoemRecord &record = summary.poems.at(p);
        const ProgressWindow::Band band = ProgressWindow::bandOf(record);
        // Only a band that comes from a score has a typical time. Such a cell reads, say, "〜0.3秒",
        // a line break, and then typicalText.
        const bool timed = band != ProgressWindow::NotAsked && band != ProgressWindow::NoRightAnswer;
        const QString detail = ProgressWindow::bandLabel(band)
            + (timed ? QStringLiteral("\n") + PoemDetail::typicalText(record) : QString());
        bandCell(m_cells.at(p))->setBand(band, detail);
    }
}

void PoemGrid::setLearningOrderShown(bool learning)
{
    // Checking a button here emits toggled, which re-enters this method with the same value and
    // places the cells. When this outer call resumes, its order equals m_order and it returns
    // below.
    if (learning != m_learningOrder->isChecked())
        (learning ? m_learningOrder : m_numberOrder)->setChecked(true);
    QList<int> order = learning ? ProgressWindow::learningOrder(m_kimariji) : QList<int>();
    if (!learning) {
        for (int p = 0; p < VerseTable::PoemCount; ++p)
            order << p;
    }
    // Also stops a second placement after the re-entrant call through toggled.
    if (order == m_order)
        return;
    m_order = order;
    placeCells();
}

bool PoemGrid::isLearningOrderShown() const
{
    return m_learningOrder->isChecked();
}

void PoemGrid::placeCells()
{
    for (int position = 0; position < m_order.size(); ++position) {
        QWidget *cell = m_cells.at(m_order.at(position));
        // position is row × Columns + column. Position Columns + 2 lands in the second row, third
        // column, one cell and gap further per step.
        cell->move((position % Columns) * (cell->width() + CellGap), (position / Columns) * (cell->height() + CellGap));
    }
}

void PoemGrid::selectPoem(int poemIndex)
{
    if (poemIndex < 0 || poemIndex >= VerseTable::PoemCount)
        return;
    // The old cell is unframed first. Choosing the same poem again unframes and reframes it, and
    // still emits.
    bandCell(m_cells.at(m_selected))->setSelected(false);
    m_selected = poemIndex;
    bandCell(m_cells.at(m_selected))->setSelected(true);
    emit poemSelected(m_selected);
}

void PoemGrid::moveSelection(int dx, int dy)
{
    // Moves follow the shown order, not the poem numbers, so the arrows go where the eye expects.
    const int position = int(m_order.indexOf(m_selected));
    // Sideways moves carry across row ends and clamp at the ends of the grid. Home and End pass
    // ±PoemCount, which clamps to the first or last position.
    const int target = std::clamp(position + dx + dy * Columns, 0, int(m_order.size()) - 1);
    // A vertical step off the top or bottom row is ignored rather than clamped. From position 3,
    // Up gives 3 − Columns < 0, and nothing changes.
    if (dy != 0 && (position + dy * Columns < 0 || position + dy * Columns >= m_order.size()))
        return;
    selectPoem(m_order.at(target));
    // Focus follows the selection, so the next key press reaches the new cell and this filter
    // again.
    m_cells.at(m_selected)->setFocus(Qt::OtherFocusReason);
}

bool PoemGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *cell = qobject_cast<QAbstractButton *>(watched);
        // A watched object that is not a cell gives PoemCount, and its keys pass through
        // untouched.
        const int poem = int(std::find(m_cells.cbegin(), m_cells.cend(), cell) - m_cells.cbegin());
        if (poem < VerseTable::PoemCount) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Left:
                moveSelection(-1, 0);
                // Returning true keeps the key from the cell itself.
                return true;
            case Qt::Key_Right:
                moveSelection(1, 0);
                return true;
            case Qt::Key_Up:
                moveSelection(0, -1);
                return true;
            case Qt::Key_Down:
                moveSelection(0, 1);
                return true;
            case Qt::Key_Home:
                moveSelection(-VerseTable::PoemCount, 0);
                return true;
            case Qt::Key_End:
                moveSelection(VerseTable::PoemCount, 0);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                // Selects the cell that got the key, which is the focused one.
                selectPoem(poem);
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
