#include "training/training.h"

#include "training/history/historyexport.h"
#include "play/game.h"
#include "training/history/historystore.h"
#include "platform/messagebox.h"
#include "platform/placement.h"
#include "training/progress/progresswindow.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <memory>

namespace {

const QString ShowKimarijiKey = QStringLiteral("Training/ShowKimariji");

// The game's thread waits on a read: this long for the answers on their way to the file, and
// this long for another program's lock.
constexpr int ReadWaitMs = 1000;
constexpr int ReadBusyTimeoutMs = 250;

void tell(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    MessageBox::show(parent, {text, QMessageBox::Ok, QMessageBox::Ok, icon, {}, false});
}

} // namespace

Training::Training(const VerseTable &verses, const QString &historyPath, QObject *parent)
    : QObject(parent)
    , m_verses(verses)
    , m_kimariji(verses)
    , m_historyPath(historyPath)
    , m_recorder(historyPath)
    , m_practice(verses, m_kimariji, [this] { return readHistory(); })
    , m_showsKimariji(QSettings().value(ShowKimarijiKey, false).toBool())
{
}

void Training::attach(Game &game)
{
    game.setQuestionListener(this);
    game.setDealPolicy(m_practice.dealPolicy());
}

void Training::detach(Game &game)
{
    game.setQuestionListener(nullptr);
    game.setDealPolicy(nullptr);
}

void Training::questionSettled(const QuestionReport &report)
{
    m_recorder.questionSettled(report);
    m_practice.questionSettled(report);
    if (report.lost || !m_showsKimariji)
        return;

    // One line in the gap between the rows of cards, so it says only what the strip cannot:
    // the character that decided this board, and the times.
    const double pick = double(report.settledMs) / 1000.0;
    const double fromDeciding = double(report.settledMs - report.decidingShownMs) / 1000.0;
    const QString &verse = m_verses.at(report.kamiColumn, report.poemIndex);
    const int character = KimarijiTable::characterNumber(verse, report.decidingCharacter);
    // Read aloud, the time counts from the deciding sound where the voice's timing is known;
    // where it is not, the line says it counted from the strip.
    const QString moment = timedFromWords(report.timedFrom);
    const QString decided = fromDeciding >= 0
        ? QStringLiteral("%1文字目%2で決まってから %3秒").arg(character).arg(moment).arg(fromDeciding, 0, 'f', 2)
        : QStringLiteral("%1文字目%2で決まる %3秒前").arg(character).arg(moment).arg(-fromDeciding, 0, 'f', 2);
    emit rightPick(m_kimariji.stripLength(report.kamiColumn, report.poemIndex), report.decidingCharacter,
                   QStringLiteral("決まり字「%1」　取るまで %2秒（%3）")
                       .arg(m_kimariji.kimariji(report.poemIndex))
                       .arg(pick, 0, 'f', 2)
                       .arg(decided));
}

HistorySummary Training::readSummary(const QString &historyPath, QString *problem, int busyTimeoutMs)
{
    HistoryStore store(HistoryStore::pathForReading(historyPath), busyTimeoutMs);
    HistorySummary summary = store.summary();
    if (store.problem() != HistoryStore::Problem::None && problem)
        *problem = HistoryRecorder::problemMessage(int(store.problem()), historyPath);
    return summary;
}

QString Training::busyWords() const
{
    return QStringLiteral("練習の記録のファイルは、ほかのプログラムが使用中か、まだ書き込みの途中です。"
                          "しばらくしてから、もう一度お試しください。\n\n%1")
        .arg(QDir::toNativeSeparators(m_historyPath));
}

HistoryRead Training::readHistory()
{
    HistoryRead read;
    // The last answers may still be on their way to the file; while another program holds
    // it, the game says so rather than freeze.
    if (!m_recorder.waitUntilWritten(ReadWaitMs)) {
        read.problem = busyWords();
        return read;
    }
    read.summary = readSummary(m_historyPath, &read.problem, ReadBusyTimeoutMs);
    return read;
}

MatchRecord Training::readMatchRecord(const QString &historyPath, QString *problem, int busyTimeoutMs)
{
    HistoryStore store(HistoryStore::pathForReading(historyPath), busyTimeoutMs);
    MatchRecord record = store.matchRecord();
    if (store.problem() != HistoryStore::Problem::None && problem)
        *problem = HistoryRecorder::problemMessage(int(store.problem()), historyPath);
    return record;
}

MatchRead Training::readMatches()
{
    MatchRead read;
    if (!m_recorder.waitUntilWritten(ReadWaitMs)) {
        read.problem = busyWords();
        return read;
    }
    read.record = readMatchRecord(m_historyPath, &read.problem, ReadBusyTimeoutMs);
    return read;
}

Training::~Training()
{
    delete m_progress;
}

void Training::setShowsKimariji(bool on)
{
    m_showsKimariji = on;
    QSettings().setValue(ShowKimarijiKey, on);
}

