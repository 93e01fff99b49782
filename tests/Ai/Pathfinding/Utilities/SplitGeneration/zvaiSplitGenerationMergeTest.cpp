/*
 * Sections placed in a streaming collection are merged into one mesh, and these tests check what
 * becomes of their positions, links, flags, data words and clusters. A small owner type fills the
 * collection slot by slot and releases everything at the end. Merging lays the sections one after
 * another, so indices from a later section are shifted by the sizes of those before it, and links
 * between sections turn into plain local links. Further cases cover hidden faces, slots without a
 * usable mesh, links that lead nowhere, and allocations that fail part of the way.
 */
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include "../../../Internal/NavMesh/zvaiNavMeshOutOfMemory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvaiSplitGenerationUtils Utils;
    typedef zvaiNavMesh::Edge Edge;

    /// A collection owning its sections' meshes, instances and graphs.
    struct World
    {
        World() : m_collection(new zvaiStreamingCollection()) {}
        ~World()
        {
            // The collection goes first, while the instances it lists still exist. In the list
            // that follows, each instance comes before the mesh or graph it was initialised with.
            m_collection->removeReference();
            for (zvReferencedObject* o : m_objects)
            {
                o->removeReference();
            }
        }

        /// Loads the mesh (taking its reference) at the next slot, moved by offset.
        zvaiNavMeshInstance* add(zvaiNavMesh* mesh, const zvVector4f& offset = zvVector4f(0, 0, 0),
                                 zvaiDirectedGraphExplicitCost* graph = ZV_NULL)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            // Ids are unique but not consecutive, because the list grows by two entries per mesh
            // and by four with a graph: two plain sections get 1 and 3.
            const zvUint32 uid = zvUint32(m_objects.size() + 1);
            instance->init(mesh, uid, false);
            // Has to come before the graph instance is set up, which copies this transform;
            // otherwise the graph would stay at the origin.
            instance->getReferenceFrame().m_transform.setTranslation(offset);
            zvaiDirectedGraphInstance* graphInstance = ZV_NULL;
            if (graph != ZV_NULL)
            {
                graphInstance = new zvaiDirectedGraphInstance();
                graphInstance->init(graph, uid);
                graphInstance->setTransform(instance->getTransform());
                m_objects.push_back(graphInstance);
                m_objects.push_back(graph);
            }
            EXPECT_EQ(ZV_SUCCESS, m_collection->addInstance(instance, ZV_NULL, graphInstance).m_enum);
            m_objects.push_back(instance);
            m_objects.push_back(mesh);
            return instance;
        }

        zvaiStreamingCollection* m_collection;
        std::vector<zvReferencedObject*> m_objects;
    };

    // A striding is the number of data words per face or edge; zero leaves that data out.
    zvaiNavMesh* grid(int nx, int ny, int faceStriding = 0, int edgeStriding = 0)
    {
        zvaiTest::GridOptions options;
        options.m_nx = nx;
        options.m_ny = ny;
        options.m_faceDataStriding = faceStriding;
        options.m_edgeDataStriding = edgeStriding;
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, options);
        return mesh;
    }

    // Checks that each linked edge is named by its opposite edge in return, together with the
    // right face. Boundary edges are skipped.
    void expectSymmetricLinks(const zvaiNavMesh& mesh)
    {
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.m_faces[f];
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const Edge& edge = mesh.m_edges[e];
                if (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
                {
                    continue;
                }
                // Stops before the lookup below could read outside the array. It also catches
                // links that still carry a section number in their upper bits.
                ASSERT_LT(edge.m_oppositeEdge, zvUint32(mesh.getNumEdges()));
                const Edge& back = mesh.m_edges[edge.m_oppositeEdge];
                EXPECT_EQ(zvUint32(e), back.m_oppositeEdge) << e;
                EXPECT_EQ(zvUint32(f), back.m_oppositeFace) << e;
            }
        }
    }
} // namespace

