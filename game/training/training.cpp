#include "training.h"

#include "historyexport.h"
#include "historystore.h"
#include "platform/messagebox.h"
#include "platform/placement.h"
#include "progresswindow.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString ShowKimarijiKey = QStringLiteral("Training/ShowKimariji");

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
    , m_recorder(m_kimariji, historyPath)
    , m_practice(m_kimariji, [this] { return readHistory(); })
    , m_showsKimariji(QSettings().value(ShowKimarijiKey, false).toBool())
{
}

void Training::questionSettled(const QuestionReport &report)
{
    m_recorder.questionSettled(report);
    m_practice.questionSettled(report);
}

HistorySummary Training::readSummary(const QString &historyPath, QString *problem, int busyTimeoutMs)
{
    HistoryStore store(HistoryStore::pathForReading(historyPath), busyTimeoutMs);
    HistorySummary summary = store.summary();
    if (store.problem() != HistoryStore::Problem::None && problem)
        *problem = HistoryRecorder::problemMessage(int(store.problem()), historyPath);
    return summary;
}

HistorySummary Training::readHistory(QString *problem)
{
    // The last answers may still be on their way to the file. The game waits on this read,
    // so it waits a short while for another program's lock.
    m_recorder.waitUntilWritten();
    return readSummary(m_historyPath, problem, 250);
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
    QString problem;
    const HistorySummary summary = readHistory(&problem);
    if (!problem.isEmpty())
        tell(parent, problem, QMessageBox::Warning);

    const bool fresh = !m_progress;
    if (fresh) {
        m_progress = new ProgressWindow(m_verses, m_kimariji, parent);
        m_progress->setWindowFlag(Qt::Window);
        m_progress->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_progress->setSummary(summary);
    if (fresh)
        centreOnScreen(m_progress);
    m_progress->show();
    m_progress->raise();
    m_progress->activateWindow();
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
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(suggested);
    centreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void Training::exportWith(QWidget *parent, const SaveChooser &chooser, const QString &title, const QString &suggested,
                          const std::function<bool(const QString &, QString *)> &write)
{
    const QString path = chooser(parent, title, suggested);
    if (path.isEmpty())
        return;
    m_recorder.waitUntilWritten();
    QString error;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = write(path, &error);
    QGuiApplication::restoreOverrideCursor();
    if (written) {
        tell(parent, QStringLiteral("成績を書き出しました。\n\n%1").arg(QDir::toNativeSeparators(path)),
             QMessageBox::Information);
    } else {
        tell(parent, error, QMessageBox::Warning);
    }
}

void Training::exportAnswers(QWidget *parent, const SaveChooser &chooser)
{
    const QString suggested = QStringLiteral("成績-全記録-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    exportWith(parent, chooser, QStringLiteral("全記録の書き出し"), suggested, [this](const QString &path, QString *error) {
        HistoryStore store(HistoryStore::pathForReading(m_historyPath), 250);
        return HistoryExport::writeAnswers(store, m_kimariji, path, error);
    });
}

void Training::exportPoems(QWidget *parent, const SaveChooser &chooser)
{
    const QString suggested = QStringLiteral("成績-札ごと-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    exportWith(parent, chooser, QStringLiteral("札ごとの成績の書き出し"), suggested, [this](const QString &path, QString *error) {
        QString problem;
        const HistorySummary summary = readHistory(&problem);
        if (!problem.isEmpty()) {
            *error = problem; // a summary of nothing would pass for a player who never played
            return false;
        }
        return HistoryExport::writePoems(summary, m_historyPath, m_verses, m_kimariji, path, error);
    });
}

void Training::clearHistory(QWidget *parent)
{
    const QMessageBox::StandardButton answer = MessageBox::show(
        parent, {QStringLiteral("これまでに記録したすべての成績（問題ごとの時間、お手つき、日ごとの記録）を消去します。"
                                "消去した成績は元に戻せません。\n\n成績を消去しますか？"),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Warning, {}, false});
    if (answer != QMessageBox::Yes)
        return;
    if (!m_recorder.clear()) {
        tell(parent,
             QStringLiteral("成績を消去できませんでした。ファイルが書き込めないか、ほかのプログラムが使用中です。\n\n%1")
                 .arg(QDir::toNativeSeparators(m_historyPath)),
             QMessageBox::Warning);
        return;
    }
    m_practice.historyChanged();
    if (m_progress)
        m_progress->setSummary(HistorySummary());
}
