/*
 * Builds 練習の結果 from the rows of one practice game: a heading with the set's name, the average and
 * false-touch figures, a note that practice is not ranked, a table with one row per question, a
 * legend, an optional note on what the times were counted from, and three buttons. slowestRows()
 * decides which rows are marked. weakPoems() builds on it and decides whether 苦手な札だけ is enabled.
 * fillTable() has to run before sizeTable(), which measures the filled columns. Each button only
 * records a Choice through finish() and closes the dialog.
 */
#include "training/practice/practicesummarydialog.h"

#include "poems/kimariji.h"
#include "platform/fonts.h"
#include "platform/timedfromkinds.h"
#include "training/poemcell.h"
#include "poems/versetable.h"
#include "training/weakness.h"
#include "training/look.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using Look::Gothic;

// The order must match the header labels and the per-row item array in fillTable(); ColumnCount
// stays last because it sizes both.
enum Column { MarkColumn, QuestionColumn, PoemColumn, KimarijiColumn, SecondsColumn, FromDecidingColumn,
              DecidedAtColumn, FalseTouchColumn, ColumnCount };

const QString SlowMark = QStringLiteral("▲");
// Warm, as the slow end of the 練習の記録 colours, and light enough for black text.
const QColor SlowFill(0xfd, 0xdc, 0xbd);
// Pixels added to each column's content width in sizeTable().
constexpr int ColumnPadding = 14;

bool isPoem(int poemIndex)
{
    // A poemIndex outside 0..99 is shown as — and is dropped from the weak poems.
    return poemIndex >= 0 && poemIndex < VerseTable::PoemCount;
}

bool isTimed(const PracticeRow &row)
{
    // Only a taken row with a finite time from the deciding character competes for slowest; a NaN
    // or infinite time leaves the row out.
    return !row.lost && std::isfinite(row.fromDeciding);
}

