#pragma once

#include "match/matchdeal.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "poems/kimariji.h"

#include <QObject>
#include <QPointer>

#include <memory>

class FieldWindow;
class Match;
class MatchSummaryWindow;
class MatchSummary;
class ReadPoemListener;
class Reader;
class VerseTable;
class QWidget;

// 一人取り… as the program runs it: the start dialog, then a match on the real clock in its own window.
// One window at a time: asked again while one is open, it brings that one forward.
class MatchLauncher : public QObject
{
    Q_OBJECT

public:
    // The 決まり字 are the program's one table of them, made once at start-up.
    MatchLauncher(const VerseTable &verses, const KimarijiTable &kimariji, QWidget *parentForDialogs);
    ~MatchLauncher() override;

    void open();
    // Told of every poem read in the matches from now on (the history).
    void setReadPoemListener(ReadPoemListener *listener);
    // Reads the matches started from now on aloud; none reads on the strip alone.
    void setReader(Reader *reader) { m_reader = reader; }

    FieldWindow *window() const;
    // The results of the match just ended, until the player closes them.
    MatchSummaryWindow *summaryWindow() const;
    Match *match() const { return m_match.get(); }

    // The same field, its poems read before any 空札: what a test of the real program needs to reach
    // a take quickly; with fewer cards a side, only the first of each side's cards stay.
    static MatchDeal fieldFirst(const MatchDeal &deal, int cardsPerSide = MatchDeal::CardsPerSide);

signals:
    void matchEnded(const MatchSummary &summary);

private:
    void windowGone();
    void showSummary(const MatchSummary &summary);
    void playAgain();

    const VerseTable &m_verses;
    QPointer<QWidget> m_parent;
    SystemClock m_clock;
    ClockSeededRandom m_random{m_clock};
    const KimarijiTable &m_kimariji;
    ReadPoemListener *m_listener = nullptr;
    Reader *m_reader = nullptr;
    std::unique_ptr<Match> m_match;
    QPointer<FieldWindow> m_window;
    QPointer<MatchSummaryWindow> m_summary;
};
