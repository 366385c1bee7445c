#include "testsupport.h"
#include "gamerig.h"
#include "otherprogram.h"
#include "fakes/fakereader.h"
#include "match/fieldtimemap.h"
#include "platform/messagebox.h"
#include "poems/openings.h"
#include "poems/kimariji.h"
#include "training/progress/progresswindow.h"
#include "play/dealpolicy.h"
#include "training/training.h"

#include <QFileDialog>
#include <QLabel>
#include <QMap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

#include <condition_variable>
#include <mutex>

namespace {

using Rig = RigOn<FakeClock>;

// What a player sees of one question: the poem, the cards, the right card's place, and how
// many draws the deal took.
struct Dealt
{
    int poem = 0;
    std::array<QString, 8> faces;
    int answerCard = 0;
    int draws = 0;
    bool operator==(const Dealt &) const = default;
};

// A 100-question game with a false touch on every seventh question, played the same way on
// whatever rig it is given; the golden-ratio draws redraw poems already asked, and question
// 80 onward take the lowest free poem.
QList<Dealt> playHundred(Rig &rig)
{
    rig.settings.questionCount = 100;
    rig.settings.faultLimit = 999;
    rig.settings.revealSpeed = 2;
    QList<Dealt> dealt;
    rig.game.openNewGame();
    for (int question = 1; question <= 100; ++question) {
        rig.game.Start();
        dealt << Dealt{rig.game.currentPoem(), rig.board.faces, rig.game.answerCard(), rig.random.drawCount};
        rig.clock.advance(300 + 37 * (question % 9));
        if (question % 7 == 0)
            rig.game.digitPressed(rig.wrongCard(question % 6));
        rig.game.digitPressed(rig.rightCard());
    }
    return dealt;
}

// Holds the history's writing thread before each write until the test opens it.
class WriteGate
{
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// The longest the game's thread went without turning its event loop while `work` ran: a
// timer on that thread notes each turn.
qint64 longestStall(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    work();
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
}

ReadPoemReport takenReading(int order)
{
    ReadPoemReport report;
    report.order = order;
    report.poem = order;
    report.place = FieldPlace{FieldPlace::Side::Own, FieldPlace::Row::Lower, 3};
    report.taken = true;
    report.upperStartMs = 10000;
    report.decidingCharacter = 2;
    report.decidingShownMs = 11000;
    report.takenAtMs = 11500;
    return report;
}

} // namespace

class TestTraining : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup()
    {
        QSettings().remove(QStringLiteral("Training"));
        MessageBox::setResponder(nullptr);
    }

    // The default game as the program wires it, listener and policy, deals exactly as the
    // bare game: the same boards and draws, and the result offered to the top ten.
    void programWiringLeavesTheDefaultGameAsItIs()
    {
        QTemporaryDir dir;
        Rig bare;
        const QList<Dealt> expected = playHundred(bare);
        QCOMPARE(bare.dialogs.resultShown, 1);
        // Question 80 took the lowest poem not asked before it.
        std::array<bool, 100> askedBefore{};
        for (int q = 0; q < 79; ++q)
            askedBefore[expected.at(q).poem - 1] = true;
        const auto lowestFree = std::find(askedBefore.begin(), askedBefore.end(), false) - askedBefore.begin();
        QCOMPARE(expected.at(79).poem, int(lowestFree) + 1);

        Rig wired;
        Training training(filledVerses(), dir.filePath(QStringLiteral("history.db")));
        training.setShowsKimariji(true);
        training.attach(wired.game);
        QVERIFY(!wired.game.dealPolicy());
        QCOMPARE(playHundred(wired), expected);
        QCOMPARE(wired.dialogs.resultShown, 1);
        QCOMPARE(wired.dialogs.resultAverage, bare.dialogs.resultAverage);
        QCOMPARE(wired.dialogs.resultFaults, bare.dialogs.resultFaults);
        training.detach(wired.game);
    }

