/*
 * Drives the overlap manager over small grid meshes and checks which faces a silhouette generator
 * is recorded on, which faces wait to be cut, and how a budget hands them out. The usual path is
 * that a fixture builds a grid world and a manager, generators come in with a section, a step
 * updates the overlaps, and a drain empties the waiting faces so that the next expectation sees
 * only new ones. A section records the same relation as faces per generator, contexts per face and
 * a map from generator to data, and isOk() tells whether these agree. The refusal tests repeat one
 * operation with each heap request refused in turn and accept either the whole result or a
 * reported, consistent smaller one.
 */
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiSilhouettePriorityController.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Ai/Pathfinding/Multithreaded/Task/Dynamic/zvaiNavMeshCutFaceTask.h>
#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Support/Ai/zvaiSilhouetteTestParameters.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
    typedef zvaiOverlapManagerSection Section;

    using zvaiTest::boxGenerator;

    /// Gives one value to every event, so that tests see whether the budget applies it.
    struct FixedController : public zvaiDefaultSilhouettePriorityController
    {
        explicit FixedController(zvReal p) : m_p(p) {}
        zvReal computeAddedPriority(const zvaiSilhouetteGenerator*, const zvAabb&, const zvVector4f&) const override
        {
            return m_p;
        }
        zvReal computeRemovedPriority(const zvaiSilhouetteGenerator*, const zvAabb&, const zvVector4f&) const override
        {
            return m_p;
        }
        zvReal computeMovedPriority(const zvaiSilhouetteGenerator*, const zvAabb&, const zvVector4f&,
                                    const zvaiSilhouetteGeneratorSectionContext&, const zvQTransformf&) const override
        {
            return m_p;
        }
        zvReal m_p;
    };

    /// Up +z and no growth: the record's constructor leaves both to the owner.
    zvaiReferenceFrameAndExtrusion upZFrame()
    {
        zvaiReferenceFrameAndExtrusion frame;
        frame.m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
        frame.m_cellExtrusion = 0.0f;
        frame.m_silhouetteRadiusExpasion = 0.0f;
        return frame;
    }

    // Copies the pairs into an ordered map, so that whole sets compare equal whatever order they
    // are stored in. A face waiting with priority 0 still appears, which is not the same as a face
    // that is not waiting.
    std::map<int, float> priorities(const Section& s)
    {
        std::map<int, float> out;
        for (int i = 0; i < s.m_facePriorities.getSize(); ++i)
        {
            out[s.m_facePriorities[i].m_key] = s.m_facePriorities[i].m_value;
        }
        return out;
    }

    // The low bits of a packed key hold the face index, and the mask drops the runtime id above
    // them; this relies on ZVAI_MAX_NUM_FACES being a power of two. Sorting takes the order of
    // handing out from the comparison.
    std::vector<int> faces(const zvArray<zvaiPackedKey>& keys)
    {
        std::vector<int> out;
        for (int i = 0; i < keys.getSize(); ++i)
        {
            out.push_back(int(keys[i] & (ZVAI_MAX_NUM_FACES - 1)));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    /// A manager of its own over a world's grid; the world's own manager is left alone.
    struct ManagerFixture
    {
        // The grid has one face per unit cell, counted along x first. On the default 4 by 4 grid
        // the point (1.5, 1.5) lies in face 1 * 4 + 1 = 5, and a move of 1 along x leads to face
        // 6.
        explicit ManagerFixture(int nx = 4, int ny = 4) : m_grid(zvaiTest::grid(nx, ny))
        {
            m_manager = new zvaiOverlapManager(m_grid.m_world->m_streamingCollection, upZFrame());
        }
        // The manager goes first, while the generators it refers to are still alive. The fixture
        // then gives up the reference it took over with each generator, and the grid world goes
        // last, as a member.
        ~ManagerFixture()
        {
            m_manager->removeReference();
            for (zvaiSilhouetteGenerator* g : m_generators)
            {
                g->removeReference();
            }
        }
        // Takes over the caller's reference and puts the generator in the list that steps use. The
        // manager hears of it only through addSection, addGenerator or a step. A test that wants
        // the generator released but kept out of the steps pushes it to m_generators alone.
        zvaiPointCloudSilhouetteGenerator* add(zvaiPointCloudSilhouetteGenerator* g)
        {
            m_generators.push_back(g);
            m_list.pushBack(g);
            return g;
        }
        void step(zvaiOverlapManager::UpdateFlags flags = zvaiOverlapManager::UPDATE_NORMAL)
        {
            m_manager->updateOverlaps(m_list, ZV_NULL, flags);
        }
        /// Hands every pending face out, as a cutting step does.
        void drain()
        {
            // The two lists are dropped; the call is made for its effect of taking the waiting
            // faces off the sections. Under a budget one call takes only as many as the budget
            // allows.
            zvArray<zvaiPackedKey> cut, uncut;
            m_manager->getUpdatedFaces(ZV_NULL, cut, uncut, ZV_NULL);
        }
        // Refers to an element of m_sections, and adding a section can move the elements, so ask
        // again after the slots have grown.
        Section& section(int s = 0) { return m_manager->m_sections[s]; }

        zvaiTest::GridWorld m_grid;
        zvaiOverlapManager* m_manager;
        std::vector<zvaiSilhouetteGenerator*> m_generators;
        zvArray<zvaiSilhouetteGenerator*> m_list;
    };

    /// A fresh fixture for each run under refusals; the old one goes first, so that the two are never alive at once.
    void renew(std::unique_ptr<ManagerFixture>& f)
    {
        f.reset();
        f.reset(new ManagerFixture());
    }
} // namespace

TEST(zvaiOverlapManagerTest, WithoutABudgetEveryEventAddsOneAndOnlyRealMovesAreRequeried)
{
    ManagerFixture f;
    // 7 differs from the 1 an event adds without a budget, so the priorities themselves tell
    // whether the controller was asked.
    FixedController* controller = new FixedController(7.0f);
    f.m_manager->setPriorityController(controller);
    zvaiPointCloudSilhouetteGenerator* g = f.add(boxGenerator(1.5f, 1.5f, 0.2f));
    f.m_manager->addSection(0, &f.m_list);
    Section& s = f.section();
    // Compared with a tolerance of 0: adding the section must record the transform it queried
    // with, or the first step would see a move that never happened.
    EXPECT_TRUE(s.m_generatorData[0]->m_context.m_lastRelativeTransform.isApproximatelyEqual(g->m_transform, 0.0f));
    ASSERT_TRUE(s.isOk());
    const zvArray<zvInt32>& overlapped = s.m_generatorData[0]->m_overlappedFaces;
    EXPECT_EQ(overlapped.getSize(), 1) << "the box sits inside face 5";
    EXPECT_EQ(priorities(s), (std::map<int, float>{{5, 1.0f}}));
    // The first update reports the points set at construction as a shape change.
    f.step();
    f.drain();
    EXPECT_EQ(s.m_facePriorities.getSize(), 0);

    struct Row
    {
        const char* m_name;
        float m_dx;
        zvaiOverlapManager::UpdateFlags m_flags;
        std::map<int, float> m_expected;
    };
    // The lazy threshold is 0.1: a move of 0.05 is above the tolerance but below it.
    const Row rows[] = {{"below the tolerance", 0.0005f, zvaiOverlapManager::UPDATE_NORMAL, {}},
                        {"below the generator's threshold", 0.05f, zvaiOverlapManager::UPDATE_NORMAL, {}},
                        {"forced", 0.0f, zvaiOverlapManager::UPDATE_FORCE_ALL, {{5, 1.0f}}},
                        {"across into face 6", 1.0f, zvaiOverlapManager::UPDATE_NORMAL, {{5, 1.0f}, {6, 1.0f}}}};
    // The rows build on each other: x goes from 1.5 to 1.5005 and 1.5505, stays there for the
    // forced update, and ends at 2.5505 in face 6. The two small moves add up to 0.0505, still
    // under the threshold of 0.1. The last row queues both faces, the one left behind as well as
    // the one entered, since the cut changes on both.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        g->m_transform.m_translation.add(zvVector4f(row.m_dx, 0.0f, 0.0f, 0.0f));
        f.step(row.m_flags);
        EXPECT_EQ(priorities(s), row.m_expected);
        EXPECT_TRUE(s.isOk());
        f.drain();
    }
    // With a budget the controller's values count.
    f.m_manager->m_maxCutFacesPerStep = 8;
    f.step(zvaiOverlapManager::UPDATE_FORCE_ALL);
    EXPECT_EQ(priorities(s), (std::map<int, float>{{6, 7.0f}}));
    controller->removeReference();
}

