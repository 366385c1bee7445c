/*
 * Qt Test cases for the picture windows that show a poem's or a poet's picture, and for the window
 * that lists the poems from a text file. Picture tests build a Rig, settle a question on one poem,
 * and write picture files into a fresh folder. They then open the windows through PictureViewers
 * and check size, position, colour, messages and the pointer. Message boxes never appear: init
 * installs a responder that records each request and answers Ok, and cleanup removes it, pops any
 * busy pointers and runs pending deletions. Poem list tests write raw bytes to the list file and
 * compare the text the window shows.
 */
#include "testsupport.h"
#include "fakes/fakeclock.h"
#include "fakes/fakegamedialogs.h"
#include "fakes/scriptedrandom.h"

#include "platform/fonts.h"
#include "platform/messagebox.h"
#include "platform/shiftjis.h"
#include "platform/twips.h"
#include "play/board.h"
#include "play/boardwindow.h"
#include "play/game.h"
#include "poems/versetable.h"
#include "settings/settings.h"
#include "viewers/pictureviewers.h"
#include "viewers/picturewindow.h"
#include "viewers/poemlistwindow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

// The allowances are twips converted to pixels; a window's outer size is its picture area plus
// these, e.g. a 150-pixel-wide picture gives an outer width of 150 + WidthAllowance.
const int WidthAllowance = Twips::toPixels(PictureWindow::WidthAllowance);
const int HeightAllowance = Twips::toPixels(PictureWindow::HeightAllowance);

// A game on a real board whose question can be settled on any poem.
struct Rig
{
    Settings settings;
    Board board;
    FakeGameDialogs dialogs;
    FakeClock clock;
    ScriptedRandom random;
    // Members are built in declaration order, so the game is constructed after the settings,
    // board, fakes and random source it takes, and the viewers after the game.
    Game game{filledVerses(), settings, board, dialogs, clock, random};
    PictureViewers viewers{game, settings, board};

    // The board is declared before the game, so it can only be given the game pointer once both
    // exist.
    Rig() { board.setGame(&game); }

    // The board as it is once the question on `poem` has been answered: the poet is shown.
    void settle(int poem)
    {
        // The scripted index is zero-based: poem 7 is pushed as 6, and the comparison below checks
        // that SetUpQuestion really landed on it.
        random.pushIndex(poem - 1);
        game.SetUpQuestion();
        QCOMPARE(game.currentPoem(), poem);
        // Showing the poet is what marks the question as answered;
        // poemCommandWaitsForTheSettledQuestion shows the poem command doing nothing while the
        // poet is hidden.
        board.showPoet(game.currentPoet(), Qt::black);
    }
};

// Opening WriteOnly truncates any earlier file of that name; a failed open records the failure and
// returns from this helper only.
void writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
    file.write(bytes);
}

// A picture of one colour with a black pixel at its top left, saved in the format its
// content names (the file name's extension may say otherwise).
void writePicture(const QString &name, QSize size, QColor colour = Qt::blue, const char *format = "BMP")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // The black corner pixel does not touch the centre, which centreColour samples, so colour
    // checks still see the fill colour.
    image.setPixel(0, 0, qRgb(0, 0, 0));
    // The format argument decides the encoding, so a PNG can be saved under a name ending in .GIF
    // or .BMP.
    QVERIFY2(image.save(name, format), qPrintable(name));
}

void flushDeletes()
{
    // Runs pending deleteLater calls now, so a closed window is destroyed and any QPointer to it
    // reads null before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The colour a player sees in the middle of the window.
QRgb centreColour(QWidget *window)
{
    const QImage shot = window->grab().toImage();
    // The sample comes from the rendered window: for a 150x90 picture that is pixel (75, 45), well
    // inside the picture.
    return shot.pixel(shot.width() / 2, shot.height() / 2);
}

} // namespace

