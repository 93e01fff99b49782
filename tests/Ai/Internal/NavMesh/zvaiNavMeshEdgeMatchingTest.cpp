/*
 * Checks the geometric test that decides whether two edges can be joined, and the steps that work
 * on its results. A match returns -1 and fills a pair with the shared interval of each edge, as
 * fractions from 0 to 1 along that edge's own direction; a rejection returns the code of the check
 * that failed. Separate tests cover the ordering of pairs, the resolution of competing intervals,
 * snapping and the gathering of splits, fed by hand-made pairs or by a real match. One test goes
 * through streaming set-up between two meshes, which relies on hooks installed by the module
 * registration.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshEdgePair EdgePair;

    /// A unit square at height z whose right edge (edge 1) runs +y at x = 1, and beside it a
    /// rectangle whose left edge (edge 3) runs -y at x = 1 + gap, shifted by shift along y and
    /// lifted by lift. Faces are wound anticlockwise seen from +z unless folded.
    struct TwoFaces
    {
        // Each mesh holds one face, so edge indices run from 0 to 3 in both. The object owns one
        // reference to each mesh and releases it in the destructor, so it must not be copied.
        TwoFaces(float gap, float shift, float lift, bool folded = false, bool climbing = false)
        {
            m_meshA = new zvaiNavMesh();
            m_meshB = new zvaiNavMesh();
            zvaiTest::addPolygon(*m_meshA,
                                 {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0)});
            const float x0 = 1.0f + gap;
            const float y0 = shift;
            if (!folded)
            {
                zvaiTest::addPolygon(*m_meshB, {zvVector4f(x0, y0, lift), zvVector4f(x0 + 1, y0, lift),
                                                zvVector4f(x0 + 1, y0 + 1, lift), zvVector4f(x0, y0 + 1, lift)});
            }
            else
            {
                // Folded back over A: the same left edge, the face reaching under A and facing down.
                zvaiTest::addPolygon(*m_meshB,
                                     {zvVector4f(x0, y0, lift), zvVector4f(x0 - 0.5f, y0, lift - 0.5f),
                                      zvVector4f(x0 - 0.5f, y0 + 1, lift - 0.5f), zvVector4f(x0, y0 + 1, lift)});
            }
            if (climbing)
            {
                m_meshA->m_flags = zvaiNavMesh::MESH_CLIMBING;
                m_meshB->m_flags = zvaiNavMesh::MESH_CLIMBING;
            }
            m_instanceA.tempInit(m_meshA);
            m_instanceB.tempInit(m_meshB);
        }
        ~TwoFaces()
        {
            m_meshA->removeReference();
            m_meshB->removeReference();
        }

        // Tests A's right edge against one of B's, with +z as up. The default 3 is B's left edge,
        // running against A's; 1 is B's right edge, running the same way, for the rejection by
        // direction. The two zeros are the face keys, face 0 of each mesh.
        int match(const zvaiNavMeshEdgeMatchingParameters& params, EdgePair& pair, int edgeB = 3) const
        {
            return Utils::matchEdgePair(params, zvVector4f(0, 0, 1), m_instanceA, m_instanceB, 1, edgeB, 0, 0, pair);
        }

        zvaiNavMesh* m_meshA;
        zvaiNavMesh* m_meshB;
        zvaiNavMeshInstance m_instanceA;
        zvaiNavMeshInstance m_instanceB;
    };

    // Makes a valid pair that covers the whole of B's edge. Fields not set here are zero, among
    // them the face keys, distance, overlap and alignment.
    EdgePair makePair(zvUint32 edgeA, zvUint32 edgeB, float tStartA, float tEndA)
    {
        EdgePair p = {};
        p.m_edgeAKey = edgeA;
        p.m_edgeBKey = edgeB;
        p.m_isValid = 1;
        p.m_tStartA = tStartA;
        p.m_tEndA = tEndA;
        p.m_tStartB = 0.0f;
        p.m_tEndB = 1.0f;
        return p;
    }
} // namespace

// The defaults are read as 13 consecutive floats from m_maxStepHeight on, so the expected table
// follows the order of declaration and has to change with it.
TEST(zvaiNavMeshEdgeMatchingParametersTest, DefaultsAndCutterTolerances)
{
    zvaiNavMeshEdgeMatchingParameters p;
    const float expected[] = {0.5f,  0.1f,  0.01f, 0.0001f,    0.9961947f, 0.5f,    0.02f,
                              0.01f, 0.01f, -0.5f, 0.9961947f, 1.5184364f, 0.00001f};
    const float* members = &p.m_maxStepHeight;
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_NEAR(expected[i], members[i], 1e-6f) << "member " << i;
    }
    EXPECT_FALSE(p.m_useSafeEdgeTraversibilityHorizontalEpsilon);

    zvaiNavMeshEdgeMatchingParameters relaxed = p;
    relaxed.setCutterTolerances();
    // Bit patterns are compared because an absolute tolerance such as 1e-6 says nothing at values
    // this large. The first two differ in the sign bit alone: the overhang limit is a huge
    // positive number and the behind-face limit is the same number negated.
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(relaxed.m_maxOverhang));
    EXPECT_EQ(0xFF7FFFEEu, std::bit_cast<zvUint32>(relaxed.m_behindFaceTolerance));
    EXPECT_EQ(0x3F7D8235u, std::bit_cast<zvUint32>(relaxed.m_cosPlanarAlignmentAngle));
    zvaiNavMeshEdgeMatchingParameters twice = relaxed;
    // A second call must change nothing, so the function has to store fixed values and not scale
    // the current ones.
    twice.setCutterTolerances();
    EXPECT_EQ(0, std::memcmp(&twice, &relaxed, sizeof(twice)));
    relaxed.m_maxOverhang = p.m_maxOverhang;
    relaxed.m_behindFaceTolerance = p.m_behindFaceTolerance;
    relaxed.m_cosPlanarAlignmentAngle = p.m_cosPlanarAlignmentAngle;
    EXPECT_EQ(0, std::memcmp(&relaxed, &p, sizeof(p))) << "only three members change";
}

namespace
{
    typedef std::vector<zvVector4f> Corners;

    // The corner order makes edge 1 the right side, running +y, and edge 3 the left side, running
    // -y, so two squares side by side meet in opposite edges.
    Corners square(float x0, float y0, float z = 0.0f)
    {
        return {zvVector4f(x0, y0, z), zvVector4f(x0 + 1, y0, z), zvVector4f(x0 + 1, y0 + 1, z),
                zvVector4f(x0, y0 + 1, z)};
    }

    /// Face 0 and face 1 of one mesh, the way generation holds them, with an instance over it.
    struct OneMesh
    {
        // Both faces live in one mesh, so face 1's edges follow those of face 0 in the same edge
        // array.
        OneMesh(const Corners& a, const Corners& b, bool climbing)
        {
            m_mesh = new zvaiNavMesh();
            zvaiTest::addPolygon(*m_mesh, a);
            zvaiTest::addPolygon(*m_mesh, b);
            m_mesh->m_flags = climbing ? zvaiNavMesh::MESH_CLIMBING : 0;
            m_instance.tempInit(m_mesh);
        }
        ~OneMesh() { m_mesh->removeReference(); }

        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance m_instance;
    };
} // namespace

// Every row must give the same code through the mesh form, the instance form and matchEdgePair. In
// this table codes 0 to 9 come from the planar test and 12 and 13 from the climbing one, while -1
// is a match in both.
TEST(zvaiNavMeshEdgeMatchingTest, MeshAndInstanceFormsGiveTheSameCodesAndRecords)
{
    const Corners unit = square(0, 0);
    // A vertical face in the plane x = 1: no vertex lies behind its bottom edge.
    const Corners upright = {zvVector4f(1, 0.5f, 1), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0)};
    // A 10 um edge beside a 1 km one: B's shared part rounds to nothing in single precision.
    const Corners sliver = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1e-5f, 0)};
    // Along this 1000 long edge the sliver's 1e-5 is a fraction of 1e-8, lying at 0.5.
    // Neighbouring floats just below 0.5 are about 3e-8 apart, so the start and end of the shared
    // part round to the same value.
    const Corners long_ = {zvVector4f(1, -500, 0), zvVector4f(2, -500, 0), zvVector4f(2, 500, 0),
                           zvVector4f(1, 500, 0)};
    // B's edge (1, 1, 0) to (1, 0, 2) climbs at 63 degrees against A's level one.
    const Corners steep = {zvVector4f(2, 0, 2), zvVector4f(2, 1, 0), zvVector4f(1, 1, 0), zvVector4f(1, 0, 2)};
    // Folded back under A: the same left edge, reaching under A and facing down.
    const Corners folded = {zvVector4f(1, 0, 0), zvVector4f(0.5f, 0, -0.5f), zvVector4f(0.5f, 1, -0.5f),
                            zvVector4f(1, 1, 0)};
    struct Row
    {
        const char* what;
        Corners a;
        Corners b;
        // Counted from the first edge of face 1, whose start index is added below. The edge on
        // face 0 is number 1 in every row.
        int edgeB;
        bool climbing;
        // The cutter's tolerances lift the overhang limit, so B's edge 0.05 inside A matches,
        // where the default limit of 0.01 refuses it with code 7.
        bool cutter;
        int code;
    } rows[] = {
        {"opposite and collinear", unit, square(1, 0), 3, false, false, -1},
        {"same direction", unit, square(1, 0), 1, false, false, 0},
        {"slopes 63 degrees apart", unit, steep, 2, false, false, 1},
        {"0.2 apart, over a separation of 0.1", unit, square(1.2f, 0), 3, false, false, 2},
        {"no overlap at all", unit, square(1, 1.5f), 3, false, false, 3},
        {"overlap 0.01 below the minimum 0.02", unit, square(1, 0.99f), 3, false, false, 4},
        {"a shared part that rounds to nothing", sliver, long_, 3, false, false, 5},
        {"0.6 above, over a step of 0.5", unit, square(1, 0, 0.6f), 3, false, false, 6},
        {"B's edge 0.05 inside A", unit, square(0.95f, 0), 3, false, false, 7},
        {"the same with the cutter's tolerances", unit, square(0.95f, 0), 3, false, true, -1},
        {"B folded back under A", unit, folded, 3, false, false, 8},
        {"A has no depth behind its edge", upright, square(1.05f, 0), 3, false, false, 9},
        {"climbing, opposite", unit, square(1, 0), 3, true, false, -1},
        {"climbing, folded back", unit, folded, 3, true, false, 12},
        {"climbing, same direction", unit, square(1, 0), 1, true, false, 13},
    };
    zvVector4f up(0, 0, 1), zero, height;
    zero.setZero();
    height.setAll(1.75f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        OneMesh m(row.a, row.b, row.climbing);
        zvaiNavMeshEdgeMatchingParameters params;
        if (row.cutter)
        {
            params.setCutterTolerances();
        }
        const int edgeA = 1;
        const int edgeB = m.m_mesh->getFace(1).m_startEdgeIndex + row.edgeB;
        EdgePair fromMesh, fromInstance;
        // Both records start with the same non-zero filling, so the memcmp below covers whole
        // records: bytes a form leaves alone compare equal, and a field written by one form but
        // not the other shows up, also when the pair is rejected.
        std::memset(&fromMesh, 0xA5, sizeof(fromMesh));
        std::memset(&fromInstance, 0xA5, sizeof(fromInstance));
        zvTest::MessageCapture quiet;
        int codeMesh, codeInstance;
        if (row.climbing)
        {
            // The climbing form is given a zero vector where the planar form gets up, so no up
            // direction is passed in here.
            codeMesh = Utils::matchClimbingEdgePair(params, zero, height, *m.m_mesh, *m.m_mesh, ZV_NULL, edgeA, edgeB,
                                                    0, 1, fromMesh);
            codeInstance = Utils::matchClimbingEdgePair(params, zero, height, m.m_instance, m.m_instance, edgeA, edgeB,
                                                        0, 1, fromInstance);
        }
        else
        {
            codeMesh = Utils::matchPlanarEdgePair(params, up, height, *m.m_mesh, *m.m_mesh, ZV_NULL, edgeA, edgeB, 0, 1,
                                                  fromMesh);
            codeInstance = Utils::matchPlanarEdgePair(params, up, height, m.m_instance, m.m_instance, edgeA, edgeB, 0,
                                                      1, fromInstance);
        }
        EXPECT_EQ(row.code, codeMesh);
        EXPECT_EQ(row.code, codeInstance);
        EXPECT_EQ(0, std::memcmp(&fromMesh, &fromInstance, sizeof(EdgePair))) << "the records differ";
        EdgePair viaEntry;
        std::memset(&viaEntry, 0xA5, sizeof(viaEntry));
        // matchEdgePair takes no height, yet must agree with the direct calls made with 1.75. It
        // gets up in the climbing rows too; if it ran the planar test there, the folded row would
        // give 8 instead of 12 and the same-direction row 0 instead of 13.
        EXPECT_EQ(row.code, Utils::matchEdgePair(params, up, m.m_instance, m.m_instance, edgeA, edgeB, 0, 1, viaEntry));
    }
}

// Each interval is measured along its own edge. As the two edges run opposite ways, the start of
// A's shared part is the same place as the end of B's.
TEST(zvaiNavMeshEdgeMatchingTest, AMatchRecordsTheSharedPartOfEachEdge)
{
    zvaiNavMeshEdgeMatchingParameters params;
    {
        TwoFaces faces(0.0f, 0.0f, 0.0f);
        EdgePair pair = {};
        ASSERT_EQ(-1, faces.match(params, pair));
        EXPECT_EQ((std::vector<float>{0, 1, 0, 1}),
                  (std::vector<float>{pair.m_tStartA, pair.m_tEndA, pair.m_tStartB, pair.m_tEndB}));
        EXPECT_FLOAT_EQ(1.0f, pair.m_alignment);
        EXPECT_FLOAT_EQ(0.0f, pair.m_distanceSq);
        EXPECT_FLOAT_EQ(1.0f, pair.m_overlap);
        EXPECT_EQ(1, pair.m_isValid);
        EXPECT_EQ((std::vector<zvUint32>{1, 3, 0, 0}),
                  (std::vector<zvUint32>{pair.m_edgeAKey, pair.m_edgeBKey, pair.m_faceAKey, pair.m_faceBKey}));
    }
    {
        // B shifted up by half: A's upper half meets B's lower half, which is the end of B's edge.
        TwoFaces faces(0.0f, 0.5f, 0.0f);
        EdgePair pair = {};
        ASSERT_EQ(-1, faces.match(params, pair));
        EXPECT_NEAR(0.5f, pair.m_tStartA, 1e-6f);
        EXPECT_NEAR(1.0f, pair.m_tEndA, 1e-6f);
        // B's left edge runs from (1, 1.5) down to (1, 0.5). The shared part begins at y = 1, half
        // way along, and ends at y = 0.5, the end of the edge, which gives [0.5, 1] and not [0,
        // 0.5].
        EXPECT_NEAR(0.5f, pair.m_tStartB, 1e-6f);
        EXPECT_NEAR(1.0f, pair.m_tEndB, 1e-6f);
        EXPECT_NEAR(0.5f, pair.m_overlap, 1e-6f);
    }
    {
        // Ends less than 0.001 apart along the edges snap to the whole edges.
        TwoFaces faces(0.0f, 0.0004f, 0.0f);
        EdgePair pair = {};
        ASSERT_EQ(-1, faces.match(params, pair));
        // Unsnapped, A's part would start at y = 0.0004, and B's, counted down from y = 1.0004, at
        // 0.0004 as well. The comparison is exact because snapped ends are stored as 0 and 1, not
        // merely near them.
        EXPECT_EQ((std::vector<float>{0, 1, 0, 1}),
                  (std::vector<float>{pair.m_tStartA, pair.m_tEndA, pair.m_tStartB, pair.m_tEndB}));
    }
}

// The mesh flags choose the test: two climbing meshes give climbing codes, two plain ones give
// planar codes, and a mixed pair has to pass both tests.
TEST(zvaiNavMeshEdgeMatchingTest, ClimbingMeshesJudgeAgainstTheirFaceNormals)
{
    zvaiNavMeshEdgeMatchingParameters params;
    EdgePair pair = {};
    {
        TwoFaces faces(0.0f, 0.0f, 0.0f, false, true);
        EXPECT_EQ(-1, faces.match(params, pair));
        EXPECT_EQ(13, faces.match(params, pair, 1)) << "same direction";
    }
    {
        TwoFaces folded(0.0f, 0.0f, 0.0f, true, true);
        EXPECT_EQ(12, folded.match(params, pair)) << "a face folded back onto its neighbour";
    }
    {
        // One climbing mesh: both tests run, the planar one first, and their shared parts are intersected.
        TwoFaces mixed(0.0f, 0.5f, 0.0f);
        mixed.m_meshB->m_flags = zvaiNavMesh::MESH_CLIMBING;
        // The climbing test answers 13 for edges running the same way, so a 0 shows that the
        // planar test came first and its refusal was returned.
        EXPECT_EQ(0, mixed.match(params, pair, 1)) << "the planar code, not the climbing one";
        ASSERT_EQ(-1, mixed.match(params, pair));
        EXPECT_NEAR(0.5f, pair.m_tStartA, 1e-6f);
        EXPECT_NEAR(1.0f, pair.m_tEndB, 1e-6f);
    }
    {
        // The planar test alone: the fold puts all of B behind A's edge.
        TwoFaces folded(0.0f, 0.0f, 0.0f, true, false);
        zvTest::MessageCapture quiet;
        // The same fold gives 12 between two climbing meshes.
        EXPECT_EQ(8, folded.match(params, pair));
    }
}

// The pair later in the array wins, and the one before it is trimmed or dropped. Traced: [0.595,
// 1] against [0, 0.6] overlaps by 0.005, so the worse pair is cut back to [0.6, 1]. With [0.5, 1]
// the overlap is 0.1 and the worse pair becomes invalid.
TEST(zvaiNavMeshEdgeMatchingTest, ResolutionTrimsSliversAndDropsWorseOverlaps)
{
    struct Row
    {
        const char* what;
        float worseStart, worseEnd;
        bool worseKept;
        // A dropped pair stays in the array with its interval untouched and m_isValid cleared, so
        // those rows expect the old start.
        float worseStartAfter;
    } rows[] = {
        {"an overlap of 0.005 is trimmed", 0.595f, 1.0f, true, 0.6f},
        {"an overlap of 0.1 drops the worse pair", 0.5f, 1.0f, false, 0.5f},
        {"a worse pair around the better one is dropped", 0.0f, 1.0f, false, 0.0f},
        {"disjoint intervals both stay", 0.7f, 1.0f, true, 0.7f},
    };
    for (const Row& row : rows)
    {
        // Best last: the better pair covers [0, 0.6] of edge 7.
        zvArray<EdgePair> pairs;
        // The B edges 100 and 101 differ, so the two pairs compete on edge 7 alone.
        pairs.pushBack(makePair(7, 100, row.worseStart, row.worseEnd));
        pairs.pushBack(makePair(7, 101, 0.0f, 0.6f));
        ASSERT_EQ(ZV_SUCCESS, Utils::resolveEdgeMatches(pairs));
        EXPECT_EQ(row.worseKept, pairs[0].m_isValid != 0) << row.what;
        EXPECT_TRUE(pairs[1].m_isValid) << row.what;
        EXPECT_FLOAT_EQ(row.worseStartAfter, pairs[0].m_tStartA) << row.what;
        EXPECT_FLOAT_EQ(0.6f, pairs[1].m_tEndA) << row.what;
    }
}

// Both functions are less-than orders in which less means worse. An ascending sort therefore
// leaves the best pair at the end, where resolveEdgeMatches gives it priority.
TEST(zvaiNavMeshEdgeMatchingTest, OrdersPutTheBestPairLast)
{
    EdgePair near = makePair(1, 2, 0, 1), far = makePair(3, 4, 0, 1);
    near.m_distanceSq = 0.0f;
    far.m_distanceSq = 0.01f;
    near.m_overlap = far.m_overlap = 1.0f;
    near.m_alignment = far.m_alignment = 1.0f;
    EXPECT_TRUE(EdgePair::lessByDistance(far, near));
    EXPECT_FALSE(EdgePair::lessByDistance(near, far));
    // Within 1e-5 the distances tie and the alignment decides.
    far.m_distanceSq = 0.000005f;
    far.m_alignment = 0.9f;
    EXPECT_TRUE(EdgePair::lessByDistance(far, near));
    // The larger overlap ranks higher, here 2 against 1.
    near.m_overlap = 2.0f;
    EXPECT_TRUE(EdgePair::lessByOverlap(far, near));
}

// Registers the hooks, joins two 2 by 2 grids along border edges that overlap by half, then moves
// the grids too far apart and runs the set-up again.
TEST(zvaiNavMeshEdgeMatchingTest, StreamingSetUpJoinsSectionsWhoseEdgesOnlyPartlyOverlap)
{
    // The module's start-up registration installs the tests the set-up reaches.
    zvModuleRegistration::registerModule();
    ASSERT_NE(nullptr, zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair);
    ASSERT_NE(nullptr, zvaiNavMeshEdgeMatchingHooks::s_resolveEdgeMatches);
    EXPECT_NE(nullptr, zvaiNavMeshEdgeMatchingHooks::s_snapSharedIntervals);
    EXPECT_NE(nullptr, zvaiNavMeshEdgeMatchingHooks::s_gatherSharedEdgeSplits);

    zvaiNavMesh* meshA = new zvaiNavMesh();
    zvaiNavMesh* meshB = new zvaiNavMesh();
    zvaiTest::buildGrid(*meshA, 2, 2);
    zvaiTest::buildGrid(*meshB, 2, 2);
    zvaiStaticTreeNavMeshQueryMediator* mediatorA = zvaiNavMeshUtils::setupQueryMediator(*meshA);
    zvaiStaticTreeNavMeshQueryMediator* mediatorB = zvaiNavMeshUtils::setupQueryMediator(*meshB);
    zvaiStreamingUtils::FindEdgeOverlapsInput input;
    input.m_meshA = meshA;
    input.m_meshB = meshB;
    input.m_mediatorA = mediatorA;
    input.m_mediatorB = mediatorB;
    input.m_uidA = 1;
    input.m_uidB = 2;
    input.m_up.set(0.0f, 0.0f, 1.0f, 0.0f);

    // Reads the connections kept in mesh A, so the face and edge are A's and the opposite ones
    // B's. Sorting makes the comparison independent of the order in which they were stored.
    const auto joined = [&]
    {
        std::vector<std::vector<int>> out;
        for (const zvaiStreamingSet& set : meshA->m_streamingSets)
        {
            for (const zvaiStreamingSet::NavMeshConnection& c : set.m_meshConnections)
            {
                out.push_back({c.m_faceIndex, c.m_edgeIndex, c.m_oppositeFaceIndex, c.m_oppositeEdgeIndex});
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    };

    // B beside A, half a cell up: no two edges meet end to end, so the quick match joins nothing.
    // A's right edges (faces 1 and 3) each overlap half of one or two of B's left edges (faces 0, 2).
    input.m_transformB.setTranslation(zvVector4f(2.0f, 0.5f, 0.0f));
    zvaiStreamingUtils::setupStreaming(input);
    // Edge 4 * face + 1 is a cell's right side and 4 * face + 3 its left. A's face 3 covers y from
    // 1 to 2, B's face 0 covers 0.5 to 1.5 and face 2 covers 1.5 to 2.5, so face 3 meets both. A's
    // face 1, from 0 to 1, meets just face 0.
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 5, 0, 3}, {3, 13, 0, 3}, {3, 13, 2, 11}}), joined());

    // 20 cm apart, beyond the default separation of 10 cm (with the boxes grown to reach): nothing.
    input.m_edgeMatchTolerance = 0.25f;
    input.m_transformB.setTranslation(zvVector4f(2.2f, 0.5f, 0.0f));
    zvaiStreamingUtils::setupStreaming(input);
    // Mesh A held three connections from the first call, so an empty list also shows that a
    // repeated set-up replaces the old result.
    EXPECT_TRUE(joined().empty());

    mediatorA->removeReference();
    mediatorB->removeReference();
    meshA->removeReference();
    meshB->removeReference();
}

// Snapping changes the pairs in place and treats the A and B sides separately, comparing intervals
// that lie on the same edge key.
TEST(zvaiNavMeshEdgeMatchingTest, SnappingClosesSliversAtEdgeEndsAndBetweenNeighbours)
{
    // Sorted by edge and start, so that the check does not depend on the order in which snapping
    // leaves the array.
    const auto intervals = [](const zvArray<EdgePair>& pairs)
    {
        std::vector<std::vector<float>> out;
        for (const EdgePair& p : pairs)
        {
            out.push_back({float(p.m_edgeAKey), p.m_tStartA, p.m_tEndA});
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // Edge 4's interval ends 0.0004 and 0.0007 short of the edge's ends. Both are within the
    // tolerance of 0.001, so it becomes [0, 1].
    zvArray<EdgePair> pairs;
    pairs.pushBack(makePair(4, 100, 0.0004f, 0.9993f));
    // Two intervals of one edge 0.0004 apart meet half way; edge 6's near values are not joined to edge 5's.
    pairs.pushBack(makePair(5, 101, 0.0f, 0.4998f));
    pairs.pushBack(makePair(5, 102, 0.5002f, 1.0f));
    // This end is just 0.0003 from the start of edge 5's second interval, but it lies on another
    // edge and stays at 0.4999.
    pairs.pushBack(makePair(6, 103, 0.0f, 0.4999f));
    Utils::snapSharedIntervals(pairs, 0.001f);
    const std::vector<std::vector<float>> expected = {{4, 0, 1}, {5, 0, 0.5f}, {5, 0.5f, 1}, {6, 0, 0.4999f}};
    const auto got = intervals(pairs);
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_FLOAT_EQ(expected[i][1], got[i][1]) << i;
        EXPECT_FLOAT_EQ(expected[i][2], got[i][2]) << i;
    }
    // The B sides were snapped on their own: each lies on an edge alone, so [0, 1] stays.
    for (const EdgePair& p : pairs)
    {
        // B's edges 100 to 103 are all different, so no interval on that side has a neighbour to
        // be joined to.
        EXPECT_EQ(0.0f, p.m_tStartB);
        EXPECT_EQ(1.0f, p.m_tEndB);
    }
}

// A valid pair gives two splits, one for each side, and each carries the face, the edge and the
// interval to cut.
TEST(zvaiNavMeshEdgeMatchingTest, SplitsOfBothSidesAreGatheredPerFaceWithAnEndMarker)
{
    TwoFaces faces(0.0f, 0.5f, 0.0f);
    zvaiNavMeshEdgeMatchingParameters params;
    zvArray<EdgePair> pairs;
    EdgePair pair = {};
    ASSERT_EQ(-1, faces.match(params, pair));
    // The match was made with plain indices, so the keys are replaced before gathering. The first
    // argument is 0 for A's side and 1 for B's, and the second is the edge or face index.
    pair.m_edgeAKey = zvaiGetPackedKey(0, 1);
    pair.m_faceAKey = zvaiGetPackedKey(0, 0);
    pair.m_edgeBKey = zvaiGetPackedKey(1, 3);
    pair.m_faceBKey = zvaiGetPackedKey(1, 0);
    pairs.pushBack(pair);
    EdgePair dropped = pair;
    // An invalid pair must add no splits: two pairs go in, but two splits come out and not four.
    dropped.m_isValid = 0;
    pairs.pushBack(dropped);

    zvArray<zvaiNavMeshSharedEdgeSplit> splits;
    ASSERT_EQ(ZV_SUCCESS, Utils::gatherSharedEdgeSplits(faces.m_instanceA, faces.m_instanceB, pairs, splits));
    ASSERT_EQ(2, splits.getSize());
    EXPECT_EQ(zvaiGetPackedKey(0, 0), splits[0].m_faceKey);
    EXPECT_EQ(1, splits[0].m_edgeIdx);
    // The split points at the key inside the pairs array itself, so that array has to outlive the
    // splits and its storage must not move while they are in use.
    EXPECT_EQ(&pairs[0].m_edgeAKey, splits[0].m_sharedPairEdgeIdx);
    EXPECT_NEAR(0.5f, splits[0].m_tStart, 1e-6f);
    EXPECT_EQ(zvaiGetPackedKey(1, 0), splits[1].m_faceKey);
    EXPECT_EQ(3, splits[1].m_edgeIdx);
    EXPECT_EQ(&pairs[0].m_edgeBKey, splits[1].m_sharedPairEdgeIdx);
    // The marker is not counted by getSize, which is 2, so it is read through begin(). A loop over
    // the splits can stop at edge index -1 without knowing the count.
    EXPECT_EQ(-1, splits.begin()[2].m_edgeIdx) << "the end marker follows the last split";
    EXPECT_EQ(nullptr, splits.begin()[2].m_sharedPairEdgeIdx);
}
