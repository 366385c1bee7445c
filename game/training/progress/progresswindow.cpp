#include "training/progress/progresswindow.h"

#include "poems/kimariji.h"
#include "platform/fonts.h"
#include "training/poemcell.h"
#include "poems/versetable.h"
#include "training/weakness.h"
#include "training/look.h"

#include <QAbstractButton>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

using Look::Gothic;
using Look::Mincho;

constexpr int Columns = PoemCellLayout::Columns;
constexpr int CellGap = PoemCellLayout::Gap;
constexpr int SelectedBorder = 3;

const QColor TextColour = Look::Text;
const QColor FadedText(0x5a, 0x5a, 0x5a);
const QColor MarkColour = Look::Mark;

// Upper bounds of the bands of the weakness score, in seconds as a take is timed.
constexpr double BandLimits[] = {0.3, 0.6, 1.0, 1.5};

struct BandLook
{
    QColor fill;
    const char *label;
};

// Blue for fast through pale yellow to orange red for slow: the blue-yellow contrast
// survives the common colour blindnesses, and the lightness steps tell the neighbours
// apart where the hues merge. Every fill is light enough for black text.
const BandLook Bands[ProgressWindow::BandCount] = {
    {QColor(0x5e, 0x9f, 0xd6), "〜0.3秒"},
    {Look::PaleBlue, "0.3〜0.6秒"},
    {QColor(0xfe, 0xe8, 0x90), "0.6〜1.0秒"},
    {QColor(0xfc, 0xa5, 0x5d), "1.0〜1.5秒"},
    {QColor(0xe2, 0x55, 0x3f), "1.5秒〜"},
    {QColor(0xd4, 0xd4, 0xd4), "正解なし"},
    {Look::Blank, "未出題"},
};

// A band's box, as a grid cell and as its legend swatch: an unasked poem has only a dashed
// outline, and one never answered right is hatched, so neither needs its colour to be told
// from the timed ones.
void paintBandBox(QPainter &painter, const QRectF &box, ProgressWindow::Band band)
{
    painter.save();
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = ProgressWindow::bandColour(band);
    painter.fillRect(box, fill);
    if (band == ProgressWindow::NoRightAnswer) {
        painter.setClipRect(box);
        painter.setPen(QPen(fill.darker(118), 1.5));
        painter.setRenderHint(QPainter::Antialiasing);
        for (qreal x = box.left() - box.height(); x < box.right(); x += 7)
            painter.drawLine(QPointF(x, box.bottom()), QPointF(x + box.height(), box.top()));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipping(false);
    }
    QPen outline(band == ProgressWindow::NotAsked ? QColor(0x90, 0x90, 0x90) : fill.darker(150), 1);
    if (band == ProgressWindow::NotAsked)
        outline.setStyle(Qt::DashLine);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inner);
    painter.restore();
}

QString typicalText(const PoemRecord &record)
{
    const double typical = record.typicalFromDeciding();
    QString text = QStringLiteral("札が決まってから 中央値 ")
        + (std::isnan(typical) ? QStringLiteral("—") : secondsFigure(typical) + QStringLiteral("秒"));
    // A guess is neither fast nor slow: counted apart, so the player sees it was no take.
    if (const int guesses = record.recentGuesses())
        text += QStringLiteral("　決まる前に取った %1回").arg(guesses);
    return text;
}

// The kana upper verse with its 決まり字 marked. The spaces between phrases are no sounds, so
// the mark runs over the verse's first `sounds` other characters and leaves the spaces plain.
QString markedKana(const QString &verse, int sounds)
{
    QString html;
    bool marking = false;
    int counted = 0;
    for (const QChar c : verse) {
        const bool mark = c != VerseTable::PhraseSpace && counted < sounds;
        if (mark != marking) {
            html += mark ? QStringLiteral("<span style=\"color:%1; font-weight:bold; text-decoration:underline;\">")
                               .arg(MarkColour.name())
                         : QStringLiteral("</span>");
            marking = mark;
        }
        if (c != VerseTable::PhraseSpace)
            ++counted;
        html += QString(c).toHtmlEscaped();
    }
    if (marking)
        html += QStringLiteral("</span>");
    return html;
}

