/*
 * Tests the records windows: the registration dialog that opens when a game ends, the high-score
 * window that shows the table read from the score file, and the controller that views, resets,
 * prints and closes them. Helpers build score records byte by byte, turn a printed PDF into an
 * image through the pdftoppm tool, and find where the ink of text lies, so tests can check that
 * names are drawn whole on screen and on paper. Before each test, init gives it a fresh folder and
 * a message-box responder that answers Ok and keeps each text in m_messages; cleanup removes the
 * responder. GameRig wires a real Game to fakes so that a whole game can end in the real dialog.
 */
#include "testsupport.h"
#include "fakes/fakeboardview.h"
#include "fakes/fakeclock.h"
#include "fakes/scriptedrandom.h"
#include "platform/fonts.h"
#include "platform/messagebox.h"
#include "platform/shiftjis.h"
#include "play/appdialogs.h"
#include "play/game.h"
#include "poems/versetable.h"
#include "records/highscorefile.h"
#include "records/highscorewindow.h"
#include "records/recordscontroller.h"
#include "records/registrationdialog.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// A record put together byte by byte, as any program following the format writes it.
QByteArray rec(QByteArrayView name, float time, qint16 faults, QByteArrayView date = "-2003.13:45")
{
    // The name comes first, padded with spaces to HighScoreFile::NameLength bytes, so "Ann" gets
    // NameLength - 3 spaces.
    QByteArray bytes = name.toByteArray();
    bytes.append(HighScoreFile::NameLength - name.size(), ' ');
    // The float's bits are written least significant byte first, so 1.0f, whose bits are
    // 0x3F800000, gives the bytes 00 00 80 3F.
    const auto bits = std::bit_cast<quint32>(time);
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((bits >> shift) & 0xFF);
    // The fault count takes two bytes, low byte first: 2 gives 02 00.
    bytes += static_cast<char>(faults & 0xFF);
    bytes += static_cast<char>((faults >> 8) & 0xFF);
    // The date bytes follow as given, with nothing after them.
    return bytes + date.toByteArray();
}

// Renders every page of `pdf` to PNG files named page... beside it at `dotsPerInch`, puts their
// count in *pages and returns the first as an image, or a null image when no page file appeared.
// The count relies on the folder holding no page images from an earlier call.
QImage pdfPage(const QString &pdf, int *pages, int dotsPerInch = 48)
{
    // The prefix puts the page images in the PDF's own folder, which printToPdf keeps apart from
    // the score file.
    const QString prefix = QFileInfo(pdf).dir().filePath(QStringLiteral("page"));
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-png"), pdf, prefix});
    const QStringList files = QFileInfo(pdf).dir().entryList({QStringLiteral("page*.png")});
    *pages = files.size();
    return files.isEmpty() ? QImage() : QImage(QFileInfo(pdf).dir().filePath(files.first()));
}

// Pixels near `colour`: a PDF renderer's colour management moves colours by a step or two.
int pixelsOf(const QImage &image, QRgb colour)
{
    // Each comparison adds 1 for a matching pixel and 0 otherwise; a channel may differ by up to
    // 6, so qRgb(0, 0, 250) still counts as qRgb(0, 0, 255).
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qAbs(qRed(p) - qRed(colour)) <= 6 && qAbs(qGreen(p) - qGreen(colour)) <= 6
                     && qAbs(qBlue(p) - qBlue(colour)) <= 6;
        }
    }
    return count;
}

// The first and last columns of `area` that hold the dark pixels of text. Rows dark nearly all
// across and columns dark from top to bottom are cell borders, not text.
std::pair<int, int> textColumns(const QImage &image, const QRect &area)
{
    // Dark means a grey level below 160 out of 255.
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 160; };
    QList<int> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int count = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            count += dark(x, y);
        // Rows dark across four fifths of the width or more are taken as borders and dropped: in
        // an area 100 pixels wide, a row with 80 dark pixels is dropped and one with 79 is kept.
        if (count < area.width() * 4 / 5)
            rows += y;
    }
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        const auto count = std::count_if(rows.cbegin(), rows.cend(), [&](int y) { return dark(x, y); });
        // A column counts as text only if it is dark in some of the kept rows but not in all of
        // them, since a column dark in every row is a vertical border. Both ends stay -1 when no
        // column qualifies.
        if (count > 0 && count < rows.size()) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

