#include <Ai/Pathfinding/World/zvaiWorld.h>

#include "zvaiWorldTestWorld.h"
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutterInterface.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using zvaiTest::GridWorld;

namespace
{
    /// Adds a two-way user edge half a unit wide across y from the centroid of face a to that of face b.
    void addCentroidUserEdge(zvaiStreamingCollection& collection, const zvaiNavMesh& mesh,
                             const zvaiNavMeshInstance& instance, int a, int b)
    {
        zvVector4f ca, cb;
        zvaiNavMeshUtils::calcFaceCentroid(mesh, a, ca);
        zvaiNavMeshUtils::calcFaceCentroid(mesh, b, cb);
        zvaiUserEdgeUtils::UserEdgePair pair;
        const zvVector4f side(0.0f, 0.25f, 0.0f, 0.0f);
        zvVector4f p;
        p.setAdd(ca, side);
        pair.setPoint(0, p);
        p.setSub(ca, side);
        pair.setPoint(1, p);
        p.setSub(cb, side);
        pair.setPoint(2, p);
        p.setAdd(cb, side);
        pair.setPoint(3, p);
        pair.m_instanceUidA = pair.m_instanceUidB = instance.getSectionUid();
        pair.m_faceA = a;
        pair.m_faceB = b;
        pair.m_direction = zvaiUserEdgeUtils::USER_EDGE_BIDIRECTIONAL;
        zvaiUserEdgeUtils::addUserEdgePair(collection, pair, zvaiUserEdgeUtils::UpdateParameters());
    }

    /// Steps the grid world's silhouettes with heap request refuse refused; answers whether the step reached it.
    bool stepRefusing(GridWorld& grid, int refuse)
    {
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        {
            zvTest::ScopedHeap scope(refusing);
            grid.m_world->stepSilhouettesAllSections(ZV_NULL);
        }
        return refusing.m_count > refuse;
    }

    /// A generator without a shape that counts what the world asks of it.
    class CountingGenerator : public zvaiSilhouetteGenerator
    {
    public:
        CountingGenerator() : zvaiSilhouetteGenerator(GENERATOR_USER_0) {}

        zvaiConvexSilhouetteSet* getCachedSilhouettes(const zvQTransformf&,
                                                      const zvaiSilhouetteGenerationParameters&) override
        {
            return ZV_NULL;
        }
        void invalidateCachedSilhouettes() override { ++m_invalidated; }
        void generateSilhouettes(const zvQTransformf&, const zvaiSilhouetteGenerationParameters&,
                                 zvArrayBase<zvVector4f>&, zvArrayBase<int>&) const override
        {
        }
        void update(const zvVector4f&) override { ++m_updates; }
        void getAabb(const zvQTransformf&, zvAabb& aabbOut) const override { aabbOut.setEmpty(); }
        void getLocalAabb(zvAabb& aabbOut) const override { aabbOut.setEmpty(); }
        bool hasShapeChanged() const override { return false; }
        int getGeneratorSize() const override { return int(sizeof(*this)); }

        int m_invalidated = 0;
        int m_updates = 0;
    };

    struct SilhouetteListener : public zvaiWorld::Listener
    {
        void silhouetteStepCallback(zvaiWorld*, zvaiWorld::StepThreading threading,
                                    const zvBitField* sectionsToStep) override
        {
            m_threading.push_back(threading);
            m_sections.push_back(sectionsToStep);
        }
        void dynamicNavMeshModifiedCallback(zvaiWorld::NavMeshModifiedCallbackContext&) override { ++m_modified; }

        std::vector<int> m_threading;
        std::vector<const zvBitField*> m_sections;
        int m_modified = 0;
    };
} // namespace