// A generator moved across into the next face, switched off, or grown over four faces, stepped under each heap
// request refused in turn and then stepped once more: the step takes the change or, said, leaves the overlaps and
// priorities as they were, and the next step takes it then, so both end as unrefused (a refused query took the
// generator off its face for good, unsaid).
TEST(zvaiOverlapManagerTest, ARefusedUpdateKeepsTheOverlapsAndIsTakenNextStep)
{
    struct Row
    {
        const char* m_name;
        std::function<void(zvaiPointCloudSilhouetteGenerator&)> m_change;
    };
    const Row rows[] = {
        {"moved", [](zvaiPointCloudSilhouetteGenerator& g)
         { g.m_transform.m_translation.add(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f)); }},
        {"switched off", [](zvaiPointCloudSilhouetteGenerator& g) { g.m_isEnabled = false; }},
        {"moved onto a corner", [](zvaiPointCloudSilhouetteGenerator& g)
         { g.m_transform.m_translation.add(zvVector4f(0.5f, 0.5f, 0.0f, 0.0f)); }},
        {"grown over its neighbours", [](zvaiPointCloudSilhouetteGenerator& g)
         {
             zvAabb local;
             local.m_min.set(-0.7f, -0.7f, -0.5f, 0.0f);
             local.m_max.set(0.7f, 0.7f, 0.5f, 0.0f);
             g.setLocalPointsFromAabb(local);
         }}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        std::unique_ptr<ManagerFixture> f;
        // Builds a settled state: the section is added, the first shape report is taken and the
        // waiting faces are drained, so that the row's change is the only thing left for the step
        // under test. It runs afresh for each refused request and must not rely on anything from
        // the run before.
        auto start = [&]
        {
            renew(f);
            f->add(boxGenerator(1.5f, 1.5f, 0.2f));
            f->m_manager->addSection(0, &f->m_list);
            f->step();
            f->drain();
            row.m_change(*static_cast<zvaiPointCloudSilhouetteGenerator*>(f->m_generators[0]));
        };
        auto overlaps = [&]
        {
            const zvArray<zvInt32>& o = f->section().m_generatorData[0]->m_overlappedFaces;
            std::vector<int> out(o.begin(), o.end());
            std::sort(out.begin(), out.end());
            return out;
        };
        start();
        const std::vector<int> before = overlaps();
        ASSERT_EQ(before, std::vector<int>{5});
        // The reference run takes two steps without a drain between them, as the runs under
        // refusal do. The second must find nothing new; if it queued the faces again, the sums
        // would differ from those of a run whose first step was refused.
        f->step();
        f->step();
        const std::vector<int> after = overlaps();
        const std::map<int, float> pending = priorities(f->section());
        ASSERT_FALSE(pending.empty());
        const int numRefused = zvTest::underEachRefusal(
            start, [&] { f->step(); },
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                // Either id says that the change was left for later. Such a report needs a refusal
                // behind it, but a refusal need not lead to a report: the step may manage without
                // the memory, and then it has to show the whole change at once.
                const bool said = capture.hasId(0x5A1D0A0B) || capture.hasId(0x5A1D0A01);
                EXPECT_TRUE(!said || refused);
                EXPECT_EQ(said ? before : after, overlaps()) << capture.text();
                EXPECT_TRUE(!said || priorities(f->section()).empty()) << capture.text();
                EXPECT_TRUE(f->section().isOk());
                f->step();
                EXPECT_EQ(after, overlaps());
                EXPECT_EQ(pending, priorities(f->section()));
            });
        // Without this, a step that asked the heap for nothing would pass with no refusal ever
        // tried.
        EXPECT_GT(numRefused, 0);
        f.reset();
    }
}

TEST(zvaiOverlapManagerTest, ADisabledGeneratorIsRefreshedOnceAndKeepsItsFaces)
{
    ManagerFixture f;
    zvaiPointCloudSilhouetteGenerator* g = f.add(boxGenerator(1.5f, 1.5f, 0.2f));
    f.m_manager->addSection(0, &f.m_list);
    f.step();
    f.drain();
    g->m_isEnabled = false;
    // Switching off queues the face once, so that it is cut again without this generator, while
    // the overlap itself stays recorded.
    f.step();
    EXPECT_EQ(priorities(f.section()), (std::map<int, float>{{5, 1.0f}}));
    EXPECT_FALSE(f.section().m_generatorData[0]->m_context.m_generatingThisFrame);
    f.drain();
    g->m_transform.m_translation.add(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f));
    f.step();
    EXPECT_EQ(f.section().m_facePriorities.getSize(), 0) << "skipped while disabled";
    // The generator now stands over face 6, but its faces are not queried while it is disabled, so
    // face 5 goes on listing it.
    EXPECT_EQ(f.section().m_faceToGeneratorsMap[5].getSize(), 1);
}

TEST(zvaiOverlapManagerTest, RemovingAGeneratorQueuesItsFacesAndKeepsTheMovedDataMapped)
{
    ManagerFixture f;
    zvaiPointCloudSilhouetteGenerator* a = f.add(boxGenerator(0.5f, 0.5f, 0.2f));
    zvaiPointCloudSilhouetteGenerator* b = f.add(boxGenerator(2.5f, 2.5f, 0.2f));
    zvaiPointCloudSilhouetteGenerator* c = f.add(boxGenerator(3.5f, 3.5f, 0.2f));
    f.m_manager->addSection(0, &f.m_list);
    f.drain();
    // The three boxes lie in faces 0, 10 and 15, with their data at indices 0, 1 and 2. Removing
    // the first moves the last data to index 0; a map left as it was would still send c to index
    // 2, past the end of the two that remain.
    f.m_manager->removeGenerator(a);
    Section& s = f.section();
    EXPECT_EQ(priorities(s), (std::map<int, float>{{0, 1.0f}}));
    EXPECT_TRUE(s.isOk());
    ASSERT_EQ(s.m_generatorData.getSize(), 2);
    EXPECT_EQ(s.getGeneratorData(c), s.m_generatorData[0]) << "the last data moved into the hole";
    EXPECT_EQ(s.getGeneratorData(b), s.m_generatorData[1]);
    EXPECT_EQ(s.getGeneratorData(a), nullptr);
    // Only the fixture's own reference is left, so the manager has let go of all it held.
    EXPECT_EQ(a->getReferenceCount(), 1);

    // Every face becomes pending; pending sums stay.
    s.addFacePriority(3, 2.5f);
    f.m_manager->markAllFacesForUpdate();
    // Marking adds the missing faces with priority 0 and must not reset the others: face 0 keeps
    // the 1 from the removal, face 3 its 2.5, and the other fourteen join at 0.
    const std::map<int, float> all = priorities(s);
    EXPECT_EQ(all.size(), 16u);
    EXPECT_EQ(all.at(0), 1.0f);
    EXPECT_EQ(all.at(3), 2.5f);
    EXPECT_EQ(all.at(7), 0.0f);
}

