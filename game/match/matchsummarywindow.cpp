/*
 * Builds the results window of a finished match from a MatchSummary. It shows a grid of figures, a
 * table of average times per field region, the field map of take times, and a table of each card
 * read, all in one scroll area above the もう一度 and 閉じる buttons. Both tables colour their time cells
 * with MatchLook::timeColour on the map's scaleEndMs(), so one colour means one time throughout
 * the window. fitTable gives each table the height of all its rows, so only the window scrolls. On
 * its first show the window sizes itself to its content within the free screen space.
 */
#include "match/matchsummarywindow.h"

#include "match/fieldtimemap.h"
#include "match/fieldtimes.h"
#include "match/matchlook.h"
#include "platform/fonts.h"
#include "platform/placement.h"
#include "poems/versetable.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {


// This width is added to each column after resizeColumnsToContents, so the text does not touch the
// cell edges.
constexpr int ColumnPadding = 14;

QTableWidgetItem *cellItem(const QString &text, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    // Leaving out Qt::ItemIsEditable keeps the cells selectable but read-only.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(designFont(FontName::PGothic, 9, true));
    return label;
}

// Fault::None gives an empty string, so a row without a fault has a blank cell.
QString faultText(ReadPoemReport::Fault fault)
{
    switch (fault) {
    case ReadPoemReport::Fault::Karafuda:
        return QStringLiteral("空札");
    case ReadPoemReport::Fault::WrongSide:
        return QStringLiteral("反対の陣");
    case ReadPoemReport::Fault::None:
        break;
    }
    return {};
}

// Only where the times are of more than one kind does a row need its mark to say which it is;
// before the figure, so the figures still line up on the right.
QString summaryTimedMark(const TimedFromKinds &kinds, const ReadPoemReport &reading)
{
    return kinds.mixed() ? TimedFromKinds::mark(reading.timedFrom) : QString();
}

// A table that shows every row: the window scrolls, not the table, so that there is one
// scroll bar to reach everything.
void fitTable(QTableWidget *table)
{
    QHeaderView *rows = table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets one fixed height, the font height plus 8, which lets the table's height be
    // computed from rowCount below.
    rows->setDefaultSectionSize(QFontMetrics(table->font()).height() + 8);
    table->resizeColumnsToContents();
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The width starts from the row header, or from 0 when the header is hidden, as in the poem
    // table, and adds each padded column.
    int width = rows->isHidden() ? 0 : rows->sizeHint().width();
    for (int c = 0; c < table->columnCount(); ++c) {
        table->setColumnWidth(c, table->columnWidth(c) + ColumnPadding);
        width += table->columnWidth(c);
    }
    const int frame = 2 * table->frameWidth();
    // For example, 10 rows of 20 px under a 24 px header with a 1 px frame give 24 + 200 + 2 = 226
    // px.
    const int height = table->horizontalHeader()->sizeHint().height() + table->rowCount() * rows->defaultSectionSize();
    // The minimum width is capped at 480, so a wide table does not force the window wider than
    // that.
    table->setMinimumWidth(std::min(width + frame, 480));
    table->setFixedHeight(height + frame);
}

} // namespace

