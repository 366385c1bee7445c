#pragma once

#include "training/awaytask.h"
#include "training/history/historyrecorder.h"
#include "poems/kimariji.h"
#include "training/practice/practice.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Game;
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
    Training(const VerseTable &verses, const QString &historyPath, const HistoryRecorder::Timing &timing,
             QObject *parent = nullptr);
    ~Training() override;

    const KimarijiTable &kimariji() const { return m_kimariji; }
    HistoryRecorder &recorder() { return m_recorder; }
    // What a 一人取り match reports its readings to (Match::setReadPoemListener): the history,
    // through the same queue as the board's questions. The board's figures and practice sets
    // never count a match.
    ReadPoemListener &readPoemListener() { return m_recorder; }
    Practice &practice() { return m_practice; }

    // The game reports to the training layer and deals by its practice set: the one wiring
    // of the program, which tests of the default game use as well.
    void attach(Game &game);
    void detach(Game &game);

    void questionSettled(const QuestionReport &report) override;
    // The history at `historyPath` as it stands, never creating one; empty while there is
    // none or it cannot be read, and then `problem` says why in the player's words.
    static HistorySummary readSummary(const QString &historyPath, QString *problem, int busyTimeoutMs = 2000);
    // The same of this game's history, with every answer handed over so far: it waits a
    // while for answers still on their way or for another program's lock, and then says the
    // history is busy. It is never called on the game's thread: the commands below run it
    // away from there.
    HistoryRead readHistory();
    // The matches' figures for the 一人取り page, read as readHistory() reads.
    static MatchRecord readMatchRecord(const QString &historyPath, QString *problem, int busyTimeoutMs = 2000);
    MatchRead readMatches();
    const QString &historyPath() const { return m_historyPath; }

    // How long a deal of a set chosen from the history waits for the newest read of it: a
    // game's first deal, on the game's thread, must not be held up by the history.
    static constexpr int DealWaitMs = 100;
    void setDealWaitMs(int ms); // tests on a busy machine wait longer

    // 決まり字を表示: off until the player turns it on; remembered in the settings store.
    bool showsKimariji() const { return m_showsKimariji; }
    void setShowsKimariji(bool on);

    // 練習の記録: reads the history and shows the window, or brings the open one forward with
    // fresh figures. A history that cannot be read is said so, and never shown as empty.
    ProgressWindow *showProgress(QWidget *parent = nullptr);
    ProgressWindow *progressWindow() const;

    // Answers the path to save to, or an empty text when the player cancelled.
    using SaveChooser = std::function<QString(QWidget *parent, const QString &title, const QString &suggested)>;
    static QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested);

    // 練習の記録の書き出し: every answer, or the hundred poems' summary, as a CSV file.
    void exportAnswers(QWidget *parent, const SaveChooser &chooser = chooseSaveFile);
    void exportPoems(QWidget *parent, const SaveChooser &chooser = chooseSaveFile);

    // 練習の記録を消去: after the player confirms that every record goes.
    void clearHistory(QWidget *parent);

signals:
    // After a right pick, with 決まり字を表示 on: how many characters of the strip hold the
    // 決まり字, the strip's place (1..) of the character that decided the board, and a line
    // with the 決まり字 and the pick's times.
    void rightPick(int kimarijiLength, int decidingCharacter, const QString &text);

private:
    enum class ExportOutcome { Written, Failed, Cancelled };
    QString busyWords() const;
    void exportWith(QWidget *parent, const SaveChooser &chooser, const QString &title, const QString &suggested,
                    const std::function<ExportOutcome(const QString &path, QString *error)> &write);
    ExportOutcome exportAnswersAway(QWidget *parent, const QString &path, QString *error);
    HistoryRead readForDeal();
    bool readProgress(QWidget *parent, HistoryRead &read, MatchRead &matches);
    void refreshProgress();
    // AwayTask::run, one at a time; false (and nothing run) while another runs.
    bool runAway(QWidget *parent, const QString &title, const QString &label, bool cancellable,
                 const std::function<void(AwayTask::Progress &)> &work);
    class ReadAhead;

    const VerseTable &m_verses;
    KimarijiTable m_kimariji;
    QString m_historyPath;
    HistoryRecorder m_recorder;
    Practice m_practice;
    QPointer<ProgressWindow> m_progress;
    bool m_showsKimariji = false; // read once: every right pick asks
    int m_dealWaitMs = DealWaitMs;
    bool m_away = false;
    // Last of the members: its thread reads through the recorder, and ends before it goes.
    std::unique_ptr<ReadAhead> m_readAhead;
};
