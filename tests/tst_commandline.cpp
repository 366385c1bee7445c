/*
 * Tests the velmo command line from outside the program. runVelmo starts the built program in a
 * fresh temporary folder, with no display and a chosen LANG, and each test checks its exit status,
 * which stream it wrote to, and what files it left behind. One data-driven pair covers help,
 * version, usage errors and Qt's own options. Another pair calls CommandLine::wanted directly,
 * with an argv built the way main receives it, to see which argument lists start the game. The
 * export tests first seed a history with HistoryStore where needed, under the same XDG_DATA_HOME
 * the program is given.
 */
#include "testsupport.h"

#include "shell/commandline.h"
#include "training/history/historystore.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <sys/stat.h>

namespace {

// What one run of the program left: its exit code and both streams, read as UTF-8.
struct Outcome
{
    // Stays -1 when the program did not finish within the wait or did not exit normally (a crash),
    // so such a run never matches an expected status of 0, 1 or 2.
    int status = -1;
    QString out;
    QString err;
};

// The real program, as a terminal starts it in `dataHome`: no display of any kind, so a window
// it tried to open would end it with an error.
Outcome runVelmo(const QStringList &arguments, const QString &language, const QString &dataHome)
{
    // Every variable that could name a display or outrank LANG is removed, so LANG alone picks the
    // language of the messages and no window can open.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), language);
    // The history then lies at dataHome/Velmo/Velmo/history.db, the path the export tests build by
    // hand.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    QProcess velmo;
    velmo.setProcessEnvironment(environment);
    // A file named without a folder lands where it can be seen.
    velmo.setWorkingDirectory(dataHome);
    velmo.start(QStringLiteral(VELMO_PATH), arguments);
    Outcome outcome;
    // A run that blocks, such as one writing into a pipe nobody reads, is cut off after 30000 ms
    // and keeps status -1.
    if (!velmo.waitForFinished(30000) || velmo.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.status = velmo.exitCode();
    outcome.out = QString::fromUtf8(velmo.readAllStandardOutput());
    outcome.err = QString::fromUtf8(velmo.readAllStandardError());
    return outcome;
}

// Locale names given as LANG; the expected texts in each row must be in the language chosen here.
const QString Japanese = QStringLiteral("ja_JP.UTF-8");
const QString English = QStringLiteral("en_US.UTF-8");

} // namespace

// Each test starts its own program run, or builds its own argv, inside a QTemporaryDir, so no two
// rows share files.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives arguments, LANG, the expected exit status and the texts that must appear.
    // Status 0 means answered, and 2 means the command line was refused with a usage error.
    void answersWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("said"); // on standard output, or on standard error when status != 0

