/*
 * Exercises the program shell from end to end: the artwork images, the splash window's
 * tick-by-tick animation and hand-over, and start-up. It also covers the training menu items, the
 * end of a practice game, the history-failure box, and each way the program is ended. Most cases
 * build a Program in a fresh folder and reach a running question through startAQuestion. They then
 * drive it with menu actions and digit presses and read state back from the game, board, training
 * parts and QSettings. Dialogs are answered by an application-wide event filter or by MessageBox's
 * responder, so no case waits on a person. Endings that leave the event loop run in a separate
 * probe program, and its printed report is compared.
 */
#include "startaquestion.h"
#include "testsupport.h"
#include "platform/fonts.h"
#include "shell/artwork.h"
#include "shell/mainwindow.h"
#include "shell/splashwindow.h"
#include "shell/startup.h"
#include "shell/termination.h"
#include "platform/messagebox.h"
#include "play/boardwindow.h"
#include "play/verticaltext.h"
#include "records/registrationdialog.h"
#include "training/history/historystore.h"
#include "training/practice/lengthpickdialog.h"
#include "training/practice/practicesummarydialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {

void pickTheRightCard(Program &program)
{
    // answerCard counts from 0 and digit keys from 1, so an answer card of 3 is picked with key 4.
    program.game().digitPressed(program.game().answerCard() + 1);
}

// Returns the first shown top-level widget with this object name, or null if there is none.
QWidget *findVisible(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// What the signal `number` does now: its handler, or SIG_DFL or SIG_IGN.
void *actionOf(int number)
{
    struct sigaction action{};
    // Passing a null new action only reads the current one.
    sigaction(number, nullptr, &action);
    return reinterpret_cast<void *>(action.sa_handler);
}

// Counts the pixels that differ from the splash grey, which the sparkle test uses as the size of
// what a frame draws.
int nonGreyPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != Artwork::SplashGrey.rgb();
    return count;
}

// The boxes a finished game opens, as the program really opens them: 練習の結果 is read and
// answered with the given button, and a registration dialog, the offer of a result to the
// high-score table, is counted and taken under a name, so that a practice game offered to
// the table is seen twice over: in the count, and in its entry written to VELKI3.DAT.
class EndOfGameBoxes : public QObject
{
public:
    explicit EndOfGameBoxes(PracticeSummaryDialog::Choice answer)
        : m_answer(answer)
    {
        // Filtering the whole application catches these dialogs wherever they are created, for as
        // long as this object lives.
        qApp->installEventFilter(this);
    }
    ~EndOfGameBoxes() override { qApp->removeEventFilter(this); }

    // Count how often each kind of dialog was shown.
    int summaries = 0;
    int registrations = 0;
    QString summaryTitle;
    QString summarySet;
    QList<int> summaryPoems; // the poem of each row, as the table shows it

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the moment a dialog is shown matters, and every event is passed on unchanged.
        if (event->type() != QEvent::Show)
            return false;
        if (auto *summary = qobject_cast<PracticeSummaryDialog *>(watched)) {
            ++summaries;
            summaryTitle = summary->windowTitle();
            summarySet = summary->findChild<QLabel *>(QStringLiteral("setLabel"))->text();
            summaryPoems.clear();
            for (int row = 0; row < summary->table()->rowCount(); ++row) {
                // The poem column, index 2, holds a number followed by one character. Dropping
                // that character and subtracting one gives the 0-based poem, so 12 becomes 11.
                QString poem = summary->table()->item(row, 2)->text();
                poem.chop(1); // "12番"
                summaryPoems << poem.toInt() - 1;
            }
            QPushButton *button = m_answer == PracticeSummaryDialog::Choice::Again  ? summary->againButton()
                                : m_answer == PracticeSummaryDialog::Choice::WeakOnly ? summary->weakOnlyButton()
                                                                                      : summary->closeButton();
            // The click is queued instead of made now, so it reaches the dialog from the event
            // loop after its showing is complete.
            QTimer::singleShot(0, button, &QPushButton::click);
        } else if (auto *registration = qobject_cast<RegistrationDialog *>(watched)) {
            ++registrations;
            // The name box is filled before the register button is clicked.
            registration->nameBox()->setText(QStringLiteral("練習"));
            QTimer::singleShot(0, registration->registerButton(), &QPushButton::click);
        }
        return false;
    }

