/*
 * Tests the recording side of reading. It covers finding recordings and label files by name in a
 * folder, parsing label files and matching their lines to the sounds of a reading, and telling
 * regular files from pipes, devices, sockets and links. It also covers decoding audio to mono at
 * an asked rate and spotting files cut short by comparing them with their own headers. File tests
 * write bare names such as 001_1.wav, and RecordingFolder(QDir::currentPath()) then sees them, so
 * the fresh folder made by init is the current folder. Decoding returns a QFuture, and each test
 * waits on it up to kDecodeDeadlineMs. QtTest runs the slots in the order they are declared, which
 * keeps the forking test ahead of every decode.
 */
#include "poems/pronunciation.h"
#include "poems/sounds.h"
#include "speech/labelfile.h"
#include "speech/pcmconverter.h"
#include "speech/recordingcoverage.h"
#include "speech/recordingdecoder.h"
#include "speech/recordingfolder.h"
#include "speech/regularfile.h"
#include "speech/truncationcheck.h"
#include "testsupport.h"
#include "wavfixture.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A fixed seed gives the same bytes on every run, so a failure on noise can be replayed.
QByteArray randomBytes(int size)
{
    QRandomGenerator random(21);
    QByteArray out(size, '\0');
    for (char &c : out)
        c = char(random.bounded(256));
    return out;
}

// Upper bound for each QTRY wait on a decode. A reader blocked on a pipe or device shows up as
// this timeout rather than a hang.
constexpr int kDecodeDeadlineMs = 30000;

// Puts at `name` what a player's folder might hold under a recording's name.
bool makeEntry(const QString &what, const QString &name)
{
    // The POSIX calls below take the local 8-bit form of the name.
    const QByteArray path = QFile::encodeName(name);
    if (what == QLatin1String("regular")) {
        // A real WAV of 300 ms of tone and 100 ms of silence, so the regular case also decodes.
        writeFile(name, wavBytes(toneThenSilence(22050, 300, 100), 22050));
        return QFile::exists(name);
    }
    if (what == QLatin1String("pipe"))
        return ::mkfifo(path.constData(), 0644) == 0;
    // A link to /dev/zero, which never ends if opened and read; the read paths must refuse it by
    // kind.
    if (what == QLatin1String("device"))
        return ::symlink("/dev/zero", path.constData()) == 0;
    if (what == QLatin1String("folder"))
        return QDir().mkdir(name);
    if (what == QLatin1String("dangling"))
        return ::symlink("gone.wav", path.constData()) == 0;
    // A link to its own name, so resolving it loops; the data table expects it to count as a
    // broken link.
    if (what == QLatin1String("loop"))
        return ::symlink(path.constData(), path.constData()) == 0;
    if (what == QLatin1String("socket")) {
        // Binding a Unix socket leaves a socket entry at the path even after the descriptor is
        // closed. strncpy stops one byte short, so the zeroed address keeps sun_path terminated.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    // "missing" makes nothing and reports success. Any unknown kind returns false, so the caller's
    // QVERIFY fails.
    return what == QLatin1String("missing");
}

// An Ogg page of `bodyBytes`, its header flags `flags` (4: the stream's last page).
QByteArray oggPage(quint8 flags, int bodyBytes)
{
    // Header: "OggS", version 0, the flags byte, then 20 zero bytes for granule position, serial,
    // sequence and checksum. That gives 26 bytes before the segment count.
    QByteArray page("OggS");
    page.append('\0').append(char(flags)).append(QByteArray(20, '\0'));
    // Lacing holds one 255 per full segment plus the remainder. For 600 bytes that is 3 segments
    // laced 255, 255, 90, and the page is 27 + segments + bodyBytes long, e.g. 630.
    const int segments = bodyBytes / 255 + 1;
    page.append(char(segments));
    for (int i = 0; i + 1 < segments; ++i)
        page.append(char(255));
    page.append(char(bodyBytes % 255));
    return page + QByteArray(bodyBytes, 'v');
}

// The start of a FLAC file: its mark and the block that says how many samples it holds.
QByteArray flacHead(quint32 rate, quint64 samples)
{
    QByteArray out("fLaC");
    out.append(char(0x80)).append('\0').append('\0').append(char(34)); // the last block, 34 bytes
    out.append(QByteArray(10, '\0'));                                    // block and frame sizes
    // STREAMINFO packs 20 bits of sample rate, 3 bits of channels minus one (0: mono), 5 bits of
    // bits per sample minus one (15: 16 bits) and 36 bits of total samples into 64 bits. The loop
    // writes them high byte first. A total of 0 means the length is not given.
    const quint64 packed = (quint64(rate) << 44) | (quint64(0) << 41) | (quint64(15) << 36) | samples;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.append(char((packed >> shift) & 0xFF));
    return out + QByteArray(16, '\0'); // the checksum of the samples
}

// A half verse whose reading has a sound of two kana (ちょ, きゃ …), where a sound's labels
// and its kana's labels differ.
std::pair<int, bool> halfVerseWithATwoKanaSound()
{
    // Scans poems 0 to 99, the upper half before the lower, and returns the first half verse whose
    // sounds include one of two kana. {-1, true} means none was found.
    for (int poem = 0; poem < 100; ++poem) {
        for (bool upper : {true, false}) {
            const QStringList sounds = kanaSounds(Pronunciation::reading(poem, upper));
            if (std::any_of(sounds.cbegin(), sounds.cend(), [](const QString &sound) { return sound.size() == 2; }))
                return {poem, upper};
        }
    }
    return {-1, true};
}

} // namespace

// Lets RegularFile::Kind be a QTest data column.
Q_DECLARE_METATYPE(RegularFile::Kind)

