// A world with obstacles cuts its nav mesh through the face cutter this
// library registers, and restores it when they leave.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    using zvaiTest::boxGenerator;

    int hiddenFaces(const zvaiNavMeshInstance& instance)
    {
        int n = 0;
        for (int f = 0; f < instance.getNumOriginalFaces(); ++f)
        {
            n += (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) ? 1 : 0;
        }
        return n;
    }

    /// A grid floor in a world with one box on it; the world's messages are captured from the box's
    /// arrival on.
    struct BoxOnFloor
    {
        BoxOnFloor(int nx, int ny, float x, float y, float half)
            : m_grid(zvaiTest::grid(nx, ny)), m_world(*m_grid.m_world),
              m_instance(*m_world.m_streamingCollection->getInstanceAt(0)), m_box(boxGenerator(x, y, half))
        {
            m_world.addSilhouetteGenerator(m_box);
        }
        ~BoxOnFloor()
        {
            m_world.removeSilhouetteGenerator(m_box);
            m_box->removeReference();
        }

        zvaiTest::GridWorld m_grid;
        zvaiWorld& m_world;
        const zvaiNavMeshInstance& m_instance;
        zvaiPointCloudSilhouetteGenerator* m_box;
        zvTest::MessageCapture m_capture;
    };

    /// Start-up as a program that links this library runs it.
    class zvaiWorldCuttingTest : public ::testing::Test
    {
    protected:
        void SetUp() override { zvModuleRegistration::registerModule(); }
    };
} // namespace

TEST_F(zvaiWorldCuttingTest, AnObstacleCutsTheFacesUnderItAndLeavingRestoresThem)
{
    BoxOnFloor floor(4, 4, 2.0f, 2.0f, 0.3f);
    zvaiWorld& world = floor.m_world;
    const zvaiNavMeshInstance& instance = floor.m_instance;
    world.stepSilhouettesAllSections(ZV_NULL);
    // The four faces under the box, and those of their eight neighbours whose shared edge a piece
    // corner split, relinked as single pieces.
    EXPECT_GE(hiddenFaces(instance), 4) << floor.m_capture.text();
    EXPECT_LE(hiddenFaces(instance), 12) << floor.m_capture.text();
    EXPECT_GT(instance.getNumOwnedFaces(), 8);
    EXPECT_TRUE(world.m_cutter->isValid());

    floor.m_box->m_transform.m_translation.set(10.0f, 10.0f, 0.0f, 0.0f);
    world.stepSilhouettesAllSections(ZV_NULL);
    EXPECT_EQ(world.m_cutter->getNumCutFaces(zvaiTest::face0(5)), 0) << "a face under the box is whole again";
    for (int f = 0; f < instance.getNumOriginalFaces(); ++f)
    {
        EXPECT_LE(world.m_cutter->getNumCutFaces(zvaiTest::face0(f)), 1) << f;
    }
    EXPECT_EQ(floor.m_capture.text(), "");
}

