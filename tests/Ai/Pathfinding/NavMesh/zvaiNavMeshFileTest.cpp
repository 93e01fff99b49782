// Nav meshes and instances saved and loaded through the serialisation front
// door in every format it writes, compared member by member.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiAabbTreeNavVolumeMediator.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include "zvaiNavMeshFileSupport.h"
#include "zvaiNavMeshTestMeshes.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using namespace zvaiTest;

    /// A 3 x 2 grid with two streaming sets holding every connection kind, the
    /// given data stridings with distinct values, and the other members set.
    void buildMesh(zvaiNavMesh& mesh, int faceStriding, int edgeStriding)
    {
        // Six quads with four edges each, so 24 edges in all; the sizes of the data arrays below
        // follow from these counts.
        zvaiTest::buildGrid(mesh, 3, 2, 0.5f);
        mesh.m_edges[2].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
        mesh.m_faceDataStriding = faceStriding;
        mesh.m_edgeDataStriding = edgeStriding;
        // Data is stored as striding words per face: striding 2 gives 12 words, 1000 to 1011, and
        // striding 0 leaves the array empty.
        mesh.m_faceData.setSize(mesh.getNumFaces() * faceStriding);
        for (int i = 0; i < mesh.m_faceData.getSize(); ++i)
        {
            mesh.m_faceData[i] = 1000 + i;
        }
        mesh.m_edgeData.setSize(mesh.getNumEdges() * edgeStriding);
        for (int i = 0; i < mesh.m_edgeData.getSize(); ++i)
        {
            // Negative and in steps of three, so no edge word can equal a face word: with striding
            // 4 the 96 words run from -2000 down to -2285.
            mesh.m_edgeData[i] = -2000 - 3 * i;
        }
        mesh.m_flags = zvaiNavMesh::MESH_CLIMBING;
        mesh.m_erosionRadius = 0.25f;
        mesh.m_userData = 0xC0FFEEu;

        for (int s = 0; s < 2; ++s)
        {
            // The array grows before the reference is taken, because growing may move the sets;
            // the reference lasts for this pass only.
            mesh.m_streamingSets.setSize(s + 1);
            zvaiStreamingSet& set = mesh.m_streamingSets[s];
            // Both sets share uid 11, the uid the tests below give to instances of this mesh; only
            // the opposite uids differ, 20 and 21.
            set.m_thisUid = 11;
            set.m_oppositeUid = 20 + s;
            zvaiStreamingSet::NavMeshConnection mc;
            mc.m_faceIndex = 0;
            // Face 0 owns edges 0 to 3, so both values name one of its edges. The opposite side
            // varies as well: face 5 with edge 9, then face 4 with edge 10.
            mc.m_edgeIndex = s == 0 ? 3 : 0;
            mc.m_oppositeFaceIndex = 5 - s;
            mc.m_oppositeEdgeIndex = 9 + s;
            set.m_meshConnections.pushBack(mc);
            zvaiStreamingSet::GraphConnection gc;
            gc.m_nodeIndex = 2 + s;
            gc.m_oppositeNodeIndex = 40;
            gc.m_edgeData = 0xABCD0000u + zvUint32(s);
            gc.m_edgeCost.setReal(1.5f + float(s));
            gc.m_padding = 0;
            set.m_graphConnections.pushBack(gc);
            zvaiStreamingSet::VolumeConnection vc;
            vc.m_cellIndex = 8 * s;
            vc.m_oppositeCellIndex = 77;
            set.m_volumeConnections.pushBack(vc);
            // The same connection is stored twice, so this array has two entries where the other
            // two kinds have one, and a loader that mixed up the counts would show.
            set.m_volumeConnections.pushBack(vc);
        }
    }

    typedef FrontDoorTest zvaiNavMeshFileTest;

    // Compares the meshes field by field, with a as the expected side. A count that differs ends
    // the comparison, since the loops index both meshes by a's counts; values that differ are only
    // recorded, each with its index.
    void expectSameMesh(const zvaiNavMesh& a, const zvaiNavMesh& b, const std::string& where)
    {
        SCOPED_TRACE(where);
        ASSERT_EQ(a.getNumFaces(), b.getNumFaces());
        for (int f = 0; f < a.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& x = a.m_faces[f];
            const zvaiNavMesh::Face& y = b.m_faces[f];
            EXPECT_EQ(x.m_startEdgeIndex, y.m_startEdgeIndex) << f;
            EXPECT_EQ(x.m_startUserEdgeIndex, y.m_startUserEdgeIndex) << f;
            EXPECT_EQ(x.m_numEdges, y.m_numEdges) << f;
            EXPECT_EQ(x.m_numUserEdges, y.m_numUserEdges) << f;
            EXPECT_EQ(x.m_clusterIndex, y.m_clusterIndex) << f;
            EXPECT_EQ(x.m_padding, y.m_padding) << f;
        }
        ASSERT_EQ(a.getNumEdges(), b.getNumEdges());
        for (int e = 0; e < a.getNumEdges(); ++e)
        {
            const zvaiNavMesh::Edge& x = a.m_edges[e];
            const zvaiNavMesh::Edge& y = b.m_edges[e];
            EXPECT_EQ(x.m_a, y.m_a) << e;
            EXPECT_EQ(x.m_b, y.m_b) << e;
            EXPECT_EQ(x.m_oppositeEdge, y.m_oppositeEdge) << e;
            EXPECT_EQ(x.m_oppositeFace, y.m_oppositeFace) << e;
            EXPECT_EQ(x.m_flags, y.m_flags) << e;
            // The cost is a half float, compared by its bits so that any change in the stored
            // value shows.
            EXPECT_EQ(x.m_userEdgeCost.getBits(), y.m_userEdgeCost.getBits()) << e;
        }
        ASSERT_EQ(a.getNumVertices(), b.getNumVertices());
        for (int v = 0; v < a.getNumVertices(); ++v)
        {
            // Comparing bytes covers the fourth component too and tells 0 from -0, which a
            // comparison of floats would not.
            EXPECT_EQ(0, std::memcmp(&a.m_vertices[v], &b.m_vertices[v], sizeof(zvVector4f))) << v;
        }
        // A fatal failure in there returns only from that helper, so the data arrays below are
        // still compared.
        expectSameStreamingSets(a.m_streamingSets, b.m_streamingSets);
        ASSERT_EQ(a.m_faceData.getSize(), b.m_faceData.getSize());
        for (int i = 0; i < a.m_faceData.getSize(); ++i)
        {
            EXPECT_EQ(a.m_faceData[i], b.m_faceData[i]) << i;
        }
        ASSERT_EQ(a.m_edgeData.getSize(), b.m_edgeData.getSize());
        for (int i = 0; i < a.m_edgeData.getSize(); ++i)
        {
            EXPECT_EQ(a.m_edgeData[i], b.m_edgeData[i]) << i;
        }
        EXPECT_EQ(a.m_faceDataStriding, b.m_faceDataStriding);
        EXPECT_EQ(a.m_edgeDataStriding, b.m_edgeDataStriding);
        EXPECT_EQ(a.m_flags, b.m_flags);
        // The bounds must come back bit for bit, not just close enough.
        EXPECT_EQ(0, std::memcmp(&a.m_aabb, &b.m_aabb, sizeof(zvAabb)));
        EXPECT_EQ(a.m_erosionRadius, b.m_erosionRadius);
        EXPECT_EQ(a.m_userData, b.m_userData);
    }

    zvAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        zvAabb b;
        b.m_min = zvVector4f(x0, y0, z0);
        b.m_max = zvVector4f(x1, y1, z1);
        return b;
    }

    /// The sorted leaf data of every leaf of the tree that overlaps the box.
    template <typename TREE> std::vector<zvUint32> leavesIn(const TREE& tree, const zvAabb& query)
    {
        // The order in which a query reports leaves depends on the shape of the tree, so the
        // result is sorted before it is returned. That lets trees of different shape be compared
        // with ==, and it also meets the precondition of std::includes below.
        zvArray<zvUint32, zvContainerTempAllocator> found;
        EXPECT_TRUE(tree.queryAabbIntoArray(query, found).isSuccess());
        std::vector<zvUint32> out(found.begin(), found.end());
        std::sort(out.begin(), out.end());
        return out;
    }
} // namespace