ProgressWindow *Training::showProgress(QWidget *parent)
{
    const HistoryRead read = readHistory();
    if (!read.ok()) {
        // What is open keeps the figures it was last given, marked as such.
        if (m_progress)
            m_progress->setUnreadable();
        tell(parent, read.problem, QMessageBox::Warning);
        return m_progress;
    }

    // The matches' figures are read on their own: when only they cannot be, the board's pages
    // still show, and the 一人取り page says its figures are not fresh.
    const MatchRead matches = readMatches();

    const bool fresh = !m_progress;
    if (fresh) {
        m_progress = new ProgressWindow(m_verses, m_kimariji, parent);
        m_progress->setWindowFlag(Qt::Window);
        m_progress->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_progress->setSummary(read.summary);
    if (matches.ok())
        m_progress->setMatches(matches.record);
    else
        m_progress->setMatchesUnreadable();
    if (fresh)
        m_progress->placeOnScreen();
    m_progress->show();
    m_progress->raise();
    m_progress->activateWindow();
    if (!matches.ok())
        tell(m_progress, matches.problem, QMessageBox::Warning);
    return m_progress;
}

ProgressWindow *Training::progressWindow() const
{
    return m_progress;
}

QString Training::chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested)
{
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("CSV ファイル (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The program runs in its data folder, where a dialog would otherwise open: start where
    // the player keeps documents, or at home.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog.setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    dialog.selectFile(suggested);
    centreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void Training::exportWith(QWidget *parent, const SaveChooser &chooser, const QString &title, const QString &suggested,
                          const std::function<ExportOutcome(const QString &, QString *)> &write)
{
    const QString path = chooser(parent, title, suggested);
    if (path.isEmpty())
        return;
    QString error;
    switch (write(path, &error)) {
    case ExportOutcome::Written:
        tell(parent, QStringLiteral("練習の記録を書き出しました。\n\n%1").arg(QDir::toNativeSeparators(path)),
             QMessageBox::Information);
        break;
    case ExportOutcome::Failed:
        tell(parent, error, QMessageBox::Warning);
        break;
    case ExportOutcome::Cancelled: // nothing was written, as the player asked
        break;
    }
}

void Training::exportAnswers(QWidget *parent, const SaveChooser &chooser)
{
    const QString suggested = QStringLiteral("練習の記録-全記録-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    exportWith(parent, chooser, QStringLiteral("全記録の書き出し"), suggested, [this, parent](const QString &path, QString *error) {
        // What is on its way to the file goes with it, if it gets there in a moment.
        m_recorder.waitUntilWritten(ReadWaitMs);
        return exportAnswersAway(parent, path, error);
    });
}

Training::ExportOutcome Training::exportAnswersAway(QWidget *parent, const QString &path, QString *error)
{
    // Years of answers take a while to write: the export runs on a thread of its own, with a
    // dialog that shows how far it is and can call it off, and the game goes on meanwhile.
    std::atomic<qint64> written = 0;
    std::atomic<qint64> total = 0;
    std::atomic<bool> cancel = false;
    bool cancelled = false;
    bool done = false;
    QString threadError;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        HistoryStore store(HistoryStore::pathForReading(m_historyPath), ReadBusyTimeoutMs);
        done = HistoryExport::writeAnswers(
            store, m_historyPath, m_kimariji, path, &threadError,
            [&](qint64 rows, qint64 of) {
                written = rows;
                total = of;
                return !cancel;
            },
            &cancelled);
    }));
    worker->setObjectName(QStringLiteral("history export"));

    QProgressDialog progress(QStringLiteral("練習の記録を書き出しています…"), QStringLiteral("キャンセル"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setWindowTitle(QStringLiteral("全記録の書き出し"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    centreOnScreen(&progress);
    QObject::connect(&progress, &QProgressDialog::canceled, [&] { cancel = true; });

    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // In thousands, so a history of any size fits the dialog's int.
        const qint64 of = total;
        if (of > 0) {
            progress.setMaximum(int((of + 999) / 1000));
            progress.setValue(int(std::min<qint64>(written, of) / 1000));
        }
    });
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start(QThread::LowPriority);
    tick.start();
    loop.exec();
    // The loop also ends when the program does: the export is called off, never waited out.
    if (!worker->isFinished())
        cancel = true;
    worker->wait();
    tick.stop();
    progress.close();
    if (cancelled)
        return ExportOutcome::Cancelled;
    *error = threadError;
    return done ? ExportOutcome::Written : ExportOutcome::Failed;
}

void Training::exportPoems(QWidget *parent, const SaveChooser &chooser)
{
    const QString suggested = QStringLiteral("練習の記録-札ごと-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    exportWith(parent, chooser, QStringLiteral("札ごとの記録の書き出し"), suggested, [this](const QString &path, QString *error) {
        const HistoryRead read = readHistory();
        if (!read.ok()) {
            *error = read.problem; // a summary of nothing would pass for a player who never played
            return ExportOutcome::Failed;
        }
        return HistoryExport::writePoems(read.summary, m_historyPath, m_verses, m_kimariji, path, error)
            ? ExportOutcome::Written
            : ExportOutcome::Failed;
    });
}

void Training::clearHistory(QWidget *parent)
{
    const QMessageBox::StandardButton answer = MessageBox::show(
        parent, {QStringLiteral("これまでの練習の記録（問題ごとの時間、お手つき、日ごとの記録、一人取りの記録）をすべて消去します。"
                                "消去した記録は元に戻せません。成績優秀者の表は変わりません。\n\n練習の記録を消去しますか？"),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Warning, {}, false});
    if (answer != QMessageBox::Yes)
        return;
    if (!m_recorder.clear()) {
        tell(parent,
             QStringLiteral("練習の記録を消去できませんでした。ファイルが書き込めないか、ほかのプログラムが使用中です。\n\n%1")
                 .arg(QDir::toNativeSeparators(m_historyPath)),
             QMessageBox::Warning);
        return;
    }
    m_practice.historyChanged();
    if (m_progress) {
        m_progress->setSummary(HistorySummary());
        m_progress->setMatches(MatchRecord());
    }
    tell(parent, QStringLiteral("練習の記録を消去しました。"), QMessageBox::Information);
}
