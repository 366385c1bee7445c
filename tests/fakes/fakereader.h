#pragma once

#include "platform/clock.h"
#include "platform/reader.h"

#include <QList>

#include <functional>

// A reader that sounds nothing and gives the timing a test sets, remembering what it was asked.
// A test says when a verse is made (`ready`, makeReady()) and when a play is heard (hear()).
class FakeReader final : public Reader
{
public:
    struct Play
    {
        HalfVerse verse;
        qint64 startMs = 0;
        qint64 askedAtMs = -1; // on `clock`, when one is given
        HeardHandler heard;
    };

    HalfVerseTimes timing(const HalfVerse &verse, qint64 nominalMs) override
    {
        timingAsked << verse;
        lastNominalMs = nominalMs;
        return timesOf ? timesOf(verse) : times;
    }
    void prepare(const HalfVerse &verse) override { prepared << verse; }
    bool isReady(const HalfVerse &) override { return ready; }
    void whenReady(const HalfVerse &, std::function<void()> call) override
    {
        if (ready)
            call();
        else
            readyCalls << std::move(call);
    }
    void play(const HalfVerse &verse, qint64 startMs, HeardHandler heard) override
    {
        plays << Play{verse, startMs, clock ? clock->monotonicMs() : -1, std::move(heard)};
    }
    void stop() override { ++stops; }
    bool hidesText() const override { return hides; }
    bool canSound() const override { return sounds; }

    // Sounds one character every `stepMs`, from the start.
    void soundEvery(qint64 stepMs, qsizetype characters)
    {
        times = {};
        for (qsizetype k = 0; k < characters; ++k)
            times.characterMs << k * stepMs;
        times.lengthMs = characters * stepMs;
        times.fromSound = true;
    }
    // Every verse, whatever its length, sounds one character every `stepMs`, and holds its last
    // sound `heldMs` more.
    void soundEveryCharacter(qint64 stepMs, qint64 heldMs = 0)
    {
        timesOf = [stepMs, heldMs](const HalfVerse &verse) {
            HalfVerseTimes verseTimes;
            for (qsizetype k = 0; k < verse.text.size(); ++k)
                verseTimes.characterMs << k * stepMs;
            verseTimes.lengthMs = verse.text.size() * stepMs;
            verseTimes.heldMs = heldMs;
            verseTimes.fromSound = true;
            return verseTimes;
        };
    }
    // The verses are made: whatever waited for them goes on.
    void makeReady()
    {
        ready = true;
        const QList<std::function<void()>> calls = std::exchange(readyCalls, {});
        for (const std::function<void()> &call : calls)
            call();
    }
    // The last play's sound is heard from `startMs`, for its samples from `fromMs` on.
    void hear(qint64 startMs, qint64 fromMs = 0)
    {
        if (!plays.isEmpty() && plays.last().heard)
            plays.last().heard({fromMs, startMs, false});
    }
    void loseSound()
    {
        if (!plays.isEmpty() && plays.last().heard)
            plays.last().heard({0, 0, true});
    }

    HalfVerseTimes times;
    std::function<HalfVerseTimes(const HalfVerse &)> timesOf; // when set, the timing of each verse
    const Clock *clock = nullptr;
    bool hides = false;
    bool sounds = true;
    bool ready = true;
    QList<std::function<void()>> readyCalls;
    QList<HalfVerse> prepared;
    QList<HalfVerse> timingAsked;
    QList<Play> plays;
    qint64 lastNominalMs = -1;
    int stops = 0;
};
