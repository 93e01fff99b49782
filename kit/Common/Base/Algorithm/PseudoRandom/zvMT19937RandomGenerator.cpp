/*
 * Seeds a 624-word state from one number, regenerates the whole block in place when the index is
 * back at 0, and tempers one word per draw. The functions share m_state and m_index, so init must
 * run before the first draw and again after release.
 */
#include <Common/Base/Algorithm/PseudoRandom/zvMT19937RandomGenerator.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/System/Error/zvError.h>

void zvMT19937RandomGenerator::init(zvUint32 seed)
{
    // Seeding again reuses the block, so only the first init, or one after release, allocates.
    if (!m_state)
    {
        m_state = static_cast<zvUint32*>(zvMemoryRouter::getInstance().heap().allocateBlock(STATE_BYTES));
        if (!m_state)
        {
            ZV_ERROR(0x01D29BCB, "Out of memory: no state for the MT19937 generator");
            return;
        }
        if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
        {
            tracker->onNewRaw("!MT19937_buffer", STATE_BYTES, m_state);
        }
    }
    m_state[0] = seed;
    for (int i = 1; i < N; ++i)
    {
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + zvUint32(i);
    }
    // Index 0 makes the first draw twist, so the raw seeded words are never output.
    m_index = 0;
}

void zvMT19937RandomGenerator::twist()
{
    zvUint32* s = m_state;
    auto mix = [](zvUint32 hi, zvUint32 lo, zvUint32 m)
    {
        const zvUint32 y = (hi & 0x80000000u) | (lo & 0x7FFFFFFFu);
        return m ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    };
    int i = 0;
    for (; i < N - M; ++i)
    {
        s[i] = mix(s[i], s[i + 1], s[i + M]);
    }
    // From i = 227 the partner index wraps to words this pass has already renewed: 227 + 397 - 624
    // = 0.
    for (; i < N - 1; ++i)
    {
        s[i] = mix(s[i], s[i + 1], s[i + M - N]);
    }
    s[N - 1] = mix(s[N - 1], s[0], s[M - 1]);
}

zvUint32 zvMT19937RandomGenerator::getRand32()
{
    ZV_ASSERT(0x01D29BCA, m_state != ZV_NULL, "m_state");
    if (!m_state)
    {
        return 0;
    }
    if (m_index == 0)
    {
        twist();
    }
    zvUint32 y = m_state[m_index];
    // After word 623 the index wraps to 0, which makes the next draw regenerate the state.
    m_index = zvUint16((m_index + 1) % N);
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void zvMT19937RandomGenerator::release()
{
    if (m_state)
    {
        if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
        {
            tracker->onDeleteRaw(m_state);
        }
        zvMemoryRouter::getInstance().heap().freeBlock(m_state, STATE_BYTES);
        m_state = ZV_NULL;
        m_index = 0;
    }
}
