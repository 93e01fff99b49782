// The nav-mesh viewers on AI worlds that load, unload, cut and step: the
// geometry viewer's blocks, ids, colours and edge wireframes, what it sends
// on cuts, moves and unloads, and the six immediate viewers' one setting.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeTestVolumes.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "../zvaiViewerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using zvaiViewerTest::faceMapId;
using zvaiViewerTest::Handler;
using zvaiViewerTest::Shape;
using zvaiViewerTest::Viewer;
using zvaiViewerTest::World;
typedef zvaiNavMeshGeometryViewer GeometryViewer;

namespace
{
    class zvaiNavMeshViewers : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The face cutter registers with the module, as in a program that links it.
            zvModuleRegistration::registerModule();
            m_context = new zvaiViewerContext();
            m_context->addWorld(m_world.m_world);
        }
        void TearDown() override { m_context->removeReference(); }

        /// Points of wireframe i (1 .. 4) summed over the added blocks (five objects each, in id order).
        int wirePoints(int i) const
        {
            size_t n = 0;
            for (size_t k = 0; k < m_handler.m_added.size(); ++k)
            {
                const auto& a = m_handler.m_added[k];
                if (int(k % 5) == i && a.second.size() == 1 && a.second[0].m_type == ZV_DISPLAY_WIREFRAME)
                    n += a.second[0].m_points.size();
            }
            return int(n);
        }
        int triangles() const
        {
            int n = 0;
            for (const auto& a : m_handler.m_added)
                for (const Shape& s : a.second)
                    n += s.m_triangles;
            return n;
        }

        World m_world;
        zvaiViewerContext* m_context = ZV_NULL;
        Handler m_handler;
    };

    std::vector<zvDisplayId> fiveFrom(zvDisplayId id)
    {
        return {id, id + 1, id + 2, id + 3, id + 4};
    }

    std::vector<zvDisplayId> blockIds(const GeometryViewer::InstanceDisplay& record)
    {
        std::vector<zvDisplayId> ids;
        for (int b = 0; b < record.m_blocks.getSize(); ++b)
            for (zvDisplayId id : fiveFrom(record.m_blocks[b].m_id))
                ids.push_back(id);
        if (record.m_ownedFacesId != 0)
            for (zvDisplayId id : fiveFrom(record.m_ownedFacesId))
                ids.push_back(id);
        return ids;
    }

    /// The ids of the geometries the handler was told to add and not told to remove, and those of the blocks the
    /// viewer holds, each sorted.
    template <class VIEWER>
    std::pair<std::vector<zvDisplayId>, std::vector<zvDisplayId>> shownAndHeld(zvaiViewerTest::Handler& handler,
                                                                               VIEWER& viewer)
    {
        std::vector<zvDisplayId> shown = handler.ids("addGeometry");
        for (zvDisplayId id : handler.ids("removeGeometry"))
        {
            const auto it = std::find(shown.begin(), shown.end(), id);
            if (it != shown.end())
                shown.erase(it);
        }
        std::vector<zvDisplayId> held;
        for (int i = 0; i < viewer->m_instances.getSize(); ++i)
            for (zvDisplayId id : blockIds(viewer->m_instances[i]))
                held.push_back(id);
        std::sort(shown.begin(), shown.end());
        std::sort(held.begin(), held.end());
        return {shown, held};
    }
} // namespace

