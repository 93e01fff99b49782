// Applying and restoring cuts over the two-section fixture, with the edge-pair
// tests of this library registered, as a world that links it runs them.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Support/zvTestSupport.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshCutter Cutter;
    typedef zvaiFaceCutResults Results;

    zvVector4f at(float x, float y)
    {
        return zvVector4f(x, y, 0.0f, 0.0f);
    }

    struct PieceSpec
    {
        std::vector<int> m_vertices;
        std::vector<int> m_connections;
        std::vector<int> m_connectBytes;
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
        EXPECT_TRUE(res.allocateData(int(pieces.size()), numEdges, int(vertices.size())));
        zvaiFaceCutResultsWriter writer(res);
        for (const PieceSpec& p : pieces)
        {
            std::vector<zvUint8> bytes(p.m_connectBytes.begin(), p.m_connectBytes.end());
            EXPECT_TRUE(writer.addPiece(int(p.m_vertices.size()), p.m_faceData, p.m_vertices.data(),
                                        p.m_connections.data(), bytes.data()));
        }
        if (!vertices.empty())
        {
            std::memcpy(static_cast<void*>(res.getVertices()), vertices.data(), vertices.size() * sizeof(zvVector4f));
        }
        return res;
    }

    Results noCuts(zvUint32 faceKey)
    {
        Results res;
        res.m_faceKey = faceKey;
        res.m_resultBits = Results::NO_CUTS;
        return res;
    }

    /// Face f (unit quad at (f % 2, f / 2)) cut at x = f % 2 + s into two pieces: the left one
    /// keeps the left edge exactly, the right one the right edge.
    Results twoStrips(zvUint32 faceKey, int f, float s)
    {
        const float x = float(f % 2);
        const float y = float(f / 2);
        const int N = Results::NOT_ORIGINAL_VERTEX;
        const int I = Results::INTERNAL;
        return makeResults(
            faceKey, {at(x, y), at(x + s, y), at(x + 1, y), at(x + 1, y + 1), at(x + s, y + 1), at(x, y + 1)},
            {{{0, 1, 4, 5}, {0, 7, 2, 3}, {0, I | N, N, 0}, -1}, {{1, 2, 3, 4}, {0, 1, 2, 1}, {N, 0, 0, I | N}, -1}});
    }

    /// Everything of an instance that cutting may change and restoring must give back.
    struct Snapshot
    {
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
            ASSERT_EQ(m_edges.size(), other.m_edges.size());
            for (size_t e = 0; e < m_edges.size(); ++e)
            {
                EXPECT_EQ(m_edges[e], other.m_edges[e]) << "edge " << e;
            }
            EXPECT_EQ(m_faceFlags, other.m_faceFlags);
        }

        std::vector<std::vector<zvUint32>> m_edges;
        std::vector<int> m_faceFlags;
    };

    class zvaiNavMeshCutterApplyTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            zvModuleRegistration::registerModule();
            m_world.load(0);
            m_world.load(1);
            m_sections = {0, 1};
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
        zvaiPackedKey face(int m, int f) const { return m_world.faceKey(m, f); }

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

        /// Restores the faces the way a cutting step does: prepare, restore, keep the rewired edges.
        void restore(const std::vector<zvUint32>& keys)
        {
            zvArray<zvUint32> sorted;
            for (zvUint32 k : keys)
            {
                sorted.pushBack(k);
            }
            std::sort(sorted.begin(), sorted.end());
            Cutter::SavedConnectivity changed;
            zvArray<zvUint32> extra;
            cutter().prepareUncut(sorted, sorted, changed, extra);
            EXPECT_TRUE(extra.isEmpty());
            zvArray<zvInt32> sections;
            for (int i = 0; i < sorted.getSize(); ++i)
            {
                const int s = int(zvaiGetRuntimeIdFromPacked(sorted[i]));
                if (sections.isEmpty() || sections.back() != s)
                {
                    sections.pushBack(s);
                }
            }
            cutter().uncutFaces(sections, sorted, false);
            for (int i = 0; i < changed.m_storage.getCapacity(); ++i)
            {
                if (changed.m_storage.isSlotUsed(i))
                {
                    cutter().m_connectivityInfo.m_storage.insert(changed.m_storage.m_elem[i]);
                }
            }
            sorted.clearAndDeallocate();
            extra.clearAndDeallocate();
            sections.clearAndDeallocate();
            changed.m_storage.clearAndDeallocate();
        }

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
            int first, last;
            if (!cutter().getCutFaceRange(face(m, f), first, last))
            {
                return -1;
            }
            for (int c = first; c <= last; ++c)
            {
                zvVector4f lo(1e9f, 1e9f, 0, 0), hi(-1e9f, -1e9f, 0, 0);
                const zvaiNavMesh::Face& piece = instance(m).getFace(c);
                for (int e = piece.m_startEdgeIndex; e < piece.endEdgeIndex(); ++e)
                {
                    const zvVector4f& v = instance(m).getVertexPositionLocal(instance(m).getEdge(e).m_a);
                    lo.setMin(lo, v);
                    hi.setMax(hi, v);
                }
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
        Snapshot* m_before[2];
    };
} // namespace

