/*
 * Tests the platform layer: Shift-JIS decoding and encoding with their clean flags, how FileExists
 * sorts paths into readable, missing and other failures, case-insensitive file name lookup,
 * twip-to-pixel sizes, random draws under a clock that stands still, and how message boxes and
 * notices are built, placed, answered, shortened and merged. Before every test, init() enters a
 * fresh folder, so relative names such as READABLE.DAT land inside it and no file outlives its
 * test. The data-driven tests pair a _data slot, which adds the rows, with a slot of the same name
 * that fetches them through QFETCH.
 */
#include "testsupport.h"
#include "platform/clock.h"
#include "platform/fileexists.h"
#include "platform/messagebox.h"
#include "platform/notice.h"
#include "platform/random.h"
#include "platform/shiftjis.h"
#include "platform/twips.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMainWindow>
#include <QScreen>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A Clock whose time of day is whatever the test writes into seconds. Its monotonic time stays at
// zero and callAt drops the callback, so nothing scheduled through it ever runs.
class FixedClock final : public Clock
{
public:
    // Public, so a test can set the time directly; 43200.5 is noon (12 × 3600 s) plus half a
    // second.
    float seconds = 0.0f;
    float secondsSinceMidnight() const override { return seconds; }
    qint64 monotonicMs() const override { return 0; }
    void callAt(qint64, std::function<void()>) override {}
};