        // Both help rows must mention all four options, so these are appended to the texts they
        // expect.
        const QStringList options{QStringLiteral("--help"), QStringLiteral("--version"),
                                  QStringLiteral("--export-history"), QStringLiteral("--export-poems")};
        QTest::newRow("help, Japanese") << QStringList{QStringLiteral("--help")} << Japanese << 0
                                        << (QStringList{QStringLiteral("使い方: velmo"), QStringLiteral("書き出して終了します")} + options);
        // The short -h gives the same help as --help.
        QTest::newRow("help, English") << QStringList{QStringLiteral("-h")} << English << 0
                                       << (QStringList{QStringLiteral("Usage: velmo"), QStringLiteral("and exit")} + options);
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << Japanese << 0
                                 << QStringList{QStringLiteral("velmo 2.0")};
        // The option is reported without its dashes, and the refusal points to --help.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast")} << English << 2
                                        << QStringList{QStringLiteral("unknown option: fast"), QStringLiteral("--help")};
        QTest::newRow("unknown option, Japanese") << QStringList{QStringLiteral("--fast")} << Japanese << 2
                                                  << QStringList{QStringLiteral("知らないオプションです: fast")};
        QTest::newRow("export without a file") << QStringList{QStringLiteral("--export-poems")} << English << 2
                                               << QStringList{QStringLiteral("--export-poems needs")};
        // The first export has a valid file, yet the whole line is refused; the empty-folder check
        // in the test proves answers.csv was never written.
        QTest::newRow("export without a file, after another")
            << QStringList{QStringLiteral("--export-history"), QStringLiteral("answers.csv"), QStringLiteral("--export-poems")}
            << English << 2 << QStringList{QStringLiteral("--export-poems needs")};
        // Never a file called --export-history.
        QTest::newRow("an option where the file goes")
            << QStringList{QStringLiteral("--export-poems"), QStringLiteral("--export-history")} << English << 2
            << QStringList{QStringLiteral("--export-poems needs")};
        // A bare word after a valid option is refused rather than ignored, even though --version
        // alone would succeed.
        QTest::newRow("stray word") << QStringList{QStringLiteral("--version"), QStringLiteral("now")} << English << 2
                                    << QStringList{QStringLiteral("unknown option: now")};
        // Neither starts the game: the mistake is told on the terminal, with the usage.
        QTest::newRow("unknown single-dash option")
            << QStringList{QStringLiteral("-x")} << English << 2
            << QStringList{QStringLiteral("unknown option: x"), QStringLiteral("Usage: velmo")};
        QTest::newRow("stray word alone")
            << QStringList{QStringLiteral("stray")} << Japanese << 2
            << QStringList{QStringLiteral("知らないオプションです: stray"), QStringLiteral("使い方: velmo")};
        // Qt's -platform takes offscreen as its value, so only stray is left to report.
        QTest::newRow("stray word beside Qt's options")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("stray")} << English
            << 2 << QStringList{QStringLiteral("unknown option: stray"), QStringLiteral("Usage: velmo")};
        // Qt's options, with their values, are no business of the command line's.
        QTest::newRow("Qt's options around an answer")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version"),
                           QStringLiteral("--style"), QStringLiteral("Fusion"), QStringLiteral("-reverse")}
            << English << 0 << QStringList{QStringLiteral("velmo 2.0")};
        // The "=" form with nothing after it counts as a missing name, like a separate empty
        // argument in the next row.
        QTest::newRow("empty file name") << QStringList{QStringLiteral("--export-history=")} << English << 2
                                         << QStringList{QStringLiteral("--export-history needs")};
        QTest::newRow("empty file name, Japanese")
            << QStringList{QStringLiteral("--export-poems"), QString()} << Japanese << 2
            << QStringList{QStringLiteral("--export-poems には書き出すファイルの名前が必要です")};
        // Repeating an export is refused even when the two files differ.
        QTest::newRow("history export twice")
            << QStringList{QStringLiteral("--export-history"), QStringLiteral("a.csv"),
                           QStringLiteral("--export-history"), QStringLiteral("b.csv")}
            << English << 2 << QStringList{QStringLiteral("--export-history can be given only once")};
        // A single-dash spelling with its value in the next argument still counts as the same
        // option given a second time.
        QTest::newRow("poems export twice, Japanese")
            << QStringList{QStringLiteral("--export-poems=a.csv"), QStringLiteral("-export-poems"),
                           QStringLiteral("b.csv")}
            << Japanese << 2 << QStringList{QStringLiteral("--export-poems は一度だけ指定できます")};
    }

    // Runs one row. For status 0 the texts are looked for on standard output; otherwise they are
    // looked for on standard error. The other stream must stay empty either way.
    void answersWithoutAWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QStringList, said);
        QTemporaryDir home;
        const Outcome outcome = runVelmo(arguments, language, home.path());
        QCOMPARE(outcome.status, status);
        const QString text = status == 0 ? outcome.out : outcome.err;
        for (const QString &words : said)
            QVERIFY2(text.contains(words), qPrintable(text));
        // On failure both streams are printed, so a message sent to the wrong stream is visible.
        QVERIFY2((status == 0 ? outcome.err : outcome.out).isEmpty(), qPrintable(outcome.err + outcome.out));
        // Answering on the terminal leaves no history behind, nor a file of a refused export.
        QVERIFY(QDir(home.path()).isEmpty());
    }

    // Only arguments that are all Qt's own start the game; whatever else there is goes to
    // the command line, which answers it or refuses it without a display.
    void startsTheGameOnlyForQtsOptions_data()
    {
        // game is true when the arguments should start the game, which is when wanted must return
        // false.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("game");

        QTest::newRow("none") << QStringList{} << true;
        QTest::newRow("platform") << QStringList{"-platform", "offscreen"} << true;
        QTest::newRow("double-dash platform") << QStringList{"--platform", "offscreen"} << true;
        QTest::newRow("style, both forms")
            << QStringList{"-style", "Fusion", "-style=Fusion", "--stylesheet=a.qss"} << true;
        // -qwindowtitle takes the next argument as its value, so this --help is a title and never
        // a request for help.
        QTest::newRow("a value like an option") << QStringList{"-qwindowtitle", "--help"} << true;
        QTest::newRow("flags") << QStringList{"-reverse", "-widgetcount", "--nograb"} << true;
        QTest::newRow("X11's") << QStringList{"-display", ":1", "-geometry", "800x600", "-font", "fixed", "-name", "v",
                                              "-title", "t", "-session", "s", "-qwindowgeometry", "1x1"}
                               << true;
        // A value-taking option with no value left still leaves the arguments to Qt.
        QTest::newRow("a value-taking option last") << QStringList{"-platform"} << true;
        QTest::newRow("help") << QStringList{"-h"} << false;
        QTest::newRow("export after Qt's") << QStringList{"-style", "Fusion", "--export-poems", "p.csv"} << false;
        QTest::newRow("unknown dash") << QStringList{"-x"} << false;
        QTest::newRow("unknown double dash") << QStringList{"--fast"} << false;
        QTest::newRow("stray") << QStringList{"stray"} << false;
        QTest::newRow("stray after Qt's") << QStringList{"-reverse", "stray"} << false;
        // -reverse is a flag, so an attached value makes it an argument Qt does not know.
        QTest::newRow("Qt's name with a value it never takes") << QStringList{"-reverse=1"} << false;
    }

    void startsTheGameOnlyForQtsOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, game);
        // argv[0] is the program's name, as main receives it; words keeps the bytes alive while
        // argv points into them.
        QList<QByteArray> words{QByteArrayLiteral("velmo")};
        for (const QString &argument : arguments)
            words << argument.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &word : words)
            argv.push_back(word.data());
        // argc below counts only the words, and the trailing null follows the C convention for
        // argv.
        argv.push_back(nullptr);
        QCOMPARE(CommandLine::wanted(int(words.size()), argv.data()), !game);
    }

    // With no history yet, the export writes its header alone and leaves no history, nor
    // its folder, behind.
    void exportWithoutAHistoryCreatesNone()
    {
        // The export is asked for while no history exists.
        QTemporaryDir home;
        const QString target = home.filePath(QStringLiteral("answers.csv"));
        const Outcome outcome = runVelmo({QStringLiteral("--export-history"), target}, English, home.path());
        QCOMPARE(outcome.status, 0);
        QVERIFY2(outcome.out.contains(target), qPrintable(outcome.out));
        // Only the header line, ended by its newline, may be in the file; contentOf comes from
        // testsupport.h.
        QVERIFY(contentOf(target).startsWith("日時,ゲーム,問題,"));
        QCOMPARE(contentOf(target).count('\n'), 1);
        // Hidden and System entries are listed too, so a history folder made by the export would
        // be caught.
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("answers.csv")});
    }

    // A pipe in the file's place is left a pipe, and its reader is not left waiting for a
    // file that "was written".
    void exportOntoAPipeIsRefused()
    {
        // If the export opened the FIFO for writing, it would block until the 30 s wait ran out
        // and the status would be -1, not 1.
        QTemporaryDir home;
        const QString pipe = home.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const Outcome outcome = runVelmo({QStringLiteral("--export-history"), pipe}, Japanese, home.path());
        // Status 1, unlike the 2 of a refused command line, marks an export that was understood
        // but could not be carried out.
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains(pipe) && outcome.err.contains(QStringLiteral("普通のファイルではありません")),
                 qPrintable(outcome.err));
        QVERIFY(outcome.out.isEmpty());
        struct stat after;
        // lstat does not follow the name, so this checks that the entry itself is still a FIFO and
        // was not replaced by a regular file.
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &after), 0);
        QVERIFY(S_ISFIFO(after.st_mode));
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("pipe")});
    }

    // Three ways of naming the history as the target: directly when it exists, directly before it
    // exists, and through a symbolic link that dangles until the history is made.
    void exportIntoTheHistoryItselfIsRefused_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("throughLink"); // the name given is a link to the history's

        QTest::newRow("the history") << true << false;
        QTest::newRow("no history yet") << false << false;
        QTest::newRow("a link to a history not made yet") << false << true;
    }

    // Before the first answer the history's folder may already be there, and the file the
    // help names must still never become a CSV that the next answer cannot be written to.
    void exportIntoTheHistoryItselfIsRefused()
    {
        QFETCH(bool, exists);
        QFETCH(bool, throughLink);
        QTemporaryDir home;
        const QString history = home.filePath(QStringLiteral("Velmo/Velmo/history.db"));
        // The folder is made in every row, so only the history file itself can be missing.
        QVERIFY(QDir().mkpath(QFileInfo(history).absolutePath()));
        if (exists) {
            // Records one answer so that a history truncated or overwritten by the export would
            // show a different count afterwards.
            HistoryStore store(history);
            HistoryAnswer answer;
            answer.at = QDateTime(QDate(2026, 12, 17), QTime(10, 0));
            answer.beginsGame = true;
            answer.questionNo = 1;
            QList<HistoryAnswer> answers{answer};
            QVERIFY(store.record(answers));
        }
        QString target = history;
        if (throughLink) {
            target = home.filePath(QStringLiteral("answers.csv"));
            // QFile::link makes a symbolic link, which here points at a file that may not exist
            // yet.
            QVERIFY(QFile::link(history, target));
        }
        const Outcome outcome = runVelmo({QStringLiteral("--export-history"), target}, Japanese, home.path());
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains(QStringLiteral("練習の記録のファイルそのものには書き出せません")), qPrintable(outcome.err));
        QVERIFY(outcome.out.isEmpty());
        // An existing history must still hold its single answer; a missing one must not have been
        // created.
        if (exists)
            QCOMPARE(HistoryStore(history).summary().answerCount, 1);
        else
            QVERIFY(!QFileInfo::exists(history));
    }

    // Writes both exports in one run from a three-answer history, with every answer on poem index
    // 86 and only the first one starting a game.
    void exportsWriteTheMenusFiles()
    {
        QTemporaryDir home;
        const QString history = home.filePath(QStringLiteral("Velmo/Velmo/history.db"));
        {
            HistoryStore store(history);
            QList<HistoryAnswer> answers;
            for (int k = 0; k < 3; ++k) {
                HistoryAnswer answer;
                answer.at = QDateTime(QDate(2026, 12, 17), QTime(10, k));
                answer.beginsGame = k == 0;
                answer.questionNo = k + 1;
                answer.poemIndex = 86;
                answers << answer;
            }
            QVERIFY(store.record(answers));
        }
        const QString answersFile = home.filePath(QStringLiteral("全記録.csv"));
        const QString poemsFile = home.filePath(QStringLiteral("札ごと.csv"));
        // Japanese file names also test that non-ASCII paths reach the files and the messages
        // unchanged.
        const Outcome outcome = runVelmo({QStringLiteral("--export-history"), answersFile, QStringLiteral("--export-poems"),
                                          poemsFile},
                                         Japanese, home.path());
        QCOMPARE(outcome.status, 0);
        QVERIFY2(outcome.out.contains(answersFile) && outcome.out.contains(poemsFile), qPrintable(outcome.out));

        QFile answers(answersFile);
        QVERIFY(answers.open(QIODevice::ReadOnly));
        const QList<QByteArray> answerLines = answers.readAll().split('\n');
        // Splitting on '\n' leaves one empty piece after the final newline, hence the trailing 1.
        QCOMPARE(answerLines.size(), 1 + 3 + 1); // header, three answers, and the last line's end
        // The first answer's row shows index 86 as poem 87, numbered from one.
        QVERIFY(answerLines.at(1).contains(",87,む,"));
        QFile poems(poemsFile);
        QVERIFY(poems.open(QIODevice::ReadOnly));
        const QList<QByteArray> poemLines = poems.readAll().split('\n');
        // The header, one row for each of 100 poems, and the empty piece after the last newline.
        QCOMPARE(poemLines.size(), 1 + 100 + 1);
        QVERIFY(poemLines.at(87).startsWith("87,む,1,"));
        // The three recorded answers all fall on this poem, so its row holds the count 3 followed
        // by two zeros.
        QVERIFY(poemLines.at(87).contains(",3,0,0,"));
    }

    void exportThatCannotBeWrittenSaysSoAndFails()
    {
        QTemporaryDir home;
        // An empty regular file that is then used as a folder in the target path, so the file
        // cannot be created.
        QFile blocker(home.filePath(QStringLiteral("a-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString target = home.filePath(QStringLiteral("a-file/成績.csv")); // its folder is a file
        const Outcome outcome = runVelmo({QStringLiteral("--export-poems"), target}, Japanese, home.path());
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains(target), qPrintable(outcome.err));
        QVERIFY(outcome.out.isEmpty());
        // The failed export must leave no partial or temporary file beside the blocker.
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("a-file")});
    }
};

// The tests need no GUI application of their own; only the program they start would open a window.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
