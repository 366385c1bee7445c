/*
 * Checks the progress window with Qt Test. Each slot builds a ProgressWindow from the filled verse
 * and kimariji tables and feeds it a HistorySummary or a MatchRecord. It then finds the widgets by
 * object name and checks their texts, positions, painted colours and chart series. The helpers in
 * the anonymous namespace build records, open the match tab and read back what was painted. The
 * days and match tabs make their contents only when first selected, so a test must switch to the
 * tab before looking for those widgets. Later setSummary or setMatches calls must reach widgets
 * already built; the review slots only save screenshots.
 */
#include "testsupport.h"
#include "platform/fonts.h"
#include "training/history/historydata.h"
#include "poems/kimariji.h"
#include "match/fieldtimemap.h"
#include "match/matchlook.h"
#include "training/progress/matchpage.h"
#include "training/progress/progresswindow.h"

#include <QAbstractButton>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHash>
#include <QLabel>
#include <QLineSeries>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QValueAxis>
#include <QtTest>

#include <cmath>
#include <memory>
#include <tuple>

namespace {

// The default is an empty summary. setSummary runs right after construction, so every cell is
// coloured before the test looks at it.
std::unique_ptr<ProgressWindow> openWindow(const HistorySummary &summary = HistorySummary())
{
    // The unique_ptr owns the window, so each test slot destroys its window when it returns.
    auto window = std::make_unique<ProgressWindow>(filledVerses(), filledKimariji());
    window->setSummary(summary);
    return window;
}

// The asked count is set apart from the number of answers, and lost stays zero, so only the given
// times decide the band. For example, answered(4, {-0.4, -0.2, -0.1}) is asked four times with
// three recent answers.
PoemRecord answered(int asked, const QList<double> &fromDeciding)
{
    PoemRecord record;
    record.asked = asked;
    for (double seconds : fromDeciding)
        record.recentAnswers << RecentAnswer{seconds};
    return record;
}

// The latest answers as timed, in the order given; a poem asked as often.
PoemRecord timedAnswers(const QList<std::tuple<double, TimedFrom, bool>> &answers)
{
    PoemRecord record;
    // Asked equals the number of answers, so five answers with one lost give asked 5 and lost 1.
    record.asked = int(answers.size());
    for (const auto &[seconds, from, lost] : answers) {
        RecentAnswer answer{seconds};
        answer.timedFrom = from;
        answer.lost = lost;
        record.lost += lost ? 1 : 0;
        record.recentAnswers << answer;
    }
    return record;
}

// A player some weeks in: most poems asked, the short 決まり字 taken sooner, a few poems never
// answered right and a few never asked; a day of play every other day or so, getting faster.
HistorySummary realisticSummary()
{
    // A fixed seed makes every run build the same history, so screenshots of different runs can be
    // compared.
    QRandomGenerator random(20240601);
    HistorySummary summary;
    qint64 answers = 0;
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        PoemRecord &record = summary.poems[p];
        // Poems at indexes 7, 18, 29 and every eleventh after keep a default record, so they stay
        // never asked.
        if (p % 11 == 7)
            continue;
        // bounded(30) yields 0 to 29, so each asked poem is asked 2 to 31 times.
        record.asked = 2 + random.bounded(30);
        answers += record.asked;
        // Lost is at most a quarter of asked. For example, asked 9 gives bounded(3), so 0 to 2
        // lost.
        record.lost = random.bounded(record.asked / 4 + 1);
        record.falseTouches = random.bounded(record.asked / 3 + 1);
        // Poems at indexes 3, 20, 37, 54, 71 and 88 keep their asked and lost counts but get no
        // recent answers.
        if (p % 17 == 3)
            continue;
        // Lost is at most asked/4, so at least one right answer remains; the count is capped at
        // RecentCount.
        const int right = std::min(record.asked - record.lost, PoemRecord::RecentCount);
        // Longer kimariji get slower times, 0.35 s per character less 0.3, plus up to 0.8 s. A
        // one-character poem lands at 0.05 to 0.85 s; a six-character one lands at 1.8 to 2.6 s.
        const double usual = -0.3 + 0.35 * filledKimariji().length(p) + random.generateDouble() * 0.8;
        for (int i = 0; i < right; ++i)
            record.recentAnswers << RecentAnswer{usual + (random.generateDouble() - 0.5) * 0.8};
    }
    const QDate first(2024, 5, 3);
    // Play days are 1 to 3 days apart across sixty days.
    for (int d = 0; d < 60; d += 1 + random.bounded(3)) {
        // The daily average falls with a 20-day decay toward 4.5 s. Day 0 gives 8.5 to 9.3 s; day
        // 40 gives about 5.04 to 5.84 s.
        const double average = 4.5 + 4.0 * std::exp(-d / 20.0) + random.generateDouble() * 0.8;
        // Each day has 1 to 4 games and 20 to 79 answers.
        summary.days << DayRecord{first.addDays(d), 1 + int(random.bounded(4)), 20 + int(random.bounded(60)), average};
    }
    // answerCount is the sum of the asked counts, so it agrees with the poem records.
    summary.answerCount = answers;
    return summary;
}

// Takes of `count` cards at `place`, `seconds` from the deciding moment on average; its region
// gains them too.
void addTakes(MatchRecord &record, const FieldPlace &place, qint64 count, double seconds)
{
    // TakeTimes holds a count and a total, so the average can be taken back out. For example, 5
    // takes at 0.4 s store a total of 2.0 s.
    const TakeTimes takes{count, seconds * double(count)};
    // The same takes go to the slot, its region and the whole field, so the three figures stay
    // consistent.
    record.places[place.index()].add(takes);
    record.regions[FieldRegion::of(place).index()].add(takes);
    record.allTakes.add(takes);
}

