/*
 * Tallies a match's readings in one pass into the counts, totals and per-place lists that
 * MatchSummary serves, and orders the readings for the summary's table. Faults, sent cards and
 * received cards are counted on every reading, karafuda included. Only field cards then go on to
 * count as taken or missed.
 */
#include "match/matchsummary.h"

#include <algorithm>

std::optional<qint64> MatchSummary::RegionTime::averageMs() const
{
    // A match with no takes has no average instead of dividing by zero. The integer division
    // truncates: 2501 ms over 2 takes gives 1250.
    if (taken == 0)
        return std::nullopt;
    return totalMs / taken;
}

MatchSummary MatchSummary::of(const QList<ReadPoemReport> &readings, qint64 wholeMs)
{
    MatchSummary summary;
    summary.m_readings = readings;
    summary.m_wholeMs = wholeMs;
    for (const ReadPoemReport &reading : readings) {
        if (reading.fault == ReadPoemReport::Fault::Karafuda)
            ++summary.m_karafudaFaults;
        else if (reading.fault == ReadPoemReport::Fault::WrongSide)
            ++summary.m_wrongSideFaults;
        summary.m_sent += reading.cardSent ? 1 : 0;
        summary.m_received += reading.cardReceived ? 1 : 0;
        // A karafuda reading stops here after its faults and sends are counted, so it is neither
        // taken nor missed.
        if (reading.karafuda)
            continue;
        if (!reading.taken) {
            ++summary.m_missed;
            continue;
        }
        ++summary.m_taken;
        summary.m_timedFrom.add(reading.timedFrom);
        summary.m_totalTakeMs += reading.takeMs();
        summary.m_placeTimes << PlaceTime{reading.place, reading.poem, reading.takeMs()};
        RegionTime &region = summary.m_regions[FieldRegion::of(reading.place).index()];
        ++region.taken;
        region.totalMs += reading.takeMs();
    }
    return summary;
}

std::optional<qint64> MatchSummary::averageTakeMs() const
{
    if (m_taken == 0)
        return std::nullopt;
    return m_totalTakeMs / m_taken;
}

QList<ReadPoemReport> MatchSummary::slowestFirst() const
{
    QList<ReadPoemReport> taken;
    QList<ReadPoemReport> missed;
    for (const ReadPoemReport &reading : m_readings) {
        if (reading.taken)
            taken << reading;
        else if (!reading.karafuda)
            missed << reading;
    }
    // The stable sort keeps equal times in reading order. The missed cards follow in reading
    // order, and karafuda readings that were not taken are left out.
    std::stable_sort(taken.begin(), taken.end(),
                     [](const ReadPoemReport &a, const ReadPoemReport &b) { return a.takeMs() > b.takeMs(); });
    return taken + missed;
}