// What the history's store could hand over damaged: a negative count, a time that is no
// number, days out of order. The window shows the rest as it is.
HistorySummary cleaned(const HistorySummary &summary)
{
    HistorySummary clean = summary;
    for (PoemRecord &record : clean.poems) {
        record.asked = std::max(0, record.asked);
        record.lost = std::max(0, record.lost);
        record.falseTouches = std::max(0, record.falseTouches);
        record.recentAnswers.removeIf([](const RecentAnswer &a) { return !std::isfinite(a.fromDeciding); });
        const qsizetype extra = record.recentAnswers.size() - PoemRecord::RecentCount;
        if (extra > 0)
            record.recentAnswers.remove(0, extra);
    }
    clean.days.removeIf([](const DayRecord &d) { return !d.day.isValid() || !std::isfinite(d.averageGameSeconds); });
    std::stable_sort(clean.days.begin(), clean.days.end(),
                     [](const DayRecord &a, const DayRecord &b) { return a.day < b.day; });
    clean.answerCount = std::max<qint64>(0, clean.answerCount);
    return clean;
}

// A poem of the grid in the colour of its band; the chosen one is framed.
class BandCell : public PoemCell
{
public:
    using PoemCell::PoemCell;

    void setBand(ProgressWindow::Band band, const QString &detail)
    {
        m_band = band;
        setToolTip(QStringLiteral("%1番 %2\n%3").arg(number(), kimariji(), detail));
        setAccessibleName(QStringLiteral("%1番 %2 %3").arg(number(), kimariji(), detail));
        update();
    }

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
        paintBandBox(painter, rect(), m_band);
        paintLabel(painter, m_band == ProgressWindow::NotAsked ? FadedText : TextColour);

        if (m_selected) {
            const qreal half = SelectedBorder / 2.0;
            painter.setPen(QPen(TextColour, SelectedBorder));
            painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
        }
        if (hasFocus()) {
            painter.setPen(QPen(TextColour, 1, Qt::DotLine));
            painter.drawRect(QRectF(rect()).adjusted(SelectedBorder + 0.5, SelectedBorder + 0.5, -SelectedBorder - 0.5,
                                                     -SelectedBorder - 0.5));
        }
    }

private:
    ProgressWindow::Band m_band = ProgressWindow::NotAsked;
    bool m_selected = false;
};

class BandSwatch : public QWidget
{
public:
    BandSwatch(ProgressWindow::Band band, QWidget *parent)
        : QWidget(parent)
        , m_band(band)
    {
        setFixedSize(24, 16);
    }

    void setBand(ProgressWindow::Band band)
    {
        m_band = band;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintBandBox(painter, rect(), m_band);
    }

private:
    ProgressWindow::Band m_band;
};

// The width of the widest verse of a column. The verses are set in a font of full-width
// characters, so only the ones with the most characters can be the widest; a fallback font
// for a rare kanji may be wider, and the few of nearly the longest are measured as well.
qreal longestLine(const VerseTable &verses, int column, const QFont &font)
{
    qsizetype most = 0;
    for (int p = 0; p < VerseTable::PoemCount; ++p)
        most = std::max(most, verses.verse(column, p).size());
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        const QString verse = verses.verse(column, p);
        if (verse.size() >= most - 1)
            widest = std::max(widest, metrics.horizontalAdvance(verse));
    }
    return widest;
}

// Asks for all the room its page wants, as the page itself would: it scrolls only when the
// screen cannot give that much (QScrollArea's own hint stops at a few hundred pixels).
class PageScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        // A page with wrapped text is taller at its hinted width than its hint says.
        QSize page = widget()->sizeHint();
        if (widget()->hasHeightForWidth())
            page.setHeight(std::max(page.height(), widget()->heightForWidth(page.width())));
        const int frame = 2 * frameWidth();
        return page + QSize(frame, frame);
    }
};

QLabel *addLabel(QLayout *layout, const char *name, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    layout->addWidget(label);
    return label;
}

QChart *plainChart()
{
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 8, 4));
    chart->setBackgroundRoundness(0);
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundVisible(true);
    return chart;
}

// A chart drawn straight on the page, without a box of its own around it.
QChartView *chartView(QChart *chart, const char *name, QWidget *parent)
{
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::NoBrush);
    view->viewport()->setAutoFillBackground(false);
    return view;
}

void styleAxis(QAbstractAxis *axis, const QString &title)
{
    axis->setLabelsFont(designFont(Gothic, 9));
    axis->setTitleFont(designFont(Gothic, 9));
    axis->setTitleText(title);
}

} // namespace