TEST_F(zvaiNavMeshViewers, AnInstanceIsShownInBlocksOf1024FacesMovedOnceAndRemovedWithItsIds)
{
    zvaiNavMeshInstance* instance = m_world.load(50, 50, 1);
    Viewer<GeometryViewer> viewer({m_context}, &m_handler);
    EXPECT_TRUE(m_handler.m_calls.empty()) << "loaded before the viewer: found at the first step";
    m_world.step();

    ASSERT_EQ(1, viewer->m_instances.getSize());
    const GeometryViewer::InstanceDisplay& record = viewer->m_instances[0];
    ASSERT_EQ(3, record.m_blocks.getSize());
    const int expected[3][2] = {{0, 1024}, {1024, 1024}, {2048, 452}};
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ(expected[b][0], record.m_blocks[b].m_firstFace);
        EXPECT_EQ(expected[b][1], record.m_blocks[b].m_numFaces);
        EXPECT_EQ(faceMapId(instance, expected[b][0]), record.m_blocks[b].m_id);
    }
    EXPECT_EQ(4096u, record.m_blocks[1].m_id - record.m_blocks[0].m_id);
    EXPECT_EQ(0u, record.m_ownedFacesId);
    EXPECT_EQ(blockIds(record), m_handler.ids("addGeometry"));
    EXPECT_EQ(15u, m_handler.m_added.size());
    EXPECT_TRUE(m_handler.allTagged(GeometryViewer::s_tag));

    // Faces as fans, every interior edge once (also where blocks meet), the boundary apart.
    EXPECT_EQ(5000, triangles());
    EXPECT_EQ(2 * 4900, wirePoints(1));
    EXPECT_EQ(2 * 200, wirePoints(2));
    EXPECT_EQ(0, wirePoints(3));
    EXPECT_EQ(0, wirePoints(4));
    const zvaiNavMeshDebugUtils::DebugInfo& s = viewer->m_settings;
    const zvUint32 f = s.m_faceColor, e = s.m_sharedEdgeColor;
    const zvDisplayId id = record.m_blocks[2].m_id;
    EXPECT_EQ(((f >> 1) & 0x7F000000u) | (f & 0xFFFFFFu), m_handler.colorOf(id));
    EXPECT_EQ(e, m_handler.colorOf(id + 1));
    EXPECT_EQ(s.m_boundaryEdgeColor, m_handler.colorOf(id + 2));
    EXPECT_EQ(s.m_externalEdgeColor, m_handler.colorOf(id + 3));
    EXPECT_EQ(((((f ^ e) >> 1) & 0x7F7F7Fu) + (f & e)) | 0xFF000000u, m_handler.colorOf(id + 4));
    // The record starts from a zero transform: the first step places every object once.
    EXPECT_EQ(blockIds(record), m_handler.ids("updateGeometry"));

    // At rest nothing retained is sent; a new display offset moves everything once.
    m_handler.clear();
    m_world.step();
    EXPECT_TRUE(m_handler.m_calls.empty());
    m_context->setDisplayOffset(zvVector4f(1.0f, 2.0f, 3.0f, 0.0f));
    m_world.step();
    m_world.step();
    ASSERT_EQ(15u, m_handler.m_calls.size());
    for (const auto& c : m_handler.m_calls)
    {
        EXPECT_EQ("updateGeometry", c.m_op);
        EXPECT_TRUE(c.m_points[0].allExactlyEqual<3>(zvVector4f(1.0f, 2.0f, 3.0f, 0.0f)));
    }

    // Unloading removes the five ids of every block.
    const std::vector<zvDisplayId> ids = blockIds(record);
    m_handler.clear();
    m_world.unload(instance);
    EXPECT_EQ(ids, m_handler.ids("removeGeometry"));
    EXPECT_EQ(15u, m_handler.m_calls.size());
    EXPECT_TRUE(viewer->m_instances.isEmpty());
}

