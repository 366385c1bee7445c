#pragma once

#include "match/fieldplace.h"

#include <QList>
#include <QString>

class MatchSummary;

// What the match writes on its field window. The window implements it; tests record it. Cards
// are named by their poem (0..99): each lies on the field at most once.
class FieldView
{
public:
    enum class Phase {
        Memorizing,   // 暗記: the countdown runs, own cards may be moved, no card can be taken
        Reading,      // the reading runs
        AwaitingSend, // a card was taken from 敵陣: the player clicks the own card to send
        Ended,
    };
    enum class Move {
        Arranged, // moved by the player during 暗記
        Sent,     // 送り: from 自陣 to 敵陣
        Received, // the penalty of an お手つき: from 敵陣 to 自陣
    };
    // What the strip shows: a half verse being read, its first `shown` characters visible.
    struct Strip
    {
        int poem = -1;     // 0..99, or -1 for the 序歌
        bool upper = true; // 上の句, else 下の句
        QString text;      // spaces between phrases included
        int shown = 0;
    };
    // A card's current 決まり字 (決まり字の変化を表示), in kana.
    struct CardKimariji
    {
        int poem = 0;
        QString kimariji;
        bool shortened = false; // by the reading just ended; marked until the next 上の句
    };

    virtual ~FieldView() = default;

    // At the start: the whole field, cards laid out.
    virtual void showField(const QList<FieldCard> &cards) = 0;
    virtual void moveCard(int poem, const FieldPlace &place, Move move) = 0;
    // Taken: the card leaves the field.
    virtual void removeCard(int poem) = 0;
    virtual void setPhase(Phase phase) = 0;
    // 暗記's countdown, each second (the window shows m:ss).
    virtual void setCountdown(int secondsLeft) = 0;
    virtual void setStrip(const Strip &strip) = 0;
    // With 決まり字の変化を表示 on: every card on the field, at the start and after each reading.
    virtual void setKimariji(const QList<CardKimariji> &cards) = 0;
    // An お手つき: the window beeps (and may say which kind).
    virtual void fault(bool onKarafuda) = 0;
    virtual void matchEnded(const MatchSummary &summary) = 0;
};
