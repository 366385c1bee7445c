#pragma once

#include "match/fieldview.h"

#include <QWidget>

class FieldWidget;
class Match;
class MatchDeal;
class QLabel;
class QPushButton;
class QScrollArea;
class VerseTable;
class VerticalText;
struct MatchChoice;

// 一人取り's window: the field in its scroll area, the strip with the half verse being read beside it,
// a bar with 暗記's countdown, its two commands and the counts, and a status line. It shows what the
// match writes and hands every click, drop and command to the match.
class FieldWindow : public QWidget, public FieldView
{
    Q_OBJECT

public:
    explicit FieldWindow(const VerseTable &verses, QWidget *parent = nullptr);
    ~FieldWindow() override;

    // The match the window's commands go to; it writes the window through FieldView.
    void setMatch(Match *match);
    Match *match() const { return m_match; }
    // Starts the match on this window: the counts start afresh. False for a deal that cannot be
    // played, or without a match.
    bool startMatch(const MatchDeal &deal, const MatchChoice &choice);

    void showField(const QList<FieldCard> &cards) override;
    void moveCard(int poem, const FieldPlace &place, Move move) override;
    void removeCard(int poem) override;
    void setPhase(Phase phase) override;
    void setCountdown(int secondsLeft) override;
    void setStrip(const Strip &strip) override;
    void setKimariji(const QList<CardKimariji> &cards) override;
    void fault(bool onKarafuda) override;
    void matchEnded(const MatchSummary &summary) override;

    FieldWidget *field() const { return m_field; }
    QScrollArea *fieldArea() const { return m_fieldArea; }
    VerticalText *strip() const { return m_strip; }
    QLabel *stripHeading() const { return m_stripHeading; }
    QLabel *countdownLabel() const { return m_countdown; }
    QPushButton *startReadingButton() const { return m_startReading; }
    QPushButton *rememberButton() const { return m_remember; }
    QLabel *readingCountLabel() const { return m_readingCount; }
    QLabel *takenLabel() const { return m_taken; }
    QLabel *faultLabel() const { return m_faults; }
    QLabel *statusLabel() const { return m_status; }

    // A size that shows the whole field at a comfortable scale, within the screen's free area.
    QSize sizeHint() const override;

signals:
    // The match is over (FieldView::matchEnded): the summary goes to whoever shows it.
    void matchFinished(const MatchSummary &summary);
    // A poem's 上の句 has begun: its first character is about to show.
    void upperVerseBegan(int poem);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void tellOutcome(int poem);
    QWidget *buildBar();
    QWidget *buildStrip();
    void rememberArrangement();
    void showCounts();
    void setStatus(const QString &text);

    const VerseTable &m_verses;
    Match *m_match = nullptr;
    Phase m_phase = Phase::Ended;
    int m_total = 100;
    int m_readingNumber = 0;
    int m_lastUpperPoem = -1;
    int m_lastToldPoem = -1; // whose reading's outcome the status line has said
    int m_takenCount = 0;
    int m_faultCount = 0;
    QString m_takeText; // the last take's line, shown again once its card is sent
    QString m_faultText;

    FieldWidget *m_field = nullptr;
    QScrollArea *m_fieldArea = nullptr;
    QWidget *m_stripPanel = nullptr;
    VerticalText *m_strip = nullptr;
    QLabel *m_stripHeading = nullptr;
    QLabel *m_countdown = nullptr;
    QPushButton *m_startReading = nullptr;
    QPushButton *m_remember = nullptr;
    QLabel *m_readingCount = nullptr;
    QLabel *m_taken = nullptr;
    QLabel *m_faults = nullptr;
    QLabel *m_status = nullptr;
};
