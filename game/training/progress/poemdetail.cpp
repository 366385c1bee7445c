/*
 * Shows one poem's details: its number, 決まり字, verses and poet, its counts, the band swatch with
 * the median time, and a chart of its recent right answers. The constructor lays out every label
 * once and sizes the frame to fit the widest verse of all poems. showPoem then fills the labels
 * for a chosen poem and switches between a note and the chart, redrawing the chart through
 * updateRecentChart only when there are times to plot.
 */
#include "training/progress/poemdetail.h"

#include "platform/fonts.h"
#include "poems/kimariji.h"
#include "poems/versetable.h"
#include "training/history/historydata.h"
#include "training/look.h"
#include "training/progress/bandswatch.h"
#include "training/progress/progresswindow.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QStackedWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

using Look::Gothic;
using Look::Mincho;

QLabel *addLabel(QLayout *layout, const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    layout->addWidget(label);
    return label;
}

QLabel *addLabel(QLayout *layout, const char *name, const QFont &font, QWidget *parent)
{
    QLabel *label = addLabel(layout, name, parent);
    label->setFont(font);
    return label;
}

// The kana upper verse with its 決まり字 marked. The spaces between phrases are no sounds, so
// the mark runs over the verse's first `sounds` other characters and leaves the spaces plain.
QString markedKana(const QString &verse, int sounds)
{
    QString html;
    bool marking = false;
    int counted = 0;
    for (const QChar c : verse) {
        // A character is marked while fewer than `sounds` non-space characters came before it;
        // with sounds 3 and a phrase space after the second character, the first two are marked,
        // the space closes the span, the third opens a new one and the fourth closes it again.
        const bool mark = c != VerseTable::PhraseSpace && counted < sounds;
        if (mark != marking) {
            html += mark ? QStringLiteral("<span style=\"color:%1; font-weight:bold; text-decoration:underline;\">")
                               .arg(Look::Mark.name())
                         : QStringLiteral("</span>");
            marking = mark;
        }
        if (c != VerseTable::PhraseSpace)
            ++counted;
        // Each character is escaped, since the label renders rich text.
        html += QString(c).toHtmlEscaped();
    }
    // A span still open at the end, as when the whole verse is marked, is closed here.
    if (marking)
        html += QStringLiteral("</span>");
    return html;
}

// The width of the widest verse of a column. The verses are set in a font of full-width
// characters, so only the ones with the most characters can be the widest; a fallback font
// for a rare kanji may be wider, and the few of nearly the longest are measured as well.
qreal longestLine(const VerseTable &verses, int column, const QFont &font)
{
    // First pass: the most characters any verse of the column has.
    qsizetype most = 0;
    for (int p = 0; p < VerseTable::PoemCount; ++p)
        most = std::max(most, verses.verse(column, p).size());
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        const QString verse = verses.verse(column, p);
        // Only verses within one character of that count are measured.
        if (verse.size() >= most - 1)
            widest = std::max(widest, metrics.horizontalAdvance(verse));
    }
    return widest;
}

} // namespace

