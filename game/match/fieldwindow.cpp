/*
 * Builds the 一人取り window and turns the match's FieldView calls into what it shows. The constructor
 * lays out the bar, the field's scroll area, the strip panel and the status line. It then routes
 * the field's clicks and drops and the bar's buttons to the match, dropping them while no match is
 * set. The match writes back through showField, moveCard, removeCard, setPhase, setStrip and the
 * rest, which keep the reading, take and fault counts and compose the status line. Closing or
 * destroying the window stops the match, so it no longer writes here.
 */
#include "match/fieldwindow.h"

#include "match/fieldwidget.h"
#include "match/homepositions.h"
#include "match/match.h"
#include "platform/fonts.h"
#include "platform/secondsfigure.h"
#include "play/verticaltext.h"
#include "poems/versetable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {


// The board's strip: a pale green panel in a teal frame.
const QColor StripTeal(0, 128, 128);
const QColor PaleGreen(192, 255, 192);

// The strip holds the longest half verse, 21 characters, one a row.
constexpr int StripRows = VerseTable::KamiMaxLength;
// Each strip character is a square cell of this many pixels. With 21 rows the panel needs at least
// 21 × 14 + 18 + 2 × (3 + 6) = 330 pixels of height, and its width is fixed at 24 + 18 = 42.
constexpr int SmallestStripCell = 14;
constexpr int LargestStripCell = 24;
constexpr int StripFrame = 3;
constexpr int StripPadding = 6;
constexpr int HeadingHeight = 18;

