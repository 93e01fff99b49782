// Applying and restoring cuts over the two-section fixture, with the edge-pair
// tests of this library registered, as a world that links it runs them.

#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/Graph/zvaiGraphTestGraphs.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestSupport.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    typedef zvaiNavMeshCutter Cutter;
    typedef zvaiFaceCutResults Results;

    zvVector4f at(float x, float y)
    {
        return zvVector4f(x, y, 0.0f, 0.0f);
    }

    // One piece of a cut face as makeResults() takes it. The three lists run in parallel, one
    // entry per edge: its start vertex, what it connects to and how. For a side kept from the face
    // the connection is the original edge, 0 to 3; for an INTERNAL edge it is the running number
    // of its twin, counted over all edges of the record. The silhouettes in these tests pass 0.
    struct PieceSpec
    {
        std::vector<int> m_vertices;
        std::vector<int> m_connections;
        std::vector<int> m_connectBytes;
        // With -1 the piece takes the data of the original face; another value, such as 42 below,
        // replaces it.
        int m_faceData;
    };

    /// A results record holding the pieces and vertices, its block from the thread's heap.
    Results makeResults(zvUint32 faceKey, const std::vector<zvVector4f>& vertices, const std::vector<PieceSpec>& pieces)
    {
        Results res;
        res.m_faceKey = faceKey;
        int numEdges = 0;
        for (const PieceSpec& p : pieces)
        {
            numEdges += int(p.m_vertices.size());
        }
        // The block is sized once for all pieces, edges and vertices, so the edges are summed
        // before the writer adds the first piece.
        EXPECT_TRUE(res.allocateData(int(pieces.size()), numEdges, int(vertices.size())));
        zvaiFaceCutResultsWriter writer(res);
        for (const PieceSpec& p : pieces)
        {
            std::vector<zvUint8> bytes(p.m_connectBytes.begin(), p.m_connectBytes.end());
            EXPECT_TRUE(writer.addPiece(int(p.m_vertices.size()), p.m_faceData, p.m_vertices.data(),
                                        p.m_connections.data(), bytes.data()));
        }
        // An empty cut has no block at all, as the layout test shows, so there would be nothing to
        // copy to.
        if (!vertices.empty())
        {
            std::memcpy(static_cast<void*>(res.getVertices()), vertices.data(), vertices.size() * sizeof(zvVector4f));
        }
        // The record handed back still refers to its block. Tests that do not pass a record on to
        // applyCuts() call releaseData() themselves.
        return res;
    }

    Results noCuts(zvUint32 faceKey)
    {
        Results res;
        res.m_faceKey = faceKey;
        // No block is needed: the bit alone says that the face is to become one piece with its own
        // corners.
        res.m_resultBits = Results::NO_CUTS;
        return res;
    }

    /// Face f (unit quad at (f % 2, f / 2)) cut at x = f % 2 + s into two pieces: the left one
    /// keeps the left edge exactly, the right one the right edge.
    Results twoStrips(zvUint32 faceKey, int f, float s)
    {
        // The six vertices run round the quad: 0 bottom left, 1 bottom split, 2 bottom right, 3
        // top right, 4 top split, 5 top left. The left piece has the running edges 0 to 3 and the
        // right piece 4 to 7, so the inner edge 1 names 7 as its twin and edge 7 names 1.
        const float x = float(f % 2);
        const float y = float(f / 2);
        // Set on the edges that start at vertices 1 and 4, the split points, because these are not
        // corners of the face.
        const int N = Results::NOT_ORIGINAL_VERTEX;
        const int I = Results::INTERNAL;
        // Both pieces name original edge 0 for their bottom and edge 2 for their top, each
        // covering its own part of it.
        return makeResults(
            faceKey, {at(x, y), at(x + s, y), at(x + 1, y), at(x + 1, y + 1), at(x + s, y + 1), at(x, y + 1)},
            {{{0, 1, 4, 5}, {0, 7, 2, 3}, {0, I | N, N, 0}, -1}, {{1, 2, 3, 4}, {0, 1, 2, 1}, {N, 0, 0, I | N}, -1}});
    }

    /// Everything of an instance that cutting may change and restoring must give back.
    struct Snapshot
    {
        // Takes original edges and faces only. Pieces come after them in the instance and are
        // checked by count in expectRestored().
        explicit Snapshot(const zvaiNavMeshInstance& instance)
        {
            for (int e = 0; e < instance.getNumOriginalEdges(); ++e)
            {
                const zvaiNavMesh::Edge& edge = instance.getEdge(e);
                m_edges.push_back(
                    {zvUint32(edge.m_a), zvUint32(edge.m_b), edge.m_oppositeEdge, edge.m_oppositeFace, edge.m_flags});
            }
            for (int f = 0; f < instance.getNumOriginalFaces(); ++f)
            {
                m_faceFlags.push_back(instance.getFaceFlags(f));
            }
        }

        void expectSame(const Snapshot& other) const
        {
            // The loop indexes both lists by the same number, so a difference in size has to end
            // the comparison here.
            ASSERT_EQ(m_edges.size(), other.m_edges.size());
            for (size_t e = 0; e < m_edges.size(); ++e)
            {
                EXPECT_EQ(m_edges[e], other.m_edges[e]) << "edge " << e;
            }
            EXPECT_EQ(m_faceFlags, other.m_faceFlags);
        }

        // One row per original edge: both vertices, opposite edge, opposite face and flags.
        std::vector<std::vector<zvUint32>> m_edges;
        std::vector<int> m_faceFlags;
    };

    // Gives each test a fresh world of two sections and the steps of a cutting update: restore,
    // apply, check. A section has four unit faces; face f sits at (f % 2, f / 2) in section space,
    // and its edges 4f to 4f + 3 are bottom, right, top and left. So face 1's left edge is 7 and
    // face 2's bottom edge is 8, numbers that the tests use directly. Section 1 continues to the
    // right of section 0, across the seam at x = 2.
    class zvaiNavMeshCutterApplyTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            zvModuleRegistration::registerModule();
            m_world.load(0);
            m_world.load(1);
            m_sections = {0, 1};
            // Both sections are loaded before either snapshot is taken, so the snapshots hold the
            // state that the cuts start from.
            m_before[0] = new Snapshot(*m_world.m_instances[0]);
            m_before[1] = new Snapshot(*m_world.m_instances[1]);
        }
        void TearDown() override
        {
            delete m_before[0];
            delete m_before[1];
        }

        Cutter& cutter() { return *m_world.m_cutter; }
        zvaiNavMeshInstance& instance(int m) { return *m_world.m_instances[m]; }
        // Pieces are numbered after the original faces in the same index range, so this also makes
        // the key of a piece.
        zvaiPackedKey face(int m, int f) const { return m_world.faceKey(m, f); }

        // Hands the records to the cutter for both sections. cutKeys goes in and comes out: the
        // faces of the records are appended to what it holds, and applyCuts() adds the neighbours
        // that it had to cut as well and takes out the faces whose records it refuses.
        void apply(std::vector<Results> records, zvArray<zvUint32>& cutKeys)
        {
            zvArray<zvaiFaceCutResults> results;
            for (const Results& r : records)
            {
                results.pushBack(r);
                cutKeys.pushBack(r.m_faceKey);
            }
            zvArray<zvInt32> sections;
            sections.pushBack(0);
            sections.pushBack(1);
            cutter().applyCuts(sections, results, cutKeys);
            results.clearAndDeallocate();
            sections.clearAndDeallocate();
        }

        /// Restores the faces the way a cutting step does; none of their neighbours needs a re-cut.
        void restore(std::vector<zvUint32> keys)
        {
            std::vector<zvUint32> toCut;
            restoreAndExtend(keys, toCut);
            EXPECT_TRUE(toCut.empty());
        }

        /// Restores the faces and the neighbours a restore needs re-cut, which join toCut.
        void restoreAndExtend(std::vector<zvUint32>& toRestore, std::vector<zvUint32>& toCut)
        {
            // The union of restored and cut faces tells prepareUncut() which neighbours are dealt
            // with in this step anyway, so that it need not list them. Sorting first brings equal
            // keys together, which std::unique relies on.
            std::vector<zvUint32> updated = toRestore;
            updated.insert(updated.end(), toCut.begin(), toCut.end());
            std::sort(updated.begin(), updated.end());
            updated.erase(std::unique(updated.begin(), updated.end()), updated.end());
            zvArray<zvUint32> restoreKeys, updatedKeys, extra;
            for (zvUint32 k : toRestore)
            {
                restoreKeys.pushBack(k);
            }
            for (zvUint32 k : updated)
            {
                updatedKeys.pushBack(k);
            }
            Cutter::SavedConnectivity changed;
            // Has to run while the pieces still exist: it relinks neighbours with a single piece
            // along a shared edge, noting the edges in changed, and lists the others in extra. The
            // pieces are removed only afterwards, by uncutFaces().
            cutter().prepareUncut(restoreKeys, updatedKeys, changed, extra);
            for (int i = 0; i < extra.getSize(); ++i)
            {
                // A listed neighbour was cut to fit the pieces that are about to go. It therefore
                // goes back to whole and is cut anew, which puts it in all three lists.
                toRestore.push_back(extra[i]);
                toCut.push_back(extra[i]);
                updated.push_back(extra[i]);
            }
            std::sort(updated.begin(), updated.end());
            updated.erase(std::unique(updated.begin(), updated.end()), updated.end());
            std::sort(toCut.begin(), toCut.end());
            toCut.erase(std::unique(toCut.begin(), toCut.end()), toCut.end());
            // Rebuilt because extra may have added faces. The section is in the upper part of a
            // key, so in ascending order the keys come grouped by section, and comparing with the
            // last entry is enough to list each section once.
            updatedKeys.clear();
            zvArray<zvInt32> sections;
            for (zvUint32 k : updated)
            {
                updatedKeys.pushBack(k);
                const int s = int(zvaiGetRuntimeIdFromPacked(k));
                if (sections.isEmpty() || sections.back() != s)
                {
                    sections.pushBack(s);
                }
            }
            cutter().uncutFaces(sections, updatedKeys, false);
            // The loop runs over the capacity of the set, not its size, so slots without a key
            // have to be skipped.
            for (int i = 0; i < changed.m_storage.getCapacity(); ++i)
            {
                if (changed.m_storage.isSlotUsed(i))
                {
                    cutter().m_connectivityInfo.m_storage.insert(changed.m_storage.m_elem[i]);
                }
            }
            changed.m_storage.clearAndDeallocate();
            restoreKeys.clearAndDeallocate();
            updatedKeys.clearAndDeallocate();
            extra.clearAndDeallocate();
            sections.clearAndDeallocate();
        }

        // Runs the checks of the cutter, of both instances and of the collection. The capture is
        // set up before them and must stay empty, so a problem that is reported without changing a
        // result fails the test too.
        void expectValid()
        {
            zvTest::MessageCapture errors;
            EXPECT_TRUE(cutter().isValid());
            for (int m = 0; m < 2; ++m)
            {
                EXPECT_TRUE(zvaiNavMeshUtils::validateInstance(instance(m), false, false)) << m;
            }
            EXPECT_TRUE(zvaiStreamingCollection::validateCollection(*m_world.m_collection, false, false));
            EXPECT_TRUE(errors.lines().empty()) << errors.text();
        }

        // Demands the starting state in both sections: original edges and flags as in the
        // snapshots, no owned faces, edges or vertices, and an empty connectivity record. The
        // m_magic list has entries for pieces too while there are any, so its size must be back to
        // the number of original faces.
        void expectRestored()
        {
            for (int m = 0; m < 2; ++m)
            {
                m_before[m]->expectSame(Snapshot(instance(m)));
                EXPECT_EQ(0, instance(m).getNumOwnedFaces()) << m;
                EXPECT_EQ(0, instance(m).getNumOwnedEdges()) << m;
                EXPECT_EQ(0, instance(m).getNumOwnedVertices()) << m;
                const zvArray<zvInt32>& magic = cutter().m_meshInfos[m].m_magic;
                EXPECT_EQ(instance(m).getNumOriginalFaces(), magic.getSize());
                for (int i = 0; i < magic.getSize(); ++i)
                {
                    EXPECT_EQ(Cutter::FACE_NOT_CUT, magic[i]) << m << " " << i;
                }
            }
            EXPECT_EQ(0, cutter().m_connectivityInfo.m_storage.getSize());
        }

        /// The piece of cut face f of section m that holds the point (section space), -1 for none.
        int pieceAt(int m, int f, const zvVector4f& point)
        {
            // The range is inclusive at both ends, and without one there is no piece to search.
            int first, last;
            if (!cutter().getCutFaceRange(face(m, f), first, last))
            {
                return -1;
            }
            for (int c = first; c <= last; ++c)
            {
                // The bounds of the piece, taken from the start vertex of each of its edges. They
                // describe it exactly as long as it is an axis-parallel rectangle, as the strips
                // looked up here are.
                zvVector4f lo(1e9f, 1e9f, 0, 0), hi(-1e9f, -1e9f, 0, 0);
                const zvaiNavMesh::Face& piece = instance(m).getFace(c);
                for (int e = piece.m_startEdgeIndex; e < piece.endEdgeIndex(); ++e)
                {
                    const zvVector4f& v = instance(m).getVertexPositionLocal(instance(m).getEdge(e).m_a);
                    lo.setMin(lo, v);
                    hi.setMax(hi, v);
                }
                // Strict on all four sides, so a point on the border between two pieces belongs to
                // neither. Ask for points well inside.
                if (point.getComponent(0) > lo.getComponent(0) && point.getComponent(0) < hi.getComponent(0) &&
                    point.getComponent(1) > lo.getComponent(1) && point.getComponent(1) < hi.getComponent(1))
                {
                    return c;
                }
            }
            return -1;
        }

        zvaiTest::TwoSectionWorld m_world;
        std::vector<int> m_sections;
        // Indexed by section; created in SetUp() and deleted in TearDown().
        Snapshot* m_before[2];
    };
} // namespace

