/*
 * Builds the dialog where the player picks which of the VerseTable::PoemCount poems a practice
 * game asks, either by toggling cells in a grid or by choosing a range of numbers with two spin
 * boxes. The constructor cleans the given list, checks those cells, and only then connects each
 * cell's toggled signal to updateCount, which keeps the count label and the OK button in step with
 * chosenPoems. The dialog filters events of both spin boxes and every cell: Enter in a spin box
 * applies the range, and arrow, Home and End keys move focus between cells, while only one cell
 * stays in the tab chain. Players see numbers from 1; indexes count from 0 throughout.
 */
#include "training/practice/poempickdialog.h"

#include "poems/kimariji.h"
#include "platform/fonts.h"
#include "training/poemcell.h"
#include "poems/versetable.h"
#include "training/look.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Look::Gothic;

// Side in pixels of the square the tick is drawn in at a chosen cell's top right; createGrid
// reserves this plus 6 pixels of the top line for it.
constexpr int TickSize = 9;

const QColor ChosenFill = Look::PaleBlue;
const QColor ChosenOutline = Look::Line;
const QColor OpenFill = Look::Blank;
const QColor OpenOutline(0x9a, 0x9a, 0x9a);

// A poem of the grid that the player turns on and off. A chosen one is filled, outlined in
// full and ticked; one left out is pale with a dashed outline, so the two differ in more
// than their colour.
class PoemToggle : public PoemCell
{
public:
    PoemToggle(int poemIndex, const QString &kimariji, const PoemCellLayout &layout, QWidget *parent)
        : PoemCell(poemIndex, kimariji, layout, parent)
    {
        setToolTip(QStringLiteral("%1番 %2").arg(number(), this->kimariji()));
        setCheckable(true);
        // The accessible name follows every change of the checked state; the direct call sets it
        // once, because making the button checkable does not emit toggled.
        connect(this, &QAbstractButton::toggled, this, &PoemToggle::describe);
        describe();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool chosen = isChecked();
        // The half-pixel inset puts a 1-pixel pen on whole pixels, so the outline lies inside the
        // widget rather than half outside it.
        const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.fillRect(rect(), chosen ? ChosenFill : OpenFill);
        QPen outline(chosen ? ChosenOutline : OpenOutline, 1);
        if (!chosen)
            outline.setStyle(Qt::DashLine);
        painter.setPen(outline);
        painter.drawRect(inner);

        paintLabel(painter, chosen ? Look::Text : Look::Muted);

        if (chosen) {
            // The box's right edge sits Padding in from the cell's right edge and its top Padding
            // down; with a width of 80 and a padding of 4 it spans x 67 to 76.
            const QRectF box(width() - PoemCellLayout::Padding - TickSize, PoemCellLayout::Padding, TickSize, TickSize);
            QPainterPath tick;
            // The tick starts on the left edge 55% of the way down, drops to the bottom at 38%
            // across, then rises to the top right corner.
            tick.moveTo(box.left(), box.top() + box.height() * 0.55);
            tick.lineTo(box.left() + box.width() * 0.38, box.bottom());
            tick.lineTo(box.right(), box.top());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.strokePath(tick, QPen(ChosenOutline, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // Antialiasing is turned off again so the focus rectangle drawn next stays on whole
            // pixels.
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        // Drawn last, so the dotted focus mark sits 2.5 pixels inside the edge, over the fill and
        // the tick.
        if (hasFocus()) {
            painter.setPen(QPen(Look::Text, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
        }
    }

private:
    void describe()
    {
        // The name carries the state in words as well, so assistive tools hear whether the poem is
        // asked.
        setAccessibleName(QStringLiteral("%1番 %2 %3").arg(number(), kimariji(),
                                                          isChecked() ? QStringLiteral("出題する")
                                                                      : QStringLiteral("出題しない")));
    }
};

// The value is a poem number as players count it, one more than the poem's index.
QSpinBox *numberBox(const char *name, int value, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(1, VerseTable::PoemCount);
    box->setValue(value);
    box->setAlignment(Qt::AlignRight);
    return box;
}

} // namespace

PoemPickDialog::PoemPickDialog(const KimarijiTable &kimariji, const QList<int> &poems, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("PoemPickDialog"));
    setWindowTitle(QStringLiteral("出題する札を選ぶ"));
    setFont(designFont(Gothic, 9));

    // Out-of-range indexes are dropped and the rest sorted; for example {5, -1, 200, 2} becomes
    // {2, 5}, and a list with nothing valid becomes every index.
    QList<int> initial;
    for (int p : poems) {
        if (p >= 0 && p < VerseTable::PoemCount)
            initial << p;
    }
    std::sort(initial.begin(), initial.end());
    if (initial.isEmpty()) {
        for (int p = 0; p < VerseTable::PoemCount; ++p)
            initial << p;
    }

    auto *layout = new QVBoxLayout(this);
    // The dialog's size is fixed to what its layout asks for, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    auto *caption = new QLabel(QStringLiteral("札をクリックすると、選ぶ・外すが切り替わります。"
                                              "番号の範囲でまとめて選ぶこともできます。"),
                               this);
    caption->setObjectName(QStringLiteral("caption"));
    layout->addWidget(caption);

    // The range starts as the span of what is chosen, which is the range itself when the
    // player chose one last time.
    auto *rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(6);
    // For the initial indexes {2, 5} the boxes start at 3 and 6.
    m_from = numberBox("fromBox", initial.first() + 1, this);
    m_to = numberBox("toBox", initial.last() + 1, this);
    rangeRow->addWidget(m_from);
    auto *fromLabel = new QLabel(QStringLiteral("番から"), this);
    fromLabel->setBuddy(m_from);
    rangeRow->addWidget(fromLabel);
    rangeRow->addSpacing(4);
    rangeRow->addWidget(m_to);
    auto *toLabel = new QLabel(QStringLiteral("番まで"), this);
    toLabel->setBuddy(m_to);
    rangeRow->addWidget(toLabel);
    rangeRow->addSpacing(8);
    auto *rangeButton = new QPushButton(QStringLiteral("範囲を選ぶ"), this);
    rangeButton->setObjectName(QStringLiteral("rangeButton"));
    rangeButton->setToolTip(QStringLiteral("この範囲の札だけを選びます。"));
    // Not auto-default, so focusing this button does not make it the target of Enter.
    rangeButton->setAutoDefault(false);
    connect(rangeButton, &QPushButton::clicked, this, &PoemPickDialog::chooseRange);
    rangeRow->addWidget(rangeButton);
    rangeRow->addStretch();
    layout->addLayout(rangeRow);
    // Enter in a number box is taken for the range, not for the dialog's OK.
    m_from->installEventFilter(this);
    m_to->installEventFilter(this);

    // createGrid must run before the loops below, which read m_cells; cells are checked before
    // toggled is connected, so updateCount is not run once for each initial check.
    layout->addWidget(createGrid(kimariji));
    for (int p : initial)
        m_cells.at(p)->setChecked(true);
    for (QAbstractButton *cell : m_cells)
        connect(cell, &QAbstractButton::toggled, this, &PoemPickDialog::updateCount);
    // The dialog opens on the grid, so that Enter keeps what was chosen and the arrows start there.
    m_cells.at(initial.first())->setFocusPolicy(Qt::StrongFocus);
    m_cells.at(initial.first())->setFocus();

    auto *allRow = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("すべて選ぶ"), this);
    all->setObjectName(QStringLiteral("allButton"));
    all->setAutoDefault(false);
    // Each cell whose state changes emits toggled, so updateCount runs once per changed cell.
    connect(all, &QPushButton::clicked, this, [this] { chooseAll(true); });
    auto *none = new QPushButton(QStringLiteral("すべて外す"), this);
    none->setObjectName(QStringLiteral("noneButton"));
    none->setAutoDefault(false);
    connect(none, &QPushButton::clicked, this, [this] { chooseAll(false); });
    allRow->addWidget(all);
    allRow->addWidget(none);
    allRow->addStretch();
    m_count = addChoiceCount(this, allRow, designFont(Gothic, 10.5), QStringLiteral("札を一枚も選んでいません。"),
                             QStringLiteral("countLabel"));
    layout->addLayout(allRow);
    // okButton reads m_buttons, so the updateCount call below has to come after this line.
    m_buttons = addOkCancel(this, layout);

