/*
 * Checks plane welding, plane remapping and the nearby-vertex search against results worked out
 * independently. The plane tests build inputs that start with the bounds of a fresh planes
 * collection, weld them, and read each remap entry as an output index plus an optional flip bit.
 * The vertex tests compare the search with a brute-force pass over all pairs, then repeat it while
 * single memory requests are refused. Random inputs come from fixed seeds, so a failing case can
 * be run again.
 */
#include <Geometry/Collide/DataStructures/Planar/Utils/zvcdPlanarGeometryWeldUtil.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    // Sits in the same int as the plane index, so a remap entry must be masked with ~kFlip before
    // it is used as an index.
    const int kFlip = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;

    Plane makePlane(zvInt64 nx, zvInt64 ny, zvInt64 nz, zvInt64 w)
    {
        zvInt64Vector4 n;
        n.set(nx, ny, nz, 0);
        zvSimdInt128 o;
        // The cast to signed __int128 comes first so that a negative offset is sign-extended: -4
        // fills the upper 64 bits with ones. Going straight to unsigned would have to give the
        // same bits, and the setter takes only the unsigned form.
        o.setU128(static_cast<unsigned __int128>(static_cast<__int128>(w)));
        Plane p;
        p.setExactEquation(n, o, false);
        return p;
    }
    bool sameIEqn(const Plane& a, const Plane& b)
    {
        // Compares the integer equation bit for bit, so two scalings of one plane count as
        // different here.
        return std::memcmp(a.m_iEqn, b.m_iEqn, sizeof(a.m_iEqn)) == 0;
    }
    bool oppositeIEqn(const Plane& a, const Plane& b)
    {
        Plane n;
        // Negates a copy of the first plane and compares that exactly, so a scaled opposite does
        // not count either.
        n.setOpposite(a);
        return sameIEqn(n, b);
    }
    zvArray<Plane> withBounds(std::initializer_list<Plane> extra)
    {
        zvcdPlanarGeometryPlanesCollection c;
        // Works on a copy taken from a temporary collection. The bounds fill indices 0 to 5, so
        // the first extra plane lands at index 6.
        zvArray<Plane> planes = c.getPlanes();
        for (const Plane& p : extra)
            planes.pushBack(p);
        return planes;
    }
} // namespace

TEST(PlanarGeometryWeldUtil, SortKeyOfAPackedNormal)
{
    zvInt64Vector4 packed;
    // The product is -(2^54), which still fits a signed 64-bit component.
    packed.set(0, 0, -(zvInt64(1) << 40) * (zvInt64(1) << 14), 0);
    zvIntVector k;
    packed.getDirectionInt32(k);
    // The lone component is negative, yet the expected direction is +2^30: the result carries
    // neither its sign nor its size. Opposite normals along an axis can therefore meet under one
    // key.
    EXPECT_EQ(k.getComponent<2>(), 1 << 30);
    zvcdPlanarGeometryWeldUtil::computePlaneSortKey(makePlane(0, 0, -(zvInt64(1) << 40), 3), k);
    EXPECT_EQ(k.getComponent<0>(), 0);
    EXPECT_EQ(k.getComponent<1>(), 0);
    EXPECT_EQ(k.getComponent<2>(), 1 << 30);
    // The plane was made with offset 3, and the key still holds 0 here, so parallel planes at
    // different offsets share a key and have to be told apart by their equations.
    EXPECT_EQ(k.getComponent<3>(), 0);
}

TEST(PlanarGeometryWeldUtil, WeldTable)
{
    const Plane p = makePlane(1, 2, 3, -4);
    Plane np;
    np.setOpposite(p);
    // Two planes after the bounds: how many planes come out, whether both
    // map to one, and whether exactly one of them carries the flip flag.
    struct Row
    {
        zvArray<Plane> m_in;
        int m_numOut;
        bool m_merged;
        bool m_flipped;
    };
    // Eight planes go in, so 7 out means one merge. The last row holds (1, 2, 3, -4) doubled: the
    // same plane in space but other integers, and it must stay separate.
    const Row rows[] = {
        {withBounds({p, p}), 7, true, false},
        {withBounds({p, np}), 7, true, true},
        {withBounds({p, makePlane(1, 2, 3, -5)}), 8, false, false},
        {withBounds({p, makePlane(2, 4, 6, -8)}), 8, false, false},
    };
    for (const Row& row : rows)
    {
        zvArray<Plane> out;
        zvArray<int> remap;
        zvcdPlanarGeometryWeldUtil::weldPlanes(row.m_in, out, remap);
        ASSERT_EQ(out.getSize(), row.m_numOut);
        ASSERT_EQ(remap.getSize(), 8);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(remap[i], i);
        // The flip bit is masked off first; otherwise the opposite pair would look like two
        // different targets.
        EXPECT_EQ((remap[6] & ~kFlip) == (remap[7] & ~kFlip), row.m_merged);
        // The exclusive or is set when just one of the two entries is flipped, whichever plane the
        // weld kept as the representative.
        EXPECT_EQ(((remap[6] ^ remap[7]) & kFlip) != 0, row.m_flipped);
    }
    zvArray<Plane> out;
    zvArray<int> remap;
    // With nothing to merge, the weld has to return the bounds in their original order with an
    // identity remap.
    const zvArray<Plane> bounds = withBounds({});
    zvcdPlanarGeometryWeldUtil::weldPlanes(bounds, out, remap);
    ASSERT_EQ(out.getSize(), 6);
    for (int i = 0; i < 6; i++)
    {
        EXPECT_EQ(remap[i], i);
        EXPECT_TRUE(sameIEqn(out[i], bounds[i]));
    }
}

