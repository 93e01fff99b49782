/*
 * Checks how two mesh edges lying side by side are clipped to a gap limit, matched and probed for
 * obstacles. Some cases pass hand-written points and normals straight to the clipping, planar and
 * climbing functions; others build two polygons and go through matchPlanarEdgePair, which reaches
 * the same clipping and probing. Obstacles are quads that Caster turns into a raycaster. A result
 * of -1 means the pair is accepted, 11 that the probes are blocked, and 4 or 5 that clipping
 * leaves too little or nothing. Edge B runs opposite to edge A, so the start of A lies beside the
 * end of B.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshEdgePair EdgePair;
    typedef std::vector<zvVector4f> Corners;

    zvVector4f splat(float x)
    {
        zvVector4f v;
        v.setAll(x);
        return v;
    }

    /// A raycaster over input triangles, every one of them cutting.
    struct Caster
    {
        explicit Caster(const std::vector<Corners>& quads)
        {
            m_geometry = new zvGeometry();
            for (const Corners& q : quads)
            {
                // Triangle indices are relative to the whole geometry, so each quad needs the
                // vertex count from before its own points are added.
                const int base = m_geometry->m_vertices.getSize();
                for (const zvVector4f& p : q)
                {
                    m_geometry->m_vertices.pushBack(p);
                }
                // Fans the polygon out from its first corner: four corners give the triangles (0,
                // 1, 2) and (0, 2, 3), each shifted by base. Fewer than three corners give none.
                for (int i = 1; i + 1 < int(q.size()); ++i)
                {
                    zvGeometry::Triangle t;
                    t.set(base, base + i, base + i + 1);
                    m_geometry->m_triangles.pushBack(t);
                }
            }
            // Holds one set bit per triangle, so it can only be sized once all quads have been
            // added.
            zvBitField cutting(m_geometry->m_triangles.getSize(), 1);
            zvArray<const zvaiCarver*> carvers;
            m_raycaster.configureForGeneration();
            EXPECT_TRUE(m_raycaster.buildFromGeometry(m_geometry, carvers, cutting).isSuccess());
        }
        // Gives back the reference that came with new in the constructor.
        ~Caster() { m_geometry->removeReference(); }

        zvGeometry* m_geometry;
        zvaiEdgeGeometryRaycaster m_raycaster;
    };

    // The corners run counterclockwise seen from above. Edge 1 of the resulting polygon is
    // therefore its x = x1 side and edge 3 its x = x0 side, and the mesh tests below depend on
    // this when they pass edge indices.
    Corners floorQuad(float x0, float x1, float y0, float y1, float z)
    {
        return {zvVector4f(x0, y0, z), zvVector4f(x1, y0, z), zvVector4f(x1, y1, z), zvVector4f(x0, y1, z)};
    }

    /// A vertical quad in the plane x = x0.
    Corners wallX(float x0, float y0, float y1, float z0, float z1)
    {
        return {zvVector4f(x0, y0, z0), zvVector4f(x0, y1, z0), zvVector4f(x0, y1, z1), zvVector4f(x0, y0, z1)};
    }

    /// Shared part of A from (1, 0, 0) to (1, 1, 0) (face A at x < 1) and of B the same way back.
    int planarCheck(const Caster& c, const zvaiNavMeshEdgeMatchingParameters& params, float liftB)
    {
        EdgePair pair = {};
        pair.m_tStartA = pair.m_tStartB = 0.0f;
        pair.m_tEndA = pair.m_tEndB = 1.0f;
        const zvVector4f up(0, 0, 1);
        // The points go in by end rather than by edge: start of A, start of B, end of A, end of B.
        // Only the two points of B carry liftB.
        return Utils::checkPlanarTraversability(params, up, splat(2.0f), c.m_raycaster, zvVector4f(1, 0, 0),
                                                zvVector4f(1, 1, liftB), zvVector4f(1, 1, 0), zvVector4f(1, 0, liftB),
                                                up, up, splat(0.5f), splat(0.5f), pair);
    }
} // namespace

TEST(zvaiNavMeshEdgeTraversalTest, ClippingKeepsThePartOfTheSharedEdgeWithinTheGapLimit)
{
    zvaiNavMeshEdgeMatchingParameters params;
    const zvVector4f up(0, 0, 1);
    const zvVector4f dA(0, 1, 0), dB(0, -1, 0);
    // The gap is z0 (or x0) beside the start of A and z1 (or x1) beside its end. For a step from 0
    // to 1 with the limit at 0.5, A keeps 0 to 0.5, and B, running the other way, keeps 0.5 to 1.
    // In the parallel tolerance row both gaps exceed 0.5 but differ by only 0.000005, and the
    // whole edge is still kept; gaps of 0.6 and 0.8 are refused with code 5.
    struct Row
    {
        const char* what;
        Utils::GapMode mode;
        // B's edge runs from (1 + x1, 1, z1) back to (1 + x0, y0, z0) against A's (1, 0, 0) to (1, 1, 0).
        float x0, y0, z0, x1, z1;
        float minOverlap;
        int code;
        float tEndA, tStartB;
    } rows[] = {
        {"both gaps below the limit", Utils::GAP_VERTICAL, 0, 0, 0.4f, 0, 0.45f, 0.02f, -1, 1.0f, 0.0f},
        {"a gap change below the parallel tolerance", Utils::GAP_VERTICAL, 0, 0, 0.6f, 0, 0.600005f, 0.02f, -1, 1.0f,
         0.0f},
        {"a step growing from 0 to 1 keeps the half below 0.5", Utils::GAP_VERTICAL, 0, 0, 0, 0, 1, 0.02f, -1, 0.5f,
         0.5f},
        {"a gap growing from 0 to 0.2 keeps the half below 0.1", Utils::GAP_HORIZONTAL, 0, 0, 0, 0.2f, 0, 0.02f, -1,
         0.5f, 0.5f},
        {"both ends above the limit on one side", Utils::GAP_VERTICAL, 0, 0, 0.6f, 0, 0.8f, 0.02f, 5, 0, 0},
        // B's edge reaches 5 mm past A's start, so the two kept hundredths only half overlap.
        {"what is left overlaps less than the minimum", Utils::GAP_VERTICAL, 0, -0.005f, 0, 0, 50, 0.02f, 4, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        params.m_minEdgeOverlap = row.minOverlap;
        // B is given start first, and its start is the end at y = 1, which is why the x1 and z1
        // values come before x0, y0 and z0.
        Utils::EdgePairGeometry g(zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(1 + row.x1, 1, row.z1),
                                  zvVector4f(1 + row.x0, row.y0, row.z0));
        g.flatten(up);
        zvTest::MessageCapture quiet;
        ASSERT_EQ(row.code, Utils::clipSharedPartByGap(params, up, row.mode, dA, dB, g));
        if (row.code == -1)
        {
            // No accepted row has a gap that shrinks along A, so clipping can only pull in the end
            // of A and the start of B. The other two parameters must stay at 0 and 1.
            EXPECT_FLOAT_EQ(0.0f, g.m_tStartA);
            EXPECT_FLOAT_EQ(row.tEndA, g.m_tEndA);
            EXPECT_FLOAT_EQ(row.tStartB, g.m_tStartB);
            EXPECT_FLOAT_EQ(1.0f, g.m_tEndB);
        }
    }

    // Through the mesh form: with a raycaster the rising face keeps the half within the step.
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::addPolygon(*mesh, floorQuad(0, 1, 0, 1, 0));
    // Wound so that its last edge, from (1, 1, 1) to (1, 0, 0), lies over edge 1 of the floor. The
    // floor owns edges 0 to 3, which makes this one edge 6.
    zvaiTest::addPolygon(*mesh, {zvVector4f(2, 0, 0), zvVector4f(2, 1, 1), zvVector4f(1, 1, 1), zvVector4f(1, 0, 0)});
    // With no triangles there is nothing to hit, so the shortened range below can only come from
    // clipping.
    Caster empty({});
    zvaiNavMeshEdgeMatchingParameters defaults;
    EdgePair pair = {};
    EXPECT_EQ(
        -1, Utils::matchPlanarEdgePair(defaults, up, splat(2.0f), *mesh, *mesh, &empty.m_raycaster, 1, 6, 0, 1, pair));
    EXPECT_FLOAT_EQ(0.5f, pair.m_tEndA);
    EXPECT_FLOAT_EQ(0.5f, pair.m_tStartB);
    EXPECT_EQ(-1, Utils::matchPlanarEdgePair(defaults, up, splat(2.0f), *mesh, *mesh, ZV_NULL, 1, 6, 0, 1, pair));
    // The pair still held 0.5 from the call before, so this also shows that the range is written
    // afresh.
    EXPECT_FLOAT_EQ(1.0f, pair.m_tEndA) << "without a raycaster nothing is clipped";
    mesh->removeReference();
}

TEST(zvaiNavMeshEdgeTraversalTest, PlanarCheckIsBlockedOnlyWhenEveryLevelIs)
{
    const Corners ground = floorQuad(0, 2, 0, 1, 0);
    zvaiNavMeshEdgeMatchingParameters params;
    // The kerb is only 0.1 high and leaves a higher level free, and one free level is enough to
    // pass. The wall reaches up to z = 3 and blocks them all. The last two rows lift B by 0.3,
    // more than their step height of 0.2, to reach the case where the levels are taken downwards.
    struct Row
    {
        const char* what;
        std::vector<Corners> geometry;
        float maxStep, liftB;
        int code;
    } rows[] = {
        {"open flat ground", {ground}, 0.5f, 0.0f, -1},
        {"a wall across the shared part", {ground, wallX(1, -1, 2, 0, 3)}, 0.5f, 0.0f, 11},
        {"a kerb below the second level", {ground, wallX(1, -1, 2, 0, 0.1f)}, 0.5f, 0.0f, -1},
        {"levels going down from the high probe, open", {ground}, 0.2f, 0.3f, -1},
        {"levels going down from the high probe, walled", {ground, wallX(1, -1, 2, -1, 3)}, 0.2f, 0.3f, 11},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Caster c(row.geometry);
        params.m_maxStepHeight = row.maxStep;
        EXPECT_EQ(row.code, planarCheck(c, params, row.liftB));
    }
}

TEST(zvaiNavMeshEdgeTraversalTest, TheMeshFormHandsMatchedPairsToTheCheck)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::addPolygon(*mesh, floorQuad(0, 1, 0, 1, 0));
    // Its x = 1 side is its fourth edge, so it has index 7 after the four edges of the first
    // polygon.
    zvaiTest::addPolygon(*mesh, floorQuad(1, 2, 0, 1, 0));
    const zvVector4f up(0, 0, 1);
    // The inset setting must not change any of the three outcomes: open ground passes, a wall
    // blocks, and a missing raycaster skips the probing.
    for (const bool safeInset : {false, true})
    {
        SCOPED_TRACE(safeInset);
        zvaiNavMeshEdgeMatchingParameters params;
        params.m_useSafeEdgeTraversibilityHorizontalEpsilon = safeInset;
        EdgePair pair = {};
        Caster open({floorQuad(0, 2, 0, 1, 0)});
        EXPECT_EQ(
            -1, Utils::matchPlanarEdgePair(params, up, splat(2.0f), *mesh, *mesh, &open.m_raycaster, 1, 7, 0, 1, pair));
        Caster walled({floorQuad(0, 2, 0, 1, 0), wallX(1, -1, 2, 0, 3)});
        EXPECT_EQ(11, Utils::matchPlanarEdgePair(params, up, splat(2.0f), *mesh, *mesh, &walled.m_raycaster, 1, 7, 0, 1,
                                                 pair));
        EXPECT_EQ(-1, Utils::matchPlanarEdgePair(params, up, splat(2.0f), *mesh, *mesh, ZV_NULL, 1, 7, 0, 1, pair))
            << "no raycaster, no check";
    }
    mesh->removeReference();
}

TEST(zvaiNavMeshEdgeTraversalTest, ClimbingCheckInAConcaveCornerProbesUpFromTheFloorAndOutFromTheWall)
{
    // Floor x in [0, 1] at z = 0 (normal +z) meets a wall at x = 1 (normal -x); the shared part runs
    // along y in [0, 1] at the foot of the wall.
    zvaiNavMeshEdgeMatchingParameters params;
    const Corners floor = floorQuad(-2, 1, -1, 2, 0);
    const Corners wall = wallX(1, -1, 2, 0, 3);
    // The climbing check gets a zero vector in the position where the planar check gets up, so the
    // probe directions here have to follow from the two face normals.
    const zvVector4f zero(0, 0, 0), nFloor(0, 0, 1), nWall(-1, 0, 0);
    const zvVector4f dA(0, 1, 0), dB(0, -1, 0);
    // Each obstacle spans y from 0.4 to 0.6, around the middle of the shared part. The ledge ends
    // at x = 0.9999, just short of the wall. The boards stand at x = 0.2, which is 0.8 out from
    // the wall; the one from z = -0.1 to 0.1 is hit, while the one from 0.3 to 0.4 lies above the
    // wall probe and is missed.
    struct Row
    {
        const char* what;
        std::vector<Corners> geometry;
        int code;
    } rows[] = {
        {"floor and wall alone", {floor, wall}, -1},
        // Crosses the floor probe's column at z = 1 and nothing else the check casts.
        {"a ledge above the floor probe", {floor, wall, floorQuad(0.95f, 0.9999f, 0.4f, 0.6f, 1.0f)}, 11},
        // Crosses the wall probe's column 0.8 m out from the wall, just above the floor.
        {"a board in front of the wall", {floor, wall, wallX(0.2f, 0.4f, 0.6f, -0.1f, 0.1f)}, 11},
        // Where a column rotated towards the other face would pass: nothing is hit.
        {"a board off both columns", {floor, wall, wallX(0.2f, 0.4f, 0.6f, 0.3f, 0.4f)}, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Caster c(row.geometry);
        EdgePair pair = {};
        // The start parameters are already zero from the initialiser, so the shared part covers
        // both edges in full.
        pair.m_tEndA = pair.m_tEndB = 1.0f;
        EXPECT_EQ(row.code, Utils::checkClimbingTraversability(
                                params, zero, splat(2.0f), c.m_raycaster, zvVector4f(1, 0, 0), zvVector4f(1, 1, 0),
                                zvVector4f(1, 1, 0), zvVector4f(1, 0, 0), nFloor, nWall, dA, dB, pair));
    }
}
