#include <Ai/Internal/NavMesh/zvaiCuttingGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestAllocators.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    void addTriangle(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, int material)
    {
        const int n = g.m_vertices.getSize();
        g.m_vertices.pushBack(a);
        g.m_vertices.pushBack(b);
        g.m_vertices.pushBack(c);
        zvGeometry::Triangle t;
        t.set(n, n + 1, n + 2, material);
        g.m_triangles.pushBack(t);
    }

    /// A horizontal square of two triangles of the given material at height z.
    void addSlab(zvGeometry& g, float x0, float y0, float x1, float y1, float z, int material)
    {
        addTriangle(g, v(x0, y0, z), v(x1, y0, z), v(x1, y1, z), material);
        addTriangle(g, v(x0, y0, z), v(x1, y1, z), v(x0, y1, z), material);
    }

    /// New triangles of a walkable face: a fan of n small triangles along x at z = 0.
    struct NewTriangles
    {
        explicit NewTriangles(int n)
        {
            for (int i = 0; i < n; ++i)
            {
                const int k = vertices.getSize();
                vertices.pushBack(v(float(i), 0, 0));
                vertices.pushBack(v(float(i) + 0.9f, 0, 0));
                vertices.pushBack(v(float(i), 0.9f, 0));
                for (int j = 0; j < 3; ++j)
                    indices.pushBack(k + j);
            }
        }
        zvArray<zvVector4f> vertices;
        zvArray<zvInt32> indices;
    };

    const float h = 1.75f;
    const zvVector4f length(h, h, h, h);
    const zvVector4f up(0, 0, h, 0);
} // namespace

TEST(zvaiNavMeshGenerationHeadRoomTest, TheCentreRayRecordsTheFirstCeilingWithinTheCharacterHeight)
{
    zvaiCuttingGeometryRaycaster context;
    NewTriangles fan(3);
    struct Case
    {
        const char* what;
        float ceiling;
        int material;
        int expected;
    } cases[] = {
        {"no ceiling", -1, 0, -1},
        {"a ceiling at 1 m", 1.0f, 12, 13},
        {"the walkable triangle's own geometry", 1.0f, 5, -1},
        // Within h squared (3.06 m) but beyond h: the character fits.
        {"a ceiling at 2.5 m", 2.5f, 12, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zvGeometry* nearby = new zvGeometry;
        if (c.ceiling >= 0)
            addSlab(*nearby, -1, -1, 10, 10, c.ceiling, c.material);
        zvArray<zvInt32> results;
        ASSERT_TRUE(
            Utils::raycastAgainstCuttingGeometry(context, 5, fan.vertices, fan.indices, results, *nearby, length, up)
                .isSuccess());
        EXPECT_EQ(std::vector<int>(3, c.expected), std::vector<int>(results.begin(), results.end()));
        if (c.expected == -1 && c.ceiling != 2.5f)
        {
            EXPECT_EQ(0, context.m_rayStarts.getSize()) << "no ray is cast";
        }
        nearby->removeReference();
    }
}

TEST(zvaiNavMeshGenerationHeadRoomTest, TheContextAllocatesOnlyWhenUsedAndKeepsItsLargestStorage)
{
    zvTest::ScopedRecordingHeap heap;
    {
        zvaiCuttingGeometryRaycaster unused;
    }
    EXPECT_TRUE(heap.m_events.empty());

    zvGeometry* nearby = new zvGeometry;
    addSlab(*nearby, -1, -1, 100, 10, 1.0f, 3);
    std::vector<int> capacities;
    zvArray<zvInt32> results;
    NewTriangles large(40), small(2);
    {
        zvaiCuttingGeometryRaycaster context;
        ASSERT_TRUE(Utils::raycastAgainstCuttingGeometry(context, 5, large.vertices, large.indices, results, *nearby,
                                                         length, up)
                        .isSuccess());
        const int before[] = {context.m_faceAabbs.getCapacity(),   context.m_rayAabbs.getCapacity(),
                              context.m_rayStarts.getCapacity(),   context.m_rayEnds.getCapacity(),
                              context.m_sortedAabbs.getCapacity(), context.m_sortKeys.getCapacity()};
        ASSERT_TRUE(Utils::raycastAgainstCuttingGeometry(context, 5, small.vertices, small.indices, results, *nearby,
                                                         length, up)
                        .isSuccess());
        const int after[] = {context.m_faceAabbs.getCapacity(),   context.m_rayAabbs.getCapacity(),
                             context.m_rayStarts.getCapacity(),   context.m_rayEnds.getCapacity(),
                             context.m_sortedAabbs.getCapacity(), context.m_sortKeys.getCapacity()};
        EXPECT_TRUE(std::equal(before, before + 6, after));
        EXPECT_GE(after[1], 44);
        capacities = {after[5] * 8, after[4] * 32, after[3] * 16, after[2] * 16, after[1] * 32, after[0] * 32};
        heap.m_events.clear();
    }
    // Destruction frees exactly the storage of the six arrays, in member order from the last.
    std::vector<int> freed;
    for (const zvTest::RecordingAllocator::Event& e : heap.m_events)
        if (!e.m_isAlloc)
            freed.push_back(e.m_size);
    std::vector<int> arrays(freed.begin(), freed.begin() + std::min<size_t>(6, freed.size()));
    EXPECT_EQ(capacities, arrays);
    nearby->removeReference();
}