ProgressWindow::ProgressWindow(const VerseTable &verses, const KimarijiTable &kimariji, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verses(verses)
    , m_kimariji(kimariji)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(QStringLiteral("練習の記録"));
    setFont(designFont(Gothic, 10.5));

    auto *layout = new QVBoxLayout(this);
    m_answerCount = new QLabel(this);
    m_answerCount->setObjectName(QStringLiteral("answerCount"));
    m_answerCount->setFont(designFont(Gothic, 12));
    layout->addWidget(m_answerCount);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("progressTabs"));
    // The grid and the details need more room than a small screen at 2x has: they scroll
    // there rather than push the window past the screen.
    m_gridScroll = new PageScrollArea;
    m_gridScroll->setObjectName(QStringLiteral("gridScroll"));
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setWidgetResizable(true);
    m_gridPage = createGridTab();
    m_gridScroll->setWidget(m_gridPage);
    m_tabs->addTab(m_gridScroll, QStringLiteral("札ごとの記録"));
    m_daysPage = new QWidget;
    m_daysPage->setObjectName(QStringLiteral("daysPage"));
    auto *daysLayout = new QVBoxLayout(m_daysPage);
    m_daysEmpty = new QLabel(QStringLiteral("まだ記録がありません。ゲームを遊ぶと、ここに日ごとの平均時間が表示されます。"),
                             m_daysPage);
    m_daysEmpty->setObjectName(QStringLiteral("daysEmpty"));
    m_daysEmpty->setAlignment(Qt::AlignCenter);
    m_daysEmpty->setWordWrap(true);
    daysLayout->addWidget(m_daysEmpty);
    m_tabs->addTab(m_daysPage, QStringLiteral("上達の記録"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_tabs->widget(index) == m_daysPage)
            ensureDaysChart();
    });
    layout->addWidget(m_tabs, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    setSummary(HistorySummary());
    selectPoem(0);
}

QWidget *ProgressWindow::createGridTab()
{
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setSpacing(16);

    auto *left = new QVBoxLayout;
    auto *orderRow = new QHBoxLayout;
    orderRow->addWidget(new QLabel(QStringLiteral("並べ方："), page));
    m_numberOrder = new QRadioButton(QStringLiteral("番号順"), page);
    m_numberOrder->setObjectName(QStringLiteral("numberOrder"));
    m_learningOrder = new QRadioButton(QStringLiteral("決まり字順"), page);
    m_learningOrder->setObjectName(QStringLiteral("learningOrder"));
    m_learningOrder->setToolTip(QStringLiteral("決まり字の短い札から、音の順に並べます。"));
    m_numberOrder->setChecked(true);
    orderRow->addWidget(m_numberOrder);
    orderRow->addWidget(m_learningOrder);
    orderRow->addStretch();
    connect(m_learningOrder, &QRadioButton::toggled, this, &ProgressWindow::setLearningOrderShown);
    left->addLayout(orderRow);

    const PoemCellLayout layout = PoemCellLayout::measure(m_kimariji);
    m_grid = new QWidget(page);
    m_grid->setObjectName(QStringLiteral("poemGrid"));
    m_grid->setFixedSize(Columns * layout.size.width() + (Columns - 1) * CellGap,
                         Columns * layout.size.height() + (Columns - 1) * CellGap);
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        auto *cell = new BandCell(p, m_kimariji.kimariji(p), layout, m_grid);
        cell->installEventFilter(this);
        connect(cell, &QAbstractButton::clicked, this, [this, p] { selectPoem(p); });
        m_cells[p] = cell;
        m_order << p;
    }
    placeCells();
    left->addWidget(m_grid);
    left->addWidget(createLegend());
    left->addStretch();
    row->addLayout(left);

    row->addWidget(createDetailPanel(), 1);
    return page;
}

QWidget *ProgressWindow::createLegend()
{
    auto *legend = new QWidget;
    legend->setObjectName(QStringLiteral("bandLegend"));
    const QFont small = designFont(Gothic, 9);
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
    for (int b = 0; b < BandCount; ++b) {
        if (b == NoRightAnswer)
            items->addSpacing(14);
        items->addWidget(new BandSwatch(Band(b), legend));
        auto *label = new QLabel(bandLabel(Band(b)), legend);
        label->setFont(small);
        items->addWidget(label);
        items->addSpacing(8);
    }
    items->addStretch();
    column->addLayout(items);
    return legend;
}

