#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One half verse as the reading reads it.
struct HalfVerse
{
    static constexpr int Prelude = -1; // the poem index of the 序歌

    int poem = Prelude; // 0..99, or Prelude
    bool upper = true;  // 上の句, else 下の句
    QString text;       // as the strip shows it, spaces between phrases included
};

// When each character of a half verse appears and how long it lasts, in ms from its start.
struct HalfVerseTimes
{
    QList<qint64> characterMs; // one per character of the text, spaces included, not decreasing
    qint64 lengthMs = 0;       // until its last sound ends (the 余韻 comes after)
};

// Asked for the timing of every half verse the match reads. The strip's own even steps are the
// default; a reader that speaks the verses gives its own characters' times instead.
class HalfVerseTiming
{
public:
    virtual ~HalfVerseTiming() = default;
    // `nominalMs` is the half verse's length at the reading speed in force.
    virtual HalfVerseTimes timing(const HalfVerse &verse, qint64 nominalMs) = 0;
};

// Characters in even steps over the half verse's sounds, with a short pause at each space
// between phrases, the first at the very start.
class EvenTiming final : public HalfVerseTiming
{
public:
    // A phrase pause is this share of one sound's step: a breath, not a stop.
    static constexpr double PhrasePauseShare = 1.0;

    HalfVerseTimes timing(const HalfVerse &verse, qint64 nominalMs) override;
};
