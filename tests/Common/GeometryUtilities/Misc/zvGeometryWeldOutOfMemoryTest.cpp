// Welding with the heap refusing its first, second, third ... allocation: a weld that cannot have its
// scratch says so and leaves the geometry as it was, never a half-welded one.

#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{
    /// A 4 x 4 grid of quads, each triangle with vertices of its own, so that welding merges most.
    zvGeometry gridSoup()
    {
        zvGeometry g;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int half = 0; half < 2; ++half)
                {
                    const int n = g.m_vertices.getSize();
                    const float fx = float(x), fy = float(y);
                    g.m_vertices.pushBack(zvVector4f(fx, fy, 0));
                    g.m_vertices.pushBack(half ? zvVector4f(fx + 1, fy + 1, 0) : zvVector4f(fx + 1, fy, 0));
                    g.m_vertices.pushBack(half ? zvVector4f(fx, fy + 1, 0) : zvVector4f(fx + 1, fy + 1, 0));
                    zvGeometry::Triangle t;
                    t.set(n, n + 1, n + 2, half);
                    g.m_triangles.pushBack(t);
                }
        return g;
    }

    bool sameGeometry(const zvGeometry& a, const zvGeometry& b)
    {
        if (a.m_vertices.getSize() != b.m_vertices.getSize() || a.m_triangles.getSize() != b.m_triangles.getSize())
            return false;
        for (int v = 0; v < a.m_vertices.getSize(); ++v)
            if (!a.m_vertices[v].allExactlyEqual<4>(b.m_vertices[v]))
                return false;
        for (int t = 0; t < a.m_triangles.getSize(); ++t)
        {
            const zvGeometry::Triangle &p = a.m_triangles[t], &q = b.m_triangles[t];
            if (p.m_a != q.m_a || p.m_b != q.m_b || p.m_c != q.m_c || p.m_material != q.m_material)
                return false;
        }
        return true;
    }

    zvResult weld(zvGeometry& g, bool keepVertexOrder, zvReal tolerance)
    {
        zvArray<int> vremap, tremap;
        zvArray<zvVector4f> unique;
        zvArray<zv1AxisSweep::AabbInt> aabbs, sorted;
        zvArray<zvRadixSort::SortData32> sortArray;
        // Scratch the weld grows itself; too short a sweep scratch is asserted.
        zvTest::MessageCapture quiet;
        return zvGeometryUtils::weldVerticesCore(g, tolerance, keepVertexOrder, vremap, tremap, unique, aabbs,
                                                 sortArray, sorted);
    }

    /// body(tolerance, keepVertexOrder) at the sweep's tolerance and the exact weld's, the vertex order kept or not.
    template <typename Body> void forEachWeldSetting(Body body)
    {
        for (const zvReal tolerance : {0.01f, 0.0f})
            for (bool keepVertexOrder : {false, true})
            {
                SCOPED_TRACE(keepVertexOrder ? "vertex order kept" : "vertex order free");
                SCOPED_TRACE(tolerance);
                body(tolerance, keepVertexOrder);
            }
    }
} // namespace

TEST(zvGeometryWeldOutOfMemoryTest, AWeldRefusedAnyBlockFailsAndLeavesTheGeometryAsItWas)
{
    zvTest::FailingAllocator heap;
    zvTest::ScopedHeap scoped(heap);
    forEachWeldSetting([&](zvReal tolerance, bool keepVertexOrder)
    {
        const zvGeometry input = gridSoup();
        zvGeometry expected = input;
        ASSERT_TRUE(weld(expected, keepVertexOrder, tolerance).isSuccess());
        ASSERT_EQ(25, expected.m_vertices.getSize());
        bool succeeded = false;
        int failures = 0;
        for (int granted = 0; granted < 200 && !succeeded; ++granted)
        {
            SCOPED_TRACE(granted);
            {
                zvGeometry g = input;
                const int blocksBefore = heap.getNumBlocksInUse();
                heap.setAllocationsBeforeFailure(granted);
                succeeded = weld(g, keepVertexOrder, tolerance).isSuccess();
                heap.setAllocationsBeforeFailure(0x7FFFFFFF);
                EXPECT_TRUE(sameGeometry(succeeded ? expected : input, g));
                EXPECT_GE(blocksBefore, heap.getNumBlocksInUse());
                failures += succeeded ? 0 : 1;
            }
        }
        EXPECT_TRUE(succeeded);
        EXPECT_GT(failures, 0);
    });
}

// The weld that takes its own scratch, under each heap request refused in turn: it welds as with room, remaps
// included, or fails with the geometry as it was, and a refusal of its scratch is never taken for a caller's
// short scratch (an assert).
TEST(zvGeometryWeldOutOfMemoryTest, AWeldTakingItsOwnScratchFailsOrWeldsUnderAnyRefusal)
{
    forEachWeldSetting([&](zvReal tolerance, bool keepVertexOrder)
    {
        const zvGeometry input = gridSoup();
        zvGeometry expected = input;
        zvArray<int> expectedVertexRemap, expectedTriangleRemap;
        ASSERT_TRUE(zvGeometryUtils::weldVerticesWithRemap(expected, tolerance, keepVertexOrder, expectedVertexRemap,
                                                           expectedTriangleRemap)
                        .isSuccess());
        ASSERT_EQ(25, expected.m_vertices.getSize());
        // Fresh arrays each run, so that every run asks the heap for the same blocks.
        struct Run
        {
            explicit Run(const zvGeometry& in) : g(in) {}
            zvGeometry g;
            zvArray<int> vremap, tremap;
            zvResult welded;
        };
        std::optional<Run> run;
        int numFailed = 0;
        zvTest::underEachRefusal(
            [&] { run.emplace(input); },
            [&]
            {
                run->welded =
                    zvGeometryUtils::weldVerticesWithRemap(run->g, tolerance, keepVertexOrder, run->vremap, run->tremap);
            },
            [&](bool, const zvTest::MessageCapture&)
            {
                const zvArray<int>&vremap = run->vremap, &tremap = run->tremap;
                if (run->welded.isSuccess())
                {
                    EXPECT_TRUE(sameGeometry(expected, run->g));
                    ASSERT_EQ(expectedVertexRemap.getSize(), vremap.getSize());
                    ASSERT_EQ(expectedTriangleRemap.getSize(), tremap.getSize());
                    for (int i = 0; i < vremap.getSize(); ++i)
                        EXPECT_EQ(expectedVertexRemap[i], vremap[i]) << "vertex " << i;
                    for (int i = 0; i < tremap.getSize(); ++i)
                        EXPECT_EQ(expectedTriangleRemap[i], tremap[i]) << "triangle " << i;
                }
                else
                {
                    ++numFailed;
                    EXPECT_TRUE(sameGeometry(input, run->g));
                }
            });
        run.reset();
        EXPECT_GT(numFailed, 0);
    });
}
