/*
 * Runs one player's match as a chain of clock callbacks. start() lays out the field, then either
 * counts 暗記 down one second at a time or goes straight to beginReading(). From there whenVoiced()
 * waits for the voice, and runLeadIn() schedules each verse's strip timeline and then
 * beginUpper(). A reading ends through scheduleUpperOver(), or through take() with an optional
 * send() wait; finishReading() then either ends the match or starts the next lead-in with the
 * poem's lower verse. Each scheduled step carries m_stepId and a weak handle on m_alive, so
 * bumping the id in beginReading(), take(), finishReading(), endMatch() or stop() drops whatever
 * is pending.
 */
#include "match/match.h"

#include "match/arrangement.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "poems/pronunciation.h"
#include "poems/versetable.h"

#include <algorithm>

Match::Match(const VerseTable &verses, const KimarijiTable &kimariji, FieldView &view, Clock &clock, Random &random)
    : m_verses(verses)
    , m_kimariji(kimariji)
    , m_view(view)
    , m_clock(clock)
    , m_random(random)
{
    // -1 means no card, so until a match starts every poem counts as off the field and every place
    // as free.
    m_placeOf.fill(-1);
    m_cardAt.fill(-1);
}

Match::~Match() = default;

void Match::schedule(qint64 dueMs, std::function<void()> step)
{
    // m_alive dies with the match, so the expired check stops the clock from calling into a
    // destroyed match. The id is captured now and compared at call time, so any later ++m_stepId
    // cancels this step.
    m_clock.callAt(dueMs, [alive = std::weak_ptr<bool>(m_alive), this, id = m_stepId, step = std::move(step)] {
        if (!alive.expired() && id == m_stepId)
            step();
    });
}

bool Match::start(const MatchDeal &deal, const MatchChoice &choice)
{
    // Returns before stop(), so a rejected deal leaves a running match untouched.
    if (!deal.problem().isEmpty())
        return false;
    stop();
    m_running = true;
    m_choice = choice;
    m_choice.memorizeSeconds = std::clamp(m_choice.memorizeSeconds, 0, MatchChoice::MaxMemorizeSeconds);
    // The choice takes back the percent the pace settled on, so reports and saved settings see the
    // speed actually used.
    m_pace = ReadingPace(m_choice.speedPercent);
    m_choice.speedPercent = m_pace.speedPercent();
    // Any column other than kanji falls back to kana, so kamiColumn only ever holds these two.
    if (m_choice.kamiColumn != VerseTable::KamiKanji)
        m_choice.kamiColumn = VerseTable::KamiKana;
    m_deal = deal;
    // Both maps are rebuilt from the deal, so no card from an earlier match survives.
    m_placeOf.fill(-1);
    m_cardAt.fill(-1);
    for (const FieldCard &card : deal.cards) {
        m_placeOf[card.poem] = card.place.index();
        m_cardAt[card.place.index()] = card.poem;
    }
    m_read.reset();
    m_shownLength.fill(0);
    m_marksShown = false;
    m_readingStartMs = -1;
    m_endMs = -1;
    m_readingIndex = -1;
    m_strip = {};
    m_stripTimeline->clear();
    m_upperTimeline->clear();
    m_current = {};
    m_reports.clear();
    // Read aloud only with a reader that can sound now; hidden text requires a voice, so a silent
    // match always shows its text.
    m_voiced = m_reader && m_reader->canSound();
    m_textHidden = m_voiced && m_reader->hidesText();
    if (m_voiced) {
        // Made ready during 暗記, so the reading never waits for its voice.
        m_reader->prepare(paced(ReadingTimeline::preludeUpper(m_choice.kamiColumn)));
        m_reader->prepare(paced(ReadingTimeline::preludeLower(m_choice.kamiColumn)));
        if (!m_deal.readingOrder.isEmpty())
            m_reader->prepare(upperVerse(m_deal.readingOrder.first()));
    }

    m_view.showField(cards());
    if (m_choice.showKimarijiChanges)
        showKimariji(false);
    const qint64 now = m_clock.monotonicMs();
    // Zero seconds skips 暗記: the stage never becomes Memorizing, so startReading() and
    // moveOwnCard() do nothing in this match.
    if (m_choice.memorizeSeconds == 0) {
        beginReading(now);
        return true;
    }
    m_stage = Stage::Memorizing;
    m_memorizeEndMs = now + qint64(m_choice.memorizeSeconds) * 1000;
    setPhase(Phase::Memorizing);
    m_view.setCountdown(m_choice.memorizeSeconds);
    // Each tick is due one whole second after the last tick's due time, not after the clock's
    // reading, so a late callback does not shift the count.
    schedule(now + 1000, [this, due = now + 1000] { memorizeTick(due); });
    return true;
}

