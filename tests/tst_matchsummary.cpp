/*
 * Tests the end-of-match summary. MatchSummary::of turns a list of ReadPoemReport readings and the
 * match's whole time into figures. MatchSummaryWindow shows those figures in labels, a poem table
 * and a region table, and FieldTimes and FieldTimeMap turn per-place take times into a coloured
 * field map. Most tests build readings by hand with taken, dead, karafuda and numbered, so each
 * expected text can be traced by hand; one test plays a whole match through Match and MatchPlayer
 * on a fake clock. Widget tests show the window, wait until it is exposed and flush layout
 * requests before measuring anything.
 */
#include "testsupport.h"
#include "fakes/fakeclock.h"
#include "fakes/fakefieldview.h"
#include "fakes/scriptedrandom.h"
#include "matchplayer.h"
#include "match/homepositions.h"
#include "match/matchchoice.h"
#include "match/matchdeal.h"
#include "match/fieldtimemap.h"
#include "match/fieldtimes.h"
#include "match/matchlook.h"
#include "match/matchsummary.h"
#include "match/matchsummarywindow.h"
#include "shell/startup.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

// These declarations let QTest::addColumn and QFETCH carry these types as data-driven test
// columns.
Q_DECLARE_METATYPE(QList<ReadPoemReport>)
Q_DECLARE_METATYPE(FieldPlace)
using OptionalMs = std::optional<qint64>;
// The alias gives the optional millisecond value one plain name, used alike in the macro,
// addColumn and QFETCH.
Q_DECLARE_METATYPE(OptionalMs)

