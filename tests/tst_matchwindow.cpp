/*
 * Qt Test suite for the match screens: the start dialog that loads and saves a MatchChoice in
 * QSettings, the field widget's hit testing, dragging and partial repaints, the window's reaction
 * to FieldView calls, and the launcher that opens one window at a time. Most tests build a Rig,
 * which wires a FieldWindow to a Match running on a FakeClock and a ScriptedRandom, so a test
 * moves time by hand instead of waiting. Deals come from testDeal, which always puts poems 0..24
 * on the own side, 25..49 on the opponent side, and fixes the reading order. cleanup removes the
 * "Match" settings group and the message box responder after every test, so kept choices and
 * notice counters never carry over into the next test.
 */
#include "fakes/fakeclock.h"
#include "fakes/scriptedrandom.h"
#include "match/fieldlayout.h"
#include "match/fieldwidget.h"
#include "match/fieldwindow.h"
#include "match/homepositions.h"
#include "match/match.h"
#include "match/matchlauncher.h"
#include "match/matchstartdialog.h"
#include "platform/messagebox.h"
#include "platform/placement.h"
#include "play/verticaltext.h"
#include "shell/startup.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <numeric>

// Registers FieldPlace with the meta-type system so it can be a QTest data column read back with
// QFETCH.
Q_DECLARE_METATYPE(FieldPlace)

namespace {

using Side = FieldPlace::Side;
using Row = FieldPlace::Row;

// Poems 0..24 in 自陣 and 25..49 in 敵陣, laid out as a match lays them; `first` poems read before the
// rest, which follow in order.
MatchDeal testDeal(const QList<int> &first = {})
{
    // Both lists are sized CardsPerSide and then filled by iota: own counts up from 0 and opponent
    // carries on from CardsPerSide, so the two sides never share a poem.
    QList<int> own(MatchDeal::CardsPerSide);
    QList<int> opponent(MatchDeal::CardsPerSide);
    std::iota(own.begin(), own.end(), 0);
    std::iota(opponent.begin(), opponent.end(), MatchDeal::CardsPerSide);
    // The order starts with `first` and appends every other poem below PoemCount in ascending
    // order; for example testDeal({30}) reads 30, then 0, 1, ..., 29, 31, and so on.
    QList<int> order = first;
    for (int poem = 0; poem < VerseTable::PoemCount; ++poem) {
        if (!order.contains(poem))
            order << poem;
    }
    // An empty HomePositions is passed, so the layout does not depend on any remembered places.
    return MatchDeal::arranged(own, opponent, order, filledKimariji(), HomePositions());
}

// Sets only the memorizing time and the speed (to MaxSpeedPercent); every other field keeps
// MatchChoice's default.
MatchChoice choiceWith(int memorizeSeconds)
{
    MatchChoice choice;
    choice.memorizeSeconds = memorizeSeconds;
    choice.speedPercent = MatchChoice::MaxSpeedPercent;
    return choice;
}

// A window with a match on a clock the test moves.
struct Rig
{
    // Members are constructed in declaration order, and Match takes the window, clock and random
    // by reference, so these three must stay declared above `match`. In reverse order of
    // destruction, match is destroyed before window, which is why the destructor detaches it
    // first.
    FakeClock clock;
    ScriptedRandom random;
    FieldWindow window{filledVerses()};
    Match match{filledVerses(), filledKimariji(), window, clock, random};

    // The match is attached before startMatch so the window can drive it from the first call;
    // defaults are testDeal() and 60 seconds of memorizing.
    explicit Rig(const MatchDeal &deal = testDeal(), const MatchChoice &choice = choiceWith(60))
    {
        window.setMatch(&match);
        window.resize(window.sizeHint());
        window.show();
        window.startMatch(deal, choice);
    }

    // The match goes first: the window must not stop a match that is gone.
    ~Rig() { window.setMatch(nullptr); }

    // Dereferences the window's field pointer, so this is only valid while the window owns a
    // field.
    FieldWidget &field() { return *window.field(); }
    // Dereferences placeOf, so the poem must still be on the field; a taken card has no place and
    // must not be passed here.
    QPoint centreOf(int poem) { return field().cardRect(*field().placeOf(poem)).center(); }

