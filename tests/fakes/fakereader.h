#pragma once

#include "platform/reader.h"

#include <QList>

// A reader that sounds nothing and gives the timing a test sets, remembering what it was asked.
class FakeReader final : public Reader
{
public:
    struct Play
    {
        HalfVerse verse;
        qint64 startMs = 0;
    };

    HalfVerseTimes timing(const HalfVerse &verse, qint64 nominalMs) override
    {
        timingAsked << verse;
        lastNominalMs = nominalMs;
        return times;
    }
    void prepare(const HalfVerse &verse) override { prepared << verse; }
    void play(const HalfVerse &verse, qint64 startMs) override { plays << Play{verse, startMs}; }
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
    bool hides = false;
    bool sounds = true;
    QList<HalfVerse> prepared;
    QList<HalfVerse> timingAsked;
    QList<Play> plays;
    qint64 lastNominalMs = -1;
    int stops = 0;
};
