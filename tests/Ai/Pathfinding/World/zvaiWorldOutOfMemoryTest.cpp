// A world built and given a mesh with the heap refusing its first, second, third ... allocation, as
// erosion builds one for its cut: the world comes whole or without any of its parts, the load then
// fails or succeeds, and every block comes back.

#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <gtest/gtest.h>

#include <vector>

TEST(zvaiWorldOutOfMemoryTest, AWorldBuiltAndLoadedUnderEachRefusedAllocationIsWholeOrEmptyAndLeaksNothing)
{
    zvTest::FailingAllocator heap;
    zvTest::ScopedHeap scoped(heap);
    bool loaded = false;
    int failures = 0;
    // Each pass lets one more allocation through than the last, which moves the refusal step by
    // step through construction and then through the load. The first pass that loads ends the
    // loop; the bound of 2000 ends it if none does.
    for (int granted = 0; granted < 2000 && !loaded; ++granted)
    {
        SCOPED_TRACE(granted);
        {
            zvaiNavMesh* mesh = new zvaiNavMesh;
            zvaiTest::buildGrid(*mesh, 3, 3);
            zvaiWorld::Cinfo info;
            zvTest::MessageCapture quiet;
            // Set only after the mesh, the info and the capture exist, so that the refusals fall
            // on the world and its load and not on the test's own preparation.
            heap.setAllocationsBeforeFailure(granted);
            // The world's own block may be refused too: it is then not built.
            void* block = zvaiWorld::operator new(sizeof(zvaiWorld));
            zvaiWorld* world = block ? new (block) zvaiWorld(info) : ZV_NULL;
            // The load is tried only on a world that has all five parts. A world with any of them
            // missing must have none of them, which the branch below checks one by one.
            const bool whole = world && world->m_streamingCollection && world->m_cutter && world->m_overlapManager &&
                               world->getDynamicQueryMediator() && world->getDynamicNavVolumeMediator();
            loaded = whole && world->loadNavMesh(mesh, ZV_NULL, ZV_NULL, true);
            // The limit is lifted before the checks and the releases, so that these do not run
            // into refusals of their own.
            heap.setAllocationsBeforeFailure(0x7FFFFFFF);
            if (world && !whole)
            {
                EXPECT_EQ(ZV_NULL, world->m_streamingCollection);
                EXPECT_EQ(ZV_NULL, world->m_cutter);
                EXPECT_EQ(ZV_NULL, world->m_overlapManager);
                EXPECT_EQ(ZV_NULL, world->getDynamicQueryMediator());
                EXPECT_EQ(ZV_NULL, world->getDynamicNavVolumeMediator());
            }
            failures += loaded ? 0 : 1;
            // There is no world to release when its own block was refused; the mesh was made
            // before the limit and is released in either case.
            if (world)
            {
                world->removeReference();
            }
            mesh->removeReference();
        }
        // The inner scope has closed by now, so the info and the capture are gone too and a block
        // still in use is a leak. The assertion stops at the first granted count that leaks, which
        // the trace names.
        ASSERT_EQ(0, heap.getNumBlocksInUse()) << "blocks leaked";
    }
    EXPECT_TRUE(loaded);
    // At least one pass has to fail, or the refusals never reached the world or its load and the
    // test would have shown nothing.
    EXPECT_GT(failures, 0);
}

