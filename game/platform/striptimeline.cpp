/*
 * Keeps the moment each character of the current half verse is due: begin() adds the start to
 * every offset in the times, and heard() later moves the offsets at or past a heard point onto the
 * reported sound start. A verse counter, raised by each begin(), lets handlers from heardHandler()
 * drop reports meant for an earlier verse. Handlers hold only a weak pointer to m_self, so once
 * the timeline is destroyed they do nothing. timedFrom() checks the deciding character's offset
 * against the earliest point the output lost.
 */
#include "platform/striptimeline.h"

#include <algorithm>
#include <limits>

StripTimeline::StripTimeline() : m_self(std::make_shared<StripTimeline *>(this))
{
}

void StripTimeline::begin(const HalfVerseTimes &times, qint64 startMs, bool voiced)
{
    ++m_verse;
    m_times = times;
    m_voiced = voiced;
    // The maximum means nothing is lost yet, so every offset passes the test in timedFrom().
    m_lostFromMs = std::numeric_limits<qint64>::max();
    m_dueMs.clear();
    m_dueMs.reserve(times.characterMs.size());
    for (const qint64 offset : times.characterMs)
        m_dueMs << startMs + offset;
    m_endMs = startMs + times.lengthMs;
}

void StripTimeline::clear()
{
    begin({}, 0, false);
}

qint64 StripTimeline::dueMs(qsizetype index) const
{
    if (m_dueMs.isEmpty())
        return m_endMs;
    // A place past the verse takes the last moment: index 10 with 4 characters reads index 3.
    return m_dueMs.at(std::clamp<qsizetype>(index, 0, m_dueMs.size() - 1));
}

qsizetype StripTimeline::dueBy(qint64 nowMs) const
{
    // Not decreasing, except that a move of the characters still to come may bring them before
    // one already come: those come at once.
    qsizetype shown = 0;
    while (shown < m_dueMs.size() && m_dueMs.at(shown) <= nowMs)
        ++shown;
    return shown;
}

qint64 StripTimeline::decidingMs(int decidingCharacter) const
{
    return dueMs(decidingCharacter - 1);
}

TimedFrom StripTimeline::timedFrom(int decidingCharacter) const
{
    if (!m_voiced)
        return TimedFrom::Strip;
    if (!m_times.fromSound || m_times.characterMs.isEmpty())
        return TimedFrom::VoicedStrip;
    // The place counts from 1, so deciding character 3 reads characterMs[2].
    const qint64 offset = m_times.characterMs.at(std::clamp<qsizetype>(decidingCharacter - 1, 0, m_times.characterMs.size() - 1));
    return offset < m_lostFromMs ? TimedFrom::Sound : TimedFrom::VoicedStrip;
}

void StripTimeline::heard(const HeardStart &heard)
{
    if (heard.lost) {
        // The minimum keeps the earliest lost point over several reports.
        m_lostFromMs = std::min(m_lostFromMs, heard.fromMs);
        return;
    }
    bool moved = false;
    for (qsizetype k = 0; k < m_dueMs.size(); ++k) {
        const qint64 offset = m_times.characterMs.at(k);
        // Characters before the heard point keep their moments.
        if (offset < heard.fromMs)
            continue;
        // For example, offset 400 with the sound heard starting at 1000 gives a due moment of
        // 1400.
        const qint64 due = heard.startMs + offset;
        moved = moved || due != m_dueMs.at(k);
        m_dueMs[k] = due;
    }
    // The end moves only when the verse's length lies at or past the heard point.
    if (m_times.lengthMs >= heard.fromMs)
        m_endMs = heard.startMs + m_times.lengthMs;
    if (moved && m_onMoved)
        m_onMoved();
}

HeardHandler StripTimeline::heardHandler()
{
    return [self = std::weak_ptr<StripTimeline *>(m_self), verse = m_verse](const HeardStart &heard) {
        const std::shared_ptr<StripTimeline *> timeline = self.lock();
        // After a newer begin() the counter differs, so a late report for an older verse is
        // dropped.
        if (timeline && (*timeline)->m_verse == verse)
            (*timeline)->heard(heard);
    };
}