TEST(zvaiFaceCutResultsTest, BlockLayoutAndSizing)
{
    // A piece is an 8-byte head, 8 bytes per edge for vertex and connection, and one connect byte
    // per edge rounded up to a multiple of 8. Five edges give 8 + 40 + 8 = 56, eight give 8 + 64 +
    // 8 = 80.
    EXPECT_EQ(56, Results::getPieceSize(5));
    EXPECT_EQ(80, Results::getPieceSize(8));
    // The vertices start at a multiple of 16: for one piece of eight edges at 96, although the
    // piece itself ends at 80.
    EXPECT_EQ(96, Results::getVertexOffset(1, 8));
    Results fresh;
    EXPECT_EQ(0, fresh.m_resultBits);
    EXPECT_EQ(nullptr, fresh.m_data);

    Results five = makeResults(1, {at(0, 0), at(1, 0), at(2, 1), at(1, 2), at(0, 1)},
                               {{{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 1}, 7}});
    // Past the head and the 40 bytes of the five edges lie the connect bytes. The third is the 2
    // given above, and the three that fill up the group of eight must read 0xFF.
    const zvUint8* bytes = five.m_data + 8 + 40;
    EXPECT_EQ(2, bytes[2]);
    for (int i = 5; i < 8; ++i)
    {
        EXPECT_EQ(0xFF, bytes[i]) << i;
    }
    five.releaseData();

    // An empty cut (no pieces, no vertices) would need no more than 15 bytes: nothing is allocated.
    Results empty;
    EXPECT_TRUE(empty.allocateData(0, 0, 0));
    // Success does not promise a block, so code that reads a record has to allow for a null
    // m_data.
    EXPECT_EQ(nullptr, empty.m_data);
    EXPECT_EQ(0, empty.m_dataSize);

    // Counts past the 16-bit fields are refused: the record could not address its vertices.
    Results huge;
    EXPECT_FALSE(huge.allocateData(1, 0x8000, 4));
    EXPECT_FALSE(huge.allocateData(1, 4, 0x8000));
    EXPECT_FALSE(huge.allocateData(0x8000, 4, 4));
    EXPECT_EQ(nullptr, huge.m_data);
    // 0x7FFF is the largest value of a signed 16-bit field and still passes; 0x8000 above is one
    // too many.
    EXPECT_TRUE(huge.allocateData(1, 0x7FFF, 4));
    EXPECT_EQ(0x7FFF, huge.m_numEdges);
    huge.releaseData();
}

