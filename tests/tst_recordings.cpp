#include "speech/labelfile.h"
#include "speech/recordingdecoder.h"
#include "speech/recordingfolder.h"
#include "testsupport.h"
#include "wavfixture.h"

#include <QtTest>

#include <cmath>

namespace {

QByteArray randomBytes(int size)
{
    QRandomGenerator random(21);
    QByteArray out(size, '\0');
    for (char &c : out)
        c = char(random.bounded(256));
    return out;
}

constexpr int kDecodeDeadlineMs = 30000;

} // namespace

class TestRecordings : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_folder = enterFreshFolder(); }

    void folderFindsEachHalfVerseInAnyCase_data();
    void folderFindsEachHalfVerseInAnyCase();
    void folderReportsWhatIsPresentAndMissing();
    void missingFolderHasNothing();

    void labelFiles_data();
    void labelFiles();
    void labelFileBeyondTheLimitIsRefused();

    void recordingsDecodeToMonoAtTheAskedRate_data();
    void recordingsDecodeToMonoAtTheAskedRate();
    void badRecordingsAreRefusedWithAReason_data();
    void badRecordingsAreRefusedWithAReason();
    void decodingContinuesOnTheCallersThread();
    void removedFolderIsRefused();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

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
    QTest::newRow("ogg before wav") << 2 << true << "003_1.ogg" << "";
    QTest::newRow("a folder named like one is not one") << 1 << true << "" << "";
    QTest::newRow("label without a recording") << 4 << true << "" << "005_1.txt";
    QTest::newRow("unknown extension") << 5 << true << "" << "";
    QTest::newRow("out of range") << 100 << true << "" << "";
}

void TestRecordings::folderFindsEachHalfVerseInAnyCase()
{
    QFETCH(int, poem);
    QFETCH(bool, upper);
    QFETCH(QString, audio);
    QFETCH(QString, label);
    for (const char *name : {"001_1.OGG", "001_1.TXT", "001_2.Mp3", "000_1.wav", "000_1.txt", "000_2.opus",
                             "100_2.flac", "042_1.oga", "003_1.wav", "003_1.ogg", "005_1.txt", "006_1.aac",
                             "notes.txt", "001_1.ogg.bak", "1_1.ogg"})
        writeFile(QString::fromLatin1(name), "x");
    QVERIFY(QDir().mkdir(QStringLiteral("002_1.ogg")));

    const RecordingFolder folder(QDir::currentPath());
    QVERIFY(folder.exists());
    QCOMPARE(QFileInfo(folder.audioFile(poem, upper)).fileName(), audio);
    QCOMPARE(QFileInfo(folder.labelFile(poem, upper)).fileName(), label);
    QCOMPARE(folder.has(poem, upper), !audio.isEmpty());
}

void TestRecordings::folderReportsWhatIsPresentAndMissing()
{
    // Among thousands of files that are not recordings.
    for (int i = 0; i < 3000; ++i)
        writeFile(QStringLiteral("take%1.wav").arg(i), "");
    for (const char *name : {"000_2.ogg", "001_1.OGG", "050_2.wav", "100_1.mp3"})
        writeFile(QString::fromLatin1(name), "x");

    const RecordingFolder folder(QDir::currentPath());
    const QList<HalfVerse> present = folder.present();
    QCOMPARE(present.size(), 4);
    const QList<QPair<int, bool>> expected{{-1, false}, {0, true}, {49, false}, {99, true}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(present.at(i).poem, expected.at(i).first);
        QCOMPARE(present.at(i).upper, expected.at(i).second);
    }
    const QList<HalfVerse> missing = folder.missing();
    QCOMPARE(missing.size(), RecordingFolder::kHalfVerses - 4);
    QCOMPARE(missing.first().poem, -1);
    QVERIFY(missing.first().upper);
    QCOMPARE(missing.last().poem, 99);
    QVERIFY(!missing.last().upper);
}

void TestRecordings::missingFolderHasNothing()
{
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

    const QByteArray two = "0.000000\t0.250000\tあ\n0.250000\t0.612345\tき\n";
    QTest::newRow("plain") << two << QList<qint64>{0, 250} << QStringList{"あ", "き"} << "";
    QTest::newRow("rounded to the ms") << QByteArray("0.1234\t0.2\tx\n1.0005\t1.5\ty")
                                       << QList<qint64>{123, 1001} << QStringList{"x", "y"} << "";
    QTest::newRow("CRLF, BOM, no last newline")
        << QByteArray("\xEF\xBB\xBF" "0.5\t0.6\tあ\r\n0.7\t0.9\tき") << QList<qint64>{500, 700}
        << QStringList{"あ", "き"} << "";
    QTest::newRow("blank lines and frequency lines skipped")
        << QByteArray("0.1\t0.2\tあ\n\\\t100.0\t2000.0\n\n0.3\t0.4\tき\n\n") << QList<qint64>{100, 300}
        << QStringList{"あ", "き"} << "";
    QTest::newRow("empty and missing texts, same starts")
        << QByteArray("0.1\t0.2\t\n0.1\t0.3\n") << QList<qint64>{100, 100} << QStringList{"", ""} << "";
    QTest::newRow("text keeps its tabs and spaces")
        << QByteArray("0\t1\tあ き\tく\n") << QList<qint64>{0} << QStringList{"あ き\tく"} << "";
    QTest::newRow("Windows code page") << QByteArray("0\t1\t\x82\xa0\n") << QList<qint64>{0} << QStringList{"あ"} << "";

    QTest::newRow("empty file") << QByteArray() << QList<qint64>{} << QStringList{} << "ラベルがありません";
    QTest::newRow("only blank lines") << QByteArray("\r\n\n") << QList<qint64>{} << QStringList{} << "ラベルがありません";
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
    QTest::newRow("binary") << randomBytes(200) << QList<qint64>{} << QStringList{} << "";
}

