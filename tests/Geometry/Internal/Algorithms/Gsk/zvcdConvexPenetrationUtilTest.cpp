/*
 * Drives the penetration-depth solver through its ordinary path and its ways of ending early. A
 * support interface that ignores its arguments starves the solver of new points, which leads to
 * the failure and backup results, while vertex-array hulls supply real geometry for the touching
 * and round cases. In the direct tests the caller owns the vertex and simplex arrays and passes
 * the start size last. The round-shape test first completes the simplex, then builds the polytope
 * from those arrays and expands it face by face, because each stage reads what the one before it
 * wrote.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdConvexPenetrationUtil.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdGskImpl.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdGskTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zvcdGskTest;

namespace
{
    /// Every support query answers the same Minkowski point: no attempt can complete a simplex.
    class StuckInterface : public zvcdGskBase::ShapeInterface
    {
    public:
        // Direction and shape pointers are ignored, so the tests can pass null shapes. A's point
        // (1,0,0) minus B's (0,0,0) gives (1,0,0) each time, and a tetrahedron needs four distinct
        // points.
        void getSupportingVertices(const void*, const zvVector4f&, const void*, const zvTransformf*, zvcdVertex& vertexA, zvcdVertex& vertexB,
                                   zvcdVertex& vertexBinA) const override
        {
            ++m_calls;
            vertexA = vertex(1, 0, 0, 0);
            vertexB = vertex(0, 0, 0, 0);
            vertexBinA = vertex(0, 0, 0, 0);
        }
        mutable int m_calls = 0;
    };

    /// Points on a sphere: the polytope needs many vertices to converge.
    Hull sphere(float r, int n)
    {
        Hull h;
        const float golden = 2.39996323f;
        for (int i = 0; i < n; ++i)
        {
            // Heights are taken at the middle of n equal bands, so no point falls on a pole and rr
            // stays above zero: with n = 400 the first y is 1 - 2 * 0.5 / 400 = 0.99875.
            const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(n);
            const float rr = std::sqrt(1.0f - y * y);
            h.add(r * rr * std::cos(golden * float(i)), r * y, r * rr * std::sin(golden * float(i)));
        }
        h.pad();
        return h;
    }
}

TEST(zvcdConvexPenetrationUtil, EveryAttemptFailingEndsInTheBackup)
{
    StuckInterface si;
    zvVector4f a[4], b[4], simplex[4];
    for (int i = 0; i < 4; ++i)
        a[i] = b[i] = simplex[i] = zvVector4f(1, 0, 0, 0);
    // The start size of 1 matches the one useful point in the arrays; the other three entries are
    // copies of it.
    zvcdConvexPenetrationUtil ctx(&si, ZV_NULL, ZV_NULL, zvTransformf::getIdentity(), 1e-4f, a, b, simplex, 1);
    zvcdGsk::GetClosestPointOutput out;
    EXPECT_EQ(ctx.calcPenetrationDepth(out), zvcdConvexPenetrationUtil::RESULT_FAILED);
    EXPECT_EQ(ctx.m_numRetries, zvcdConvexPenetrationUtil::MAX_ATTEMPTS);

    zvcdGskImpl gsk;
    // The same dead end is now reached through the outer solver, which takes its start features
    // from its own vertex arrays. One vertex on each side is in use, and both dimensions must come
    // back unchanged from the backup.
    for (int i = 0; i < 4; ++i)
    {
        gsk.m_verticesA[i] = vertex(1, 0, 0, i);
        gsk.m_verticesBinA[i] = vertex(0, 0, 0, i);
    }
    int dimA = 1, dimB = 1;
    zvcdGsk::GetClosestPointInput in;
    zvVector4f support;
    zvTest::MessageCapture cap;
    EXPECT_EQ(gsk.solvePenetration(si, ZV_NULL, ZV_NULL, in, &dimA, &dimB, out, &support), zvcdGsk::STATUS_PD_BACKUP);
    EXPECT_EQ(dimA, 1);
    EXPECT_EQ(dimB, 1);
    EXPECT_NEAR(support.lengthSquared<3>().getReal(), 1.0f, 1e-3f);
    EXPECT_NEAR(out.getDistance().getReal(), (out.m_normalInA.getComponent<0>()), 1e-5f); // score of (1,0,0) along the best direction
}

TEST(zvcdConvexPenetrationUtil, TouchingAtTheStartPointEndsAtOnce)
{
    // A and B touch: the Minkowski point along -translation is the origin itself.
    Hull a = box(2, 0, 0, 0.5f, 0.5f, 0.5f);
    // A spans x from 1.5 to 2.5, and B, once moved by 1, spans 0.5 to 1.5, so the faces meet at x
    // = 1.5.
    Hull b = box(0, 0, 0, 0.5f, 0.5f, 0.5f);
    const zvcdGsk_Vector4Shape sa = {a.data(), a.m_num}, sb = {b.data(), b.m_num};
    zvcdGsk_Vector4ShapeInterface si;
    zvVector4f va[4], vb[4], simplex[4];
    zvTransformf t;
    t.setIdentity();
    t.setTranslation(zvVector4f(1, 0, 0, 0));
    zvcdConvexPenetrationUtil ctx(&si, &sa, &sb, t, 1e-4f, va, vb, simplex, 0);
    zvcdGsk::GetClosestPointOutput out;
    int status = 0;
    // A failure return only means that there is no tetrahedron to expand. The status tells the two
    // reasons apart: converged here, failed in the invalid-size test below.
    EXPECT_EQ(ctx.completeSimplex(out, status), ZV_FAILURE);
    EXPECT_EQ(status, zvcdConvexPenetrationUtil::RESULT_CONVERGED);
    EXPECT_GE(out.getDistance().getReal(), 0.0f);
    EXPECT_LE(out.getDistance().getReal(), 1e-4f);
    // The normal is the start direction itself, opposite to the translation (1,0,0).
    EXPECT_NEAR(out.m_normalInA.getComponent<0>(), -1.0f, 1e-5f);
}

TEST(zvcdConvexPenetrationUtil, InvalidSimplexSizeIsReported)
{
    StuckInterface si;
    zvVector4f a[4], b[4], simplex[4];
    // A simplex has at most four points and the arrays have four entries, so a start size of 5 has
    // to be refused with a message.
    zvcdConvexPenetrationUtil ctx(&si, ZV_NULL, ZV_NULL, zvTransformf::getIdentity(), 1e-4f, a, b, simplex, 5);
    zvcdGsk::GetClosestPointOutput out;
    int status = 0;
    zvTest::MessageCapture cap;
    EXPECT_EQ(ctx.completeSimplex(out, status), ZV_FAILURE);
    EXPECT_EQ(status, zvcdConvexPenetrationUtil::RESULT_FAILED);
    EXPECT_TRUE(cap.hasId(0x3BBE77D2));
}

TEST(zvcdConvexPenetrationUtil, RoundShapesHitAPolytopeLimitAfterARollBack)
{
    // B is a single point, so the Minkowski difference is just the sphere moved by the small
    // offset. With 400 points and a tolerance of 1e-6 the expansion keeps finding new vertices
    // until storage runs out.
    Hull a = sphere(1.0f, 400);
    Hull b;
    b.add(0, 0, 0);
    b.pad();
    const zvcdGsk_Vector4Shape sa = {a.data(), a.m_num}, sb = {b.data(), b.m_num};
    zvcdGsk_Vector4ShapeInterface si;
    zvVector4f va[4], vb[4], simplex[4];
    zvTransformf t;
    t.setIdentity();
    t.setTranslation(zvVector4f(0.01f, 0.02f, 0.0f, 0));
    zvcdConvexPenetrationUtil ctx(&si, &sa, &sb, t, 1e-6f, va, vb, simplex, 0);

    // Drive the expansion by hand to watch the roll-back.
    zvcdGsk::GetClosestPointOutput out;
    int status = 0;
    ASSERT_EQ(ctx.completeSimplex(out, status), ZV_SUCCESS);
    auto hull = std::make_unique<zvcdWingedEdge>();
    hull->initFromSimplex(simplex, va, vb);
    int result = 0;
    while (result == 0 && hull->canAddVertex())
    {
        zvcdWingedEdge::Triangle* tri = hull->findClosestTriangle();
        // The distance and the free count are taken before the expansion, as they are the state a
        // roll-back has to restore.
        const float distanceBefore = tri->m_distance;
        zvcdWingedEdge::Vertex* v = hull->allocateVertex();
        zvcdConvexPenetrationUtil::SupportVertex sv;
        ctx.getSupportingVertex(tri->m_normal, sv);
        v->m_position = sv.m_position;
        v->m_pointA = sv.m_pointA;
        v->m_pointB = sv.m_pointB;
        const int freeBefore = hull->m_numFreeTriangles;
        result = ctx.expandHull(*hull, tri, v);
        // Hitting the limit must leave the polytope as it was before this vertex, because the
        // solver still reads its best face from it.
        if (result == zvcdConvexPenetrationUtil::RESULT_LIMIT)
        {
            EXPECT_EQ(hull->m_numFreeTriangles, freeBefore);
            EXPECT_EQ(tri->m_distance, distanceBefore);
        }
    }
    // Every vertex lies on the hull, so the 100 triangles run out before the 55 vertices.
    EXPECT_EQ(result, zvcdConvexPenetrationUtil::RESULT_LIMIT);
    // A closed triangle mesh with V vertices has 2V - 4 faces, so 52 vertices already need 100
    // triangles and 55 would need 106.
    EXPECT_EQ(hull->m_numTriangles, ZVCD_WINGED_EDGE_TRIANGLE_LIMIT);

    // The solver reports the limit with the best face found so far.
    zvcdConvexPenetrationUtil solver(&si, &sa, &sb, t, 1e-6f, va, vb, simplex, 0);
    // The arrays still hold the simplex completed above, but a start size of 0 makes this solver
    // build its own.
    EXPECT_EQ(solver.calcPenetrationDepth(out), zvcdConvexPenetrationUtil::RESULT_LIMIT);
    // A 55-vertex polytope inscribed in the sphere: its best face lies a little inside.
    EXPECT_LT(out.getDistance().getReal(), -0.85f);
    // The offset has length 0.022, so a perfect sphere would give a depth of about 0.978; the
    // coarser polytope gives less.
    EXPECT_GT(out.getDistance().getReal(), -1.0f);
    EXPECT_NEAR(out.m_normalInA.lengthSquared<3>().getReal(), 1.0f, 1e-3f);
}
