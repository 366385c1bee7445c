#include "training/progress/progresswindow.h"

#include "platform/fonts.h"
#include "platform/placement.h"
#include "poems/kimariji.h"
#include "training/look.h"
#include "training/progress/dayschart.h"
#include "training/progress/matchpage.h"
#include "training/progress/pagescrollarea.h"
#include "training/progress/poemdetail.h"
#include "training/progress/poemgrid.h"
#include "training/weakness.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using Look::Gothic;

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

} // namespace

ProgressWindow::ProgressWindow(const VerseTable &verses, const KimarijiTable &kimariji, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(QStringLiteral("練習の記録"));
    setFont(designFont(Gothic, 10.5));

    auto *layout = new QVBoxLayout(this);
    m_answerCount = new QLabel(this);
    m_answerCount->setObjectName(QStringLiteral("answerCount"));
    m_answerCount->setFont(designFont(Gothic, 12));
    layout->addWidget(m_answerCount);
    m_waiting = new QLabel(this);
    m_waiting->setObjectName(QStringLiteral("waitingAnswers"));
    m_waiting->setWordWrap(true);
    m_waiting->hide();
    layout->addWidget(m_waiting);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("progressTabs"));
    // The grid and the details need more room than a small screen at 2x has: they scroll
    // there rather than push the window past the screen.
    m_gridScroll = new PageScrollArea;
    m_gridScroll->setObjectName(QStringLiteral("gridScroll"));
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setWidgetResizable(true);
    m_detail = new PoemDetail(verses, kimariji);
    m_grid = new PoemGrid(kimariji, m_detail);
    connect(m_grid, &PoemGrid::poemSelected, this, &ProgressWindow::showDetail);
    m_gridScroll->setWidget(m_grid);
    m_tabs->addTab(m_gridScroll, QStringLiteral("札ごとの記録"));
    m_days = new DaysChart;
    m_tabs->addTab(m_days, QStringLiteral("上達の記録"));
    m_matches = new MatchPage;
    m_tabs->addTab(m_matches, QStringLiteral("一人取り"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_tabs->widget(index) == m_days)
            m_days->ensureChart();
        else if (m_tabs->widget(index) == m_matches)
            m_matches->ensureBuilt();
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
    m_grid->setSummary(m_summary);
    showDetail();
    m_days->setDays(m_summary.days);
}

void ProgressWindow::setLearningOrderShown(bool learning)
{
    m_grid->setLearningOrderShown(learning);
}

bool ProgressWindow::isLearningOrderShown() const
{
    return m_grid->isLearningOrderShown();
}

QList<int> ProgressWindow::shownOrder() const
{
    return m_grid->shownOrder();
}

QAbstractButton *ProgressWindow::cell(int poemIndex) const
{
    return m_grid->cell(poemIndex);
}

int ProgressWindow::selectedPoem() const
{
    return m_grid->selectedPoem();
}

void ProgressWindow::selectPoem(int poemIndex)
{
    m_grid->selectPoem(poemIndex);
}

void ProgressWindow::showDetail()
{
    const int p = m_grid->selectedPoem();
    m_detail->showPoem(p, m_summary.poems.at(p));
}

void ProgressWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProgressWindow::setUnreadable()
{
    m_answerCount->setText(QStringLiteral("練習の記録を読み込めませんでした。表示は前に読んだときのものです。"));
}

void ProgressWindow::setWaiting(qsizetype answers)
{
    m_waiting->setText(QStringLiteral("%1件の記録が書き込み待ちです。書き込めるようになりしだい、記録に加わります。").arg(answers));
    m_waiting->setVisible(answers > 0);
}

void ProgressWindow::setMatches(const MatchRecord &record)
{
    m_matches->setRecord(record);
}

void ProgressWindow::setMatchesUnreadable()
{
    m_matches->setUnreadable();
}

void ProgressWindow::placeOnScreen()
{
    // Grown by whatever the grid page still lacks: a page with wrapped text learns its height
    // only at its width.
    QSize page = m_grid->sizeHint();
    if (m_grid->hasHeightForWidth())
        page.setHeight(std::max(page.height(), m_grid->heightForWidth(page.width())));
    fitScrolledPageOnScreen(this, m_gridScroll, page, [this](QSize wanted, QSize free) {
        return wanted.boundedTo(free).expandedTo(minimumSizeHint().boundedTo(free));
    });
}
