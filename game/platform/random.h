#pragma once

class Clock;

// The game's pseudo-random source: before every draw it is re-seeded from the clock,
// and a test replaces it with scripted values.
class Random
{
public:
    virtual ~Random() = default;

    // A uniform value r with 0 <= r < 1.
    virtual float draw() = 0;
};

class ClockSeededRandom final : public Random
{
public:
    explicit ClockSeededRandom(const Clock &clock);

    float draw() override;

private:
    const Clock &m_clock;
    unsigned long long m_state;
};
