// 一人取り's costs: its core alone, and its window on the real event loop, clock and X display.
//
// match.core_ms: whole matches of all hundred poems run through Match at once on the tests' fake
// clock, which jumps from one of the match's steps to the next, so what is timed is the match's own
// work and nothing else: the deal and its arrangement, the 序歌 and every reading's steps (each
// character of the strip one step), the judging of every click, 送り and the penalty cards, the
// deciding moment with 決まり字の変化 for every poem, every field card's 決まり字 after every reading
// (決まり字の変化を表示 on) and the summary at the end. The field view does nothing, as a window that is
// never painted. The player (tests/matchplayer.h) reads at once, takes nine field cards of every
// ten from 100 ms before to 500 ms after their deciding moment and lets the tenth pass, so a dead
// card stays on the field and all hundred poems are read; it sends when asked, and touches a card
// during every fifth 空札 for an お手つき and its penalty card. Each run deals afresh from its own seed.
// The median of 50 runs, after 5 that are not counted.
//
// The window's figures use the real FieldWindow with 50 cards dealt, 決まり字の変化を表示 and 送り札 on, the
// reading at ×2.
//
// match.field_paint_ms: a whole repaint of the field widget (QWidget::repaint(), which paints into
// the window's backing store and hands it to the X server before it returns) with
// QT_SCALE_FACTOR=2, in a child process of this program, since the factor holds for a whole
// process. Its window is the size a 2560 × 1600 screen at 2× gives it, larger than the X server's
// screen, which only means the server shows part of it: every pixel is still painted. 95th
// percentile of 200, after 5 that fill the caches, in four blocks taking turns with a bare window
// of the same size that fills itself with one colour: what any program pays for that many pixels
// under the same load. The child also takes the cards of two matches at 2× (below).
//
// match.take_to_paint_ms: at the X screen's own scale, a mouse press and release sent to the field
// widget at the centre of the read poem's card, from just before the press until the update that
// painted the field without the card has ended, backing store flushed. The match runs on the tests'
// fake clock, moved on to each card's deciding moment and then left alone until the window is idle:
// the click, and every paint it causes, is the real window's (the card's place, the highlighted own
// cards when a card from 敵陣 asks for one to send, the strip's whole verse, the counts and the
// status line). The own card to send is clicked too, and not timed. 99th percentile over the 200
// takes of four matches on field-first deals (MatchLauncher::fieldFirst), so every reading until
// the field is empty is a take.
//
// match.timeline_lateness_p99_ms: a real Match on the system clock writing a real FieldWindow, ×2,
// 暗記 0, its readings going to a HistoryRecorder on a fresh history as the program's do. Each
// character's lateness is the time the strip began the paint that shows it, minus the time the
// match scheduled the step that wrote it; the clock is passed through a wrapper that tells which
// step is running and its due time, on the clock's own millisecond scale, which is tied to the
// benchmark's nanoseconds at the instant its reading steps on. The pauses between phrases are steps
// that show no ink and are not counted. A player clicks each read card 100 ms after the last
// character of its 上の句 has been painted, and the card to send after a take from 敵陣, so the reading
// goes on without the wait of a card nobody takes. At least 1,000 characters: the 序歌 and about
// thirty poems, about four and a half minutes.
//
// match.timeline_lateness_baseline_p99_ms: the same half verses afterwards, the same characters at
// the same times, each written on a bare QLabel in its own window by a bare precise single-shot
// QTimer armed from the previous due time (as the reveal benchmark's baseline is), timed the same
// way: what the machine and the server give any program. The idle stretches between half verses are
// as long as in the reading, since a timer that wakes a process after two idle seconds is later
// than one after a step's 160 ms. The figure with the target is compared with
// reveal.lateness_p99_ms of the same scripts/bench run.
//
// The whole benchmark takes about nine and a half minutes, nearly all of it the reading and its
// baseline.

#include "benchsupport.h"

#include "matchplayer.h"
#include "matchrig.h"

#include "match/fieldwidget.h"
#include "match/fieldwindow.h"
#include "match/homepositions.h"
#include "match/match.h"
#include "match/matchlauncher.h"
#include "platform/clock.h"
#include "platform/placement.h"
#include "platform/random.h"
#include "play/verticaltext.h"
#include "poems/kimariji.h"
#include "poems/versetable.h"
#include "shell/startup.h"
#include "training/history/historyrecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int CoreWarmups = 5;
constexpr int CoreRuns = 50;
constexpr double CoreTargetMs = 20.0;

