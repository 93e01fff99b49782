/*
 * Sets simplex vertices directly in a zvcdGskImpl and runs single reduction steps on them, without
 * the surrounding iteration. The dimensions passed in say how many leading slots of m_verticesA
 * and m_verticesBinA are in use, and come back as the number kept. Since a step may move vertices
 * between slots, a test that runs a second step has to restore what it relies on.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdGskImpl.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdGskTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvcdGskTest;

namespace
{
    struct Reduce : public ::testing::Test
    {
        zvcdGskImpl m_gsk;
        zvVector4f m_p;
        int reduce(int& dimA, int& dimB, bool baseTest = false) { return m_gsk.reduceDimension(dimA, dimB, m_p, baseTest); }
    };
}

// The projection falls at t = 3 / 2 = 1.5, past B1, so B1 alone survives and moves to slot 0. m_p
// is A minus the closest point on B: (3, 1, 0) - (2, 0, 0) = (1, 1, 0).
TEST_F(Reduce, PointBeyondSegmentEndKeepsThatEnd)
{
    m_gsk.m_verticesA[0] = vertex(3, 1, 0, 0);
    m_gsk.m_verticesBinA[0] = vertex(0, 0, 0, 10);
    m_gsk.m_verticesBinA[1] = vertex(2, 0, 0, 11);
    int dimA = 1, dimB = 2;
    EXPECT_EQ(reduce(dimA, dimB), zvcdGskImpl::REDUCE_DIMENSION_OK);
    EXPECT_EQ(dimB, 1);
    EXPECT_EQ(m_gsk.m_verticesBinA[0].getId(), 11);
    EXPECT_TRUE(m_p.allEqual<3>(zvVector4f(1, 1, 0, 0), zvSimdReal(1e-6f)));

    // Exactly over B0: t0 = 0 keeps B0.
    m_gsk.m_verticesA[0] = vertex(0, 1, 0, 0);
    // Both ends are written again because the previous step put id 11 in slot 0; dimA is still 1
    // and is carried over.
    m_gsk.m_verticesBinA[0] = vertex(0, 0, 0, 10);
    m_gsk.m_verticesBinA[1] = vertex(2, 0, 0, 11);
    dimB = 2;
    reduce(dimA, dimB);
    EXPECT_EQ(dimB, 1);
    EXPECT_EQ(m_gsk.m_verticesBinA[0].getId(), 10);
}

TEST_F(Reduce, CrossingSegmentsGiveTheOrientedCommonNormal)
{
    m_gsk.m_verticesA[0] = vertex(-1, 0, 1, 0);
    m_gsk.m_verticesA[1] = vertex(1, 0, 1, 1);
    m_gsk.m_verticesBinA[0] = vertex(0.2f, -1, 0, 2);
    m_gsk.m_verticesBinA[1] = vertex(0.2f, 1, 0, 3);
    int dimA = 2, dimB = 2;
    EXPECT_EQ(reduce(dimA, dimB), zvcdGskImpl::REDUCE_DIMENSION_OK);
    EXPECT_EQ(dimA, 2);
    EXPECT_EQ(dimB, 2);
    // The segments are closest at (0.2, 0, 1) on A and (0.2, 0, 0) on B. The normal must point
    // from B to A, so just the sign of z is tested, not a length.
    EXPECT_GT(z(m_p), 0.0f);
    EXPECT_NEAR(x(m_gsk.m_pointOnA), 0.2f, 1e-5f);
    EXPECT_EQ(m_gsk.m_lastDimB, 2);
}

TEST_F(Reduce, OriginInsideTheTetrahedronIsPenetration)
{
    m_gsk.m_verticesA[0] = vertex(0, 0, 0, 0);
    // Base triangle wound towards the point, apex beyond it, as the iteration builds them.
    m_gsk.m_verticesBinA[0] = vertex(-1, -1, -1, 0);
    m_gsk.m_verticesBinA[1] = vertex(1, -1, -1, 1);
    m_gsk.m_verticesBinA[2] = vertex(0, 1, -1, 2);
    m_gsk.m_verticesBinA[3] = vertex(0, 0, 2, 3);
    int dimA = 1, dimB = 4;
    EXPECT_EQ(reduce(dimA, dimB), zvcdGskImpl::REDUCE_DIMENSION_PENETRATION);
    // Moved above the apex: a side face is dropped and the point is outside.
    m_gsk.m_verticesA[0] = vertex(0, 0, 3, 0);
    // Penetration is expected to leave the tetrahedron in place: A and dimB are set again, the B
    // vertices are not. The point at z = 3 is now above the apex at z = 2.
    dimB = 4;
    EXPECT_EQ(reduce(dimA, dimB), zvcdGskImpl::REDUCE_DIMENSION_OK);
    EXPECT_LT(dimB, 4);
}

TEST_F(Reduce, SegmentThroughATriangleIsPenetration)
{
    m_gsk.m_verticesA[0] = vertex(0.2f, 0.2f, -1, 0);
    m_gsk.m_verticesA[1] = vertex(0.2f, 0.2f, 1, 1);
    m_gsk.m_verticesBinA[0] = vertex(0, 0, 0, 0);
    m_gsk.m_verticesBinA[1] = vertex(1, 0, 0, 1);
    m_gsk.m_verticesBinA[2] = vertex(0, 1, 0, 2);
    // Set by hand to stand for a preceding step that ended with two B vertices, as the
    // crossing-segments test shows it being recorded.
    m_gsk.m_lastDimB = 2;
    int dimA = 2, dimB = 3;
    EXPECT_EQ(reduce(dimA, dimB), zvcdGskImpl::REDUCE_DIMENSION_PENETRATION);
}

TEST_F(Reduce, BaseTestDropsTheApexWhenOutsideTheBase)
{
    // The point projects to (5, 5), far outside the base triangle where x + y is at most 1, so
    // three vertices remain.
    const zvcdVertex t[4] = {vertex(0, 0, 0, 0), vertex(1, 0, 0, 1), vertex(0, 1, 0, 2), vertex(0, 0, 1, 3)};
    EXPECT_EQ(m_gsk.checkPointTetrahedron(zvVector4f(5, 5, 0.1f, 0), t, zvSimdReal_1, true), 3);
}

TEST_F(Reduce, InvalidDimsAreReportedAsPenetration)
{
    zvTest::MessageCapture cap;
    int dimA = 0, dimB = 0;
    EXPECT_EQ(reduce(dimA, dimB), zvcdGskImpl::REDUCE_DIMENSION_PENETRATION);
    // Counted before the second call, so it covers the 0 by 0 case alone.
    EXPECT_EQ(cap.countId(0x6C2B1A43), 1);
    dimA = 3;
    dimB = 3;
    EXPECT_EQ(reduce(dimA, dimB), zvcdGskImpl::REDUCE_DIMENSION_PENETRATION);
}