TEST_F(zvaiWorldCuttingTest, UnloadingACutSectionRestoresItFirst)
{
    zvaiTest::GridWorld grid(zvaiTest::grid(4, 4));
    zvaiWorld& world = *grid.m_world;
    zvaiNavMeshInstance* instance = world.m_streamingCollection->getInstanceAt(0);
    instance->addReference();
    zvaiPointCloudSilhouetteGenerator* g = boxGenerator(2.0f, 2.0f, 0.3f);
    world.addSilhouetteGenerator(g);
    world.stepSilhouettesAllSections(ZV_NULL);
    ASSERT_GT(instance->getNumOwnedFaces(), 0);
    zvTest::MessageCapture capture;
    world.unloadNavMeshInstance(instance, ZV_NULL);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(hiddenFaces(*instance), 0);
    EXPECT_EQ(instance->getNumOwnedFaces(), 0);
    // Loaded again, the obstacle cuts it again.
    EXPECT_TRUE(world.loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
    world.stepSilhouettesAllSections(ZV_NULL);
    EXPECT_GT(hiddenFaces(*instance), 0);
    EXPECT_EQ(capture.text(), "");
    world.removeSilhouetteGenerator(g);
    g->removeReference();
    instance->removeReference();
}

TEST_F(zvaiWorldCuttingTest, PersistentKeysResolveWhileTheirFaceAndSectionLast)
{
    typedef zvaiNavMeshCutter Cutter;
    zvaiTest::GridWorld grid(zvaiTest::grid(4, 4));
    zvaiWorld& world = *grid.m_world;
    zvaiNavMeshInstance* instance = world.m_streamingCollection->getInstanceAt(0);
    instance->addReference();
    const Cutter* cutter = world.m_cutter;
    zvaiSectionAccessor accessor(*world.m_streamingCollection);
    // Face 5 lies under the box, face 15 in the far corner.
    const zvaiPackedKey under = zvaiTest::face0(5);
    const zvaiPackedKey far = zvaiTest::face0(15);
    zvaiPersistentFaceKey underKey, farKey;
    Cutter::makePersistentFaceKey(cutter, under, underKey);
    Cutter::makePersistentFaceKey(cutter, far, farKey);
    const zvaiPackedKey farEdge = zvaiGetPackedKey(0, instance->getFace(15).m_startEdgeIndex + 1);
    zvaiPersistentEdgeKey edgeKey;
    cutter->makePersistentEdgeKey(farEdge, far, edgeKey);
    EXPECT_EQ(edgeKey.m_edgeOffset, 1);

    zvaiPointCloudSilhouetteGenerator* g = boxGenerator(2.0f, 2.0f, 0.3f);
    world.addSilhouetteGenerator(g);
    world.stepSilhouettesAllSections(ZV_NULL);
    ASSERT_GE(cutter->getNumCutFaces(under), 2);
    ASSERT_EQ(cutter->getNumCutFaces(far), 0);
    EXPECT_EQ(Cutter::resolvePersistentFaceKey(cutter, underKey), ZVAI_INVALID_PACKED_KEY) << "cut since made";
    EXPECT_EQ(Cutter::resolvePersistentFaceKey(cutter, farKey), far);
    const zvaiPackedKey second = cutter->getFirstCutFaceKey(under) + 1;
    zvaiPersistentFaceKey pieceKey;
    Cutter::makePersistentFaceKey(cutter, second, pieceKey);
    EXPECT_EQ(pieceKey.m_key, under);
    EXPECT_EQ(pieceKey.m_offset, 1);
    EXPECT_EQ(Cutter::resolvePersistentFaceKey(cutter, pieceKey), second);

    // The box leaves: the piece is gone, the face whole again.
    g->m_transform.m_translation.set(10.0f, 10.0f, 0.0f, 0.0f);
    world.stepSilhouettesAllSections(ZV_NULL);
    EXPECT_EQ(Cutter::resolvePersistentFaceKey(cutter, underKey), under);
    EXPECT_EQ(Cutter::resolvePersistentFaceKey(cutter, pieceKey), ZVAI_INVALID_PACKED_KEY);

    // While the section is out, nothing of it resolves, and asking is no fault.
    zvTest::MessageCapture capture;
    world.unloadNavMeshInstance(instance, ZV_NULL);
    zvaiPackedKey faceOut = 0;
    EXPECT_EQ(Cutter::resolvePersistentFaceKey(cutter, farKey), ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(Cutter::resolvePersistentFaceKey(cutter, pieceKey), ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(Cutter::resolvePersistentEdgeKey(cutter, accessor, edgeKey, &faceOut), ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(faceOut, ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(capture.text(), "");

    // A smaller mesh in the slot has no face 15.
    zvaiNavMesh* small = zvaiTest::grid(2, 2);
    ASSERT_TRUE(world.loadNavMesh(small, ZV_NULL, ZV_NULL, true));
    EXPECT_EQ(Cutter::resolvePersistentFaceKey(cutter, farKey), ZVAI_INVALID_PACKED_KEY);
    world.unloadNavMeshInstance(world.m_streamingCollection->getInstanceAt(0), ZV_NULL);
    small->removeReference();
    EXPECT_EQ(capture.text(), "");

    ASSERT_TRUE(world.loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
    ASSERT_EQ(instance->getRuntimeId(), 0);
    EXPECT_EQ(Cutter::resolvePersistentFaceKey(cutter, farKey), far);
    EXPECT_EQ(Cutter::resolvePersistentEdgeKey(cutter, accessor, edgeKey, &faceOut), farEdge);
    EXPECT_EQ(faceOut, far);
    EXPECT_EQ(capture.text(), "");
    world.removeSilhouetteGenerator(g);
    g->removeReference();
    instance->removeReference();
}

TEST_F(zvaiWorldCuttingTest, AWorldWithoutAnOverlapManagerStillRestoresWhatItUnloads)
{
    // As a stored world comes back: its cutter holds the cut pieces, no overlap manager follows them.
    zvaiTest::GridWorld grid(zvaiTest::grid(4, 4));
    zvaiWorld& world = *grid.m_world;
    zvaiNavMeshInstance* instance = world.m_streamingCollection->getInstanceAt(0);
    instance->addReference();
    zvaiPointCloudSilhouetteGenerator* g = boxGenerator(2.0f, 2.0f, 0.3f);
    world.addSilhouetteGenerator(g);
    world.stepSilhouettesAllSections(ZV_NULL);
    ASSERT_GT(instance->getNumOwnedFaces(), 0);
    world.removeSilhouetteGenerator(g);
    zvaiOverlapManager* manager = world.m_overlapManager;
    world.m_overlapManager = ZV_NULL;
    world.unloadNavMeshInstance(instance, ZV_NULL);
    world.m_overlapManager = manager;
    EXPECT_EQ(hiddenFaces(*instance), 0);
    EXPECT_EQ(instance->getNumOwnedFaces(), 0);
    g->removeReference();
    instance->removeReference();
}

TEST_F(zvaiWorldCuttingTest, AnObstacleCutsOnlyTheSectionItStandsOnWhenSectionsAreMoved)
{
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    zvaiNavMesh* meshes[2];
    zvaiStaticTreeNavMeshQueryMediator* mediators[2];
    zvaiNavMeshInstance* instances[2];
    for (int s = 0; s < 2; ++s)
    {
        meshes[s] = zvaiTest::grid(4, 4);
        mediators[s] = zvaiNavMeshUtils::setupQueryMediator(*meshes[s]);
        instances[s] = new zvaiNavMeshInstance();
        instances[s]->init(meshes[s], zvUint32(s + 1), true);
        instances[s]->getReferenceFrame().m_transform.setTranslation(zvVector4f(10.0f * float(s), 0.0f, 0.0f));
        ASSERT_TRUE(world->loadNavMeshInstance(instances[s], mediators[s], ZV_NULL));
    }
    // Over face (2, 2) of the second section, which the first section's face (2, 2) lies 10 m away from.
    zvaiPointCloudSilhouetteGenerator* g = boxGenerator(12.5f, 2.5f, 0.2f);
    world->addSilhouetteGenerator(g);
    world->stepSilhouettesAllSections(ZV_NULL);
    EXPECT_EQ(hiddenFaces(*instances[0]), 0);
    EXPECT_GT(hiddenFaces(*instances[1]), 0);
    EXPECT_TRUE(instances[1]->getFaceFlags(2 * 4 + 2) & zvaiNavMesh::FACE_HIDDEN);
    world->removeSilhouetteGenerator(g);
    g->removeReference();
    world->removeReference();
    for (int s = 0; s < 2; ++s)
    {
        instances[s]->removeReference();
        mediators[s]->removeReference();
        meshes[s]->removeReference();
    }
}

TEST_F(zvaiWorldCuttingTest, ARotatedSectionListsOnlyTheFacesTheBoxOverlaps)
{
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    zvaiNavMesh* mesh = zvaiTest::grid(4, 4);
    zvaiStaticTreeNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(mesh, 1, true);
    // An eighth of a turn about z: a box carried out of section space and back grows twice.
    const float halfAngle = 0.39269908f;
    instance->getReferenceFrame().m_transform.set(zvQuaternionf(0.0f, 0.0f, std::sin(halfAngle), std::cos(halfAngle)),
                                                  zvVector4f(10.0f, 0.0f, 0.0f));
    ASSERT_TRUE(world->loadNavMeshInstance(instance, mediator, ZV_NULL));
    // Inside face (2, 2), 0.11 m short of the edge it shares with face (2, 3) once turned into section space.
    zvVector4f at;
    at.setTransformedPos(instance->getTransform(), zvVector4f(2.5f, 2.75f, 0.0f));
    zvaiPointCloudSilhouetteGenerator* g = boxGenerator(at.getComponent(0), at.getComponent(1), 0.1f);
    g->m_lazyRecomputeDisplacementThreshold = 0.0f;
    world->addSilhouetteGenerator(g);
    world->stepSilhouettesAllSections(ZV_NULL);
    const zvaiOverlapManagerSection::GeneratorData* data = world->m_overlapManager->m_sections[0].getGeneratorData(g);
    ASSERT_NE(data, ZV_NULL);
    ASSERT_EQ(data->m_overlappedFaces.getSize(), 1);
    EXPECT_EQ(data->m_overlappedFaces[0], 2 * 4 + 2);
    EXPECT_TRUE(instance->getFaceFlags(2 * 4 + 2) & zvaiNavMesh::FACE_HIDDEN);
    world->removeSilhouetteGenerator(g);
    g->removeReference();
    world->removeReference();
    instance->removeReference();
    mediator->removeReference();
    mesh->removeReference();
}

TEST_F(zvaiWorldCuttingTest, ABoxMovedAcrossTheFloorLeavesNoCutFaceBehind)
{
    // Steps of a quarter face, so that the box's corners split the edges of faces beside it and
    // those faces are cut, whole, for their links alone.
    BoxOnFloor floor(12, 6, 1.3f, 3.1f, 0.6f);
    zvaiWorld& world = floor.m_world;
    const zvaiNavMeshInstance& instance = floor.m_instance;
    zvaiPointCloudSilhouetteGenerator* g = floor.m_box;
    int firstLeftBehind = -1;
    for (int step = 0; step < 36 && firstLeftBehind < 0; ++step)
    {
        const float boxX = 1.3f + 0.25f * float(step);
        g->m_transform.m_translation.set(boxX, 3.1f, 0.0f, 0.0f);
        world.stepSilhouettesAllSections(ZV_NULL);
        // Only faces the box's widened bounds still reach, or their neighbours, may be cut.
        for (int f = 0; f < instance.getNumOriginalFaces() && firstLeftBehind < 0; ++f)
        {
            if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0 && float(f % 12 + 1) < boxX - 2.0f)
            {
                firstLeftBehind = step;
                ADD_FAILURE() << "face " << f << " is still cut at step " << step;
            }
        }
    }
    g->m_transform.m_translation.set(40.0f, 40.0f, 0.0f, 0.0f);
    world.stepSilhouettesAllSections(ZV_NULL);
    EXPECT_EQ(hiddenFaces(instance), 0);
    EXPECT_EQ(instance.getNumOwnedFaces(), 0);
    EXPECT_EQ(instance.getNumFaces(), instance.getNumOriginalFaces());
    // Every link is the uncut mesh's again, read from the mesh itself: no copy of an edge the box
    // once cut is left behind, or a long walk would pile them up.
    EXPECT_EQ(instance.m_instancedEdges.getSize(), 0);
    EXPECT_EQ(std::count(instance.m_edgeMap.begin(), instance.m_edgeMap.end(), -1), instance.m_edgeMap.getSize());
    const zvaiNavMesh& mesh = *instance.getOriginalMesh();
    ASSERT_EQ(instance.getNumEdges(), mesh.m_edges.getSize());
    for (int e = 0; e < mesh.m_edges.getSize(); ++e)
    {
        EXPECT_EQ(instance.getEdge(e).m_oppositeEdge, mesh.m_edges[e].m_oppositeEdge) << e;
        EXPECT_EQ(instance.getEdge(e).m_oppositeFace, mesh.m_edges[e].m_oppositeFace) << e;
    }
    EXPECT_TRUE(world.m_cutter->isValid());
    EXPECT_EQ(floor.m_capture.text(), "");
}

// A section loaded beside one whose seam faces a box cuts, the world stepped and a path searched across the seam,
// by each clearance reset and with clearances computed or not, under each heap request refused in turn: the world is
// valid after every run and the search reads inside it. The seam's edge matching linked the cut section's pieces to
// the new one's, which a put-back step did not unlink (the cut section, linked to the new one by streaming data
// only, was not saved), leaving links past the new section's faces; a face the refused layout left without its
// entries was reset past the clearance cache's end (heap corruption); refused result and edge lists asserted.
TEST_F(zvaiWorldCuttingTest, ASectionLoadedBesideACutOneAndSteppedUnderEachRefusalLeavesTheWorldValid)
{
    struct Case
    {
        int m_method;
        bool m_precompute;
    } cases[] = {{0, false}, {1, false}, {2, false}, {0, true}, {1, true}, {2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "method " << c.m_method << " precomputed " << c.m_precompute);
        zvaiTest::TwoSectionWorld meshes;
        zvaiWorld* world = ZV_NULL;
        std::vector<zvaiNavMeshInstance*> instances;
        const auto instanceOf = [&](int m)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(meshes.m_meshes[m], zvUint32(m + 1), true);
            instance->getReferenceFrame().m_transform.setTranslation(zvVector4f(2.0f * float(m), 0.0f, 0.0f));
            instances.push_back(instance);
            return instance;
        };
        zvaiNavMeshInstance* b = ZV_NULL;
        const auto prepare = [&]
        {
            if (world)
                world->removeReference();
            zvaiWorld::Cinfo info;
            info.m_precomputeNavMeshClearance = c.m_precompute;
            info.m_clearanceResetMethod = zvUint8(c.m_method);
            world = new zvaiWorld(info);
            world->loadNavMeshInstance(instanceOf(0), meshes.m_mediators[0], ZV_NULL);
            zvaiSilhouetteGenerator* box = boxGenerator(2.0f, 1.0f, 0.3f);
            world->addSilhouetteGenerator(box);
            box->removeReference();
            world->stepSilhouettesAllSections(ZV_NULL);
            b = instanceOf(1);
        };
        const auto make = [&]
        {
            world->loadNavMeshInstance(b, meshes.m_mediators[1], ZV_NULL);
            world->stepSilhouettesAllSections(ZV_NULL);
            const zvaiNavMeshInstance& a = *world->m_streamingCollection->getInstanceAt(0);
            // From A's face 0 to B's face 3, neither under the box (a refused step may still cut B's whole).
            if (b->getRuntimeId() < 0 || (a.getFaceFlags(0) | b->getFaceFlags(3)) & zvaiNavMesh::FACE_HIDDEN)
                return;
            zvaiPathfindingUtil::FindPathInput* in = new zvaiPathfindingUtil::FindPathInput();
            in->m_searchParameters.m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
            in->m_startPoint.set(0.5f, 0.5f, 0.0f, 0.0f);
            in->m_startFaceKey = zvaiGetPackedKey(0, 0);
            in->m_goalPoints.pushBack(zvVector4f(3.5f, 1.5f, 0.0f));
            in->m_goalFaceKeys.pushBack(zvaiGetPackedKey(b->getRuntimeId(), 3));
            in->m_agentInfo.m_diameter = 0.1f;
            zvaiPathfindingUtil::FindPathOutput out;
            zvaiPathfindingUtil::findPath(*world->m_streamingCollection, *in, out);
            in->removeReference();
        };
        int numRefused = 0;
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(::testing::Message() << "request " << refuse);
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            prepare();
            {
                zvTest::ScopedHeap scope(refusing);
                make();
            }
            // The cut's own out-of-memory report and the silhouettes' short pool are asserts of their own.
            for (const std::string& line : capture.lines())
                if (line.find("] Assert:") != std::string::npos && line.find("0x7CCBCA2C") == std::string::npos &&
                    line.find("0x1F1A5E11") == std::string::npos)
                    ADD_FAILURE() << line;
            EXPECT_TRUE(world->m_cutter->isValid());
            EXPECT_TRUE(zvaiStreamingCollection::validateCollection(*world->m_streamingCollection, true, true));
            for (int s = 0; s < world->m_streamingCollection->getNumInstanceInfos(); ++s)
                if (const zvaiNavMeshInstance* i = world->m_streamingCollection->getInstanceAt(s))
                {
                    EXPECT_EQ(i->getNumVertices(), i->m_globalClearanceCache.getSize()) << s;
                    EXPECT_EQ(i->getNumFaces(), i->m_faceClearanceIndices.getSize()) << s;
                }
            const bool refused = refusing.m_count > refuse;
            numRefused += refused ? 1 : 0;
            if (::testing::Test::HasFailure() || !refused)
                break;
        }
        EXPECT_GT(numRefused, 100);
        world->removeReference();
        for (zvaiNavMeshInstance* i : instances)
            i->removeReference();
    }
}
