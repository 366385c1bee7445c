#pragma once

#include "match/fieldplace.h"
#include "match/readpoemlistener.h"
#include "platform/timedfromkinds.h"

#include <QList>

#include <array>
#include <optional>

// A match's results, made from its readings alone, for the summary window and the tests.
class MatchSummary
{
public:
    // The time from the deciding moment of the card taken at a place.
    struct PlaceTime
    {
        FieldPlace place;
        int poem = 0;
        qint64 takeMs = 0;
    };
    struct RegionTime
    {
        int taken = 0;
        qint64 totalMs = 0;
        std::optional<qint64> averageMs() const;
    };

    MatchSummary() = default;
    // `readings` in the order they were read; `wholeMs` from the first sound of the 序歌 to the
    // end.
    static MatchSummary of(const QList<ReadPoemReport> &readings, qint64 wholeMs);

    const QList<ReadPoemReport> &readings() const { return m_readings; }
    int readCount() const { return int(m_readings.size()); }
    int cardsTaken() const { return m_taken; }
    // Field cards read but never taken: the dead cards.
    int cardsMissed() const { return m_missed; }
    int faultsOnKarafuda() const { return m_karafudaFaults; }
    int faultsWrongSide() const { return m_wrongSideFaults; }
    int faults() const { return m_karafudaFaults + m_wrongSideFaults; }
    int cardsSent() const { return m_sent; }
    int cardsReceived() const { return m_received; }
    qint64 wholeMs() const { return m_wholeMs; }
    // Over the cards taken; none when nothing was taken.
    std::optional<qint64> averageTakeMs() const;

    // Every card taken, by the place it was taken from.
    const QList<PlaceTime> &placeTimes() const { return m_placeTimes; }
    // By FieldRegion::index().
    const RegionTime &region(const FieldRegion &region) const { return m_regions.at(region.index()); }
    // The cards taken, slowest first (the ones to practise), then the dead cards in the order
    // they were read.
    QList<ReadPoemReport> slowestFirst() const;
    // What the times of the cards taken were counted from.
    const TimedFromKinds &timedFrom() const { return m_timedFrom; }

private:
    QList<ReadPoemReport> m_readings;
    int m_taken = 0;
    int m_missed = 0;
    int m_karafudaFaults = 0;
    int m_wrongSideFaults = 0;
    int m_sent = 0;
    int m_received = 0;
    qint64 m_wholeMs = 0;
    qint64 m_totalTakeMs = 0;
    QList<PlaceTime> m_placeTimes;
    std::array<RegionTime, FieldRegion::Count> m_regions{};
    TimedFromKinds m_timedFrom;
};
