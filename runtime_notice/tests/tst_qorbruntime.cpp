// The Qt build of QORB Runtime: language choice, texts, the window's command, accelerators and
// the wrapping of the message.
#include "notice_resources.h"
#include "noticestrings.h"
#include "noticewindow.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace qorb;

Q_DECLARE_METATYPE(qorb::Language)

namespace {

// runNotice creates its window internally, so the test reaches it by searching the visible
// top-level widgets.
NoticeWindow *shownNoticeWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<NoticeWindow *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Columns of the view's image that hold anything but the background colour.
QPair<int, int> inkColumns(const QImage &image, QRgb background)
{
    // These starting values mean an image with no ink returns right < left, which the caller
    // checks.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    return {left, right};
}

}  // namespace

class TestQorbRuntime : public QObject {
    Q_OBJECT

private slots:
    void languageFollowsInterface_data();
    void languageFollowsInterface();
    void texts_data();
    void texts();
    void windowInEachLanguage_data();
    void windowInEachLanguage();
    void closeCommandEndsTheRunWithZero_data();
    void closeCommandEndsTheRunWithZero();
    void acceleratorsDoNothing_data();
    void acceleratorsDoNothing();
    void linesStayInsideAndCentred_data();
    void linesStayInsideAndCentred();
    void resizeRewraps();
    void noWindowStillExitsZero_data();
    void noWindowStillExitsZero();
};

void TestQorbRuntime::languageFollowsInterface_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<Language>("expected");
    QTest::newRow("ja-JP") << QStringList{"ja-JP"} << Language::Japanese;
    QTest::newRow("ja") << QStringList{"ja"} << Language::Japanese;
    QTest::newRow("en-US") << QStringList{"en-US"} << Language::English;
    // "C" names no language with texts, so the English fallback applies.
    QTest::newRow("C locale") << QStringList{"C"} << Language::English;
    QTest::newRow("none") << QStringList{} << Language::English;
    QTest::newRow("no texts for it") << QStringList{"de-DE"} << Language::English;
    QTest::newRow("Japanese after one without texts") << QStringList{"fr-FR", "ja-JP"} << Language::Japanese;
    // The first language with texts wins even when Japanese appears later in the list.
    QTest::newRow("English before Japanese") << QStringList{"en-GB", "ja-JP"} << Language::English;
}

void TestQorbRuntime::languageFollowsInterface()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(Language, expected);
    QCOMPARE(languageFor(uiLanguages), expected);
}

void TestQorbRuntime::texts_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<Language>("language");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");

    for (Language language : {Language::Japanese, Language::English}) {
        const char *tag = language == Language::Japanese ? "ja" : "en";
        // The title and class texts are the same in both languages; 12 is the length of "QORB
        // Runtime".
        QTest::addRow("title %s", tag) << 103 << language << 12 << "QORB Runtime" << "QORB Runtime";
        QTest::addRow("class %s", tag) << 109 << language << 11 << "QORBRUNTIME" << "QORBRUNTIME";
        // 105 is a menu command number, not a string resource, so the result is empty.
        QTest::addRow("no string 105 %s", tag) << 105 << language << 0 << "" << "";
    }
    QTest::newRow("message ja") << 104 << Language::Japanese << 144
                                << "\nランタイムのインストールが完了しました。\n\nQORB Runtimeは"
                                << "残しておいても大丈夫です。\n\n";
    QTest::newRow("message en") << 104 << Language::English << 130
                                << "\nRuntime install completed.\n\nIt's okay"
                                << "\n\nRuntime file will never be deleted at this app uninstall time.";
}

void TestQorbRuntime::texts()
{
    QFETCH(int, id);
    QFETCH(Language, language);
    QFETCH(int, length);
    QFETCH(QString, head);
    QFETCH(QString, tail);
    const QString text = loadString(id, language);
    // The length pins the whole text, while the head and tail pin its two ends.
    QCOMPARE(text.size(), length);
    QCOMPARE(text.left(head.size()), head);
    QCOMPARE(text.right(tail.size()), tail);
    // The Win32 build loads them into buffers of 255 characters.
    QVERIFY(text.size() < 255);
}