TEST_F(zvaiNavMeshViewers, EdgesLandInTheirWireframesOnce)
{
    // Two faces side by side: edge 1 of face 0 and edge 7 of face 1 are twins.
    struct Case
    {
        const char* name;
        std::function<void(zvaiNavMesh&)> mesh;
        std::function<void(zvaiNavMeshInstance&)> instance;
        int triangles, shared, boundary, external, retriangulated;
    };
    const auto flag = [](int a, int b, zvUint8 flags) {
        return [=](zvaiNavMesh& m) { m.m_edges[a].m_flags |= flags, m.m_edges[b].m_flags |= flags; };
    };
    const auto none = [](zvaiNavMesh&) {};
    const auto whole = [](zvaiNavMeshInstance&) {};
    const Case cases[] = {
        {"plain", none, whole, 4, 1, 6, 0, 0},
        {"second face hidden", none, [](zvaiNavMeshInstance& i) { i.m_faceFlags[1] = zvaiNavMesh::FACE_HIDDEN; }, 2, 1,
         3, 0, 0},
        {"all hidden", none,
         [](zvaiNavMeshInstance& i) { i.m_faceFlags[0] = i.m_faceFlags[1] = zvaiNavMesh::FACE_HIDDEN; }, 0, 0, 0, 0, 0},
        {"external twins", flag(1, 7, zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE), whole, 4, 0, 6, 2, 0},
        {"external and retriangulated",
         flag(1, 7, zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE | zvaiNavMesh::EDGE_RETRIANGULATED), whole, 4, 0, 6, 2, 0},
        {"retriangulated twins", flag(1, 7, zvaiNavMesh::EDGE_RETRIANGULATED), whole, 4, 0, 6, 0, 1},
        {"twins disagree", [](zvaiNavMesh& m) { m.m_edges[7].m_a = 5; }, whole, 4, 2, 6, 0, 0},
    };
    Viewer<GeometryViewer> viewer({m_context}, &m_handler);
    for (const Case& c : cases)
    {
        zvaiNavMesh* mesh = zvaiTest::grid(2, 1);
        c.mesh(*mesh);
        zvaiNavMeshInstance* instance = zvaiViewerTest::makeInstance(mesh, 9);
        c.instance(*instance);
        m_handler.clear();
        viewer->addInstance(instance, m_world.m_world);
        EXPECT_EQ(5u, m_handler.m_added.size()) << c.name;
        EXPECT_EQ(c.triangles, triangles()) << c.name;
        EXPECT_EQ(2 * c.shared, wirePoints(1)) << c.name;
        EXPECT_EQ(2 * c.boundary, wirePoints(2)) << c.name;
        EXPECT_EQ(2 * c.external, wirePoints(3)) << c.name;
        EXPECT_EQ(2 * c.retriangulated, wirePoints(4)) << c.name;
        EXPECT_EQ(0, viewer->removeInstance(instance)) << c.name;
        EXPECT_EQ(-1, viewer->removeInstance(instance)) << c.name;
        instance->removeReference();
        mesh->removeReference();
    }
}

TEST_F(zvaiNavMeshViewers, OwnedFacesAloneMakeOneBlockAndInstancesWithoutAFaceMapGetIdsOfTheirOwn)
{
    Viewer<GeometryViewer> viewer({m_context}, &m_handler);

    // No original faces, three owned triangles.
    zvaiNavMesh* empty = new zvaiNavMesh();
    zvaiNavMeshInstance* owned = zvaiViewerTest::makeInstance(empty, 7);
    const zvVector4f corners[5] = {zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(1, 1, 0, 0),
                                   zvVector4f(0, 1, 0, 0), zvVector4f(2, 0, 0, 0)};
    ASSERT_TRUE(owned->appendOwnedVertices(corners, 5).isSuccess());
    ASSERT_TRUE(owned->setNumOwnedEdges(9).isSuccess());
    ASSERT_TRUE(owned->setNumOwnedFaces(3).isSuccess());
    const int tris[3][3] = {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}};
    for (int f = 0; f < 3; ++f)
    {
        zvaiNavMesh::Face& face = owned->getOwnedFace(f);
        face = zvaiNavMesh::Face();
        face.m_startEdgeIndex = 3 * f;
        face.m_numEdges = 3;
        owned->m_faceFlags[f] = 0;
        for (int k = 0; k < 3; ++k)
        {
            zvaiNavMesh::Edge& e = owned->getOwnedEdge(3 * f + k);
            e = zvaiNavMesh::Edge();
            e.m_a = tris[f][k];
            e.m_b = tris[f][(k + 1) % 3];
            e.m_oppositeEdge = e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            e.m_flags = 0;
        }
    }
    viewer->addInstance(owned, m_world.m_world);
    ASSERT_EQ(1, viewer->m_instances.getSize());
    EXPECT_EQ(0, viewer->m_instances[0].m_blocks.getSize());
    EXPECT_EQ(zvDisplayId(zvUlong(owned->m_ownedFaces.begin())), viewer->m_instances[0].m_ownedFacesId);
    EXPECT_EQ(fiveFrom(viewer->m_instances[0].m_ownedFacesId), m_handler.ids("addGeometry"));
    EXPECT_EQ(3, triangles());
    EXPECT_EQ(2 * 9, wirePoints(2));

    // Bound without copies there is no face map to take ids from: two such instances get ranges of
    // their own, apart from each other and from every address.
    zvaiNavMesh* grid = zvaiTest::grid(2, 2);
    zvaiNavMeshInstance* a = new zvaiNavMeshInstance();
    zvaiNavMeshInstance* b = new zvaiNavMeshInstance();
    a->tempInit(grid);
    b->tempInit(grid);
    ASSERT_TRUE(a->m_faceMap.isEmpty());
    viewer->addInstance(a, m_world.m_world);
    viewer->addInstance(b, m_world.m_world);
    const zvDisplayId ida = viewer->m_instances[1].m_blocks[0].m_id;
    const zvDisplayId idb = viewer->m_instances[2].m_blocks[0].m_id;
    EXPECT_EQ(1u, ida >> 63);
    EXPECT_EQ(1u, idb >> 63);
    EXPECT_TRUE(ida + 5 <= idb || idb + 5 <= ida);
    m_handler.clear();
    viewer->removeInstance(a);
    EXPECT_EQ(fiveFrom(ida), m_handler.ids("removeGeometry"));
    viewer->removeInstance(b);
    viewer->removeInstance(owned);
    a->removeReference();
    b->removeReference();
    grid->removeReference();
    owned->removeReference();
    empty->removeReference();
}