    // Sets the label and the OK button from the initial checks; since initial is never empty, OK
    // starts enabled.
    updateCount();
}

QWidget *PoemPickDialog::createGrid(const KimarijiTable &kimariji)
{
    // The tick shares the top line with the number.
    const PoemCellLayout layout = PoemCellLayout::measure(kimariji, TickSize + 6);
    auto *grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("poemGrid"));
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(PoemCellLayout::Gap);
    // Poems fill the grid row by row; with 10 columns, index 23 goes to row 2, column 3. The event
    // filter lets eventFilter see each cell's focus and key events.
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        auto *cell = new PoemToggle(p, kimariji.kimariji(p), layout, grid);
        cell->installEventFilter(this);
        cells->addWidget(cell, p / PoemCellLayout::Columns, p % PoemCellLayout::Columns);
        m_cells[p] = cell;
    }
    return grid;
}

QList<int> PoemPickDialog::chosenPoems() const
{
    // Walking the cells in index order gives an ascending list without a sort.
    QList<int> chosen;
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        if (m_cells.at(p)->isChecked())
            chosen << p;
    }
    return chosen;
}

QPushButton *PoemPickDialog::okButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

void PoemPickDialog::chooseRange()
{
    // Ends given the wrong way round mean the same range; the boxes are put in order to say so.
    const int from = std::min(m_from->value(), m_to->value());
    const int to = std::max(m_from->value(), m_to->value());
    m_from->setValue(from);
    m_to->setValue(to);
    for (int p = 0; p < VerseTable::PoemCount; ++p)
        m_cells.at(p)->setChecked(p + 1 >= from && p + 1 <= to);
}

