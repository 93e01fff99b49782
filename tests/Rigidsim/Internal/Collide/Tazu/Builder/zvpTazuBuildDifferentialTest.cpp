// Codes built over seeded scenes, each checked by the machines against brute force.

#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCodeValidator.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuFindAllVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuModifyVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuEarlyExitObbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuSphereVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuRayBundleVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuAabbCastVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuKDopGeometriesVirtualMachine.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

#include "zvpTazuBuildScenes.h"
#include "../zvpTazuCastHarness.h"
#include "../zvpTazuTestShapes.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cmath>
#include <set>

using namespace zvTazuBuildTest;

namespace
{
    // One parameter set of the test. count, seed and sphereShare shape the scene, while splits,
    // interleave, cached and chunked are copied into the compiler input. chunked comes last with a
    // default, so a case written with seven values leaves it false.
    struct BuildCase
    {
        const char* name;
        int count;
        unsigned seed;
        bool splits;
        bool interleave;
        bool cached;
        double sphereShare;
        bool chunked = false;
    };

    std::ostream& operator<<(std::ostream& os, const BuildCase& c)
    {
        return os << c.name;
    }

    // Reduces a result list to its distinct keys. With primitive splits on, a child may be listed
    // more than once, so the comparisons below work on sets and not on list lengths.
    std::set<zvUint32> keySet(const zvArray<zvpTazuPrimitiveInfo>& a)
    {
        return std::set<zvUint32>(a.begin(), a.begin() + a.getSize());
    }

    // Answers the modify walk from m_removed and only notes the reported offsets. The test writes
    // to the code after the walk has returned, so the walk does not read bytes that change under
    // it.
    class RemoveSet : public zvpTazuModifier
    {
    public:
        bool isTerminalRemoved(zvUint32 key, const zvUint32*) override { return m_removed.count(key) != 0; }
        void reportEmptySubtree(int codeOffset) override { m_offsets.push_back(codeOffset); }
        std::set<zvUint32> m_removed;
        std::vector<int> m_offsets;
    };

    /// Records the keys of every child cast against.
    struct RecordingDispatch : public zvTazuTest::CastHarness
    {
        // The lambda captures this, so the object has to stay at its address while m_onCast can be
        // called; the lambda in a copy would still insert into the first object's set.
        RecordingDispatch()
        {
            m_onCast = [this](const zvpCdBody&, const zvpCdBody& child, zvpCdPointCollector&)
            { m_keys.insert(child.getShapeKey()); };
        }
        std::set<zvUint32> m_keys;
    };

    // Drops the contact points, because the swept-box check looks only at which children were
    // dispatched.
    class NullCollector : public zvpCdPointCollector
    {
    public:
        void addCdPoint(const zvpCdPoint&) override {}
    };

    /// Whether point p lies in the box of half extents h swept from a to b.
    bool inSweptBox(const double p[3], const double a[3], const double b[3], const double h[3])
    {
        // t is the position along the sweep, 0 at a and 1 at b. Each axis narrows [t0, t1] to the
        // times when p is within h of the moving centre. With a = 0, b = 10, h = 1 and p = 5, lo
        // is 4 and hi is 6, which gives 0.4 to 0.6.
        double t0 = 0.0, t1 = 1.0;
        for (int i = 0; i < 3; ++i)
        {
            const double d = b[i] - a[i], lo = p[i] - h[i] - a[i], hi = p[i] + h[i] - a[i];
            // An axis without movement has no entry or exit time, and dividing by d would blow up.
            // p either lies within h of a for the whole sweep or is never inside.
            if (std::fabs(d) < 1e-12)
            {
                if (lo > 0 || hi < 0)
                    return false;
                continue;
            }
            // A negative d turns the interval round, hence the swap: with a = 0, d = -10, h = 1
            // and p = -5, u is 0.6 and v is 0.4.
            double u = lo / d, v = hi / d;
            if (u > v)
                std::swap(u, v);
            t0 = std::max(t0, u);
            t1 = std::min(t1, v);
        }
        return t0 <= t1;
    }

