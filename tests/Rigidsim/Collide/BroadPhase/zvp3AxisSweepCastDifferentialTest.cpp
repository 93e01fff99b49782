// Ray and box casts of the sweep against a brute-force slab test over the
// boxes it stores, on seeded scenes.

#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>

#include <Support/zvTestSupport.h>

#include "zvp3AxisSweepTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

using namespace zvBpTest;

namespace
{
    struct World
    {
        World(unsigned seed, int count, int markers) : handles(size_t(count))
        {
            sweep = makeSweep(20.0f, markers);
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> pos(-18.0f, 16.0f), size(0.2f, 6.0f);
            zvArray<zvpBroadPhaseHandlePair> pairs;
            for (zvpBroadPhaseHandle& h : handles)
            {
                const float x = pos(rng), y = pos(rng), z = pos(rng);
                sweep->addObject(&h, box(x, y, z, x + size(rng), y + size(rng), z + size(rng)), pairs);
            }
            for (zvpBroadPhaseHandle& h : handles)
            {
                zvAabb b;
                sweep->getAabb(&h, b);
                alignas(16) float lo[4], hi[4];
                b.m_min.store<4>(lo);
                b.m_max.store<4>(hi);
                boxes.push_back({{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}});
            }
        }
        ~World() { sweep->removeReference(); }