TEST(zvaiWorldSilhouetteTest, TheStepTellsTheListenersAndAdvancesTheOverlaps)
{
    GridWorld grid(zvaiTest::grid(3, 3));
    zvaiWorld& world = *grid.m_world;
    SilhouetteListener listener;
    world.addListener(&listener);
    CountingGenerator* generator = new CountingGenerator();
    world.addSilhouetteGenerator(generator);
    EXPECT_EQ(generator->getReferenceCount(), 3) << "the world's list and the loaded section's context";
    zvBitField wrongSize(5, 1);
    zvBitField empty;
    {
        zvTest::MessageCapture capture;
        world.stepSilhouettesAllSections(ZV_NULL);
        world.stepSilhouettesAllSections(&empty);
        EXPECT_FALSE(capture.hasId(0x30CED9A8));
        world.stepSilhouettesAllSections(&wrongSize);
        EXPECT_EQ(capture.countId(0x30CED9A8), 1);
    }
    // Nothing was cut: the listeners heard of each step, and of no modified mesh.
    EXPECT_EQ(listener.m_threading, std::vector<int>(3, zvaiWorld::STEP_SINGLE_THREADED));
    EXPECT_EQ(listener.m_sections, std::vector<const zvBitField*>({ZV_NULL, &empty, &wrongSize}));
    EXPECT_EQ(listener.m_modified, 0);
    EXPECT_EQ(generator->m_updates, 3);
    EXPECT_EQ(world.m_overlapManager->m_stepCount, 3);

    // Removing a generator never added changes nothing; removing the added one drops every reference.
    CountingGenerator* stranger = new CountingGenerator();
    world.removeSilhouetteGenerator(stranger);
    EXPECT_EQ(world.m_silhouetteGenerators.getSize(), 1);
    world.removeSilhouetteGenerator(generator);
    EXPECT_EQ(world.m_silhouetteGenerators.getSize(), 0);
    EXPECT_EQ(generator->getReferenceCount(), 1);
    stranger->removeReference();
    generator->removeReference();

    // A world without an overlap manager (as a stored one may be) steps nothing.
    world.m_overlapManager->removeReference();
    world.m_overlapManager = ZV_NULL;
    world.stepSilhouettesAllSections(ZV_NULL);
    EXPECT_EQ(listener.m_threading.size(), 3u);
}

TEST(zvaiWorldSilhouetteTest, SettingsChangesReachTheOverlapsAndDropEveryCache)
{
    GridWorld grid(zvaiTest::grid(2, 2));
    zvaiWorld& world = *grid.m_world;
    CountingGenerator* a = new CountingGenerator();
    CountingGenerator* b = new CountingGenerator();
    world.addSilhouetteGenerator(a);
    world.addSilhouetteGenerator(b);
    {
        zvTest::MessageCapture capture;
        world.setSilhouetteExtrusion(0.0f);
        EXPECT_FALSE(capture.hasId(0x4167D03F));
        EXPECT_EQ(world.m_overlapManager->m_referenceFrameAndExtrusion.m_cellExtrusion, 0.0f);
        world.setSilhouetteExtrusion(-1.0f);
        EXPECT_EQ(capture.countId(0x4167D03F), 1);
        EXPECT_EQ(world.m_silhouetteExtrusion, -1.0f);
        EXPECT_EQ(world.m_overlapManager->m_referenceFrameAndExtrusion.m_cellExtrusion, -1.0f);
        EXPECT_EQ(capture.countId(0x6F0439C1), 2);
    }
    EXPECT_EQ(a->m_invalidated, 2);
    EXPECT_EQ(b->m_invalidated, 2);
    {
        zvTest::MessageCapture capture;
        world.silhouetteGenerationParametersChanged();
        EXPECT_TRUE(capture.contains(
            "Changing silhouette generation settings is very slow and should not be done at runtime."));
        EXPECT_EQ(world.m_overlapManager->m_sections[0].m_facePriorities.getSize(), 4) << "every face is pending";
    }
    EXPECT_EQ(a->m_invalidated, 3);
    EXPECT_EQ(b->m_invalidated, 3);

    // A recorded state replaces the generators and the sections' data.
    zvArray<zvaiSilhouetteGenerator*> recorded;
    recorded.pushBack(b);
    zvArray<zvaiOverlapManagerSection> sections;
    sections.pushBack(world.m_overlapManager->m_sections[0]);
    world.restoreSilhouetteState(recorded, sections);
    EXPECT_EQ(world.m_silhouetteGenerators.getSize(), 1);
    EXPECT_EQ(world.m_overlapManager->m_sections[0].m_generatorData.getSize(), 2);
    EXPECT_EQ(world.m_overlapManager->m_sections[0].m_numOriginalFaces, 4);
    sections.clearAndDeallocate();
    a->removeReference();
    b->removeReference();
}