TEST_F(zvaiNavMeshViewers, ACutRebuildsOnlyTheChangedBlocksUnderTheirIdsAndTheOwnedBlock)
{
    zvaiNavMeshInstance* instance = m_world.load(40, 40, 1);
    Viewer<GeometryViewer> viewer({m_context}, &m_handler);
    m_world.step();
    const zvDisplayId first = viewer->m_instances[0].m_blocks[0].m_id;
    const zvDisplayId second = viewer->m_instances[0].m_blocks[1].m_id;
    const zvUint32 crc = viewer->m_instances[0].m_blocks[0].m_faceFlagsCrc;
    EXPECT_EQ(GeometryViewer::computeFaceFlagsCrc(instance, 0, 1024), crc);

    // A box over faces of the first block.
    zvaiPointCloudSilhouetteGenerator* box = zvaiTest::boxGenerator(2.0f, 2.0f, 0.3f);
    zvTest::MessageCapture capture;
    m_world.m_world->addSilhouetteGenerator(box);
    m_handler.clear();
    m_world.m_world->stepSilhouettesAllSections(ZV_NULL);
    ASSERT_GT(instance->getNumOwnedFaces(), 0);
    const GeometryViewer::InstanceDisplay& record = viewer->m_instances[0];
    EXPECT_EQ(first, record.m_blocks[0].m_id);
    EXPECT_NE(crc, record.m_blocks[0].m_faceFlagsCrc);
    const zvDisplayId owned = zvDisplayId(zvUlong(instance->m_ownedFaces.begin()));
    EXPECT_EQ(owned, record.m_ownedFacesId);
    EXPECT_EQ(fiveFrom(first), m_handler.ids("removeGeometry"));
    std::vector<zvDisplayId> added = fiveFrom(first);
    for (zvDisplayId id : fiveFrom(owned))
        added.push_back(id);
    EXPECT_EQ(added, m_handler.ids("addGeometry"));
    // The cut faces are drawn in the owned block.
    ASSERT_EQ(10u, m_handler.m_added.size());
    EXPECT_EQ(owned, m_handler.m_added[5].first);
    EXPECT_GE(m_handler.m_added[5].second[0].m_triangles, instance->getNumOwnedFaces());

    // The box leaves: the first block is rebuilt as its flags are now, the old owned block goes with its
    // five ids, and the second block is never touched.
    box->m_transform.m_translation.set(100.0f, 100.0f, 0.0f, 0.0f);
    m_handler.clear();
    m_world.m_world->stepSilhouettesAllSections(ZV_NULL);
    const std::vector<zvDisplayId> removed = m_handler.ids("removeGeometry");
    for (zvDisplayId id : fiveFrom(owned))
        EXPECT_EQ(1, std::count(removed.begin(), removed.end(), id));
    for (zvDisplayId id : fiveFrom(second))
        EXPECT_EQ(0, std::count(removed.begin(), removed.end(), id));
    EXPECT_EQ(GeometryViewer::computeFaceFlagsCrc(instance, 0, 1024), record.m_blocks[0].m_faceFlagsCrc);
    EXPECT_EQ(instance->getNumOwnedFaces() > 0 ? zvDisplayId(zvUlong(instance->m_ownedFaces.begin())) : 0u,
              record.m_ownedFacesId);
    m_world.m_world->removeSilhouetteGenerator(box);
    box->removeReference();
    EXPECT_EQ("", capture.text());
}

