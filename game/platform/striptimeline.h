#pragma once

#include "platform/reader.h"

#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>

// When each character of the half verse on a strip appears, on the clock's monotonic scale, and
// when its deciding character came: one timeline that the board and the match both reveal by
// and count takes from. Read aloud, the characters come when their sounds are heard: the reader's
// reports of the heard sound move the characters still to come, so a verse that was late, or a
// device that stalled, moves the strip and the deciding moment with the sound.
//
// The deciding character is the strip's place (1.., spaces between phrases counted, as the
// strip counts them) of the character at which the card is decided; a player's count of it,
// spaces left out, is KimarijiTable::characterNumber().
class StripTimeline
{
public:
    StripTimeline();
    StripTimeline(const StripTimeline &) = delete;
    StripTimeline &operator=(const StripTimeline &) = delete;

    // A new half verse whose characters come at `times` from `startMs`. `voiced`: a reader
    // sounds it, so times from a sound count from the sound once it is heard. Handlers given out
    // for an earlier verse no longer reach it.
    void begin(const HalfVerseTimes &times, qint64 startMs, bool voiced);
    // Nothing on the strip.
    void clear();

    qsizetype size() const { return m_dueMs.size(); }
    const HalfVerseTimes &times() const { return m_times; }
    // When character `index` (0..) appears; past the end, the last one's moment.
    qint64 dueMs(qsizetype index) const;
    // How many characters have come by `nowMs`.
    qsizetype dueBy(qint64 nowMs) const;
    // When its last sound ends, and when the voice stops holding it: the 余韻 begins there.
    qint64 endMs() const { return m_endMs; }
    qint64 heldEndMs() const { return m_endMs + m_times.heldMs; }

    // When the deciding character (1..) came or comes: the last character's moment for a
    // place past the verse.
    qint64 decidingMs(int decidingCharacter) const;
    // What that moment is: the sound, heard; the strip while a voice read (a sound of unknown
    // timing, or one the output lost before that character); or the strip alone.
    TimedFrom timedFrom(int decidingCharacter) const;

    // The reader's report for the verse in hand.
    void heard(const HeardStart &heard);
    // A handler to give the reader with the verse: it reaches this timeline while it lives and
    // still holds the same verse, and is a no-op after.
    HeardHandler heardHandler();
    // Called after a report moved characters, so the reveal can re-arm its next step.
    void setMovedHandler(std::function<void()> moved) { m_onMoved = std::move(moved); }

private:
    HalfVerseTimes m_times;
    QList<qint64> m_dueMs;
    qint64 m_endMs = 0;
    bool m_voiced = false;
    qint64 m_lostFromMs = 0; // the sound from here on (ms into it) will never be heard
    quint64 m_verse = 0;
    std::shared_ptr<StripTimeline *> m_self; // what handlers reach this timeline through
    std::function<void()> m_onMoved;
};