    // 友札 boards are harder: such a game is practice and never reaches the top ten.
    void tomofudaOnAllPoemsIsPractice()
    {
        QTemporaryDir dir;
        Rig rig;
        Training training(filledVerses(), dir.filePath(QStringLiteral("history.db")));
        PracticeChoice choice;
        choice.tomofuda = true;
        training.practice().setChoice(choice);
        training.practice().setSummaryShower(
            [](const QList<PracticeRow> &, const QString &, float, int) { return PracticeSummaryDialog::Choice::Close; });
        training.attach(rig.game);
        QVERIFY(rig.game.dealPolicy());
        rig.settings.questionCount = 5;
        rig.settings.revealSpeed = 0;
        rig.game.openNewGame();
        for (int question = 1; question <= 5; ++question) {
            rig.game.Start();
            rig.game.digitPressed(rig.rightCard());
        }
        QCOMPARE(rig.dialogs.resultShown, 0);
        training.detach(rig.game);
    }

    void rightPickTellsTheKimarijiTheDecidingCharacterAndBothTimes_data()
    {
        QTest::addColumn<int>("kamiMode");
        QTest::addColumn<int>("pickMs");
        QTest::addColumn<int>("kimarijiLength");
        QTest::addColumn<int>("decidingCharacter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("voice"); // 0 none, 1 with the sound's timing, 2 without it

        // 15 beside 50 at speed 4: the board decides at the seventh place of the strip (the
        // space between the phrases is the sixth, no character), at 2800 ms.
        QTest::newRow("kana, after the deciding character") << int(VerseTable::KamiKana) << 3000 << 7 << 7
            << QStringLiteral("決まり字「きみがためは」　取るまで 3.00秒（6文字目で決まってから 0.20秒）") << 0;
        // Read aloud a sound every 300 ms after the voice's lead: the seventh place sounds at 2050 ms.
        QTest::newRow("voice, from the deciding sound") << int(VerseTable::KamiKana) << 2500 << 7 << 7
            << QStringLiteral("決まり字「きみがためは」　取るまで 2.50秒（6文字目の音で決まってから 0.45秒）") << 1;
        QTest::newRow("voice without its timing") << int(VerseTable::KamiKana) << 3000 << 7 << 7
            << QStringLiteral("決まり字「きみがためは」　取るまで 3.00秒（6文字目の表示で決まってから 0.20秒）") << 2;
        QTest::newRow("kana, before it") << int(VerseTable::KamiKana) << 2500 << 7 << 7
            << QStringLiteral("決まり字「きみがためは」　取るまで 2.50秒（6文字目で決まる 0.30秒前）") << 0;
        // 君がため　春: the kanji verse decides at its sixth place, at 2400 ms.
        QTest::newRow("mixed script") << int(VerseTable::KamiKanji) << 2450 << 6 << 6
            << QStringLiteral("決まり字「きみがためは」　取るまで 2.45秒（5文字目で決まってから 0.05秒）") << 0;
    }

    void rightPickTellsTheKimarijiTheDecidingCharacterAndBothTimes()
    {
        QFETCH(int, kamiMode);
        QFETCH(int, pickMs);
        QFETCH(int, kimarijiLength);
        QFETCH(int, decidingCharacter);
        QFETCH(QString, text);
        QFETCH(int, voice);
        QTemporaryDir dir;
        Training training(filledVerses(), dir.filePath(QStringLiteral("history.db")));
        QSignalSpy picks(&training, &Training::rightPick);

        Rig rig;
        rig.settings.cardCount = 2;
        rig.settings.kamiMode = qint16(kamiMode);
        FakeReader reader;
        if (voice > 0) {
            reader.soundEvery(300, filledVerses().at(kamiMode, 14).size());
            reader.times.fromSound = voice == 1;
            rig.game.setReader(&reader);
        }
        training.attach(rig.game);
        rig.scriptBoard(14, {49});
        rig.game.openNewGame();
        rig.game.Start();
        rig.clock.advance(pickMs);
        rig.game.digitPressed(1);
        // Off, as it is until the player asks: nothing is told.
        QCOMPARE(picks.size(), 0);

        training.setShowsKimariji(true);
        rig.scriptBoard(14, {49});
        rig.game.openNewGame();
        rig.game.Start();
        rig.clock.advance(pickMs);
        rig.game.digitPressed(1);
        QCOMPARE(picks.size(), 1);
        QCOMPARE(picks.at(0).at(0).toInt(), kimarijiLength);
        QCOMPARE(picks.at(0).at(1).toInt(), decidingCharacter);
        QCOMPARE(picks.at(0).at(2).toString(), text);
        training.detach(rig.game);
    }

    // A history that cannot be read is said so, and never shown as an empty one.
    void unreadableHistoryIsNeverShownAsEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.db"));
        QVERIFY(QDir().mkdir(path)); // a folder where the file should be
        Training training(filledVerses(), path);
        QStringList told;
        MessageBox::setResponder([&](const MessageBox::Request &request) {
            told << request.text;
            return QMessageBox::Ok;
        });
        QVERIFY(!training.showProgress());
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.at(0).contains(QDir::toNativeSeparators(path)), qPrintable(told.at(0)));

