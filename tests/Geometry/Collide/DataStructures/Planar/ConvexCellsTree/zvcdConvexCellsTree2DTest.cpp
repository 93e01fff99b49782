/*
 * Exercises how a convex cells tree makes a boundary cell on its support plane, splits it by other
 * planes and stores the resulting cell ids in a solid's nodes. Planes are registered with a test
 * body first; their ids then go to the tree and to solids built on the same plane collection, so
 * an id means the same plane in both. Cell id 0 stands for no cell, and XOR with the flip flag
 * turns a plane id into its opposite orientation.
 */
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree2D.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    typedef zvcdConvexCellsTree2D Tree;
    typedef zvcdPlanarSolid Solid;
    typedef zvcdPlanarGeometryPlanesCollection Planes;
    const zvUint32 FLIP = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
    const zvUint32 NO_NODE = Solid::INVALID_NODE_ID;

    // Keeps the polygon's own edge order, so comparing the result with an expected list checks the
    // winding as well as the set of planes.
    std::vector<zvUint32> bounds(const Tree& t, zvUint32 cell)
    {
        zvcdPlanarGeometryPolygonCollection* polys = t.getCells()->getPolygons();
        std::vector<zvUint32> b;
        for (int k = 0; k < polys->getNumBoundaryPlanes(cell); k++)
        {
            b.push_back(polys->getPolygon(cell).getBoundaryPlaneId(k));
        }
        return b;
    }
} // namespace

TEST(ConvexCellsTree2D, BoundaryCellRows)
{
    zvTest::PlanarBody body;
    struct Row
    {
        zvInt64 n[3];
        bool flip;
        int row;
        std::vector<zvUint32> planes;
    };
    // The row follows the dominant normal axis and its sign: +Z gives 4 and -Z gives 5, with the
    // same four bounds in reverse order. In {0, 3, -3} Y and Z tie and Y wins, giving 2. The
    // flipped {2, 0, 1} acts as {-2, 0, -1}, giving 1.
    const Row rows[] = {
        {{0, 0, 1}, false, 4, {Planes::BOUND_NEG_Y, Planes::BOUND_POS_X, Planes::BOUND_POS_Y, Planes::BOUND_NEG_X}},
        {{0, 0, -1}, false, 5, {Planes::BOUND_NEG_Y, Planes::BOUND_NEG_X, Planes::BOUND_POS_Y, Planes::BOUND_POS_X}},
        {{0, 3, -3}, false, 2, {Planes::BOUND_NEG_Z, Planes::BOUND_NEG_X, Planes::BOUND_POS_Z, Planes::BOUND_POS_X}},
        // The flag negates the normal.
        {{2, 0, 1}, true, 1, {Planes::BOUND_NEG_Y, Planes::BOUND_POS_Z, Planes::BOUND_POS_Y, Planes::BOUND_NEG_Z}},
    };
    for (const Row& r : rows)
    {
        // The row lookup takes bare components and no flag, so the flip is applied by hand here.
        EXPECT_EQ(Tree::getBoundaryRow(r.flip ? -r.n[0] : r.n[0], r.flip ? -r.n[1] : r.n[1], r.flip ? -r.n[2] : r.n[2]),
                  r.row);
        // This offset puts each plane through (4000, 4000, 4000); for {2, 0, 1} it is -12000, and
        // 8000 + 4000 - 12000 = 0.
        const zvUint32 support = body.addPlane(r.n[0], r.n[1], r.n[2], -(r.n[0] + r.n[1] + r.n[2]) * 4000);
        Tree* t = new Tree(body.m_geometry, support ^ (r.flip ? FLIP : 0u));
        zvUint32 cell = 0;
        t->createBoundaryCell(cell);
        ASSERT_NE(cell, 0u);
        EXPECT_EQ(bounds(*t, cell), r.planes);
        zvcdPlanarGeometryPolygonCollection::Polygon p = t->getCells()->getPolygons()->getPolygon(cell);
        EXPECT_EQ(p.getMaterialId(), 0u);
        EXPECT_EQ(p.getSupportPlaneId(), support ^ (r.flip ? FLIP : 0u));
        EXPECT_EQ(t->getCells()->getPlanesCollection(), body.m_planes);
        t->getCells()->checkPolygonConvexity(cell);
        t->removeReference();
    }

    // A support plane set later; an invalid or unknown one is refused.
    zvTest::MessageCapture capture;
    Tree* t = new Tree(body.m_geometry, zvcdPlanarGeometryPrimitives::INVALID_PLANE_ID);
    // Starts nonzero so that the 0 expected below must have been written by the call.
    zvUint32 cell = 7;
    t->createBoundaryCell(cell);
    EXPECT_EQ(cell, 0u);
    EXPECT_TRUE(capture.contains("m_value != (TYPE)INVALID_VALUE"));
    t->setSupportPlaneId(5000);
    t->createBoundaryCell(cell);
    EXPECT_EQ(cell, 0u);
    EXPECT_TRUE(capture.contains("i >= 0 && i < m_size"));
    EXPECT_FALSE(capture.contains("Polygon not convex"));
    t->removeReference();
}