// Each slot runs between init and cleanup, so every test starts in an empty folder with no
// recorded messages.
class TestViewers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before the first test, not per test.
        installFontSubstitutions();
    }

    void init()
    {
        // Relative file names in the tests resolve into this folder; m_dir keeps it alive until
        // the next init replaces it.
        m_dir = enterFreshFolder();
        m_messages.clear();
        MessageBox::setResponder([this](const MessageBox::Request &request) {
            // busyPointer records whether an override cursor was still set when the message came,
            // so tests can demand the busy pointer is gone first.
            m_messages << Message{request.text, request.title, QGuiApplication::overrideCursor() != nullptr};
            return QMessageBox::Ok;
        });
    }

    void cleanup()
    {
        // An empty responder drops the lambda, which captures this test object.
        MessageBox::setResponder({});
        // Override cursors stack, so one restore per set is needed; the loop pops them all
        // whatever a failed test left.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        flushDeletes();
    }

    // ---- Lookup ----

    void lookupTriesTheExtensionsInOrder_data()
    {
        QTest::addColumn<QStringList>("files");
        // The folder is passed as a full path ending in a separator, or as an empty string when
        // the lookup uses the current folder.
        QTest::addColumn<QString>("folder"); // a sub-folder of the current one, or the current one
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("poem");
        QTest::addColumn<QString>("expected"); // relative to the folder; empty: none

        // The rows together fix the order BMP, GIF, JPG, JPEG: each earlier extension wins over
        // any later one that is present.
        QTest::newRow("bitmap beats JPEG") << QStringList{"U12.BMP", "U12.JPG"} << "" << "U" << 12 << "U12.BMP";
        QTest::newRow("GIF beats JPEG") << QStringList{"U12.JPEG", "U12.GIF"} << "" << "U" << 12 << "U12.GIF";
        QTest::newRow("JPEG after three misses") << QStringList{"U12.JPEG"} << "" << "U" << 12 << "U12.JPEG";
        QTest::newRow("poet by the poem number") << QStringList{"U7.BMP", "A7.JPG"} << "" << "A" << 7 << "A7.JPG";
        QTest::newRow("lower-case name") << QStringList{"u12.jpg"} << "" << "U" << 12 << "u12.jpg";
        QTest::newRow("lower-case bitmap still beats JPEG") << QStringList{"u12.bmp", "U12.JPG"} << "" << "U" << 12 << "u12.bmp";
        // When an exact-case name exists it is taken over a file that matches only when case is
        // ignored.
        QTest::newRow("exact name beats its case twin") << QStringList{"u12.Jpg", "U12.JPG"} << "" << "U" << 12 << "U12.JPG";
        // A data folder is searched before the current one: U100.BMP in the current folder loses
        // to U100.JPG in pics.
        QTest::newRow("data folder first") << QStringList{"U100.BMP", "pics/U100.JPG"} << "pics" << "U" << 100 << "U100.JPG";
        QTest::newRow("data folder, lower case") << QStringList{"pics/u100.gif"} << "pics" << "U" << 100 << "u100.gif";
        QTest::newRow("no data folder: the current one") << QStringList{"U100.BMP"} << "" << "U" << 100 << "U100.BMP";
        // A directory with a matching name is passed over and the search goes on to the next
        // extension.
        QTest::newRow("a folder named U12.BMP is no file") << QStringList{"U12.BMP/", "U12.GIF"} << "" << "U" << 12 << "U12.GIF";
        // Only the prefix letter, the unpadded number and the four listed extensions match; none
        // of these names do, so the result is empty.
        QTest::newRow("other names never looked at")
            << QStringList{"U12.PNG", "U12.JPE", "U012.BMP", "U12.BMP.BAK", "XU12.BMP", "U120.BMP"} << "" << "U" << 12 << "";
        QTest::newRow("nothing there") << QStringList{} << "" << "A" << 1 << "";
    }

    void lookupTriesTheExtensionsInOrder()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, folder);
        QFETCH(QString, prefix);
        QFETCH(int, poem);
        QFETCH(QString, expected);
        // pics is always made, so rows without a data folder check that an existing pics folder is
        // not searched unasked.
        QDir().mkpath(QStringLiteral("pics"));
        for (const QString &file : files) {
            // A trailing slash in a row marks a directory to create rather than a file.
            if (file.endsWith(u'/'))
                QVERIFY(QDir().mkpath(file));
            else
                writeBytes(file, "x");
        }
        // The data folder comes from the folder chooser: a full path ending in a separator.
        const QString dataFolder = folder.isEmpty() ? QString() : QDir::current().absoluteFilePath(folder) + u'/';
        // Only the prefix's first character is passed; an empty data folder makes the expected
        // result the bare relative name.
        const QString found = findPictureFile(dataFolder, prefix.at(0), poem);
        QCOMPARE(found, expected.isEmpty() ? QString() : dataFolder + expected);
    }

    void loadingTellsAMissingFileFromAnUndecodableOne()
    {
        PictureWindow window(PictureWindow::Kind::Poem);
        // A file that does not exist is reported apart from one that exists but cannot be decoded.
        QCOMPARE(window.loadPicture(QStringLiteral("gone.BMP")), PictureWindow::LoadResult::Vanished);
        writeBytes(QStringLiteral("text.BMP"), "not a picture at all");
        QCOMPARE(window.loadPicture(QStringLiteral("text.BMP")), PictureWindow::LoadResult::Undecodable);
        // A FIFO has no writer here; loading it must return Undecodable rather than block on the
        // read.
        QVERIFY(::mkfifo("fifo.JPG", 0600) == 0);
        QCOMPARE(window.loadPicture(QStringLiteral("fifo.JPG")), PictureWindow::LoadResult::Undecodable);
        // None of the failed loads left a picture in the box.
        QVERIFY(!window.imageBox()->hasPicture());
        // The bytes decide the format, not the extension.
        writePicture(QStringLiteral("png.BMP"), {30, 20}, Qt::red, "PNG");
        QCOMPARE(window.loadPicture(QStringLiteral("png.BMP")), PictureWindow::LoadResult::Loaded);
        // The box takes the picture's natural size, 30x20.
        QCOMPARE(window.imageBox()->size(), QSize(30, 20));
    }

    // ---- Opening ----

    void firstOpenFitsTheWindowToThePicture_data()
    {
        QTest::addColumn<bool>("poem");
        QTest::newRow("poem, Form5") << true;
        QTest::newRow("poet, Form4") << false;
    }

    void firstOpenFitsTheWindowToThePicture()
    {
        QFETCH(bool, poem);
        // Poem 7 is settled; the window under test gets a green 150x90 picture and the other kind
        // a red 40x40 one, so a wrong prefix shows in both size and colour.
        Rig rig;
        rig.settle(7);
        writePicture(poem ? QStringLiteral("U7.BMP") : QStringLiteral("A7.BMP"), {150, 90}, Qt::green);
        writePicture(poem ? QStringLiteral("A7.BMP") : QStringLiteral("U7.BMP"), {40, 40}, Qt::red);

        poem ? rig.viewers.openPoemPicture() : rig.viewers.openPoetPicture();
        PictureWindow *window = poem ? rig.viewers.poemWindow() : rig.viewers.poetWindow();
        QVERIFY(window && window->isVisible());
        // Opening one kind must not create the other window.
        QVERIFY(!(poem ? rig.viewers.poetWindow() : rig.viewers.poemWindow()));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(window->objectName(), poem ? QStringLiteral("Form5") : QStringLiteral("Form4"));
        QCOMPARE(window->windowTitle(), poem ? QStringLiteral("歌について") : QStringLiteral("作者について"));

        // Outer size is the picture plus the frame allowances; inner size and the box match the
        // picture exactly.
        QCOMPARE(window->outerWidth(), 150 + WidthAllowance);
        QCOMPARE(window->outerHeight(), 90 + HeightAllowance);
        QCOMPARE(window->size(), QSize(150, 90));
        QCOMPARE(window->imageBox()->geometry(), QRect(0, 0, 150, 90));
        QVERIFY(window->imageBox()->isStretched());
        QCOMPARE(centreColour(window), QColor(Qt::green).rgb());
        // The close button lies outside the visible client rect, so it never covers any of the
        // picture.
        QVERIFY(!window->rect().intersects(window->closeButton()->geometry()));
    }

    void missingPictureOnlyTellsThePlayer_data()
    {
        QTest::addColumn<bool>("poem");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("poem") << true << "歌ファイルがありません" << "U画像";
        QTest::newRow("poet") << false << "作者ファイルがありません" << "A画像";
    }

    void missingPictureOnlyTellsThePlayer()
    {
        QFETCH(bool, poem);
        QFETCH(QString, text);
        QFETCH(QString, title);
        Rig rig;
        // Only poem 13's files and the other kind's file for poem 12 exist, so a hit on any of
        // them would mean the wrong number or prefix.
        rig.settle(12);
        writePicture(QStringLiteral("U13.BMP"), {20, 20});
        writePicture(QStringLiteral("A13.BMP"), {20, 20});
        writePicture(poem ? QStringLiteral("A12.BMP") : QStringLiteral("U12.BMP"), {20, 20});

        poem ? rig.viewers.openPoemPicture() : rig.viewers.openPoetPicture();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, text);
        QCOMPARE(m_messages[0].title, title);
        QVERIFY2(!m_messages[0].busyPointer, "the pointer is back to normal before the message");
        QVERIFY(!QGuiApplication::overrideCursor());
        PictureWindow *window = poem ? rig.viewers.poemWindow() : rig.viewers.poetWindow();
        // After a miss the window may not exist or may exist hidden; either way nothing is shown.
        QVERIFY(!window || !window->isVisible());

        // The window made for the failed command stays hidden until a picture is found.
        writePicture(poem ? QStringLiteral("U12.JPG") : QStringLiteral("A12.JPG"), {64, 48}, Qt::green, "JPG");
        poem ? rig.viewers.openPoemPicture() : rig.viewers.openPoetPicture();
        window = poem ? rig.viewers.poemWindow() : rig.viewers.poetWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->size(), QSize(64, 48));
    }

    void missingPictureKeepsAnOpenWindowAsItWas()
    {
        Rig rig;
        rig.settle(1);
        writePicture(QStringLiteral("U1.BMP"), {120, 60}, Qt::green);
        rig.viewers.openPoemPicture();
        PictureWindow *window = rig.viewers.poemWindow();
        QVERIFY(window && window->isVisible());
        // The picture is 2:1, so asking for 180x60 leaves 180x90: width is the player's, height
        // follows the picture.
        window->resize(180, 60);
        const QRect before = window->geometry();
        // A pixmap's cache key changes when the picture is replaced, so an equal key later means
        // the old picture stayed.
        const qint64 picture = window->imageBox()->pixmap().cacheKey();

        // Poem 2 has no file: the miss gives one message and leaves the open window's geometry,
        // picture and box untouched.
        rig.settle(2);
        rig.viewers.openPoemPicture();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(rig.viewers.poemWindow(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->geometry(), before);
        QCOMPARE(window->imageBox()->pixmap().cacheKey(), picture);
        QCOMPARE(window->imageBox()->size(), QSize(180, 90));
    }

    void undecodablePictureStillShowsTheFittedWindow()
    {
        Rig rig;
        rig.settle(3);
        writeBytes(QStringLiteral("U3.BMP"), "BM but nothing of a bitmap");
        rig.viewers.openPoemPicture();
        PictureWindow *window = rig.viewers.poemWindow();
        QVERIFY(window && window->isVisible());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
        // An undecodable file raises no message and leaves the box empty, yet the window is still
        // shown.
        QVERIFY(!window->imageBox()->hasPicture());
        // The box kept its designed size, and the window fits it.
        QCOMPARE(window->size(), Twips::size(10125, 7125));
        QCOMPARE(window->imageBox()->geometry(), window->rect());

        // An open window keeps the picture it has and its width.
        writePicture(QStringLiteral("U4.BMP"), {100, 50}, Qt::green);
        rig.settle(4);
        rig.viewers.openPoemPicture();
        // 200x100 keeps the 2:1 ratio of the 100x50 picture, so the size sticks as given.
        window->resize(200, 100);
        const qint64 picture = window->imageBox()->pixmap().cacheKey();
        // These bytes cannot decode as a picture; loading them into the open window changes
        // neither its picture nor its size and shows no message.
        writeBytes(QStringLiteral("U5.JPG"), QByteArray(5000, '\xff'));
        rig.settle(5);
        rig.viewers.openPoemPicture();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(window->imageBox()->pixmap().cacheKey(), picture);
        QCOMPARE(window->size(), QSize(200, 100));
    }

    void reopeningKeepsTheWidthThePlayerChose()
    {
        Rig rig;
        rig.settle(21);
        writePicture(QStringLiteral("U21.BMP"), {120, 60}, Qt::green);
        writePicture(QStringLiteral("U22.BMP"), {60, 90}, Qt::red);
        rig.viewers.openPoemPicture();
        PictureWindow *window = rig.viewers.poemWindow();
        QVERIFY(window && window->isVisible());

        // The player drags the width; the height follows the picture.
        window->resize(240, 70);
        QCOMPARE(window->size(), QSize(240, 120));
        QCOMPARE(window->imageBox()->size(), QSize(240, 120));

        rig.settle(22);
        // The next picture, 60x90, reuses the open window at the kept width 240, so the height
        // becomes 240 * 90 / 60 = 360.
        rig.viewers.openPoemPicture();
        QCOMPARE(rig.viewers.poemWindow(), window);
        QCOMPARE(window->outerWidth(), 240 + WidthAllowance);
        QCOMPARE(window->size(), QSize(240, 360));
        QCOMPARE(window->imageBox()->geometry(), QRect(0, 0, 240, 360));
        QCOMPARE(centreColour(window), QColor(Qt::red).rgb());

        // Closed and opened again, it starts from the picture's natural size.
        window->close();
        flushDeletes();
        rig.viewers.openPoemPicture();
        QCOMPARE(rig.viewers.poemWindow()->size(), QSize(60, 90));
    }

    void oversizedPictureFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("first");
        // A default QSize is invalid, so isValid below tells whether a second picture is opened.
        QTest::addColumn<QSize>("second"); // opened into the open window; empty: none
        QTest::newRow("wide") << QSize(4000, 1000) << QSize();
        QTest::newRow("tall") << QSize(300, 3000) << QSize();
        QTest::newRow("tall into a wide window") << QSize(400, 100) << QSize(100, 1000);
    }

    void oversizedPictureFitsTheScreen()
    {
        QFETCH(QSize, first);
        QFETCH(QSize, second);
        Rig rig;
        rig.settle(30);
        writePicture(QStringLiteral("A30.BMP"), first);
        rig.viewers.openPoetPicture();
        if (second.isValid()) {
            writePicture(QStringLiteral("A31.BMP"), second);
            rig.settle(31);
            rig.viewers.openPoetPicture();
        }
        PictureWindow *window = rig.viewers.poetWindow();
        QVERIFY(window && window->isVisible());
        const QSize shown = second.isValid() ? second : first;
        const QSize available = window->screen()->availableGeometry().size();
        // The whole outer window, frame allowances included, fits the screen's available area.
        QVERIFY2(window->outerWidth() <= available.width() && window->outerHeight() <= available.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(window->outerWidth()).arg(window->outerHeight())
                                .arg(available.width()).arg(available.height())));
        const QSize box = window->imageBox()->size();
        // The box is narrower or equal and strictly shorter than the picture, so the oversized
        // picture was scaled down.
        QVERIFY(box.width() <= shown.width() && box.height() < shown.height());
        // On at least one axis the box uses over a third of the room left after the allowances, so
        // the picture is not shrunk more than needed.
        QVERIFY(box.width() * 3 > available.width() - WidthAllowance || box.height() * 3 > available.height() - HeightAllowance);
        // Scaling keeps the picture's width-to-height ratio to within 0.05.
        QVERIFY(qAbs(double(box.width()) / box.height() - double(shown.width()) / shown.height()) < 0.05);
        QCOMPARE(window->size(), box);
    }

    void enterEscAndTheMenuItemClose_data()
    {
        // Keys are Qt::Key values; 0 opens the right-click menu and triggers its single item.
        QTest::addColumn<int>("key"); // 0: the pop-up item
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("終了(&E)") << 0;
    }

    void enterEscAndTheMenuItemClose()
    {
        QFETCH(int, key);
        Rig rig;
        rig.settle(9);
        // PNG bytes under a .GIF name: the lookup goes by name and the loader by content.
        writePicture(QStringLiteral("A9.GIF"), {50, 50}, Qt::green, "PNG");
        rig.viewers.openPoetPicture();
        // A QPointer turns null when the window is destroyed, which the checks after flushDeletes
        // rely on.
        QPointer<PictureWindow> window = rig.viewers.poetWindow();
        QVERIFY(window && window->isVisible());
        // Key events reach the window only once it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (key) {
            // The key goes to the focused child if there is one, as it would for a player.
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.data(), Qt::Key(key));
        } else {
            // The menu opens on the right button's release over the picture.
            QTest::mouseRelease(window->imageBox(), Qt::RightButton, {}, {10, 10});
            QMenu *menu = window->popupMenu();
            QVERIFY(menu->isVisible());
            QCOMPARE(menu->objectName(), QStringLiteral("MENU_4"));
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("終了(&E)"));
            QCOMPARE(menu->actions().at(0)->objectName(), QStringLiteral("MENU_41"));
            menu->actions().at(0)->trigger();
        }
        flushDeletes();
        // Each way of closing destroys the window, and the viewers drop their pointer to it.
        QVERIFY(!window);
        QVERIFY(!rig.viewers.poetWindow());
    }

    void poemCommandWaitsForTheSettledQuestion()
    {
        Rig rig;
        rig.settle(15);
        // With the poet hidden the question is not settled: the poem command does nothing, with no
        // message and no busy pointer.
        rig.board.hidePoet();
        writePicture(QStringLiteral("U15.BMP"), {40, 40});
        writePicture(QStringLiteral("A15.BMP"), {40, 40});
        rig.viewers.openPoemPicture();
        QVERIFY(!rig.viewers.poemWindow());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());

        // The board's keys reach the commands; the poet command has no condition of its own.
        rig.viewers.openPoetPicture();
        QVERIFY(rig.viewers.poetWindow() && rig.viewers.poetWindow()->isVisible());
        rig.board.showPoet(rig.game.currentPoet(), Qt::black);
        // The U key on the board window opens the poem window once the poet is shown.
        QTest::keyClick(rig.board.window(), Qt::Key_U);
        QVERIFY(rig.viewers.poemWindow() && rig.viewers.poemWindow()->isVisible());
    }

    void windowsOpenBesideTheBoardEvenAfterAMissingPicture()
    {
        Rig rig;
        rig.settle(20);
        rig.board.showBoard();
        const QRect board = rig.board.window()->frameGeometry();
        // One pixel right of the board's frame, level with its top.
        const QPoint besideBoard(board.right() + 1, board.top());

        // Neither picture is there yet: both windows are made and stay hidden.
        rig.viewers.openPoemPicture();
        rig.viewers.openPoetPicture();
        // Both misses each give one message and leave their window hidden.
        QCOMPARE(m_messages.size(), 2);

        // The hidden poem window takes no room from the poet's.
        writePicture(QStringLiteral("A20.BMP"), {40, 30});
        // The hidden poem window is not counted as taking room, so the poet window opens beside
        // the board.
        rig.viewers.openPoetPicture();
        QVERIFY(rig.viewers.poetWindow()->isVisible());
        QCOMPARE(rig.viewers.poetWindow()->pos(), besideBoard);
        writePicture(QStringLiteral("U20.BMP"), {60, 30});
        // The poem window also opens beside the board, not beside the poet window already showing.
        rig.viewers.openPoemPicture();
        QVERIFY(rig.viewers.poemWindow()->isVisible());
        QCOMPARE(rig.viewers.poemWindow()->pos(), besideBoard);

        // Opened afresh, the poet goes beside the poem.
        rig.viewers.closeAll();
        flushDeletes();
        rig.viewers.openPoemPicture();
        rig.viewers.openPoetPicture();
        QCOMPARE(rig.viewers.poemWindow()->pos(), besideBoard);
        // With both opened afresh and visible, the poet window goes one pixel right of the poem
        // window's frame.
        QCOMPARE(rig.viewers.poetWindow()->pos(),
                 QPoint(rig.viewers.poemWindow()->frameGeometry().right() + 1, board.top()));
    }

    void picturesCloseWithTheBoard()
    {
        Rig rig;
        rig.settle(40);
        writePicture(QStringLiteral("U40.BMP"), {40, 40});
        rig.viewers.openPoemPicture();
        // The poet file is missing, so one message is given and the poet window exists but stays
        // hidden.
        rig.viewers.openPoetPicture(); // no file: created, never shown
        QCOMPARE(m_messages.size(), 1);
        QPointer<PictureWindow> poem = rig.viewers.poemWindow();
        QPointer<PictureWindow> poet = rig.viewers.poetWindow();
        QVERIFY(poem && poet);

        // Closing the board destroys both windows, hidden or shown, once deletions run.
        rig.board.closeBoard();
        flushDeletes();
        QVERIFY(!poem);
        QVERIFY(!poet);
    }

    // ---- Poem list ----

    void poemListShowsTheFileLineByLine_data()
    {
        QTest::addColumn<QString>("name"); // empty: no file
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");

        // CR LF pairs become single breaks, and every shown line ends with a break, the last one
        // included.
        QTest::newRow("Shift-JIS, CR LF") << "ichirun.txt" << ShiftJis::encode(u"一　秋の田の\r\n天智天皇\r\n")
                                          << QStringLiteral("一　秋の田の\n天智天皇\n");
        QTest::newRow("no line break after the last line") << "ichirun.txt" << QByteArray("1\r\n2") << "1\n2\n";
        QTest::newRow("empty file") << "ichirun.txt" << QByteArray() << "";
        QTest::newRow("blank lines kept") << "ichirun.txt" << QByteArray("a\r\n\r\n\r\nb\r\n") << "a\n\n\nb\n";
        QTest::newRow("LF and CR end lines too") << "ichirun.txt" << QByteArray("a\nb\rc\r\n") << "a\nb\nc\n";
        // An incomplete trailing byte still shows as U+FFFD on its own line, not dropped.
        QTest::newRow("broken bytes show, never vanish") << "ichirun.txt" << QByteArray("a\r\n\x82") << "a\n\uFFFD\n";
        QTest::newRow("name in upper case") << "ICHIRUN.TXT" << QByteArray("x") << "x\n";
        // A missing file, or a directory of that name, shows this text in the box instead of a
        // message box.
        QTest::newRow("no file") << "" << QByteArray() << "ichirun.txtがありません。";
        QTest::newRow("a folder of that name") << "ichirun.txt/" << QByteArray() << "ichirun.txtがありません。";
    }

    void poemListShowsTheFileLineByLine()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        // A trailing slash in the row makes a directory, an empty name makes nothing.
        if (name.endsWith(u'/'))
            QVERIFY(QDir().mkdir(name));
        else if (!name.isEmpty())
            writeBytes(name, bytes);
        PoemList list;
        list.open();
        PoemListWindow *window = list.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->textBox()->toPlainText(), shown);
        QVERIFY(m_messages.isEmpty());
    }

    void poemListFromAFifoDoesNotHang()
    {
        QVERIFY(::mkfifo("ichirun.txt", 0600) == 0);
        // A FIFO with no writer must not block the read; it is treated as a missing list.
        QCOMPARE(PoemListWindow::readList(QStringLiteral("ichirun.txt")), PoemListWindow::MissingText);
    }

    void hugePoemListIsCutWithANotice_data()
    {
        QTest::addColumn<QByteArray>("unit");   // repeated past the limit
        // A one-byte "x" puts each two-byte character off by one, so the byte limit falls inside a
        // character.
        QTest::addColumn<QByteArray>("prefix"); // sets the double-byte characters off by one
        QTest::addColumn<QString>("line");      // every line shown before the notice
        QTest::newRow("many lines") << ShiftJis::encode(u"百人一首\r\n") << QByteArray() << QStringLiteral("百人一首");
        QTest::newRow("one endless line") << ShiftJis::encode(u"あ") << QByteArray("x") << QString();
    }

    void hugePoemListIsCutWithANotice()
    {
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, prefix);
        QFETCH(QString, line);
        QByteArray bytes = prefix;
        // The file ends over 4096 bytes past the limit, so the cut is certain.
        while (bytes.size() <= PoemListWindow::MaxBytes + 4096)
            bytes += unit;
        writeBytes(PoemListWindow::FileName, bytes);

        const QString text = PoemListWindow::readList(PoemListWindow::FileName);
        // The notice follows the kept text on a line of its own and ends with a break.
        QVERIFY(text.endsWith(u'\n' + PoemListWindow::CutNotice + u'\n'));
        QStringList lines = text.split(u'\n');
        lines.removeLast(); // after the final break
        lines.removeLast(); // the notice
        QVERIFY(!lines.isEmpty());
        // The cut never leaves half a character, which would decode to U+FFFD.
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
        if (!line.isEmpty()) {
            // Only whole lines are kept: the count is MaxBytes / unit.size(), rounded down.
            QCOMPARE(lines.size(), PoemListWindow::MaxBytes / unit.size());
            QVERIFY(std::all_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l == line; }));
        } else {
            // Lines are joined because the endless line may be split into pieces; after the 1-byte
            // "x", (MaxBytes - 1) / 2 two-byte characters fit, e.g. 5 were MaxBytes 11.
            QCOMPARE(lines.join(QString()), u'x' + QString((PoemListWindow::MaxBytes - 1) / 2, u'あ'));
        }
    }

    void longLinesReachTheTextBoxInPieces_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown"); // empty: only the length of the lines is checked

        // A line of 2 * piece + 5 characters should reach the box as two full pieces and a
        // 5-character tail.
        const qsizetype piece = PoemListWindow::MaxLineLength;
        const QByteArray longLine(2 * piece + 5, 'a');
        QTest::newRow("one long line among short ones")
            << "short\r\n" + longLine + "\r\nshort\r\n"
            << "short\n" + QString(piece, u'a') + u'\n' + QString(piece, u'a') + "\naaaaa\nshort\n";
        QTest::newRow("a line of exactly the limit stays whole")
            << QByteArray(piece, 'b') << QString(piece, u'b') + u'\n';
        // Random bytes decode to characters of many scripts, with few line ends among them.
        QByteArray noise(PoemListWindow::MaxBytes, '\0');
        // The fixed seed makes the noise the same on every run, so a failure can be repeated.
        QRandomGenerator random(2024);
        for (char &byte : noise)
            byte = char(random.bounded(256));
        QTest::newRow("random bytes up to the cap") << noise << QString();
    }

    void longLinesReachTheTextBoxInPieces()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        writeBytes(PoemListWindow::FileName, bytes);
        PoemList list;
        list.open();
        const QTextDocument *document = list.window()->textBox()->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY2(block.length() - 1 <= PoemListWindow::MaxLineLength, qPrintable(QString::number(block.length())));
        if (!shown.isEmpty())
            QCOMPARE(list.window()->textBox()->toPlainText(), shown);
    }

    void poemListOpensOnceAndReadsAgainAfterClosing()
    {
        writeBytes(PoemListWindow::FileName, "first");
        PoemList list;
        list.open();
        QPointer<PoemListWindow> window = list.window();
        QVERIFY(window);
        // Object names, title and geometry follow the window's twips layout; the text box sits 120
        // twips in from the top left.
        QCOMPARE(window->objectName(), QStringLiteral("Form6"));
        QCOMPARE(window->windowTitle(), QStringLiteral("百人一首一覧"));
        QCOMPARE(window->size(), Twips::size(6390, 5160));
        QCOMPARE(window->closeButton()->text(), QStringLiteral("終　了"));
        QCOMPARE(window->textBox()->geometry(), Twips::rect(120, 120, 6135, 4455));

        writeBytes(PoemListWindow::FileName, "second");
        // A second open while the window exists reuses it and does not read the file again, so
        // "first" still shows.
        list.open();
        QCOMPARE(list.window(), window.data());
        QCOMPARE(window->textBox()->toPlainText(), QStringLiteral("first\n"));

        // Esc reaches the window through the text box, which has the focus.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->textBox()->setFocus();
        // Esc pressed in the focused text box closes and destroys the window.
        QTest::keyClick(window->textBox(), Qt::Key_Escape);
        flushDeletes();
        QVERIFY(!window);

        // A new window reads the file afresh and shows "second".
        list.open();
        QCOMPARE(list.window()->textBox()->toPlainText(), QStringLiteral("second\n"));
        // The close button also closes the window, and the list drops its pointer.
        list.window()->closeButton()->click();
        flushDeletes();
        QVERIFY(!list.window());
    }

private:
    struct Message
    {
        // The recorded message: its text, its title, and whether the busy pointer was still set.
        QString text;
        QString title;
        bool busyPointer = false;
    };
    // Holds the folder made for the current test; assigning in init releases the previous one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<Message> m_messages;
};

// QTEST_MAIN supplies main with an application object; the moc include is needed because a
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestViewers)
#include "tst_viewers.moc"