TEST_F(zvaiNavMeshViewers, RemovingTheWorldRemovesItsInstancesPastEmptySections)
{
    zvaiNavMeshInstance* a = m_world.load(2, 2, 1, 0.0f);
    zvaiNavMeshInstance* b = m_world.load(2, 2, 2, 5.0f);
    zvaiNavMeshInstance* c = m_world.load(2, 2, 3, 10.0f);
    Viewer<GeometryViewer> viewer({m_context}, &m_handler);
    m_world.step();
    ASSERT_EQ(3, viewer->m_instances.getSize());
    m_world.unload(b);
    EXPECT_EQ(ZV_NULL, m_world.m_world->m_streamingCollection->getInstanceAt(1));
    m_handler.clear();
    m_context->removeWorld(m_world.m_world);
    std::vector<zvDisplayId> expected = fiveFrom(faceMapId(a, 0));
    for (zvDisplayId id : fiveFrom(faceMapId(c, 0)))
        expected.push_back(id);
    EXPECT_EQ(expected, m_handler.ids("removeGeometry"));
    EXPECT_TRUE(viewer->m_instances.isEmpty());
    EXPECT_EQ(0, m_world.m_world->m_listeners.getSize());
    m_handler.clear();
    m_world.step();
    m_world.load(2, 2, 4, 20.0f);
    EXPECT_TRUE(m_handler.m_calls.empty());
}