TEST(ConvexCellsTree2D, SplitsAndSolidCells)
{
    zvTest::PlanarBody body;
    const zvUint32 z = body.addPlane(0, 0, 1, -5000);
    const zvUint32 above = body.addPlane(0, 0, 1, -6000);
    const zvUint32 x = body.addPlane(1, 0, 0, -3000);
    const zvUint32 y = body.addPlane(0, 1, 0, -3000);
    Tree* t = new Tree(body.m_geometry, z);
    zvUint32 cell = 0, in = 1, out = 1;
    t->createBoundaryCell(cell);
    // Splitting by the support plane itself leaves nothing on either side; both outputs start at 1
    // to show they are overwritten.
    t->splitCell(cell, z, in, out);
    EXPECT_EQ(in, 0u);
    EXPECT_EQ(out, 0u);
    // The cell lies at z = 5000, on the negative side of z = 6000, so it comes back whole as the
    // inside part under its own id. Flipping the plane moves it to the outside.
    t->splitCell(cell, above, in, out);
    EXPECT_EQ(in, cell);
    EXPECT_EQ(out, 0u);
    t->splitCell(cell, above ^ FLIP, in, out);
    EXPECT_EQ(in, 0u);
    EXPECT_EQ(out, cell);
    // x = 3000 really crosses the cell, so both parts exist and the inside one gets a new id.
    t->splitCell(cell, x, in, out);
    EXPECT_NE(in, 0u);
    EXPECT_NE(out, 0u);
    EXPECT_NE(in, cell);

    // A single leaf: the boundary cell in the root only.
    Solid* leafSolid = new Solid(body.m_planes);
    leafSolid->setRootNodeId(leafSolid->getNodes()->createNode(Solid::NODE_TYPE_IN, NO_NODE));
    // Drops the cells of the earlier splits, so the count below covers this build alone.
    t->getCells()->getPolygons()->clear();
    t->buildFromSolid(leafSolid);
    zvArray<zvUint32> all;
    t->getCells()->collectAllPolygons(all);
    EXPECT_EQ(all.getSize(), 1);
    EXPECT_EQ((*leafSolid->getNodes())[int(leafSolid->getRootNodeId())].m_data, all[0]);
    leafSolid->removeReference();

    // x < 3000 then y < 3000 inside; a plane that misses its cell (z = 6000)
    // passes it whole; children of an empty region get 0.
    Solid* s = new Solid(body.m_planes);
    const zvUint32 planes[] = {x, above, y, z};
    // The planes form a chain down the left children in array order, left being the inside, so the
    // walk below meets x, above, y and z in turn.
    s->buildConvex(planes, 4);
    t->getCells()->getPolygons()->clear();
    t->buildFromSolid(s);
    const Solid::NodeStorage& nodes = *s->getNodes();
    zvUint32 n = s->getRootNodeId();
    const zvUint32 rootCell = nodes[int(n)].m_data;
    EXPECT_NE(rootCell, 0u);
    const zvUint32 xIn = nodes[int(nodes[int(n)].m_left)].m_data;
    EXPECT_NE(nodes[int(nodes[int(n)].m_right)].m_data, 0u);
    n = nodes[int(n)].m_left;
    // The node for z = 6000 hands its cell on unchanged: the left child holds the same id, the
    // right one 0.
    EXPECT_EQ(nodes[int(nodes[int(n)].m_left)].m_data, xIn);
    EXPECT_EQ(nodes[int(nodes[int(n)].m_right)].m_data, 0u);
    n = nodes[int(n)].m_left;
    const zvUint32 yIn = nodes[int(nodes[int(n)].m_left)].m_data;
    EXPECT_NE(yIn, 0u);
    n = nodes[int(n)].m_left;
    // The support plane itself: both sides empty.
    EXPECT_EQ(nodes[int(nodes[int(n)].m_left)].m_data, 0u);
    EXPECT_EQ(nodes[int(nodes[int(n)].m_right)].m_data, 0u);
    s->removeReference();
    t->removeReference();
}