TEST_F(zvaiNavMeshCutterApplyTest, NoCutsMakesOneLinkedPieceAndRestoresExactly)
{
    zvArray<zvUint32> keys;
    apply({noCuts(face(0, 0))}, keys);
    zvaiNavMeshInstance& a = instance(0);
    // Cutting keeps the original face in its place and hides it. Apart from FACE_STREAMING, which
    // is left out of the comparison, no other flag may be set.
    EXPECT_EQ(zvaiNavMesh::FACE_HIDDEN, a.getFaceFlags(0) & ~zvaiNavMesh::FACE_STREAMING);
    ASSERT_EQ(1, a.getNumOwnedFaces());
    // Pieces are appended after the original faces, so the first one has this index.
    const int piece = a.getNumOriginalFaces();
    EXPECT_EQ(zvaiNavMesh::FACE_CUT, a.getFaceFlags(piece));
    EXPECT_EQ(4, a.getNumOwnedVertices());
    EXPECT_EQ(0xCDCD, a.getFace(piece).m_padding);
    // The bookkeeping goes both ways through one list: the entry of a cut face names its first
    // piece, and the entry of a piece names its original face.
    EXPECT_EQ(piece, cutter().m_meshInfos[0].m_magic[0]);
    EXPECT_EQ(0, cutter().m_meshInfos[0].m_magic[piece]);
    // Right edge to face 1's left edge, top edge to face 2's bottom edge, both ways.
    const zvaiNavMesh::Face& p = a.getFace(piece);
    // The piece keeps the order of the quad's sides, so its edge 1 is the right one and its edge 2
    // the top one.
    const zvaiNavMesh::Edge& right = a.getEdge(p.m_startEdgeIndex + 1);
    const zvaiNavMesh::Edge& top = a.getEdge(p.m_startEdgeIndex + 2);
    EXPECT_EQ(7, right.getOppositeEdgeIndex());
    EXPECT_EQ(8, top.getOppositeEdgeIndex());
    EXPECT_EQ(p.m_startEdgeIndex + 1, a.getEdge(7).getOppositeEdgeIndex());
    EXPECT_EQ(piece, a.getEdge(7).getOppositeFaceIndex());
    EXPECT_EQ(p.m_startEdgeIndex + 2, a.getEdge(8).getOppositeEdgeIndex());
    // The bottom of face 0 is on the outer border of the section, so there is no partner to link.
    EXPECT_FALSE(a.getEdge(p.m_startEdgeIndex).hasOpposite());
    EXPECT_EQ(1, keys.getSize());
    expectValid();

    restore({face(0, 0)});
    expectValid();
    expectRestored();
    keys.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, CutAwayFaceDisconnectsWholeNeighboursUntilRestored)
{
    zvArray<zvUint32> keys;
    // A record without pieces and without the NO_CUTS bit means that nothing of the face is left.
    apply({makeResults(face(0, 0), {}, {})}, keys);
    zvaiNavMeshInstance& a = instance(0);
    // With no first piece to name, the entry holds a special value, which still differs from that
    // of an uncut face.
    EXPECT_EQ(Cutter::FACE_COMPLETELY_CUT, cutter().m_meshInfos[0].m_magic[0]);
    EXPECT_EQ(0, a.getNumOwnedVertices());
    EXPECT_EQ(0, a.getNumOwnedFaces());
    EXPECT_FALSE(a.getEdge(7).hasOpposite());
    EXPECT_FALSE(a.getEdge(8).hasOpposite());
    // The neighbours stay whole but their edges 7 and 8 have lost their links. Such changed
    // original edges are kept in this set until the restore, after which expectRestored() wants it
    // empty.
    EXPECT_TRUE(cutter().m_connectivityInfo.m_storage.contains(m_world.edgeKey(0, 7)));
    EXPECT_TRUE(cutter().m_connectivityInfo.m_storage.contains(m_world.edgeKey(0, 8)));
    expectValid();

    restore({face(0, 0)});
    expectValid();
    expectRestored();
    keys.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, StripsRelinkExactEdgesAndCutTheNeighbourAcrossSplitEdges)
{
    zvArray<zvUint32> keys;
    apply({twoStrips(face(0, 0), 0, 0.5f)}, keys);
    zvaiNavMeshInstance& a = instance(0);
    ASSERT_EQ(2, cutter().getNumCutFaces(face(0, 0)));
    // The right edge is reproduced exactly: face 1 stays whole and links to the right piece.
    const int right = pieceAt(0, 0, at(0.75f, 0.5f));
    // pieceAt() answers -1 if it finds nothing, which must not go on to be used as a face index.
    ASSERT_GE(right, 0);
    EXPECT_EQ(right, a.getEdge(7).getOppositeFaceIndex());
    EXPECT_EQ(0, a.getFaceFlags(1) & zvaiNavMesh::FACE_HIDDEN);
    // The top edge is split: face 2 becomes one piece whose bottom edge is split to match both.
    EXPECT_NE(0, a.getFaceFlags(2) & zvaiNavMesh::FACE_HIDDEN);
    // One record went in and two keys come out: applyCuts() cut face 2 on its own account and
    // appended it.
    ASSERT_EQ(2, keys.getSize());
    EXPECT_EQ(face(0, 2), keys[1]);
    // The mask takes the section off the packed key and leaves the index within the instance.
    const int above = cutter().getFirstCutFaceKey(face(0, 2)) & (ZVAI_MAX_NUM_FACES - 1);
    const zvaiNavMesh::Face& top = a.getFace(above);
    // Four sides, one of them split at x = 0.5, make 4 + 1 edges.
    EXPECT_EQ(5, top.m_numEdges);
    int linked = 0;
    for (int e = top.m_startEdgeIndex; e < top.endEdgeIndex(); ++e)
    {
        const zvaiNavMesh::Edge& edge = a.getEdge(e);
        // Edges flagged EDGE_RETRIANGULATED join pieces of the same face, and they are not what is
        // counted here.
        if (edge.hasOpposite() && (edge.m_flags & zvaiNavMesh::EDGE_RETRIANGULATED) == 0)
        {
            const int of = edge.getOppositeFaceIndex();
            // The partner has to be a piece, not an original face, and has to come from face 0.
            if (of >= a.getNumOriginalFaces() && cutter().m_meshInfos[0].m_magic[of] == 0)
            {
                ++linked;
                EXPECT_EQ(e, a.getEdge(edge.getOppositeEdgeIndex()).getOppositeEdgeIndex());
            }
        }
    }
    EXPECT_EQ(2, linked);
    expectValid();

    // Both faces go back in one step. With face 2 alone, face 0 would be listed for a new cut, and
    // restore() does not allow that.
    restore({face(0, 0), face(0, 2)});
    expectValid();
    expectRestored();
    keys.clearAndDeallocate();
}

namespace
{
    /// Cuts a unit face of the fixture along seeded chords parallel to its sides into a grid of
    /// convex cells, drops some cells and marks the borders of the dropped ones as silhouettes.
    Results gridCut(zvUint32 faceKey, int f, std::mt19937& random)
    {
        const float x0 = float(f % 2);
        const float y0 = float(f / 2);
        // No, one or two chords in each direction give between 1 and 9 cells.
        std::uniform_int_distribution<int> chords(0, 2);
        // Chords keep a distance of at least a tenth from the sides of the face.
        std::uniform_real_distribution<float> place(0.1f, 0.9f);
        std::vector<float> xs = {0.0f};
        std::vector<float> ys = {0.0f};
        const int numX = chords(random);
        for (int i = 0; i < numX; ++i)
        {
            xs.push_back(place(random));
        }
        const int numY = chords(random);
        for (int i = 0; i < numY; ++i)
        {
            ys.push_back(place(random));
        }
        std::sort(xs.begin(), xs.end());
        std::sort(ys.begin(), ys.end());
        // Two equal chords would enclose cells without any width.
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        // Added after sorting, as 0 was put in before it: no chord lies beyond them, so the lists
        // stay ascending and the outer vertices fall exactly on the sides of the face.
        xs.push_back(1.0f);
        ys.push_back(1.0f);
        const int nx = int(xs.size()) - 1;
        const int ny = int(ys.size()) - 1;
        std::vector<zvVector4f> vertices;
        for (int j = 0; j <= ny; ++j)
        {
            for (int i = 0; i <= nx; ++i)
            {
                vertices.push_back(at(x0 + xs[i], y0 + ys[j]));
            }
        }
        std::vector<bool> kept(size_t(nx * ny), true);
        // A lone cell is kept, which leaves the face whole. With more cells each goes with a
        // chance of one in four, so all of them may go.
        std::bernoulli_distribution drop(nx * ny > 1 ? 0.25 : 0.0);
        for (size_t c = 0; c < kept.size(); ++c)
        {
            kept[c] = !drop(random);
        }
        // Running edge numbers: every kept cell has four edges, in cell order.
        std::vector<int> firstEdge(kept.size(), -1);
        // Worked out before the first piece is built, because a cell also names twin edges in
        // cells that come after it. Dropped cells keep -1.
        int numEdges = 0;
        for (size_t c = 0; c < kept.size(); ++c)
        {
            if (kept[c])
            {
                firstEdge[c] = numEdges;
                numEdges += 4;
            }
        }
        // Vertices are stored row by row with nx + 1 in a row, one more than there are cells.
        const auto vertex = [&](int i, int j) { return j * (nx + 1) + i; };
        // Only the four outermost grid points are corners of the original face; edges starting at
        // others get NOT_ORIGINAL_VERTEX.
        const auto corner = [&](int i, int j) { return (i == 0 || i == nx) && (j == 0 || j == ny); };
        std::vector<PieceSpec> pieces;
        for (int j = 0; j < ny; ++j)
        {
            for (int i = 0; i < nx; ++i)
            {
                if (!kept[size_t(j * nx + i)])
                {
                    continue;
                }
                PieceSpec p;
                p.m_faceData = -1;
                // Counterclockwise from the lower left, so that side k is bottom, right, top, left
                // for k = 0 to 3, as in the original quad.
                p.m_vertices = {vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)};
                const int starts[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                // Per side: on the face's boundary, the original edge; else the neighbour cell and its side.
                const bool boundary[4] = {j == 0, i == nx - 1, j == ny - 1, i == 0};
                const int neighbour[4][2] = {{i, j - 1}, {i + 1, j}, {i, j + 1}, {i - 1, j}};
                for (int k = 0; k < 4; ++k)
                {
                    const int bit = corner(starts[k][0], starts[k][1]) ? 0 : int(Results::NOT_ORIGINAL_VERTEX);
                    if (boundary[k])
                    {
                        // The sides of a cell are in the order of the face's own edges, so k is
                        // the original edge as well.
                        p.m_connections.push_back(k);
                        p.m_connectBytes.push_back(Results::ORIGINAL | bit);
                        continue;
                    }
                    // Reached only for sides off the boundary, so the neighbour lies within the
                    // grid and the index is valid.
                    const size_t other = size_t(neighbour[k][1] * nx + neighbour[k][0]);
                    if (kept[other])
                    {
                        // The twin is the opposite side of the neighbour, two further round. With
                        // two kept cells side by side, the right side of the first names 4 + 3 =
                        // 7, and the left side of the second names 0 + 1 = 1.
                        p.m_connections.push_back(firstEdge[other] + (k + 2) % 4);
                        p.m_connectBytes.push_back(Results::INTERNAL | bit);
                    }
                    else
                    {
                        p.m_connections.push_back(0);
                        p.m_connectBytes.push_back(Results::SILHOUETTE | bit);
                    }
                }
                pieces.push_back(p);
            }
        }
        return makeResults(faceKey, vertices, pieces);
    }
} // namespace

