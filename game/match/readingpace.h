#pragma once

#include <QtGlobal>

// The reading's durations, "5-3-1-6" at ×1: a 下の句 over 5 s, its last sound held 3 s (余韻),
// 1 s of silence (間), then the next 上の句 over 6 s. The speed scales every one of them.
class ReadingPace
{
public:
    static constexpr qint64 UpperMs = 6000;
    static constexpr qint64 LowerMs = 5000;
    static constexpr qint64 LingerMs = 3000;  // 余韻
    static constexpr qint64 SilenceMs = 1000; // 間
    // How long a card may still be taken once its 上の句 has been read; a 空札's reading is over
    // then too.
    static constexpr qint64 AfterUpperMs = 3000;
    // From a take to the 下の句 that leads into the next poem: the hand comes back and the
    // player looks at the field again before the reader goes on.
    static constexpr qint64 SettleMs = 1000;

    explicit ReadingPace(int speedPercent = 100);

    int speedPercent() const { return m_speedPercent; }
    // `ms` at ×1, at this speed.
    qint64 scaled(qint64 ms) const;

    qint64 upperMs() const { return scaled(UpperMs); }
    qint64 lowerMs() const { return scaled(LowerMs); }
    qint64 lingerMs() const { return scaled(LingerMs); }
    qint64 silenceMs() const { return scaled(SilenceMs); }
    qint64 afterUpperMs() const { return scaled(AfterUpperMs); }
    qint64 settleMs() const { return scaled(SettleMs); }

private:
    int m_speedPercent;
};