TEST_F(zvaiNavMeshViewers, AnInstanceTheFullCollectionRefusesLeavesNoRecord)
{
    Viewer<GeometryViewer> viewer({m_context}, &m_handler);
    zvaiStreamingCollection* collection = m_world.m_world->m_streamingCollection;
    // Volumes fill every slot, so the section's add is the step that fails.
    zvaiTest::GridVolume grid(1, 1, 1);
    std::vector<zvaiNavVolumeInstance*> volumes;
    for (zvUint32 uid = 0; uid < zvUint32(zvaiStreamingCollection::MAX_NUM_SECTIONS); ++uid)
    {
        zvaiNavVolumeInstance* volume = new zvaiNavVolumeInstance();
        volume->init(grid.m_volume, 100 + uid);
        ASSERT_TRUE(collection->addVolume(volume, ZV_NULL).isSuccess()) << uid;
        volumes.push_back(volume);
    }
    zvaiNavMesh* mesh = zvaiTest::grid(2, 2);
    zvaiNavMeshInstance* instance = zvaiViewerTest::makeInstance(mesh, 1);
    {
        zvTest::MessageCapture capture; // the collection is full
        EXPECT_FALSE(m_world.m_world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
    }
    EXPECT_TRUE(viewer->m_instances.isEmpty()) << "a record would outlive the instance freed below";
    EXPECT_EQ(m_handler.ids("addGeometry").size(), m_handler.ids("removeGeometry").size());
    instance->removeReference();
    mesh->removeReference();
    for (zvaiNavVolumeInstance* volume : volumes)
    {
        collection->removeVolume(volume);
        volume->removeReference();
    }
}

namespace
{
    template <typename T> void expectOneSetting(zvaiViewerContext* context, World& world, zvBool zvaiNavMeshDebugUtils::DebugInfo::*setting)
    {
        Handler handler;
        Viewer<T> viewer({context}, &handler);
        const zvaiNavMeshDebugUtils::DebugInfo defaults;
        zvBool zvaiNavMeshDebugUtils::DebugInfo::*const details[] = {
            &zvaiNavMeshDebugUtils::DebugInfo::m_showVertexNormals, &zvaiNavMeshDebugUtils::DebugInfo::m_showEdgeNormals,
            &zvaiNavMeshDebugUtils::DebugInfo::m_showNormals,       &zvaiNavMeshDebugUtils::DebugInfo::m_labelVertices,
            &zvaiNavMeshDebugUtils::DebugInfo::m_labelEdges,        &zvaiNavMeshDebugUtils::DebugInfo::m_labelFaces};
        const zvaiNavMeshDebugUtils::DebugInfo& s = viewer->m_settings;
        EXPECT_FALSE(s.m_showFaces) << T::getName();
        EXPECT_FALSE(s.m_showEdges) << T::getName();
        EXPECT_FALSE(s.m_showUserEdges) << T::getName();
        for (auto d : details)
            EXPECT_EQ(d == setting ? true : bool(defaults.*d), bool(s.*d)) << T::getName();

        // Every loaded instance, every step, immediately and under the viewer's tag.
        world.step();
        const size_t once = handler.m_calls.size();
        EXPECT_GT(once, 0u) << T::getName();
        world.step();
        EXPECT_EQ(2 * once, handler.m_calls.size()) << T::getName();
        EXPECT_TRUE(handler.allTagged(T::s_tag)) << T::getName();
        EXPECT_TRUE(handler.calls("addGeometry").empty()) << T::getName();
    }
    /// One heap request of a run refused: run makes its operation under it and learns whether it was refused.
    struct OneRefusal
    {
        int m_refuse;
        bool m_refused = false;

        template <typename Make> void run(Make make)
        {
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = m_refuse;
            {
                zvTest::ScopedHeap scope(refusing);
                make();
            }
            m_refused = refusing.m_count > m_refuse;
        }
    };

    /// Runs body in a fresh world, viewer context and handler for each heap request refused in turn, until a run
    /// is refused nothing or a check fails. Answers the number of runs refused.
    template <typename Body> int eachRefusalInAFreshWorld(Body body)
    {
        int numRefused = 0;
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(::testing::Message() << "request " << refuse);
            World world;
            zvaiViewerContext* context = new zvaiViewerContext();
            context->addWorld(world.m_world);
            zvaiViewerTest::Handler handler;
            OneRefusal refusal{refuse};
            body(world, context, handler, refusal);
            numRefused += refusal.m_refused ? 1 : 0;
            context->removeReference();
            if (::testing::Test::HasFailure() || !refusal.m_refused)
                break;
        }
        return numRefused;
    }
} // namespace

TEST_F(zvaiNavMeshViewers, EachImmediateViewerSwitchesOnItsOneSettingAndDrawsEveryStep)
{
    m_world.load(3, 3, 1);
    m_world.load(2, 2, 2, 5.0f);
    typedef zvaiNavMeshDebugUtils::DebugInfo Info;
    expectOneSetting<zvaiNavMeshVertexNormalsViewer>(m_context, m_world, &Info::m_showVertexNormals);
    expectOneSetting<zvaiNavMeshEdgeNormalsViewer>(m_context, m_world, &Info::m_showEdgeNormals);
    expectOneSetting<zvaiNavMeshFaceNormalsViewer>(m_context, m_world, &Info::m_showNormals);
    expectOneSetting<zvaiNavMeshVertexLabelsViewer>(m_context, m_world, &Info::m_labelVertices);
    expectOneSetting<zvaiNavMeshEdgeLabelsViewer>(m_context, m_world, &Info::m_labelEdges);
    expectOneSetting<zvaiNavMeshFaceLabelsViewer>(m_context, m_world, &Info::m_labelFaces);
}

