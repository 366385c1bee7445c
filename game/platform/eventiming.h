#pragma once

#include "platform/reader.h"

// Characters in even steps over the half verse's sounds, with a short pause at each space
// between phrases, the first at the very start.
class EvenTiming final : public HalfVerseTiming
{
public:
    // A phrase pause is this share of one sound's step: a breath, not a stop.
    static constexpr double PhrasePauseShare = 1.0;
    static constexpr QChar PhraseSpace{0x3000}; // as the verse table separates phrases

    HalfVerseTimes timing(const HalfVerse &verse, qint64 nominalMs) override;
};