        /// Gives box i a new place, in the sweep and in the copy the tests read.
        void move(size_t i, const zvAabb& b)
        {
            zvpBroadPhaseHandle* h = &handles[i];
            zvArray<zvpBroadPhaseHandlePair> added, removed;
            sweep->updateAabbs(&h, &b, 1, added, removed);
            zvAabb stored;
            sweep->getAabb(h, stored);
            alignas(16) float lo[4], hi[4];
            stored.m_min.store<4>(lo);
            stored.m_max.store<4>(hi);
            boxes[i] = {{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
        }

        struct Box
        {
            double lo[3], hi[3];
        };

        /// Entry parameter of the segment from a to b into box i grown by g, or -1 on a miss.
        double enter(size_t i, const double a[3], const double b[3], const double grow[3]) const
        {
            double t0 = 0.0, t1 = 1.0;
            for (int k = 0; k < 3; ++k)
            {
                const double lo = boxes[i].lo[k] - grow[k] - a[k], hi = boxes[i].hi[k] + grow[k] - a[k];
                const double d = b[k] - a[k];
                if (d == 0.0)
                {
                    if (lo > 0 || hi < 0)
                        return -1;
                    continue;
                }
                double u = lo / d, v = hi / d;
                if (u > v)
                    std::swap(u, v);
                t0 = std::max(t0, u);
                t1 = std::min(t1, v);
            }
            return t0 <= t1 ? t0 : -1;
        }

        zvp3AxisSweep* sweep;
        std::vector<zvpBroadPhaseHandle> handles;
        std::vector<Box> boxes;
    };

    struct CastCase
    {
        const char* name;
        unsigned seed;
        int boxes;
        /// What the collector answers for every hit.
        float answer;
        /// Half extents of a box cast; 0 casts rays.
        float half;
        /// Without markers, queries and single rays scan the nodes instead of walking the x axis.
        int markers;
    };

    std::ostream& operator<<(std::ostream& os, const CastCase& c)
    {
        return os << c.name;
    }

    class SweepCastDifferential : public ::testing::TestWithParam<CastCase>
    {
    };

    // Quantisation to the grid moves box faces by far less than this.
    const double kTol = 1e-3;
} // namespace

// Every box the exact test reaches clearly before the fraction must be
// reported, nothing it clearly misses may be, and reports come in order of
// entry.
TEST_P(SweepCastDifferential, SameHitsAsSlabTestInOrderOfEntry)
{
    const CastCase& cc = GetParam();
    World w(cc.seed, cc.boxes, cc.markers);
    std::mt19937 rng(cc.seed + 1000);
    std::uniform_real_distribution<float> pos(-19.0f, 19.0f);
    const int numCasts = 24;
    std::vector<zvVector4f> from, to;
    for (int r = 0; r < numCasts; ++r)
    {
        from.push_back(zvVector4f(pos(rng), pos(rng), pos(rng)));
        // Some casts run along an axis, where the slabs divide by zero.
        zvVector4f t(pos(rng), pos(rng), pos(rng));
        if (r % 6 == 5)
            t.setComponent(r % 3, from.back().getComponent(r % 3));
        to.push_back(t);
    }

    std::map<const zvpBroadPhaseHandle*, size_t> index;
    for (size_t i = 0; i < w.handles.size(); ++i)
        index[&w.handles[i]] = i;

    // A batch of rays from one start takes another path than single rays.
    std::vector<CastRecorder> batch(static_cast<size_t>(numCasts));
    if (cc.half == 0.0f)
    {
        for (CastRecorder& rec : batch)
            rec.answer = cc.answer;
        zvpBroadPhase::zvpCastRayInput in;
        in.m_from = from[0];
        in.m_toBase = to.data();
        in.m_toStriding = sizeof(zvVector4f);
        in.m_numCasts = numCasts;
        w.sweep->castRay(in, batch.data(), sizeof(CastRecorder));
    }

    int total = 0;
    for (int r = 0; r < numCasts; ++r)
    {
        for (int pass = 0; pass < (cc.half == 0.0f ? 2 : 1); ++pass)
        {
            SCOPED_TRACE(::testing::Message() << "cast " << r << (pass ? " in a batch" : ""));
            const zvVector4f& start = pass ? from[0] : from[size_t(r)];
            CastRecorder single;
            single.answer = cc.answer;
            if (pass == 0 && cc.half == 0.0f)
            {
                zvpBroadPhase::zvpCastRayInput in;
                in.m_from = start;
                in.m_toBase = &to[size_t(r)];
                in.m_numCasts = 1;
                w.sweep->castRay(in, &single, 0);
            }
            else if (pass == 0)
            {
                zvpBroadPhase::zvpCastAabbInput in;
                in.m_from = start;
                in.m_to = to[size_t(r)];
                in.m_halfExtents = zvVector4f(cc.half, cc.half, cc.half);
                w.sweep->castAabb(in, single);
            }
            const CastRecorder& rec = pass ? batch[size_t(r)] : single;

            double a[3], b[3];
            const double h[3] = {cc.half, cc.half, cc.half};
            double loose[3], strict[3];
            for (int k = 0; k < 3; ++k)
            {
                a[k] = start.getComponent(k);
                b[k] = to[size_t(r)].getComponent(k);
                loose[k] = h[k] + kTol;
                strict[k] = h[k] - kTol;
            }
            // Growing a face by kTol moves its entry by up to kTol / |d| on that axis.
            double orderTol = 1e-4;
            for (int k = 0; k < 3; ++k)
                if (b[k] != a[k])
                    orderTol = std::max(orderTol, 2.0 * kTol / std::fabs(b[k] - a[k]));
            std::vector<bool> reported(w.boxes.size(), false);
            double last = 0.0;
            for (size_t k = 0; k < rec.hits.size(); ++k)
            {
                const size_t i = index.at(rec.hits[k]);
                EXPECT_FALSE(reported[i]) << "box " << i << " reported twice";
                reported[i] = true;
                const double t = w.enter(i, a, b, loose);
                ASSERT_GE(t, 0.0) << "box " << i << " is not on the cast";
                EXPECT_GE(t, last - orderTol) << "box " << i << " out of order";
                last = std::max(last, t);
                if (k > 0)
                {
                    EXPECT_LE(t, double(cc.answer) + 1e-4) << "box " << i << " beyond the fraction";
                }
            }
            for (size_t i = 0; i < w.boxes.size(); ++i)
            {
                const double t = w.enter(i, a, b, strict);
                if (t >= 0 && t < double(cc.answer) - 1e-4)
                {
                    EXPECT_TRUE(reported[i]) << "box " << i << " entered at " << t << " missed";
                }
            }
            total += int(rec.hits.size());
        }
    }
    EXPECT_GT(total, numCasts);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SweepCastDifferential,
                         ::testing::Values(CastCase{"rays", 1, 200, 1.0f, 0.0f, 4},
                                           CastCase{"rays_shortened", 2, 300, 0.4f, 0.0f, 4},
                                           CastCase{"rays_dense", 3, 1000, 1.0f, 0.0f, 4},
                                           CastCase{"boxes", 4, 200, 1.0f, 0.7f, 4},
                                           CastCase{"boxes_shortened", 5, 300, 0.4f, 0.3f, 4},
                                           CastCase{"rays_no_markers", 6, 200, 1.0f, 0.0f, 0},
                                           CastCase{"rays_dense_no_markers", 7, 1000, 1.0f, 0.0f, 0},
                                           CastCase{"rays_shortened_no_markers", 8, 300, 0.4f, 0.0f, 0}),
                         [](const ::testing::TestParamInfo<CastCase>& i) { return std::string(i.param.name); });

// The same boxes in a sweep with markers, which walks the x axis, and in one without, which scans the
// nodes (and cuts long rays into pieces) or, after a run of queries over unchanged nodes, visits the
// cells of a grid over them: box queries find the same objects in the same order, which also equal the
// overlap test on the stored boxes, and single rays report the same boxes in the same order, also
// after boxes move (the grid then is stale) and with a ground box spanning the whole world.
TEST(SweepQueryDifferential, ScanWithoutMarkersEqualsWalkWithMarkers)
{
    for (const int count : {1, 40, 1500})
    {
        SCOPED_TRACE(::testing::Message() << count << " boxes");
        World walked(11, count, 4), scanned(11, count, 0);
        const World* worlds[2] = {&walked, &scanned};
        auto indices = [](const World& w, const std::vector<const zvpBroadPhaseHandle*>& found)
        {
            std::vector<size_t> out;
            for (const zvpBroadPhaseHandle* h : found)
                out.push_back(size_t(h - w.handles.data()));
            return out;
        };
        std::mt19937 rng(12);
        std::uniform_real_distribution<float> pos(-24.0f, 24.0f), size(0.0f, 30.0f);
        for (int q = 0; q < 200; ++q)
        {
            SCOPED_TRACE(::testing::Message() << "query " << q);
            if (q % 40 == 39)
            {
                // Moves between runs of queries: the first box becomes a ground over the whole world.
                std::uniform_real_distribution<float> place(-18.0f, 16.0f), extent(0.2f, 6.0f);
                for (int m = 0; m < 1 + count / 10; ++m)
                {
                    const size_t i = m == 0 ? 0 : size_t(rng() % unsigned(count));
                    const float bx = place(rng), by = place(rng), bz = place(rng);
                    const zvAabb moved = m == 0 && q >= 79 ? box(-20.0f, -20.0f, -20.0f, 20.0f, -17.0f, 20.0f)
                                                           : box(bx, by, bz, bx + extent(rng), by + extent(rng),
                                                                 bz + extent(rng));
                    walked.move(i, moved);
                    scanned.move(i, moved);
                }
            }
            const float x = pos(rng), y = pos(rng), z = pos(rng);
            // Every fourth box is thin on one axis; boxes reach past the world.
            const float sx = size(rng), sy = q % 4 == 1 ? 0.0f : size(rng), sz = size(rng) * (q % 2 ? 1.0f : 0.1f);
            const zvAabb query = box(x, y, z, x + sx, y + sy, z + sz);
            std::vector<const zvpBroadPhaseHandle*> found[2];
            for (int k = 0; k < 2; ++k)
            {
                zvArray<zvpBroadPhaseHandlePair> pairs;
                worlds[k]->sweep->querySingleAabb(query, pairs);
                for (const zvpBroadPhaseHandlePair& p : pairs)
                    found[k].push_back(p.m_b);
            }
            const std::vector<size_t> expected = indices(walked, found[0]);
            ASSERT_EQ(indices(scanned, found[1]), expected);
            // The grid holds the query's part inside the world.
            auto clamp = [](double v) { return std::min(std::max(v, -20.0), 20.0); };
            const double lo[3] = {clamp(x), clamp(y), clamp(z)};
            const double hi[3] = {clamp(x + sx), clamp(y + sy), clamp(z + sz)};
            std::vector<bool> reported(size_t(count), false);
            for (size_t i : expected)
                reported[i] = true;
            for (size_t i = 0; i < scanned.boxes.size(); ++i)
            {
                // Quantisation moves faces by far less than kTol.
                bool clearlyIn = true, clearlyOut = false;
                for (int a = 0; a < 3; ++a)
                {
                    clearlyIn &= scanned.boxes[i].lo[a] < hi[a] - kTol && scanned.boxes[i].hi[a] > lo[a] + kTol;
                    clearlyOut |= scanned.boxes[i].lo[a] > hi[a] + kTol || scanned.boxes[i].hi[a] < lo[a] - kTol;
                }
                EXPECT_FALSE(clearlyIn && !reported[i]) << "box " << i << " missed";
                EXPECT_FALSE(clearlyOut && reported[i]) << "box " << i << " reported";
            }

            CastRecorder rays[2];
            std::uniform_real_distribution<float> inner(-19.0f, 19.0f);
            const zvVector4f from(inner(rng), inner(rng), inner(rng));
            const zvVector4f to(inner(rng), inner(rng), q % 5 == 0 ? from.getComponent<2>() : inner(rng));
            for (int k = 0; k < 2; ++k)
            {
                zvpBroadPhase::zvpCastRayInput in;
                in.m_from = from;
                in.m_toBase = &to;
                in.m_numCasts = 1;
                worlds[k]->sweep->castRay(in, &rays[k], 0);
            }
            ASSERT_EQ(indices(scanned, rays[1].hits), indices(walked, rays[0].hits));
        }
    }
}