TEST_F(zvaiNavMeshFileTest, LoadedTreesLeaveTheirStorageToTheLoad)
{
    // Releasing a loaded tree and then its resource used to free the tree's
    // storage twice in the tagfile formats, where the tree owns its own memory.
    zvcdDynamicAabbTree* dynamic = new zvcdDynamicAabbTree();
    // Leaf i spans x from i to i + 0.5 and carries 100 + i, which leaves gaps of half a unit
    // between neighbours.
    for (int i = 0; i < 12; ++i)
    {
        dynamic->insert(box(float(i), 0, 0, float(i) + 0.5f, 1, 1), zvUint32(100 + i));
    }
    zvcdStaticAabbTree* built = new zvcdStaticAabbTree();
    ASSERT_TRUE(built->buildFromDynamicTree(*dynamic).isSuccess());
    // Leaf 2 ends at 2.5, short of 2.75, and leaf 6 starts at 6, past 5.25. Leaves 3, 4 and 5
    // overlap the range, which gives 103, 104 and 105.
    const zvAabb query = box(2.75f, 0.25f, 0.25f, 5.25f, 0.75f, 0.75f);
    const std::vector<zvUint32> expected = {103, 104, 105};
    ASSERT_EQ(expected, leavesIn(*dynamic, query));
    // The static tree's quantised boxes may reach one neighbour more.
    const std::vector<zvUint32> expectedStatic = leavesIn(*built, query);
    // The static tree may report more than the exact answer but must not miss a leaf of it. Its
    // own answer then becomes the reference for the loaded static trees.
    ASSERT_TRUE(std::includes(expectedStatic.begin(), expectedStatic.end(), expected.begin(), expected.end()));

    // The round trip releases the resource after each check, so the storage is cleaned up once per
    // format, after the edits made in the check.
    expectRoundTrips(*dynamic, zvcdDynamicAabbTreeClass, "zvcdDynamicAabbTree",
                     [&](const zvcdDynamicAabbTree& loaded)
                     {
                         // The flag is off because the storage belongs to the load: a tree that
                         // deleted it as well would free it twice.
                         EXPECT_FALSE(loaded.m_shouldDeleteTree);
                         EXPECT_EQ(12, loaded.getNumLeaves());
                         EXPECT_EQ(expected, leavesIn(loaded, query));
                         // Growing the loaded nodes leaves a heap array that the storage's clean-up frees.
                         zvcdDynamicAabbTree& edited = const_cast<zvcdDynamicAabbTree&>(loaded);
                         // The new boxes start at x = 50, far from the query's end at 5.25, so the
                         // tree grows from 12 to 52 leaves while the query's answer stays the
                         // same.
                         for (int i = 0; i < 40; ++i)
                         {
                             edited.insert(box(50.0f + float(i), 0, 0, 50.5f + float(i), 1, 1), zvUint32(i));
                         }
                         EXPECT_EQ(52, edited.getNumLeaves());
                         EXPECT_EQ(expected, leavesIn(edited, query));
                     });
    expectRoundTrips(*built, zvcdStaticAabbTreeClass, "zvcdStaticAabbTree",
                     [&](const zvcdStaticAabbTree& loaded)
                     {
                         EXPECT_FALSE(loaded.m_shouldDeleteTree);
                         // The quantised boxes must come back unchanged, so the loaded tree has to
                         // give the same answer as the built one, extra neighbours included.
                         EXPECT_EQ(expectedStatic, leavesIn(loaded, query));
                         // Rebuilt, it owns its new storage and frees it; the loaded one stays the load's.
                         zvcdStaticAabbTree& rebuilt = const_cast<zvcdStaticAabbTree&>(loaded);
                         // The source is the original dynamic tree, which the round trips above
                         // left alone because they edited loaded copies. The rebuild therefore
                         // gives the same static answer.
                         EXPECT_TRUE(rebuilt.buildFromDynamicTree(*dynamic).isSuccess());
                         // The flag turns on with the rebuild, since the storage now in use was
                         // allocated by the tree itself and no load will free it.
                         EXPECT_TRUE(rebuilt.m_shouldDeleteTree);
                         EXPECT_EQ(expectedStatic, leavesIn(rebuilt, query));
                     });
    built->removeReference();
    dynamic->removeReference();
}

