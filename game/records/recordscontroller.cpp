/*
 * Carries out the records commands by pairing the high-score file functions with one high-score
 * window that is built on demand. ensureWindow builds the window and wires its close button to
 * discarding it and requesting a new game, and its reset button to Reset. View, Reset,
 * registerResult and PrintRecords each end by filling rows through ShowRecords, which rereads the
 * file every time. Failures reach the player only as message boxes.
 */
#include "recordscontroller.h"

#include "highscorewindow.h"
#include "platform/messagebox.h"
#include "platform/placement.h"

#include <QDateTime>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace {

void tell(const QString &text)
{
    MessageBox::Request request;
    request.text = text;
    MessageBox::show(nullptr, request);
}

} // namespace

RecordsController::RecordsController(QObject *parent)
    : QObject(parent)
{
}

RecordsController::~RecordsController()
{
    delete m_window;
}

HighScoreWindow *RecordsController::window() const
{
    return m_window;
}

HighScoreWindow *RecordsController::ensureWindow()
{
    if (!m_window) {
        m_window = new HighScoreWindow;
        centreOnScreen(m_window);
        connect(m_window, &HighScoreWindow::closeRequested, this, [this] {
            discardWindow();
            emit newGameRequested();
        });
        connect(m_window, &HighScoreWindow::resetRequested, this, &RecordsController::Reset);
    }
    return m_window;
}

// m_window is a QPointer, so it turns null once the window is deleted, and the next ensureWindow
// builds a fresh one.
void RecordsController::discardWindow()
{
    if (m_window) {
        m_window->close();
        delete m_window;
    }
}

void RecordsController::View()
{
    HighScoreWindow *window = ensureWindow();
    window->show();
    window->raise();
    window->activateWindow();
    ShowRecords();
}

void RecordsController::Reset()
{
    // A fresh window starts with blank rows; ShowRecords only sets rows for records that exist, so
    // rows of a wiped table would otherwise stay on screen.
    discardWindow();
    // Showing an empty table while the old one is still on disk would tell the player a
    // lie; say so, and show what is really there.
    if (!HighScoreFile::resetRecords())
        tell(QStringLiteral("記録を初期化できません。記録ファイルを削除できませんでした。"));
    HighScoreWindow *window = ensureWindow();
    window->show();
    window->raise();
    ShowRecords();
}

void RecordsController::ShowRecords()
{
    HighScoreWindow *window = ensureWindow();
    const std::optional<QList<HighScoreRecord>> records = HighScoreFile::ShowRecords();
    if (!records) {
        // Without a word the empty rows would pass for an empty table.
        tell(QStringLiteral("記録ファイルを読み込めません。記録を表示できませんでした。"));
        return;
    }
    // The file yields at most MaxRecords entries, so row stays within 1..10, which setRow also
    // checks.
    int row = 0;
    for (const HighScoreRecord &record : *records) {
        ++row;
        window->setRow(row, record.name, QString::number(record.faultCount),
                       HighScoreFile::formatTime(record.averageTime), record.date);
    }
}

bool RecordsController::registerResult(const QString &entryName, float averageTime, qint16 faultCount,
                                       bool resultRegistered)
{
    const HighScoreFile::RegisterOutcome outcome = HighScoreFile::RegisterRecord(
        entryName, averageTime, faultCount, resultRegistered, QDateTime::currentDateTime());
    const QString message = HighScoreFile::messageFor(outcome);
    if (!message.isEmpty())
        tell(message);
    // The table is shown whatever the outcome, reread after any write.
    View();
    return outcome == HighScoreFile::RegisterOutcome::Entered;
}

void RecordsController::Print(QWidget *dialogParent)
{
    QPrinter printer(QPrinter::HighResolution);
    // A test hook, when set, stands in for the dialog.
    const bool chosen = m_printSetup ? m_printSetup(printer) : [&] {
        QPrintDialog dialog(&printer, dialogParent);
        dialog.setWindowTitle(QStringLiteral("印刷の設定"));
        return dialog.exec() == QDialog::Accepted;
    }();
    if (chosen)
        PrintRecords(printer);
}

void RecordsController::PrintRecords(QPrinter &printer)
{
    ShowRecords();
    HighScoreWindow *window = ensureWindow();
    window->setPrintLook(true);
    bool printed = false;
    {
        QPainter painter;
        if (painter.begin(&printer)) {
            // The window's image at its size on a 96-dpi screen, in the page's top left.
            const double scale = printer.resolution() / 96.0;
            painter.scale(scale, scale);
            window->render(&painter);
            printed = painter.end();
        }
    }
    // Restored whether or not printing succeeded.
    window->setPrintLook(false);
    if (!printed)
        tell(QStringLiteral("記録の印刷ができません。"));
}