void Match::memorizeTick(qint64 dueMs)
{
    // Rounded up. With 3 seconds, the first tick gets (3000 − 1000 + 999) / 1000 = 2 and the
    // second gets 1; the third gets 0 and begins the reading at that tick's due time.
    const int left = int((m_memorizeEndMs - dueMs + 999) / 1000);
    m_view.setCountdown(std::max(left, 0));
    if (left <= 0) {
        beginReading(dueMs);
        return;
    }
    schedule(dueMs + 1000, [this, due = dueMs + 1000] { memorizeTick(due); });
}

void Match::startReading()
{
    if (m_running && m_stage == Stage::Memorizing)
        beginReading(m_clock.monotonicMs());
}

bool Match::moveOwnCard(int poem, const FieldPlace &place)
{
    // Rejected outside 暗記, for poems outside 0..99, and for a target that is not a valid own place
    // with its row in range.
    if (m_stage != Stage::Memorizing || poem < 0 || poem >= 100 || !place.isValid() ||
        place.side != FieldPlace::Side::Own || int(place.row) < 0 || int(place.row) >= FieldPlace::RowCount)
        return false;
    const std::optional<FieldPlace> from = placeOf(poem);
    // The card must already lie in 自陣 and the target must be empty; dropping a card on its own
    // place fails too, since the card itself occupies it.
    if (!from || from->side != FieldPlace::Side::Own || m_cardAt.at(place.index()) >= 0)
        return false;
    // Lifting first frees the old place before the new one is taken.
    liftCard(poem);
    placeCard(poem, place);
    m_view.moveCard(poem, place, FieldView::Move::Arranged);
    return true;
}

void Match::beginReading(qint64 startMs)
{
    // Cancels the pending 暗記 tick, so an early 読み始める cannot be followed by a second beginReading()
    // from that tick.
    ++m_stepId;
    // The whole match's time in summary() is measured from here.
    m_readingStartMs = startMs;
    m_stage = Stage::LeadIn;
    setPhase(Phase::Reading);
    const QList<HalfVerse> verses{paced(ReadingTimeline::preludeUpper(m_choice.kamiColumn)),
                                  paced(ReadingTimeline::preludeLower(m_choice.kamiColumn)),
                                  upperVerse(m_deal.readingOrder.first())};
    // The voice's first sound needs its lead to reach the speakers on time.
    whenVoiced(verses, startMs + (m_voiced ? Reader::LeadMs : 0), [this](qint64 from) {
        runLeadIn(ReadingTimeline::prelude(m_choice.kamiColumn, m_pace, timing()), from);
    });
}

void Match::whenVoiced(const QList<HalfVerse> &verses, qint64 startMs, std::function<void(qint64)> read)
{
    // Checked at every wait, so a voice that fails mid-match drops the match to silent text from
    // the next verse on.
    if (m_voiced && !m_reader->canSound()) {
        // The voice can no longer sound (its output failed, or the voice could not be loaded):
        // the match reads on in silence, its text shown, rather than leave a blank strip.
        m_voiced = false;
        m_textHidden = false;
    }
    if (m_voiced) {
        // Stops at the first verse not yet made and waits on it alone. When it is ready,
        // whenVoiced() runs again over the whole list, so every verse is checked again until all
        // are made.
        for (const HalfVerse &verse : verses) {
            if (m_reader->isReady(verse))
                continue;
            // A take, stop or new match before the verse is made bumps m_stepId, and the reading
            // is then never resumed from here.
            m_reader->whenReady(verse, [alive = std::weak_ptr<bool>(m_alive), this, id = m_stepId, verses, startMs,
                                        read = std::move(read)] {
                if (alive.expired() || id != m_stepId)
                    return;
                // Made late: the reading goes on from now, with the voice's lead.
                whenVoiced(verses, std::max(startMs, m_clock.monotonicMs() + Reader::LeadMs), read);
            });
            return;
        }
    }
    read(startMs);
}

