#include "testsupport.h"
#include "training/historyexport.h"
#include "training/historystore.h"
#include "training/kimariji.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtTest>

#include <ctime>
#include <memory>
#include <optional>

namespace {

// Reads RFC 4180 text as a spreadsheet would, independently of the writer: a quoted field
// may hold commas, doubled quotes and line breaks, and every record ends in CRLF. Anything
// else (a bare CR or LF, text after a closing quote, a missing last line end) is no CSV.
std::optional<QList<QStringList>> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool closed = false; // just after a quoted field's closing quote
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(k);
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (k + 1 < text.size() && text.at(k + 1) == u'"') {
                field += c;
                ++k;
            } else {
                quoted = false;
                closed = true;
            }
        } else if (c == u',') {
            record += field;
            field.clear();
            closed = false;
        } else if (c == u'\r' && k + 1 < text.size() && text.at(k + 1) == u'\n') {
            record += field;
            records += record;
            record.clear();
            field.clear();
            closed = false;
            ++k;
        } else if (c == u'\r' || c == u'\n' || closed) {
            return std::nullopt;
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
        } else {
            field += c;
        }
    }
    if (quoted || !record.isEmpty() || !field.isEmpty())
        return std::nullopt;
    return records;
}

// The file as UTF-8 without a byte-order mark, parsed; fails the test otherwise.
QList<QStringList> readCsv(const QString &path)
{
    const QByteArray bytes = contentOf(path);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        qWarning("%s starts with a byte-order mark", qPrintable(path));
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        qWarning("%s is not UTF-8", qPrintable(path));
        return {};
    }
    const auto records = parseCsv(text);
    if (!records) {
        qWarning("%s is not RFC 4180 CSV", qPrintable(path));
        return {};
    }
    return *records;
}

const QStringList AnswersHeader{"日時", "ゲーム", "問題", "札番号", "決まり字", "上の句の表記", "下の句の表記",
                                "札の数", "表示速度", "お手つき", "時間（秒）", "表示された字数", "札が決まった字",
                                "札が決まってから（秒）", "取れなかった"};
const QStringList PoemsHeader{"札番号", "決まり字", "決まり字の字数", "上の句", "下の句", "歌人", "出題回数",
                              "取れなかった回数", "お手つき回数", "札が決まってからの中央値（秒）",
                              "最近の取り時間の平均（秒）"};

const QDateTime Start(QDate(2026, 12, 17), QTime(15, 4, 5, 123));

HistoryAnswer answer(const QDateTime &at, int questionNo, int poem, int kami, int shimo, int falseTouches,
                     double seconds, int shown, int deciding, double fromDeciding, bool lost)
{
    HistoryAnswer a;
    a.at = at;
    a.beginsGame = questionNo == 1;
    a.questionNo = questionNo;
    a.poemIndex = poem - 1;
    a.kamiColumn = kami;
    a.shimoColumn = shimo;
    a.cardCount = 20;
    a.revealSpeed = 4;
    a.falseTouches = falseTouches;
    a.questionSeconds = seconds;
    a.charactersShown = shown;
    a.decidingCharacter = deciding;
    a.fromDecidingSeconds = fromDeciding;
    a.lost = lost;
    return a;
}

// Two games: poem 1 taken, poem 87 taken before its deciding character, poem 1 lost; then
// poem 1 taken the next day.
QList<HistoryAnswer> sampleAnswers()
{
    return {
        answer(Start, 1, 1, 0, 1, 1, 3.25, 5, 4, 0.5, false),
        answer(Start.addSecs(10), 2, 87, 2, 3, 0, 1.5, 1, 2, -0.125, false),
        answer(Start.addSecs(20), 3, 1, 0, 3, 1, 4.0, 8, 4, 2.0, true),
        answer(Start.addDays(1), 1, 1, 2, 1, 0, 2.0, 6, 4, 1.0, false),
    };
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void setTimeZone(const char *tz)
{
    qputenv("TZ", tz);
    tzset();
}

} // namespace

class TestHistoryExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A comma decimal separator must not reach the files.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void init()
    {
        // POSIX rules need no time zone database: Japan's time, without summer time.
        setTimeZone("JST-9");
        m_dir = enterFreshFolder();
        m_historyPath = m_dir->filePath(QStringLiteral("history.db"));
    }

    void cleanup()
    {
        m_dir.reset();
    }

    void answersFileHasEveryAnswerOldestFirst()
    {
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = sampleAnswers();
        QVERIFY(store.record(answers));
        const KimarijiTable &kimariji = filledKimariji();
        // An older, longer file of the name is replaced whole.
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        writeFile(path, QByteArray(100000, 'x'));

        QString error;
        QVERIFY2(HistoryExport::writeAnswers(store, kimariji, path, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        const QList<QStringList> rows = readCsv(path);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0), AnswersHeader);
        const QString firstGame = QString::number(answers.at(0).game);
        const QString secondGame = QString::number(answers.at(3).game);
        QVERIFY(firstGame != secondGame);
        QCOMPARE(rows.at(1), (QStringList{"2026-12-17T15:04:05.123+09:00", firstGame, "1", "1", "あきの", "漢字", "漢字",
                                          "20", "4", "1", "3.250", "5", "4", "0.500", "0"}));
        QCOMPARE(rows.at(2), (QStringList{"2026-12-17T15:04:15.123+09:00", firstGame, "2", "87", "む", "かな", "かな",
                                          "20", "4", "0", "1.500", "1", "2", "-0.125", "0"}));
        QCOMPARE(rows.at(3), (QStringList{"2026-12-17T15:04:25.123+09:00", firstGame, "3", "1", "あきの", "漢字", "かな",
                                          "20", "4", "1", "4.000", "8", "4", "2.000", "1"}));
        QCOMPARE(rows.at(4).mid(0, 4), (QStringList{"2026-12-18T15:04:05.123+09:00", secondGame, "1", "1"}));
    }

    void timesCarryTheirOffset_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("expected");

        QTest::newRow("east of Greenwich") << QByteArray("JST-9") << QStringLiteral("2026-12-17T15:04:05.123+09:00");
        QTest::newRow("west, with minutes") << QByteArray("NST+3:30") << QStringLiteral("2026-12-17T15:04:05.123-03:30");
        QTest::newRow("on Greenwich") << QByteArray("UTC0") << QStringLiteral("2026-12-17T15:04:05.123+00:00");
    }

    void timesCarryTheirOffset()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QString, expected);
        setTimeZone(tz.constData());
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers{sampleAnswers().first()};
        answers.first().at = QDateTime(Start.date(), Start.time()); // local time in this zone
        QVERIFY(store.record(answers));
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        QString error;
        QVERIFY2(HistoryExport::writeAnswers(store, filledKimariji(), path, &error), qPrintable(error));
        const QList<QStringList> rows = readCsv(path);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).at(0), expected);
        QCOMPARE(QDateTime::fromString(expected, Qt::ISODateWithMs).toMSecsSinceEpoch(),
                 answers.first().at.toMSecsSinceEpoch());
    }

    void anEmptyHistoryGivesTheHeaderAlone()
    {
        HistoryStore store(m_historyPath);
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        QString error;
        QVERIFY2(HistoryExport::writeAnswers(store, filledKimariji(), path, &error), qPrintable(error));
        QCOMPARE(readCsv(path), QList<QStringList>{AnswersHeader});
    }

    void poemsFileHasAllHundredPoems()
    {
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = sampleAnswers();
        QVERIFY(store.record(answers));
        const VerseTable &verses = filledVerses();
        const KimarijiTable kimariji(verses);
        const QString path = m_dir->filePath(QStringLiteral("poems.csv"));

        QString error;
        QVERIFY2(HistoryExport::writePoems(store.summary(), m_historyPath, verses, kimariji, path, &error), qPrintable(error));
        const QList<QStringList> rows = readCsv(path);
        QCOMPARE(rows.size(), 1 + VerseTable::PoemCount);
        QCOMPARE(rows.at(0), PoemsHeader);
        for (int poem = 1; poem <= VerseTable::PoemCount; ++poem) {
            QCOMPARE(rows.at(poem).size(), PoemsHeader.size());
            QCOMPARE(rows.at(poem).at(0), QString::number(poem));
        }
        // Right answers 0.5 and 1.0 from the deciding character, 3.25 and 2.0 in all; the lost
        // one counts as asked, lost and for its false touch, and for no time.
        QCOMPARE(rows.at(1), (QStringList{"1", "あきの", "3", "秋の田の　かりほの庵の　苫をあらみ", "わが衣手は露にぬれつつ",
                                          "天智天皇", "3", "1", "2", "0.750", "2.625"}));
        // Taken only before its deciding character: a guess, which gives no typical time.
        QCOMPARE(rows.at(87).mid(6), (QStringList{"1", "0", "0", "", "1.500"}));
        // Never asked: no median and no mean, not zeros; the poet without the table's marks.
        QCOMPARE(rows.at(2), (QStringList{"2", "はるす", "3", "春すぎて　夏来にけらし　白妙の", "衣ほすてふ天の香具山",
                                          "持統天皇", "0", "0", "0", "", ""}));
    }

    void fieldsAreQuotedOnlyWhenTheyMustBe_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");

        QTest::newRow("plain") << QStringLiteral("天智天皇") << QStringLiteral("天智天皇");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("space") << QStringLiteral("a b") << QStringLiteral("a b");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
        QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
        QTest::newRow("LF") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        QTest::newRow("CRLF and a quote") << QStringLiteral("\"\r\n") << QStringLiteral("\"\"\"\r\n\"");
    }

    void fieldsAreQuotedOnlyWhenTheyMustBe()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(HistoryExport::csvField(text), field);
        // And a reader gets the text back, next to another field.
        const auto records = parseCsv(field + QStringLiteral(",x\r\n"));
        QVERIFY(records);
        QCOMPARE(*records, (QList<QStringList>{{text, QStringLiteral("x")}}));
    }

    void aPlaceThatCannotBeWrittenIsReported_data()
    {
        QTest::addColumn<QString>("file");     // relative to the test's folder
        QTest::addColumn<QString>("madeFile"); // made first, holding "kept"
        QTest::addColumn<QString>("madeFolder");
        QTest::addColumn<QString>("reason");

        QTest::newRow("missing folder") << QStringLiteral("missing/out.csv") << QString() << QString()
                                        << QStringLiteral("保存先のフォルダーが見つかりません。");
        // Fails for root too.
        QTest::newRow("parent is a file") << QStringLiteral("plain.txt/out.csv") << QStringLiteral("plain.txt")
                                          << QString() << QStringLiteral("保存先のフォルダーが見つかりません。");
        QTest::newRow("a folder of that name") << QStringLiteral("out.csv") << QString() << QStringLiteral("out.csv")
                                               << QStringLiteral("同じ名前のフォルダーがあります。");
    }

    void aPlaceThatCannotBeWrittenIsReported()
    {
        QFETCH(QString, file);
        QFETCH(QString, madeFile);
        QFETCH(QString, madeFolder);
        QFETCH(QString, reason);
        if (!madeFile.isEmpty())
            writeFile(m_dir->filePath(madeFile), "kept");
        if (!madeFolder.isEmpty())
            QVERIFY(QDir(m_dir->path()).mkdir(madeFolder));
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = sampleAnswers();
        QVERIFY(store.record(answers));
        const QStringList before = entries(m_dir->path());
        const QString path = m_dir->filePath(file);
        const VerseTable &verses = filledVerses();
        const KimarijiTable kimariji(verses);

        QString error;
        QVERIFY(!HistoryExport::writeAnswers(store, kimariji, path, &error));
        QVERIFY2(error.startsWith(QStringLiteral("成績を書き出せませんでした。\n\n")), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        error.clear();
        QVERIFY(!HistoryExport::writePoems(store.summary(), m_historyPath, verses, kimariji, path, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(reason), qPrintable(error));

        QCOMPARE(entries(m_dir->path()), before);
        if (!madeFile.isEmpty())
            QCOMPARE(contentOf(m_dir->filePath(madeFile)), QByteArray("kept"));
    }

    void aFolderWithoutWritePermissionKeepsTheOldFile()
    {
        if (!Unprivileged::available())
            QSKIP("root cannot become an unprivileged user here, and root writes in every folder");
        const VerseTable &verses = filledVerses();
        const KimarijiTable kimariji(verses);
        HistorySummary summary;
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
        writeFile(m_dir->filePath(QStringLiteral("locked/poems.csv")), "old");
        const QString locked = m_dir->filePath(QStringLiteral("locked"));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

        struct Outcome
        {
            bool written;
            bool explained;
        };
        const auto outcome = Unprivileged::run(m_dir->path(), [&] {
            QString error;
            const QString path = QStringLiteral("locked/poems.csv");
            const bool written = HistoryExport::writePoems(summary, m_historyPath, verses, kimariji, path, &error);
            return Outcome{written, error.contains(path) && error.contains(QStringLiteral("書き込む許可がありません"))};
        });
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(outcome);
        QVERIFY(!outcome->written);
        QVERIFY(outcome->explained);
        QCOMPARE(contentOf(m_dir->filePath(QStringLiteral("locked/poems.csv"))), QByteArray("old"));
        QCOMPARE(entries(locked), QStringList{QStringLiteral("poems.csv")});
    }

    void anUnreadableHistoryLeavesTheOldFile()
    {
        writeFile(m_historyPath, QByteArray("not a history, and not to be touched\n").repeated(200));
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        writeFile(path, "old");
        HistoryStore store(m_historyPath);

        QString error;
        QVERIFY(!HistoryExport::writeAnswers(store, filledKimariji(), path, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("成績の記録ファイルを読み込めませんでした")), qPrintable(error));
        QCOMPARE(contentOf(path), QByteArray("old"));
        QCOMPARE(entries(m_dir->path()), (QStringList{QStringLiteral("answers.csv"), QStringLiteral("history.db")}));
    }

    void theHistoryItselfIsNeverTheTarget()
    {
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = sampleAnswers();
        QVERIFY(store.record(answers));

        QString error;
        QVERIFY(!HistoryExport::writeAnswers(store, filledKimariji(), m_historyPath, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(m_historyPath)), qPrintable(error));
        // Wherever the history lives, not only in the per-user data location.
        error.clear();
        QVERIFY(!HistoryExport::writePoems(store.summary(), m_historyPath, filledVerses(), filledKimariji(),
                                           m_historyPath + QStringLiteral("-wal"), &error));
        QVERIFY2(error.contains(QStringLiteral("成績の記録ファイルそのものには書き出せません")), qPrintable(error));
        HistoryStore reopened(m_historyPath);
        QCOMPARE(reopened.summary().answerCount, answers.size());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_historyPath;
};

QTEST_GUILESS_MAIN(TestHistoryExport)
#include "tst_historyexport.moc"