TEST_F(zvaiNavMeshFileTest, MeshWithSetsAndEveryStridingRoundTripsInEveryFormat)
{
    // Runs the pairs (0, 4), (1, 3), (2, 2), (3, 1) and (4, 0). The outer ones also cover an empty
    // data array on either side.
    for (int striding = 0; striding <= 4; ++striding)
    {
        zvTest::MessageCapture capture;
        zvaiNavMesh mesh;
        // Face and edge stridings differ so that a swapped pair shows.
        buildMesh(mesh, striding, 4 - striding);
        // The source is validated before it is saved, so that a failed validation of the loaded
        // mesh points at the round trip and not at buildMesh.
        ASSERT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, true)) << capture.text();
        SCOPED_TRACE("face striding " + std::to_string(striding));
        expectRoundTrips(mesh, zvaiNavMeshClass, "zvaiNavMesh",
                         [&](const zvaiNavMesh& loaded)
                         {
                             expectSameMesh(mesh, loaded, "the mesh");
                             EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(loaded, true));
                         });
    }
}

TEST_F(zvaiNavMeshFileTest, LoadedInstancePointsAtItsLoadedMeshAndSetsUpItsClearanceCaches)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    buildMesh(*mesh, 2, 1);
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    // The uid must be one that the mesh's streaming sets carry, here 11, or init warns that it is
    // unknown.
    instance->init(mesh, 11);
    instance->m_layer = 3;
    instance->m_maxGlobalClearance = 1.75f;
    // The formats are looped by hand because the loaded instance is changed below, when it is
    // added to a collection, while expectRoundTrips hands out a const copy.
    for (FileFormat format : s_fileFormats)
    {
        SCOPED_TRACE(s_fileFormatNames[format]);
        const Bytes bytes = saveToBytes(instance, zvaiNavMeshInstanceClass, format);
        zvResource* resource = ZV_NULL;
        zvaiNavMeshInstance* loaded = loadFromBytes<zvaiNavMeshInstance>(bytes, "zvaiNavMeshInstance", resource);
        ASSERT_NE(nullptr, loaded);
        // Both pointers are fatal checks, since the lines that follow read through them.
        ASSERT_NE(nullptr, loaded->m_originalMesh);
        // The mesh is saved along with the instance, so the loaded instance must point at the
        // loaded copy and not at the mesh still alive in this test.
        EXPECT_NE(mesh, loaded->m_originalMesh);
        expectSameMesh(*mesh, *loaded->m_originalMesh, "the instance's mesh");
        const zvaiNavMesh& lm = *loaded->m_originalMesh;
        // The borrowed arrays name the loaded mesh's own storage.
        EXPECT_EQ(lm.m_faces.begin(), loaded->m_originalFaces);
        // Pointers and counts are checked in pairs: the instance reads the originals through these
        // borrowed arrays, so a count from elsewhere would run past the loaded mesh's storage.
        EXPECT_EQ(lm.getNumFaces(), loaded->m_numOriginalFaces);
        EXPECT_EQ(lm.m_edges.begin(), loaded->m_originalEdges);
        EXPECT_EQ(lm.getNumEdges(), loaded->m_numOriginalEdges);
        EXPECT_EQ(lm.m_vertices.begin(), loaded->m_originalVertices);
        EXPECT_EQ(lm.getNumVertices(), loaded->m_numOriginalVertices);
        EXPECT_EQ(lm.m_faceData.begin(), loaded->m_originalFaceData);
        EXPECT_EQ(lm.m_edgeData.begin(), loaded->m_originalEdgeData);
        // The stridings are those given to buildMesh, 2 words per face and 1 per edge; unequal
        // values show a swap.
        EXPECT_EQ(2, loaded->m_faceDataStriding);
        EXPECT_EQ(1, loaded->m_edgeDataStriding);
        // The clearance caches are laid out as for a fresh instance of the mesh.
        ASSERT_EQ(instance->m_faceClearanceIndices.getSize(), loaded->m_faceClearanceIndices.getSize());
        // Each entry is the place where a face's clearance entries start, so equal starts and
        // equal cache sizes mean the same layout.
        for (int f = 0; f < instance->m_faceClearanceIndices.getSize(); ++f)
        {
            EXPECT_EQ(instance->m_faceClearanceIndices[f], loaded->m_faceClearanceIndices[f]) << f;
        }
        EXPECT_EQ(instance->m_clearanceCache.getSize(), loaded->m_clearanceCache.getSize());
        EXPECT_EQ(instance->m_globalClearanceCache.getSize(), loaded->m_globalClearanceCache.getSize());
        EXPECT_EQ(11u, loaded->m_sectionUid);
        EXPECT_EQ(3u, loaded->m_layer);
        EXPECT_EQ(1.75f, loaded->m_maxGlobalClearance);
        EXPECT_EQ(instance->m_faceFlags.getSize(), loaded->m_faceFlags.getSize());
        EXPECT_TRUE(zvaiNavMeshUtils::validateInstance(*loaded, true, true));

        // A loaded section is usable as it stands.
        zvaiStreamingCollection collection;
        EXPECT_TRUE(collection.addInstance(loaded, ZV_NULL).isSuccess());
        // The collection was empty, so the section takes slot 0, and its runtime id is that slot.
        EXPECT_EQ(0, loaded->m_runtimeId);
        EXPECT_TRUE(zvaiStreamingCollection::validateCollection(collection, true, true));
        // The section must leave the collection before its resource is released: the collection
        // lives to the end of this pass and would otherwise still name an object whose storage is
        // gone.
        collection.removeInstance(loaded);
        resource->removeReference();
    }
    // The test holds one reference to each of the two; the instance goes first and gives up its
    // own hold on the mesh.
    instance->removeReference();
    mesh->removeReference();
}