HalfVerseTiming &Match::timing()
{
    // With a voice, the reader's own times place each character; without one, m_evenTiming
    // supplies them.
    if (m_voiced)
        return *m_reader;
    return m_evenTiming;
}

HalfVerse Match::paced(HalfVerse verse) const
{
    verse.pacePercent = m_pace.speedPercent();
    return verse;
}

HalfVerse Match::upperVerse(int poem) const
{
    return paced({poem, true, m_verses.verse(m_choice.kamiColumn, poem)});
}

HalfVerse Match::lowerVerse(int poem) const
{
    // The lower verse's script follows the choice made for the upper verses.
    const int column = m_choice.shimoColumn();
    QString text = m_verses.verse(column, poem);
    // The cards leave out the voicing marks; the strip shows the verse as it is read, so the
    // marks come back, in the cards' spelling. The field's cards keep theirs.
    if (column == VerseTable::ShimoKana)
        text = Pronunciation::voicedAsRead(text, poem, false);
    return paced({poem, false, text});
}

std::shared_ptr<StripTimeline> Match::timelineFor(const HalfVerseTimes &times, qint64 startMs)
{
    auto timeline = std::make_shared<StripTimeline>();
    timeline->begin(times, startMs, m_voiced);
    // The strip's next step follows the sound wherever it is heard; a verse not on the strip
    // (a lower verse under 音声のみ, one still to come) has nothing to re-arm.
    timeline->setMovedHandler([alive = std::weak_ptr<bool>(m_alive), this, timeline = std::weak_ptr<StripTimeline>(timeline)] {
        // Only the timeline now on the strip re-arms a reveal. Bumping m_stripVerse makes a reveal
        // still pending for the old schedule stop at its check.
        if (!alive.expired() && timeline.lock() == m_stripTimeline)
            revealStep(++m_stripVerse);
    });
    return timeline;
}

void Match::sound(const HalfVerse &verse, const std::shared_ptr<StripTimeline> &timeline)
{
    // Handed to the voice one lead ahead of its first sound.
    const qint64 startMs = timeline->dueMs(0) - timeline->times().characterMs.value(0);
    schedule(startMs - Reader::LeadMs, [this, verse, startMs, timeline] {
        // The heard handler lets the timeline move its characters to when the sound is actually
        // heard.
        m_reader->play(verse, startMs, timeline->heardHandler());
    });
}

void Match::runLeadIn(const QList<ReadingStep> &steps, qint64 startMs)
{
    // Only verse steps are scheduled here.
    for (const ReadingStep &step : steps) {
        if (step.kind != ReadingStep::Kind::Verse)
            continue;
        const qint64 verseStart = startMs + step.startMs;
        const std::shared_ptr<StripTimeline> timeline = timelineFor(step.times, verseStart);
        if (m_voiced)
            sound(step.verse, timeline);
        schedule(verseStart, [this, step, timeline] { showVerse(step.verse, timeline); });
    }
    const qint64 upperStart = startMs + ReadingTimeline::lengthOf(steps);
    // m_readingIndex still names the poem just read (or -1 before the first), so +1 is the poem
    // whose upper verse comes next.
    const HalfVerse next = upperVerse(m_deal.readingOrder.at(m_readingIndex + 1));
    const std::shared_ptr<StripTimeline> upper = timelineFor(timing().timing(next, m_pace.upperMs()), upperStart);
    if (m_voiced)
        sound(next, upper);
    // The index advances only inside beginUpper(), when the upper verse actually starts.
    schedule(upperStart, [this, upperStart, upper] { beginUpper(upperStart, upper); });
}

void Match::showVerse(const HalfVerse &verse, const std::shared_ptr<StripTimeline> &timeline)
{
    // Heard, not read: the strip keeps the last poem's upper verse while its lower verse plays.
    if (m_textHidden && !verse.upper)
        return;
    // A new verse starts with no characters shown.
    m_strip = {verse.poem, verse.upper, verse.text, 0};
    m_stripTimeline = timeline;
    revealStep(++m_stripVerse);
}

