#pragma once

#include "match/fieldplace.h"
#include "match/fieldview.h"
#include "platform/eventiming.h"
#include "platform/striptimeline.h"
#include "match/matchchoice.h"
#include "match/matchdeal.h"
#include "match/matchsummary.h"
#include "match/readingpace.h"
#include "match/readingtimeline.h"
#include "match/readpoemlistener.h"
#include "poems/kimariji.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Random;
class VerseTable;

// 一人取り: one player's practice match on a 50-card field. The core without widgets, like
// Game: it keeps the field, runs the reading on the clock (the 序歌, then for each poem the
// last one's 下の句, 余韻, 間 and its 上の句), judges every click on a card (taking, お手つき,
// 送り) and works out each reading's deciding moment with 決まり字の変化. It writes the field
// through FieldView, reports each poem read to a ReadPoemListener, and takes its time and
// chance from Clock and Random, so a whole match runs in a test in milliseconds.
//
// The window calls: start() with a deal and the start dialog's choice; moveOwnCard() for a
// drag during 暗記; startReading() for 読み始める; cardClicked() for every click on a card
// (takes, touches and the card to send alike); stop() when it closes.
class Match
{
public:
    using Phase = FieldView::Phase;

    Match(const VerseTable &verses, const KimarijiTable &kimariji, FieldView &view, Clock &clock, Random &random);
    ~Match();
    Match(const Match &) = delete;
    Match &operator=(const Match &) = delete;

    // Told of every poem read; none by default.
    void setReadPoemListener(ReadPoemListener *listener) { m_listener = listener; }
    // Reads the match aloud, and the strip follows the voice; none (the default) reads on the
    // strip alone. Set between matches; a reader that cannot sound is as none.
    void setReader(Reader *reader) { m_reader = reader; }

    // Lays out the deal's field and begins 暗記, or the reading at once when the choice gives
    // no time to memorise; a match already running is stopped first. A deal that cannot be
    // played (MatchDeal::problem()) starts nothing, stops nothing and gives false. Values of the
    // choice out of range are brought into it.
    bool start(const MatchDeal &deal, const MatchChoice &choice);
    // 読み始める: ends 暗記 early. Nothing at any other time.
    void startReading();
    // A drag during 暗記: an own card onto a free own slot. False, and nothing moves, at any
    // other time, for a card not in 自陣 or for a place not free or not in 自陣.
    bool moveOwnCard(int poem, const FieldPlace &place);
    // A click on the card of `poem`: a take, a touch (safe or お手つき), or, while the phase
    // is AwaitingSend, the own card to send. Nothing for a poem not on the field.
    void cardClicked(int poem);
    // The window closes: nothing more happens, nothing more is reported.
    void stop();

    // Ended before the first start, after stop() and at the match's end; only the end itself
    // calls FieldView::matchEnded().
    Phase phase() const { return m_phase; }
    bool isRunning() const { return m_running; }
    const MatchChoice &choice() const { return m_choice; }
    // The whole seconds of 暗記 left, rounded up.
    int memorizeSecondsLeft() const;

    // The cards lying on the field, dead ones too, by place.
    QList<FieldCard> cards() const;
    // The cards in 自陣: what この並びを定位置にする saves.
    QList<FieldCard> ownCards() const;
    std::optional<FieldPlace> placeOf(int poem) const;

    // 1..: the poem whose 上の句 began last (0 during 暗記 and the 序歌), and its index (-1).
    int readingNumber() const { return m_readingIndex + 1; }
    int currentPoem() const;
    // Whether the current poem's card may be taken now: from its 上の句's start until its
    // reading is over.
    bool isTakingOpen() const { return m_stage == Stage::Upper; }
    bool hasRead(int poem) const { return poem >= 0 && poem < 100 && m_read.test(std::size_t(poem)); }
    // A poem's 決まり字 given the poems read so far.
    QString currentKimariji(int poem) const;

    // The reading in progress as far as it has gone (its poem, place, deciding moment, take,
    // お手つき), from its 上の句's start; the last one once it is over.
    const ReadPoemReport &currentReading() const { return m_current; }
    // Every reading that is over, in order.
    const QList<ReadPoemReport> &readings() const { return m_reports; }
    // Complete once the phase is Ended; until then, the readings so far.
    MatchSummary summary() const;

private:
    enum class Stage { None, Memorizing, LeadIn, Upper, Settling, AwaitingSend };