// A generator over the whole grid removed from the world, and a settings change, with the priorities' room let go,
// under each heap request refused in turn: the removal is whole or, said, the world keeps the generator, which
// asking again removes from the world and every section (it was dropped while the section kept its faces, unsaid);
// the settings change marks every face or says that some keep their cuts.
TEST(zvaiWorldSilhouetteTest, ARefusedRemovalOrSettingsChangeIsSaidAndLosesNothing)
{
    std::unique_ptr<GridWorld> grid;
    zvaiSilhouetteGenerator* g = ZV_NULL;
    auto start = [&]
    {
        grid.reset();
        grid.reset(new GridWorld(zvaiTest::grid(4, 4)));
        g = zvaiTest::boxGenerator(2.0f, 2.0f, 1.4f);
        grid->m_world->addSilhouetteGenerator(g);
        g->removeReference();
        grid->m_world->stepSilhouettesAllSections(ZV_NULL);
        zvaiFacePriorities& priorities = grid->m_world->m_overlapManager->m_sections[0].m_facePriorities;
        priorities.clear();
        priorities.optimizeMemory();
    };
    auto held = [&]
    {
        return grid->m_world->m_overlapManager->m_sections[0].getGeneratorData(g) != ZV_NULL;
    };
    auto listed = [&] { return grid->m_world->m_silhouetteGenerators.indexOf(g) >= 0; };
    int numKept = 0;
    int numSaid = 0;
    const int numRemovals = zvTest::underEachRefusal(
        start, [&] { grid->m_world->removeSilhouetteGenerator(g); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            const bool kept = capture.hasId(0x5A1D0A0F);
            EXPECT_TRUE(!kept || (refused && capture.hasId(0x5A1D0A0D)));
            EXPECT_EQ(kept, listed()) << capture.text();
            EXPECT_EQ(kept, held()) << capture.text();
            if (kept)
            {
                ++numKept;
                EXPECT_EQ(g->getReferenceCount(), 2) << "the world's list and the section's context";
                grid->m_world->stepSilhouettesAllSections(ZV_NULL);
                grid->m_world->removeSilhouetteGenerator(g);
                EXPECT_FALSE(listed());
                EXPECT_FALSE(held());
            }
            EXPECT_EQ(grid->m_world->m_overlapManager->m_sections[0].m_facePriorities.getSize(), 16);
        });
    EXPECT_GT(numRemovals, 0);
    EXPECT_GT(numKept, 0);
    const int numChanges = zvTest::underEachRefusal(
        start, [&] { grid->m_world->silhouetteGenerationParametersChanged(); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            const bool said = capture.hasId(0x5A1D0A10);
            numSaid += said ? 1 : 0;
            EXPECT_TRUE(!said || refused);
            EXPECT_EQ(said, grid->m_world->m_overlapManager->m_sections[0].m_facePriorities.getSize() != 16)
                << capture.text();
        });
    EXPECT_GT(numChanges, 0);
    EXPECT_GT(numSaid, 0);
    grid.reset();
}

TEST(zvaiWorldSilhouetteTest, ARemovedGeneratorLeavesTheOverlapsOrStaysListed)
{
    // Over the whole grid with no face pending: the removal gives every face its restore.
    std::unique_ptr<GridWorld> grid;
    zvaiPointCloudSilhouetteGenerator* generator = ZV_NULL;
    auto start = [&]
    {
        if (generator)
        {
            generator->removeReference();
        }
        grid.reset();
        grid.reset(new GridWorld(zvaiTest::grid(4, 4)));
        generator = zvaiTest::boxGenerator(2.0f, 2.0f, 1.4f);
        grid->m_world->addSilhouetteGenerator(generator);
        zvArray<zvaiPackedKey> cut, uncut;
        grid->m_world->m_overlapManager->getUpdatedFaces(ZV_NULL, cut, uncut, ZV_NULL);
        grid->m_world->m_overlapManager->m_sections[0].m_facePriorities.clear();
        grid->m_world->m_overlapManager->m_sections[0].m_facePriorities.optimizeMemory();
    };
    const int numRefused = zvTest::underEachRefusal(
        start, [&] { grid->m_world->removeSilhouetteGenerator(generator); },
        [&](bool, const zvTest::MessageCapture& capture)
        {
            zvaiWorld& world = *grid->m_world;
            const bool listed = world.m_silhouetteGenerators.indexOf(generator) >= 0;
            const bool held = world.m_overlapManager->m_sections[0].getGeneratorData(generator) != ZV_NULL;
            // Held by the overlaps but no longer listed, it would cut its faces for good: nothing removes it.
            EXPECT_EQ(listed, held) << capture.text();
            if (listed)
            {
                world.removeSilhouetteGenerator(generator);
                EXPECT_EQ(world.m_overlapManager->m_sections[0].getGeneratorData(generator), ZV_NULL);
            }
        });
    EXPECT_GT(numRefused, 0);
    grid.reset();
    generator->removeReference();
}