MatchSummaryWindow::MatchSummaryWindow(const MatchSummary &summary, const VerseTable &verses, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("MatchSummaryWindow"));
    setWindowTitle(QStringLiteral("一人取り　結果"));
    setFont(designFont(FontName::PGothic, 9));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("summaryContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    // The map first, so that the region table is coloured on the map's scale.
    m_map = new FieldTimeMap(content);
    m_map->setTimes(FieldTimes::of(summary, verses));

    auto *top = new QHBoxLayout;
    top->setSpacing(24);
    top->addWidget(createFigures(summary), 0, Qt::AlignTop);
    auto *regions = new QVBoxLayout;
    regions->setSpacing(4);
    regions->addWidget(heading(QStringLiteral("場所ごとの平均（札が決まってから）"), content));
    m_regions = createRegionTable(summary);
    regions->addWidget(m_regions);
    regions->addStretch();
    top->addLayout(regions);
    top->addStretch();
    column->addLayout(top);
    // Read aloud, what every time below was counted from; in silence the window is as it was.
    if (summary.timedFrom().voiced()) {
        auto *timedFrom = new QLabel(summary.timedFrom().note(), content);
        timedFrom->setObjectName(QStringLiteral("timedFromLabel"));
        timedFrom->setTextFormat(Qt::PlainText);
        timedFrom->setWordWrap(true);
        column->addWidget(timedFrom);
    }

    column->addSpacing(6);
    column->addWidget(heading(QStringLiteral("場の図（札が決まってから取るまでの時間。取った場所に色を付けています）"), content));
    column->addWidget(m_map);

    column->addSpacing(6);
    column->addWidget(heading(QStringLiteral("札ごとの時間（遅い順。取れなかった札はその後に）"), content));
    m_poems = createPoemTable(summary, verses);
    column->addWidget(m_poems);
    column->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("summaryScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(content);

    m_again = new QPushButton(QStringLiteral("もう一度"), this);
    m_again->setObjectName(QStringLiteral("againButton"));
    m_again->setToolTip(QStringLiteral("同じ設定で、新しい一人取りを始めます。"));
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    // The request is emitted before close(), while the window still exists.
    connect(m_again, &QPushButton::clicked, this, [this] {
        emit againRequested();
        close();
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 6, 14, 12);
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_again);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(buttons);

    m_again->setFocus();
}

QWidget *MatchSummaryWindow::createFigures(const MatchSummary &summary)
{
    auto *figures = new QWidget;
    auto *grid = new QGridLayout(figures);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(7);
    const QFont nameFont = designFont(FontName::PGothic, 9);
    const QFont valueFont = designFont(FontName::PGothic, 10.5);
    const QFont strongFont = designFont(FontName::PGothic, 12, true);

    // Only field cards count as read here; karafuda are left out. For example, 20 taken and 5
    // missed show as 20枚（読まれた出札 25枚のうち）.
    const int fieldCardsRead = summary.cardsTaken() + summary.cardsMissed();
    const std::optional<qint64> average = summary.averageTakeMs();
    struct Figure
    {
        const char *objectName;
        QString name;
        QString value;
        bool strong;
    };
    // Each entry becomes a faded name in column 0 and a value in column 1. Only the value labels
    // carry object names, and strong rows use the bold 12-point font.
    const Figure rows[] = {
        {"takenLabel", QStringLiteral("取った札"),
         QStringLiteral("%1枚（読まれた出札 %2枚のうち）").arg(summary.cardsTaken()).arg(fieldCardsRead), true},
        {"averageLabel", QStringLiteral("札が決まってからの平均"), MatchLook::secondsText(average), true},
        {"faultLabel", QStringLiteral("お手つき"),
         QStringLiteral("%1回（空札 %2回、反対の陣 %3回）")
             .arg(summary.faults())
             .arg(summary.faultsOnKarafuda())
             .arg(summary.faultsWrongSide()),
         false},
        {"sendLabel", QStringLiteral("送り"),
         QStringLiteral("送った札 %1枚、送られた札 %2枚").arg(summary.cardsSent()).arg(summary.cardsReceived()), false},
        {"wholeTimeLabel", QStringLiteral("時間"), MatchLook::clockText(summary.wholeMs()), false},
    };
    int row = 0;
    for (const Figure &figure : rows) {
        auto *name = new QLabel(figure.name, figures);
        name->setFont(nameFont);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(MatchLook::FadedText.name()));
        auto *value = new QLabel(figure.value, figures);
        value->setObjectName(QString::fromLatin1(figure.objectName));
        value->setFont(figure.strong ? strongFont : valueFont);
        value->setTextFormat(Qt::PlainText);
        // Baseline alignment keeps the 9-point name on one text line with its larger value.
        grid->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignBaseline);
        grid->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignBaseline);
        ++row;
    }
    // The stretch in the row after the last keeps the figures packed at the top.
    grid->setRowStretch(row, 1);
    return figures;
}

