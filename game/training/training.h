#pragma once

#include "historyrecorder.h"
#include "kimariji.h"
#include "practice.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ProgressWindow;
class QWidget;
class VerseTable;

// The training layer as the 練習 menu sees it: the 決まり字, the history every game is
// recorded in, the commands that show, export and clear it, and practice games. The game
// reports its settled questions here.
class Training : public QObject, public QuestionListener
{
    Q_OBJECT

public:
    Training(const VerseTable &verses, const QString &historyPath, QObject *parent = nullptr);
    ~Training() override;

    const KimarijiTable &kimariji() const { return m_kimariji; }
    HistoryRecorder &recorder() { return m_recorder; }
    Practice &practice() { return m_practice; }

    void questionSettled(const QuestionReport &report) override;
    // The history at `historyPath` as it stands, never creating one; empty while there is
    // none or it cannot be read, and then `problem` says why in the player's words.
    static HistorySummary readSummary(const QString &historyPath, QString *problem, int busyTimeoutMs = 2000);
    // The same of this game's history, with every answer handed over so far.
    HistorySummary readHistory(QString *problem = nullptr);
    const QString &historyPath() const { return m_historyPath; }

    // 決まり字を表示: off until the player turns it on; remembered in the settings store.
    bool showsKimariji() const { return m_showsKimariji; }
    void setShowsKimariji(bool on);

    // 成績: reads the history and shows the window, or brings the open one forward with
    // fresh figures.
    ProgressWindow *showProgress(QWidget *parent = nullptr);
    ProgressWindow *progressWindow() const;

    // Answers the path to save to, or an empty text when the player cancelled.
    using SaveChooser = std::function<QString(QWidget *parent, const QString &title, const QString &suggested)>;
    static QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested);

    // 成績の書き出し: every answer, or the hundred poems' summary, as a CSV file.
    void exportAnswers(QWidget *parent, const SaveChooser &chooser = chooseSaveFile);
    void exportPoems(QWidget *parent, const SaveChooser &chooser = chooseSaveFile);

    // 成績の消去: after the player confirms that every record goes.
    void clearHistory(QWidget *parent);

private:
    void exportWith(QWidget *parent, const SaveChooser &chooser, const QString &title, const QString &suggested,
                    const std::function<bool(const QString &path, QString *error)> &write);

    const VerseTable &m_verses;
    KimarijiTable m_kimariji;
    QString m_historyPath;
    HistoryRecorder m_recorder;
    Practice m_practice;
    QPointer<ProgressWindow> m_progress;
    bool m_showsKimariji = false; // read once: every right pick asks
};
