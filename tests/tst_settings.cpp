/*
 * Checks how SettingsFiles reads and writes its two files: VELKI1.DAT holds four game values and
 * VELKI2.DAT holds two display values, and each test starts in a fresh folder. A load case writes
 * raw bytes, loads through loaded(), and compares the six values in file order with the expected
 * list. It often also checks that the files on disk are unchanged. Since loaded() calls
 * setDefaults first, any value the loader rejects or lacks shows up as its default. Save cases
 * check the exact bytes written, and that a failure is reported while the old file survives.
 */
#include "testsupport.h"
#include "settings/settingsfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Values = QList<int>;

// Lists the values in file order, the four of VELKI1.DAT and then the two of VELKI2.DAT, so one
// comparison covers both files.
Values valuesOf(const Settings &s)
{
    return {s.questionCount, s.cardCount, s.faultLimit, s.revealSpeed, s.kamiMode, s.shimoMode};
}

Settings loaded()
{
    Settings settings;
    // Defaults go in first, so a load that rejects or lacks a value leaves these in place.
    settings.setDefaults();
    SettingsFiles::LoadSettings(settings);
    return settings;
}

// Expected values for a first start or a rejected file, in valuesOf order.
const Values Defaults{5, 8, 8, 4, 0, 2};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The folder is owned by m_dir, and the next init replaces it.
        m_dir = enterFreshFolder();
    }

    void firstStartCreatesBothFilesFromTheDefaults()
    {
        QCOMPARE(valuesOf(loaded()), Defaults);
        // With no files present, the load writes both files from the defaults, and the bytes are
        // compared exactly.
        QCOMPARE(contentOf(QStringLiteral("VELKI1.DAT")), QByteArray("\x35\x2C\x38\x2C\x38\x2C\x34\x0D\x0A"));
        QCOMPARE(contentOf(QStringLiteral("VELKI2.DAT")), QByteArray("\x30\x2C\x32\x0D\x0A"));
    }

    void existingFilesAreReadAndLeftAsTheyAre_data()
    {
        QTest::addColumn<QByteArray>("game");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<Values>("expected");

        // Each row gives the bytes of both files and the six values expected after loading.
        QTest::newRow("saved choices") << QByteArray("10,8,5,2\r\n") << QByteArray("2,0\r\n") << Values{10, 8, 5, 2, 2, 0};
        QTest::newRow("a count the menus never offer still plays")
            << QByteArray("7,8,999,0\r\n") << QByteArray("2,2\r\n") << Values{7, 8, 999, 0, 2, 2};
        // Extra values and later lines are ignored: 20,8,1,6 are taken while 99 and the second
        // line are not, and the display line gives 0,0.
        QTest::newRow("only the first values count")
            << QByteArray("20,8,1,6,99\r\n50,1,1,1\r\n") << QByteArray("0,0,2\r\n9,9\r\n") << Values{20, 8, 1, 6, 0, 0};
        QTest::newRow("values on lines of their own, LF endings")
            << QByteArray("100\n8\n20\n8\n") << QByteArray("2\n2") << Values{100, 8, 20, 8, 2, 2};
        // Blanks and tabs around numbers and a blank first line are passed over.
        QTest::newRow("blanks around numbers, a blank first line")
            << QByteArray("\r\n 10 ,\t8, 5 ,2 \r\n") << QByteArray("  2 , 0") << Values{10, 8, 5, 2, 2, 0};
        QTest::newRow("empty files give the defaults") << QByteArray() << QByteArray() << Defaults;
        QTest::newRow("too few values: the rest default")
            << QByteArray("10,6\r\n") << QByteArray("2\r\n") << Values{10, 6, 8, 4, 2, 2};
        // One bad token sends the whole file back to its defaults: the valid 8 here is dropped
        // too.
        QTest::newRow("not numbers")
            << QByteArray("ten,8,5x,2.0\r\n") << QByteArray("\"2\",kana\r\n") << Defaults;
        // An empty field, unlike a bad token, defaults only its own slot: 10,(8),5,2 and (0),2.
        QTest::newRow("an empty field between commas")
            << QByteArray("10,,5,2\r\n") << QByteArray(",2\r\n") << Values{10, 8, 5, 2, 0, 2};
        // Numbers outside the signed 16-bit range, such as 32768 or -32769, reject the file.
        QTest::newRow("beyond 16 bits")
            << QByteArray("32768,8,99999999999999999999,-32769\r\n") << QByteArray("65536,2\r\n") << Defaults;
        QTest::newRow("values the game cannot play")
            << QByteArray("0,9,-1,-4\r\n") << QByteArray("1,3\r\n") << Defaults;
        QTest::newRow("more than a game can hold") << QByteArray("101,0,8,4\r\n") << QByteArray("-2,4\r\n") << Defaults;
        // These are the accepted limits: 1 question, 1 card, fault limit 0 and speed 32767. Signs
        // are allowed, so +2 reads as 2 and -0 as 0.
        QTest::newRow("the edges of what plays")
            << QByteArray("1,1,0,32767\r\n") << QByteArray("+2,-0\r\n") << Values{1, 1, 0, 32767, 2, 0};
        QTest::newRow("binary noise")
            << QByteArray("\x00\xff,\x01\x02\r\x0b", 8) << QByteArray(3, '\0') << Defaults;
        QTest::newRow("a byte-order mark from a text editor is passed over")
            << QByteArray("\xef\xbb\xbf" "10,8,5,2\r\n") << QByteArray("\xef\xbb\xbf" "2,0") << Values{10, 8, 5, 2, 2, 0};
    }

    void existingFilesAreReadAndLeftAsTheyAre()
    {
        QFETCH(QByteArray, game);
        QFETCH(QByteArray, display);
        QFETCH(Values, expected);
        writeFile(QStringLiteral("VELKI1.DAT"), game);
        writeFile(QStringLiteral("VELKI2.DAT"), display);

        QCOMPARE(valuesOf(loaded()), expected);
        // Loading leaves existing files exactly as they were, including ones it rejected.
        QCOMPARE(contentOf(QStringLiteral("VELKI1.DAT")), game);
        QCOMPARE(contentOf(QStringLiteral("VELKI2.DAT")), display);
    }

    void aHugeFileIsReadOnlyAsFarAsItsFirstLine()
    {
        // Eight MiB of digits follow the first line, and the first four values are still read.
        writeFile(QStringLiteral("VELKI1.DAT"), "10,8,5,2\r\n" + QByteArray(8 * 1024 * 1024, '9'));
        // The display file is one eight-MiB run with no line end, so it falls back to 0,2.
        writeFile(QStringLiteral("VELKI2.DAT"), QByteArray(8 * 1024 * 1024, '2'));
        QCOMPARE(valuesOf(loaded()), (Values{10, 8, 5, 2, 0, 2}));
    }

    void aFolderInPlaceOfAFileGivesTheDefaultsAndStays()
    {
        // With a directory in place of the game file, the game values default while the display
        // file is still read, and the directory is not replaced.
        QVERIFY(QDir().mkdir(QStringLiteral("VELKI1.DAT")));
        writeFile(QStringLiteral("VELKI2.DAT"), "2,0\r\n");
        QCOMPARE(valuesOf(loaded()), (Values{5, 8, 8, 4, 2, 0}));
        QVERIFY(QFileInfo(QStringLiteral("VELKI1.DAT")).isDir());
    }

    void anUnreadableFileGivesTheDefaultsAndIsNotOverwritten()
    {
        if (!Unprivileged::available())
            QSKIP("root cannot become an unprivileged user here, and root reads every file");
        writeFile(QStringLiteral("VELKI1.DAT"), "10,8,5,2\r\n");
        // The owner may write but not read, so the load's read fails.
        QVERIFY(QFile::setPermissions(QStringLiteral("VELKI1.DAT"), QFileDevice::WriteOwner));
        // The load runs as the unprivileged user inside the test folder and hands the six values
        // back as an array. QVERIFY checks that the run produced a result before that result is
        // read.
        const auto values = Unprivileged::run(m_dir->path(), [] {
            const Settings s = loaded();
            return std::array<int, 6>{s.questionCount, s.cardCount, s.faultLimit,
                                      s.revealSpeed, s.kamiMode, s.shimoMode};
        });
        QVERIFY(values);
        QCOMPARE(Values(values->begin(), values->end()), Defaults);
        // Read permission is restored so the test can check the file was not overwritten with
        // defaults.
        QVERIFY(QFile::setPermissions(QStringLiteral("VELKI1.DAT"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(contentOf(QStringLiteral("VELKI1.DAT")), QByteArray("10,8,5,2\r\n"));
    }

    void filesNamedInAnotherCaseAreTheSettingsFiles()
    {
        writeFile(QStringLiteral("velki1.dat"), "10,8,5,2\r\n");
        writeFile(QStringLiteral("Velki2.Dat"), "2,0\r\n");
        QCOMPARE(valuesOf(loaded()), (Values{10, 8, 5, 2, 2, 0}));
        QVERIFY(!QFile::exists(QStringLiteral("VELKI1.DAT")));

        // A plain Settings already holds 8,8,4 in the other game fields, as the saved line shows.
        Settings settings;
        settings.questionCount = 50;
        // The save goes into the existing lower-case file, and no upper-case one is created.
        QVERIFY(SettingsFiles::SaveGameSettings(settings));
        QCOMPARE(contentOf(QStringLiteral("velki1.dat")), QByteArray("50,8,8,4\r\n"));
        QVERIFY(!QFile::exists(QStringLiteral("VELKI1.DAT")));
    }

    void savingReplacesTheWholeLine()
    {
        writeFile(QStringLiteral("VELKI1.DAT"), "10,8,5,2\r\nold second line\r\n");
        Settings settings;
        settings.questionCount = 100;
        settings.faultLimit = 999;
        settings.revealSpeed = 0;
        settings.kamiMode = 2;
        QVERIFY(SettingsFiles::SaveGameSettings(settings));
        // A display save with kamiMode 2 writes 2 followed by the default shimoMode 2.
        QVERIFY(SettingsFiles::SaveDisplaySettings(settings));
        QCOMPARE(contentOf(QStringLiteral("VELKI1.DAT")), QByteArray("100,8,999,0\r\n"));
        QCOMPARE(contentOf(QStringLiteral("VELKI2.DAT")), QByteArray("2,2\r\n"));
        // formatLine joins any values with commas, negatives included, and ends the line as the
        // files do.
        QCOMPARE(SettingsFiles::formatLine({-1, 0, 32767}), QByteArray("-1,0,32767\r\n"));
    }

    void aFullDiskIsReportedAndTheOldFileStays()
    {
        writeFile(QStringLiteral("VELKI1.DAT"), "10,8,5,2\r\n");
        // A file-size limit makes the disk look full after four bytes.
        struct rlimit old {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        // With SIGXFSZ ignored, the oversized write fails with an error instead of ending the test
        // process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = old;
        // Four bytes is less than the new line needs.
        tiny.rlim_cur = 4;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &tiny) == 0);
        Settings settings;
        settings.questionCount = 100;
        const bool saved = SettingsFiles::SaveGameSettings(settings);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!saved);
        // The failed save must leave the old content whole rather than a truncated file.
        QCOMPARE(contentOf(QStringLiteral("VELKI1.DAT")), QByteArray("10,8,5,2\r\n"));
    }

    void aFileThatCannotBeWrittenIsReportedAndKept()
    {
        // A directory in place of the display file cannot be written: the save returns false and
        // the directory stays.
        QVERIFY(QDir().mkdir(QStringLiteral("VELKI2.DAT")));
        QVERIFY(!SettingsFiles::SaveDisplaySettings(Settings{}));
        QVERIFY(QFileInfo(QStringLiteral("VELKI2.DAT")).isDir());
    }

private:
    // Owns the current test's temporary folder, which each init replaces.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