TEST(zvaiSplitGenerationMerge, OneSectionGivesItsMeshInWorldSpaceWithInnerLinksOriginal)
{
    World world;
    zvaiNavMesh* mesh = grid(3, 2);
    mesh->m_edges[0].m_flags = zvUint8(zvaiNavMesh::EDGE_BLOCKED | 0x80);
    // An inner edge with stray flags: linked edges keep only their original and blocked bits.
    Edge& inner = mesh->m_edges[1];
    ASSERT_NE(ZVAI_INVALID_PACKED_KEY, inner.m_oppositeEdge);
    inner.m_flags = zvUint8(zvaiNavMesh::EDGE_BLOCKED | 0x80);
    world.add(mesh, zvVector4f(10, -2, 1));

    zvaiNavMesh out;
    ASSERT_EQ(ZV_SUCCESS, Utils::mergeCollectionToNavMesh(*world.m_collection, out, ZV_NULL));
    // With a single section all offsets are zero, so counts and indices must match the source
    // exactly.
    ASSERT_EQ(mesh->getNumFaces(), out.getNumFaces());
    ASSERT_EQ(mesh->getNumEdges(), out.getNumEdges());
    ASSERT_EQ(mesh->getNumVertices(), out.getNumVertices());
    for (int v = 0; v < out.getNumVertices(); ++v)
    {
        zvVector4f expected;
        expected.setAdd(mesh->m_vertices[v], zvVector4f(10, -2, 1));
        EXPECT_TRUE(expected.equal(out.m_vertices[v]).allAreSet<zvVector4ComparisonMask::MASK_XYZ>()) << v;
    }
    for (int f = 0; f < out.getNumFaces(); ++f)
    {
        EXPECT_EQ(mesh->m_faces[f].m_startEdgeIndex, out.m_faces[f].m_startEdgeIndex);
        EXPECT_EQ(mesh->m_faces[f].m_numEdges, out.m_faces[f].m_numEdges);
        // No graph was passed for merging, so the faces belong to no cluster.
        EXPECT_EQ(-1, out.m_faces[f].m_clusterIndex);
    }
    for (int e = 0; e < out.getNumEdges(); ++e)
    {
        const Edge& in = mesh->m_edges[e];
        const Edge& got = out.m_edges[e];
        SCOPED_TRACE(e);
        EXPECT_EQ(in.m_a, got.m_a);
        EXPECT_EQ(in.m_oppositeEdge, got.m_oppositeEdge);
        EXPECT_EQ(in.m_oppositeFace, got.m_oppositeFace);
        // Boundary edges carry their flags over unchanged. Linked edges are marked original and
        // may keep only the blocked bit, so on edge 1 the stray 0x80 is gone.
        if (in.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
        {
            EXPECT_EQ(in.m_flags, got.m_flags);
        }
        else if (e == 1)
        {
            EXPECT_EQ(zvaiNavMesh::EDGE_ORIGINAL | zvaiNavMesh::EDGE_BLOCKED, int(got.m_flags));
        }
        else
        {
            EXPECT_EQ(zvaiNavMesh::EDGE_ORIGINAL, int(got.m_flags));
        }
    }
    // A grid three cells wide, moved by 10, covers x from 10 to 13.
    EXPECT_FLOAT_EQ(10.0f, out.m_aabb.m_min.getComponent<0>());
    EXPECT_FLOAT_EQ(13.0f, out.m_aabb.m_max.getComponent<0>());
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(out, true));
}

TEST(zvaiSplitGenerationMerge, StreamingLinksBecomeLocalLinksKeepingTheirBlocking)
{
    World world;
    zvaiNavMesh* a = new zvaiNavMesh();
    zvaiNavMesh* b = new zvaiNavMesh();
    zvaiTest::buildTwoSections(*a, *b, 2);
    // Face 1 of a links to b's edge 3, face 3 to b's edge 11; the second stays width-blocked.
    Edge& blocked = a->m_edges[4 * 3 + zvaiTest::SIDE_RIGHT];
    // A packed link holds the section number above bit 22 and the edge index below it: here
    // section 1, edge 11.
    ASSERT_EQ((1u << 22) | 11u, blocked.m_oppositeEdge);
    blocked.m_flags = zvUint8(blocked.m_flags | zvaiNavMesh::EDGE_BLOCKED);
    world.add(a);
    world.add(b);

    zvaiNavMesh out;
    ASSERT_EQ(ZV_SUCCESS, Utils::mergeCollectionToNavMesh(*world.m_collection, out, ZV_NULL));
    // Section b comes after a in the merged mesh, so its edge 3 is found at edgeOffsetB + 3 and
    // its face 0 at faceOffsetB.
    const int edgeOffsetB = a->getNumEdges();
    const int faceOffsetB = a->getNumFaces();
    const Edge& plain = out.m_edges[4 * 1 + zvaiTest::SIDE_RIGHT];
    EXPECT_EQ(zvUint32(edgeOffsetB + 3), plain.m_oppositeEdge);
    EXPECT_EQ(zvUint32(faceOffsetB + 0), plain.m_oppositeFace);
    // Comparing the whole flag byte shows that the mark for an external opposite is gone too.
    EXPECT_EQ(zvaiNavMesh::EDGE_ORIGINAL, int(plain.m_flags));
    const Edge& kept = out.m_edges[4 * 3 + zvaiTest::SIDE_RIGHT];
    EXPECT_EQ(zvUint32(edgeOffsetB + 11), kept.m_oppositeEdge);
    EXPECT_EQ(zvaiNavMesh::EDGE_ORIGINAL | zvaiNavMesh::EDGE_BLOCKED, int(kept.m_flags));
    expectSymmetricLinks(out);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(out, true));
    // Each section is two units wide, so the merged bounds reach x = 4 only if both were counted.
    EXPECT_FLOAT_EQ(4.0f, out.m_aabb.m_max.getComponent<0>());
}