TEST(zvaiOverlapManagerTest, GeneratorBoxesGrowByTheMeshKind)
{
    ManagerFixture f;
    zvaiPointCloudSilhouetteGenerator* g = f.add(boxGenerator(1.0f, 1.0f, 0.25f));
    zvaiReferenceFrameAndExtrusion frame = upZFrame();
    frame.m_cellExtrusion = 0.5f;
    frame.m_silhouetteRadiusExpasion = 0.125f;
    const zvaiNavMeshInstance* instance = f.m_grid.m_world->m_streamingCollection->getInstanceAt(0);
    zvaiNavMesh* mesh = const_cast<zvaiNavMesh*>(instance->getOriginalMesh());
    mesh->m_erosionRadius = 0.25f;
    zvAabb raw;
    g->getAabb(g->m_transform, raw);
    // The radius is the sum of the silhouette's growth, the mesh's erosion radius and the
    // generator's lazy threshold: 0.125 + 0.25 + 0.1 = 0.475. The threshold belongs in it because
    // a generator may drift that far before it is queried again, and the faces recorded for it
    // must still cover it.
    const zvSimdReal radius(0.125f + 0.25f + g->m_lazyRecomputeDisplacementThreshold);
    struct Row
    {
        const char* m_name;
        const zvaiNavMeshInstance* m_instance;
        zvUint8 m_meshFlags;
        int m_flags;
        float m_radius;
    };
    // Without an instance there is no erosion radius to add, so the sum is 0.125 + 0.1 = 0.225 and
    // no direction is asked for. The radius of 0 in the other two rows is a filler: the loop takes
    // the shared sum whenever the row has an instance.
    const Row rows[] = {
        {"no instance", ZV_NULL, 0, zvaiSilhouetteGenerator::AABB_EXPAND_NONE, 0.125f + 0.1f},
        {"climbing", instance, zvaiNavMesh::MESH_CLIMBING, zvaiSilhouetteGenerator::AABB_EXPAND_UNIFORM, 0.0f},
        {"walking", instance, 0,
         zvaiSilhouetteGenerator::AABB_EXTRUDE_DOWN | zvaiSilhouetteGenerator::AABB_EXPAND_PLANAR, 0.0f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        mesh->m_flags = row.m_meshFlags;
        zvAabb got, want;
        zvaiOverlapManager::computeGeneratorAabb(g, frame, g->m_transform, row.m_instance, got);
        zvaiSilhouetteGenerator::expandAabb(raw, want, frame.m_up, zvSimdReal(0.5f),
                                            row.m_instance ? radius : zvSimdReal(row.m_radius), row.m_flags);
        // Exact equality is wanted here: the expected box starts from the same raw box and the
        // same radius terms, so a different term or flag shows up at once.
        EXPECT_TRUE(got.m_min.allExactlyEqual<3>(want.m_min));
        EXPECT_TRUE(got.m_max.allExactlyEqual<3>(want.m_max));
    }
    mesh->m_flags = 0;
    mesh->m_erosionRadius = 0.0f;
}

TEST(zvaiOverlapManagerTest, TheBudgetHandsOutTheHighestPrioritiesAndTheRestWait)
{
    ManagerFixture f;
    // With no generator list the section starts without overlaps, and the rows below can set the
    // priorities by hand.
    f.m_manager->addSection(0, ZV_NULL);
    Section& s = f.section();
    f.m_manager->m_maxCutFacesPerStep = 2;
    struct Row
    {
        const char* m_name;
        std::vector<std::pair<int, float>> m_pending;
        std::vector<int> m_out;
        std::map<int, float> m_left;
    };
    // The budget is 2. Of 5, 1 and 3, faces 0 and 2 go out and face 1 keeps its sum for a later
    // step. In the tie, faces 0 and 1 already fill the heap when face 2 arrives with another 3,
    // and an equal priority does not push out the minimum, so face 2 waits.
    const Row rows[] = {{"5, 1, 3", {{0, 5.0f}, {1, 1.0f}, {2, 3.0f}}, {0, 2}, {{1, 1.0f}}},
                        {"a tie with the full heap's minimum", {{0, 5.0f}, {1, 3.0f}, {2, 3.0f}}, {0, 1}, {{2, 3.0f}}}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        s.m_facePriorities.clear();
        for (const auto& p : row.m_pending)
        {
            s.addFacePriority(p.first, p.second);
        }
        zvArray<zvaiPackedKey> cut, uncut;
        f.m_manager->getUpdatedFaces(ZV_NULL, cut, uncut, ZV_NULL);
        EXPECT_TRUE(cut.isEmpty()) << "no generator overlaps them";
        EXPECT_EQ(faces(uncut), row.m_out);
        EXPECT_EQ(priorities(s), row.m_left);
    }

    // A streaming face goes to the cut list even when nothing overlaps it.
    zvaiNavMeshInstance* instance = f.m_grid.m_world->m_streamingCollection->getInstanceAt(0);
    // The flag array has to exist before a face's flag is written by index, and this call makes
    // sure that it does.
    zvaiNavMeshCutterHelper::ensureFaceFlags(*instance);
    instance->m_faceFlags[9] |= zvaiNavMesh::FACE_STREAMING;
    s.m_facePriorities.clear();
    s.addFacePriority(8, 1.0f);
    s.addFacePriority(9, 1.0f);
    // Both faces fit the budget of 2, so the streaming flag decides only which of the two lists
    // each goes to.
    zvArray<zvaiPackedKey> cut, uncut;
    f.m_manager->getUpdatedFaces(ZV_NULL, cut, uncut, ZV_NULL);
    EXPECT_EQ(faces(cut), std::vector<int>{9});
    EXPECT_EQ(faces(uncut), std::vector<int>{8});
    instance->m_faceFlags[9] = 0;
}

TEST(zvaiOverlapManagerTest, TheStaleSweepVisitsASixteenthOfTheFacesPerStepWhenTheHeapIsFull)
{
    ManagerFixture f;
    // 5 by 4 gives 20 faces, a number that 16 does not divide, so the rounding of a slice shows.
    zvaiNavMesh* second = zvaiTest::grid(5, 4);
    zvaiNavMeshInstance* secondInstance = new zvaiNavMeshInstance();
    secondInstance->init(second, 1, true);
    ASSERT_TRUE(f.m_grid.m_world->loadNavMeshInstance(secondInstance, ZV_NULL, ZV_NULL));
    // The local references can go as soon as the world has loaded the instance; from here on the
    // test reaches it through the collection.
    secondInstance->removeReference();
    second->removeReference();
    f.m_manager->addSection(0, ZV_NULL);
    f.m_manager->addSection(1, ZV_NULL);
    EXPECT_TRUE(f.section(0).m_generatorDataMap) << "growing the slots keeps the first slot's lookups";
    zvaiNavMeshInstance* swept = f.m_grid.m_world->m_streamingCollection->getInstanceAt(1);
    ASSERT_EQ(swept->getNumOriginalFaces(), 20);
    // Faces left cut with nothing over them (as after their generator went away).
    zvaiNavMeshCutterHelper::ensureFaceFlags(*swept);
    for (int i = 0; i < 20; ++i)
    {
        swept->m_faceFlags[i] |= zvaiNavMesh::FACE_HIDDEN;
    }
    f.m_manager->m_maxCutFacesPerStep = 2;
    for (int step = 0; step < 16; ++step)
    {
        SCOPED_TRACE(step);
        f.m_manager->m_stepCount = step;
        // Two pending faces fill the heap; a sweep candidate (priority 0) replaces only lower ones.
        f.section(0).m_facePriorities.clear();
        f.section(0).addFacePriority(0, -1.0f);
        f.section(0).addFacePriority(1, -1.0f);
        zvArray<zvaiPackedKey> cut, uncut;
        f.m_manager->getUpdatedFaces(ZV_NULL, cut, uncut, ZV_NULL);
        std::vector<int> sweptFaces;
        for (int i = 0; i < uncut.getSize(); ++i)
        {
            // In steps 10 to 15 the sweep offers nothing and the two faces of section 0 are handed
            // out themselves, so only keys with runtime id 1 are counted.
            if (zvaiGetRuntimeIdFromPacked(uncut[i]) == 1)
            {
                sweptFaces.push_back(int(zvaiGetIndexFromPacked(uncut[i])));
            }
        }
        std::sort(sweptFaces.begin(), sweptFaces.end());
        // A sixteenth of 20 faces is 1.25, taken up to 2 per step. Step 0 visits faces 0 and 1,
        // step 9 visits 18 and 19, and the remaining six steps find nothing left. Rounding down
        // would visit one face per step and never reach the last four.
        const std::vector<int> slice = step < 10 ? std::vector<int>{2 * step, 2 * step + 1} : std::vector<int>();
        EXPECT_EQ(sweptFaces, slice);
    }
    // Without a budget the sweep never runs.
    f.m_manager->m_maxCutFacesPerStep = -1;
    f.m_manager->m_stepCount = 0;
    zvArray<zvaiPackedKey> cut, uncut;
    f.m_manager->getUpdatedFaces(ZV_NULL, cut, uncut, ZV_NULL);
    EXPECT_TRUE(uncut.isEmpty());
}

TEST(zvaiOverlapManagerTest, FourteenPaintMaterialsFitAFaceAndFurtherOnesCut)
{
    zvaiDefaultSilhouettePriorityController controller;
    struct Row
    {
        const char* m_name;
        int m_painters;
        int m_cutters;
        int m_expected;
    };
    // A result of -1 means that the list needs no split. Fifteen materials are one too many, so
    // the result 1 is the index where painting starts: context 0 cuts, and the fourteen from index
    // 1 on paint.
    const Row rows[] = {{"13 materials and one cutter", 13, 1, -1}, {"15 materials", 15, 0, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        Section s;
        s.m_numOriginalFaces = 1;
        s.m_faceToGeneratorsMap.setSize(1);
        std::vector<zvaiPointCloudSilhouetteGenerator*> gens;
        // Sized in full before the loop, because the face's list keeps pointers to these elements
        // and a vector that grew would move them.
        std::vector<zvaiSilhouetteGeneratorSectionContext> contexts(size_t(row.m_painters + row.m_cutters));
        for (size_t i = 0; i < contexts.size(); ++i)
        {
            // Painters get different materials counting down from 100, so the first one made
            // carries the largest; cutters get -1, which stands for no material.
            const int material = int(i) < row.m_painters ? 100 - int(i) : -1;
            gens.push_back(boxGenerator(0, 0, 1, material));
            contexts[i].m_generator = gens.back();
            s.m_faceToGeneratorsMap[0].pushBack(&contexts[i]);
        }
        EXPECT_EQ(s.partitionContexts(controller, 0), row.m_expected);
        if (row.m_expected > 0)
        {
            EXPECT_EQ(s.m_faceToGeneratorsMap[0][0]->m_generator->m_materialId, 100) << "the largest material cuts";
        }
        for (auto* g : gens)
        {
            g->removeReference();
        }
    }
}

TEST(zvaiOverlapManagerTest, BadKeysAndStoredFacesAreRefusedWithAReport)
{
    ManagerFixture f;
    f.add(boxGenerator(1.5f, 1.5f, 0.2f));
    f.m_manager->addSection(0, &f.m_list);
    zvTest::MessageCapture capture;
    zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();
    zvArray<zvArray<zvVector4f>> loops;
    zvArray<zvInt32> materials;
    // The three keys are the invalid key, a runtime id without a section, and face 400 in a
    // section of 16 faces. Two of the calls give the id counted below; none may add a loop.
    f.m_manager->gatherSilhouettesForFace(ZV_NULL, ZVAI_INVALID_PACKED_KEY, params, loops, materials);
    f.m_manager->gatherSilhouettesForFace(ZV_NULL, zvaiGetPackedKey(7, 0), params, loops, materials);
    f.m_manager->gatherSilhouettesForFace(ZV_NULL, zvaiGetPackedKey(0, 400), params, loops, materials);
    EXPECT_TRUE(loops.isEmpty());
    EXPECT_EQ(capture.countId(0x4B0E27C2), 2);
    zvaiNavMeshCutFaceTask task;
    zvaiFaceCutResults* none = ZV_NULL;
    task.m_results = none;
    // The key is a good one this time. The missing results are what stops the set-up, and it must
    // stop before it writes to the task.
    f.m_manager->setupMultithreadedFaceTask(ZV_NULL, zvaiGetPackedKey(0, 5), task);
    EXPECT_TRUE(capture.hasId(0x4B0E27C6));
    EXPECT_EQ(task.m_meshInstance, nullptr) << "left unfilled";

    // A recorded section naming a face the section does not have.
    Section recorded = f.section();
    // The section's faces are 0 to 15, so 16 is the first index past them. The rebuild has to drop
    // it with a report rather than use it to index the face lists, which leaves the one good
    // overlap.
    recorded.m_generatorData[0]->m_overlappedFaces.pushBack(16);
    Section& s = f.section();
    s.setStoredState(recorded);
    s.rebuildAfterLoad(true);
    EXPECT_TRUE(capture.hasId(0x5D7E21A8));
    EXPECT_TRUE(s.isOk());
    EXPECT_EQ(s.m_generatorData[0]->m_overlappedFaces.getSize(), 1);

    // A loaded section with data that did not resolve and a face count no key could name.
    Section loaded;
    // The count is checked before anything is sized by it, as it would otherwise ask for
    // 2147483647 face lists. A section refused this way ends with no faces, no data and no lists.
    loaded.m_numOriginalFaces = 0x7FFFFFFF;
    loaded.m_generatorData.pushBack(ZV_NULL);
    loaded.rebuildAfterLoad(false);
    EXPECT_TRUE(capture.hasId(0x2861CF82));
    EXPECT_EQ(loaded.m_numOriginalFaces, 0);
    EXPECT_TRUE(loaded.m_generatorData.isEmpty());
    EXPECT_TRUE(loaded.m_faceToGeneratorsMap.isEmpty());
}

TEST(zvaiOverlapManagerTest, CallsOnWhatTheManagerDoesNotHoldReportAndChangeNothing)
{
    ManagerFixture f;
    zvaiPointCloudSilhouetteGenerator* g = f.add(boxGenerator(1.5f, 1.5f, 0.2f));
    f.m_manager->addSection(0, &f.m_list);
    f.drain();
    // Kept out of the fixture altogether, so the test releases it itself at the end.
    zvaiPointCloudSilhouetteGenerator* stranger = boxGenerator(2.5f, 2.5f, 0.2f);
    zvArray<zvaiSilhouetteGenerator*> strangers;
    strangers.pushBack(stranger);
    Section& s = f.section();
    const int slots = f.m_manager->m_sections.getSize();
    struct Row
    {
        const char* m_name;
        zvUint32 m_id;
        std::function<void()> m_call;
    };
    const Row rows[] = {
        {"removing a generator never added", 0x5D7E21A2, [&] { f.m_manager->removeGenerator(stranger); }},
        {"updating one never added", 0x1F4E8D36, [&] { f.m_manager->updateGeneratorAllSections(stranger); }},
        {"stepping a list that holds one never added", 0x1F4E8D36,
         [&] { f.m_manager->updateOverlaps(strangers, ZV_NULL, zvaiOverlapManager::UPDATE_FORCE_ALL); }},
        {"a section slot without an instance", 0x1F4E8D37, [&] { f.m_manager->addSection(5, &f.m_list); }}};
    // All four calls name something the manager does not hold. Each must report its id exactly
    // once and leave the one section with its single generator, its single overlap and nothing
    // waiting. The slot count matters for addSection(5), since growing the array before looking
    // for the instance would leave empty slots behind.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvTest::MessageCapture capture;
        row.m_call();
        EXPECT_EQ(capture.countId(row.m_id), 1);
        ASSERT_EQ(f.m_manager->m_sections.getSize(), slots) << "the sections stay where they are";
        EXPECT_TRUE(s.isOk());
        EXPECT_EQ(s.m_facePriorities.getSize(), 0);
        ASSERT_EQ(s.m_generatorData.getSize(), 1);
        EXPECT_EQ(s.m_generatorData[0]->m_overlappedFaces.getSize(), 1);
        EXPECT_EQ(s.m_faceToGeneratorsMap[5].getSize(), 1);
    }

    // A face whose context list lost the generator's context: leaving it or removing the
    // generator reports it and touches no other face's list.
    zvTest::MessageCapture capture;
    // Breaks the relation on the face's side only: the generator's data still names face 5, while
    // face 5 no longer lists the generator. Moving away then has to cope with a context that it
    // cannot find.
    s.m_faceToGeneratorsMap[5].clear();
    g->m_transform.m_translation.add(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f));
    f.step();
    EXPECT_TRUE(capture.hasId(0x1F4E8D33));
    EXPECT_EQ(priorities(s), (std::map<int, float>{{5, 1.0f}, {6, 1.0f}})) << "the face it left is still queued";
    EXPECT_TRUE(s.isOk());
    f.drain();
    // The same break on face 6, met by the removal this time. The two paths differ on purpose in
    // these expectations: a step still queues the face that was left, while a removal queues only
    // faces that did list the generator.
    s.m_faceToGeneratorsMap[6].clear();
    f.m_manager->removeGenerator(g);
    EXPECT_TRUE(capture.hasId(0x5D7E21A3));
    EXPECT_EQ(s.m_generatorData.getSize(), 0);
    EXPECT_EQ(s.m_facePriorities.getSize(), 0) << "a face it was not listed on is not queued for it";
    stranger->removeReference();
}

