#pragma once

#include "platform/reader.h"

#include <QString>

// What the times a window shows were counted from, in the player's words. In silence every
// time counts from the strip and nothing is said; read aloud, a time from the deciding sound
// or, without the sound's timing, from the strip is said to be so. Where one window shows
// times of more than one kind, each read-aloud time carries a mark that the note explains.
class TimedFromKinds
{
public:
    TimedFromKinds() = default;

    void add(TimedFrom from);

    // Any time counted while a voice read.
    bool voiced() const { return m_sound || m_voicedStrip; }
    // Times of more than one kind: only their marks tell which is which.
    bool mixed() const { return int(m_strip) + int(m_sound) + int(m_voicedStrip) > 1; }

    // One sentence on the times 「札が決まってから」; empty in silence. For a mix, it names the
    // marks.
    QString note() const;
    // The mark a time of this kind carries beside its figure where mixed(); none for the strip.
    static QString mark(TimedFrom from);
    // A figure's tooltip; empty for the strip.
    static QString tip(TimedFrom from);

private:
    bool m_strip = false;
    bool m_sound = false;
    bool m_voicedStrip = false;
};