// A box cutting a section and moving on, with the geometry viewer drawing it, under each heap request refused in
// turn: the viewer asserts nothing of its own and shows only the blocks it holds, each whole, or says that a block is
// not drawn (a refused field of the changed sections was written and read past, and a refused block's triangle or
// shape was written through, a crash).
TEST(zvaiNavMeshViewersRefusals, ACutDrawnUnderEachRefusalShowsOnlyBlocksTheViewerHolds)
{
    zvModuleRegistration::registerModule();
    const int numRefused = eachRefusalInAFreshWorld(
        [](World& world, zvaiViewerContext* context, zvaiViewerTest::Handler& handler, OneRefusal& refusal)
        {
            world.load(6, 6, 1);
            Viewer<GeometryViewer> viewer({context}, &handler);
            world.step();
            zvaiPointCloudSilhouetteGenerator* box = zvaiTest::boxGenerator(2.0f, 2.0f, 0.3f);
            world.m_world->addSilhouetteGenerator(box);
            zvTest::MessageCapture capture;
            refusal.run(
                [&]
                {
                    world.m_world->stepSilhouettesAllSections(ZV_NULL);
                    world.step();
                    box->m_transform.m_translation.set(3.0f, 3.0f, 0.0f, 0.0f);
                    world.m_world->stepSilhouettesAllSections(ZV_NULL);
                    world.step();
                });
            // The cut's, the silhouettes' and the owned faces' own out-of-memory reports are asserts of theirs.
            for (const std::string& line : capture.lines())
                if (line.find("] Assert:") != std::string::npos && line.find("0x7CCBCA2C") == std::string::npos &&
                    line.find("0x1F1A5E11") == std::string::npos && line.find("0x3FBF6475") == std::string::npos)
                    ADD_FAILURE() << line;
            const auto [shown, held] = shownAndHeld(handler, viewer);
            EXPECT_TRUE(std::includes(held.begin(), held.end(), shown.begin(), shown.end())) << capture.text();
            EXPECT_TRUE(held == shown || capture.hasId(0x5C1E7A17)) << capture.text();
            world.m_world->removeSilhouetteGenerator(box);
            box->removeReference();
        });
    EXPECT_GT(numRefused, 100);
}

// Seventeen sections, each cut by its own box: the viewer told that every section changed redraws the owned blocks
// under each heap request refused in turn, and every section left with owned faces has its owned block held, or the
// viewer says a block is not drawn (a list of the sections to redraw holding sixteen in place dropped the
// seventeenth when its growth was refused, its owned block removed and never drawn again, unsaid). The world is
// built and cut once; only the viewer's redraw is refused.
TEST(zvaiNavMeshViewersRefusals, OwnedBlocksOfManyCutSectionsAreRedrawnOrSaidUnderEachRefusal)
{
    zvModuleRegistration::registerModule();
    const int numSections = 17;
    int numRefused = 0;
    World world;
    zvaiViewerContext* context = new zvaiViewerContext();
    context->addWorld(world.m_world);
    zvaiViewerTest::Handler handler;
    {
        for (int s = 0; s < numSections; ++s)
            world.load(2, 2, zvUint32(s + 1), 4.0f * float(s));
        Viewer<GeometryViewer> viewer({context}, &handler);
        world.step();
        std::vector<zvaiPointCloudSilhouetteGenerator*> boxes;
        for (int s = 0; s < numSections; ++s)
        {
            boxes.push_back(zvaiTest::boxGenerator(4.0f * float(s) + 1.0f, 1.0f, 0.3f));
            world.m_world->addSilhouetteGenerator(boxes.back());
        }
        world.m_world->stepSilhouettesAllSections(ZV_NULL);
        world.step();
        zvArray<zvaiPackedKey> everySection;
        for (int s = 0; s < numSections; ++s)
            everySection.pushBack(zvaiPackedKey(s) << 22);
        zvaiWorld::NavMeshModifiedCallbackContext modified{world.m_world, &everySection, ZV_NULL};
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(::testing::Message() << "request " << refuse);
            zvTest::MessageCapture capture;
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            {
                zvTest::ScopedHeap scope(refusing);
                viewer->dynamicNavMeshModifiedCallback(modified);
            }
            const bool refused = refusing.m_count > refuse;
            numRefused += refused ? 1 : 0;
            ASSERT_EQ(numSections, viewer->m_instances.getSize());
            for (int i = 0; i < viewer->m_instances.getSize(); ++i)
            {
                const GeometryViewer::InstanceDisplay& record = viewer->m_instances[i];
                if (record.m_instance->getNumOwnedFaces() > 0 && record.m_ownedFacesId == 0)
                {
                    EXPECT_TRUE(capture.hasId(0x5C1E7A17)) << "section " << i << " lost its owned block unsaid";
                }
            }
            if (::testing::Test::HasFailure() || !refused)
                break;
        }
        everySection.clearAndDeallocate();
        for (zvaiPointCloudSilhouetteGenerator* box : boxes)
        {
            world.m_world->removeSilhouetteGenerator(box);
            box->removeReference();
        }
    }
    context->removeReference();
    EXPECT_GT(numRefused, 16);
}