TEST(zvaiOverlapManagerTest, GatheringGivesTheFacesSilhouettesAndTheTaskTheirContexts)
{
    ManagerFixture f;
    zvaiPointCloudSilhouetteGenerator* cutter = f.add(boxGenerator(1.5f, 1.5f, 0.2f));
    // Its box runs from 1.2 to 1.6 on x and y, so it stays inside face 5 as the cutter's does, and
    // both end up in the same context list.
    zvaiPointCloudSilhouetteGenerator* painter = f.add(boxGenerator(1.4f, 1.4f, 0.2f, 3));
    f.m_manager->addSection(0, &f.m_list);
    zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();
    zvArray<zvArray<zvVector4f>> loops;
    zvArray<zvInt32> materials;
    f.m_manager->gatherSilhouettesForFace(ZV_NULL, zvaiTest::face0(5), params, loops, materials);
    ASSERT_EQ(loops.getSize(), 2);
    EXPECT_EQ(materials[0], -1) << "cutting contexts sort first";
    EXPECT_EQ(materials[1], 3);

    // A generator not generating this frame adds no loop.
    f.section().m_generatorData[1]->m_context.m_generatingThisFrame = false;
    loops.clear();
    materials.clear();
    f.m_manager->gatherSilhouettesForFace(ZV_NULL, zvaiTest::face0(5), params, loops, materials);
    EXPECT_EQ(loops.getSize(), 1);

    zvaiNavMeshCutFaceTask task;
    zvaiFaceCutResults results;
    task.m_results = &results;
    task.m_generationParams = &params;
    f.m_manager->setupMultithreadedFaceTask(ZV_NULL, zvaiTest::face0(5), task);
    EXPECT_EQ(task.m_faceKey, zvaiTest::face0(5));
    // Both contexts count, including the one that is not generating this frame, which gathering
    // passed over. The task gets a pointer to the section's own list and no copy, as checked
    // below, so that list must stay as it is until the task has run.
    EXPECT_EQ(task.m_numGeneratorContexts, 2);
    EXPECT_EQ(task.m_firstPaintingIndex, -1);
    EXPECT_EQ(task.m_generatorContexts, f.section().m_faceToGeneratorsMap[5].begin());
    EXPECT_TRUE(task.m_up.allExactlyEqual<4>(f.m_manager->m_referenceFrameAndExtrusion.m_up));
    (void)cutter;
    (void)painter;
}

