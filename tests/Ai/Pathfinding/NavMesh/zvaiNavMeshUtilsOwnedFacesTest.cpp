/*
 * Checks how zvaiNavMeshUtils removes, compacts and reorders the faces, edges and vertices an
 * instance owns on top of its shared original mesh. The helpers build a cut by hand: an original
 * face is hidden and an owned copy takes over its links, so a test knows which index should move
 * where. Tests then run one operation and compare counts, indices and links from both sides with
 * values worked out beforehand. Where faces were edited, the clearance caches have to be brought
 * in line before the whole instance is validated. Message captures check the reports given for
 * refused input, and one test limits heap requests to see that a layout is either finished or left
 * alone.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <vector>

namespace
{
    typedef zvaiNavMeshUtils U;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::Face Face;

    /// Owned edges whose record is e; defaults are a boundary edge of the original kind.
    zvaiNavMeshInstance::AddEdgeContext edgeContext(int a, int b)
    {
        // Zeroed first, but zero is a usable edge and face index, so both links have to be set to
        // the invalid key explicitly or the edge would seem to face edge 0 of face 0.
        zvaiNavMeshInstance::AddEdgeContext c = {};
        c.m_edge.m_a = a;
        c.m_edge.m_b = b;
        c.m_edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        c.m_edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        c.m_edge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
        c.m_cutInfo = zvaiNavMeshInstance::NOT_CUT_EDGE;
        return c;
    }

    /// Hides original face f and appends an owned piece with its corners, taking over its links
    /// both ways, as a cut that leaves the face whole would. Answers the piece's instance index.
    int replaceWithPiece(zvaiNavMeshInstance& instance, int f)
    {
        // A copy, not a reference, so the edge range stays usable after a face is appended and
        // face f is instanced below.
        const Face original = instance.getFace(f);
        std::vector<zvaiNavMeshInstance::AddEdgeContext> edges;
        for (int e = original.m_startEdgeIndex; e < original.endEdgeIndex(); ++e)
        {
            const Edge& edge = instance.getEdge(e);
            zvaiNavMeshInstance::AddEdgeContext c = edgeContext(edge.m_a, edge.m_b);
            // The links are read as they stand now, not as in the original mesh. Replace face 1
            // and then face 4: edge 16 of face 4 already names edge 26 of the first piece, so the
            // second piece copies that link and the two pieces end up joined to each other.
            c.m_edge.m_oppositeEdge = edge.m_oppositeEdge;
            c.m_edge.m_oppositeFace = edge.m_oppositeFace;
            // Records which edge of the original face this one came from, counted from the face's
            // start: 0 to 3 for a grid face. The value belongs to the edge and has to travel with
            // it when edges are moved.
            c.m_cutInfo = zvUint16(e - original.m_startEdgeIndex);
            edges.push_back(c);
        }
        // The result is the index of the first new edge, counted after the original ones. The grid
        // has 24 original edges, so the first piece gets 24 to 27 if nothing was appended earlier.
        const int e0 = instance.appendOwnedEdges(edges.data(), int(edges.size()));
        zvaiNavMeshInstance::AddFaceContext face = {};
        face.m_face = Face();
        face.m_face.m_startEdgeIndex = e0;
        face.m_face.m_numEdges = original.m_numEdges;
        face.m_faceFlags = zvaiNavMesh::FACE_CUT;
        const int piece = instance.appendFaceFlagsAndData(&face, 1);
        // Relies on the piece's edges being in the same order as the original's, so edge k of one
        // stands for edge k of the other. The piece's face index must be known by now, which is
        // why the relinking comes after both appends.
        for (int k = 0; k < original.m_numEdges; ++k)
        {
            const int e = original.m_startEdgeIndex + k;
            if (instance.getEdge(e).hasOpposite())
            {
                // Instancing the partner may move the instanced edges: fetch one at a time.
                Edge* partner = instance.getWritableEdge(instance.getEdge(e).getOppositeEdgeIndex());
                partner->m_oppositeEdge = zvUint32(e0 + k);
                partner->m_oppositeFace = zvUint32(piece);
            }
            // Cleared only after the partner was found through this edge's link. A hidden face
            // must not link out, which expectSymmetricLinks checks.
            Edge* mine = instance.getWritableEdge(e);
            mine->m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            mine->m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        }
        instance.m_faceFlags[f] = zvaiNavMesh::FACE_HIDDEN;
        instance.instanceFace(f);
        return piece;
    }

    /// Gives face f one more owned user edge (from a to b) linked to nothing; answers its index.
    int addUserEdge(zvaiNavMeshInstance& instance, int f)
    {
        // For an original face this makes the instance's own copy first, so the shared mesh is not
        // written to.
        Face* face = instance.getWritableFace(f);
        EXPECT_LE(face->m_numUserEdges, 0) << "the helper makes one user edge per face";
        const zvVector4f points[2] = {zvVector4f(0, 0, 0, 0), zvVector4f(0.5f, 0, 0, 0)};
        // Read before the append, so v and v + 1 are the indices the two new vertices will get.
        const int v = instance.getNumVertices();
        instance.appendOwnedVertices(points, 2);
        zvaiNavMeshInstance::AddEdgeContext c = edgeContext(v, v + 1);
        c.m_edge.m_flags = zvaiNavMesh::EDGE_USER;
        const int e = instance.appendOwnedEdges(&c, 1);
        // Fetched again instead of carrying the earlier pointer across the two appends.
        face = instance.getWritableFace(f);
        face->m_startUserEdgeIndex = e;
        face->m_numUserEdges = 1;
        return e;
    }

    // Joins edge ea of face fa and edge eb of face fb in both directions, overwriting any links
    // they had. The links are plain indices, so both edges must be in this instance. The first
    // edge is written completely before the second is fetched, because that fetch may move
    // instanced edges.
    void linkEdges(zvaiNavMeshInstance& instance, int fa, int ea, int fb, int eb)
    {
        Edge* a = instance.getWritableEdge(ea);
        a->m_oppositeEdge = zvUint32(eb);
        a->m_oppositeFace = zvUint32(fb);
        Edge* b = instance.getWritableEdge(eb);
        b->m_oppositeEdge = zvUint32(ea);
        b->m_oppositeFace = zvUint32(fa);
    }

    /// Every link of a visible face leads to an edge that links back and lies in the named face's
    /// walk; hidden faces have no links.
    void expectSymmetricLinks(const zvaiNavMeshInstance& instance)
    {
        // Walks only the run of ordinary edges of each face. User edges are stored in a run of
        // their own, so a test that needs their links checked has to do it itself.
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            const Face& face = instance.getFace(f);
            const bool hidden = (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const Edge& edge = instance.getEdge(e);
                if (!edge.hasOpposite())
                {
                    continue;
                }
                EXPECT_FALSE(hidden) << "hidden face " << f << " links out";
                const int o = edge.getOppositeEdgeIndex();
                const int of = edge.getOppositeFaceIndex();
                // A failed ASSERT leaves this helper only, and the calling test goes on. The
                // bounds are checked first because the next lines use both values as indices.
                ASSERT_LT(o, instance.getNumEdges());
                ASSERT_LT(of, instance.getNumFaces());
                EXPECT_EQ(instance.getEdge(o).getOppositeEdgeIndex(), e) << "face " << f;
                EXPECT_EQ(instance.getEdge(o).getOppositeFaceIndex(), f) << "face " << f;
                const Face& other = instance.getFace(of);
                // A back link alone is not enough: an edge could link back while the face index
                // next to it is stale. The partner must also lie inside the run of the face that
                // is named.
                EXPECT_TRUE(o >= other.m_startEdgeIndex && o < other.endEdgeIndex()) << "face " << f;
            }
        }
    }

    // Gives each test a fresh instance of a grid three faces wide and two high. Face f has edges
    // 4f to 4f + 3 in the order bottom, right, top, left, so face 1 has its top edge at 6 and its
    // left edge at 7, and face 4 lies above it. The first owned face is 6.
    struct OwnedFaceFixture : public ::testing::Test
    {
        OwnedFaceFixture()
        {
            m_mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_mesh, 3, 2);
            m_instance.init(m_mesh, 0, true);
            m_instance.setRuntimeId(0);
        }
        // Gives back the reference that came with new. The instance is a member, so it is
        // destroyed after this body has run.
        ~OwnedFaceFixture() override { m_mesh->removeReference(); }

        // Call this after faces were added or removed and before validateInstance: the first cache
        // is laid out per face and the second per vertex, so both must follow the new counts.
        void tidy()
        {
            U::resizeClearanceCache(m_instance);
            m_instance.setupGlobalClearanceCache();
        }

        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance m_instance;
    };
} // namespace

TEST_F(OwnedFaceFixture, CompactionDropsEdgesNoFaceReachesAndRelinks)
{
    zvArray<int> none;
    // A stray edge before the piece makes every piece edge move down by one.
    const zvaiNavMeshInstance::AddEdgeContext stray = edgeContext(0, 1);
    m_instance.appendOwnedEdges(&stray, 1);
    const int piece = replaceWithPiece(m_instance, 4);
    U::removeOwnedFaces(m_instance, ZV_NULL, none, true);
    EXPECT_EQ(m_instance.getNumOwnedEdges(), 5) << "an empty list with skip-if-empty does nothing";

    // The stray edge is 24 and the piece has 25 to 28. No face's run covers 24, so it goes, the
    // piece moves to 24 to 27, and edge 6, which named 25, must now name 24. The piece's own face
    // index stays the same.
    U::compactOwnedFaces(m_instance, ZV_NULL);
    EXPECT_EQ(m_instance.getNumOwnedEdges(), 4);
    EXPECT_EQ(m_instance.getFace(piece).m_startEdgeIndex, m_instance.getNumOriginalEdges());
    // The neighbour below (face 1, its top edge 6) follows the piece's bottom edge.
    EXPECT_EQ(m_instance.getEdge(6).getOppositeEdgeIndex(), m_instance.getNumOriginalEdges());
    EXPECT_EQ(m_instance.getEdge(6).getOppositeFaceIndex(), piece);
    tidy();
    expectSymmetricLinks(m_instance);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(U::validateInstance(m_instance, false, true)) << capture.text();
}

// Removing a piece does not bring the hidden original back. Its neighbours must lose their links
// instead of keeping the index of a face that is gone.
TEST_F(OwnedFaceFixture, RemovedPieceLeavesItsOriginalNeighbourABoundary)
{
    const int piece = replaceWithPiece(m_instance, 0);
    zvArray<int> list;
    list.pushBack(piece);
    U::removeOwnedFaces(m_instance, ZV_NULL, list, false);
    EXPECT_EQ(m_instance.getNumOwnedFaces(), 0);
    EXPECT_EQ(m_instance.getNumOwnedEdges(), 0);
    // Face 1's left edge (7) and face 3's bottom edge (12) faced face 0.
    for (int e : {7, 12})
    {
        EXPECT_EQ(m_instance.getEdge(e).m_oppositeEdge, ZVAI_INVALID_PACKED_KEY) << e;
        EXPECT_EQ(m_instance.getEdge(e).m_oppositeFace, ZVAI_INVALID_PACKED_KEY) << e;
    }
}

// A user edge whose partner belonged to a removed face must go too, although its own face stays.
// The pairs are chosen to show both outcomes: p with q, where q is removed, and r with original
// face 3, where both stay.
TEST_F(OwnedFaceFixture, UserEdgesIntoARemovedFaceGoWithIt)
{
    const int p = replaceWithPiece(m_instance, 0);
    const int q = replaceWithPiece(m_instance, 2);
    const int r = replaceWithPiece(m_instance, 5);
    const int up = addUserEdge(m_instance, p);
    const int uq = addUserEdge(m_instance, q);
    const int ur = addUserEdge(m_instance, r);
    const int u3 = addUserEdge(m_instance, 3); // an instanced original's owned user edge
    linkEdges(m_instance, p, up, q, uq);
    linkEdges(m_instance, r, ur, 3, u3);

    zvArray<int> list;
    list.pushBack(q);
    U::removeOwnedFaces(m_instance, ZV_NULL, list, false);
    // The pieces are faces 6, 7 and 8. Removing 7 closes the gap, so r becomes 7 while p and the
    // original faces keep their indices.
    const int newR = r - 1;
    EXPECT_EQ(m_instance.getNumOwnedFaces(), 2);
    // With its only user edge gone, p must return to having no run at all: start -1 and count 0,
    // not a start that points at some other edge.
    EXPECT_EQ(m_instance.getFace(p).m_startUserEdgeIndex, -1);
    EXPECT_EQ(m_instance.getFace(p).m_numUserEdges, 0);
    // Kept pair: both sides renumbered and still linked to each other.
    const Face& fr = m_instance.getFace(newR);
    const Face& f3 = m_instance.getFace(3);
    ASSERT_EQ(fr.m_numUserEdges, 1);
    ASSERT_EQ(f3.m_numUserEdges, 1);
    EXPECT_EQ(m_instance.getEdge(fr.m_startUserEdgeIndex).getOppositeEdgeIndex(), f3.m_startUserEdgeIndex);
    EXPECT_EQ(m_instance.getEdge(fr.m_startUserEdgeIndex).getOppositeFaceIndex(), 3);
    EXPECT_EQ(m_instance.getEdge(f3.m_startUserEdgeIndex).getOppositeEdgeIndex(), fr.m_startUserEdgeIndex);
    EXPECT_EQ(m_instance.getEdge(f3.m_startUserEdgeIndex).getOppositeFaceIndex(), newR);
    // 4 + 4 own edges of the two pieces and the two kept user edges.
    EXPECT_EQ(m_instance.getNumOwnedEdges(), 10);
    tidy();
    expectSymmetricLinks(m_instance);
}

// A list with one wrong entry must change nothing, even for its valid entries. Each list therefore
// also names the real piece, and a partly applied list would show in the counts. As nothing may
// change, all cases can share one instance.
TEST_F(OwnedFaceFixture, ABadListIsRefusedWhole)
{
    const int piece = replaceWithPiece(m_instance, 0);
    struct Case
    {
        const char* m_name;
        std::vector<int> m_list;
        zvUint32 m_id;
    } cases[] = {
        {"original face", {piece, 1}, 0x3FBF6474},
        {"beyond the faces", {piece, piece + 1}, 0x3FBF6474},
        {"negative", {-1, piece}, 0x3FBF6474},
        {"listed twice", {piece, piece}, 0x294D4529},
    };
    for (const Case& c : cases)
    {
        zvArray<int> list;
        for (int f : c.m_list)
        {
            list.pushBack(f);
        }
        zvTest::MessageCapture capture;
        U::removeOwnedFaces(m_instance, ZV_NULL, list, false);
        EXPECT_TRUE(capture.hasId(c.m_id)) << c.m_name;
        EXPECT_EQ(m_instance.getNumOwnedFaces(), 1) << c.m_name;
        EXPECT_EQ(m_instance.getNumOwnedEdges(), 4) << c.m_name;
        // The neighbour's link is checked as well, since the counts alone would not show links cut
        // before the refusal.
        EXPECT_EQ(m_instance.getEdge(7).getOppositeFaceIndex(), piece) << c.m_name;
    }
}

// Links between sections are stored as packed keys made of a runtime id and an index. When one
// section renumbers its edges, the partner in the other section has to be rewritten through the
// collection.
TEST_F(OwnedFaceFixture, ExternalLinksAreRelinkedInTheirSection)
{
    zvaiNavMesh* otherMesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*otherMesh, 1, 1);
    zvaiNavMeshInstance* a = new zvaiNavMeshInstance();
    zvaiNavMeshInstance* b = new zvaiNavMeshInstance();
    a->init(m_mesh, 1, true);
    b->init(otherMesh, 2, true);
    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    ASSERT_TRUE(collection->addInstance(a, ZV_NULL).isSuccess());
    ASSERT_TRUE(collection->addInstance(b, ZV_NULL).isSuccess());
    const int ra = a->getRuntimeId();
    const int rb = b->getRuntimeId();

    // The second pass has a partner that does not link back. Compaction must leave it unlinked, so
    // a link is renumbered only where it existed before.
    for (bool partnerLinked : {true, false})
    {
        a->reinit(m_mesh, true);
        // Set again after the reinit, because the packed keys below are built from ra.
        a->setRuntimeId(ra);
        const zvaiNavMeshInstance::AddEdgeContext stray = edgeContext(0, 1);
        a->appendOwnedEdges(&stray, 1);
        const int piece = replaceWithPiece(*a, 0);
        // The piece's bottom edge (first of its run, after the stray one) meets b's top edge 2.
        const int pieceEdge = a->getNumOriginalEdges() + 1;
        Edge* mine = a->getWritableEdge(pieceEdge);
        mine->m_oppositeEdge = zvaiGetPackedKey(rb, 2);
        mine->m_oppositeFace = zvaiGetPackedKey(rb, 0);
        // The flag goes with the packed keys: it marks the opposite as lying in another section,
        // whereas links inside the instance are plain indices.
        mine->m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
        Edge* theirs = b->getWritableEdge(2);
        theirs->m_flags = zvaiNavMesh::EDGE_ORIGINAL | zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
        theirs->m_oppositeEdge = partnerLinked ? zvaiGetPackedKey(ra, pieceEdge) : ZVAI_INVALID_PACKED_KEY;
        theirs->m_oppositeFace = partnerLinked ? zvaiGetPackedKey(ra, piece) : ZVAI_INVALID_PACKED_KEY;

        U::compactOwnedFaces(*a, collection);
        // The piece edge moves from 25 to 24 when the stray edge goes, and it must take its
        // outward link along. On the other side edge 2 has to change from 25 to 24, but the face
        // index is kept, since no face was removed.
        EXPECT_EQ(a->getEdge(pieceEdge - 1).m_oppositeEdge, zvaiGetPackedKey(rb, 2));
        const zvUint32 expectEdge =
            partnerLinked ? zvaiGetPackedKey(ra, a->getNumOriginalEdges()) : ZVAI_INVALID_PACKED_KEY;
        EXPECT_EQ(b->getEdge(2).m_oppositeEdge, expectEdge) << partnerLinked;
        EXPECT_EQ(b->getEdge(2).m_oppositeFace, partnerLinked ? zvaiGetPackedKey(ra, piece) : ZVAI_INVALID_PACKED_KEY);
    }
    collection->removeReference();
    a->removeReference();
    b->removeReference();
    otherMesh->removeReference();
}

// Random mixes of cuts, stray edges and removals, checked against simple counts. Each seed starts
// from a reinitialised instance, so a failing one can be run alone, and the seed is printed with
// the failure.
TEST_F(OwnedFaceFixture, SeededCutEditsKeepTheInstanceValid)
{
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        std::mt19937 random(seed);
        m_instance.reinit(m_mesh, true);
        std::vector<int> originals = {0, 1, 2, 3, 4, 5};
        std::shuffle(originals.begin(), originals.end(), random);
        // Gives 1 to 6 cuts, so a run can also replace every face of the grid and link pieces to
        // each other.
        const int numCut = 1 + int(random() % 6);
        std::vector<int> pieces;
        for (int i = 0; i < numCut; ++i)
        {
            pieces.push_back(replaceWithPiece(m_instance, originals[i]));
            if (random() % 3 == 0)
            {
                // A stray edge between pieces, as a retriangulation leaves behind.
                const zvaiNavMeshInstance::AddEdgeContext stray = edgeContext(0, 1);
                m_instance.appendOwnedEdges(&stray, 1);
            }
        }
        zvArray<int> list;
        std::set<int> removedCorners;
        for (int p : pieces)
        {
            if (random() % 2 == 0)
            {
                list.pushBack(p);
            }
        }
        // Expected survivors by their first corner.
        std::vector<int> keptCorners;
        for (int p : pieces)
        {
            bool listed = false;
            for (int i = 0; i < list.getSize(); ++i)
            {
                listed = listed || list[i] == p;
            }
            if (!listed)
            {
                // Face indices change during the removal, so survivors are remembered by the start
                // vertex of their first edge, which differs between grid faces. It has to be read
                // before the removal.
                keptCorners.push_back(m_instance.getEdge(m_instance.getFace(p).m_startEdgeIndex).m_a);
            }
        }
        std::reverse(list.begin(), list.end()); // the operation sorts the list itself

        // The list can be empty here. Because the last argument is false the call still compacts,
        // and the edge count below depends on that: stray edges have to go even if no piece was
        // picked.
        U::removeOwnedFaces(m_instance, ZV_NULL, list, false);
        ASSERT_EQ(m_instance.getNumOwnedFaces(), int(keptCorners.size())) << seed;
        ASSERT_EQ(m_instance.getNumOwnedEdges(), 4 * int(keptCorners.size())) << seed;
        for (int k = 0; k < int(keptCorners.size()); ++k)
        {
            // Survivors must close up without changing order: the k-th one kept is the k-th owned
            // face afterwards.
            const int f = m_instance.getNumOriginalFaces() + k;
            EXPECT_EQ(m_instance.getEdge(m_instance.getFace(f).m_startEdgeIndex).m_a, keptCorners[k]) << seed;
        }
        tidy();
        expectSymmetricLinks(m_instance);
        zvTest::MessageCapture capture;
        EXPECT_TRUE(U::validateInstance(m_instance, false, true)) << seed << capture.text();
        // Checked apart from the result, so that a report made while the answer is still true also
        // fails the test.
        EXPECT_TRUE(capture.text().empty()) << seed << capture.text();
    }
}

// The edge map holds one entry per original edge: the slot of its instanced copy, or -1 for none.
// Compaction drops slots that no entry names and must renumber the entries of those that move.
TEST_F(OwnedFaceFixture, InstancedEdgesNobodyMapsToAreDropped)
{
    for (int e : {3, 9, 14})
    {
        // Each copy gets a cost of its own, 103, 109 and 114, which shows later whether an edge
        // still reaches its own copy after slots have moved. It also makes the copies differ from
        // their originals, so the first compaction keeps all three.
        m_instance.instanceEdge(e)->m_userEdgeCost.setBits(zvUint16(100 + e));
    }
    const std::vector<int> mapBefore(m_instance.m_edgeMap.begin(), m_instance.m_edgeMap.end());
    U::compactInstancedEdges(m_instance);
    EXPECT_EQ(std::vector<int>(m_instance.m_edgeMap.begin(), m_instance.m_edgeMap.end()), mapBefore);
    EXPECT_EQ(m_instance.m_instancedEdges.getSize(), 3);

    m_instance.uninstanceEdge(9);
    U::compactInstancedEdges(m_instance);
    EXPECT_EQ(m_instance.m_instancedEdges.getSize(), 2);
    EXPECT_EQ(m_instance.m_edgeMap[9], -1);
    EXPECT_EQ(m_instance.getEdge(14).m_userEdgeCost.getBits(), 114);
    EXPECT_EQ(m_instance.getEdge(3).m_userEdgeCost.getBits(), 103);
    // The extra data is a parallel array with a fixed number of words per copy, so it has to
    // shrink together with the copies.
    EXPECT_EQ(m_instance.m_instancedEdgeData.getSize(), 2 * m_instance.getEdgeDataStriding());

    // A slot named by two originals stays with the first; the later one loses its copy.
    m_instance.m_edgeMap[20] = m_instance.m_edgeMap[3];
    zvTest::MessageCapture capture;
    U::compactInstancedEdges(m_instance);
    EXPECT_TRUE(capture.hasId(0x1ACF3D8F));
    EXPECT_EQ(m_instance.m_edgeMap[20], -1);
    EXPECT_EQ(m_instance.getEdge(3).m_userEdgeCost.getBits(), 103);
    EXPECT_EQ(m_instance.getEdge(14).m_userEdgeCost.getBits(), 114);
}

TEST_F(OwnedFaceFixture, InstancedEdgesBackToTheirOriginalAreDropped)
{
    // Copies that differ from the original in one field or data word each, and two made equal again.
    m_instance.instanceEdge(3)->m_userEdgeCost.setBits(7);
    // Even the padding byte counts as a difference, so a copy that differs in nothing else must be
    // kept.
    m_instance.instanceEdge(5)->m_paddingByte = 1;
    m_instance.instanceEdge(9);
    const bool hasData = m_instance.getEdgeDataStriding() > 0;
    // Without data words there is nothing to change on edge 9. Its copy then equals the original
    // and is dropped, which leaves 2 copies instead of 3.
    if (hasData)
    {
        m_instance.setEdgeDataValue(9, m_instance.getEdgeDataPtr(9)[0] + 1);
    }
    m_instance.instanceEdge(11)->m_flags ^= zvaiNavMesh::EDGE_BLOCKED;
    // Toggling the same bit twice restores the flags, so this copy was written to and is equal
    // again. Edge 14 below is copied and not written at all; both must go.
    m_instance.getWritableEdge(11, false)->m_flags ^= zvaiNavMesh::EDGE_BLOCKED;
    m_instance.instanceEdge(14);
    U::compactInstancedEdges(m_instance);
    EXPECT_EQ(m_instance.m_edgeMap[11], -1);
    EXPECT_EQ(m_instance.m_edgeMap[14], -1);
    EXPECT_EQ(m_instance.m_edgeMap[9] != -1, hasData);
    EXPECT_EQ(m_instance.m_instancedEdges.getSize(), hasData ? 3 : 2);
    EXPECT_EQ(m_instance.getEdge(3).m_userEdgeCost.getBits(), 7);
    EXPECT_EQ(m_instance.getEdge(5).m_paddingByte, 1);
    zvTest::MessageCapture capture;
    // No tidy call is needed first, since neither faces nor vertices were added or removed.
    EXPECT_TRUE(U::validateInstance(m_instance, false, true)) << capture.text();
}

TEST_F(OwnedFaceFixture, CompactionToldItsCandidatesKeepsWhatTheMapWalkKeeps)
{
    // Copies of 3 (changed), 9 (dead: unmapped), 11 (its original again) and 14 (changed); in the
    // last case edge 20 names 3's slot too. Told the candidates, the compaction must leave the
    // same map, copies and reports as the walk over every original edge, whether the candidates
    // name every slot, miss one, repeat one or include edges without a copy.
    struct Case
    {
        const char* name;
        // Original edge indices, not slots. They may be in any order, repeated or incomplete,
        // without changing the result.
        std::vector<int> candidates;
        bool slotNamedTwice;
    };
    const Case cases[] = {
        {"every copy", {3, 9, 11, 14}, false},
        {"every copy, repeated and with uncopied edges", {14, 0, 3, 3, 11, 5, 9, 14}, false},
        {"a changed copy missing", {3, 9, 11}, false},
        {"a copy made equal missing", {3, 9, 14}, false},
        {"none", {}, false},
        {"a slot named twice, both originals listed", {20, 3, 9, 11, 14}, true},
    };
    const auto build = [](zvaiNavMeshInstance& instance, bool slotNamedTwice)
    {
        instance.instanceEdge(3)->m_userEdgeCost.setBits(103);
        instance.instanceEdge(9)->m_userEdgeCost.setBits(109);
        // Takes the edge out of the map but leaves its slot behind, which is the dead copy
        // compaction has to find.
        instance.uninstanceEdge(9);
        instance.instanceEdge(11)->m_flags ^= zvaiNavMesh::EDGE_BLOCKED;
        instance.getWritableEdge(11, false)->m_flags ^= zvaiNavMesh::EDGE_BLOCKED;
        instance.instanceEdge(14)->m_userEdgeCost.setBits(114);
        if (slotNamedTwice)
        {
            instance.m_edgeMap[20] = instance.m_edgeMap[3];
        }
    };
    for (const Case& c : cases)
    {
        zvaiNavMeshInstance walked;
        walked.init(m_mesh, 0, true);
        walked.setRuntimeId(0);
        zvaiNavMeshInstance told;
        told.init(m_mesh, 0, true);
        told.setRuntimeId(0);
        build(walked, c.slotNamedTwice);
        build(told, c.slotNamedTwice);
        zvTest::MessageCapture walkCapture;
        U::compactInstancedEdges(walked);
        // Read before the second compaction runs, so it can only reflect messages from the walk.
        const bool walkReported = walkCapture.hasId(0x1ACF3D8F);
        zvTest::MessageCapture toldCapture;
        // For the empty case the pointer may be null and the count is 0. That must still give the
        // walk's result, not skip the work.
        U::compactInstancedEdges(told, c.candidates.data(), int(c.candidates.size()));
        EXPECT_EQ(toldCapture.hasId(0x1ACF3D8F), walkReported) << c.name;
        // Comparing the maps entry by entry also fixes the order of the slots, not just which
        // copies survive.
        EXPECT_EQ(std::vector<int>(told.m_edgeMap.begin(), told.m_edgeMap.end()),
                  std::vector<int>(walked.m_edgeMap.begin(), walked.m_edgeMap.end()))
            << c.name;
        ASSERT_EQ(told.m_instancedEdges.getSize(), walked.m_instancedEdges.getSize()) << c.name;
        for (int e = 0; e < told.getNumOriginalEdges(); ++e)
        {
            EXPECT_EQ(told.getEdge(e).m_userEdgeCost.getBits(), walked.getEdge(e).m_userEdgeCost.getBits())
                << c.name << " edge " << e;
            EXPECT_EQ(told.getEdge(e).m_flags, walked.getEdge(e).m_flags) << c.name << " edge " << e;
        }
    }
}

TEST_F(OwnedFaceFixture, ClearanceLayoutFollowsTheFacesAndKeepsKnownValues)
{
    // A four-edged face has 6 entries, so this is entry 13 of the cache. The value must still be
    // found through face 2 after the layout has grown.
    m_instance.m_clearanceCache[m_instance.getFaceClearanceIndex(2) + 1].setReal(2.5f);
    const int piece = replaceWithPiece(m_instance, 4);
    U::resizeClearanceCache(m_instance);
    ASSERT_EQ(m_instance.m_faceClearanceIndices.getSize(), 7);
    // Six original faces take entries 0 to 35, so the piece starts at 36 and the cache ends at 42.
    // The capacity check below asks for 48, room for one more such face.
    EXPECT_EQ(m_instance.getFaceClearanceIndex(piece), 6 * 6);
    EXPECT_EQ(m_instance.m_clearanceCache.getSize(), 7 * 6);
    EXPECT_EQ(m_instance.m_clearanceCache[m_instance.getFaceClearanceIndex(2) + 1].getReal(), 2.5f);
    EXPECT_EQ(m_instance.m_clearanceCache[m_instance.getFaceClearanceIndex(piece)].getBits(),
              zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED);
    EXPECT_GE(m_instance.m_clearanceCache.getCapacity(), 48);

    // Without the old starts there is no telling which entries belonged to which face, so even the
    // known 2.5 has to be given up and everything is marked as not computed.
    m_instance.m_faceClearanceIndices.clear();
    U::resizeClearanceCache(m_instance);
    for (int f = 0; f < m_instance.getNumFaces(); ++f)
    {
        EXPECT_EQ(m_instance.getFaceClearanceIndex(f), 6 * f);
    }
    for (int i = 0; i < m_instance.m_clearanceCache.getSize(); ++i)
    {
        EXPECT_EQ(m_instance.m_clearanceCache[i].getBits(), zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED) << i;
    }
}

TEST_F(OwnedFaceFixture, ClearanceLayoutFromTheFirstMovedFaceIsTheWholeLayout)
{
    // Each face's entries come from its own old start, every face laid out again from the first:
    // the layout that keeps the faces before the first moved one in place must give the same.
    const auto wholeLayout = [](const zvaiNavMeshInstance& instance, const std::vector<int>& starts,
                                const std::vector<zvInt16>& cache, std::vector<int>& newStarts,
                                std::vector<zvInt16>& newCache) {
        newStarts.clear();
        newCache.clear();
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            // A face with n edges takes 3n - 6 entries: 3 for a triangle, 6 for a quad. The lower
            // bound of 0 covers faces with fewer than two edges, for which the formula is
            // negative.
            const int n = zvMax2(3 * int(instance.getFace(f).m_numEdges) - 6, 0);
            const int old = f < int(starts.size()) ? starts[size_t(f)] : -1;
            newStarts.push_back(int(newCache.size()));
            for (int k = 0; k < n; ++k)
            {
                // Decided for each entry, not each face. With a cache of 14 entries, face 2
                // starting at 12 keeps its first two and gets four marked as not computed.
                const bool known = old >= 0 && old + k < int(cache.size());
                newCache.push_back(known ? cache[size_t(old + k)] : zvInt16(zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED));
            }
        }
    };
    const struct
    {
        const char* name;
        std::function<void(zvaiNavMeshInstance&)> change;
    } cases[] = {
        {"unchanged", [](zvaiNavMeshInstance&) {}},
        {"a piece after the faces", [](zvaiNavMeshInstance& i) { replaceWithPiece(i, 4); }},
        {"two pieces, the first start spoilt",
         [](zvaiNavMeshInstance& i) {
             replaceWithPiece(i, 1);
             replaceWithPiece(i, 4);
             U::resizeClearanceCache(i);
             // The seventh start, that of the first piece, now points into the entries of faces 0
             // and 1. The piece must take copies of entries 3 to 8 while those faces keep their
             // own.
             i.m_faceClearanceIndices[6] = 3;
         }},
        {"no starts", [](zvaiNavMeshInstance& i) { i.m_faceClearanceIndices.clear(); }},
        {"a middle start moved", [](zvaiNavMeshInstance& i) { i.m_faceClearanceIndices[2] = 5; }},
        {"a start read after its entries are written",
         [](zvaiNavMeshInstance& i) {
             // Face 2 is written to 12 to 17 from 20 to 25, then face 3 to 18 to 23 from 14 to 19.
             // Done in place, the first step would overwrite 14 to 17 before face 3 reads them, so
             // the old values have to be kept aside.
             i.m_faceClearanceIndices[2] = 20;
             i.m_faceClearanceIndices[3] = 14;
         }},
        {"a middle start unknown", [](zvaiNavMeshInstance& i) { i.m_faceClearanceIndices[3] = -1; }},
        {"the last start past the cache", [](zvaiNavMeshInstance& i) { i.m_faceClearanceIndices[5] = 40; }},
        {"a cache shorter than its faces",
         [](zvaiNavMeshInstance& i) {
             replaceWithPiece(i, 0);
             i.m_clearanceCache.setSize(14);
         }},
        {"a longer cache, a piece gone",
         [](zvaiNavMeshInstance& i) {
             replaceWithPiece(i, 2);
             replaceWithPiece(i, 3);
             U::resizeClearanceCache(i);
             // Written just before the array is cut to 7 starts, so a read beyond the size could
             // pick up the 30. The second piece has to count as a face without a start, although
             // the cache is long enough for it.
             i.m_faceClearanceIndices[7] = 30;
             i.m_faceClearanceIndices.setSize(7);
         }},
    };
    // Compares raw bits, because the mark for an entry that is not computed is itself given as
    // bits and not as a number.
    const auto bitsOf = [](const zvArray<zvHalf>& a) {
        std::vector<zvInt16> out;
        for (int i = 0; i < a.getSize(); ++i)
        {
            out.push_back(a[i].getBits());
        }
        return out;
    };
    // The number of heap requests allowed before they start to fail; the last value stands for no
    // limit. The small ones make the resize stop at different points.
    const int granted[] = {0, 1, 2, 0x7FFFFFFF};
    for (const auto& c : cases)
    {
        for (int g : granted)
        {
            SCOPED_TRACE(::testing::Message() << c.name << ", requests granted " << g);
            // Declared before the instance, so the instance is destroyed first and can give its
            // blocks back while this heap still exists.
            zvTest::FailingAllocator heap;
            zvTest::ScopedHeap scoped(heap);
            zvaiNavMeshInstance instance;
            instance.init(m_mesh, 0, true);
            instance.setRuntimeId(0);
            for (int i = 0; i < instance.m_clearanceCache.getSize(); ++i)
            {
                // Distinct values before the change, since some cases run a resize of their own
                // and move entries around.
                instance.m_clearanceCache[i].setReal(0.25f * float(i + 1));
            }
            c.change(instance);
            for (int i = 0; i < instance.m_clearanceCache.getSize(); ++i)
            {
                // Filled again after the change, so that every entry of the cache, new ones
                // included, has a value of its own. Each entry in the result can then be traced to
                // the one it was copied from.
                instance.m_clearanceCache[i].setReal(0.5f * float(i + 1));
            }
            const std::vector<int> starts(instance.m_faceClearanceIndices.begin(),
                                          instance.m_faceClearanceIndices.end());
            const std::vector<zvInt16> cache = bitsOf(instance.m_clearanceCache);
            std::vector<int> expectedStarts;
            std::vector<zvInt16> expectedCache;
            wholeLayout(instance, starts, cache, expectedStarts, expectedCache);
            {
                zvTest::MessageCapture messages;
                // The limit covers this one call. It is lifted straight afterwards so that later
                // work on the heap is not refused.
                heap.setAllocationsBeforeFailure(g);
                U::resizeClearanceCache(instance);
                heap.setAllocationsBeforeFailure(0x7FFFFFFF);
            }
            const std::vector<int> gotStarts(instance.m_faceClearanceIndices.begin(),
                                             instance.m_faceClearanceIndices.end());
            const std::vector<zvInt16> gotCache = bitsOf(instance.m_clearanceCache);
            // Refused any of its blocks, the layout is left as it was.
            if (g == 0x7FFFFFFF || gotStarts != starts || gotCache != cache)
            {
                EXPECT_EQ(expectedStarts, gotStarts);
                EXPECT_EQ(expectedCache, gotCache);
            }
        }
    }
}

// Of the three new vertices only the middle one, v0 + 1, is used by no edge. Removing it moves v0
// + 2 down by one, and edge ends, positions and clearance values all have to follow.
TEST_F(OwnedFaceFixture, UnusedOwnedVerticesGoAndLaterEndsDropByOne)
{
    const int v0 = m_instance.getNumVertices();
    const zvVector4f points[3] = {zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(2, 0, 0, 0)};
    m_instance.appendOwnedVertices(points, 3);
    // Must come after the vertices are appended, or the cache would have no entry for v0 + 2.
    m_instance.setupGlobalClearanceCache();
    m_instance.m_globalClearanceCache[v0 + 2].setReal(7.0f);
    const zvaiNavMeshInstance::AddEdgeContext owned = edgeContext(v0, v0 + 2);
    m_instance.appendOwnedEdges(&owned, 1);
    // An instanced original edge can also end at an owned vertex, so renumbering the owned edges
    // alone would leave this end stale.
    m_instance.instanceEdge(5)->m_b = v0 + 2;

    U::removeUnusedOwnedVertices(m_instance);
    EXPECT_EQ(m_instance.getNumOwnedVertices(), 2);
    EXPECT_EQ(m_instance.m_globalClearanceCache.getSize(), v0 + 2);
    EXPECT_EQ(m_instance.getOwnedEdge(m_instance.getNumOriginalEdges()).m_a, v0);
    EXPECT_EQ(m_instance.getOwnedEdge(m_instance.getNumOriginalEdges()).m_b, v0 + 1);
    EXPECT_EQ(m_instance.getEdge(5).m_b, v0 + 1);
    EXPECT_EQ(m_instance.getVertexPositionLocal(v0 + 1).getComponent<0>(), 2.0f);
    EXPECT_EQ(m_instance.m_globalClearanceCache[v0 + 1].getReal(), 7.0f);

    U::removeUnusedOwnedVertices(m_instance);
    EXPECT_EQ(m_instance.getNumOwnedVertices(), 2) << "every vertex used: nothing changes";
}

// Making another edge the first one rotates the face's run in place. The face keeps its range, but
// partners store edge indices and so need new links. Face 4 is used because its bottom and right
// edges both have neighbours.
TEST_F(OwnedFaceFixture, FirstEdgeOfAnOwnedFaceRotatesWithItsBackLinks)
{
    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(m_mesh, 3, true);
    ASSERT_TRUE(collection->addInstance(instance, ZV_NULL).isSuccess());
    const int piece = replaceWithPiece(*instance, 4);
    const int s = instance->getFace(piece).m_startEdgeIndex;
    const zvaiPackedKey faceKey = zvaiGetPackedKey(0, piece);
    {
        zvTest::MessageCapture capture;
        // The edge key names section 1 while the face is in section 0. The call must report this
        // and move nothing, even though the index alone would fit.
        U::setFaceFirstEdgeInCollection(*collection, faceKey, zvaiGetPackedKey(1, s + 1));
        EXPECT_TRUE(capture.hasId(0x6013E983));
        EXPECT_EQ(instance->getEdge(6).getOppositeEdgeIndex(), s) << "nothing moved";
    }
    U::setFaceFirstEdgeInCollection(*collection, faceKey, zvaiGetPackedKey(0, s));
    EXPECT_EQ(instance->getEdge(6).getOppositeEdgeIndex(), s) << "already first";

    // Read before the rotation, to recognise the edge once it has become the first.
    const int a = instance->getEdge(s + 1).m_a;
    U::setFaceFirstEdgeInCollection(*collection, faceKey, zvaiGetPackedKey(0, s + 1));
    EXPECT_EQ(instance->getEdge(s).m_a, a);
    // The piece's old bottom edge is now last; face 1's top edge (6) follows it there.
    EXPECT_EQ(instance->getEdge(6).getOppositeEdgeIndex(), s + 3);
    EXPECT_EQ(instance->getEdge(instance->getEdge(s).getOppositeEdgeIndex()).getOppositeEdgeIndex(), s);
    // The cut information is indexed from the first owned edge, not from edge 0. It rotates along
    // with the edges: the first slot now says 1, the place this edge had in the original face.
    EXPECT_EQ(instance->m_cuttingInfo[s - instance->getNumOriginalEdges()], 1);
    collection->removeReference();
    instance->removeReference();
}
