/*
 * Runs the preparation stages of nav mesh generation again and again with a heap that fails one
 * allocation later each time, until the stage succeeds. A single scene and settings object serve
 * all stages, and the tree and nearby geometry built halfway through feed the ray and removal
 * stages after them. Each stage passes four callbacks to failEveryAllocation, which set up its
 * objects, run it, check the state after a failure and free the objects. The byte count of the
 * failing allocator then shows whether a run leaked.
 */
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiCuttingGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    /// A floor grid of 2 x n x n triangles with a ceiling slab over part of it (the last two triangles).
    zvGeometry* makeScene(int n)
    {
        // The caller owns the returned geometry and gives it up with removeReference.
        zvGeometry* g = new zvGeometry;
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x)
                g->m_vertices.pushBack(v(float(x), float(y), 0));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                // Vertices lie row by row with n + 1 in each row, so a is the lower left corner of
                // the cell and a + n + 1 the one above it. For n = 6 the first cell gives
                // triangles (0, 1, 8) and (0, 8, 7), both facing up.
                const int a = y * (n + 1) + x;
                zvGeometry::Triangle t;
                t.set(a, a + 1, a + n + 2, 0);
                g->m_triangles.pushBack(t);
                t.set(a, a + n + 2, a + n + 1, 0);
                g->m_triangles.pushBack(t);
            }
        const int c = g->m_vertices.getSize();
        g->m_vertices.pushBack(v(-1, -1, 1));
        g->m_vertices.pushBack(v(2.5f, -1, 1));
        g->m_vertices.pushBack(v(2.5f, 2.5f, 1));
        g->m_vertices.pushBack(v(-1, 2.5f, 1));
        zvGeometry::Triangle t;
        // The corner order is the reverse of the floor's, so the slab faces down towards it.
        t.set(c, c + 2, c + 1, 0);
        g->m_triangles.pushBack(t);
        t.set(c, c + 3, c + 2, 0);
        g->m_triangles.pushBack(t);
        return g;
    }

    /// Runs the stage with the heap failing at its first, second, ... allocation until it succeeds; after
    /// every failure the stage must have kept its inputs and, once its objects are gone, its memory.
    void failEveryAllocation(const std::function<void()>& setUp, const std::function<zvResult()>& stage,
                             const std::function<void()>& checkUnchanged, const std::function<void()>& tearDown)
    {
        // The failing allocator is a local object, so the router must get the saved heap back
        // before this function returns. Whatever is allocated while it is installed must also be
        // freed in that time.
        zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
        zvTest::FailingAllocator failing;
        zvMemoryRouter::getInstance().setHeap(&failing);
        int failures = 0;
        bool succeeded = false;
        // A stage that needs three allocations fails with 0, 1 and 2 allowed and succeeds with 3.
        // The bound of 500 ends the loop for a stage that keeps failing, and the check on
        // succeeded after the loop then reports it.
        for (int allowed = 0; allowed < 500 && !succeeded; ++allowed)
        {
            SCOPED_TRACE(allowed);
            // Taken before setUp, so that tearDown has to return the memory of both the set-up and
            // the stage.
            const int before = failing.getBytesInUse();
            setUp();
            zvResult result = ZV_FAILURE;
            {
                zvTest::MessageCapture quiet;
                // The budget covers the stage alone. It is lifted straight afterwards, because the
                // checks and tearDown may allocate too and must not fail for that reason.
                failing.setAllocationsBeforeFailure(allowed);
                result = stage();
                failing.setAllocationsBeforeFailure(0x7FFFFFFF);
            }
            succeeded = result.isSuccess();
            if (!succeeded)
            {
                ++failures;
                checkUnchanged();
            }
            tearDown();
            EXPECT_EQ(before, failing.getBytesInUse());
        }
        zvMemoryRouter::getInstance().setHeap(saved);
        EXPECT_TRUE(succeeded);
        // Without a single failure the stage would not have allocated from this heap, and the test
        // would have shown nothing.
        EXPECT_GT(failures, 0);
    }
} // namespace

