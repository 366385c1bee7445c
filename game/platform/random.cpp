#include "random.h"

#include "clock.h"

#include <bit>
#include <cstdint>

ClockSeededRandom::ClockSeededRandom(const Clock &clock)
    : m_clock(clock)
    , m_state(static_cast<unsigned long long>(clock.monotonicMs()) ^ 0x9e3779b97f4a7c15ULL)
{
}

float ClockSeededRandom::draw()
{
    // Re-seeding by replacing the state with the clock reading would make a rejection
    // loop draw the same number until the clock moved on; mixing the reading into the
    // running state keeps every draw fresh while still following the clock.
    const auto reading = std::bit_cast<std::uint32_t>(m_clock.secondsSinceMidnight());
    m_state += 0x9e3779b97f4a7c15ULL ^ reading;
    std::uint64_t z = m_state; // splitmix64 finaliser
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    // 24 random bits fill a float's mantissa exactly, so the result never rounds up to 1.
    return static_cast<float>(z >> 40) / 16777216.0f;
}
