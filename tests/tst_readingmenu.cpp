/*
 * Tests the reading choice kept in QSettings and the ReadingMenu that shows and changes it. Each
 * test writes under ReadingChoice::SettingsGroup, and cleanup removes that group after every test,
 * so each one starts from the default choice. The load tests write one raw value and expect any
 * bad value to mark the whole choice damaged and hand back a default ReadingChoice. The menu test
 * drives the menu only by triggering actions of a MainWindow. It then builds a second window and
 * menu to read back what the first one kept.
 */
#include "testsupport.h"

#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "speech/readingmenu.h"

#include <QtTest>

#include <QAction>
#include <QSettings>
#include <QStandardPaths>

// 表示設定's 読み上げ: the kept choice, read strictly, and the submenu that changes it.
class TestReadingMenu : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. Test mode keeps QStandardPaths locations apart from the user's
    // own, and the application names are set before any QSettings object is made.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Program::setApplicationNames();
    }
    // Runs after each test function. Dropping the whole group means the next load sees no kept
    // value; the default checks at the start of menuShowsKeepsAndTellsTheChoice rely on this.
    void cleanup() { QSettings().remove(ReadingChoice::SettingsGroup); }

    // Each row writes one key under the group. A damaged row expects load to flag the damage and
    // return a default ReadingChoice, not one with only the bad key reset.
    void keptChoiceReadsBackStrictly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("damaged");

        QTest::newRow("voice only") << "Mode" << "voice-only" << false;
        QTest::newRow("unknown mode") << "Mode" << "loud" << true;
        // 250 is out of range and "80%" does not parse as a plain number, so both rows count as
        // damage.
        QTest::newRow("volume out of range") << "VolumePercent" << "250" << true;
        QTest::newRow("volume not a number") << "VolumePercent" << "80%" << true;
        QTest::newRow("unknown voice") << "Voice" << "robot" << true;
        QTest::newRow("unknown built-in voice") << "BuiltInVoice" << "child" << true;
    }
    void keptChoiceReadsBackStrictly()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, damaged);
        QSettings settings;
        settings.setValue(ReadingChoice::SettingsGroup + QLatin1Char('/') + key, value);
        const ReadingChoice::Loaded loaded = ReadingChoice::load(settings);
        QCOMPARE(loaded.damaged, damaged);
        // A good row sets only Mode, so only the mode is compared with what was written.
        if (damaged)
            QCOMPARE(loaded.choice, ReadingChoice());
        else
            QCOMPARE(loaded.choice.mode, ReadingChoice::Mode::VoiceOnly);
    }

    void choiceSurvivesARun()
    {
        ReadingChoice choice;
        choice.mode = ReadingChoice::Mode::VoiceAndText;
        choice.voice = ReadingChoice::Voice::Recordings;
        // A non-ASCII path checks that the folder name comes back unchanged through QSettings.
        choice.recordingsFolder = QStringLiteral("/tmp/読手");
        choice.volumePercent = 40;
        choice.builtInVoice = VoiceKind::Male;
        QSettings settings;
        choice.save(settings);
        const ReadingChoice::Loaded loaded = ReadingChoice::load(settings);
        QVERIFY(!loaded.damaged);
        QCOMPARE(loaded.choice, choice);
        // Recordings without their folder fall back to the built-in voice.
        settings.setValue(QStringLiteral("Reading/RecordingsFolder"), QString());
        // The emptied folder is written straight into the settings file, so the fallback happens
        // on load and not in save.
        QCOMPARE(ReadingChoice::load(settings).choice.voice, ReadingChoice::Voice::Synthesized);
    }

    void menuShowsKeepsAndTellsTheChoice()
    {
        MainWindow main;
        // The chooser callback stores the start folder it was given in asked and returns answer.
        // An empty answer stands for a cancelled dialog, and "unasked" shows whether the chooser
        // was ever called.
        QString asked = QStringLiteral("unasked");
        QString answer;
        // The menu finds its actions through the window by name, so every check below reads the
        // same QAction objects a user would trigger.
        ReadingMenu menu([&main](const QString &name) { return main.action(name); }, &main,
                         [&](QWidget *, const QString &start) {
                             asked = start;
                             return answer;
                         });
        // Counts choiceChanged. Each accepted change adds one; a cancelled folder choice adds
        // none.
        QSignalSpy changes(&menu, &ReadingMenu::choiceChanged);
        // Off by default, its voice and volume waiting for it.
        QVERIFY(main.action(QStringLiteral("readingOff"))->isChecked());
        QVERIFY(main.action(QStringLiteral("voiceFemale"))->isChecked());
        QVERIFY(!main.action(QStringLiteral("voiceMale"))->isChecked());
        QVERIFY(main.action(QStringLiteral("volume80"))->isChecked());
        // While reading is off, the recordings voice can't be picked.
        QVERIFY(!main.action(QStringLiteral("voiceRecordings"))->isEnabled());

        main.action(QStringLiteral("readingVoiceOnly"))->trigger();
        // Turning reading on is one change, and it makes the recordings voice available.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(menu.choice().mode, ReadingChoice::Mode::VoiceOnly);
        QVERIFY(main.action(QStringLiteral("voiceRecordings"))->isEnabled());
        main.action(QStringLiteral("volume40"))->trigger();
        QCOMPARE(menu.choice().volumePercent, 40);
        main.action(QStringLiteral("voiceMale"))->trigger();
        QCOMPARE(menu.choice().builtInVoice, VoiceKind::Male);
        // The built-in voices are exclusive: checking the male voice unchecks the female one.
        QVERIFY(!main.action(QStringLiteral("voiceFemale"))->isChecked());

        // A cancelled folder keeps the voice in force.
        main.action(QStringLiteral("voiceRecordings"))->trigger();
        // The chooser was asked and started from an empty folder, since none has been kept yet.
        // Its empty answer leaves the synthesized male voice in force, and the change count stays
        // at 3.
        QCOMPARE(asked, QString());
        QCOMPARE(menu.choice().voice, ReadingChoice::Voice::Synthesized);
        QVERIFY(main.action(QStringLiteral("voiceMale"))->isChecked());
        QCOMPARE(changes.size(), 3);

        answer = QStringLiteral("/tmp/reader");
        main.action(QStringLiteral("voiceRecordings"))->trigger();
        QCOMPARE(menu.choice().voice, ReadingChoice::Voice::Recordings);
        QCOMPARE(menu.choice().recordingsFolder, answer);
        QCOMPARE(menu.choice().builtInVoice, VoiceKind::Male); // reads what the recordings lack
        // The recordings action's tooltip names the built-in voice that reads what the recordings
        // lack.
        QVERIFY(main.action(QStringLiteral("voiceRecordings"))->toolTip().contains(QStringLiteral("男声")));
        QCOMPARE(changes.size(), 4);

        // Kept for the next run, whose menu shows it.
        QSettings settings;
        // No save is called here, so the menu must have written each change to the settings as it
        // happened.
        QCOMPARE(ReadingChoice::load(settings).choice, menu.choice());
        MainWindow next;
        // Built without a chooser, this second menu loads the kept choice and checks the matching
        // actions of a fresh window.
        ReadingMenu again([&next](const QString &name) { return next.action(name); }, &next);
        QVERIFY(next.action(QStringLiteral("readingVoiceOnly"))->isChecked());
        QVERIFY(next.action(QStringLiteral("voiceRecordings"))->isChecked());
        QCOMPARE(again.choice().builtInVoice, VoiceKind::Male);
        QVERIFY(next.action(QStringLiteral("volume40"))->isChecked());
    }
};

QTEST_MAIN(TestReadingMenu)
#include "tst_readingmenu.moc"
