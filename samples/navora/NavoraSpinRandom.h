#pragma once

#include <array>
#include <cstdint>

/// The box spins' numbers: the C library's `rand` sequence (the additive
/// generator it starts from seed 1 when nobody seeded it), held by the app
/// instead of the process, so a second run in one process spins its boxes as
/// the first did and nothing else that draws from `rand` shifts them.
class NavoraSpinRandom
{
public:
    explicit NavoraSpinRandom(std::uint32_t seed = 1) { Seed(seed); }

    void Seed(std::uint32_t seed)
    {
        // Seed 0 acts as 1; words 31 to 33 copy words 0 to 2 (the ring
        // already holds them), then the first 310 sums are dropped, as the
        // library does.
        std::array<std::int32_t, 34> r{};
        r[0] = seed == 0 ? 1 : std::int32_t(seed);
        for (int i = 1; i < 31; ++i)
        {
            const std::int64_t word = (16807LL * r[i - 1]) % 2147483647LL;
            r[i] = std::int32_t(word < 0 ? word + 2147483647LL : word);
        }
        for (int i = 0; i < 31; ++i)
        {
            m_state[i] = std::uint32_t(r[i]);
        }
        m_next = 3;
        for (int i = 0; i < 310; ++i)
        {
            step();
        }
    }

    /// The next number, in [0, 2^31).
    int Next() { return int(step() >> 1); }

private:
    std::uint32_t step()
    {
        // r[i] = r[i - 31] + r[i - 3] over a ring of the last 31 words.
        const std::uint32_t value = m_state[m_next] + m_state[(m_next + 28) % 31];
        m_state[m_next] = value;
        m_next = (m_next + 1) % 31;
        return value;
    }

    std::array<std::uint32_t, 31> m_state{};
    int m_next = 0;
};