PoemDetail::PoemDetail(const VerseTable &verses, const KimarijiTable &kimariji, QWidget *parent)
    : QFrame(parent)
    , m_verses(verses)
    , m_kimariji(kimariji)
{
    setObjectName(QStringLiteral("poemDetail"));
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(6);
    // The lower verse is indented by this many pixels, and the width check below adds the same
    // amount.
    constexpr int ShimoIndent = 24;

    auto *heading = new QHBoxLayout;
    m_number = addLabel(heading, "detailNumber", designFont(Gothic, 16), this);
    heading->addSpacing(12);
    m_kimarijiLabel = addLabel(heading, "detailKimariji", designFont(Gothic, 12), this);
    heading->addStretch();
    column->addLayout(heading);

    const QFont verseFont = designFont(Mincho, 12);
    m_kamiKanji = addLabel(column, "detailKamiKanji", verseFont, this);
    m_shimoKanji = addLabel(column, "detailShimoKanji", verseFont, this);
    m_shimoKanji->setIndent(ShimoIndent);
    const QFont kanaFont = designFont(Mincho, 11);
    m_kamiKana = addLabel(column, "detailKamiKana", kanaFont, this);
    m_kamiKana->setTextFormat(Qt::RichText);
    m_poet = addLabel(column, "detailPoet", designFont(Gothic, 10.5), this);
    m_poet->setAlignment(Qt::AlignRight);
    for (QLabel *label : {m_kamiKanji, m_shimoKanji, m_kamiKana, m_poet})
        label->setWordWrap(true);
    // Wide enough for every verse on one line; the wrapping is for a font wider than the
    // one measured here.
    QFont markedFont = kanaFont;
    // The kana are measured in bold, since the marked sounds are set bold and may be wider than
    // plain text.
    markedFont.setBold(true);
    qreal widest = 0;
    for (const auto &[verseColumn, verseFontUsed, indent] : {std::tuple(VerseTable::KamiKanji, verseFont, 0),
                                                             std::tuple(VerseTable::ShimoKanji, verseFont, ShimoIndent),
                                                             std::tuple(VerseTable::KamiKana, markedFont, 0)}) {
        widest = std::max(widest, longestLine(m_verses, verseColumn, verseFontUsed) + indent);
    }
    const QMargins margins = column->contentsMargins();
    // The widest line plus the layout's side margins, the frame on both sides and two spare
    // pixels.
    setMinimumWidth(int(std::ceil(widest)) + margins.left() + margins.right() + 2 * frameWidth() + 2);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    column->addWidget(rule);

    // The figures in the window's own font.
    auto *counts = new QHBoxLayout;
    counts->setSpacing(18);
    m_asked = addLabel(counts, "detailAsked", this);
    m_falseTouches = addLabel(counts, "detailFalseTouches", this);
    m_lost = addLabel(counts, "detailLost", this);
    counts->addStretch();
    column->addLayout(counts);

    auto *typical = new QHBoxLayout;
    // Starts as NotAsked until showPoem sets the poem's band.
    m_band = new BandSwatch(ProgressWindow::NotAsked, this);
    typical->addWidget(m_band);
    m_typical = addLabel(typical, "detailTypical", this);
    typical->addStretch();
    column->addLayout(typical);

    // The stack holds the note for a poem with no times and the chart; showPoem chooses which one
    // shows.
    m_recentStack = new QStackedWidget(this);
    m_recentMissing = new QLabel(m_recentStack);
    m_recentMissing->setObjectName(QStringLiteral("detailNoAnswers"));
    m_recentMissing->setAlignment(Qt::AlignCenter);
    m_recentMissing->setWordWrap(true);
    m_recentStack->addWidget(m_recentMissing);
    // createRecentChart parents its view to m_recentStack, so the stack must exist before this
    // call.
    createRecentChart();
    m_recentStack->addWidget(m_recentChart);
    column->addWidget(m_recentStack, 1);
    // Hidden, it takes no room: in silence the details are as they always were.
    m_timedFrom = addLabel(column, "detailTimedFrom", this);
    m_timedFrom->setWordWrap(true);
    m_timedFrom->hide();
}

QString PoemDetail::typicalText(const PoemRecord &record)
{
    // A NaN median shows as a dash instead of a number of seconds.
    const double typical = record.typicalFromDeciding();
    QString text = QStringLiteral("札が決まってから 中央値 ")
        + (std::isnan(typical) ? QStringLiteral("—") : secondsFigure(typical) + QStringLiteral("秒"));
    // A guess is neither fast nor slow: counted apart, so the player sees it was no take.
    if (const int guesses = record.recentGuesses())
        text += QStringLiteral("　決まる前に取った %1回").arg(guesses);
    return text;
}

