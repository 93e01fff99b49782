// Nav meshes and instances saved and loaded through the serialisation front
// door in every format it writes, compared member by member.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include "zvaiNavMeshFileSupport.h"
#include "zvaiNavMeshTestMeshes.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
    using namespace zvaiTest;

    /// A 3 x 2 grid with two streaming sets holding every connection kind, the
    /// given data stridings with distinct values, and the other members set.
    void buildMesh(zvaiNavMesh& mesh, int faceStriding, int edgeStriding)
    {
        zvaiTest::buildGrid(mesh, 3, 2, 0.5f);
        mesh.m_edges[2].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
        mesh.m_faceDataStriding = faceStriding;
        mesh.m_edgeDataStriding = edgeStriding;
        mesh.m_faceData.setSize(mesh.getNumFaces() * faceStriding);
        for (int i = 0; i < mesh.m_faceData.getSize(); ++i)
        {
            mesh.m_faceData[i] = 1000 + i;
        }
        mesh.m_edgeData.setSize(mesh.getNumEdges() * edgeStriding);
        for (int i = 0; i < mesh.m_edgeData.getSize(); ++i)
        {
            mesh.m_edgeData[i] = -2000 - 3 * i;
        }
        mesh.m_flags = zvaiNavMesh::MESH_CLIMBING;
        mesh.m_erosionRadius = 0.25f;
        mesh.m_userData = 0xC0FFEEu;

        for (int s = 0; s < 2; ++s)
        {
            mesh.m_streamingSets.setSize(s + 1);
            zvaiStreamingSet& set = mesh.m_streamingSets[s];
            set.m_thisUid = 11;
            set.m_oppositeUid = 20 + s;
            zvaiStreamingSet::NavMeshConnection mc;
            mc.m_faceIndex = 0;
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
            set.m_volumeConnections.pushBack(vc);
        }
    }

    typedef FrontDoorTest zvaiNavMeshFileTest;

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
            EXPECT_EQ(x.m_userEdgeCost.getBits(), y.m_userEdgeCost.getBits()) << e;
        }
        ASSERT_EQ(a.getNumVertices(), b.getNumVertices());
        for (int v = 0; v < a.getNumVertices(); ++v)
        {
            EXPECT_EQ(0, std::memcmp(&a.m_vertices[v], &b.m_vertices[v], sizeof(zvVector4f))) << v;
        }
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
        EXPECT_EQ(0, std::memcmp(&a.m_aabb, &b.m_aabb, sizeof(zvAabb)));
        EXPECT_EQ(a.m_erosionRadius, b.m_erosionRadius);
        EXPECT_EQ(a.m_userData, b.m_userData);
    }
} // namespace