    class TazuBuildDifferential : public ::testing::TestWithParam<BuildCase>
    {
    };
} // namespace

// Builds one code and runs the machines on it, with references computed straight from the scene's
// children. Box, sphere, plane and sweep queries are checked one way: a child the reference finds
// must be listed, while extra keys pass. Ray hits and the final removal are compared exactly. The
// removal overwrites bytes of the code, so it has to stay last; the blocks before it expect all n
// children.
TEST_P(TazuBuildDifferential, MachinesAgreeWithBruteForce)
{
    const BuildCase& bc = GetParam();
    Scene scene;
    fill(scene, bc.count, bc.seed, bc.sphereShare);
    const int n = bc.count;
    // Six values per child: the low corner in 0 to 2 and the high corner in 3 to 5, as the overlap
    // test indexes them.
    std::vector<std::array<zvReal, 6>> boxes(n);
    std::vector<std::array<double, 26>> dops(n);
    for (int i = 0; i < n; ++i)
    {
        scene.childBox(zvUint32(i), &boxes[i][0], &boxes[i][3]);
        scene.childDop(zvUint32(i), dops[i].data());
    }

    zvpTazuCompilerInput input;
    input.m_allowPrimitiveSplits = bc.splits;
    input.m_interleaveAssembly = bc.interleave;
    input.m_cachePrimitiveExtents = bc.cached;
    input.m_enableChunkSubdivision = bc.chunked;

    // The capture has to exist before the build, because the checks below expect exactly one
    // message from it, with the given id.
    zvTest::MessageCapture cap;
    zvpTazuCode* code = zvpTazuUtility::buildTazuCode(&scene, input);
    ASSERT_TRUE(code);
    ASSERT_EQ(cap.lines().size(), 1u) << cap.lines().back();
    EXPECT_TRUE(cap.hasId(0x6E8D163B));
    ASSERT_EQ(zvpTazuCodeValidator::validate(*code), ZV_SUCCESS) << (cap.lines().empty() ? "" : cap.lines().back());
    EXPECT_EQ(code->m_buildType,
              bc.chunked ? zvpTazuCode::BUILT_WITH_CHUNK_SUBDIVISION : zvpTazuCode::BUILT_WITHOUT_CHUNK_SUBDIVISION);
    if (bc.chunked)
    {
        // The same code that passed the default validation must be refused under this read mode,
        // which proves that the chunked path was really taken and not just flagged in m_buildType.
        EXPECT_NE(zvpTazuCodeValidator::validate(*code, ZV_TAZU_READ_WIDE), ZV_SUCCESS)
            << "a chunked code of this size should hold chunk jumps";
        cap.clear();
    }

    const zvReal scale = code->m_info.m_offset.getComponent<3>();
    zvReal domLo[3], domHi[3];
    for (int a = 0; a < 3; ++a)
    {
        domLo[a] = code->m_info.m_offset.getComponent(a);
        // The domain spans 2^24 steps of 1 / scale from its low corner: a scale of 1000 gives
        // 16777.2 units. The factor 0.999 keeps the high corner inside that range, also after
        // rounding.
        domHi[a] = domLo[a] + zvReal(1 << 24) / scale * 0.999f;
    }
    const zvAabb whole(zvVector4f(domLo[0], domLo[1], domLo[2]), zvVector4f(domHi[0], domHi[1], domHi[2]));
    // Every key: the find-all walk reads no chunks, so chunked codes are listed by a box over the domain.
    const auto listAll = [&](zvArray<zvpTazuPrimitiveInfo>& out)
    {
        if (bc.chunked)
            zvpTazuIntAabbVirtualMachine_queryAabb(code, whole, out);
        else
            zvpTazuFindAllVirtualMachine_getAllKeys(code, out);
    };

    {
        zvArray<zvpTazuPrimitiveInfo> all;
        listAll(all);
        const std::set<zvUint32> keys = keySet(all);
        // Together these three checks prove that the keys are exactly 0 to n - 1: n distinct
        // integers whose smallest is 0 and largest is n - 1 leave no gap.
        ASSERT_EQ(int(keys.size()), n);
        EXPECT_EQ(*keys.begin(), 0u);
        EXPECT_EQ(*keys.rbegin(), zvUint32(n - 1));
        if (!bc.splits)
        {
            EXPECT_EQ(all.getSize(), n) << "a key was duplicated with splits off";
        }
    }

    // One generator feeds the query blocks in turn, so an added or removed draw changes the
    // queries that follow it. The seed differs from the scene's own: scene seed 1 gives 8 here.
    std::mt19937 rng(bc.seed * 7 + 1);
    std::uniform_real_distribution<zvReal> pos(-5.0f, 105.0f), len(0.0f, 12.0f);
    for (int q = 0; q < 60; ++q)
    {
        zvReal lo[3], hi[3];
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = pos(rng);
            hi[a] = lo[a] + len(rng);
            // Boxes can start at -5 and reach 117, so they may leave the domain. Clamping both
            // ends keeps lo <= hi; a box wholly outside on an axis becomes flat there, not
            // inverted.
            lo[a] = zvClamp(lo[a], domLo[a], domHi[a]);
            hi[a] = zvClamp(hi[a], domLo[a], domHi[a]);
        }
        zvAabb box(zvVector4f(lo[0], lo[1], lo[2]), zvVector4f(hi[0], hi[1], hi[2]));
        zvArray<zvpTazuPrimitiveInfo> out;
        zvpTazuIntAabbVirtualMachine_queryAabb(code, box, out);
        const std::set<zvUint32> got = keySet(out);
        zvTransformf t;
        t.setIdentity();
        // The oriented query gets the same box as a centre and half extents with no rotation, so
        // one reference serves both machines.
        t.setTranslation(zvVector4f(0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2])));
        const zvVector4f half(0.5f * (hi[0] - lo[0]), 0.5f * (hi[1] - lo[1]), 0.5f * (hi[2] - lo[2]));
        std::set<zvUint32> obbGot;
        bool anyOverlap = false;
        if (!bc.chunked)
        {
            zvArray<zvpTazuPrimitiveInfo> obb;
            zvpTazuObbVirtualMachine_queryObb(code, t, half, 0.0f, obb);
            obbGot = keySet(obb);
        }
        for (int i = 0; i < n; ++i)
        {
            // A child whose 13 extents all meet the box's: the machine may cull no less.
            bool overlap = true;
            // Touching counts as overlap, as both comparisons include equality.
            for (int a = 0; a < 3; ++a)
                overlap = overlap && boxes[i][a] <= hi[a] && boxes[i][3 + a] >= lo[a];
            // Directions 0 to 2 are the axes, already covered by the box test above, so only the
            // ten diagonals remain.
            for (int d = 3; d < 13 && overlap; ++d)
            {
                double c = 0, h = 0;
                for (int a = 0; a < 3; ++a)
                {
                    // Projects the box on the direction as centre c and half width h. For a box
                    // from 0 to 2 in y and z and direction 3, both come to 1.414, so it covers 0
                    // to 2.828.
                    c += kDopDirections[d][a] * 0.5 * (double(lo[a]) + hi[a]);
                    h += std::fabs(kDopDirections[d][a]) * 0.5 * (double(hi[a]) - lo[a]);
                }
                const double margin = 1e-4;
                overlap = dops[i][2 * d] <= c + h + margin && dops[i][2 * d + 1] >= c - h - margin;
            }
            if (overlap)
            {
                EXPECT_TRUE(got.count(zvUint32(i)))
                    << "box " << q << " misses child " << i << (scene.m_children[i].sphere ? " (sphere)" : "")
                    << " child " << boxes[i][0] << " " << boxes[i][1] << " " << boxes[i][2] << " / " << boxes[i][3]
                    << " " << boxes[i][4] << " " << boxes[i][5] << " query " << lo[0] << " " << lo[1] << " " << lo[2]
                    << " / " << hi[0] << " " << hi[1] << " " << hi[2];
                if (!bc.chunked)
                {
                    EXPECT_TRUE(obbGot.count(zvUint32(i))) << "oriented box " << q << " misses child " << i;
                }
                anyOverlap = true;
            }
        }
        // The early-exit query only tells whether anything was found. It is checked just when the
        // reference has an overlap; a box without one says nothing, since the machine may still
        // report a hit there.
        if (!bc.chunked && anyOverlap)
        {
            EXPECT_TRUE(zvpTazuEarlyExitObbVirtualMachine_queryObb(code, t, half, 0.0f)) << "early exit " << q;
        }
    }

    // Chunked cases skip this block and its draws, so their later queries come from another point
    // of the random sequence.
    if (!bc.chunked)
    {
        // Spheres: every child with a point inside the sphere really touches it.
        std::uniform_real_distribution<zvReal> sr(0.5f, 8.0f);
        for (int q = 0; q < 30; ++q)
        {
            const zvReal c[3] = {pos(rng), pos(rng), pos(rng)};
            const zvReal r = sr(rng);
            const zvVector4f sphere(c[0], c[1], c[2], r);
            zvArray<zvpTazuPrimitiveInfo> partial, inside, ints;
            zvpTazuMachine_querySphere(code, sphere, partial, inside);
            zvpTazuSphereVirtualMachine_querySphere(code, sphere, ints);
            std::set<zvUint32> got = keySet(partial), intGot = keySet(ints);
            // Children come back in two lists, and one in either counts as found, so the lists are
            // merged before the check.
            for (int i = 0; i < inside.getSize(); ++i)
                got.insert(inside[i]);
            for (int i = 0; i < n; ++i)
            {
                const Child& ch = scene.m_children[i];
                bool touches = false;
                // A sphere child has only p[0] as its centre, a triangle has three vertices. A
                // triangle that meets the query sphere with just its face or an edge is not
                // counted, which is fine for a one-way check.
                for (int v = 0; v < (ch.sphere ? 1 : 3) && !touches; ++v)
                {
                    double d2 = 0;
                    for (int a = 0; a < 3; ++a)
                        d2 += (double(ch.p[v][a]) - c[a]) * (double(ch.p[v][a]) - c[a]);
                    // Sphere children touch when the centres are closer than the sum of the radii.
                    // With r = 2 and a child radius of 1, d2 has to be under 8.991 and not 9,
                    // which leaves out contacts that rounding could decide.
                    const double reach = double(r) + (ch.sphere ? ch.r : 0.0);
                    touches = d2 < reach * reach * 0.999;
                }
                if (touches)
                {
                    EXPECT_TRUE(got.count(zvUint32(i))) << "sphere " << q << " misses child " << i;
                    EXPECT_TRUE(intGot.count(zvUint32(i))) << "integer sphere " << q << " misses child " << i;
                }
            }
        }
    }

    if (!bc.chunked)
    {
        // Plane-bounded regions (inside where n . p + d < 0): every child with a point inside is listed.
        std::normal_distribution<double> g(0.0, 1.0);
        std::uniform_real_distribution<double> cp(10.0, 90.0);
        for (int q = 0; q < 20; ++q)
        {
            std::vector<zvVector4f> planes;
            for (int k = 0; k < 3; ++k)
            {
                double nv[3] = {g(rng), g(rng), g(rng)};
                // The small term keeps the division below from hitting zero if all three draws are
                // zero.
                const double len = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]) + 1e-9;
                const double c[3] = {cp(rng), cp(rng), cp(rng)};
                for (double& x : nv)
                    x /= len;
                // The plane passes through c, since d is -(n . c). With n = (0, 1, 0) and c = (20,
                // 30, 40), d is -30, and a point at y = 25 gives -5, which is inside.
                planes.emplace_back(zvReal(nv[0]), zvReal(nv[1]), zvReal(nv[2]),
                                    zvReal(-(nv[0] * c[0] + nv[1] * c[1] + nv[2] * c[2])));
            }
            zvpTazuPlanesQueryInput pin;
            pin.m_numPlanes = int(planes.size());
            pin.m_planes = planes.data();
            zvArray<zvpTazuPrimitiveInfo> partial, inside;
            zvpTazuMachine_queryPlanes(code, pin, partial, inside);
            std::set<zvUint32> got = keySet(partial);
            for (int i = 0; i < inside.getSize(); ++i)
                got.insert(inside[i]);
            for (int i = 0; i < n; ++i)
            {
                const Child& ch = scene.m_children[i];
                bool in = false;
                // One vertex, or the sphere's centre, must be below all three planes by more than
                // 1e-3. Vertices lying outside different planes do not add up to a child that is
                // inside.
                for (int v = 0; v < (ch.sphere ? 1 : 3) && !in; ++v)
                {
                    in = true;
                    for (const zvVector4f& pl : planes)
                    {
                        double dist = pl.getComponent<3>();
                        for (int a = 0; a < 3; ++a)
                            dist += double(pl.getComponent(a)) * ch.p[v][a];
                        in = in && dist < -1e-3;
                    }
                }
                if (in)
                {
                    EXPECT_TRUE(got.count(zvUint32(i))) << "planes " << q << " miss child " << i;
                }
            }
        }
    }

    std::uniform_real_distribution<zvReal> rp(-10.0f, 110.0f);
    zvVector4f bundleFrom[4], bundleTo[4];
    zvReal singles[4];
    for (int q = 0; q < 40; ++q)
    {
        zvpShapeRayCastInput in;
        in.m_from.set(rp(rng), rp(rng), rp(rng));
        in.m_to.set(rp(rng), rp(rng), rp(rng));
        // 1 stands for no hit, so best < 1 later means that some child was hit before the end of
        // the ray.
        zvReal best = 1.0f;
        std::set<zvUint32> hitKeys;
        for (int i = 0; i < n; ++i)
        {
            // The child shape is constructed inside buf, so buf has to live until the cast is
            // done. The output is new for each child as well: a near hit must not shorten the ray
            // for the next child, or hitKeys would lose the farther ones.
            zvpShapeBufferStorage buf;
            zvpShapeRayCastOutput o;
            if (scene.getChildShape(zvUint32(i), buf)->castRay(in, o))
            {
                best = zvMin2(best, o.m_hitFraction);
                hitKeys.insert(zvUint32(i));
            }
        }
        {
            static zvTransformf identity = []
            {
                zvTransformf x;
                x.setIdentity();
                return x;
            }();
            const zvpCdBody root(static_cast<const zvpShape*>(ZV_NULL), &identity);
            zvTazuTest::AllHitsCollector all;
            zvpTazuLongRayVirtualMachine m;
            m.castRayWithCollector(&scene, code, in, root, all);
            // Equality works both ways here: a key too many fails just like a missing one. Going
            // through a set removes repeats of a child that was reported more than once.
            EXPECT_EQ(std::set<zvUint32>(all.m_keys.begin(), all.m_keys.end()), hitKeys) << "all hits, ray " << q;
        }
        zvpTazuLongRayVirtualMachine m;
        zvpShapeRayCastOutput out;
        const bool hit = m.castRay(&scene, code, in, out);
        EXPECT_EQ(hit, best < 1.0f) << "ray " << q;
        // The fraction must match to the last bit. On a miss best is 1, so the machine's output
        // has to read 1 too.
        EXPECT_EQ(out.m_hitFraction, best) << "ray " << q;
        bundleFrom[q & 3] = in.m_from;
        bundleTo[q & 3] = in.m_to;
        singles[q & 3] = best;
        // Rays are gathered in lanes q & 3, and the bundle is cast when the fourth is in, at q =
        // 3, 7 and so on. Forty rays make ten bundles, each compared with the brute-force results
        // of its own four rays.
        if ((q & 3) == 3 && !bc.chunked) // the bundle walk reads no 32-bit chunk jumps
        {
            zvpShapeRayBundleCastInput bin;
            bin.m_from.set(bundleFrom[0], bundleFrom[1], bundleFrom[2], bundleFrom[3]);
            bin.m_to.set(bundleTo[0], bundleTo[1], bundleTo[2], bundleTo[3]);
            zvpShapeRayBundleCastOutput bout;
            zvVector4fComparison all;
            all.set(0xF);
            zvpTazuRayBundleVirtualMachine vm;
            // Bit l of the mask tells whether lane l hit. The input comparison switches on all
            // four lanes, so each one can be checked.
            const int mask = vm.castRayBundle(&scene, code, bin, &bout, all).getMask();
            for (int l = 0; l < 4; ++l)
            {
                EXPECT_EQ(((mask >> l) & 1) != 0, singles[l] < 1.0f) << "bundle lane " << l << " ray " << q;
                // The children cast bundles with their own SIMD code: compare fractions with a tolerance.
                EXPECT_NEAR(bout.m_outputs[l].m_hitFraction, singles[l], 1e-5f) << "bundle lane " << l << " ray " << q;
            }
        }
    }

    {
        // Swept boxes: every child with a point inside the swept volume is dispatched.
        static zvTransformf identity = []
        {
            zvTransformf x;
            x.setIdentity();
            return x;
        }();
        // The reference does not look at this ball; its swept volume comes from the half extents
        // alone.
        const Ball castShape(zvVector4f(0, 0, 0), 0.5f);
        const zvpCdBody castBody(&castShape, &identity);
        const zvpCdBody tazuBody(static_cast<const zvpShape*>(ZV_NULL), &identity);
        std::uniform_real_distribution<zvReal> hp(0.2f, 4.0f);
        for (int q = 0; q < 20; ++q)
        {
            // A new recorder for each sweep, so keys from an earlier one cannot hide a miss.
            RecordingDispatch dispatch;
            zvpTazuAabbCastVirtualMachine::zvpAabbCastInput in;
            double a[3], b[3], h[3];
            for (int i = 0; i < 3; ++i)
            {
                a[i] = rp(rng);
                // rp runs from -10 to 110, so the sweep moves between -18 and 18 units on each
                // axis.
                b[i] = a[i] + 0.3 * (rp(rng) - 50.0);
                h[i] = hp(rng);
            }
            in.m_start.set(zvReal(a[0]), zvReal(a[1]), zvReal(a[2]));
            in.m_end.set(zvReal(b[0]), zvReal(b[1]), zvReal(b[2]));
            in.m_halfExtents.set(zvReal(h[0]), zvReal(h[1]), zvReal(h[2]));
            in.m_collisionInput = &dispatch.m_input;
            in.m_castBody = &castBody;
            in.m_tazuBody = &tazuBody;
            in.m_code = code;
            in.m_container = &scene;
            NullCollector collector;
            zvpTazuAabbCastVirtualMachine m;
            m.aabbCast(in, collector, ZV_NULL);
            // The reference box is slightly smaller than the one cast. Points on its surface are
            // not demanded, which also absorbs the rounding of b from double to zvReal.
            const double shrink[3] = {h[0] * 0.999, h[1] * 0.999, h[2] * 0.999};
            for (int i = 0; i < n; ++i)
            {
                const Child& ch = scene.m_children[i];
                bool inside = false;
                for (int v = 0; v < (ch.sphere ? 1 : 3) && !inside; ++v)
                {
                    const double p[3] = {ch.p[v][0], ch.p[v][1], ch.p[v][2]};
                    inside = inSweptBox(p, a, b, shrink);
                }
                if (inside)
                {
                    EXPECT_TRUE(dispatch.m_keys.count(zvUint32(i))) << "swept box " << q << " misses child " << i;
                }
            }
        }
    }

    if (!bc.chunked)
    {
        // Each terminal's k-DOP (code-local, unnormalised directions) holds its child's extents.
        std::vector<zvpTazuInfo> records(size_t(2 * n + 16));
        zvpTazuKDopQuery query;
        query.m_depthLimit = -1;
        const int count =
            zvpTazuKDopGeometriesVirtualMachine_queryKDops(code, query, records.data(), int(records.size()));
        int terminals = 0;
        for (int r = 0; r < count; ++r)
        {
            const zvpTazuInfo& info = records[size_t(r)];
            if (!info.m_terminal)
                continue;
            ++terminals;
            // The key indexes m_children next, so a bad one has to end the test here and not just
            // be noted.
            ASSERT_LT(info.m_key, zvUint32(n));
            const Child& ch = scene.m_children[info.m_key];
            for (int d = 0; d < 13; ++d)
            {
                // Byte-code direction d, integer components.
                const zvInt8* comp = ZV_TAZU_SPLIT_DIRECTIONS[d].m_d;
                // The projections use integer components and are stretched by the direction's
                // length, so a sphere's radius has to be stretched as well: along (1, 1, 1) a
                // radius of 2 reaches 3.464.
                const double len = std::sqrt(double(ZV_TAZU_SPLIT_DIRECTIONS[d].m_k));
                double lo = 1e300, hi = -1e300;
                for (int v = 0; v < (ch.sphere ? 1 : 3); ++v)
                {
                    double p = 0;
                    // Subtracting domLo moves the point into the code's local space, where the
                    // k-DOP bounds are given.
                    for (int a = 0; a < 3; ++a)
                        p += comp[a] * (double(ch.p[v][a]) - domLo[a]);
                    const double r = ch.sphere ? ch.r * len : 0.0;
                    lo = std::min(lo, p - r);
                    hi = std::max(hi, p + r);
                }
                // The tolerance grows with the size of the values, as float error does: lo = 40
                // and hi = 50 allow 0.0091.
                const double tol = 1e-4 * (1.0 + std::fabs(lo) + std::fabs(hi));
                EXPECT_LE(info.m_kdop[d][0], lo + tol) << "terminal " << info.m_key << " direction " << d;
                EXPECT_GE(info.m_kdop[d][1], hi - tol) << "terminal " << info.m_key << " direction " << d;
            }
        }
        // At least n, not exactly n: with splits on, one child may own several terminals.
        EXPECT_GE(terminals, n);
    }

    {
        // Remove a random set, disable every reported subtree, and the rest must remain.
        RemoveSet mod;
        std::bernoulli_distribution drop(0.4);
        for (int i = 0; i < n; ++i)
            if (drop(rng))
                mod.m_removed.insert(zvUint32(i));
        // The query box covers the whole domain, so the walk gets to all terminals and can ask the
        // modifier about each.
        zvpTazuModifyVirtualMachine_queryAabb(code, whole, &mod);
        for (int off : mod.m_offsets)
            code->m_data[off] = 0x00;
        zvArray<zvpTazuPrimitiveInfo> all;
        listAll(all);
        std::set<zvUint32> kept;
        for (int i = 0; i < n; ++i)
            if (!mod.m_removed.count(zvUint32(i)))
                kept.insert(zvUint32(i));
        // Equality catches both failures: a removed child still listed, and a kept child lost with
        // a subtree that was disabled.
        EXPECT_EQ(keySet(all), kept);
    }
    // Gives up the test's reference to the code, after the last machine has read it.
    code->removeReference();
}

// The lambda turns name into the test's suffix, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenes, TazuBuildDifferential,
                         ::testing::Values(BuildCase{"tiny", 10, 1, true, true, false, 0.5},
                                           BuildCase{"small_nosplit", 100, 2, false, true, false, 0.3},
                                           BuildCase{"small_cached", 100, 3, true, true, true, 0.3},
                                           BuildCase{"mid_flat", 1000, 4, true, false, false, 0.2},
                                           BuildCase{"mid_cached_nosplit", 1000, 5, false, false, true, 0.5},
                                           BuildCase{"large_interleaved", 10000, 6, true, true, true, 0.3},
                                           BuildCase{"chunked_small", 200, 7, true, true, false, 0.3, true},
                                           BuildCase{"chunked_large", 3000, 8, true, false, true, 0.3, true}),
                         [](const ::testing::TestParamInfo<BuildCase>& i) { return std::string(i.param.name); });