    // Steps the fake clock 50 ms at a time, at most 2000 times (100 000 ms in all), and returns
    // false if taking never opens, so callers wrap it in QVERIFY instead of looping forever.
    bool reachUpper()
    {
        for (int i = 0; i < 2000 && !match.isTakingOpen(); ++i)
            clock.advance(50);
        return match.isTakingOpen();
    }
};

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    // Moves report no button of their own while `buttons` carries what is held; presses and
    // releases name the left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The global position is mapped from the widget so handlers that read either coordinate see
    // consistent values.
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A drag as a hand makes it: pressed, moved in steps past the drag distance, released.
void drag(QWidget *widget, const QPoint &from, const QPoint &to)
{
    // Four intermediate moves at quarter steps; with integer maths from (0,0) to (100,40) they
    // land at (25,10), (50,20), (75,30) and exactly (100,40), so the final move and the release
    // agree.
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendMouse(widget, QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
    // The release passes NoButton as the held state, since nothing is pressed after it.
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The regions a widget was asked to paint.
class PaintRecorder : public QObject
{
public:
    // Installs itself as an event filter on the widget; it must outlive nothing more than the test
    // that creates it.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

protected:
    // Records the rectangle of each paint event and returns false, so the widget still paints
    // normally.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        return false;
    }
};

// An own card of testDeal() whose reading shortens another card's 決まり字: read first, it
// shows the marks of 決まり字の変化.
int ownPoemThatShortensACard()
{
    // For each own poem, builds a read set holding only that poem and compares every other poem's
    // 決まり字 length with and without it; the first own poem that shortens any of poems 0..49 is
    // returned, or -1 if none does, which the caller checks.
    const KimarijiTable &kimariji = filledKimariji();
    for (int poem = 0; poem < MatchDeal::CardsPerSide; ++poem) {
        KimarijiTable::PoemSet read;
        read.set(std::size_t(poem));
        for (int other = 0; other < 2 * MatchDeal::CardsPerSide; ++other) {
            if (other != poem && kimariji.length(other, read) < kimariji.length(other))
                return poem;
        }
    }
    return -1;
}

} // namespace

class TestMatchWindow : public QObject
{
    Q_OBJECT

private slots:
    // Test mode makes QStandardPaths use test locations, keeping files written by the tests apart
    // from the user's own.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The player's fonts, so the cards are measured as the game paints them.
        Program::configureApplication();
    }
    void cleanup()
    {
        // Removes every kept match setting, including home positions, so each test starts from
        // defaults.
        QSettings().remove(QStringLiteral("Match"));
        // Clearing the responder stops a capturing lambda from outliving the counter it captured
        // by reference.
        MessageBox::setResponder(nullptr);
    }

    // Checks a fresh dialog shows defaults, a saved choice appears in the widgets (300 seconds as
    // 5 in the minutes box, 150 as "×1.5"), edits show in choice(), キャンセル saves nothing and 開始
    // saves.
    void startDialogShowsTheKeptChoiceAndKeepsTheNewOneOnStart()
    {
        QSettings settings;
        {
            MatchStartDialog fresh(settings);
            QCOMPARE(fresh.windowTitle(), QStringLiteral("一人取り"));
            QCOMPARE(fresh.choice(), MatchChoice());
            QVERIFY(fresh.startButton()->isDefault());
            QCOMPARE(fresh.startButton()->text(), QStringLiteral("開始"));
        }

        MatchChoice kept;
        kept.memorizeSeconds = 5 * 60;
        kept.speedPercent = 150;
        kept.kamiColumn = VerseTable::KamiKanji;
        kept.sendCards = false;
        kept.showKimarijiChanges = true;
        kept.save(settings);

        MatchStartDialog dialog(settings);
        QCOMPARE(dialog.choice(), kept);
        QCOMPARE(dialog.memorizeBox()->value(), 5);
        QCOMPARE(dialog.speedBox()->currentText(), QStringLiteral("×1.5"));
        QVERIFY(dialog.kanjiButton()->isChecked());

        dialog.memorizeBox()->setValue(0);
        dialog.speedBox()->setCurrentIndex(dialog.speedBox()->findText(QStringLiteral("×0.75")));
        dialog.kanaButton()->setChecked(true);
        dialog.sendBox()->setChecked(true);
        dialog.changesBox()->setChecked(false);
        // Only two fields are set here, so the widget states chosen above (kana, sendBox on,
        // changesBox off) must equal MatchChoice's defaults for the comparison to hold.
        MatchChoice chosen;
        chosen.memorizeSeconds = 0;
        chosen.speedPercent = 75;
        QCOMPARE(dialog.choice(), chosen);

        // キャンセル keeps what was kept; 開始 keeps the new choice.
        dialog.reject();
        QCOMPARE(MatchChoice::load(settings).choice, kept);
        dialog.startButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(MatchChoice::load(settings).choice, chosen);
    }