// A recorded state (a box over the grid, stepped) restored into a world holding another box, under each heap request
// refused in turn: the world takes the recorded generators and section whole, or, said, keeps its own (a section
// refused its copy was left empty beside the recorded generators, unsaid to the caller).
TEST(zvaiWorldSilhouetteTest, ARefusedRestoreIsSaidAndKeepsTheWorldsState)
{
    GridWorld recording(zvaiTest::grid(4, 4));
    zvaiSilhouetteGenerator* g = zvaiTest::boxGenerator(2.0f, 2.0f, 1.4f);
    recording.m_world->addSilhouetteGenerator(g);
    recording.m_world->stepSilhouettesAllSections(ZV_NULL);
    zvArray<zvaiSilhouetteGenerator*> generators;
    generators.pushBack(g);
    zvArray<zvaiOverlapManagerSection> sections;
    sections.pushBack(recording.m_world->m_overlapManager->m_sections[0]);
    ASSERT_NE(sections[0].getGeneratorData(g), nullptr);

    std::unique_ptr<GridWorld> grid;
    zvaiSilhouetteGenerator* h = ZV_NULL;
    zvResult restored = ZV_SUCCESS;
    int numSaid = 0;
    zvTest::underEachRefusal(
        [&]
        {
            grid.reset();
            grid.reset(new GridWorld(zvaiTest::grid(4, 4)));
            h = zvaiTest::boxGenerator(1.0f, 1.0f, 0.4f);
            grid->m_world->addSilhouetteGenerator(h);
            h->removeReference();
            grid->m_world->stepSilhouettesAllSections(ZV_NULL);
        },
        [&] { restored = grid->m_world->restoreSilhouetteState(generators, sections); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            const zvaiWorld& world = *grid->m_world;
            const zvaiOverlapManagerSection& section = world.m_overlapManager->m_sections[0];
            const bool said = capture.hasId(0x40A1AF19);
            numSaid += said ? 1 : 0;
            EXPECT_EQ(said, restored.isFailure()) << capture.text();
            EXPECT_TRUE(!said || refused);
            const zvaiSilhouetteGenerator* held = said ? h : g;
            const zvaiSilhouetteGenerator* gone = said ? g : h;
            ASSERT_EQ(world.m_silhouetteGenerators.getSize(), 1);
            EXPECT_EQ(world.m_silhouetteGenerators[0], held);
            EXPECT_NE(section.getGeneratorData(held), nullptr);
            EXPECT_EQ(section.getGeneratorData(gone), nullptr);
            EXPECT_EQ(section.m_numOriginalFaces, 16);
            EXPECT_TRUE(section.isOk());
        });
    EXPECT_GT(numSaid, 0);
    grid.reset();
    sections.clearAndDeallocate();
    generators.clearAndDeallocate();
    g->removeReference();
}

// A box cutting a face that has a user edge, stepped under each heap request refused in turn: a step the cutter put
// back leaves the face its user edge and the partner's link to it, as a step that never began does (the edges were
// taken off before the step's save point, so a put-back step left both faces without a link).
TEST(zvaiWorldSilhouetteTest, AStepPutBackKeepsTheUserEdgesOfItsFaces)
{
    const int a = 14, b = 16;
    int numRefused = 0;
    int numPutBack = 0;
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(::testing::Message() << "request " << refuse);
        GridWorld grid(zvaiTest::grid(6, 6));
        zvaiNavMeshInstance& instance = *grid.m_world->m_streamingCollection->getInstanceAt(0);
        zvVector4f ca;
        zvaiNavMeshUtils::calcFaceCentroid(*grid.m_mesh, a, ca);
        addCentroidUserEdge(*grid.m_world->m_streamingCollection, *grid.m_mesh, instance, a, b);
        ASSERT_EQ(1, instance.getFace(a).m_numUserEdges);
        zvaiSilhouetteGenerator* box = zvaiTest::boxGenerator(ca.getComponent<0>(), ca.getComponent<1>(), 0.2f);
        grid.m_world->addSilhouetteGenerator(box);
        box->removeReference();

        zvTest::MessageCapture capture;
        const bool refused = stepRefusing(grid, refuse);
        numRefused += refused ? 1 : 0;
        // The cut's and the owned faces' own out-of-memory reports are asserts of theirs.
        for (const std::string& line : capture.lines())
            if (line.find("] Assert:") != std::string::npos && line.find("0x7CCBCA2C") == std::string::npos &&
                line.find("0x3FBF6475") == std::string::npos)
                ADD_FAILURE() << line << capture.text();
        const bool cut = (instance.getFaceFlags(a) & zvaiNavMesh::FACE_HIDDEN) != 0;
        EXPECT_TRUE(cut || refused);
        if (!cut)
        {
            ++numPutBack;
            EXPECT_EQ(1, instance.getFace(a).m_numUserEdges) << capture.text();
            const zvaiNavMesh::Face& partner = instance.getFace(b);
            ASSERT_EQ(1, partner.m_numUserEdges);
            EXPECT_TRUE(instance.getEdge(partner.m_startUserEdgeIndex).hasOpposite());
        }
        if (::testing::Test::HasFailure() || !refused)
            break;
    }
    EXPECT_GT(numRefused, 10);
    EXPECT_GT(numPutBack, 10);
}