TEST_F(zvaiNavMeshCutterApplyTest, RandomCutsAndRestoresKeepEverythingValidAndEndWhereTheyStarted)
{
    // All forty seeds use the same world one after the other, so every round must end in the
    // starting state, or the next one would begin from leftovers.
    for (zvUint32 seed = 1; seed <= 40; ++seed)
    {
        // A world keeps its seam faces cut, so that their pieces carry the links across the seam.
        std::vector<Results> seams;
        for (int m = 0; m < 2; ++m)
        {
            for (int f = 0; f < 4; ++f)
            {
                if (instance(m).getFaceFlags(f) & zvaiNavMesh::FACE_STREAMING)
                {
                    seams.push_back(noCuts(face(m, f)));
                }
            }
        }
        // Faces 1 and 3 of section 0 and faces 0 and 2 of section 1 touch the seam.
        ASSERT_EQ(4u, seams.size());
        zvArray<zvUint32> seamKeys;
        apply(seams, seamKeys);
        seamKeys.clearAndDeallocate();
        expectValid();
        std::mt19937 random(seed);
        std::bernoulli_distribution pick(0.4);
        std::uniform_int_distribution<int> kind(0, 5);
        for (int step = 0; step < 6; ++step)
        {
            std::vector<zvUint32> toCut;
            std::vector<zvUint32> toRestore;
            for (int m = 0; m < 2; ++m)
            {
                for (int f = 0; f < 4; ++f)
                {
                    const bool cut = cutter().m_meshInfos[m].m_magic[f] != Cutter::FACE_NOT_CUT;
                    if (pick(random))
                    {
                        // A face that is cut already has to be restored as well, since applyCuts()
                        // refuses a record for a face that is still cut.
                        toCut.push_back(face(m, f));
                        if (cut)
                        {
                            toRestore.push_back(face(m, f));
                        }
                    }
                    else if (cut && pick(random))
                    {
                        toRestore.push_back(face(m, f));
                        // A seam face is never left whole during the steps, so restoring it also
                        // means cutting it anew.
                        if (instance(m).getFaceFlags(f) & zvaiNavMesh::FACE_STREAMING)
                        {
                            toCut.push_back(face(m, f));
                        }
                    }
                }
            }
            // Must come before the records are made: it may add neighbours to toCut, and these
            // need a record too.
            restoreAndExtend(toRestore, toCut);
            std::vector<Results> records;
            for (zvUint32 key : toCut)
            {
                const int k = kind(random);
                const int f = int(zvaiGetIndexFromPacked(key));
                // One time in six the face stays whole, one time in six it vanishes, and otherwise
                // it is cut into a grid.
                records.push_back(k == 0 ? noCuts(key) : k == 1 ? makeResults(key, {}, {}) : gridCut(key, f, random));
            }
            zvArray<zvUint32> keys;
            apply(records, keys);
            keys.clearAndDeallocate();
            expectValid();
            // The helpers only note failures. Stopping here names the first bad step and keeps its
            // damage from being reported again by the later ones.
            ASSERT_FALSE(HasFailure()) << "seed " << seed << " step " << step;
        }
        std::vector<zvUint32> all;
        for (int m = 0; m < 2; ++m)
        {
            for (int f = 0; f < 4; ++f)
            {
                // Finds whatever is cut now, including neighbours that applyCuts() cut without a
                // record.
                if (cutter().m_meshInfos[m].m_magic[f] != Cutter::FACE_NOT_CUT)
                {
                    all.push_back(face(m, f));
                }
            }
        }
        std::vector<zvUint32> none;
        restoreAndExtend(all, none);
        expectValid();
        expectRestored();
        ASSERT_FALSE(HasFailure()) << "seed " << seed;
    }
}

TEST_F(zvaiNavMeshCutterApplyTest, PiecesTakeTheirFlagsDataAndLinksFromTheRecord)
{
    // Two triangles over face 3 (the upper right quad), given after a record of face 0 so that
    // the results arrive unsorted; the diagonal is internal, the top a silhouette.
    const int O = Results::ORIGINAL;
    // The first triangle has the running edges 0 to 2, the second 3 to 5. The diagonal is
    // therefore edge 2, naming 3, and edge 3, naming 2.
    Results tri = makeResults(face(0, 3), {at(1, 1), at(2, 1), at(2, 2), at(1, 2)},
                              {{{0, 1, 2}, {0, 1, 3}, {O, O, Results::INTERNAL}, 42},
                               {{0, 2, 3}, {2, 0, 3}, {Results::INTERNAL, Results::SILHOUETTE, O}, -1}});
    zvArray<zvUint32> keys;
    apply({tri, noCuts(face(0, 0))}, keys);
    zvaiNavMeshInstance& a = instance(0);
    // Sorted first: face 0's piece comes before face 3's two.
    EXPECT_EQ(0, cutter().m_meshInfos[0].m_magic[4]);
    EXPECT_EQ(3, cutter().m_meshInfos[0].m_magic[5]);
    EXPECT_EQ(3, cutter().m_meshInfos[0].m_magic[6]);
    const zvaiNavMesh::Face& first = a.getFace(5);
    const zvaiNavMesh::Face& second = a.getFace(6);
    EXPECT_EQ(0xCDCD, first.m_padding);
    // Face data is optional in a mesh; without it there are no values to compare.
    if (a.getFaceDataStriding() > 0)
    {
        EXPECT_EQ(42, a.getFaceDataValue(5));
        EXPECT_EQ(a.getFaceDataValue(3), a.getFaceDataValue(6));
    }
    const zvaiNavMesh::Edge& diagonal = a.getEdge(first.m_startEdgeIndex + 2);
    // EDGE_ORIGINAL is set on the inner diagonal too, so it does not tell a side of the face.
    // EDGE_RETRIANGULATED is what marks a link between pieces of one face.
    EXPECT_EQ(zvaiNavMesh::EDGE_ORIGINAL | zvaiNavMesh::EDGE_RETRIANGULATED, diagonal.m_flags);
    EXPECT_EQ(second.m_startEdgeIndex, diagonal.getOppositeEdgeIndex());
    EXPECT_EQ(6, diagonal.getOppositeFaceIndex());
    EXPECT_EQ(first.m_startEdgeIndex + 2, a.getEdge(second.m_startEdgeIndex).getOppositeEdgeIndex());
    const zvaiNavMesh::Edge& top = a.getEdge(second.m_startEdgeIndex + 1);
    // The top is a side of the face, but the record calls it a silhouette, and the record decides.
    EXPECT_EQ(zvaiNavMesh::EDGE_ORIGINAL | zvaiNavMesh::EDGE_SILHOUETTE, top.m_flags);
    EXPECT_FALSE(top.hasOpposite());
    // The left edge of face 3 is reproduced exactly and relinked with face 2 one to one.
    EXPECT_EQ(second.m_startEdgeIndex + 2, a.getEdge(9).getOppositeEdgeIndex());
    EXPECT_EQ(6, a.getEdge(9).getOppositeFaceIndex());
    expectValid();
    restore({face(0, 0), face(0, 3)});
    expectRestored();
    keys.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, FaultyRecordsAreReportedAndNeitherReadNorApplied)
{
    const int O = Results::ORIGINAL;
    const int I = Results::INTERNAL;
    const std::vector<zvVector4f> quad = {at(0, 0), at(1, 0), at(1, 1), at(0, 1)};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* m_name;
        // The message that applyCuts() has to report for this record.
        zvUint32 m_id;
        // Builds the record when the case runs. It is given the cutter and the world, so a case
        // can also alter the bookkeeping first, as the one with a face already cut does.
        std::function<Results(Cutter&, zvaiTest::TwoSectionWorld&)> m_make;
        /// Whether the face ends up as one whole piece (else untouched).
        bool m_whole;
    };
    const std::vector<Case> cases = {
        {"vertex index past the count", 0x4EC05D71,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w) {
             // Four vertices are given, so index 7 would read past them.
             return makeResults(w.faceKey(0, 0), quad, {{{0, 1, 2, 7}, {0, 1, 2, 3}, {O, O, O, O}, -1}});
         },
         true},
        {"a vertex passed twice in one piece", 0x4EC05D72,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w) {
             return makeResults(w.faceKey(0, 0), quad, {{{0, 1, 1, 3}, {0, 1, 2, 3}, {O, O, O, O}, -1}});
         },
         true},
        {"NaN position", 0x64793072,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w)
         {
             return makeResults(w.faceKey(0, 0), {at(0, 0), at(1, 0), zvVector4f(nan, 1, 0, 0), at(0, 1)},
                                {{{0, 1, 2, 3}, {0, 1, 2, 3}, {O, O, O, O}, -1}});
         },
         true},
        {"bad connection", 0x2EE36B9B,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w) {
             // The face has four edges, so there is no original edge 9.
             return makeResults(w.faceKey(0, 0), quad, {{{0, 1, 2, 3}, {0, 9, 2, 3}, {O, O, O, O}, -1}});
         },
         true},
        {"internal twin past the edges", 0x2EE36B9B,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w) {
             // The record has four edges in all, so a twin numbered 30 does not exist.
             return makeResults(w.faceKey(0, 0), quad, {{{0, 1, 2, 3}, {0, 1, 2, 30}, {O, O, O, I}, -1}});
         },
         true},
        {"internal twin naming another edge back", 0x2EE36B9B,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w)
         {
             // Inner edge 2 of the first triangle names 4, and inner edge 3 of the second names 0.
             // Linking them as given would leave each partner without a link back.
             return makeResults(w.faceKey(0, 0), quad,
                                {{{0, 1, 2}, {0, 1, 4}, {O, O, I}, -1}, {{0, 2, 3}, {0, 2, 3}, {I, O, O}, -1}});
         },
         true},
        {"connect type 3", 0x42F868E6,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w) {
             return makeResults(w.faceKey(0, 0), quad, {{{0, 1, 2, 3}, {0, 1, 2, 3}, {O, 3, O, O}, -1}});
         },
         true},
        {"stream longer than the block", 0x4EC05D71,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w)
         {
             Results r = makeResults(w.faceKey(0, 0), quad, {{{0, 1, 2, 3}, {0, 1, 2, 3}, {O, O, O, O}, -1}});
             const zvInt32 huge = 1000;
             // The pieces are read from the start of the block. With 1000 in its first four bytes,
             // reading would run far past the memory allocated for four edges.
             std::memcpy(r.m_data, &huge, 4);
             return r;
         },
         true},
        {"block shorter than its vertices", 0x4EC05D71,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w)
         {
             Results r = makeResults(w.faceKey(0, 0), quad, {{{0, 1, 2, 3}, {0, 1, 2, 3}, {O, O, O, O}, -1}});
             // The block was allocated for four vertices; 400 of them would need 6400 bytes.
             r.m_numVertices = 400;
             return r;
         },
         true},
        {"two edges claiming one original edge", 0x5F907B59,
         [&](Cutter&, zvaiTest::TwoSectionWorld& w) {
             // The right side, from (1, 0) to (1, 1), names original edge 0 just as the bottom
             // does.
             return makeResults(w.faceKey(0, 0), quad, {{{0, 1, 2, 3}, {0, 0, 2, 3}, {O, O, O, O}, -1}});
         },
         true},
        {"unloaded section", 0x69C1C91D,
         [&](Cutter&, zvaiTest::TwoSectionWorld&) {
             // The record itself is sound, but there is no section 7 in this world that it could
             // be applied to.
             return makeResults(zvaiGetPackedKey(7, 0), quad, {{{0, 1, 2, 3}, {0, 1, 2, 3}, {O, O, O, O}, -1}});
         },
         false},
        {"face already cut", 0x54B4BD61,
         [&](Cutter& c, zvaiTest::TwoSectionWorld& w)
         {
             // Makes the face look cut before its record arrives. The record itself has no fault.
             c.m_meshInfos[0].m_magic[0] = Cutter::FACE_COMPLETELY_CUT;
             return makeResults(w.faceKey(0, 0), quad, {{{0, 1, 2, 3}, {0, 1, 2, 3}, {O, O, O, O}, -1}});
         },
         false},
    };
    for (const Case& c : cases)
    {
        // A new world for each case, so that the pieces or marks of one cannot influence the next.
        zvaiTest::TwoSectionWorld world;
        world.load(0);
        world.load(1);
        const int before = world.m_instances[0]->getNumOwnedFaces();
        Results res = c.m_make(*world.m_cutter, world);
        zvArray<zvaiFaceCutResults> results;
        results.pushBack(res);
        zvArray<zvUint32> keys;
        keys.pushBack(res.m_faceKey);
        zvArray<zvInt32> sections;
        sections.pushBack(0);
        sections.pushBack(1);
        // Set up after the record is built, so it holds the messages from applying alone.
        zvTest::MessageCapture capture;
        world.m_cutter->applyCuts(sections, results, keys);
        EXPECT_TRUE(capture.hasId(c.m_id)) << c.m_name << "\n" << capture.text();
        const zvaiNavMeshInstance& a = *world.m_instances[0];
        if (c.m_whole)
        {
            // Read as a face without cuts: one piece with the face's own corners, linked as before.
            ASSERT_EQ(before + 1, a.getNumOwnedFaces()) << c.m_name;
            // The piece was appended last, which makes it the highest face index.
            EXPECT_EQ(4, a.getFace(a.getNumFaces() - 1).m_numEdges) << c.m_name;
            EXPECT_EQ(4, a.getNumOwnedVertices()) << c.m_name;
            // Edge 7 is the left side of face 1, which is linked to the whole piece as it was to
            // face 0.
            EXPECT_EQ(a.getNumFaces() - 1, a.getEdge(7).getOppositeFaceIndex()) << c.m_name;
            EXPECT_EQ(1, keys.getSize()) << c.m_name;
        }
        else
        {
            EXPECT_EQ(before, a.getNumOwnedFaces()) << c.m_name;
            EXPECT_EQ(0, a.getNumOwnedVertices()) << c.m_name;
            // The key of a refused record is taken out again, so the list tells which faces were
            // really cut.
            EXPECT_EQ(0, keys.getSize()) << c.m_name;
            // Takes back the mark that one of the cases has set by hand; for the other the entry
            // holds this value already.
            world.m_cutter->m_meshInfos[0].m_magic[0] = Cutter::FACE_NOT_CUT;
        }
        results.clearAndDeallocate();
        keys.clearAndDeallocate();
        sections.clearAndDeallocate();
    }
}

