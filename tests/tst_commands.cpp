/*
 * Qt Test cases for the settings, help, version-box, exit and data-folder commands, each run in
 * its own fresh temporary folder so that relative file names land there. init replaces the message
 * box with a responder that records each request in m_asked and answers from the queue m_answers,
 * and sends http addresses to recordOpenedUrl; cleanup undoes both and closes the help windows.
 * Help windows are looked up per file name with helpWindowFor, and a closed one is gone only after
 * destroyClosedWindows delivers the deferred deletions. Table-driven tests pair a _data method,
 * which declares columns and adds rows, with a test of the same name that fetches them.
 */
#include "testsupport.h"
#include "platform/fonts.h"
#include "platform/messagebox.h"
#include "platform/shiftjis.h"
#include "settings/settingscommands.h"
#include "settings/settingsfiles.h"
#include "shell/helpviewer.h"
#include "shell/shellcommands.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Values = QList<int>;

// Gives the six numbers in the order every Values table below uses: questionCount, cardCount,
// faultLimit, revealSpeed, kamiMode, shimoMode.
Values valuesOf(const Settings &s)
{
    return {s.questionCount, s.cardCount, s.faultLimit, s.revealSpeed, s.kamiMode, s.shimoMode};
}

// What a default-constructed Settings holds, as unknownItemChangesNothing checks: questionCount 5,
// cardCount 8, faultLimit 8, revealSpeed 4, kamiMode 0, shimoMode 2.
const Values Defaults{5, 8, 8, 4, 0, 2};

QString browserText(const QString &file)
{
    HelpViewer *window = helpWindowFor(file);
    // Gives an empty string when no window is open for the file, so a text check fails as a
    // comparison instead of dereferencing null.
    return window ? window->browser()->toPlainText() : QString();
}

