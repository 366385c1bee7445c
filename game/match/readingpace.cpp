#include "match/readingpace.h"

#include "match/matchchoice.h"

#include <algorithm>

ReadingPace::ReadingPace(int speedPercent)
    : m_speedPercent(std::clamp(speedPercent, MatchChoice::MinSpeedPercent, MatchChoice::MaxSpeedPercent))
{
}

qint64 ReadingPace::scaled(qint64 ms) const
{
    // Rounded to the nearest ms: ×1.5 of a 5 s verse is 3333 ms, never a drift of a whole ms
    // per verse.
    return (ms * 100 + m_speedPercent / 2) / m_speedPercent;
}