constexpr int PaintWarmups = 5;
constexpr int Paints = 200;
constexpr int PaintBlocks = 4;
constexpr double PaintTargetMs = 8.0;
// What FieldWindow::sizeHint() gives on a 2560 × 1600 screen at 2×: its free area less the window's
// frame.
const QSize ScaledWindowSize(1264, 752);

constexpr int TakeMatches = 4;
constexpr double TakeTargetMs = 1000.0 / 60.0;

constexpr std::size_t TimelineCharacters = 1000;
constexpr int ReadCardAfterMs = 100;
constexpr int SendAfterMs = 50;
constexpr qint64 BaselineLeadMs = 200;

const char *const ScaledPaintArgument = "--field-paint-at-2x";

double msBetween(std::int64_t fromNs, std::int64_t toNs)
{
    return double(toNs - fromNs) / 1e6;
}

// The benchmark's nanoseconds at the moment a millisecond clock read 0, found at an instant its
// reading steps on, so a due time in its milliseconds is known to a few microseconds.
std::int64_t originNs(const std::function<qint64()> &readMs)
{
    for (;;) {
        const qint64 before = readMs();
        std::int64_t lastNs = monotonicNs();
        for (;;) {
            const std::int64_t ns = monotonicNs();
            const qint64 ms = readMs();
            if (ms != before) {
                // The step came after lastNs and before this reading: a short gap pins it down.
                if (ms == before + 1 && ns - lastNs < 20'000)
                    return ns - ms * 1'000'000;
                break;
            }
            lastNs = ns;
        }
    }
}

// The program's clock, passed through, telling which of its steps is running and when that step was
// due: the match's schedule as the match itself keeps it.
class DueClock final : public Clock
{
public:
    DueClock()
        : m_originNs(originNs([this] { return m_clock.monotonicMs(); }))
    {
    }

    float secondsSinceMidnight() const override { return m_clock.secondsSinceMidnight(); }
    qint64 monotonicMs() const override { return m_clock.monotonicMs(); }
    void callAt(qint64 dueMs, std::function<void()> step) override
    {
        m_clock.callAt(dueMs, [this, dueMs, step = std::move(step)] {
            const qint64 outer = m_runningDueMs;
            m_runningDueMs = dueMs;
            step();
            m_runningDueMs = outer;
        });
    }

    // -1 outside the clock's steps, as in a click's handler.
    qint64 runningDueMs() const { return m_runningDueMs; }
    std::int64_t nsOf(qint64 ms) const { return m_originNs + ms * 1'000'000; }

private:
    SystemClock m_clock;
    std::int64_t m_originNs;
    qint64 m_runningDueMs = -1;
};

// One write of the strip by a step of the match's schedule.
struct StripWrite
{
    QString shown; // the strip's text after it
    int poem = -1; // -1 for the 序歌
    bool upper = true;
    bool first = false;     // the first of its half verse
    bool visible = false;   // its last character has ink: not the pause between two phrases
    bool endsUpper = false; // the last of a poem's 上の句
    qint64 dueMs = 0;       // on the match's clock
    std::int64_t dueNs = 0;
    std::int64_t writtenNs = 0;
    std::int64_t paintedNs = 0; // when the strip began the paint that shows it
};

// The real window, with the strip's scheduled writes observed on the way through.
class ObservedFieldWindow final : public FieldWindow
{
public:
    using FieldWindow::FieldWindow;

    // Keeps the writes made by the clock's steps until `visible` of them show a character.
    void record(const DueClock *clock, std::size_t visible)
    {
        m_clock = clock;
        m_wanted = visible;
    }
    std::vector<StripWrite> &writes() { return m_writes; }
    bool recordedAll() const { return m_visible >= m_wanted; }

    void setStrip(const Strip &strip) override
    {
        if (m_clock && m_clock->runningDueMs() >= 0 && m_visible < m_wanted) {
            StripWrite write;
            write.shown = strip.text.left(std::clamp(strip.shown, 0, int(strip.text.size())));
            write.poem = strip.poem;
            write.upper = strip.upper;
            // The 序歌 reads its lower verse twice running: a strip that starts over is a new one.
            write.first = m_writes.empty() || strip.text != m_verseText || strip.poem != m_writes.back().poem ||
                strip.upper != m_writes.back().upper || write.shown.size() <= m_writes.back().shown.size();
            write.visible = !write.shown.isEmpty() && write.shown.back() != VerseTable::PhraseSpace;
            write.endsUpper = strip.upper && strip.poem >= 0 && write.shown.size() == strip.text.size();
            write.dueMs = m_clock->runningDueMs();
            write.dueNs = m_clock->nsOf(write.dueMs);
            write.writtenNs = monotonicNs();
            m_verseText = strip.text;
            m_writes.push_back(write);
            if (write.visible)
                ++m_visible;
        }
        FieldWindow::setStrip(strip);
    }

private:
    const DueClock *m_clock = nullptr;
    std::size_t m_wanted = 0;
    std::size_t m_visible = 0;
    std::vector<StripWrite> m_writes;
    QString m_verseText;
};

// Stamps the start of the strip's first paint that shows each write. A paint that comes after two
// writes shows both at once, and stamps them both.
class StripWatch : public QObject
{
public:
    StripWatch(VerticalText *strip, std::vector<StripWrite> &writes, std::function<void(std::size_t)> painted)
        : m_strip(strip)
        , m_writes(writes)
        , m_painted(std::move(painted))
    {
        m_strip->installEventFilter(this);
    }
    ~StripWatch() override { m_strip->removeEventFilter(this); }

    std::size_t stamped() const { return m_next; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const std::int64_t now = monotonicNs();
        const QString shown = m_strip->text();
        for (std::size_t k = m_next; k < m_writes.size(); ++k) {
            if (m_writes[k].shown != shown)
                continue;
            const std::size_t from = m_next;
            m_next = k + 1;
            for (std::size_t i = from; i <= k; ++i)
                m_writes[i].paintedNs = now;
            for (std::size_t i = from; i <= k; ++i)
                m_painted(i);
            break;
        }
        return false;
    }

private:
    VerticalText *m_strip;
    std::vector<StripWrite> &m_writes;
    std::function<void(std::size_t)> m_painted;
    std::size_t m_next = 0;
};

// A left click at `at`, pressed and released, straight to the widget's handlers.
void click(QWidget *widget, const QPoint &at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

struct TakeToPaint
{
    std::vector<double> toPaintedMs;    // from the click until the update that painted the take has ended
    std::vector<double> toPaintStartMs; // until that paint began
};

// Clicks the read card and follows the field's paints: the first that paints the card's place once
// the card is gone is the one that shows the take, and the update that held it has ended when an
// event posted at the lowest priority from inside it comes round.
class TakeWatch : public QObject
{
public:
    explicit TakeWatch(FieldWidget *field)
        : m_field(field)
    {
        m_field->installEventFilter(this);
    }
    ~TakeWatch() override { m_field->removeEventFilter(this); }

    void take(int poem, std::function<void()> done)
    {
        const std::optional<FieldPlace> place = m_field->placeOf(poem);
        if (!place)
            fail("the read card " + std::to_string(poem) + " is not on the field");
        m_poem = poem;
        m_rect = m_field->cardRect(*place);
        m_done = std::move(done);
        m_paintStartNs = 0;
        m_clickedNs = monotonicNs();
        click(m_field, m_rect.center());
        if (m_field->placeOf(poem))
            fail("a click on the read card " + std::to_string(poem) + " did not take it");
    }

    const TakeToPaint &times() const { return m_times; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_poem >= 0 && m_paintStartNs == 0 && !m_field->placeOf(m_poem) &&
            static_cast<QPaintEvent *>(event)->rect().intersects(m_rect)) {
            m_paintStartNs = monotonicNs();
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), INT_MIN);
        }
        return false;
    }

    void customEvent(QEvent *) override
    {
        const std::int64_t now = monotonicNs();
        m_times.toPaintedMs.push_back(msBetween(m_clickedNs, now));
        m_times.toPaintStartMs.push_back(msBetween(m_clickedNs, m_paintStartNs));
        m_poem = -1;
        if (std::function<void()> done = std::move(m_done))
            done();
    }