class TestRecordings : public QObject
{
    Q_OBJECT

private slots:
    // What a pack of recordings covers, said in one line however many half verses it lacks.
    void aPackIsSummedUpInOneLine_data()
    {
        QTest::addColumn<QList<int>>("wholePoems"); // 0 the 序歌, 1..100 the poems
        QTest::addColumn<QList<int>>("upperOnly");
        QTest::addColumn<QString>("said");
        // all covers 0 to 100, so a full pack is summed up as an empty string.
        QList<int> all;
        for (int poem = 0; poem <= 100; ++poem)
            all << poem;
        QTest::newRow("all") << all << QList<int>{} << QString();
        QTest::newRow("none") << QList<int>{} << QList<int>{} << QStringLiteral("録音が一つもありません。すべて合成音声で読みます");
        QTest::newRow("序歌 and the first six") << QList<int>{0, 1, 2, 3, 4, 5, 6} << QList<int>{}
                                                << QStringLiteral("序歌と1〜6番は録音、ほかは合成音声");
        // Runs of consecutive poems are joined with 〜, single poems stand alone, and a poem with
        // only its upper half is named apart.
        QTest::newRow("gaps and halves") << QList<int>{1, 2, 3, 9, 20, 21} << QList<int>{12}
                                         << QStringLiteral("1〜3、9、20〜21番は録音、12番は上の句だけ録音、ほかは合成音声");
        // Fifty odd-numbered poems: the expected line names only the first four and closes with など
        // instead of listing all fifty.
        QList<int> scattered;
        for (int poem = 1; poem <= 99; poem += 2)
            scattered << poem;
        QTest::newRow("scattered") << scattered << QList<int>{}
                                   << QStringLiteral("1、3、5、7番などは録音、ほかは合成音声");
    }
    void aPackIsSummedUpInOneLine()
    {
        QFETCH(QList<int>, wholePoems);
        QFETCH(QList<int>, upperOnly);
        QFETCH(QString, said);
        QList<HalfVerse> present;
        const auto verseOf = [](int poem, bool upper) {
            return HalfVerse{poem == 0 ? HalfVerse::Prelude : poem - 1, upper, QString()};
        };
        // A whole poem adds both halves; upperOnly adds only the upper one.
        for (const int poem : wholePoems)
            present << verseOf(poem, true) << verseOf(poem, false);
        for (const int poem : upperOnly)
            present << verseOf(poem, true);
        QCOMPARE(recordingCoverage(present), said);
    }

    // Runs before each test. Assigning the new folder destroys the previous QTemporaryDir, so no
    // test sees another's files.
    void init() { m_folder = enterFreshFolder(); }

    void folderFindsEachHalfVerseInAnyCase_data();
    void folderFindsEachHalfVerseInAnyCase();
    void folderReportsWhatIsPresentAndMissing();
    void missingFolderHasNothing();

    void labelFiles_data();
    void labelFiles();
    void labelFileBeyondTheLimitIsRefused();
    void labelsMustEndWithinTheRecording_data();
    void labelsMustEndWithinTheRecording();
    void labelLinesAreMatchedToTheSoundsOfTheReading_data();
    void labelLinesAreMatchedToTheSoundsOfTheReading();

    // It forks, so it runs before any decoder has started the media back end's threads.
    void anUnreadableFileSaysSo();
    void onlyRegularFilesAreReadAndTheRestSayWhatTheyAre_data();
    void onlyRegularFilesAreReadAndTheRestSayWhatTheyAre();
    void aPipeQueuedForDecodingNeitherBlocksNorHoldsUpTheEnd();

