#pragma once

#include "platform/random.h"

#include <cmath>
#include <deque>
#include <initializer_list>
#include <vector>

// Hands out queued values first, then a fallback, so a test scripts only the draws it
// cares about. The default fallback walks the golden-ratio sequence, which visits every
// bucket of [0, 1) sooner or later: a rejection loop fed by it always finds a free poem.
class ScriptedRandom final : public Random
{
public:
    float draw() override
    {
        ++drawCount;
        if (!m_queue.empty()) {
            const float value = m_queue.front();
            m_queue.pop_front();
            return value;
        }
        if (!m_fallback.empty()) {
            const float value = m_fallback.at(m_fallbackNext);
            m_fallbackNext = (m_fallbackNext + 1) % m_fallback.size();
            return value;
        }
        m_golden = std::fmod(m_golden + 0.6180339887498949, 1.0);
        const float value = float(m_golden);
        return value < 1.0f ? value : std::nextafter(1.0f, 0.0f);
    }

    void push(float value) { m_queue.push_back(value); }
    void push(std::initializer_list<float> values) { m_queue.insert(m_queue.end(), values); }

    // The value that makes int(bound * r) come out as `index`: a poem index for bound 100,
    // a board position for bound cardCount.
    static float pick(int index, int bound = 100) { return (float(index) + 0.5f) / float(bound); }
    void pushIndex(int index, int bound = 100) { push(pick(index, bound)); }

    // Cycles through `values` once the queue is empty; an empty list restores the default.
    void setFallback(std::initializer_list<float> values)
    {
        m_fallback.assign(values);
        m_fallbackNext = 0;
    }

    int queued() const { return int(m_queue.size()); }
    int drawCount = 0;

private:
    std::deque<float> m_queue;
    std::vector<float> m_fallback;
    std::size_t m_fallbackNext = 0;
    double m_golden = 0.0;
};
