/*
 * Drives a real Game on a real Board window, with time, chance and modal answers scripted, and
 * checks the board against the design's twip layout and its reactions to input. The checked
 * reactions are which keys and clicks start a question, pick a card, ask for a picture or close
 * the board, and how the retry question is asked. Each test builds its own Rig, whose Game is made
 * last from references to the settings, board and fakes. Most tests call open(), which queues a
 * deal in the ScriptedRandom before openNewGame() draws it. Widgets are found by object name, and
 * the message box responder is cleared after every test.
 */
#include "testsupport.h"
#include "fakes/fakeclock.h"
#include "fakes/fakegamedialogs.h"
#include "fakes/scriptedrandom.h"

#include "platform/fonts.h"
#include "platform/messagebox.h"
#include "platform/twips.h"
#include "play/appdialogs.h"
#include "play/board.h"
#include "play/boardwindow.h"
#include "play/game.h"
#include "play/verticaltext.h"
#include "poems/versetable.h"
#include "settings/settings.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Poem index used where an upper verse needs the most rows; verticalTextFitsItsCells checks that
// every one of its characters gets a cell inside the label.
constexpr int LongKanaVerse = 3; // 21 kana in its upper verse
constexpr int LongNamePoet = 75; // 13 characters with the mark, placed 1000 twips taller

// A real game on a real board, with time, chance and modal answers scripted.
struct Rig
{
    Settings settings;
    Board board;
    FakeGameDialogs dialogs;
    FakeClock clock;
    ScriptedRandom random;
    // Declared after every member it takes by reference, so those are built before it and
    // destroyed after it; moved higher, Game would be handed objects not yet constructed.
    Game game{filledVerses(), settings, board, dialogs, clock, random};

    Rig()
    {
        settings.kamiMode = VerseTable::KamiKana;
        settings.shimoMode = VerseTable::ShimoKana - 1;
        // Most tests keep this at 0; closingTheBoardStopsTheGame raises it to 4 so that a reveal
        // is still running after the fake clock moves 1000 ms.
        settings.revealSpeed = 0;
        // Links the board to the game before any window exists, so the keys and clicks the tests
        // send to a window can be checked on this game.
        board.setGame(&game);
    }

    // The next deal puts `poem` on card `answerCard` + 1 among the poems after it.
    void script(int poem, int answerCard = 2)
    {
        // Values are queued in the order the deal draws them: the answer's poem, then the
        // cardCount - 1 others, then the answer's card. With a card count of 8, poem 3 queues 3, 4
        // … 10, then 2.
        random.pushIndex(poem);
        // The modulo keeps every index under 100, so poem 98 is followed by 99, 0, 1 and so on
        // instead of running past the end.
        for (int k = 1; k < settings.cardCount; ++k)
            random.pushIndex((poem + k) % 100);
        random.pushIndex(answerCard, settings.cardCount);
    }

    // ゲーム開始: the board shown with a first question dealt.
    BoardWindow *open(int poem = LongKanaVerse, int answerCard = 2)
    {
        script(poem, answerCard);
        // openNewGame() draws the values queued just above, so script() must come first; the
        // window returned is whatever the board then holds.
        game.openNewGame();
        return board.window();
    }

    template<typename T = QWidget>
    T *control(const QString &name) const
    {
        // Looks a widget up by object name under the current window and gives null when no child
        // has that name; callers turn null into a failure.
        return board.window()->findChild<T *>(name);
    }

    void click(const QString &name) const
    {
        QWidget *widget = control(name);
        QVERIFY2(widget, qPrintable(name));
        // Clicks the widget's own centre in its own coordinates, so the click reaches that widget
        // even where another is stacked above it in the window.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // answerCard() counts from 0 and the digit keys from 1, so answer card 2 is picked with the
    // key '3'.
    void pickRightCard() const { QTest::keyClick(board.window()->startButton(), char('0' + game.answerCard() + 1)); }
};

// A point of the board that no control covers.
const QPoint BareBackground = Twips::point(300, 2000);

// Counts the pixels of area, both edges included as QRect's right() and bottom() are, whose colour
// differs from ground; this tells a painted character from an empty cell.
int inkPixels(const QImage &image, const QRect &area, const QColor &ground)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) != ground;
    return count;
}

} // namespace

