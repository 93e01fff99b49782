/*
 * Checks the clearance queries that decide whether a character of a given diameter can cross a
 * face or reach an edge, and the vertex and angle caches behind them. Most tests build a small
 * mesh, wrap it in a clearance world, add a section and compare answers with distances known from
 * the unit grid. Vertex clearances come by three routes, a flood over faces, a mediator query and
 * a bulk sweep, which must agree. Computed values stay in the section's caches, so tests reset
 * them before asking a second route, or plant entries to see whether they are used, kept or
 * replaced.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshClearanceTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using zvaiTest::at;
using zvaiTest::upZ;
typedef zvaiNavMeshTraversalUtils Utils;
typedef Utils::Angle Angle;

namespace
{
    /// The grid vertex at (x, y) of a grid nx faces wide.
    int gridVertex(int nx, int x, int y)
    {
        // Vertices run row by row with nx + 1 in each row: in a grid 4 wide, (2, 2) is 2 * 5 + 2 =
        // 12.
        return y * (nx + 1) + x;
    }

    /// Face f's own edge k of a grid.
    int gridEdge(int f, int k)
    {
        // Each grid face owns four edges in a row: edge 1 of face 5 is 21. Edges 0 to 3 are the
        // bottom, right, top and left sides.
        return 4 * f + k;
    }

    /// The flood's clearance of the vertex starting own edge k of face f.
    zvReal flood(zvaiTest::ClearanceWorld& world, const zvaiNavMeshInstance& instance, int f, int k)
    {
        zvaiSectionAccessor accessor(*world.m_collection);
        zvSimdReal out;
        const int e = instance.getFace(f).m_startEdgeIndex + k;
        // The key carries the section's runtime id, so the helper also works where a world holds
        // several sections. The search is capped at the section's own limit.
        Utils::computeVertexGlobalClearance(out, accessor, zvaiGetPackedKey(instance.getRuntimeId(), f),
                                            instance.getEdge(e), upZ(), zvSimdReal(instance.m_maxGlobalClearance));
        return out.getReal();
    }

    // Reads what is stored and computes nothing, so it shows whether an earlier query or sweep
    // wrote the entry.
    zvReal cached(const zvaiNavMeshInstance& instance, int v)
    {
        return instance.m_globalClearanceCache[v].getReal();
    }

    /// An nx x w grid in one section.
    struct Grid
    {
        // The section is added in the body because instance() relies on section 0 being there.
        Grid(int nx, int w) : m_world(makeGrid(nx, w)), m_nx(nx), m_w(w) { m_world.add(); }

        // Static, since it runs while m_world is still being initialised, and other tests call it
        // without a Grid.
        static zvaiNavMesh* makeGrid(int nx, int w)
        {
            zvaiNavMesh* mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*mesh, nx, w);
            return mesh;
        }

        zvaiNavMeshInstance& instance() { return m_world.section(0); }

        /// Crossing face f from own edge x to own edge y.
        bool cross(zvReal d, int f, int x, int y)
        {
            zvaiSectionAccessor accessor(*m_world.m_collection);
            const zvaiNavMeshInstance& inst = instance();
            const zvaiNavMesh::Face& face = inst.getFace(f);
            const int ex = face.m_startEdgeIndex + x, ey = face.m_startEdgeIndex + y;
            zvVector4f ea, eb, xa, xb;
            inst.getEdgePointsWorld(ex, ea, eb);
            inst.getEdgePointsWorld(ey, xa, xb);
            return Utils::checkFaceCrossingClearance(d, accessor, zvaiGetPackedKey(0, f), face, upZ(), inst.getEdge(ex),
                                                     inst.getEdge(ey), zvaiGetPackedKey(0, ex), zvaiGetPackedKey(0, ey),
                                                     eb, ea, xa, xb);
        }

        zvaiTest::ClearanceWorld m_world;
        int m_nx;
        int m_w;
    };
} // namespace

TEST(NavMeshTraversalAngle, WalksTheFanFromEdgeToEdge)
{
    zvArray<Angle> angles;
    // In a triangle, edges 0 and 2 meet at vertex 0, so the walk is the one angle at 0 between
    // vertices 2 and 1.
    Utils::gatherAngles(0, 2, 3, angles);
    ASSERT_EQ(1, angles.getSize());
    EXPECT_TRUE(angles[0] == Angle(2, 0, 1));
    angles.clear();
    // A quad is fanned from vertex 0 into triangles (0, 1, 2) and (0, 2, 3). Going from edge 0 to
    // edge 3 turns around vertex 0 through both, giving one angle in each.
    Utils::gatherAngles(0, 3, 4, angles);
    ASSERT_EQ(2, angles.getSize());
    EXPECT_TRUE(angles[0] == Angle(2, 0, 1));
    EXPECT_TRUE(angles[1] == Angle(3, 0, 2));
    // Each fan triangle has three entries: the first covers indices 0 to 2, the second 3 to 5. The
    // angle at vertex 0 is the middle entry of each, hence 1 and 4.
    EXPECT_EQ(1, angles[0].getIndex());
    EXPECT_EQ(4, angles[1].getIndex());
    // Every angle of a walk is a rotation of a fan triangle: its index names that triangle.
    for (int n = 3; n <= 8; ++n)
    {
        for (int x = 0; x < n; ++x)
        {
            for (int y = 0; y < n; ++y)
            {
                if (x == y)
                {
                    continue;
                }
                angles.clear();
                Utils::gatherAngles(x, y, n, angles);
                ASSERT_GT(angles.getSize(), 0);
                for (int i = 0; i < angles.getSize(); ++i)
                {
                    const int index = angles[i].getIndex();
                    EXPECT_TRUE(angles[i].isValid(n));
                    EXPECT_GE(index, 0);
                    // A face of n edges has n - 2 fan triangles with three angles each, so a quad
                    // has 6 entries and an octagon 18. An index outside this range would land in
                    // another face's entries.
                    EXPECT_LT(index, 3 * (n - 2));
                }
            }
        }
    }
    angles.clearAndDeallocate();
    // Pairs sharing one vertex, given in any order, give the same normalised angle.
    EXPECT_TRUE(Angle(1, 0, 0, 2) == Angle(2, 0, 1));
    // The pairs (0, 1) and (2, 0) share vertex 0 and leave 1 and 2, which is the same angle as
    // above with the pairs written differently.
    EXPECT_TRUE(Angle(0, 1, 2, 0) == Angle(2, 0, 1));
}

TEST(NavMeshTraversalClearanceValue, HalfBoundsAndExactValues)
{
    // A half keeps the upper 16 bits of a float, so 0x4000 is 2.0 and the next one, 0x4001, is
    // 2.015625. A stored half therefore only says that the true value lies between those two.
    const Utils::ClearanceValue half = Utils::ClearanceValue::fromHalf(0x4000);
    EXPECT_FALSE(half.isExactValueComputed());
    EXPECT_EQ(2.0f, half.m_value.getReal());
    EXPECT_EQ(2.015625f, half.getUpperBound().getReal());
    // 2.01 lies between two halves: the stored form drops to 2.0, while the exact value is kept
    // beside it.
    const Utils::ClearanceValue exact = Utils::ClearanceValue::fromExact(zvSimdReal(2.01f));
    EXPECT_TRUE(exact.isExactValueComputed());
    EXPECT_EQ(0x4000, exact.m_half);
    EXPECT_EQ(2.0f, exact.m_value.getReal());
    EXPECT_EQ(2.01f, exact.getExactValue().getReal());
}

TEST(NavMeshVertexClearance, BoundaryVerticesInteriorVerticesAndTheCap)
{
    zvaiTest::ClearanceWorld world(Grid::makeGrid(4, 4));
    zvaiNavMeshInstance& instance = world.add();
    const int corner = gridVertex(4, 0, 0);
    const int centre = gridVertex(4, 2, 2);
    // Edge 0 of face 0 starts at the corner; edge 0 of face 10 at the centre.
    EXPECT_EQ(-1.0f, flood(world, instance, 0, 0));
    // The bits of -1.0, the cache's mark for a vertex on a boundary, as opposed to one not
    // computed yet.
    EXPECT_EQ(zvInt16(0xBF80), instance.m_globalClearanceCache[corner].getBits());
    // Face 10 is column 2 of row 2, so its first vertex is (2, 2), two units from each wall.
    EXPECT_EQ(2.0f, flood(world, instance, 10, 0));
    EXPECT_EQ(2.0f, cached(instance, centre));
    zvSimdReal viaMediator;
    Utils::calcVertexClearance(viaMediator, instance, *world.m_mediator, corner, upZ());
    // For a boundary vertex the mediator route answers 0, where the flood and the cache say -1.
    EXPECT_EQ(0.0f, viaMediator.getReal());
    Utils::calcVertexClearance(viaMediator, instance, *world.m_mediator, centre, upZ());
    EXPECT_FLOAT_EQ(2.0f, viaMediator.getReal());

    // Without this reset the sweep would find the flood's values and keep them, and the checks
    // below would prove nothing about the sweep.
    instance.resetVertexClearances();
    Utils::calcGlobalVertexClearances(instance, upZ());
    EXPECT_EQ(-1.0f, cached(instance, corner));
    EXPECT_EQ(2.0f, cached(instance, centre));
    EXPECT_EQ(1.0f, cached(instance, gridVertex(4, 1, 2)));

    // A cap below the nearest boundary is the answer of all three.
    instance.setMaxGlobalClearance(1.5f);
    // There is no reset before this call, so the flood must not hand back the 2.0 computed under
    // the larger limit.
    EXPECT_EQ(1.5f, flood(world, instance, 10, 0));
    Utils::calcVertexClearance(viaMediator, instance, *world.m_mediator, centre, upZ());
    EXPECT_EQ(1.5f, viaMediator.getReal());
    instance.resetVertexClearances();
    Utils::calcGlobalVertexClearances(instance, upZ());
    EXPECT_EQ(1.5f, cached(instance, centre));
}

TEST(NavMeshVertexClearance, BlockedEdgesAreBoundaries)
{
    zvaiTest::ClearanceWorld world(Grid::makeGrid(4, 4));
    // The mediator reads the mesh: block the edge between faces 5 and 6 there, both sides,
    // from (2, 1) to (2, 2).
    world.m_mesh->m_edges[gridEdge(5, 1)].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    // The same edge seen from face 6. Each side has its own record, so flagging one would leave
    // the other open.
    world.m_mesh->m_edges[gridEdge(6, 3)].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    zvaiNavMeshInstance& instance = world.add();
    // By position this vertex is two units from the walls, but the blocked edge ends on it, which
    // makes it a boundary vertex.
    EXPECT_EQ(-1.0f, flood(world, instance, 10, 0));
    instance.resetVertexClearances();
    Utils::calcGlobalVertexClearances(instance, upZ());
    EXPECT_EQ(-1.0f, cached(instance, gridVertex(4, 2, 2)));
    EXPECT_EQ(-1.0f, cached(instance, gridVertex(4, 2, 1)));
    zvSimdReal viaMediator;
    Utils::calcVertexClearance(viaMediator, instance, *world.m_mediator, gridVertex(4, 2, 2), upZ());
    EXPECT_EQ(0.0f, viaMediator.getReal());
}

TEST(NavMeshVertexClearance, TheFloodStaysInItsSection)
{
    zvaiTest::ClearanceWorld world(Grid::makeGrid(3, 3));
    zvaiNavMeshInstance& a = world.add(at(0.0f, 0.0f));
    zvaiNavMeshInstance& b = world.add(at(3.0f, 0.0f));
    // A's right column leads into B's left column, whose edge above (3, 1) is blocked.
    for (int row = 0; row < 3; ++row)
    {
        // Face 3 * row + 2 is the last cell of its row and edge 1 its right side. For row 1, edge
        // 21 of A leads to edge 15 of B, the left side of face 3.
        zvaiNavMesh::Edge* edge = a.getWritableEdge(gridEdge(3 * row + 2, 1));
        edge->m_oppositeEdge = zvaiGetPackedKey(b.getRuntimeId(), gridEdge(3 * row, 3));
        edge->m_oppositeFace = zvaiGetPackedKey(b.getRuntimeId(), 3 * row);
        // Marks the opposite as lying in another section, which the runtime id in the keys names.
        edge->m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
    }
    // In world coordinates this top edge of B's first face ends at (3, 1), the vertex asked about.
    // A flood that went on into B would meet a boundary at distance 0 instead of 1.
    b.getWritableEdge(gridEdge(0, 2))->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    zvTest::MessageCapture capture;
    // (3, 1) is the start of A's right edge of face 5; in A alone its nearest boundary is 1 away.
    EXPECT_EQ(1.0f, flood(world, a, 5, 1));
    EXPECT_FALSE(capture.hasId(0x762BAAAD));
}

TEST(NavMeshVertexClearance, TheBulkSweepKeepsComputedValues)
{
    zvaiTest::ClearanceWorld world(Grid::makeGrid(4, 4));
    zvaiNavMeshInstance& instance = world.add();
    // The limit is well above 2.0, so it cannot be what produces the values below.
    ASSERT_EQ(5.0f, instance.m_maxGlobalClearance);
    const int computed = gridVertex(4, 1, 1);
    const int fresh = gridVertex(4, 2, 2);
    // The true clearance of (1, 1) is 1, so a planted 2.0 tells a kept value from a recomputed
    // one.
    instance.setGlobalVertexClearance(computed, zvSimdReal(2.0f));
    // 0x7F7F marks an entry not computed yet, which the sweep has to fill.
    EXPECT_EQ(zvInt16(0x7F7F), instance.m_globalClearanceCache[fresh].getBits());
    Utils::calcGlobalVertexClearances(instance, upZ());
    EXPECT_EQ(2.0f, cached(instance, computed));
    EXPECT_EQ(2.0f, cached(instance, fresh));
}

TEST(NavMeshVertexClearance, FloodMediatorAndSweepAgreeOnMeshesWithHoles)
{
    for (zvUint32 seed : {1u, 2u, 3u, 4u})
    {
        const int n = 9;
        zvaiTest::ClearanceWorld world(zvaiTest::gridWithHoles(n, n, zvaiTest::randomHoles(n, n, seed)));
        zvaiNavMeshInstance& instance = world.add();
        instance.setMaxGlobalClearance(3.0f);
        // Starts at -2, which no flood returns; a vertex that belongs to no face would keep it and
        // take the boundary branch below.
        std::vector<zvReal> flooded(instance.getNumVertices(), -2.0f);
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            for (int k = 0; k < 4; ++k)
            {
                // Several faces share a vertex, so it is flooded from each of them and the last
                // answer stays.
                flooded[instance.getEdge(gridEdge(f, k)).m_a] = flood(world, instance, f, k);
            }
        }
        // Clears what the floods stored, so that the sweep has to work out its own values.
        instance.resetVertexClearances();
        Utils::calcGlobalVertexClearances(instance, upZ());
        for (int v = 0; v < instance.getNumVertices(); ++v)
        {
            zvSimdReal viaMediator;
            Utils::calcVertexClearance(viaMediator, instance, *world.m_mediator, v, upZ());
            const zvReal m = viaMediator.getReal();
            // Neighbouring halves differ by up to 1/128 of their value, about 0.8 percent, so one
            // percent allows for that rounding. The small constant keeps the tolerance above zero
            // when the clearance is near 0.
            const zvReal tolerance = 0.01f * m + 1e-6f;
            SCOPED_TRACE(testing::Message() << "seed " << seed << " vertex " << v);
            if (flooded[v] < 0.0f)
            {
                // The routes mark a boundary differently: 0 from the mediator, -1 in the cache.
                EXPECT_EQ(0.0f, m);
                EXPECT_EQ(-1.0f, cached(instance, v));
                continue;
            }
            EXPECT_NEAR(m, flooded[v], tolerance);
            EXPECT_NEAR(m, cached(instance, v), tolerance);
        }
    }
}

TEST(NavMeshVertexClearance, ResettingAFaceTouchesOnlyItsEntries)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::addPolygon(*mesh, {at(0, 0), at(1, 0), at(0, 1)});
    // The quad shares no vertex with the triangle, so a reset of one face has no reason to touch
    // an entry of the other.
    zvaiTest::addPolygon(*mesh, {at(2, 0), at(3, 0), at(3, 1), at(2, 1)});
    zvaiTest::ClearanceWorld world(mesh);
    zvaiNavMeshInstance& instance = world.add();
    ASSERT_EQ(3 + 6, instance.m_clearanceCache.getSize());
    for (int quad = 0; quad < 2; ++quad)
    {
        for (int i = 0; i < instance.m_clearanceCache.getSize(); ++i)
        {
            // The caches are filled with an ordinary clearance first, so each entry that the reset
            // writes stands out.
            instance.m_clearanceCache[i].setReal(1.0f);
        }
        for (int v = 0; v < instance.getNumVertices(); ++v)
        {
            instance.setGlobalVertexClearance(v, zvSimdReal(1.0f));
        }
        instance.resetFaceClearances(quad, true, true);
        int reset = 0;
        for (int i = 0; i < instance.m_clearanceCache.getSize(); ++i)
        {
            // Face entries are reset to -1.0, bits 0xBF80, whereas vertex entries go to 0x7F7F,
            // because -1 in the vertex cache already means a boundary.
            reset += instance.m_clearanceCache[i].getBits() == zvInt16(0xBF80);
        }
        EXPECT_EQ(quad ? 6 : 3, reset);
        int resetVertices = 0;
        for (int v = 0; v < instance.getNumVertices(); ++v)
        {
            resetVertices += instance.m_globalClearanceCache[v].getBits() == zvInt16(0x7F7F);
        }
        EXPECT_EQ(quad ? 4 : 3, resetVertices);
    }
}

TEST(NavMeshFaceCrossing, EdgeClearanceAddsTheEdgeAndItsVertexClearances)
{
    Grid room(3, 3);
    zvaiSectionAccessor accessor(*room.m_world.m_collection);
    const zvaiNavMeshInstance& inst = room.instance();
    // Face 4 is the middle cell, from (1, 1) to (2, 2), with its four corners one unit from the
    // nearest wall.
    const int f = 4;
    const zvaiNavMesh::Face& face = inst.getFace(f);
    const int e = gridEdge(f, 1);
    // In the first fan triangle, beside edge 1: 1 + 1 + 1 = 3.
    const zvVector4f q = at(1.8f, 1.2f);
    // A diameter equal to the sum still fits; the check refuses from just above it, as the 3.01
    // below shows.
    EXPECT_TRUE(Utils::checkEdgeClearance(3.0f, accessor, zvaiGetPackedKey(0, f), face, upZ(), inst.getEdge(e),
                                          zvaiGetPackedKey(0, e), q));
    EXPECT_FALSE(Utils::checkEdgeClearance(3.01f, accessor, zvaiGetPackedKey(0, f), face, upZ(), inst.getEdge(e),
                                           zvaiGetPackedKey(0, e), q));
    // The flag is set on a copy, so the mesh keeps its plain edge. For a user edge, even a
    // diameter of 100 passes.
    zvaiNavMesh::Edge user = inst.getEdge(e);
    user.m_flags |= zvaiNavMesh::EDGE_USER;
    EXPECT_TRUE(Utils::checkEdgeClearance(100.0f, accessor, zvaiGetPackedKey(0, f), face, upZ(), user,
                                          zvaiGetPackedKey(0, e), q));

    zvTest::MessageCapture capture;
    Utils::checkEdgeClearance(6.0f, accessor, zvaiGetPackedKey(0, f), face, upZ(), inst.getEdge(e),
                              zvaiGetPackedKey(0, e), q);
    // One check at diameter 6 raises this message exactly once; its answer is not part of the
    // test.
    EXPECT_EQ(1, capture.countId(0x2EC909A1));
}

TEST(NavMeshFaceCrossing, CachedHalvesDecideUnlessTheyCannot)
{
    Grid room(3, 3);
    zvaiSectionAccessor accessor(*room.m_world.m_collection);
    zvaiNavMeshInstance& inst = room.instance();
    const int f = 4;
    const zvaiNavMesh::Face& face = inst.getFace(f);
    const Angle angle(2, 0, 1);
    // A reference into the cache itself: the face's start plus the angle's index gives the entry
    // the check reads, so writing here plants a value and reading shows whether it was replaced.
    zvHalf& entry = inst.m_clearanceCache[inst.getFaceClearanceIndex(f) + angle.getIndex()];
    // About the largest float, so the bound does not cut the calculation short.
    const zvSimdReal bound(3.40282e38f);
    const zvaiPackedKey key = zvaiGetPackedKey(0, f);
    entry.setBits(0x4000); // 2.0
    // The half says the clearance is at least 2.0, so "less than 2.0" is false without computing
    // anything.
    EXPECT_FALSE(Utils::isAngleClearanceLessThan(accessor, key, face, angle, upZ(), bound, zvSimdReal(2.0f)));
    EXPECT_EQ(0x4000, entry.getBits());
    // 2.02 is above the half's upper bound of 2.015625, so the answer is surely true and the entry
    // again stays as it is.
    EXPECT_TRUE(Utils::isAngleClearanceLessThan(accessor, key, face, angle, upZ(), bound, zvSimdReal(2.02f)));
    EXPECT_EQ(0x4000, entry.getBits());
    // Inside the half's rounding the exact value decides, and is stored.
    Utils::isAngleClearanceLessThan(accessor, key, face, angle, upZ(), bound, zvSimdReal(2.01f));
    // The planted 2.0 is not the angle's real clearance, so the stored result has to differ from
    // it.
    EXPECT_NE(0x4000, entry.getBits());
    zvSimdReal exact;
    Utils::computeAngleClearance(exact, accessor, key, face, angle, upZ(), bound);
    EXPECT_EQ(Utils::roundedHalf(exact.getReal()), entry.getBits());
}

TEST(NavMeshFaceCrossing, UserEdgesCountOnlyTheOtherSide)
{
    Grid room(3, 3);
    zvaiSectionAccessor accessor(*room.m_world.m_collection);
    const zvaiNavMeshInstance& inst = room.instance();
    const int f = 4;
    const zvaiNavMesh::Face& face = inst.getFace(f);
    zvaiNavMesh::Edge entry = inst.getEdge(gridEdge(f, 3));
    zvaiNavMesh::Edge exit = inst.getEdge(gridEdge(f, 1));
    // Copied before exit gets its flag below, so one crossing has a user edge on the entry side
    // alone and the other on both sides.
    const zvaiNavMesh::Edge plainExit = exit;
    entry.m_flags |= zvaiNavMesh::EDGE_USER;
    // Edge 3 runs down the left side from (1, 2) to (1, 1), and the entry is passed end first. The
    // exit is cut to the segment from (2, 1) to (2, 1.5).
    const zvVector4f eb = at(1, 1), ea = at(1, 2), xa = at(2, 1), xb = at(2, 1.5f);
    auto check = [&](zvReal d, const zvaiNavMesh::Edge& x)
    {
        return Utils::checkFaceCrossingClearance(d, accessor, zvaiGetPackedKey(0, f), face, upZ(), entry, x,
                                                 zvaiGetPackedKey(0, gridEdge(f, 3)),
                                                 zvaiGetPackedKey(0, gridEdge(f, 1)), eb, ea, xa, xb);
    };
    // The exit segment is half a unit long.
    EXPECT_TRUE(check(0.5f, plainExit));
    // With a user entry, what counts is the exit's length of 0.5: that diameter fits and 0.6 does
    // not.
    EXPECT_FALSE(check(0.6f, plainExit));
    exit.m_flags |= zvaiNavMesh::EDGE_USER;
    EXPECT_TRUE(check(4.0f, exit));
    zvTest::MessageCapture capture;
    // With user edges on both sides nothing limits the diameter, so 6 passes too, although it
    // raises a message.
    EXPECT_TRUE(check(6.0f, exit));
    EXPECT_EQ(1, capture.countId(0x2EC909A2));
}

TEST(NavMeshFaceCrossing, CachesNeverSetUpRefuseWithoutTouchingArrays)
{
    zvaiTest::ClearanceWorld world(Grid::makeGrid(3, 3));
    // Uses addSection() rather than add(), which leaves the section without clearance caches, as
    // the assertion below confirms.
    zvaiNavMeshInstance& inst = *world.addSection(at(0.0f, 0.0f));
    ASSERT_FALSE(inst.hasClearanceInfo());
    zvaiSectionAccessor accessor(*world.m_collection);
    const int f = 4;
    const zvaiNavMesh::Face& face = inst.getFace(f);
    zvTest::MessageCapture capture;
    // A diameter of 0.5 would easily fit in this room, so the refusal comes from the missing
    // caches and not from a wall.
    EXPECT_FALSE(Utils::checkEdgeClearance(0.5f, accessor, zvaiGetPackedKey(0, f), face, upZ(),
                                           inst.getEdge(gridEdge(f, 1)), zvaiGetPackedKey(0, gridEdge(f, 1)),
                                           at(1.5f, 1.5f)));
    EXPECT_EQ(1, capture.countId(0x19BEDECD));
    EXPECT_FALSE(Utils::checkFaceCrossingClearance(
        0.5f, accessor, zvaiGetPackedKey(0, f), face, upZ(), inst.getEdge(gridEdge(f, 3)), inst.getEdge(gridEdge(f, 1)),
        zvaiGetPackedKey(0, gridEdge(f, 3)), zvaiGetPackedKey(0, gridEdge(f, 1)), at(1, 1), at(1, 2), at(2, 1),
        at(2, 2)));
    EXPECT_EQ(1, capture.countId(0x19BEDECE));
    // The refused queries must not have set up the caches on the side.
    EXPECT_FALSE(inst.hasClearanceInfo());
}

namespace
{
    /// A strip of width w along x, n cells long, each cell two triangles spanning the width:
    /// face 2i = (b_i, b_i+1, t_i), face 2i + 1 = (b_i+1, t_i+1, t_i), so that every inner
    /// edge runs from wall to wall.
    zvaiNavMesh* triangleStrip(int n, float w)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        // Vertices go in as bottom and top pairs, one pair per column, which the index helpers
        // below rely on: column i has 2i and 2i + 1.
        for (int i = 0; i <= n; ++i)
        {
            mesh->m_vertices.pushBack(at(float(i), 0.0f));
            mesh->m_vertices.pushBack(at(float(i), w));
        }
        mesh->expandFacesBy(2 * n);
        mesh->expandEdgesBy(6 * n);
        auto bottom = [](int i) { return 2 * i; };
        auto top = [](int i) { return 2 * i + 1; };
        for (int i = 0; i < n; ++i)
        {
            // In cell 1 the faces are 2, with edges 6 to 8, and 3, with edges 9 to 11. They meet
            // at the diagonal, where edges 7 and 11 are opposites. Edge 8 faces edge 3 of the cell
            // before, and edge 9 faces edge 14 of the cell after.
            const int corners[2][3] = {{bottom(i), bottom(i + 1), top(i)}, {bottom(i + 1), top(i + 1), top(i)}};
            // Opposite edge of each own edge, -1 on the walls and the strip's ends.
            const int opposite[2][3] = {{-1, 6 * i + 5, i > 0 ? 6 * (i - 1) + 3 : -1},
                                        {i + 1 < n ? 6 * (i + 1) + 2 : -1, -1, 6 * i + 1}};
            for (int t = 0; t < 2; ++t)
            {
                zvaiNavMesh::Face& face = mesh->m_faces[2 * i + t];
                face = zvaiNavMesh::Face();
                face.m_startEdgeIndex = 6 * i + 3 * t;
                face.m_numEdges = 3;
                for (int k = 0; k < 3; ++k)
                {
                    zvaiNavMesh::Edge& e = mesh->m_edges[6 * i + 3 * t + k];
                    e.m_a = corners[t][k];
                    // The last edge of a triangle wraps round to its first corner.
                    e.m_b = corners[t][(k + 1) % 3];
                    e.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                    e.m_paddingByte = 0;
                    e.m_userEdgeCost.setBits(0);
                    const int o = opposite[t][k];
                    e.m_oppositeEdge = o < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(o);
                    // Each face has three edges in a row, so dividing an edge index by three names
                    // its face: edge 11 belongs to face 3.
                    e.m_oppositeFace = o < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(o / 3);
                }
            }
        }
        // Comes after the vertices are in place, since the box is taken from their positions.
        zvAabbUtil::calcAabbOfPoints(mesh->m_vertices.begin(), mesh->getNumVertices(), mesh->m_aabb);
        return mesh;
    }
} // namespace

TEST(NavMeshFaceCrossing, CorridorsPassCharactersNarrowerThanTheirWidth)
{
    const float widths[] = {0.5f, 1.0f, 1.5f, 2.5f, 4.0f};
    for (float w : widths)
    {
        // Each width is tried just below and just above: for 1.5, a diameter of 1.48 must pass and
        // 1.52 must not.
        for (zvReal margin : {-0.02f, 0.02f})
        {
            const int n = 6;
            zvaiTest::ClearanceWorld world(triangleStrip(n, w));
            zvaiNavMeshInstance& instance = world.add();
            const zvReal d = w + margin;
            zvaiSectionAccessor accessor(*world.m_collection);
            auto cross = [&](int f, int x, int y)
            {
                const zvaiNavMesh::Face& face = instance.getFace(f);
                const int ex = face.m_startEdgeIndex + x, ey = face.m_startEdgeIndex + y;
                zvVector4f ea, eb, xa, xb;
                instance.getEdgePointsWorld(ex, ea, eb);
                instance.getEdgePointsWorld(ey, xa, xb);
                return Utils::checkFaceCrossingClearance(
                    d, accessor, zvaiGetPackedKey(0, f), face, upZ(), instance.getEdge(ex), instance.getEdge(ey),
                    zvaiGetPackedKey(0, ex), zvaiGetPackedKey(0, ey), eb, ea, xa, xb);
            };
            // The first and last cells are left out because their outer edges are the strip's ends
            // and lead nowhere.
            for (int i = 1; i + 1 < n; ++i)
            {
                SCOPED_TRACE(testing::Message() << "width " << w << " diameter " << d << " cell " << i);
                const bool pass = margin < 0.0f;
                // Both triangles of the cell, along the strip both ways.
                EXPECT_EQ(pass, cross(2 * i, 2, 1));
                EXPECT_EQ(pass, cross(2 * i, 1, 2));
                EXPECT_EQ(pass, cross(2 * i + 1, 2, 0));
                EXPECT_EQ(pass, cross(2 * i + 1, 0, 2));
                // The same from the neighbours' edges, on the instance alone.
                EXPECT_EQ(pass, Utils::traverseCheck(d, instance, 2 * i, 6 * (i - 1) + 3, 6 * i + 1, upZ()));
                // The entry is named by the neighbour's edge rather than the face's own: in cell
                // 1, face 3 is entered through edge 7 of face 2 and left through its own edge 9.
                EXPECT_EQ(pass, Utils::traverseCheck(d, instance, 2 * i + 1, 6 * i + 1, 6 * i + 3, upZ()));
            }
        }
    }
}

namespace
{
    /// Every crossing of every face between two of its own edges and every check from a face's middle to one of its
    /// edges, for a few diameters, in order.
    std::vector<bool> everyCheck(zvaiTest::ClearanceWorld& world, const zvaiNavMeshInstance& inst)
    {
        std::vector<bool> out;
        zvaiSectionAccessor accessor(*world.m_collection);
        for (int f = 0; f < inst.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = inst.getFace(f);
            const zvaiPackedKey key = zvaiGetPackedKey(0, f);
            zvVector4f middle;
            middle.setZero();
            for (int x = 0; x < face.m_numEdges; ++x)
            {
                zvVector4f p;
                inst.getVertexPositionWorld(inst.getEdge(face.m_startEdgeIndex + x).m_a, p);
                middle.add(p);
            }
            // The average of the corners, a point inside a convex face from which each of its
            // edges is tested.
            middle.mul(zvSimdReal(1.0f / float(face.m_numEdges)));
            for (zvReal d : {0.4f, 0.9f, 1.6f, 2.5f})
            {
                for (int x = 0; x < face.m_numEdges; ++x)
                {
                    const int ex = face.m_startEdgeIndex + x;
                    // Edge checks and crossings are pushed in one fixed order, so two runs over
                    // the same section can be compared element by element. The checks use the
                    // section's caches, so their state at the start matters.
                    out.push_back(Utils::checkEdgeClearance(d, accessor, key, face, upZ(), inst.getEdge(ex),
                                                            zvaiGetPackedKey(0, ex), middle));
                    for (int y = 0; y < face.m_numEdges; ++y)
                    {
                        const int ey = face.m_startEdgeIndex + y;
                        if (x == y)
                        {
                            continue;
                        }
                        zvVector4f ea, eb, xa, xb;
                        inst.getEdgePointsWorld(ex, ea, eb);
                        inst.getEdgePointsWorld(ey, xa, xb);
                        out.push_back(Utils::checkFaceCrossingClearance(d, accessor, key, face, upZ(), inst.getEdge(ex),
                                                                        inst.getEdge(ey), zvaiGetPackedKey(0, ex),
                                                                        zvaiGetPackedKey(0, ey), eb, ea, xa, xb));
                    }
                }
            }
        }
        return out;
    }

    // Writes a clearance of 0 rather than a reset mark: a check that wrongly read such an entry
    // would take it as a real value and refuse characters that fit.
    void zeroCache(zvArray<zvHalf>& cache)
    {
        for (int i = 0; i < cache.getSize(); ++i)
        {
            cache[i].setBits(0);
        }
    }

    /// The bits of a cache from its size to the end of its room.
    std::vector<zvInt16> pastTheEnd(const zvArray<zvHalf>& cache)
    {
        std::vector<zvInt16> bits;
        for (int i = cache.getSize(); i < cache.getCapacity(); ++i)
        {
            // Goes through the raw storage because these indices lie at or past the array's size,
            // in room it still holds.
            bits.push_back(cache.begin()[i].getBits());
        }
        return bits;
    }
} // namespace

// Caches a refused layout, or faces and vertices that changed since, left short of a section are read as holding
// nothing: each check answers as over whole caches, and nothing is read or written past their ends (the entries
// there, a clearance of 0, were read as the faces' and vertices' own and overwritten).
TEST(NavMeshFaceCrossing, ShortCachesAreReadAsEmpty)
{
    const int n = 6;
    zvaiTest::ClearanceWorld world(zvaiTest::gridWithHoles(n, n, zvaiTest::randomHoles(n, n, 5)));
    zvaiNavMeshInstance& inst = world.add();
    inst.setMaxGlobalClearance(3.0f);
    // The reference answers come from complete caches, before any case cuts them short.
    const std::vector<bool> whole = everyCheck(world, inst);
    const struct
    {
        const char* m_name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*m_shorten)(zvaiNavMeshInstance&);
    } cases[] = {
        {"vertex cache short of the vertices",
         [](zvaiNavMeshInstance& i)
         {
             // Zeroing comes before the cut, so that the entries left in the room past the new
             // size hold 0 and would mislead a check that read them.
             zeroCache(i.m_globalClearanceCache);
             i.m_globalClearanceCache.setSize(1);
         }},
        {"face entries short of the starts",
         [](zvaiNavMeshInstance& i)
         {
             // Keeps the starts of the faces while nearly all the entries they point to are gone.
             zeroCache(i.m_clearanceCache);
             i.m_clearanceCache.setSize(1);
         }},
        {"starts short of the faces",
         [](zvaiNavMeshInstance& i)
         {
             // The faces past the starts would find entries of 0 after the cache's end.
             const int end = i.m_clearanceCache.getSize();
             // Six entries are what a quad needs, 3 * (4 - 2). They are written while they are
             // inside the array, because the cut below leaves their zeros just past its end.
             for (int k = 0; k < 6; ++k)
             {
                 i.m_clearanceCache.pushBack(zvHalf());
                 i.m_clearanceCache.back().setBits(0);
             }
             for (int f = i.getNumFaces() / 2; f < i.getNumFaces(); ++f)
             {
                 // The later half of the faces is pointed at those zeros. This is done before the
                 // starts are cut, so the values stay behind in the unused room.
                 i.m_faceClearanceIndices[f] = end;
             }
             // Brings the entries back to their full size, which leaves the starts as the short
             // array in this case.
             i.m_clearanceCache.setSize(end);
             i.m_faceClearanceIndices.setSize(i.getNumFaces() / 2);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        // Both calls are needed to undo the previous case: they bring the face entries, the starts
        // and the vertex entries back to full, uncomputed caches.
        inst.initClearanceCache();
        inst.resetVertexClearances();
        c.m_shorten(inst);
        // A shortened cache still counts as set up, so the checks go on to read it instead of
        // refusing as they do for a section without caches.
        ASSERT_TRUE(inst.hasClearanceInfo());
        // Taken after the cut and before the checks, so a difference afterwards can only come from
        // the checks.
        const std::vector<zvInt16> faceTail = pastTheEnd(inst.m_clearanceCache);
        const std::vector<zvInt16> vertexTail = pastTheEnd(inst.m_globalClearanceCache);
        zvTest::MessageCapture capture;
        EXPECT_EQ(whole, everyCheck(world, inst));
        // Matching answers are not enough, since an index past the end could also be reported by
        // an assertion while the result happens to be right.
        EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
        // Equal tails show that the checks stored none of their computed values past either
        // cache's end, and that the room itself did not change in length.
        EXPECT_EQ(faceTail, pastTheEnd(inst.m_clearanceCache));
        EXPECT_EQ(vertexTail, pastTheEnd(inst.m_globalClearanceCache));
    }
}