TEST(PlanarGeometryWeldUtil, WeldAndRemapPropertiesOnManyPlanes)
{
    std::mt19937_64 rng(0x3E1D);
    zvArray<Plane> planes = withBounds({});
    std::vector<Plane> originals;
    for (int i = 0; i < 10000; i++)
    {
        // Kind 0 makes a new plane, 1 repeats an earlier one, 2 adds its opposite and 3 its
        // doubled equation. The first pass makes a new plane whatever the draw, as there is
        // nothing to derive from yet.
        const int kind = int(rng() % 4);
        if (kind == 0 || originals.empty())
        {
            // Components run from -3 to 3, which leaves 342 nonzero normals; with 8 offsets, even
            // planes drawn as new can coincide.
            auto c = [&]() { return zvInt64(rng() % 7) - 3; };
            zvInt64 n[3] = {c(), c(), c()};
            if ((n[0] | n[1] | n[2]) == 0)
                n[0] = 1;
            // Offsets never 0 nor -(2^23 - 1), so no plane repeats a bound.
            const zvInt64 w = zvInt64(rng() % 4) + 1;
            originals.push_back(makePlane(n[0], n[1], n[2], (rng() & 1) ? w : -w));
            planes.pushBack(originals.back());
            continue;
        }
        // The reference stays valid because originals grows only in the branch above, which ends
        // its pass with continue.
        const Plane& o = originals[rng() % originals.size()];
        Plane p;
        if (kind == 1)
            p = o;
        else if (kind == 2)
            p.setOpposite(o);
        else
        {
            zvInt64Vector4 n;
            o.getExactNormal(n);
            zvSimdInt128 w;
            o.getExactOffset(w);
            n.setShiftLeft<1>(n);
            // Shifting the raw 128 bits doubles negative offsets too: -4 becomes -8 in two's
            // complement. Normal and offset must be doubled together to describe the same plane.
            w.setU128(w.getU128() << 1);
            p.setExactEquation(n, w, false);
        }
        planes.pushBack(p);
    }
    zvArray<Plane> out;
    zvArray<int> remap;
    zvcdPlanarGeometryWeldUtil::weldPlanes(planes, out, remap);
    ASSERT_EQ(remap.getSize(), planes.getSize());
    // Shows that the weld is complete: no two output planes are equal or opposite.
    for (int i = 0; i < out.getSize(); i++)
        for (int j = i + 1; j < out.getSize(); j++)
            ASSERT_FALSE(sameIEqn(out[i], out[j]) || oppositeIEqn(out[i], out[j])) << i << " " << j;
    // Shows that the remap is right: an unflipped entry must name an equal plane, a flipped one
    // the exact opposite.
    for (int i = 0; i < planes.getSize(); i++)
    {
        const int id = remap[i] & ~kFlip;
        ASSERT_LT(id, out.getSize());
        if (remap[i] & kFlip)
            ASSERT_TRUE(oppositeIEqn(planes[i], out[id])) << i;
        else
            ASSERT_TRUE(sameIEqn(planes[i], out[id])) << i;
    }

    // Mapping onto the welded set finds every plane; onto nothing, none.
    zvArray<int> map;
    // The last argument is the value written for planes without a match. -7 is no valid entry
    // here, so a missed plane would stand out in the comparison, which covers the flip bits as
    // well.
    zvcdPlanarGeometryWeldUtil::computePlaneRemap(planes, out, map, -7);
    for (int i = 0; i < planes.getSize(); i++)
        ASSERT_EQ(map[i], remap[i]) << i;
    zvcdPlanarGeometryWeldUtil::computePlaneRemap(out, out, map, -7);
    for (int i = 0; i < out.getSize(); i++)
        ASSERT_EQ(map[i], i);
    zvcdPlanarGeometryWeldUtil::computePlaneRemap(out, zvArray<Plane>(), map,
                                                  zvcdPlanarGeometryPrimitives::INVALID_PLANE_ID);
    ASSERT_EQ(map.getSize(), out.getSize());
    for (int i = 0; i < out.getSize(); i++)
        ASSERT_EQ(map[i], int(zvcdPlanarGeometryPrimitives::INVALID_PLANE_ID));
}