// A section the geometry viewer first meets in a step taken under each heap request refused in turn: the viewer
// asserts nothing and shows only blocks it holds (a refused record was written through, a crash, and a refused
// block entry left a block drawn that the viewer never removes).
TEST(zvaiNavMeshViewersRefusals, ASectionFirstDrawnUnderEachRefusalShowsOnlyBlocksTheViewerHolds)
{
    zvModuleRegistration::registerModule();
    const int numRefused = eachRefusalInAFreshWorld(
        [](World& world, zvaiViewerContext* context, zvaiViewerTest::Handler& handler, OneRefusal& refusal)
        {
            Viewer<GeometryViewer> viewer({context}, &handler);
            world.m_meshes.push_back(zvaiTest::grid(6, 6));
            zvaiNavMeshInstance* instance = zvaiViewerTest::makeInstance(world.m_meshes.back(), 1);
            world.m_instances.push_back(instance);
            zvTest::MessageCapture capture;
            refusal.run(
                [&]
                {
                    world.m_world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL);
                    world.step();
                });
            EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
            const auto [shown, held] = shownAndHeld(handler, viewer);
            EXPECT_TRUE(std::includes(held.begin(), held.end(), shown.begin(), shown.end())) << capture.text();
        });
    EXPECT_GT(numRefused, 3);
}

// A cut section of two blocks and an owned block that the geometry viewer first meets in a step taken under each
// heap request refused in turn: the step after draws every block the refusal left undrawn, and the viewer then holds
// and shows each of them (a refused block stayed undrawn until its flags changed, a refused listing for good).
TEST(zvaiNavMeshViewersRefusals, ABlockRefusedIsDrawnOnTheNextStep)
{
    zvModuleRegistration::registerModule();
    const int numRefused = eachRefusalInAFreshWorld(
        [](World& world, zvaiViewerContext* context, zvaiViewerTest::Handler& handler, OneRefusal& refusal)
        {
            const zvaiNavMeshInstance* instance = world.load(40, 30, 1);
            zvaiPointCloudSilhouetteGenerator* box = zvaiTest::boxGenerator(3.0f, 3.0f, 0.3f);
            world.m_world->addSilhouetteGenerator(box);
            world.m_world->stepSilhouettesAllSections(ZV_NULL);
            ASSERT_GT(instance->getNumOwnedFaces(), 0);
            Viewer<GeometryViewer> viewer({context}, &handler);
            zvTest::MessageCapture capture;
            refusal.run([&] { world.step(); });
            EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
            world.step();
            ASSERT_EQ(1, viewer->m_instances.getSize());
            const GeometryViewer::InstanceDisplay& record = viewer->m_instances[0];
            EXPECT_EQ(2, record.m_blocks.getSize());
            EXPECT_NE(0u, record.m_ownedFacesId);
            const auto [shown, held] = shownAndHeld(handler, viewer);
            EXPECT_EQ(held, shown) << capture.text();
            world.m_world->removeSilhouetteGenerator(box);
            box->removeReference();
        });
    EXPECT_GT(numRefused, 3);
}
