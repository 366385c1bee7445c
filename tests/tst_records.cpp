/*
 * Checks the high-score table kept in FileName: ranking and writing a new result with
 * RegisterRecord, reading it back with ShowRecords, the time and date texts, the sort order, and
 * how the file behaves when it is missing, differently cased, a folder, or written by crashing,
 * blocked or concurrent writers. Expected files are built byte by byte with rec and compared whole
 * with contentOf, so each test pins the exact layout, not just parsed values. Each test runs in a
 * fresh folder from init and uses relative names. The cross-process tests drive a helper program
 * at REGISTER_ONCE_PATH whose exit code carries the RegisterOutcome.
 */
#include "testsupport.h"
#include "records/highscorefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <bit>
#include <limits>
#include <memory>

using namespace HighScoreFile;

namespace {

// Records are put together byte by byte here, never by the writer under test, so that the
// tests read what any program following the format writes.
QByteArray rec(QByteArrayView name, float time, qint16 faults, QByteArrayView date = "-1999.08:15")
{
    // Callers passing raw bytes must size them themselves: a name of at most NameLength bytes and
    // a date of exactly DateLength bytes, as the default date is.
    Q_ASSERT(name.size() <= NameLength && date.size() == DateLength);
    QByteArray bytes = name.toByteArray();
    // Short names are padded with ASCII spaces up to NameLength, so entered("") is a name made
    // only of spaces.
    bytes.append(NameLength - name.size(), ' ');
    // The float's bit pattern is written lowest byte first, so NaN and infinities are stored as
    // they are and the layout is little-endian on any host; 1.0f, bits 0x3F800000, becomes 00 00
    // 80 3F.
    const auto bits = std::bit_cast<quint32>(time);
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((bits >> shift) & 0xFF);
    // Casting to quint16 first keeps negative counts in two's complement: -5 becomes 0xFFFB,
    // written FB then FF.
    const auto count = static_cast<quint16>(faults);
    bytes += static_cast<char>(count & 0xFF);
    bytes += static_cast<char>(count >> 8);
    bytes += date;
    return bytes;
}

// A fixed registration moment keeps expected dates stable; only its year, hour and minute reach
// the file, giving -2003.13:45.
const QDateTime Now(QDate(2003, 5, 12), QTime(13, 45, 30));

// A result registered at Now.
QByteArray entered(QByteArrayView name, float time, qint16 faults)
{
    // The date must equal what dateText makes of Now, which the afternoon row of
    // theDateKeepsYearHourAndMinute checks.
    return rec(name, time, faults, "-2003.13:45");
}

// The ten records are in rank order, by false touches ascending and then by time within a count,
// so Nine and Ten are already sorted and Jun is the tenth a new result competes with.
const QByteArray A = rec("Aoi", 2.0f, 0);
const QByteArray B = rec("Ben", 3.0f, 0);
const QByteArray C = rec("Chie", 1.5f, 1);
const QByteArray D = rec("Dai", 2.5f, 1);
const QByteArray E = rec("Emi", 4.0f, 1);
const QByteArray F = rec("Fumi", 1.0f, 2);
const QByteArray G = rec("Gen", 3.0f, 2);
const QByteArray H = rec("Hana", 2.0f, 3);
const QByteArray I = rec("Isamu", 5.0f, 3);
const QByteArray J = rec("Jun", 6.0f, 3);
const QByteArray Nine = A + B + C + D + E + F + G + H + I;
const QByteArray Ten = Nine + J;

// Twenty bytes, two per character, so left(18) holds the first nine characters of Kanji10Text and
// left(16) the first eight.
const QByteArray Kanji10 = "\x88\xea\x93\xf1\x8e\x4f\x8e\x6c\x8c\xdc\x98\x5a\x8e\xb5\x94\xaa\x8b\xe3\x8f\x5c"; // 一…十
const QString Kanji10Text = QString::fromUtf8("一二三四五六七八九十");
const QByteArray Yamada = "\x8e\x52\x93\x63\x91\xbe\x98\x59"; // 山田太郎

QString padded(const QString &name)
{
    // Pads by QString characters, not bytes: a four-kanji name gets fourteen spaces although it
    // fills eight bytes in the file.
    return name + QString(NameLength - name.size(), QLatin1Char(' '));
}

// One row of the high-score window: name, false touches, time and date cells.
QString row(const QString &name, const QString &faults, const QString &time, const QString &date = "-1999.08:15")
{
    return padded(name) + '|' + faults + '|' + time + '|' + date;
}

// Flattens ShowRecords into comparable strings; "<nothing>" marks the case where no table could be
// read at all, which differs from the empty list an empty table gives.
QStringList shownRows()
{
    const auto records = ShowRecords();
    if (!records)
        return {QStringLiteral("<nothing>")};
    QStringList rows;
    for (const HighScoreRecord &r : *records)
        rows += r.name + '|' + QString::number(r.faultCount) + '|' + formatTime(r.averageTime) + '|' + r.date;
    return rows;
}

// Holds only a name to identify entries and the two keys the ranking compares, so sortRecords can
// be tested without building file records.
struct Keyed
{
    QString name;
    float averageTime;
    qint16 faultCount;
};

QString namesOf(const QList<Keyed> &table)
{
    QString names;
    for (const Keyed &entry : table)
        names += entry.name;
    return names;
}

// Starts the helper without waiting for it; its error output goes to the test's own so helper
// failures show in the log, and the caller waits on the process.
std::unique_ptr<QProcess> startRegisterOnce(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral(REGISTER_ONCE_PATH));
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    return process;
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

} // namespace