void Match::revealStep(quint64 verse)
{
    // A reveal scheduled for an earlier verse ends here once another verse has taken the strip.
    if (verse != m_stripVerse)
        return;
    // Every character come by now shows at once: a reader's times may put several together,
    // and a sound heard late brings its characters late.
    const int shown = int(std::min<qsizetype>(m_stripTimeline->dueBy(m_clock.monotonicMs()), m_strip.text.size()));
    // With text hidden the strip stays blank, but the loop still follows the timeline.
    m_strip.shown = m_textHidden ? 0 : shown;
    m_view.setStrip(m_strip);
    // Stops once all timed characters or all characters of the text are shown, whichever comes
    // first; otherwise it wakes at the next character's due time.
    if (shown < m_stripTimeline->size() && shown < m_strip.text.size())
        schedule(m_stripTimeline->dueMs(shown), [this, verse] { revealStep(verse); });
}

void Match::beginUpper(qint64 startMs, const std::shared_ptr<StripTimeline> &timeline)
{
    ++m_readingIndex;
    const int poem = m_deal.readingOrder.at(m_readingIndex);
    const HalfVerse verse = upperVerse(poem);
    if (m_voiced) {
        // Its lower verse is read next, and the next poem's upper verse after that: both are
        // made while this one plays.
        m_reader->prepare(lowerVerse(poem));
        if (m_readingIndex + 1 < m_deal.readingOrder.size())
            m_reader->prepare(upperVerse(m_deal.readingOrder.at(m_readingIndex + 1)));
    }
    // Must be set before settleDecidingMoment() below, which reads it.
    m_upperTimeline = timeline;

    ReadPoemReport &report = m_current;
    report = {};
    report.order = m_readingIndex + 1;
    report.poem = poem;
    // A karafuda reading is one whose card is not on the field; it keeps no place.
    report.karafuda = m_placeOf.at(poem) < 0;
    if (!report.karafuda)
        report.place = FieldPlace::fromIndex(m_placeOf.at(poem));
    report.upperStartMs = startMs;
    // m_read does not yet hold this poem, so the 決まり字 is the one in force as its upper verse
    // begins.
    report.kimariji = m_kimariji.kimariji(poem, m_read);
    const int sounds = int(report.kimariji.size());
    // The number of strip characters the deciding sounds take, capped at the verse's length so it
    // stays a valid index into the timeline.
    report.decidingCharacter =
        std::min(m_kimariji.stripLengthOfSounds(m_choice.kamiColumn, poem, sounds), int(verse.text.size()));
    settleDecidingMoment();
    report.speedPercent = m_choice.speedPercent;
    report.kamiColumn = m_choice.kamiColumn;
    report.shimoColumn = m_choice.shimoColumn();

    m_stage = Stage::Upper;
    // Showing all marks unmarked clears the shortened marks left from the last reading, and resets
    // m_marksShown.
    if (m_marksShown)
        showKimariji(false);
    showVerse(verse, timeline);
    scheduleUpperOver();
}

void Match::scheduleUpperOver()
{
    // Over a while after its sound ends, as heard: a sound heard late keeps the card open longer.
    const qint64 over = m_upperTimeline->endMs() + m_pace.afterUpperMs();
    schedule(over, [this, over] {
        // A sound heard late moves endMs on, and this check reschedules at the new end. An end
        // moving from 8 000 to 8 300 closes the upper verse at 8 300 plus the wait after it.
        if (m_upperTimeline->endMs() + m_pace.afterUpperMs() > over) {
            scheduleUpperOver();
            return;
        }
        // Reached only when no take happened; the card stays on the field as a dead card.
        finishReading(over);
    });
}

void Match::settleDecidingMoment()
{
    // Replaces the planned start with the first character's timed moment, which a late sound
    // moves.
    m_current.upperStartMs = m_upperTimeline->dueMs(0);
    m_current.decidingShownMs = m_upperTimeline->decidingMs(m_current.decidingCharacter);
    m_current.timedFrom = m_upperTimeline->timedFrom(m_current.decidingCharacter);
}

