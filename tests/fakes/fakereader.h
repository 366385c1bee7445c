#pragma once

#include "platform/clock.h"
#include "platform/reader.h"

#include <QList>

#include <functional>

// A reader that sounds nothing and gives the timing a test sets, remembering what it was asked.
class FakeReader final : public Reader
{
public:
    struct Play
    {
        HalfVerse verse;
        qint64 startMs = 0;
        qint64 askedAtMs = -1; // on `clock`, when one is given
    };

    HalfVerseTimes timing(const HalfVerse &verse, qint64 nominalMs) override
    {
        timingAsked << verse;
        lastNominalMs = nominalMs;
        return timesOf ? timesOf(verse) : times;
    }
    void prepare(const HalfVerse &verse) override { prepared << verse; }
    void play(const HalfVerse &verse, qint64 startMs) override
    {
        plays << Play{verse, startMs, clock ? clock->monotonicMs() : -1};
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

    HalfVerseTimes times;
    std::function<HalfVerseTimes(const HalfVerse &)> timesOf; // when set, the timing of each verse
    const Clock *clock = nullptr;
    bool hides = false;
    bool sounds = true;
    QList<HalfVerse> prepared;
    QList<HalfVerse> timingAsked;
    QList<Play> plays;
    qint64 lastNominalMs = -1;
    int stops = 0;
};