void TestQorbRuntime::windowInEachLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("command");
    QTest::newRow("ja") << Language::Japanese << "閉じる(&X)";
    QTest::newRow("en") << Language::English << "Close(&X)";
}

void TestQorbRuntime::windowInEachLanguage()
{
    QFETCH(Language, language);
    QFETCH(QString, command);
    // Not shown: the checked size is the one the constructor sets.
    NoticeWindow window(language);
    QCOMPARE(window.windowTitle(), QString("QORB Runtime"));
    QCOMPARE(window.size(), QSize(600, 300));
    QCOMPARE(window.messageView()->text(), loadString(IDS_QORB_MESSAGE, language));
    const QList<QAction *> bar = window.menuBar()->actions();
    // Exactly one entry in the menu bar.
    QCOMPARE(bar.size(), 1);
    QCOMPARE(bar.first()->text(), command);
    QVERIFY2(!bar.first()->menu(), "the command sits in the menu bar, not in a drop-down");
}

void TestQorbRuntime::closeCommandEndsTheRunWithZero_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click on the menu bar item") << false;
    QTest::newRow("Alt+X") << true;
}

void TestQorbRuntime::closeCommandEndsTheRunWithZero()
{
    QFETCH(bool, byKey);
    QList<int> commands;
    // A zero-time shot runs only once runNotice has entered its event loop, which is when the
    // window exists and is visible.
    QTimer::singleShot(0, this, [&] {
        NoticeWindow *window = shownNoticeWindow();
        // If no window is found, the guard below ends the run with 99.
        if (!window)
            return;
        connect(window, &NoticeWindow::commandReceived, this, [&](int c) { commands << c; });
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return;
        if (byKey) {
            // Alt+X reaches the command through the &X mnemonic in its text.
            QTest::keyClick(window, Qt::Key_X, Qt::AltModifier);
        } else {
            QMenuBar *bar = window->menuBar();
            // A click at the centre of the command's own area in the menu bar.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window->closeAction()).center());
        }
    });
    // Ends a run the command failed to end, so the failure shows as a wrong exit code.
    QTimer guard;
    guard.setSingleShot(true);
    // exit(99) makes runNotice return 99, so the comparison below fails.
    connect(&guard, &QTimer::timeout, qApp, [] { QApplication::exit(99); });
    guard.start(10000);

    // Blocks until the window closes or the guard fires.
    const int exitCode = runNotice();
    // Stopped so it cannot end a later test's event loop.
    guard.stop();
    QCOMPARE(exitCode, 0);
    // Exactly one command was seen, and it was the close command.
    QCOMPARE(commands, QList<int>{IDM_QORB_CLOSE});
}

void TestQorbRuntime::acceleratorsDoNothing_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Alt+/") << Qt::Key_Slash << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Alt+?") << Qt::Key_Question << Qt::KeyboardModifiers(Qt::AltModifier);
}

void TestQorbRuntime::acceleratorsDoNothing()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    NoticeWindow window(Language::Japanese);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy commands(&window, &NoticeWindow::commandReceived);

    // Each shortcut sends IDM_QORB_IDLE, which onCommand only reports and does not act on.
    QTest::keyClick(&window, key, modifiers);

    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().first().toInt(), IDM_QORB_IDLE);
    // The window stays open after the accelerator.
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QString("QORB Runtime"));
}

void TestQorbRuntime::linesStayInsideAndCentred_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<int>("width");
    // At the narrow widths words no longer fit, which exercises breaking inside a word.
    for (int width : {600, 240, 90, 40}) {
        QTest::addRow("ja %d", width) << Language::Japanese << width;
        QTest::addRow("en %d", width) << Language::English << width;
    }
}

