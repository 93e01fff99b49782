#pragma once

// The scene the broadphase benchmarks share: 10^4 boxes (or another count) on
// one seeded random walk inside a cube of half-size WORLD, the 31-bit grid
// over that cube, and 10^3 ray targets, so every broadphase sees the same
// motion and the same rays.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseCastCollector.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <LinearMath/btVector3.h>
#endif

namespace zvBench::BroadPhaseWalk
{
    constexpr int NUM_BOXES = 10000;
    constexpr int NUM_FRAMES = 32;
    constexpr float WORLD = 25.0f;

    /// Box positions of NUM_FRAMES steps of a seeded random walk, played
    /// forwards and backwards so the motion stays continuous.
    struct Walk
    {
        explicit Walk(int numBoxes = NUM_BOXES) : count(numBoxes)
        {
            std::mt19937 rng(77);
            std::uniform_real_distribution<float> pos(-WORLD + 2, WORLD - 3);
            std::uniform_real_distribution<float> ext(0.3f, 1.2f);
            std::uniform_real_distribution<float> step(-0.08f, 0.08f);
            frames.assign(NUM_FRAMES, std::vector<zvAabb>(size_t(numBoxes)));
            for (int i = 0; i < numBoxes; i++)
            {
                float p[3] = {pos(rng), pos(rng), pos(rng)};
                const float e[3] = {ext(rng), ext(rng), ext(rng)};
                for (int f = 0; f < NUM_FRAMES; f++)
                {
                    frames[f][i] =
                        zvAabb(zvVector4f(p[0], p[1], p[2]), zvVector4f(p[0] + e[0], p[1] + e[1], p[2] + e[2]));
                    for (float& c : p)
                    {
                        c = std::fmin(std::fmax(c + step(rng), -WORLD + 1), WORLD - 2);
                    }
                }
            }
        }
        static int index(int64_t step)
        {
            const int k = int(step % (2 * NUM_FRAMES - 2));
            return k < NUM_FRAMES ? k : 2 * NUM_FRAMES - 2 - k;
        }
        const std::vector<zvAabb>& frame(int64_t step) const { return frames[size_t(index(step))]; }
        int count;
        std::vector<std::vector<zvAabb>> frames;
    };

    /// Built on first use, once per program and box count.
    inline const Walk& walk(int numBoxes = NUM_BOXES)
    {
        static std::map<int, Walk> walks;
        auto it = walks.find(numBoxes);
        if (it == walks.end())
        {
            it = walks.emplace(numBoxes, Walk(numBoxes)).first;
        }
        return it->second;
    }

    /// The 31-bit grid over the world cube.
    inline void setGrid(zvpBroadPhase& bp)
    {
        const float ext = 2 * WORLD;
        zvVector4f lo(WORLD, WORLD, WORLD, 0), scale(0x7FFE0000 / ext, 0x7FFE0000 / ext, 0x7FFE0000 / ext, 0);
        zvVector4f hi(WORLD + ext / 0x7FFE0000, WORLD + ext / 0x7FFE0000, WORLD + ext / 0x7FFE0000, 0);
        bp.set32BitOffsetAndScale(lo, hi, scale);
    }

    /// Counts the handles a ray reaches without shortening it.
    struct CountCollector : public zvpBroadPhaseCastCollector
    {
        zvReal addBroadPhaseHandle(const zvpBroadPhaseHandle*, int) override
        {
            m_count++;
            return 1.0f;
        }
        int m_count = 0;
    };

    /// 10^3 seeded ray ends inside the world; the rays start at the origin.
    inline std::vector<zvVector4f> rayTargets()
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-WORLD + 1, WORLD - 1);
        std::vector<zvVector4f> to(1000);
        for (zvVector4f& t : to)
        {
            t.set(pos(rng), pos(rng), pos(rng), 0);
        }
        return to;
    }

#if defined(ZV_BENCH_HAVE_BULLET)
    inline btVector3 toBt(const zvVector4f& v)
    {
        return btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
    }
#endif
} // namespace zvBench::BroadPhaseWalk
