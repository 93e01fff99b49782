/*
 * Checks the merging of adjoining coplanar polygons of one material into fewer convex ones, by the
 * area covered and the number of polygons left. Most bodies are axis-aligned squares at z = 5000.
 * The planar geometry is finished first, a vertex geometry is made from it, and simplify takes
 * both and changes the planar one in place. Area is summed per material and support plane before
 * and after, so a polygon that is lost, doubled or given another material shows as a difference.
 */
#include <Geometry/Collide/DataStructures/Planar/Utils/zvcdPlanarGeometrySimplifier.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestRefusals.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometrySimplifier Simplifier;
    typedef zvUint32 PolygonId;

    /// Squares on z = 5000 by their x and y ranges.
    struct Square
    {
        // Needs x0 < x1 and y0 < y1, because a square is what lies behind its four side planes.
        int x0, y0, x1, y1;
        zvUint32 material;
    };

    void addSquares(zvTest::PlanarBody& body, const std::vector<Square>& squares)
    {
        // Added once per call, so all squares of the list share one support plane id.
        const zvUint32 z = body.addPlane(0, 0, 1, -5000);
        for (const Square& s : squares)
        {
            // For x from 1000 to 3000 the planes are x - 3000 and -x + 1000, both negative inside
            // the square.
            body.addClippedPolygon(z,
                                   {body.addPlane(1, 0, 0, -__int128(s.x1)), body.addPlane(-1, 0, 0, __int128(s.x0)),
                                    body.addPlane(0, 1, 0, -__int128(s.y1)), body.addPlane(0, -1, 0, __int128(s.y0))},
                                   s.material);
        }
    }

    double polygonArea(const zvcdPlanarGeometry& g, PolygonId id)
    {
        const auto polygon = g.getPolygons()->getPolygon(id);
        const int n = g.getPolygons()->getNumBoundaryPlanes(id);
        std::vector<zvVector4d> c(n);
        for (int k = 0; k < n; k++)
        {
            zvcdPlanarGeometryPrimitives::Plane t[3];
            g.getPlanesCollection()->getPlane(polygon.getSupportPlaneId(), t[0]);
            // Corner k is where the support plane meets boundary planes k - 1 and k; adding n
            // wraps corner 0 round to the last boundary.
            g.getPlanesCollection()->getPlane(polygon.getBoundaryPlaneId((k + n - 1) % n), t[1]);
            g.getPlanesCollection()->getPlane(polygon.getBoundaryPlaneId(k), t[2]);
            zvcdPlanarGeometry::approximateVertex(t, c[k]);
        }
        double s[3] = {0, 0, 0};
        // A fan of triangles from corner 0, with the cross products added as vectors and measured
        // once, so the polygon may face any way in space. A square of side 2000 adds 4e6 twice,
        // and half of that is 4e6. Fewer than three corners give 0.
        for (int k = 1; k + 1 < n; k++)
        {
            double u[3], v[3];
            for (int a = 0; a < 3; a++)
            {
                u[a] = c[k].getComponent(a) - c[0].getComponent(a);
                v[a] = c[k + 1].getComponent(a) - c[0].getComponent(a);
            }
            s[0] += u[1] * v[2] - u[2] * v[1];
            s[1] += u[2] * v[0] - u[0] * v[2];
            s[2] += u[0] * v[1] - u[1] * v[0];
        }
        return 0.5 * std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    }

    /// Covered area and polygon count per (material, support plane).
    std::map<std::pair<zvUint32, zvUint32>, std::pair<double, int>> coverage(const zvcdPlanarGeometry& g)
    {
        std::map<std::pair<zvUint32, zvUint32>, std::pair<double, int>> out;
        zvArray<PolygonId> ids;
        g.collectAllPolygons(ids);
        for (int i = 0; i < ids.getSize(); i++)
        {
            const auto polygon = g.getPolygons()->getPolygon(ids[i]);
            auto& entry = out[{polygon.getMaterialId(), polygon.getSupportPlaneId()}];
            // Areas are added without a sign, so two polygons over the same spot count twice
            // instead of cancelling out.
            entry.first += polygonArea(g, ids[i]);
            entry.second++;
        }
        return out;
    }

    /// Polygons per material after simplifying the squares.
    std::map<zvUint32, int> simplified(const std::vector<Square>& squares, double* areaDelta = nullptr)
    {
        zvTest::PlanarBody body;
        addSquares(body, squares);
        const auto before = coverage(*body.m_geometry);
        zvcdVertexGeometry* vg = zvcdVertexGeometry::createFromPlanarGeometry(*body.m_geometry);
        Simplifier::simplify(body.m_geometry, vg);
        vg->removeReference();
        const auto after = coverage(*body.m_geometry);
        std::map<zvUint32, int> counts;
        // Equal sizes, together with finding each later key among the earlier ones, mean that the
        // key sets match. Any mismatch gives 1e30, which fails the callers' tolerance.
        double delta = before.size() == after.size() ? 0.0 : 1e30;
        for (const auto& [key, value] : after)
        {
            // Summed over support planes, so a material lying on two planes gets one total.
            counts[key.first] += value.second;
            const auto it = before.find(key);
            delta = std::max(delta, it == before.end() ? 1e30 : std::fabs(it->second.first - value.first));
        }
        if (areaDelta)
            *areaDelta = delta;
        return counts;
    }
} // namespace