namespace {

using Side = FieldPlace::Side;
using Row = FieldPlace::Row;

// The deciding moment of every hand-made reading: only the time to the take matters here.
constexpr qint64 Decided = 10'000;

// takeMs is counted from the deciding moment and stored as takenAtMs = Decided + takeMs. So -120
// gives 9 880, a take before the deciding part was shown.
ReadPoemReport taken(int poem, FieldPlace place, qint64 takeMs, const QString &kimariji = QStringLiteral("あき"))
{
    ReadPoemReport report;
    report.poem = poem;
    report.place = place;
    report.taken = true;
    report.kimariji = kimariji;
    report.decidingShownMs = Decided;
    report.takenAtMs = Decided + takeMs;
    return report;
}

// A read card that nobody took: taken is left as the report's default and no takenAtMs is set,
// only the deciding moment.
ReadPoemReport dead(int poem, FieldPlace place)
{
    ReadPoemReport report;
    report.poem = poem;
    report.place = place;
    report.kimariji = QStringLiteral("むらさ");
    report.decidingShownMs = Decided;
    return report;
}

// A 空札 has no field place. With fault set it counts as an お手つき on it and as a received card.
ReadPoemReport karafuda(int poem, bool fault = false)
{
    ReadPoemReport report;
    report.poem = poem;
    report.karafuda = true;
    if (fault) {
        report.fault = ReadPoemReport::Fault::Karafuda;
        report.cardReceived = true;
    }
    return report;
}

// Takes the list by value and gives each reading its 1-based order in list position, so the
// builders above never set order themselves.
QList<ReadPoemReport> numbered(QList<ReadPoemReport> readings)
{
    for (int i = 0; i < readings.size(); ++i)
        readings[i].order = i + 1;
    return readings;
}

// Three taken (one in 敵陣 after an お手つき in 自陣 and sending a card), a dead card, a 空札 with
// an お手つき and one without.
QList<ReadPoemReport> smallMatch()
{
    // 2 340 ms after the deciding moment, in 敵陣 下段 at slot 13. This reading also carries the
    // wrong-side お手つき and both a received and a sent card.
    ReadPoemReport wrongSide = taken(11, {Side::Opponent, Row::Lower, 13}, 2'340, QStringLiteral("これや"));
    wrongSide.fault = ReadPoemReport::Fault::WrongSide;
    wrongSide.cardReceived = true;
    wrongSide.cardSent = true;
    // Poem numbers here are zero-based: the window shows poem 0 as 1番 and poem 11 as 12番.
    return numbered({taken(0, {Side::Own, Row::Lower, 2}, 410), karafuda(40, true), wrongSide,
                     dead(56, {Side::Own, Row::Upper, 9}), karafuda(70),
                     taken(86, {Side::Own, Row::Middle, 7}, -120, QStringLiteral("む"))});
}

// A whole match played through the core on the fake clock, as a club player might: slower on
// the far side and on the right, a card now and then let pass, an お手つき on some 空札.
MatchSummary playedMatch()
{
    FakeClock clock;
    ScriptedRandom random;
    FakeFieldView view;
    // Match runs on the fakes only, so time and every draw are set by the test, not the machine.
    Match match(filledVerses(), filledKimariji(), view, clock, random);
    MatchChoice choice;
    // No memorizing time, so play starts at once on the fake clock.
    choice.memorizeSeconds = 0;
    // On failure an empty summary comes back, which the calling test's cardsTaken() > 0 check then
    // rejects.
    if (!match.start(MatchDeal::draw(random, filledKimariji(), HomePositions()), choice))
        return {};
    MatchPlayer player(match, clock);
    player.takeDelay = [](const ReadPoemReport &reading) {
        const bool far = reading.place.side == Side::Opponent;
        const bool right = reading.place.half() == FieldPlace::Half::Right;
        // Far side adds 450 ms instead of 50, the right half 300, each row step 120, and order *
        // 53 % 500 adds spread. For example, order 10 adds 530 % 500 = 30 ms.
        return qint64((far ? 450 : 50) + (right ? 300 : 0) + 120 * int(reading.place.row) + reading.order * 53 % 500);
    };
    // Every seventeenth reading is left untaken, so the played match has missed cards as well as
    // taken ones.
    player.letsPass = [](const ReadPoemReport &reading) { return reading.order % 17 == 0; };
    player.touchEveryKarafuda = 9;
    // The view must have been told of exactly one end, and the summary it got is what the test
    // checks.
    if (!player.playToEnd() || view.ended != 1)
        return {};
    return view.summary;
}

// The small match with each reading's time counted as given, in the order they were read.
QList<ReadPoemReport> timedMatch(const QList<TimedFrom> &from)
{
    QList<ReadPoemReport> readings = smallMatch();
    // Stops at the shorter list: extra entries are ignored, and readings past the end keep their
    // own timedFrom.
    for (int i = 0; i < readings.size() && i < from.size(); ++i)
        readings[i].timedFrom = from.at(i);
    return readings;
}

QString labelText(const QWidget &window, const char *name)
{
    const auto *label = window.findChild<QLabel *>(QString::fromLatin1(name));
    // A missing label yields "<no name>" rather than an empty string, so a failed compare names
    // the label that was not found.
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

QString regionCell(const MatchSummaryWindow &window, const FieldRegion &region)
{
    // The table's column is the region half's enum value, and its row comes from the window's own
    // regionRow.
    return cellText(window.regionTable(), MatchSummaryWindow::regionRow(region), int(region.half));
}

FieldRegion regionOf(Side side, Row row, FieldPlace::Half half)
{
    return {side, row, half};
}

} // namespace

class TestMatchSummary : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test slot.
    void initTestCase()
    {
        // The player's fonts, so sizes are checked as the game shows them.
        Program::configureApplication();
    }

    void figuresComeFromTheReadings()
    {
        // 12 * 60 000 + 5 400 = 725 400 ms, which the window shows as 12:05.
        const MatchSummary summary = MatchSummary::of(smallMatch(), 12 * 60'000 + 5'400);
        MatchSummaryWindow window(summary, filledVerses());

        QCOMPARE(window.windowTitle(), QStringLiteral("一人取り　結果"));
        // Only dealt cards count as read: the three taken and the dead one make 4, and the two 空札
        // are left out.
        QCOMPARE(labelText(window, "takenLabel"), QStringLiteral("3枚（読まれた出札 4枚のうち）"));
        // One お手つき on karafuda(40, true) and one on the wrong-side take; karafuda(70) has no
        // fault.
        QCOMPARE(labelText(window, "faultLabel"), QStringLiteral("2回（空札 1回、反対の陣 1回）"));
        // Sent 1 comes from the wrong-side reading. Received 2 comes from that reading plus the
        // faulted 空札.
        QCOMPARE(labelText(window, "sendLabel"), QStringLiteral("送った札 1枚、送られた札 2枚"));
        QCOMPARE(labelText(window, "wholeTimeLabel"), QStringLiteral("12:05"));
        // (410 + 2340 - 120) / 3 ms
        QCOMPARE(labelText(window, "averageLabel"), QStringLiteral("0.88秒"));

        QCOMPARE(regionCell(window, regionOf(Side::Opponent, Row::Lower, FieldPlace::Half::Right)),
                 QStringLiteral("2.34秒（1枚）"));
        QCOMPARE(regionCell(window, regionOf(Side::Own, Row::Middle, FieldPlace::Half::Right)),
                 QStringLiteral("−0.12秒（1枚）"));
        // The dead card lay in 自陣 上段 右: nothing was taken there.
        QCOMPARE(regionCell(window, regionOf(Side::Own, Row::Upper, FieldPlace::Half::Right)), QStringLiteral("－"));
        // Header rows run from 敵陣 下段 at row 0 to 自陣 下段 at row 5, one row per side and row.
        QCOMPARE(window.regionTable()->verticalHeaderItem(0)->text(), QStringLiteral("敵陣 下段"));
        QCOMPARE(window.regionTable()->verticalHeaderItem(5)->text(), QStringLiteral("自陣 下段"));
    }

    void poemsRunSlowestFirstThenTheDeadCards()
    {
        const MatchSummary summary = MatchSummary::of(smallMatch(), 60'000);
        MatchSummaryWindow window(summary, filledVerses());
        const QTableWidget *table = window.poemTable();

        QStringList rows;
        // Each table row is joined into one string, so a single compare checks both the order and
        // the contents.
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c : {MatchSummaryWindow::PoemColumn, MatchSummaryWindow::KimarijiColumn,
                          MatchSummaryWindow::PlaceColumn, MatchSummaryWindow::TimeColumn,
                          MatchSummaryWindow::FaultColumn})
                cells << cellText(table, r, c);
            rows << cells.join(u'|');
        }
        const QStringList expected = {
            QStringLiteral("12番|これや|敵陣 下段 右|2.34秒|反対の陣"),
            QStringLiteral("1番|あき|自陣 下段 左|0.41秒|"),
            QStringLiteral("87番|む|自陣 中段 右|−0.12秒|"),
            QStringLiteral("57番|むらさ|自陣 上段 右|取れず|"),
        };
        QCOMPARE(rows, expected);
        // Row 1 is poem 0 (0.41 s), so its verse must be verse 0 of the table.
        QCOMPARE(cellText(table, 1, MatchSummaryWindow::VerseColumn),
                 filledVerses().verse(VerseTable::KamiKanji, 0));
        // The dead card is set apart from the taken ones.
        QVERIFY(table->item(3, MatchSummaryWindow::PoemColumn)->foreground() != table->item(0, 0)->foreground());
    }