TEST(zvaiOverlapManagerTest, TheOldCuttersSizeCheckAlsoMeetsContextsNotGeneratingInTheTaskSetUp)
{
    ManagerFixture f;
    f.add(boxGenerator(1.5f, 1.5f, 0.6f));
    f.m_manager->addSection(0, &f.m_list);
    f.section().m_generatorData[0]->m_context.m_generatingThisFrame = false;
    // A face domain (face 5 spans 1 to 2) that the box outgrows.
    zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();
    // The box reaches from 1.5 - 0.6 = 0.9 to 1.5 + 0.6 = 2.1, which is 0.1 beyond the face on
    // each side and well above this limit.
    params.m_maxSilhouetteSize = 0.01f;
    zvaiNavMeshCutter& cutter = *f.m_grid.m_world->m_cutter;
    struct Row
    {
        bool m_useNewCutter;
        int m_setUpReports;
    };
    for (const Row row : {Row{false, 1}, Row{true, 0}})
    {
        SCOPED_TRACE(row.m_useNewCutter ? "new cutter" : "old cutter");
        cutter.m_useNewCutter = row.m_useNewCutter;
        zvTest::MessageCapture capture;
        zvArray<zvArray<zvVector4f>> loops;
        zvArray<zvInt32> materials;
        f.m_manager->gatherSilhouettesForFace(&cutter, zvaiTest::face0(5), params, loops, materials);
        EXPECT_TRUE(loops.isEmpty());
        EXPECT_FALSE(capture.hasId(0x2F8E5A10)) << "gathering skips the context before its box";
        zvaiNavMeshCutFaceTask task;
        zvaiFaceCutResults results;
        task.m_results = &results;
        task.m_generationParams = &params;
        f.m_manager->setupMultithreadedFaceTask(&cutter, zvaiTest::face0(5), task);
        // With the old cutter the set-up measures each listed context, whether it generates or
        // not, and so reports this one. With the new cutter it does not measure it. Either way the
        // context is handed to the task.
        EXPECT_EQ(capture.countId(0x2F8E5A10), row.m_setUpReports);
        EXPECT_EQ(task.m_numGeneratorContexts, 1);
    }
    cutter.m_useNewCutter = true;
}