TEST(zvaiSplitGenerationMerge, DataIsPaddedToTheLargestStriding)
{
    World world;
    // Section a has one word per face and none per edge, b has three and two. The merged mesh
    // takes the larger of each.
    zvaiNavMesh* a = grid(2, 1, 1, 0);
    zvaiNavMesh* b = grid(1, 1, 3, 2);
    world.add(a);
    world.add(b, zvVector4f(5, 0, 0));
    zvaiNavMesh out;
    ASSERT_EQ(ZV_SUCCESS, Utils::mergeCollectionToNavMesh(*world.m_collection, out, ZV_NULL));
    EXPECT_EQ(3, out.getFaceDataStriding());
    EXPECT_EQ(2, out.getEdgeDataStriding());
    // Two faces from a and one from b, with three words each.
    ASSERT_EQ(9, out.m_faceData.getSize());
    const std::vector<int> faceData(out.m_faceData.begin(), out.m_faceData.end());
    // Each of a's faces has its one word followed by two zeros, and b's words follow unchanged.
    EXPECT_EQ((std::vector<int>{a->m_faceData[0], 0, 0, a->m_faceData[1], 0, 0, b->m_faceData[0], b->m_faceData[1],
                                b->m_faceData[2]}),
              faceData);
    // Section a had no edge data, so its edges are filled with zeros.
    EXPECT_EQ(0, out.m_edgeData[0]);
    EXPECT_EQ(0, out.m_edgeData[1]);
    // Skips two words for each of a's edges and lands on the second word of b's first edge.
    EXPECT_EQ(b->m_edgeData[1], out.m_edgeData[2 * a->getNumEdges() + 1]);

    // Merged after faces already there, the sections keep those faces' words and take the wider striding.
    zvaiNavMesh* held = grid(1, 1, 4, 0);
    // Copied before the merge, since the merge changes the mesh's own array.
    const std::vector<int> heldData(held->m_faceData.begin(), held->m_faceData.end());
    ASSERT_EQ(ZV_SUCCESS, Utils::mergeCollectionToNavMesh(*world.m_collection, *held, ZV_NULL));
    EXPECT_EQ(4, held->getFaceDataStriding());
    EXPECT_EQ(2, held->getEdgeDataStriding());
    // One face already held plus two from a and one from b make four, each with four words. The
    // face from b takes words 12 to 15, and its missing fourth word is zero.
    ASSERT_EQ(4 * 4, held->m_faceData.getSize());
    EXPECT_EQ(heldData, std::vector<int>(held->m_faceData.begin(), held->m_faceData.begin() + 4));
    EXPECT_EQ((std::vector<int>{b->m_faceData[0], b->m_faceData[1], b->m_faceData[2], 0}),
              std::vector<int>(held->m_faceData.begin() + 12, held->m_faceData.end()));
    EXPECT_EQ(0, held->m_edgeData[0]);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*held, true));
    held->removeReference();
}