    void recordingsDecodeToMonoAtTheAskedRate_data();
    void recordingsDecodeToMonoAtTheAskedRate();
    void badRecordingsAreRefusedWithAReason_data();
    void badRecordingsAreRefusedWithAReason();
    void unsignedBytesFromTheDecoderAreCenteredOnSilence_data();
    void unsignedBytesFromTheDecoderAreCenteredOnSilence();
    void recordingsKnowWhereTheirSoundBeginsAndEnds_data();
    void recordingsKnowWhereTheirSoundBeginsAndEnds();
    void aFileCutShortIsToldByItsOwnHeader_data();
    void aFileCutShortIsToldByItsOwnHeader();
    void decodingContinuesOnTheCallersThread();
    void removedFolderIsRefused();

private:
    // Owns the current test's folder and keeps it alive until the next init replaces it.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// A name is the poem index plus one in three digits, then _1 for the upper half or _2 for the
// lower; the 序歌 (index -1) is 000. An empty audio or label means that lookup must find nothing.
void TestRecordings::folderFindsEachHalfVerseInAnyCase_data()
{
    QTest::addColumn<int>("poem");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("label");
    QTest::newRow("upper-case extension, label beside") << 0 << true << "001_1.OGG" << "001_1.TXT";
    QTest::newRow("mixed case") << 0 << false << "001_2.Mp3" << "";
    QTest::newRow("序歌 upper") << -1 << true << "000_1.wav" << "000_1.txt";
    QTest::newRow("序歌 lower") << -1 << false << "000_2.opus" << "";
    QTest::newRow("last poem") << 99 << false << "100_2.flac" << "";
    QTest::newRow("oga") << 41 << true << "042_1.oga" << "";
    // Both 003_1.wav and 003_1.ogg exist, and the .ogg must win.
    QTest::newRow("ogg before wav") << 2 << true << "003_1.ogg" << "";
    // Poem 1's upper half would be 002_1.ogg, which the test creates as a directory.
    QTest::newRow("a folder named like one is not one") << 1 << true << "" << "";
    // The label is found even though there is no recording, but has stays false.
    QTest::newRow("label without a recording") << 4 << true << "" << "005_1.txt";
    // 006_1.aac exists, but its extension is not one the folder accepts.
    QTest::newRow("unknown extension") << 5 << true << "" << "";
    // Index 100 would be file 101, past the last poem.
    QTest::newRow("out of range") << 100 << true << "" << "";
}

void TestRecordings::folderFindsEachHalfVerseInAnyCase()
{
    QFETCH(int, poem);
    QFETCH(bool, upper);
    QFETCH(QString, audio);
    QFETCH(QString, label);
    // Decoys such as notes.txt, 001_1.ogg.bak and 1_1.ogg must match no half verse.
    for (const char *name : {"001_1.OGG", "001_1.TXT", "001_2.Mp3", "000_1.wav", "000_1.txt", "000_2.opus",
                             "100_2.flac", "042_1.oga", "003_1.wav", "003_1.ogg", "005_1.txt", "006_1.aac",
                             "notes.txt", "001_1.ogg.bak", "1_1.ogg"})
        writeFile(QString::fromLatin1(name), "x");
    QVERIFY(QDir().mkdir(QStringLiteral("002_1.ogg")));

    const RecordingFolder folder(QDir::currentPath());
    QVERIFY(folder.exists());
    QCOMPARE(QFileInfo(folder.audioFile(poem, upper)).fileName(), audio);
    QCOMPARE(QFileInfo(folder.labelFile(poem, upper)).fileName(), label);
    // has depends on the audio file alone; a label without a recording doesn't count.
    QCOMPARE(folder.has(poem, upper), !audio.isEmpty());
}

void TestRecordings::folderReportsWhatIsPresentAndMissing()
{
    // Among thousands of files that are not recordings.
    for (int i = 0; i < 3000; ++i)
        writeFile(QStringLiteral("take%1.wav").arg(i), "");
    // These map to (-1, lower), (0, upper), (49, lower) and (99, upper) by the naming rule.
    for (const char *name : {"000_2.ogg", "001_1.OGG", "050_2.wav", "100_1.mp3"})
        writeFile(QString::fromLatin1(name), "x");

    const RecordingFolder folder(QDir::currentPath());
    // present comes in order of poem, upper half before lower, whatever order the folder lists its
    // files.
    const QList<HalfVerse> present = folder.present();
    QCOMPARE(present.size(), 4);
    const QList<QPair<int, bool>> expected{{-1, false}, {0, true}, {49, false}, {99, true}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(present.at(i).poem, expected.at(i).first);
        QCOMPARE(present.at(i).upper, expected.at(i).second);
    }
    // missing is the rest of all kHalfVerses in the same order. It starts with the 序歌's upper half
    // and ends with poem 99's lower half.
    const QList<HalfVerse> missing = folder.missing();
    QCOMPARE(missing.size(), RecordingFolder::kHalfVerses - 4);
    QCOMPARE(missing.first().poem, -1);
    QVERIFY(missing.first().upper);
    QCOMPARE(missing.last().poem, 99);
    QVERIFY(!missing.last().upper);
}

void TestRecordings::missingFolderHasNothing()
{
    // An empty path is not taken as the current folder: exists() is false, and every half verse is
    // missing.
    for (const QString &path : {QStringLiteral("no such folder"), QString()}) {
        const RecordingFolder folder(path);
        QVERIFY(!folder.exists());
        QVERIFY(folder.present().isEmpty());
        QCOMPARE(folder.missing().size(), RecordingFolder::kHalfVerses);
    }
}

void TestRecordings::labelFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint64>>("starts");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("error"); // a part of the refusal; empty for a good file

    // Each line holds start, end and text separated by tabs, with times in seconds. Starts come
    // back in whole milliseconds.
    const QByteArray two = "0.000000\t0.250000\tあ\n0.250000\t0.612345\tき\n";
    QTest::newRow("plain") << two << QList<qint64>{0, 250} << QStringList{"あ", "き"} << "";
    // 0.1234 s becomes 123 ms and 1.0005 s becomes 1001 ms.
    QTest::newRow("rounded to the ms") << QByteArray("0.1234\t0.2\tx\n1.0005\t1.5\ty")
                                       << QList<qint64>{123, 1001} << QStringList{"x", "y"} << "";
    QTest::newRow("CRLF, BOM, no last newline")
        << QByteArray("\xEF\xBB\xBF" "0.5\t0.6\tあ\r\n0.7\t0.9\tき") << QList<qint64>{500, 700}
        << QStringList{"あ", "き"} << "";
    // A line that begins with a backslash is skipped, like a blank line.
    QTest::newRow("blank lines and frequency lines skipped")
        << QByteArray("0.1\t0.2\tあ\n\\\t100.0\t2000.0\n\n0.3\t0.4\tき\n\n") << QList<qint64>{100, 300}
        << QStringList{"あ", "き"} << "";
    // An empty or absent third field gives an empty text, and equal starts are allowed; only a
    // start that goes back is refused.
    QTest::newRow("empty and missing texts, same starts")
        << QByteArray("0.1\t0.2\t\n0.1\t0.3\n") << QList<qint64>{100, 100} << QStringList{"", ""} << "";
    QTest::newRow("text keeps its tabs and spaces")
        << QByteArray("0\t1\tあ き\tく\n") << QList<qint64>{0} << QStringList{"あ き\tく"} << "";
    QTest::newRow("Windows code page") << QByteArray("0\t1\t\x82\xa0\n") << QList<qint64>{0} << QStringList{"あ"} << "";

