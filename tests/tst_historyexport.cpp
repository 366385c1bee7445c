/*
 * Tests the two CSV exports of the training history, one row per answer and one row per poem. Each
 * test records answers into a fresh store, exports them, and reads the file back with a parser
 * written independently of the writer. Every test starts in a new temporary folder with a fixed
 * zone offset and a default locale that uses a comma as decimal separator, so a locale-formatted
 * number or a missing offset would show in the output. Beyond the columns, the tests check what a
 * failed or cancelled export must leave alone: the old target file, the history itself and the
 * folder's listing, each compared before and after.
 */
#include "testsupport.h"
#include "training/history/csvfile.h"
#include "training/history/historyexport.h"
#include "training/history/historystore.h"
#include "poems/kimariji.h"

#include <QDir>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtTest>

#include <ctime>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Reads RFC 4180 text as a spreadsheet would, independently of the writer: a quoted field
// may hold commas, doubled quotes and line breaks, and every record ends in CRLF. Anything
// else (a bare CR or LF, text after a closing quote, a missing last line end) is no CSV.
std::optional<QList<QStringList>> parseCsv(const QString &text)
{
    // Traced on a,"b""c" followed by CRLF: the comma pushes a, the opening quote sets quoted, the
    // doubled quote adds one quote, the last quote sets closed, and CRLF ends the record as {a,
    // b"c}.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool closed = false; // just after a quoted field's closing quote
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(k);
        if (quoted) {
            // Inside quotes every character but a quote is kept as it is, commas and line breaks
            // included.
            if (c != u'"') {
                field += c;
            } else if (k + 1 < text.size() && text.at(k + 1) == u'"') {
                // A doubled quote stands for one quote, and k skips its second half so it is not
                // read again as a closing quote.
                field += c;
                ++k;
            } else {
                quoted = false;
                closed = true;
            }
        } else if (c == u',') {
            record += field;
            field.clear();
            // A comma ends the field, so a character may follow a closing quote again.
            closed = false;
        } else if (c == u'\r' && k + 1 < text.size() && text.at(k + 1) == u'\n') {
            record += field;
            records += record;
            record.clear();
            field.clear();
            closed = false;
            // Skips the LF of the CRLF pair, which is already consumed as the record's end.
            ++k;
        } else if (c == u'\r' || c == u'\n' || closed) {
            // A lone CR or LF outside quotes, or any character after a closing quote other than a
            // comma or CRLF, rejects the whole text rather than guessing.
            return std::nullopt;
        } else if (c == u'"' && field.isEmpty()) {
            // A quote opens a quoted field only at a field's start; a quote in the middle of an
            // unquoted field falls to the last branch and is kept as text.
            quoted = true;
        } else {
            field += c;
        }
    }
    // Text that stops inside quotes or in the middle of a record has no final CRLF; an empty text
    // passes and gives an empty list.
    if (quoted || !record.isEmpty() || !field.isEmpty())
        return std::nullopt;
    return records;
}