TEST_F(zvaiNavMeshCutterApplyTest, NeighboursCutInOneStepAreMatchedPieceToPieceOnce)
{
    zvArray<zvUint32> keys;
    apply({twoStrips(face(0, 0), 0, 0.5f), twoStrips(face(0, 2), 2, 0.25f)}, keys);
    zvaiNavMeshInstance& a = instance(0);
    // Each face has its own record, so neither is added a second time as a neighbour of the other.
    EXPECT_EQ(2, keys.getSize());
    // Face 0's top halves meet face 2's bottom pieces split at 0.25 and 0.5: three links.
    int links = 0;
    for (int c = a.getNumOriginalFaces(); c < a.getNumFaces(); ++c)
    {
        const zvaiNavMesh::Face& piece = a.getFace(c);
        for (int e = piece.m_startEdgeIndex; e < piece.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = a.getEdge(e);
            const bool fromBelow = cutter().m_meshInfos[0].m_magic[c] == 0;
            // Counted from the pieces of face 0 only; seen from both sides, a link would count
            // twice.
            if (fromBelow && edge.hasOpposite() && cutter().m_meshInfos[0].m_magic[edge.getOppositeFaceIndex()] == 2)
            {
                ++links;
            }
        }
    }
    // The halves of face 0 meet the strips of face 2 over x 0 to 0.25, 0.25 to 0.5 and 0.5 to 1.
    EXPECT_EQ(3, links);
    expectValid();
    restore({face(0, 0), face(0, 2)});
    expectRestored();
    keys.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, InconsistentSeamKeysWarnOnce)
{
    zvaiStreamingSet::NavMeshConnection& c = m_world.m_meshes[0]->m_streamingSets[0].m_meshConnections[0];
    // Edge 0 is the bottom of face 0, which does not touch section 1, so the stored connection no
    // longer fits the seam.
    c.m_edgeIndex = 0;
    // Reported once per run: enabled again so that the test does not depend on what ran before.
    zvError::getInstance().setEnabled(0x30B1A478, true);
    zvTest::MessageCapture capture;
    zvArray<zvUint32> keys;
    apply({noCuts(face(0, 1)), noCuts(face(1, 0))}, keys);
    restore({face(0, 1), face(1, 0)});
    apply({noCuts(face(0, 1)), noCuts(face(1, 0))}, keys);
    // The second apply meets the same connection again, so a count of one shows that the message
    // was switched off after its first report.
    EXPECT_EQ(1, capture.countId(0x30B1A478)) << capture.text();
    keys.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, RestoringRelinksOnePieceNeighboursAndListsTheOthers)
{
    zvArray<zvUint32> keys;
    apply({noCuts(face(0, 0)), noCuts(face(0, 2))}, keys);
    zvaiNavMeshInstance& a = instance(0);
    struct Case
    {
        // The faces that prepareUncut() is told are updated in this step.
        std::vector<zvUint32> m_updated;
        // How many neighbours it has to list in return.
        size_t m_extra;
    };
    // One piece of face 0 along the shared edge: face 2's edge is relinked to it.
    {
        zvArray<zvUint32> restoreKeys;
        restoreKeys.pushBack(face(0, 2));
        Cutter::SavedConnectivity changed;
        zvArray<zvUint32> extra;
        // The one list serves as both arguments: face 2 is restored, and nothing else is updated.
        cutter().prepareUncut(restoreKeys, restoreKeys, changed, extra);
        EXPECT_TRUE(extra.isEmpty());
        EXPECT_TRUE(changed.m_storage.contains(m_world.edgeKey(0, 8)));
        const int piece = cutter().m_meshInfos[0].m_magic[0];
        const int top = a.getFace(piece).m_startEdgeIndex + 2;
        // The new link between face 2's original edge and the piece of face 0 is in place in both
        // directions before any piece is removed.
        EXPECT_EQ(top, a.getEdge(8).getOppositeEdgeIndex());
        EXPECT_EQ(8, a.getEdge(top).getOppositeEdgeIndex());
        zvArray<zvInt32> sections;
        sections.pushBack(0);
        cutter().uncutFaces(sections, restoreKeys, false);
        // Does by hand what restoreAndExtend() does with changed. Edge 8 now points to a piece and
        // no longer to face 0, and the cutter has to know about it to restore it later.
        cutter().m_connectivityInfo.m_storage.insert(m_world.edgeKey(0, 8));
        // Face 0's piece moved down into the freed place and stays its face's only piece.
        EXPECT_EQ(a.getNumOriginalFaces(), cutter().m_meshInfos[0].m_magic[0]);
        // One entry per original face and one for the piece that is left.
        EXPECT_EQ(a.getNumOriginalFaces() + 1, cutter().m_meshInfos[0].m_magic.getSize());
        expectValid();
        restoreKeys.clearAndDeallocate();
        extra.clearAndDeallocate();
        sections.clearAndDeallocate();
        changed.m_storage.clearAndDeallocate();
    }
    restore({face(0, 0)});
    expectRestored();

    // Two pieces along the edge: the neighbour is listed, unless it is updated in this step too.
    apply({twoStrips(face(0, 0), 0, 0.5f)}, keys);
    // Face 2 was cut along with face 0 although only face 0 had a record, which is what the two
    // rows below need.
    ASSERT_NE(0, a.getFaceFlags(2) & zvaiNavMesh::FACE_HIDDEN);
    for (const Case& c : {Case{{face(0, 2)}, 1u}, Case{{face(0, 0), face(0, 2)}, 0u}})
    {
        zvArray<zvUint32> restoreKeys, updated, extra;
        restoreKeys.pushBack(face(0, 2));
        for (zvUint32 k : c.m_updated)
        {
            updated.pushBack(k);
        }
        Cutter::SavedConnectivity changed;
        // Called without the uncutFaces() that otherwise follows, so the pieces are still there
        // for the second row and for the restore after the loop.
        cutter().prepareUncut(restoreKeys, updated, changed, extra);
        ASSERT_EQ(int(c.m_extra), extra.getSize());
        if (c.m_extra)
        {
            EXPECT_EQ(face(0, 0), extra[0]);
        }
        // A neighbour with two pieces along the edge is not relinked, so no changed edge may be
        // noted.
        EXPECT_EQ(0, changed.m_storage.getSize());
        restoreKeys.clearAndDeallocate();
        updated.clearAndDeallocate();
        extra.clearAndDeallocate();
    }
    restore({face(0, 0), face(0, 2)});
    expectRestored();
    keys.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, RemovingASectionForgetsItAndDetachesItsNeighbours)
{
    zvArray<zvUint32> keys;
    // Four of the faces line the seam; the fifth, face 1 of section 1, lies away from it.
    apply({noCuts(face(0, 1)), noCuts(face(0, 3)), noCuts(face(1, 0)), noCuts(face(1, 2)), noCuts(face(1, 1))}, keys);
    zvaiNavMeshInstance& a = instance(0);
    // The seam pieces are linked across.
    int across = 0;
    for (int c = a.getNumOriginalFaces(); c < a.getNumFaces(); ++c)
    {
        const zvaiNavMesh::Face& piece = a.getFace(c);
        for (int e = piece.m_startEdgeIndex; e < piece.endEdgeIndex(); ++e)
        {
            // Adds one for an edge that is linked into another section. One such edge on face 1
            // and one on face 3 make two.
            across += a.getEdge(e).isExternal() && a.getEdge(e).hasOpposite();
        }
    }
    EXPECT_EQ(2, across);
    expectValid();
    // Puts faces of section 1 in both lists of pending work, so there is something for
    // removeSection() to clear out.
    cutter().forceRecutFace(face(1, 3));
    cutter().m_forceClearanceCalcFaceKeys.pushBack(face(1, 1));

    cutter().removeSection(1, true);
    for (const zvArray<zvUint32>* list : {&cutter().m_forceRecutFaceKeys, &cutter().m_forceClearanceCalcFaceKeys})
    {
        for (int i = 0; i < list->getSize(); ++i)
        {
            EXPECT_NE(1u, zvaiGetRuntimeIdFromPacked((*list)[i]));
        }
    }
    // The faces of section 0 at the seam have lost their neighbours, so their clearance has to be
    // worked out again and they are queued for it.
    const zvArray<zvUint32>& clearance = cutter().m_forceClearanceCalcFaceKeys;
    EXPECT_NE(clearance.end(), std::find(clearance.begin(), clearance.end(), face(0, 1)));
    EXPECT_NE(clearance.end(), std::find(clearance.begin(), clearance.end(), face(0, 3)));
    for (int c = a.getNumOriginalFaces(); c < a.getNumFaces(); ++c)
    {
        const zvaiNavMesh::Face& piece = a.getFace(c);
        for (int e = piece.m_startEdgeIndex; e < piece.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = a.getEdge(e);
            // The section is read from the packed key of the opposite edge; no link of a remaining
            // piece may lead into section 1.
            EXPECT_FALSE(edge.hasOpposite() && zvaiGetRuntimeIdFromPacked(edge.m_oppositeEdge) == 1u) << e;
        }
    }
    zvaiNavMeshInstance& b = instance(1);
    EXPECT_EQ(0, b.getNumOwnedFaces());
    // The list is emptied altogether, unlike after a restore, where it has one entry per original
    // face.
    EXPECT_EQ(0, cutter().m_meshInfos[1].m_magic.getSize());
    EXPECT_EQ(0, cutter().m_meshInfos[1].m_originalNumFaces);
    for (int f = 0; f < 4; ++f)
    {
        // The original faces are shown again, so the instance can be used without the cutter's
        // pieces.
        EXPECT_EQ(0, b.getFaceFlags(f) & (zvaiNavMesh::FACE_HIDDEN | zvaiNavMesh::FACE_CUT)) << f;
    }
    keys.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, RemovingASectionDropsTheOtherGraphsEdgesIntoIt)
{
    using zvaiGraphTest::key;
    typedef zvaiDirectedGraphExplicitCost Graph;
    // Section 0's cluster graph: node 0 -> 1 of its own, and owned edges into section 1, into
    // another section and (unflagged) within itself.
    zvaiGraphTest::TestGraph graph({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0)}, {{0, 1, 1.0f}}, 0);
    graph.addOwnedEdge(0, key(1, 0), 1.0f, Graph::EDGE_EXTERNAL_OPPOSITE);
    // Its target is the plain number 1, a node of this same graph. Without EDGE_EXTERNAL_OPPOSITE
    // it must not be taken for an edge into another section.
    graph.addOwnedEdge(0, 1, 2.0f);
    // The user flag does not protect the edge: it leads into section 1 and has to go with the
    // others.
    graph.addOwnedEdge(1, key(1, 3), 1.0f, Graph::EDGE_EXTERNAL_OPPOSITE | Graph::EDGE_IS_USER);
    graph.addOwnedEdge(1, key(5, 0), 1.0f, Graph::EDGE_EXTERNAL_OPPOSITE);
    zvaiStreamingCollection& collection = *m_world.m_collection;
    // The collection only borrows the test's graph, so the pointer is taken out again before the
    // graph is destroyed at the end of the test, ahead of the world.
    collection.m_instances[0].m_clusterGraphInstance = graph.m_instance;

    cutter().removeSection(1, true);
    collection.m_instances[0].m_clusterGraphInstance = ZV_NULL;
    std::vector<std::vector<zvUint32>> owned(2);
    for (int n = 0; n < 2; ++n)
    {
        const zvaiInstancedEdgeRun run = graph.m_instance->getOwnedEdgeRun(n);
        for (int k = run.m_startEdgeIndex; k < run.m_startEdgeIndex + run.m_numEdges; ++k)
        {
            owned[size_t(n)].push_back(graph.m_instance->getEdge(k).m_target);
        }
    }
    // Of two added edges per node one is left on each: the one within the section and the one into
    // section 5.
    EXPECT_EQ((std::vector<zvUint32>{1}), owned[0]);
    EXPECT_EQ((std::vector<zvUint32>{key(5, 0)}), owned[1]);
    // Edges of the shared graph itself are not touched, only those that the instance owns.
    EXPECT_EQ(1, graph.m_graph->m_nodes[0].m_numEdges);
    EXPECT_TRUE(graph.m_instance->validate());
}