    QTest::newRow("empty file") << QByteArray() << QList<qint64>{} << QStringList{} << "ラベルがありません";
    QTest::newRow("only blank lines") << QByteArray("\r\n\n") << QList<qint64>{} << QStringList{} << "ラベルがありません";
    // Refusals name the bad line, e.g. 2行目 for the second. A refused file keeps no labels at all.
    QTest::newRow("a word for a time") << QByteArray("0.1\t0.2\tあ\nzero\t0.3\tき\n") << QList<qint64>{}
                                       << QStringList{} << "2行目";
    QTest::newRow("decimal comma") << QByteArray("0,5\t0,6\tあ\n") << QList<qint64>{} << QStringList{} << "1行目";
    QTest::newRow("spaces for tabs") << QByteArray("0.5 0.6 あ\n") << QList<qint64>{} << QStringList{} << "1行目";
    QTest::newRow("negative") << QByteArray("-0.5\t0.6\tあ\n") << QList<qint64>{} << QStringList{} << "1行目";
    QTest::newRow("not a number") << QByteArray("nan\t0.6\tあ\n") << QList<qint64>{} << QStringList{} << "1行目";
    QTest::newRow("infinite") << QByteArray("0\tinf\tあ\n") << QList<qint64>{} << QStringList{} << "1行目";
    QTest::newRow("end before start") << QByteArray("0.5\t0.4\tあ\n") << QList<qint64>{} << QStringList{} << "終わり";
    QTest::newRow("starts going back") << QByteArray("0.5\t0.6\tあ\n0.4\t0.7\tき\n") << QList<qint64>{}
                                       << QStringList{} << "2行目の始まり";
    // For noise, the row checks only that there is a refusal with some message, since where the
    // bytes fail depends on their content.
    QTest::newRow("binary") << randomBytes(200) << QList<qint64>{} << QStringList{} << "";
}

void TestRecordings::labelFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<qint64>, starts);
    QFETCH(QStringList, texts);
    QFETCH(QString, error);
    const LabelFile file = LabelFile::parse(content);
    // The binary row skips the comparisons below, because its expected error is empty but the file
    // must still be invalid.
    if (QByteArray(QTest::currentDataTag()) == "binary") {
        QVERIFY(!file.isValid());
        QVERIFY(!file.error().isEmpty());
        return;
    }
    // Validity is tied to the expected error being empty.
    QCOMPARE(file.isValid(), error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(file.startsMs(), starts);
        QCOMPARE(file.texts(), texts);
    } else {
        QVERIFY2(file.error().contains(error), qPrintable(file.error()));
        QVERIFY(file.labels().isEmpty());
    }
}

void TestRecordings::labelFileBeyondTheLimitIsRefused()
{
    const QByteArray line = "0.000000\t0.000000\tx\n"; // 20 bytes
    // Whole 20-byte lines up to the limit, then kMaxBytes % 20 spaces to reach exactly kMaxBytes.
    // The second file is the same bytes plus one more line, which puts it 20 bytes over.
    QByteArray atLimit = line.repeated(LabelFile::kMaxBytes / line.size());
    atLimit.append(QByteArray(LabelFile::kMaxBytes - atLimit.size(), ' '));
    writeFile(QStringLiteral("001_1.txt"), atLimit);
    writeFile(QStringLiteral("001_2.txt"), atLimit + line);

    QVERIFY(LabelFile::read(QStringLiteral("001_1.txt")).isValid());
    const LabelFile beyond = LabelFile::read(QStringLiteral("001_2.txt"));
    QVERIFY(!beyond.isValid());
    QVERIFY(beyond.error().contains(QStringLiteral("大きすぎます")));
    // A file that does not exist is invalid too.
    QVERIFY(!LabelFile::read(QStringLiteral("none.txt")).isValid());
}

void TestRecordings::labelsMustEndWithinTheRecording_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("recordingMs");
    // recordingMs is the recording's length. The refusal names the label time and the length, each
    // in seconds to two decimals.
    QTest::addColumn<QStringList>("refusal"); // parts of it; empty when the labels fit

    QTest::newRow("within") << QByteArray("0\t1\tあ\n1\t3.9\tき\n") << 4000LL << QStringList{};
    QTest::newRow("to the last sample") << QByteArray("0\t1\tあ\n1\t4\tき\n") << 4000LL << QStringList{};
    // Against 4000 ms, an end at 4.05 s passes and one at 4.06 s is refused, so the allowance lies
    // between 50 and 60 ms.
    QTest::newRow("rounding past the end") << QByteArray("0\t1\tあ\n1\t4.05\tき\n") << 4000LL << QStringList{};
    QTest::newRow("just beyond the rounding") << QByteArray("0\t1\tあ\n1\t4.06\tき\n") << 4000LL
                                              << QStringList{"4.06秒", "4.00秒"};
    QTest::newRow("hours past a 4 s file") << QByteArray("0\t1\tあ\n1\t80000\tき\n") << 4000LL
                                           << QStringList{"ラベルの時刻（80000.00秒）", "録音の長さ（4.00秒）", "超えています"};
    // A start past the end is refused as well, named by its own time.
    QTest::newRow("a start past the end") << QByteArray("0\t1\tあ\n5\t5\tき\n") << 4000LL << QStringList{"5.00秒"};
}

void TestRecordings::labelsMustEndWithinTheRecording()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, recordingMs);
    QFETCH(QStringList, refusal);
    const LabelFile labels = LabelFile::parse(content);
    QVERIFY(labels.isValid());
    const QString said = labels.refusalPast(recordingMs);
    QCOMPARE(said.isEmpty(), refusal.isEmpty());
    for (const QString &part : refusal)
        QVERIFY2(said.contains(part), qPrintable(said));
}