// Negative seconds show as zero; minutes are not padded and seconds are padded to two digits, so
// 905 gives 「暗記 15:05」 and 65 gives 「暗記 1:05」.
QString countdownText(int seconds)
{
    seconds = std::max(seconds, 0);
    return QStringLiteral("暗記 %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The strip's panel: its characters grow with the window's height, so a tall window reads the verse
// from across the room and a short one still holds 21 characters.
class StripPanel : public QWidget
{
public:
    StripPanel(VerticalText *text, QLabel *heading, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_heading(heading)
    {
        // The panel takes both widgets as children and places them itself in resizeEvent, rather
        // than through a layout.
        text->setParent(this);
        heading->setParent(this);
        setFixedWidth(LargestStripCell + 2 * (StripFrame + StripPadding));
        setMinimumHeight(StripRows * SmallestStripCell + HeadingHeight + 2 * (StripFrame + StripPadding));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The frame is StripFrame pixels of teal with pale green inside; the VerticalText's own
        // Window colour is the same pale green, so it blends into the panel.
        painter.fillRect(rect(), StripTeal);
        painter.fillRect(rect().adjusted(StripFrame, StripFrame, -StripFrame, -StripFrame), PaleGreen);
    }

    void resizeEvent(QResizeEvent *) override
    {
        const QRect inside = rect().adjusted(StripFrame, StripFrame, -StripFrame, -StripFrame);
        m_heading->setGeometry(inside.left(), inside.top() + 2, inside.width(), HeadingHeight);
        // The heading sits at the top and the cell is whatever height remains divided among the 21
        // rows. For example, an inside height of 500 leaves 500 − 18 − 12 = 470, and 470 / 21 = 22
        // pixels a character. A height of 1000 clamps to 24.
        const int room = inside.height() - HeadingHeight - 2 * StripPadding;
        const int cell = std::clamp(room / StripRows, SmallestStripCell, LargestStripCell);
        QFont font = m_text->font();
        font.setPixelSize(cell);
        m_text->setFont(font);
        // The text box is exactly 21 cells tall, so a cell clamped to 14 may overflow a panel
        // shorter than its minimum.
        m_text->setGeometry(
            inside.left(), inside.top() + HeadingHeight + StripPadding, inside.width(), StripRows * cell);
    }

private:
    VerticalText *m_text;
    QLabel *m_heading;
};

} // namespace

FieldWindow::FieldWindow(const VerseTable &verses, QWidget *parent)
    : QWidget(parent)
    , m_verses(verses)
{
    setObjectName(QStringLiteral("FieldWindow"));
    setWindowTitle(QStringLiteral("一人取り"));
    setFont(designFont(FontName::PGothic, 9));

    // Created without a parent; QScrollArea::setWidget below takes it over. With widgetResizable,
    // the field fills the area and scrolls only below its minimum size.
    m_field = new FieldWidget(m_verses);
    m_fieldArea = new QScrollArea(this);
    m_fieldArea->setObjectName(QStringLiteral("fieldArea"));
    m_fieldArea->setWidgetResizable(true);
    m_fieldArea->setFrameShape(QFrame::NoFrame);
    m_fieldArea->setWidget(m_field);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);
    layout->addWidget(buildBar());
    auto *middle = new QHBoxLayout;
    middle->setSpacing(6);
    middle->addWidget(m_fieldArea, 1);
    middle->addWidget(buildStrip());
    layout->addLayout(middle, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setMargin(2);
    // A long line is cut at the window's edge rather than widening the window.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(m_status);

    // Each handler checks m_match when it fires, because setMatch may come after construction or
    // clear the match.
    connect(m_field, &FieldWidget::cardClicked, this, [this](int poem) {
        if (m_match)
            m_match->cardClicked(poem);
    });
    connect(m_field, &FieldWidget::moveRequested, this, [this](int poem, const FieldPlace &place) {
        if (m_match)
            m_match->moveOwnCard(poem, place);
    });
    // buildBar must have run above: it creates m_startReading and m_remember, which these
    // connections need.
    connect(m_startReading, &QPushButton::clicked, this, [this] {
        if (m_match)
            m_match->startReading();
    });
    connect(m_remember, &QPushButton::clicked, this, &FieldWindow::rememberArrangement);

    // m_phase already starts as Ended, so this disables the commands and shows 「暗記 終了」 without
    // writing a status line. resize comes last because sizeHint needs the layout, the strip panel
    // and the status label to exist.
    setPhase(Phase::Ended);
    showCounts();
    resize(sizeHint());
}

FieldWindow::~FieldWindow()
{
    // The match may live on a moment longer than its window: it must not write to it.
    if (m_match)
        m_match->stop();
}

QWidget *FieldWindow::buildBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_countdown = new QLabel(countdownText(0), bar);
    m_countdown->setObjectName(QStringLiteral("countdownLabel"));
    m_countdown->setFont(designFont(FontName::PGothic, 10.5, true));
    // Wide enough for 「暗記 15:00」 and 「暗記 終了」 alike, so the bar does not shift each second.
    const QFontMetrics metrics = m_countdown->fontMetrics();
    // The countdown's longest text is compared with the ended text, and the label keeps the wider
    // of the two plus 4 pixels.
    const int widest = std::max(
        metrics.horizontalAdvance(countdownText(15 * 60)), metrics.horizontalAdvance(QStringLiteral("暗記 終了")));
    m_countdown->setMinimumWidth(widest + 4);
    row->addWidget(m_countdown);

    m_startReading = new QPushButton(QStringLiteral("読み始める"), bar);
    m_startReading->setObjectName(QStringLiteral("startReadingButton"));
    m_startReading->setAutoDefault(false);
    row->addWidget(m_startReading);
    m_remember = new QPushButton(QStringLiteral("この並びを定位置にする"), bar);
    m_remember->setObjectName(QStringLiteral("rememberButton"));
    m_remember->setAutoDefault(false);
    row->addWidget(m_remember);
    row->addStretch(1);

    // The counters start empty; showCounts fills their text.
    const auto counter = [bar, row](const char *name) {
        auto *label = new QLabel(bar);
        label->setObjectName(QString::fromLatin1(name));
        row->addWidget(label);
        return label;
    };
    m_readingCount = counter("readingCountLabel");
    m_taken = counter("takenLabel");
    m_faults = counter("faultLabel");
    return bar;
}

QWidget *FieldWindow::buildStrip()
{
    m_strip = new VerticalText;
    m_strip->setObjectName(QStringLiteral("stripText"));
    // One character per row makes the text a single vertical column.
    m_strip->setCharactersPerRow(1);
    m_strip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_strip->setFont(designFont(FontName::Mincho, 12));
    QPalette palette = m_strip->palette();
    palette.setColor(QPalette::Window, PaleGreen);
    palette.setColor(QPalette::WindowText, Qt::black);
    m_strip->setPalette(palette);

    m_stripHeading = new QLabel;
    m_stripHeading->setObjectName(QStringLiteral("stripHeading"));
    m_stripHeading->setAlignment(Qt::AlignCenter);
    QFont small = designFont(FontName::PGothic, 9);
    small.setPixelSize(11);
    m_stripHeading->setFont(small);

    // StripPanel reparents m_strip and m_stripHeading, which were created without a parent.
    m_stripPanel = new StripPanel(m_strip, m_stripHeading, this);
    m_stripPanel->setObjectName(QStringLiteral("stripPanel"));
    return m_stripPanel;
}

void FieldWindow::setMatch(Match *match)
{
    m_match = match;
}

bool FieldWindow::startMatch(const MatchDeal &deal, const MatchChoice &choice)
{
    if (!m_match)
        return false;
    // The total is set before the match starts, so counts shown while it starts already carry the
    // deal's size. Without a match the total stays as it was.
    m_total = int(deal.readingOrder.size());
    return m_match->start(deal, choice);
}

QSize FieldWindow::sizeHint() const
{
    // Guards calls made while the constructor is still building the window.
    if (!layout() || !m_stripPanel || !m_status)
        return QWidget::sizeHint();
    const QMargins margins = layout()->contentsMargins();
    const QSize field = m_field->sizeHint();
    // The width is the field plus spacing, the strip panel and the margins (field + 6 + 42 + 16).
    // The height counts the status label's height twice, once for the status line and once
    // standing in for the bar.
    QSize wanted(field.width() + layout()->spacing() + m_stripPanel->width() + margins.left() + margins.right(),
        field.height() + 2 * (layout()->spacing() + m_status->sizeHint().height()) + margins.top() + margins.bottom());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Room for the window's frame and title, which the free area must hold too.
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        wanted = wanted.boundedTo(room);
    }
    // Clipped to the screen's free area, but never below the minimum size, even if that overflows
    // the screen.
    return wanted.expandedTo(minimumSizeHint());
}