TEST_F(zvaiNavMeshCutterApplyTest, SplittingAFacePast32767EdgesIsRefusedAndLinksNothing)
{
    // A piece of 32767 edges round a circle in face 0; one split in the middle of its first edge
    // would add two more.
    zvaiNavMeshInstance& a = instance(0);
    // The largest count that a signed 16-bit number holds.
    const int n = 32767;
    std::vector<zvVector4f> corners;
    for (int k = 0; k < n; ++k)
    {
        // Radius 0.4 about the middle of face 0 keeps the whole ring of corners inside the unit
        // quad.
        const double angle = 2.0 * 3.14159265358979 * double(k) / double(n);
        corners.push_back(at(0.5f + 0.4f * float(std::cos(angle)), 0.5f + 0.4f * float(std::sin(angle))));
    }
    const int piece = zvaiTest::appendPiece(a, corners);
    // Appending only creates the geometry; this call enters the piece in the cutter's books as one
    // of face 0.
    zvaiTest::recordCutPiece(cutter(), a, 0, piece);
    const zvaiNavMesh::Face before = a.getFace(piece);
    const int vertices = a.getNumVertices();
    const int edges = a.getNumEdges();
    // Receives the edge covering the overlap. It starts as a valid key, so that a refusal that
    // left it alone would show.
    zvUint32 pairEdge = face(0, piece);
    // One split, covering the part of edge 0 from a quarter to three quarters. The entry with the
    // invalid key ends the list.
    const zvaiNavMeshSharedEdgeSplit splits[2] = {{face(0, piece), 0, &pairEdge, 0.25f, 0.75f},
                                                  {ZVAI_INVALID_PACKED_KEY, 0, ZV_NULL, 0.0f, 0.0f}};
    zvTest::MessageCapture capture;
    // The answer is 1 for the single entry ahead of the end mark, even though nothing is split.
    EXPECT_EQ(1, cutter().splitFaceEdges(face(0, piece), splits, true));
    EXPECT_EQ(1, capture.countId(0x7F73F810));
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, pairEdge);
    // Neither the face nor the counts of vertices and edges may have changed, so the refusal has
    // to come before anything is appended.
    EXPECT_EQ(before.m_startEdgeIndex, a.getFace(piece).m_startEdgeIndex);
    EXPECT_EQ(before.m_numEdges, a.getFace(piece).m_numEdges);
    EXPECT_EQ(vertices, a.getNumVertices());
    EXPECT_EQ(edges, a.getNumEdges());
}

TEST_F(zvaiNavMeshCutterApplyTest, RemovingASectionWithBrokenBookkeepingIsReported)
{
    // Switches on the checks whose report is expected below.
    cutter().m_performValidationChecks = true;
    // Section 1 has four faces and no pieces, so 77 names nothing that exists.
    cutter().m_meshInfos[1].m_magic[2] = 77;
    zvTest::MessageCapture capture;
    cutter().removeSection(1, true);
    EXPECT_TRUE(capture.hasId(0x447B2B8E)) << capture.text();
}

namespace
{
    // The hook is a plain function pointer with no room for state of its own, so the count has to
    // live outside. Each case sets it back to 0.
    int s_pairTests = 0;
    int countingMatch(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                      const zvaiNavMeshInstance& a, const zvaiNavMeshInstance& b, int edgeA, int edgeB, int faceA,
                      int faceB, zvaiNavMeshEdgePair& pairOut)
    {
        ++s_pairTests;
        // Passes everything on to the real test, so that counting does not alter the outcome.
        return zvaiNavMeshGenerationUtils::matchEdgePair(params, up, a, b, edgeA, edgeB, faceA, faceB, pairOut);
    }