void TestRecordings::labelLinesAreMatchedToTheSoundsOfTheReading_data()
{
    QTest::addColumn<QList<qint64>>("starts");
    QTest::addColumn<QList<qint64>>("soundMs"); // empty when refused
    QTest::addColumn<QString>("refusal");

    // The helper always picks the same half verse, so this data function and the test function get
    // the same reading.
    const auto [poem, upper] = halfVerseWithATwoKanaSound();
    QVERIFY2(poem >= 0, "no reading has a sound of two kana");
    const QStringList sounds = kanaSounds(Pronunciation::reading(poem, upper));
    // A line a sound: each starts where its label does.
    QList<qint64> perSound;
    for (qsizetype k = 0; k < sounds.size(); ++k)
        perSound << 100 * k;
    // A line a kana, each kana 40 ms after the one before: a sound starts at its first kana.
    QList<qint64> perKana;
    QList<qint64> soundsOfKana;
    // E.g. sounds あ, ちょ, う give kana lines at 0, 40, 80, 120 and sound starts at 0, 40, 120.
    for (const QString &sound : sounds) {
        soundsOfKana << 40 * perKana.size();
        for (qsizetype k = 0; k < sound.size(); ++k)
            perKana << 40 * perKana.size();
    }
    // A count that fits neither way gets a refusal naming both the sound count and the kana count.
    const QString counts = QStringLiteral("音の数（%1）か、かなの数（%2）").arg(sounds.size()).arg(perKana.size());

    QTest::newRow("a line a sound") << perSound << perSound << "";
    QTest::newRow("a line a kana, a sound of two among them") << perKana << soundsOfKana << "";
    // One line more than the kana: the refusal gives the number of lines.
    QTest::newRow("a line more than the kana") << (perKana + QList<qint64>{99999}) << QList<qint64>{}
                                               << QStringLiteral("ラベルが%1行あります").arg(perKana.size() + 1);
    // Dropping the first line leaves one fewer than the sounds.
    QTest::newRow("a line fewer than the sounds") << perSound.mid(1) << QList<qint64>{} << counts;
}

void TestRecordings::labelLinesAreMatchedToTheSoundsOfTheReading()
{
    QFETCH(QList<qint64>, starts);
    QFETCH(QList<qint64>, soundMs);
    QFETCH(QString, refusal);
    const auto [poem, upper] = halfVerseWithATwoKanaSound();
    // found starts holding -1, so the test can see it replaced on success and emptied on refusal.
    QList<qint64> found{-1};
    const QString said = LabelFile::soundStarts(starts, kanaSounds(Pronunciation::reading(poem, upper)), &found);
    if (refusal.isEmpty()) {
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(found, soundMs);
    } else {
        QVERIFY2(said.contains(refusal), qPrintable(said));
        QVERIFY(found.isEmpty());
    }
}

void TestRecordings::onlyRegularFilesAreReadAndTheRestSayWhatTheyAre_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<RegularFile::Kind>("kind");
    QTest::addColumn<bool>("listed"); // the folder takes it as the half verse's recording
    QTest::addColumn<QString>("audioRefusal");
    QTest::addColumn<QString>("labelRefusal");

    using Kind = RegularFile::Kind;
    // Read, a recording is no label file: refused for what it holds, not for what it is.
    QTest::newRow("regular file") << "regular" << Kind::Regular << true << "" << "ラベルファイルの文字が読めません";
    QTest::newRow("named pipe") << "pipe" << Kind::Pipe << true << "音声ファイルではありません（名前付きパイプ）"
                                << "ラベルファイルではありません（名前付きパイプ）";
    QTest::newRow("link to a device") << "device" << Kind::Device << true << "音声ファイルではありません（装置ファイル）"
                                      << "ラベルファイルではありません（装置ファイル）";
    QTest::newRow("socket") << "socket" << Kind::Socket << true << "音声ファイルではありません（ソケット）"
                            << "ラベルファイルではありません（ソケット）";
    // A folder under the name is neither listed nor read; the other kinds are listed and then
    // refused when read.
    QTest::newRow("folder") << "folder" << Kind::Folder << false << "音声ファイルではありません（フォルダ）"
                            << "ラベルファイルではありません（フォルダ）";
    // A dangling link and a link to itself both count as broken links and get the same refusal.
    QTest::newRow("link to nothing") << "dangling" << Kind::BrokenLink << true << "リンク先のファイルが見つかりません"
                                     << "リンク先のファイルが見つかりません";
    QTest::newRow("link to itself") << "loop" << Kind::BrokenLink << true << "リンク先のファイルが見つかりません"
                                    << "リンク先のファイルが見つかりません";
    QTest::newRow("nothing") << "missing" << Kind::Missing << false << "ファイルが見つかりません"
                             << "ファイルが見つかりません";
}

// A pipe or a device opened to be read would hold the thread that reads it, and the program's
// end with it: a hang here ends at the test's time limit.
void TestRecordings::onlyRegularFilesAreReadAndTheRestSayWhatTheyAre()
{
    QFETCH(QString, what);
    QFETCH(RegularFile::Kind, kind);
    QFETCH(bool, listed);
    QFETCH(QString, audioRefusal);
    QFETCH(QString, labelRefusal);
    const QString name = QStringLiteral("001_1.wav");
    QVERIFY(makeEntry(what, name));

    QCOMPARE(RegularFile::kindOf(name), kind);
    // Read with a 1 MiB cap; only a regular file yields bytes.
    const RegularFile read = RegularFile::read(name, 1 << 20);
    QCOMPARE(read.kind(), kind);
    QCOMPARE(read.bytes().isEmpty(), kind != RegularFile::Kind::Regular);
    QCOMPARE(RecordingFolder(QDir::currentPath()).has(0, true), listed);

    // The same entry read as a label file must be refused for the same kind of reason.
    const LabelFile labels = LabelFile::read(name);
    QVERIFY2(labels.error().contains(labelRefusal), qPrintable(labels.error()));

    RecordingDecoder decoder;
    QFuture<DecodedRecording> future = decoder.decode(name, 22050);
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), kDecodeDeadlineMs);
    const DecodedRecording recording = future.result();
    QCOMPARE(recording.error, audioRefusal);
    // The clip is empty exactly when the decoder refuses the file.
    QCOMPARE(recording.clip.isEmpty(), !audioRefusal.isEmpty());
}