void Match::cardClicked(int poem)
{
    // Ignored when no match runs, for poems out of range, and for poems not on the field.
    if (!m_running || poem < 0 || poem >= 100 || m_placeOf.at(poem) < 0)
        return;
    const qint64 now = m_clock.monotonicMs();
    switch (m_stage) {
    case Stage::Upper:
        // In Upper, the current poem's card is a take; any other card is a touch.
        if (poem == m_current.poem)
            take(now);
        else
            touch(poem);
        break;
    case Stage::AwaitingSend:
        // Only own cards can be sent; clicks on the opponent's side are ignored while awaiting the
        // send.
        if (FieldPlace::fromIndex(m_placeOf.at(poem)).side == FieldPlace::Side::Own)
            send(poem, now);
        break;
    // Before a 上の句 begins nothing can be taken or faulted, and once the card is taken the
    // reading's other cards are dead until the next 上の句.
    case Stage::None:
    case Stage::Memorizing:
    case Stage::LeadIn:
    case Stage::Settling:
        break;
    }
}

void Match::take(qint64 nowMs)
{
    ++m_stepId; // the rest of the 上の句 and its wait are over
    // Taken before the card is lifted, so the deciding moment is the one heard as of the take.
    settleDecidingMoment();
    const FieldPlace from = FieldPlace::fromIndex(m_placeOf.at(m_current.poem));
    m_current.taken = true;
    m_current.takenAtMs = nowMs;
    m_current.place = from;
    liftCard(m_current.poem);
    m_view.removeCard(m_current.poem);
    // The whole verse, for the player to see what they took.
    m_strip.shown = int(m_strip.text.size());
    m_view.setStrip(m_strip);

    m_settledMs = nowMs + m_pace.settleMs();
    // The reader finishes the upper verse and takes a breath, a 間, before the lower verse's
    // sound begins (one lead after the reading goes on).
    if (m_voiced)
        m_settledMs = std::max(m_settledMs, m_upperTimeline->heldEndMs() + m_pace.silenceMs() - Reader::LeadMs);
    // The player must send when the send rule is on, the card was taken from the opponent's side
    // and 自陣 still holds a card. Nothing is scheduled then: the reading waits for the click in
    // send().
    if (m_choice.sendCards && from.side == FieldPlace::Side::Opponent && hasCards(FieldPlace::Side::Own)) {
        m_stage = Stage::AwaitingSend;
        setPhase(Phase::AwaitingSend);
        return;
    }
    m_stage = Stage::Settling;
    // The lower verse starts no earlier than m_settledMs.
    schedule(m_settledMs, [this, due = m_settledMs] { finishReading(due); });
}

void Match::touch(int poem)
{
    const FieldPlace::Side touched = FieldPlace::fromIndex(m_placeOf.at(poem)).side;
    const int readCard = m_placeOf.at(m_current.poem);
    ReadPoemReport::Fault fault = ReadPoemReport::Fault::None;
    // A touch on the read card's side is safe. If the read card is not on the field, any touch is
    // Karafuda; otherwise a touch on the other side is WrongSide.
    if (readCard < 0)
        fault = ReadPoemReport::Fault::Karafuda;
    else if (FieldPlace::fromIndex(readCard).side != touched)
        fault = ReadPoemReport::Fault::WrongSide;
    // One お手つき a reading: the first is the one that counts.
    if (fault == ReadPoemReport::Fault::None || m_current.fault != ReadPoemReport::Fault::None)
        return;
    m_current.fault = fault;
    m_view.fault(fault == ReadPoemReport::Fault::Karafuda);
    // Under the send rule, a fault also brings a penalty card over from the opponent.
    if (m_choice.sendCards)
        receivePenaltyCard();
}

void Match::receivePenaltyCard()
{
    // Collected in place order, so the draw below picks among them by position.
    QList<int> opponentCards;
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        if (m_cardAt.at(index) >= 0 && FieldPlace::fromIndex(index).side == FieldPlace::Side::Opponent)
            opponentCards << m_cardAt.at(index);
    }
    if (opponentCards.isEmpty())
        return;
    const int n = int(opponentCards.size());
    // The draw is scaled by the count and clamped into 0..n-1. With 5 cards, a draw of 0.73 gives
    // int(3.65) = 3, the fourth card.
    const int poem = opponentCards.at(std::clamp(int(m_random.draw() * float(n)), 0, n - 1));
    // The opponent's card lands in 自陣, facing where it lay.
    const FieldPlace to = freeSlotFacing(FieldPlace::fromIndex(m_placeOf.at(poem)));
    liftCard(poem);
    placeCard(poem, to);
    m_current.cardReceived = true;
    m_view.moveCard(poem, to, FieldView::Move::Received);
}