TEST(zvaiOverlapManagerTest, OnAClimbingMeshTheFaceNormalFramesTheSilhouettesButNotTheTask)
{
    // The world stands on +Y; the grid's faces face +Z.
    ManagerFixture f;
    // Set before the section is added, so that the overlaps are queried with the same up direction
    // that the silhouettes are gathered with.
    f.m_manager->m_referenceFrameAndExtrusion.m_up.set(0.0f, 1.0f, 0.0f, 0.0f);
    f.add(boxGenerator(1.5f, 1.5f, 0.2f));
    f.m_manager->addSection(0, &f.m_list);
    zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();
    params.m_referenceFrame.set(zvVector4f(0.0f, 1.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 1.0f, 0.0f));
    zvaiNavMesh* mesh =
        const_cast<zvaiNavMesh*>(f.m_grid.m_world->m_streamingCollection->getInstanceAt(0)->getOriginalMesh());
    struct Row
    {
        const char* m_name;
        zvUint8 m_meshFlags;
        int m_flatAxis;
    };
    // m_flatAxis is the axis along which the outline should have no extent: 1 for y, the world's
    // up, on a walking mesh, and 2 for z, the face normal, on a climbing one.
    const Row rows[] = {{"walking: along the world's up", 0, 1},
                        {"climbing: along the face normal", zvaiNavMesh::MESH_CLIMBING, 2}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        mesh->m_flags = row.m_meshFlags;
        zvArray<zvArray<zvVector4f>> loops;
        zvArray<zvInt32> materials;
        f.m_manager->gatherSilhouettesForFace(ZV_NULL, zvaiTest::face0(5), params, loops, materials);
        ASSERT_EQ(loops.getSize(), 1);
        // The box's outline, flattened along the frame's up only.
        zvAabb box;
        box.setEmpty();
        for (int i = 0; i < loops[0].getSize(); ++i)
        {
            box.includePoint(loops[0][i]);
        }
        // The box is 0.4 wide on each axis. The flattened axis must come out as 0 and the other
        // two as at least 0.4, which shows both that the outline was projected and along which
        // direction.
        for (int axis = 0; axis < 3; ++axis)
        {
            const float span = box.m_max.getComponent(axis) - box.m_min.getComponent(axis);
            if (axis == row.m_flatAxis)
            {
                EXPECT_NEAR(span, 0.0f, 1e-5f) << axis;
            }
            else
            {
                EXPECT_GE(span, 0.4f - 1e-5f) << axis;
            }
        }

        zvaiNavMeshCutFaceTask task;
        zvaiFaceCutResults results;
        task.m_results = &results;
        task.m_generationParams = &params;
        f.m_manager->setupMultithreadedFaceTask(ZV_NULL, zvaiTest::face0(5), task);
        // The task keeps the world's up in both rows, and only its climbing flag tells them apart,
        // so the code that runs the task must look at the flag before it relies on m_up.
        EXPECT_TRUE(task.m_up.allExactlyEqual<3>(f.m_manager->m_referenceFrameAndExtrusion.m_up));
        EXPECT_EQ(task.m_isClimbing, row.m_meshFlags == zvaiNavMesh::MESH_CLIMBING ? 1 : 0);
    }
    mesh->m_flags = 0;
}

namespace
{
    /// The context list of the first face the generator's data reaches.
    zvArray<zvaiSilhouetteGeneratorSectionContext*>& list(Section& s, Section::GeneratorData& d)
    {
        // Needs data with at least one overlapped face. The rows append to that array and never
        // touch its first entry, so a break and its mend reach the same face.
        return s.m_faceToGeneratorsMap[d.m_overlappedFaces[0]];
    }
} // namespace