// With the voice's timing the strip shows each character as its sound begins, so a time from the
// sound sits beside a silent one as it is. Only the strip's times while a voice read without
// that timing, whose steps need not meet what was heard, are told apart.
QString PoemDetail::timedFromText(const PoemRecord &record)
{
    // Counts right answers (those not lost) and, among them, those timed from the voiced strip.
    int right = 0;
    int voicedStrip = 0;
    for (const RecentAnswer &answer : record.recentAnswers) {
        if (answer.lost)
            continue;
        ++right;
        voicedStrip += answer.timedFrom == TimedFrom::VoicedStrip ? 1 : 0;
    }
    // An empty text tells showPoem to hide the label.
    if (voicedStrip == 0)
        return {};
    const QString why = QStringLiteral("読み上げの音の時刻がわからないため、文字が出た時から計った時間です。");
    // One wording when every right answer was timed that way, another naming how many were.
    if (voicedStrip == right)
        return QStringLiteral("直近の正解はどれも、") + why;
    return QStringLiteral("直近の正解のうち %1回（図の灰色の点）は、").arg(voicedStrip) + why;
}

void PoemDetail::showPoem(int poemIndex, const PoemRecord &record)
{
    const int p = poemIndex;
    // Poems are shown numbered from 1, while the index counts from 0.
    m_number->setText(QStringLiteral("%1番").arg(p + 1));
    m_kimarijiLabel->setText(QStringLiteral("決まり字　%1").arg(m_kimariji.kimariji(p)));
    m_kamiKanji->setText(m_verses.verse(VerseTable::KamiKanji, p));
    m_shimoKanji->setText(m_verses.verse(VerseTable::ShimoKanji, p));
    // The 決まり字's length is how many sounds of the kana verse get the mark.
    m_kamiKana->setText(markedKana(m_verses.verse(VerseTable::KamiKana, p), m_kimariji.length(p)));
    m_poet->setText(m_verses.poetName(p));
    m_asked->setText(QStringLiteral("出題 %1回").arg(record.asked));
    m_falseTouches->setText(QStringLiteral("お手つき %1回").arg(record.falseTouches));
    m_lost->setText(QStringLiteral("取れなかった %1回").arg(record.lost));
    m_typical->setText(typicalText(record));

    // The swatch shows the band bandOf assigns to this record.
    m_band->setBand(ProgressWindow::bandOf(record));

    // No times to plot: the note says whether the poem was never asked or was asked without a
    // right answer yet. updateRecentChart runs only in the other branch, which it needs, as it
    // reads the lowest and highest time.
    if (record.recentFromDeciding().isEmpty()) {
        m_recentMissing->setText(record.asked == 0 ? QStringLiteral("この札はまだ出題されていません。")
                                                   : QStringLiteral("この札にはまだ正解がありません。\n正解すると、ここに取るまでの時間が表示されます。"));
        m_recentStack->setCurrentWidget(m_recentMissing);
    } else {
        updateRecentChart(record);
        m_recentStack->setCurrentWidget(m_recentChart);
    }
    const QString timedFrom = timedFromText(record);
    m_timedFrom->setText(timedFrom);
    m_timedFrom->setVisible(!timedFrom.isEmpty());
}