void destroyClosedWindows()
{
    // Windows closed through deleteLater are destroyed only when deferred deletions are delivered;
    // sending them here lets a QPointer or helpWindowFor see the window gone without running the
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

public slots:
    // Registered as the http handler in init, so a web address the code hands to QDesktopServices
    // is recorded in m_opened instead of being opened.
    void recordOpenedUrl(const QUrl &url) { m_opened << url; }

private slots:
    void initTestCase()
    {
        // The file dialog keeps its state in the user's settings.
        QStandardPaths::setTestModeEnabled(true);
        installFontSubstitutions();
    }

    void init()
    {
        // Relative names such as SettingsFiles::GameFileName and HelpFileName resolve in this
        // folder, as the comparisons with m_dir->filePath and m_dir->path below rely on.
        m_dir = enterFreshFolder();
        m_asked.clear();
        m_answers.clear();
        MessageBox::setResponder([this](const MessageBox::Request &request) {
            m_asked << request;
            // Records the request, then answers with the next queued button, or Ok once the queue
            // is empty; a test that needs Cancel, No or Yes must queue it before the command runs.
            return m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
        });
        // A web address handed to the desktop would start its browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "recordOpenedUrl");
    }

    void cleanup()
    {
        // Removing the handler and the responder keeps a later test from recording into this
        // object or being answered with this test's leftover buttons.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        m_opened.clear();
        MessageBox::setResponder({});
        // Closing and then destroying the windows makes helpWindowFor start empty in the next
        // test.
        ShellCommands::closeHelp();
        destroyClosedWindows();
    }

    // Settings menus

    void valueItemsSetOneVariableAndTheScriptItemsCloseTheBoard_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<Values>("expected");
        QTest::addColumn<bool>("closesBoard");

        // Only the four kami and shimo rows close the board; kamiKanji and shimoKana set a mode to
        // the value it already has, so their expected values equal the defaults.
        QTest::newRow("kamiKanji") << "kamiKanji" << Values{5, 8, 8, 4, 0, 2} << true;
        QTest::newRow("kamikana") << "kamikana" << Values{5, 8, 8, 4, 2, 2} << true;
        QTest::newRow("shimoKanji") << "shimoKanji" << Values{5, 8, 8, 4, 0, 0} << true;
        QTest::newRow("shimoKana") << "shimoKana" << Values{5, 8, 8, 4, 0, 2} << true;
        // The mon rows set questionCount to their number; mon5 matches the default.
        QTest::newRow("mon5") << "mon5" << Values{5, 8, 8, 4, 0, 2} << false;
        QTest::newRow("mon10") << "mon10" << Values{10, 8, 8, 4, 0, 2} << false;
        QTest::newRow("mon20") << "mon20" << Values{20, 8, 8, 4, 0, 2} << false;
        QTest::newRow("mon50") << "mon50" << Values{50, 8, 8, 4, 0, 2} << false;
        QTest::newRow("mon100") << "mon100" << Values{100, 8, 8, 4, 0, 2} << false;
        // The soku rows set revealSpeed in steps of two from zero: soku1 gives 0, soku3 the
        // default 4, soku5 gives 8.
        QTest::newRow("soku1") << "soku1" << Values{5, 8, 8, 0, 0, 2} << false;
        QTest::newRow("soku2") << "soku2" << Values{5, 8, 8, 2, 0, 2} << false;
        QTest::newRow("soku3") << "soku3" << Values{5, 8, 8, 4, 0, 2} << false;
        QTest::newRow("soku4") << "soku4" << Values{5, 8, 8, 6, 0, 2} << false;
        QTest::newRow("soku5") << "soku5" << Values{5, 8, 8, 8, 0, 2} << false;
        // The ote rows set faultLimit to their number, and oteNo sets it to 999.
        QTest::newRow("ote1") << "ote1" << Values{5, 8, 1, 4, 0, 2} << false;
        QTest::newRow("ote5") << "ote5" << Values{5, 8, 5, 4, 0, 2} << false;
        QTest::newRow("ote10") << "ote10" << Values{5, 8, 10, 4, 0, 2} << false;
        QTest::newRow("ote20") << "ote20" << Values{5, 8, 20, 4, 0, 2} << false;
        QTest::newRow("oteNo") << "oteNo" << Values{5, 8, 999, 4, 0, 2} << false;
    }

    void valueItemsSetOneVariableAndTheScriptItemsCloseTheBoard()
    {
        QFETCH(QString, item);
        QFETCH(Values, expected);
        QFETCH(bool, closesBoard);

        Settings settings;
        // chooseValue changes the settings in place and returns the matched item, or null; the
        // name check shows the right entry was found.
        const SettingsCommands::ValueItem *chosen = SettingsCommands::chooseValue(settings, item);
        QVERIFY(chosen);
        QCOMPARE(QLatin1String(chosen->name), item);
        QCOMPARE(chosen->closesBoard, closesBoard);
        QCOMPARE(valuesOf(settings), expected);
        // A value item alone writes nothing and says nothing.
        QVERIFY(!QFile::exists(SettingsFiles::GameFileName));
        QVERIFY(m_asked.isEmpty());
    }

    void unknownItemChangesNothing()
    {
        Settings settings;
        // Matching is exact: "Kamikana" differs from the row "kamikana" only in case and matches
        // nothing, and neither does the empty name.
        QVERIFY(!SettingsCommands::chooseValue(settings, u"Kamikana"));
        QVERIFY(!SettingsCommands::chooseValue(settings, u""));
        QCOMPARE(valuesOf(settings), Defaults);
    }

    void saveWritesBothFilesThenSaysSo()
    {
        // The old game file holds different numbers; the expected content shows that save writes
        // the in-memory values over it instead of merging.
        writeFile(SettingsFiles::GameFileName, "10,8,5,2\r\n");
        Settings settings;
        SettingsCommands::chooseValue(settings, u"soku5");

        // Worked example: defaults plus soku5 give questionCount 5, cardCount 8, faultLimit 8,
        // revealSpeed 8, so the game file becomes "5,8,8,8\r\n", and kamiMode 0 with shimoMode 2
        // make the display file "0,2\r\n".
        QVERIFY(SettingsCommands::SaveSettingsCommand(settings));

        QCOMPARE(contentOf(SettingsFiles::GameFileName), QByteArray("5,8,8,8\r\n"));
        QCOMPARE(contentOf(SettingsFiles::DisplayFileName), QByteArray("0,2\r\n"));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].text, QStringLiteral("条件設定を保存しました。"));
        QCOMPARE(m_asked[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(m_asked[0].title, QString()); // the program's title
        QCOMPARE(m_asked[0].icon, QMessageBox::NoIcon);

        // The next start finds what was saved.
        Settings next;
        // LoadSettings reads the files just written, so revealSpeed 8 from soku5 is found again by
        // the next start.
        SettingsFiles::LoadSettings(next);
        QCOMPARE(next.revealSpeed, qint16(8));
    }

    void resetWithBothFilesMissingWritesAndPutsTheDefaultsInForce()
    {
        Settings settings;
        settings.questionCount = 100;
        settings.faultLimit = 999;
        settings.revealSpeed = 0;
        settings.kamiMode = 2;
        settings.shimoMode = 0;
        settings.dataFolder = QStringLiteral("/pictures/");

        // With neither file present, reset still writes both with the default values and returns
        // true.
        QVERIFY(SettingsCommands::ResetSettingsCommand(settings));

        QCOMPARE(contentOf(SettingsFiles::GameFileName), QByteArray("5,8,8,4\r\n"));
        QCOMPARE(contentOf(SettingsFiles::DisplayFileName), QByteArray("0,2\r\n"));
        QCOMPARE(valuesOf(settings), Defaults);
        // Only the six values go back to their defaults; the data folder set above is kept.
        QCOMPARE(settings.dataFolder, QStringLiteral("/pictures/"));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].text, QStringLiteral("初期設定に戻しました。"));
        QCOMPARE(m_asked[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(m_asked[0].title, QString());
    }

    void aFileThatCannotBeWrittenIsReportedAndKeptAsItWas_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("blocked"); // a folder of that name, or "disk" for a full disk
        QTest::addColumn<QStringList>("failed");

        const QString game = SettingsFiles::GameFileName;
        const QString display = SettingsFiles::DisplayFileName;
        // Each row lists the files that must keep their old content; a full disk fails both, a
        // folder in place of one file fails that file alone.
        QTest::newRow("save, game file is a folder") << false << game << QStringList{game};
        QTest::newRow("save, display file is a folder") << false << display << QStringList{display};
        QTest::newRow("save, full disk") << false << "disk" << QStringList{game, display};
        QTest::newRow("reset, game file is a folder") << true << game << QStringList{game};
        QTest::newRow("reset, full disk") << true << "disk" << QStringList{game, display};
    }

    void aFileThatCannotBeWrittenIsReportedAndKeptAsItWas()
    {
        QFETCH(bool, reset);
        QFETCH(QString, blocked);
        QFETCH(QStringList, failed);

        // Old contents differ from both the new values and the defaults, so a rewritten file can
        // be told apart from a kept one.
        const QByteArray oldGame("10,8,5,2\r\n");
        const QByteArray oldDisplay("2,0\r\n");
        for (const auto &[name, content] : {std::pair{SettingsFiles::GameFileName, oldGame},
                                            std::pair{SettingsFiles::DisplayFileName, oldDisplay}}) {
            if (name == blocked) {
                // A folder with a file inside stands where the settings file would be, so it can
                // neither be opened for writing nor removed as an empty folder.
                QVERIFY(QDir().mkpath(name + QStringLiteral("/inside")));
            } else {
                writeFile(name, content);
            }
        }
        Settings settings;
        settings.questionCount = 20;
        settings.revealSpeed = 8;
        settings.kamiMode = 2;
        const Values chosen = valuesOf(settings);

        bool answered = true;
        {
            // The FullDisk object exists only inside this block, so the file checks below run
            // after it is destroyed.
            std::unique_ptr<FullDisk> disk;
            if (blocked == QLatin1String("disk")) {
                disk = std::make_unique<FullDisk>();
                QVERIFY(disk->isActive());
            }
            // Both commands must report failure here; the result is checked after the block.
            answered = reset ? SettingsCommands::ResetSettingsCommand(settings)
                             : SettingsCommands::SaveSettingsCommand(settings);
        }

        QVERIFY(!answered);
        // Even when writing fails, reset leaves the defaults in memory, while save leaves the
        // chosen values untouched.
        QCOMPARE(valuesOf(settings), reset ? Defaults : chosen);
        // The player is told which file kept its old content, instead of being told it worked.
        QCOMPARE(m_asked.size(), 1);
        const MessageBox::Request &told = m_asked[0];
        QCOMPARE(told.icon, QMessageBox::Warning);
        QVERIFY(!told.text.contains(QStringLiteral("条件設定を保存しました。")));
        QVERIFY(!told.text.contains(QStringLiteral("初期設定に戻しました。")));
        // Each file's name must appear in the warning exactly when that file is listed as failed.
        for (const QString &name : {SettingsFiles::GameFileName, SettingsFiles::DisplayFileName})
            QCOMPARE(told.text.contains(name), failed.contains(name));

        // Worked example for save: questionCount 20, cardCount 8, faultLimit 8, revealSpeed 8 give
        // "20,8,8,8\r\n", and kamiMode 2 with shimoMode 2 give "2,2\r\n"; for reset both are the
        // default lines.
        const QByteArray newGame = reset ? QByteArray("5,8,8,4\r\n") : QByteArray("20,8,8,8\r\n");
        const QByteArray newDisplay = reset ? QByteArray("0,2\r\n") : QByteArray("2,2\r\n");
        // The blocking folder and its file must still exist, so the command did not delete them to
        // make room.
        if (blocked == SettingsFiles::GameFileName || blocked == SettingsFiles::DisplayFileName)
            QVERIFY(QFileInfo::exists(blocked + QStringLiteral("/inside")));
        // A blocked name is a folder, so its content is read only for the other file.
        if (blocked != SettingsFiles::GameFileName)
            QCOMPARE(contentOf(SettingsFiles::GameFileName),
                     failed.contains(SettingsFiles::GameFileName) ? oldGame : newGame);
        if (blocked != SettingsFiles::DisplayFileName)
            QCOMPARE(contentOf(SettingsFiles::DisplayFileName),
                     failed.contains(SettingsFiles::DisplayFileName) ? oldDisplay : newDisplay);
    }

    // Help

    void contentsShowsTheShippedHelpInAWindowOfItsOwn()
    {
        // With no help file in the fresh folder, a contents request shows the shipped pages from
        // the resources.
        WinHelp(HelpFileName, HelpCommand::Contents);

        HelpViewer *window = helpWindowFor(HelpFileName);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->browser()->source(), ShippedContentsPage);
        QVERIFY(window->windowTitle().startsWith(QStringLiteral("百人一首 ヘルプ")));
        QVERIFY(browserText(HelpFileName).contains(QStringLiteral("遊び方")));

        // A link leads to its page, and back and home return to the contents.
        QAction *back = window->findChild<QAction *>(QStringLiteral("helpBack"));
        QAction *home = window->findChild<QAction *>(QStringLiteral("helpHome"));
        QVERIFY(back && home);
        // Back starts disabled because the window has no history yet.
        QVERIFY(!back->isEnabled());
        // A relative name resolves against the current page, so play.html is another shipped page.
        window->browser()->setSource(QUrl(QStringLiteral("play.html")));
        QVERIFY(browserText(HelpFileName).contains(QStringLiteral("おてつきの限度とゲームの負け")));
        QVERIFY(back->isEnabled());
        back->trigger();
        QCOMPARE(window->browser()->source(), ShippedContentsPage);
        window->browser()->setSource(QUrl(QStringLiteral("keys.html")));
        home->trigger();
        QCOMPARE(window->browser()->source(), ShippedContentsPage);

        // A second request brings the same window back to its contents page.
        window->browser()->setSource(QUrl(QStringLiteral("files.html")));
        // A request under the lower-case name reuses the window for HelpFileName and sends it back
        // to contents, so the file name is expected to match without regard to case.
        WinHelp(QStringLiteral("velh.hlp"), HelpCommand::Contents);
        QCOMPARE(helpWindowFor(HelpFileName), window);
        QCOMPARE(window->browser()->source(), ShippedContentsPage);
    }

    void shippedPagesLinkOnlyToPagesAndPlacesThatExist()
    {
        const QStringList pages = QDir(QStringLiteral(":/help")).entryList(QDir::Files);
        QVERIFY(pages.contains(QStringLiteral("index.html")));
        QVERIFY(pages.contains(QStringLiteral("helponhelp.html")));
        // Group 1 captures the target before any '#' and group 2 the anchor after it; an empty
        // target is a link within the same page.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"#]*)(?:#([^\"]*))?\""));
        static const QRegularExpression title(QStringLiteral("<title>[^<]+</title>"));
        for (const QString &page : pages) {
            const QString text = QString::fromUtf8(contentOf(QStringLiteral(":/help/") + page));
            // Each shipped page must carry a non-empty title.
            QVERIFY2(title.match(text).hasMatch(), qPrintable(page));
            for (auto match = link.globalMatch(text); match.hasNext();) {
                const auto found = match.next();
                const QString target = found.captured(1).isEmpty() ? page : found.captured(1);
                // Every target must be one of the shipped pages, and every anchor must appear as
                // name="..." in the target page; the failure message names the page and the link.
                QVERIFY2(pages.contains(target), qPrintable(page + QStringLiteral(" → ") + target));
                if (found.hasCaptured(2)) {
                    const QString anchor = QStringLiteral("name=\"%1\"").arg(found.captured(2));
                    QVERIFY2(QString::fromUtf8(contentOf(QStringLiteral(":/help/") + target)).contains(anchor),
                             qPrintable(page + QStringLiteral(" → ") + target + QLatin1Char('#') + found.captured(2)));
                }
            }
        }
    }

    void aHelpFileTheViewerCanReadTakesPrecedence_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");

        // A readable file in the working folder replaces the shipped help, even when its name on
        // disk differs in case from HelpFileName.
        QTest::newRow("HTML in UTF-8, name in lower case")
            << "velh.hlp" << QByteArray("<html><head><title>手製</title></head><body><p>手製のヘルプ</p></body></html>")
            << "手製のヘルプ";
        // Shift-JIS bytes decode to the same text, and each \r\n pair is shown as a single line
        // break.
        QTest::newRow("plain text in Shift-JIS")
            << "VELH.HLP" << ShiftJis::encode(u"札の取り方\r\n数字キーで取ります") << "札の取り方\n数字キーで取ります";
        // A file that starts with the UTF-8 mark is treated as plain text, so its tags and
        // ampersand stay visible instead of being rendered.
        QTest::newRow("plain text in UTF-8 with a byte-order mark, markup shown as written")
            << "VELH.HLP" << QByteArray("\xef\xbb\xbf札は<b>8</b>枚 & 1枚") << "札は<b>8</b>枚 & 1枚";
    }

    void aHelpFileTheViewerCanReadTakesPrecedence()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        writeFile(fileName, content);

        WinHelp(HelpFileName, HelpCommand::Contents);

        // The window shows the file under the name it has on disk, inside the test folder.
        QCOMPARE(helpWindowFor(HelpFileName)->browser()->source(),
                 QUrl::fromLocalFile(m_dir->filePath(fileName)));
        QCOMPARE(browserText(HelpFileName).trimmed(), shown);
    }

    void aHelpFileTheViewerCannotReadGivesTheShippedHelp_data()
    {
        QTest::addColumn<QString>("kind");

        QTest::newRow("compiled help file") << "compiled";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("bytes of no known code page") << "garbage";
        QTest::newRow("far too large") << "large";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a FIFO, which must not hang") << "fifo";
    }

    void aHelpFileTheViewerCannotReadGivesTheShippedHelp()
    {
        QFETCH(QString, kind);
        // Each kind gives something the viewer cannot show: the compiled-help bytes, whitespace
        // only, bytes of no known code page, text past 5 MiB, a folder, or a FIFO with no writer,
        // whose opening for reading would block.
        if (kind == QLatin1String("compiled"))
            writeFile(HelpFileName, QByteArray("\x3f\x5f\x03\x00\x10\x00\x00\x00\xff\xff\xff\xff", 12) + QByteArray(500, '\x01'));
        else if (kind == QLatin1String("empty"))
            writeFile(HelpFileName, " \r\n");
        else if (kind == QLatin1String("garbage"))
            writeFile(HelpFileName, "\x80\xfd\xfe\xff\x80");
        else if (kind == QLatin1String("large"))
            writeFile(HelpFileName, "<html>" + QByteArray(5 * 1024 * 1024, 'a'));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(HelpFileName));
        else
            QVERIFY(::mkfifo(qPrintable(HelpFileName), 0600) == 0);

        WinHelp(HelpFileName, HelpCommand::Contents);

        // Every case falls back to the shipped contents page without showing any message box.
        QCOMPARE(helpWindowFor(HelpFileName)->browser()->source(), ShippedContentsPage);
        QVERIFY(m_asked.isEmpty());
    }

    void helpReadsOnlyRegularFilesOfItsOwnFolder_data()
    {
        QTest::addColumn<QString>("how"); // how the page names it: "picture", "style sheet" or "link"
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("shown");

        // Enough ".." parts to reach the root from any folder, then /etc/passwd.
        const QString climb = QStringLiteral("../../../../../../../../../../etc/passwd");
        // Only the rows that name a regular file inside the help file's folder expect it shown;
        // devices, FIFOs, absolute paths, climbs out, a symbolic link out, web addresses and an
        // oversized picture are all refused.
        QTest::newRow("/dev/zero as a picture") << "picture" << "file:///dev/zero" << false;
        QTest::newRow("/dev/zero as a style sheet") << "style sheet" << "file:///dev/zero" << false;
        QTest::newRow("a FIFO in the folder as a picture") << "picture" << "fifo.png" << false;
        QTest::newRow("a FIFO in the folder as a style sheet") << "style sheet" << "fifo.css" << false;
        QTest::newRow("/etc/passwd by its path") << "style sheet" << "/etc/passwd" << false;
        QTest::newRow("/etc/passwd by climbing out of the folder") << "style sheet" << climb << false;
        QTest::newRow("a link in the folder to a file outside it") << "style sheet" << "outside.css" << false;
        QTest::newRow("a web address") << "picture" << "http://127.0.0.1:9/a.png" << false;
        QTest::newRow("a picture over the size limit") << "picture" << "huge.bmp" << false;
        QTest::newRow("a picture in the folder") << "picture" << "good.png" << true;
        QTest::newRow("a style sheet in the folder") << "style sheet" << "style.css" << true;
        QTest::newRow("clicked: /etc/passwd by its path") << "link" << "file:///etc/passwd" << false;
        QTest::newRow("clicked: /etc/passwd by climbing out") << "link" << climb << false;
        QTest::newRow("clicked: a link in the folder to a file outside it") << "link" << "outside.css" << false;
        QTest::newRow("clicked: a web address") << "link" << "http://127.0.0.1:9/" << false;
        QTest::newRow("clicked: a page in the folder") << "link" << "next.html" << true;
    }

    void helpReadsOnlyRegularFilesOfItsOwnFolder()
    {
        QFETCH(QString, how);
        QFETCH(QString, target);
        QFETCH(bool, shown);
        // A red 8x8 picture, so a loaded image can be recognised by its first pixel.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(QStringLiteral("good.png")));
        writeFile(QStringLiteral("style.css"), "p { color: red }");
        writeFile(QStringLiteral("next.html"), "<html><body><p>次のページ</p></body></html>");
        QVERIFY(::mkfifo("fifo.png", 0600) == 0);
        QVERIFY(::mkfifo("fifo.css", 0600) == 0);
        // outside.css sits inside the folder but is a symbolic link to /etc/passwd.
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), QStringLiteral("outside.css")));
        // A good picture with 64 MiB after it, which a decoder would skip; sparse, so no disk is used.
        QVERIFY(picture.save(QStringLiteral("huge.bmp")));
        QVERIFY(QFile::resize(QStringLiteral("huge.bmp"), qint64(64) << 20));
        QString head;
        QString body = QStringLiteral("<p>手製のヘルプ</p>");
        // The target goes into an img tag, a stylesheet link in the head, or a clickable link; the
        // first paragraph is present in every case, so the page itself is known to have loaded.
        if (how == QLatin1String("picture"))
            body += QStringLiteral("<img src=\"%1\">").arg(target);
        else if (how == QLatin1String("style sheet"))
            head = QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">").arg(target);
        else
            body += QStringLiteral("<p><a href=\"%1\">先へ</a></p>").arg(target);
        writeFile(HelpFileName, QStringLiteral("<html><head><title>手製</title>%1</head><body>%2</body></html>")
                                    .arg(head, body)
                                    .toUtf8());

        WinHelp(HelpFileName, HelpCommand::Contents);
        HelpViewer *window = helpWindowFor(HelpFileName);
        QVERIFY(window);
        QTextBrowser *browser = window->browser();
        // The window must be on screen before grab can lay the page out.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->grab(); // lays the page out, which is when its pictures are read
        QVERIFY(browser->toPlainText().contains(QStringLiteral("手製のヘルプ")));

        if (how == QLatin1String("link")) {
            const QTextCursor link = browser->document()->find(QStringLiteral("先へ"));
            QVERIFY(!link.isNull());
            QTextCursor inside(browser->document());
            // One character past the link's start puts the click point inside the anchor text
            // rather than on its edge.
            inside.setPosition(link.selectionStart() + 1);
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(inside).center());
            // Every click leaves the help file: to the next page when allowed, otherwise to a page
            // showing the refusal text.
            QVERIFY(browser->source() != QUrl::fromLocalFile(m_dir->filePath(HelpFileName)));
            QCOMPARE(browser->toPlainText().contains(QStringLiteral("次のページ")), shown);
            QCOMPARE(browser->toPlainText().contains(QStringLiteral("このページは表示できません。")), !shown);
            QVERIFY2(m_opened.isEmpty(), "nothing goes to the desktop's browser");
        } else {
            const auto type = how == QLatin1String("picture") ? QTextDocument::ImageResource
                                                              : QTextDocument::StyleSheetResource;
            // After layout, the document holds whatever it loaded for the target URL, or nothing.
            const QVariant found = browser->document()->resource(type, QUrl(target));
            // An image may be held as a QPixmap or as a QImage, so both become a QImage; a missing
            // one is a null image whose first pixel is never red.
            const QImage image = found.userType() == QMetaType::QPixmap ? found.value<QPixmap>().toImage()
                                                                         : found.value<QImage>();
            // A style sheet counts as loaded when its bytes are non-empty.
            const bool loaded = type == QTextDocument::ImageResource ? image.pixelColor(0, 0) == QColor(Qt::red)
                                                                      : !found.toByteArray().isEmpty();
            QCOMPARE(loaded, shown);
        }
    }

    void helpOnHelpShowsTheViewersInstructionsInAnotherWindow()
    {
        WinHelp(HelpFileName, HelpCommand::Contents);
        // Help-on-help opens a second window with its own page and title, separate from the
        // contents window.
        WinHelp(HelpOnHelpName, HelpCommand::HelpOnHelp);

        HelpViewer *instructions = helpWindowFor(HelpOnHelpName);
        QVERIFY(instructions);
        QVERIFY(instructions != helpWindowFor(HelpFileName));
        QVERIFY(instructions->isVisible());
        QCOMPARE(instructions->browser()->source(), HelpOnHelpPage);
        QCOMPARE(instructions->windowTitle(), QStringLiteral("ヘルプの使い方"));
        QVERIFY(browserText(HelpOnHelpName).contains(QStringLiteral("戻る")));
    }

    void quitClosesOnlyTheWindowOpenedForThatFile()
    {
        WinHelp(HelpFileName, HelpCommand::Contents);
        WinHelp(HelpOnHelpName, HelpCommand::HelpOnHelp);
        // A QPointer turns null when its window is destroyed, which the quit checks rely on.
        QPointer<HelpViewer> contents = helpWindowFor(HelpFileName);
        QPointer<HelpViewer> instructions = helpWindowFor(HelpOnHelpName);

        // Quit under a differently cased name closes the contents window alone and leaves the
        // instructions open.
        WinHelp(QStringLiteral("Velh.Hlp"), HelpCommand::Quit);
        destroyClosedWindows();
        QVERIFY(contents.isNull());
        QVERIFY(!helpWindowFor(HelpFileName));
        QVERIFY(instructions && instructions->isVisible());

        // Quitting what is not open, and a request the viewer does not know, do nothing.
        WinHelp(HelpFileName, HelpCommand::Quit);
        // 99 is not a request the viewer handles, so it changes nothing.
        WinHelp(HelpOnHelpName, 99);
        QVERIFY(instructions && instructions->isVisible());

        // A window the player closed, or one that was quit, comes back on the next request.
        instructions->close();
        destroyClosedWindows();
        // Whether the player closed the window or it was quit, helpWindowFor no longer finds it,
        // so the next request creates a new one.
        WinHelp(HelpOnHelpName, HelpCommand::HelpOnHelp);
        QVERIFY(helpWindowFor(HelpOnHelpName) && helpWindowFor(HelpOnHelpName)->isVisible());
        WinHelp(HelpFileName, HelpCommand::Contents);
        QVERIFY(helpWindowFor(HelpFileName) && helpWindowFor(HelpFileName)->isVisible());

        // closeHelp closes both windows at once.
        ShellCommands::closeHelp();
        destroyClosedWindows();
        QVERIFY(!helpWindowFor(HelpFileName));
        QVERIFY(!helpWindowFor(HelpOnHelpName));
    }

    // Version box and exit

    void versionBoxShowsItsFourLines()
    {
        ShellCommands::showVersionBox();

        QCOMPARE(m_asked.size(), 1);
        const MessageBox::Request &box = m_asked[0];
        QCOMPARE(box.title, QStringLiteral(" バージョン情報"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QVERIFY(box.systemModal);
        // The text uses \n alone, so splitting on it must give exactly four lines.
        QVERIFY(!box.text.contains(QLatin1Char('\r')));
        const QStringList lines = box.text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("      百人一首かるたとりゲーム"));
        QCOMPARE(lines[1], QStringLiteral("              「　ベ　ル　モ　」"));
        QCOMPARE(lines[2], QStringLiteral("                 Ver. 2.01"));
        // The fourth line is required only to be non-blank; its content is not fixed.
        QVERIFY(!lines[3].trimmed().isEmpty());
    }

    void confirmedExitClosesHelpOnlyOnYes_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("ends");

        QTest::newRow("Yes") << QMessageBox::Yes << true;
        QTest::newRow("No") << QMessageBox::No << false;
    }

    void confirmedExitClosesHelpOnlyOnYes()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, ends);
        WinHelp(HelpFileName, HelpCommand::Contents);
        WinHelp(HelpOnHelpName, HelpCommand::HelpOnHelp);
        m_answers << answer;

        // confirmExit returns true only when Yes is answered, and closes the help windows only
        // then; No leaves both open.
        QCOMPARE(ShellCommands::confirmExit(nullptr), ends);
        destroyClosedWindows();

        QCOMPARE(m_asked.size(), 1);
        const MessageBox::Request &box = m_asked[0];
        QCOMPARE(box.text, QStringLiteral("「Velmo」を終了します"));
        QCOMPARE(box.title, QStringLiteral("「Velmo」Ver 2.0"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        // Yes is the default button, so the box is expected to confirm when no other button is
        // chosen.
        QCOMPARE(box.defaultButton, QMessageBox::Yes);
        QCOMPARE(box.icon, QMessageBox::Question);
        QVERIFY(box.systemModal);
        QCOMPARE(helpWindowFor(HelpFileName) == nullptr, ends);
        QCOMPARE(helpWindowFor(HelpOnHelpName) == nullptr, ends);
    }

    // Data folder

    void dataFolderIsTheChosenFilesFolderOnceConfirmed_data()
    {
        QTest::addColumn<QString>("chosen"); // "@" stands for the test's folder; empty: cancelled
        QTest::addColumn<QString>("oldFolder");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("restoredMessage"); // empty: none

        // The chosen file's folder with a trailing slash becomes the data folder on OK; Cancel
        // puts back the folder set before and says so in a second box that appends that folder,
        // with nothing appended when it was empty.
        QTest::newRow("file chosen, OK")
            << "@/pictures/U7.GIF" << "" << QMessageBox::Ok << "@/pictures/" << "";
        QTest::newRow("file chosen, Cancel puts back an empty folder")
            << "@/pictures/U7.GIF" << "" << QMessageBox::Cancel << ""
            << "歌、作者ファイルの設定フォルダを戻します。";
        QTest::newRow("file chosen, Cancel puts back the folder before")
            << "@/pictures/U7.GIF" << "/old/place/" << QMessageBox::Cancel << "/old/place/"
            << "歌、作者ファイルの設定フォルダを戻します。/old/place/";
        // With the dialog cancelled, the proposal is the current folder, which is the test folder,
        // so OK stores it explicitly as "@/".
        QTest::newRow("dialog cancelled, OK makes the current folder explicit")
            << "" << "/old/place/" << QMessageBox::Ok << "@/" << "";
        // Worked example: "/x.gif" has the folder "/", and adding the slash gives "//", which is
        // stored as it is.
        QTest::newRow("file in the root folder") << "/x.gif" << "" << QMessageBox::Ok << "//" << "";
    }

    void dataFolderIsTheChosenFilesFolderOnceConfirmed()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, oldFolder);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, expected);
        QFETCH(QString, restoredMessage);
        // '@' becomes the test folder's path in both the chosen file and the expectation.
        chosen.replace(QLatin1Char('@'), m_dir->path());
        expected.replace(QLatin1Char('@'), m_dir->path());
        // The pictures folder must exist so that the chooser below can make it current.
        QVERIFY(QDir().mkdir(QStringLiteral("pictures")));
        const QString before = QDir::currentPath();

        Settings settings;
        settings.dataFolder = oldFolder;
        m_answers << answer;
        // The proposal in the confirmation box is worked out the same way: the chosen file's
        // folder plus "/", or the current folder plus "/" when nothing was chosen.
        const QString proposal = chosen.isEmpty() ? m_dir->path() + QStringLiteral("/")
                                                  : QFileInfo(chosen).path() + QStringLiteral("/");
        // The chooser returns the row's path, or an empty string for a cancelled dialog, and
        // changes the current folder as a dialog may.
        ShellCommands::ChooseDataFolder(settings, [&](QWidget *) {
            // The system's dialog may leave its own folder current.
            if (!chosen.isEmpty())
                QDir::setCurrent(QFileInfo(chosen).path());
            return chosen;
        });

        QCOMPARE(settings.dataFolder, expected);
        // ChooseDataFolder must leave the current folder as it found it, although the chooser
        // changed it.
        QCOMPARE(QDir::currentPath(), before);
        // One confirmation box, plus the restored-folder box after Cancel.
        QCOMPARE(m_asked.size(), restoredMessage.isEmpty() ? 1 : 2);
        const MessageBox::Request &confirm = m_asked[0];
        QCOMPARE(confirm.text, QStringLiteral("歌、作者ファイルを読み出すフォルダを") + proposal
                                   + QStringLiteral("に設定します。"));
        QCOMPARE(confirm.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(confirm.icon, QMessageBox::NoIcon);
        QCOMPARE(confirm.title, QStringLiteral("確認"));
        if (!restoredMessage.isEmpty()) {
            QCOMPARE(m_asked[1].text, restoredMessage);
            QCOMPARE(m_asked[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(m_asked[1].icon, QMessageBox::NoIcon);
            QCOMPARE(m_asked[1].title, QStringLiteral("確認"));
        }
    }

    void dataFileDialogListsEachKindInBothCases()
    {
        // Upper- and lower-case names for each picture type, plus two files of no listed type.
        for (const char *name : {"U1.GIF", "u2.gif", "A3.JPG", "a4.jpeg", "U5.BMP", "notes.txt", "README"})
            writeFile(QString::fromLatin1(name), "x");
        // The dialog is built without being shown, so its settings and listing can be inspected
        // directly.
        const std::unique_ptr<QFileDialog> dialog = ShellCommands::buildDataFileDialog();
        QCOMPARE(dialog->windowTitle(),
                 QStringLiteral("データファイル（歌または作者）を一つ選択し開くと その場所から歌のデータを読み出します。"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        const QStringList filters = dialog->nameFilters();
        // Four filters, each named by a quoted description; the GIF filter is selected first,
        // compared by that text alone.
        QCOMPARE(filters.size(), 4);
        QVERIFY(filters[0].startsWith(QStringLiteral("\"GIF Files (,*.GIF)\"")));
        QVERIFY(filters[1].startsWith(QStringLiteral("\"JPG Files (*.JPG;*.JPEG)\"")));
        QVERIFY(filters[2].startsWith(QStringLiteral("\"BMP Files (*.BMP)\"")));
        QVERIFY(filters[3].startsWith(QStringLiteral("\"All Files (*.*)\"")));
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("\"GIF Files (,*.GIF)\"")); // by its description alone

        // What each file type lists, as the dialog itself reads its patterns.
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(model);
        // Waits for the model's first load of the test folder before any filter is applied.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog->setDirectory(m_dir->path());
        QVERIFY(loaded.wait());
        // The model fills its rows and applies a new filter from its own background thread and
        // timers, a few turns of the event loop later on a busy machine: wait for the listing.
        const auto listed = [&](int filter) {
            // Selects the filter, then reads and sorts the names the dialog's own model lists for
            // the test folder.
            dialog->selectNameFilter(filters[filter]);
            QStringList names;
            const QModelIndex folder = model->index(m_dir->path());
            for (int row = 0; row < model->rowCount(folder); ++row)
                names << model->index(row, 0, folder).data().toString();
            names.sort();
            return names;
        };
        // QTRY_COMPARE retries until the model catches up; each type lists both cases of its
        // names, and All Files lists everything, including README, which has no dot.
        QTRY_COMPARE(listed(0), (QStringList{"U1.GIF", "u2.gif"}));
        QTRY_COMPARE(listed(1), (QStringList{"A3.JPG", "a4.jpeg"}));
        QTRY_COMPARE(listed(2), (QStringList{"U5.BMP"}));
        QTRY_COMPARE(listed(3), (QStringList{"A3.JPG", "README", "U1.GIF", "U5.BMP", "a4.jpeg", "notes.txt", "u2.gif"}));
    }

    void dataFileDialogOpensMidScreenNamingEachTypeByItsDescription()
    {
        // The main window is a strip along the top of the screen.
        QWidget main;
        main.setGeometry(0, 0, 640, 60);
        main.show();
        QPoint at;
        QPoint centred;
        QStringList types;
        QTimer answer;
        // Polls every 10 ms; once a file dialog is the active modal widget, records where it
        // opened, where it would be centred, and its file type names, then rejects it.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            at = dialog->pos();
            // The top-left that would put the dialog's centre on the centre of the primary
            // screen's available area, not over the strip the main window covers.
            centred = QGuiApplication::primaryScreen()->availableGeometry().center() - dialog->rect().center();
            if (const auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < combo->count(); ++i)
                    types << combo->itemText(i);
            }
            dialog->reject();
        });
        answer.start(10);

        // Rejecting the dialog makes chooseDataFile return an empty string; while the dialog runs
        // its own loop, only the timer can act.
        QCOMPARE(ShellCommands::chooseDataFile(&main), QString());
        QCOMPARE(at, centred);
        QCOMPARE(types, (QStringList{"\"GIF Files (,*.GIF)\"", "\"JPG Files (*.JPG;*.JPEG)\"", "\"BMP Files (*.BMP)\"",
                                     "\"All Files (*.*)\""}));
    }

private:
    // The test's folder from enterFreshFolder, replaced in each init.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every message-box request of the current test, in order.
    QList<MessageBox::Request> m_asked;
    // Buttons to answer with, taken from the front; Ok is used once it is empty.
    QList<QMessageBox::StandardButton> m_answers;
    // Web addresses that reached QDesktopServices during the current test.
    QList<QUrl> m_opened;
};

// QTEST_MAIN creates the QApplication the widgets need; the moc include is required because the
// QObject class is declared in this .cpp file.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