        // Open on a history that could be read, then read again when it cannot.
        QVERIFY(QDir().rmdir(path));
        ProgressWindow *window = training.showProgress();
        QVERIFY(window);
        QVERIFY(QDir().mkdir(path));
        QCOMPARE(training.showProgress(), window);
        QCOMPARE(told.size(), 2);
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("answerCount"))->text(),
                 QStringLiteral("練習の記録を読み込めませんでした。表示は前に読んだときのものです。"));
        delete window;
    }

    // The answers export, as the menu runs it: on a thread of its own, then told.
    void answersExportIsWrittenAndTold()
    {
        QTemporaryDir dir;
        Training training(filledVerses(), dir.filePath(QStringLiteral("history.db")));
        Rig rig;
        rig.settings.revealSpeed = 0;
        training.attach(rig.game);
        rig.game.openNewGame();
        rig.game.Start();
        rig.game.digitPressed(rig.rightCard());
        training.detach(rig.game);

        QStringList told;
        MessageBox::setResponder([&](const MessageBox::Request &request) {
            told << request.text;
            return QMessageBox::Ok;
        });
        const QString target = dir.filePath(QStringLiteral("answers.csv"));
        training.exportAnswers(nullptr, [&](QWidget *, const QString &, const QString &suggested) {
            [&] { QVERIFY2(suggested.startsWith(QStringLiteral("練習の記録-全記録-")), qPrintable(suggested)); }();
            return target;
        });
        QCOMPARE(told, QStringList{QStringLiteral("練習の記録を書き出しました。\n\n") + QDir::toNativeSeparators(target)});
        QFile csv(target);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count('\n'), 2); // the header and the one answer

        // Cancelled at the dialog that names the file: nothing written, nothing told.
        told.clear();
        training.exportAnswers(nullptr, [](QWidget *, const QString &, const QString &) { return QString(); });
        QVERIFY(told.isEmpty());
    }

    // What was played a moment ago is in what the player is shown, however slow the history's
    // writing thread is to get it there.
    void historyReadsWaitForTheAnswersOnTheirWay_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("練習の記録") << QStringLiteral("progress");
        QTest::newRow("全記録の書き出し") << QStringLiteral("export");
    }

    void historyReadsWaitForTheAnswersOnTheirWay()
    {
        QFETCH(QString, command);
        QTemporaryDir dir;
        WriteGate gate;
        HistoryRecorder::Timing timing;
        timing.beforeWrite = [&gate] { gate.pass(); };
        Training training(filledVerses(), dir.filePath(QStringLiteral("history.db")), timing);
        auto opened = qScopeGuard([&] { gate.open(); });
        training.readPoemListener().poemRead(takenReading(1));
        training.readPoemListener().poemRead(takenReading(2));
        // The writer gets there only after the read has begun.
        QTimer::singleShot(150, &training, [&] { gate.open(); });
        MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::Ok; });

        if (command == QLatin1String("progress")) {
            ProgressWindow *window = training.showProgress();
            QVERIFY(window);
            window->findChild<QTabWidget *>(QStringLiteral("progressTabs"))->setCurrentIndex(2);
            const auto *map = window->findChild<FieldTimeMap *>();
            QCOMPARE(map->times().places[takenReading(1).place.index()].count, 2);
            delete window;
        } else {
            const QString target = dir.filePath(QStringLiteral("answers.csv"));
            training.exportAnswers(nullptr, [&](QWidget *, const QString &, const QString &) { return target; });
            QFile csv(target);
            QVERIFY(csv.open(QIODevice::ReadOnly));
            QCOMPARE(csv.readAll().count('\n'), 3); // the header and both readings
        }
    }

    // Another program holds the history's lock: whatever the player does with the history,
    // the board's reveal and the field's rhythm go on, as the game's thread keeps turning.
    // (Waiting on the lock there would stall it for seconds.)
    void gameThreadGoesOnWhileAnotherProgramHoldsTheHistory_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("練習の記録 after an answer") << QStringLiteral("progress");
        QTest::newRow("練習の記録を消去") << QStringLiteral("clear");
        QTest::newRow("苦手な札 deal") << QStringLiteral("deal");
        QTest::newRow("一人取り reading") << QStringLiteral("reading");
    }

    void gameThreadGoesOnWhileAnotherProgramHoldsTheHistory()
    {
        QFETCH(QString, command);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.db"));
        Training training(filledVerses(), path);
        training.readPoemListener().poemRead(takenReading(1));
        QVERIFY(training.recorder().waitUntilWritten(10000));
        OtherProgram other(path);
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QStringList told;
        MessageBox::setResponder([&](const MessageBox::Request &request) {
            told << request.text;
            return request.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });

        qint64 stall = 0;
        if (command == QLatin1String("progress")) {
            training.readPoemListener().poemRead(takenReading(2));
            ProgressWindow *window = nullptr;
            stall = longestStall([&] { window = training.showProgress(); });
            // The history reads as it stands, and the window says what is still to come.
            QVERIFY(window);
            const auto *waiting = window->findChild<QLabel *>(QStringLiteral("waitingAnswers"));
            QVERIFY(waiting->isVisibleTo(window));
            QVERIFY2(waiting->text().startsWith(QStringLiteral("1件の記録が書き込み待ちです")), qPrintable(waiting->text()));
            QVERIFY(told.isEmpty());
            // Once the other program lets go, the answer goes in and the open window shows it.
            QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
            QTRY_VERIFY_WITH_TIMEOUT(!waiting->isVisibleTo(window), 20000);
            window->findChild<QTabWidget *>(QStringLiteral("progressTabs"))->setCurrentIndex(2);
            const auto *map = window->findChild<FieldTimeMap *>();
            QTRY_COMPARE_WITH_TIMEOUT(map->times().places[takenReading(1).place.index()].count, 2, 20000);
            delete window;
        } else if (command == QLatin1String("clear")) {
            stall = longestStall([&] { training.clearHistory(nullptr); });
            QCOMPARE(told.size(), 2); // the question, then that it could not be done
            QVERIFY(told.at(1).contains(QStringLiteral("消去できませんでした")));
        } else if (command == QLatin1String("deal")) {
            PracticeChoice weakest;
            weakest.kind = PracticeChoice::Kind::Weakest;
            training.practice().setChoice(weakest);
            training.readPoemListener().poemRead(takenReading(2));
            QSignalSpy unavailable(&training.practice(), &Practice::setUnavailable);
            std::array<qint16, 100> used{};
            stall = longestStall([&] { training.practice().dealPolicy()->deal(used, 8, [](int) { return 0; }); });
            QCOMPARE(unavailable.size(), 1); // all hundred this time, and the player told why
        } else {
            stall = longestStall([&] {
                for (int order = 2; order <= 10; ++order)
                    training.readPoemListener().poemRead(takenReading(order));
            });
        }
        // The lock is waited for on other threads for two seconds at a time.
        QVERIFY2(stall < 1000, qPrintable(QString::number(stall)));
    }

    // The program runs in its data folder: the save dialog starts in the documents folder,
    // or at home where there is none, never where the program happens to run.
    void saveDialogStartsWithThePlayersDocuments()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto chosenFolder = [] {
            QString folder;
            whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
                folder = dialog->directory().absolutePath();
                dialog->reject();
            });
            Training::chooseSaveFile(nullptr, QStringLiteral("全記録の書き出し"), QStringLiteral("a.csv"));
            return folder;
        };
        const QString atHome = chosenFolder();
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        const QString inDocuments = chosenFolder();
        qputenv("HOME", oldHome);
        QCOMPARE(atHome, QDir(home.path()).absolutePath());
        QCOMPARE(inDocuments, QDir(home.path()).absoluteFilePath(QStringLiteral("Documents")));
    }

    // On a screen too small for it (the offscreen screen is 800 × 600) the window still opens
    // inside the free area, and its grid scrolls.
    void progressWindowOpensInsideASmallScreen()
    {
        QTemporaryDir dir;
        Training training(filledVerses(), dir.filePath(QStringLiteral("history.db")));
        ProgressWindow *window = training.showProgress();
        QVERIFY(window);
        const QRect free = window->screen()->availableGeometry();
        QVERIFY2(free.contains(window->geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())));
        const auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("gridScroll"));
        QVERIFY(scroll);
        if (scroll->widget()->sizeHint().width() > scroll->viewport()->width())
            QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        delete window;
    }

    // A match's readings, as the program wires them, reach the 一人取り page; clearing the
    // history empties it.
    void progressWindowShowsTheMatches()
    {
        QTemporaryDir dir;
        Training training(filledVerses(), dir.filePath(QStringLiteral("history.db")));
        const FieldPlace place{FieldPlace::Side::Opponent, FieldPlace::Row::Middle, 9};
        for (int order = 1; order <= 2; ++order) {
            ReadPoemReport report;
            report.order = order;
            report.poem = order;
            report.place = place;
            report.taken = true;
            report.upperStartMs = 10000;
            report.decidingCharacter = 2;
            report.decidingShownMs = 11000;
            report.takenAtMs = 11000 + 600 * order;
            training.readPoemListener().poemRead(report);
        }
        ProgressWindow *window = training.showProgress();
        QVERIFY(window);
        window->findChild<QTabWidget *>(QStringLiteral("progressTabs"))->setCurrentIndex(2);
        const auto *map = window->findChild<FieldTimeMap *>();
        QVERIFY(map);
        QCOMPARE(map->times().places[place.index()].count, 2);
        QCOMPARE(map->times().places[place.index()].ms, 900);
        QCOMPARE(map->times().regions[FieldRegion::of(place).index()].count, 2);

        MessageBox::setResponder([](const MessageBox::Request &) { return QMessageBox::Yes; });
        training.clearHistory(nullptr);
        QVERIFY(window->findChild<QLabel *>(QStringLiteral("matchEmpty"))->isVisibleTo(window));
        QCOMPARE(map->times().places[place.index()].count, 0);
        delete window;
    }

    void kimarijiLengthsMatchThePublishedCounts()
    {
        const KimarijiTable &table = filledKimariji();
        QMap<int, int> poemsByLength;
        for (int p = 0; p < VerseTable::PoemCount; ++p)
            ++poemsByLength[table.length(p)];
        const QMap<int, int> published{{1, 7}, {2, 42}, {3, 37}, {4, 6}, {5, 2}, {6, 6}};
        QCOMPARE(poemsByLength, published);
    }

    void kimarijiOfPoems_data()
    {
        QTest::addColumn<int>("poem"); // poem number, 1..100
        QTest::addColumn<QString>("kimariji");

        // The seven poems decided by their first sound.
        QTest::newRow("87 む") << 87 << QStringLiteral("む");
        QTest::newRow("18 す") << 18 << QStringLiteral("す");
        QTest::newRow("57 め") << 57 << QStringLiteral("め");
        QTest::newRow("22 ふ") << 22 << QStringLiteral("ふ");
        QTest::newRow("70 さ") << 70 << QStringLiteral("さ");
        QTest::newRow("81 ほ") << 81 << QStringLiteral("ほ");
        QTest::newRow("77 せ") << 77 << QStringLiteral("せ");
        // Openings heard alike though written apart, shown as they are written.
        QTest::newRow("26 をぐ, heard おぐ") << 26 << QStringLiteral("をぐ");
        QTest::newRow("5 おく") << 5 << QStringLiteral("おく");
        QTest::newRow("72 おと") << 72 << QStringLiteral("おと");
        QTest::newRow("82 おも") << 82 << QStringLiteral("おも");
        QTest::newRow("60 おほえ, heard おおえ") << 60 << QStringLiteral("おほえ");
        QTest::newRow("95 おほけ, heard おおけ") << 95 << QStringLiteral("おほけ");
        QTest::newRow("44 あふこ, heard おおこ") << 44 << QStringLiteral("あふこ");
        QTest::newRow("43 あひ") << 43 << QStringLiteral("あひ");
        // Decided past the space between the first two phrases, which is not a sound.
        QTest::newRow("15 きみがためは") << 15 << QStringLiteral("きみがためは");
        QTest::newRow("50 きみがためを") << 50 << QStringLiteral("きみがためを");
        QTest::newRow("31 あさぼらけあ") << 31 << QStringLiteral("あさぼらけあ");
        QTest::newRow("64 あさぼらけう") << 64 << QStringLiteral("あさぼらけう");
    }

    void kimarijiOfPoems()
    {
        QFETCH(int, poem);
        QFETCH(QString, kimariji);
        const KimarijiTable &table = filledKimariji();
        QCOMPARE(table.kimariji(poem - 1), kimariji);
    }

    void stripLengthHoldsTheKimarijiInEitherScript_data()
    {
        QTest::addColumn<int>("poem");
        QTest::addColumn<QString>("kana");  // the marked opening of the kana verse
        QTest::addColumn<QString>("kanji"); // the marked opening of the mixed-script verse

        QTest::newRow("one kanji, one sound") << 22 << QStringLiteral("ふ") << QStringLiteral("吹");
        QTest::newRow("one kanji, three sounds") << 60 << QStringLiteral("おほえ") << QStringLiteral("大江山");
        // 春 may read は or はる as far as the spellings tell; either way 春す holds はるす.
        QTest::newRow("kanji then kana") << 2 << QStringLiteral("はるす") << QStringLiteral("春す");
        QTest::newRow("past the phrase space") << 15 << QStringLiteral("きみがため　は") << QStringLiteral("君がため　春");
        QTest::newRow("kana in both") << 44 << QStringLiteral("あふこ") << QStringLiteral("あふこ");
    }

    void stripLengthHoldsTheKimarijiInEitherScript()
    {
        QFETCH(int, poem);
        QFETCH(QString, kana);
        QFETCH(QString, kanji);
        const VerseTable &verses = filledVerses();
        const KimarijiTable table(verses);
        QCOMPARE(verses.at(VerseTable::KamiKana, poem - 1).left(table.stripLength(VerseTable::KamiKana, poem - 1)), kana);
        QCOMPARE(verses.at(VerseTable::KamiKanji, poem - 1).left(table.stripLength(VerseTable::KamiKanji, poem - 1)), kanji);
    }

    void decidingLengthOnABoard_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("poem"); // poem number
        QTest::addColumn<QList<int>>("board"); // poem numbers on the board
        QTest::addColumn<int>("length");

        QTest::newRow("alone on the board") << int(VerseTable::KamiKana) << 15 << QList<int>{15} << 1;
        QTest::newRow("no other poem of its sound") << int(VerseTable::KamiKana) << 15 << QList<int>{15, 87, 18} << 1;
        // The space between the phrases is a character of the reveal.
        QTest::newRow("きみがため, kana") << int(VerseTable::KamiKana) << 15 << QList<int>{50, 15, 87} << 7;
        QTest::newRow("君がため, kanji") << int(VerseTable::KamiKanji) << 50 << QList<int>{15, 50} << 6;
        QTest::newRow("one rival of two sounds") << int(VerseTable::KamiKana) << 31 << QList<int>{31, 43} << 2;
        // The board goes by what is shown: お and を look different at once.
        QTest::newRow("おく beside をぐ") << int(VerseTable::KamiKana) << 5 << QList<int>{5, 26} << 1;
    }

    void decidingLengthOnABoard()
    {
        QFETCH(int, column);
        QFETCH(int, poem);
        QFETCH(QList<int>, board);
        QFETCH(int, length);
        QList<int> boardIndexes;
        for (int number : board)
            boardIndexes << number - 1;
        QCOMPARE(decidingLength(filledVerses(), column, poem - 1, boardIndexes), length);
    }
};

QTEST_MAIN(TestTraining)
#include "tst_training.moc"