TEST(PlanarGeometrySimplifier, Cases)
{
    struct Case
    {
        const char* name;
        std::vector<Square> squares;
        std::map<zvUint32, int> counts;
    };
    const Case cases[] = {
        {"one polygon of a material is left", {{1000, 1000, 3000, 3000, 1}}, {{1, 1}}},
        {"two squares sharing an edge merge", {{1000, 1000, 3000, 3000, 1}, {3000, 1000, 5000, 3000, 1}}, {{1, 1}}},
        {"different materials stay apart",
         {{1000, 1000, 3000, 3000, 1}, {3000, 1000, 5000, 3000, 2}},
         {{1, 1}, {2, 1}}},
        {"the unused material is skipped",
         {{1000, 1000, 3000, 3000, 0x0FFFFFFF}, {3000, 1000, 5000, 3000, 0x0FFFFFFF}},
         {{0x0FFFFFFF, 2}}},
        // An L needs two convex parts: no fewer than its two polygons.
        {"equal counts change nothing", {{1000, 1000, 3000, 3000, 1}, {3000, 1000, 5000, 2000, 1}}, {{1, 2}}},
        {"a row of three becomes one",
         {{1000, 1000, 2000, 2000, 3}, {2000, 1000, 3000, 2000, 3}, {3000, 1000, 4000, 2000, 3}},
         {{3, 1}}},
        {"separate patches are rebuilt apart",
         {{1000, 1000, 2000, 2000, 3},
          {2000, 1000, 3000, 2000, 3},
          {5000, 5000, 6000, 6000, 3},
          {5000, 6000, 6000, 7000, 3}},
         {{3, 2}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        double delta = 0.0;
        EXPECT_EQ(simplified(c.squares, &delta), c.counts);
        // The smallest square in the table covers 1e6, so this leaves room for rounding but not
        // for a missing piece.
        EXPECT_LT(delta, 1e-3);
    }
}

TEST(PlanarGeometrySimplifier, EdgeOfThreePolygonsLeavesTheMaterial)
{
    // Two squares side by side and a third, on another plane, through their shared edge.
    zvTest::PlanarBody body;
    // The pair of material 2 is a control: it shares no edge with the others and must still merge.
    addSquares(body, {{1000, 1000, 3000, 3000, 1},
                      {3000, 1000, 5000, 3000, 1},
                      {6000, 6000, 7000, 7000, 2},
                      {7000, 6000, 8000, 7000, 2}});
    const zvUint32 x = body.addPlane(1, 0, 0, -3000);
    // Stands on x = 3000 with y from 1000 to 3000 and z from 4000 to 5000, so its top edge is the
    // one the first two squares share.
    body.addClippedPolygon(x,
                           {body.addPlane(0, 1, 0, -3000), body.addPlane(0, -1, 0, 1000), body.addPlane(0, 0, 1, -5000),
                            body.addPlane(0, 0, -1, 4000)},
                           1);
    zvcdVertexGeometry* vg = zvcdVertexGeometry::createFromPlanarGeometry(*body.m_geometry);
    zvTest::MessageCapture capture;
    Simplifier::simplify(body.m_geometry, vg);
    vg->removeReference();
    // Given up before any patch mixes the two planes.
    EXPECT_EQ(capture.text(), "");
    std::map<zvUint32, int> counts;
    for (const auto& [key, value] : coverage(*body.m_geometry))
        counts[key.first] += value.second;
    // Material 1 keeps its three polygons while material 2 goes from two to one, so giving up
    // covers one material and not the whole call.
    EXPECT_EQ(counts, (std::map<zvUint32, int>{{1, 3}, {2, 1}}));
}

TEST(PlanarGeometrySimplifier, GridKeepsCoverage)
{
    for (zvUint32 seed = 1; seed <= 6; seed++)
    {
        SCOPED_TRACE(seed);
        zvPseudoRandomGenerator rng(seed);
        std::vector<Square> squares;
        // A grid of 8 by 8 cells of side 500, about three in four of them filled with material 0,
        // 1 or 2. That gives holes, corners and mixed borders which the table of cases does not
        // have.
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++)
                if (rng.getRand32() % 4 != 0)
                    squares.push_back({1000 + 500 * i, 1000 + 500 * j, 1500 + 500 * i, 1500 + 500 * j,
                                       zvUint32(rng.getRand32() % 3)});
        double delta = 0.0;
        const std::map<zvUint32, int> counts = simplified(squares, &delta);
        EXPECT_LT(delta, 1e-3);
        int total = 0;
        for (const auto& [m, n] : counts)
            total += n;
        // The best count for a random pattern is not known here; the merge just may not end with
        // more polygons than it was given.
        EXPECT_LE(total, int(squares.size()));
    }
}

TEST(PlanarGeometrySimplifier, SolidOfAPatch)
{
    zvTest::PlanarBody body;
    addSquares(body, {{1000, 1000, 3000, 3000, 0}, {3000, 1000, 5000, 3000, 0}});
    zvcdVertexGeometry* vg = zvcdVertexGeometry::createFromPlanarGeometry(*body.m_geometry);
    zvArray<zvUint32> vpolys;
    vg->collectPolygons(vpolys);
    zvcdPlanarSolid* solid = new zvcdPlanarSolid(body.m_planes);
    // Two squares have eight edges. The two on x = 3000 meet and drop out, and the other six lie
    // on four planes, since y = 1000 and y = 3000 carry two each. Four splits then close off one
    // IN leaf.
    Simplifier::buildSolidFromPolygons(body.m_geometry, vg, vpolys, solid);
    EXPECT_EQ(solid->countNodesOfType(zvcdPlanarSolid::NODE_TYPE_IN), 1);
    // Four planes bound the union: the shared edge's plane is no candidate.
    EXPECT_EQ(solid->countNodesOfType(zvcdPlanarSolid::NODE_TYPE_INTERNAL), 4);

    // A single polygon's edges are all boundary; none at all leaves the solid alone.
    const int nodes = solid->getNodes()->getSize();
    // The solid still holds the tree from above, so unchanged counts show that an empty list
    // neither clears nor rebuilds it.
    Simplifier::buildSolidFromPolygons(body.m_geometry, vg, zvArray<zvUint32>(), solid);
    EXPECT_EQ(solid->getNodes()->getSize(), nodes);
    EXPECT_EQ(solid->countNodesOfType(zvcdPlanarSolid::NODE_TYPE_IN), 1);
    solid->removeReference();
    vg->removeReference();
}

TEST(PlanarGeometrySimplifier, ARefusedPatchKeepsItsPolygons)
{
    // A row of three and two pairs: each becomes one polygon.
    const std::vector<Square> squares = {{1000, 1000, 2000, 2000, 3}, {2000, 1000, 3000, 2000, 3},
                                         {3000, 1000, 4000, 2000, 3}, {5000, 5000, 6000, 6000, 1},
                                         {5000, 6000, 6000, 7000, 1}, {7000, 5000, 8000, 6000, 1},
                                         {8000, 5000, 9000, 6000, 1}};
    std::optional<zvTest::PlanarBody> body;
    zvcdVertexGeometry* vg = ZV_NULL;
    std::map<std::pair<zvUint32, zvUint32>, std::pair<double, int>> before;
    zvResult result = ZV_SUCCESS;
    // Gives a round squares that are not simplified yet. The old vertex geometry is released
    // before emplace destroys the body it was made from.
    const auto prepare = [&]
    {
        if (vg)
            vg->removeReference();
        body.emplace();
        addSquares(*body, squares);
        before = coverage(*body->m_geometry);
        vg = zvcdVertexGeometry::createFromPlanarGeometry(*body->m_geometry);
    };
    const auto make = [&] { result = Simplifier::simplify(body->m_geometry, vg); };
    int numReported = 0;
    const int numRefused = zvTest::underEachRefusal(
        prepare, make,
        [&](bool, const zvTest::MessageCapture& capture)
        {
            const bool said = zvTest::saidRefusal(capture, 0x5A17E0EC, result.isFailure());
            numReported += said ? 1 : 0;
            // Every square's area once on its material and plane: none lost, none doubled.
            const auto after = coverage(*body->m_geometry);
            // ASSERT leaves this lambda only and not the whole test. The sizes are compared first,
            // because the loop below could not notice a key that vanished.
            ASSERT_EQ(after.size(), before.size());
            int total = 0;
            for (const auto& [key, value] : after)
            {
                ASSERT_TRUE(before.count(key));
                EXPECT_NEAR(value.first, before.at(key).first, 1e-3);
                total += value.second;
            }
            // Without a reported refusal the row and the two pairs give 1 + 1 + 1 = 3 polygons.
            // After one, some patches may be merged and others not, so the total can be anything
            // up to the seven squares.
            if (!said)
                EXPECT_EQ(total, 3);
            else
                EXPECT_LE(total, int(squares.size()));
        });
    // Lower bounds on the rounds, so the test cannot pass without having met refusals.
    EXPECT_GT(numRefused, 10);
    EXPECT_GT(numReported, 5);
    // prepare releases the vertex geometry of the round before, so the last one is left to this
    // line.
    if (vg)
        vg->removeReference();
}