TEST(zvaiSplitGenerationMerge, HiddenFacesAreRemovedAndEmptyOrMissingSectionsSkipped)
{
    World world;
    world.add(grid(10, 10));
    world.add(new zvaiNavMesh());
    zvaiNavMeshInstance* second = world.add(grid(3, 3), zvVector4f(20, 0, 0));
    // The flags belong to the instance, not to the mesh. After sizing, each one is written, so
    // that face 5 is the only hidden one.
    second->m_faceFlags.setSize(second->getNumFaces());
    for (zvUint8& flag : second->m_faceFlags)
    {
        flag = 0;
    }
    second->m_faceFlags[5] = zvaiNavMesh::FACE_HIDDEN;
    // A slot holding a graph alone has no mesh to add.
    zvaiDirectedGraphExplicitCost* lone = new zvaiDirectedGraphExplicitCost();
    // Added by hand, because World::add requires a mesh. Both objects still join the list, so that
    // they are released with the rest.
    zvaiDirectedGraphInstance* loneInstance = new zvaiDirectedGraphInstance();
    loneInstance->init(lone, 99);
    ASSERT_EQ(ZV_SUCCESS, world.m_collection->addGraph(loneInstance).m_enum);
    world.m_objects.push_back(loneInstance);
    world.m_objects.push_back(lone);

    zvaiNavMesh out;
    zvTest::MessageCapture capture;
    ASSERT_EQ(ZV_SUCCESS, Utils::mergeCollectionToNavMesh(*world.m_collection, out, ZV_NULL));
    EXPECT_EQ(1, capture.countId(0x122AE0CA)) << capture.text();
    // The 10 x 10 grid gives 100 faces and the 3 x 3 grid gives 9 less the hidden one: 108 in all.
    EXPECT_EQ(100 + 9 - 1, out.getNumFaces());
    for (int f = 0; f < out.getNumFaces(); ++f)
    {
        // A face without edges would be a removed one that still takes up an index.
        EXPECT_GT(out.m_faces[f].m_numEdges, 0) << f;
    }
    // Taking out a face shifts the indices behind it, so the remaining links have to be renumbered
    // to match.
    expectSymmetricLinks(out);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(out, true));
}

TEST(zvaiSplitGenerationMerge, LinksIntoSectionsThatWereNotAddedBecomeBoundaries)
{
    World world;
    zvaiNavMesh* a = new zvaiNavMesh();
    zvaiNavMesh* b = new zvaiNavMesh();
    zvaiTest::buildTwoSections(*a, *b, 2, 0, 1);
    // Section b was needed only to give a its links. It goes at once, and an empty mesh takes its
    // slot.
    delete b;
    world.add(a);
    world.add(new zvaiNavMesh());
    zvaiNavMesh out;
    zvTest::MessageCapture capture;
    ASSERT_EQ(ZV_SUCCESS, Utils::mergeCollectionToNavMesh(*world.m_collection, out, ZV_NULL));
    // Two faces of a link into section 1, and each cut link is reported.
    EXPECT_EQ(2, capture.countId(0x6E208B0F)) << capture.text();
    const Edge& cut = out.m_edges[4 * 1 + zvaiTest::SIDE_RIGHT];
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, cut.m_oppositeEdge);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, cut.m_oppositeFace);
    // The edge must lose its external mark along with its link; otherwise it would claim a
    // neighbour in another section and have none.
    EXPECT_EQ(0, cut.m_flags & zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(out, true));
}