TEST_F(zvaiNavMeshFileTest, CollectionKeepsItsSlotsAndSectionTreeAndDropsItsMediators)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    buildMesh(*mesh, 1, 1);
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(mesh, 11);
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
    graph->m_positions.pushBack(zvVector4f(0.5f, 0.5f, 0.0f));
    // One node without edges is enough for the check to see a node count of 1 in the loaded graph.
    graph->m_nodes.pushBack({0, 0});
    zvaiDirectedGraphInstance* graphInstance = new zvaiDirectedGraphInstance();
    // The graph instance takes the mesh instance's uid, 11, because both go into the same slot.
    graphInstance->init(graph, 11);
    zvaiNavVolume* volume = new zvaiNavVolume();
    volume->m_cells.pushBack({{0, 0, 0}, 0, {4, 4, 4}, 0, 0});
    // The volume spans x from 10 to 12, away from the mesh, so that a small box inside either
    // section finds that section alone.
    volume->m_aabb.m_min = zvVector4f(10.0f, 0.0f, 0.0f);
    volume->m_aabb.m_max = zvVector4f(12.0f, 2.0f, 2.0f);
    zvaiNavVolumeInstance* volumeInstance = new zvaiNavVolumeInstance();
    volumeInstance->init(volume, 12);
    zvaiNavVolumeMediator* volumeMediator = zvaiNavVolumeUtils::createAabbTreeMediator(volume);

    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    // The tree is set before the sections are added, so that each addition gives its section a
    // leaf; the count of 2 below confirms it.
    collection->setTree();
    ASSERT_TRUE(collection->addInstance(instance, ZV_NULL, graphInstance).isSuccess());
    // The mesh section took slot 0 and the volume takes slot 1. Those slot numbers are the leaf
    // data that the queries below expect.
    ASSERT_TRUE(collection->addVolume(volumeInstance, volumeMediator).isSuccess());
    ASSERT_EQ(2, collection->getTree()->getNumLeaves());
    zvAabb meshBounds;
    instance->getAabbWorld(meshBounds);
    zvVector4f centre;
    meshBounds.getCenter(centre);
    const float cx = centre.getComponent<0>(), cy = centre.getComponent<1>(), cz = centre.getComponent<2>();
    // A box 0.02 wide around the centre of the mesh's world bounds. It stays inside them wherever
    // the grid lies, and moving the section by 100 takes the bounds off it.
    const zvAabb mesh0Box = box(cx - 0.01f, cy - 0.01f, cz - 0.01f, cx + 0.01f, cy + 0.01f, cz + 0.01f);
    const zvAabb volumeBox = box(10.5f, 0.5f, 0.5f, 11.0f, 1.0f, 1.0f);
    const zvAabb everything = box(-100.0f, -100.0f, -100.0f, 100.0f, 100.0f, 100.0f);
    ASSERT_EQ(std::vector<zvUint32>{0}, leavesIn(*collection->getTree(), mesh0Box));
    ASSERT_EQ(std::vector<zvUint32>{1}, leavesIn(*collection->getTree(), volumeBox));
    // The test drops its own references here, so from now on the collection keeps these objects
    // alive. The casts give the list a single element type.
    for (zvReferencedObject* o :
         {static_cast<zvReferencedObject*>(mesh), static_cast<zvReferencedObject*>(instance),
          static_cast<zvReferencedObject*>(graph), static_cast<zvReferencedObject*>(graphInstance),
          static_cast<zvReferencedObject*>(volume), static_cast<zvReferencedObject*>(volumeInstance),
          static_cast<zvReferencedObject*>(volumeMediator)})
    {
        o->removeReference();
    }

    expectRoundTrips(*collection, zvaiStreamingCollectionClass, "zvaiStreamingCollection",
                     [&](const zvaiStreamingCollection& loaded)
                     {
                         EXPECT_FALSE(loaded.m_isTemporary);
                         ASSERT_EQ(2, loaded.getNumInstanceInfos());
                         const zvaiStreamingCollection::InstanceInfo& a = loaded.m_instances[0];
                         const zvaiStreamingCollection::InstanceInfo& b = loaded.m_instances[1];
                         ASSERT_NE(nullptr, a.m_instancePtr);
                         EXPECT_EQ(11u, a.m_instancePtr->m_sectionUid);
                         // The runtime id is the slot number, here 0 for the mesh and 1 for the
                         // volume below.
                         EXPECT_EQ(0, a.m_instancePtr->m_runtimeId);
                         ASSERT_NE(nullptr, a.m_clusterGraphInstance);
                         EXPECT_EQ(11u, a.m_clusterGraphInstance->getSectionUid());
                         EXPECT_EQ(1, a.m_clusterGraphInstance->getNumNodes());
                         EXPECT_EQ(nullptr, a.m_volumeInstancePtr);
                         ASSERT_NE(nullptr, b.m_volumeInstancePtr);
                         EXPECT_EQ(12u, b.m_volumeInstancePtr->getSectionUid());
                         EXPECT_EQ(1, b.m_volumeInstancePtr->getRuntimeId());
                         EXPECT_EQ(1, b.m_volumeInstancePtr->getNumCells());
                         // Mediators are built for loaded sections, never stored.
                         EXPECT_EQ(nullptr, b.m_volumeMediator);
                         EXPECT_EQ(nullptr, a.m_mediator);
                         // The section tree comes back with each slot's leaf and finds the sections.
                         ASSERT_NE(nullptr, loaded.getTree());
                         // The tree must be a copy of its own, since the edits at the end of this
                         // check would otherwise change the tree of the collection being saved.
                         EXPECT_NE(collection->getTree(), loaded.getTree());
                         EXPECT_EQ(2, loaded.getTree()->getNumLeaves());
                         for (int i = 0; i < 2; ++i)
                         {
                             // The leaf handles must survive unchanged, because a slot finds its
                             // leaf by handle when its section is moved or removed.
                             EXPECT_EQ(collection->m_instances[i].m_treeNode, loaded.m_instances[i].m_treeNode);
                         }
                         EXPECT_EQ(std::vector<zvUint32>{0}, leavesIn(*loaded.getTree(), mesh0Box));
                         EXPECT_EQ(std::vector<zvUint32>{1}, leavesIn(*loaded.getTree(), volumeBox));
                         // Both leaves are found and carry their own slot numbers, so neither was
                         // lost, doubled or renumbered.
                         EXPECT_EQ((std::vector<zvUint32>{0, 1}), leavesIn(*loaded.getTree(), everything));
                         EXPECT_TRUE(zvaiStreamingCollection::validateCollection(loaded, true, true));

                         // A loaded collection moves and unloads its sections' leaves like a built one.
                         zvaiStreamingCollection& edited = const_cast<zvaiStreamingCollection&>(loaded);
                         zvTransformf moved;
                         moved.setIdentity();
                         moved.getTranslation() = zvVector4f(100.0f, 0.0f, 0.0f);
                         edited.setSectionTransform(0, moved);
                         // The section moved 100 along x, so its old centre is empty; a leaf left
                         // at the old bounds would still be found here.
                         EXPECT_TRUE(leavesIn(*loaded.getTree(), mesh0Box).empty());
                         // Removing the volume takes its leaf with it, from 2 leaves to 1, and the
                         // slot's handle is reset so that it can't name a freed node.
                         edited.removeVolume(b.m_volumeInstancePtr);
                         EXPECT_EQ(1, loaded.getTree()->getNumLeaves());
                         EXPECT_EQ(zvaiStreamingCollection::INVALID_TREE_HANDLE, loaded.m_instances[1].m_treeNode);
                     });

    // A file whose slots name leaves that are not theirs loads without leaves, after a report.
    const zvUint32 volumeLeaf = collection->m_instances[1].m_treeNode;
    // Both slots now name slot 0's leaf and the volume's leaf has no slot naming it. The true
    // handle was saved first so that it can be put back.
    collection->m_instances[1].m_treeNode = collection->m_instances[0].m_treeNode;
    for (FileFormat format : s_fileFormats)
    {
        SCOPED_TRACE(s_fileFormatNames[format]);
        const Bytes bytes = saveToBytes(collection, zvaiStreamingCollectionClass, format);
        // Capturing starts after the save, so the report looked for below can only come from the
        // load.
        zvTest::MessageCapture capture;
        zvResource* resource = ZV_NULL;
        const zvaiStreamingCollection* loaded =
            loadFromBytes<zvaiStreamingCollection>(bytes, "zvaiStreamingCollection", resource);
        ASSERT_NE(nullptr, loaded);
        EXPECT_TRUE(capture.hasId(0x2C5D9A41));
        ASSERT_NE(nullptr, loaded->getTree());
        // Both leaves go, not just the one wrongly named: the slots are left with invalid handles
        // and the tree is present but empty.
        EXPECT_EQ(0, loaded->getTree()->getNumLeaves());
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(zvaiStreamingCollection::INVALID_TREE_HANDLE, loaded->m_instances[i].m_treeNode);
        }
        resource->removeReference();
    }
    // The handle is restored before the release, so that the collection is torn down with each
    // slot naming its own leaf.
    collection->m_instances[1].m_treeNode = volumeLeaf;
    collection->removeReference();
}