private:
    FieldWidget *m_field;
    int m_poem = -1;
    QRect m_rect;
    std::function<void()> m_done;
    std::int64_t m_clickedNs = 0;
    std::int64_t m_paintStartNs = 0;
    TakeToPaint m_times;
};

void clickCardToSend(const Match &match, FieldWidget *field)
{
    const QList<FieldCard> own = match.ownCards();
    if (own.isEmpty())
        fail("a card to send was asked for with none in 自陣");
    click(field, field->cardRect(own.constFirst().place).center());
}

MatchChoice windowChoice()
{
    MatchChoice choice;
    choice.memorizeSeconds = 0;
    choice.speedPercent = MatchChoice::MaxSpeedPercent;
    choice.sendCards = true;
    choice.showKimarijiChanges = true;
    return choice;
}

MatchDeal fieldFirstDeal(Random &random, const KimarijiTable &kimariji)
{
    return MatchLauncher::fieldFirst(MatchDeal::draw(random, kimariji, HomePositions()));
}

void waitForFirstFrame(QWidget *window)
{
    FrameWatch frames(window);
    window->show();
    if (!frames.waitForFrame(10'000, 300) || !window->windowHandle() || !window->windowHandle()->isExposed())
        fail("a window was not shown and painted within 10 s (no display?)");
}

std::string figure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// ---- the core

double measureCore(const VerseTable &verses, const KimarijiTable &kimariji)
{
    MatchChoice choice;
    choice.memorizeSeconds = 60;
    choice.sendCards = true;
    choice.showKimarijiChanges = true;

    std::vector<double> times;
    int taken = 0;
    int faults = 0;
    int sent = 0;
    for (int run = 0; run < CoreWarmups + CoreRuns; ++run) {
        FakeClock clock;
        SeededRandom random(run + 1);
        NullFieldView view;
        Match match(verses, kimariji, view, clock, random);
        MatchPlayer player(match, clock);
        int fieldCards = 0;
        player.letsPass = [&fieldCards](const ReadPoemReport &) { return ++fieldCards % 10 == 0; };
        player.touchEveryKarafuda = 5;

        const std::int64_t start = monotonicNs();
        const MatchDeal deal = MatchDeal::draw(random, kimariji, HomePositions());
        if (!match.start(deal, choice))
            fail("the drawn deal was refused: " + deal.problem().toStdString());
        const bool ended = player.playToEnd();
        const MatchSummary summary = match.summary();
        const std::int64_t end = monotonicNs();

        if (!ended || view.ended != 1)
            fail("run " + std::to_string(run) + " did not end");
        if (summary.readCount() != 100)
            fail("run " + std::to_string(run) + " read " + std::to_string(summary.readCount()) + " poems, not 100");
        if (run < CoreWarmups)
            continue;
        times.push_back(msBetween(start, end));
        taken += summary.cardsTaken();
        faults += summary.faults();
        sent += summary.cardsSent();
    }

    const double med = median(times);
    std::printf("%d matches of 100 poems: %d cards taken, %d お手つき, %d sent\n", CoreRuns, taken, faults, sent);
    std::printf("a whole match through the core: median %.2f ms (p90 %.2f, max %.2f), target < %.0f ms: %s\n", med,
                percentile(times, 0.9), *std::max_element(times.begin(), times.end()), CoreTargetMs,
                verdict(med, CoreTargetMs, 2));
    std::fflush(stdout);
    return med;
}

// ---- takes

// Every card of `matches` field-first matches taken at its deciding moment, on the fake clock.
TakeToPaint measureTakes(FieldWindow &window, const VerseTable &verses, const KimarijiTable &kimariji, int matches)
{
    TakeWatch watch(window.field());
    for (int m = 0; m < matches; ++m) {
        FakeClock clock;
        SeededRandom random(1000 + m);
        Match match(verses, kimariji, window, clock, random);
        window.setMatch(&match);
        if (!window.startMatch(fieldFirstDeal(random, kimariji), windowChoice()))
            fail("the drawn deal was refused");
        pause(100);
        int handled = 0;
        while (match.isRunning()) {
            if (match.phase() == Match::Phase::AwaitingSend) {
                clickCardToSend(match, window.field());
                pause(40);
                continue;
            }
            const ReadPoemReport &reading = match.currentReading();
            if (match.isTakingOpen() && reading.order != handled && !reading.karafuda) {
                if (clock.monotonicMs() < reading.decidingShownMs) {
                    clock.advance(reading.decidingShownMs - clock.monotonicMs());
                    continue;
                }
                handled = reading.order;
                const int poem = reading.poem;
                // The strip's and the field's paints of the reading so far are over.
                pause(40);
                Wait painted;
                watch.take(poem, [&painted] { painted.finish(); });
                if (!painted.forMs(5000))
                    fail("the field was not painted without the card taken within 5 s");
                continue;
            }
            const qint64 next = clock.nextDueMs();
            if (next < 0)
                fail("a match on the fake clock stopped with nothing scheduled");
            clock.advance(std::max<qint64>(next - clock.monotonicMs(), 0));
        }
        window.setMatch(nullptr);
        pause(100);
    }
    return watch.times();
}

// ---- the field's paint at 2×, in a process of its own

// The least any program pays to repaint a window: one colour over every pixel.
class BareFill : public QWidget
{
public:
    BareFill()
    {
        setWindowTitle(QStringLiteral("baseline"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override { QPainter(this).fillRect(event->rect(), QColor(0xb4, 0xc0, 0xad)); }
};

// The time of each of `Paints / PaintBlocks` whole repaints of `widget`, after `warmups` that are
// not counted; each is checked to have painted all of it.
std::vector<double> timeRepaints(QWidget *widget, int warmups)
{
    struct PaintRect : QObject
    {
        QRect rect;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                rect = rect.united(static_cast<QPaintEvent *>(event)->rect());
            return false;
        }
    } painted;
    widget->installEventFilter(&painted);
    std::vector<double> times;
    for (int i = 0; i < warmups + Paints / PaintBlocks; ++i) {
        painted.rect = QRect();
        const std::int64_t start = monotonicNs();
        widget->repaint();
        const std::int64_t end = monotonicNs();
        if (!painted.rect.contains(widget->rect()))
            fail("a repaint painted only part of the window");
        if (i >= warmups)
            times.push_back(msBetween(start, end));
        pause(20);
    }
    widget->removeEventFilter(&painted);
    return times;
}

int runScaledPaint(int argc, char **argv)
{
    QApplication app(argc, argv);
    Program::configureApplication();
    requireXPlatform();
    const Watchdog watchdog(300);
    VerseTable verses;
    verses.fill();
    const KimarijiTable kimariji(verses);

    FieldWindow window(verses);
    FakeClock clock;
    SeededRandom random(7);
    Match match(verses, kimariji, window, clock, random);
    window.setMatch(&match);
    MatchChoice choice = windowChoice();
    choice.memorizeSeconds = 60; // 暗記 holds the whole field still, 決まり字 shown
    if (!window.startMatch(MatchDeal::draw(random, kimariji, HomePositions()), choice))
        fail("the drawn deal was refused");
    window.move(0, 0);
    window.resize(ScaledWindowSize);
    waitForFirstFrame(&window);
    pause(300);

    FieldWidget *field = window.field();
    if (field->devicePixelRatioF() != 2.0)
        fail("the field paints at " + std::to_string(field->devicePixelRatioF()) + "×, not 2×");
    if (field->cardCount() != 2 * MatchDeal::CardsPerSide)
        fail("the field shows " + std::to_string(field->cardCount()) + " cards, not 50");
    BareFill bare;
    bare.setGeometry(QRect(QPoint(0, 0), field->size()));
    waitForFirstFrame(&bare);

    // In turns, each window raised over the other, so both meet the same load and the same share of
    // the screen.
    std::vector<double> times, bareTimes;
    for (int block = 0; block < PaintBlocks; ++block) {
        window.raise();
        pause(200);
        const std::vector<double> fieldBlock = timeRepaints(field, block == 0 ? PaintWarmups : 0);
        times.insert(times.end(), fieldBlock.begin(), fieldBlock.end());
        bare.raise();
        pause(200);
        const std::vector<double> bareBlock = timeRepaints(&bare, block == 0 ? PaintWarmups : 0);
        bareTimes.insert(bareTimes.end(), bareBlock.begin(), bareBlock.end());
    }
    bare.hide();
    window.raise();
    window.setMatch(nullptr);

    const double p95 = percentile(times, 0.95);
    std::printf("field at 2×: %d × %d device pixels, %.1f pixels a cm before the factor, 50 cards with their 決まり字; "
                "whole repaints: median %.2f ms, p90 %.2f ms, p95 %.2f ms, max %.2f ms over %zu\n",
                int(field->width() * 2), int(field->height() * 2), field->scale(), median(times),
                percentile(times, 0.9), p95, *std::max_element(times.begin(), times.end()), times.size());
    std::printf("  a bare window of the same size filling itself with one colour, in turns with the field: median %.2f "
                "ms, p90 %.2f ms, p95 %.2f ms, max %.2f ms\n",
                median(bareTimes), percentile(bareTimes, 0.9), percentile(bareTimes, 0.95),
                *std::max_element(bareTimes.begin(), bareTimes.end()));
    std::printf("field repaint at 2× p95 %.2f ms, target under %.0f ms: %s\n", p95, PaintTargetMs,
                verdict(p95, PaintTargetMs, 2));

    const std::vector<double> takes = measureTakes(window, verses, kimariji, 2).toPaintedMs;
    std::printf(
        "takes at 2×: %zu, click to the field painted without the card: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
        takes.size(), median(takes), percentile(takes, 0.99), *std::max_element(takes.begin(), takes.end()));
    std::printf("figure: match.field_paint_ms = %.2f ms\n", p95);
    std::fflush(stdout);
    return 0;
}

// Runs this program again at 2× for the field's paint; its lines are printed as they are but for
// its figure, which is returned to be printed with the others.
std::string scaledPaintFigure()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ScaledPaintArgument)});
    if (!child.waitForFinished(300'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        fail("the run at 2× failed: " + child.errorString().toStdString());
    std::string figureLine;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("figure: "))
            figureLine = line.toStdString();
        else if (!line.isEmpty())
            std::printf("%s\n", line.constData());
    }
    if (figureLine.empty())
        fail("the run at 2× printed no figure");
    std::fflush(stdout);
    return figureLine;
}