    // Read aloud, the window says what the times were counted from, and in a mix which were
    // which; in silence it says nothing more than before.
    void saysWhatVoicedTimesCountFrom_data()
    {
        // One row per way of timing: the readings, the note expected above the table, then the
        // time column's texts and tooltips in table order.
        QTest::addColumn<QList<ReadPoemReport>>("readings");
        QTest::addColumn<QString>("note"); // empty: no note at all
        QTest::addColumn<QStringList>("times"); // the poem table's, slowest first
        QTest::addColumn<QStringList>("tips");

        using T = TimedFrom;
        const QString sound = QStringLiteral("読み上げの音が出た時から計りました。");
        const QString unknown = QStringLiteral("読み上げの音の時刻がわからないため、文字が出た時から計りました。");
        const QString deadTip = QStringLiteral("取れなかった札です。");
        const QStringList plain{QStringLiteral("2.34秒"), QStringLiteral("0.41秒"), QStringLiteral("−0.12秒"),
                                QStringLiteral("取れず")};
        // With timedFrom left at its default, no note is shown, taken rows have no tooltip, and
        // only the dead card gets one.
        QTest::newRow("in silence") << smallMatch() << QString() << plain
                                    << QStringList({QString(), QString(), QString(), deadTip});
        // Six entries cover all six readings of smallMatch, including the two 空札, which never
        // reach the poem table.
        QTest::newRow("from the voice's sound")
            << timedMatch({T::Sound, T::Sound, T::Sound, T::Sound, T::Sound, T::Sound})
            << QStringLiteral("札が決まってからの時間は、") + sound << plain << QStringList({sound, sound, sound, deadTip});
        QTest::newRow("recordings without their timing")
            << timedMatch({T::VoicedStrip, T::VoicedStrip, T::VoicedStrip, T::VoicedStrip, T::VoicedStrip, T::VoicedStrip})
            << QStringLiteral("札が決まってからの時間は、") + unknown << plain
            << QStringList({unknown, unknown, unknown, deadTip});
        // Some recordings with their labels and some without.
        QTest::newRow("mixed")
            << timedMatch({T::VoicedStrip, T::Sound, T::Sound, T::VoicedStrip, T::Sound, T::Sound})
            << QStringLiteral("札が決まってからの時間は、♪ の付いたものは読み上げの音が出た時から、＊ の付いたものは"
                              "読み上げの音の時刻がわからないため文字が出た時から計りました。")
            << QStringList({QStringLiteral("♪2.34秒"), QStringLiteral("＊0.41秒"), QStringLiteral("♪−0.12秒"),
                            QStringLiteral("取れず")})
            << QStringList({sound, unknown, sound, deadTip});
        // With nothing taken there is no time to explain.
        QList<ReadPoemReport> nothingTaken = numbered({dead(0, {Side::Own, Row::Lower, 0}), karafuda(3)});
        // Every reading is voiced, yet without a taken card no note appears and the dead card
        // keeps its own tooltip.
        for (ReadPoemReport &reading : nothingTaken)
            reading.timedFrom = T::Sound;
        QTest::newRow("read aloud, nothing taken") << nothingTaken << QString() << QStringList({QStringLiteral("取れず")})
                                                   << QStringList({deadTip});
    }