namespace
{
    /// A face cutter that fails every face it is given, noting each.
    class FailingFaceCutter : public zvaiFaceCutterInterface
    {
    public:
        void setDomainQuantum(zvReal) override {}
        void reset(zvUint32 faceKey) override { s_faces.push_back(faceKey); }
        bool addFaceLoop(const zvaiNavMeshInstance&, const zvVector4f&, bool, zvUint32 faceKey, const zvVector4f&,
                         zvArray<zvVector4f>&, zvArray<zvInt32>&) override
        {
            s_faces.push_back(faceKey);
            return true;
        }
        bool addSilLoop(const zvVector4f*, int, zvInt32) override { return true; }
        bool computeCxDecompOfCutFace(zvaiFaceCutResults&, const zvArray<zvVector4f>&,
                                      const zvArray<zvInt32>&) override
        {
            return false;
        }
        const zvVector4f& getUp() const override { return m_up; }

        static zvaiFaceCutterInterface* create(bool) { return new FailingFaceCutter(); }
        static void destroy(zvaiFaceCutterInterface* cutter) { delete cutter; }

        static inline std::vector<zvUint32> s_faces;
        zvVector4f m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
    };
} // namespace

// Every face the face cutter failed on, in a step under each heap request refused in turn, stays queued to be cut
// again: the cutter queues it once more after the step's own faces, an append that may need the queue to grow.
TEST(zvaiWorldSilhouetteTest, AFaceTheCutterFailedOnStaysQueuedUnderEachRefusal)
{
    const zvaiFaceCutterHooks::CreateFunc create = zvaiFaceCutterHooks::s_create;
    const zvaiFaceCutterHooks::DestroyFunc destroy = zvaiFaceCutterHooks::s_destroy;
    int numRefused = 0;
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(::testing::Message() << "request " << refuse);
        GridWorld grid(zvaiTest::grid(6, 6));
        zvaiSilhouetteGenerator* box = zvaiTest::boxGenerator(2.5f, 2.5f, 0.6f);
        grid.m_world->addSilhouetteGenerator(box);
        box->removeReference();
        zvaiFaceCutterHooks::s_create = FailingFaceCutter::create;
        zvaiFaceCutterHooks::s_destroy = FailingFaceCutter::destroy;
        FailingFaceCutter::s_faces.clear();
        zvTest::MessageCapture capture;
        const bool refused = stepRefusing(grid, refuse);
        zvaiFaceCutterHooks::s_create = create;
        zvaiFaceCutterHooks::s_destroy = destroy;
        numRefused += refused ? 1 : 0;
        const zvArray<zvUint32>& queued = grid.m_world->m_cutter->m_forceRecutFaceKeys;
        for (zvUint32 key : FailingFaceCutter::s_faces)
        {
            EXPECT_GE(queued.indexOf(key), 0) << "face " << key << "\n" << capture.text();
        }
        if (::testing::Test::HasFailure() || !refused)
            break;
    }
    EXPECT_GT(numRefused, 3);
}