// Each slot builds its own Rig, so no game or window carries over from one test to the next; each
// _data slot gives the rows its test runs once for.
class TestBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Called once before the first test, so every test that measures or paints text runs with
        // the substitutions already in place.
        installFontSubstitutions();
    }

    void cleanup()
    {
        // Runs after every test: the responder set in lostGameQuestionIsAskedThroughTheMessageBox
        // captures that test's locals by reference, and lostGameQuestionAnswersYesToEnter needs
        // the real box instead.
        MessageBox::setResponder({});
    }

    void controlsFollowTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        // Design position and size in twips, as x, y, width and height.
        QTest::addColumn<QRect>("twips");
        // An invalid QColor marks a control whose background is not checked, as for the two
        // buttons.
        QTest::addColumn<QColor>("background");

        QTest::newRow("Command1") << "Command1" << QRect(0, 120, 615, 300) << QColor();
        QTest::newRow("Command2") << "Command2" << QRect(0, 5280, 615, 300) << QColor();
        QTest::newRow("card 1") << "Label01" << QRect(6180, 900, 1215, 1695) << QColor(255, 255, 255);
        QTest::newRow("card 8") << "Label08" << QRect(780, 3180, 1215, 1695) << QColor(255, 255, 255);
        // Each frame sits 60 twips out from its card on every side: card 1 at (6180, 900, 1215,
        // 1695) has its frame at (6120, 840, 1335, 1815), as 1215 + 2 × 60 = 1335.
        QTest::newRow("frame of card 1") << "Label29_0" << QRect(6120, 840, 1335, 1815) << QColor(0, 128, 0);
        QTest::newRow("frame of card 4") << "Label21" << QRect(4320, 3120, 1335, 1815) << QColor(0, 128, 0);
        QTest::newRow("right shadow of card 8") << "Label10_3" << QRect(2040, 3240, 135, 1695) << QColor(128, 128, 128);
        QTest::newRow("bottom shadow of card 7") << "Label9_2" << QRect(840, 2640, 1335, 135) << QColor(128, 128, 128);
        QTest::newRow("tag of card 5") << "Label32" << QRect(4000, 840, 135, 375) << QColor(192, 192, 192);
        QTest::newRow("tag of card 8") << "Label35" << QRect(2200, 3120, 135, 255) << QColor(192, 192, 192);
        QTest::newRow("title") << "Label1" << QRect(1940, 120, 4815, 495) << QColor(0, 192, 192);
        QTest::newRow("strip frame") << "Label28" << QRect(8040, 90, 495, 5205) << QColor(0, 128, 128);
        QTest::newRow("strip panel") << "Label36" << QRect(8100, 150, 375, 5085) << QColor(192, 255, 192);
        QTest::newRow("upper verse") << "Label09" << QRect(8160, 180, 255, 5055) << QColor(192, 255, 192);
        QTest::newRow("poet") << "Label38" << QRect(8760, 3360, 360, 2235) << QColor(255, 255, 192);
        QTest::newRow("question number") << "Label47" << QRect(9050, 360, 335, 255) << QColor(192, 192, 192);
        QTest::newRow("message line") << "Label37" << QRect(1080, 5250, 6015, 255) << QColor(192, 255, 255);
    }

    void controlsFollowTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QColor, background);

        Rig rig;
        rig.board.showBoard();
        QWidget *widget = rig.control(name);
        QVERIFY(widget);
        // Compared exactly, so every edge must land on the very pixel that the twip conversion
        // gives.
        QCOMPARE(widget->geometry(), Twips::rect(twips.x(), twips.y(), twips.width(), twips.height()));
        if (background.isValid())
            QCOMPARE(widget->palette().color(QPalette::Window), background);
    }

    void windowOpensBelowTheMainWindowWithTheFocusOnStart()
    {
        Rig rig;
        // Shows the board without open(): nothing is queued in the random source and no deal is
        // made, which is enough for layout.
        rig.board.showBoard();
        BoardWindow *window = rig.board.window();
        QCOMPARE(window->windowTitle(), QStringLiteral("百人一首かるたとりゲーム"));
        QCOMPARE(window->size(), Twips::size(9555, 5790));
        QCOMPARE(window->palette().color(QPalette::Window), QColor(192, 192, 192));
        // The offset is in pixels, unlike the twips used for the size just above.
        QCOMPARE(window->pos(), QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(0, 80));
        QCOMPARE(window->focusWidget(), window->startButton());
        QVERIFY(!rig.board.isPoetVisible());

        // Frames and shadows lie behind the cards, the strip's frame and panel behind its text.
        QCOMPARE(window->childAt(window->card(0)->geometry().center()), window->card(0));
        QCOMPARE(window->childAt(window->upperVerseLabel()->geometry().center()), window->upperVerseLabel());
        // Two pixels up and left of card 1 lies outside the card but inside its frame, so the
        // frame must be the topmost child found there.
        QCOMPARE(window->childAt(window->card(0)->geometry().topLeft() - QPoint(2, 2))->objectName(),
                 QStringLiteral("Label29_0"));

        QStringList items;
        for (QAction *action : window->popupMenu()->actions())
            items << action->objectName() + QLatin1Char('=') + action->text();
        // The order of the popup's actions is checked as well as their names and texts; menu_13
        // has no text.
        QCOMPARE(items, QStringList({"menu_11=開始(&B)", "menu_12=終了(&G)", "menu_13=", "menu_14=ゲームリセット(&R)"}));
    }

    void verticalTextFitsItsCells_data()
    {
        QTest::addColumn<int>("poem");
        QTest::newRow("21-kana upper verse") << LongKanaVerse;
        QTest::newRow("13-character poet name") << LongNamePoet;
    }

    void verticalTextFitsItsCells()
    {
        QFETCH(int, poem);
        Rig rig;
        // open(poem) makes that poem the answer, so after the right pick the strip shows its upper
        // verse and its poet.
        BoardWindow *window = rig.open(poem);
        window->startButton()->click();
        rig.pickRightCard();
        // The poet label is filled only once the right card is picked, so both rows reach it only
        // through pickRightCard().
        QVERIFY(window->isPoetVisible());

        // One grab of the whole window, taken after the pick, so every label is checked in the
        // same painted state.
        const QImage shot = window->grab().toImage();
        auto checkFit = [&](VerticalText *text, int rows) {
            const QString name = text->objectName();
            QCOMPARE(text->rowCount(), rows);
            for (int i = 0; i < text->text().size(); ++i)
                QVERIFY2(text->rect().contains(text->cellRect(i)), qPrintable(QStringLiteral("%1 cell %2").arg(name).arg(i)));
            // The last character is painted in its cell, not cut off below the widget.
            const int last = int(text->text().size()) - 1;
            // cellRect() is in the label's coordinates; adding its position moves the cell into
            // the window's, which holds for a label placed directly in the window.
            const QRect lastCell = text->cellRect(last).translated(text->pos());
            // More than 10 pixels off the label's background means a glyph was painted in the
            // cell, not merely a stray edge.
            QVERIFY2(inkPixels(shot, lastCell, text->palette().color(QPalette::Window)) > 10, qPrintable(name));
        };

        for (int k = 0; k < BoardWindow::CardCount; ++k) {
            QCOMPARE(window->card(k)->text().size(), VerseTable::ShimoLength);
            checkFit(window->card(k), 5);
            // A failed check inside the lambda returns only from the lambda, so the test looks for
            // the failure here and stops at the first bad label.
            if (QTest::currentTestFailed())
                return;
        }
        const QString verse = filledVerses().at(VerseTable::KamiKana, poem);
        QCOMPARE(window->upperVerseLabel()->text(), verse);
        // One row for each character of the verse, so the row count is its length.
        checkFit(window->upperVerseLabel(), int(verse.size()));
        if (QTest::currentTestFailed())
            return;
        checkFit(window->poetLabel(), int(window->poetLabel()->text().size()));
        // Only the table's entry without its first character must end the label's text; what comes
        // before that part is not checked.
        QVERIFY(window->poetLabel()->text().endsWith(filledVerses().at(VerseTable::Poet, poem).mid(1)));
    }

    void digitsReachTheGameWithTheFocusOnStart()
    {
        Rig rig;
        BoardWindow *window = rig.open();
        QPushButton *start = window->startButton();
        const int right = rig.game.answerCard() + 1;
        // The next card, with 8 wrapping to 1: a right card of 3 gives 4, a right card of 8 gives
        // 1.
        const int wrong = right % 8 + 1;

        QTest::keyClick(start, char('0' + right));
        QVERIFY(!rig.game.questionStarted()); // a digit never starts
        QVERIFY(!rig.game.cardTouched(right));

        start->click();
        QTest::keyClick(start, char('0' + wrong));
        QVERIFY(rig.game.cardTouched(wrong));
        // Magenta marks a wrongly touched card, and Label48 counts the faults.
        QCOMPARE(window->card(wrong - 1)->palette().color(QPalette::Window), QColor(255, 0, 255));
        QCOMPARE(rig.control<QLabel>(QStringLiteral("Label48"))->text(), QStringLiteral("1"));
        QTest::keyClick(start, char('0' + right));
        // The right digit settles the question and the game moves on to question 2.
        QCOMPARE(rig.game.pickedCard(), Game::SettledCard);
        QCOMPARE(rig.game.questionNo(), 2);
    }

    void digitsPickTheirCardWhicheverButtonHasTheFocus_data()
    {
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("focus");

        // 16 rows: each digit from 1 to 8, with the focus on each of the two buttons.
        for (const char *focus : {"Command1", "Command2"})
            for (int digit = 1; digit <= 8; ++digit)
                QTest::addRow("%d on %s", digit, focus) << digit << QString::fromLatin1(focus);
    }

    void digitsPickTheirCardWhicheverButtonHasTheFocus()
    {
        QFETCH(int, digit);
        QFETCH(QString, focus);

        Rig rig;
        // An answer card of digit - 1 makes digit the right key, since the keys count from 1.
        BoardWindow *window = rig.open(LongKanaVerse, digit - 1);
        window->startButton()->click();
        rig.control(focus)->setFocus();
        // Checked before any key is sent, so a button that cannot take the focus fails here and
        // not as a wrong pick.
        QCOMPARE(window->focusWidget()->objectName(), focus);

        // The digit after it is a wrong card, so each digit is also tried as a wrong pick.
        const int wrong = digit % 8 + 1;
        QTest::keyClick(window->focusWidget(), char('0' + wrong));
        QCOMPARE(rig.game.faultCount(), 1);
        QCOMPARE(window->card(wrong - 1)->palette().color(QPalette::Window), QColor(255, 0, 255));

        QTest::keyClick(window->focusWidget(), char('0' + digit));
        QCOMPARE(rig.game.pickedCard(), Game::SettledCard);
        QCOMPARE(window->card(digit - 1)->palette().color(QPalette::Window), QColor(0, 255, 0));
        // The right pick adds no fault: the count stays at the 1 from the wrong pick.
        QCOMPARE(rig.game.faultCount(), 1);
        QVERIFY(rig.board.window()); // nor did a key press the focused button
    }

    void enterAndSpacePressTheFocusedButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");

        for (const char *focus : {"Command1", "Command2"}) {
            // Each button is tried with Return, the keypad's Enter and Space.
            QTest::addRow("Return on %s", focus) << QString::fromLatin1(focus) << int(Qt::Key_Return);
            QTest::addRow("Enter on %s", focus) << QString::fromLatin1(focus) << int(Qt::Key_Enter);
            QTest::addRow("Space on %s", focus) << QString::fromLatin1(focus) << int(Qt::Key_Space);
        }
    }

    void enterAndSpacePressTheFocusedButton()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);

        Rig rig;
        BoardWindow *window = rig.open();
        QSignalSpy closed(&rig.board, &Board::boardClosed);
        rig.control(focus)->setFocus();
        QCOMPARE(window->focusWidget()->objectName(), focus);

        QTest::keyClick(window->focusWidget(), Qt::Key(key));
        // With the focus on Command1 every one of the three keys starts the question; on Command2
        // they close the board instead, emitting boardClosed once.
        const bool start = focus == QLatin1String("Command1");
        QCOMPARE(rig.game.questionStarted(), start);
        QCOMPARE(closed.count(), start ? 0 : 1);
    }

    void picturesOnlyWhileThePoetIsShown_data()
    {
        QTest::addColumn<QString>("trigger"); // a key, or the name of a control to click
        QTest::addColumn<bool>("poet");

        // Either case of a asks for the poet's picture and either case of u for the poem's;
        // clicking the poet name acts as a, the strip's other parts as u.
        QTest::newRow("a") << "a" << true;
        QTest::newRow("A") << "A" << true;
        QTest::newRow("u") << "u" << false;
        QTest::newRow("U") << "U" << false;
        QTest::newRow("poet name") << "Label38" << true;
        QTest::newRow("upper verse") << "Label09" << false;
        QTest::newRow("strip frame") << "Label28" << false;
        QTest::newRow("strip panel") << "Label36" << false;
    }

    void picturesOnlyWhileThePoetIsShown()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, poet);

        Rig rig;
        BoardWindow *window = rig.open();
        QSignalSpy poetSpy(&rig.board, &Board::poetPictureRequested);
        QSignalSpy poemSpy(&rig.board, &Board::poemPictureRequested);
        auto fire = [&] {
            // A single character is a key sent to the start button and anything longer names a
            // control, so every key row must be exactly one character.
            if (trigger.size() == 1)
                QTest::keyClick(window->startButton(), trigger.at(0).toLatin1());
            else
                rig.click(trigger);
        };

        window->startButton()->click();
        fire();
        // While the question runs, before any pick, no trigger asks for a picture.
        QCOMPARE(poetSpy.count() + poemSpy.count(), 0);
        QVERIFY(rig.game.questionStarted()); // nor did it count as a click that starts

        // After the right pick the poet is shown, and the same trigger now emits exactly one of
        // the two signals.
        rig.pickRightCard();
        fire();
        QCOMPARE(poetSpy.count(), poet ? 1 : 0);
        QCOMPARE(poemSpy.count(), poet ? 0 : 1);
    }

    void clicksWhileIdleStartTheQuestion_data()
    {
        QTest::addColumn<QString>("target"); // a control, "background" or a menu item
        QTest::addColumn<bool>("starts");

        QTest::newRow("card") << "Label03" << true;
        QTest::newRow("background") << "background" << true;
        QTest::newRow("title") << "Label1" << true;
        QTest::newRow("title shadow") << "Label3" << true;
        QTest::newRow("frame") << "Label29_2" << true;
        QTest::newRow("frame of card 2") << "Label13" << true;
        QTest::newRow("shadow") << "Label9_1" << true;
        QTest::newRow("number tag") << "Label35" << true;
        QTest::newRow("heading") << "Label25" << true;
        QTest::newRow("message line") << "Label37" << true;
        QTest::newRow("fault count") << "Label48" << true;
        QTest::newRow("menu_11") << "menu_11" << true;
        // The version mark and the verse strip do not start a question when clicked.
        QTest::newRow("version mark") << "Label2" << false;
        QTest::newRow("upper verse") << "Label09" << false;
        QTest::newRow("strip frame") << "Label28" << false;
    }

    void clicksWhileIdleStartTheQuestion()
    {
        QFETCH(QString, target);
        QFETCH(bool, starts);

        Rig rig;
        BoardWindow *window = rig.open();
        if (target == QLatin1String("background")) {
            // No control may cover BareBackground, or the press would reach that control instead
            // of the window.
            QVERIFY(!window->childAt(BareBackground));
            QTest::mousePress(window, Qt::LeftButton, {}, BareBackground);
            QTest::mouseRelease(window, Qt::LeftButton, {}, BareBackground);
        } else if (target.startsWith(QLatin1String("menu_"))) {
            // The action is triggered directly; the popup itself is never shown.
            window->findChild<QAction *>(target)->trigger();
        } else {
            rig.click(target);
        }
        QCOMPARE(rig.game.questionStarted(), starts);
        // A card clicked before Start only starts: it is not judged.
        QCOMPARE(rig.game.pickedCard(), qint16(0));
        // The first row clicks Label03, and the default deal's answer is card 3 too (answer card
        // 2), so even a click on the right card is not taken as a pick.
        QVERIFY(!rig.game.cardTouched(3));
    }

    void popupOnlyOnTheBareBackground_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("pops");

        QTest::newRow("background") << "background" << true;
        QTest::newRow("card") << "Label01" << false;
        QTest::newRow("frame") << "Label29_0" << false;
        QTest::newRow("message line") << "Label37" << false;
        QTest::newRow("version mark") << "Label2" << false;
        QTest::newRow("Command1") << "Command1" << false;
    }

    void popupOnlyOnTheBareBackground()
    {
        QFETCH(QString, target);
        QFETCH(bool, pops);

        Rig rig;
        BoardWindow *window = rig.open();
        QWidget *widget = target == QLatin1String("background") ? window : rig.control(target);
        // The window is hit at the bare point, since it has no child there; a control is hit at
        // its own centre.
        const QPoint at = widget == window ? BareBackground : widget->rect().center();
        QTest::mousePress(widget, Qt::RightButton, {}, at);
        QTest::mouseRelease(widget, Qt::RightButton, {}, at);
        // Only a right click on the bare window shows the popup.
        QCOMPARE(window->popupMenu()->isVisible(), pops);
        QVERIFY(!rig.game.questionStarted()); // the right button never starts
        // Hidden here, so the popup does not stay shown once the test ends.
        window->popupMenu()->hide();
    }

    void closingTheBoardStopsTheGame_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc with the focus on Command1") << "Esc";
        QTest::newRow("Command2") << "Command2";
        QTest::newRow("menu_12") << "menu_12";
        QTest::newRow("close box") << "close";
    }

    void closingTheBoardStopsTheGame()
    {
        QFETCH(QString, how);

        Rig rig;
        // At a speed of 4 the reveal is still running 1000 fake ms after Start, so each way of
        // closing is tried on a reveal in progress.
        rig.settings.revealSpeed = 4;
        BoardWindow *window = rig.open();
        // QPointer turns null once the window object is deleted, which tells deletion apart from a
        // window merely hidden.
        QPointer<BoardWindow> watch(window);
        QSignalSpy closed(&rig.board, &Board::boardClosed);
        window->startButton()->click();
        // Only the fake clock moves; no real time passes.
        rig.clock.advance(1000);
        QVERIFY(rig.game.isRevealing());
        QCOMPARE(window->focusWidget(), window->startButton());

        if (how == QLatin1String("Esc"))
            QTest::keyClick(window->startButton(), Qt::Key_Escape);
        else if (how == QLatin1String("Command2"))
            window->endButton()->click();
        else if (how == QLatin1String("menu_12"))
            window->findChild<QAction *>(how)->trigger();
        else
            window->close();

        QVERIFY(!rig.game.questionStarted());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!rig.board.window());
        // The window's deletion is deferred, so deferred deletes must be delivered before the
        // QPointer can turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());
        rig.clock.advance(10000); // the stopped reveal writes nothing more, so no board comes back
        QVERIFY(!rig.board.window());
    }

    // A practice game names its set below the cards, clear of the design, and a board built
    // again keeps it; the plain game shows nothing there.
    void practiceSetIsNamedBelowTheCards()
    {
        Rig rig;
        BoardWindow *window = rig.open();
        QVERIFY(!window->practiceSetLabel()->isVisible());
        rig.board.setPracticeSet(QStringLiteral("苦手な札 20首"));
        QVERIFY(window->practiceSetLabel()->isVisible());
        // The given name is shown after a fixed prefix.
        QCOMPARE(window->practiceSetLabel()->text(), QStringLiteral("出題範囲：苦手な札 20首"));
        const QRect label = window->practiceSetLabel()->geometry();
        QVERIFY(window->rect().contains(label));
        for (const QWidget *other : window->findChildren<QWidget *>()) {
            // Only visible direct children of the window are compared, as only these share the
            // label's coordinates.
            if (other != window->practiceSetLabel() && other->isVisible() && other->parentWidget() == window)
                QVERIFY2(!other->geometry().intersects(label), qPrintable(other->objectName()));
        }
        // The width must hold the whole text by its size hint, so nothing of the name is cut off.
        QVERIFY(window->practiceSetLabel()->sizeHint().width() <= label.width());

        // The set outlives the window: a board built again shows it without another call to
        // setPracticeSet.
        rig.board.closeBoard();
        rig.board.showBoard();
        QCOMPARE(rig.board.window()->practiceSetLabel()->text(), QStringLiteral("出題範囲：苦手な札 20首"));
        // An empty name hides the label again.
        rig.board.setPracticeSet(QString());
        QVERIFY(!rig.board.window()->practiceSetLabel()->isVisible());
    }

    void recreatedBoardShowsTheDesignAgain()
    {
        Rig rig;
        BoardWindow *window = rig.open();
        window->startButton()->click();
        rig.pickRightCard();
        QVERIFY(rig.board.isPoetVisible());

        rig.board.closeBoard();
        // Closing the board also clears the poet's visibility.
        QVERIFY(!rig.board.isPoetVisible());
        rig.board.showBoard();
        window = rig.board.window();
        QVERIFY(window);
        QVERIFY(!window->isPoetVisible());
        // Back at the design's rectangle, the same one as the poet row of controlsFollowTheDesign.
        QCOMPARE(window->poetLabel()->geometry(), Twips::rect(8760, 3360, 360, 2235));
        QVERIFY(window->upperVerseLabel()->text().isEmpty());
        for (int k = 0; k < BoardWindow::CardCount; ++k) {
            QVERIFY(window->card(k)->text().isEmpty());
            QCOMPARE(window->card(k)->palette().color(QPalette::Window), QColor(255, 255, 255));
        }
        // The message line and the question number are both emptied.
        QVERIFY(rig.control<QLabel>(QStringLiteral("Label37"))->text().isEmpty());
        QVERIFY(rig.control<QLabel>(QStringLiteral("Label47"))->text().isEmpty());
        QCOMPARE(window->focusWidget(), window->startButton());
    }

    void lostGameQuestionIsAskedThroughTheMessageBox_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }

    void lostGameQuestionIsAskedThroughTheMessageBox()
    {
        QFETCH(int, answer);
        QList<MessageBox::Request> asked;
        // Stands in for the box: every request is recorded and answered with the row's button.
        MessageBox::setResponder([&](const MessageBox::Request &request) {
            asked << request;
            return QMessageBox::StandardButton(answer);
        });

        AppGameDialogs dialogs;
        // askRetry() answers true for Yes and false for No.
        QCOMPARE(dialogs.askRetry(), answer == QMessageBox::Yes);

        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QStringLiteral("もう一度挑戦しますか。"));
        QCOMPARE(asked[0].title, QStringLiteral("「百人一首」Ver 2.0"));
        QCOMPARE(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked[0].icon, QMessageBox::Question);
        QCOMPARE(asked[0].defaultButton, QMessageBox::Yes);
        QVERIFY(asked[0].systemModal);
    }

    void lostGameQuestionAnswersYesToEnter_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void lostGameQuestionAnswersYesToEnter()
    {
        QFETCH(int, key);

        // The real box: the key goes to whatever has the focus in it once it is up.
        bool yesIsDefault = false;
        // Counts empty polls; 500 of them at 10 ms, about 5 s, stop the search for a box.
        int tries = 0;
        QTimer poll;
        poll.setInterval(10);
        // The timer fires inside the modal loop of askRetry(), which does not return until the box
        // is answered; that is why it is started before the call.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                if (++tries > 500)
                    poll.stop();
                return;
            }
            poll.stop();
            // Read while the box is still up, before the key closes it.
            yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
            // With no focus widget in the box, the key goes to the box itself.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key));
            if (box->isVisible())
                box->button(QMessageBox::No)->click(); // a key that did nothing fails, never hangs
        });
        poll.start();

        AppGameDialogs dialogs;
        const bool retry = dialogs.askRetry();
        QVERIFY(yesIsDefault);
        // A Yes default alone is not enough: retry must also be true, so the key really chose Yes.
        QVERIFY(retry);
    }
};

// QTEST_MAIN creates a QApplication here, which the windows, message boxes and grabs of these
// tests need.
QTEST_MAIN(TestBoard)
#include "tst_board.moc"