void FieldWindow::showField(const QList<FieldCard> &cards)
{
    m_field->setCards(cards);
    // A new field starts the counts, the remembered take and fault lines, and the strip afresh.
    m_readingNumber = 0;
    m_lastUpperPoem = -1;
    m_takenCount = 0;
    m_faultCount = 0;
    m_takeText.clear();
    m_faultText.clear();
    m_strip->setText({});
    m_stripHeading->clear();
    showCounts();
}

void FieldWindow::moveCard(int poem, const FieldPlace &place, Move move)
{
    m_field->moveCard(poem, place);
    // A card received from 敵陣 is announced after the last fault's line, which stays in front.
    if (move == Move::Received)
        setStatus(m_faultText + QStringLiteral("　敵陣の札が一枚来ました"));
}

void FieldWindow::removeCard(int poem)
{
    m_field->removeCard(poem);
    // Every removal counts as a take. The detailed line with the time and the 決まり字 appears only
    // when the match's current reading is taken and is this very poem; otherwise the line is just
    // 「取り」.
    ++m_takenCount;
    showCounts();
    m_takeText = QStringLiteral("取り");
    if (m_match && m_match->currentReading().taken && m_match->currentReading().poem == poem) {
        const ReadPoemReport &report = m_match->currentReading();
        // Read aloud, the line says whether the time counts from the deciding sound or, where
        // the voice's timing is unknown, from the strip.
        const QString moment = timedFromWords(report.timedFrom);
        m_takeText = QStringLiteral("取り　%1秒（決まり字「%2」%3から）")
                         .arg(secondsFigure(report.takeMs()), report.kimariji, moment);
    }
    // m_takeText is kept, so setPhase can repeat it while waiting for a card to send and after
    // sending.
    setStatus(m_takeText);
}

void FieldWindow::setPhase(Phase phase)
{
    const Phase before = m_phase;
    m_phase = phase;
    m_field->setPhase(phase);
    // The countdown and both commands work only in 暗記; in every other phase the countdown reads
    // 「暗記 終了」.
    const bool memorizing = phase == Phase::Memorizing;
    m_startReading->setEnabled(memorizing);
    m_remember->setEnabled(memorizing);
    m_countdown->setEnabled(memorizing);
    if (!memorizing)
        m_countdown->setText(QStringLiteral("暗記 終了"));

    switch (phase) {
    case Phase::Memorizing:
        setStatus(QStringLiteral("暗記の時間です。自陣の札は動かして並べ替えられます。"));
        break;
    case Phase::Reading:
        // Coming from AwaitingSend repeats the take with the sent notice. Coming from another
        // phase says the reading began. Reading to Reading leaves the status line untouched.
        if (before == Phase::AwaitingSend)
            setStatus(m_takeText + QStringLiteral("　札を送りました"));
        else if (before != Phase::Reading)
            setStatus(QStringLiteral("読み始めました"));
        break;
    case Phase::AwaitingSend:
        // What to do first: on a narrow window the end of the line is cut off.
        setStatus(QStringLiteral("送る札を自陣から選んでください　") + m_takeText);
        break;
    case Phase::Ended:
        if (before != Phase::Ended)
            setStatus(QStringLiteral("終了"));
        break;
    }
}

