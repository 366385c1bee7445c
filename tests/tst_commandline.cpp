#include "testsupport.h"

#include "training/historystore.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

namespace {

struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

// The real program, as a terminal starts it: no display of any kind, so a window it tried to
// open would end it with an error.
Outcome runVelmo(const QStringList &arguments, const QString &language, const QString &dataHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), language);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    QProcess velmo;
    velmo.setProcessEnvironment(environment);
    velmo.start(QStringLiteral(VELMO_PATH), arguments);
    Outcome outcome;
    if (!velmo.waitForFinished(30000) || velmo.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.status = velmo.exitCode();
    outcome.out = QString::fromUtf8(velmo.readAllStandardOutput());
    outcome.err = QString::fromUtf8(velmo.readAllStandardError());
    return outcome;
}

const QString Japanese = QStringLiteral("ja_JP.UTF-8");
const QString English = QStringLiteral("en_US.UTF-8");

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("said"); // on standard output, or on standard error when status != 0

        const QStringList options{QStringLiteral("--help"), QStringLiteral("--version"),
                                  QStringLiteral("--export-history"), QStringLiteral("--export-poems")};
        QTest::newRow("help, Japanese") << QStringList{QStringLiteral("--help")} << Japanese << 0
                                        << (QStringList{QStringLiteral("使い方: velmo"), QStringLiteral("書き出して終了します")} + options);
        QTest::newRow("help, English") << QStringList{QStringLiteral("-h")} << English << 0
                                       << (QStringList{QStringLiteral("Usage: velmo"), QStringLiteral("and exit")} + options);
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << Japanese << 0
                                 << QStringList{QStringLiteral("velmo 2.0")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast")} << English << 2
                                        << QStringList{QStringLiteral("unknown option: fast"), QStringLiteral("--help")};
        QTest::newRow("unknown option, Japanese") << QStringList{QStringLiteral("--fast")} << Japanese << 2
                                                  << QStringList{QStringLiteral("知らないオプションです: fast")};
        QTest::newRow("export without a file") << QStringList{QStringLiteral("--export-poems")} << English << 2
                                               << QStringList{QStringLiteral("--export-poems needs")};
        QTest::newRow("export without a file, after another")
            << QStringList{QStringLiteral("--export-history"), QStringLiteral("answers.csv"), QStringLiteral("--export-poems")}
            << English << 2 << QStringList{QStringLiteral("--export-poems needs")};
        // Never a file called --export-history.
        QTest::newRow("an option where the file goes")
            << QStringList{QStringLiteral("--export-poems"), QStringLiteral("--export-history")} << English << 2
            << QStringList{QStringLiteral("--export-poems needs")};
        QTest::newRow("stray word") << QStringList{QStringLiteral("--version"), QStringLiteral("now")} << English << 2
                                    << QStringList{QStringLiteral("unknown option: now")};
    }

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
        QVERIFY2((status == 0 ? outcome.err : outcome.out).isEmpty(), qPrintable(outcome.err + outcome.out));
        // Answering on the terminal leaves no history behind.
        QVERIFY(QDir(home.path()).isEmpty());
    }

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
        const Outcome outcome = runVelmo({QStringLiteral("--export-history"), answersFile, QStringLiteral("--export-poems"),
                                          poemsFile},
                                         Japanese, home.path());
        QCOMPARE(outcome.status, 0);
        QVERIFY2(outcome.out.contains(answersFile) && outcome.out.contains(poemsFile), qPrintable(outcome.out));

        QFile answers(answersFile);
        QVERIFY(answers.open(QIODevice::ReadOnly));
        const QList<QByteArray> answerLines = answers.readAll().split('\n');
        QCOMPARE(answerLines.size(), 1 + 3 + 1); // header, three answers, and the last line's end
        QVERIFY(answerLines.at(1).contains(",87,む,"));
        QFile poems(poemsFile);
        QVERIFY(poems.open(QIODevice::ReadOnly));
        const QList<QByteArray> poemLines = poems.readAll().split('\n');
        QCOMPARE(poemLines.size(), 1 + 100 + 1);
        QVERIFY(poemLines.at(87).startsWith("87,む,1,"));
        QVERIFY(poemLines.at(87).contains(",3,0,0,"));
    }

    void exportThatCannotBeWrittenSaysSoAndFails()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath(QStringLiteral("a-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString target = home.filePath(QStringLiteral("a-file/成績.csv")); // its folder is a file
        const Outcome outcome = runVelmo({QStringLiteral("--export-poems"), target}, Japanese, home.path());
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains(target), qPrintable(outcome.err));
        QVERIFY(outcome.out.isEmpty());
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("a-file")});
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