QWidget *ProgressWindow::createDetailPanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("poemDetail"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(panel);
    column->setSpacing(6);
    constexpr int ShimoIndent = 24;

    auto *heading = new QHBoxLayout;
    m_detailNumber = addLabel(heading, "detailNumber", designFont(Gothic, 16), panel);
    heading->addSpacing(12);
    m_detailKimariji = addLabel(heading, "detailKimariji", designFont(Gothic, 12), panel);
    heading->addStretch();
    column->addLayout(heading);

    const QFont verseFont = designFont(Mincho, 12);
    m_detailKamiKanji = addLabel(column, "detailKamiKanji", verseFont, panel);
    m_detailShimoKanji = addLabel(column, "detailShimoKanji", verseFont, panel);
    m_detailShimoKanji->setIndent(ShimoIndent);
    const QFont kanaFont = designFont(Mincho, 11);
    m_detailKamiKana = addLabel(column, "detailKamiKana", kanaFont, panel);
    m_detailKamiKana->setTextFormat(Qt::RichText);
    m_detailPoet = addLabel(column, "detailPoet", designFont(Gothic, 10.5), panel);
    m_detailPoet->setAlignment(Qt::AlignRight);
    for (QLabel *label : {m_detailKamiKanji, m_detailShimoKanji, m_detailKamiKana, m_detailPoet})
        label->setWordWrap(true);
    // Wide enough for every verse on one line; the wrapping is for a font wider than the
    // one measured here.
    QFont markedFont = kanaFont;
    markedFont.setBold(true);
    qreal widest = 0;
    for (const auto &[verseColumn, verseFontUsed, indent] : {std::tuple(VerseTable::KamiKanji, verseFont, 0),
                                                             std::tuple(VerseTable::ShimoKanji, verseFont, ShimoIndent),
                                                             std::tuple(VerseTable::KamiKana, markedFont, 0)}) {
        widest = std::max(widest, longestLine(m_verses, verseColumn, verseFontUsed) + indent);
    }
    const QMargins margins = column->contentsMargins();
    panel->setMinimumWidth(int(std::ceil(widest)) + margins.left() + margins.right() + 2 * panel->frameWidth() + 2);

    auto *rule = new QFrame(panel);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    column->addWidget(rule);

    auto *counts = new QHBoxLayout;
    counts->setSpacing(18);
    m_detailAsked = addLabel(counts, "detailAsked", font(), panel);
    m_detailFalseTouches = addLabel(counts, "detailFalseTouches", font(), panel);
    m_detailLost = addLabel(counts, "detailLost", font(), panel);
    counts->addStretch();
    column->addLayout(counts);

    auto *typical = new QHBoxLayout;
    m_detailBand = new BandSwatch(NotAsked, panel);
    typical->addWidget(m_detailBand);
    m_detailTypical = addLabel(typical, "detailTypical", font(), panel);
    typical->addStretch();
    column->addLayout(typical);

    m_recentStack = new QStackedWidget(panel);
    m_recentMissing = new QLabel(m_recentStack);
    m_recentMissing->setObjectName(QStringLiteral("detailNoAnswers"));
    m_recentMissing->setAlignment(Qt::AlignCenter);
    m_recentMissing->setWordWrap(true);
    m_recentStack->addWidget(m_recentMissing);
    createRecentChart();
    m_recentStack->addWidget(m_recentChart);
    column->addWidget(m_recentStack, 1);
    return panel;
}

ProgressWindow::Band ProgressWindow::bandOf(const PoemRecord &record)
{
    if (record.asked <= 0)
        return NotAsked;
    // As the window shows it: a time that is no number tells nothing and is left out.
    PoemRecord shown = record;
    shown.recentAnswers.removeIf([](const RecentAnswer &a) { return !std::isfinite(a.fromDeciding); });
    if (shown.recentFromDeciding().isEmpty())
        return NoRightAnswer;
    const double score = Weakness::score(shown);
    int band = Fastest;
    for (double limit : BandLimits) {
        if (score < limit)
            return Band(band);
        ++band;
    }
    return Slowest;
}

QColor ProgressWindow::bandColour(Band band)
{
    return Bands[std::clamp(int(band), 0, BandCount - 1)].fill;
}