    /// A piece of original face f over [x0, x1] x [y0, y1] (section space) whose four edges lie on
    /// the face's edges; answers its index.
    int squarePiece(zvaiNavMeshCutter& cutter, zvaiNavMeshInstance& instance, int f, float x0, float y0, float x1,
                    float y1)
    {
        const int o = zvaiNavMesh::EDGE_ORIGINAL;
        // Corners run counterclockwise from the lower left, so relative to the piece's first edge
        // 0 is the bottom, 1 the right, 2 the top and 3 the left side. The tests below pick edges
        // by these offsets.
        const int piece = zvaiTest::appendPiece(instance, {at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)},
                                                {0, 1, 2, 3}, {o, o, o, o});
        zvaiTest::recordCutPiece(cutter, instance, f, piece);
        return piece;
    }
} // namespace

TEST_F(zvaiNavMeshCutterApplyTest, MatchingLinksCoincidingEdgesAloneAndSplitsPartialOverlaps)
{
    // The hook is static and shared by all cutters, so the old function is kept and put back at
    // the end for the tests that follow.
    zvaiNavMeshEdgeMatchingHooks::MatchEdgePairFunc saved = zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair;
    zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair = &countingMatch;
    struct Case
    {
        const char* m_name;
        // Where the upper piece begins and ends in x; the lower one spans 0 to 1.
        float m_bx0, m_bx1;
        float m_minLength;
        // Edges of the lower piece after matching; a split in the middle adds two.
        int m_pieceEdgesAfter;
        bool m_linked;
        // Whether the pair test is to be called at all.
        bool m_tested;
    };
    // Edges that coincide are linked without asking the pair test. Edges of length 1 under a
    // minimum of 2 are neither tested nor linked. The middle half needs the test and divides the
    // lower edge into 0 to 0.25, 0.25 to 0.75 and 0.75 to 1, which makes 4 + 2 = 6 edges.
    const Case cases[] = {
        {"coinciding", 0.0f, 1.0f, 0.0f, 4, true, false},
        {"shorter than the minimum", 0.0f, 1.0f, 2.0f, 4, false, false},
        {"middle half", 0.25f, 0.75f, 0.0f, 6, true, true},
    };
    for (const Case& c : cases)
    {
        zvaiTest::TwoSectionWorld world;
        zvaiNavMeshInstance& a = *world.load(0);
        world.load(1);
        Cutter& cut = *world.m_cutter;
        cut.m_minEdgeMatchingLength = c.m_minLength;
        const int below = squarePiece(cut, a, 0, 0, 0, 1, 1);
        const int above = squarePiece(cut, a, 2, c.m_bx0, 1, c.m_bx1, 2);
        const int vertices = a.getNumVertices();
        zvArray<Cutter::FaceEdgePair> pairsA, pairsB;
        // The top of the lower piece and the bottom of the upper one, both on y = 1.
        pairsA.pushBack({zvaiGetPackedKey(0, a.getFace(below).m_startEdgeIndex + 2), zvaiGetPackedKey(0, below)});
        pairsB.pushBack({zvaiGetPackedKey(0, a.getFace(above).m_startEdgeIndex), zvaiGetPackedKey(0, above)});
        // Noted before matching, because a split gives the piece a new run of edges.
        const int oldStart = a.getFace(below).m_startEdgeIndex;
        s_pairTests = 0;
        cut.matchEdges(pairsA, pairsB);
        EXPECT_EQ(c.m_tested, s_pairTests > 0) << c.m_name;
        // Fetched only now, as matching may append to the instance's arrays and change the face.
        const zvaiNavMesh::Face& piece = a.getFace(below);
        ASSERT_EQ(c.m_pieceEdgesAfter, piece.m_numEdges) << c.m_name;
        int linked = 0;
        for (int e = piece.m_startEdgeIndex; e < piece.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = a.getEdge(e);
            if (edge.hasOpposite())
            {
                ++linked;
                EXPECT_EQ(above, edge.getOppositeFaceIndex()) << c.m_name;
                EXPECT_EQ(e, a.getEdge(edge.getOppositeEdgeIndex()).getOppositeEdgeIndex()) << c.m_name;
                EXPECT_EQ(0, edge.m_flags & zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE) << c.m_name;
            }
            else
            {
                // The parts of a split edge that found no partner look like any unlinked side.
                EXPECT_EQ(zvaiNavMesh::EDGE_ORIGINAL, edge.m_flags) << c.m_name;
            }
        }
        // Even the split edge gives a single link: the two outer quarters stay open.
        EXPECT_EQ(c.m_linked ? 1 : 0, linked) << c.m_name;
        if (c.m_pieceEdgesAfter == 6)
        {
            // Two new vertices at a quarter and three quarters of the old edge, its data marked dead.
            EXPECT_EQ(vertices + 2, a.getNumVertices()) << c.m_name;
            EXPECT_NE(oldStart, piece.m_startEdgeIndex);
            // The shape of the face has changed, so its old clearance must not be used any longer.
            EXPECT_EQ(-1, a.m_faceClearanceIndices[below]);
            if (a.m_globalClearanceCache.getSize() > 0)
            {
                // Looks at the last of the new vertices, provided that the instance keeps such a
                // cache.
                EXPECT_EQ(zvaiNavMeshInstance::GLOBAL_CLEARANCE_RESET,
                          zvInt16(a.m_globalClearanceCache[a.getNumVertices() - 1].getBits()));
            }
            if (a.getEdgeDataStriding() > 0)
            {
                // The place where the split edge was before its face moved to the new run.
                EXPECT_EQ(zvaiNavMeshInstance::DEAD_EDGE, a.getEdgeDataValue(oldStart + 2));
            }
        }
        pairsA.clearAndDeallocate();
        pairsB.clearAndDeallocate();
    }
    zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair = saved;
}