void TestRecordings::anUnreadableFileSaysSo()
{
    // Root can read regardless of permission bits, so the check needs an ordinary user or is
    // skipped.
    if (!Unprivileged::available())
        QSKIP("this system does not let root act as an ordinary user");
    writeFile(QStringLiteral("001_1.wav"), wavBytes(toneThenSilence(22050, 300, 100), 22050));
    writeFile(QStringLiteral("001_1.txt"), "0\t1\tあ\n");
    // Only the owner's write bit is left, so no one has a read bit on either file.
    for (const char *name : {"001_1.wav", "001_1.txt"})
        QVERIFY(QFile::setPermissions(QString::fromLatin1(name), QFileDevice::WriteOwner));

    // Carries the results back out of Unprivileged::run.
    struct Seen
    {
        RegularFile::Kind kind;
        bool listed;      // not left out as if there were no recording
        bool labelToldSo; // the label file's refusal says why
    };
    // The lambda opens the folder and both files inside Unprivileged::run, and an empty optional
    // fails the test below.
    const std::optional<Seen> seen = Unprivileged::run(QDir::currentPath(), [] {
        const RecordingFolder folder(QDir::currentPath());
        return Seen{RegularFile::read(QStringLiteral("001_1.wav"), 1 << 20).kind(), folder.has(0, true),
                    LabelFile::read(folder.labelFile(0, true)).error() == QStringLiteral("ファイルを読む権限がありません")};
    });
    QVERIFY(seen.has_value());
    QCOMPARE(seen->kind, RegularFile::Kind::Unreadable);
    QVERIFY(seen->listed);
    QVERIFY(seen->labelToldSo);
    // For Unreadable, the reason does not depend on which kind of file was named.
    QCOMPARE(RegularFile::reason(RegularFile::Kind::Unreadable, QStringLiteral("音声ファイル")),
             QStringLiteral("ファイルを読む権限がありません"));
}

// Queued among recordings, a pipe is refused in its turn, and the decoder's end finishes
// every future it still holds.
void TestRecordings::aPipeQueuedForDecodingNeitherBlocksNorHoldsUpTheEnd()
{
    // A readable WAV, a named pipe and a link to a device, all under recording names.
    writeFile(QStringLiteral("001_1.wav"), wavBytes(toneThenSilence(22050, 300, 100), 22050));
    QVERIFY(makeEntry(QStringLiteral("pipe"), QStringLiteral("001_2.wav")));
    QVERIFY(makeEntry(QStringLiteral("device"), QStringLiteral("002_1.wav")));
    {
        RecordingDecoder decoder;
        // The pipe is queued first, so a blocking read of it would keep the WAV behind it from
        // ever finishing.
        QFuture<DecodedRecording> pipe = decoder.decode(QStringLiteral("001_2.wav"), 22050);
        QFuture<DecodedRecording> after = decoder.decode(QStringLiteral("001_1.wav"), 22050);
        QTRY_VERIFY_WITH_TIMEOUT(pipe.isFinished() && after.isFinished(), kDecodeDeadlineMs);
        QVERIFY(pipe.result().error.contains(QStringLiteral("名前付きパイプ")));
        QVERIFY2(after.result().isValid(), qPrintable(after.result().error));
    }
    // These futures outlive their decoder. Destroying it at the end of the block must finish each
    // one with exactly one result.
    QList<QFuture<DecodedRecording>> queued;
    {
        RecordingDecoder decoder;
        for (const char *name : {"001_2.wav", "001_1.wav", "002_1.wav", "001_2.wav", "001_1.wav"})
            queued << decoder.decode(QString::fromLatin1(name), 22050);
    }
    for (const QFuture<DecodedRecording> &future : queued) {
        QVERIFY(future.isFinished());
        QCOMPARE(future.resultCount(), 1);
    }
    // The first queued entry is the pipe, and its result says so.
    QVERIFY(queued.at(0).result().error.contains(QStringLiteral("名前付きパイプ")));
}

void TestRecordings::recordingsDecodeToMonoAtTheAskedRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("name");
    QTest::newRow("voice rate, mono") << 22050 << 1 << "001_1.wav";
    QTest::newRow("CD rate, stereo, upper-case name") << 44100 << 2 << "001_2.WAV";
    QTest::newRow("wav named as ogg is still audio") << 16000 << 1 << "002_1.ogg";
}

void TestRecordings::recordingsDecodeToMonoAtTheAskedRate()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QString, name);
    // 600 ms of tone then 400 ms of silence, 1000 ms in all, at the row's rate and channel count.
    writeFile(name, wavBytes(toneThenSilence(rate, 600, 400, channels), rate, channels));

    RecordingDecoder decoder;
    QFuture<DecodedRecording> future = decoder.decode(name, 22050);
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), kDecodeDeadlineMs);
    const DecodedRecording recording = future.result();
    QVERIFY2(recording.isValid(), qPrintable(recording.error));
    QCOMPARE(recording.clip.sampleRate, 22050);
    // 1 s at 22050 Hz is 22050 samples; 1%, or 220 samples, of slack allows for resampling.
    QVERIFY2(qAbs(recording.clip.samples.size() - 22050) <= 22050 / 100,
             qPrintable(QString::number(recording.clip.samples.size())));
    // lengthMs covers the whole file, silence included.
    QVERIFY(qAbs(recording.lengthMs - 1000) <= 10);
    // The tone's end, not the file's: the silence after it is the 余韻's, not the verse's.
    QVERIFY2(qAbs(recording.soundEndMs - 600) <= 20, qPrintable(QString::number(recording.soundEndMs)));
    const auto loudest = std::max_element(recording.clip.samples.cbegin(), recording.clip.samples.cend());
    // The peak must stay within the tone's level after the channels are merged and the rate
    // changed.
    QVERIFY(*loudest > 10000 && *loudest <= 12001);
}