    void saysWhatVoicedTimesCountFrom()
    {
        QFETCH(QList<ReadPoemReport>, readings);
        QFETCH(QString, note);
        QFETCH(QStringList, times);
        QFETCH(QStringList, tips);
        MatchSummaryWindow window(MatchSummary::of(readings, 60'000), filledVerses());
        // The note label may be absent altogether; a null label compares as an empty note.
        const auto *label = window.findChild<QLabel *>(QStringLiteral("timedFromLabel"));
        QCOMPARE(label ? label->text() : QString(), note);
        QStringList shown;
        QStringList shownTips;
        for (int r = 0; r < window.poemTable()->rowCount(); ++r) {
            shown << cellText(window.poemTable(), r, MatchSummaryWindow::TimeColumn);
            shownTips << window.poemTable()->item(r, MatchSummaryWindow::TimeColumn)->toolTip();
        }
        QCOMPARE(shown, times);
        QCOMPARE(shownTips, tips);
        // Layout is only checked when a note is shown, since that is the text that has to wrap.
        if (!label)
            return;

        // The note wraps within the window and is seen whole.
        window.placeOnScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Flushes pending layout requests so the label's geometry is final before it is measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(label->isVisible());
        // A height at least heightForWidth at the current width means every wrapped line is on
        // screen.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        QVERIFY(label->geometry().right() < label->parentWidget()->width());
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Each run of anything but lowercase letters in the data tag becomes an underscore, so "in
        // silence" is saved as matchsummary_in_silence.
        saveScreenshot(&window, QStringLiteral("matchsummary_") + QString(tag).replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("_")));
    }

    void nothingTakenShowsDashes_data()
    {
        QTest::addColumn<QList<ReadPoemReport>>("readings");
        QTest::addColumn<QString>("taken");
        QTest::newRow("nothing read") << QList<ReadPoemReport>() << QStringLiteral("0枚（読まれた出札 0枚のうち）");
        // 空札 alone, faulted or not, make no dealt cards read, so the count is 0 of 0.
        QTest::newRow("only 空札") << numbered({karafuda(1), karafuda(3, true)})
                                 << QStringLiteral("0枚（読まれた出札 0枚のうち）");
        QTest::newRow("every card dead")
            << numbered({dead(0, {Side::Own, Row::Lower, 0}), dead(2, {Side::Opponent, Row::Upper, 14})})
            << QStringLiteral("0枚（読まれた出札 2枚のうち）");
    }

    void nothingTakenShowsDashes()
    {
        QFETCH(QList<ReadPoemReport>, readings);
        QFETCH(QString, taken);
        // A whole time of 0 ms must show as 0:00.
        MatchSummaryWindow window(MatchSummary::of(readings, 0), filledVerses());
        window.placeOnScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(labelText(window, "takenLabel"), taken);
        QCOMPARE(labelText(window, "averageLabel"), QStringLiteral("－"));
        QCOMPARE(labelText(window, "wholeTimeLabel"), QStringLiteral("0:00"));
        const FieldTimeMap *map = window.timeMap();
        // Every region must show a dash, both in the window's table and in the map's own region
        // text.
        for (int index = 0; index < FieldRegion::Count; ++index) {
            const FieldRegion region = FieldRegion::fromIndex(index);
            QCOMPARE(regionCell(window, region), QStringLiteral("－"));
            QVERIFY2(map->regionText(region).contains(QStringLiteral("－")), qPrintable(map->regionText(region)));
        }
        for (int index = 0; index < FieldPlace::PlaceCount; ++index)
            QVERIFY(map->isBlank(FieldPlace::fromIndex(index)));
        // Checks that no label shows "nan" when there is no card to average over.
        for (const QLabel *label : window.findChildren<QLabel *>())
            QVERIFY2(!label->text().contains(QStringLiteral("nan"), Qt::CaseInsensitive), qPrintable(label->text()));
        // Forces a paint with every slot blank.
        window.timeMap()->grab(); // paints with nothing to colour
    }

    void twoCardsTakenAtOnePlaceAverage()
    {
        const FieldPlace place{Side::Opponent, Row::Middle, 4};
        const MatchSummary summary = MatchSummary::of(
            numbered({taken(20, place, 1'000), taken(30, place, 2'000, QStringLiteral("たか")), dead(40, place)}), 0);
        const FieldTimes times = FieldTimes::of(summary, filledVerses());
        QCOMPARE(times.places.at(place.index()).count, 2);
        QCOMPARE(times.places.at(place.index()).ms, 1'500);
        QCOMPARE(times.regions.at(FieldRegion::of(place).index()).count, 2);
        // The place's note still lists every card there: both taken poems with their verse,
        // deciding part and time, and the dead one as 取れず.
        const QString note = times.notes.at(place.index());
        const QString verse = filledVerses().verse(VerseTable::KamiKanji, 30);
        for (const QString &part : {QStringLiteral("21番"), QStringLiteral("31番　") + verse, QStringLiteral("決まり字「たか」"),
                                    QStringLiteral("2.00秒"), QStringLiteral("41番"), QStringLiteral("取れず")})
            QVERIFY2(note.contains(part), qPrintable(part + QStringLiteral(" in ") + note));
    }

    void slowSlotsAreColouredApartFromFastOnesAndEmptyOnesBlank()
    {
        FieldTimeMap map;
        FieldTimes times;
        const FieldPlace fast{Side::Own, Row::Lower, 3};
        const FieldPlace middle{Side::Own, Row::Lower, 4};
        const FieldPlace slow{Side::Opponent, Row::Upper, 11};
        const FieldPlace early{Side::Opponent, Row::Upper, 12};
        // Place times are set directly as {ms, count}, with no summary behind them.
        times.places[fast.index()] = {200, 1};
        times.places[middle.index()] = {900, 1};
        times.places[slow.index()] = {1'900, 1};
        times.places[early.index()] = {-300, 1};
        map.setTimes(times);

        // With the slowest at 1.9 s the scale ends at 2.00 s.
        QCOMPARE(map.scaleEndMs(), 2'000);
        const QColor fastColour = map.placeColour(fast);
        const QColor middleColour = map.placeColour(middle);
        const QColor slowColour = map.placeColour(slow);
        QVERIFY(fastColour != slowColour);
        // Sequential: the slower, the darker, and warm against cool.
        QVERIFY(fastColour.lightnessF() > middleColour.lightnessF());
        QVERIFY(middleColour.lightnessF() > slowColour.lightnessF());
        QVERIFY(slowColour.red() > slowColour.blue() && fastColour.blue() > fastColour.red());
        // Taken before the deciding moment: the fastest colour there is.
        QCOMPARE(map.placeColour(early), MatchLook::timeColour(0, map.scaleEndMs()));

        const FieldPlace empty{Side::Own, Row::Upper, 0};
        QVERIFY(map.isBlank(empty));
        QVERIFY(!map.isBlank(slow));
        QCOMPARE(map.placeColour(empty), MatchLook::EmptySlot);

        // One card left lying for ten seconds does not wash the others out; the legend says so.
        times.places[slow.index()] = {10'000, 1};
        map.setTimes(times);
        // With one 10 s outlier the scale stops at 3.00 s rather than stretching to it, and the
        // legend marks its top as "3.00秒以上".
        QCOMPARE(map.scaleEndMs(), 3'000);
        QVERIFY(map.legendText().contains(QStringLiteral("3.00秒以上")));
        // An explicit scale end takes over: middle's 900 ms is then coloured against 1 000 ms.
        map.setScaleEnd(1'000);
        QCOMPARE(map.placeColour(middle), MatchLook::timeColour(900, 1'000));
    }

    void regionAverageShowsBesideItsRegion_data()
    {
        QTest::addColumn<FieldPlace>("place");
        QTest::addColumn<QSize>("size");
        // Reference sizes are taken from a default-constructed map, before any times are set.
        const QSize roomy = FieldTimeMap().sizeHint();
        const QSize least = FieldTimeMap().minimumSizeHint();
        QTest::newRow("敵陣 下段 左") << FieldPlace{Side::Opponent, Row::Lower, 0} << roomy;
        QTest::newRow("敵陣 上段 右") << FieldPlace{Side::Opponent, Row::Upper, 7} << roomy;
        QTest::newRow("自陣 上段 左") << FieldPlace{Side::Own, Row::Upper, 6} << roomy;
        QTest::newRow("自陣 下段 右, smallest") << FieldPlace{Side::Own, Row::Lower, 14} << least;
        // Wide but only as tall as the minimum, so labels must still fit beside their rows.
        QTest::newRow("自陣 中段 左, wide and low") << FieldPlace{Side::Own, Row::Middle, 2} << QSize(1400, least.height());
    }

    void regionAverageShowsBesideItsRegion()
    {
        QFETCH(FieldPlace, place);
        QFETCH(QSize, size);
        const FieldRegion region = FieldRegion::of(place);
        FieldTimes times;
        times.places[place.index()] = {1'320, 1};
        // The place time (1 320 ms, one card) and the region time (1 324 ms over three cards) are
        // set apart. The label must show the region's average, rounded to 1.32, and its 3枚.
        times.regions[region.index()] = {1'324, 3};
        FieldTimeMap map;
        map.setTimes(times);
        map.resize(size);

        QVERIFY2(map.regionText(region).contains(QStringLiteral("1.32秒")), qPrintable(map.regionText(region)));
        QVERIFY(map.regionText(region).contains(QStringLiteral("3枚")));
        const QRect label = map.regionLabelRect(region);
        const QRect card = map.cardRect(place);
        QVERIFY(map.rect().contains(label));
        // Level with its row, outside the field on its own half's side.
        QVERIFY(label.top() <= card.center().y() && card.center().y() <= label.bottom());
        const QRect rowStart = map.cardRect({place.side, place.row, 0});
        const QRect rowEnd = map.cardRect({place.side, place.row, FieldPlace::SlotCount - 1});
        // A left-half label lies wholly left of slot 0 of its row; a right-half one lies wholly
        // right of the last slot.
        if (region.half == FieldPlace::Half::Left)
            QVERIFY(label.right() < rowStart.left());
        else
            QVERIFY(label.left() > rowEnd.right());
        // No other region's label may overlap this one or show this region's time.
        for (int index = 0; index < FieldRegion::Count; ++index) {
            const FieldRegion other = FieldRegion::fromIndex(index);
            if (index != region.index()) {
                QVERIFY(!map.regionLabelRect(other).intersects(label));
                QVERIFY(!map.regionText(other).contains(QStringLiteral("1.32")));
            }
        }
        // The pointer over the card names its place and time.
        const QString tip = map.toolTipAt(card.center());
        QVERIFY2(tip.startsWith(region.name()) && tip.contains(QStringLiteral("1.32秒")), qPrintable(tip));
        QVERIFY(map.placeAt(card.center()) == place);
    }

    void pointerOverACardNamesThePoemTakenThere()
    {
        const MatchSummary summary = MatchSummary::of(smallMatch(), 0);
        MatchSummaryWindow window(summary, filledVerses());
        FieldTimeMap *map = window.timeMap();
        map->resize(map->sizeHint());

        // The tooltip has three lines: the region name, the poem number with its verse, and the
        // deciding part with the time after it.
        const QString tip = map->toolTipAt(map->cardRect({Side::Opponent, Row::Lower, 13}).center());
        QCOMPARE(tip, QStringLiteral("敵陣 下段 右\n12番　%1\n決まり字「これや」　札が決まってから 2.34秒")
                          .arg(filledVerses().verse(VerseTable::KamiKanji, 11)));
        // The slot where the dead card lay says 取れず, and a slot where nothing was taken ends with
        // 取った札なし.
        QVERIFY(map->toolTipAt(map->cardRect({Side::Own, Row::Upper, 9}).center()).contains(QStringLiteral("取れず")));
        QVERIFY(map->toolTipAt(map->cardRect({Side::Own, Row::Upper, 0}).center()).endsWith(QStringLiteral("取った札なし")));
        // A point off every card gives no tooltip.
        QVERIFY(map->toolTipAt(QPoint(1, 1)).isEmpty());
    }

    void timesAreWrittenAsThePlayerReadsThem_data()
    {
        QTest::addColumn<OptionalMs>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << OptionalMs() << QStringLiteral("－");
        // 1 235 ms rounds half up to 1.24. -4 ms rounds to 0.00 without a minus sign, and 12 005
        // ms to 12.01.
        QTest::newRow("rounded up") << OptionalMs(1'235) << QStringLiteral("1.24秒");
        QTest::newRow("before the deciding moment") << OptionalMs(-120) << QStringLiteral("−0.12秒");
        QTest::newRow("rounds to nothing") << OptionalMs(-4) << QStringLiteral("0.00秒");
        QTest::newRow("long") << OptionalMs(12'005) << QStringLiteral("12.01秒");
    }

    void timesAreWrittenAsThePlayerReadsThem()
    {
        QFETCH(OptionalMs, ms);
        QFETCH(QString, text);
        QCOMPARE(MatchLook::secondsText(ms), text);
    }

    void againAsksForANewMatchAndCloses()
    {
        MatchSummaryWindow window(MatchSummary::of(smallMatch(), 0), filledVerses());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // One click on again must emit againRequested once and hide the window. Close hides it
        // too, with no further signal.
        QSignalSpy again(&window, &MatchSummaryWindow::againRequested);
        window.againButton()->click();
        QCOMPARE(again.count(), 1);
        QVERIFY(!window.isVisible());

        window.show();
        window.closeButton()->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(again.count(), 1);
    }

    void aPlayedMatchFitsTheScreenAndScrolls()
    {
        const MatchSummary summary = playedMatch();
        // Both counts above zero show the scripted play really took and missed cards.
        QVERIFY(summary.cardsTaken() > 0 && summary.cardsMissed() > 0);
        MatchSummaryWindow window(summary, filledVerses());
        window.placeOnScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        // The deal in this match reads 50 dealt cards, one table row each, whether taken or
        // missed.
        QCOMPARE(window.poemTable()->rowCount(), 50);
        QCOMPARE(labelText(window, "takenLabel"),
                 QStringLiteral("%1枚（読まれた出札 50枚のうち）").arg(summary.cardsTaken()));
        QSet<int> takenPlaces;
        for (const MatchSummary::PlaceTime &time : summary.placeTimes())
            takenPlaces << time.place.index();
        int coloured = 0;
        for (int index = 0; index < FieldPlace::PlaceCount; ++index)
            coloured += window.timeMap()->isBlank(FieldPlace::fromIndex(index)) ? 0 : 1;
        // A slot is coloured only where some card was taken. Distinct places in placeTimes must
        // match the coloured slots one for one.
        QCOMPARE(coloured, takenPlaces.size());

        const QRect free = window.screen()->availableGeometry();
        // The whole frame must lie within the screen's available area; on failure the window's
        // size is printed.
        QVERIFY2(free.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
        const auto *scroll = window.findChild<QScrollArea *>(QStringLiteral("summaryScroll"));
        QVERIFY(scroll);
        // What does not fit scrolls: the content is never squeezed below what it needs.
        QVERIFY(scroll->widget()->width() >= scroll->widget()->minimumSizeHint().width());
        // Every visible label must be at least as wide as it asks to be, so nothing is cut off;
        // only the scroll area gives way.
        for (const QLabel *label : window.findChildren<QLabel *>()) {
            if (label->isVisible())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        const FieldTimeMap *map = window.timeMap();
        QVERIFY(map->width() >= map->minimumSizeHint().width());
        QVERIFY(map->height() >= map->minimumSizeHint().height());

        saveScreenshot(&window, QStringLiteral("matchsummary"));
        saveScreenshot(window.timeMap(), QStringLiteral("fieldtimemap"));
        // The height becomes the content's sizeHint plus 60 px, so the last screenshot shows the
        // whole summary without scrolling.
        window.resize(window.width(), scroll->widget()->sizeHint().height() + 60);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        saveScreenshot(scroll->widget(), QStringLiteral("matchsummary_whole"));
    }
};

QTEST_MAIN(TestMatchSummary)
#include "tst_matchsummary.moc"