// The file as UTF-8 without a byte-order mark, parsed; fails the test otherwise.
QList<QStringList> readCsv(const QString &path)
{
    // Reads the raw bytes, so the mark and the encoding are judged before any decoding.
    const QByteArray bytes = contentOf(path);
    // Checked on the bytes, so a leading mark is caught whatever the decoder would do with it.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        qWarning("%s starts with a byte-order mark", qPrintable(path));
        // Each failure gives an empty list after a warning; a caller comparing rows then fails on
        // the count, and the warning says why.
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // Invalid UTF-8 sequences set the decoder's error flag instead of stopping the decode.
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

// The answers file's twenty-six column names in order; BoardTaken and BoardLost supply the
// expected values for the last eleven of them.
const QStringList AnswersHeader{"日時", "ゲーム", "問題", "札番号", "決まり字", "上の句の表記", "下の句の表記",
                                "札の数", "表示速度", "お手つき", "時間（秒）", "表示された字数", "札が決まった字",
                                "札が決まってから（秒）", "取れなかった", "種類", "空札", "陣", "段", "位置", "取った",
                                "お手つきの種類", "読む速さ（％）", "送った", "送られた", "計測の起点"};
// What a board's answer shows in the columns added after it, taken or lost, timed in silence.
const QStringList BoardTaken{"八枚", "0", "", "", "", "1", "", "", "0", "0", "文字"};
// Differs from BoardTaken only in its sixth value, the column that says whether the card was
// taken.
const QStringList BoardLost{"八枚", "0", "", "", "", "0", "", "", "0", "0", "文字"};
// The poems file's twelve column names; each poem's row must have exactly as many fields.
const QStringList PoemsHeader{"札番号", "決まり字", "決まり字の字数", "上の句", "上の句の読み", "下の句", "歌人",
                              "出題回数", "取れなかった回数", "お手つき回数", "札が決まってからの中央値（秒）",
                              "最近の取り時間の平均（秒）"};

// The milliseconds make each expected timestamp end in .123, showing that written times keep them.
const QDateTime Start(QDate(2026, 12, 17), QTime(15, 4, 5, 123));

// Builds a board answer from the fields the tests vary. The poem is one-based and stored as
// poemIndex poem - 1, a question number of 1 marks the start of a game, and every answer has 20
// cards at reveal speed 4, which reappear as the "20" and "4" columns of each row.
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
    // Answers one and four both have question number 1, so the fourth begins a second game; the
    // times are Start, 10 s later, 20 s later and one day later.
    return {
        answer(Start, 1, 1, 0, 1, 1, 3.25, 5, 4, 0.5, false),
        answer(Start.addSecs(10), 2, 87, 2, 3, 0, 1.5, 1, 2, -0.125, false),
        answer(Start.addSecs(20), 3, 1, 0, 3, 1, 4.0, 8, 4, 2.0, true),
        answer(Start.addDays(1), 1, 1, 2, 1, 0, 2.0, 6, 4, 1.0, false),
    };
}

// Lists every name in a folder, hidden and system ones such as pipes and sockets included, without
// . and ..; comparing the list before and after shows that no temporary or stray file was left.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void setTimeZone(const char *tz)
{
    // tzset makes the C library read TZ again, so a zone set in the middle of a running test takes
    // effect at once.
    qputenv("TZ", tz);
    tzset();
}

// What a name is on the disk itself, a link not followed: the same kind, node and device
// number before and after means it was left exactly as it was.
struct Identity
{
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t device = 0;
    bool operator==(const Identity &) const = default;
};

// Uses lstat so a symbolic link is described itself, not the file it points to; a failed lstat
// returns the default Identity, so a name absent both before and after compares equal.
Identity identityOf(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_mode, status.st_ino, status.st_rdev};
}

// A socket bound to `path`, open until the caller closes it; -1 when none could be made.
int bindSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must fit in sun_path with at least one byte to spare, so the zero-filled address
    // keeps its terminating zero; a longer name gives -1 rather than a shortened path.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    std::copy(name.begin(), name.end(), address.sun_path);
    // If socket() itself fails its -1 is returned as is; if bind fails the descriptor is closed
    // before -1 is returned.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Enough answers for several calls of an export's progress.
QList<HistoryAnswer> manyAnswers(int count)
{
    QList<HistoryAnswer> answers;
    for (int k = 0; k < count; ++k)
        answers << answer(Start.addSecs(k), k % 50 + 1, k % 100 + 1, 0, 1, 0, 1.0, 3, 2, 0.5, false);
    return answers;
}

} // namespace