void TestQorbRuntime::linesStayInsideAndCentred()
{
    QFETCH(Language, language);
    QFETCH(int, width);
    MessageView view(loadString(IDS_QORB_MESSAGE, language));
    // Resized without being shown, because lineRects lays the text out at the current width.
    view.resize(width, 400);

    const QList<QRectF> lines = view.lineRects();
    QVERIFY(!lines.isEmpty());
    // The message opens with a line break: an empty first line at the very top.
    QCOMPARE(lines.first().top(), 0.0);
    // Empty lines have zero width and no ink, so the loop below skips them.
    QCOMPARE(lines.first().width(), 0.0);
    for (const QRectF &line : lines) {
        if (line.width() == 0)
            continue;
        // Half a pixel of tolerance for fractional line positions.
        QVERIFY2(line.left() >= -0.5 && line.right() <= width + 0.5,
                 qPrintable(QString("line %1..%2 in a view %3 wide").arg(line.left()).arg(line.right()).arg(width)));
        // The left margin must equal the right margin within a pixel; for example, a line from 20
        // to 220 in a view 240 wide has margins of 20 and 20.
        QVERIFY2(qAbs(line.left() - (width - line.right())) <= 1.0, "each line is centred");
    }

    // What is painted is what was laid out: the ink is centred and inside the view as well.
    const QImage image = view.grab().toImage();
    // The Base colour, the role the view fills its background with.
    const QRgb background = view.palette().color(QPalette::Base).rgb();
    const auto [left, right] = inkColumns(image, background);
    QVERIFY2(right > left, "the message is painted");
    // The right margin in whole columns is image.width() - 1 - right, and two columns of tolerance
    // allow for rounding of glyph edges.
    QVERIFY2(qAbs(left - (image.width() - 1 - right)) <= 2,
             qPrintable(QString("ink from %1 to %2 of %3").arg(left).arg(right).arg(image.width())));
}

void TestQorbRuntime::resizeRewraps()
{
    NoticeWindow window(Language::English);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageView *view = window.messageView();
    // The line count at the window's initial width.
    const qsizetype wideLines = view->lineRects().size();

    window.resize(160, 300);
    // QTRY_COMPARE keeps retrying because the view's new width may arrive only after events are
    // processed.
    QTRY_COMPARE(view->width(), 160);
    const QList<QRectF> narrow = view->lineRects();
    QVERIFY2(narrow.size() > wideLines, "a narrower window wraps into more lines");
    for (const QRectF &line : narrow)
        QVERIFY(line.right() <= view->width() + 0.5);

    window.resize(600, 300);
    QTRY_COMPARE(view->width(), 600);
    // Widening back restores the original count, so layout is redone at each paint and nothing
    // stale is kept.
    QCOMPARE(view->lineRects().size(), wideLines);
}

void TestQorbRuntime::noWindowStillExitsZero_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    // The xcb plugin pointed at a display nothing serves, so no window can be made.
    QTest::newRow("X server that is not there") << "xcb" << ":65001";
    // An unknown platform plugin, with DISPLAY removed as well.
    QTest::newRow("no such platform plugin") << "no-such-platform" << "";
}

void TestQorbRuntime::noWindowStillExitsZero()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    // Removes WAYLAND_DISPLAY so the child sees only the platform and display this row chooses.
    env.remove("WAYLAND_DISPLAY");
    if (display.isEmpty())
        env.remove("DISPLAY");
    else
        env.insert("DISPLAY", display);
    QProcess program;
    program.setProcessEnvironment(env);
    // Starts the built notice program at the path given by QORB_RUNTIME_PATH.
    program.start(QStringLiteral(QORB_RUNTIME_PATH), {});
    QVERIFY(program.waitForFinished(30000));
    // A normal exit with code 0: the fatal message ends the process through the handler in main
    // rather than by a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(TestQorbRuntime)
#include "tst_qorbruntime.moc"