TEST(zvaiNavMeshGenerationInputsMemoryTest, EveryStageFailsCleanlyWhenTheHeapRunsOut)
{
    zvGeometry* scene = makeScene(6);
    // For n = 6 this is 74: two triangles for each of the 36 cells, then the two of the slab at
    // indices 72 and 73.
    const int numTriangles = scene->m_triangles.getSize();
    Settings* settings = new Settings;
    settings->m_boundsAabb = zvAabb(v(-2, -2, -1), v(8, 8, 1));
    zvaiPlaneVolume* volume = new zvaiPlaneVolume;
    volume->setFromAabb(zvAabb(v(4, 4, -1), v(5, 5, 1)));
    settings->addCarver(volume, false);
    // Gives up the reference that came from new; from here the settings have to keep the volume
    // alive for the later stages.
    volume->removeReference();
    settings->addMaterialConstructionPair(3, Settings::MATERIAL_CUTTING);
    settings->m_regionPruningSettings.m_regionSeedPoints.pushBack(v(0.5f, 0.5f, 0));

    {
        SCOPED_TRACE("materials");
        zvaiMaterialFlagsMap* map = ZV_NULL;
        failEveryAllocation([&] { map = new zvaiMaterialFlagsMap; },
                            [&] { return Utils::buildMaterialMap(*settings, *map); }, [&] {}, [&] { delete map; });
    }
    {
        SCOPED_TRACE("carvers");
        zvArray<const zvaiCarver*>* carvers = ZV_NULL;
        zvAabb clip;
        failEveryAllocation([&] { carvers = new zvArray<const zvaiCarver*>; },
                            [&] { return Utils::gatherCarvers(*settings, *carvers, clip); },
                            [&] { EXPECT_EQ(0, carvers->getSize()); },
                            [&]
                            {
                                // The gathered carvers come with a reference each, which the
                                // receiver must release. After a failure the array has to be
                                // empty, so this loop has nothing to do and a carver left without
                                // an owner would show in the byte count.
                                for (const zvaiCarver* c : *carvers)
                                    c->removeReference();
                                delete carvers;
                            });
    }
    {
        SCOPED_TRACE("working copy");
        zvGeometry* copy = ZV_NULL;
        failEveryAllocation([&] { copy = new zvGeometry; },
                            [&] { return Utils::copyInputGeometry(*copy, *scene, settings->m_boundsAabb, 1); },
                            [&] { EXPECT_EQ(numTriangles, scene->m_triangles.getSize()); },
                            [&] { copy->removeReference(); });
    }
    zvBitField all(numTriangles, 1);
    {
        SCOPED_TRACE("tree");
        zvcdDynamicAabbTree* tree = ZV_NULL;
        failEveryAllocation([&] { tree = new zvcdDynamicAabbTree; },
                            [&] { return Utils::buildDynamicTree(*scene, *settings, all, *tree); }, [&] {},
                            [&] { tree->removeReference(); });
    }
    {
        SCOPED_TRACE("early pruning");
        zvBitField walkable(numTriangles, 1);
        // The slab's two triangles come last in the scene and are not ground to walk on.
        walkable.clear(numTriangles - 1);
        walkable.clear(numTriangles - 2);
        // An island far from the seed, so that a successful run changes the bits.
        for (int t = 40; t < 72; ++t)
            walkable.clear(t);
        const zvBitField original(walkable);
        // The stage edits the bits in place, so each run starts again from the saved copy. After a
        // failure not one bit may differ, since half-pruned bits would look like a valid result.
        failEveryAllocation([&] { walkable = original; },
                            [&] { return Utils::pruneTriangleRegions(*scene, *settings, walkable); },
                            [&]
                            {
                                for (int t = 0; t < numTriangles; ++t)
                                    EXPECT_EQ(original.get(t), walkable.get(t));
                            },
                            [&] {});
    }

    zvcdDynamicAabbTree* tree = new zvcdDynamicAabbTree;
    ASSERT_TRUE(Utils::buildDynamicTree(*scene, *settings, all, *tree).isSuccess());
    zvaiCsgGetNearbyGeomTimers nearbyTimers;
    zvAabb query;
    Utils::getTriangleAabb(*scene, 0, query);
    // Raises the box of floor triangle 0 from z = 0 to 1.75, which takes in the slab at z = 1.
    // Without this the query would miss the ceiling.
    query.m_max.add(zvVector4f(0, 0, 1.75f, 0));
    {
        SCOPED_TRACE("nearby geometry");
        zvGeometry* nearby = ZV_NULL;
        zvaiEdgeGeometry* edges = ZV_NULL;
        failEveryAllocation(
            [&]
            {
                nearby = new zvGeometry;
                edges = new zvaiEdgeGeometry;
            },
            [&] {
                return Utils::getNearbyCuttingGeometry(query, *scene, 0, *settings, *tree, *nearby, *edges,
                                                       nearbyTimers);
            },
            [&] {},
            [&]
            {
                edges->removeReference();
                nearby->removeReference();
            });
    }
    zvGeometry* nearby = new zvGeometry;
    zvaiEdgeGeometry* edges = new zvaiEdgeGeometry;
    ASSERT_TRUE(
        Utils::getNearbyCuttingGeometry(query, *scene, 0, *settings, *tree, *nearby, *edges, nearbyTimers).isSuccess());
    // With no cutting geometry nearby, the ray stage below would have nothing to hit.
    ASSERT_GT(nearby->m_triangles.getSize(), 0);

    // The new triangles of walkable face 0: the floor triangles under the slab, split in two each.
    zvArray<zvVector4f> vertices(scene->m_vertices);
    zvArray<zvInt32> tris, connectivity, perFace, keys;
    keys.pushBack(-1);
    // The first four floor triangles fill the cells from x = 0 to 2 and y = 0 to 1, all beneath
    // the slab, which reaches to 2.5. Each face contributes one triangle, so tris and connectivity
    // get 12 entries and perFace four ones.
    for (int f = 0; f < 4; ++f)
    {
        const zvGeometry::Triangle& t = scene->m_triangles[f];
        for (int k : {t.m_a, t.m_b, t.m_c})
        {
            tris.pushBack(k);
            connectivity.pushBack(1);
        }
        perFace.pushBack(1);
        keys.pushBack(f + 1);
    }
    {
        SCOPED_TRACE("head-room rays");
        zvaiCuttingGeometryRaycaster* context = ZV_NULL;
        zvArray<zvInt32>* results = ZV_NULL;
        failEveryAllocation(
            [&]
            {
                context = new zvaiCuttingGeometryRaycaster;
                results = new zvArray<zvInt32>;
            },
            [&]
            {
                // The rays span 1.75 upwards and the slab hangs at 1, so it is within their reach.
                return Utils::raycastAgainstCuttingGeometry(*context, 0, vertices, tris, *results, *nearby,
                                                            zvVector4f(1.75f, 1.75f, 1.75f, 1.75f),
                                                            zvVector4f(0, 0, 1.75f, 0));
            },
            [&] {},
            [&]
            {
                delete results;
                delete context;
            });
    }
    {
        SCOPED_TRACE("removal of unreachable triangles");
        zvaiEdgeGeometryRaycaster* raycaster = new zvaiEdgeGeometryRaycaster;
        ASSERT_TRUE(raycaster->buildFromGeometry(scene, zvArray<const zvaiCarver*>(), all).isSuccess());
        zvaiCarverTree* carvers = new zvaiCarverTree;
        ASSERT_TRUE(carvers->build(&settings->m_carvers, &settings->m_painters).isSuccess());
        // Unlike counts, tris is not refilled between runs. That works because a failed run must
        // leave it as it was, which the comparison with this copy checks.
        const std::vector<int> originalTris(tris.begin(), tris.end());
        zvArray<zvInt32> counts;
        zvaiRemoveUnreachableTimers timers;
        failEveryAllocation([&] { counts = perFace; },
                            [&]
                            {
                                return Utils::removeUnreachableTriangles(
                                    *settings, *raycaster, ZV_NULL, timers, *carvers, perFace, tris, connectivity,
                                    counts, ZV_NULL, &keys, &vertices, ZV_NULL, ZV_NULL, ZV_NULL);
                            },
                            [&]
                            {
                                EXPECT_EQ(originalTris, std::vector<int>(tris.begin(), tris.end()));
                                EXPECT_EQ(4, counts[0] + counts[1] + counts[2] + counts[3]);
                            },
                            [&] { counts.clearAndDeallocate(); });
        // Four triangles with three indices each make 12, so a smaller size means that at least
        // one was removed.
        EXPECT_LT(tris.getSize(), 12) << "the triangles under the slab are gone";
        carvers->removeReference();
        raycaster->removeReference();
    }
    edges->removeReference();
    nearby->removeReference();
    tree->removeReference();
    settings->removeReference();
    scene->removeReference();
}
