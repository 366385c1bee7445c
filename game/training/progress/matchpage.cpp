#include "training/progress/matchpage.h"

#include "match/fieldtimemap.h"
#include "match/matchlook.h"
#include "training/look.h"
#include "training/progress/pagescrollarea.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Beyond a day, an average says only that the file is damaged.
constexpr double LongestAverageMs = 86400.0 * 1000.0;

// What the history's store could hand over damaged: a negative count, seconds that are no
// number. A place with such seconds counts as one where nothing was taken.
TakeTimes cleaned(const TakeTimes &times)
{
    if (times.taken <= 0 || !std::isfinite(times.totalSeconds))
        return {};
    return times;
}

MatchRecord cleaned(const MatchRecord &record)
{
    MatchRecord clean = record;
    for (TakeTimes &times : clean.places)
        times = cleaned(times);
    for (TakeTimes &times : clean.regions)
        times = cleaned(times);
    clean.allTakes = cleaned(clean.allTakes);
    for (qint64 *count : {&clean.matches, &clean.readings, &clean.missed, &clean.faultsOnKarafuda,
                          &clean.faultsWrongSide, &clean.cardsSent, &clean.cardsReceived})
        *count = std::max<qint64>(0, *count);
    return clean;
}

FieldTimes::Average averageOf(const TakeTimes &times)
{
    const TakeTimes clean = cleaned(times);
    if (clean.taken <= 0)
        return {};
    const double ms = std::clamp(clean.totalSeconds * 1000.0 / double(clean.taken), -LongestAverageMs, LongestAverageMs);
    return {qint64(std::llround(ms)), int(std::min<qint64>(clean.taken, INT_MAX))};
}

QString number(qint64 value)
{
    return QLocale(QLocale::Japanese).toString(value);
}

bool nothingPlayed(const MatchRecord &record)
{
    return record.matches <= 0 && record.readings <= 0 && record.taken() <= 0;
}

} // namespace

MatchPage::MatchPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("matchPage"));
    // The notice above the scrolled part on the same ground as it.
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // In place from the start, though empty: a scroll area first sized around a full page keeps
    // scroll bars it no longer needs.
    m_scroll = new PageScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("matchScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto *scrolled = new QWidget;
    new QVBoxLayout(scrolled);
    m_scroll->setWidget(scrolled);
    layout->addWidget(m_scroll, 1);
}

FieldTimes MatchPage::fieldTimes(const MatchRecord &record)
{
    FieldTimes times;
    for (int index = 0; index < FieldPlace::PlaceCount; ++index)
        times.places[index] = averageOf(record.places[index]);
    for (int index = 0; index < FieldRegion::Count; ++index)
        times.regions[index] = averageOf(record.regions[index]);
    return times;
}

QString MatchPage::headlineText(const MatchRecord &record)
{
    return QStringLiteral("一人取り %1回　取った札 %2枚　札が決まってからの平均 %3")
        .arg(number(record.matches), number(record.taken()),
             MatchLook::secondsText(averageOf(record.allTakes).averageMs()));
}

QString MatchPage::totalsText(const MatchRecord &record)
{
    return QStringLiteral("読まれた札 %1首　取れなかった札 %2枚　お手つき %3回（空札 %4回、反対の陣 %5回）　送った札 %6枚")
        .arg(number(record.readings), number(record.missed), number(record.faults()), number(record.faultsOnKarafuda),
             number(record.faultsWrongSide), number(record.cardsSent));
}

void MatchPage::setRecord(const MatchRecord &record)
{
    m_record = cleaned(record);
    m_given = true;
    m_unreadable = false;
    updatePage();
}

void MatchPage::setUnreadable()
{
    m_unreadable = true;
    updatePage();
}

void MatchPage::ensureBuilt()
{
    if (m_map)
        return;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("matchNotice"));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(9, 9, 9, 0);
    m_notice->setStyleSheet(QStringLiteral("color: %1;").arg(Look::Mark.name()));
    layout->insertWidget(0, m_notice);

    QWidget *inner = m_scroll->widget();
    auto *scrolled = static_cast<QVBoxLayout *>(inner->layout());
    m_empty = new QLabel(QStringLiteral("一人取りの記録はまだありません。練習 → 一人取り… で遊ぶと、ここに陣と段ごとの速さが出ます。"),
                         inner);
    m_empty->setObjectName(QStringLiteral("matchEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    scrolled->addWidget(m_empty, 1);

    // The figures and the map in one block, so that a page taller than they need leaves the
    // room below the map rather than between them.
    m_content = new QWidget(inner);
    m_content->setObjectName(QStringLiteral("matchContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    m_headline = new QLabel(m_content);
    m_headline->setObjectName(QStringLiteral("matchHeadline"));
    m_headline->setFont(designFont(Look::Gothic, 12));
    m_headline->setTextFormat(Qt::PlainText);
    column->addWidget(m_headline);
    m_totals = new QLabel(m_content);
    m_totals->setObjectName(QStringLiteral("matchTotals"));
    m_totals->setTextFormat(Qt::PlainText);
    column->addWidget(m_totals);
    column->addSpacing(6);
    auto *caption = new QLabel(
        QStringLiteral("札が決まってから取るまでの平均時間を、場所ごとの色と、陣・段・左右ごとの数字で表しています。"), m_content);
    caption->setObjectName(QStringLiteral("matchCaption"));
    caption->setWordWrap(true);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(MatchLook::FadedText.name()));
    column->addWidget(caption);
    m_map = new FieldTimeMap(m_content);
    column->addWidget(m_map);
    column->addStretch(1);
    scrolled->addWidget(m_content, 1);
    updatePage();
}

void MatchPage::updatePage()
{
    if (!m_map)
        return;
    m_notice->setVisible(m_unreadable);
    if (m_unreadable) {
        m_notice->setText(m_given ? QStringLiteral("一人取りの記録を読み込めませんでした。表示は前に読んだときのものです。")
                                  : QStringLiteral("一人取りの記録を読み込めませんでした。"));
    }
    // Until a first read, the page shows an empty record as the window's other pages do; once a
    // read failed with none before it, nothing is known, least of all that nothing was played.
    const bool known = m_given || !m_unreadable;
    const bool empty = known && nothingPlayed(m_record);
    const bool figures = known && !empty;
    m_empty->setVisible(empty);
    m_content->setVisible(figures);
    m_headline->setText(headlineText(m_record));
    m_totals->setText(totalsText(m_record));
    m_map->setTimes(fieldTimes(m_record));
}
