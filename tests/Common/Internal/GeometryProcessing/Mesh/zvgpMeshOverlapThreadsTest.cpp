/*
 * Measures two pairs of unit cubes on one thread, then has eight threads repeat both queries on
 * the same overlap object and counts every result that differs. The threads use the shapes, the
 * two reference results and the counter by reference, so all of these must outlive them; the join
 * loop sees to that.
 */
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // The low three bits of i choose x, y and z, so the points are the corners of a unit cube that
    // starts at x: i = 5 gives (x + 1, 0, 1).
    std::vector<zvVector4f> cubePoints(float x)
    {
        std::vector<zvVector4f> p;
        for (int i = 0; i < 8; i++)
        {
            p.emplace_back(x + float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
        }
        return p;
    }
} // namespace

TEST(zvgpMeshOverlap, DefaultObjectServesManyThreadsAtOnce)
{
    const std::vector<zvVector4f> a = cubePoints(0.0f), b = cubePoints(2.0f), c = cubePoints(0.5f);
    const zvgpMesh::ExternShape shapeA(a.data(), 8), shapeB(b.data(), 8), shapeC(c.data(), 8);
    const zvgpMesh::IConvexOverlap* overlap = zvgpMesh::s_defaultConvexOverlap;
    ASSERT_NE(overlap, nullptr);
    const float apart = overlap->getDistance(&shapeA, &shapeB, true);
    const float depth = overlap->getDistance(&shapeA, &shapeC, true);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
    {
        threads.emplace_back(
            [&]
            {
                zvTest::ScopedThreadRouter router;
                for (int i = 0; i < 200; i++)
                {
                    // Compared without a tolerance: equal input has to give equal results,
                    // whatever the other threads do.
                    if (overlap->getDistance(&shapeA, &shapeB, true) != apart ||
                        overlap->getDistance(&shapeA, &shapeC, true) != depth)
                    {
                        mismatches++;
                    }
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_NEAR(apart, 1.0f, 1e-4f);
    EXPECT_LT(depth, 0.0f);
}