TEST(PlanarGeometryWeldUtil, NearbyVertexPairsMatchBruteForce)
{
    std::mt19937 rng(0xF00D);
    for (zvUint32 tolerance : {0u, 1u, 3u, 40u})
    {
        zvArray<zvIntVector> vertices;
        for (int i = 0; i < 600; i++)
        {
            zvIntVector v;
            // A small grid so pairs are common, plus coordinates above 2^24 that round together.
            const bool big = i % 5 == 0;
            // Floats near 2^25 are 4 apart, so 2^25 and 2^25 + 1 become the same float and form a
            // pair even at tolerance 0.
            const auto c = [&]() { return int(big ? (1u << 25) + rng() % 8 : rng() % 60); };
            // The fourth component is random noise that must not influence which pairs are found.
            v.set(c(), c(), c(), int(rng()));
            vertices.pushBack(v);
        }
        zvArray<zvKeyPair> pairs;
        zvcdPlanarGeometryWeldUtil::findNearbyVertexPairs(vertices, tolerance, pairs);
        std::set<std::pair<int, int>> got;
        // Each pair is stored smaller index first, so (3, 9) and (9, 3) collapse into one entry
        // and the size check below notices the repeat.
        for (const zvKeyPair& p : pairs)
            got.insert({int(std::min(p.m_keyA, p.m_keyB)), int(std::max(p.m_keyA, p.m_keyB))});
        EXPECT_EQ(got.size(), size_t(pairs.getSize())) << "a pair came twice";

        std::set<std::pair<int, int>> want;
        const float t = float(tolerance);
        for (int i = 0; i < vertices.getSize(); i++)
        {
            for (int j = i + 1; j < vertices.getSize(); j++)
            {
                alignas(16) zvInt32 a[4], b[4];
                vertices[i].store(a);
                vertices[j].store(b);
                bool near = true;
                for (int k = 0; k < 3; k++)
                {
                    const float fa = float(zvUint32(a[k])), fb = float(zvUint32(b[k]));
                    // Both vertices grow by the tolerance, so coordinates up to twice that apart
                    // still touch. With tolerance 1, 10 and 12 meet at 11 >= 11, while 10 and 13
                    // fail at 11 >= 12.
                    near = near && fa + t >= fb - t && fb + t >= fa - t;
                }
                if (near)
                    want.insert({i, j});
            }
        }
        EXPECT_EQ(got, want) << tolerance;
    }
    zvArray<zvKeyPair> none;
    zvcdPlanarGeometryWeldUtil::findNearbyVertexPairs(zvArray<zvIntVector>(), 5, none);
    EXPECT_EQ(none.getSize(), 0);
}

// The search with each request to the heap and the temporary allocator refused in turn: it hands out every
// pair or, failing, none (it answered with the pairs the refused room would have held missing).
TEST(PlanarGeometryWeldUtil, NearbyVertexPairsAreAllOrNoneUnderAnyRefusal)
{
    std::mt19937 rng(0xBEEF);
    zvArray<zvIntVector> vertices;
    for (int i = 0; i < 300; i++)
    {
        zvIntVector v;
        v.set(int(rng() % 30), int(rng() % 30), int(rng() % 30), i);
        vertices.pushBack(v);
    }
    // Already in the output array before the search, to show that results are appended and that a
    // failure leaves earlier contents alone.
    const zvKeyPair held = {77, 88};
    zvArray<zvKeyPair> all;
    all.pushBack(held);
    ASSERT_TRUE(zvcdPlanarGeometryWeldUtil::findNearbyVertexPairs(vertices, 2, all).isSuccess());
    ASSERT_GT(all.getSize(), 100);
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    zvMemoryAllocator& temp = router.temp();
    for (int refuse = 0; refuse < 64; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvArray<zvKeyPair> pairs;
        pairs.pushBack(held);
        // One wrapper serves as both heap and temporary allocator, so a single counter numbers the
        // requests of both.
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvResult result;
        {
            zvTest::MessageCapture capture;
            router.setHeap(&refusing);
            router.setTemp(&refusing);
            result = zvcdPlanarGeometryWeldUtil::findNearbyVertexPairs(vertices, 2, pairs);
            // Both allocators are put back before the first check, so an early return from an
            // ASSERT cannot leave the router pointing at a local that is gone.
            router.setTemp(&temp);
            router.setHeap(&heap);
        }
        ASSERT_GE(pairs.getSize(), 1);
        EXPECT_EQ(pairs[0].m_keyA, held.m_keyA);
        EXPECT_EQ(pairs[0].m_keyB, held.m_keyB);
        if (result.isFailure())
        {
            EXPECT_EQ(pairs.getSize(), 1);
        }
        else
        {
            ASSERT_EQ(pairs.getSize(), all.getSize());
            for (int i = 0; i < all.getSize(); i++)
            {
                EXPECT_TRUE(pairs[i].m_keyA == all[i].m_keyA && pairs[i].m_keyB == all[i].m_keyB) << "pair " << i;
            }
        }
        // Failure is expected exactly when the refused request was reached: with 5 requests,
        // refusing number 4 fails, and refusing number 5 changes nothing.
        EXPECT_EQ(result.isFailure(), refusing.m_count > refuse);
        // Once the search finishes without reaching the refused number, every request it makes has
        // had its turn.
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}
