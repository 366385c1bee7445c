/*
 * Tests three practice dialogs: choosing poems by the length of their kimariji, choosing single
 * poems from a grid of 100 cells, and the summary shown after a practice game. Rows come from
 * taken() and lost(), and playedGame() builds a repeatable game of any length; each dialog reads
 * its counts and kimariji from filledKimariji(). The tests compare the dialogs' texts with fixed
 * Japanese strings, drive them with the mouse and keyboard through QTest, check the static
 * slowestRows and weakPoems rules on their own and then against the table's marks, and finally
 * check every dialog for clipped widgets and save a screenshot of it. initTestCase must run
 * Program::configureApplication first, because the fonts and button texts being measured depend on
 * it.
 */
#include "testsupport.h"
#include "shell/startup.h"
#include "poems/kimariji.h"
#include "training/practice/lengthpickdialog.h"
#include "training/practice/poempickdialog.h"
#include "training/practice/practicesummarydialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextDocument>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using SummaryAct = std::function<void(PracticeSummaryDialog &)>;
using DialogMaker = std::function<QDialog *()>;
// QFETCH can only fetch registered types, so the row list and both std::function types used as
// data columns are declared here.
Q_DECLARE_METATYPE(QList<PracticeRow>)
Q_DECLARE_METATYPE(SummaryAct)
Q_DECLARE_METATYPE(DialogMaker)

namespace {

// A question the player took: total seconds and time from the deciding character, with the last
// member false.
PracticeRow taken(int question, int poem, double seconds, double fromDeciding, int falseTouches = 0)
{
    return PracticeRow{question, poem, seconds, fromDeciding, falseTouches, false};
}

// A lost question: both times zero and the last member true, which the summary shows as 取れず.
PracticeRow lost(int question, int poem, int falseTouches = 0)
{
    return PracticeRow{question, poem, 0, 0, falseTouches, true};
}

// A practice game of `count` questions as a player a few weeks in plays it: mostly a second
// or two, a card now and then taken before its deciding character, one lost, a false touch.
QList<PracticeRow> playedGame(int count)
{
    QList<PracticeRow> rows;
    for (int q = 0; q < count; ++q) {
        // 37 and 100 share no factor, so the first 100 questions all get different poems: q = 0,
        // 1, 2 give 11, 48, 85.
        const int poem = (q * 37 + 11) % VerseTable::PoemCount;
        // -0.3 plus 0.17 times (7q mod 11): q = 0 gives -0.3, a card taken before its deciding
        // character, q = 1 gives 0.89 and q = 3 (21 mod 11 = 10) gives 1.4.
        const double fromDeciding = -0.3 + 0.17 * ((q * 7) % 11);
        // The fifth question is lost with one false touch. In the other branch, q == 7 converts to
        // one false touch, and the total time grows by 0.35 s per kimariji character.
        if (q == 4)
            rows << lost(q + 1, poem, 1);
        else
            rows << taken(q + 1, poem, 1.2 + 0.35 * filledKimariji().length(poem) + fromDeciding, fromDeciding, q == 7);
    }
    return rows;
}

// Labels hold rich text; going through QTextDocument, turning no-break spaces into spaces and
// simplifying lets them be compared with a plain sentence.
QString plainText(const QLabel *label)
{
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText().replace(QChar::Nbsp, u' ').simplified();
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    // A missing item shows up as "<no item>" in a failed comparison instead of dereferencing a
    // null pointer.
    return item ? item->text() : QStringLiteral("<no item>");
}

// Every label, button and box of a shown dialog has the room its text asks for, and lies
// inside the dialog.
void verifyNothingClipped(QDialog *dialog)
{
    // Handles pending layout requests first, so the geometries are final before they are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const QWidget *child : dialog->findChildren<QWidget *>()) {
        // Hidden widgets and child windows have no place inside the dialog to check.
        if (!child->isVisible() || child->isWindow())
            continue;
        const QRect inDialog(child->mapTo(dialog, QPoint(0, 0)), child->size());
        QVERIFY2(dialog->rect().contains(inDialog), qPrintable(child->objectName() + u' ' + child->metaObject()->className()));
        const auto *label = qobject_cast<const QLabel *>(child);
        // A word-wrapped label may get less width than its hint asks for, so only the height it
        // needs at the width it got is checked.
        if (label && label->wordWrap()) {
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            continue;
        }
        if (label || qobject_cast<const QAbstractButton *>(child)) {
            // A label or button must be at least as large as both its minimum hint and its
            // preferred hint.
            const QSize needed = child->minimumSizeHint().expandedTo(child->sizeHint());
            QVERIFY2(child->width() >= needed.width() && child->height() >= needed.height(),
                     qPrintable(child->objectName() + u' ' + (label ? label->text() : QString())));
        }
    }
}

} // namespace

class TestPracticeDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The player's fonts and Qt's Japanese buttons, so texts and sizes are checked as the game shows them.
        Program::configureApplication();
    }

    void lengthCountsComeFromTheTable()
    {
        LengthPickDialog dialog(filledKimariji(), {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("決まり字の字数で選ぶ"));
        // Indexed by length minus one, for lengths 1 to LongestLength.
        int counts[KimarijiTable::LongestLength] = {};
        for (int p = 0; p < VerseTable::PoemCount; ++p)
            ++counts[filledKimariji().length(p) - 1];
        // The figures every player learns: 7, 42, 37, 6, 2 and the six 大山札.
        QCOMPARE(QList<int>(std::begin(counts), std::end(counts)), QList<int>({7, 42, 37, 6, 2, 6}));
        const QStringList captions = {
            QStringLiteral("一字決まり（7首）"), QStringLiteral("二字決まり（42首）"), QStringLiteral("三字決まり（37首）"),
            QStringLiteral("四字決まり（6首）"), QStringLiteral("五字決まり（2首）"), QStringLiteral("六字決まり・大山札（6首）"),
        };
        for (int length = 1; length <= KimarijiTable::LongestLength; ++length)
            QCOMPARE(dialog.lengthBox(length)->text(), captions.at(length - 1));
        // Lengths outside 1 to LongestLength have no box.
        QVERIFY(!dialog.lengthBox(0) && !dialog.lengthBox(7));

        const auto *buttons = dialog.findChild<QDialogButtonBox *>();
        // OK and キャンセル come from Qt's Japanese translation loaded in initTestCase.
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    }

    void lengthChoice_data()
    {
        QTest::addColumn<QList<int>>("initial");
        QTest::addColumn<QList<int>>("clicks"); // lengths whose box is clicked, in turn
        QTest::addColumn<QList<int>>("chosen");
        QTest::addColumn<QString>("total");

        const QString none = QStringLiteral("字数を一つ以上選んでください。");
        QTest::newRow("nothing at first") << QList<int>() << QList<int>() << QList<int>() << none;
        QTest::newRow("one length") << QList<int>() << QList<int>({1}) << QList<int>({1}) << QStringLiteral("合わせて 7首");
        // 9, 0 and -2 fall outside 1 to 6 and are dropped, the second 6 counts once and the rest
        // come back sorted, giving {1, 6} and 7 + 6 = 13 poems.
        QTest::newRow("given lengths, the impossible ones left out")
            << QList<int>({6, 1, 9, 0, -2, 6}) << QList<int>() << QList<int>({1, 6}) << QStringLiteral("合わせて 13首");
        // Starting from {2}, clicking 5 and 3 adds them and clicking 2 takes it away, leaving {3,
        // 5} and 37 + 2 = 39 poems.
        QTest::newRow("added and taken away")
            << QList<int>({2}) << QList<int>({5, 3, 2}) << QList<int>({3, 5}) << QStringLiteral("合わせて 39首");
        QTest::newRow("the last one taken away") << QList<int>({4}) << QList<int>({4}) << QList<int>() << none;
        QTest::newRow("all of them") << QList<int>({1, 2, 3}) << QList<int>({4, 5, 6}) << QList<int>({1, 2, 3, 4, 5, 6})
                                     << QStringLiteral("合わせて 100首");
    }

    void lengthChoice()
    {
        QFETCH(QList<int>, initial);
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, chosen);
        QFETCH(QString, total);
        LengthPickDialog dialog(filledKimariji(), initial);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int length : clicks)
            QTest::mouseClick(dialog.lengthBox(length), Qt::LeftButton, {}, QPoint(8, dialog.lengthBox(length)->height() / 2));
        QCOMPARE(dialog.chosenLengths(), chosen);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("totalLabel"))->text(), total);
        // OK is enabled only while at least one length is chosen.
        QCOMPARE(dialog.okButton()->isEnabled(), !chosen.isEmpty());

        if (chosen.isEmpty()) {
            // Enter cannot take the player into a game of no poems.
            QTest::keyClick(&dialog, Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        } else {
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // Accepting leaves the choice as it was.
            QCOMPARE(dialog.chosenLengths(), chosen);
        }
        QVERIFY(!dialog.isVisible());
    }

    void poemGridShowsEveryPoem()
    {
        PoemPickDialog dialog(filledKimariji(), {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("出題する札を選ぶ"));
        const QWidget *grid = dialog.findChild<QWidget *>(QStringLiteral("poemGrid"));
        // The grid holds exactly one button per poem.
        QCOMPARE(grid->findChildren<QAbstractButton *>().size(), VerseTable::PoemCount);
        for (int p = 0; p < VerseTable::PoemCount; ++p) {
            // Each cell shows the 1-based poem number, a space and the kimariji, and with no list
            // given every cell starts chosen.
            QCOMPARE(dialog.cell(p)->text(), QString::number(p + 1) + u' ' + filledKimariji().kimariji(p));
            QVERIFY(dialog.cell(p)->isChecked());
        }
        // Index 86 is poem 87.
        QCOMPARE(dialog.cell(86)->text(), QStringLiteral("87 む"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("countLabel"))->text(), QStringLiteral("100首を選んでいます"));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Number order, ten to a row.
        QCOMPARE(dialog.cell(9)->y(), dialog.cell(0)->y());
        QVERIFY(dialog.cell(9)->x() > dialog.cell(8)->x());
        QVERIFY(dialog.cell(10)->y() > dialog.cell(0)->y());
        QCOMPARE(dialog.cell(10)->x(), dialog.cell(0)->x());
        // A chosen cell and one left out look different even without their colours.
        const QImage chosen = dialog.cell(40)->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        // Every cell starts chosen, so this click leaves cell 40 out.
        dialog.cell(40)->click();
        const QImage open = dialog.cell(40)->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(chosen != open);
    }

    void poemInitialSelection_data()
    {
        QTest::addColumn<QList<int>>("poems");
        QTest::addColumn<QList<int>>("chosen");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");

        QList<int> all;
        for (int p = 0; p < VerseTable::PoemCount; ++p)
            all << p;
        // An empty list means every poem, and the range boxes show 1 to 100.
        QTest::newRow("none means all") << QList<int>() << all << 1 << 100;
        // The chosen indexes come back sorted without repeats, and the boxes show the 1-based
        // numbers of the first and last of them: 2 + 1 = 3 and 99 + 1 = 100.
        QTest::newRow("unordered, repeated") << QList<int>({41, 2, 99, 2}) << QList<int>({2, 41, 99}) << 3 << 100;
        QTest::newRow("only one") << QList<int>({0}) << QList<int>({0}) << 1 << 1;
        // -1 and 100 fall outside 0 to 99 and are dropped, leaving index 5, shown as 6 to 6.
        QTest::newRow("impossible indexes left out") << QList<int>({-1, 5, 100}) << QList<int>({5}) << 6 << 6;
        // When no given index is possible, the choice falls back to every poem.
        QTest::newRow("nothing possible means all") << QList<int>({-3, 100, 250}) << all << 1 << 100;
    }

    void poemInitialSelection()
    {
        QFETCH(QList<int>, poems);
        QFETCH(QList<int>, chosen);
        QFETCH(int, from);
        QFETCH(int, to);
        PoemPickDialog dialog(filledKimariji(), poems);
        QCOMPARE(dialog.chosenPoems(), chosen);
        QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("fromBox"))->value(), from);
        QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("toBox"))->value(), to);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("countLabel"))->text(), QStringLiteral("%1首を選んでいます").arg(chosen.size()));

        // It opens on the first chosen cell, where Enter takes the choice as it is.
        dialog.show();
        // Waits until the window is active, since the check below needs the focus widget.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Focus opens on the first chosen cell.
        QCOMPARE(QApplication::focusWidget(), dialog.cell(chosen.first()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosenPoems(), chosen);
    }

    void poemRange_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("first"); // poem numbers of the range as the dialog then shows it
        QTest::addColumn<int>("last");

        QTest::newRow("21 to 40") << QStringLiteral("21") << QStringLiteral("40") << 21 << 40;
        // The ends are put in order, so 60 to 51 chooses 51 to 60, and the boxes show the ends in
        // that order.
        QTest::newRow("ends swapped") << QStringLiteral("60") << QStringLiteral("51") << 51 << 60;
        QTest::newRow("a single poem") << QStringLiteral("77") << QStringLiteral("77") << 77 << 77;
        QTest::newRow("the whole hundred") << QStringLiteral("1") << QStringLiteral("100") << 1 << 100;
    }

    void poemRange()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, first);
        QFETCH(int, last);
        QList<int> expected;
        // The dialog works with 0-based indexes, so poem n is index n − 1.
        for (int n = first; n <= last; ++n)
            expected << n - 1;

        // Typed into the boxes, then taken by the button and, a second time, by Enter in a box;
        // either way the range replaces what was chosen before.
        for (const bool byEnter : {false, true}) {
            // A starting choice different from every range, so replacing it shows.
            PoemPickDialog dialog(filledKimariji(), {0, 45, 99});
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            auto *fromBox = dialog.findChild<QSpinBox *>(QStringLiteral("fromBox"));
            auto *toBox = dialog.findChild<QSpinBox *>(QStringLiteral("toBox"));
            for (const auto &[box, text] : {std::pair(fromBox, from), std::pair(toBox, to)}) {
                box->setFocus();
                // Selecting everything first makes the typed text replace the old value;
                // interpretText commits it to value() without waiting for the box to lose focus.
                box->selectAll();
                QTest::keyClicks(box, text);
                box->interpretText();
            }
            if (byEnter)
                QTest::keyClick(toBox, Qt::Key_Return);
            else
                QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("rangeButton")), Qt::LeftButton);
            // Taking the range, by button or by Enter, leaves the dialog open.
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.chosenPoems(), expected);
            QCOMPARE(fromBox->value(), first);
            QCOMPARE(toBox->value(), last);
        }
    }

    void poemTogglingAndAllOrNone()
    {
        PoemPickDialog dialog(filledKimariji(), {3, 10});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto *count = dialog.findChild<QLabel *>(QStringLiteral("countLabel"));

        // Clicking 3 takes it out of {3, 10} and clicking 56 adds it, giving {10, 56}.
        QTest::mouseClick(dialog.cell(3), Qt::LeftButton);
        QTest::mouseClick(dialog.cell(56), Qt::LeftButton);
        QCOMPARE(dialog.chosenPoems(), QList<int>({10, 56}));
        QCOMPARE(count->text(), QStringLiteral("2首を選んでいます"));

        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("noneButton")), Qt::LeftButton);
        QVERIFY(dialog.chosenPoems().isEmpty());
        // The count label changes to a warning when nothing is chosen.
        QCOMPARE(count->text(), QStringLiteral("札を一枚も選んでいません。"));
        QVERIFY(!dialog.okButton()->isEnabled());
        // Return cannot accept a choice of no poems.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QVERIFY(dialog.isVisible());

        QTest::mouseClick(dialog.cell(99), Qt::LeftButton);
        QVERIFY(dialog.okButton()->isEnabled());
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("allButton")), Qt::LeftButton);
        QCOMPARE(dialog.chosenPoems().size(), VerseTable::PoemCount);
        QCOMPARE(count->text(), QStringLiteral("100首を選んでいます"));

        QTest::mouseClick(dialog.cell(0), Qt::LeftButton);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // After all was chosen, clicking cell 0 took it out, leaving 99.
        QCOMPARE(dialog.chosenPoems().size(), VerseTable::PoemCount - 1);
        QVERIFY(!dialog.chosenPoems().contains(0));
    }

    void poemGridIsReachedAndWorkedByKeyboard()
    {
        PoemPickDialog dialog(filledKimariji(), {30, 31});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *rangeButton = dialog.findChild<QPushButton *>(QStringLiteral("rangeButton"));

        // Tab from the range row enters the grid at its first chosen cell, one stop for the whole grid.
        rangeButton->setFocus();
        QTest::keyClick(rangeButton, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.cell(30));
        // A second Tab leaves the grid for the all button, so the whole grid is a single tab stop.
        QTest::keyClick(dialog.cell(30), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.findChild<QPushButton *>(QStringLiteral("allButton")));

        // Sends the key to whichever widget has focus at the time.
        const auto press = [&](int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); };
        dialog.cell(30)->setFocus();
        press(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), dialog.cell(31));
        // Down moves ten cells, one row, from 31 to 41, and Space then adds 41.
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), dialog.cell(41));
        press(Qt::Key_Space);
        QCOMPARE(dialog.chosenPoems(), QList<int>({30, 31, 41}));
        press(Qt::Key_Up);
        // Up goes back to 31, and Space takes it out, leaving {30, 41}.
        press(Qt::Key_Space);
        QCOMPARE(dialog.chosenPoems(), QList<int>({30, 41}));
        press(Qt::Key_End);
        QCOMPARE(QApplication::focusWidget(), dialog.cell(99));
        press(Qt::Key_Down); // nothing below the last row
        press(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), dialog.cell(99));
        // Home goes to cell 0 and Up then stays put on the top row.
        press(Qt::Key_Home);
        press(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), dialog.cell(0));

        // The grid keeps the cell last visited as its stop.
        QTest::keyClick(dialog.cell(0), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), rangeButton);
        QTest::keyClick(rangeButton, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.cell(0));
    }

    void summaryShowsEveryQuestion()
    {
        QList<PracticeRow> rows = {
            taken(1, 86, 1.234, 0.456),  // む
            lost(2, 17, 1),              // す
            taken(3, 56, 0.9, -0.15),    // め, before its deciding character
            taken(4, 21, 3.5, 2.75),     // ふ, the slowest
            taken(5, 69, 1.5, 0.004, 2), // さ, rounds to no time
        };
        // Only these two rows get a deciding character, shown as 1文字目 and 2文字目; the others show —.
        rows[0].decidingCharacter = 1;
        rows[3].decidingCharacter = 2;
        // An average of 1.2345 must show as 1.23, and the fault count is shown as given.
        PracticeSummaryDialog dialog(rows, filledKimariji(), QStringLiteral("一字決まり"), 1.2345f, 3);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("練習の結果"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("notRankedLabel"))->text(),
                 QStringLiteral("練習のゲーム（出題範囲や友札を選んだゲーム）は、成績優秀者の表には載りません。"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("setLabel"))->text(), QStringLiteral("出題範囲：一字決まり"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("averageLabel"))->text(), QStringLiteral("平均 1.23秒"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("faultLabel"))->text(), QStringLiteral("お手つき 3回"));

        const QTableWidget *table = dialog.table();
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c)
            headers << table->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, QStringList({QString(), QStringLiteral("問"), QStringLiteral("札"), QStringLiteral("決まり字"),
                                       QStringLiteral("時間（秒）"), QStringLiteral("札が決まってから（秒）"),
                                       QStringLiteral("決まった字"), QStringLiteral("お手つき")}));
        // Poem indexes are shown plus one with 番. Times have two decimals, so 0.004 shows as 0.00,
        // and a lost row reads 取れず in both time columns. Negative times use the minus sign U+2212,
        // and the row with the largest time from its deciding character, 2.75, gets ▲.
        const QList<QStringList> expected = {
            {QString(), QStringLiteral("1"), QStringLiteral("87番"), QStringLiteral("む"), QStringLiteral("1.23"), QStringLiteral("0.46"), QStringLiteral("1文字目"), QStringLiteral("0")},
            {QString(), QStringLiteral("2"), QStringLiteral("18番"), QStringLiteral("す"), QStringLiteral("取れず"), QStringLiteral("取れず"), QStringLiteral("—"), QStringLiteral("1")},
            {QString(), QStringLiteral("3"), QStringLiteral("57番"), QStringLiteral("め"), QStringLiteral("0.90"), QStringLiteral("−0.15"), QStringLiteral("—"), QStringLiteral("0")},
            {QStringLiteral("▲"), QStringLiteral("4"), QStringLiteral("22番"), QStringLiteral("ふ"), QStringLiteral("3.50"), QStringLiteral("2.75"), QStringLiteral("2文字目"), QStringLiteral("0")},
            {QString(), QStringLiteral("5"), QStringLiteral("70番"), QStringLiteral("さ"), QStringLiteral("1.50"), QStringLiteral("0.00"), QStringLiteral("—"), QStringLiteral("2")},
        };
        QCOMPARE(table->rowCount(), expected.size());
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList shown;
            for (int c = 0; c < table->columnCount(); ++c)
                shown << cellText(table, r, c);
            QCOMPARE(shown, expected.at(r));
            // Only the marked row has the slow background.
            const bool slow = r == 3;
            // The slow background is read from the poem column's brush.
            QCOMPARE(table->item(r, 2)->background().style() != Qt::NoBrush, slow);
            for (int c = 0; c < table->columnCount(); ++c)
                QVERIFY(!(table->item(r, c)->flags() & Qt::ItemIsEditable));
        }
        // Cells are neither editable nor edited by a trigger; a click selects a whole row.
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(plainText(dialog.findChild<QLabel *>(QStringLiteral("legendLabel"))), QStringLiteral("▲ は特に時間のかかった問題です。"));

        // The marked row stands out in the picture too, not only in its items.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage picture = table->viewport()->grab().toImage();
        // Samples 3 pixels inside the poem column of a row, scaled by the device pixel ratio
        // because the grabbed picture is in device pixels.
        const auto colourAt = [&](int row) {
            const QPoint inside(table->columnViewportPosition(2) + 3, table->rowViewportPosition(row) + 3);
            return picture.pixelColor(inside * picture.devicePixelRatio());
        };
        QVERIFY(colourAt(3) != colourAt(2));
    }

    // Read aloud, the times from the deciding character say what they were counted from; in
    // silence nothing is added.
    void summarySaysWhatVoicedTimesCountFrom_data()
    {
        QTest::addColumn<QList<PracticeRow>>("rows");
        QTest::addColumn<QString>("note"); // empty: no note at all
        QTest::addColumn<QStringList>("cells"); // 札が決まってから, row by row
        QTest::addColumn<QStringList>("tips");  // the same cells' tooltips

        // Sets timedFrom on a copy of the row.
        const auto timed = [](PracticeRow row, TimedFrom from) {
            row.timedFrom = from;
            return row;
        };
        const QString sound = QStringLiteral("読み上げの音が出た時から計りました。");
        const QString unknown = QStringLiteral("読み上げの音の時刻がわからないため、文字が出た時から計りました。");
        // Rows left untimed get no note and no tooltips.
        QTest::newRow("in silence")
            << QList<PracticeRow>({taken(1, 86, 1.2, 0.46), lost(2, 17)}) << QString()
            << QStringList({QStringLiteral("0.46"), QStringLiteral("取れず")}) << QStringList({QString(), QString()});
        // When every timed row shares one kind, the note names it and the cells carry no mark.
        // Each taken row gets that sentence as its tooltip, and the lost row gets none.
        QTest::newRow("from the voice's sound")
            << QList<PracticeRow>({timed(taken(1, 86, 1.2, 0.46), TimedFrom::Sound), timed(lost(2, 17), TimedFrom::Sound),
                                   timed(taken(3, 56, 0.9, -0.15), TimedFrom::Sound)})
            << QStringLiteral("札が決まってからの時間は、") + sound
            << QStringList({QStringLiteral("0.46"), QStringLiteral("取れず"), QStringLiteral("−0.15")})
            << QStringList({sound, QString(), sound});
        QTest::newRow("a recording without its timing")
            << QList<PracticeRow>({timed(taken(1, 86, 1.2, 0.46), TimedFrom::VoicedStrip)})
            << QStringLiteral("札が決まってからの時間は、") + unknown << QStringList({QStringLiteral("0.46")})
            << QStringList({unknown});
        // Some recordings with their timing and some without, and a question before the voice
        // was turned on: only the marks tell them apart.
        QTest::newRow("mixed")
            << QList<PracticeRow>({timed(taken(1, 86, 1.2, 0.46), TimedFrom::Sound), taken(2, 20, 1.0, 0.3),
                                   timed(taken(3, 56, 0.9, -0.15), TimedFrom::VoicedStrip)})
            << QStringLiteral("札が決まってからの時間は、♪ の付いたものは読み上げの音が出た時から、＊ の付いたものは"
                              "読み上げの音の時刻がわからないため文字が出た時から、印のないものは文字が出た時から計りました。")
            << QStringList({QStringLiteral("♪0.46"), QStringLiteral("0.30"), QStringLiteral("＊−0.15")})
            << QStringList({sound, QString(), unknown});
        // A lost question has no time to explain.
        QTest::newRow("read aloud, but only lost")
            << QList<PracticeRow>({taken(1, 86, 1.2, 0.46), timed(lost(2, 17), TimedFrom::VoicedStrip)}) << QString()
            << QStringList({QStringLiteral("0.46"), QStringLiteral("取れず")}) << QStringList({QString(), QString()});
    }

    void summarySaysWhatVoicedTimesCountFrom()
    {
        QFETCH(QList<PracticeRow>, rows);
        QFETCH(QString, note);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, tips);
        PracticeSummaryDialog dialog(rows, filledKimariji(), QStringLiteral("練習"), 1.0f, 0);
        const auto *label = dialog.findChild<QLabel *>(QStringLiteral("timedFromLabel"));
        // A missing label counts as an empty note.
        QCOMPARE(label ? label->text() : QString(), note);
        QStringList shown;
        QStringList shownTips;
        for (int r = 0; r < dialog.table()->rowCount(); ++r) {
            // Column 5 is 札が決まってから.
            shown << cellText(dialog.table(), r, 5);
            shownTips << dialog.table()->item(r, 5)->toolTip();
        }
        QCOMPARE(shown, cells);
        QCOMPARE(shownTips, tips);
    }

    void summaryHeadingWithOddFigures_data()
    {
        QTest::addColumn<QString>("setName");
        QTest::addColumn<float>("average");
        QTest::addColumn<int>("faults");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("averageText");
        QTest::addColumn<QString>("faultText");

        // An empty set name is shown as 百首すべて.
        QTest::newRow("no name") << QString() << 0.5f << 0 << QStringLiteral("出題範囲：百首すべて") << QStringLiteral("平均 0.50秒") << QStringLiteral("お手つき 0回");
        // A NaN average shows as —, and a negative fault count as 0.
        QTest::newRow("no average") << QStringLiteral("21〜40番") << float(NAN) << -2 << QStringLiteral("出題範囲：21〜40番") << QStringLiteral("平均 —") << QStringLiteral("お手つき 0回");
        QTest::newRow("markup is shown as typed") << QStringLiteral("<b>私の札</b>") << 12.0f << 14 << QStringLiteral("出題範囲：<b>私の札</b>") << QStringLiteral("平均 12.00秒") << QStringLiteral("お手つき 14回");
    }

    void summaryHeadingWithOddFigures()
    {
        QFETCH(QString, setName);
        QFETCH(float, average);
        QFETCH(int, faults);
        QFETCH(QString, heading);
        QFETCH(QString, averageText);
        QFETCH(QString, faultText);
        PracticeSummaryDialog dialog(playedGame(3), filledKimariji(), setName, average, faults);
        const auto *setLabel = dialog.findChild<QLabel *>(QStringLiteral("setLabel"));
        QCOMPARE(setLabel->text(), heading);
        // The set name is shown as plain text, so markup in it stays visible as typed.
        QCOMPARE(setLabel->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("averageLabel"))->text(), averageText);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("faultLabel"))->text(), faultText);
    }

    void weakAndSlowest_data()
    {
        QTest::addColumn<QList<PracticeRow>>("rows");
        QTest::addColumn<QList<int>>("slowest");
        QTest::addColumn<QList<int>>("weak");

        QTest::newRow("no questions") << QList<PracticeRow>() << QList<int>() << QList<int>();
        QTest::newRow("one question: nothing to stand out from")
            << QList<PracticeRow>({taken(1, 40, 1.0, 0.2)}) << QList<int>() << QList<int>();
        // Only times from the deciding character count: 0.9 stands out from the median 0.3, so row
        // 1 is slowest and its poem, 6, is weak.
        QTest::newRow("three questions: at least one")
            << QList<PracticeRow>({taken(1, 5, 1, 0.3), taken(2, 6, 1, 0.9), taken(3, 7, 1, 0.1)}) << QList<int>({1}) << QList<int>({6});
        // The guess at -0.3 is left out, and a quarter of the seven left rounds down to one: 1.4
        // at row 2. Row 0's total of 9 s does not matter, since its time from the deciding
        // character is 0.1.
        QTest::newRow("eight questions, one a guess: the slowest quarter of the seven taken")
            << QList<PracticeRow>({taken(1, 10, 9.0, 0.1), taken(2, 11, 1, 0.5), taken(3, 12, 1, 1.4), taken(4, 13, 1, 0.2),
                                   taken(5, 14, 1, -0.3), taken(6, 15, 1, 1.1), taken(7, 16, 1, 0.6), taken(8, 17, 1, 0.7)})
            << QList<int>({2}) << QList<int>({12});
        QTest::newRow("five questions: a quarter rounds down to one")
            << QList<PracticeRow>({taken(1, 20, 1, 0.2), taken(2, 21, 1, 0.3), taken(3, 22, 1, 1.5), taken(4, 23, 1, 1.4),
                                   taken(5, 24, 1, 0.25)})
            << QList<int>({2}) << QList<int>({22});
        // Lost rows do not take part in the timing; they only make their poems weak. Of the four
        // taken rows, 0.8 at row 3 is slowest, and the weak poems are the lost ones plus 83,
        // sorted.
        QTest::newRow("lost questions count for no time but are weak")
            << QList<PracticeRow>({lost(1, 80), taken(2, 81, 1, 0.4), lost(3, 82), taken(4, 83, 1, 0.8), taken(5, 84, 1, 0.2),
                                   lost(6, 85), taken(7, 86, 1, 0.3), lost(8, 87)})
            << QList<int>({3}) << QList<int>({80, 82, 83, 85, 87});
        QTest::newRow("every question lost")
            << QList<PracticeRow>({lost(1, 9), lost(2, 3)}) << QList<int>() << QList<int>({3, 9});
        // A false touch makes poem 2 weak, and poem 70, with a false touch and the slowest time,
        // is listed once; 20 is neither.
        QTest::newRow("false touches, a poem twice, given ascending and once")
            << QList<PracticeRow>({taken(1, 70, 1, 0.1, 1), taken(2, 20, 1, 0.2), taken(3, 70, 1, 0.9), taken(4, 2, 1, 0.3, 3)})
            << QList<int>({2}) << QList<int>({2, 70});
        QTest::newRow("even takes: none stands out")
            << QList<PracticeRow>({taken(1, 30, 1, 0.21), taken(2, 31, 1, 0.21), taken(3, 32, 1, 0.21), taken(4, 33, 1, 0.21)})
            << QList<int>() << QList<int>();
        // 1.9 is 0.3 above the median 1.6 but below 1.25 × 1.6 = 2.0, so nothing is marked.
        QTest::newRow("0.3 s over the median, but not a quarter over it")
            << QList<PracticeRow>({taken(1, 34, 1, 1.6), taken(2, 35, 1, 1.6), taken(3, 36, 1, 1.9), taken(4, 37, 1, 1.6)})
            << QList<int>() << QList<int>();
        // Three rows tie at 0.9, and a quarter of nine rounds down to two, so the earliest two,
        // rows 2 and 4, are marked.
        QTest::newRow("equal slow times: the earlier questions")
            << QList<PracticeRow>({taken(1, 40, 1, 0.2), taken(2, 41, 1, 0.2), taken(3, 42, 1, 0.9), taken(4, 43, 1, 0.2),
                                   taken(5, 44, 1, 0.9), taken(6, 45, 1, 0.2), taken(7, 46, 1, 0.9), taken(8, 47, 1, 0.2),
                                   taken(9, 48, 1, 0.2)})
            << QList<int>({2, 4}) << QList<int>({42, 44});
        // The guess is left out; 0.3 is then below 1.25 × 0.25 ≈ 0.31, the median of the other
        // three, so nothing is marked.
        QTest::newRow("a guess is never slow")
            << QList<PracticeRow>({taken(1, 60, 9, -2.0), taken(2, 61, 1, 0.2), taken(3, 62, 1, 0.3), taken(4, 63, 1, 0.25)})
            << QList<int>() << QList<int>();
        // NaN and infinity are left out; of 0.1, 0.1 and 0.8, row 4 stands out.
        QTest::newRow("a time that is no number is never slowest")
            << QList<PracticeRow>({taken(1, 50, 1, std::nan("")), taken(2, 51, 1, INFINITY), taken(3, 52, 1, 0.1),
                                   taken(4, 53, 1, 0.1), taken(5, 54, 1, 0.8)})
            << QList<int>({4}) << QList<int>({54});
        // Row 0 is still the slowest, but poems -1 and 100 are never listed as weak; poem 4 is
        // weak for its false touch.
        QTest::newRow("impossible poems are never weak")
            << QList<PracticeRow>({taken(1, -1, 1, 2.0), lost(2, 100), taken(3, 4, 1, 0.1, 1)})
            << QList<int>({0}) << QList<int>({4});
    }

    void weakAndSlowest()
    {
        QFETCH(QList<PracticeRow>, rows);
        QFETCH(QList<int>, slowest);
        QFETCH(QList<int>, weak);
        // Both rules are static, so they are checked without a dialog first.
        QCOMPARE(PracticeSummaryDialog::slowestRows(rows), slowest);
        QCOMPARE(PracticeSummaryDialog::weakPoems(rows), weak);

        // The table marks exactly those rows, and 苦手な札だけ is there when there is any.
        PracticeSummaryDialog dialog(rows, filledKimariji(), QStringLiteral("練習"), 1.0f, 0);
        QList<int> marked;
        for (int r = 0; r < dialog.table()->rowCount(); ++r) {
            // Marked rows carry ▲ in column 0.
            if (cellText(dialog.table(), r, 0) == QStringLiteral("▲"))
                marked << r;
        }
        QCOMPARE(marked, slowest);
        QCOMPARE(dialog.weakOnlyButton()->isEnabled(), !weak.isEmpty());
        // isVisibleTo, because the dialog is never shown here.
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("legendLabel"))->isVisibleTo(&dialog), !slowest.isEmpty());
    }

    void summaryChoices_data()
    {
        using Act = SummaryAct;
        QTest::addColumn<Act>("act");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("result");

        const int accepted = QDialog::Accepted;
        const int rejected = QDialog::Rejected;
        QTest::newRow("もう一度") << Act([](PracticeSummaryDialog &d) { QTest::mouseClick(d.againButton(), Qt::LeftButton); })
                              << int(PracticeSummaryDialog::Choice::Again) << accepted;
        QTest::newRow("Enter is もう一度") << Act([](PracticeSummaryDialog &) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); })
                                        << int(PracticeSummaryDialog::Choice::Again) << accepted;
        QTest::newRow("苦手な札だけ") << Act([](PracticeSummaryDialog &d) { QTest::mouseClick(d.weakOnlyButton(), Qt::LeftButton); })
                                 << int(PracticeSummaryDialog::Choice::WeakOnly) << accepted;
        QTest::newRow("閉じる") << Act([](PracticeSummaryDialog &d) { QTest::mouseClick(d.closeButton(), Qt::LeftButton); })
                             << int(PracticeSummaryDialog::Choice::Close) << rejected;
        QTest::newRow("Esc") << Act([](PracticeSummaryDialog &) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); })
                             << int(PracticeSummaryDialog::Choice::Close) << rejected;
        QTest::newRow("close box") << Act([](PracticeSummaryDialog &d) { d.close(); })
                                   << int(PracticeSummaryDialog::Choice::Close) << rejected;
        // The table must not swallow Return: with a row selected, Enter still chooses again.
        QTest::newRow("Enter in the table is still もう一度")
            << Act([](PracticeSummaryDialog &d) {
                   d.table()->setFocus();
                   d.table()->selectRow(2);
                   QTest::keyClick(d.table(), Qt::Key_Return);
               })
            << int(PracticeSummaryDialog::Choice::Again) << accepted;
    }

    void summaryChoices()
    {
        using Act = SummaryAct;
        QFETCH(Act, act);
        QFETCH(int, choice);
        QFETCH(int, result);
        PracticeSummaryDialog dialog(playedGame(8), filledKimariji(), QStringLiteral("二字決まり"), 2.0f, 1);
        // Before anything is done, the choice is Close, so a dialog closed any other way reports
        // Close.
        QCOMPARE(dialog.choice(), PracticeSummaryDialog::Choice::Close);
        QVERIFY(dialog.againButton()->isDefault());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        act(dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(int(dialog.choice()), choice);
        QCOMPARE(dialog.result(), result);
    }

    void nothingWeakLeavesOnlyAgainAndClose()
    {
        // Neither an empty game nor a single row whose time is NaN gives a weak poem.
        for (const QList<PracticeRow> &rows : {QList<PracticeRow>(), QList<PracticeRow>({taken(1, 3, 1, std::nan(""))})}) {
            PracticeSummaryDialog dialog(rows, filledKimariji(), QStringLiteral("一字決まり"), 0.0f, 0);
            QCOMPARE(dialog.table()->rowCount(), rows.size());
            QVERIFY(!dialog.weakOnlyButton()->isEnabled());
            QVERIFY(dialog.againButton()->isEnabled());
            QVERIFY(dialog.closeButton()->isEnabled());
        }
    }

    // Every dialog as the player sees it: nothing cut off, the summary's first ten rows without
    // scrolling. Pictures are kept beside the test program to look at after a change of design
    // (run with QT_SCALE_FACTOR=2 for the doubled screen).
    void dialogsShowEverything_data()
    {
        using Make = DialogMaker;
        QTest::addColumn<Make>("make");
        QTest::addColumn<int>("rows"); // of a summary, else -1

        QTest::newRow("lengthpick") << Make([] { return new LengthPickDialog(filledKimariji(), {1, 6}); }) << -1;
        QTest::newRow("lengthpick_none") << Make([] { return new LengthPickDialog(filledKimariji(), {}); }) << -1;
        QTest::newRow("poempick") << Make([] { return new PoemPickDialog(filledKimariji(), {}); }) << -1;
        QTest::newRow("poempick_some") << Make([] {
            // Focus is put on a cell so the screenshot shows how a focused cell looks.
            auto *dialog = new PoemPickDialog(filledKimariji(), {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 86, 96});
            dialog->cell(25)->setFocus();
            return dialog;
        }) << -1;
        QTest::newRow("summary_voiced_mixed") << Make([] {
            QList<PracticeRow> rows = playedGame(10);
            for (int r = 0; r < rows.size(); ++r)
                rows[r].timedFrom = r % 3 ? TimedFrom::Sound : TimedFrom::VoicedStrip;
            return new PracticeSummaryDialog(rows, filledKimariji(), QStringLiteral("一字決まり"), 1.87f, 2);
        }) << 10;
        // Row counts on both sides of VisibleRows, so the tables are checked both with and without
        // scrolling.
        for (int rows : {7, 10, 30}) {
            QTest::addRow("summary_%d", rows) << Make([rows] {
                return new PracticeSummaryDialog(playedGame(rows), filledKimariji(), QStringLiteral("二字決まり・三字決まり"),
                                                 1.87f, 2);
            }) << rows;
        }
    }

    void dialogsShowEverything()
    {
        using Make = DialogMaker;
        QFETCH(Make, make);
        QFETCH(int, rows);
        // Takes ownership of the dialog the maker creates, so it is deleted when the test ends.
        std::unique_ptr<QDialog> dialog(make());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        verifyNothingClipped(dialog.get());
        // verifyNothingClipped fails only within itself, so the recorded failure is checked here,
        // and a clipped dialog is neither measured further nor pictured.
        if (QTest::currentTestFailed())
            return;

        if (rows >= 0) {
            const QTableWidget *table = static_cast<PracticeSummaryDialog *>(dialog.get())->table();
            // The first min(rows, VisibleRows) rows must fit within the viewport without
            // scrolling.
            const int shown = std::min(rows, PracticeSummaryDialog::VisibleRows);
            QVERIFY(table->rowViewportPosition(shown - 1) + table->rowHeight(shown - 1) <= table->viewport()->height());
            // A vertical scroll range exists only when there are more rows than VisibleRows.
            QCOMPARE(table->verticalScrollBar()->maximum() > 0, rows > PracticeSummaryDialog::VisibleRows);
            int width = 0;
            const QFontMetrics metrics(table->font());
            for (int c = 0; c < table->columnCount(); ++c) {
                int needed = table->horizontalHeader()->sectionSizeHint(c);
                for (int r = 0; r < table->rowCount(); ++r)
                    needed = std::max(needed, metrics.horizontalAdvance(cellText(table, r, c)) + 8);
                QVERIFY2(table->columnWidth(c) >= needed, qPrintable(table->horizontalHeaderItem(c)->text()));
                width += table->columnWidth(c);
            }
            // All columns together must fit the viewport, so there is no sideways scrolling.
            QVERIFY(width <= table->viewport()->width());
        }
        // The picture is named after the data row's tag.
        saveScreenshot(dialog.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class lives in
// this .cpp file.
QTEST_MAIN(TestPracticeDialogs)
#include "tst_practicedialogs.moc"
