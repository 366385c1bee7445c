#include "testsupport.h"
#include "fakes/fakeboardview.h"
#include "fakes/fakeclock.h"
#include "fakes/scriptedrandom.h"
#include "platform/fonts.h"
#include "platform/messagebox.h"
#include "play/appdialogs.h"
#include "play/game.h"
#include "poems/versetable.h"
#include "records/highscorefile.h"
#include "records/highscorewindow.h"
#include "records/recordscontroller.h"
#include "records/registrationdialog.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <bit>
#include <functional>
#include <memory>

namespace {

// A record put together byte by byte, as any program following the format writes it.
QByteArray rec(QByteArrayView name, float time, qint16 faults, QByteArrayView date = "-2003.13:45")
{
    QByteArray bytes = name.toByteArray();
    bytes.append(HighScoreFile::NameLength - name.size(), ' ');
    const auto bits = std::bit_cast<quint32>(time);
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((bits >> shift) & 0xFF);
    bytes += static_cast<char>(faults & 0xFF);
    bytes += static_cast<char>((faults >> 8) & 0xFF);
    return bytes + date.toByteArray();
}

// Answers the next modal dialog of the given type once it is open; fails the test when
// none opens. Each look hands its state on to the next: a poll that owned itself would never
// be freed.
template <typename Dialog>
void whenModalOpens(std::function<void(Dialog *)> answer, int tries = 0)
{
    QTimer::singleShot(tries == 0 ? 0 : 10, [answer = std::move(answer), tries]() mutable {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            answer(dialog);
        } else if (tries + 1 < 500) {
            whenModalOpens<Dialog>(std::move(answer), tries + 1);
        } else {
            QFAIL("the dialog never opened");
        }
    });
}

QImage pdfPage(const QString &pdf, int *pages)
{
    const QString prefix = QFileInfo(pdf).dir().filePath(QStringLiteral("page"));
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("48"), QStringLiteral("-png"), pdf, prefix});
    const QStringList files = QFileInfo(pdf).dir().entryList({QStringLiteral("page*.png")});
    *pages = files.size();
    return files.isEmpty() ? QImage() : QImage(QFileInfo(pdf).dir().filePath(files.first()));
}

// Pixels near `colour`: a PDF renderer's colour management moves colours by a step or two.
int pixelsOf(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qAbs(qRed(p) - qRed(colour)) <= 6 && qAbs(qGreen(p) - qGreen(colour)) <= 6
                     && qAbs(qBlue(p) - qBlue(colour)) <= 6;
        }
    }
    return count;
}

} // namespace

class TestRecordsWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
    }

    void init()
    {
        m_dir = enterFreshFolder();
        m_messages.clear();
        MessageBox::setResponder([this](const MessageBox::Request &request) {
            m_messages << request.text;
            return QMessageBox::Ok;
        });
    }

    void cleanup()
    {
        MessageBox::setResponder({});
    }

    void registrationDialogShowsTheResultAndStartsInTheNameBox()
    {
        RegistrationDialog dialog(QStringLiteral("12.35"), 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("記録ボックス"));
        QCOMPARE(dialog.size(), QSize(214, 158));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("Label5"))->text(), QStringLiteral("12.35"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("Label6"))->text(), QStringLiteral("3"));
        QCOMPARE(QApplication::focusWidget(), dialog.nameBox());
        QCOMPARE(dialog.nameBox()->nextInFocusChain(), dialog.registerButton());
    }

    void registrationDialogReportsTheChoiceAndTheNameAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<bool>("register_");
        QTest::newRow("register button") << QStringLiteral(" 山田 太郎 ") << false << true;
        QTest::newRow("register item, empty name") << QString() << true << true;
        QTest::newRow("decline button") << QStringLiteral("x") << false << false;
        QTest::newRow("decline item") << QStringLiteral("x") << true << false;
    }

    void registrationDialogReportsTheChoiceAndTheNameAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byMenu);
        QFETCH(bool, register_);
        RegistrationDialog dialog(QStringLiteral("1"), 0);
        dialog.show();
        dialog.nameBox()->setText(typed);
        if (byMenu)
            dialog.popupMenu()->actions().at(register_ ? 0 : 1)->trigger();
        else
            (register_ ? dialog.registerButton() : dialog.declineButton())->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.choice(), register_ ? RegistrationDialog::Choice::Register : RegistrationDialog::Choice::Decline);
        QCOMPARE(dialog.entryName(), typed);
    }

    void popupMenusOpenOverLabelsButNotOverTheirControls()
    {
        RegistrationDialog dialog(QStringLiteral("1"), 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseRelease(dialog.nameBox(), Qt::RightButton);
        QTest::mouseRelease(dialog.registerButton(), Qt::RightButton);
        QVERIFY(!dialog.popupMenu()->isVisible());
        QTest::mouseRelease(dialog.findChild<QLabel *>(QStringLiteral("Label3")), Qt::RightButton);
        QVERIFY(dialog.popupMenu()->isVisible());
        dialog.popupMenu()->close();

        HighScoreWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseRelease(window.closeButton(), Qt::RightButton);
        QVERIFY(!window.popupMenu()->isVisible());
        QTest::mouseRelease(window.findChild<QLabel *>(QStringLiteral("Label2_4")), Qt::RightButton);
        QVERIFY(window.popupMenu()->isVisible());
        window.popupMenu()->close();
    }

    void viewShowsTheTableFromTheFile()
    {
        writeFile(HighScoreFile::FileName, rec("\xbb\xc4\xb3", 3.5f, 0) + rec("Ben", 12.345f, 2, "-1999.08:15") + "frag");
        RecordsController records;
        records.View();
        HighScoreWindow *window = records.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("成績優秀者"));
        QCOMPARE(window->size(), QSize(489, 263));
        QCOMPARE(window->cellText(1, 1), QStringLiteral("ｻﾄｳ               "));
        QCOMPARE(window->cellText(2, 1), QStringLiteral("0"));
        QCOMPARE(window->cellText(3, 1), QStringLiteral("3.50"));
        QCOMPARE(window->cellText(4, 2), QStringLiteral("-1999.08:15"));
        QCOMPARE(window->cellText(3, 2), QStringLiteral("12.35"));
        QCOMPARE(window->cellText(1, 3), QString());
        QCOMPARE(window->cellText(5, 10), QStringLiteral("10"));

        writeFile(HighScoreFile::FileName, rec("Ann", 1.0f, 0));
        records.View();
        QCOMPARE(records.window(), window); // the same window, refreshed
        QCOMPARE(window->cellText(1, 1).trimmed(), QStringLiteral("Ann"));
    }

    void resetDeletesTheTableAndShowsItEmptyWithoutAQuestion()
    {
        writeFile(HighScoreFile::FileName, rec("Ann", 1.0f, 0));
        RecordsController records;
        QSignalSpy newGame(&records, &RecordsController::newGameRequested);
        records.View();
        records.window()->resetButton()->click();
        QVERIFY(records.window() && records.window()->isVisible());
        QCOMPARE(records.window()->cellText(1, 1), QString());
        QCOMPARE(QFileInfo(HighScoreFile::FileName).size(), 0); // created afresh, empty
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(newGame.count(), 0);
    }

    void closingTheWindowAsksForANewGame()
    {
        RecordsController records;
        QSignalSpy newGame(&records, &RecordsController::newGameRequested);
        records.View();
        QPointer<HighScoreWindow> window = records.window();
        window->popupMenu()->actions().at(0)->trigger(); // 閉じる(&E)
        QCOMPARE(newGame.count(), 1);
        QVERIFY(window.isNull());
        QVERIFY(!records.window());
    }

    void printingPutsTheTableOnOnePageWithoutTheButtons()
    {
        writeFile(HighScoreFile::FileName, rec("Ann", 1.0f, 0));
        RecordsController records;
        const QString pdf = m_dir->filePath(QStringLiteral("print/records.pdf"));
        QVERIFY(QDir().mkpath(QFileInfo(pdf).path()));
        records.setPrintSetup([&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        records.Print();
        QVERIFY(m_messages.isEmpty());

        int pages = 0;
        const QImage page = pdfPage(pdf, &pages);
        QCOMPARE(pages, 1);
        QVERIFY(pixelsOf(page, qRgb(0, 0, 255)) > 100);     // the band behind the title
        QVERIFY(pixelsOf(page, qRgb(128, 128, 128)) < 5000); // a white ground, not the window's grey
        // Where the buttons stand on screen the page is white: the window's top left lies one
        // band margin (8 pixels, 4 at this half scale) above and left of the band.
        QPoint band(page.width(), page.height());
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (pixelsOf(page.copy(x, y, 1, 1), qRgb(0, 0, 255)) == 1)
                    band = QPoint(qMin(band.x(), x), qMin(band.y(), y));
        const QPoint origin = band - QPoint(4, 4);
        for (const QRect &button : {QRect(5, 117, 22, 10), QRect(217, 117, 22, 10)}) // 初期化, 閉じる
            QCOMPARE(pixelsOf(page.copy(button.translated(origin)), qRgb(255, 255, 255)), button.width() * button.height());

        // A window that was not open stays closed; its look is back for the screen.
        HighScoreWindow *window = records.window();
        QVERIFY(window && !window->isVisible());
        QCOMPARE(window->palette().color(QPalette::Window), QColor(128, 128, 128));
        QVERIFY(!window->closeButton()->isHidden() && !window->resetButton()->isHidden());
    }

    void aFailedPrintIsReportedAndCancelPrintsNothing()
    {
        RecordsController records;
        records.setPrintSetup([&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_dir->filePath(QStringLiteral("no/such/folder/records.pdf")));
            return true;
        });
        records.Print();
        QCOMPARE(m_messages, QStringList{QStringLiteral("記録の印刷ができません。")});
        QVERIFY(!records.window()->closeButton()->isHidden());

        m_messages.clear();
        records.setPrintSetup([](QPrinter &) { return false; });
        records.Print();
        QVERIFY(m_messages.isEmpty());
    }

    void finishingAGameRegistersTheTypedNameAndShowsTheTable()
    {
        VerseTable verses;
        verses.fill();
        Settings settings;
        settings.questionCount = 1;
        settings.revealSpeed = 0;
        FakeBoardView board;
        FakeClock clock;
        ScriptedRandom random;
        AppGameDialogs dialogs;
        RecordsController records;
        Game game(verses, settings, board, dialogs, clock, random);
        dialogs.setGame(&game);
        dialogs.setRecords(&records);

        game.openNewGame();
        game.Start();
        clock.advance(2500);
        whenModalOpens<RegistrationDialog>([](RegistrationDialog *dialog) {
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("Label5"))->text(), QStringLiteral("2.5"));
            dialog->nameBox()->setText(QStringLiteral("山田"));
            dialog->registerButton()->click();
        });
        game.digitPressed(game.answerCard() + 1);

        QVERIFY(records.window() && records.window()->isVisible());
        QCOMPARE(records.window()->cellText(1, 1), QStringLiteral("山田                "));
        QCOMPARE(records.window()->cellText(3, 1), QStringLiteral("2.50"));
        QVERIFY(m_messages.isEmpty());
        // After the dialog the game is ready for its next first question.
        QCOMPARE(game.questionNo(), 1);
        QCOMPARE(game.resultRegistered(), qint16(0));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_messages;
};

QTEST_MAIN(TestRecordsWindows)
#include "tst_recordswindows.moc"