void Match::send(int poem, qint64 nowMs)
{
    const FieldPlace to = freeSlotFacing(FieldPlace::fromIndex(m_placeOf.at(poem)));
    liftCard(poem);
    placeCard(poem, to);
    m_current.cardSent = true;
    m_view.moveCard(poem, to, FieldView::Move::Sent);
    m_stage = Stage::Settling;
    setPhase(Phase::Reading);
    // A send after the settled time finishes at once; a send before it keeps the rhythm by
    // waiting.
    if (nowMs >= m_settledMs) {
        finishReading(nowMs);
        return;
    }
    schedule(m_settledMs, [this, due = m_settledMs] { finishReading(due); });
}

void Match::finishReading(qint64 nowMs)
{
    ++m_stepId;
    // After a take the moment was already fixed at the take; otherwise it is fixed now, as heard
    // by the end.
    if (!m_current.taken)
        settleDecidingMoment();
    // A dead card may have crossed the middle as this reading's penalty card.
    if (!m_current.taken && m_placeOf.at(m_current.poem) >= 0)
        m_current.place = FieldPlace::fromIndex(m_placeOf.at(m_current.poem));
    // Marked read after the report is built, so this poem's read flag only affects readings from
    // the next one on.
    m_read.set(std::size_t(m_current.poem));
    m_reports << m_current;
    // In 音声のみ the upper verse is shown whole once its reading is over.
    if (m_textHidden && m_strip.shown < m_strip.text.size()) {
        m_strip.shown = int(m_strip.text.size());
        m_view.setStrip(m_strip);
    }
    if (m_listener)
        m_listener->poemRead(m_current);
    // Read flags now include this poem, so the 決まり字 that shrank are marked.
    if (m_choice.showKimarijiChanges)
        showKimariji(true);
    // The match ends when the field is empty or the reading order is used up.
    if (cardCount() == 0 || m_readingIndex + 1 >= m_deal.readingOrder.size()) {
        endMatch(nowMs);
        return;
    }
    m_stage = Stage::LeadIn;
    const HalfVerse lower = lowerVerse(m_current.poem);
    // The voice must have made this poem's lower verse and the next upper verse before the lead-in
    // runs.
    const QList<HalfVerse> verses{lower, upperVerse(m_deal.readingOrder.at(m_readingIndex + 1))};
    whenVoiced(verses, nowMs + (m_voiced ? Reader::LeadMs : 0), [this, lower](qint64 from) {
        runLeadIn(ReadingTimeline::leadIn(lower, m_pace, timing()), from);
    });
}

void Match::endMatch(qint64 nowMs)
{
    ++m_stepId;
    if (m_voiced)
        m_reader->stop();
    m_stage = Stage::None;
    // Fixes the end for summary(), which otherwise measures up to the current time.
    m_endMs = nowMs;
    m_running = false;
    setPhase(Phase::Ended);
    m_view.matchEnded(summary());
}

void Match::stop()
{
    ++m_stepId;
    if (m_voiced)
        m_reader->stop();
    m_stage = Stage::None;
    m_running = false;
    // The phase changes without FieldView::setPhase(), and matchEnded() is not called.
    m_phase = Phase::Ended;
}

void Match::setPhase(Phase phase)
{
    m_phase = phase;
    m_view.setPhase(phase);
}

void Match::placeCard(int poem, const FieldPlace &place)
{
    // Does not clear the poem's old place; every caller lifts the card first.
    m_placeOf[poem] = place.index();
    m_cardAt[place.index()] = poem;
}

void Match::liftCard(int poem)
{
    const int index = m_placeOf.at(poem);
    // A poem already off the field leaves m_cardAt as it is.
    if (index >= 0)
        m_cardAt[index] = -1;
    m_placeOf[poem] = -1;
}