int MatchSummaryWindow::regionRow(const FieldRegion &region)
{
    // Opponent rows are reversed, so the table reads like the field seen from the player's seat.
    // Opponent row 0 lands on table row RowCount - 1, just above own row 0 at table row RowCount.
    if (region.side == FieldPlace::Side::Opponent)
        return FieldPlace::RowCount - 1 - int(region.row);
    return FieldPlace::RowCount + int(region.row);
}

QTableWidget *MatchSummaryWindow::createRegionTable(const MatchSummary &summary)
{
    // The table has one row per field row of each side and one column per half; each cell is set
    // at regionRow(region) and int(region.half).
    auto *table = new QTableWidget(2 * FieldPlace::RowCount, 2);
    table->setObjectName(QStringLiteral("regionTable"));
    table->setFont(designFont(FontName::PGothic, 9));
    table->setHorizontalHeaderLabels({QStringLiteral("左"), QStringLiteral("右")});
    QStringList rowNames;
    // For each table row, this finds the left-half region that lands on it and keeps that region's
    // name up to its last space. A name with no space gives lastIndexOf -1, and left(-1) keeps the
    // whole name.
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int index = 0; index < FieldRegion::Count; ++index) {
            const FieldRegion region = FieldRegion::fromIndex(index);
            if (region.half == FieldPlace::Half::Left && regionRow(region) == row) {
                const QString name = region.name();
                rowNames << name.left(name.lastIndexOf(u' '));
            }
        }
    }
    table->setVerticalHeaderLabels(rowNames);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(false);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    for (int index = 0; index < FieldRegion::Count; ++index) {
        const FieldRegion region = FieldRegion::fromIndex(index);
        const MatchSummary::RegionTime &time = summary.region(region);
        const std::optional<qint64> average = time.averageMs();
        // A region with takes shows its average and count; a region without takes shows the dash
        // from secondsText.
        QTableWidgetItem *item = cellItem(average ? QStringLiteral("%1（%2枚）")
                                                        .arg(MatchLook::secondsText(average))
                                                        .arg(time.taken)
                                                  : MatchLook::secondsText(std::nullopt),
                                          Qt::AlignRight);
        if (average) {
            const QColor fill = MatchLook::timeColour(*average, m_map->scaleEndMs());
            item->setBackground(fill);
            item->setForeground(MatchLook::textOn(fill));
        } else {
            // A region without takes gets the dead text colour and no fill.
            item->setForeground(MatchLook::DeadText);
        }
        // The tooltip gives the full region name, which the row header shortens.
        item->setToolTip(region.name());
        table->setItem(regionRow(region), int(region.half), item);
    }
    fitTable(table);
    // Both halves are widened to the wider column so they look even. The table is then fixed to
    // the header plus two cells plus the frame, so it never scrolls sideways.
    const int cell = std::max(table->columnWidth(0), table->columnWidth(1));
    table->setColumnWidth(0, cell);
    table->setColumnWidth(1, cell);
    table->setFixedWidth(table->verticalHeader()->sizeHint().width() + 2 * cell + 2 * table->frameWidth());
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return table;
}

