#pragma once

// The 32-bit Mersenne Twister MT19937 with its 624-word state on the heap of
// the thread that seeds it.

#include <Common/Base/Types/zvBaseTypes.h>

class zvMT19937RandomGenerator
{
public:
    static constexpr int N = 624;
    static constexpr int M = 397;
    static constexpr int STATE_BYTES = N * int(sizeof(zvUint32));

    ZV_FORCE_INLINE zvMT19937RandomGenerator() : m_index(0), m_state(ZV_NULL) {}
    ~zvMT19937RandomGenerator() { release(); }

    zvMT19937RandomGenerator(const zvMT19937RandomGenerator&) = delete;
    zvMT19937RandomGenerator& operator=(const zvMT19937RandomGenerator&) = delete;

    /// Allocates the state on first use and seeds it.
    void init(zvUint32 seed);
    /// Asserts a seeded state (0 without one).
    zvUint32 getRand32();
    /// Frees the state; init must be called again before drawing.
    void release();

    ZV_FORCE_INLINE bool isInitialized() const { return m_state != ZV_NULL; }

    /// Next word to temper; 0 means the state is regenerated first.
    zvUint16 m_index;
    zvUint32* m_state;

private:
    void twist();
};
static_assert(sizeof(zvMT19937RandomGenerator) == 16, "{uint16, pointer} (64-bit)");