// Every row decodes under a 500 ms length limit, so only a file longer than that trips the length
// check.
void TestRecordings::badRecordingsAreRefusedWithAReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("maxFileBytes");
    QTest::addColumn<QString>("reason");

    const QByteArray noise = randomBytes(20000);
    // 1000 ms of 16-bit mono at 22050 Hz is 44100 data bytes plus a 44-byte header. A 40000-byte
    // limit refuses it by size, while a 100000-byte limit lets it through to be refused by length.
    const QByteArray second = wavBytes(toneThenSilence(22050, 1000, 0), 22050); // 44 kB
    QTest::newRow("random bytes named ogg") << "001_1.ogg" << noise << 100000LL << "音声として読めません";
    QTest::newRow("text named ogg") << "001_1.ogg" << QByteArray("これは録音ではありません\n").repeated(100)
                                    << 100000LL << "音声として読めません";
    // An Ogg mark alone does not make the bytes audio.
    QTest::newRow("random bytes behind an Ogg mark") << "001_1.ogg" << QByteArray("OggS") + noise << 100000LL
                                                     << "音声として読めません";
    QTest::newRow("empty") << "001_1.mp3" << QByteArray() << 100000LL << "空";
    // A header with no samples is refused rather than decoded to an empty clip.
    QTest::newRow("a header alone") << "001_1.wav" << wavBytes({}, 22050) << 100000LL << "音声として読めません";
    QTest::newRow("over the size limit") << "001_1.wav" << second << 40000LL << "大きすぎます";
    QTest::newRow("over the length limit") << "001_1.wav" << second << 100000LL << "長すぎます";
}

void TestRecordings::badRecordingsAreRefusedWithAReason()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(qint64, maxFileBytes);
    QFETCH(QString, reason);
    writeFile(name, content);

    RecordingDecoder decoder;
    RecordingDecoder::Limits limits;
    limits.maxFileBytes = maxFileBytes;
    limits.maxLengthMs = 500;
    decoder.setLimits(limits);
    QFuture<DecodedRecording> future = decoder.decode(name, 22050);
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), kDecodeDeadlineMs);
    const DecodedRecording recording = future.result();
    QVERIFY(!recording.isValid());
    QVERIFY2(recording.error.contains(reason), qPrintable(recording.error));
    QVERIFY(recording.clip.isEmpty());
}

// A decoder may hand 8-bit buffers as they are in the file, if it does not give the format asked.
void TestRecordings::unsignedBytesFromTheDecoderAreCenteredOnSilence_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<qint16>>("mono");
    // Each byte is centered as (b - 128) * 256: 0x80 gives 0, 0xff gives 127 * 256 = 32512, 0x00
    // gives -32768 and 0x81 gives 256.
    QTest::newRow("mono") << 1 << QByteArray("\x80\xff\x00\x81", 4) << QList<qint16>{0, 32512, -32768, 256};
    // Stereo pairs are averaged: 0xff with 0x01 gives 32512 and -32512, so 0; 0x00 with 0x80 gives
    // -32768 and 0, so -16384.
    QTest::newRow("stereo, averaged") << 2 << QByteArray("\x80\x80\xff\x01\x00\x80", 6) << QList<qint16>{0, 0, -16384};
}

void TestRecordings::unsignedBytesFromTheDecoderAreCenteredOnSilence()
{
    QFETCH(int, channels);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<qint16>, mono);
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::UInt8);
    QCOMPARE(PcmConverter::toMono(bytes.constData(), bytes.size(), format), mono);
}

void TestRecordings::recordingsKnowWhereTheirSoundBeginsAndEnds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("lengthMs");
    QTest::addColumn<qint64>("soundStartMs");
    QTest::addColumn<qint64>("soundEndMs");
    QTest::addColumn<QString>("warning");

    constexpr int Rate = 22050;
    // Times are in ms: silence, tone, silence, and the sound spans the tone. E.g. 350 of silence
    // then 500 of tone ends the sound at 850.
    QTest::newRow("sound from the first sample") << wavBytes(toneThenSilence(Rate, 600, 400), Rate) << 1000LL << 0LL
                                                 << 600LL << "";
    QTest::newRow("a breath before the voice") << wavBytes(silenceToneSilence(Rate, 350, 500, 150), Rate) << 1000LL
                                               << 350LL << 850LL << "";
    // Unsigned: read as signed, its silence would be the loudest sound there is.
    QTest::newRow("8-bit unsigned") << wav8Bytes(silenceToneSilence(Rate, 200, 500, 300), Rate) << 1000LL << 200LL
                                    << 700LL << "";
    QTest::newRow("8-bit stereo") << wav8Bytes(silenceToneSilence(Rate, 200, 500, 300, 2), Rate, 2) << 1000LL
                                  << 200LL << 700LL << "";
    // The header claims 5 s but only 1 s is kept. The recording is still valid, its length is the
    // 1000 ms present, and the warning reports the cut.
    QTest::newRow("cut after a second of five") << cutWavBytes(toneThenSilence(Rate, 5000, 0), Rate, 1000) << 1000LL
                                                << 0LL << 1000LL << "録音が途中で切れています（1.0秒まで）";
    // The 44-byte header is stripped and the body rewrapped with 0xFFFFFFFF as its size. It must
    // decode fully with no cut warning.
    QTest::newRow("8-bit, its size never written")
        << wavAround(wav8Bytes(silenceToneSilence(Rate, 100, 500, 400), Rate).mid(44), Rate, 1, 8, 0xFFFFFFFFLL)
        << 1000LL << 100LL << 600LL << "";
}

void TestRecordings::recordingsKnowWhereTheirSoundBeginsAndEnds()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, lengthMs);
    QFETCH(qint64, soundStartMs);
    QFETCH(qint64, soundEndMs);
    QFETCH(QString, warning);
    writeFile(QStringLiteral("001_1.wav"), content);

    RecordingDecoder decoder;
    QFuture<DecodedRecording> future = decoder.decode(QStringLiteral("001_1.wav"), 22050);
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), kDecodeDeadlineMs);
    const DecodedRecording recording = future.result();
    QVERIFY2(recording.isValid(), qPrintable(recording.error));
    QCOMPARE(recording.warning, warning);
    // Length is allowed 10 ms of slack; the sound's start and end are allowed 15 ms.
    QVERIFY2(qAbs(recording.lengthMs - lengthMs) <= 10, qPrintable(QString::number(recording.lengthMs)));
    QVERIFY2(qAbs(recording.soundStartMs - soundStartMs) <= 15, qPrintable(QString::number(recording.soundStartMs)));
    QVERIFY2(qAbs(recording.soundEndMs - soundEndMs) <= 15, qPrintable(QString::number(recording.soundEndMs)));
    const auto [quietest, loudest] = std::minmax_element(recording.clip.samples.cbegin(), recording.clip.samples.cend());
    // Peaks of both signs near the same level show the samples are centered on zero, which 8-bit
    // data read as signed would not be.
    QVERIFY2(*loudest > 11000 && *loudest < 12500 && *quietest < -11000 && *quietest > -12500,
             qPrintable(QStringLiteral("%1 %2").arg(*quietest).arg(*loudest)));
}

