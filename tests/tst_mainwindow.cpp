/*
 * Qt Test suite that drives the game's main window, its menu tree, its toolbar, the toolbar
 * customisation dialog and the saved toolbar layout record. The helpers in the anonymous namespace
 * show and activate windows, read the saved record, count the toolbar's commands and name the
 * colours in a picture. initTestCase points the standard paths at test locations and sets the
 * names the settings store uses. init and cleanup clear the TEMP11 group, so a layout saved by one
 * test never reaches the next. One test starts this same executable again as a child process, to
 * see a mistyped menu item name end the program.
 */
#include "testsupport.h"
#include "shell/artwork.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "shell/splashwindow.h"
#include "shell/toolbarcustomizer.h"
#include "training/practice/practicemenu.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// Settings key of the saved layout: group TEMP11, key MyToolbar1/True11. In the INI text written
// by the data rows below, it appears as the section [TEMP11] holding MyToolbar1\True11.
const QString LayoutRecord = QStringLiteral("TEMP11/MyToolbar1/True11");
// The layout the window starts with. toku03, toku06 and toku09 are separators, as the toolbar data
// rows show.
const QStringList BuiltIn = {"toku01", "toku02", "toku03", "toku04", "toku05",
                             "toku06", "toku07", "toku08", "toku09"};
// The menu items whose commands the toolbar's buttons run.
const QStringList Commands = {"gameOpen", "gameClose", "mnumil", "mnushoki", "mnusum", "mnuhelp0"};