QTableWidget *MatchSummaryWindow::createPoemTable(const MatchSummary &summary, const VerseTable &verses)
{
    // Rows follow slowestFirst: taken cards, slowest first, then the missed cards.
    const QList<ReadPoemReport> poems = summary.slowestFirst();
    auto *table = new QTableWidget(int(poems.size()), ColumnCount);
    table->setObjectName(QStringLiteral("poemTable"));
    table->setFont(designFont(FontName::PGothic, 9));
    table->setHorizontalHeaderLabels({QStringLiteral("札"), QStringLiteral("上の句"), QStringLiteral("決まり字"),
                                      QStringLiteral("場所"), QStringLiteral("札が決まってから"),
                                      QStringLiteral("お手つき")});
    table->horizontalHeaderItem(KimarijiColumn)
        ->setToolTip(QStringLiteral("その札が読まれた時の決まり字です。先に読まれた札によって短くなります。"));
    table->horizontalHeaderItem(PlaceColumn)->setToolTip(QStringLiteral("取った時、または読み終えた時に札があった場所です。"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setHighlightSections(false);

    const bool filled = verses.isFilled();
    for (int r = 0; r < poems.size(); ++r) {
        const ReadPoemReport &reading = poems.at(r);
        // A poem index outside the table shows the dash in the number and verse cells instead of a
        // lookup.
        const bool poem = reading.poem >= 0 && reading.poem < VerseTable::PoemCount;
        const QString dash = MatchLook::secondsText(std::nullopt);
        QTableWidgetItem *items[ColumnCount] = {
            cellItem(poem ? QStringLiteral("%1番").arg(reading.poem + 1) : dash, Qt::AlignRight),
            cellItem(poem && filled ? verses.verse(VerseTable::KamiKanji, reading.poem) : dash, Qt::AlignLeft),
            cellItem(reading.kimariji.isEmpty() ? dash : reading.kimariji, Qt::AlignLeft),
            cellItem(FieldRegion::of(reading.place).name(), Qt::AlignLeft),
            cellItem(reading.taken ? summaryTimedMark(summary.timedFrom(), reading) + MatchLook::secondsText(reading.takeMs())
                                   : QStringLiteral("取れず"),
                     reading.taken ? Qt::AlignRight : Qt::AlignHCenter),
            cellItem(faultText(reading.fault), Qt::AlignHCenter),
        };
        if (reading.taken) {
            const QColor fill = MatchLook::timeColour(reading.takeMs(), m_map->scaleEndMs());
            items[TimeColumn]->setBackground(fill);
            items[TimeColumn]->setForeground(MatchLook::textOn(fill));
            // Strip-timed cells have no tooltip. Other kinds explain where their time was counted
            // from, and the mark before the figure appears only when the kinds are mixed.
            if (reading.timedFrom != TimedFrom::Strip)
                items[TimeColumn]->setToolTip(TimedFromKinds::tip(reading.timedFrom));
        } else {
            // A card that was not taken is greyed in every cell, with one tooltip across the whole
            // row.
            for (QTableWidgetItem *item : items) {
                item->setBackground(MatchLook::DeadFill);
                item->setForeground(MatchLook::DeadText);
                item->setToolTip(QStringLiteral("取れなかった札です。"));
            }
        }
        // This runs after the greying, so a fault still shows in the mark colour on a dead row.
        if (reading.fault != ReadPoemReport::Fault::None)
            items[FaultColumn]->setForeground(MatchLook::Mark);
        for (int c = 0; c < ColumnCount; ++c)
            table->setItem(r, c, items[c]);
    }
    fitTable(table);
    // The verse column stretches only after fitTable, so any extra width goes to the upper verse.
    table->horizontalHeader()->setSectionResizeMode(VerseColumn, QHeaderView::Stretch);
    return table;
}

void MatchSummaryWindow::placeOnScreen()
{
    // The flag is set first, so placement happens once per window.
    m_placed = true;
    fitScrolledPageOnScreen(this, m_scroll, m_scroll->widget()->sizeHint(), [this](QSize wanted, QSize free) {
        // The wanted size is bounded by the free space. If the height was cut, the content will
        // scroll, so the width grows by the scroll bar's width, still within the free width.
        QSize chosen = wanted.boundedTo(free);
        // Cut short, it scrolls down: leave the scroll bar room beside the content.
        if (chosen.height() < wanted.height())
            chosen.setWidth(std::min(free.width(), chosen.width() + m_scroll->verticalScrollBar()->sizeHint().width()));
        return chosen;
    });
}

void MatchSummaryWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window, as 閉じる does; other keys go to QWidget.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MatchSummaryWindow::showEvent(QShowEvent *event)
{
    // Placement happens before the base show and only on the first show, so a window the player
    // has moved or resized keeps its place when shown again.
    if (!m_placed)
        placeOnScreen();
    QWidget::showEvent(event);
}