// The cluster graph counts the user edges of the face a put-back step keeps: the step took them off the cluster
// graph (which no save point holds) while the put-back restored them on the nav mesh, so the graph lost the
// cluster edge the face's user edge still opens. A step that holds counts them down.
TEST(zvaiWorldSilhouetteTest, AStepPutBackKeepsTheClusterEdgesOfItsUserEdges)
{
    const int a = 14, b = 16, c = 26, d = 28;
    int numPutBack = 0;
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(::testing::Message() << "request " << refuse);
        zvaiNavMesh* mesh = zvaiTest::grid(6, 6);
        for (int f = 0; f < mesh->getNumFaces(); ++f)
            mesh->m_faces[f].m_clusterIndex = (f % 6) < 3 ? 0 : 1;
        zvaiDirectedGraphExplicitCost* clusters = new zvaiDirectedGraphExplicitCost();
        for (int n = 0; n < 2; ++n)
        {
            clusters->m_positions.pushBack(zvVector4f(zvReal(1 + 3 * n), 3.0f, 0.0f));
            zvaiDirectedGraphExplicitCost::Node node = {0, 0};
            clusters->m_nodes.pushBack(node);
        }
        clusters->setEdgeDataStriding(0, 0);
        GridWorld grid(mesh, zvaiWorld::Cinfo(), clusters);
        clusters->removeReference();
        zvaiStreamingCollection& collection = *grid.m_world->m_streamingCollection;
        zvaiNavMeshInstance& instance = *collection.getInstanceAt(0);
        zvaiDirectedGraphInstance* graph = collection.getClusterGraphInstanceAt(0);
        ASSERT_TRUE(graph != ZV_NULL);
        zvVector4f ca;
        zvaiNavMeshUtils::calcFaceCentroid(*grid.m_mesh, a, ca);
        addCentroidUserEdge(collection, *grid.m_mesh, instance, a, b);
        ASSERT_EQ(1, instance.getFace(a).m_numUserEdges);
        // A second pair between the same clusters, far from the box: the cluster edges must outlive face a's.
        zvVector4f cc;
        zvaiNavMeshUtils::calcFaceCentroid(*grid.m_mesh, c, cc);
        addCentroidUserEdge(collection, *grid.m_mesh, instance, c, d);
        // Each direction gives the cluster it reaches an edge back to the one it leaves.
        ASSERT_EQ(1, graph->getOwnedEdgeRun(0).m_numEdges);
        ASSERT_EQ(1, graph->getOwnedEdgeRun(1).m_numEdges);
        zvaiSilhouetteGenerator* box = zvaiTest::boxGenerator(ca.getComponent<0>(), ca.getComponent<1>(), 0.2f);
        grid.m_world->addSilhouetteGenerator(box);
        box->removeReference();

        zvTest::MessageCapture capture;
        const bool refused = stepRefusing(grid, refuse);
        const bool cut = (instance.getFaceFlags(a) & zvaiNavMesh::FACE_HIDDEN) != 0;
        if (!cut && instance.getFace(a).m_numUserEdges == 1)
        {
            ++numPutBack;
            // The face still opens both directions: the cluster graph still has both edges.
            EXPECT_EQ(1, graph->getOwnedEdgeRun(0).m_numEdges);
            EXPECT_EQ(1, graph->getOwnedEdgeRun(1).m_numEdges);
        }
        // The next step cuts the face and takes its user edges off: the other pair still opens both clusters.
        grid.m_world->stepSilhouettesAllSections(ZV_NULL);
        EXPECT_NE(0, instance.getFaceFlags(a) & zvaiNavMesh::FACE_HIDDEN);
        EXPECT_EQ(1, graph->getOwnedEdgeRun(0).m_numEdges) << "after the next step";
        EXPECT_EQ(1, graph->getOwnedEdgeRun(1).m_numEdges) << "after the next step";
        // Cutting the other pair's face takes the last user edge of each cluster edge.
        zvaiSilhouetteGenerator* other = zvaiTest::boxGenerator(cc.getComponent<0>(), cc.getComponent<1>(), 0.2f);
        grid.m_world->addSilhouetteGenerator(other);
        other->removeReference();
        grid.m_world->stepSilhouettesAllSections(ZV_NULL);
        EXPECT_NE(0, instance.getFaceFlags(c) & zvaiNavMesh::FACE_HIDDEN);
        EXPECT_EQ(0, graph->getOwnedEdgeRun(0).m_numEdges) << "after the last step";
        EXPECT_EQ(0, graph->getOwnedEdgeRun(1).m_numEdges) << "after the last step";
        if (::testing::Test::HasFailure() || !refused)
            break;
    }
    EXPECT_GT(numPutBack, 10);
}