void TestRecordings::labelFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<qint64>, starts);
    QFETCH(QStringList, texts);
    QFETCH(QString, error);
    const LabelFile file = LabelFile::parse(content);
    if (QByteArray(QTest::currentDataTag()) == "binary") {
        QVERIFY(!file.isValid());
        QVERIFY(!file.error().isEmpty());
        return;
    }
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
    QByteArray atLimit = line.repeated(LabelFile::kMaxBytes / line.size());
    atLimit.append(QByteArray(LabelFile::kMaxBytes - atLimit.size(), ' '));
    writeFile(QStringLiteral("001_1.txt"), atLimit);
    writeFile(QStringLiteral("001_2.txt"), atLimit + line);

    QVERIFY(LabelFile::read(QStringLiteral("001_1.txt")).isValid());
    const LabelFile beyond = LabelFile::read(QStringLiteral("001_2.txt"));
    QVERIFY(!beyond.isValid());
    QVERIFY(beyond.error().contains(QStringLiteral("大きすぎます")));
    QVERIFY(!LabelFile::read(QStringLiteral("none.txt")).isValid());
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
    writeFile(name, wavBytes(toneThenSilence(rate, 600, 400, channels), rate, channels));

    RecordingDecoder decoder;
    QFuture<DecodedRecording> future = decoder.decode(name, 22050);
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), kDecodeDeadlineMs);
    const DecodedRecording recording = future.result();
    QVERIFY2(recording.isValid(), qPrintable(recording.error));
    QCOMPARE(recording.clip.sampleRate, 22050);
    QVERIFY2(qAbs(recording.clip.samples.size() - 22050) <= 22050 / 100,
             qPrintable(QString::number(recording.clip.samples.size())));
    QVERIFY(qAbs(recording.lengthMs - 1000) <= 10);
    // The tone's end, not the file's: the silence after it is the 余韻's, not the verse's.
    QVERIFY2(qAbs(recording.soundEndMs - 600) <= 20, qPrintable(QString::number(recording.soundEndMs)));
    const auto loudest = std::max_element(recording.clip.samples.cbegin(), recording.clip.samples.cend());
    QVERIFY(*loudest > 10000 && *loudest <= 12001);
}

void TestRecordings::badRecordingsAreRefusedWithAReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("maxFileBytes");
    QTest::addColumn<QString>("reason");

    const QByteArray noise = randomBytes(20000);
    const QByteArray second = wavBytes(toneThenSilence(22050, 1000, 0), 22050); // 44 kB
    QTest::newRow("random bytes named ogg") << "001_1.ogg" << noise << 100000LL << "音声として読めません";
    QTest::newRow("text named ogg") << "001_1.ogg" << QByteArray("これは録音ではありません\n").repeated(100)
                                    << 100000LL << "音声として読めません";
    QTest::newRow("random bytes behind an Ogg mark") << "001_1.ogg" << QByteArray("OggS") + noise << 100000LL
                                                     << "音声として読めません";
    QTest::newRow("empty") << "001_1.mp3" << QByteArray() << 100000LL << "空";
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

void TestRecordings::decodingContinuesOnTheCallersThread()
{
    writeFile(QStringLiteral("001_1.wav"), wavBytes(toneThenSilence(22050, 100, 0), 22050));
    writeFile(QStringLiteral("001_2.ogg"), "not audio");
    RecordingDecoder decoder;
    QList<QString> errors;
    QList<QThread *> threads;
    // Queued one after the other; each finishes in the order asked, on this thread.
    for (const char *name : {"001_1.wav", "001_2.ogg", "001_1.wav"}) {
        decoder.decode(QString::fromLatin1(name), 22050).then(this, [&](const DecodedRecording &recording) {
            errors.append(recording.error);
            threads.append(QThread::currentThread());
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 3, kDecodeDeadlineMs);
    QVERIFY(errors.at(0).isEmpty());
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
    QVERIFY(QDir(QStringLiteral("reader")).removeRecursively());

    RecordingDecoder decoder;
    QFuture<DecodedRecording> future = decoder.decode(folder.audioFile(0, true), 22050);
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), kDecodeDeadlineMs);
    QVERIFY(future.result().error.contains(QStringLiteral("見つかりません")));
}

QTEST_GUILESS_MAIN(TestRecordings)
#include "tst_recordings.moc"