void PoemPickDialog::chooseAll(bool chosen)
{
    for (QAbstractButton *cell : m_cells)
        cell->setChecked(chosen);
}

// One cell at a time is in the tab chain, the one last visited; the arrows move within the grid.
void PoemPickDialog::moveFocus(int from, int to)
{
    // Targets outside the grid are ignored, so Left on index 0 or Up from the top row does
    // nothing, while Right at a row's end goes on to the next row's first cell.
    if (to < 0 || to >= VerseTable::PoemCount || to == from)
        return;
    // The new cell takes the tab-chain place before it takes focus, and the old one leaves it only
    // afterwards.
    m_cells.at(to)->setFocusPolicy(Qt::StrongFocus);
    m_cells.at(to)->setFocus(Qt::OtherFocusReason);
    m_cells.at(from)->setFocusPolicy(Qt::ClickFocus);
}

bool PoemPickDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only Enter is taken from the spin boxes; returning true keeps it from reaching the dialog's
    // OK. Other keys go on as usual.
    if (event->type() == QEvent::KeyPress && (watched == m_from || watched == m_to)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseRange();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    const auto found = std::find(m_cells.cbegin(), m_cells.cend(), watched);
    if (found == m_cells.cend())
        return QDialog::eventFilter(watched, event);
    // The cell's place in m_cells is its poem index.
    const int poem = int(found - m_cells.cbegin());
    // Whether the focus came by click or by Tab, the focused cell becomes the only one in the tab
    // chain, so Tab leaves the grid after one stop and comes back to the last cell visited.
    if (event->type() == QEvent::FocusIn) {
        for (QAbstractButton *cell : m_cells)
            cell->setFocusPolicy(cell == watched ? Qt::StrongFocus : Qt::ClickFocus);
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys with Ctrl or Alt are left to the default handling.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return QDialog::eventFilter(watched, event);
        switch (key->key()) {
        // Each navigation key is consumed even when moveFocus declines the move, so an arrow at
        // the grid's edge never sends focus out of the grid.
        case Qt::Key_Left:
            moveFocus(poem, poem - 1);
            return true;
        case Qt::Key_Right:
            moveFocus(poem, poem + 1);
            return true;
        case Qt::Key_Up:
            moveFocus(poem, poem - PoemCellLayout::Columns);
            return true;
        case Qt::Key_Down:
            moveFocus(poem, poem + PoemCellLayout::Columns);
            return true;
        case Qt::Key_Home:
            moveFocus(poem, 0);
            return true;
        case Qt::Key_End:
            moveFocus(poem, VerseTable::PoemCount - 1);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PoemPickDialog::updateCount()
{
    const qsizetype chosen = chosenPoems().size();
    // For 37 checked cells the label reads 37首を選んでいます; with none, OK is disabled, so the dialog
    // cannot be accepted with an empty choice.
    m_count->setText(chosen == 0 ? QStringLiteral("札を一枚も選んでいません。") : QStringLiteral("%1首を選んでいます").arg(chosen));
    okButton()->setEnabled(chosen > 0);
}