void TestRecordings::aFileCutShortIsToldByItsOwnHeader_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("decodedMs");
    QTest::addColumn<bool>("cut");

    const QList<qint16> second = toneThenSilence(22050, 1000, 0);
    QTest::newRow("WAV whole") << wavBytes(second, 22050) << 1000LL << false;
    // Half of what the header promises is missing, so it is a cut; 990 ms of 1000 is not, so a
    // small shortfall passes.
    QTest::newRow("WAV short of what its header says") << cutWavBytes(second, 22050, 500) << 500LL << true;
    QTest::newRow("WAV a few samples short") << cutWavBytes(second, 22050, 990) << 990LL << false;
    // With the size field at 0xFFFFFFFF, the header promises nothing to fall short of.
    QTest::newRow("WAV whose size was never written") << wavAround(wavBytes(second, 22050).mid(44), 22050, 1, 16, 0xFFFFFFFFLL)
                                                      << 1000LL << false;
    // Pages of 58, 630, 329 and 108 bytes. The first is flagged 0x02 and the last carries the
    // end-of-stream flag 0x04.
    const QByteArray ogg = oggPage(0x02, 30) + oggPage(0, 600) + oggPage(0, 300) + oggPage(0x04, 80);
    QTest::newRow("Ogg to its last page") << ogg << 1000LL << false;
    // A 128-byte trailer after the last page does not count as a cut.
    QTest::newRow("Ogg with a tag after its end") << ogg + QByteArray("TAG").append(125, ' ') << 1000LL << false;
    QTest::newRow("Ogg cut inside a page") << ogg.left(ogg.size() - 40) << 900LL << true;
    // Cutting 95 bytes leaves 13 bytes of the 108-byte last page, inside its 28-byte header;
    // cutting 40 bytes falls inside its body.
    QTest::newRow("Ogg cut inside a page's header") << ogg.left(ogg.size() - 95) << 900LL << true;
    // Removing the last page whole means the end-of-stream flag is never seen.
    QTest::newRow("Ogg cut between pages") << ogg.left(ogg.size() - oggPage(0x04, 80).size()) << 900LL << true;
    // 44100 samples at 22050 Hz is 2000 ms; only 800 ms decoded is a cut, but a total of 0 leaves
    // nothing to compare.
    QTest::newRow("FLAC whole") << flacHead(22050, 44100) << 2000LL << false;
    QTest::newRow("FLAC short of its samples") << flacHead(22050, 44100) << 800LL << true;
    QTest::newRow("FLAC that does not say its length") << flacHead(22050, 0) << 800LL << false;
    // An ID3 tag followed by zeros gives no length, so nothing counts as a cut.
    QTest::newRow("MP3 says nothing") << QByteArray("ID3").append(500, '\0') << 800LL << false;
}

void TestRecordings::aFileCutShortIsToldByItsOwnHeader()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, decodedMs);
    QFETCH(bool, cut);
    // isCut weighs the file's bytes against the milliseconds actually decoded.
    QCOMPARE(TruncationCheck::isCut(content, decodedMs), cut);
}

void TestRecordings::decodingContinuesOnTheCallersThread()
{
    writeFile(QStringLiteral("001_1.wav"), wavBytes(toneThenSilence(22050, 100, 0), 22050));
    writeFile(QStringLiteral("001_2.ogg"), "not audio");
    RecordingDecoder decoder;
    QList<QString> errors;
    QList<QThread *> threads;
    // Queued one after the other; each finishes in the order asked, on this thread.
    for (const char *name : {"001_1.wav", "001_2.ogg", "001_1.wav"}) {
        // With this as its context, then runs each continuation on the test object's thread, which
        // the final loop checks.
        decoder.decode(QString::fromLatin1(name), 22050).then(this, [&](const DecodedRecording &recording) {
            errors.append(recording.error);
            threads.append(QThread::currentThread());
        });
    }
    // Waits until all three continuations have run.
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 3, kDecodeDeadlineMs);
    QVERIFY(errors.at(0).isEmpty());
    // The failing middle file does not stop the third from decoding.
    QVERIFY(!errors.at(1).isEmpty());
    QVERIFY(errors.at(2).isEmpty());
    for (QThread *thread : threads)
        QCOMPARE(thread, QThread::currentThread());
}

void TestRecordings::removedFolderIsRefused()
{
    QVERIFY(QDir().mkdir(QStringLiteral("reader")));
    writeFile(QStringLiteral("reader/001_1.wav"), wavBytes(toneThenSilence(22050, 100, 0), 22050));
    const RecordingFolder folder(QStringLiteral("reader"));
    QVERIFY(folder.has(0, true));
    // Removed after the folder found the file, so the path audioFile gives no longer exists when
    // decoding starts.
    QVERIFY(QDir(QStringLiteral("reader")).removeRecursively());

    RecordingDecoder decoder;
    QFuture<DecodedRecording> future = decoder.decode(folder.audioFile(0, true), 22050);
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), kDecodeDeadlineMs);
    QVERIFY(future.result().error.contains(QStringLiteral("見つかりません")));
}

QTEST_GUILESS_MAIN(TestRecordings)
#include "tst_recordings.moc"