TEST(zvaiOverlapManagerTest, OneGeneratorsCheckSeesABrokenEntryOfItsOwnAndTheStepReportsIt)
{
    typedef Section::GeneratorData Data;
    struct Row
    {
        const char* m_name;
        void (*m_break)(Section& s, Data& d);
        void (*m_mend)(Section& s, Data& d);
    };
    // Each break spoils one of the places that hold the relation, and its mend undoes exactly
    // that. The appended face index equals the number of face lists, the first one out of range;
    // the map row points generator 0 at the data of generator 1. The lambdas capture nothing,
    // which lets them convert to plain function pointers.
    const Row rows[] = {
        {"a face no longer lists the context", [](Section& s, Data& d) { list(s, d).clear(); },
         [](Section& s, Data& d) { list(s, d).pushBack(&d.m_context); }},
        {"a face lists it twice", [](Section& s, Data& d) { list(s, d).pushBack(&d.m_context); },
         [](Section& s, Data& d) { list(s, d).popBack(); }},
        {"a face outside the section",
         [](Section& s, Data& d) { d.m_overlappedFaces.pushBack(s.m_faceToGeneratorsMap.getSize()); },
         [](Section&, Data& d) { d.m_overlappedFaces.popBack(); }},
        {"the map names another data",
         [](Section& s, Data& d) { s.m_generatorDataMap->insert(d.m_context.m_generator, 1); },
         [](Section& s, Data& d) { s.m_generatorDataMap->insert(d.m_context.m_generator, 0); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        ManagerFixture f;
        f.add(boxGenerator(0.5f, 0.5f, 0.2f));
        f.add(boxGenerator(3.5f, 3.5f, 0.2f));
        f.m_manager->addSection(0, &f.m_list);
        f.step();
        f.drain();
        Section& s = f.section();
        Data& a = *s.m_generatorData[0];
        Data& b = *s.m_generatorData[1];
        ASSERT_TRUE(s.isOk(a) && s.isOk(b) && s.isOk());
        row.m_break(s, a);
        // The check of one generator's data must find its own fault and must not blame the
        // neighbour for it, while the check of the whole section covers both.
        EXPECT_FALSE(s.isOk(a));
        EXPECT_TRUE(s.isOk(b));
        EXPECT_FALSE(s.isOk());
        {
            // The boxes stay put: the step only checks the entries it would update.
            zvTest::MessageCapture capture;
            f.step();
            EXPECT_TRUE(capture.hasId(0x1F4E8D35));
        }
        row.m_mend(s, a);
        EXPECT_TRUE(s.isOk());
    }
}

namespace
{
    /// The stored set's pairs, to be compared with the priorities it mirrors.
    std::map<int, float> storedPriorities(const Section& s)
    {
        std::map<int, float> out;
        const zvSetIntFloatPair& set = s.m_facePriorities.m_stored;
        // The stored set is a hash table, so the walk covers its whole capacity and skips the
        // slots that hold no pair.
        for (int i = 0; i < set.getCapacity(); ++i)
        {
            if (set.isSlotUsed(i))
            {
                out[set.m_elem[i].m_key] = set.m_elem[i].m_value;
            }
        }
        return out;
    }
} // namespace

TEST(zvaiOverlapManagerTest, ARefusedPriorityLeavesTheSectionAsItWasAndSaysSo)
{
    // A generator over the whole grid, and face 0 already pending: the priorities grow past the
    // stored set's first two sizes, and one face's sum is updated in place.
    struct Row
    {
        const char* m_name;
        bool m_removing;
    };
    for (const Row row : {Row{"added", false}, Row{"removed", true}})
    {
        SCOPED_TRACE(row.m_name);
        std::unique_ptr<ManagerFixture> f;
        zvaiPointCloudSilhouetteGenerator* g = ZV_NULL;
        auto start = [&]
        {
            renew(f);
            // The box runs from 0.6 to 3.4 on x and y and so reaches all 16 faces of the grid. One
            // change then queues 16 priorities, enough to make their storage grow several times.
            g = boxGenerator(2.0f, 2.0f, 1.4f);
            // Goes only to the list of generators to release. If it were in m_list, addSection
            // would take it in and the change under test would have nothing left to add.
            f->m_generators.push_back(g);
            f->add(boxGenerator(0.5f, 0.5f, 0.2f));
            f->m_manager->addSection(0, &f->m_list);
            if (row.m_removing)
            {
                f->m_manager->addGenerator(g);
            }
            f->drain();
            // The room the handed-out faces leave is let go, so that the change must grow the priorities.
            f->section().m_facePriorities.clear();
            f->section().m_facePriorities.optimizeMemory();
            f->section().addFacePriority(0, 2.5f);
        };
        auto change = [&]
        {
            if (row.m_removing)
            {
                f->m_manager->removeGenerator(g);
            }
            else
            {
                f->m_manager->addGenerator(g);
            }
        };
        start();
        const std::map<int, float> before = priorities(f->section());
        change();
        const std::map<int, float> after = priorities(f->section());
        ASSERT_EQ(after.size(), 16u);
        // Face 0 was waiting with 2.5 and the event adds 1, giving 3.5, while the other fifteen
        // faces are inserted as new.
        ASSERT_EQ(after.at(0), 3.5f);
        const int numRefused = zvTest::underEachRefusal(
            start, change,
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                // A refused removal keeps the generator; a refused addition leaves it out or without overlaps.
                const bool kept = row.m_removing ? capture.hasId(0x5A1D0A0D)
                                                 : capture.hasId(0x5A1D0A0E) || capture.hasId(0x5A1D0A0B) ||
                                                       capture.hasId(0x5A1D0A01);
                EXPECT_TRUE(!kept || refused);
                Section& s = f->section();
                EXPECT_TRUE(s.isOk());
                // The pairs and the stored set hold the same priorities twice, so a refusal
                // between the two writes must not leave them apart, whether the change went
                // through or not.
                EXPECT_EQ(priorities(s), storedPriorities(s)) << capture.text();
                EXPECT_EQ(kept ? before : after, priorities(s)) << capture.text();
                if (row.m_removing)
                {
                    EXPECT_EQ(kept, s.getGeneratorData(g) != ZV_NULL) << capture.text();
                }
            });
        EXPECT_GT(numRefused, 0);
        f.reset();
    }
}

// A generator added to a section, by the manager's addGenerator or with the section, under each heap request
// refused in turn: whether it was left out of the section or kept without its overlaps, the next step (or an
// update of the generator in every section) takes it in whole, where it asserted and, unmoved, stayed uncut.
TEST(zvaiOverlapManagerTest, AGeneratorARefusalLeftOutIsTakenInByTheNextUpdate)
{
    struct Row
    {
        const char* m_name;
        bool m_withTheSection;
        bool m_stepping;
    };
    const Row rows[] = {{"added, stepped", false, true},
                        {"added, updated in every section", false, false},
                        {"added with the section, stepped", true, true},
                        {"added with the section, updated in every section", true, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        std::unique_ptr<ManagerFixture> f;
        zvaiPointCloudSilhouetteGenerator* g = ZV_NULL;
        auto start = [&]
        {
            renew(f);
            f->add(boxGenerator(0.5f, 0.5f, 0.2f));
            if (!row.m_withTheSection)
            {
                f->m_manager->addSection(0, &f->m_list);
                f->step();
                f->drain();
            }
            g = f->add(boxGenerator(2.0f, 2.0f, 1.4f));
            // Their shapes are reported once: the step after the add sees no change of its own.
            for (zvaiSilhouetteGenerator* generator : f->m_generators)
            {
                generator->update(f->m_manager->m_referenceFrameAndExtrusion.m_up);
            }
        };
        auto add = [&]
        {
            if (row.m_withTheSection)
            {
                f->m_manager->addSection(0, &f->m_list);
            }
            else
            {
                f->m_manager->addGenerator(g);
            }
        };
        // Gives an empty list both when the section has no data for the generator and when it has
        // data without faces, so either kind of refusal differs from the whole result.
        auto overlaps = [&](const zvaiSilhouetteGenerator* generator)
        {
            const Section::GeneratorData* data = f->section().getGeneratorData(generator);
            std::vector<int> out;
            if (data)
            {
                out.assign(data->m_overlappedFaces.begin(), data->m_overlappedFaces.end());
                std::sort(out.begin(), out.end());
            }
            return out;
        };
        // The small box comes first and the large one second. Both are compared, since an added
        // section can have either of them refused.
        auto both = [&] { return std::make_pair(overlaps(f->m_generators[0]), overlaps(g)); };
        start();
        add();
        const auto whole = both();
        ASSERT_EQ(whole.first, std::vector<int>{0});
        ASSERT_EQ(whole.second.size(), 16u);
        const int numRefused = zvTest::underEachRefusal(
            start, add,
            [&](bool, const zvTest::MessageCapture& capture)
            {
                if (f->m_manager->m_sections.getSize() == 0 || f->section().m_numOriginalFaces == 0)
                {
                    return; // the section itself was refused
                }
                const bool said = capture.hasId(0x5A1D0A0E) || capture.hasId(0x5A1D0A0B) ||
                                  capture.hasId(0x5A1D0A01);
                EXPECT_TRUE(said || both() == whole) << capture.text();
                // Takes away what the add itself queued, so that anything waiting at the end comes
                // from the update that follows.
                f->drain();
                zvTest::MessageCapture later;
                if (row.m_stepping)
                {
                    f->step();
                }
                else
                {
                    for (zvaiSilhouetteGenerator* generator : f->m_generators)
                    {
                        f->m_manager->updateGeneratorAllSections(generator);
                    }
                }
                // An update of a generator that was never added reports this id. One that a
                // refusal left out is a different case: the section knows that something is
                // missing and takes it in quietly.
                EXPECT_FALSE(later.hasId(0x1F4E8D36)) << later.text();
                EXPECT_TRUE(f->section().isOk());
                EXPECT_EQ(whole, both()) << capture.text();
                // Unrefused, the step sees nothing new; the update of every section queues the faces anyway.
                EXPECT_EQ(said || !row.m_stepping, !priorities(f->section()).empty()) << capture.text();
            });
        EXPECT_GT(numRefused, 0);
        f.reset();
    }
}

TEST(zvaiOverlapManagerTest, AGeneratorRefusedToEverySectionIsRemovedWithoutComplaint)
{
    // Refused its data, a generator is in no section: its removal has nothing to remove there.
    std::unique_ptr<ManagerFixture> f;
    zvaiPointCloudSilhouetteGenerator* g = ZV_NULL;
    auto start = [&]
    {
        f.reset();
        f.reset(new ManagerFixture());
        g = boxGenerator(2.0f, 2.0f, 1.4f);
        // Kept out of m_list, so that the section starts without it and only the addGenerator call
        // under refusal can bring it in.
        f->m_generators.push_back(g);
        f->add(boxGenerator(0.5f, 0.5f, 0.2f));
        f->m_manager->addSection(0, &f->m_list);
        f->drain();
    };
    int numLeftOut = 0;
    zvTest::underEachRefusal(start, [&] { f->m_manager->addGenerator(g); },
                             [&](bool, const zvTest::MessageCapture& capture)
                             {
                                 const bool leftOut = capture.hasId(0x5A1D0A0E);
                                 numLeftOut += leftOut ? 1 : 0;
                                 EXPECT_EQ(!leftOut, f->section().getGeneratorData(g) != ZV_NULL);
                                 const zvResult removed = f->m_manager->removeGenerator(g);
                                 // A generator that a refusal left out was still added as far as
                                 // the caller knows, so removing it has to succeed without an
                                 // assert, unlike the removal of a stranger.
                                 EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
                                 EXPECT_TRUE(removed.isSuccess()) << capture.text();
                                 EXPECT_EQ(f->section().getGeneratorData(g), ZV_NULL);
                                 EXPECT_TRUE(f->section().isOk());
                             });
    // At least one run must have left the generator out; otherwise the checks above would only
    // have seen ordinary removals.
    EXPECT_GT(numLeftOut, 0);
    f.reset();
}

namespace
{
    /// Per face, the generators listing it, in list order.
    std::vector<std::vector<const zvaiSilhouetteGenerator*>> faceLists(const Section& s)
    {
        // Empty faces keep their place, so comparing two results checks the number of faces, the
        // members and their order together. Generators are recorded rather than contexts, because
        // a rebuilt section has context objects of its own at other addresses.
        std::vector<std::vector<const zvaiSilhouetteGenerator*>> out(s.m_faceToGeneratorsMap.getSize());
        for (int f = 0; f < s.m_faceToGeneratorsMap.getSize(); ++f)
        {
            for (int c = 0; c < s.m_faceToGeneratorsMap[f].getSize(); ++c)
            {
                out[f].push_back(s.m_faceToGeneratorsMap[f][c]->m_generator);
            }
        }
        return out;
    }
} // namespace

// A section's lookups rebuilt from its stored state, as a recorded section (with its pairs) or a loaded one (the
// stored set alone) under each heap request refused in turn: whole, or said and taken as empty, where a refused map
// was written through (a crash at the first request) and a refused list or priority left the section short.
TEST(zvaiOverlapManagerTest, LookupsRebuiltUnderEachRefusalAreWholeOrTheSectionIsTakenAsEmpty)
{
    // The boxes span 0.4 to 1.6 and 1.4 to 2.6, so both reach face 5. Its list has two entries,
    // and a rebuild that changed their order would be noticed.
    ManagerFixture f;
    f.add(boxGenerator(1.0f, 1.0f, 0.6f));
    f.add(boxGenerator(2.0f, 2.0f, 0.6f));
    f.m_manager->addSection(0, &f.m_list);
    const Section& live = f.section();
    // The section is deliberately not drained: the rebuild has to bring back priorities as well as
    // overlaps, and there must be some to compare.
    ASSERT_FALSE(priorities(live).empty());
    for (const bool loadedForm : {false, true})
    {
        SCOPED_TRACE(loadedForm ? "loaded" : "recorded");
        std::unique_ptr<Section> s;
        zvResult rebuilt = ZV_SUCCESS;
        const int numRefused = zvTest::underEachRefusal(
            [&]
            {
                s.reset();
                s.reset(new Section());
                ASSERT_TRUE(s->setStoredState(live).isSuccess());
                if (loadedForm)
                {
                    // The arrays are freed and not just emptied, so that the rebuild must ask the
                    // heap for them again and more of its requests can be refused.
                    s->m_facePriorities.m_pairs.clearAndDeallocate();
                    s->m_facePriorities.m_slots.clearAndDeallocate();
                }
            },
            [&] { rebuilt = s->rebuildAfterLoad(false); },
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                // The returned result decides which checks apply, and not the refusal: a rebuild
                // that got by without the refused memory counts as whole and is held to the full
                // comparison.
                if (rebuilt.isSuccess())
                {
                    EXPECT_TRUE(s->isOk());
                    EXPECT_EQ(faceLists(*s), faceLists(live));
                    EXPECT_EQ(priorities(*s), priorities(live));
                    EXPECT_EQ(storedPriorities(*s), priorities(live));
                }
                else
                {
                    EXPECT_TRUE(refused);
                    EXPECT_TRUE(capture.hasId(0x6C3A5E03)) << capture.text();
                    EXPECT_EQ(s->m_numOriginalFaces, 0);
                    EXPECT_EQ(s->m_generatorDataMap, nullptr);
                    EXPECT_TRUE(s->m_generatorData.isEmpty());
                    EXPECT_TRUE(s->m_faceToGeneratorsMap.isEmpty());
                    EXPECT_EQ(s->m_facePriorities.getSize(), 0);
                }
            });
        EXPECT_GT(numRefused, 3);
        s.reset();
    }
}

// A second section added under each heap request refused in turn: the slots grow without a copy of the first
// section's lookups, which stays whole, where a refused copy of its map was written through (a crash) and of its
// face lists left it short; a refused second section is said and left empty.
TEST(zvaiOverlapManagerTest, ASectionAddedUnderEachRefusalKeepsTheFirstWholeAndIsWholeOrSaid)
{
    std::unique_ptr<ManagerFixture> f;
    std::vector<std::vector<const zvaiSilhouetteGenerator*>> firstLists;
    zvResult added = ZV_SUCCESS;
    const auto start = [&]
    {
        renew(f);
        // 3 by 3 gives the 9 faces expected below. The instance is set up with runtime id 1, which
        // is also the slot that addSection is asked for.
        zvaiNavMesh* second = zvaiTest::grid(3, 3);
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        instance->init(second, 1, true);
        ASSERT_TRUE(f->m_grid.m_world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
        instance->removeReference();
        second->removeReference();
        f->add(boxGenerator(1.5f, 1.5f, 0.6f));
        f->m_manager->addSection(0, &f->m_list);
        // Taken before the change under test, so that the first section can be compared with what
        // it was before the slots grew.
        firstLists = faceLists(f->section(0));
    };
    const int numRefused = zvTest::underEachRefusal(
        start, [&] { added = f->m_manager->addSection(1, &f->m_list); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            const Section& first = f->section(0);
            EXPECT_TRUE(first.isOk());
            EXPECT_NE(first.getGeneratorData(f->m_generators[0]), nullptr);
            EXPECT_EQ(faceLists(first), firstLists);
            if (added.isFailure())
            {
                EXPECT_TRUE(refused);
                EXPECT_TRUE(capture.hasId(0x6C3A5E05)) << capture.text();
                // The refusal can come while the slots are still growing, and then there is no
                // second slot to look at; if there is one, it must be empty.
                if (f->m_manager->m_sections.getSize() > 1)
                {
                    EXPECT_EQ(f->section(1).m_numOriginalFaces, 0);
                    EXPECT_TRUE(f->section(1).m_generatorData.isEmpty());
                }
            }
            else
            {
                const Section& second = f->section(1);
                EXPECT_EQ(second.m_numOriginalFaces, 9);
                EXPECT_TRUE(second.isOk());
                // A generator refused its data here is left out, for the next step to take in.
                EXPECT_EQ(second.getGeneratorData(f->m_generators[0]) == ZV_NULL, second.m_numLeftOut == 1);
            }
        });
    // A single refusal would only show the first request failing; several are needed to reach the
    // later stages of adding the section.
    EXPECT_GT(numRefused, 3);
    f.reset();
}