// A club player's dozen matches: quick on 自陣's 下段 and their own left, slow on 敵陣's far
// right and the 上段 between the sides; every slot played at least once, a few many times.
MatchRecord realisticMatches()
{
    // A fixed seed gives the same record on every call, so tests can call this again for expected
    // values.
    QRandomGenerator random(20240715);
    MatchRecord record;
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        const FieldPlace place = FieldPlace::fromIndex(index);
        // Slots at indexes 5, 18, 31 and every thirteenth after get no takes.
        if (index % 13 == 5)
            continue; // a slot the player never uses
        const bool own = place.side == FieldPlace::Side::Own;
        // Own side starts at 0.55 s and the opponent's at 0.95 s. The upper row adds 0.25 s, the
        // middle 0.1 s and the right half 0.2 s, plus up to 0.4 s at random. The opponent's upper
        // right therefore gets 1.4 to 1.8 s.
        double seconds = own ? 0.55 : 0.95;
        seconds += place.row == FieldPlace::Row::Upper ? 0.25 : place.row == FieldPlace::Row::Middle ? 0.1 : 0.0;
        seconds += (place.half() == FieldPlace::Half::Right ? 0.2 : 0.0) + random.generateDouble() * 0.4;
        // Each slot used gets 1 to 11 takes.
        addTakes(record, place, 1 + random.bounded(11), seconds);
    }
    record.matches = 12;
    record.readings = 1200;
    // Missed is set so that it and record.taken() add up to 600.
    record.missed = 600 - record.taken();
    record.faultsOnKarafuda = 20;
    record.faultsWrongSide = 15;
    record.cardsSent = 80;
    record.cardsReceived = 35;
    return record;
}

FieldTimeMap *openMatchPage(ProgressWindow *window)
{
    // Tab index 2 is the match page; index 1 is the days page, as daysChart checks.
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("progressTabs"));
    // Selecting the tab is what builds the page, so a FieldTimeMap can only be found after this.
    tabs->setCurrentIndex(2);
    // Flushing layout requests gives the widgets their real geometry before a test measures them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return window->findChild<FieldTimeMap *>();
}

// The colour most of a cell is painted in: its band's fill, whatever text and border it has.
QRgb dominantColour(QWidget *widget)
{
    // grab() renders the widget into a pixmap, so this reads what is actually painted.
    const QImage image = widget->grab().toImage();
    // Alpha is masked off, so the same colour counts once whatever its opacity.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xffffff];
    }
    // The search starts at black. counts.value(best) is 0 when black never appears, so any colour
    // that is present beats it. On a tie, the key met first in the hash's unspecified order wins.
    QRgb best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(best))
            best = it.key();
    }
    return best;
}

QLabel *label(const QWidget *window, const char *name)
{
    // A missing label logs its name and returns null.
    auto *found = window->findChild<QLabel *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no label %s", name);
    return found;
}

QAbstractSeries *anySeriesNamed(const QChartView *view, const QString &name)
{
    // The first series with the given object name is returned, or nullptr when none matches.
    for (QAbstractSeries *series : view->chart()->series()) {
        if (series->objectName() == name)
            return series;
    }
    return nullptr;
}

QLineSeries *seriesNamed(const QChartView *view, const QString &name)
{
    // qobject_cast gives nullptr when the named series is not a QLineSeries.
    return qobject_cast<QLineSeries *>(anySeriesNamed(view, name));
}

const QAbstractSeries *earlyShade(const QChartView *view)
{
    // The shaded area below zero is found by name, whatever its series type.
    return anySeriesNamed(view, QStringLiteral("earlyArea"));
}

// Which characters of a rich text label are drawn bold.
QString boldCharacters(const QLabel *label)
{
    // Parsing the label's HTML into a document exposes the character format of each fragment.
    QTextDocument document;
    document.setHtml(label->text());
    QString bold;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A plain fragment becomes as many ・ as it has characters, so positions line up. For
            // example, a kana verse with only あさぼらけ and あ bold reads あさぼらけ・あ followed by ・ marks.
            bold += fragment.charFormat().fontWeight() >= QFont::Bold ? fragment.text()
                                                                      : QString(fragment.text().size(), u'・');
        }
    }
    return bold;
}

} // namespace

class TestProgressWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before any test slot.
        installFontSubstitutions();
    }

    void gridShowsEveryPoemWithNumberAndKimariji()
    {
        auto window = openWindow();
        // Close must not delete the window, since each test's unique_ptr owns it.
        QCOMPARE(window->windowTitle(), QStringLiteral("練習の記録"));
        QCOMPARE(window->objectName(), QStringLiteral("ProgressWindow"));
        QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));

        const QWidget *grid = window->findChild<QWidget *>(QStringLiteral("poemGrid"));
        QVERIFY(grid);
        // The grid must hold exactly one button per poem and no other buttons.
        const QList<QAbstractButton *> cells = grid->findChildren<QAbstractButton *>();
        QCOMPARE(cells.size(), VerseTable::PoemCount);
        QSet<qint64> places;
        for (int p = 0; p < VerseTable::PoemCount; ++p) {
            QAbstractButton *cell = window->cell(p);
            // The text is the one-based poem number, a space, then the poem's kimariji.
            QCOMPARE(cell->text(), QString::number(p + 1) + u' ' + filledKimariji().kimariji(p));
            QVERIFY(grid->rect().contains(cell->geometry()));
            // x goes in the high 32 bits and y in the low, so a set of distinct values shows that
            // no two cells share a position.
            places << (qint64(cell->x()) << 32 | cell->y());
        }
        QCOMPARE(places.size(), VerseTable::PoemCount);
        // Fixed expectations for kimariji of one, three and six characters.
        QCOMPARE(window->cell(43)->text(), QStringLiteral("44 あふこ"));
        QCOMPARE(window->cell(86)->text(), QStringLiteral("87 む"));
        QCOMPARE(window->cell(30)->text(), QStringLiteral("31 あさぼらけあ"));
        // Number order, row by row.
        QCOMPARE(window->cell(0)->pos(), QPoint(0, 0));
        // Cell 10 starting a new row at x 0 shows that rows are ten cells wide.
        QVERIFY(window->cell(1)->x() > window->cell(0)->x());
        QCOMPARE(window->cell(10)->x(), 0);
        QVERIFY(window->cell(10)->y() > window->cell(9)->y());
    }

    void learningOrderPutsTheShortestKimarijiFirst()
    {
        auto window = openWindow();
        // Clicking the radio button must switch the order through its signal, not only through
        // setLearningOrderShown.
        window->findChild<QRadioButton *>(QStringLiteral("learningOrder"))->click();
        QVERIFY(window->isLearningOrderShown());
        const QList<int> order = window->shownOrder();
        QCOMPARE(order.size(), VerseTable::PoemCount);

        // The first seven are the one-character kimariji. Their order among themselves is not
        // checked, so they are sorted before comparing.
        QList<int> oneSound = order.mid(0, 7);
        std::sort(oneSound.begin(), oneSound.end());
        QCOMPARE(oneSound, (QList<int>{17, 21, 56, 69, 76, 80, 86})); // poems 18 22 57 70 77 81 87
        QCOMPARE(filledKimariji().length(order.at(7)), 2);
        // Kimariji lengths never decrease along the learning order.
        for (int i = 1; i < order.size(); ++i)
            QVERIFY(filledKimariji().length(order.at(i - 1)) <= filledKimariji().length(order.at(i)));
        // Openings heard alike stand side by side, whatever their spelling.
        const qsizetype ooe = order.indexOf(59), ooke = order.indexOf(94), ooko = order.indexOf(43);
        // Indexes 59, 94 and 43 are poems 60, 95 and 44, which must come in that order one after
        // another.
        QCOMPARE(ooke, ooe + 1);
        QCOMPARE(ooko, ooe + 2);

        // The cells move with the order: the eleventh in the order starts the second row.
        QCOMPARE(window->cell(order.at(0))->pos(), QPoint(0, 0));
        // The tenth poem in the order is still on the first row, and the eleventh starts the
        // second.
        QCOMPARE(window->cell(order.at(9))->y(), 0);
        QCOMPARE(window->cell(order.at(10))->x(), 0);
        QVERIFY(window->cell(order.at(10))->y() > 0);

        // Going back to number order puts poem 1 first and at the origin again.
        window->findChild<QRadioButton *>(QStringLiteral("numberOrder"))->click();
        QVERIFY(!window->isLearningOrderShown());
        QCOMPARE(window->shownOrder().first(), 0);
        QCOMPARE(window->cell(0)->pos(), QPoint(0, 0));
    }

    void cellsAreColouredByBand_data()
    {
        // The band is stored as an int column and cast back to ProgressWindow::Band in the test.
        QTest::addColumn<PoemRecord>("record");
        QTest::addColumn<int>("band");

        PoemRecord lostOnly;
        lostOnly.asked = 3;
        lostOnly.lost = 3;
        // A default PoemRecord has asked zero, which is the NotAsked band.
        QTest::newRow("never asked") << PoemRecord() << int(ProgressWindow::NotAsked);
        QTest::newRow("asked, never right") << lostOnly << int(ProgressWindow::NoRightAnswer);
        // A guess is a middling take, whatever its time.
        QTest::newRow("taken before the deciding character") << answered(4, {-0.4, -0.2, -0.1}) << int(ProgressWindow::Middle);
        // The band limits are 0.3, 0.6, 1.0 and 1.5 s, and each limit belongs to the slower band.
        // So 0.29 s is Fastest and 0.3 s is Fast.
        QTest::newRow("just under 0.3 s") << answered(1, {0.29}) << int(ProgressWindow::Fastest);
        QTest::newRow("0.3 s is no longer the fastest") << answered(1, {0.3}) << int(ProgressWindow::Fast);
        QTest::newRow("just under 0.6 s") << answered(1, {0.59}) << int(ProgressWindow::Fast);
        QTest::newRow("0.6 s") << answered(1, {0.6}) << int(ProgressWindow::Middle);
        // Two times, both under 1.0 s, keep the poem in Middle.
        QTest::newRow("just under 1.0 s") << answered(2, {0.98, 0.99}) << int(ProgressWindow::Middle);
        QTest::newRow("1.0 s") << answered(1, {1.0}) << int(ProgressWindow::Slow);
        QTest::newRow("just under 1.5 s") << answered(1, {1.49}) << int(ProgressWindow::Slow);
        QTest::newRow("1.5 s") << answered(1, {1.5}) << int(ProgressWindow::Slowest);
        // Times of 1.9 to 3.0 s are all past 1.5 s.
        QTest::newRow("slow") << answered(5, {2.5, 1.9, 3.0}) << int(ProgressWindow::Slowest);
        PoemRecord touched = answered(3, {0.1, 0.1, 0.1});
        // One false touch on the last answer makes the poem Slowest, even with times of 0.1 s.
        touched.recentAnswers.last().falseTouches = 1;
        QTest::newRow("fast, but a false touch last time") << touched << int(ProgressWindow::Slowest);
        PoemRecord guessedThenLost = answered(3, {-0.5, -0.4});
        // The added answer has 0.2 s, two false touches and is marked lost.
        guessedThenLost.recentAnswers << RecentAnswer{0.2, 2, true};
        QTest::newRow("guessed twice, then lost with two false touches") << guessedThenLost << int(ProgressWindow::Slowest);
        // NaN and infinity are dropped, leaving only 0.1 s, which is Fastest.
        QTest::newRow("damaged times are left out") << answered(3, {std::nan(""), INFINITY, 0.1}) << int(ProgressWindow::Fastest);
        // A negative asked count falls into NotAsked, like zero.
        QTest::newRow("a negative count is never asked") << answered(-4, {}) << int(ProgressWindow::NotAsked);
    }

    void cellsAreColouredByBand()
    {
        QFETCH(PoemRecord, record);
        QFETCH(int, band);
        HistorySummary summary;
        // Only poem index 49 gets the record, so every other cell stays NotAsked.
        summary.poems[49] = record;
        auto window = openWindow(summary);
        // The painted cell and the static bandOf must both give the expected band, so drawing and
        // classifying are checked apart.
        QCOMPARE(QColor(dominantColour(window->cell(49))), ProgressWindow::bandColour(ProgressWindow::Band(band)));
        QCOMPARE(ProgressWindow::bandOf(record), ProgressWindow::Band(band));

        // Fresh data recolours the cell.
        window->setSummary(HistorySummary());
        // An empty summary must bring the cell back to the NotAsked colour.
        QCOMPARE(QColor(dominantColour(window->cell(49))), ProgressWindow::bandColour(ProgressWindow::NotAsked));
    }

    void bandColoursAreDistinctAndKeepBlackTextReadable()
    {
        // The set collects each band's RGB, so duplicates shrink it below BandCount.
        QSet<QRgb> colours;
        for (int b = 0; b < ProgressWindow::BandCount; ++b) {
            const QColor colour = ProgressWindow::bandColour(ProgressWindow::Band(b));
            colours << colour.rgb();
            // WCAG contrast of black text on the fill, at least 4.5 : 1.
            const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
            // WCAG relative luminance uses sRGB linearisation and the 0.2126, 0.7152 and 0.0722
            // weights.
            const double luminance = 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
                                     + 0.0722 * linear(colour.blueF());
            // Black has luminance 0, so the contrast is (L + 0.05) / 0.05. A ratio of 4.5 or more
            // needs L of at least 0.175. The failure message names the band.
            QVERIFY2((luminance + 0.05) / 0.05 >= 4.5, qPrintable(ProgressWindow::bandLabel(ProgressWindow::Band(b))));
        }
        QCOMPARE(colours.size(), ProgressWindow::BandCount);
    }

    void selectingAPoemShowsItsRecord()
    {
        HistorySummary summary;
        // Five recent answers, with -0.1 taken before the deciding character.
        summary.poems[43] = answered(12, {0.8, 0.5, -0.1, 0.4, 0.3});
        summary.poems[43].lost = 1;
        summary.poems[43].falseTouches = 2;
        summary.poems[44].asked = 2;
        summary.poems[44].lost = 2;
        auto window = openWindow(summary);
        // Shown, so that isVisible reflects the state of each label and chart.
        window->show();

        // The first poem is selected at start. It has no record, so the no-answers note shows and
        // the chart stays hidden.
        QCOMPARE(window->selectedPoem(), 0);
        QCOMPARE(label(window.get(), "detailPoet")->text(), QStringLiteral("天智天皇"));
        QCOMPARE(label(window.get(), "detailShimoKanji")->text(), QStringLiteral("わが衣手は露にぬれつつ"));
        QVERIFY(label(window.get(), "detailNoAnswers")->isVisible());
        QVERIFY(!window->findChild<QChartView *>(QStringLiteral("detailChart"))->isVisible());

        // A mouse click on a cell is enough to select its poem.
        QTest::mouseClick(window->cell(43), Qt::LeftButton);
        QCOMPARE(window->selectedPoem(), 43);
        QCOMPARE(label(window.get(), "detailNumber")->text(), QStringLiteral("44番"));
        QCOMPARE(label(window.get(), "detailAsked")->text(), QStringLiteral("出題 12回"));
        QCOMPARE(label(window.get(), "detailFalseTouches")->text(), QStringLiteral("お手つき 2回"));
        QCOMPARE(label(window.get(), "detailLost")->text(), QStringLiteral("取れなかった 1回"));
        // The median uses only the takes 0.8, 0.5, 0.4 and 0.3. Sorted, the middle two are 0.4 and
        // 0.5, so it is 0.45. The -0.1 answer is counted apart as one early take.
        QCOMPARE(label(window.get(), "detailTypical")->text(), QStringLiteral("札が決まってから 中央値 0.45秒　決まる前に取った 1回"));
        const auto *chart = window->findChild<QChartView *>(QStringLiteral("detailChart"));
        QVERIFY(chart->isVisible());
        const QLineSeries *times = seriesNamed(chart, QStringLiteral("recentTimes"));
        QVERIFY(times);
        // All five answers are plotted, the early one included. The x values count from 1, so the
        // third answer sits at x 3.
        QCOMPARE(times->count(), 5);
        QCOMPARE(times->at(2), QPointF(3, -0.1));
        QVERIFY(times->pointsVisible());
        // The axis reaches below zero, where the early picks are shaded.
        const auto *y = qobject_cast<QValueAxis *>(chart->chart()->axes(Qt::Vertical).first());
        // The vertical axis spans both -0.1 and 0.8, with margin at each end.
        QVERIFY(y->min() < -0.1 && y->max() > 0.8);
        // The early area shows because one time is negative.
        QVERIFY(earlyShade(chart)->isVisible());

        // Asked, but never answered right: counts and a note instead of an empty chart.
        QTest::mouseClick(window->cell(44), Qt::LeftButton);
        QCOMPARE(label(window.get(), "detailLost")->text(), QStringLiteral("取れなかった 2回"));
        // With no right answer the median shows a dash.
        QCOMPARE(label(window.get(), "detailTypical")->text(), QStringLiteral("札が決まってから 中央値 —"));
        QVERIFY(label(window.get(), "detailNoAnswers")->isVisible());
        QVERIFY(!label(window.get(), "detailNoAnswers")->text().isEmpty());
        QVERIFY(!chart->isVisible());

        // Fresh data keeps the chosen poem and shows its new record.
        summary.poems[44] = answered(3, {1.0});
        // The same summary object, with poem 44 changed, is set again. The selection must stay on
        // poem index 44.
        window->setSummary(summary);
        QCOMPARE(window->selectedPoem(), 44);
        QCOMPARE(label(window.get(), "detailAsked")->text(), QStringLiteral("出題 3回"));
        QVERIFY(chart->isVisible());
        QCOMPARE(seriesNamed(chart, QStringLiteral("recentTimes"))->count(), 1);
        // The only time is 1.0, so nothing is negative and the early shade hides.
        QVERIFY(!earlyShade(chart)->isVisible());
    }

    void typicalTimeText_data()
    {
        QTest::addColumn<PoemRecord>("record");
        QTest::addColumn<QString>("text");

        QTest::newRow("never asked") << PoemRecord() << QStringLiteral("札が決まってから 中央値 —");
        // The four times sort to 0.2, 0.4, 0.5 and 0.9, so the median is (0.4 + 0.5) / 2 = 0.45.
        QTest::newRow("median of an even count") << answered(4, {0.2, 0.9, 0.5, 0.4}) << QStringLiteral("札が決まってから 中央値 0.45秒");
        // Taken before the deciding character: guesses, counted apart from the takes.
        QTest::newRow("guesses beside a take")
            << answered(3, {-0.2, -0.15, 0.3}) << QStringLiteral("札が決まってから 中央値 0.30秒　決まる前に取った 2回");
        // Even a time of -0.001 counts as taken before the deciding character. That leaves no
        // take, so the median is a dash.
        QTest::newRow("only guesses") << answered(1, {-0.001}) << QStringLiteral("札が決まってから 中央値 —　決まる前に取った 1回");
    }

    void typicalTimeText()
    {
        QFETCH(PoemRecord, record);
        QFETCH(QString, text);
        HistorySummary summary;
        summary.poems[6] = record;
        auto window = openWindow(summary);
        // The poem is selected directly, without a click.
        window->selectPoem(6);
        QCOMPARE(label(window.get(), "detailTypical")->text(), text);
    }

    // Times the strip counted while a voice read, without the sound's timing, are told apart in
    // the chart and explained under it; times from the sound, like silent ones, need no word.
    void detailTellsTimesCountedWithoutTheSoundsTiming_data()
    {
        QTest::addColumn<PoemRecord>("record");
        QTest::addColumn<QString>("note"); // empty: none shown
        QTest::addColumn<QList<int>>("apart"); // the chart's points drawn apart

        using T = TimedFrom;
        // Both notes end with this shared explanation.
        const QString why = QStringLiteral("読み上げの音の時刻がわからないため、文字が出た時から計った時間です。");
        // Strip timing alone needs no note and no points drawn apart.
        QTest::newRow("in silence") << timedAnswers({{0.4, T::Strip, false}, {0.5, T::Strip, false}}) << QString()
                                    << QList<int>();
        QTest::newRow("from the voice's sound") << timedAnswers({{0.4, T::Sound, false}, {0.5, T::Sound, false}})
                                                << QString() << QList<int>();
        // The lost answer is dropped, leaving four chart points: Strip, two VoicedStrip and Sound.
        // The VoicedStrip ones sit at indexes 1 and 2, and the early -0.1 still counts among the
        // two.
        QTest::newRow("some without the sound's timing")
            << timedAnswers({{0.4, T::Strip, false}, {0.5, T::VoicedStrip, false}, {0.9, T::VoicedStrip, true},
                             {-0.1, T::VoicedStrip, false}, {0.3, T::Sound, false}})
            << QStringLiteral("直近の正解のうち 2回（図の灰色の点）は、") + why << QList<int>({1, 2});
        // When every answer is VoicedStrip, the note uses the "all" wording instead of a count.
        QTest::newRow("all without it") << timedAnswers({{0.4, T::VoicedStrip, false}, {0.6, T::VoicedStrip, false}})
                                        << QStringLiteral("直近の正解はどれも、") + why << QList<int>({0, 1});
        // A lost answer is in no chart and no median.
        QTest::newRow("only a lost one without it")
            << timedAnswers({{0.4, T::Sound, false}, {0.8, T::VoicedStrip, true}}) << QString() << QList<int>();
    }

    void detailTellsTimesCountedWithoutTheSoundsTiming()
    {
        QFETCH(PoemRecord, record);
        QFETCH(QString, note);
        QFETCH(QList<int>, apart);
        HistorySummary summary;
        summary.poems[6] = record;
        auto window = openWindow(summary);
        window->show();
        // Waiting for exposure gives the labels real sizes for the height check below.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->selectPoem(6);
        // Layout must settle after the selection before heights are compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QLabel *shown = label(window.get(), "detailTimedFrom");
        // The note is visible exactly when the row expects one.
        QCOMPARE(shown->isVisible(), !note.isEmpty());
        if (!note.isEmpty()) {
            QCOMPARE(shown->text(), note);
            // The label must be tall enough for its wrapped text at its present width.
            QVERIFY(shown->height() >= shown->heightForWidth(shown->width()));
            // Runs of anything but lowercase ASCII become underscores, so "some without the
            // sound's timing" gives some_without_the_sound_s_timing.
            QString tag = QString::fromLatin1(QTest::currentDataTag());
            tag.replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("_"));
            saveScreenshot(window->findChild<QWidget *>(QStringLiteral("poemDetail")), QStringLiteral("progress_detail_") + tag);
        }
        const QLineSeries *times =
            seriesNamed(window->findChild<QChartView *>(QStringLiteral("detailChart")), QStringLiteral("recentTimes"));
        QList<int> drawnApart;
        for (int i = 0; i < times->count(); ++i) {
            // A point counts as drawn apart when it has its own Color configuration.
            if (times->pointConfiguration(i).contains(QXYSeries::PointConfiguration::Color))
                drawnApart << i;
        }
        QCOMPARE(drawnApart, apart);

        // Another poem's details do not keep it.
        window->selectPoem(7);
        // Selecting poem index 7, which has no record, hides the note again.
        QVERIFY(!shown->isVisible());
    }

    void kanaVerseMarksTheKimariji_data()
    {
        QTest::addColumn<int>("poem");
        QTest::addColumn<QString>("bold"); // the verse's opening, ・ for a plain character

        // Rows give one-based poem numbers; the test subtracts one.
        QTest::newRow("44 あふこ") << 44 << QStringLiteral("あふこ");
        // The mark goes on past the space between phrases, which is no sound and stays plain.
        QTest::newRow("31 あさぼらけあ") << 31 << QStringLiteral("あさぼらけ・あ");
        QTest::newRow("87 む") << 87 << QStringLiteral("む");
    }

    void kanaVerseMarksTheKimariji()
    {
        QFETCH(int, poem);
        QFETCH(QString, bold);
        auto window = openWindow();
        window->selectPoem(poem - 1);
        // The expected bold prefix is padded with ・ to the full length of the kana verse, so
        // nothing after the kimariji may be bold.
        const qsizetype length = filledVerses().at(VerseTable::KamiKana, poem - 1).size();
        QCOMPARE(boldCharacters(label(window.get(), "detailKamiKana")), bold + QString(length - bold.size(), u'・'));
    }

    void keysMoveTheSelectionThroughTheGrid()
    {
        auto window = openWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Focus arrives through the event loop, so QTRY_VERIFY waits for it.
        window->selectPoem(43);
        window->cell(43)->setFocus();
        QTRY_VERIFY(window->cell(43)->hasFocus());

        // Right moves both the selection and the focus to the next cell.
        QTest::keyClick(window->cell(43), Qt::Key_Right);
        QCOMPARE(window->selectedPoem(), 44);
        QVERIFY(window->cell(44)->hasFocus());
        // Down moves ten poems on, one row of the grid, so 44 becomes 54.
        QTest::keyClick(window->cell(44), Qt::Key_Down);
        QCOMPARE(window->selectedPoem(), 54);
        // End jumps to the last poem, index 99.
        QTest::keyClick(window->cell(54), Qt::Key_End);
        QCOMPARE(window->selectedPoem(), 99);
        QTest::keyClick(window->cell(99), Qt::Key_Down); // nothing below the last row
        QCOMPARE(window->selectedPoem(), 99);

        // In the learning order, the neighbour is the next in that order.
        window->setLearningOrderShown(true);
        // Arrow keys now step through this order instead of the number order.
        const QList<int> order = window->shownOrder();
        window->selectPoem(order.at(0));
        window->cell(order.at(0))->setFocus();
        // Left at the start of the order keeps the selection.
        QTest::keyClick(window->cell(order.at(0)), Qt::Key_Left);
        QCOMPARE(window->selectedPoem(), order.at(0));
        QTest::keyClick(window->cell(order.at(0)), Qt::Key_Right);
        QCOMPARE(window->selectedPoem(), order.at(1));

        // Space or Enter on a cell chooses it.
        QTest::keyClick(window->cell(order.at(5)), Qt::Key_Space);
        // Space on a cell selects that cell's poem, wherever the selection was before.
        QCOMPARE(window->selectedPoem(), order.at(5));
        // Return selects the same way.
        QTest::keyClick(window->cell(order.at(6)), Qt::Key_Return);
        QCOMPARE(window->selectedPoem(), order.at(6));
    }

    void daysChart_data()
    {
        // The expected x-axis date format; an empty format means the empty note is expected
        // instead of the chart.
        QTest::addColumn<QList<DayRecord>>("days");
        QTest::addColumn<QString>("format");

        QTest::newRow("no day") << QList<DayRecord>() << QString();
        // A single day, or days within one year, use month/day.
        QTest::newRow("one day") << QList<DayRecord>{{QDate(2024, 6, 1), 2, 40, 6.5}} << QStringLiteral("M/d");
        QTest::newRow("days of one year")
            << QList<DayRecord>{{QDate(2024, 6, 1), 2, 40, 8.0}, {QDate(2024, 6, 3), 1, 20, 7.0}, {QDate(2024, 7, 20), 4, 80, 5.5}}
            << QStringLiteral("M/d");
        // Days in two different years add the year to the format.
        QTest::newRow("over the new year")
            << QList<DayRecord>{{QDate(2024, 12, 30), 1, 20, 8.0}, {QDate(2025, 1, 2), 1, 20, 7.5}} << QStringLiteral("yyyy/M/d");
        // The rows come unsorted, with one invalid date and one NaN average. The two damaged rows
        // are dropped and the rest must come out sorted.
        QTest::newRow("out of order, one damaged")
            << QList<DayRecord>{{QDate(2024, 6, 3), 1, 20, 7.0}, {QDate(), 1, 20, 3.0}, {QDate(2024, 6, 1), 2, 40, 8.0},
                                {QDate(2024, 6, 2), 1, 20, std::nan("")}}
            << QStringLiteral("M/d");
    }

    void daysChart()
    {
        QFETCH(QList<DayRecord>, days);
        QFETCH(QString, format);
        HistorySummary summary;
        summary.days = days;
        auto window = openWindow(summary);
        window->show();
        // Built only when first looked at, so that the window opens fast.
        QVERIFY(!window->findChild<QChartView *>(QStringLiteral("daysChart")));
        auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("progressTabs"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("上達の記録"));
        // Selecting tab 1 builds the chart.
        tabs->setCurrentIndex(1);

        const auto *view = window->findChild<QChartView *>(QStringLiteral("daysChart"));
        QVERIFY(view);
        QLabel *empty = label(window.get(), "daysEmpty");
        // With no day, the empty note shows and the chart hides.
        if (format.isEmpty()) {
            QVERIFY(empty->isVisible());
            QVERIFY(!view->isVisible());
            QCOMPARE(empty->text(), QStringLiteral("まだ記録がありません。ゲームを遊ぶと、ここに日ごとの平均時間が表示されます。"));
        } else {
            QVERIFY(!empty->isVisible());
            QVERIFY(view->isVisible());
            const QLineSeries *series = seriesNamed(view, QStringLiteral("dayAverages"));
            QVERIFY(series);
            const auto *x = qobject_cast<QDateTimeAxis *>(view->chart()->axes(Qt::Horizontal).first());
            const auto *y = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).first());
            QCOMPARE(x->format(), format);
            QCOMPARE(y->titleText(), QStringLiteral("平均時間（秒）"));
            QVERIFY(series->pointsVisible());
            // Each point lies inside the axes, and x rises from one point to the next.
            for (int i = 0; i < series->count(); ++i) {
                const QPointF point = series->at(i);
                // The strict bounds mean both axes reach past the first and last points.
                QVERIFY(x->min().toMSecsSinceEpoch() < point.x() && point.x() < x->max().toMSecsSinceEpoch());
                QVERIFY(y->min() < point.y() && point.y() < y->max());
                if (i > 0)
                    QVERIFY(series->at(i - 1).x() < point.x());
            }
            // One point per day with a valid date and a finite average.
            QCOMPARE(series->count(), int(std::count_if(days.cbegin(), days.cend(), [](const DayRecord &d) {
                         return d.day.isValid() && std::isfinite(d.averageGameSeconds);
                     })));
        }

        // Fresh data reaches the chart already built.
        summary.days = {{QDate(2025, 3, 1), 1, 10, 4.0}, {QDate(2025, 3, 2), 1, 10, 3.5}};
        // The chart built earlier must take the two new days, even if it started empty.
        window->setSummary(summary);
        QVERIFY(view->isVisible());
        QCOMPARE(seriesNamed(view, QStringLiteral("dayAverages"))->count(), 2);
    }

    // Each slot and each region shows its average over its takes, to the millisecond; a damaged
    // figure shows as a slot where nothing was taken.
    void matchPageMapsTheAverages_data()
    {
        QTest::addColumn<qint64>("taken");
        QTest::addColumn<double>("totalSeconds");
        QTest::addColumn<int>("count"); // as the map shows it, 0 for blank
        QTest::addColumn<qint64>("ms");

        // A total of 1.7 s over 2 takes gives 850 ms.
        QTest::newRow("two takes") << qint64(2) << 1.7 << 2 << qint64(850);
        // 1.0 / 3 is 0.333..., rounded to 333 ms.
        QTest::newRow("rounded to the millisecond") << qint64(3) << 1.0 << 3 << qint64(333);
        // A negative average, from a take before the deciding moment, is kept and shown.
        QTest::newRow("taken before the deciding moment") << qint64(1) << -0.2 << 1 << qint64(-200);
        QTest::newRow("no take") << qint64(0) << 0.0 << 0 << qint64(0);
        // A negative count or a NaN total leaves the slot blank with count 0.
        QTest::newRow("damaged: a negative count") << qint64(-4) << 2.0 << 0 << qint64(0);
        QTest::newRow("damaged: seconds that are no number") << qint64(2) << std::nan("") << 0 << qint64(0);
    }

    void matchPageMapsTheAverages()
    {
        QFETCH(qint64, taken);
        QFETCH(double, totalSeconds);
        QFETCH(int, count);
        QFETCH(qint64, ms);
        const FieldPlace place{FieldPlace::Side::Opponent, FieldPlace::Row::Upper, 12}; // 敵陣 上段 右
        const FieldRegion region = FieldRegion::of(place);
        MatchRecord record;
        record.matches = 1;
        record.readings = 100;
        // Slot and region are set straight from the row, without addTakes, so damaged figures
        // reach the map unchanged. allTakes only gets the other region's takes.
        record.places[place.index()] = {taken, totalSeconds};
        record.regions[region.index()] = {taken, totalSeconds};
        // Another region, so that one slot's figures never stand for the whole field.
        addTakes(record, {FieldPlace::Side::Own, FieldPlace::Row::Lower, 0}, 5, 0.4);

        auto window = openWindow();
        window->setMatches(record);
        window->show();
        // Built only when first looked at, so that the window opens fast.
        QVERIFY(!window->findChild<FieldTimeMap *>());
        FieldTimeMap *map = openMatchPage(window.get());
        QVERIFY(map);
        QVERIFY(map->isVisible());

        const FieldTimes &times = map->times();
        QCOMPARE(times.places[place.index()].count, count);
        QCOMPARE(times.regions[region.index()].count, count);
        // A slot is blank exactly when its shown count is zero.
        QCOMPARE(map->isBlank(place), count == 0);
        if (count > 0) {
            QCOMPARE(times.places[place.index()].ms, ms);
            QCOMPARE(times.regions[region.index()].ms, ms);
            // The region's text must hold the seconds as MatchLook formats them.
            QVERIFY2(map->regionText(region).contains(MatchLook::secondsText(ms)), qPrintable(map->regionText(region)));
        }
        const FieldRegion ownLowerLeft{FieldPlace::Side::Own, FieldPlace::Row::Lower, FieldPlace::Half::Left};
        // Five takes at 0.4 s total 2.0 s, giving 400 ms in the own side's lower-left region.
        QCOMPARE(times.regions[ownLowerLeft.index()].count, 5);
        QCOMPARE(times.regions[ownLowerLeft.index()].ms, 400);
        // The slot next to the one given takes stays empty.
        QCOMPARE(times.places[(FieldPlace{FieldPlace::Side::Own, FieldPlace::Row::Lower, 1}).index()].count, 0);

        // Fresh figures reach the map already built.
        window->setMatches(MatchRecord{});
        // An empty record, then a realistic one, must both reach the map built earlier.
        window->setMatches(realisticMatches());
        // realisticMatches reseeds its generator, so calling it again gives the same expected
        // count.
        QCOMPARE(map->times().places[place.index()].count, int(realisticMatches().places[place.index()].taken));
    }

    void matchPageWritesTheTotals()
    {
        MatchRecord record;
        record.matches = 12;
        record.readings = 1200;
        // All 540 takes go into one slot at 0.85 s each, so the headline average is 0.85 s.
        addTakes(record, {FieldPlace::Side::Own, FieldPlace::Row::Lower, 3}, 540, 0.85);
        record.missed = 60;
        record.faultsOnKarafuda = 20;
        record.faultsWrongSide = 15;
        record.cardsSent = 80;
        auto window = openWindow();
        window->setMatches(record);
        openMatchPage(window.get());
        // The headline shows matches, cards taken and their average.
        QCOMPARE(label(window.get(), "matchHeadline")->text(),
                 QStringLiteral("一人取り 12回　取った札 540枚　札が決まってからの平均 0.85秒"));
        // Faults add up to 20 + 15 = 35, and readings show a thousands separator.
        QCOMPARE(label(window.get(), "matchTotals")->text(),
                 QStringLiteral("読まれた札 1,200首　取れなかった札 60枚　お手つき 35回（空札 20回、反対の陣 15回）　送った札 80枚"));
    }

    // No match ever played: a note of how to play one, never an empty field.
    void matchPageWithoutMatchesSaysHowToPlayOne()
    {
        // A window never given matches and one given an empty record must both show the same note.
        for (bool read : {false, true}) {
            auto window = openWindow();
            if (read)
                window->setMatches(MatchRecord{});
            window->show();
            openMatchPage(window.get());
            QLabel *empty = label(window.get(), "matchEmpty");
            QVERIFY(empty->isVisible());
            QCOMPARE(empty->text(), QStringLiteral("一人取りの記録はまだありません。練習 → 一人取り… で遊ぶと、ここに陣と段ごとの速さが出ます。"));
            // The map exists, since the tab was opened, but it is hidden.
            QVERIFY(!window->findChild<FieldTimeMap *>()->isVisible());
            QVERIFY(!label(window.get(), "matchHeadline")->isVisible());
            QVERIFY(!label(window.get(), "matchNotice")->isVisible());
        }
    }

    // A failed read keeps what the last one gave, marked as such; with none before it, the page
    // says only that it could not read, never that nothing was played.
    void matchPageKeepsTheLastFiguresWhenAReadFails_data()
    {
        QTest::addColumn<bool>("readBefore");
        // Whether the page was built before the failed read.
        QTest::addColumn<bool>("builtBefore"); // the page looked at before the failed read
        QTest::newRow("figures read, page open") << true << true;
        QTest::newRow("figures read, page not yet open") << true << false;
        QTest::newRow("nothing read before") << false << false;
    }

    void matchPageKeepsTheLastFiguresWhenAReadFails()
    {
        QFETCH(bool, readBefore);
        QFETCH(bool, builtBefore);
        const MatchRecord record = realisticMatches();
        const FieldPlace place{FieldPlace::Side::Own, FieldPlace::Row::Middle, 4};
        auto window = openWindow();
        window->show();
        if (readBefore)
            window->setMatches(record);
        if (builtBefore)
            openMatchPage(window.get());
        // Marks the latest read as failed.
        window->setMatchesUnreadable();
        // Opening the page after the failure builds it when it was not built before.
        FieldTimeMap *map = openMatchPage(window.get());

        QLabel *notice = label(window.get(), "matchNotice");
        QVERIFY(notice->isVisible());
        QVERIFY(!label(window.get(), "matchEmpty")->isVisible());
        if (readBefore) {
            QCOMPARE(notice->text(), QStringLiteral("一人取りの記録を読み込めませんでした。表示は前に読んだときのものです。"));
            QVERIFY(map->isVisible());
            QCOMPARE(map->times().places[place.index()].count, int(record.places[place.index()].taken));
            // The headline is the one made from the last good record.
            QCOMPARE(label(window.get(), "matchHeadline")->text(), MatchPage::headlineText(record));
        } else {
            QCOMPARE(notice->text(), QStringLiteral("一人取りの記録を読み込めませんでした。"));
            // With no earlier figures there is nothing to show, so the map stays hidden.
            QVERIFY(!map->isVisible());
        }

        // The next read that succeeds takes the notice away.
        window->setMatches(record);
        // A successful read hides the notice and shows the map.
        QVERIFY(!notice->isVisible());
        QVERIFY(map->isVisible());
    }

    // On the offscreen screen (800 pixels square, half that when doubled) the window stays
    // inside the free area and the field scrolls rather than shrink past where it reads.
    void matchPageFitsTheScreen()
    {
        // Full history and match figures, so the page is laid out with every part it can have.
        auto window = openWindow(realisticSummary());
        window->setMatches(realisticMatches());
        // Placed before showing, so the geometry checked below is the placed one.
        window->placeOnScreen();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        FieldTimeMap *map = openMatchPage(window.get());
        // The whole window frame must fit inside the screen's available area.
        QVERIFY(window->screen()->availableGeometry().contains(window->geometry()));
        QVERIFY(map->width() >= map->minimumSizeHint().width());
        // The map must be at least as tall as its width needs, so it never shrinks below that.
        QVERIFY(map->height() >= map->heightForWidth(map->width()));
        const auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("matchScroll"));
        QVERIFY(scroll->isVisible());
        // Each label must be tall enough for its text. Labels without word wrap must also be wide
        // enough.
        for (const char *name : {"matchHeadline", "matchTotals", "matchCaption"}) {
            const QLabel *shown = label(window.get(), name);
            const int needed = shown->wordWrap() ? shown->heightForWidth(shown->width()) : shown->sizeHint().height();
            QVERIFY2(shown->height() >= needed, name);
            if (!shown->wordWrap())
                QVERIFY2(shown->width() >= shown->sizeHint().width(), name);
        }
    }

    void textFitsAtTheDefaultSize()
    {
        auto window = openWindow(realisticSummary());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The default size stays within 1240 by 960 pixels.
        QVERIFY(window->width() <= 1240 && window->height() <= 960);
        QCOMPARE(label(window.get(), "answerCount")->text().startsWith(QStringLiteral("記録した問題 ")), true);

        // No glyph of a cell reaches its edge, where it would be cut; every cell has ink.
        // The chosen cell's thick border is dark; look at each cell while another is chosen.
        window->selectPoem(1);
        // Poem index 1 is selected first. On reaching it, the selection moves to poem 0, which was
        // already checked, so every cell is checked while unselected.
        for (int p = 0; p < VerseTable::PoemCount; ++p) {
            if (p == 1)
                window->selectPoem(0);
            const QImage image = window->cell(p)->grab().toImage();
            int inside = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // Pixels with grey 120 or more count as background and are skipped.
                    if (qGray(pixel.rgb()) >= 120)
                        continue;
                    // The outer two pixels on each side count as the edge.
                    const bool edge = x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2;
                    // Text is dark grey; the borders of the timed bands are coloured, the others light.
                    QVERIFY2(!edge || pixel.hsvSaturation() > 60, qPrintable(window->cell(p)->text()));
                    // Only dark pixels inside the edge count as ink; each cell needs more than 20.
                    inside += !edge;
                }
            }
            QVERIFY2(inside > 20, qPrintable(window->cell(p)->text()));
        }

        // The longest verses and names have room in the detail panel.
        for (int p : {3, 30, 75, 90}) {
            // The detail panel is filled for each long poem and laid out before its labels are
            // measured.
            window->selectPoem(p);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (const QLabel *shown : window->findChildren<QLabel *>()) {
                // Hidden or empty labels need no room.
                if (!shown->isVisible() || shown->text().isEmpty())
                    continue;
                const int needed = shown->wordWrap() ? shown->heightForWidth(shown->width()) : shown->sizeHint().height();
                QVERIFY2(shown->height() >= needed, qPrintable(shown->objectName() + u' ' + shown->text()));
                if (!shown->wordWrap())
                    QVERIFY2(shown->width() >= shown->minimumSizeHint().width(), qPrintable(shown->text()));
            }
        }
    }

    // Pictures of both tabs beside the test program, to look at after a change of design
    // (run with QT_SCALE_FACTOR=2 for the doubled screen).
    void savesPicturesForReview_data()
    {
        QTest::addColumn<HistorySummary>("summary");
        // A one-based poem number, turned into an index in the test.
        QTest::addColumn<int>("poem"); // the one chosen, poem number

        // The realistic history, with poem 31 chosen.
        QTest::newRow("progress") << realisticSummary() << 31;
        QTest::newRow("progress_new_player") << HistorySummary() << 1;
        HistorySummary firstDay;
        // A first day with six answers to poem 18, two of them early, and a single day record.
        firstDay.poems[17] = answered(6, {0.4, 0.1, -0.2, 0.05, -0.1, 0.2});
        firstDay.days = {{QDate(2024, 6, 1), 1, 6, 3.2}};
        firstDay.answerCount = 6;
        QTest::newRow("progress_first_day") << firstDay << 18;
        // Poem 31 is replaced by a mix of Strip, Sound and VoicedStrip times, so the voiced note
        // appears.
        HistorySummary voiced = realisticSummary();
        voiced.poems[30] = timedAnswers({{0.9, TimedFrom::Strip, false}, {0.7, TimedFrom::Sound, false},
                                         {1.4, TimedFrom::VoicedStrip, false}, {0.6, TimedFrom::Sound, false},
                                         {1.1, TimedFrom::VoicedStrip, false}, {0.5, TimedFrom::Sound, false}});
        QTest::newRow("progress_voiced") << voiced << 31;
    }

    void savesPicturesForReview()
    {
        QFETCH(HistorySummary, summary);
        QFETCH(int, poem);
        auto window = openWindow(summary);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Converts the one-based poem number to its index.
        window->selectPoem(poem - 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // The poems tab is saved before switching to the days tab.
        saveScreenshot(window.get(), name + QStringLiteral("_poems"));
        window->findChild<QTabWidget *>(QStringLiteral("progressTabs"))->setCurrentIndex(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        saveScreenshot(window.get(), name + QStringLiteral("_days"));
    }

    void savesMatchPicturesForReview_data()
    {
        QTest::addColumn<MatchRecord>("record");
        QTest::addColumn<bool>("unreadable"); // a later read failed
        // Three pictures: figures read, figures kept after a failed read, and no matches at all.
        QTest::newRow("progress_matches") << realisticMatches() << false;
        QTest::newRow("progress_matches_unreadable") << realisticMatches() << true;
        QTest::newRow("progress_no_matches") << MatchRecord{} << false;
    }

    void savesMatchPicturesForReview()
    {
        QFETCH(MatchRecord, record);
        QFETCH(bool, unreadable);
        auto window = openWindow(realisticSummary());
        window->setMatches(record);
        // A failed read after a good one keeps the old figures under the notice.
        if (unreadable)
            window->setMatchesUnreadable();
        // Placed on screen first, like the real window, so the picture shows the placed size.
        window->placeOnScreen();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        openMatchPage(window.get());
        saveScreenshot(window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// QTEST_MAIN creates the application and runs each slot in declaration order. Each data slot runs
// before its test, once per row.
QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