TEST_F(zvaiNavMeshCutterApplyTest, LinksAcrossSectionsAreMarkedExternalOnBothSides)
{
    Cutter& cut = cutter();
    // Both pieces are given in the space of their own section. The right side of face 1 at x = 2
    // and the left side of face 0 in section 1 at x = 0 are the same line on the seam.
    const int left = squarePiece(cut, instance(0), 1, 1, 0, 2, 1);
    const int right = squarePiece(cut, instance(1), 0, 0, 0, 1, 1);
    zvArray<Cutter::FaceEdgePair> pairsA, pairsB;
    pairsA.pushBack({zvaiGetPackedKey(0, instance(0).getFace(left).m_startEdgeIndex + 1), zvaiGetPackedKey(0, left)});
    pairsB.pushBack({zvaiGetPackedKey(1, instance(1).getFace(right).m_startEdgeIndex + 3), zvaiGetPackedKey(1, right)});
    cut.matchEdges(pairsA, pairsB);
    const zvaiNavMesh::Edge& a = instance(0).getEdge(instance(0).getFace(left).m_startEdgeIndex + 1);
    const zvaiNavMesh::Edge& b = instance(1).getEdge(instance(1).getFace(right).m_startEdgeIndex + 3);
    EXPECT_TRUE(a.isExternal());
    EXPECT_TRUE(b.isExternal());
    // Across sections the opposite face is a packed key, which names the section together with the
    // piece.
    EXPECT_EQ(zvaiGetPackedKey(1, right), a.m_oppositeFace);
    EXPECT_EQ(zvaiGetPackedKey(0, left), b.m_oppositeFace);
    pairsA.clearAndDeallocate();
    pairsB.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, PathsRunThroughPiecesAroundAFaceCutAway)
{
    zvArray<zvUint32> keys;
    // The seam faces are cut as a world keeps them, face 1 into strips.
    apply({twoStrips(face(0, 1), 1, 0.5f), makeResults(face(0, 2), {}, {}), noCuts(face(0, 3)), noCuts(face(1, 0)),
           noCuts(face(1, 2))},
          keys);
    expectValid();
    const auto search = [&](const zvVector4f& goal, zvaiPackedKey goalFace)
    {
        zvaiPathfindingUtil::FindPathInput* input = new zvaiPathfindingUtil::FindPathInput();
        zvaiPathfindingUtil::FindPathOutput* output = new zvaiPathfindingUtil::FindPathOutput();
        input->m_searchParameters.m_up = m_world.m_up;
        // With line of sight checks off, the path comes from the search over linked edges, which
        // is what the cuts have changed.
        input->m_searchParameters.m_lineOfSightFlags = zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
        input->m_startPoint = at(0.5f, 0.5f);
        // Face 0 is not cut and is named by its own key. Goals in cut faces have to name a piece,
        // as the original face is hidden.
        input->m_startFaceKey = face(0, 0);
        input->m_goalPoints.pushBack(goal);
        input->m_goalFaceKeys.pushBack(goalFace);
        zvaiPathfindingUtil::findPath(*m_world.m_collection, *input, *output);
        std::vector<zvVector4f> points;
        // Status and points are copied out before the output object is let go below.
        const int status = output->m_outputParameters.m_status;
        for (int i = 0; i < output->m_pathOut.getSize(); ++i)
        {
            points.push_back(output->m_pathOut[i].m_position);
        }
        // Created with new, both objects start with one reference; giving it up frees them.
        input->removeReference();
        output->removeReference();
        return std::make_pair(status, points);
    };
    // Around the hole through the pieces of face 1 to face 3.
    const auto [status, points] = search(at(1.5f, 1.5f), cutter().getFirstCutFaceKey(face(0, 3)));
    ASSERT_EQ(zvaiAstarOutputParameters::SEARCH_SUCCEEDED, status);
    ASSERT_GE(points.size(), 2u);
    for (const zvVector4f& p : points)
    {
        // Face 2, the hole, covers x below 1 and y above 1. The thousandth lets the path touch its
        // corner at (1, 1).
        EXPECT_FALSE(p.getComponent(0) < 0.999f && p.getComponent(1) > 1.001f) << "through the hole";
    }
    // Into a piece: the right strip of face 1, and across the seam into the other section.
    const int piece = pieceAt(0, 1, at(1.75f, 0.5f));
    // Guards the key below, since a missing piece would come back as -1.
    ASSERT_GE(piece, 0);
    EXPECT_EQ(zvaiAstarOutputParameters::SEARCH_SUCCEEDED, search(at(1.75f, 0.5f), face(0, piece)).first);
    EXPECT_EQ(zvaiAstarOutputParameters::SEARCH_SUCCEEDED,
              search(at(2.5f, 0.5f), cutter().getFirstCutFaceKey(face(1, 0))).first);
    keys.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, GenerationSettingsGiveTheParametersOfMatchingCutEdgesByTheirEndPoints)
{
    // No two edges are aligned enough for the override's parameters, unlike for the record's own; only
    // the override's volume, around the pieces, can bring them in.
    zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings;
    zvaiPlaneVolume* around = new zvaiPlaneVolume;
    settings->m_overrideSettings.pushBack(zvaiNavMeshGenerationSettings::OverrideSettings());
    // This reference is for the override's m_volume; the one from new is given up at the end of
    // the test.
    around->addReference();
    settings->m_overrideSettings[0].m_volume = around;
    // No cosine reaches 2, so no pair of edges can meet this condition.
    settings->m_overrideSettings[0].m_edgeMatchingParams.m_cosPlanarAlignmentAngle = 2.0f;
    struct Row
    {
        bool withSettings;
        bool volumeAround;
        // Without settings, or with the volume elsewhere, the record's own parameters apply and
        // the edges match. Only settings whose volume holds the edges prevent it.
        bool matched;
    } const rows[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const Row& row : rows)
    {
        // The box is 200 long on each axis. From -100 it reaches 100 and holds the pieces near the
        // origin; from 50 to 250 it misses them.
        const zvReal from = row.volumeAround ? -100.0f : 50.0f;
        around->setFromAabb(zvAabb(zvVector4f(from, from, from, 0), zvVector4f(from + 200, from + 200, from + 200, 0)));
        zvaiTest::TwoSectionWorld world;
        zvaiNavMeshInstance& a = *world.load(0);
        Cutter& cut = *world.m_cutter;
        cut.setGenerationSettings(row.withSettings ? settings : ZV_NULL);
        // The cutter takes a reference of its own and must give it back when its world is
        // destroyed, which the count after the loop checks.
        EXPECT_EQ(row.withSettings ? 2 : 1, settings->getReferenceCount());
        const int below = squarePiece(cut, a, 0, 0, 0, 1, 1);
        // Half as wide as the piece below, so the edges overlap only in part and have to go
        // through the test that uses the parameters; coinciding edges would be linked without it.
        const int above = squarePiece(cut, a, 2, 0.25f, 1, 0.75f, 2);
        zvArray<Cutter::FaceEdgePair> pairsA, pairsB;
        pairsA.pushBack({zvaiGetPackedKey(0, a.getFace(below).m_startEdgeIndex + 2), zvaiGetPackedKey(0, below)});
        pairsB.pushBack({zvaiGetPackedKey(0, a.getFace(above).m_startEdgeIndex), zvaiGetPackedKey(0, above)});
        cut.matchEdges(pairsA, pairsB);
        EXPECT_EQ(row.matched, a.getEdge(a.getFace(above).m_startEdgeIndex).hasOpposite()) << row.withSettings;
        pairsA.clearAndDeallocate();
        pairsB.clearAndDeallocate();
    }
    EXPECT_EQ(1, settings->getReferenceCount());
    settings->removeReference();
    around->removeReference();
}

TEST_F(zvaiNavMeshCutterApplyTest, FaultyRestoreListsAndLinksOverLinksAreReportedAndSkipped)
{
    zvArray<zvUint32> keys;
    apply({noCuts(face(0, 0))}, keys);
    const int piece = cutter().m_meshInfos[0].m_magic[0];
    zvaiNavMeshInstance& a = instance(0);
    {
        // A key naming the piece instead of its face restores nothing.
        zvArray<zvUint32> pieceKey;
        pieceKey.pushBack(face(0, piece));
        zvArray<zvInt32> sections;
        sections.pushBack(0);
        zvTest::MessageCapture capture;
        cutter().uncutFaces(sections, pieceKey, false);
        EXPECT_TRUE(capture.hasId(0x7F48456E)) << capture.text();
        EXPECT_EQ(1, a.getNumOwnedFaces());
        // A section list naming another section than the keys restores nothing either.
        zvArray<zvUint32> faceKey;
        faceKey.pushBack(face(0, 0));
        sections[0] = 1;
        // Forgets the first message, so that the next check cannot be met by it.
        capture.clear();
        cutter().uncutFaces(sections, faceKey, false);
        EXPECT_TRUE(capture.hasId(0x24CF74FE)) << capture.text();
        EXPECT_EQ(1, a.getNumOwnedFaces());
        expectValid();
        pieceKey.clearAndDeallocate();
        faceKey.clearAndDeallocate();
        sections.clearAndDeallocate();
    }
    {
        // Linking an edge that already has a partner would leave that partner pointing one way.
        const int right = a.getFace(piece).m_startEdgeIndex + 1;
        const int bottom = a.getFace(piece).m_startEdgeIndex;
        zvArray<Cutter::FaceEdgePair> pairsA, pairsB;
        // The right side of the piece is already linked to edge 7 of face 1, while its bottom is
        // free.
        pairsA.pushBack({zvaiGetPackedKey(0, right), zvaiGetPackedKey(0, piece)});
        pairsB.pushBack({zvaiGetPackedKey(0, bottom), zvaiGetPackedKey(0, piece)});
        // So wide a tolerance lets the two sides pass as coinciding, although they only share a
        // corner, and so brings the pair as far as linking.
        cutter().m_cutEdgeTolerance = 100.0f;
        zvTest::MessageCapture capture;
        cutter().matchEdges(pairsA, pairsB);
        EXPECT_TRUE(capture.hasId(0x1E71C6FE)) << capture.text();
        // The old link stands and the free edge stays free: the pair is dropped as a whole.
        EXPECT_EQ(7, a.getEdge(right).getOppositeEdgeIndex());
        EXPECT_FALSE(a.getEdge(bottom).hasOpposite());
        cutter().m_cutEdgeTolerance = 1e-4f;
        pairsA.clearAndDeallocate();
        pairsB.clearAndDeallocate();
    }
    expectValid();
    restore({face(0, 0)});
    expectRestored();
    keys.clearAndDeallocate();
}

TEST_F(zvaiNavMeshCutterApplyTest, ApplyingIsTimedStageByStage)
{
    // Another test may have set up a stream on this thread; only one that was created here is shut
    // down below.
    const bool created = zvMonitorStream::getInstance() == ZV_NULL;
    if (created)
    {
        zvMonitorStream::init();
    }
    alignas(16) static char buffer[16384];
    zvMonitorStream* stream = zvMonitorStream::getInstance();
    stream->setStaticBuffer(buffer, sizeof(buffer), false);
    zvArray<zvUint32> keys;
    apply({noCuts(face(0, 0))}, keys);
    // Timer commands only: a list's begin also names its first split.
    std::vector<std::string> labels;
    // There is no step in the loop head, as the commands differ in length and each branch moves on
    // by its own.
    for (const char* p = stream->m_start; p < stream->m_end;)
    {
        zvMonitorStream::TimerBeginListCommand command;
        // Only the part common to both kinds is copied at first. Copying the longer form at once
        // could read past the end of the stream for a short last command.
        std::memcpy(static_cast<void*>(&command), p, sizeof(zvMonitorStream::TimerCommand));
        labels.push_back(command.m_commandAndMonitor);
        // The letter L opens a list of timers, and its command carries one more label, for the
        // first split.
        if (command.m_commandAndMonitor[0] == 'L')
        {
            std::memcpy(static_cast<void*>(&command), p, sizeof(command));
            labels.push_back(command.m_nameOfFirstSplit);
            p += sizeof(zvMonitorStream::TimerBeginListCommand);
        }
        else
        {
            p += sizeof(zvMonitorStream::TimerCommand);
        }
    }
    // The buffer is taken away before the stream is shut down or handed back to other users.
    stream->setStaticBuffer(ZV_NULL, 0, false);
    if (created)
    {
        zvMonitorStream::quit();
    }
    // The opening of the list and then its splits, in the order in which applyCuts() goes through
    // its stages.
    const std::vector<std::string> stages = {"LtapplyCuts",      "StGatherEdges", "StAddFaces",
                                             "StMatchStreaming", "StFixUpEdges",  "StcompactEdges"};
    std::vector<std::string> seen;
    for (const std::string& l : labels)
    {
        // Labels of other timers are passed over. As the sequence kept must equal the list above,
        // a stage that is missing, repeated or out of order fails the test.
        if (std::find(stages.begin(), stages.end(), l) != stages.end())
        {
            seen.push_back(l);
        }
    }
    EXPECT_EQ(stages, seen);
    ASSERT_FALSE(labels.empty());
    // The command that closes the list; being last, it shows that the timer opened by applyCuts()
    // was also ended.
    EXPECT_EQ("lt", labels.back());
    restore({face(0, 0)});
    keys.clearAndDeallocate();
}