QTableWidgetItem *cellItem(const QString &text, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    // No ItemIsEditable flag, so a cell can be selected but never edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Every cell is centred vertically, whatever its horizontal alignment.
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

PracticeSummaryDialog::PracticeSummaryDialog(const QList<PracticeRow> &rows, const KimarijiTable &kimariji,
                                             const QString &setName, float averageTime, int faultCount,
                                             QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("PracticeSummaryDialog"));
    setWindowTitle(QStringLiteral("練習の結果"));
    setFont(designFont(Gothic, 9));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);

    const QString name = setName.trimmed();
    // A blank or whitespace-only name is headed as 百首すべて.
    auto *heading = new QLabel(QStringLiteral("出題範囲：") + (name.isEmpty() ? QStringLiteral("百首すべて") : name), this);
    heading->setObjectName(QStringLiteral("setLabel"));
    heading->setFont(designFont(Gothic, 12, true));
    // Plain text, so a set name is never read as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto *figures = new QHBoxLayout;
    figures->setSpacing(28);
    const QFont figureFont = designFont(Gothic, 12);
    // A non-finite average is shown as a dash rather than as a figure.
    auto *average = new QLabel(std::isfinite(averageTime)
                                   ? QStringLiteral("平均 %1秒").arg(secondsFigure(averageTime))
                                   : QStringLiteral("平均 —"),
                               this);
    average->setObjectName(QStringLiteral("averageLabel"));
    average->setFont(figureFont);
    // A negative count is shown as 0.
    auto *faults = new QLabel(QStringLiteral("お手つき %1回").arg(std::max(0, faultCount)), this);
    faults->setObjectName(QStringLiteral("faultLabel"));
    faults->setFont(figureFont);
    figures->addWidget(average);
    figures->addWidget(faults);
    figures->addStretch();
    layout->addLayout(figures);

    auto *why = new QLabel(QStringLiteral("練習のゲーム（出題範囲や友札を選んだゲーム）は、成績優秀者の表には載りません。"),
                           this);
    why->setObjectName(QStringLiteral("notRankedLabel"));
    why->setWordWrap(true);
    layout->addWidget(why);

    // Read aloud, what the times from the deciding character were counted from; in silence
    // the dialog is as it always was.
    TimedFromKinds kinds;
    // Lost rows carry no time, so their timedFrom is left out; these kinds drive the note below
    // and the marks in the table.
    for (const PracticeRow &row : rows) {
        if (!row.lost)
            kinds.add(row.timedFrom);
    }

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("resultTable"));
    // The table is filled before it is sized, because sizeTable() measures the items that were
    // just set.
    fillTable(rows, kimariji, kinds);
    sizeTable();
    // A stretch of 1 gives the table any extra height when the dialog is enlarged.
    layout->addWidget(m_table, 1);

    // The legend uses the same fill and mark colour as the marked rows.
    auto *legend = new QLabel(QStringLiteral("<span style=\"background-color:%1; color:%2;\">&nbsp;%3&nbsp;</span>"
                                             " は特に時間のかかった問題です。")
                                  .arg(SlowFill.name(), Look::Mark.name(), SlowMark),
                              this);
    legend->setObjectName(QStringLiteral("legendLabel"));
    legend->setTextFormat(Qt::RichText);
    // Hidden when no row is marked, for instance when every row was lost or untimed.
    legend->setVisible(!slowestRows(rows).isEmpty());
    layout->addWidget(legend);

    if (kinds.voiced()) {
        auto *timedFrom = new QLabel(kinds.note(), this);
        timedFrom->setObjectName(QStringLiteral("timedFromLabel"));
        timedFrom->setTextFormat(Qt::PlainText);
        timedFrom->setWordWrap(true);
        layout->addWidget(timedFrom);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    m_again = new QPushButton(QStringLiteral("もう一度"), this);
    m_again->setObjectName(QStringLiteral("againButton"));
    m_again->setToolTip(QStringLiteral("同じ出題範囲で、もう一度練習します。"));
    // Computed once for both the enabled state and the tooltip; for example, two lost poems and a
    // different slow one make 3.
    const qsizetype weak = weakPoems(rows).size();
    m_weakOnly = new QPushButton(QStringLiteral("苦手な札だけ"), this);
    m_weakOnly->setObjectName(QStringLiteral("weakOnlyButton"));
    m_weakOnly->setEnabled(weak > 0);
    m_weakOnly->setToolTip(weak > 0 ? QStringLiteral("お手つきをした札、取れなかった札、特に時間のかかった札（%1首）を"
                                                     "練習します。")
                                          .arg(weak)
                                    : QStringLiteral("この回には苦手な札がありませんでした。"));
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton *button : {m_again, m_weakOnly, m_close})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // Enter and the first focus go to もう一度, which repeats the same set.
    m_again->setDefault(true);
    m_again->setFocus();
    // Every button goes through finish(), so m_choice is set before the dialog closes.
    connect(m_again, &QPushButton::clicked, this, [this] { finish(Choice::Again); });
    connect(m_weakOnly, &QPushButton::clicked, this, [this] { finish(Choice::WeakOnly); });
    connect(m_close, &QPushButton::clicked, this, [this] { finish(Choice::Close); });
}