    // Runs `step` at `dueMs` unless the match has moved on (a take, a stop, a new match) or is
    // gone: the clock may outlive the match's window.
    void schedule(qint64 dueMs, std::function<void()> step);
    void memorizeTick(qint64 dueMs);
    void beginReading(qint64 startMs);
    // Runs `read` from `startMs` once the voice has made every one of `verses`: a verse not
    // made in time holds the reading, and the rhythm goes on from when it is.
    void whenVoiced(const QList<HalfVerse> &verses, qint64 startMs, std::function<void(qint64)> read);
    void runLeadIn(const QList<ReadingStep> &steps, qint64 startMs);
    std::shared_ptr<StripTimeline> timelineFor(const HalfVerseTimes &times, qint64 startMs);
    void showVerse(const HalfVerse &verse, const std::shared_ptr<StripTimeline> &timeline);
    void revealStep(quint64 verse);
    void beginUpper(qint64 startMs, const std::shared_ptr<StripTimeline> &timeline);
    void scheduleUpperOver();
    // The deciding moment as the upper verse's sound has been heard so far.
    void settleDecidingMoment();
    void take(qint64 nowMs);
    void touch(int poem);
    void send(int poem, qint64 nowMs);
    void receivePenaltyCard();
    void finishReading(qint64 nowMs);
    void endMatch(qint64 nowMs);
    void setPhase(Phase phase);
    void placeCard(int poem, const FieldPlace &place);
    void liftCard(int poem);
    FieldPlace freeSlotFacing(const FieldPlace &from) const;
    bool hasCards(FieldPlace::Side side) const;
    int cardCount() const;
    void showKimariji(bool markShortened);
    HalfVerseTiming &timing();
    // A half verse at the reading's pace, which the voice follows.
    HalfVerse paced(HalfVerse verse) const;
    HalfVerse upperVerse(int poem) const;
    HalfVerse lowerVerse(int poem) const;
    void sound(const HalfVerse &verse, const std::shared_ptr<StripTimeline> &timeline);

    const VerseTable &m_verses;
    const KimarijiTable &m_kimariji;
    FieldView &m_view;
    Clock &m_clock;
    Random &m_random;
    ReadPoemListener *m_listener = nullptr;
    EvenTiming m_evenTiming;
    Reader *m_reader = nullptr;
    bool m_voiced = false;     // this match is read aloud
    bool m_textHidden = false; // 音声のみ: the strip shows an upper verse once its reading is over

    MatchChoice m_choice;
    ReadingPace m_pace;
    MatchDeal m_deal;
    Phase m_phase = Phase::Ended;
    Stage m_stage = Stage::None;
    bool m_running = false;
    // A step scheduled before a take, a stop or a new match never runs: each carries the id in
    // force when it was scheduled.
    quint64 m_stepId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // Where each poem's card lies as a FieldPlace::index(), or -1; and the card at each place.
    std::array<int, 100> m_placeOf{};
    std::array<int, FieldPlace::PlaceCount> m_cardAt{};
    KimarijiTable::PoemSet m_read; // poems whose reading has ended
    std::array<int, 100> m_shownLength{}; // the 決まり字 length each card last showed
    bool m_marksShown = false;

    qint64 m_memorizeEndMs = 0;
    qint64 m_readingStartMs = -1;
    qint64 m_endMs = -1;
    int m_readingIndex = -1; // into m_deal.readingOrder
    // What the strip shows, and when its characters come; the current poem's upper verse's.
    FieldView::Strip m_strip;
    std::shared_ptr<StripTimeline> m_stripTimeline = std::make_shared<StripTimeline>();
    std::shared_ptr<StripTimeline> m_upperTimeline = std::make_shared<StripTimeline>();
    quint64 m_stripVerse = 0; // a reveal of an earlier verse stops when the next one starts
    ReadPoemReport m_current;
    qint64 m_settledMs = 0; // after a take, the 下の句 waits until then
    QList<ReadPoemReport> m_reports;
};
