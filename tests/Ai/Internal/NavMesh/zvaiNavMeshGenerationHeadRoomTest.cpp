#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/NavMesh/zvaiCuttingGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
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

namespace
{
    struct StopAsking : public zvaiNavMeshGenerationProgressCallback
    {
        bool stepProgress(int step, int current, int total, zvaiNavMeshGenerationProgressCallbackContext*) override
        {
            calls.push_back({step, current, total});
            return false;
        }
        std::vector<std::vector<int>> calls;
    };

    /// Floor triangles 0 and 1 (the walkable faces, each its own single new triangle) under cutting slabs.
    struct Removal
    {
        Removal()
            : settings(new zvaiNavMeshGenerationSettings), cutting(new zvGeometry),
              raycaster(new zvaiEdgeGeometryRaycaster), carvers(new zvaiCarverTree)
        {
            settings->m_characterHeight = h;
            addTriangle(*cutting, v(0, 0, 0), v(4, 0, 0), v(0, 4, 0), 0);
            addTriangle(*cutting, v(10, 0, 0), v(14, 0, 0), v(10, 4, 0), 0);
        }
        ~Removal()
        {
            carvers->removeReference();
            raycaster->removeReference();
            cutting->removeReference();
            settings->removeReference();
        }
        void addCarver(const zvAabb& box)
        {
            zvaiPlaneVolume* volume = new zvaiPlaneVolume;
            volume->setFromAabb(box);
            settings->addCarver(volume, false);
            volume->removeReference();
        }
        /// The triangles left of faces 0 and 1, by their first x.
        std::vector<float> run(zvArray<zvInt32>* rayResults, zvaiNavMeshGenerationProgressCallback* callback = ZV_NULL)
        {
            zvBitField all(cutting->m_triangles.getSize(), 1);
            EXPECT_TRUE(raycaster->buildFromGeometry(cutting, zvArray<const zvaiCarver*>(), all).isSuccess());
            EXPECT_TRUE(carvers->build(&settings->m_carvers, &settings->m_painters).isSuccess());
            zvArray<zvVector4f> vertices;
            zvArray<zvInt32> tris, connectivity, perFace, keys;
            keys.pushBack(-1);
            for (int f = 0; f < 2; ++f)
            {
                const zvGeometry::Triangle& t = cutting->m_triangles[f];
                for (int k : {t.m_a, t.m_b, t.m_c})
                {
                    tris.pushBack(vertices.getSize());
                    vertices.pushBack(cutting->m_vertices[k]);
                    connectivity.pushBack(1);
                }
                perFace.pushBack(1);
                keys.pushBack(f + 1);
            }
            zvArray<zvInt32> counts(perFace);
            zvaiRemoveUnreachableTimers timers;
            zvaiNavMeshGenerationProgressCallbackContext context(settings);
            EXPECT_TRUE(Utils::removeUnreachableTriangles(*settings, *raycaster, ZV_NULL, timers, *carvers, perFace,
                                                          tris, connectivity, counts, ZV_NULL, &keys, &vertices,
                                                          rayResults, callback, callback ? &context : ZV_NULL)
                            .isSuccess());
            EXPECT_EQ(tris.getSize(), 3 * (counts[0] + counts[1]));
            EXPECT_EQ(tris.getSize(), connectivity.getSize());
            std::vector<float> left;
            for (int i = 0; i < tris.getSize(); i += 3)
                left.push_back(vertices[tris[i]].getComponent<0>());
            return left;
        }
        zvaiNavMeshGenerationSettings* settings;
        zvGeometry* cutting;
        zvaiEdgeGeometryRaycaster* raycaster;
        zvaiCarverTree* carvers;
    };

    zvAabb box(const zvVector4f& mn, const zvVector4f& mx)
    {
        zvAabb b;
        b.m_min = mn;
        b.m_max = mx;
        return b;
    }
} // namespace

TEST(zvaiNavMeshGenerationHeadRoomTest, TrianglesWithoutHeadRoomOrInsideACarverAreRemoved)
{
    {
        SCOPED_TRACE("a ceiling over one corner of face 0 only");
        Removal r;
        addSlab(*r.cutting, -1, -1, 0.8f, 0.8f, 1.0f, 0);
        EXPECT_EQ((std::vector<float>{0, 10}), r.run(ZV_NULL));
    }
    {
        SCOPED_TRACE("a ceiling over all of face 0");
        Removal r;
        addSlab(*r.cutting, -1, -1, 5, 5, 1.0f, 0);
        EXPECT_EQ((std::vector<float>{10}), r.run(ZV_NULL));
    }
    {
        SCOPED_TRACE("a ceiling above the character");
        Removal r;
        addSlab(*r.cutting, -1, -1, 5, 5, 1.8f, 0);
        EXPECT_EQ((std::vector<float>{0, 10}), r.run(ZV_NULL));
    }
    {
        SCOPED_TRACE("a carver around the centre of face 1 with free head room");
        Removal r;
        r.addCarver(box(v(11, 1, -1), v(12, 2, 1)));
        EXPECT_EQ((std::vector<float>{0}), r.run(ZV_NULL));
    }
    {
        SCOPED_TRACE("a small ceiling over the centre of face 0, its recorded hit confirmed");
        Removal r;
        addSlab(*r.cutting, 1.2f, 1.2f, 1.5f, 1.5f, 1.0f, 0); // triangles 2 and 3, face keys 3 and 4
        zvArray<zvInt32> results;
        results.pushBack(-1);
        results.pushBack(-1);
        EXPECT_EQ((std::vector<float>{0, 10}), r.run(&results)) << "the bundle alone keeps it";
        results.clear();
        results.pushBack(4);
        results.pushBack(-1);
        EXPECT_EQ((std::vector<float>{10}), r.run(&results));
        EXPECT_EQ(1, results.getSize());
    }
    {
        SCOPED_TRACE("stepProgress answering false");
        Removal r;
        addSlab(*r.cutting, -1, -1, 5, 5, 1.0f, 0);
        StopAsking callback;
        EXPECT_EQ((std::vector<float>{10}), r.run(ZV_NULL, &callback));
        EXPECT_EQ((std::vector<std::vector<int>>{{5, 0, 2}, {5, 1, 2}}), callback.calls);
    }
}
