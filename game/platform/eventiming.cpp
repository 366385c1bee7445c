#include "platform/eventiming.h"

#include <algorithm>
#include <cmath>

HalfVerseTimes EvenTiming::timing(const HalfVerse &verse, qint64 nominalMs)
{
    HalfVerseTimes times;
    times.lengthMs = std::max<qint64>(nominalMs, 0);
    const qsizetype spaces = verse.text.count(EvenTiming::PhraseSpace);
    const qsizetype sounds = verse.text.size() - spaces;
    // Each sound takes one step and each pause a share of one; the last sound ends the verse.
    const double steps = double(sounds) + PhrasePauseShare * double(spaces);
    const double stepMs = steps > 0 ? double(times.lengthMs) / steps : 0.0;
    double at = 0.0;
    for (const QChar c : verse.text) {
        times.characterMs << qint64(std::llround(at));
        at += c == EvenTiming::PhraseSpace ? PhrasePauseShare * stepMs : stepMs;
    }
    return times;
}