void FieldWindow::setCountdown(int secondsLeft)
{
    // Ticks arriving outside 暗記 are ignored, so they cannot overwrite 「暗記 終了」.
    if (m_phase == Phase::Memorizing)
        m_countdown->setText(countdownText(secondsLeft));
}

void FieldWindow::setStrip(const Strip &strip)
{
    // setStrip is called again as each character appears, so a reading is counted only when the
    // 上の句 belongs to a poem other than the last one counted.
    if (strip.upper && strip.poem >= 0 && strip.poem != m_lastUpperPoem) {
        m_lastUpperPoem = strip.poem;
        ++m_readingNumber;
        showCounts();
        emit upperVerseBegan(strip.poem);
    }
    // The outcome is told at most once per poem, when that poem's 下の句 first shows, because
    // tellOutcome records the poem it told.
    if (!strip.upper && strip.poem >= 0 && strip.poem == m_lastUpperPoem && strip.poem != m_lastToldPoem)
        tellOutcome(strip.poem);
    m_stripHeading->setText(strip.poem < 0 ? QStringLiteral("序歌")
                            : strip.upper  ? QStringLiteral("上の句")
                                           : QStringLiteral("下の句"));
    // `shown` is clamped to the text. For example, shown 5 on a 12-character half verse shows 5
    // characters, a negative count shows none, and a count past the end shows the whole text.
    m_strip->setText(strip.text.left(std::clamp(strip.shown, 0, int(strip.text.size()))));
}

void FieldWindow::tellOutcome(int poem)
{
    // A take and an お手つき said so as they happened; what passed without a touch is said as
    // the reading moves on, since a practising player wants to know what they let go.
    m_lastToldPoem = poem;
    // The poem is marked told even when nothing is said, so a mismatch is never retried for it.
    if (!m_match || m_match->currentReading().poem != poem)
        return;
    const ReadPoemReport &reading = m_match->currentReading();
    // Takes and faults wrote their own lines as they happened, so only an untouched reading is
    // reported here.
    if (reading.taken || reading.fault != ReadPoemReport::Fault::None)
        return;
    if (reading.karafuda)
        setStatus(QStringLiteral("空札でした（決まり字「%1」）").arg(reading.kimariji));
    else
        setStatus(QStringLiteral("取れなかった札：決まり字「%1」（%2）").arg(reading.kimariji, FieldRegion::of(reading.place).name()));
}

void FieldWindow::setKimariji(const QList<CardKimariji> &cards)
{
    m_field->setKimariji(cards);
}

void FieldWindow::fault(bool onKarafuda)
{
    // The count, the status line and the beep all happen for each fault. The text is kept so
    // moveCard can put it in front of a received card's notice.
    ++m_faultCount;
    showCounts();
    m_faultText = onKarafuda ? QStringLiteral("お手つき（空札）") : QStringLiteral("お手つき（反対の陣）");
    setStatus(m_faultText);
    QApplication::beep();
}

void FieldWindow::matchEnded(const MatchSummary &summary)
{
    setStatus(QStringLiteral("終了"));
    emit matchFinished(summary);
}

void FieldWindow::rememberArrangement()
{
    if (!m_match)
        return;
    QSettings settings;
    // Saved places that could not be read are replaced by this arrangement, not kept.
    HomePositions home = HomePositions::load(settings).positions;
    home.remember(m_match->ownCards());
    home.save(settings);
    // sync writes the settings at once, so status() reports whether this save failed.
    settings.sync();
    setStatus(settings.status() == QSettings::NoError ? QStringLiteral("この並びを定位置にしました")
                                                      : QStringLiteral("定位置を保存できませんでした"));
}

void FieldWindow::showCounts()
{
    m_readingCount->setText(QStringLiteral("%1首目／%2首").arg(m_readingNumber).arg(m_total));
    m_taken->setText(QStringLiteral("取った札 %1").arg(m_takenCount));
    m_faults->setText(QStringLiteral("お手つき %1").arg(m_faultCount));
}

void FieldWindow::setStatus(const QString &text)
{
    m_status->setText(text);
}

void FieldWindow::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape closes the window; every other key goes to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FieldWindow::closeEvent(QCloseEvent *event)
{
    // Stops the match before the window closes, even if the window object lives on.
    if (m_match)
        m_match->stop();
    QWidget::closeEvent(event);
}
