/*
 * Checks how a nav mesh instance layers its changes over a shared mesh: reads go to the mesh until
 * an element is instanced, maps of -1 mark the untouched ones, and owned elements are indexed
 * after the originals. The tests follow an instance from init through instancing, resizing and
 * reinit, and then the finishing of one that a loader has left half set up. Clearance caches are
 * checked for layout, reset and growth. Several tests swap the heap for one that refuses requests,
 * and restore it before checking anything.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // Gives each test a grid of its own whose edge e carries the data word 1000 + e, so that a
    // value read through an instance tells which edge it came from. The fixture holds one
    // reference to the mesh; instances declared in a test body are destroyed before the fixture
    // drops it.
    struct InstanceFixture : public ::testing::Test
    {
        InstanceFixture()
        {
            m_mesh = new zvaiNavMesh();
            // 10 faces, 40 edges.
            zvaiTest::buildGrid(*m_mesh, 5, 2);
            for (int e = 0; e < m_mesh->getNumEdges(); ++e)
            {
                m_mesh->m_edgeData[e] = 1000 + e;
            }
        }
        ~InstanceFixture() override { m_mesh->removeReference(); }

        zvaiNavMesh* m_mesh;
    };

    // Appends a set with the given uid and leaves its connections empty. The returned reference is
    // good only until the next call, since growing the array may move the sets.
    zvaiStreamingSet& addSet(zvaiNavMesh& mesh, zvUint32 thisUid)
    {
        mesh.m_streamingSets.setSize(mesh.m_streamingSets.getSize() + 1);
        zvaiStreamingSet& set = mesh.m_streamingSets.back();
        set.m_thisUid = thisUid;
        return set;
    }
} // namespace

TEST_F(InstanceFixture, InitMapsEveryOriginalToTheMeshAndClearsTheFlags)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 10, 1);
    // Cuts the 40 edges of ten quads to 30, so that the edge map's size can't be mistaken for four
    // times the face count.
    mesh->truncateEdges(30);
    zvaiNavMeshInstance instance;
    // The last argument says whether to set up the clearance caches; with false they stay empty.
    instance.init(mesh, 0, false);
    ASSERT_EQ(10, instance.m_faceMap.getSize());
    ASSERT_EQ(30, instance.m_edgeMap.getSize());
    ASSERT_EQ(10, instance.m_faceFlags.getSize());
    for (int i = 0; i < 10; ++i)
    {
        // An entry of -1 means that the element has no copy, so reads go to the mesh. That is why
        // getFace(4) below returns the address of the mesh's own face.
        EXPECT_EQ(-1, instance.m_faceMap[i]);
        EXPECT_EQ(0, instance.m_faceFlags[i]);
    }
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_EQ(-1, instance.m_edgeMap[i]);
    }
    EXPECT_EQ(0, instance.getFaceFlags(3));
    EXPECT_EQ(&mesh->m_faces[4], &instance.getFace(4));
    // One reference is the test's and one the instance's. The instance outlives the test's release
    // and keeps the mesh until the end of the scope.
    EXPECT_EQ(2, mesh->getReferenceCount());
    mesh->removeReference();
}

TEST_F(InstanceFixture, UnknownSectionUidWarnsWithTheMeshUids)
{
    addSet(*m_mesh, 0x11);
    addSet(*m_mesh, 0x22);
    // The uid 0x11 is added a second time to see that the warning lists it only once.
    addSet(*m_mesh, 0x11);
    zvaiNavMeshInstance instance;
    zvTest::MessageCapture capture;
    instance.init(m_mesh, 0x33, false);
    ASSERT_TRUE(capture.hasId(0x20B7CA77));
    EXPECT_TRUE(capture.contains("zvaiNavMeshInstance::init() called with UID 0x00000033 which isn't in the "
                                 "zvaiNavMesh's m_streamingSets. The UID is likely incorrect, and edges matched will "
                                 "fail for this instance.\nUIDs for the zvaiNavMesh are: 0x00000011 0x00000022 "));
    // Counted with the trailing space that ends an entry in the list.
    EXPECT_EQ(1, capture.count("0x00000011 "));
    EXPECT_EQ(0x33u, instance.getSectionUid());
    // The warning doesn't stop init: the uid is taken and the maps are set up all the same.
    EXPECT_EQ(10, instance.m_faceMap.getSize());

    zvaiNavMeshInstance known;
    capture.clear();
    known.init(m_mesh, 0x22, false);
    EXPECT_FALSE(capture.hasId(0x20B7CA77));
}

TEST_F(InstanceFixture, TheUidListIsCutAtTheMessageBuffer)
{
    // Each listed uid takes 11 characters, "0x00000001 " for the first, so a hundred of them need
    // 1100. The last, 100 or 0x64, must fall past the end of the message.
    for (zvUint32 uid = 1; uid <= 100; ++uid)
    {
        addSet(*m_mesh, uid);
    }
    zvaiNavMeshInstance instance;
    zvTest::MessageCapture capture;
    instance.init(m_mesh, 0xFFFF, false);
    ASSERT_TRUE(capture.hasId(0x20B7CA77));
    EXPECT_FALSE(capture.contains("0x00000064"));
}

TEST_F(InstanceFixture, SecondInitReportsEveryMapInUse)
{
    zvaiNavMeshInstance instance;
    instance.init(m_mesh, 0, false);
    zvTest::MessageCapture capture;
    // The maps are still filled from the first init, and each one in use is reported under its own
    // id.
    instance.init(m_mesh, 0, false);
    EXPECT_TRUE(capture.hasId(0x382D0804));
    EXPECT_TRUE(capture.hasId(0x3754A21A));
    EXPECT_TRUE(capture.hasId(0x6B8CB60D));
    capture.clear();
    // reinit empties the maps before it fills them, so binding to the same mesh again reports
    // nothing.
    instance.reinit(m_mesh, false);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(InstanceFixture, BindingAnInstanceInACollectionChangesNothing)
{
    zvaiNavMeshInstance instance;
    instance.init(m_mesh, 5, false);
    instance.getWritableFace(2);
    // A valid runtime id marks the instance as being in a collection, and binding it again must
    // then be refused.
    instance.setRuntimeId(3);
    for (int form = 0; form < 2; ++form)
    {
        zvTest::MessageCapture capture;
        if (form == 0)
        {
            // Each argument would leave a trace if it took effect: uid 9 in place of 5, and a
            // clearance cache that isn't empty. The copy of face 2 made above would be lost as
            // well.
            instance.init(m_mesh, 9, true);
        }
        else
        {
            instance.tempInit(m_mesh, true);
        }
        EXPECT_TRUE(capture.hasId(0x2CB149E6)) << form;
        EXPECT_EQ(3, instance.getRuntimeId());
        EXPECT_EQ(5u, instance.getSectionUid());
        EXPECT_EQ(1, instance.m_instancedFaces.getSize());
        EXPECT_EQ(0, instance.m_clearanceCache.getSize());
    }
}

TEST_F(InstanceFixture, ReinitEmptiesEverythingTheInstanceAdded)
{
    zvaiNavMeshInstance instance;
    // The clearance caches are set up here so that reinit with false has something to empty.
    instance.init(m_mesh, 0, true);
    instance.getWritableEdge(3);
    instance.getWritableFace(1);
    // Copies, owned edges and an owned face are all added, so that each array checked below held
    // something before reinit.
    instance.expandOwnedEdgesBy(2);
    zvaiNavMeshInstance::AddFaceContext face = {};
    face.m_face.m_numEdges = 3;
    face.m_faceFlags = zvaiNavMesh::FACE_CUT;
    instance.appendFaceFlagsAndData(&face, 1);
    instance.reinit(m_mesh, false);
    EXPECT_EQ(0, instance.m_instancedEdges.getSize());
    EXPECT_EQ(0, instance.m_instancedEdgeData.getSize());
    EXPECT_EQ(0, instance.m_instancedFaceData.getSize());
    EXPECT_EQ(0, instance.m_ownedEdgeData.getSize());
    EXPECT_EQ(0, instance.m_ownedFaceData.getSize());
    EXPECT_EQ(0, instance.m_cuttingInfo.getSize());
    EXPECT_EQ(0, instance.m_clearanceCache.getSize());
    // The flags hold one entry per face, so they shrink to the ten originals and are not emptied.
    EXPECT_EQ(10, instance.m_faceFlags.getSize());
    EXPECT_EQ(10, instance.getNumFaces());
}

TEST_F(InstanceFixture, TempInitWritesThroughToTheMesh)
{
    zvaiNavMeshInstance instance;
    // After tempInit the instance has no copies of its own: writable access hands out the mesh's
    // elements.
    instance.tempInit(m_mesh);
    EXPECT_EQ(0, instance.getRuntimeId());
    EXPECT_EQ(&m_mesh->m_edges[7], &instance.getEdge(7));
    // The argument false forbids making a copy, yet the result isn't null, because here the mesh's
    // own word is writable. After a plain init the same call is refused.
    zvaiNavMesh::EdgeData* data = instance.getWritableEdgeData(7, false);
    ASSERT_NE(nullptr, data);
    *data = -77;
    EXPECT_EQ(-77, m_mesh->m_edgeData[7]);
    instance.getWritableFace(2, false)->m_clusterIndex = 4;
    EXPECT_EQ(4, m_mesh->m_faces[2].m_clusterIndex);
}

TEST_F(InstanceFixture, InstancingCopiesTheOriginalOnce)
{
    zvaiNavMeshInstance instance;
    instance.init(m_mesh, 0, false);
    zvaiNavMesh::Edge* e = instance.getWritableEdge(6);
    ASSERT_NE(nullptr, e);
    e->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    // Instancing an edge twice must return the first copy; a second one would lose the flag set
    // above.
    EXPECT_EQ(e, instance.instanceEdge(6));
    // The map now holds the copy's slot, 0, as edge 6 is the first edge instanced.
    EXPECT_EQ(0, instance.m_edgeMap[6]);
    EXPECT_TRUE(instance.getEdge(6).isBlocked());
    EXPECT_FALSE(m_mesh->m_edges[6].isBlocked());
    // The edge's data word is copied along with the edge: 1000 + 6.
    EXPECT_EQ(1006, *instance.getWritableEdgeData(6, false));
    instance.setEdgeDataValue(6, 55);
    EXPECT_EQ(1006, m_mesh->m_edgeData[6]);
    zvaiNavMesh::EdgeData copied[4] = {};
    // The buffer has room for more words than this mesh's striding of 1 needs, so only the first
    // is looked at.
    instance.copyEdgeData(6, copied);
    EXPECT_EQ(55, copied[0]);
}

TEST_F(InstanceFixture, UnmappedWritesAreRefusedWithoutInstancing)
{
    zvaiNavMeshInstance instance;
    instance.init(m_mesh, 0, false);
    zvTest::MessageCapture capture;
    // With false the call may not make a copy, and edits to the shared mesh are not allowed after
    // init, so it reports and returns null. Callers must test the result.
    EXPECT_EQ(nullptr, instance.getWritableFace(3, false));
    EXPECT_TRUE(capture.hasId(0x6779775F));
    EXPECT_EQ(nullptr, instance.getWritableEdgeData(3, false));
    EXPECT_TRUE(capture.hasId(0x6779775E));
    // This setter gives no result, so the refusal is seen in what stays unchanged: no copy is made
    // and the mesh keeps its 0.
    instance.setFaceDataValue(3, 9);
    EXPECT_EQ(0, instance.m_instancedFaces.getSize());
    EXPECT_EQ(0, m_mesh->m_faceData[3]);
}

TEST_F(InstanceFixture, UninstancingLeavesADeadSlot)
{
    zvaiNavMeshInstance instance;
    instance.init(m_mesh, 0, false);
    instance.getWritableEdge(2);
    instance.getWritableFace(5);
    instance.uninstanceEdge(2);
    instance.uninstanceFace(5);
    EXPECT_EQ(-1, instance.m_edgeMap[2]);
    // The slot stays in the array, since removing it would shift the later copies away from the
    // numbers the maps hold. The marker in the data word tells that the slot is dead.
    ASSERT_EQ(1, instance.m_instancedEdges.getSize());
    EXPECT_EQ(zvaiNavMeshInstance::DEAD_EDGE, instance.m_instancedEdgeData[0]);
    EXPECT_EQ(zvInt32(0xDEADED6E), instance.m_instancedEdgeData[0]);
    // A dead copy has no opposite left, so following it can't lead to a live edge.
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, instance.m_instancedEdges[0].m_oppositeEdge);
    EXPECT_EQ(zvaiNavMesh::EDGE_ORIGINAL, instance.m_instancedEdges[0].m_flags);
    EXPECT_EQ(zvaiNavMeshInstance::DEAD_FACE, instance.m_instancedFaceData[0]);
    EXPECT_EQ(-1, instance.m_instancedFaces[0].m_startEdgeIndex);
    // Reads go to the mesh again as soon as the map entry is back at -1.
    EXPECT_EQ(&m_mesh->m_edges[2], &instance.getEdge(2));

    zvTest::MessageCapture capture;
    // Edge 4 was never instanced: the call reports it and changes neither the map nor the number
    // of slots.
    instance.uninstanceEdge(4);
    EXPECT_TRUE(capture.contains("Edge isn't instanced!"));
    EXPECT_TRUE(capture.hasId(0x5F04180C));
    EXPECT_EQ(1, instance.m_instancedEdges.getSize());
    EXPECT_EQ(-1, instance.m_edgeMap[4]);

    zvaiNavMeshInstance unbound;
    capture.clear();
    // An instance that was never bound has no map to look in, and the call returns without a
    // report.
    unbound.uninstanceEdge(4);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(InstanceFixture, OwnedElementsFollowTheOriginals)
{
    zvaiNavMeshInstance instance;
    instance.init(m_mesh, 0, false);
    // The instance is moved by 10 along x, so the owned vertex at 0.5, given in the instance's own
    // space, must come out at 10.5 in the world.
    instance.getReferenceFrame().m_transform.getTranslation().set(10.0f, 0.0f, 0.0f, 0.0f);
    const zvVector4f owned(0.5f, 0.5f, 1.0f, 0.0f);
    ASSERT_TRUE(instance.appendOwnedVertices(&owned, 1).isSuccess());
    zvVector4f world;
    instance.getVertexPositionWorld(instance.getNumOriginalVertices(), world);
    EXPECT_EQ(10.5f, world.getComponent<0>());
    EXPECT_EQ(1.0f, world.getComponent<2>());

    zvaiNavMeshInstance::AddEdgeContext edge = {};
    edge.m_edge.m_a = 1;
    edge.m_cutInfo = 2;
    const int first = instance.appendOwnedEdges(&edge, 1);
    // The originals take indices 0 to 39, so the first owned edge is number 40.
    EXPECT_EQ(40, first);
    EXPECT_EQ(1, instance.getEdge(40).m_a);
    zvaiNavMeshInstance::AddEdgeContext out;
    instance.copyEdgeWithCutInfo(40, out);
    EXPECT_EQ(2, out.m_cutInfo);
    instance.copyEdgeWithCutInfo(0, out);
    // An original edge has no cutting info, which the copy reports as 65535. Its data word still
    // comes along, 1000 for edge 0.
    EXPECT_EQ(65535, out.m_cutInfo);
    EXPECT_EQ(1000, out.m_data[0]);
}

TEST(zvaiNavMeshInstanceTest, ClearanceCachesHoldThreeEntriesPerFanTriangle)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    for (int t = 0; t < 3; ++t)
    {
        zvaiTest::addPolygon(*mesh, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)});
    }
    zvaiTest::addPolygon(*mesh, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0)});
    // Vertices are not shared between the polygons: three triangles and a quad give 3 * 3 + 4 =
    // 13.
    ASSERT_EQ(13, mesh->getNumVertices());
    zvaiNavMeshInstance instance;
    instance.init(mesh, 0, true);
    // The instance holds its own reference, so the mesh lives on after the test lets go of it.
    mesh->removeReference();
    zvaiNavMeshInstance::AddFaceContext quad = {};
    quad.m_face.m_numEdges = 4;
    quad.m_faceFlags = zvaiNavMesh::FACE_CUT;
    instance.appendFaceFlagsAndData(&quad, 1);
    // The quad was appended after init laid out the caches, so they are laid out again to give it
    // entries.
    instance.initClearanceCache();
    instance.resetVertexClearances();

    // A fan of n edges has n - 2 triangles with three entries each: 3 for each of the three
    // triangles and 6 for each of the two quads, 9 + 12 = 21.
    ASSERT_EQ(21, instance.m_clearanceCache.getSize());
    // The reset writes in blocks of eight, so the room must reach the next multiple of eight: 24
    // for 21 entries and 16 for 13.
    EXPECT_GE(instance.m_clearanceCache.getCapacity(), 24);
    ASSERT_EQ(13, instance.m_globalClearanceCache.getSize());
    EXPECT_GE(instance.m_globalClearanceCache.getCapacity(), 16);
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_EQ(zvInt16(0xBF80), instance.m_clearanceCache[i].getBits());
    }
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ(zvInt16(0x7F7F), instance.m_globalClearanceCache[i].getBits());
    }
    // Each face starts where the one before it ends: three triangles step by 3 to 9, and the
    // mesh's quad steps by 6 to 15, where the owned quad starts.
    const int expectedStarts[] = {0, 3, 6, 9, 15};
    for (int f = 0; f < 5; ++f)
    {
        EXPECT_EQ(expectedStarts[f], instance.m_faceClearanceIndices[f]);
    }
}

TEST(zvaiNavMeshInstanceTest, ResettingClearancesResetsEveryWrittenEntryAndItsBlock)
{
    // 9 x 9 quads: 486 face entries and 100 vertices, neither a whole number of 32-entry blocks.
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 9, 9);
    zvaiNavMeshInstance instance;
    instance.init(mesh, 0, true);
    mesh->removeReference();
    zvArray<zvHalf>& faces = instance.m_clearanceCache;
    zvArray<zvHalf>& vertices = instance.m_globalClearanceCache;
    ASSERT_EQ(486, faces.getSize());
    ASSERT_EQ(100, vertices.getSize());
    // Lists every step-th index from first up to 512, which is past the end of both arrays; the
    // bounds in the write loop drop what doesn't fit.
    const auto every = [](int step, int first) {
        std::vector<int> out;
        for (int i = first; i < 512; i += step)
        {
            out.push_back(i);
        }
        return out;
    };
    // Each case names the entries written before a reset. The fourth one sits at the block edges
    // of both arrays: 95 ends the last whole block of 32 within 100 vertices and 479 the last one
    // within 486 face entries, while 96, 99, 480 and 485 lie in the remainders.
    const struct
    {
        const char* name;
        std::vector<int> written;
    } cases[] = {
        {"none", {}},
        {"first", {0}},
        {"one in each quarter of a 32-entry block", {37, 42, 51, 63, 64 + 7, 96 + 15, 128 + 23, 160 + 31}},
        {"last of the last whole block and past it", {95, 96, 99, 479, 480, 485}},
        {"the rounding past the size", {486, 487, 100, 103}},
        {"every third", every(3, 1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One list serves both arrays, and each takes only the indices inside its rounded size: up
        // to 488 for the 486 face entries and up to 104 for the 100 vertices. The capacity bounds
        // it too, so that nothing is written outside the allocation.
        for (int i : c.written)
        {
            // Into the rounding's room too: the reset covers whole blocks of eight.
            if (i < zvMin2((faces.getSize() + 7) & ~7, faces.getCapacity()))
            {
                // Written through begin() because the index may lie past the array's size, within
                // its capacity.
                faces.begin()[i].setReal(0.25f);
            }
            if (i < zvMin2((vertices.getSize() + 7) & ~7, vertices.getCapacity()))
            {
                vertices.begin()[i].setReal(0.5f);
            }
        }
        instance.resetVertexClearances();
        // The whole rounded range is read back, not just the written entries, so a block that the
        // reset skips shows, and so does one filled with the wrong value.
        for (int i = 0; i < zvMin2((faces.getSize() + 7) & ~7, faces.getCapacity()); ++i)
        {
            ASSERT_EQ(zvInt16(zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED), faces.begin()[i].getBits()) << i;
        }
        for (int i = 0; i < zvMin2((vertices.getSize() + 7) & ~7, vertices.getCapacity()); ++i)
        {
            ASSERT_EQ(zvInt16(zvaiNavMeshInstance::GLOBAL_CLEARANCE_RESET), vertices.begin()[i].getBits()) << i;
        }
    }
}

TEST(zvaiNavMeshInstanceTest, FinishingALoadedInstanceRePointsItAtItsMesh)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 2, 2);
    // What a loader leaves: the stored members, the borrowed ones unset.
    zvTest::ZeroedBlock block(sizeof(zvaiNavMeshInstance));
    // Built in place in the zeroed block, so it is never deleted: the clean-up function below ends
    // it and the block frees the memory.
    zvaiNavMeshInstance* loaded = new (block.get()) zvaiNavMeshInstance();
    // Stands for the reference that a loaded instance holds on its mesh; the clean-up gives it
    // back.
    mesh->addReference();
    loaded->m_originalMesh = mesh;
    loaded->m_sectionUid = 17;

    // Works from the mesh pointer alone: it fills in the borrowed arrays, counts and stridings and
    // lays out the clearance caches, while stored members such as the uid stay as they are.
    zvaiNavMeshInstance_finishCtor(block.get(), 1);
    EXPECT_EQ(17u, loaded->getSectionUid());
    EXPECT_EQ(4, loaded->m_numOriginalFaces);
    EXPECT_EQ(mesh->getFacePtr(), loaded->m_originalFaces);
    EXPECT_EQ(mesh->getVertexPtr(), loaded->m_originalVertices);
    EXPECT_EQ(1, loaded->m_edgeDataStriding);
    EXPECT_EQ(4, loaded->m_faceClearanceIndices.getSize());
    // Four quads with two fan triangles each and three entries per triangle make 24.
    EXPECT_EQ(24, loaded->m_clearanceCache.getSize());
    // Finishing takes no further reference: one is the test's and one was taken above for the
    // loaded instance.
    EXPECT_EQ(2, mesh->getReferenceCount());

    zvaiNavMeshInstance_cleanup(block.get());
    EXPECT_EQ(1, mesh->getReferenceCount());
    mesh->removeReference();
}

namespace
{
    /// Copies of elements 0 and 1 as a loader leaves them, map entries -1 else: the first copy
    /// equal to its original, so that a compaction drops it, the second with other data.
    template <typename T, typename D>
    void storeCopies(zvArray<zvInt32>& map, int numOriginal, zvArray<T>& copies, zvArray<D>& data, const T* originals,
                     const D* originalData, int stride)
    {
        // The mesh must have at least two elements, since the first two map entries are
        // overwritten below.
        map.setSize(numOriginal);
        std::fill_n(map.begin(), numOriginal, -1);
        for (int k = 0; k < 2; ++k)
        {
            copies.pushBack(originals[k]);
            for (int w = 0; w < stride; ++w)
            {
                // Copy 0 repeats its original's words and copy 1 gets 77 in each. With striding 0
                // no words are added, and both copies equal their originals.
                data.pushBack(k == 0 ? originalData[w] : D(77));
            }
            // Original k names copy k, the one-to-one mapping that finishing expects; tests break
            // it afterwards.
            map[k] = k;
        }
    }

    /// A 2 x 2 grid's instance as a loader leaves it, with copies of faces and edges 0 and 1,
    /// before it is finished.
    struct LoadedCopies
    {
        // Leaves the instance unfinished, so that a test can spoil its maps before it calls
        // finish().
        LoadedCopies() : m_mesh(new zvaiNavMesh()), m_block(sizeof(zvaiNavMeshInstance))
        {
            zvaiTest::buildGrid(*m_mesh, 2, 2);
            m_loaded = new (m_block.get()) zvaiNavMeshInstance();
            // The loaded instance's own reference, which the clean-up in the destructor returns.
            m_mesh->addReference();
            m_loaded->m_originalMesh = m_mesh;
            storeCopies(m_loaded->m_faceMap, m_mesh->getNumFaces(), m_loaded->m_instancedFaces,
                        m_loaded->m_instancedFaceData, m_mesh->m_faces.begin(), m_mesh->m_faceData.begin(),
                        m_mesh->m_faceDataStriding);
            storeCopies(m_loaded->m_edgeMap, m_mesh->getNumEdges(), m_loaded->m_instancedEdges,
                        m_loaded->m_instancedEdgeData, m_mesh->m_edges.begin(), m_mesh->m_edgeData.begin(),
                        m_mesh->m_edgeDataStriding);
        }
        ~LoadedCopies()
        {
            // The clean-up comes before the last release of the mesh, because the instance still
            // points at it. The block is a member and so outlives this body.
            zvaiNavMeshInstance_cleanup(m_block.get());
            m_mesh->removeReference();
        }
        void finish() { zvaiNavMeshInstance_finishCtor(m_block.get(), 1); }

        zvaiNavMesh* m_mesh;
        zvTest::ZeroedBlock m_block;
        zvaiNavMeshInstance* m_loaded;
    };
} // namespace

TEST(zvaiNavMeshInstanceTest, ALoadedMapNamingACopyTwiceDropsThatMapsCopies)
{
    // Instancing gives each copy one original; a file that names one copy for two would leave a
    // stale slot behind once a compaction renumbers the copies from one of them alone.
    struct Case
    {
        const char* name;
        bool faceTwice;
        bool edgeTwice;
    };
    const Case cases[] = {{"fits", false, false}, {"face twice", true, false}, {"edge twice", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadedCopies stored;
        zvaiNavMesh* mesh = stored.m_mesh;
        zvaiNavMeshInstance* loaded = stored.m_loaded;
        if (c.faceTwice)
        {
            // Originals 0 and 3 now both name copy 0. The grid has four faces, so 3 is its last.
            loaded->m_faceMap[3] = 0;
        }
        if (c.edgeTwice)
        {
            // Originals 1 and 9 now both name copy 1, out of the 16 edges of the grid.
            loaded->m_edgeMap[9] = 1;
        }

        zvTest::MessageCapture capture;
        stored.finish();
        // The report must come for either doubled map and must stay away when the maps fit.
        EXPECT_EQ(c.faceTwice || c.edgeTwice, capture.hasId(0x2CB149F1));
        // Only the map at fault is dropped, together with its copies; the other kind keeps its
        // two. A dropped map is left empty and is not refilled with -1.
        EXPECT_EQ(c.faceTwice ? 0 : 2, loaded->m_instancedFaces.getSize());
        EXPECT_EQ(c.faceTwice ? 0 : mesh->getNumFaces(), loaded->m_faceMap.getSize());
        EXPECT_EQ(c.edgeTwice ? 0 : 2, loaded->m_instancedEdges.getSize());
        EXPECT_EQ(c.edgeTwice ? 0 : mesh->getNumEdges(), loaded->m_edgeMap.getSize());
        // The data words must go with the copies, or the two arrays would no longer run in step.
        EXPECT_EQ(c.edgeTwice ? 0 : 2 * mesh->m_edgeDataStriding, loaded->m_instancedEdgeData.getSize());

        // A compaction told of the originals 0 and 1, which name every slot, drops the first copy
        // and moves the second; every map entry still names a copy it keeps.
        const int told[] = {0, 1};
        zvaiNavMeshUtils::compactInstancedEdges(*loaded, told, 2);
        for (int e = 0; e < loaded->m_edgeMap.getSize(); ++e)
        {
            // An entry of -1 passes as well, being below any size. A stale entry would name a slot
            // at or past the shortened end. After a dropped map there is nothing to go through.
            EXPECT_LT(loaded->m_edgeMap[e], loaded->m_instancedEdges.getSize()) << e;
        }
    }
}

TEST(zvaiNavMeshInstanceTest, ALoadedMapLeftUncheckedByARefusedBlockDropsItsCopies)
{
    LoadedCopies stored;
    zvaiNavMeshInstance* loaded = stored.m_loaded;
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    // Refuses from the first request on, so finishing gets no memory at all.
    zvTest::FailingAllocator failing(0);
    zvTest::MessageCapture capture;
    router.setHeap(&failing);
    stored.finish();
    // The heap is restored before the checks, since the test's own code may need memory too.
    router.setHeap(&heap);
    EXPECT_TRUE(capture.hasId(0x2CB149F2));
    // Without its working memory the check for doubled names can't be made, so the copies are
    // dropped although these maps are sound. Both kinds go, unlike in the test above, where one
    // map was at fault.
    EXPECT_EQ(0, loaded->m_instancedFaces.getSize());
    EXPECT_EQ(0, loaded->m_faceMap.getSize());
    EXPECT_EQ(0, loaded->m_instancedEdges.getSize());
    EXPECT_EQ(0, loaded->m_edgeMap.getSize());
    // Whatever was requested during the refusal has been given back through the same allocator.
    EXPECT_EQ(0, failing.getNumBlocksInUse());
    // No room for the clearance starts either: none is laid out, none written.
    EXPECT_EQ(0, loaded->m_faceClearanceIndices.getSize());
}

TEST_F(InstanceFixture, ARefusedClearanceLayoutIsShortAndWritesOnlyItsRoom)
{
    // With or without room for the new faces' starts, the heap refusing the rest.
    for (int startsRoom = 0; startsRoom < 2; ++startsRoom)
    {
        SCOPED_TRACE(startsRoom);
        zvaiNavMeshInstance instance;
        instance.init(m_mesh, 0, true);
        const int numOriginal = instance.getNumOriginalFaces();
        const int oldEntries = instance.m_clearanceCache.getSize();
        zvaiNavMeshInstance::AddFaceContext added[3] = {};
        for (zvaiNavMeshInstance::AddFaceContext& a : added)
        {
            // Each of these faces needs 3 * 40 - 6 = 114 entries, 342 for the three, against the
            // 60 that the ten quads take, so the cache has to grow.
            a.m_face.m_numEdges = 40;
        }
        ASSERT_EQ(numOriginal, instance.appendFaceFlagsAndData(added, 3));
        if (startsRoom)
        {
            // Gives the starts their room in advance, so that in this pass only the growth of the
            // cache is refused.
            ASSERT_TRUE(instance.m_faceClearanceIndices.reserveExactly(numOriginal + 3).isSuccess());
        }
        zvMemoryRouter& router = zvMemoryRouter::getInstance();
        zvMemoryAllocator& heap = router.heap();
        zvTest::FailingAllocator failing(0);
        router.setHeap(&failing);
        instance.initClearanceCache();
        router.setHeap(&heap);
        EXPECT_EQ(0, failing.getNumBlocksInUse());
        // With room for the starts but not for the new faces' entries, those faces get no start either: a start
        // naming entries past the cache's end would be read and written there.
        const int laid = instance.m_faceClearanceIndices.getSize();
        // Both passes must end alike: the originals keep their starts and none of the three new
        // faces gets one.
        EXPECT_EQ(numOriginal, laid);
        int start = 0;
        for (int f = 0; f < laid; ++f)
        {
            EXPECT_EQ(start, instance.m_faceClearanceIndices[f]) << f;
            // A face of n edges takes 3 * n - 6 entries. The lower bound of 0 keeps a face with
            // fewer than two edges from moving the next start backwards.
            start += zvMax2(3 * int(instance.getFace(f).m_numEdges) - 6, 0);
        }
        EXPECT_LE(start, instance.m_clearanceCache.getSize());
        // The faces' entries did not fit the cache's room: it keeps its size.
        EXPECT_EQ(oldEntries, instance.m_clearanceCache.getSize());
        // With the heap back, the same call completes the layout, so a refused one can simply be
        // repeated: 13 starts and 60 + 342 = 402 entries.
        instance.initClearanceCache();
        EXPECT_EQ(numOriginal + 3, instance.m_faceClearanceIndices.getSize());
        EXPECT_EQ(oldEntries + 3 * 114, instance.m_clearanceCache.getSize());
    }
}

TEST_F(InstanceFixture, ALayoutFromAnyFaceOnGivesTheWholeLayout)
{
    // From each face on, the faces before it kept: the original faces with and without a copy
    // of other size, then owned faces of 5 to 7 edges.
    for (int withCopy = 0; withCopy < 2; ++withCopy)
    {
        SCOPED_TRACE(withCopy);
        zvaiNavMeshInstance instance;
        instance.init(m_mesh, 0, true);
        if (withCopy)
        {
            // The copy has 9 edges and the mesh's face 4, so the layout must take its size from
            // the copy: 3 * 9 - 6 = 21 entries and not 6.
            instance.getWritableFace(6, true)->m_numEdges = 9;
        }
        zvaiNavMeshInstance::AddFaceContext added[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            // Owned faces of 5, 6 and 7 edges take 9, 12 and 15 entries, so no two of them can be
            // swapped without a change in the starts.
            added[k].m_face.m_numEdges = zvInt16(5 + k);
        }
        ASSERT_GE(instance.appendFaceFlagsAndData(added, 3), 0);
        instance.initClearanceCache();
        const int numFaces = instance.getNumFaces();
        // Copied out, because the loop below overwrites the starts in the instance.
        const std::vector<int> whole(instance.m_faceClearanceIndices.begin(), instance.m_faceClearanceIndices.end());
        const int entries = instance.m_clearanceCache.getSize();
        ASSERT_EQ(numFaces, int(whole.size()));
        EXPECT_EQ(withCopy ? 21 : 6, whole[7] - whole[6]);
        for (int first = 0; first <= numFaces; ++first)
        {
            for (int f = first; f < numFaces; ++f)
            {
                // Spoils the starts that the call has to rewrite, so any it leaves out shows as
                // -7. The ones before first are left as they were and must still hold afterwards.
                instance.m_faceClearanceIndices[f] = -7;
            }
            // The second argument is the entry at which face first begins. For first equal to the
            // face count there is nothing left to lay out, and the total number of entries takes
            // its place.
            instance.initClearanceCacheFrom(first, first < numFaces ? whole[first] : entries);
            EXPECT_EQ(entries, instance.m_clearanceCache.getSize()) << first;
            for (int f = 0; f < numFaces; ++f)
            {
                EXPECT_EQ(whole[f], instance.m_faceClearanceIndices[f]) << first << " " << f;
            }
        }
    }
}

TEST_F(InstanceFixture, OwnedPrimitivesIndexPastTheOriginals)
{
    zvaiNavMeshInstance instance;
    instance.init(m_mesh, 0, false);
    const int numFaces = instance.getNumOriginalFaces();
    // Flags and clearance starts are kept per face, originals first, so both arrays must grow
    // along with the owned faces.
    ASSERT_TRUE(instance.setNumOwnedFaces(2).isSuccess());
    EXPECT_EQ(numFaces + 2, instance.m_faceFlags.getSize());
    EXPECT_EQ(numFaces + 2, instance.m_faceClearanceIndices.getSize());
    instance.m_ownedFaces[0].m_numEdges = 3;
    instance.m_ownedFaces[1].m_numEdges = 5;
    EXPECT_EQ(&instance.m_ownedFaces[0], &instance.getOwnedFace(numFaces));
    {
        zvTest::MessageCapture capture;
        instance.getOwnedFaceConst(numFaces + 1);
        EXPECT_FALSE(capture.hasId(0x2AB99959));
        // The index of the last original is not an owned face, and asking for it is reported.
        instance.getOwnedFace(numFaces - 1);
        EXPECT_TRUE(capture.hasId(0x2AB99959));
    }

    // Flags and clearance indices of owned faces sit after the originals'.
    instance.m_faceFlags[numFaces + 1] = 7;
    instance.m_faceClearanceIndices[numFaces + 1] = 42;
    instance.m_faceFlags[1] = 0;
    // The target comes first and the source second, both counted from the first owned face. The
    // flags and the clearance start sit in arrays that begin with the originals, so the copy must
    // add numFaces there: it reads entry numFaces + 1 and writes entry numFaces.
    instance.copyOwnedFace(0, 1);
    EXPECT_EQ(5, instance.getOwnedFace(numFaces).m_numEdges);
    EXPECT_EQ(7, instance.m_faceFlags[numFaces]);
    EXPECT_EQ(42, instance.getFaceClearanceIndex(numFaces));
    EXPECT_EQ(0, instance.m_faceFlags[0]);

    // Shrinking to none must cut the parallel arrays back to exactly the originals, or the next
    // owned face would meet old flags.
    ASSERT_TRUE(instance.setNumOwnedFaces(0).isSuccess());
    EXPECT_EQ(0, instance.getNumOwnedFaces());
    EXPECT_EQ(numFaces, instance.m_faceFlags.getSize());
    EXPECT_EQ(numFaces, instance.m_faceClearanceIndices.getSize());
}

TEST_F(InstanceFixture, OwnedEdgeCopiesMoveExactlyTheStridingsWords)
{
    // Striding 0 comes first and leaves no words from the fixture, so the strides 1 and 3 read the
    // fill value 5 and not 1000.
    for (int stride : {0, 1, 3})
    {
        ASSERT_TRUE(m_mesh->setEdgeDataStriding(stride, 5).isSuccess());
        zvaiNavMeshInstance instance;
        instance.init(m_mesh, 0, false);
        const int numEdges = instance.getNumOriginalEdges();
        ASSERT_TRUE(instance.setNumOwnedEdges(2).isSuccess());
        EXPECT_EQ(2 * stride, instance.m_ownedEdgeData.getSize());
        for (int k = 0; k < 2 * stride; ++k)
        {
            // Edge 0 gets the first stride words and edge 1 the next: for striding 3 these are 100
            // to 102 and 103 to 105.
            instance.m_ownedEdgeData[k] = 100 + k;
        }
        instance.m_ownedEdges[1].m_a = 9;
        instance.m_cuttingInfo[1] = 3;
        instance.copyOwnedEdge(0, 1);
        EXPECT_EQ(9, instance.getOwnedEdge(numEdges).m_a) << stride;
        EXPECT_EQ(3, instance.m_cuttingInfo[0]) << stride;
        // The first word of edge 1 has moved to edge 0: 101 for striding 1 and 103 for striding 3.
        // With striding 0 there is no word to read and the value is 0.
        EXPECT_EQ(stride == 0 ? 0 : 100 + stride, instance.getEdgeDataValue(numEdges)) << stride;
        EXPECT_EQ(stride == 0 ? 0 : 5, instance.getEdgeDataValue(0)) << stride;
        EXPECT_EQ(stride == 0 ? 0 : 5, m_mesh->getEdgeDataValue(0)) << stride;
        for (int k = 0; k < stride; ++k)
        {
            // Each word of the target is checked, so a copy of one word alone would fail for
            // striding 3.
            EXPECT_EQ(100 + stride + k, instance.m_ownedEdgeData[k]) << stride;
        }

        ASSERT_TRUE(instance.setNumInstancedEdges(3).isSuccess());
        instance.m_instancedEdges[2].m_b = 11;
        // Target slot 1, source slot 2: these numbers count the copies themselves, not the
        // original edges.
        instance.copyInstancedEdge(1, 2);
        EXPECT_EQ(11, instance.m_instancedEdges[1].m_b);
        EXPECT_EQ(3 * stride, instance.m_instancedEdgeData.getSize());
    }
}

TEST_F(InstanceFixture, ResizeThatCannotAllocateKeepsEverySize)
{
    zvaiNavMeshInstance instance;
    instance.init(m_mesh, 0, false);
    ASSERT_TRUE(instance.setNumOwnedEdges(1).isSuccess());
    ASSERT_TRUE(instance.setNumOwnedFaces(1).isSuccess());
    // The first array of each set has room already, so only a later one fails.
    ASSERT_TRUE(instance.m_ownedEdges.reserve(1000).isSuccess());
    // Were the sizes changed one array at a time, the first would already stand at 1000 when a
    // later one is refused.
    ASSERT_TRUE(instance.m_ownedFaces.reserve(1000).isSuccess());
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    zvTest::FailingAllocator failing(0);
    router.setHeap(&failing);
    // The results are kept and checked only after the heap is restored, so that the test framework
    // doesn't run on the refusing allocator.
    const zvResult edges = instance.setNumOwnedEdges(1000);
    const zvResult faces = instance.setNumOwnedFaces(1000);
    router.setHeap(&heap);
    EXPECT_TRUE(edges.isFailure());
    EXPECT_TRUE(faces.isFailure());
    EXPECT_EQ(0, failing.getNumBlocksInUse());
    // All the arrays that run in step must still have their old length. If the edges stood at 1000
    // and the cutting info at 1, code that indexes both by the edge count would read past the end
    // of the shorter one.
    EXPECT_EQ(1, instance.getNumOwnedEdges());
    EXPECT_EQ(1, instance.m_cuttingInfo.getSize());
    EXPECT_EQ(1, instance.m_ownedEdgeData.getSize());
    EXPECT_EQ(1, instance.getNumOwnedFaces());
    EXPECT_EQ(instance.getNumOriginalFaces() + 1, instance.m_faceFlags.getSize());
}