QString ProgressWindow::bandLabel(Band band)
{
    return QString::fromUtf8(Bands[std::clamp(int(band), 0, BandCount - 1)].label);
}

QList<int> ProgressWindow::learningOrder(const KimarijiTable &kimariji)
{
    return kimariji.learningOrder();
}

void ProgressWindow::setSummary(const HistorySummary &summary)
{
    m_summary = cleaned(summary);
    m_answerCount->setText(QStringLiteral("記録した問題 %1問").arg(QLocale(QLocale::Japanese).toString(m_summary.answerCount)));
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        const PoemRecord &record = m_summary.poems.at(p);
        const Band band = bandOf(record);
        const QString detail = band == NotAsked ? bandLabel(NotAsked)
            : band == NoRightAnswer             ? bandLabel(NoRightAnswer)
                                                : bandLabel(band) + QStringLiteral("\n") + typicalText(record);
        static_cast<BandCell *>(m_cells.at(p))->setBand(band, detail);
    }
    showDetail();
    if (m_daysChart)
        updateDaysChart();
}

void ProgressWindow::setLearningOrderShown(bool learning)
{
    if (learning != m_learningOrder->isChecked())
        (learning ? m_learningOrder : m_numberOrder)->setChecked(true);
    QList<int> order = learning ? learningOrder(m_kimariji) : QList<int>();
    if (!learning) {
        for (int p = 0; p < VerseTable::PoemCount; ++p)
            order << p;
    }
    if (order == m_order)
        return;
    m_order = order;
    placeCells();
}

bool ProgressWindow::isLearningOrderShown() const
{
    return m_learningOrder->isChecked();
}

void ProgressWindow::placeCells()
{
    for (int position = 0; position < m_order.size(); ++position) {
        QWidget *cell = m_cells.at(m_order.at(position));
        cell->move((position % Columns) * (cell->width() + CellGap), (position / Columns) * (cell->height() + CellGap));
    }
}

void ProgressWindow::selectPoem(int poemIndex)
{
    if (poemIndex < 0 || poemIndex >= VerseTable::PoemCount)
        return;
    setSelectedCell(poemIndex);
    showDetail();
}

void ProgressWindow::setSelectedCell(int poemIndex)
{
    static_cast<BandCell *>(m_cells.at(m_selected))->setSelected(false);
    m_selected = poemIndex;
    static_cast<BandCell *>(m_cells.at(m_selected))->setSelected(true);
}

void ProgressWindow::moveSelection(int dx, int dy)
{
    const int position = int(m_order.indexOf(m_selected));
    const int target = std::clamp(position + dx + dy * Columns, 0, int(m_order.size()) - 1);
    if (dy != 0 && (position + dy * Columns < 0 || position + dy * Columns >= m_order.size()))
        return;
    selectPoem(m_order.at(target));
    m_cells.at(m_selected)->setFocus(Qt::OtherFocusReason);
}

bool ProgressWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *cell = qobject_cast<QAbstractButton *>(watched);
        const int poem = int(std::find(m_cells.cbegin(), m_cells.cend(), cell) - m_cells.cbegin());
        if (poem < VerseTable::PoemCount) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Left:
                moveSelection(-1, 0);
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
                selectPoem(poem);
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProgressWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProgressWindow::showDetail()
{
    const int p = m_selected;
    const PoemRecord &record = m_summary.poems.at(p);
    m_detailNumber->setText(QStringLiteral("%1番").arg(p + 1));
    m_detailKimariji->setText(QStringLiteral("決まり字　%1").arg(m_kimariji.kimariji(p)));
    m_detailKamiKanji->setText(m_verses.verse(VerseTable::KamiKanji, p));
    m_detailShimoKanji->setText(m_verses.verse(VerseTable::ShimoKanji, p));
    m_detailKamiKana->setText(markedKana(m_verses.verse(VerseTable::KamiKana, p), m_kimariji.length(p)));
    m_detailPoet->setText(m_verses.poetName(p));
    m_detailAsked->setText(QStringLiteral("出題 %1回").arg(record.asked));
    m_detailFalseTouches->setText(QStringLiteral("お手つき %1回").arg(record.falseTouches));
    m_detailLost->setText(QStringLiteral("取れなかった %1回").arg(record.lost));
    m_detailTypical->setText(typicalText(record));

    static_cast<BandSwatch *>(m_detailBand)->setBand(bandOf(record));

    if (record.recentFromDeciding().isEmpty()) {
        m_recentMissing->setText(record.asked == 0 ? QStringLiteral("この札はまだ出題されていません。")
                                                   : QStringLiteral("この札にはまだ正解がありません。\n正解すると、ここに取るまでの時間が表示されます。"));
        m_recentStack->setCurrentWidget(m_recentMissing);
    } else {
        updateRecentChart(record);
        m_recentStack->setCurrentWidget(m_recentChart);
    }
}