// Returns false if the window is not active within QTest's default wait. Activation matters
// because the tests below expect the saved layout to be applied when the window is activated.
bool showAndActivate(QWidget &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

QVariant savedRecord()
{
    // An invalid QVariant means no record was ever written. An empty but valid one means the
    // toolbar was emptied.
    return QSettings().value(LayoutRecord);
}

// Counts how often each toolbar command runs.
struct CommandSpies
{
    // One spy per command, created here, so only triggers after construction are counted.
    explicit CommandSpies(const MainWindow &window)
    {
        for (const QString &name : Commands)
            spies[name] = std::make_unique<QSignalSpy>(window.action(name), &QAction::triggered);
    }
    // The names of the commands that ran, each once per run.
    QStringList ran() const
    {
        // Names come out in the map's key order, not in the order they ran. For example, clicking
        // the help button and then the game-end button gives {"gameClose", "mnuhelp0"}, because
        // "g" sorts before "m". The expected lists in the tests are written in that order.
        QStringList names;
        for (const auto &[name, spy] : spies)
            for (int i = 0; i < spy->count(); ++i)
                names << name;
        return names;
    }
    // Held through unique_ptr because QSignalSpy is a QObject and cannot be copied into the map.
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
};

// The colours a player would name for a pixel; transparent and neutral pixels have none.
QString colourName(const QColor &c)
{
    // Alpha below 128 counts as transparent.
    if (c.alpha() < 128)
        return {};
    const int r = c.red(), g = c.green(), b = c.blue();
    // Yellow is tested before red because a yellow pixel also has r > 2b. For example, (220, 200,
    // 40) passes all three tests here and is yellow. (220, 100, 40) fails the |r-g| < 80 test
    // (120) and goes on to be red.
    if (r > 2 * b && g > 2 * b && qAbs(r - g) < 80)
        return QStringLiteral("yellow");
    if (r > 2 * g && r > 2 * b)
        return QStringLiteral("red");
    if (g > 2 * r && g > 2 * b)
        return QStringLiteral("green");
    if (b > 2 * r && b > 2 * g)
        return QStringLiteral("blue");
    // Greys and mixed hues, such as (128, 128, 128), have no name.
    return {};
}

// Collects every named colour in the image. Which pixel held which colour does not matter.
QSet<QString> coloursIn(const QImage &image)
{
    QSet<QString> names;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            names << colourName(image.pixelColor(x, y));
    // Neutral and transparent pixels contributed the empty name, which is dropped here.
    names.remove(QString());
    return names;
}

QWidget *buttonAt(const MainWindow &window, int position)
{
    // The position counts separators too, since it indexes all of the toolbar's actions.
    return window.toolBar()->widgetForAction(window.toolBar()->actions().at(position));
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Standard locations now resolve to test folders, away from a player's own data.
        QStandardPaths::setTestModeEnabled(true);
        // The player's fonts, so sizes are checked as the game draws them.
        Program::configureApplication();
        // These two names select the settings file that a plain QSettings() opens.
        // layoutRecordIsReadDefensively changes the application name per row and restores this one
        // afterwards.
        QCoreApplication::setOrganizationName(QStringLiteral("VelmoTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_mainwindow"));
    }

    // Every item the program wires is one the menus have: a mistyped name would end the
    // start-up here.
    void programWiresOnlyItemsTheMenusHave()
    {
        // Starts the program as a player would, then ticks the splash window up to its hand-over
        // tick. By then the main window must exist.
        Program program;
        program.Main();
        for (int tick = 1; tick <= SplashWindow::HandOverTick; ++tick)
            program.splashWindow()->tick();
        QVERIFY(program.mainWindow());
        // Each practice menu name must resolve to an action carrying that same object name.
        for (const QString &name : PracticeMenu::itemNames())
            QCOMPARE(program.mainWindow()->action(name)->objectName(), name);
    }

    // A name the menus do not have stops the program at once, saying which.
    void mistypedItemNameEndsTheProgramNamingIt()
    {
        // Runs this test binary again with a single test function named. QtTest then runs only
        // that function, and the environment variable tells it which name to look up.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMO_LOOK_UP_ITEM"), QStringLiteral("setWeakest40"));
        child.setProcessEnvironment(environment);
        // Merged channels, so the message is found whichever stream it was written to.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("lookUpItemOfTheEnvironment")});
        QVERIFY(child.waitForFinished(60000));
        // Either a crash or a non-zero exit counts as the program ending, since the lookup may
        // abort rather than return.
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        const QByteArray said = child.readAll();
        QVERIFY2(said.contains("no menu item named setWeakest40"), said.constData());
    }

    // The child of the test above.
    void lookUpItemOfTheEnvironment()
    {
        // In the ordinary run the variable is unset, and this function skips.
        const QString name = qEnvironmentVariable("VELMO_LOOK_UP_ITEM");
        if (name.isEmpty())
            QSKIP("run by mistypedItemNameEndsTheProgramNamingIt");
        MainWindow window;
        // Only the lookup matters. An unknown name is expected to end the process inside this
        // call.
        window.action(name);
    }

    void init()
    {
        // Each test works in a new folder. Replacing the held directory releases the previous
        // test's folder.
        m_dir = enterFreshFolder();
        // Removing the whole group drops any layout record left by an earlier run or test.
        QSettings().remove(QStringLiteral("TEMP11"));
    }

    void cleanup()
    {
        QSettings().remove(QStringLiteral("TEMP11"));
    }

    void menuTreeFollowsTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption"); // empty for a separator
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("parent"); // empty for the menu bar
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("siblings");
        QTest::addColumn<bool>("opensSubmenu");

        // A flattened menu tree. The level gives depth (1 is a menu bar entry), and an empty
        // caption marks a separator.
        static const struct
        {
            int level;
            const char *name;
            const char *caption;
            const char *shortcut;
        } tree[] = {
            {1, "game", "ゲーム(&S)", ""},
            {2, "gameOpen", "ゲーム開始(&B)", ""},
            {2, "gameClose", "ゲーム終了(&E)", ""},
            {2, "mnuaa11", "", ""},
            {2, "close", "終了(&Q)", "Ctrl+X"},
            {1, "hyoSettei", "表示設定(&V)", ""},
            {2, "kami", "上の句(&U)", ""},
            {3, "kamiKanji", "漢字(&K)", ""},
            {3, "kamikana", "かな(&H)", ""},
            {2, "mnuaa12", "", ""},
            {2, "shimo", "下の句(&D)", ""},
            {3, "shimoKanji", "漢字(&K)", ""},
            {3, "shimoKana", "かな(&H)", ""},
            {2, "readingSeparator0", "", ""},
            {2, "reading", "読み上げ(&R)", ""},
            {3, "readingOff", "なし(&N)", ""},
            {3, "readingVoiceAndText", "音声と文字(&B)", ""},
            {3, "readingVoiceOnly", "音声のみ(&O)", ""},
            {3, "readingSeparator1", "", ""},
            {3, "voiceFemale", "女声(&F)", ""},
            {3, "voiceMale", "男声(&M)", ""},
            {3, "voiceRecordings", "録音(&R)...", ""},
            {3, "readingSeparator2", "", ""},
            {3, "volume", "音量(&V)", ""},
            {4, "volume100", "100％(&1)", ""},
            {4, "volume80", "80％(&2)", ""},
            {4, "volume60", "60％(&3)", ""},
            {4, "volume40", "40％(&4)", ""},
            {4, "volume20", "20％(&5)", ""},
            {1, "tokuSettei", "特別設定(&T)", ""},
            {2, "monSuu", "問題数(&M)", ""},
            {3, "mon5", "\u3000 \uff15(&A)", ""},
            {3, "mon10", "\u3000１０(&B)", ""},
            {3, "mon20", "\u3000２０(&C)", ""},
            {3, "mon50", "\u3000５０(&D)", ""},
            {3, "mon100", "１００(&E)", ""},
            {2, "soku", "上の句表示速度(&S)", ""},
            {3, "soku1", "速い(&A)", ""},
            {3, "soku2", "やや速い(&B)", ""},
            {3, "soku3", "普通(&C)", ""},
            {3, "soku4", "ややゆっくり(&D)", ""},
            {3, "soku5", "ゆっくり(&E)", ""},
            {2, "oteSuu", "おてつき限度数(&O)", ""},
            {3, "ote1", "\u3000１(&A)", ""},
            {3, "ote5", "\u3000５(&B)", ""},
            {3, "ote10", "１０(&C)", ""},
            {3, "ote20", "２０(&D)", ""},
            {3, "oteNo", "なし(&E)", ""},
            {2, "mna13a", "", ""},
            {2, "mnuseki", "設定の保存(&k)", ""},
            {2, "mnushokise", "初期設定に戻す(&R)", ""},
            {1, "mnuki", "記録(&D)", ""},
            {2, "mnumil", "記録を見る(&V)", ""},
            {2, "mnushoki", "初期化(&R)", ""},
            {2, "mna13", "", ""},
            {2, "mnuKiroku", "記録印刷", ""},
            {1, "mnuop", "オプション(&O)", ""},
            {2, "mnuData", "ﾃﾞｰﾀ（歌）読み出しﾌｫﾙﾀﾞの設定(&F)", ""},
            {2, "mna141", "", ""},
            {2, "mnutov", "ツールバーの表示(&V)", ""},
            {2, "mnutoc", "ツールバーの変更(&T)", ""},
            {2, "mna14", "", ""},
            {2, "mnusum", "百人一首一覧(&S)", ""},
            {1, "training", "練習(&P)", ""},
            {2, "match", "一人取り(&M)...", ""},
            {2, "trainingSeparator0", "", ""},
            {2, "practiceSet", "出題範囲(&S)", ""},
            {3, "setAll", "すべての札(&A)", ""},
            {3, "practiceSeparator1", "", ""},
            {3, "setLength1", "一字決まり(&1)", ""},
            {3, "setLength2", "二字決まり(&2)", ""},
            {3, "setLength3", "三字決まり(&3)", ""},
            {3, "setLength4", "四字決まり(&4)", ""},
            {3, "setLength5", "五字決まり(&5)", ""},
            {3, "setLength6", "六字決まり・大山札(&6)", ""},
            {3, "setLengths", "字数を組み合わせる(&C)...", ""},
            {3, "practiceSeparator2", "", ""},
            {3, "setNumbers", "番号で指定(&N)...", ""},
            {3, "practiceSeparator3", "", ""},
            {3, "setWeakest10", "苦手な札 10首(&W)", ""},
            {3, "setWeakest20", "苦手な札 20首(&X)", ""},
            {3, "setWeakest30", "苦手な札 30首(&Y)", ""},
            {3, "setUnasked", "まだ出ていない札(&U)", ""},
            {2, "tomofuda", "友札で並べる(&T)", ""},
            {2, "trainingSeparator1", "", ""},
            {2, "showKimariji", "決まり字を表示(&K)", ""},
            {2, "trainingSeparator2", "", ""},
            {2, "progress", "練習の記録(&R)", ""},
            {2, "exportHistory", "練習の記録の書き出し(&E)", ""},
            {3, "exportAnswers", "全記録(&A)...", ""},
            {3, "exportPoems", "札ごとの記録(&P)...", ""},
            {2, "trainingSeparator3", "", ""},
            {2, "clearHistory", "練習の記録を消去(&D)...", ""},
            {1, "mnuhelp", "ヘルプ(&H)", ""},
            {2, "mnuhelp0", "目次(&C)", ""},
            {2, "mnuhelp1", "ヘルプの使い方(&H)", ""},
            {2, "mnua", "", ""},
            {2, "mnuver", "バージョン情報(&V)", ""},
        };
        const int count = int(std::size(tree));
        // An entry belongs to the nearest entry above it of a smaller level.
        QStringList parents(count);
        QList<int> positions(count);
        QHash<QString, int> childCount;
        for (int i = 0; i < count; ++i) {
            // Walks back to the nearest entry of a smaller level. For "kamiKanji" (level 3) that
            // is "kami" (level 2). Level-1 entries find none and keep an empty parent, which
            // stands for the menu bar.
            for (int j = i - 1; j >= 0; --j) {
                if (tree[j].level < tree[i].level) {
                    parents[i] = QString::fromUtf8(tree[j].name);
                    break;
                }
            }
            // Post-increment gives the entry's index among the siblings seen so far. Under "game":
            // gameOpen 0, gameClose 1, mnuaa11 2, close 3.
            positions[i] = childCount[parents[i]]++;
        }
        // A second pass, because a parent's total child count is only known after the first pass.
        // Under "game" it is 4. An entry opens a submenu when the next entry is deeper; the last
        // entry never does.
        for (int i = 0; i < count; ++i) {
            QTest::newRow(tree[i].name) << QString::fromUtf8(tree[i].name) << QString::fromUtf8(tree[i].caption)
                                        << QString::fromUtf8(tree[i].shortcut) << parents[i] << positions[i]
                                        << childCount[parents[i]]
                                        << (i + 1 < count && tree[i + 1].level > tree[i].level);
        }
    }

    void menuTreeFollowsTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(QString, parent);
        QFETCH(int, position);
        QFETCH(int, siblings);
        QFETCH(bool, opensSubmenu);

        // A new window for each row, so no earlier row's changes can carry over.
        MainWindow window;
        QAction *item = window.action(name);
        QVERIFY(item);
        QCOMPARE(item->objectName(), name);
        QCOMPARE(item->isSeparator(), caption.isEmpty());
        if (!caption.isEmpty())
            QCOMPARE(item->text(), caption);
        // An item with no shortcut gives an empty string, which matches the empty shortcut column.
        QCOMPARE(item->shortcut().toString(), shortcut);
        QVERIFY(item->isVisible());
        QVERIFY(item->isEnabled());

        // Siblings include separators, so the count and position check the whole menu, not just
        // its commands.
        const QList<QAction *> inParent = parent.isEmpty() ? window.menuBar()->actions() : window.menu(parent)->actions();
        QCOMPARE(inParent.size(), siblings);
        QCOMPARE(inParent.at(position), item);
        QCOMPARE(item->menu() != nullptr, opensSubmenu);
        if (opensSubmenu)
            QCOMPARE(window.menu(name)->objectName(), name);

        // Settings items never carry a check mark; the toolbar item does while the toolbar shows.
        // The training items that can (決まり字を表示, 友札, the one choice of 出題範囲) start as
        // the plain game: only すべての札 checked.
        const bool toolbarItem = name == QLatin1String("mnutov");
        // So can 読み上げ's choices, which its own menu checks from the kept choice.
        const bool trainingCheck = name == QLatin1String("showKimariji") || name == QLatin1String("tomofuda")
                                   || (parent == QLatin1String("practiceSet") && !caption.isEmpty())
                                   || ((parent == QLatin1String("reading") || parent == QLatin1String("volume"))
                                       && !caption.isEmpty() && name != QLatin1String("volume"));
        // volume itself is excluded because it opens the volume submenu. Separators are excluded
        // by their empty caption.
        QCOMPARE(item->isCheckable(), toolbarItem || trainingCheck);
        // At start, only the toolbar item and the setAll choice are checked.
        QCOMPARE(item->isChecked(), toolbarItem || name == QLatin1String("setAll"));
    }

    void toolbarEntriesFollowTheDesign_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("picture"); // 0 for a separator
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("command");

        // The picture column is the Artwork picture number; 0 marks a separator. toku03, toku06
        // and toku09 are separators.
        QTest::newRow("toku01") << "toku01" << 1 << "ゲーム開始" << "gameOpen";
        QTest::newRow("toku02") << "toku02" << 2 << "ゲーム終了" << "gameClose";
        QTest::newRow("toku03") << "toku03" << 0 << "" << "";
        QTest::newRow("toku04") << "toku04" << 4 << "成績表示" << "mnumil";
        QTest::newRow("toku05") << "toku05" << 5 << "成績初期化" << "mnushoki";
        QTest::newRow("toku06") << "toku06" << 0 << "" << "";
        QTest::newRow("toku07") << "toku07" << 7 << "百人一首一覧" << "mnusum";
        QTest::newRow("toku08") << "toku08" << 8 << "ヘルプ" << "mnuhelp0";
        QTest::newRow("toku09") << "toku09" << 0 << "" << "";
    }

    void toolbarEntriesFollowTheDesign()
    {
        QFETCH(QString, key);
        QFETCH(int, picture);
        QFETCH(QString, tip);
        QFETCH(QString, command);

        MainWindow window;
        QVERIFY(showAndActivate(window));
        // The window uses the built-in layout when it is activated with no record, since init
        // removed it.
        QCOMPARE(window.toolbarLayout(), BuiltIn);
        QAction *entry = window.toolbarEntry(key);
        QVERIFY(entry);
        QCOMPARE(entry->isSeparator(), picture == 0);
        if (picture == 0)
            return;

        auto *button = qobject_cast<QToolButton *>(window.toolBar()->widgetForAction(entry));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), tip);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(button->size(), QSize(24, 22));
        // The icon is drawn at 16×16 and converted to one fixed image format, so it can be
        // compared pixel for pixel with the artwork.
        QCOMPARE(button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 Artwork::toolbarPicture(picture));

        // Spies start here, so the click must run exactly one command and no other.
        CommandSpies spies(window);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(spies.ran(), QStringList{command});
    }

    void toolbarPicturesShowTheirSubjects_data()
    {
        QTest::addColumn<int>("picture");
        QTest::addColumn<QStringList>("present"); // colours a player would name in it
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<bool>("clearGround");

        // Pictures 3 and 6 are not on the built-in toolbar but are still checked. clearGround
        // means all four corners are fully transparent.
        QTest::newRow("1 green leaf") << 1 << QStringList{"green"} << QStringList{"red", "blue"} << true;
        QTest::newRow("2 red leaf") << 2 << QStringList{"red"} << QStringList{"green", "blue"} << true;
        QTest::newRow("3 yellow leaf") << 3 << QStringList{"yellow"} << QStringList{"blue", "green"} << true;
        QTest::newRow("4 ruled table in green") << 4 << QStringList{"blue", "green"} << QStringList{"red"} << true;
        QTest::newRow("5 empty green frame") << 5 << QStringList{"green"} << QStringList{"blue", "red"} << true;
        QTest::newRow("6 red leaf on green") << 6 << QStringList{"green", "red"} << QStringList{"blue"} << false;
        QTest::newRow("7 window with a table") << 7 << QStringList{"blue"} << QStringList{"red", "green"} << true;
        QTest::newRow("8 blue question mark") << 8 << QStringList{"blue"} << QStringList{"red", "green"} << true;
    }

    void toolbarPicturesShowTheirSubjects()
    {
        QFETCH(int, picture);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(bool, clearGround);

        const QImage image = Artwork::toolbarPicture(picture);
        QCOMPARE(image.size(), QSize(16, 16));
        const QSet<QString> shown = coloursIn(image);
        for (const QString &colour : present)
            QVERIFY2(shown.contains(colour), qPrintable(colour));
        for (const QString &colour : absent)
            QVERIFY2(!shown.contains(colour), qPrintable(colour));
        // Corners at 0 and 15, because the size was just checked to be 16×16.
        for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
            QCOMPARE(image.pixelColor(corner).alpha() == 0, clearGround);
    }

    void clicksGoByKeyAfterTheButtonsMoved()
    {
        MainWindow window;
        QVERIFY(showAndActivate(window));
        window.action(QStringLiteral("mnutoc"))->trigger();
        ToolbarCustomizer *dialog = window.toolbarCustomizer();
        QVERIFY(dialog);
        // Help to the front, the game's start button removed.
        dialog->currentList()->setCurrentItem(ToolbarCustomizer::itemForKey(dialog->currentList(), "toku08"));
        auto *up = dialog->findChild<QPushButton *>(QStringLiteral("upButton"));
        // Pressing "up" until it disables puts help at the front.
        while (up->isEnabled())
            up->click();
        dialog->currentList()->setCurrentItem(ToolbarCustomizer::itemForKey(dialog->currentList(), "toku01"));
        dialog->findChild<QPushButton *>(QStringLiteral("removeButton"))->click();
        dialog->close();
        QCOMPARE(window.toolbarLayout(),
                 QStringList({"toku08", "toku02", "toku03", "toku04", "toku05", "toku06", "toku07", "toku09"}));

        CommandSpies spies(window);
        // Position 0 is now toku08 (help) and position 1 is toku02 (game end). This shows that
        // clicks follow each button's key, not its place.
        QTest::mouseClick(buttonAt(window, 0), Qt::LeftButton);
        QCOMPARE(spies.ran(), QStringList{"mnuhelp0"});
        QTest::mouseClick(buttonAt(window, 1), Qt::LeftButton);
        QCOMPARE(spies.ran(), QStringList({"gameClose", "mnuhelp0"}));

        // The removed button's command is still on its menu, and still reaches the program.
        QSignalSpy opened(&window, &MainWindow::gameOpenRequested);
        // With toku01 gone from the toolbar, its menu item must still emit the window's game-open
        // signal.
        window.action(QStringLiteral("gameOpen"))->trigger();
        QCOMPARE(opened.count(), 1);
        // Keys match exactly, and separators run nothing.
        for (const char *key : {"toku03", "toku09", "TOKU01", "toku1", "toku01 ", ""})
            window.dispatchToolbarKey(key);
        QCOMPARE(spies.ran(), QStringList({"gameClose", "gameOpen", "mnuhelp0"}));
        // Dispatch goes by key, not by what the toolbar currently shows, so the removed button's
        // key still opens a game.
        window.dispatchToolbarKey(QStringLiteral("toku01"));
        QCOMPARE(opened.count(), 2);
    }

    void toolbarItemShowsAndHidesTheToolbar()
    {
        MainWindow window;
        QVERIFY(showAndActivate(window));
        QAction *show = window.action(QStringLiteral("mnutov"));
        QAction *change = window.action(QStringLiteral("mnutoc"));
        // Visible, and its geometry wholly inside the window's rectangle.
        auto wholeInside = [&window](QWidget *part) {
            return part->isVisible() && window.rect().contains(part->geometry());
        };
        QVERIFY(wholeInside(window.menuBar()));
        QVERIFY(wholeInside(window.toolBar()));
        QVERIFY(change->isEnabled());

        // The player has stretched the strip first; the design's heights win over it.
        window.resize(window.width(), 200);
        // Two rounds, to check that hiding and showing can repeat with the same results.
        for (int round = 0; round < 2; ++round) {
            show->trigger();
            QVERIFY(window.toolBar()->isHidden());
            QVERIFY(!show->isChecked());
            QVERIFY(!change->isEnabled());
            QVERIFY(wholeInside(window.menuBar()));
            // With the toolbar hidden, the frame is the menu bar plus the window decoration, and
            // at least 45. For example, a 25-pixel bar with 30 pixels of decoration gives 55. With
            // no decoration it gives max(45, 25) = 45.
            QCOMPARE(window.frameGeometry().height(),
                     qMax(45, window.menuBar()->height() + window.frameGeometry().height() - window.height()));
            // The change item is disabled while hidden, so neither the item nor a direct call may
            // open the dialog.
            change->trigger();
            window.customizeToolbar();
            QVERIFY(!window.toolbarCustomizer());

            show->trigger();
            QVERIFY(!window.toolBar()->isHidden());
            QVERIFY(show->isChecked());
            QVERIFY(change->isEnabled());
            // With the toolbar shown, the frame is 72 pixels tall.
            QCOMPARE(window.frameGeometry().height(), 72);
            QVERIFY(wholeInside(window.menuBar()));
            QVERIFY(wholeInside(window.toolBar()));
        }
        QCOMPARE(window.toolbarLayout(), BuiltIn);
        // Toggling the toolbar writes no layout record.
        QVERIFY(!savedRecord().isValid()); // whether it shows is not remembered
    }

    void customisationDialogSavesEveryChangeAtOnce()
    {
        MainWindow window;
        QVERIFY(showAndActivate(window));
        window.action(QStringLiteral("mnutoc"))->trigger();
        QPointer<ToolbarCustomizer> dialog = window.toolbarCustomizer();
        QVERIFY(dialog && dialog->isVisible());
        // Mid-screen, not in the corner over the main strip, even with no window manager.
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Centred on the primary screen's available area: its position is that centre minus its
        // own centre.
        QCOMPARE(dialog->pos(), screenCentre - dialog->rect().center());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("ツールバーのカスタマイズ"));
        QVERIFY(dialog->isModal());
        QStringList labels;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            labels << label->text();
        QCOMPARE(labels, QStringList({"利用できるボタン(&V)", "現在のボタン(&T)"}));
        QListWidget *available = dialog->availableList();
        QListWidget *current = dialog->currentList();
        auto texts = [](QListWidget *list) {
            QStringList rows;
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text();
            return rows;
        };
        // The available list starts empty because every built-in entry is already placed.
        // Separators are listed under one shared caption.
        QCOMPARE(texts(available), QStringList());
        QCOMPARE(texts(current), QStringList({"ゲーム開始", "ゲーム終了", "区切り", "成績表示", "成績初期化", "区切り",
                                              "百人一首一覧", "ヘルプ", "区切り"}));
        auto button = [&](const char *name) { return dialog->findChild<QPushButton *>(QLatin1String(name)); };
        auto choose = [](QListWidget *list, const QString &key) {
            list->setCurrentItem(ToolbarCustomizer::itemForKey(list, key));
        };
        // The window, the dialog and the saved record must agree after every change, so each
        // change is saved at once. The record is the keys joined by commas.
        auto expect = [&](const QStringList &keys) {
            QCOMPARE(window.toolbarLayout(), keys);
            QCOMPARE(dialog->currentKeys(), keys);
            QCOMPARE(savedRecord().toString(), keys.join(QLatin1Char(',')));
        };
        QSignalSpy changed(dialog.data(), &ToolbarCustomizer::keysChanged);

        choose(current, "toku05");
        button("removeButton")->click();
        expect({"toku01", "toku02", "toku03", "toku04", "toku06", "toku07", "toku08", "toku09"});
        QCOMPARE(texts(available), QStringList{"成績初期化"});
        // After a removal, the selection moves to the row that took the removed row's place.
        QCOMPARE(current->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("toku06"));

        button("removeButton")->click(); // the row below moved up into the place
        choose(current, "toku01");
        button("downButton")->click();
        expect({"toku02", "toku01", "toku03", "toku04", "toku07", "toku08", "toku09"});
        // The available list grows in the order entries were removed.
        QCOMPARE(texts(available), QStringList({"成績初期化", "区切り"}));

        // What is added goes after the chosen current entry.
        choose(available, "toku06");
        button("addButton")->click();
        expect({"toku02", "toku01", "toku06", "toku03", "toku04", "toku07", "toku08", "toku09"});
        choose(current, "toku09");
        // The last row cannot move down.
        QVERIFY(!button("downButton")->isEnabled());
        button("upButton")->click();
        expect({"toku02", "toku01", "toku06", "toku03", "toku04", "toku07", "toku09", "toku08"});

        button("resetButton")->click();
        expect(BuiltIn);
        // Six changes: two removals, down, add, up and reset.
        QCOMPARE(changed.count(), 6);
        button("resetButton")->click(); // nothing to change, nothing to save
        QCOMPARE(changed.count(), 6);
        // After the reset every entry is placed again, so there is nothing to add.
        QVERIFY(!button("addButton")->isEnabled());

        // Emptied entirely, the toolbar is empty and so is the record.
        while (current->count() > 0) {
            current->setCurrentRow(0);
            button("removeButton")->click();
        }
        expect({});
        // An emptied toolbar still leaves a record, which is an empty string, unlike no record at
        // all.
        QVERIFY(savedRecord().isValid());

        button("closeButton")->click();
        // The dialog is deleted once deferred deletions run, and the QPointer then turns null.
        // Closing the dialog keeps the empty layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QCOMPARE(window.toolbarLayout(), QStringList());
    }

    void savedLayoutReturnsOnEveryActivation()
    {
        const QStringList customised = {"toku08", "toku03", "toku07", "toku02"};
        {
            MainWindow first;
            QVERIFY(showAndActivate(first));
            first.action(QStringLiteral("mnutoc"))->trigger();
            ToolbarCustomizer *dialog = first.toolbarCustomizer();
            QListWidget *current = dialog->currentList();
            // Removing these five leaves toku02, toku03, toku07 and toku08.
            for (const char *key : {"toku01", "toku04", "toku05", "toku06", "toku09"}) {
                current->setCurrentItem(ToolbarCustomizer::itemForKey(current, key));
                dialog->removeSelected();
            }
            current->setCurrentItem(ToolbarCustomizer::itemForKey(current, "toku08"));
            // Three moves take toku08 from the last place to the front.
            dialog->moveUp();
            dialog->moveUp();
            dialog->moveUp();
            current->setCurrentItem(ToolbarCustomizer::itemForKey(current, "toku02"));
            // toku02 reaches the end after two moves; the third has no row left to pass.
            dialog->moveDown();
            dialog->moveDown();
            dialog->moveDown();
            QCOMPARE(first.toolbarLayout(), customised);
        }

        MainWindow second;
        // A new window keeps the built-in layout until it is activated.
        QCOMPARE(second.toolbarLayout(), BuiltIn);
        QVERIFY(showAndActivate(second));
        QCOMPARE(second.toolbarLayout(), customised);
        for (const char *key : {"toku08", "toku07", "toku02"})
            QCOMPARE(second.toolBar()->widgetForAction(second.toolbarEntry(key))->size(), QSize(24, 22));

        // Away to another window and back: the record is applied again.
        second.setToolbarLayout(BuiltIn);
        QWidget other;
        QVERIFY(showAndActivate(other));
        QCOMPARE(second.toolbarLayout(), BuiltIn);
        QVERIFY(showAndActivate(second));
        QCOMPARE(second.toolbarLayout(), customised);
    }

    void layoutRecordIsReadDefensively_data()
    {
        QTest::addColumn<QByteArray>("file"); // the settings file as it lies on disk; empty: none
        QTest::addColumn<QStringList>("expected");

        // Builds the INI text for the layout key. A backslash separates the key's parts in that
        // format.
        auto record = [](const QByteArray &value) { return "[TEMP11]\nMyToolbar1\\True11=" + value + "\n"; };
        // The window shows a layout of its own before it is activated; a record that
        // cannot be used must leave it exactly so.
        const QStringList kept = {"toku02", "toku01"};
        // An empty file column means no file is written at all.
        QTest::newRow("nothing saved") << QByteArray() << kept;
        QTest::newRow("other records only") << QByteArray("[TEMP11]\nMyToolbar2\\True11=\"toku01\"\n") << kept;
        QTest::newRow("valid") << record("\"toku07,toku03,toku01\"") << QStringList({"toku07", "toku03", "toku01"});
        QTest::newRow("one entry") << record("toku09") << QStringList{"toku09"};
        QTest::newRow("emptied toolbar") << record("") << QStringList();
        // Unquoted, the comma-separated value is read as a list of keys, and it is accepted.
        QTest::newRow("as a list") << record("toku04, toku05") << QStringList({"toku04", "toku05"});
        QTest::newRow("unknown key") << record("\"toku01,toku10\"") << kept;
        QTest::newRow("repeated key") << record("\"toku01,toku02,toku01\"") << kept;
        QTest::newRow("empty entry") << record("\"toku01,,toku02\"") << kept;
        QTest::newRow("other case") << record("TOKU01") << kept;
        QTest::newRow("padded key") << record("\"toku01, toku02\"") << kept;
        QTest::newRow("number") << record("42") << kept;
        // Values marked with @ use the settings store's typed forms. None of them gives a usable
        // key list.
        QTest::newRow("bytes") << record("@ByteArray(toku01)") << kept;
        QTest::newRow("broken variant") << record("@Variant(\\0\\0\\0\\x7f\\xff)") << kept;
        QTest::newRow("point") << record("@Point(1 2)") << kept;
        // The length is given explicitly so the NUL bytes stay in the data.
        QTest::newRow("binary junk") << QByteArray("\xff\xfe\x00\x01[TEMP11\n\x80=\x00", 14) << kept;
    }

    void layoutRecordIsReadDefensively()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);

        // A settings file of its own for each row, so no copy of an earlier row's file
        // cached by the settings store can stand in for the one written here.
        static int row = 0;
        QCoreApplication::setApplicationName(QStringLiteral("tst_mainwindow-record%1").arg(++row));
        const QString path = QSettings().fileName();
        if (!file.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        // The guard removes the file and restores the name even when a check fails and returns
        // early.
        const auto removeFile = qScopeGuard([&] {
            QFile::remove(path);
            QCoreApplication::setApplicationName(QStringLiteral("tst_mainwindow"));
        });

        MainWindow window;
        // A layout set before activation. An unusable record must leave it as it is.
        window.setToolbarLayout({"toku02", "toku01"});
        QVERIFY(showAndActivate(window));
        QCOMPARE(window.toolbarLayout(), expected);
        // Read again, a usable record reports so; any other leaves the toolbar alone again.
        QCOMPARE(window.restoreToolbarLayout(), expected != QStringList({"toku02", "toku01"}));
        QCOMPARE(window.toolbarLayout(), expected);
        // Nothing is shown about it: no message, no other window.
        QVERIFY(!QApplication::activeModalWidget());
        // The window must be the only visible top-level widget.
        QWidgetList shown;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                shown << widget;
        QCOMPARE(shown, QWidgetList{&window});
    }

    void stripShowsItsMenusAndToolbarWhole()
    {
        MainWindow window;
        QVERIFY(showAndActivate(window));
        // The window sits at the screen's top-left corner and is 635 pixels wide.
        QCOMPARE(window.pos(), QPoint(0, 0));
        QCOMPARE(window.width(), 635);
        const QRect bar = window.menuBar()->rect();
        for (QAction *menu : window.menuBar()->actions())
            QVERIFY2(bar.contains(window.menuBar()->actionGeometry(menu)), qPrintable(menu->objectName()));
        const QRect tools = window.toolBar()->rect();
        for (QAction *entry : window.toolBar()->actions())
            QVERIFY2(tools.contains(window.toolBar()->actionGeometry(entry)), qPrintable(entry->objectName()));

        const QImage shot = window.grab().toImage();
        // The start button's leaf is drawn where the button stands.
        QWidget *start = buttonAt(window, 0);
        // The button's top-left is mapped into window coordinates, so its area can be cut from the
        // window's image.
        const QRect startRect(start->mapTo(&window, QPoint(0, 0)), start->size());
        QVERIFY(coloursIn(shot.copy(startRect)).contains(QStringLiteral("green")));
        // Saves the image only when the environment variable names a path.
        if (const QString path = qEnvironmentVariable("VELMO_SCREENSHOT"); !path.isEmpty())
            shot.save(path);
    }

private:
    // Holds the folder created by init for the current test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Generates main(). Its argument handling lets the child process run one named test function.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