// ---- the reading's timeline

struct Timeline
{
    std::vector<StripWrite> writes;
    std::vector<double> takeToPaintedMs; // the player's takes on the real clock
    int readings = 0;
};

Timeline measureTimeline(ObservedFieldWindow &window, const VerseTable &verses, const KimarijiTable &kimariji,
                         const QString &historyPath)
{
    HistoryRecorder recorder(historyPath);
    QObject::connect(&recorder, &HistoryRecorder::problem,
                     [](const QString &message) { fail("the recorder failed: " + message.toStdString()); });
    DueClock clock;
    SeededRandom random(77);
    Match match(verses, kimariji, window, clock, random);
    match.setReadPoemListener(&recorder);
    window.setMatch(&match);
    window.record(&clock, TimelineCharacters);

    Wait done;
    TakeWatch takes(window.field());
    QObject context;
    const auto sendIfAsked = [&] {
        if (match.phase() == Match::Phase::AwaitingSend) {
            QTimer::singleShot(SendAfterMs, Qt::PreciseTimer, &context, [&] {
                if (match.phase() == Match::Phase::AwaitingSend)
                    clickCardToSend(match, window.field());
            });
        }
    };
    StripWatch strip(window.strip(), window.writes(), [&](std::size_t index) {
        const StripWrite &write = window.writes()[index];
        if (write.endsUpper && window.field()->placeOf(write.poem)) {
            const int poem = write.poem;
            QTimer::singleShot(ReadCardAfterMs, Qt::PreciseTimer, &context, [&, poem] {
                if (match.isTakingOpen() && match.currentPoem() == poem)
                    takes.take(poem, sendIfAsked);
            });
        }
        if (window.recordedAll() && index + 1 == window.writes().size())
            done.finish();
    });

    if (!window.startMatch(fieldFirstDeal(random, kimariji), windowChoice()))
        fail("the drawn deal was refused");
    // At ×2 the reading writes about four characters a second, its pauses included.
    if (!done.forMs(600'000)) {
        fail("the reading painted " + std::to_string(strip.stamped()) + " of its " +
             std::to_string(window.writes().size()) + " writes within 10 minutes");
    }
    Timeline timeline;
    timeline.readings = int(match.readings().size());
    match.stop();
    window.setMatch(nullptr);
    window.record(nullptr, 0);
    timeline.writes = window.writes();
    timeline.takeToPaintedMs = takes.times().toPaintedMs;
    if (!recorder.waitUntilWritten())
        fail("the history did not take the match's readings");
    return timeline;
}

// The baseline: a bare precise timer writing the same characters on a bare label, nothing of the
// game's, scheduled as the match's clock schedules its steps (SystemClock::callAt), from each half
// verse's start.
class BareReading : public QObject
{
public:
    BareReading()
    {
        m_clock.start();
        m_originNs = originNs([this] { return m_clock.elapsed(); });
    }

    // The lateness of each of the writes that shows a character, half verse by half verse, and of
    // the first ones apart.
    std::vector<double> run(const std::vector<StripWrite> &writes, std::vector<double> &firstLateness)
    {
        std::vector<double> lateness;
        for (std::size_t begin = 0; begin < writes.size();) {
            std::size_t end = begin + 1;
            while (end < writes.size() && !writes[end].first)
                ++end;
            runVerse(writes, begin, end, lateness, firstLateness);
            begin = end;
        }
        return lateness;
    }

private:
    void runVerse(const std::vector<StripWrite> &writes, std::size_t begin, std::size_t end,
                  std::vector<double> &lateness, std::vector<double> &firstLateness)
    {
        std::vector<QString> texts;
        m_offsetsMs.clear();
        for (std::size_t i = begin; i < end; ++i) {
            texts.push_back(writes[i].shown);
            m_offsetsMs.push_back(writes[i].dueMs - writes[begin].dueMs);
        }
        Wait done;
        m_bare.begin(std::move(texts), done);
        // As long after the last one as in the reading: a timer after two idle seconds is later
        // than one after a step's 160 ms.
        const qint64 startMs = begin == 0 ? m_clock.elapsed() + BaselineLeadMs
                                          : m_lastDueMs + writes[begin].dueMs - writes[begin - 1].dueMs;
        arm(0, startMs);
        const int budgetMs = int(startMs - m_clock.elapsed() + m_offsetsMs.back()) + 5000;
        if (!done.forMs(budgetMs))
            fail("the bare label painted " + std::to_string(m_bare.stamps().size()) + " of " +
                 std::to_string(m_bare.size()) + " writes within " + std::to_string(budgetMs / 1000) + " s");
        m_bare.end();
        m_lastDueMs = startMs + m_offsetsMs.back();
        for (std::size_t i = begin; i < end; ++i) {
            if (!writes[i].visible)
                continue;
            lateness.push_back(
                msBetween(m_originNs + (startMs + m_offsetsMs[i - begin]) * 1'000'000, m_bare.stamps()[i - begin]));
            if (i == begin)
                firstLateness.push_back(lateness.back());
        }
    }

    void arm(std::size_t index, qint64 startMs)
    {
        const qint64 dueMs = startMs + m_offsetsMs[index];
        const qint64 delay = std::max<qint64>(0, dueMs - m_clock.elapsed());
        QTimer::singleShot(std::chrono::milliseconds(delay), Qt::PreciseTimer, this, [this, index, startMs] {
            m_bare.write(index);
            if (index + 1 < m_bare.size())
                arm(index + 1, startMs);
        });
    }

    BareLabel m_bare{QRect(40, 40, 480, 60)};
    QElapsedTimer m_clock;
    std::int64_t m_originNs = 0;
    qint64 m_lastDueMs = 0;
    std::vector<qint64> m_offsetsMs;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], ScaledPaintArgument) == 0)
        return runScaledPaint(argc, argv);

    QApplication app(argc, argv);
    Program::configureApplication();
    requireXPlatform();
    const Watchdog watchdog(1200);
    VerseTable verses;
    verses.fill();
    const KimarijiTable kimariji(verses);

    const double core = measureCore(verses, kimariji);
    const std::string paintFigure = scaledPaintFigure();

    QTemporaryDir historyDir;
    if (!historyDir.isValid())
        fail("no temporary folder for the history");
    ObservedFieldWindow window(verses);
    centreOnScreen(&window);
    waitForFirstFrame(&window);
    pause(500); // the window manager's and the first layout's work settles

    // ---- takes on the fake clock
    const TakeToPaint takes = measureTakes(window, verses, kimariji, TakeMatches);
    const std::vector<double> &takeMs = takes.toPaintedMs;
    const std::vector<double> &takeStartMs = takes.toPaintStartMs;
    const double takeP99 = percentile(takeMs, 0.99);
    std::printf("takes at %.0f×: %zu over %d matches, click to the field painted without the card: median %.2f ms, p99 "
                "%.2f ms, max %.2f ms; to the paint's start: median %.2f ms\n",
                window.devicePixelRatioF(), takeMs.size(), TakeMatches, median(takeMs), takeP99,
                *std::max_element(takeMs.begin(), takeMs.end()), median(takeStartMs));
    std::printf("take to paint p99 %.2f ms, target under one 60 Hz frame (%.1f ms): %s\n", takeP99, TakeTargetMs,
                verdict(takeP99, TakeTargetMs, 2));
    std::fflush(stdout);

    // ---- the reading on the real clock, then the bare timer over the same half verses
    pause(300);
    const Timeline timeline =
        measureTimeline(window, verses, kimariji, historyDir.filePath(QStringLiteral("history.db")));
    std::vector<double> lateness, writeLateness, firstLateness, restLateness;
    int verseCount = 0;
    int pauses = 0;
    for (const StripWrite &write : timeline.writes) {
        verseCount += write.first ? 1 : 0;
        if (!write.visible) {
            ++pauses;
            continue;
        }
        lateness.push_back(msBetween(write.dueNs, write.paintedNs));
        writeLateness.push_back(msBetween(write.dueNs, write.writtenNs));
        (write.first ? firstLateness : restLateness).push_back(lateness.back());
    }
    window.hide();
    BareReading bare;
    pause(300);
    std::vector<double> baselineFirst;
    const std::vector<double> baseline = bare.run(timeline.writes, baselineFirst);

    const double lateP99 = percentile(lateness, 0.99);
    const double baseP99 = percentile(baseline, 0.99);
    std::printf("reading at ×2: %d poems read, %d half verses, %zu characters timed (%d pauses between phrases not "
                "counted); lateness of the strip's paint: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                timeline.readings, verseCount, lateness.size(), pauses, median(lateness), lateP99,
                *std::max_element(lateness.begin(), lateness.end()));
    std::printf("  the %zu first characters of half verses, which wake the program after an idle stretch and come "
                "with a reading's other work: median %.2f ms, max %.2f ms; the others: median %.2f ms, p99 %.2f ms\n",
                firstLateness.size(), median(firstLateness),
                *std::max_element(firstLateness.begin(), firstLateness.end()), median(restLateness),
                percentile(restLateness, 0.99));
    std::printf("  the match's writes alone: median %.2f ms, p99 %.2f ms\n", median(writeLateness),
                percentile(writeLateness, 0.99));
    if (!timeline.takeToPaintedMs.empty()) {
        std::printf("  the player's %zu takes on the real clock: click to the field painted without the card median "
                    "%.2f ms, max %.2f ms\n",
                    timeline.takeToPaintedMs.size(), median(timeline.takeToPaintedMs),
                    *std::max_element(timeline.takeToPaintedMs.begin(), timeline.takeToPaintedMs.end()));
    }
    std::printf("bare timer and label, the same characters at the same times: p99 %.2f ms over %zu characters "
                "(median %.2f, max %.2f; first characters of half verses median %.2f); the reading's p99 is %.2f x "
                "that\n",
                baseP99, baseline.size(), median(baseline), *std::max_element(baseline.begin(), baseline.end()),
                median(baselineFirst), lateP99 / baseP99);
    std::printf(
        "reading lateness p99 %.2f ms: target no worse than reveal.lateness_p99_ms of the same scripts/bench run\n",
        lateP99);

    std::printf("figure: match.core_ms = %s ms\n", figure(core).c_str());
    std::printf("%s\n", paintFigure.c_str());
    std::printf("figure: match.take_to_paint_ms = %s ms\n", figure(takeP99).c_str());
    std::printf("figure: match.timeline_lateness_p99_ms = %s ms\n", figure(lateP99).c_str());
    std::printf("figure: match.timeline_lateness_baseline_p99_ms = %s ms\n", figure(baseP99).c_str());
    std::fflush(stdout);
    return 0;
}