void ProgressWindow::createRecentChart()
{
    QChart *chart = plainChart();
    m_recentX = new QValueAxis(chart);
    styleAxis(m_recentX, QStringLiteral("直近の正解（古い順）"));
    m_recentX->setTickType(QValueAxis::TicksDynamic);
    m_recentX->setLabelFormat(QStringLiteral("%d"));
    m_recentX->setGridLineVisible(false);
    m_recentY = new QValueAxis(chart);
    styleAxis(m_recentY, QStringLiteral("札が決まってからの時間（秒）"));
    m_recentY->setLabelFormat(QStringLiteral("%.1f"));
    chart->addAxis(m_recentX, Qt::AlignBottom);
    chart->addAxis(m_recentY, Qt::AlignLeft);

    // Below zero the card was taken before its deciding character was shown: shaded in the
    // fastest band's colour.
    m_earlyArea = new QAreaSeries;
    m_earlyArea->setObjectName(QStringLiteral("earlyArea"));
    m_earlyArea->setUpperSeries(new QLineSeries(m_earlyArea));
    m_earlyArea->setLowerSeries(new QLineSeries(m_earlyArea));
    QColor shade = bandColour(Fastest);
    shade.setAlpha(70);
    m_earlyArea->setBrush(shade);
    m_earlyArea->setPen(Qt::NoPen);
    m_zeroLine = new QLineSeries;
    m_zeroLine->setObjectName(QStringLiteral("zeroLine"));
    m_zeroLine->setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
    m_recentTimes = new QLineSeries;
    m_recentTimes->setObjectName(QStringLiteral("recentTimes"));
    m_recentTimes->setPointsVisible(true);
    m_recentTimes->setMarkerSize(7);
    m_recentTimes->setPen(QPen(Look::Line, 2));
    for (QAbstractSeries *series : std::initializer_list<QAbstractSeries *>{m_earlyArea, m_zeroLine, m_recentTimes}) {
        chart->addSeries(series);
        series->attachAxis(m_recentX);
        series->attachAxis(m_recentY);
    }

    m_recentChart = chartView(chart, "detailChart", m_recentStack);
    m_recentChart->setMinimumHeight(220);
}

void ProgressWindow::updateRecentChart(const PoemRecord &record)
{
    const QList<double> times = record.recentFromDeciding();
    const qsizetype n = times.size();
    const auto [low, high] = std::minmax_element(times.cbegin(), times.cend());
    const double span = std::max(0.5, std::max(0.0, *high) - std::min(0.0, *low));
    m_recentY->setRange(*low < 0 ? *low - span * 0.1 : 0.0, std::max(0.0, *high) + span * 0.1);
    m_recentY->applyNiceNumbers();
    const double left = 0.5, right = n + 0.5;
    m_recentX->setRange(left, right);
    m_recentX->setTickAnchor(n > 10 ? 5 : 1);
    m_recentX->setTickInterval(n > 10 ? 5 : 1);

    QList<QPointF> points;
    for (qsizetype i = 0; i < n; ++i)
        points << QPointF(double(i + 1), times.at(i));
    m_recentTimes->replace(points);
    m_zeroLine->replace({QPointF(left, 0), QPointF(right, 0)});
    m_earlyArea->upperSeries()->replace({QPointF(left, 0), QPointF(right, 0)});
    m_earlyArea->lowerSeries()->replace({QPointF(left, m_recentY->min()), QPointF(right, m_recentY->min())});
    m_earlyArea->setVisible(m_recentY->min() < 0);
}