// Creates or truncates the file and writes content into it. A QVERIFY inside a helper returns only
// from the helper, so a failed open is recorded while the calling test goes on.
void touch(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. Holding the QTemporaryDir in m_dir keeps the folder alive
    // for the whole test; assigning the next one releases the previous one.
    void init()
    {
        m_dir = enterFreshFolder();
    }

    void shiftJisConverterIsAvailable()
    {
        // Checked on its own, so a missing converter shows up as this failure rather than as every
        // decode and encode row failing.
        QVERIFY(ShiftJis::isAvailable());
    }

    void shiftJisDecodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Whether the conversion is expected to report no error through its bool out-parameter.
        QTest::addColumn<bool>("clean");
        QTest::newRow("kana and ascii") << QByteArray("\x82\xa0\x82\xa2 A1") << QString::fromUtf8("あい A1") << true;
        QTest::newRow("half-width katakana") << QByteArray("\xc3\xde\xb0\xc0") << QString::fromUtf8("ﾃﾞｰﾀ") << true;
        QTest::newRow("wave dash is the full-width tilde") << QByteArray("\x81\x60") << QString::fromUtf8("～") << true;
        // From this row on, each input is broken or unmapped: the bad part must become U+FFFD, the
        // text around it must still decode, and the flag must come back false.
        QTest::newRow("cut-off last byte") << QByteArray("\x82\xa0\x82") << QString::fromUtf8("あ\uFFFD") << false;
        QTest::newRow("stray bytes keep their neighbours")
            << QByteArray("A\xff\x82\xa0\x80Z") << QString::fromUtf8("A\uFFFDあ\uFFFDZ") << false;
        QTest::newRow("lead byte before a non-trail byte")
            << QByteArray("\x82\x20" "B") << QString::fromUtf8("\uFFFD B") << false;
        QTest::newRow("unmapped code keeps what follows")
            << QByteArray("\x85\x40" "ab\r\n" "\x88\x9f") << QString::fromUtf8("\uFFFDab\r\n亜") << false;
    }

    void shiftJisDecodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, clean);
        // Starts as the opposite of the expected flag, so the comparison passes only if decode
        // actually writes it.
        bool ok = !clean;
        QCOMPARE(ShiftJis::decode(bytes, &ok), text);
        QCOMPARE(ok, clean);
    }

    void shiftJisEncodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("clean");
        QTest::newRow("kana") << QString::fromUtf8("あA") << QByteArray("\x82\xa0" "A") << true;
        QTest::newRow("wave dash, minus and double bar take their full-width forms")
            << QString::fromUtf8("〜−‖") << QByteArray("\x81\x60\x81\x7c\x81\x61") << true;
        QTest::newRow("missing characters become question marks")
            << QString::fromUtf8("aé😀b") << QByteArray("a??b") << false;
    }

    void shiftJisEncodes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, clean);
        // Starts as the opposite of the expected flag, so encode must write it for the comparison
        // to pass.
        bool ok = !clean;
        QCOMPARE(ShiftJis::encode(text, &ok), bytes);
        QCOMPARE(ok, clean);
    }

    void fileExistsTellsReadableMissingAndOtherFailures()
    {
        touch(QStringLiteral("READABLE.DAT"));
        QVERIFY(QDir().mkdir(QStringLiteral("FOLDER.DAT")));
        // The answers are -1 for readable and 0 for missing, for relative and absolute names
        // alike; anything else is some other failure.
        QCOMPARE(FileExists(QStringLiteral("READABLE.DAT")), qint16(-1));
        QCOMPARE(FileExists(m_dir->filePath(QStringLiteral("READABLE.DAT"))), qint16(-1));
        QCOMPARE(FileExists(QStringLiteral("MISSING.DAT")), qint16(0));

        const qint16 folder = FileExists(QStringLiteral("FOLDER.DAT"));
        // A folder, a path through a folder that does not exist and an empty name must each count
        // as another failure, never as readable or missing.
        QVERIFY(folder != 0 && folder != -1);
        const qint16 badPath = FileExists(QStringLiteral("NO_SUCH_FOLDER/MISSING.DAT"));
        QVERIFY(badPath != 0 && badPath != -1);
        const qint16 empty = FileExists(QString());
        QVERIFY(empty != 0 && empty != -1);
    }

    void fileExistsCallsAnUnreadableFileNeitherReadableNorMissing()
    {
        if (!Unprivileged::available())
            QSKIP("root cannot become an unprivileged user here, and root reads every file");
        touch(QStringLiteral("LOCKED.DAT"));
        // Only WriteOwner is left, so the owner cannot read the file. The check runs as an
        // unprivileged user in the test folder because root would read it anyway.
        QVERIFY(QFile::setPermissions(QStringLiteral("LOCKED.DAT"), QFileDevice::WriteOwner));
        const auto answer = Unprivileged::run(m_dir->path(), [] { return FileExists(QStringLiteral("LOCKED.DAT")); });
        // The run yields no value when it could not take place, and then the answer cannot be
        // judged.
        QVERIFY(answer);
        QVERIFY2(*answer != 0 && *answer != -1, qPrintable(QString::number(*answer)));
    }

    void fileExistsDoesNotHangOnAFifo()
    {
        // Opening a FIFO for reading blocks until a writer appears, so a FileExists that opened it
        // that way would hang the test; it must still report the pipe readable.
        QVERIFY(::mkfifo("PIPE.DAT", 0600) == 0);
        QCOMPARE(FileExists(QStringLiteral("PIPE.DAT")), qint16(-1));
    }

    void fileNamesResolveWithoutRegardToCase()
    {
        touch(QStringLiteral("velki1.dat"));
        // The on-disk spelling is returned for a name that matches without regard to case, also
        // when the name comes with a full path.
        QCOMPARE(resolveFileNameCase(QStringLiteral("VELKI1.DAT")), QStringLiteral("velki1.dat"));
        QCOMPARE(resolveFileNameCase(m_dir->filePath(QStringLiteral("VELKI1.DAT"))),
                 m_dir->filePath(QStringLiteral("velki1.dat")));
        // A name that matches nothing comes back unchanged.
        QCOMPARE(resolveFileNameCase(QStringLiteral("VELKI2.DAT")), QStringLiteral("VELKI2.DAT"));
        touch(QStringLiteral("VELKI1.DAT"));
        // Once an exact match exists, it wins over the other spelling.
        QCOMPARE(resolveFileNameCase(QStringLiteral("VELKI1.DAT")), QStringLiteral("VELKI1.DAT"));
    }

    void twipsBecomePixelsAtFifteenATwip()
    {
        // Fifteen twips make a pixel: 6330 / 15 = 422, 2865 / 15 = 191, 120 / 15 = 8, 6015 / 15 =
        // 401 and 2535 / 15 = 169.
        QCOMPARE(Twips::size(6330, 2865), QSize(422, 191));
        QCOMPARE(Twips::rect(120, 120, 6015, 2535), QRect(8, 8, 401, 169));
        // 7 / 15 ≈ 0.47 gives 0 while 8 / 15 ≈ 0.53 gives 1, so the conversion rounds to the
        // nearest pixel rather than cutting off.
        QCOMPARE(Twips::toPixels(7), 0);
        QCOMPARE(Twips::toPixels(8), 1);
    }

    void randomDrawsStayInRangeAndDifferUnderAStillClock()
    {
        FixedClock clock;
        // The clock never moves, so every draw sees the same time.
        clock.seconds = 43200.5f;
        ClockSeededRandom random(clock);
        QSet<int> seen;
        for (int i = 0; i < 1000; ++i) {
            const float r = random.draw();
            QVERIFY(r >= 0.0f && r < 1.0f);
            // Sorts each draw into one of 100 hundredths; after 1000 draws all 100 must have been
            // hit.
            seen.insert(int(r * 100));
        }
        // A rejection loop under a clock that has not moved must still find every poem.
        QCOMPARE(seen.size(), 100);
    }

    void messageBoxesCarryTheProgramTitleUnlessGivenOne()
    {
        // Only text is set, so the box built with no parent must carry the program title and must
        // not stay on top.
        MessageBox::Request request;
        request.text = QStringLiteral("記録の印刷ができません。");
        auto plain = MessageBox::build(nullptr, request);
        QCOMPARE(plain->windowTitle(), QStringLiteral("Velmo"));
        QCOMPARE(plain->text(), request.text);
        QVERIFY(!plain->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        request.title = QStringLiteral("終了");
        request.buttons = QMessageBox::Yes | QMessageBox::No;
        request.defaultButton = QMessageBox::Yes;
        request.icon = QMessageBox::Question;
        // A system-modal request must give an application-modal box that stays on top.
        request.systemModal = true;
        auto question = MessageBox::build(nullptr, request);
        QCOMPARE(question->windowTitle(), QStringLiteral("終了"));
        // defaultButton() returns a QPushButton pointer and button() a QAbstractButton pointer;
        // QCOMPARE needs one type on both sides.
        QCOMPARE(static_cast<QAbstractButton *>(question->defaultButton()), question->button(QMessageBox::Yes));
        QCOMPARE(question->windowModality(), Qt::ApplicationModal);
        QVERIFY(question->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // The main window is a strip across the top of the screen: its boxes open mid-screen,
    // not over its menus; a box of any other window is centred over that window, as Qt does.
    void boxesOfTheMainStripOpenMidScreen()
    {
        QMainWindow strip;
        strip.setGeometry(0, 0, 600, 60);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        MessageBox::Request request;
        request.text = QStringLiteral("「Velmo」を終了します");
        auto box = MessageBox::build(&strip, request);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QRect free = strip.screen()->availableGeometry();
        // Allows 4 pixels, counted across and down, for frame and rounding; on failure the message
        // prints the box centre and the free area.
        QVERIFY2((box->geometry().center() - free.center()).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2 in %3,%4 %5x%6").arg(box->geometry().center().x()).arg(box->geometry().center().y()).arg(free.x()).arg(free.y()).arg(free.width()).arg(free.height())));
        // Closed before the second window, so only one box is open at a time.
        box->close();

        QWidget board;
        // An ordinary window well below the top, so its box is centred over it rather than
        // mid-screen.
        board.setGeometry(40, 300, 300, 200);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        auto boardBox = MessageBox::build(&board, request);
        boardBox->show();
        QVERIFY(QTest::qWaitForWindowExposed(boardBox.get()));
        QVERIFY((boardBox->geometry().center() - board.geometry().center()).manhattanLength() <= 4);
    }

    void messageBoxesAreAnsweredByTheResponderWhileOneIsSet()
    {
        QList<QString> asked;
        // Records each request's text and answers No; show must return that answer.
        MessageBox::setResponder([&](const MessageBox::Request &request) {
            asked << request.text;
            return QMessageBox::No;
        });
        MessageBox::Request request;
        request.text = QStringLiteral("もう一度挑戦しますか？");
        QCOMPARE(MessageBox::show(nullptr, request), QMessageBox::No);
        // The responder is set through a static call, so it is cleared here before later tests
        // open real boxes.
        MessageBox::setResponder({});
        QCOMPARE(asked, QList<QString>{request.text});
    }

    // A notice keeps to a few short lines whatever it is given: a path of thousands of folders
    // or a list of hundreds of half verses can neither stretch it off the screen nor hold the
    // game's thread laying it out.
    void noticesKeepToAFewShortLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("short") << QStringLiteral("録音のフォルダが見つかりません") << 1
                               << QStringLiteral("録音のフォルダが見つかりません");
        // 10000 repeats of "/d" make a 20000-character path.
        const QString deep = QStringLiteral("/d").repeated(10000);
        QTest::newRow("deep path") << QStringLiteral("録音のフォルダが見つかりません：") + deep << 1
                                   << QStringLiteral("録音のフォルダが見つかりません：") + deep.left(59 - 16) + QStringLiteral("…") + deep.right(59);
        QStringList many;
        for (int k = 1; k <= 202; ++k)
            many << QStringLiteral("%1番：録音がありません").arg(k);
        // 202 lines must shrink to MaxLines lines, the last of them counting the lines left out.
        QTest::newRow("many lines") << many.join(QLatin1Char('\n')) << Notice::MaxLines << QStringLiteral("ほか195件");
        // Two MiB with no line break: one line, whose text is not compared because lastLine is
        // empty.
        QTest::newRow("megabytes") << QStringLiteral("x").repeated(2 * 1024 * 1024) << 1 << QString();
    }
    void noticesKeepToAFewShortLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, lastLine);
        // Every shown line is checked against MaxLineLength, whatever the row.
        const QStringList shown = Notice::shortened(text).split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), lines);
        for (const QString &line : shown)
            QVERIFY(line.size() <= Notice::MaxLineLength);
        if (!lastLine.isEmpty())
            QCOMPARE(shown.last(), lastLine);
    }

    // A notice opens beside the main window, clear of the board and the field wherever there
    // is room, and never off the screen.
    void noticesOpenClearOfTheGame_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QList<QRect>>("windows");
        QTest::addColumn<QRect>("screen");
        const QRect screen(0, 0, 1600, 1200);
        const QRect strip(0, 0, 1600, 60); // the main window, a strip across the top
        QTest::newRow("nothing else open") << strip << QList<QRect>{} << screen;
        QTest::newRow("the board below the main window") << strip << QList<QRect>{{0, 70, 900, 460}} << screen;
        // Room only to the field's right, between it and the results below it.
        QTest::newRow("the field and its results")
            << strip << QList<QRect>{{0, 70, 1100, 732}, {300, 820, 900, 300}} << screen;
        // The main window's foot at y 1199 is the screen's last row, so there is no room below it.
        QTest::newRow("a main window at the screen's foot") << QRect(0, 1150, 800, 50) << QList<QRect>{} << screen;
        // Beside a main window that leaves room: where the board, opening later below it, never
        // comes.
        QTest::newRow("beside a narrow main window") << QRect(0, 0, 636, 60) << QList<QRect>{} << screen;
    }
    void noticesOpenClearOfTheGame()
    {
        QFETCH(QRect, main);
        QFETCH(QList<QRect>, windows);
        QFETCH(QRect, screen);
        // The same notice size for every row.
        const QSize size(420, 160);
        // The main window is added to the windows to avoid, so the notice must keep clear of it
        // too; placement returns the top-left corner.
        const QRect box(Notice::placement(main, size, screen, windows + QList<QRect>{main}), size);
        // With the notice 420 wide on a 1600 screen, this holds only when main is narrower than
        // 1180: the 636-wide and 800-wide rows must open right of main, while the full strip is
        // skipped.
        if (main.width() < screen.width() - size.width())
            QVERIFY2(box.left() > main.right(), qPrintable(QStringLiteral("%1,%2").arg(box.x()).arg(box.y())));
        QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("%1,%2").arg(box.x()).arg(box.y())));
        for (const QRect &window : windows + QList<QRect>{main})
            QVERIFY2(!box.intersects(window), qPrintable(QStringLiteral("%1,%2").arg(box.x()).arg(box.y())));
    }

    // Shown, a notice takes neither the keyboard from the window the player plays in nor a
    // second box for a second problem of its kind.
    void aNoticeNeverTakesTheKeysAndJoinsTheOneOpen()
    {
        QMainWindow main;
        main.resize(600, 60);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // A second notice with the same key joins this one instead of opening another box.
        QMessageBox *first = Notice::show(&main, QStringLiteral("一つめ"), QStringLiteral("TestNotice"));
        // The notice shows without activating and refuses focus, so keys stay with the main
        // window.
        QVERIFY(first->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(first->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QCOMPARE(first->windowModality(), Qt::NonModal);
        QMessageBox *second = Notice::show(&main, QStringLiteral("二つめ"), QStringLiteral("TestNotice"));
        QCOMPARE(second, first);
        // The joined texts are separated by a line break.
        QCOMPARE(first->text(), QStringLiteral("一つめ\n二つめ"));
        first->close();
    }

private:
    // The current test's folder; see init().
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class lives in
// this .cpp file.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