TEST(zvaiSplitGenerationMerge, ClusterGraphsMergeAndFacesPointAtTheirSectionsClusters)
{
    World world;
    zvaiNavMesh* a = new zvaiNavMesh();
    zvaiNavMesh* b = new zvaiNavMesh();
    zvaiTest::buildTwoSections(*a, *b, 2);
    for (zvaiNavMesh* m : {a, b})
    {
        for (int f = 0; f < m->getNumFaces(); ++f)
        {
            // Faces alternate between clusters 0 and 1, numbered within their own section.
            m->m_faces[f].m_clusterIndex = zvInt16(f % 2);
        }
    }
    zvaiDirectedGraphExplicitCost* ga = new zvaiDirectedGraphExplicitCost();
    zvaiDirectedGraphExplicitCost* gb = new zvaiDirectedGraphExplicitCost();
    zvaiTest::buildTwoSectionGraphs(*ga, *gb, 2, 1, 3);
    world.add(a, zvVector4f(0, 0, 0), ga);
    world.add(b, zvVector4f(0, 0, 0), gb);

    // The sections have graphs here, but without a graph to merge into, the cluster indices are
    // dropped.
    zvaiNavMesh without;
    ASSERT_EQ(ZV_SUCCESS, Utils::mergeCollectionToNavMesh(*world.m_collection, without, ZV_NULL));
    for (int f = 0; f < without.getNumFaces(); ++f)
    {
        EXPECT_EQ(-1, without.m_faces[f].m_clusterIndex);
    }

    zvaiNavMesh out;
    zvaiDirectedGraphExplicitCost graph;
    ASSERT_EQ(ZV_SUCCESS, Utils::mergeCollectionToNavMesh(*world.m_collection, out, &graph));
    ASSERT_EQ(4, graph.m_nodes.getSize());
    EXPECT_EQ(1, out.m_faces[1].m_clusterIndex);
    // Section b's nodes follow the two nodes of a, so its cluster 1 becomes 3.
    EXPECT_EQ(2 + 1, out.m_faces[a->getNumFaces() + 1].m_clusterIndex);
    EXPECT_TRUE(graph.validate());
    // a's last node reaches b's first, and back, as plain node indices.
    bool forward = false;
    bool backward = false;
    // Collects the two crossing links. Nodes 0 and 1 come from a, 2 and 3 from b, so the links
    // wanted are 1 to 2 and 2 to 1.
    for (int n = 0; n < 4; ++n)
    {
        const zvaiDirectedGraphExplicitCost::Node& node = graph.m_nodes[n];
        for (int e = node.m_startEdgeIndex; e < node.m_startEdgeIndex + node.m_numEdges; ++e)
        {
            // A target that still held a section number would be far above 4, and zero flags show
            // that no edge is marked as external.
            EXPECT_LT(graph.m_edges[e].m_target, 4u);
            EXPECT_EQ(0, graph.m_edges[e].m_flags);
            forward = forward || (n == 1 && graph.m_edges[e].m_target == 2u);
            backward = backward || (n == 2 && graph.m_edges[e].m_target == 1u);
        }
    }
    EXPECT_TRUE(forward);
    EXPECT_TRUE(backward);
    EXPECT_FLOAT_EQ(2.0f, graph.m_positions[2].getComponent<0>());
}

TEST(zvaiSplitGenerationMerge, RunningOutOfMemoryFailsAndNeverLeavesPlaceholders)
{
    World world;
    world.add(grid(4, 4));
    zvaiNavMeshInstance* second = world.add(grid(3, 3), zvVector4f(20, 0, 0));
    second->m_faceFlags.setSize(second->getNumFaces());
    for (zvUint8& flag : second->m_faceFlags)
    {
        // The flag's distance from the start of the array is its face index, so faces 1 and 5 of
        // the nine are hidden.
        flag = (&flag - second->m_faceFlags.begin()) % 4 == 1 ? zvUint8(zvaiNavMesh::FACE_HIDDEN) : zvUint8(0);
    }
    zvaiTest::FailingHeap heap;
    zvaiNavMesh* out = ZV_NULL;
    int failures = 0;
    // Repeats the merge with a different allocation failing each time. The first callback sets up
    // an attempt, the second runs and checks it, and the last has nothing to do.
    const bool succeeded = heap.failEachAllocationInTurn(
        [&]
        {
            // Each attempt starts from a new mesh, so nothing half merged reaches the next one. On
            // the first call the pointer is null, which delete accepts.
            delete out;
            out = new zvaiNavMesh();
        },
        [&]
        {
            const zvResult r = Utils::mergeCollectionToNavMesh(*world.m_collection, *out, ZV_NULL);
            failures += r.isFailure() ? 1 : 0;
            // The content is checked only after success: 16 + 9 - 2 = 23 faces, none without
            // edges. A merge that ran out of memory while removing hidden faces must report
            // failure instead of returning with such faces left in.
            if (r.isSuccess())
            {
                EXPECT_EQ(16 + 9 - 2, out->getNumFaces());
                for (int f = 0; f < out->getNumFaces(); ++f)
                {
                    EXPECT_GT(out->m_faces[f].m_numEdges, 0) << f;
                }
            }
            return r;
        },
        [] {}, 200);
    delete out;
    // Some attempt has to get through in the end, so the checks on a successful merge really ran.
    EXPECT_TRUE(succeeded);
    // More than five failed attempts show that the refusals reached well into the merge, not just
    // its first allocation.
    EXPECT_GT(failures, 5);
}