TEST(zvaiFaceCutResultsTest, BlockLayoutAndSizing)
{
    EXPECT_EQ(56, Results::getPieceSize(5));
    EXPECT_EQ(80, Results::getPieceSize(8));
    EXPECT_EQ(96, Results::getVertexOffset(1, 8));
    Results fresh;
    EXPECT_EQ(0, fresh.m_resultBits);
    EXPECT_EQ(nullptr, fresh.m_data);

    Results five = makeResults(1, {at(0, 0), at(1, 0), at(2, 1), at(1, 2), at(0, 1)},
                               {{{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 1}, 7}});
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
    EXPECT_EQ(nullptr, empty.m_data);
    EXPECT_EQ(0, empty.m_dataSize);
}

TEST_F(zvaiNavMeshCutterApplyTest, NoCutsMakesOneLinkedPieceAndRestoresExactly)
{
    zvArray<zvUint32> keys;
    apply({noCuts(face(0, 0))}, keys);
    zvaiNavMeshInstance& a = instance(0);
    EXPECT_EQ(zvaiNavMesh::FACE_HIDDEN, a.getFaceFlags(0) & ~zvaiNavMesh::FACE_STREAMING);
    ASSERT_EQ(1, a.getNumOwnedFaces());
    const int piece = a.getNumOriginalFaces();
    EXPECT_EQ(zvaiNavMesh::FACE_CUT, a.getFaceFlags(piece));
    EXPECT_EQ(4, a.getNumOwnedVertices());
    EXPECT_EQ(0xCDCD, a.getFace(piece).m_padding);
    EXPECT_EQ(piece, cutter().m_meshInfos[0].m_magic[0]);
    EXPECT_EQ(0, cutter().m_meshInfos[0].m_magic[piece]);
    // Right edge to face 1's left edge, top edge to face 2's bottom edge, both ways.
    const zvaiNavMesh::Face& p = a.getFace(piece);
    const zvaiNavMesh::Edge& right = a.getEdge(p.m_startEdgeIndex + 1);
    const zvaiNavMesh::Edge& top = a.getEdge(p.m_startEdgeIndex + 2);
    EXPECT_EQ(7, right.getOppositeEdgeIndex());
    EXPECT_EQ(8, top.getOppositeEdgeIndex());
    EXPECT_EQ(p.m_startEdgeIndex + 1, a.getEdge(7).getOppositeEdgeIndex());
    EXPECT_EQ(piece, a.getEdge(7).getOppositeFaceIndex());
    EXPECT_EQ(p.m_startEdgeIndex + 2, a.getEdge(8).getOppositeEdgeIndex());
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
    apply({makeResults(face(0, 0), {}, {})}, keys);
    zvaiNavMeshInstance& a = instance(0);
    EXPECT_EQ(Cutter::FACE_COMPLETELY_CUT, cutter().m_meshInfos[0].m_magic[0]);
    EXPECT_EQ(0, a.getNumOwnedVertices());
    EXPECT_EQ(0, a.getNumOwnedFaces());
    EXPECT_FALSE(a.getEdge(7).hasOpposite());
    EXPECT_FALSE(a.getEdge(8).hasOpposite());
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
    ASSERT_GE(right, 0);
    EXPECT_EQ(right, a.getEdge(7).getOppositeFaceIndex());
    EXPECT_EQ(0, a.getFaceFlags(1) & zvaiNavMesh::FACE_HIDDEN);
    // The top edge is split: face 2 becomes one piece whose bottom edge is split to match both.
    EXPECT_NE(0, a.getFaceFlags(2) & zvaiNavMesh::FACE_HIDDEN);
    ASSERT_EQ(2, keys.getSize());
    EXPECT_EQ(face(0, 2), keys[1]);
    const int above = cutter().getFirstCutFaceKey(face(0, 2)) & (ZVAI_MAX_NUM_FACES - 1);
    const zvaiNavMesh::Face& top = a.getFace(above);
    EXPECT_EQ(5, top.m_numEdges);
    int linked = 0;
    for (int e = top.m_startEdgeIndex; e < top.endEdgeIndex(); ++e)
    {
        const zvaiNavMesh::Edge& edge = a.getEdge(e);
        if (edge.hasOpposite() && (edge.m_flags & zvaiNavMesh::EDGE_RETRIANGULATED) == 0)
        {
            const int of = edge.getOppositeFaceIndex();
            if (of >= a.getNumOriginalFaces() && cutter().m_meshInfos[0].m_magic[of] == 0)
            {
                ++linked;
                EXPECT_EQ(e, a.getEdge(edge.getOppositeEdgeIndex()).getOppositeEdgeIndex());
            }
        }
    }
    EXPECT_EQ(2, linked);
    expectValid();

    restore({face(0, 0), face(0, 2)});
    expectValid();
    expectRestored();
    keys.clearAndDeallocate();
}