    // A kept speed of 110 is shown as "×1.1" and returned unchanged, even though the dialog's own
    // list is not built from it.
    void startDialogOffersAnEditedSpeedItDoesNotList()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Match/SpeedPercent"), 110);
        MatchStartDialog dialog(settings);
        QCOMPARE(dialog.speedBox()->currentText(), QStringLiteral("×1.1"));
        QCOMPARE(dialog.choice().speedPercent, 110);
    }

    // Each row writes a single key; only the first is a readable value, so it is the one row
    // expecting no notice.
    void startDialogTellsOfDamagedChoicesOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("notices");
        QTest::newRow("all readable") << "Match/MemorizeSeconds"
                                      << "120" << 0;
        QTest::newRow("a time that is no number") << "Match/MemorizeSeconds"
                                                  << "abc" << 1;
        QTest::newRow("a speed out of range") << "Match/SpeedPercent"
                                              << "900" << 1;
        QTest::newRow("an unknown script") << "Match/UpperScript"
                                           << "romaji" << 1;
    }
    // The dialog is shown twice but the notice count must still equal `notices`, so a damaged
    // choice is reported once per dialog, not once per show.
    void startDialogTellsOfDamagedChoicesOnce()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, notices);
        QSettings settings;
        settings.setValue(key, value);
        int told = 0;
        MessageBox::setResponder([&told](const MessageBox::Request &) {
            ++told;
            return QMessageBox::Ok;
        });

        MatchStartDialog dialog(settings);
        QCOMPARE(dialog.wasDamaged(), notices > 0);
        for (int shown = 0; shown < 2; ++shown) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCoreApplication::processEvents();
            dialog.hide();
        }
        QCOMPARE(told, notices);
        if (notices > 0) {
            // What could not be read is its default; the rest stays as kept.
            const MatchChoice defaults;
            // Only one key was written, and it was unreadable, so every field falls back and the
            // whole choice equals the defaults.
            QCOMPARE(dialog.choice(), defaults);
        }
    }

    // Offsets are hundredths of the card's own size from its centre: 45 stays inside the card, 55
    // crosses its edge into the gap, 56 of a height crosses between rows and 70 reaches the gap
    // between the sides.
    void fieldFindsTheCardUnderAClick_data()
    {
        QTest::addColumn<FieldPlace>("place");
        QTest::addColumn<QPoint>("offset"); // from the card's centre, in card widths/heights × 100
        QTest::addColumn<bool>("hits");
        const FieldPlace own{Side::Own, Row::Lower, 3};
        const FieldPlace turned{Side::Opponent, Row::Upper, 10};
        QTest::newRow("an own card") << own << QPoint(0, 0) << true;
        QTest::newRow("an own card near its corner") << own << QPoint(45, -45) << true;
        QTest::newRow("a turned opponent card") << turned << QPoint(0, 0) << true;
        QTest::newRow("a turned card near its corner") << turned << QPoint(-45, 45) << true;
        QTest::newRow("between two cards of a row") << own << QPoint(55, 0) << false;
        QTest::newRow("between two rows") << FieldPlace{Side::Own, Row::Upper, 3} << QPoint(0, 56) << false;
        QTest::newRow("the gap between the sides")
            << FieldPlace{Side::Opponent, Row::Upper, 3} << QPoint(0, 70) << false;
        QTest::newRow("a free slot") << FieldPlace{Side::Own, Row::Middle, 7} << QPoint(0, 0) << false;
    }
    void fieldFindsTheCardUnderAClick()
    {
        QFETCH(FieldPlace, place);
        QFETCH(QPoint, offset);
        QFETCH(bool, hits);
        FieldWidget field(filledVerses());
        field.resize(field.sizeHint());
        QList<FieldCard> cards;
        // Fills the own lower row, the own upper row and the opponent upper row, leaving the own
        // middle row empty so "a free slot" finds no card.
        for (int slot = 0; slot < FieldPlace::SlotCount; ++slot) {
            cards << FieldCard{slot, {Side::Own, Row::Lower, slot}}
                  << FieldCard{20 + slot, {Side::Own, Row::Upper, slot}}
                  << FieldCard{40 + slot, {Side::Opponent, Row::Upper, slot}};
        }
        field.setCards(cards);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));

        const QRect card = field.cardRect(place);
        // For a card 60 pixels wide, an offset of 45 gives 60 * 45 / 100 = 27 pixels right of
        // centre, inside the half width of 30.
        const QPoint at = card.center() + QPoint(card.width() * offset.x() / 100, card.height() * offset.y() / 100);
        // Stays -1 for rows that miss, which is what poemAt returns where no card is.
        int expected = -1;
        for (const FieldCard &c : cards) {
            if (hits && c.place == place)
                expected = c.poem;
        }
        QCOMPARE(field.poemAt(at), expected);

        QSignalSpy clicked(&field, &FieldWidget::cardClicked);
        QTest::mouseClick(&field, Qt::LeftButton, {}, at);
        // A click signals cardClicked only on a hit, carrying the poem as its first argument.
        QCOMPARE(clicked.size(), hits ? 1 : 0);
        if (hits)
            QCOMPARE(clicked.first().first().toInt(), expected);
    }

    // The field keeps what it drew (each card's face, each 決まり字 laid out) and repaints only what
    // changed: after cards cross the middle, leave and change their 決まり字, what the window shows
    // must be what a field laid out afresh paints.
    void fieldShowsItsChangesAsAFreshFieldPaintsThem()
    {
        // Builds the 決まり字 the field is given: the `shortened` poem shows only the first character
        // of its full 決まり字 and is marked, every other card shows its full one; -1 marks nothing.
        const auto kimariji = [](const QList<FieldCard> &cards, int shortened) {
            QList<FieldView::CardKimariji> shown;
            for (const FieldCard &card : cards) {
                const QString full = filledKimariji().kimariji(card.poem);
                const bool mark = card.poem == shortened;
                shown << FieldView::CardKimariji{card.poem, mark ? full.left(1) : full, mark};
            }
            return shown;
        };
        FieldWidget changed(filledVerses());
        changed.resize(changed.sizeHint());
        QList<FieldCard> cards = testDeal().cards;
        changed.setCards(cards);
        changed.setKimariji(kimariji(cards, -1));
        changed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&changed));
        // Lets the first full paint finish, so the later changes are drawn as partial repaints
        // over it.
        QCoreApplication::processEvents();

        // Each change is made on the widget and mirrored into `cards`, so the fresh widget is
        // built from exactly the state the changed one should reach.
        const FieldPlace across{Side::Opponent, Row::Upper, 14};
        changed.moveCard(4, across);
        changed.removeCard(30);
        cards.removeIf([](const FieldCard &card) { return card.poem == 30; });
        for (FieldCard &card : cards) {
            if (card.poem == 4)
                card.place = across;
        }
        changed.setKimariji(kimariji(cards, 7));
        QCoreApplication::processEvents();

        FieldWidget fresh(filledVerses());
        fresh.resize(changed.size());
        fresh.setCards(cards);
        fresh.setKimariji(kimariji(cards, 7));
        // grabWindow takes what is on screen, built up from incremental repaints, while fresh.grab
        // renders the whole widget at once; both are converted to RGB32 so only pixels are
        // compared, not image formats.
        const QImage shown = changed.screen()->grabWindow(changed.winId()).toImage();
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
                 fresh.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    void dragDuringMemorizingMovesAnOwnCardOnlyToAFreeOwnSlot_data()
    {
        // A target of 7 is another own card and 30 an opponent card in testDeal, so those rows
        // drop onto occupied slots.
        QTest::addColumn<int>("target"); // a poem whose slot is the target, or -1 for a free own slot
        QTest::addColumn<bool>("onOpponentSide");
        QTest::addColumn<bool>("moves");
        QTest::newRow("a free own slot") << -1 << false << true;
        QTest::newRow("an occupied own slot") << 7 << false << false;
        QTest::newRow("an opponent's slot") << 30 << true << false;
    }
    void dragDuringMemorizingMovesAnOwnCardOnlyToAFreeOwnSlot()
    {
        QFETCH(int, target);
        QFETCH(bool, onOpponentSide);
        QFETCH(bool, moves);
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QCOMPARE(rig.field().phase(), FieldView::Phase::Memorizing);

        const int poem = 3;
        const FieldPlace from = *rig.field().placeOf(poem);
        FieldPlace to;
        if (target >= 0) {
            to = *rig.field().placeOf(target);
        } else {
            // Walks places from the last index down and takes the first own place with no card
            // under its centre.
            for (int index = FieldPlace::PlaceCount - 1; index >= 0; --index) {
                const FieldPlace place = FieldPlace::fromIndex(index);
                if (place.side == Side::Own && rig.field().poemAt(rig.field().cardRect(place).center()) < 0) {
                    to = place;
                    break;
                }
            }
        }
        // Guards the data itself: a row's target must lie on the side it claims.
        QCOMPARE(to.side == Side::Opponent, onOpponentSide);

        drag(&rig.field(), rig.field().cardRect(from).center(), rig.field().cardRect(to).center());
        // A refused drag leaves the card where it started, and the field and the match must agree
        // on its place.
        const FieldPlace expected = moves ? to : from;
        QCOMPARE(*rig.field().placeOf(poem), expected);
        QCOMPARE(*rig.match.placeOf(poem), expected);
        // An occupied target keeps its own card, so a refused drop swaps nothing.
        if (target >= 0)
            QCOMPARE(*rig.field().placeOf(target), to);
        QCOMPARE(rig.field().poemAt(rig.field().cardRect(expected).center()), poem);
    }

    void dragAfterMemorizingMovesNothing()
    {
        Rig rig;
        rig.match.startReading();
        const FieldPlace from = *rig.field().placeOf(3);
        const FieldPlace to{Side::Own, Row::Upper, 7};
        // Confirms the target is free, so the card staying put shows the drag was refused after
        // reading began, not blocked by another card.
        QVERIFY(rig.field().poemAt(rig.field().cardRect(to).center()) < 0);
        drag(&rig.field(), rig.field().cardRect(from).center(), rig.field().cardRect(to).center());
        QCOMPARE(*rig.field().placeOf(3), from);
    }

    // Poem 70 is not among the 50 dealt cards, so reading it first is a karafuda where any click
    // is a fault; clicking 4 while 3 is read is a card of the same side and costs nothing.
    void clicksDuringAReading_data()
    {
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("taken");
        QTest::addColumn<int>("faults");
        QTest::newRow("the read card is taken") << 3 << 3 << "取り　" << 1 << 0;
        QTest::newRow("another card of its side is safe") << 3 << 4 << "読み始めました" << 0 << 0;
        QTest::newRow("a card of the other side") << 3 << 30 << "お手つき（反対の陣）" << 0 << 1;
        QTest::newRow("any card during a karafuda") << 70 << 4 << "お手つき（空札）" << 0 << 1;
    }
    void clicksDuringAReading()
    {
        QFETCH(int, read);
        QFETCH(int, clicked);
        QFETCH(QString, status);
        QFETCH(int, taken);
        QFETCH(int, faults);
        // The read poem is first in the order, so the counter must show 1首目 once taking opens.
        Rig rig(testDeal({read}), choiceWith(0));
        QVERIFY(rig.reachUpper());
        QCOMPARE(rig.window.stripHeading()->text(), QStringLiteral("上の句"));
        QCOMPARE(rig.window.readingCountLabel()->text(), QStringLiteral("1首目／100首"));
        // The strip shows the half verse as far as it has been read.
        QVERIFY(filledVerses().verse(VerseTable::KamiKana, read).startsWith(rig.window.strip()->text()));

        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QCoreApplication::processEvents();
        // Point and rectangle are taken before the click, because a taken card no longer has a
        // place to ask for.
        const QPoint at = rig.centreOf(clicked);
        const QRect card = rig.field().cardRect(*rig.field().placeOf(clicked));
        // Installed after the window is exposed and pending events are processed, so only paints
        // caused by the click are recorded.
        PaintRecorder painted(&rig.field());
        QTest::mouseClick(&rig.field(), Qt::LeftButton, {}, at);
        QVERIFY2(rig.window.statusLabel()->text().startsWith(status), qPrintable(rig.window.statusLabel()->text()));
        QCOMPARE(rig.window.takenLabel()->text(), QStringLiteral("取った札 %1").arg(taken));
        QCOMPARE(rig.window.faultLabel()->text(), QStringLiteral("お手つき %1").arg(faults));
        // A taken card leaves the field; after a miss or a fault it is still there.
        QCOMPARE(rig.field().placeOf(clicked).has_value(), taken == 0);
        if (taken == 0)
            return;

        QCOMPARE(rig.field().poemAt(at), -1);
        QVERIFY(rig.window.statusLabel()->text().contains(
            QStringLiteral("決まり字「%1」から").arg(filledKimariji().kimariji(read))));
        // Only the card's own place is painted again: a take must show at once.
        QTRY_VERIFY(!painted.rects.isEmpty());
        // Every repainted rectangle must be under twice the card's size in each direction, so a
        // take repaints around the card rather than the whole field.
        for (const QRect &rect : std::as_const(painted.rects))
            QVERIFY2(rect.width() < 2 * card.width() && rect.height() < 2 * card.height(),
                qPrintable(QStringLiteral("%1×%2").arg(rect.width()).arg(rect.height())));
    }

    // Taking opponent card 30 waits for a card to send; clicking own card 5 sends it to the
    // opponent side, reading resumes, and the field and match agree on its new place.
    void anOpponentCardTakenAsksForTheCardToSend()
    {
        Rig rig(testDeal({30}), choiceWith(0));
        QVERIFY(rig.reachUpper());
        QTest::mouseClick(&rig.field(), Qt::LeftButton, {}, rig.centreOf(30));
        QCOMPARE(rig.field().phase(), FieldView::Phase::AwaitingSend);
        QVERIFY(rig.window.statusLabel()->text().startsWith(QStringLiteral("送る札を自陣から選んでください")));

        QTest::mouseClick(&rig.field(), Qt::LeftButton, {}, rig.centreOf(5));
        QCOMPARE(rig.field().phase(), FieldView::Phase::Reading);
        QCOMPARE(rig.field().placeOf(5)->side, Side::Opponent);
        QCOMPARE(*rig.field().placeOf(5), *rig.match.placeOf(5));
    }

    // Drives the window only through its FieldView interface, with no Match, to check each call's
    // effect on the labels and buttons.
    void windowFollowsTheView()
    {
        FieldWindow window(filledVerses());
        FieldView &view = window;
        view.showField(testDeal().cards);
        QCOMPARE(window.field()->cardCount(), 50);

        view.setPhase(FieldView::Phase::Memorizing);
        // 899 seconds is 14 × 60 + 59, shown as "14:59"; 5 seconds shows as "0:05".
        view.setCountdown(899);
        QCOMPARE(window.countdownLabel()->text(), QStringLiteral("暗記 14:59"));
        view.setCountdown(5);
        QCOMPARE(window.countdownLabel()->text(), QStringLiteral("暗記 0:05"));
        QVERIFY(window.startReadingButton()->isEnabled());
        QVERIFY(window.rememberButton()->isEnabled());

        view.setPhase(FieldView::Phase::Reading);
        QVERIFY(!window.startReadingButton()->isEnabled());
        QVERIFY(!window.rememberButton()->isEnabled());
        QCOMPARE(window.countdownLabel()->text(), QStringLiteral("暗記 終了"));

        // The last value limits the strip to three characters, "なには"; poem -1 is headed 序歌 and
        // does not count towards the readings.
        view.setStrip({-1, true, QStringLiteral("なにはづに"), 3});
        QCOMPARE(window.strip()->text(), QStringLiteral("なには"));
        QCOMPARE(window.stripHeading()->text(), QStringLiteral("序歌"));
        QCOMPARE(window.readingCountLabel()->text(), QStringLiteral("0首目／100首"));
        // Three updates of the same poem 12 count once, and its lower verse does not count again;
        // only poem 40 moves the counter to 2.
        for (int shown = 1; shown <= 3; ++shown)
            view.setStrip({12, true, QStringLiteral("あまつかぜ"), shown});
        QCOMPARE(window.readingCountLabel()->text(), QStringLiteral("1首目／100首"));
        view.setStrip({12, false, QStringLiteral("をとめのすがた"), 2});
        QCOMPARE(window.stripHeading()->text(), QStringLiteral("下の句"));
        view.setStrip({40, true, QStringLiteral("しのぶれど"), 1});
        QCOMPARE(window.readingCountLabel()->text(), QStringLiteral("2首目／100首"));

        // Each fault call adds one to the counter, giving 2 after a karafuda fault and a
        // wrong-side fault.
        view.fault(true);
        QCOMPARE(window.statusLabel()->text(), QStringLiteral("お手つき（空札）"));
        view.fault(false);
        QCOMPARE(window.statusLabel()->text(), QStringLiteral("お手つき（反対の陣）"));
        QCOMPARE(window.faultLabel()->text(), QStringLiteral("お手つき 2"));

        // Removing a card counts as a take in the taken label.
        view.removeCard(30);
        QVERIFY(!window.field()->placeOf(30));
        QCOMPARE(window.takenLabel()->text(), QStringLiteral("取った札 1"));
        view.setPhase(FieldView::Phase::AwaitingSend);
        QVERIFY(window.statusLabel()->text().startsWith(QStringLiteral("送る札を自陣から選んでください")));
        view.moveCard(4, {Side::Opponent, Row::Upper, 14}, FieldView::Move::Sent);
        QCOMPARE(window.field()->placeOf(4), std::optional(FieldPlace{Side::Opponent, Row::Upper, 14}));

        // matchFinished must be emitted exactly once after the match ends.
        int finished = 0;
        connect(&window, &FieldWindow::matchFinished, this, [&finished] { ++finished; });
        view.setPhase(FieldView::Phase::Ended);
        view.matchEnded(MatchSummary());
        QCOMPARE(finished, 1);
        QCOMPARE(window.statusLabel()->text(), QStringLiteral("終了"));
    }

    // The frame must fit the screen's free area while the field keeps at least its minimum size
    // and cards at least 40 pixels wide; any width the viewport cannot show must be reachable by
    // the horizontal scroll bar.
    void windowFitsTheScreenAndScrollsTheField()
    {
        FieldWindow window(filledVerses());
        window.showField(testDeal().cards);
        centreOnScreen(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect free = window.screen()->availableGeometry();
        QVERIFY2(free.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1×%2 on %3×%4")
                                                                       .arg(window.frameGeometry().width())
                                                                       .arg(window.frameGeometry().height())
                                                                       .arg(free.width())
                                                                       .arg(free.height())));
        // The cards keep a legible size; what the window cannot show, its field scrolls to.
        FieldWidget *field = window.field();
        QVERIFY(field->width() >= field->minimumSizeHint().width());
        QVERIFY(field->height() >= field->minimumSizeHint().height());
        QVERIFY(field->cardRect({Side::Own, Row::Lower, 0}).width() >= 40);
        const QWidget *viewport = window.fieldArea()->viewport();
        if (viewport->width() < field->width())
            QVERIFY(window.fieldArea()->horizontalScrollBar()->maximum() > 0);
        QVERIFY(viewport->width() > 0 && viewport->height() > 0);
    }

    // After card 3 moves, 定位置 saves every own card's current place; loading them back must not
    // report damage and must give each card, card 3 included, the place the match holds.
    void rememberKeepsTheOwnCardsPlaces()
    {
        Rig rig;
        QVERIFY(rig.match.moveOwnCard(3, {Side::Own, Row::Upper, 7}));
        rig.window.rememberButton()->click();
        QCOMPARE(rig.window.statusLabel()->text(), QStringLiteral("この並びを定位置にしました"));
        QSettings settings;
        const HomePositions::Loaded home = HomePositions::load(settings);
        QVERIFY(!home.damaged);
        for (const FieldCard &card : rig.match.ownCards())
            QCOMPARE(home.positions.placeOf(card.poem), std::optional(card.place));
        QCOMPARE(home.positions.placeOf(3), std::optional(FieldPlace{Side::Own, Row::Upper, 7}));
    }

    // Escape hides the window and stops the match; 120 000 ms of fake time afterwards must change
    // neither the countdown nor the reading count, so nothing updates a stopped match's window.
    void escapeClosesTheWindowAndStopsTheMatch()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QTest::keyClick(&rig.window, Qt::Key_Escape);
        QVERIFY(!rig.window.isVisible());
        QVERIFY(!rig.match.isRunning());
        const QString countdown = rig.window.countdownLabel()->text();
        rig.clock.advance(120000);
        QCOMPARE(rig.window.countdownLabel()->text(), countdown);
        QCOMPARE(rig.window.readingCountLabel()->text(), QStringLiteral("0首目／100首"));
    }

    void savesPicturesForReview_data()
    {
        QTest::addColumn<bool>("reading");
        // -1 is replaced at run time by ownPoemThatShortensACard, so the picture shows the marks
        // of a changed 決まり字; 30 is an opponent card and leads to choosing a card to send.
        QTest::addColumn<int>("first"); // the poem read first, -1 for one that shortens a 決まり字
        QTest::newRow("match_memorizing") << false << -1;
        QTest::newRow("match_reading") << true << -1;
        QTest::newRow("match_sending") << true << 30;
    }
    void savesPicturesForReview()
    {
        QFETCH(bool, reading);
        QFETCH(int, first);
        if (first < 0)
            first = ownPoemThatShortensACard();
        QVERIFY(first >= 0);
        MatchChoice choice = choiceWith(reading ? 0 : MatchChoice::MaxMemorizeSeconds);
        choice.speedPercent = 100;
        choice.showKimarijiChanges = true;
        // The chosen poem is read first and karafuda 70 second.
        Rig rig(testDeal({first, 70}), choice);
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        if (reading) {
            QVERIFY(rig.reachUpper());
            // 1500 ms more reads further into the upper verse before the take.
            rig.clock.advance(1500);
            QTest::mouseClick(&rig.field(), Qt::LeftButton, {}, rig.centreOf(first));
            QCOMPARE(rig.window.takenLabel()->text(), QStringLiteral("取った札 1"));
            // Taking an opponent card stops at the send choice, which is the picture for that row,
            // so the rest of the test is skipped.
            if (rig.field().phase() == FieldView::Phase::AwaitingSend) {
                QVERIFY(rig.window.statusLabel()->text().startsWith(QStringLiteral("送る札を自陣から選んでください")));
                saveScreenshot(&rig.window, QString::fromLatin1(QTest::currentDataTag()));
                return;
            }
            // Into the 下の句 that leads to the next poem, while the shortened 決まり字 are marked.
            rig.clock.advance(ReadingPace::SettleMs + ReadingPace::LowerMs / 2);
            QCOMPARE(rig.window.stripHeading()->text(), QStringLiteral("下の句"));
            QVERIFY(!rig.window.strip()->text().isEmpty());
        } else {
            rig.clock.advance(1000);
            QCOMPARE(rig.window.countdownLabel()->text(), QStringLiteral("暗記 14:59"));
        }
        // Flushes pending layout requests so widths and heights are final before they are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Every label and button of the bar shows its whole text.
        for (QWidget *child : rig.window.findChildren<QWidget *>()) {
            // Only visible labels and buttons are checked, the status label excepted.
            if (!child->isVisible() || (!qobject_cast<QLabel *>(child) && !qobject_cast<QPushButton *>(child)) ||
                child == rig.window.statusLabel())
                continue;
            // The needed size is the larger of the minimum size hint and the size hint in each
            // direction.
            const QSize needed = child->minimumSizeHint().expandedTo(child->sizeHint());
            QVERIFY2(child->width() >= needed.width() && child->height() >= needed.height(),
                qPrintable(child->objectName()));
        }
        saveScreenshot(&rig.window, QString::fromLatin1(QTest::currentDataTag()));
    }

    void launcherOpensOneWindowAndBringsItForward()
    {
        // whenModalOpens answers the start dialog with one minute of memorizing and 開始, so open()
        // returns with a window and a match in memorizing.
        MatchLauncher launcher(filledVerses(), filledKimariji(), nullptr);
        whenModalOpens<MatchStartDialog>([](MatchStartDialog *dialog) {
            dialog->memorizeBox()->setValue(1);
            dialog->startButton()->click();
        });
        launcher.open();
        QPointer<FieldWindow> window = launcher.window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(window->field()->cardCount(), 50);
        QVERIFY(launcher.match());
        QCOMPARE(launcher.match()->phase(), FieldView::Phase::Memorizing);

        // Asked again, no dialog: the open window comes forward.
        int dialogs = 0;
        // Every 10 ms this rejects and counts any start dialog, so a second open() that wrongly
        // showed one would neither block the test nor go unnoticed.
        QTimer guard;
        connect(&guard, &QTimer::timeout, [&dialogs] {
            if (auto *dialog = qobject_cast<MatchStartDialog *>(QApplication::activeModalWidget())) {
                ++dialogs;
                dialog->reject();
            }
        });
        guard.start(10);
        launcher.open();
        QCOMPARE(launcher.window(), window.data());
        QCOMPARE(dialogs, 0);

        // The window deletes itself on close, so the QPointer clears and the launcher must forget
        // both its window and its match.
        window->close();
        QTRY_VERIFY(!window);
        QVERIFY(!launcher.window());
        QVERIFY(!launcher.match());
    }

    void launcherTellsOfUnreadableHomePositionsOnce()
    {
        // An unreadable home positions value must bring one notice and still open a full field of
        // 50 cards.
        QSettings().setValue(QStringLiteral("Match/HomePositions"), QStringLiteral("1-0-3 banana"));
        int told = 0;
        MessageBox::setResponder([&told](const MessageBox::Request &) {
            ++told;
            return QMessageBox::Ok;
        });
        MatchLauncher launcher(filledVerses(), filledKimariji(), nullptr);
        whenModalOpens<MatchStartDialog>([](MatchStartDialog *dialog) { dialog->startButton()->click(); });
        launcher.open();
        QCOMPARE(told, 1);
        QVERIFY(launcher.window());
        QCOMPARE(launcher.window()->field()->cardCount(), 50);
        launcher.window()->close();
    }

    // fieldFirst keeps the drawn cards but moves the field's poems to the front of the reading
    // order; sorting both orders shows no poem is added or lost.
    void fieldFirstReadsTheFieldBeforeAnyKarafuda()
    {
        ScriptedRandom random;
        const MatchDeal drawn = MatchDeal::draw(random, filledKimariji(), HomePositions());
        const MatchDeal deal = MatchLauncher::fieldFirst(drawn);
        QCOMPARE(deal.cards, drawn.cards);
        QVERIFY(deal.problem().isEmpty());
        QList<int> fieldPoems;
        for (const FieldCard &card : drawn.cards)
            fieldPoems << card.poem;
        const QList<int> first = deal.readingOrder.mid(0, fieldPoems.size());
        for (const int poem : first)
            QVERIFY(fieldPoems.contains(poem));
        QList<int> sorted = deal.readingOrder;
        QList<int> drawnSorted = drawn.readingOrder;
        std::sort(sorted.begin(), sorted.end());
        std::sort(drawnSorted.begin(), drawnSorted.end());
        QCOMPARE(sorted, drawnSorted);

        // A short match for the real program's test: three cards a side, still where the
        // draw laid them, and read first.
        const MatchDeal shortDeal = MatchLauncher::fieldFirst(drawn, 3);
        QVERIFY(shortDeal.problem().isEmpty());
        QCOMPARE(shortDeal.cards.size(), 6);
        for (const FieldCard &card : shortDeal.cards) {
            QVERIFY(drawn.cards.contains(card));
            QVERIFY(shortDeal.readingOrder.indexOf(card.poem) < 6);
        }
        QCOMPARE(shortDeal.readingOrder.size(), drawn.readingOrder.size());
    }
};

// QTEST_MAIN creates the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMatchWindow)
#include "tst_matchwindow.moc"