void PoemDetail::createRecentChart()
{
    QChart *chart = Look::plainChart();
    m_recentX = new QValueAxis(chart);
    Look::styleAxis(m_recentX, QStringLiteral("直近の正解（古い順）"));
    // Dynamic ticks follow the anchor and interval that updateRecentChart sets from the number of
    // answers.
    m_recentX->setTickType(QValueAxis::TicksDynamic);
    m_recentX->setLabelFormat(QStringLiteral("%d"));
    m_recentX->setGridLineVisible(false);
    m_recentY = new QValueAxis(chart);
    Look::styleAxis(m_recentY, QStringLiteral("札が決まってからの時間（秒）"));
    m_recentY->setLabelFormat(QStringLiteral("%.1f"));
    chart->addAxis(m_recentX, Qt::AlignBottom);
    chart->addAxis(m_recentY, Qt::AlignLeft);

    // Below zero the card was taken before its deciding character was shown: shaded in the
    // fastest band's colour.
    m_earlyArea = new QAreaSeries;
    m_earlyArea->setObjectName(QStringLiteral("earlyArea"));
    // Both bounding lines are owned by the area series; updateRecentChart fills them with the zero
    // line and the axis minimum.
    m_earlyArea->setUpperSeries(new QLineSeries(m_earlyArea));
    m_earlyArea->setLowerSeries(new QLineSeries(m_earlyArea));
    QColor shade = ProgressWindow::bandColour(ProgressWindow::Fastest);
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
    // All three series share both axes, so the shading and the zero line line up with the answer
    // points.
    for (QAbstractSeries *series : std::initializer_list<QAbstractSeries *>{m_earlyArea, m_zeroLine, m_recentTimes}) {
        chart->addSeries(series);
        series->attachAxis(m_recentX);
        series->attachAxis(m_recentY);
    }

    m_recentChart = Look::chartView(chart, "detailChart", m_recentStack);
    // Keeps the chart at least 220 pixels tall however the column is squeezed.
    m_recentChart->setMinimumHeight(220);
}

void PoemDetail::updateRecentChart(const PoemRecord &record)
{
    const QList<double> times = record.recentFromDeciding();
    const qsizetype n = times.size();
    // Needs at least one time, which showPoem ensures before calling.
    const auto [low, high] = std::minmax_element(times.cbegin(), times.cend());
    // The span covers zero and every time, at least half a second: times -0.3 and 1.2 give span
    // 1.5 and a range of -0.45 to 1.35; a lone 0.1 gives span 0.5 and a range of 0 to 0.15, before
    // nice rounding.
    const double span = std::max(0.5, std::max(0.0, *high) - std::min(0.0, *low));
    m_recentY->setRange(*low < 0 ? *low - span * 0.1 : 0.0, std::max(0.0, *high) + span * 0.1);
    m_recentY->applyNiceNumbers();
    // Half a step beyond each end, so the points at 1 and n don't sit on the plot's edges.
    const double left = 0.5, right = n + 0.5;
    m_recentX->setRange(left, right);
    // Up to 10 answers, every one gets a tick; past that, ticks fall at 5, 10, 15 and so on.
    m_recentX->setTickAnchor(n > 10 ? 5 : 1);
    m_recentX->setTickInterval(n > 10 ? 5 : 1);

    QList<QPointF> points;
    for (qsizetype i = 0; i < n; ++i)
        points << QPointF(double(i + 1), times.at(i));
    m_recentTimes->replace(points);
    // Colours set for the previous poem's points are dropped before the new ones are set.
    m_recentTimes->clearPointsConfiguration();
    // The index advances only on answers not lost, so it lines up with the plotted points as long
    // as recentFromDeciding lists just those answers in the same order.
    int point = 0;
    for (const RecentAnswer &answer : record.recentAnswers) {
        if (answer.lost)
            continue;
        if (answer.timedFrom == TimedFrom::VoicedStrip)
            m_recentTimes->setPointConfiguration(point, QXYSeries::PointConfiguration::Color, Look::Muted);
        ++point;
    }
    // The zero line and the shaded band's top both span the whole x range at 0.
    m_zeroLine->replace({QPointF(left, 0), QPointF(right, 0)});
    m_earlyArea->upperSeries()->replace({QPointF(left, 0), QPointF(right, 0)});
    // The bottom uses the axis minimum after nice rounding, so the shading fills the whole part of
    // the plot below zero; when the axis starts at 0 there is none, and the area is hidden.
    m_earlyArea->lowerSeries()->replace({QPointF(left, m_recentY->min()), QPointF(right, m_recentY->min())});
    m_earlyArea->setVisible(m_recentY->min() < 0);
}