TEST_F(zvaiNavMeshFileTest, MeshWithSetsAndEveryStridingRoundTripsInEveryFormat)
{
    for (int striding = 0; striding <= 4; ++striding)
    {
        zvTest::MessageCapture capture;
        zvaiNavMesh mesh;
        // Face and edge stridings differ so that a swapped pair shows.
        buildMesh(mesh, striding, 4 - striding);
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
    instance->init(mesh, 11);
    instance->m_layer = 3;
    instance->m_maxGlobalClearance = 1.75f;
    for (FileFormat format : s_fileFormats)
    {
        SCOPED_TRACE(s_fileFormatNames[format]);
        const Bytes bytes = saveToBytes(instance, zvaiNavMeshInstanceClass, format);
        zvResource* resource = ZV_NULL;
        zvaiNavMeshInstance* loaded = loadFromBytes<zvaiNavMeshInstance>(bytes, "zvaiNavMeshInstance", resource);
        ASSERT_NE(nullptr, loaded);
        ASSERT_NE(nullptr, loaded->m_originalMesh);
        EXPECT_NE(mesh, loaded->m_originalMesh);
        expectSameMesh(*mesh, *loaded->m_originalMesh, "the instance's mesh");
        const zvaiNavMesh& lm = *loaded->m_originalMesh;
        // The borrowed arrays name the loaded mesh's own storage.
        EXPECT_EQ(lm.m_faces.begin(), loaded->m_originalFaces);
        EXPECT_EQ(lm.getNumFaces(), loaded->m_numOriginalFaces);
        EXPECT_EQ(lm.m_edges.begin(), loaded->m_originalEdges);
        EXPECT_EQ(lm.getNumEdges(), loaded->m_numOriginalEdges);
        EXPECT_EQ(lm.m_vertices.begin(), loaded->m_originalVertices);
        EXPECT_EQ(lm.getNumVertices(), loaded->m_numOriginalVertices);
        EXPECT_EQ(lm.m_faceData.begin(), loaded->m_originalFaceData);
        EXPECT_EQ(lm.m_edgeData.begin(), loaded->m_originalEdgeData);
        EXPECT_EQ(2, loaded->m_faceDataStriding);
        EXPECT_EQ(1, loaded->m_edgeDataStriding);
        // The clearance caches are laid out as for a fresh instance of the mesh.
        ASSERT_EQ(instance->m_faceClearanceIndices.getSize(), loaded->m_faceClearanceIndices.getSize());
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
        EXPECT_EQ(0, loaded->m_runtimeId);
        EXPECT_TRUE(zvaiStreamingCollection::validateCollection(collection, true, true));
        collection.removeInstance(loaded);
        resource->removeReference();
    }
    instance->removeReference();
    mesh->removeReference();
}

TEST_F(zvaiNavMeshFileTest, CollectionKeepsItsSlotsAndDropsItsMediatorsAndTree)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    buildMesh(*mesh, 1, 1);
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(mesh, 11);
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
    graph->m_positions.pushBack(zvVector4f(0.5f, 0.5f, 0.0f));
    graph->m_nodes.pushBack({0, 0});
    zvaiDirectedGraphInstance* graphInstance = new zvaiDirectedGraphInstance();
    graphInstance->init(graph, 11);
    zvaiNavVolume* volume = new zvaiNavVolume();
    volume->m_cells.pushBack({{0, 0, 0}, 0, {4, 4, 4}, 0, 0});
    volume->m_aabb.m_min = zvVector4f(10.0f, 0.0f, 0.0f);
    volume->m_aabb.m_max = zvVector4f(12.0f, 2.0f, 2.0f);
    zvaiNavVolumeInstance* volumeInstance = new zvaiNavVolumeInstance();
    volumeInstance->init(volume, 12);
    zvaiNavVolumeMediator* volumeMediator = new zvaiNavVolumeMediator();

    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    collection->setTree();
    ASSERT_TRUE(collection->addInstance(instance, ZV_NULL, graphInstance).isSuccess());
    ASSERT_TRUE(collection->addVolume(volumeInstance, volumeMediator).isSuccess());
    ASSERT_EQ(2, collection->getTree()->getNumLeaves());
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
                         EXPECT_EQ(0, a.m_instancePtr->m_runtimeId);
                         ASSERT_NE(nullptr, a.m_clusterGraphInstance);
                         EXPECT_EQ(11u, a.m_clusterGraphInstance->getSectionUid());
                         EXPECT_EQ(1, a.m_clusterGraphInstance->getNumNodes());
                         EXPECT_EQ(nullptr, a.m_volumeInstancePtr);
                         ASSERT_NE(nullptr, b.m_volumeInstancePtr);
                         EXPECT_EQ(12u, b.m_volumeInstancePtr->getSectionUid());
                         EXPECT_EQ(1, b.m_volumeInstancePtr->getRuntimeId());
                         EXPECT_EQ(1, b.m_volumeInstancePtr->getNumCells());
                         // Mediators and the section tree are built for loaded sections, never stored.
                         EXPECT_EQ(nullptr, b.m_volumeMediator);
                         EXPECT_EQ(nullptr, a.m_mediator);
                         EXPECT_EQ(nullptr, loaded.getTree());
                         for (int i = 0; i < 2; ++i)
                         {
                             EXPECT_EQ(zvaiStreamingCollection::INVALID_TREE_HANDLE, loaded.m_instances[i].m_treeNode);
                         }
                         EXPECT_TRUE(zvaiStreamingCollection::validateCollection(loaded, true, true));
                     });
    collection->removeReference();
}