void PracticeSummaryDialog::fillTable(const QList<PracticeRow> &rows, const KimarijiTable &kimariji,
                                      const TimedFromKinds &kinds)
{
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels({QString(), QStringLiteral("問"), QStringLiteral("札"), QStringLiteral("決まり字"),
                                        QStringLiteral("時間（秒）"), QStringLiteral("札が決まってから（秒）"),
                                        QStringLiteral("決まった字"), QStringLiteral("お手つき")});
    // The header item exists because setHorizontalHeaderLabels created it just above.
    m_table->horizontalHeaderItem(DecidedAtColumn)->setToolTip(
        QStringLiteral("その盤で、場の札のうち一枚にしか当てはまらなくなった字。札が決まってからの時間は、この字が出た時から数えます。"));
    m_table->horizontalHeaderItem(MarkColumn)->setToolTip(QStringLiteral("▲ 特に時間のかかった問題"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setFont(designFont(Gothic, 10.5));
    m_table->horizontalHeader()->setFont(designFont(Gothic, 9));

    // Computed once; each row is then looked up by its index r, which matches the indexes
    // slowestRows() returns.
    const QList<int> slowest = slowestRows(rows);
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const PracticeRow &row = rows.at(r);
        const bool slow = slowest.contains(r);
        const bool poem = isPoem(row.poemIndex);
        QTableWidgetItem *mark = cellItem(slow ? SlowMark : QString(), Qt::AlignHCenter);
        if (slow) {
            mark->setForeground(Look::Mark);
            mark->setToolTip(QStringLiteral("特に時間のかかった問題です。"));
            mark->setData(Qt::AccessibleTextRole, QStringLiteral("特に時間のかかった問題"));
        }
        const QString lostText = QStringLiteral("取れず");
        // The mark goes before the figure, so the figures of every row still line up on the right.
        const QString timedMark = kinds.mixed() && !row.lost ? TimedFromKinds::mark(row.timedFrom) : QString();
        QTableWidgetItem *items[ColumnCount] = {
            mark,
            cellItem(QString::number(row.questionNo), Qt::AlignRight),
            cellItem(poem ? QStringLiteral("%1番").arg(row.poemIndex + 1) : QStringLiteral("—"), Qt::AlignRight),
            cellItem(poem ? kimariji.kimariji(row.poemIndex) : QStringLiteral("—"), Qt::AlignLeft),
            cellItem(row.lost ? lostText : secondsFigure(row.seconds), Qt::AlignRight),
            cellItem(row.lost ? lostText : timedMark + secondsFigure(row.fromDeciding), Qt::AlignRight),
            cellItem(row.decidingCharacter > 0 ? QStringLiteral("%1文字目").arg(row.decidingCharacter) : QStringLiteral("—"),
                     Qt::AlignRight),
            cellItem(QString::number(std::max(0, row.falseTouches)), Qt::AlignRight),
        };
        for (int c = 0; c < ColumnCount; ++c) {
            if (slow)
                items[c]->setBackground(SlowFill);
            // The 取れず cells of a lost row are muted.
            if (row.lost && (c == SecondsColumn || c == FromDecidingColumn))
                items[c]->setForeground(Look::Muted);
            // Only a time counted from something other than the strip gets a tooltip.
            if (c == FromDecidingColumn && !row.lost && row.timedFrom != TimedFrom::Strip)
                items[c]->setToolTip(TimedFromKinds::tip(row.timedFrom));
            // setItem hands ownership of the item to the table.
            m_table->setItem(r, c, items[c]);
        }
    }
}

// Wide enough for every column and tall enough for the first rows without scrolling;
// the dialog may be made larger, and a long game scrolls.
void PracticeSummaryDialog::sizeTable()
{
    QHeaderView *rowsHeader = m_table->verticalHeader();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height: one line of the table font plus 10 px.
    rowsHeader->setDefaultSectionSize(QFontMetrics(m_table->font()).height() + 10);
    m_table->resizeColumnsToContents();
    int width = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        // The width adds up the padded widths, so the minimum size covers every column.
        m_table->setColumnWidth(c, m_table->columnWidth(c) + ColumnPadding);
        width += m_table->columnWidth(c);
    }
    // Set after the widths are summed, so any extra width goes to the last column, お手つき.
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int frame = 2 * m_table->frameWidth();
    // With 3 rows the minimum height is 3 rows; with 0 rows it is 1 row; with 25 rows it is 10
    // rows, and the scroll bar's width is added to the width.
    const int shown = std::clamp(m_table->rowCount(), 1, VisibleRows);
    if (m_table->rowCount() > VisibleRows)
        width += m_table->verticalScrollBar()->sizeHint().width();
    m_table->setMinimumSize(width + frame,
                            m_table->horizontalHeader()->sizeHint().height() + shown * rowsHeader->defaultSectionSize()
                                + frame);
    // The minimum width already fits every column, so no horizontal scroll bar is needed.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void PracticeSummaryDialog::finish(Choice choice)
{
    m_choice = choice;
    // Close rejects while the others accept; Esc and the close box also reject, leaving m_choice
    // at its default, Close.
    if (choice == Choice::Close)
        reject();
    else
        accept();
}

QList<int> PracticeSummaryDialog::slowestRows(const QList<PracticeRow> &rows)
{
    QList<double> takes;
    for (const PracticeRow &row : rows)
        takes << (isTimed(row) ? row.fromDeciding : std::nan(""));
    return Weakness::slowestTakes(takes);
}

QList<int> PracticeSummaryDialog::weakPoems(const QList<PracticeRow> &rows)
{
    QList<int> poems;
    for (const PracticeRow &row : rows) {
        // First every poem lost or touched falsely, then the slowest rows' poems; duplicates are
        // removed below.
        if (row.lost || row.falseTouches > 0)
            poems << row.poemIndex;
    }
    for (int r : slowestRows(rows))
        poems << rows.at(r).poemIndex;
    // Out-of-range indexes are dropped, then the list is sorted and made distinct; for example [5,
    // 120, 3, 5] becomes [3, 5].
    poems.removeIf([](int p) { return !isPoem(p); });
    std::sort(poems.begin(), poems.end());
    poems.erase(std::unique(poems.begin(), poems.end()), poems.end());
    return poems;
}