// Where `name`'s ink begins after its origin, and how wide it is, in pixels at `scale`, when
// nothing stands in its way.
std::pair<int, int> freeInk(const QString &name, const QFont &font, int scale)
{
    // The image is 400 by 40 logical pixels at the given device pixel ratio, so text drawn at
    // logical x 20 begins at pixel column 20 * scale.
    QImage image(QSize(400, 40) * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(QPointF(20, 25), name);
    painter.end();
    const auto [first, last] = textColumns(image, image.rect());
    // Subtracting the origin gives the side bearing: at scale 2, ink from column 43 to column 120
    // returns a bearing of 3 and a width of 78.
    return {first - 20 * scale, last - first + 1};
}

// Names as the file gives them back: padded with spaces to 18 characters.
QString stored(const QString &name)
{
    // "Ann" becomes "Ann" followed by NameLength - 3 spaces.
    return name + QString(HighScoreFile::NameLength - name.size(), QLatin1Char(' '));
}

// A whole game of one question on a fake board, shown through the real registration dialog.
struct GameRig
{
    // Members are built in the order they are declared, so game, declared last, is built only
    // after every object it is given.
    GameRig()
        : game(verses, settings, board, dialogs, clock, random)
    {
        // The body runs after game is built, so the verse table is filled and the settings are set
        // after Game has received them.
        verses.fill();
        settings.questionCount = 1;
        settings.revealSpeed = 0;
        // The dialogs object gets the game and the records controller, so that a finished game
        // reaches the registration dialog and the table.
        dialogs.setGame(&game);
        dialogs.setRecords(&records);
    }

    // Plays the question to its end, 2.5 seconds for the pick; `answer` handles the dialog.
    void finish(std::function<void(RegistrationDialog *)> answer)
    {
        // openNewGame comes before Start; the fake clock then moves 2500 ms, which later shows as
        // 2.5 in the dialog.
        game.openNewGame();
        game.Start();
        clock.advance(2500);
        // The handler is set before the pick, because the pick ends the game and the modal dialog
        // opens inside digitPressed.
        whenModalOpens<RegistrationDialog>(std::move(answer));
        // answerCard() counts from 0 and the digit keys from 1, so card 0 is picked with digit 1.
        game.digitPressed(game.answerCard() + 1);
    }

    VerseTable verses;
    Settings settings;
    FakeBoardView board;
    FakeClock clock;
    ScriptedRandom random;
    AppGameDialogs dialogs;
    RecordsController records;
    Game game;
};

// Sends one key event as the window system would, auto-repeat included.
void sendKey(QWidget *widget, QEvent::Type type, Qt::Key key, const QString &text, bool autoRepeat = false)
{
    // The event lives on the stack; sendEvent delivers it at once, before this function returns.
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// QTEST_MAIN runs each private slot as a test, with init before each one and cleanup after it.
class TestRecordsWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Substituted fonts are installed once, before any window is drawn, so that the pixel
        // checks below measure the same fonts on every run.
        installFontSubstitutions();
    }

    void init()
    {
        // Each test starts in a folder of its own, so a score file written by one test is not seen
        // by the next.
        m_dir = enterFreshFolder();
        m_messages.clear();
        // Every message box is answered Ok at once and its text is kept, so tests can compare
        // exactly which messages appeared.
        MessageBox::setResponder([this](const MessageBox::Request &request) {
            m_messages << request.text;
            return QMessageBox::Ok;
        });
    }

    void cleanup()
    {
        MessageBox::setResponder({});
    }

    void registrationDialogShowsTheResultAndStartsInTheNameBox()
    {
        // The dialog shows the time string and the fault count just as they are given.
        RegistrationDialog dialog(QStringLiteral("12.35"), 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("記録ボックス"));
        QCOMPARE(dialog.size(), QSize(214, 158));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("Label5"))->text(), QStringLiteral("12.35"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("Label6"))->text(), QStringLiteral("3"));
        // Focus starts in the name box, and the next stop in the focus chain is the register
        // button.
        QCOMPARE(QApplication::focusWidget(), dialog.nameBox());
        QCOMPARE(dialog.nameBox()->nextInFocusChain(), dialog.registerButton());
    }

    void registrationDialogReportsTheChoiceAndTheNameAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<bool>("register_");
        // Leading and trailing spaces check that entryName returns the text untrimmed; the empty
        // row checks that registering needs no name.
        QTest::newRow("register button") << QStringLiteral(" 山田 太郎 ") << false << true;
        QTest::newRow("register item, empty name") << QString() << true << true;
        QTest::newRow("decline button") << QStringLiteral("x") << false << false;
        QTest::newRow("decline item") << QStringLiteral("x") << true << false;
    }

    void registrationDialogReportsTheChoiceAndTheNameAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byMenu);
        QFETCH(bool, register_);
        RegistrationDialog dialog(QStringLiteral("1"), 0);
        dialog.show();
        dialog.nameBox()->setText(typed);
        if (byMenu)
            dialog.popupMenu()->actions().at(register_ ? 0 : 1)->trigger();
        else
            (register_ ? dialog.registerButton() : dialog.declineButton())->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.choice(), register_ ? RegistrationDialog::Choice::Register : RegistrationDialog::Choice::Decline);
        QCOMPARE(dialog.entryName(), typed);
    }

    void registrationDialogIgnoresKeysLeftFromTheBoard()
    {
        FakeClock clock;
        RegistrationDialog dialog(QStringLiteral("1"), 0, nullptr, &clock);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit *name = dialog.nameBox();

        // Picks struck in a burst with the last one, and Enter and Esc among them, run on
        // into the dialog: none of them types, registers or declines, however long the burst.
        for (const char c : QByteArray("2345678")) {
            // Each key comes half a KeyboardSettleMs after the one before, so the keyboard never
            // rests; the seven digits span three and a half settle periods.
            QTest::keyClick(name, c);
            clock.advance(RegistrationDialog::KeyboardSettleMs / 2);
        }
        QTest::keyClick(name, Qt::Key_Return);
        clock.advance(100);
        QTest::keyClick(name, Qt::Key_Escape);
        QCOMPARE(name->text(), QString());
        QVERIFY(dialog.isVisible());

        // Once the keyboard has rested, typing counts.
        clock.advance(RegistrationDialog::KeyboardSettleMs);
        QTest::keyClicks(name, QStringLiteral("Ann"));
        QCOMPARE(name->text(), QStringLiteral("Ann"));

        // A key held down from the board keeps repeating after the rest; neither its
        // repeats nor its release are typing, while the player's own keys still are.
        sendKey(name, QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"), true);
        QTest::keyClick(name, 'a');
        sendKey(name, QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"), true);
        sendKey(name, QEvent::KeyRelease, Qt::Key_1, QStringLiteral("1"));
        QCOMPARE(name->text(), QStringLiteral("Anna"));
        // A key pressed in the dialog repeats as any held key does.
        QTest::keyPress(name, 'h');
        sendKey(name, QEvent::KeyPress, Qt::Key_H, QStringLiteral("h"), true);
        QTest::keyRelease(name, 'h');
        QCOMPARE(name->text(), QStringLiteral("Annahh"));
    }

    void registrationDialogAnswersEnterEscAndTheCloseBox_data()
    {
        QTest::addColumn<int>("key"); // 0: the window's close box
        QTest::addColumn<bool>("register_");
        QTest::newRow("Enter registers") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter on the keypad registers") << int(Qt::Key_Enter) << true;
        QTest::newRow("Esc declines") << int(Qt::Key_Escape) << false;
        QTest::newRow("the close box declines") << 0 << false;
    }

    void registrationDialogAnswersEnterEscAndTheCloseBox()
    {
        QFETCH(int, key);
        QFETCH(bool, register_);
        FakeClock clock;
        RegistrationDialog dialog(QStringLiteral("1"), 0, nullptr, &clock);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Waiting a full settle period first makes "Ann" count as typing.
        clock.advance(RegistrationDialog::KeyboardSettleMs);
        QTest::keyClicks(dialog.nameBox(), QStringLiteral("Ann"));
        if (key)
            QTest::keyClick(dialog.nameBox(), Qt::Key(key));
        else
            QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.choice(), register_ ? RegistrationDialog::Choice::Register : RegistrationDialog::Choice::Decline);
        QCOMPARE(dialog.entryName(), QStringLiteral("Ann"));
    }

    void closingTheRegistrationDialogArmsANewGame()
    {
        GameRig rig;
        rig.finish([](RegistrationDialog *dialog) { dialog->close(); });
        // As after 記録しない: a new first question waits for 開始 on a cleared board.
        QCOMPARE(rig.board.upperVerse, QString());
        QCOMPARE(rig.board.questionNumber, 1);
        QCOMPARE(rig.board.faultCount, 0);
        QVERIFY(!rig.game.questionStarted());
        QVERIFY(!rig.records.window());
        QVERIFY(m_messages.isEmpty());
    }

    void theRegisterButtonIsGrey()
    {
        RegistrationDialog dialog(QStringLiteral("1"), 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPushButton *button = dialog.registerButton();
        // The button is grabbed alone; pixels 5 inside either side at half height lie on its face,
        // clear of the caption.
        const QImage face = button->grab().toImage();
        // Left of the caption, halfway down: the face and nothing else.
        QCOMPARE(QColor(face.pixel(5, face.height() / 2)), QColor(192, 192, 192));
        QCOMPARE(QColor(face.pixel(face.width() - 5, face.height() / 2)), QColor(192, 192, 192));
    }

    void popupMenusOpenOverLabelsButNotOverTheirControls()
    {
        RegistrationDialog dialog(QStringLiteral("1"), 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Right-button releases over the name box or a button leave the dialog's menu shut, while
        // one over a label opens it.
        QTest::mouseRelease(dialog.nameBox(), Qt::RightButton);
        QTest::mouseRelease(dialog.registerButton(), Qt::RightButton);
        QVERIFY(!dialog.popupMenu()->isVisible());
        QTest::mouseRelease(dialog.findChild<QLabel *>(QStringLiteral("Label3")), Qt::RightButton);
        QVERIFY(dialog.popupMenu()->isVisible());
        dialog.popupMenu()->close();

        HighScoreWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseRelease(window.closeButton(), Qt::RightButton);
        QVERIFY(!window.popupMenu()->isVisible());
        QTest::mouseRelease(window.findChild<QLabel *>(QStringLiteral("Label2_4")), Qt::RightButton);
        QVERIFY(window.popupMenu()->isVisible());
        window.popupMenu()->close();
    }

    void viewShowsTheTableFromTheFile()
    {
        // The file holds two whole records plus four stray bytes, too few for a record, which must
        // not make a third row. cellText takes a column and a row: 1 is the name, 2 the faults, 3
        // the time, 4 the date and 5 the rank.
        writeFile(HighScoreFile::FileName, rec("\xbb\xc4\xb3", 3.5f, 0) + rec("Ben", 12.345f, 2, "-1999.08:15") + "frag");
        RecordsController records;
        records.View();
        HighScoreWindow *window = records.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("成績優秀者"));
        QCOMPARE(window->size(), QSize(489, 263));
        QCOMPARE(window->cellText(1, 1), QStringLiteral("ｻﾄｳ               "));
        QCOMPARE(window->cellText(2, 1), QStringLiteral("0"));
        QCOMPARE(window->cellText(3, 1), QStringLiteral("3.50"));
        QCOMPARE(window->cellText(4, 2), QStringLiteral("-1999.08:15"));
        // 12.345f is stored as a float just above 12.345, so two decimals round it to 12.35.
        QCOMPARE(window->cellText(3, 2), QStringLiteral("12.35"));
        QCOMPARE(window->cellText(1, 3), QString());
        // Row 10 exists with its rank even though the file holds only two records.
        QCOMPARE(window->cellText(5, 10), QStringLiteral("10"));

        writeFile(HighScoreFile::FileName, rec("Ann", 1.0f, 0));
        records.View();
        // A second View on the same controller reuses its window and reads the file again.
        QCOMPARE(records.window(), window); // the same window, refreshed
        QCOMPARE(window->cellText(1, 1).trimmed(), QStringLiteral("Ann"));
    }

    void nameCellsShowTheWholeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short, double-byte") << QStringLiteral("山田花子");
        QTest::newRow("short, single-byte") << QStringLiteral("ABCDEFGHIJ");
        QTest::newRow("nine double-byte characters") << QStringLiteral("一二三四五六七八九");
        QTest::newRow("eighteen single-byte characters") << QStringLiteral("ABCDEFGHIJKLMNOPQR");
        QTest::newRow("eighteen wide single-byte characters") << QStringLiteral("WWWWWWWWWWWWWWWWWW");
        QTest::newRow("half-width katakana") << QString::fromUtf8("ｶﾙﾀ ﾄﾘ");
    }

    void nameCellsShowTheWholeName()
    {
        QFETCH(QString, name);
        HighScoreWindow window;
        window.setRow(1, stored(name), QStringLiteral("0"), QStringLiteral("1.00"), QStringLiteral("-2003.13:45"));
        auto *cell = window.findChild<QLabel *>(QStringLiteral("Label1_1"));
        for (const int scale : {1, 2}) {
            // The window is rendered at both 1x and 2x device pixel ratios, so the check covers
            // the name at each scale.
            QImage image(window.size() * scale, QImage::Format_RGB32);
            image.setDevicePixelRatio(scale);
            window.render(&image);
            // The whole name shows, from the left, as its padding places it: eighteen
            // characters fill the cell.
            const QRect inside = cell->contentsRect().translated(cell->pos());
            const auto [first, last] = textColumns(image, QRect(cell->pos() * scale, cell->size() * scale));
            const auto [bearing, width] = freeInk(name, cell->font(), scale);
            const QByteArray where = "at scale " + QByteArray::number(scale);
            // The ink seen in the cell may be at most 2 pixels per scale narrower than the name
            // drawn freely, so no character is clipped.
            QVERIFY2(last - first + 1 >= width - 2 * scale, where);
            // The ink lies within the label's contents rectangle.
            QVERIFY2(first >= inside.left() * scale && last < (inside.right() + 1) * scale, where);
            // The ink starts no later than one logical pixel past the contents' left edge plus the
            // name's own bearing, so the name is not pushed right.
            QVERIFY2(first <= (inside.left() + 1) * scale + bearing, where);
        }
    }

    void anUnreadableTableIsToldWhenShown_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("a folder") << false;
        QTest::newRow("a FIFO") << true;
    }

    void anUnreadableTableIsToldWhenShown()
    {
        QFETCH(bool, fifo);
        // A folder or a FIFO stands where the score file should be, so the name exists but holds
        // no readable table.
        QVERIFY(fifo ? ::mkfifo(HighScoreFile::FileName.toLocal8Bit().constData(), 0600) == 0
                     : QDir().mkdir(HighScoreFile::FileName));
        RecordsController records;
        records.View();
        // Exactly one message is shown, and the window still opens with an empty table.
        QCOMPARE(m_messages, QStringList{QStringLiteral("記録ファイルを読み込めません。記録を表示できませんでした。")});
        QVERIFY(records.window()->isVisible());
        QCOMPARE(records.window()->cellText(1, 1), QString());
    }

    void resetDeletesTheTableAndShowsItEmptyWithoutAQuestion()
    {
        writeFile(HighScoreFile::FileName, rec("Ann", 1.0f, 0));
        RecordsController records;
        QSignalSpy newGame(&records, &RecordsController::newGameRequested);
        records.View();
        // Reset leaves a score file of size 0, empties the table in the open window and asks for
        // no new game.
        records.window()->resetButton()->click();
        QVERIFY(records.window() && records.window()->isVisible());
        QCOMPARE(records.window()->cellText(1, 1), QString());
        QCOMPARE(QFileInfo(HighScoreFile::FileName).size(), 0); // created afresh, empty
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(newGame.count(), 0);
    }

    void closingTheWindowAsksForANewGame()
    {
        RecordsController records;
        QSignalSpy newGame(&records, &RecordsController::newGameRequested);
        records.View();
        QPointer<HighScoreWindow> window = records.window();
        // The first menu item closes the window: it is deleted, so the QPointer becomes null, the
        // controller forgets it and newGameRequested is emitted once.
        window->popupMenu()->actions().at(0)->trigger(); // 閉じる(&E)
        QCOMPARE(newGame.count(), 1);
        QVERIFY(window.isNull());
        QVERIFY(!records.window());
    }

    void printingPutsTheTableOnOnePageWithoutTheButtons()
    {
        writeFile(HighScoreFile::FileName, rec("Ann", 1.0f, 0));
        RecordsController records;
        // The table is printed without View ever being called.
        const QString pdf = printToPdf(records);
        QVERIFY(m_messages.isEmpty());

        int pages = 0;
        const QImage page = pdfPage(pdf, &pages);
        QCOMPARE(pages, 1);
        // More than 100 blue pixels mean the title band was printed; fewer than 5000 grey ones
        // mean the window's grey ground was not.
        QVERIFY(pixelsOf(page, qRgb(0, 0, 255)) > 100);     // the band behind the title
        QVERIFY(pixelsOf(page, qRgb(128, 128, 128)) < 5000); // a white ground, not the window's grey
        // Where the buttons stand on screen the page is white: the window's top left lies one
        // band margin (8 pixels, 4 at this half scale) above and left of the band.
        QPoint band(page.width(), page.height());
        // Each pixel is tested as a 1x1 copy; band keeps the smallest x and the smallest y of any
        // blue pixel, each taken on its own.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (pixelsOf(page.copy(x, y, 1, 1), qRgb(0, 0, 255)) == 1)
                    band = QPoint(qMin(band.x(), x), qMin(band.y(), y));
        // At 48 dots an inch, 4 page pixels make one 8-pixel band margin.
        const QPoint origin = band - QPoint(4, 4);
        // The two rectangles are in page pixels from the window's top left; every pixel in them
        // must be white.
        for (const QRect &button : {QRect(5, 117, 22, 10), QRect(217, 117, 22, 10)}) // 初期化, 閉じる
            QCOMPARE(pixelsOf(page.copy(button.translated(origin)), qRgb(255, 255, 255)), button.width() * button.height());

        // A window that was not open stays closed; its look is back for the screen.
        HighScoreWindow *window = records.window();
        // Printing builds the window but leaves it hidden; afterwards its grey palette and both
        // buttons are restored.
        QVERIFY(window && !window->isVisible());
        QCOMPARE(window->palette().color(QPalette::Window), QColor(128, 128, 128));
        QVERIFY(!window->closeButton()->isHidden() && !window->resetButton()->isHidden());
    }

    void printedNamesAreWhole()
    {
        const QStringList names{QStringLiteral("山田花子"), QStringLiteral("一二三四五六七八九"),
                                QStringLiteral("ABCDEFGHIJKLMNOPQR"), QStringLiteral("Ann")};
        QByteArray table;
        for (const QString &name : names)
            table += rec(ShiftJis::encode(name), 1.0f, 0);
        writeFile(HighScoreFile::FileName, table);
        RecordsController records;
        const QString pdf = printToPdf(records);
        QVERIFY(m_messages.isEmpty());

        // At 192 dots an inch the page shows the window at twice its size on screen.
        int pages = 0;
        const QImage page = pdfPage(pdf, &pages, 192).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pages, 1);
        // The window's top left lies one band margin, 8 pixels, above and left of the band.
        QPoint band(-1, -1);
        // The scan stops at the first strongly blue pixel in row order: the top row of the band
        // and the leftmost such pixel in it.
        for (int y = 0; y < page.height() && band.y() < 0; ++y)
            for (int x = 0; x < page.width() && band.y() < 0; ++x)
                if (qRed(page.pixel(x, y)) < 40 && qGreen(page.pixel(x, y)) < 40 && qBlue(page.pixel(x, y)) > 215)
                    band = QPoint(x, y);
        QVERIFY(band.y() >= 0);
        // At twice the scale, the 8-pixel margin is 16 page pixels.
        const QPoint origin = band - QPoint(16, 16);
        const QFont font = records.window()->findChild<QLabel *>(QStringLiteral("Label1_1"))->font();
        for (int row = 1; row <= names.size(); ++row) {
            const QRect cell = records.window()->findChild<QLabel *>(QStringLiteral("Label1_%1").arg(row))->geometry();
            // The cell as found on the page, give or take a pixel or two, its borders included.
            const QRect area = QRect(origin + cell.topLeft() * 2, cell.size() * 2).adjusted(-3, 2, 3, -2);
            // Text is expected to start 2 pixels past the border, which lies 3 pixels in from the
            // widened left edge.
            const int textStart = area.left() + 3 + 2; // past the cell's left border
            const auto [first, last] = textColumns(page, area);
            const auto [bearing, width] = freeInk(names[row - 1], font, 2);
            // The 4-pixel tolerance is the on-screen 2 pixels per scale, at scale 2.
            QVERIFY2(last - first + 1 >= width - 4, qPrintable(names[row - 1]));
            QVERIFY2(first <= textStart + bearing + 2, qPrintable(names[row - 1]));
        }
    }

    void aFailedPrintIsReportedAndCancelPrintsNothing()
    {
        RecordsController records;
        // A setup that returns true lets printing go on; here the output folder does not exist, so
        // printing fails.
        records.setPrintSetup([&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_dir->filePath(QStringLiteral("no/such/folder/records.pdf")));
            return true;
        });
        records.Print();
        QCOMPARE(m_messages, QStringList{QStringLiteral("記録の印刷ができません。")});
        // After the failure the close button is shown again.
        QVERIFY(!records.window()->closeButton()->isHidden());

        m_messages.clear();
        // A setup that returns false stands for a cancelled print dialog: nothing is printed and
        // no message appears.
        records.setPrintSetup([](QPrinter &) { return false; });
        records.Print();
        QVERIFY(m_messages.isEmpty());
    }

    void finishingAGameRegistersTheTypedNameAndShowsTheTable()
    {
        GameRig rig;
        rig.finish([](RegistrationDialog *dialog) {
            // 2500 ms on the fake clock shows as 2.5 in the dialog and as 2.50 in the table.
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("Label5"))->text(), QStringLiteral("2.5"));
            dialog->nameBox()->setText(QStringLiteral("山田"));
            dialog->registerButton()->click();
        });

        RecordsController &records = rig.records;
        QVERIFY(records.window() && records.window()->isVisible());
        QCOMPARE(records.window()->cellText(1, 1), QStringLiteral("山田                "));
        QCOMPARE(records.window()->cellText(3, 1), QStringLiteral("2.50"));
        QVERIFY(m_messages.isEmpty());
        // After the dialog the game is ready for its next first question.
        QCOMPARE(rig.game.questionNo(), 1);
        QCOMPARE(rig.game.resultRegistered(), qint16(0));
    }

private:
    // Prints the table as the player would, choosing a PDF file in the test folder; returns
    // the file's name.
    QString printToPdf(RecordsController &records)
    {
        // The PDF goes into a print subfolder, created first, so the page images pdfPage writes
        // beside it stay apart from other files.
        const QString pdf = m_dir->filePath(QStringLiteral("print/records.pdf"));
        QDir().mkpath(QFileInfo(pdf).path());
        records.setPrintSetup([pdf](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        records.Print();
        return pdf;
    }

    // The fresh folder made by init lasts until the next init replaces it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Message-box texts shown since the last init, in order.
    QStringList m_messages;
};

// QTEST_MAIN makes the application object and runs every private slot of the class.
QTEST_MAIN(TestRecordsWindows)
#include "tst_recordswindows.moc"