private:
    PracticeSummaryDialog::Choice m_answer;
};

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The history every settled question goes to stays in the test's own folders.
        QStandardPaths::setTestModeEnabled(true);
        // Font substitutions are installed once, before any window is built.
        installFontSubstitutions();
    }

    void init()
    {
        m_dir = enterFreshFolder();
        // Every test starts from the plain game, whatever an earlier one chose or left.
        QSettings().remove(QStringLiteral("Training"));
    }

    void cleanup() { QSettings().remove(QStringLiteral("Training")); }

    void sparkleGrowsToItsLargestThenShrinksAndVanishes()
    {
        const QVector<QImage> frames = Artwork::sparkleFrames();
        // There are thirteen frames of 17 by 17 pixels, each with at most 16 colours.
        QCOMPARE(frames.size(), 13);
        for (const QImage &frame : frames) {
            QCOMPARE(frame.size(), QSize(17, 17));
            QVERIFY(frame.colorCount() <= 16);
        }
        // Frames 1 to 6 each draw more than the one before, frames 7 to 11 each draw less, and
        // frame 12 draws nothing. A failing index is printed.
        for (int i = 1; i < 7; ++i)
            QVERIFY2(nonGreyPixels(frames[i]) > nonGreyPixels(frames[i - 1]), qPrintable(QString::number(i)));
        for (int i = 7; i < 12; ++i)
            QVERIFY2(nonGreyPixels(frames[i]) < nonGreyPixels(frames[i - 1]), qPrintable(QString::number(i)));
        QCOMPARE(nonGreyPixels(frames[12]), 0);
        // The centre is cyan in the first frame and yellow in the largest, whose reach at row 1 is
        // white.
        QCOMPARE(frames[0].pixel(8, 8), qRgb(0, 255, 255));
        QCOMPARE(frames[6].pixel(8, 8), qRgb(255, 255, 0));
        QCOMPARE(frames[6].pixel(8, 1), qRgb(255, 255, 255));
    }

    void leafIsGreenOnATransparentGround()
    {
        const QImage leaf = Artwork::mapleLeaf(32, Artwork::LeafGreen);
        QCOMPARE(leaf.size(), QSize(32, 32));
        // The corners are transparent, and a point near the centre is opaque and mostly green.
        QCOMPARE(qAlpha(leaf.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(leaf.pixel(31, 31)), 0);
        const QColor centre = leaf.pixelColor(12, 16);
        QVERIFY(centre.alpha() == 255 && centre.green() > centre.red() && centre.green() > centre.blue());
    }

    void splashTicks_data()
    {
        QTest::addColumn<int>("tick");
        QTest::addColumn<int>("frame"); // index into the frames, -1 for no picture yet

        // Ticks 1 and 2 show nothing and ticks 3 to 14 show frames 0 to 11, so tick 7 shows frame
        // 4. Tick 15 repeats frame 0, and from tick 16 the blank frame 12 stays.
        QTest::newRow("1: nothing yet") << 1 << -1;
        QTest::newRow("2: nothing yet") << 2 << -1;
        for (int tick = 3; tick <= 14; ++tick)
            QTest::addRow("%d: its own frame", tick) << tick << tick - 3;
        QTest::newRow("15: the first frame again") << 15 << 0;
        QTest::newRow("16: blank") << 16 << 12;
        QTest::newRow("24: still blank") << 24 << 12;
    }

    void splashTicks()
    {
        QFETCH(int, tick);
        QFETCH(int, frame);
        SplashWindow splash;
        for (int i = 0; i < tick; ++i)
            splash.tick();
        QCOMPARE(splash.splashTick(), tick);
        if (frame < 0)
            QVERIFY(splash.animationImage().isNull());
        else
            QCOMPARE(splash.animationImage(), Artwork::sparkleFrames().at(frame).convertToFormat(
                                                  splash.animationImage().format()));
    }

    void splashHandsOverExactlyOnceOnTick25()
    {
        // QPointer notices when the splash deletes itself after closing.
        QPointer<SplashWindow> splash = new SplashWindow;
        splash->show();
        QSignalSpy finished(splash.data(), &SplashWindow::finished);
        // Twenty-four ticks give no hand-over. The twenty-fifth emits finished once and hides the
        // window, and a further tick emits nothing more.
        for (int i = 0; i < 24; ++i)
            splash->tick();
        QCOMPARE(finished.count(), 0);
        QVERIFY(splash->isVisible());
        splash->tick();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!splash->isVisible());
        splash->tick();
        QCOMPARE(finished.count(), 1);
        // QTRY lets the event loop run so the deferred deletion can happen.
        QTRY_VERIFY(splash.isNull()); // closed and destroyed
    }

    void splashTextFitsItsLabelsInTheRealFonts()
    {
        SplashWindow splash;
        // The six text labels are the children whose object names start with Label.
        const QList<QLabel *> labels = splash.findChildren<QLabel *>(QRegularExpression(QStringLiteral("^Label")));
        QCOMPARE(labels.size(), 6);
        for (const QLabel *label : labels) {
            const QFontMetrics metrics(label->font());
            // Each label must use the substituted font family rather than a fallback, and its text
            // must fit the label's width.
            QVERIFY2(QFontInfo(label->font()).family().startsWith(QLatin1String("IPA")),
                     qPrintable(QFontInfo(label->font()).family()));
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->objectName()));
            // Top-aligned text stands on a baseline one ascent down; its ink must end inside.
            const QRect ink = metrics.tightBoundingRect(label->text());
            QVERIFY2(metrics.ascent() + ink.bottom() < label->height(), qPrintable(label->objectName()));
        }
        // The window keeps its fixed size of 422 by 191.
        QCOMPARE(splash.size(), QSize(422, 191));
    }

    void startUpLoadsSettingsThenTheSplashHandsOverToTheMainWindow()
    {
        // Only the game file exists beforehand, so start-up has to create the display file.
        QFile game(QStringLiteral("VELKI1.DAT"));
        QVERIFY(game.open(QIODevice::WriteOnly));
        game.write("10,8,5,2\r\n");
        game.close();

        Program program;
        // Main loads the settings, fills the verse table and shows the splash, and no main window
        // exists yet.
        program.Main();
        QCOMPARE(program.settings().questionCount, qint16(10));
        QCOMPARE(program.settings().revealSpeed, qint16(2));
        // kamiMode is not in the game file and keeps its default of 0.
        QCOMPARE(program.settings().kamiMode, qint16(0));
        QVERIFY(QFile::exists(QStringLiteral("VELKI2.DAT")));
        QVERIFY(program.verseTable().isFilled());
        QVERIFY(program.splashWindow() && program.splashWindow()->isVisible());
        QVERIFY(!program.mainWindow());

        QSignalSpy shown(&program, &Program::mainWindowShown);
        // Ticking up to HandOverTick fires mainWindowShown once and later removes the splash. The
        // main window is then shown at the top-left corner.
        for (int tick = 1; tick <= SplashWindow::HandOverTick; ++tick)
            program.splashWindow()->tick();
        QCOMPARE(shown.count(), 1);
        QTRY_VERIFY(!program.splashWindow());
        MainWindow *main = program.mainWindow();
        QVERIFY(main && main->isVisible());
        QCOMPARE(main->windowTitle(), QStringLiteral("百人一首"));
        QCOMPARE(main->objectName(), QStringLiteral("MDIForm1"));
        QCOMPARE(main->pos(), QPoint(0, 0));
    }

    void kimarijiFeedbackFollowsItsMenuItem()
    {
        writeFile(QStringLiteral("VELKI1.DAT"), "5,8,8,0\r\n"); // the whole verse at Start
        Program program;
        MainWindow *main = startAQuestion(program);
        QAction *item = main->action(QStringLiteral("showKimariji"));
        // The feedback item starts off, so a correct pick shows no label and marks no characters.
        QVERIFY(!item->isChecked());
        BoardWindow *board = program.board().window();
        pickTheRightCard(program);
        QVERIFY(!board->pickFeedbackLabel()->isVisible());
        QCOMPARE(board->upperVerseLabel()->markedCount(), 0);

        // Turning the item on takes effect from the next question started.
        item->trigger();
        program.game().Start();
        pickTheRightCard(program);
        QVERIFY(board->pickFeedbackLabel()->isVisible());
        const int poem = program.game().currentPoem() - 1;
        // The label text begins with the poem's kimariji, and the upper verse has as many
        // characters marked as stripLength gives for the current kamiMode.
        QVERIFY2(board->pickFeedbackLabel()->text().startsWith(
                     QStringLiteral("決まり字「%1」").arg(program.training()->kimariji().kimariji(poem))),
                 qPrintable(board->pickFeedbackLabel()->text()));
        QCOMPARE(board->upperVerseLabel()->markedCount(),
                 program.training()->kimariji().stripLength(program.settings().kamiMode, poem));
        // The next question takes both away with the old verse.
        program.game().Start();
        QVERIFY(!board->pickFeedbackLabel()->isVisible());
        QCOMPARE(board->upperVerseLabel()->markedCount(), 0);
        // The choice is stored under Training/ShowKimariji, which init and cleanup wipe between
        // tests.
        QVERIFY(QSettings().value(QStringLiteral("Training/ShowKimariji")).toBool());
    }

    void practiceChoiceIsRememberedAndClosesTheBoard()
    {
        writeFile(QStringLiteral("VELKI1.DAT"), "5,8,8,0\r\n");
        {
            Program program;
            MainWindow *main = startAQuestion(program);
            // A new start plays the whole set, with no deal policy.
            QVERIFY(main->action(QStringLiteral("setAll"))->isChecked());
            QVERIFY(!program.game().dealPolicy());

            // A dialog cancelled leaves the choice, and the menu shows it again.
            whenModalOpens<LengthPickDialog>([](LengthPickDialog *dialog) { dialog->reject(); });
            main->action(QStringLiteral("setLengths"))->trigger();
            QVERIFY(main->action(QStringLiteral("setAll"))->isChecked());
            QVERIFY(program.board().window());

            // Choosing single-character kimariji closes the board and installs a deal policy.
            main->action(QStringLiteral("setLength1"))->trigger();
            // The question on the board belonged to the old set.
            QTRY_VERIFY(!program.board().window());
            QVERIFY(program.game().dealPolicy());
            // After tomofuda and a new game, the dealt poem has a kimariji of length 1.
            main->action(QStringLiteral("tomofuda"))->trigger();
            main->action(QStringLiteral("gameOpen"))->trigger();
            QCOMPARE(program.training()->kimariji().length(program.game().currentPoem() - 1), 1);
        }
        // A second Program in the same test reads the stored choices back, since Training is only
        // wiped between tests.
        Program again;
        MainWindow *main = startAQuestion(again);
        QVERIFY(main->action(QStringLiteral("setLength1"))->isChecked());
        QVERIFY(main->action(QStringLiteral("tomofuda"))->isChecked());
        QCOMPARE(again.training()->kimariji().length(again.game().currentPoem() - 1), 1);
    }

    void practiceGameEndsInItsSummaryAndNeverInTheTable_data()
    {
        QTest::addColumn<int>("answer"); // PracticeSummaryDialog::Choice
        QTest::newRow("もう一度") << int(PracticeSummaryDialog::Choice::Again);
        QTest::newRow("苦手な札だけ") << int(PracticeSummaryDialog::Choice::WeakOnly);
        QTest::newRow("閉じる") << int(PracticeSummaryDialog::Choice::Close);
    }

    void practiceGameEndsInItsSummaryAndNeverInTheTable()
    {
        QFETCH(int, answer);
        writeFile(QStringLiteral("VELKI1.DAT"), "10,8,8,0\r\n"); // ten asked of a set of seven
        Program program;
        MainWindow *main = startAQuestion(program);
        main->action(QStringLiteral("setLength1"))->trigger();
        // The filter is installed before the game opens so that the end-of-game dialogs are caught
        // and answered.
        EndOfGameBoxes boxes{PracticeSummaryDialog::Choice(answer)};
        main->action(QStringLiteral("gameOpen"))->trigger();
        QSet<int> asked;
        // Seven questions use up the set, and question 3 gets a wrong key first.
        for (int question = 1; question <= 7; ++question) {
            program.game().Start();
            asked.insert(program.game().currentPoem() - 1);
            if (question == 3)
                program.game().digitPressed((program.game().answerCard() + 1) % 8 + 1); // a false touch
            pickTheRightCard(program);
        }
        // There is one summary, no registration offer and no VELKI3.DAT. The summary lists exactly
        // the seven poems asked, each with kimariji length 1, and no dialog is left modal.
        QCOMPARE(boxes.summaries, 1);
        QCOMPARE(boxes.registrations, 0);
        QCOMPARE(boxes.summaryTitle, QStringLiteral("練習の結果"));
        QCOMPARE(boxes.summarySet, QStringLiteral("出題範囲：一字決まり"));
        QCOMPARE(boxes.summaryPoems.size(), 7);
        QCOMPARE(QSet<int>(boxes.summaryPoems.begin(), boxes.summaryPoems.end()), asked);
        QCOMPARE(asked.size(), 7);
        for (int poem : asked)
            QCOMPARE(program.training()->kimariji().length(poem), 1);
        QVERIFY(!QFile::exists(QStringLiteral("VELKI3.DAT")));
        QVERIFY(!QApplication::activeModalWidget());

        const PracticeChoice &choice = program.training()->practice().choice();
        switch (PracticeSummaryDialog::Choice(answer)) {
        case PracticeSummaryDialog::Choice::Again:
            // The same set again, on the board, waiting for Start.
            QCOMPARE(choice.kind, PracticeChoice::Kind::Lengths);
            QVERIFY(program.board().window() && program.board().window()->isVisible());
            QCOMPARE(program.game().questionNo(), 1);
            QVERIFY(!program.game().questionStarted());
            QCOMPARE(program.training()->kimariji().length(program.game().currentPoem() - 1), 1);
            break;
        case PracticeSummaryDialog::Choice::WeakOnly:
            // The next game asks this game's weak poems, the false touch among them.
            QCOMPARE(choice.kind, PracticeChoice::Kind::Numbers);
            QVERIFY(choice.poems.contains(boxes.summaryPoems[2]));
            QVERIFY(main->action(QStringLiteral("setNumbers"))->isChecked());
            QCOMPARE(program.game().questionNo(), 1);
            QVERIFY(choice.poems.contains(program.game().currentPoem() - 1));
            break;
        case PracticeSummaryDialog::Choice::Close:
            // Closing the summary takes the board away but keeps the length choice.
            QTRY_VERIFY(!program.board().window());
            QCOMPARE(choice.kind, PracticeChoice::Kind::Lengths);
            break;
        }
    }

    void historyProblemIsToldOnceAndNeverTakesTheBoard()
    {
        writeFile(QStringLiteral("VELKI1.DAT"), "5,8,8,0\r\n");
        const QString history = HistoryStore::defaultPath();
        // The history path is cleared and replaced with a directory, so every write to it fails.
        QDir(history).removeRecursively();
        QFile::remove(history);
        QVERIFY(QDir().mkpath(history)); // a folder where the file should be
        Program program;
        startAQuestion(program);
        pickTheRightCard(program);
        QWidget *box = nullptr;
        // QTRY waits for the non-modal problem box, which must name the failing path.
        QTRY_VERIFY((box = findVisible(QStringLiteral("HistoryProblem"))));
        QVERIFY(qobject_cast<QMessageBox *>(box)->text().contains(history));
        QVERIFY(!QApplication::activeModalWidget());

        // Play goes on, and the box is not shown a second time.
        program.game().Start();
        pickTheRightCard(program);
        // Two picks and a Start leave question 3, so play went on past the failure.
        QCOMPARE(program.game().questionNo(), 3);
        // The second failure comes from the writing thread: let it fail, then let its word in.
        program.training()->recorder().waitUntilWritten();
        QApplication::processEvents();
        // Every top-level widget with that name is counted, shown or not, so a second box would
        // not be missed.
        int boxes = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            boxes += widget->objectName() == QLatin1String("HistoryProblem") ? 1 : 0;
        QCOMPARE(boxes, 1);
        // The blocking folder is removed so it does not outlive the test.
        QVERIFY(QDir(history).removeRecursively());
    }

    void exitsEndTheProgramOnlyWhenTheyShould_data()
    {
        // byMenu chooses between the close item and closing the window, and answer is what the box
        // returns. questions is how many boxes should be asked, and ends says whether
        // programEnding fires.
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("ends");
        QTest::newRow("終了 answered No") << true << int(QMessageBox::No) << 1 << false;
        QTest::newRow("終了 answered Yes") << true << int(QMessageBox::Yes) << 1 << true;
        QTest::newRow("closing the main window asks nothing") << false << int(QMessageBox::No) << 0 << true;
    }

    void exitsEndTheProgramOnlyWhenTheyShould()
    {
        QFETCH(bool, byMenu);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(bool, ends);
        Program program;
        MainWindow *main = startAQuestion(program);
        QVERIFY(program.game().questionStarted());

        QStringList asked;
        // The responder answers every box without showing it and records its text. It is cleared
        // right after the exit attempt.
        MessageBox::setResponder([&](const MessageBox::Request &request) {
            asked << request.text;
            return QMessageBox::StandardButton(answer);
        });
        QSignalSpy ending(&program, &Program::programEnding);
        if (byMenu)
            main->action(QStringLiteral("close"))->trigger();
        else
            main->close();
        MessageBox::setResponder({});

        QCOMPARE(asked.size(), questions);
        if (questions)
            QCOMPARE(asked.first(), QStringLiteral("「Velmo」を終了します"));
        QCOMPARE(ending.count(), ends ? 1 : 0);
        // Ending skips the board's close handling: the question is left as it was.
        QVERIFY(program.game().questionStarted());
        QVERIFY(program.board().window() && program.board().window()->isVisible());
    }

    void endingInTheRunningProgramClosesNoWindowFirst_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("closed"); // the windows asked to close on the way out

        QTest::newRow("終了 answered Yes") << QStringList{"menu"} << QString();
        QTest::newRow("main window closed") << QStringList{"window"} << QStringLiteral("MDIForm1");
        // A window that refuses to close must not keep the program alive without its main window.
        QTest::newRow("終了 beside a window that refuses to close")
            << QStringList{"menu", "--stubborn-window"} << QString();
        QTest::newRow("main window closed beside a window that refuses to close")
            << QStringList{"window", "--stubborn-window"} << QStringLiteral("MDIForm1");
        // A logout's SIGTERM ends it as 終了 does, even while a box waits in a loop of its own.
        QTest::newRow("SIGTERM") << QStringList{"signal"} << QString();
        QTest::newRow("SIGTERM while 終了's question is open") << QStringList{"signal", "--in-box"} << QString();
        QTest::newRow("SIGTERM before the event loop runs") << QStringList{"early-signal"} << QString();
    }

    void endingInTheRunningProgramClosesNoWindowFirst()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, closed);
        // These exits leave the event loop, so they run in a separate probe program on the same
        // platform plugin, with its stderr passed through.
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QGuiApplication::platformName());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(EXIT_PROBE_PATH), arguments);
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        // If it runs thirty seconds without ending, it is killed and the case fails.
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            QFAIL("the program did not end");
        }
        const QString report = QString::fromUtf8(program.readAllStandardOutput());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The board's own close handling, which would stop the question, never runs.
        QCOMPARE(report, QStringLiteral("exec returned 0\n"
                                        "programEnding emitted 1\n"
                                        "windows asked to close: %1\n"
                                        "question still started: yes\n"
                                        "board still shown: yes\n")
                             .arg(closed));
        QCOMPARE(program.exitCode(), 0);
    }

    void terminationSignalsAskTheEndOnceEachAndThenDoWhatTheyDid_data()
    {
        QTest::addColumn<QList<int>>("sent"); // one after the other
        QTest::newRow("SIGTERM, a logout") << QList<int>{SIGTERM};
        QTest::newRow("SIGINT, Ctrl+C") << QList<int>{SIGINT};
        QTest::newRow("SIGHUP, the terminal gone") << QList<int>{SIGHUP};
        // The SIGHUP a logout sends right after its SIGTERM must not cut the ending short.
        QTest::newRow("SIGTERM then SIGHUP, as a logout sends them") << QList<int>{SIGTERM, SIGHUP};
    }

    void terminationSignalsAskTheEndOnceEachAndThenDoWhatTheyDid()
    {
        QFETCH(QList<int>, sent);
        const QList<int> caught{SIGTERM, SIGINT, SIGHUP};
        QHash<int, void *> before; // Qt Test's own handlers, or the defaults
        for (int number : caught)
            before[number] = actionOf(number);
        {
            // While TerminationSignals lives, all three signals have new handlers.
            TerminationSignals termination;
            QVERIFY(termination.isActive());
            QSignalSpy asked(&termination, &TerminationSignals::endRequested);
            for (int number : caught)
                QVERIFY(actionOf(number) != before[number]);
            // Each sent signal has its earlier action put back after it arrives, and QTRY gives
            // that time to happen.
            for (int number : sent) {
                QCOMPARE(::kill(::getpid(), number), 0);
                // Taken once: a second one would end a program stuck on its way out.
                QTRY_COMPARE(actionOf(number), before[number]);
            }
            // Only one end request comes, and it carries the first signal's number. In the
            // SIGTERM-then-SIGHUP row, the SIGHUP is taken without a second request.
            QTRY_COMPARE(asked.count(), 1);
            QCOMPARE(asked.first().first().toInt(), sent.first());
            // Signals that were not sent keep the new handlers until destruction, which puts all
            // three back.
            for (int number : caught) {
                if (!sent.contains(number))
                    QVERIFY(actionOf(number) != before[number]);
            }
        }
        for (int number : caught)
            QCOMPARE(actionOf(number), before[number]);
    }

    void terminationSignalIgnoredByWhoeverStartedUsStaysIgnored()
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before{};
        QCOMPARE(sigaction(SIGHUP, &ignore, &before), 0); // as nohup starts a program
        void *const termBefore = actionOf(SIGTERM);
        {
            TerminationSignals termination;
            // A signal found ignored stays ignored while SIGTERM is still hooked. It remains
            // ignored after destruction, and the saved action is restored at the end.
            QCOMPARE(actionOf(SIGHUP), reinterpret_cast<void *>(SIG_IGN));
            QVERIFY(actionOf(SIGTERM) != termBefore);
        }
        QCOMPARE(actionOf(SIGHUP), reinterpret_cast<void *>(SIG_IGN));
        sigaction(SIGHUP, &before, nullptr);
    }

    void scriptItemsCloseTheBoardAndTakeEffectAtTheNextGame()
    {
        Program program;
        MainWindow *main = startAQuestion(program);
        // Choosing kamikana sets kamiMode 2 at once and ends the question by closing the board.
        main->action(QStringLiteral("kamikana"))->trigger();
        QCOMPARE(program.settings().kamiMode, qint16(2));
        QVERIFY(!program.game().questionStarted());
        QVERIFY(!program.board().window());

        // soku5 stores revealSpeed 8, and the next game shows the upper verse from the kana table
        // for the current poem.
        main->action(QStringLiteral("soku5"))->trigger();
        main->action(QStringLiteral("gameOpen"))->trigger();
        QCOMPARE(program.settings().revealSpeed, qint16(8));
        QCOMPARE(program.game().questionVerse(0),
                 program.verseTable().at(VerseTable::KamiKana, program.game().currentPoem() - 1));
    }

private:
    // Owns the current test's temporary folder, which each init replaces.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTEST_MAIN provides a full application, which the windows here need.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
