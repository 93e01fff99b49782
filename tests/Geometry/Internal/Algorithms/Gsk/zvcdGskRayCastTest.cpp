/*
 * Casts rays against a cube spanning -1 to 1, using the vertex-array and transposed entry points,
 * the bare zvcdGskImpl loop and the two-array cast. A test builds its input with rayInput and
 * hands over an output whose fraction already holds the upper bound of the search, so that bound
 * has to be set before the cast. The normal starts at the recognisable value 7, which shows
 * whether a miss wrote anything. The fixture is built anew for each test, so the test that
 * overwrites cube vertices does not disturb the others.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdGskImpl.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdGskTestUtil.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace zvcdGskTest;

namespace
{
    // The fraction is measured along dir, whose length therefore matters: a hit at 0.4 with dir.x
    // = -10 lies 4 units from the start. The second tolerance slot is the squared sum of radius
    // and 0.001, so radius 0.5 gives 0.501 * 0.501 = 0.251001; it has to change together with the
    // radius.
    zvcdGsk::RayCastInput rayInput(const zvVector4f& from, const zvVector4f& dir, float radius = 0.0f)
    {
        zvcdGsk::RayCastInput in;
        in.m_from = from;
        in.m_direction = dir;
        in.m_aTb.setIdentity();
        in.m_radiusAndTolerance.set(radius, (radius + 0.001f) * (radius + 0.001f), 0.0f, 0.0f);
        return in;
    }

    // bound is an input to the cast as well as the starting value of the result: a hit has to lie
    // strictly before it.
    zvcdGsk::RayCastOutput freshOutput(float bound = 1.0f)
    {
        zvcdGsk::RayCastOutput out;
        out.m_normal.set(7, 7, 7, 7);
        out.m_fraction.setAll(bound);
        return out;
    }

    struct CubeRayCast : public ::testing::Test
    {
        Hull m_cube = box(0, 0, 0, 1, 1, 1);

        bool cast(const zvcdGsk::RayCastInput& in, zvcdGsk::RayCastOutput& out)
        {
            return zvcdGsk::rayCastVertexShape(m_cube.data(), m_cube.m_num, in, out);
        }
    };
}

TEST_F(CubeRayCast, HitsOfThePartExamples)
{
    // The face x = 1 is 4 units from the start at x = 5, so the fraction is 4 / 10 = 0.4. Radius
    // 0.5 stops the ray half a unit earlier, (4 - 0.5) / 10 = 0.35. The diagonal ray meets the
    // corner (1, 1, 1) at (5 - 1) / 10 = 0.4. The last row reaches just past the face, so its
    // fraction stays slightly below the bound of 1.
    struct Row
    {
        zvVector4f m_from, m_dir;
        float m_radius, m_fraction;
        zvVector4f m_normal;
    };
    // 1 / sqrt(3), the component of the unit diagonal expected at the cube corner.
    const float c = 0.57735f;
    const Row rows[] = {
        {zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-10, 0, 0, 0), 0.0f, 0.4f, zvVector4f(1, 0, 0, 0)},
        {zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-10, 0, 0, 0), 0.5f, 0.35f, zvVector4f(1, 0, 0, 0)},
        {zvVector4f(5, 5, 5, 0), zvVector4f(-10, -10, -10, 0), 0.0f, 0.4f, zvVector4f(c, c, c, 0)},
        {zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-4.001f, 0, 0, 0), 0.0f, 4.0f / 4.001f, zvVector4f(1, 0, 0, 0)},
    };
    for (const Row& r : rows)
    {
        zvcdGsk::RayCastOutput out = freshOutput();
        ASSERT_TRUE(cast(rayInput(r.m_from, r.m_dir, r.m_radius), out));
        EXPECT_NEAR(x(out.m_fraction), r.m_fraction, 2e-4f);
        // The last component is checked too because the fraction is expected in the whole vector,
        // not just in x.
        EXPECT_NEAR(out.m_fraction.getComponent<3>(), r.m_fraction, 2e-4f);
        EXPECT_TRUE(out.m_normal.allEqual<3>(r.m_normal, zvSimdReal(1e-3f)));
    }
}

TEST_F(CubeRayCast, MissesLeaveTheOutputUntouched)
{
    // Bound 0.3 rejects a crossing that would come at 0.4. With direction -4 the crossing falls at
    // exactly 1.0, equal to the bound, which is a miss; the hit table's -4.001 row is the
    // counterpart just on the other side of that limit.
    struct Row
    {
        zvVector4f m_from, m_dir;
        float m_bound;
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const Row rows[] = {
        {zvVector4f(5, 3, 0.2f, 0), zvVector4f(-10, 0, 0, 0), 1.0f},   // beside
        {zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(10, 0, 0, 0), 1.0f}, // away
        {zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-3, 0, 0, 0), 1.0f}, // ends before
        {zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-10, 0, 0, 0), 0.3f}, // not before the bound
        {zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-4, 0, 0, 0), 1.0f}, // ends exactly on the face
        {zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(0, 0, 0, 0), 1.0f},  // zero direction
        {zvVector4f(nan, 0.3f, 0.2f, 0), zvVector4f(-10, 0, 0, 0), 1.0f},
        {zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-inf, 0, 0, 0), 1.0f},
    };
    for (const Row& r : rows)
    {
        zvcdGsk::RayCastOutput out = freshOutput(r.m_bound);
        EXPECT_FALSE(cast(rayInput(r.m_from, r.m_dir), out));
        // Compared exactly, since a miss must leave the caller's bound as it was for the next cast
        // to reuse.
        EXPECT_EQ(x(out.m_fraction), r.m_bound);
        EXPECT_EQ(x(out.m_normal), 7.0f);
    }
}

TEST_F(CubeRayCast, NonFiniteVertexGivesNoHit)
{
    // Vertices 0 to 3 are the corners with z = -1, so half of the cube becomes NaN in x while ids
    // and count stay valid.
    for (int i = 0; i < 4; ++i)
        m_cube.m_storage[i] = vertex(std::nanf(""), 1, 1, i);
    zvcdGsk::RayCastOutput out = freshOutput();
    EXPECT_FALSE(cast(rayInput(zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-10, 0, 0, 0)), out));
}

// The start (0.5, 0.3, 0.2) is inside the cube. The loop reports this as a hit at fraction 0 with
// a zero normal, so its callers must not take the normal for a unit vector.
TEST_F(CubeRayCast, StartInsideIsAHitOnlyForTheLoop)
{
    const zvcdGsk::RayCastInput in = rayInput(zvVector4f(0.5f, 0.3f, 0.2f, 0), zvVector4f(-10, 0, 0, 0));
    const zvcdGsk_Vector4Shape shape = {m_cube.data(), m_cube.m_num};
    zvcdGskImpl gsk;
    zvcdGskVector4RayCastShapeInterface si;
    zvVector4f fraction, normal;
    fraction.setAll(1.0f);
    normal.set(7, 7, 7, 7);
    // si is passed twice, as the shape interface and as the start cache; there is no second shape,
    // hence the null.
    EXPECT_TRUE(gsk.rayCast(si, &shape, ZV_NULL, in, si, fraction, normal));
    EXPECT_EQ(x(fraction), 0.0f);
    EXPECT_EQ(normal.lengthSquared<3>().getReal(), 0.0f);

    zvcdGsk::RayCastOutput out = freshOutput();
    // The wrapper turns the inside start into false but has already lowered the fraction to 0. At
    // this level a false result does not mean the output is unchanged.
    EXPECT_FALSE(zvcdGsk::rayCastVertexShapeImpl(shape, in, out.m_fraction, out.m_normal));
    EXPECT_EQ(x(out.m_fraction), 0.0f);
}

TEST_F(CubeRayCast, EntryPointsGuardEmptyInput)
{
    zvcdGsk::RayCastOutput out = freshOutput();
    const zvcdGsk::RayCastInput in = rayInput(zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-10, 0, 0, 0));
    EXPECT_FALSE(zvcdGsk::rayCastVertexShape(m_cube.data(), 0, in, out));
    // The null pointer is acceptable here because the count is zero.
    EXPECT_FALSE(zvcdGsk::rayCastTransposedVertexShape(ZV_NULL, 0, in, out));
    zvcdGsk::Cache cache;
    cache.init();
    EXPECT_FALSE(zvcdGsk::rayCast(m_cube.data(), 0, m_cube.data(), m_cube.m_num, in, cache, out));
    EXPECT_EQ(x(out.m_normal), 7.0f);
}

// Four tetrahedron points plus a tip at x = 1.5 make five vertices, one more than a block holds,
// so the second block is partly filler.
TEST_F(CubeRayCast, TransposedFormMatchesPaddedArrayAndRestoresTheStack)
{
    Hull five;
    const float pts[5][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1.5f, 0, 0}};
    for (const auto& p : pts)
        five.add(p[0], p[1], p[2]);
    five.pad();
    zvFourTransposedPoints blocks[2];
    blocks[0].set(five.m_storage[0], five.m_storage[1], five.m_storage[2], five.m_storage[3]);
    // The fifth vertex is repeated in the unused lanes; the count of 5 passed below still excludes
    // the copies.
    blocks[1].set(five.m_storage[4], five.m_storage[4], five.m_storage[4], five.m_storage[4]);

    const zvcdGsk::RayCastInput in = rayInput(zvVector4f(5, 0.1f, 0.05f, 0), zvVector4f(-10, 0, 0, 0));
    zvcdGsk::RayCastOutput a = freshOutput(), b = freshOutput();
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // Allocating and freeing a small block reveals the current top of the LIFO stack. Getting the
    // same address after two casts shows that they released whatever they took from it.
    void* before = stack.allocateBlock(16);
    stack.freeBlock(before, 16);
    EXPECT_TRUE(zvcdGsk::rayCastTransposedVertexShape(blocks, 5, in, a));
    zvcdGsk::RayCastOutput second = freshOutput();
    EXPECT_TRUE(zvcdGsk::rayCastTransposedVertexShape(blocks, 5, in, second));
    void* after = stack.allocateBlock(16);
    stack.freeBlock(after, 16);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(zvcdGsk::rayCastVertexShape(five.data(), 5, in, b));
    EXPECT_EQ(x(a.m_fraction), x(b.m_fraction));
    // Exact equality is intended: both vertex layouts must lead to the same result, not merely a
    // close one.
    EXPECT_TRUE(a.m_normal.allExactlyEqual<3>(b.m_normal));
}

TEST_F(CubeRayCast, TwoArrayCastMovesBAlongTheRay)
{
    Hull point;
    point.add(0, 0, 0);
    point.pad();
    const Hull half = box(0, 0, 0, 0.5f, 0.5f, 0.5f);
    const zvcdGsk::RayCastInput in = rayInput(zvVector4f(5, 0.3f, 0.2f, 0), zvVector4f(-10, 0, 0, 0));

    // Box B with half extent 0.5 touches the face when its centre reaches x = 1.5, giving 3.5 / 10
    // = 0.35; the single point gives 0.4. The box rows differ in their start cache, and the result
    // must not depend on it.
    struct Row
    {
        const Hull* m_b;
        float m_fraction;
        int m_dimA, m_id0, m_id1;
    };
    const Row rows[] = {{&point, 0.4f, 1, 0, 0}, {&half, 0.35f, 1, 0, 0}, {&half, 0.35f, 2, 2, 5}, {&half, 0.35f, 1, 7, 0}};
    for (const Row& r : rows)
    {
        zvcdGsk::Cache cache;
        cache.init();
        cache.m_vertexIds[0] = zvUint8(r.m_id0);
        // With dimA = 1 this slot holds the id for B, so the one-vertex hull needs 0 here; with
        // dimA = 2 it is A's second id.
        cache.m_vertexIds[1] = zvUint8(r.m_id1);
        cache.setInfo(r.m_dimA, 1, 0);
        const zvcdGsk::Cache before = cache;
        zvcdGsk::RayCastOutput out;
        out.m_normal.setAll(1.0f); // first slot: the fraction bound
        out.m_fraction.set(7, 7, 7, 7);
        ASSERT_TRUE(zvcdGsk::rayCast(m_cube.data(), m_cube.m_num, r.m_b->data(), r.m_b->m_num, in, cache, out));
        // In this entry point the two output slots trade places: m_normal carries the fraction and
        // m_fraction carries the normal.
        EXPECT_NEAR(x(out.m_normal), r.m_fraction, 2e-4f);
        EXPECT_TRUE(out.m_fraction.allEqual<3>(zvVector4f(1, 0, 0, 0), zvSimdReal(1e-3f)));
        // The cast may start from the cache but must not write its packed info back.
        EXPECT_EQ(cache.m_info, before.m_info);
    }
}