// Needed so RegisterOutcome and Keyed, through QList<Keyed>, can serve as QTest data columns,
// which are held in QVariant.
Q_DECLARE_METATYPE(HighScoreFile::RegisterOutcome)
Q_DECLARE_METATYPE(Keyed)

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Makes QStandardPaths return test locations, so a run cannot touch the user's real
        // folders.
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        // Every test starts in an empty folder, and the tests name files relative to it and list
        // it with QDir(), so no table carries over between rows.
        m_dir = enterFreshFolder();
    }

    void registering_data()
    {
        // Per row: whether the table exists, its bytes, the result, whether the player already
        // registered, the expected outcome and the exact bytes the file must hold afterwards.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("time");
        QTest::addColumn<int>("faults");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<RegisterOutcome>("outcome");
        QTest::addColumn<QByteArray>("after");

        const auto entered_ = RegisterOutcome::Entered;
        const QString shin = QStringLiteral("Shin");

        QTest::newRow("no file: any result enters")
            << false << QByteArray() << shin << 99.0f << 50 << false << entered_ << entered("Shin", 99.0f, 50);
        QTest::newRow("empty file") << true << QByteArray() << shin << 1.25f << 0 << false << entered_
                                    << entered("Shin", 1.25f, 0);
        // With fewer than ten records nothing is refused: one fault at 9.5 seconds goes after Chie
        // (one fault, 1.5) and before Hana, who has three.
        QTest::newRow("fewer than ten: a poor result enters, sorted into place")
            << true << A + C + H << shin << 9.5f << 1 << false << entered_ << A + C + entered("Shin", 9.5f, 1) + H;
        QTest::newRow("fewer than ten: the poorest goes last")
            << true << A + C + H << shin << 0.5f << 20 << false << entered_ << A + C + H + entered("Shin", 0.5f, 20);
        // The 20 bytes after C are no whole record and are dropped; no faults at 1.0 seconds ranks
        // ahead of Aoi's 2.0.
        QTest::newRow("a trailing fragment is written over")
            << true << A + C + QByteArray(20, '\x7f') << shin << 1.0f << 0 << false << entered_
            << entered("Shin", 1.0f, 0) + A + C;
        QTest::newRow("nine: the tenth place is free")
            << true << Nine << shin << 9.0f << 3 << false << entered_ << Nine + entered("Shin", 9.0f, 3);
        // Against a full table only the tenth, Jun with three faults at 6.0, is compared: four
        // faults is TooPoor, three faults at 6.0 or slower is NearlyQualified, and the file stays
        // untouched.
        QTest::newRow("ten, more false touches than the tenth")
            << true << Ten << shin << 0.1f << 4 << false << RegisterOutcome::TooPoor << Ten;
        QTest::newRow("ten, as many false touches and slower")
            << true << Ten << shin << 6.5f << 3 << false << RegisterOutcome::NearlyQualified << Ten;
        QTest::newRow("ten, as many false touches and as fast")
            << true << Ten << shin << 6.0f << 3 << false << RegisterOutcome::NearlyQualified << Ten;
        // Three faults at 4.0 beats Jun, who drops out, and lands after Hana (2.0) but before
        // Isamu (5.0).
        QTest::newRow("ten, as many false touches and faster: moves past the slower ones")
            << true << Ten << shin << 4.0f << 3 << false << entered_
            << A + B + C + D + E + F + G + H + entered("Shin", 4.0f, 3) + I;
        QTest::newRow("ten, fastest of its count: never past fewer false touches")
            << true << Ten << shin << 0.5f << 3 << false << entered_
            << A + B + C + D + E + F + G + entered("Shin", 0.5f, 3) + H + I;
        QTest::newRow("ten, fewer false touches: the tenth goes whatever the time")
            << true << Ten << shin << 9.0f << 0 << false << entered_
            << A + B + entered("Shin", 9.0f, 0) + C + D + E + F + G + H + I;
        // The table is sorted before the tenth is picked, so Kyu with nine faults, though first in
        // the file, is the one replaced by seven faults.
        QTest::newRow("ten out of order: the worst entry gives way, wherever it stands")
            << true << rec("Kyu", 1.0f, 9) + Nine << shin << 1.0f << 7 << false << entered_
            << Nine + entered("Shin", 1.0f, 7);
        // Sorting brings Aoi to the front and Jun to tenth, so Jun is dropped, not Aoi.
        QTest::newRow("ten out of order: the best entry standing tenth is kept")
            << true << J + B + C + D + E + F + G + H + I + A << shin << 1.0f << 0 << false << entered_
            << entered("Shin", 1.0f, 0) + A + B + C + D + E + F + G + H + I;
        const QByteArray nan = rec("Nan", NaN, 3);
        // A NaN time ranks below every real time of its count, so 6.5 seconds, only
        // NearlyQualified against Jun's 6.0, replaces it.
        QTest::newRow("ten, a NaN time tenth gives way to as many false touches")
            << true << Nine + nan << shin << 6.5f << 3 << false << entered_ << Nine + entered("Shin", 6.5f, 3);
        // Even for a player already registered the table is sorted and rewritten: Aoi at 2.0 moves
        // ahead of the NaN record, and Chie, with one fault, stays last.
        QTest::newRow("a NaN time goes after the real times of its false-touch count")
            << true << rec("Nan", NaN, 0) + A + C << shin << 0.1f << 0 << true << RegisterOutcome::AlreadyRegistered
            << A + rec("Nan", NaN, 0) + C;
        QTest::newRow("second registration, ten")
            << true << Ten << shin << 0.1f << 0 << true << RegisterOutcome::AlreadyRegistered << Ten;
        // A table already in order is left as it is, so the three stray bytes after C remain.
        QTest::newRow("second registration, fewer than ten: the fragment stays too")
            << true << A + C + QByteArray("xyz") << shin << 0.1f << 0 << true << RegisterOutcome::AlreadyRegistered
            << A + C + QByteArray("xyz");
        QTest::newRow("a file out of order is put in order whatever happened")
            << true << J + C + A << shin << 0.1f << 0 << true << RegisterOutcome::AlreadyRegistered << A + C + J;
        const QByteArray x = rec("X", 2.0f, 1), y = rec("Y", 2.0f, 1), z = rec("Z", 1.0f, 0);
        // Z is swapped with X in the first pass, giving Z Y X; Y and X are equal, so the second
        // pass moves nothing and their first order is lost.
        QTest::newRow("entries equal in both keys end as the exchanges leave them")
            << true << x + y + z << shin << 0.1f << 0 << true << RegisterOutcome::AlreadyRegistered << z + y + x;
        const QByteArray kei = rec("Kei", 0.1f, 0), ken = rec("Ken", 0.2f, 0);
        // Kei and Ken would rank first but lie past the tenth record, so only the first ten are
        // ranked: Jun drops out and the two extras are copied after the new ten unchanged.
        QTest::newRow("past the tenth record nothing is ranked, and it is carried over")
            << true << Ten + kei + ken << shin << 1.0f << 0 << false << entered_
            << entered("Shin", 1.0f, 0) + A + B + C + D + E + F + G + H + I + kei + ken;
        // When the result does not qualify, even a partial record past the tenth stays byte for
        // byte.
        QTest::newRow("past the tenth record, not good enough")
            << true << Ten + kei + ken.left(9) << shin << 1.0f << 4 << false << RegisterOutcome::TooPoor
            << Ten + kei + ken.left(9);
        // Explicit sizes keep the embedded NUL bytes; the name and date hold bytes that are
        // neither valid Shift-JIS nor ASCII, and the row expects them copied back unchanged, not
        // decoded and encoded again.
        const QByteArray damaged = rec(QByteArray("\xff\x81" "A\x00", 4), 3.0f, 1, QByteArray("\x82\xa0-2003.1\x00:", 11));
        const QByteArray katakana = rec("\xb6\xd9\xc0", 2.0f, 0);
        QTest::newRow("entries another program wrote move byte for byte")
            << true << damaged + katakana << shin << 1.0f << 1 << false << entered_
            << katakana + entered("Shin", 1.0f, 1) + damaged;

        // Names are stored in Shift-JIS and cut at 18 bytes: of 26 ASCII letters the first 18
        // remain.
        QTest::newRow("a long name is cut to 18 characters")
            << false << QByteArray() << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << 1.0f << 0 << false << entered_
            << entered("ABCDEFGHIJKLMNOPQR", 1.0f, 0);
        QTest::newRow("a long kanji name is cut to 18 bytes")
            << false << QByteArray() << Kanji10Text << 1.0f << 0 << false << entered_
            << entered(Kanji10.left(18), 1.0f, 0);
        // A plus nine kanji needs 19 bytes; the ninth kanji would be split, so it is dropped and
        // the 17 bytes left are padded with one space.
        QTest::newRow("a double-byte character that does not fit whole is left out")
            << false << QByteArray() << "A" + Kanji10Text.left(9) << 1.0f << 0 << false << entered_
            << entered("A" + Kanji10.left(16), 1.0f, 0);
        QTest::newRow("an empty name is spaces")
            << false << QByteArray() << QString() << 1.0f << 0 << false << entered_ << entered("", 1.0f, 0);
        QTest::newRow("half-width katakana take a byte each")
            << false << QByteArray() << QString::fromUtf8("ｶﾙﾀ ﾄﾘ") << 1.0f << 0 << false << entered_
            << entered("\xb6\xd9\xc0 \xc4\xd8", 1.0f, 0);
        // The emoji is one character, two UTF-16 units, yet becomes a single question mark, so the
        // name is three bytes.
        QTest::newRow("a character Shift-JIS lacks is a question mark")
            << false << QByteArray() << QString::fromUtf8("A😀B") << 1.0f << 0 << false << entered_
            << entered("A?B", 1.0f, 0);
    }

    void registering()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QString, name);
        QFETCH(float, time);
        QFETCH(int, faults);
        QFETCH(bool, registered);
        QFETCH(RegisterOutcome, outcome);
        QFETCH(QByteArray, after);
        // Rows with exists false leave the folder empty, so RegisterRecord has to create the table
        // itself.
        if (exists)
            writeFile(FileName, before);

        // The int column is narrowed to qint16 for the call, so rows must stay within qint16
        // range.
        QCOMPARE(RegisterRecord(name, time, static_cast<qint16>(faults), registered, Now), outcome);
        // The whole file is compared, so any change in order, padding, date or leftover bytes
        // fails the row.
        QCOMPARE(contentOf(FileName), after);
    }

    void messagesAreTheGameTexts()
    {
        // Entered has no message; the other three refusals map to fixed texts, and CannotWrite
        // only needs some text.
        QCOMPARE(messageFor(RegisterOutcome::Entered), QString());
        QCOMPARE(messageFor(RegisterOutcome::AlreadyRegistered), QString::fromUtf8("登録のチャンスは一度です。再登録はできません。"));
        QCOMPARE(messageFor(RegisterOutcome::NearlyQualified), QString::fromUtf8("非常に惜しいです。もう少しで登録できます。"));
        QCOMPARE(messageFor(RegisterOutcome::TooPoor), QString::fromUtf8("残念ながら、成績が悪くて登録できません！"));
        QVERIFY(!messageFor(RegisterOutcome::CannotWrite).isEmpty());
    }

    void showingRecords_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("no records") << QByteArray() << QStringList();
        // Names are decoded from Shift-JIS and padded to 18 characters for display; 12.345 seconds
        // shows rounded to 12.35.
        QTest::newRow("names padded to 18 characters")
            << rec("Taro", 3.5f, 0) + rec(Yamada, 12.345f, 2)
            << QStringList{row("Taro", "0", "3.50"), row(QString::fromUtf8("山田太郎"), "2", "12.35")};
        QTest::newRow("half-width katakana")
            << rec("\xb6\xd9\xc0 \xc4\xd8", 1.0f, 1) << QStringList{row(QString::fromUtf8("ｶﾙﾀ ﾄﾘ"), "1", "1.00")};
        QTest::newRow("a kanji name filling all 18 bytes")
            << rec(Kanji10.left(18), 1.0f, 1) << QStringList{row(Kanji10Text.left(9), "1", "1.00")};
        // The last byte starts a double-byte character with nothing after it in the name field, so
        // A is kept and the cut character shows as one U+FFFD.
        QTest::newRow("a name another writer cut in a character")
            << rec(Kanji10.left(16) + "A\x88", 1.0f, 1)
            << QStringList{row(Kanji10Text.left(8) + "A\uFFFD", "1", "1.00")};
        // Each invalid byte and each control byte (NUL, line feed, DEL) shows as its own U+FFFD,
        // while A and b come through.
        QTest::newRow("bytes that are not Shift-JIS, and control bytes")
            << rec(QByteArray("\xff\x80" "Ab\x00\x0a\x7f", 7), 1.0f, 1)
            << QStringList{row(QString::fromUtf8("\uFFFD\uFFFDAb\uFFFD\uFFFD\uFFFD"), "1", "1.00")};
        QTest::newRow("a date that is not ASCII")
            << rec("T", 1.0f, 1, QByteArray("\x82\xa0-2003.1\x00:", 11))
            << QStringList{row("T", "1", "1.00", QString::fromUtf8("\uFFFD\uFFFD-2003.1\uFFFD:"))};
        // 34 bytes are less than one record built by rec, so only Taro's row appears.
        QTest::newRow("a trailing fragment is ignored")
            << rec("Taro", 3.5f, 0) + QByteArray(34, 'x') << QStringList{row("Taro", "0", "3.50")};
        const QStringList tenRows{row("Aoi", "0", "2.00"),  row("Ben", "0", "3.00"),  row("Chie", "1", "1.50"),
                                  row("Dai", "1", "2.50"),  row("Emi", "1", "4.00"),  row("Fumi", "2", "1.00"),
                                  row("Gen", "2", "3.00"),  row("Hana", "3", "2.00"), row("Isamu", "3", "5.00"),
                                  row("Jun", "3", "6.00")};
        QTest::newRow("ten full records") << Ten << tenRows;
        QTest::newRow("only the first ten of twelve") << Ten + rec("Kei", 0.1f, 0) + rec("Ken", 0.2f, 0) << tenRows;
        // Counts are read as signed 16-bit values, and times that are NaN, infinite or beyond the
        // display show as a dash or a bounded marker instead of digits.
        QTest::newRow("damaged numbers")
            << rec("N", NaN, -5) + rec("P", Inf, 32767) + rec("M", -Inf, -32768) + rec("H", 3e30f, 0)
            << QStringList{row("N", "-5", QString::fromUtf8("—")), row("P", "32767", ">99999.99"),
                           row("M", "-32768", "<-99999.99"), row("H", "0", ">99999.99")};
    }

    void showingRecords()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, rows);
        writeFile(FileName, content);

        QCOMPARE(shownRows(), rows);
        // Showing must not change the file, not even to drop a fragment.
        QCOMPARE(contentOf(FileName), content);
    }

    void aRegisteredNameShowsAsTyped()
    {
        const QString name = QString::fromUtf8("山田ｶﾙﾀ");
        // Mixing kanji and half-width katakana checks the round trip: encoding on register and
        // decoding on show give back the typed text, dated by Now.
        QCOMPARE(RegisterRecord(name, 3.5f, 2, false, Now), RegisterOutcome::Entered);
        QCOMPARE(shownRows(), QStringList{row(name, "2", "3.50", "-2003.13:45")});
    }

    void timesShowAsZeroPointZeroZero_data()
    {
        QTest::addColumn<float>("seconds");
        QTest::addColumn<QString>("text");

        QTest::newRow("whole") << 0.0f << QStringLiteral("0.00");
        QTest::newRow("one decimal") << 3.5f << QStringLiteral("3.50");
        QTest::newRow("rounded up") << 12.345f << QStringLiteral("12.35");
        QTest::newRow("a carry into the seconds") << 9.999f << QStringLiteral("10.00");
        // 0.125 is exact in binary, so this is a true half and rounds up; 2.675f is stored
        // slightly below 2.675 and so rounds down.
        QTest::newRow("an exact half goes away from zero") << 0.125f << QStringLiteral("0.13");
        QTest::newRow("the stored value decides, not its decimal spelling") << 2.675f << QStringLiteral("2.67");
        // -0.004 rounds to zero and must show without a minus sign.
        QTest::newRow("a tiny negative is no negative zero") << -0.004f << QStringLiteral("0.00");
        QTest::newRow("negative") << -3.5f << QStringLiteral("-3.50");
        // Up to 99999.99 the digits fit; above it shows >99999.99, below -99999.99 it shows
        // <-99999.99.
        QTest::newRow("the largest that fits") << 99999.99f << QStringLiteral("99999.99");
        QTest::newRow("too large") << 100000.0f << QStringLiteral(">99999.99");
        QTest::newRow("too small") << -1e9f << QStringLiteral("<-99999.99");
        QTest::newRow("largest float") << std::numeric_limits<float>::max() << QStringLiteral(">99999.99");
    }

    void timesShowAsZeroPointZeroZero()
    {
        QFETCH(float, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatTime(seconds), text);
    }

    void theDateKeepsYearHourAndMinute_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");

        QTest::newRow("afternoon") << Now << QStringLiteral("-2003.13:45");
        QTest::newRow("last minute of a year") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << QStringLiteral("-1999.23:59");
        // The year is padded to four digits, hour and minute to two; month, day and seconds are
        // dropped.
        QTest::newRow("midnight, early year") << QDateTime(QDate(987, 1, 2), QTime(0, 5)) << QStringLiteral("-0987.00:05");
        // An invalid QDateTime gives zeros rather than empty text, so the field keeps its eleven
        // characters.
        QTest::newRow("no date at all") << QDateTime() << QStringLiteral("-0000.00:00");
    }

    void theDateKeepsYearHourAndMinute()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(dateText(now), text);
    }

    void sortPasses_data()
    {
        QTest::addColumn<QList<Keyed>>("table");
        QTest::addColumn<QString>("order");

        // The expected orders are those of a selection sort by false touches then time: each pass
        // takes the first smallest remaining entry and swaps it into place, so entries equal in
        // both keys can change order.
        QTest::newRow("in order: nothing moves, equals included")
            << QList<Keyed>{{"a", 1, 0}, {"b", 1, 0}, {"c", 2, 0}, {"d", 0.5f, 1}} << QStringLiteral("abcd");
        // c is swapped with a, giving c b a; b and a are equal, so b, found first, stays, and a
        // ends behind its equal.
        QTest::newRow("pass 1 carries an entry past its equal")
            << QList<Keyed>{{"a", 2, 1}, {"b", 2, 1}, {"c", 1, 0}} << QStringLiteral("cba");
        QTest::newRow("time orders only within a false-touch count")
            << QList<Keyed>{{"a", 5, 0}, {"b", 1, 1}} << QStringLiteral("ab");
        QTest::newRow("time within a count") << QList<Keyed>{{"a", 3, 2}, {"b", 1, 2}, {"c", 2, 2}} << QStringLiteral("bca");
        QTest::newRow("of equal times the first found is taken")
            << QList<Keyed>{{"a", 3, 1}, {"b", 2, 1}, {"c", 2, 1}} << QStringLiteral("bca");
        QTest::newRow("a negative count comes first") << QList<Keyed>{{"a", 1, 0}, {"b", 9, -3}} << QStringLiteral("ba");
        // c (1.0) comes first and b (2.0) second; the two NaN entries follow in their first order,
        // and e, with two faults, is last.
        QTest::newRow("a NaN time goes after every real time of its count")
            << QList<Keyed>{{"a", NaN, 1}, {"b", 2, 1}, {"c", 1, 1}, {"d", NaN, 1}, {"e", 0, 2}} << QStringLiteral("cbade");
        QTest::newRow("reversed ten")
            << QList<Keyed>{{"j", 9, 9}, {"i", 8, 8}, {"h", 7, 7}, {"g", 6, 6}, {"f", 5, 5},
                            {"e", 4, 4}, {"d", 3, 3}, {"c", 2, 2}, {"b", 1, 1}, {"a", 0, 0}}
            << QStringLiteral("abcdefghij");
    }

    void sortPasses()
    {
        QFETCH(QList<Keyed>, table);
        QFETCH(QString, order);
        sortRecords(table);
        QCOMPARE(namesOf(table), order);
    }

    void aMissingFileIsCreatedEmptyWhenShown()
    {
        // With no table, showing gives an empty list, not "<nothing>", and leaves an empty
        // FileName behind.
        QCOMPARE(shownRows(), QStringList());
        QVERIFY(QFile::exists(FileName));
        QCOMPARE(contentOf(FileName), QByteArray());
    }

    void aTableNamedInAnotherCaseIsUsedInPlace()
    {
        // This name differs from FileName only in case; the table is rewritten under it, and no
        // second file named FileName appears.
        writeFile(QStringLiteral("velki3.dat"), A);
        QCOMPARE(RegisterRecord(QStringLiteral("Shin"), 1.0f, 0, false, Now), RegisterOutcome::Entered);
        QCOMPARE(contentOf(QStringLiteral("velki3.dat")), entered("Shin", 1.0f, 0) + A);
        QCOMPARE(shownRows().size(), 2);
        QVERIFY(!QFile::exists(FileName));
    }

    void resetDeletesTheTable_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("no table") << QStringList();
        QTest::newRow("a table") << QStringList{FileName};
        QTest::newRow("the name in two cases") << QStringList{FileName, QStringLiteral("Velki3.Dat")};
    }

    void resetDeletesTheTable()
    {
        QFETCH(QStringList, files);
        for (const QString &name : files)
            writeFile(name, Ten);
        // Every case variant must go, or a table under another case would show up again in the
        // next ShowRecords.
        QVERIFY(resetRecords());
        // filter is a case-insensitive substring match over the folder's files, so no file whose
        // name contains FileName in any case may remain.
        QVERIFY(QDir().entryList(QDir::Files).filter(FileName, Qt::CaseInsensitive).isEmpty());
        QCOMPARE(shownRows(), QStringList());
    }

    void aFolderInPlaceOfTheTableIsLeftAlone()
    {
        // A folder under the table's name makes reading and writing fail: ShowRecords gives no
        // table, a new result gives CannotWrite, yet a player already registered still gets
        // AlreadyRegistered.
        QVERIFY(QDir().mkdir(FileName));
        QCOMPARE(shownRows(), QStringList{"<nothing>"});
        QCOMPARE(RegisterRecord(QStringLiteral("Shin"), 1.0f, 0, false, Now), RegisterOutcome::CannotWrite);
        QCOMPARE(RegisterRecord(QStringLiteral("Shin"), 1.0f, 0, true, Now), RegisterOutcome::AlreadyRegistered);
        QVERIFY(QFileInfo(FileName).isDir());
    }

    void aRewriteReplacesTheFileWhole()
    {
        writeFile(FileName, Nine);
        // The old file is opened before registering and read only afterwards.
        QFile old(FileName);
        QVERIFY(old.open(QIODevice::ReadOnly));

        QCOMPARE(RegisterRecord(QStringLiteral("Shin"), 1.0f, 0, false, Now), RegisterOutcome::Entered);
        // A reader that opened the old table still sees all of it: the new one is another file.
        QCOMPARE(old.readAll(), Nine);
        QCOMPARE(contentOf(FileName), entered("Shin", 1.0f, 0) + Nine);
    }

    void aWriterKilledMidWriteLeavesTheOldTable()
    {
        writeFile(FileName, Nine);
        // The arguments are name, false touches and time; a 100-byte limit is below even the nine
        // records already there, so the new table cannot be written whole and the helper must end
        // with a crash exit.
        const auto process = startRegisterOnce({"--file-size-limit", "100", "Shin", "0", "1.0"});
        QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitStatus(), QProcess::CrashExit);
        QCOMPARE(contentOf(FileName), Nine);

        // The lock the dead writer left behind does not keep the next one out.
        QCOMPARE(RegisterRecord(QStringLiteral("Kei"), 9.0f, 9, false, Now), RegisterOutcome::Entered);
        // Nothing of the dead writer's result is in the file; Kei, with nine faults, simply takes
        // the free tenth place.
        QCOMPARE(contentOf(FileName), Nine + entered("Kei", 9.0f, 9));
    }

    void aFullDiskIsReportedAndTheOldTableStays()
    {
        writeFile(FileName, Nine);
        // With --ignore-file-size-signal the helper must survive the same limit, exit normally
        // with CannotWrite's value as its code, and leave Nine untouched.
        const auto process =
            startRegisterOnce({"--file-size-limit", "100", "--ignore-file-size-signal", "Shin", "0", "1.0"});
        QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), static_cast<int>(RegisterOutcome::CannotWrite));
        QCOMPARE(contentOf(FileName), Nine);
    }

    void aFolderThatCannotBeWrittenIsReportedAndTheOldTableStays()
    {
        if (!Unprivileged::available())
            QSKIP("root cannot become an unprivileged user here, and root writes in every folder");
        writeFile(FileName, Nine);
        // Only read and search rights stay on the folder, so no new file can be created in it.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        const auto outcome = Unprivileged::run(m_dir->path(), [] {
            return RegisterRecord(QStringLiteral("Shin"), 1.0f, 0, false, Now);
        });
        // Rights are restored before any check, because a failing QVERIFY returns at once and
        // would leave the folder unwritable.
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(outcome);
        QCOMPARE(*outcome, RegisterOutcome::CannotWrite);
        QCOMPARE(contentOf(FileName), Nine);
    }

    void copiesRegisteringAtOnceKeepEveryEntryThatBelongs()
    {
        // Every result has its own time, so whatever the order of the registrations the table
        // must end as the ten best of them all; a registration that overwrote another copy's
        // fresh entry would show as a missing name. The times are shuffled so that entries
        // that belong keep arriving while all copies run.
        constexpr int Copies = 5;
        // Five copies with twelve results each make 60 registrations.
        constexpr int Each = 12;
        QMap<float, QString> all;
        std::vector<std::unique_ptr<QProcess>> copies;
        for (int c = 0; c < Copies; ++c) {
            // The copies are named P, Q, R, S and T.
            const QString name = QChar(u'P' + c);
            // Each copy waits to be released and registers one fault with each listed time; the
            // table is expected to name each entry by the copy's letter and the time's 1-based
            // index, such as P1.
            QStringList arguments{"--wait-for-go", name, "1"};
            for (int k = 0; k < Each; ++k) {
                // k*5+c runs once through 0..59, and multiplying by 37, which shares no factor
                // with 60, permutes that range, so all 60 times differ, from 1.0 to 15.75 in steps
                // of 0.25; P's second time, k=1, is 1.0+0.25*(185%60)=2.25.
                const float time = 1.0f + 0.25f * static_cast<float>(((k * Copies + c) * 37) % (Copies * Each));
                arguments += QString::number(time);
                // QMap keeps its keys sorted, so values() lists the names from fastest to slowest.
                all.insert(time, name + QString::number(k + 1));
            }
            copies.push_back(startRegisterOnce(arguments));
            // Every copy must be running before any is released, so their registrations overlap.
            QVERIFY(copies.back()->waitForStarted(20000));
        }
        QVERIFY(releaseTogether(copies));
        for (const auto &copy : copies) {
            QVERIFY(copy->waitForFinished(20000));
            QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
            // Refusals such as TooPoor are expected here; only a failed write is an error.
            QVERIFY(copy->exitCode() != static_cast<int>(RegisterOutcome::CannotWrite));
        }

        QStringList names;
        for (const HighScoreRecord &r : readRecords(contentOf(FileName)))
            names += r.name.trimmed();
        // The file must be exactly TableSize bytes: ten whole records and no leftover fragment.
        QCOMPARE(contentOf(FileName).size(), TableSize);
        // All results share one fault count, so the ten fastest times overall must be the ten
        // names kept, in that order.
        QCOMPARE(names, all.values().mid(0, MaxRecords));
    }

private:
    // Holds the current test's folder; each init replaces it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A test runner without a GUI application, since nothing here is drawn.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