TEST(zvaiWorldOutOfMemoryTest, ASectionLoadedUnderEachRefusalIsWholeOrTakenBackSaid)
{
    // A world with a box over its first grid and clearances computed on load: the second grid's load asks for
    // its clearance layout, its overlap section, the box's data there, its cut state and its clearances.
    zvaiWorld::Cinfo info;
    info.m_precomputeNavMeshClearance = true;
    zvaiNavMesh* mesh = zvaiTest::grid(3, 3);
    zvaiNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
    // Both sections share this mesh, and no transform is set on the second, so the one box near
    // the middle of the grid lies over both. That is why the checks look for its generator data in
    // section 0 as well as in the new section.
    zvaiWorld& w = *new zvaiWorld(info);
    ASSERT_TRUE(w.loadNavMesh(mesh, mediator, ZV_NULL, true));
    zvaiPointCloudSilhouetteGenerator* box = zvaiTest::boxGenerator(1.5f, 1.5f, 0.2f);
    w.addSilhouetteGenerator(box);
    zvaiNavMeshInstance* instance = ZV_NULL;
    bool loaded = false;
    // Makes a new instance for each attempt, with uid 1 by which the checks look its section up.
    // The check releases it again, so one attempt's state does not carry into the next.
    const auto prepare = [&]
    {
        instance = new zvaiNavMeshInstance();
        instance->init(mesh, 1, true);
    };
    const auto load = [&] { loaded = w.loadNavMeshInstance(instance, mediator, ZV_NULL); };
    const auto clearances = [&]
    {
        std::vector<float> out;
        for (int v = 0; v < instance->getNumVertices(); ++v)
            out.push_back(instance->getGlobalClearance(v));
        return out;
    };
    // An undisturbed load first gives the reference clearances. It is unloaded again so that the
    // attempts below start with only the first grid in the world.
    prepare();
    load();
    ASSERT_TRUE(loaded);
    const std::vector<float> expected = clearances();
    w.unloadNavMeshInstance(instance, ZV_NULL);
    instance->removeReference();
    const int numRefused =
        zvTest::underEachRefusal(prepare, load,
                                 [&](bool refused, const zvTest::MessageCapture& capture)
                                 {
                                     const int id = w.m_streamingCollection->findSectionIdByUid(1);
                                     const zvaiOverlapManager& manager = *w.m_overlapManager;
                                     if (loaded)
                                     {
                                         // Success must mean that nothing was refused: a load that
                                         // met a refusal and still reported success fails here,
                                         // even if the section looks complete.
                                         EXPECT_FALSE(refused);
                                         ASSERT_EQ(id, instance->getRuntimeId());
                                         // The id indexes the overlap manager's sections, so it is
                                         // asserted to be in range before the section is
                                         // referenced.
                                         ASSERT_LT(id, manager.m_sections.getSize());
                                         const zvaiOverlapManagerSection& section = manager.m_sections[id];
                                         // A 3 x 3 grid has nine faces, and all of them must be
                                         // registered.
                                         EXPECT_EQ(section.m_numOriginalFaces, 9);
                                         EXPECT_NE(section.getGeneratorData(box), nullptr);
                                         EXPECT_EQ(section.m_numLeftOut, 0);
                                         EXPECT_TRUE(section.isOk());
                                         // Compared without a tolerance, since the same mesh and
                                         // box went into both loads.
                                         EXPECT_EQ(clearances(), expected) << "clearances computed";
                                         // Unloaded so that the uid is free again for the load
                                         // after the loop.
                                         w.unloadNavMeshInstance(instance, ZV_NULL);
                                     }
                                     else
                                     {
                                         EXPECT_TRUE(refused);
                                         EXPECT_TRUE(capture.contains("Out of memory")) << "[" << capture.text() << "]";
                                         EXPECT_EQ(id, ZVAI_INVALID_RUNTIME_INDEX) << "taken back";
                                         // Section 0 belongs to the first grid, so the search for
                                         // leftovers starts at 1. The array may keep entries past
                                         // it after a load is taken back, but they must hold no
                                         // faces and no generator data.
                                         for (int s = 1; s < manager.m_sections.getSize(); ++s)
                                         {
                                             EXPECT_EQ(manager.m_sections[s].m_numOriginalFaces, 0) << s;
                                             EXPECT_TRUE(manager.m_sections[s].m_generatorData.isEmpty()) << s;
                                         }
                                     }
                                     instance->removeReference();
                                     // The world is as it was: the first grid whole, and a load with the heap's consent
                                     // succeeds.
                                     EXPECT_TRUE(manager.m_sections[0].isOk());
                                     EXPECT_NE(manager.m_sections[0].getGeneratorData(box), nullptr);
                                 });
    // Several separate requests have to be refused for the check to have covered the different
    // stages of the load, not just its first one.
    EXPECT_GT(numRefused, 5);
    prepare();
    EXPECT_TRUE(w.loadNavMeshInstance(instance, mediator, ZV_NULL));
    w.unloadNavMeshInstance(instance, ZV_NULL);
    instance->removeReference();
    // The box is taken out of the world before its reference is dropped, and the mediator and the
    // mesh are released only after the world that used them.
    w.removeSilhouetteGenerator(box);
    box->removeReference();
    w.removeReference();
    mediator->removeReference();
    mesh->removeReference();
}