void ProgressWindow::ensureDaysChart()
{
    if (m_daysChart)
        return;
    m_daysCaption = new QLabel(QStringLiteral("「開始」から正しい札を取るまでの1問あたりの平均時間を、日ごとに表しています。"
                                              "その日に遊んだすべてのゲーム（練習を含む）の平均です。"),
                               m_daysPage);
    m_daysCaption->setWordWrap(true);
    m_daysCaption->setObjectName(QStringLiteral("daysCaption"));

    QChart *chart = plainChart();
    m_daysX = new QDateTimeAxis(chart);
    styleAxis(m_daysX, QStringLiteral("日付"));
    m_daysY = new QValueAxis(chart);
    styleAxis(m_daysY, QStringLiteral("平均時間（秒）"));
    m_daysY->setLabelFormat(QStringLiteral("%.1f"));
    chart->addAxis(m_daysX, Qt::AlignBottom);
    chart->addAxis(m_daysY, Qt::AlignLeft);
    m_dayAverages = new QLineSeries;
    m_dayAverages->setObjectName(QStringLiteral("dayAverages"));
    m_dayAverages->setPointsVisible(true);
    m_dayAverages->setPen(QPen(Look::Line, 2));
    chart->addSeries(m_dayAverages);
    m_dayAverages->attachAxis(m_daysX);
    m_dayAverages->attachAxis(m_daysY);

    m_daysChart = chartView(chart, "daysChart", m_daysPage);
    m_daysPage->layout()->addWidget(m_daysCaption);
    m_daysPage->layout()->addWidget(m_daysChart);
    updateDaysChart();
}

void ProgressWindow::updateDaysChart()
{
    const QList<DayRecord> &days = m_summary.days;
    m_daysEmpty->setVisible(days.isEmpty());
    m_daysCaption->setVisible(!days.isEmpty());
    m_daysChart->setVisible(!days.isEmpty());
    if (days.isEmpty()) {
        m_dayAverages->clear();
        return;
    }

    // Noon, so that a change to or from summer time never moves a point or a tick to
    // another date.
    const auto at = [](const QDate &day) { return QDateTime(day, QTime(12, 0)); };
    QList<QPointF> points;
    double highest = 0;
    for (const DayRecord &d : days) {
        points << QPointF(double(at(d.day).toMSecsSinceEpoch()), d.averageGameSeconds);
        highest = std::max(highest, d.averageGameSeconds);
    }
    m_dayAverages->replace(points);
    m_dayAverages->setMarkerSize(days.size() > 60 ? 4 : 7);

    // Ticks on whole days, with a day of room before the first point and at least one after
    // the last: up to six intervals, or four to six of the length that wastes least room.
    const QDate first = days.first().day;
    const QDate last = days.last().day;
    const qint64 room = first.daysTo(last) + 2;
    qint64 step = 1;
    qint64 intervals = room;
    if (room > 6) {
        qint64 waste = room;
        for (qint64 count = 6; count >= 4; --count) {
            const qint64 length = (room + count - 1) / count;
            if (length * count - room < waste) {
                waste = length * count - room;
                step = length;
                intervals = count;
            }
        }
    }
    m_daysX->setFormat(first.year() == last.year() ? QStringLiteral("M/d") : QStringLiteral("yyyy/M/d"));
    m_daysX->setRange(at(first.addDays(-1)), at(first.addDays(step * intervals - 1)));
    m_daysX->setTickCount(int(intervals) + 1);
    m_daysY->setRange(0, std::max(1.0, highest * 1.1));
    m_daysY->applyNiceNumbers();
}

void ProgressWindow::setUnreadable()
{
    m_answerCount->setText(QStringLiteral("練習の記録を読み込めませんでした。表示は前に読んだときのものです。"));
}

void ProgressWindow::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        adjustSize();
        return;
    }
    // Laid out once at its hint, then grown by whatever the grid page still lacks: a page
    // with wrapped text learns its height only at its width.
    resize(sizeHint());
    layout()->activate();
    QSize page = m_gridPage->sizeHint();
    if (m_gridPage->hasHeightForWidth())
        page.setHeight(std::max(page.height(), m_gridPage->heightForWidth(page.width())));
    const QSize shown = m_gridScroll->viewport()->size();
    const QSize wanted = size() + QSize(std::max(0, page.width() - shown.width()), std::max(0, page.height() - shown.height()));
    // Room for the window manager's frame around it.
    const QSize free = screen->availableGeometry().size() - QSize(16, 40);
    resize(wanted.boundedTo(free).expandedTo(minimumSizeHint().boundedTo(free)));
    move(screen->availableGeometry().center() - rect().center());
}