// Each private slot is a Qt Test case; init and cleanup run around every one, so each case gets
// its own folder, history path and time zone.
class TestHistoryExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test-only locations, so no run reads or writes the
        // user's real data.
        QStandardPaths::setTestModeEnabled(true);
        // A comma decimal separator must not reach the files.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void init()
    {
        // POSIX rules need no time zone database: Japan's time, without summer time.
        setTimeZone("JST-9");
        // A new folder per test; the history path below lies inside it, so no test sees another's
        // history.
        m_dir = enterFreshFolder();
        m_historyPath = m_dir->filePath(QStringLiteral("history.db"));
    }

    void cleanup()
    {
        // Resetting the pointer destroys the QTemporaryDir, which removes the folder with
        // everything left in it.
        m_dir.reset();
    }

    void answersFileHasEveryAnswerOldestFirst()
    {
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = sampleAnswers();
        // The game numbers compared below are read from answers after recording, so the test
        // relies on record having set each answer's game.
        QVERIFY(store.record(answers));
        const KimarijiTable &kimariji = filledKimariji();
        // An older, longer file of the name is replaced whole.
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        // A 100000-byte file under the target's name: if the export wrote over it without
        // truncating, the leftover bytes would break the parse or the row count.
        writeFile(path, QByteArray(100000, 'x'));

        QString error;
        QVERIFY2(HistoryExport::writeAnswers(store, store.path(), kimariji, path, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        const QList<QStringList> rows = readCsv(path);
        // One header and one row for each of the four answers.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0), AnswersHeader);
        const QString firstGame = QString::number(answers.at(0).game);
        const QString secondGame = QString::number(answers.at(3).game);
        QVERIFY(firstGame != secondGame);
        // Worked values: 3.25 s is written "3.250" and -0.125 stays "-0.125", three decimals with
        // a point despite the German locale; in these rows kamiColumn 0 and shimoColumn 1 show the
        // kanji label, 2 and 3 the kana label.
        QCOMPARE(rows.at(1), (QStringList{"2026-12-17T15:04:05.123+09:00", firstGame, "1", "1", "あきの", "漢字", "漢字",
                                          "20", "4", "1", "3.250", "5", "4", "0.500", "0"} + BoardTaken));
        QCOMPARE(rows.at(2), (QStringList{"2026-12-17T15:04:15.123+09:00", firstGame, "2", "87", "む", "かな", "かな",
                                          "20", "4", "0", "1.500", "1", "2", "-0.125", "0"} + BoardTaken));
        QCOMPARE(rows.at(3), (QStringList{"2026-12-17T15:04:25.123+09:00", firstGame, "3", "1", "あきの", "漢字", "かな",
                                          "20", "4", "1", "4.000", "8", "4", "2.000", "1"} + BoardLost));
        // Only the time, the second game's number, the question number and the poem are checked
        // for the next day's answer.
        QCOMPARE(rows.at(4).mid(0, 4), (QStringList{"2026-12-18T15:04:05.123+09:00", secondGame, "1", "1"}));
    }

    // A match's readings beside a board's question: each row says which it is and what its time
    // counted from, and a value that means nothing for its kind is left empty rather than shown
    // as a zero.
    void answersFileShowsAMatchsReadings()
    {
        // A match answer for poem 87 (poemIndex 86), taken from the opponent's upper row at slot
        // 10, read at 150 percent and timed from the sound.
        HistoryAnswer taken;
        taken.at = Start.addSecs(60);
        taken.mode = HistoryAnswer::Mode::Match;
        taken.beginsGame = true;
        taken.questionNo = 1;
        taken.poemIndex = 86;
        taken.kamiColumn = VerseTable::KamiKanji;
        taken.shimoColumn = VerseTable::ShimoKanji;
        taken.questionSeconds = 2.75;
        taken.decidingCharacter = 1;
        taken.fromDecidingSeconds = 0.625;
        taken.setPlace({FieldPlace::Side::Opponent, FieldPlace::Row::Upper, 10});
        taken.speedPercent = 150;
        taken.cardSent = true;
        taken.timedFrom = TimedFrom::Sound;
        // Each later answer copies taken and overrides only what its kind changes.
        HistoryAnswer karafuda = taken;
        karafuda.beginsGame = false;
        karafuda.questionNo = 2;
        karafuda.poemIndex = 1;
        karafuda.karafuda = true;
        // Side, row and slot of -1 mean no place, and row 3 expects those three columns empty.
        karafuda.side = karafuda.row = karafuda.slot = -1;
        karafuda.questionSeconds = karafuda.fromDecidingSeconds = 0;
        karafuda.falseTouches = 1;
        karafuda.fault = HistoryAnswer::Fault::Karafuda;
        karafuda.cardSent = false;
        HistoryAnswer dead = taken;
        dead.beginsGame = false;
        dead.questionNo = 3;
        dead.lost = true;
        dead.setPlace({FieldPlace::Side::Own, FieldPlace::Row::Lower, 0});
        dead.questionSeconds = dead.fromDecidingSeconds = 0;
        dead.falseTouches = 1;
        dead.fault = HistoryAnswer::Fault::WrongSide;
        dead.cardSent = false;
        dead.cardReceived = true;
        HistoryAnswer board = sampleAnswers().first();
        board.timedFrom = TimedFrom::VoicedStrip;
        // The board answer comes first, so rows follow this order in the file.
        QList<HistoryAnswer> answers{board, taken, karafuda, dead};
        HistoryStore store(m_historyPath);
        QVERIFY(store.record(answers));

        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        QString error;
        QVERIFY2(HistoryExport::writeAnswers(store, store.path(), filledKimariji(), path, &error), qPrintable(error));
        const QList<QStringList> rows = readCsv(path);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0), AnswersHeader);
        // From column 15 on, the board row holds the first ten board values, then a timed-from
        // label for VoicedStrip that differs from BoardTaken's plain one.
        QCOMPARE(rows.at(1).mid(15), BoardTaken.first(10) + QStringList{"文字（読み上げの時刻なし）"});
        const QString match = QString::number(answers.at(1).game);
        // The match is stored as its own game, not as part of the board answer's game.
        QVERIFY(match != rows.at(1).at(1));
        // Slot 10 is written "11", and in row 4 slot 0 is written "1", so places count from one;
        // card count, reveal speed and characters shown stay empty for a match, while false
        // touches show "0".
        QCOMPARE(rows.at(2), (QStringList{"2026-12-17T15:05:05.123+09:00", match, "1", "87", "む", "漢字", "漢字", "", "",
                                          "0", "2.750", "", "1", "0.625", "0", "一人取り", "0", "敵陣", "上段", "11", "1",
                                          "", "150", "1", "0", "音"}));
        // The karafuda and dead rows have zero seconds and expect those columns empty, and their
        // last column is empty although timedFrom was copied as Sound.
        QCOMPARE(rows.at(3).mid(7), (QStringList{"", "", "1", "", "", "1", "", "0", "一人取り", "1", "", "", "", "0",
                                                 "空札", "150", "0", "0", ""}));
        QCOMPARE(rows.at(4).mid(7), (QStringList{"", "", "1", "", "", "1", "", "1", "一人取り", "0", "自陣", "下段", "1",
                                                 "0", "反対の陣", "150", "0", "1", ""}));
    }

    void timesCarryTheirOffset_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("expected");

        QTest::newRow("east of Greenwich") << QByteArray("JST-9") << QStringLiteral("2026-12-17T15:04:05.123+09:00");
        // POSIX zone rules count offsets west of Greenwich as positive, so NST+3:30 must be
        // written -03:30.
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
        // Built after the zone is set, so the same clock time stands for a different instant in
        // each row of the data.
        answers.first().at = QDateTime(Start.date(), Start.time()); // local time in this zone
        QVERIFY(store.record(answers));
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        QString error;
        QVERIFY2(HistoryExport::writeAnswers(store, store.path(), filledKimariji(), path, &error), qPrintable(error));
        const QList<QStringList> rows = readCsv(path);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).at(0), expected);
        // Parsing the written text back must give the recorded instant, so the offset has to match
        // the moment, not only the format.
        QCOMPARE(QDateTime::fromString(expected, Qt::ISODateWithMs).toMSecsSinceEpoch(),
                 answers.first().at.toMSecsSinceEpoch());
    }

    void anEmptyHistoryGivesTheHeaderAlone()
    {
        // Nothing is recorded, so the export has no answers to write.
        HistoryStore store(m_historyPath);
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        QString error;
        QVERIFY2(HistoryExport::writeAnswers(store, store.path(), filledKimariji(), path, &error), qPrintable(error));
        // The file still exists and holds the header row alone, not nothing.
        QCOMPARE(readCsv(path), QList<QStringList>{AnswersHeader});
    }

    void poemsFileHasAllHundredPoems()
    {
        // The poems export reads the store's summary rather than the answers themselves.
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = sampleAnswers();
        QVERIFY(store.record(answers));
        const VerseTable &verses = filledVerses();
        const KimarijiTable kimariji(verses);
        const QString path = m_dir->filePath(QStringLiteral("poems.csv"));

        QString error;
        QVERIFY2(HistoryExport::writePoems(store.summary(), m_historyPath, verses, kimariji, path, &error), qPrintable(error));
        const QList<QStringList> rows = readCsv(path);
        // One header plus a row for every poem, whether it was asked or not.
        QCOMPARE(rows.size(), 1 + VerseTable::PoemCount);
        QCOMPARE(rows.at(0), PoemsHeader);
        // Poem 1 worked through: asked three times, lost once, false touches 1 + 1 + 0 = 2, median
        // from the deciding character (0.5 + 1.0) / 2 = 0.75 and mean time (3.25 + 2.0) / 2 =
        // 2.625, the values expected below.
        for (int poem = 1; poem <= VerseTable::PoemCount; ++poem) {
            QCOMPARE(rows.at(poem).size(), PoemsHeader.size());
            QCOMPARE(rows.at(poem).at(0), QString::number(poem));
        }
        // Right answers 0.5 and 1.0 from the deciding character, 3.25 and 2.0 in all; the lost
        // one counts as asked, lost and for its false touch, and for no time.
        QCOMPARE(rows.at(1), (QStringList{"1", "あきの", "3", "秋の田の　かりほの庵の　苫をあらみ",
                                          "あきのたの　かりおのいおの　とまおあらみ", "わが衣手は露にぬれつつ",
                                          "天智天皇", "3", "1", "2", "0.750", "2.625"}));
        // Taken only before its deciding character: a guess, which gives no typical time.
        QCOMPARE(rows.at(87).mid(7), (QStringList{"1", "0", "0", "", "1.500"}));
        // Never asked: no median and no mean, not zeros; the poet without the table's marks.
        QCOMPARE(rows.at(2), (QStringList{"2", "はるす", "3", "春すぎて　夏来にけらし　白妙の",
                                          "はるすぎて　なつきにけらし　しろたえの", "衣ほすてふ天の香具山",
                                          "持統天皇", "0", "0", "0", "", ""}));
    }

    // Only a comma, a quote, CR or LF forces quotes; a space or an empty text does not, and every
    // inner quote is doubled inside the outer pair.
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
        // The file in the way holds "kept" so the end can check that the failed exports left it as
        // it was.
        if (!madeFile.isEmpty())
            writeFile(m_dir->filePath(madeFile), "kept");
        if (!madeFolder.isEmpty())
            QVERIFY(QDir(m_dir->path()).mkdir(madeFolder));
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = sampleAnswers();
        QVERIFY(store.record(answers));
        // Taken after the store records, so only the exports' own effects can change it.
        const QStringList before = entries(m_dir->path());
        const QString path = m_dir->filePath(file);
        const VerseTable &verses = filledVerses();
        const KimarijiTable kimariji(verses);

        QString error;
        QVERIFY(!HistoryExport::writeAnswers(store, store.path(), kimariji, path, &error));
        // The message opens with a fixed heading and a blank line, then must name the target by
        // its native path and give the reason.
        QVERIFY2(error.startsWith(QStringLiteral("練習の記録を書き出せませんでした。\n\n")), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        error.clear();
        // The poems export must fail on the same place with the same path and reason.
        QVERIFY(!HistoryExport::writePoems(store.summary(), m_historyPath, verses, kimariji, path, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(reason), qPrintable(error));

        // Nothing was created or removed in the folder, so no temporary file was left behind.
        QCOMPARE(entries(m_dir->path()), before);
        if (!madeFile.isEmpty())
            QCOMPARE(contentOf(m_dir->filePath(madeFile)), QByteArray("kept"));
    }

    void aFolderWithoutWritePermissionKeepsTheOldFile()
    {
        // Root writes in every folder, so without a way to drop privileges the check would prove
        // nothing.
        if (!Unprivileged::available())
            QSKIP("root cannot become an unprivileged user here, and root writes in every folder");
        const VerseTable &verses = filledVerses();
        const KimarijiTable kimariji(verses);
        HistorySummary summary;
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
        writeFile(m_dir->filePath(QStringLiteral("locked/poems.csv")), "old");
        const QString locked = m_dir->filePath(QStringLiteral("locked"));
        // The owner may still list and enter the folder, but not create, rename or delete anything
        // in it.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

        struct Outcome
        {
            bool written;
            bool explained;
        };
        // Runs the export as an unprivileged user with a relative path; Outcome carries the two
        // findings back, and an empty outcome means the run itself failed.
        const auto outcome = Unprivileged::run(m_dir->path(), [&] {
            QString error;
            const QString path = QStringLiteral("locked/poems.csv");
            const bool written = HistoryExport::writePoems(summary, m_historyPath, verses, kimariji, path, &error);
            return Outcome{written, error.contains(path) && error.contains(QStringLiteral("書き込む許可がありません"))};
        });
        // Write permission is restored before any check, since a failed QVERIFY returns at once
        // and the locked folder would remain.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(outcome);
        QVERIFY(!outcome->written);
        QVERIFY(outcome->explained);
        QCOMPARE(contentOf(m_dir->filePath(QStringLiteral("locked/poems.csv"))), QByteArray("old"));
        // The folder still holds poems.csv alone, so no temporary file was left in it.
        QCOMPARE(entries(locked), QStringList{QStringLiteral("poems.csv")});
    }

    // The store says what is wrong with the history: a later version's is not "damaged".
    void anUnreadableHistoryLeavesTheOldFile_data()
    {
        QTest::addColumn<int>("userVersion"); // 0: no history at all, just text
        QTest::addColumn<QString>("words"); // what the player is told of the history

        QTest::newRow("not a history") << 0
            << QStringLiteral("練習の記録のファイルを開けませんでした。ファイルが壊れているか、");
        QTest::newRow("a later version's") << HistoryStore::SchemaVersion + 1
            << QStringLiteral("練習の記録のファイルは、この Velmo より新しい版で作られています。");
    }

    void anUnreadableHistoryLeavesTheOldFile()
    {
        QFETCH(int, userVersion);
        QFETCH(QString, words);
        // Version 0 writes 200 lines of text, which is no SQLite database; otherwise a real SQLite
        // file is made with user_version one above what the store knows.
        if (userVersion == 0) {
            writeFile(m_historyPath, QByteArray("not a history, and not to be touched\n").repeated(200));
        } else {
            QSqlDatabase later = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("later"));
            later.setDatabaseName(m_historyPath);
            QVERIFY(later.open());
            QVERIFY(QSqlQuery(later).exec(QStringLiteral("CREATE TABLE answers (id INTEGER PRIMARY KEY, kept TEXT)")));
            QVERIFY(QSqlQuery(later).exec(QStringLiteral("PRAGMA user_version=%1").arg(userVersion)));
            later.close();
            // The handle is dropped before removeDatabase, since Qt warns about and keeps a
            // connection that a QSqlDatabase object still refers to.
            later = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("later"));
        }
        // The bytes are kept to show that neither the store nor the export changed the history.
        const QByteArray history = contentOf(m_historyPath);
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        writeFile(path, "old");
        HistoryStore store(m_historyPath);

        QString error;
        QVERIFY(!HistoryExport::writeAnswers(store, store.path(), filledKimariji(), path, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(words), qPrintable(error));
        // The message also names the history file, not only the target.
        QVERIFY2(error.contains(m_historyPath), qPrintable(error));
        QCOMPARE(contentOf(path), QByteArray("old"));
        QCOMPARE(contentOf(m_historyPath), history);
        // Exactly these two names remain: the export added nothing beside them.
        QCOMPARE(entries(m_dir->path()), (QStringList{QStringLiteral("answers.csv"), QStringLiteral("history.db")}));
    }

    // Only a regular file is replaced. Neither export takes the place of anything else, nor
    // opens it: a pipe would wait for its reader, and root would turn a device into a file.
    void specialFilesAreNeverReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");

        const QString special = QStringLiteral("普通のファイルではありません");
        QTest::newRow("pipe") << QStringLiteral("fifo") << special;
        QTest::newRow("device node") << QStringLiteral("device") << special;
        QTest::newRow("socket") << QStringLiteral("socket") << special;
        QTest::newRow("link to a pipe") << QStringLiteral("link") << special;
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("同じ名前のフォルダーがあります。");
    }

    void specialFilesAreNeverReplaced()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = m_dir->filePath(QStringLiteral("out.csv"));
        const QByteArray name = QFile::encodeName(path);
        int socket = -1;
        // The guard closes the socket on every exit from the test, including a failed check's
        // early return.
        const auto closeSocket = qScopeGuard([&] {
            if (socket >= 0)
                ::close(socket);
        });
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            // Making a device node needs root, so other users skip this row.
            if (::geteuid() != 0)
                QSKIP("only root makes a device node");
            // A null device of the test's own, not the system's.
            QCOMPARE(::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
        } else if (kind == QLatin1String("socket")) {
            socket = bindSocket(path);
            QVERIFY(socket >= 0);
        } else if (kind == QLatin1String("link")) {
            QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
            // The link is out.csv itself, and its relative target pipe resolves inside the same
            // folder.
            QVERIFY(QFile::link(QStringLiteral("pipe"), path));
        } else {
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out.csv")));
        }
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = sampleAnswers();
        QVERIFY(store.record(answers));
        const QStringList before = entries(m_dir->path());
        const Identity identity = identityOf(path);
        // For every kind but link there is no pipe, and both reads give the default Identity.
        const Identity pipe = identityOf(m_dir->filePath(QStringLiteral("pipe")));
        const VerseTable &verses = filledVerses();
        const KimarijiTable kimariji(verses);

        QString error;
        QVERIFY(!HistoryExport::writeAnswers(store, store.path(), kimariji, path, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(reason), qPrintable(error));
        error.clear();
        QVERIFY(!HistoryExport::writePoems(store.summary(), m_historyPath, verses, kimariji, path, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains(reason), qPrintable(error));

        QCOMPARE(entries(m_dir->path()), before);
        // Same kind, node and number: the thing in the way was neither replaced nor made again.
        QVERIFY(identity == identityOf(path));
        QVERIFY(pipe == identityOf(m_dir->filePath(QStringLiteral("pipe"))));
    }

    void progressCountsUpToTheWhole()
    {
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = manyAnswers(600);
        QVERIFY(store.record(answers));
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        // Every progress call is recorded in order, with its written and total counts.
        QList<QPair<qint64, qint64>> told;
        const auto tell = [&](qint64 written, qint64 total) {
            told << qMakePair(written, total);
            return true;
        };
        // Starts true, so the check below shows that the export itself set it to false.
        bool cancelled = true;
        QString error;
        QVERIFY2(HistoryExport::writeAnswers(store, store.path(), filledKimariji(), path, &error, tell, &cancelled),
                 qPrintable(error));
        QVERIFY(!cancelled);
        QCOMPARE(readCsv(path).size(), 1 + 600);
        // 600 answers are enough for at least one call between the first and the last.
        QVERIFY2(told.size() >= 3, "told at the start, on the way and at the end");
        QCOMPARE(told.constFirst(), qMakePair(qint64(0), qint64(600)));
        QCOMPARE(told.constLast(), qMakePair(qint64(600), qint64(600)));
        // Written counts rise strictly from call to call, and the total stays 600 throughout.
        for (qsizetype k = 1; k < told.size(); ++k)
            QVERIFY(told.at(k - 1).first < told.at(k).first && told.at(k).second == 600);
    }

    // Cancelled, wherever it is: no file, an old one as it was, and no failure to report.
    void aCancelledExportLeavesNoFile_data()
    {
        QTest::addColumn<int>("cancelAt"); // the call of progress that answers false; -1: the last
        QTest::addColumn<bool>("oldFile");

        QTest::newRow("at the start") << 0 << false;
        QTest::newRow("on the way, over an old file") << 1 << true;
        QTest::newRow("at the end, over an old file") << -1 << true;
    }

    void aCancelledExportLeavesNoFile()
    {
        QFETCH(int, cancelAt);
        QFETCH(bool, oldFile);
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = manyAnswers(600);
        QVERIFY(store.record(answers));
        const QString path = m_dir->filePath(QStringLiteral("answers.csv"));
        if (oldFile)
            writeFile(path, "old");
        const QStringList before = entries(m_dir->path());
        int calls = 0;
        const auto tell = [&](qint64 written, qint64 total) {
            // With cancelAt 1, call 0 answers true and call 1 false; with -1, only the call whose
            // written count equals the total, the last, answers false.
            const int call = calls++;
            return call != cancelAt && !(cancelAt < 0 && written == total);
        };
        bool cancelled = false;
        QString error;
        QVERIFY(!HistoryExport::writeAnswers(store, store.path(), filledKimariji(), path, &error, tell, &cancelled));
        QVERIFY(cancelled);
        // A cancel is not reported as a failure, so the failure heading must be absent.
        QVERIFY2(!error.contains(QStringLiteral("書き出せませんでした")), qPrintable(error));
        // The listing is unchanged: no new file, no temporary one, and the old file still there.
        QCOMPARE(entries(m_dir->path()), before);
        if (oldFile)
            QCOMPARE(contentOf(path), QByteArray("old"));
    }

    // A whole row, not a field alone: fields that need quoting, beside ones that do not,
    // come back from a reader as they went in.
    void aRowKeepsCommasQuotesAndLineBreaks()
    {
        // The row mixes a comma, quotes, a bare CR, an empty field and CRLF with plain text.
        const QStringList row{QStringLiteral("秋の田の, かりほの庵の"), QStringLiteral("\"苫\"をあらみ"),
                              QStringLiteral("a\rb"), QString(), QStringLiteral("\r\n"), QStringLiteral("end")};
        const QString path = m_dir->filePath(QStringLiteral("row.csv"));
        // Written through CsvFile directly: open, rows, then commit, with reason() saying why a
        // commit failed.
        CsvFile file(path);
        QVERIFY(file.open());
        file.writeRow({QStringLiteral("one"), QStringLiteral("two")});
        file.writeRow(row);
        QVERIFY2(file.commit(), qPrintable(file.reason()));
        QCOMPARE(readCsv(path), (QList<QStringList>{{QStringLiteral("one"), QStringLiteral("two")}, row}));
    }

    void theHistoryItselfIsNeverTheTarget()
    {
        HistoryStore store(m_historyPath);
        QList<HistoryAnswer> answers = sampleAnswers();
        QVERIFY(store.record(answers));

        QString error;
        // The target is the history's own path, which must be refused.
        QVERIFY(!HistoryExport::writeAnswers(store, store.path(), filledKimariji(), m_historyPath, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(m_historyPath)), qPrintable(error));
        // Wherever the history lives, not only in the per-user data location.
        error.clear();
        // A -wal name beside the history is refused as well, with its own message.
        QVERIFY(!HistoryExport::writePoems(store.summary(), m_historyPath, filledVerses(), filledKimariji(),
                                           m_historyPath + QStringLiteral("-wal"), &error));
        QVERIFY2(error.contains(QStringLiteral("練習の記録のファイルそのものには書き出せません")), qPrintable(error));
        // Reopening shows all four answers still recorded, so the refused exports left the history
        // intact.
        HistoryStore reopened(m_historyPath);
        QCOMPARE(reopened.summary().answerCount, answers.size());
    }

    // Before the first answer the store reads an empty history in the file's place; the
    // file's name, however it is spelled, is still never a place for the CSV.
    void theHistoryNotMadeYetIsNeverTheTarget()
    {
        // The folder is made, but no history file exists in it yet.
        const QString historyPath = m_dir->filePath(QStringLiteral("new/history.db"));
        QVERIFY(QDir().mkpath(QFileInfo(historyPath).absolutePath()));
        // The store reads from whatever pathForReading returns, while the export receives the real
        // history path as its second argument; the refusal rests on that argument.
        HistoryStore store(HistoryStore::pathForReading(historyPath));
        // The same file by three names: as written, through ./ and ../ that resolve back to new,
        // and with the -journal suffix.
        for (const QString &target : {historyPath, m_dir->filePath(QStringLiteral("new/./../new/history.db")),
                                      historyPath + QStringLiteral("-journal")}) {
            QString error;
            QVERIFY(!HistoryExport::writeAnswers(store, historyPath, filledKimariji(), target, &error));
            QVERIFY2(error.contains(QStringLiteral("練習の記録のファイルそのものには書き出せません")), qPrintable(error));
            // The refusal creates nothing at the target.
            QVERIFY(!QFileInfo::exists(target));
        }
    }

private:
    // The per-test temporary folder, made in init and deleted in cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    // history.db inside the test's folder, shared by the stores a test opens.
    QString m_historyPath;
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestHistoryExport)
#include "tst_historyexport.moc"