// A section loaded beside another across their seam, under each heap request refused in turn: a load taken back
// leaves none of the cut work the cutter queued for the slot it had, which a later section there would be cut
// again for (a refused face table left the seam faces queued).
TEST(zvaiWorldOutOfMemoryTest, ALoadTakenBackLeavesNoCutWorkQueuedForItsSlot)
{
    zvaiTest::TwoSectionWorld meshes;
    zvaiWorld& w = *new zvaiWorld(zvaiWorld::Cinfo());
    // Instance 0 gets uid 1 at the origin and instance 1 gets uid 2 moved by 2 along x, which
    // places the second section beside the first.
    const auto instanceOf = [&](int m)
    {
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        instance->init(meshes.m_meshes[m], zvUint32(m + 1), true);
        instance->getReferenceFrame().m_transform.setTranslation(zvVector4f(2.0f * float(m), 0.0f, 0.0f));
        return instance;
    };
    zvaiNavMeshInstance* a = instanceOf(0);
    ASSERT_TRUE(w.loadNavMeshInstance(a, meshes.m_mediators[0], ZV_NULL));
    // Assumes that the next section loaded takes the runtime index after the first one's; the
    // success branch checks this against the index b really gets.
    const int slot = a->getRuntimeId() + 1;
    // Counts the keys in both of the cutter's queues whose packed runtime index is the slot,
    // whatever face they name. A face queued in both lists counts twice.
    const auto queuedForSlot = [&]
    {
        int n = 0;
        for (const zvArray<zvUint32>* keys :
             {&w.m_cutter->m_forceRecutFaceKeys, &w.m_cutter->m_forceClearanceCalcFaceKeys})
            for (int i = 0; i < keys->getSize(); ++i)
                n += int(zvaiGetRuntimeIdFromPacked((*keys)[i])) == slot ? 1 : 0;
        return n;
    };
    zvaiNavMeshInstance* b = ZV_NULL;
    bool loaded = false;
    const int numRefused = zvTest::underEachRefusal(
        [&] { b = instanceOf(1); }, [&] { loaded = w.loadNavMeshInstance(b, meshes.m_mediators[1], ZV_NULL); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            if (loaded)
            {
                EXPECT_EQ(slot, b->getRuntimeId());
                // Shows that a complete load does queue work for the slot; without it, the zero
                // expected after a failed load would prove nothing.
                EXPECT_EQ(2, queuedForSlot()) << "its two seam faces";
                w.unloadNavMeshInstance(b, ZV_NULL);
            }
            else
            {
                EXPECT_TRUE(refused);
                EXPECT_EQ(ZVAI_INVALID_RUNTIME_INDEX, w.m_streamingCollection->findSectionIdByUid(2));
            }
            // Checked on both paths: after a success the unload must have emptied the slot's
            // entries, and after a refusal the load must have done so itself.
            EXPECT_EQ(0, queuedForSlot()) << capture.text();
            b->removeReference();
        });
    EXPECT_GT(numRefused, 0);
    w.unloadNavMeshInstance(a, ZV_NULL);
    a->removeReference();
    w.removeReference();
}