FieldPlace Match::freeSlotFacing(const FieldPlace &from) const
{
    // A card always crosses to the other side.
    const FieldPlace::Side side =
        from.side == FieldPlace::Side::Own ? FieldPlace::Side::Opponent : FieldPlace::Side::Own;
    // The same row and column across the middle, as the eye expects a card sent over to land.
    const FieldPlace across{side, from.row, from.slot};
    if (m_cardAt.at(across.index()) < 0)
        return across;
    // Falls back to the first free place in the same row in slotOrder's order, then to the first
    // free place anywhere.
    const QList<FieldPlace> order = Arrangement::slotOrder(side);
    for (const FieldPlace &place : order) {
        if (place.row == from.row && m_cardAt.at(place.index()) < 0)
            return place;
    }
    for (const FieldPlace &place : order) {
        if (m_cardAt.at(place.index()) < 0)
            return place;
    }
    return across; // never: 90 places hold at most 90 cards, and a match has fewer
}

bool Match::hasCards(FieldPlace::Side side) const
{
    // Scans RowCount × SlotCount indices from the side's first place, relying on each side's
    // places being numbered in one run.
    const int first = FieldPlace{side, FieldPlace::Row::Upper, 0}.index();
    for (int index = first; index < first + FieldPlace::RowCount * FieldPlace::SlotCount; ++index) {
        if (m_cardAt.at(index) >= 0)
            return true;
    }
    return false;
}

int Match::cardCount() const
{
    return int(std::count_if(m_cardAt.begin(), m_cardAt.end(), [](int poem) { return poem >= 0; }));
}

void Match::showKimariji(bool markShortened)
{
    QList<FieldView::CardKimariji> shown;
    m_marksShown = false;
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        const int poem = m_cardAt.at(index);
        if (poem < 0)
            continue;
        const QString kimariji = m_kimariji.kimariji(poem, m_read);
        // Marked when the 決まり字 is shorter than the card last showed; a card that last showed 3 and
        // now has 2 is marked. With markShortened false, only the lengths are recorded.
        const bool shortened = markShortened && m_shownLength.at(poem) > kimariji.size();
        m_shownLength[poem] = int(kimariji.size());
        m_marksShown = m_marksShown || shortened;
        shown << FieldView::CardKimariji{poem, kimariji, shortened};
    }
    m_view.setKimariji(shown);
}

int Match::memorizeSecondsLeft() const
{
    if (m_stage != Stage::Memorizing)
        return 0;
    // Rounded up the same way as memorizeTick(), and never below 0.
    return int(std::max<qint64>(m_memorizeEndMs - m_clock.monotonicMs() + 999, 0) / 1000);
}

QList<FieldCard> Match::cards() const
{
    QList<FieldCard> cards;
    for (int index = 0; index < FieldPlace::PlaceCount; ++index) {
        if (m_cardAt.at(index) >= 0)
            cards << FieldCard{m_cardAt.at(index), FieldPlace::fromIndex(index)};
    }
    return cards;
}

QList<FieldCard> Match::ownCards() const
{
    QList<FieldCard> own = cards();
    own.removeIf([](const FieldCard &card) { return card.place.side != FieldPlace::Side::Own; });
    return own;
}

std::optional<FieldPlace> Match::placeOf(int poem) const
{
    if (poem < 0 || poem >= 100 || m_placeOf.at(poem) < 0)
        return std::nullopt;
    return FieldPlace::fromIndex(m_placeOf.at(poem));
}

int Match::currentPoem() const
{
    // -1 until the first upper verse begins.
    return m_readingIndex >= 0 ? m_deal.readingOrder.at(m_readingIndex) : -1;
}

QString Match::currentKimariji(int poem) const
{
    if (poem < 0 || poem >= 100)
        return {};
    return m_kimariji.kimariji(poem, m_read);
}

MatchSummary Match::summary() const
{
    qint64 whole = 0;
    // Zero before the reading begins. While running it measures up to now; after the end, up to
    // m_endMs.
    if (m_readingStartMs >= 0)
        whole = (m_endMs >= 0 ? m_endMs : m_clock.monotonicMs()) - m_readingStartMs;
    return MatchSummary::of(m_reports, whole);
}
