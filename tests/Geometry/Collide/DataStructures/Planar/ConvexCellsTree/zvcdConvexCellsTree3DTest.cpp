/*
 * Tests the convex cells tree and its cell store by building small planar bodies, cutting the
 * domain into cells and comparing the result with known ids, volumes and labels. Most tests follow
 * one path: a body's polygons build a solid, the solid's plane tree drives the splitting of one
 * bounding cell, and the leaf cells are then measured, labelled or turned back into a solid. Cells
 * and solid nodes refer to one another by id, a link that several tests rely on and some replace
 * on the way. Many tests run with and without connectivity, because with it neighbouring cells
 * share one polygon that names both, and without it each side owns its own. The last group repeats
 * an operation while one heap request after another is refused, and accepts a complete result or a
 * failure.
 */
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree3D.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace
{
    typedef zvcdConvexCellsTree3D Tree;
    typedef zvcdConvexCellsCollection Cells;
    typedef zvcdPlanarSolid Solid;
    typedef zvUint32 CellId;
    typedef zvUint32 PolygonId;
    // Or'ed into a plane id, this names the same plane facing the other way, so one stored plane
    // serves the cells on both of its sides.
    const zvUint32 FLIP = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
    const zvUint32 END_PAYLOAD = zvcdPlanarGeometryPrimitives::END_PAYLOAD_FLAG;
    // Edge length of the bounding cell, 8388607 units. Coordinates in these tests stay below it,
    // and volumes are divided by its cube so that tolerances are relative.
    const double DOMAIN_SIZE = double((1 << 23) - 1);

    /// A cells tree on the body's planes with its own geometry.
    struct TreeOf
    {
        // The initialisers run in the order the members are declared, so m_geometry has to stay
        // declared above m_tree: the tree is constructed from it.
        TreeOf(zvTest::PlanarBody& body, bool connectivity)
            : m_geometry(new zvcdPlanarGeometry(body.m_planes)), m_tree(new Tree(m_geometry, connectivity))
        {
        }
        // Releases the references taken in the constructor. Pass a TreeOf by reference, since a
        // copy would hold the same two pointers and release them a second time.
        ~TreeOf()
        {
            m_tree->removeReference();
            m_geometry->removeReference();
        }
        Tree* operator->() { return m_tree; }
        zvcdPlanarGeometry* m_geometry;
        Tree* m_tree;
    };

    // Copies the ids into a std::vector so that tests can loop over a temporary, compare sizes and
    // index the result without keeping an zvArray around.
    std::vector<CellId> leafCells(const Tree& tree, bool solidOnly)
    {
        zvArray<CellId> ids;
        if (solidOnly)
            tree.collectSolidLeafCells(ids);
        else
            tree.collectLeafCells(ids);
        return std::vector<CellId>(ids.begin(), ids.end());
    }

    /// The volume of a convex mesh whose faces may face either way (a cell
    /// with connectivity lists polygons facing into it): tetrahedra from the
    /// centre of its corners, each counted positive.
    double meshVolume(const zvGeometry& g)
    {
        // The average of the corners lies inside a convex mesh, so the tetrahedra from it to the
        // triangles fill the mesh without overlap. A mesh with no vertices skips the division and
        // yields 0.
        double centre[3] = {0, 0, 0};
        for (int i = 0; i < g.m_vertices.getSize(); i++)
            for (int a = 0; a < 3; a++)
                centre[a] += double(g.m_vertices[i].getComponent(a)) / g.m_vertices.getSize();
        double v = 0.0;
        for (int t = 0; t < g.m_triangles.getSize(); t++)
        {
            const zvGeometry::Triangle& tri = g.m_triangles[t];
            zvVector4d c[3];
            const int idx[3] = {tri.m_a, tri.m_b, tri.m_c};
            for (int k = 0; k < 3; k++)
            {
                // Corners are widened to double before the centre is subtracted. With the centre
                // moved to the origin, three corners are enough to describe a tetrahedron.
                const zvVector4f& p = g.m_vertices[idx[k]];
                c[k].set(double(p.getComponent<0>()) - centre[0], double(p.getComponent<1>()) - centre[1],
                         double(p.getComponent<2>()) - centre[2], 0.0);
            }
            // The absolute value makes the winding of a triangle irrelevant. It is valid for
            // convex meshes, where no tetrahedron has to be subtracted; a concave one would be
            // counted too large.
            v += std::fabs(zvTest::PlanarBody::signedTetra(c[0], c[1], c[2]));
        }
        return v;
    }

    double cellVolume(const Tree& tree, CellId c)
    {
        // Volume in output positions, after the plane collection's scale. With the default scale
        // this equals plane units, which is why the tests can compare it with DOMAIN_SIZE cubed or
        // with integer box sizes.
        zvGeometry g;
        tree.extractCellGeometry(c, g);
        return meshVolume(g);
    }

    /// The solid of the body's polygons and its cells.
    Solid* buildSolid(zvTest::PlanarBody& body)
    {
        // The caller owns the returned reference. The generator has a fixed seed, so the same body
        // is built with the same random sequence in every run.
        Solid* solid = new Solid(body.m_planes);
        zvPseudoRandomGenerator rng(13);
        solid->buildFromBoundaryPolygons(body.m_geometry, rng, body.supportPlanes(), body.polygonIds(), false);
        return solid;
    }

    zvVector4f cellCentre(const Tree& tree, CellId c)
    {
        // Averages the exact corners, which gives a point strictly inside a cell that has volume.
        // The cell must have at least one corner, since the sums are divided by the count.
        zvArray<zvVector4f> v;
        tree.computeCellVertices(c, v, false);
        double s[3] = {0, 0, 0};
        for (int i = 0; i < v.getSize(); i++)
            for (int a = 0; a < 3; a++)
                s[a] += double(v[i].getComponent(a));
        zvVector4f r;
        r.set(float(s[0] / v.getSize()), float(s[1] / v.getSize()), float(s[2] / v.getSize()), 0.0f);
        return r;
    }

    // A point on a face counts as outside, because both comparisons include equality. The array
    // references keep the size 3 in the type, so an array of another length does not compile.
    bool inBox(const zvVector4f& p, const int (&lo)[3], const int (&hi)[3])
    {
        for (int a = 0; a < 3; a++)
            if (p.getComponent(a) <= float(lo[a]) || p.getComponent(a) >= float(hi[a]))
                return false;
        return true;
    }
} // namespace

TEST(ConvexCellsCollection, CellBlocksAndLabels)
{
    Cells* cells = new Cells();
    // Room is reserved up front here, while the second store further down is filled without any,
    // so that the last cell is looked up in both situations.
    cells->resetWithCapacity(1024);
    const CellId one = cells->allocCell(1), two = cells->allocCell(2), three = cells->allocCell(3);
    const CellId six = cells->allocCell(6), end = cells->allocCell(1);
    // Ids are word offsets into the store, so their differences are block sizes. The expected
    // sizes fit max(4, n + 2) words for n polygons: 1 and 2 polygons take 4, 3 take 5 and 6 take
    // 8.
    EXPECT_EQ(two - one, 4u);
    EXPECT_EQ(three - two, 4u);
    EXPECT_EQ(six - three, 5u);
    EXPECT_EQ(end - six, 8u);
    // The walk back starts before the closing sentinel, full store or not.
    EXPECT_EQ(cells->getLastCellId(), end);
    EXPECT_EQ(cells->getPrevCellId(end), six);
    {
        Cells* grown = new Cells();
        CellId last = 0;
        for (int i = 0; i < 5; i++)
            last = grown->allocCell(i + 1);
        EXPECT_EQ(grown->getLastCellId(), last);
        grown->removeReference();
    }
    EXPECT_EQ(cells->getNumBoundaryPolygons(one), 1);
    EXPECT_EQ(cells->getNumBoundaryPolygons(six), 6);
    // A raw pointer to the block of the six-polygon cell, whose eight words are w[0] to w[7]. The
    // end flag sits on the last of them. No cell is allocated in this store while w is in use, as
    // growth could move the words.
    const zvUint32* w = reinterpret_cast<const zvUint32*>(cells->getWords()) + six;
    EXPECT_TRUE(w[7] & END_PAYLOAD);
    for (int k = 1; k < 7; k++)
        EXPECT_FALSE(w[k] & END_PAYLOAD) << k;

    Cells::Cell cell = cells->accessCell(six);
    EXPECT_TRUE(cell.isUnknown());
    EXPECT_FALSE(cell.isLeaf());
    // Changing solid to empty has to replace the label rather than add to it, so isSolid must turn
    // false, while the leaf and visited flags set here must survive until they are checked below.
    cell.setLabel(Cells::CELL_SOLID);
    cell.setLeaf(true);
    cell.setVisited(true);
    EXPECT_TRUE(cell.isSolid());
    cell.setEmpty();
    EXPECT_EQ(cell.getLabel(), zvUint32(Cells::CELL_EMPTY));
    EXPECT_FALSE(cell.isSolid());
    // The value has its low 29 bits all set, the hardest case for a word that also carries flags:
    // polygon 5 is the last one of the block, so it shares its word with the end flag.
    cell.setBoundaryPolygonId(5, 0x1FFFFFFF);
    cell.setUserData(77);
    EXPECT_EQ(cell.getBoundaryPolygonId(5), 0x1FFFFFFFu);
    EXPECT_EQ(cell.getUserData(), 77u);
    EXPECT_TRUE(w[7] & END_PAYLOAD); // the setters keep the store's flags
    EXPECT_TRUE(cell.isLeaf() && cell.isVisited());
    {
        // The string searched for is the text of the failed condition, so rewording that condition
        // in the collection breaks this expectation. The same holds for the captures further down.
        zvTest::MessageCapture capture;
        cell.setLabel(0); // reported, then empty
        EXPECT_TRUE(capture.contains("(l == CELL_SOLID) || (l == CELL_EMPTY)"));
        EXPECT_TRUE(cell.isEmpty());
    }

    // Frees a block between two live ones. Walking must then step over the gap in both directions,
    // from two straight to six and back.
    cells->freeCell(three);
    EXPECT_EQ(cells->validate(), ZV_SUCCESS);
    EXPECT_EQ(cells->getNextCellId(two), six);
    EXPECT_EQ(cells->getPrevCellId(six), two);
    {
        zvTest::MessageCapture capture;
        // A freed id and id 0 are both refused but by different checks, hence the two messages. In
        // both cases the returned accessor reports itself invalid.
        EXPECT_FALSE(cells->accessCell(three).isValid());
        EXPECT_TRUE(capture.contains("i >= 0 && i < m_size"));
        EXPECT_FALSE(cells->accessCell(0).isValid());
        EXPECT_TRUE(capture.contains("m_value != (TYPE)INVALID_VALUE"));
        // A second free must leave the store as it was: it still validates, and the freed block
        // reads as having no polygons.
        cells->freeCell(three); // refused
        EXPECT_EQ(cells->validate(), ZV_SUCCESS);
        EXPECT_EQ(cells->getNumBoundaryPolygons(three), 0);
    }
    cells->removeReference();
}

TEST(ConvexCellsTree3D, BoundingCellAndFacePlanes)
{
    // Row b holds the side planes of the bounding polygon on plane b, in order around it. Planes 0
    // and 1 face +x and -x, 2 and 3 +y and -y, 4 and 5 +z and -z. The two rows of an axis differ
    // by exchanging their second and fourth entries, which reverses the direction of travel: 3, 5,
    // 2, 4 becomes 3, 4, 2, 5.
    const zvUint32 faces[6][4] = {{3, 5, 2, 4}, {3, 4, 2, 5}, {5, 1, 4, 0}, {5, 0, 4, 1}, {3, 0, 2, 1}, {3, 1, 2, 0}};
    for (bool connectivity : {false, true})
    {
        zvTest::PlanarBody body;
        TreeOf t(body, connectivity);
        const CellId c = t->createBoundingCell();
        EXPECT_EQ(t->getCells()->getNumBoundaryPolygons(c), 6);
        for (int b = 0; b < 6; b++)
        {
            const PolygonId p = t->getBoundingPolygonId(b);
            EXPECT_EQ(t->getCells()->accessCell(c).getBoundaryPolygonId(b), p);
            const auto polygon = t.m_geometry->getPolygons()->getPolygon(p);
            EXPECT_EQ(polygon.getSupportPlaneId(), zvUint32(b));
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(polygon.getBoundaryPlaneId(k), faces[b][k]);
            // With connectivity a bounding polygon names the cell on its positive side and 0 on
            // the other, since there is no cell beyond the domain. Without connectivity both ids
            // stay 0.
            EXPECT_EQ(polygon.getPosCellId(), connectivity ? c : 0u);
            EXPECT_EQ(polygon.getNegCellId(), 0u);
            EXPECT_EQ(polygon.getMaterialId(), connectivity ? zvUint32(Tree::POLY_SURFACE_EXCLUDED) : 0u);
            EXPECT_NE(polygon.getVertexId(0), 0x1FFFFFFFu);
        }
        EXPECT_NEAR(cellVolume(*t.m_tree, c) / (DOMAIN_SIZE * DOMAIN_SIZE * DOMAIN_SIZE), 1.0, 1e-12);

        // Ties of the largest normal component go x, then y, then z.
        struct Row
        {
            zvInt64 n[3];
            int face;
        };
        // Each row pairs a normal with the bounding face expected for it. For (0, -2, 2) y and z
        // tie, y wins, and its negative sign selects face 3; for (1, 2, -2) the same tie gives
        // face 2.
        const Row rows[] = {{{1, 1, 0}, 0},  {{-1, 1, 1}, 1}, {{0, -2, 2}, 3}, {{0, 1, 1}, 2},
                            {{1, 2, -2}, 2}, {{0, 0, -1}, 5}, {{3, -1, 2}, 0}, {{1, 1, 1}, 0}};
        for (const Row& r : rows)
        {
            // The plane goes into the collection that the tree's geometry also uses, so its id can
            // be handed to the tree directly. The expected face depends on the normal alone, not
            // on the offset -1000.
            const zvUint32 p = body.addPlane(r.n[0], r.n[1], r.n[2], -1000);
            zvUint32 planes[4];
            t->getBoundingFacePlanes(p, planes);
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(planes[k], faces[r.face][k]) << r.n[0] << r.n[1] << r.n[2];
            // The flipped plane takes the opposite face.
            t->getBoundingFacePlanes(p | FLIP, planes);
            // The exclusive or with 1 exchanges 0 with 1, 2 with 3 and 4 with 5, that is, the two
            // directions of one axis.
            EXPECT_EQ(planes[0], faces[r.face ^ 1][0]);
        }
    }
}

TEST(ConvexCellsTree3D, MissingMembersAreReportedAndReplaced)
{
    // The capture has to exist before the tree does, because the missing geometry is reported
    // during construction.
    zvTest::MessageCapture capture;
    Tree* tree = new Tree(ZV_NULL, true);
    EXPECT_TRUE(capture.contains("geometry"));
    ASSERT_NE(tree->getGeometry(), nullptr);
    EXPECT_NE(tree->createBoundingCell(), 0u);
    // This constructor takes a cell store, a geometry and a tree to follow. Given no store, the
    // new tree makes its own, yet it still takes the bounding polygon ids and the connectivity
    // setting from the tree it follows.
    Tree* shared = new Tree(ZV_NULL, tree->getGeometry(), *tree);
    EXPECT_TRUE(capture.contains("cells"));
    EXPECT_NE(shared->getCells(), tree->getCells());
    EXPECT_EQ(shared->getBoundingPolygonId(3), tree->getBoundingPolygonId(3));
    EXPECT_TRUE(shared->hasConnectivity());
    shared->removeReference();
    // Unlike the tree above, which shares the geometry, a copy gets a geometry of its own. Its
    // cells keep their ids, so an id taken from one tree can be looked up in the other.
    Tree* copy = Tree::createCopy(*tree);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getGeometry(), tree->getGeometry());
    EXPECT_EQ(copy->getCells()->getFirstCellId(), tree->getCells()->getFirstCellId());
    copy->removeReference();
    tree->removeReference();
}

TEST(ConvexCellsTree3D, SplitCellCases)
{
    for (bool connectivity : {false, true})
    {
        SCOPED_TRACE(connectivity);
        zvTest::PlanarBody body;
        // A plane is the set of points where n.p + d = 0, so this is x = 4000000, through the
        // domain, and the next one is x = -100, outside it. The inside of a cut is the side behind
        // the plane, here the smaller x.
        const zvUint32 mid = body.addPlane(1, 0, 0, -4000000);
        const zvUint32 outside = body.addPlane(1, 0, 0, 100);
        Solid solid(body.m_planes);
        TreeOf t(body, connectivity);
        Cells* cells = t->getCells();
        const CellId c = t->createBoundingCell();
        std::vector<PolygonId> before;
        for (int k = 0; k < 6; k++)
            before.push_back(cells->accessCell(c).getBoundaryPolygonId(k));

        // A plane missing the cell, and one holding a face: one output with every polygon.
        struct Miss
        {
            zvUint32 plane;
            bool inside;
        };
        // The domain lies in front of x = -100, so that plane gives an outside cell, and its
        // flipped form an inside one. Planes 0 and 1 hold faces of the cell, which lies behind
        // both: plane 0 gives inside, and plane 1 flipped gives outside.
        for (const Miss& m : {Miss{outside, false}, Miss{outside | FLIP, true}, Miss{0, true}, Miss{1 | FLIP, false}})
        {
            // The ids start at a value that is not expected back, so that the 0 on the empty side
            // must have been written by the call.
            CellId in = 99, out = 99;
            t->splitCell(&solid, c, m.plane, in, out);
            const CellId r = m.inside ? in : out;
            EXPECT_EQ(m.inside ? out : in, 0u);
            ASSERT_NE(r, 0u);
            // Without connectivity the unsplit cell is handed on under its own id. With
            // connectivity a new cell takes its place, and the shared polygons are redirected to
            // that cell.
            EXPECT_EQ(r == c, !connectivity);
            ASSERT_EQ(cells->getNumBoundaryPolygons(r), 6);
            for (int k = 0; k < 6; k++)
            {
                EXPECT_EQ(cells->accessCell(r).getBoundaryPolygonId(k), before[k]);
                if (connectivity)
                {
                    EXPECT_EQ(t.m_geometry->getPolygons()->getPolygon(before[k]).getPosCellId(), r);
                }
            }
            // Restores the starting state, with the polygons naming c and the extra cell gone, so
            // that the next row and the real cut below begin from the same cell.
            if (connectivity)
            {
                // The copy is the cell the polygons name now.
                for (int k = 0; k < 6; k++)
                    t.m_geometry->getPolygons()->getPolygon(before[k]).setPosCellId(c);
                cells->freeCell(r);
            }
        }

        // A real cut: four faces split, five polygons a side.
        CellId in = 0, out = 0;
        t->splitCell(&solid, c, mid, in, out);
        ASSERT_NE(in, 0u);
        ASSERT_NE(out, 0u);
        // Each side has one whole x face, four pieces of the faces that were cut, and the cut
        // polygon itself, which makes six. The cut polygon comes last, at index 5, and other tests
        // rely on that position too.
        EXPECT_EQ(cells->getNumBoundaryPolygons(in), 6);
        EXPECT_EQ(cells->getNumBoundaryPolygons(out), 6);
        const PolygonId xIn = cells->accessCell(in).getBoundaryPolygonId(5);
        const PolygonId xOut = cells->accessCell(out).getBoundaryPolygonId(5);
        const auto cutIn = t.m_geometry->getPolygons()->getPolygon(xIn);
        const auto cutOut = t.m_geometry->getPolygons()->getPolygon(xOut);
        EXPECT_EQ(cutIn.getSupportPlaneId(), mid);
        const int m = t.m_geometry->getPolygons()->getNumBoundaryPlanes(xIn);
        EXPECT_EQ(m, 4);
        if (connectivity)
        {
            // One polygon serves both cells: the inside cell is on its positive side and the
            // outside cell on its negative side.
            EXPECT_EQ(xIn, xOut);
            EXPECT_EQ(cutIn.getPosCellId(), in);
            EXPECT_EQ(cutIn.getNegCellId(), out);
            for (CellId cell : {in, out})
                for (int k = 0; k < 6; k++)
                {
                    const auto p =
                        t.m_geometry->getPolygons()->getPolygon(cells->accessCell(cell).getBoundaryPolygonId(k));
                    EXPECT_TRUE(p.getPosCellId() == cell || p.getNegCellId() == cell);
                }
        }
        else
        {
            // Each cell has its own cut polygon. The outside one lies on the flipped plane and
            // lists the sides in reverse, so its entry 0 is entry 3 of the other and both wind
            // correctly for their own facing.
            EXPECT_NE(xIn, xOut);
            EXPECT_EQ(cutOut.getSupportPlaneId(), mid | FLIP);
            for (int k = 0; k < m; k++)
                EXPECT_EQ(cutOut.getBoundaryPlaneId(k), cutIn.getBoundaryPlaneId(m - 1 - k));
        }
        const double whole = DOMAIN_SIZE * DOMAIN_SIZE * DOMAIN_SIZE;
        // The domain starts at x = 0, so the inside cell takes 4000000 / 8388607 of it, about
        // 0.4768. The second check shows that the two cells leave no gap and do not overlap in
        // volume.
        EXPECT_NEAR(cellVolume(*t.m_tree, in) / whole, 4000000.0 / DOMAIN_SIZE, 1e-9);
        EXPECT_NEAR((cellVolume(*t.m_tree, in) + cellVolume(*t.m_tree, out)) / whole, 1.0, 1e-12);
    }
}

// With connectivity a split without a solid is refused before anything changes: both results are
// 0, the cell keeps its leaf flag and the polygon store does not grow.
TEST(ConvexCellsTree3D, SplitWithConnectivityNeedsTheSolid)
{
    zvTest::PlanarBody body;
    const zvUint32 mid = body.addPlane(1, 0, 0, -4000000);
    TreeOf t(body, true);
    const CellId c = t->createBoundingCell();
    // The leaf flag and the size of the polygon store are recorded as state that the refused call
    // has to leave alone.
    t->getCells()->accessCell(c).setLeaf(true);
    const int numPolygonsBefore = t.m_geometry->getPolygons()->getStorageSize();
    zvTest::MessageCapture capture;
    CellId in = 5, out = 5;
    t->splitCell(ZV_NULL, c, mid, in, out);
    EXPECT_TRUE(capture.contains("solid"));
    EXPECT_EQ(in, 0u);
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(t->getCells()->accessCell(c).isLeaf());
    EXPECT_EQ(t.m_geometry->getPolygons()->getStorageSize(), numPolygonsBefore);
}

TEST(ConvexCellsTree3D, BuildFromSolidVisitsAndAllocatesInOrder)
{
    // Root x = mid, its left y = mid, its right z = mid, all four leaves below.
    for (bool connectivity : {false, true})
    {
        SCOPED_TRACE(connectivity);
        zvTest::PlanarBody body;
        const zvUint32 px = body.addPlane(1, 0, 0, -4000000), py = body.addPlane(0, 1, 0, -4000000),
                       pz = body.addPlane(0, 0, 1, -4000000);
        Solid solid(body.m_planes);
        Solid::NodeStorage& nodes = *solid.getNodes();
        // A child needs its parent's id when it is created, so the internal nodes are made first
        // with 0 for their children, and the links are filled in once all seven nodes exist.
        const zvUint32 root = solid.createInternalNode(px, 0, 0);
        const zvUint32 l = solid.createInternalNode(py, 0, 0), r = solid.createInternalNode(pz, 0, 0);
        const zvUint32 ll = nodes.createNode(Solid::NODE_TYPE_IN, l), lr = nodes.createNode(Solid::NODE_TYPE_OUT, l);
        const zvUint32 rl = nodes.createNode(Solid::NODE_TYPE_OUT, r),
                       rr = nodes.createNode(Solid::NODE_TYPE_UNKNOWN, r);
        nodes[int(root)].m_left = l;
        nodes[int(root)].m_right = r;
        // The root has no parent and says so with the invalid id.
        nodes[int(root)].m_parent = Solid::INVALID_NODE_ID;
        nodes[int(l)].m_left = ll;
        nodes[int(l)].m_right = lr;
        nodes[int(l)].m_parent = root;
        nodes[int(r)].m_left = rl;
        nodes[int(r)].m_right = rr;
        nodes[int(r)].m_parent = root;
        solid.setRootNodeId(root);

        TreeOf t(body, connectivity);
        t->buildFromSolid(&solid);
        Cells* cells = t->getCells();
        for (zvUint32 n : {root, l, r, ll, lr, rl, rr})
        {
            // The link runs both ways: a node's m_data holds its cell's id, and the cell's user
            // data holds the node's id. Inner nodes keep their cells as well, but these are not
            // marked as leaves.
            const CellId c = nodes[int(n)].m_data;
            ASSERT_NE(c, 0u);
            EXPECT_EQ(cells->accessCell(c).getUserData(), n);
            const bool leaf = n == ll || n == lr || n == rl || n == rr;
            EXPECT_EQ(cells->accessCell(c).isLeaf(), leaf);
        }
        EXPECT_TRUE(cells->accessCell(nodes[int(ll)].m_data).isSolid());
        EXPECT_TRUE(cells->accessCell(nodes[int(lr)].m_data).isEmpty());
        EXPECT_TRUE(cells->accessCell(nodes[int(rr)].m_data).isEmpty()); // unknown leaves read as empty
        const std::vector<CellId> leaves = leafCells(*t.m_tree, false);
        EXPECT_EQ(leaves.size(), 4u);
        if (!connectivity)
        {
            // Nothing is freed: addresses follow the allocations, the root's
            // split first, then L's, then R's.
            const CellId order[] = {nodes[int(root)].m_data, nodes[int(l)].m_data,  nodes[int(r)].m_data,
                                    nodes[int(ll)].m_data,   nodes[int(lr)].m_data, nodes[int(rl)].m_data,
                                    nodes[int(rr)].m_data};
            // Strictly rising ids mean root, L, R, LL, LR, RL, RR. Both children of a split are
            // allocated before either is split further, so R comes before LL.
            for (int i = 1; i < 7; i++)
                EXPECT_LT(order[i - 1], order[i]) << i;
        }
        else
        {
            // A leaf must be named by every polygon it lists, on one side or the other. A polygon
            // still naming a cell that has since been split would fail here.
            for (CellId c : leaves)
                for (int k = 0; k < cells->getNumBoundaryPolygons(c); k++)
                {
                    const auto p =
                        t.m_geometry->getPolygons()->getPolygon(cells->accessCell(c).getBoundaryPolygonId(k));
                    EXPECT_TRUE(p.getPosCellId() == c || p.getNegCellId() == c);
                }
        }
    }
}

namespace
{
    /// The cells of the solid's nodes split one node at a time through
    /// splitCell, in the order buildFromSolid visits them.
    void splitNodeByNode(Tree& tree, Solid& solid)
    {
        // Ids depend on the order of allocation, so this walk has to match buildFromSolid step for
        // step; a different order would give equal cells under different ids.
        const zvUint32 root = solid.getRootNodeId();
        const CellId c = tree.createBoundingCell();
        solid.accessNode(root)->m_data = c;
        tree.getCells()->accessCell(c).setUserData(root);
        std::vector<zvUint32> work = {root};
        while (!work.empty())
        {
            // The first entry is taken and the last one moved into its place, so this is neither a
            // queue nor a stack: taking from A, B, C yields A and leaves C, B. For the seven-node
            // tree of the earlier test, root, L and R come first, and then LR before LL.
            const zvUint32 id = work[0];
            work[0] = work.back();
            work.pop_back();
            Solid::Node* node = solid.accessNode(id);
            if (node->m_typeAndFlags != Solid::NODE_TYPE_INTERNAL)
            {
                if (node->m_data != 0)
                    tree.getCells()->accessCell(node->m_data).setLeaf(true);
                continue;
            }
            // A node without a cell skips the split, so both of its children get 0 as well and the
            // whole subtree below it stays without cells. Its nodes are still visited, which keeps
            // the order of the walk.
            CellId cells[2] = {0, 0};
            if (node->m_data != 0)
                tree.splitCell(&solid, node->m_data, node->m_planeId, cells[0], cells[1]);
            const zvUint32 children[2] = {node->m_left, node->m_right};
            for (int side = 0; side < 2; side++)
            {
                // Written even when it is 0, so that an id left by an earlier tree built on the
                // same solid does not survive.
                solid.accessNode(children[side])->m_data = cells[side];
                if (cells[side] != 0)
                    tree.getCells()->accessCell(cells[side]).setUserData(children[side]);
                work.push_back(children[side]);
            }
        }
    }

    /// Every polygon's words, then every leaf cell's polygon list.
    std::vector<zvUint32> cellWords(Tree& tree, zvcdPlanarGeometry& geometry)
    {
        // The words hold polygon and cell ids as well as planes, so two trees compare equal only
        // if they allocated in the same order. Cell labels are left out, because the node-by-node
        // walk sets none.
        std::vector<zvUint32> w;
        zvArray<PolygonId> polys;
        geometry.collectAllPolygons(polys);
        for (PolygonId q : polys)
        {
            const auto p = geometry.getPolygons()->getPolygon(q);
            const int n = geometry.getPolygons()->getNumBoundaryPlanes(q);
            const zvUint32 head[] = {q, p.getSupportPlaneId(), p.getPosCellId(), p.getNegCellId(), p.getMaterialId()};
            w.insert(w.end(), head, head + 5);
            for (int k = 0; k < n; k++)
                w.push_back(p.getBoundaryPlaneId(k));
        }
        for (CellId c : leafCells(tree, false))
        {
            w.push_back(c);
            for (int k = 0; k < tree.getCells()->getNumBoundaryPolygons(c); k++)
                w.push_back(tree.getCells()->accessCell(c).getBoundaryPolygonId(k));
        }
        return w;
    }
} // namespace

TEST(ConvexCellsTree3D, BuildFromSolidSplitsAsCellByCell)
{
    // Cells of many faces (a convex body's chain, and two overlapping bodies)
    // have their faces' sides decided from balls around their corners; the
    // cells and polygons are those of splitting one node at a time.
    zvTest::PlanarBody convex, overlapping;
    convex.addConvexBody(convex.addSpherePlanes(90, 4000000.0, 1000000.0));
    overlapping.addConvexBody(overlapping.addSpherePlanes(40, 4000000.0, 1000000.0));
    overlapping.addConvexBody(overlapping.addSpherePlanes(45, 4600000.0, 1000000.0));
    for (zvTest::PlanarBody* body : {&convex, &overlapping})
    {
        for (bool connectivity : {true, false})
        {
            Solid solid(body->m_planes);
            zvPseudoRandomGenerator rng(13);
            // The build is given a copy, so that the rounds with and without connectivity start
            // from the same polygons. The generator is seeded anew in each round for the same
            // reason.
            zvcdPlanarGeometry* geometry = zvcdPlanarGeometry::createCopy(*body->m_geometry);
            solid.buildFromBoundaryPolygons(geometry, rng, body->supportPlanes(), body->polygonIds(), false);
            // Both trees start with fresh geometries of their own on the same planes, which is
            // what makes their polygon ids comparable.
            TreeOf built(*body, connectivity), stepped(*body, connectivity);
            built->buildFromSolid(&solid);
            // This overwrites the cell ids that the first build left in the solid's nodes. The
            // comparison below reads the two trees and not the solid, so those ids are no longer
            // needed.
            splitNodeByNode(*stepped.m_tree, solid);
            EXPECT_EQ(cellWords(*built.m_tree, *built.m_geometry), cellWords(*stepped.m_tree, *stepped.m_geometry))
                << connectivity;
            // Guards against a comparison that passes because both trees hardly split at all.
            EXPECT_GT(leafCells(*built.m_tree, false).size(), size_t(40));
            geometry->removeReference();
        }
    }
}

namespace
{
    // The values go into the random seed, 1000 * kind + seed, so reordering or inserting a kind
    // changes which bodies are tested.
    enum BodyKind
    {
        BOX,
        DISJOINT_BOXES,
        CONVEX
    };

    /// The body's polygons and its exact volume (boxes) or the volume of its polygons.
    double makeBody(zvTest::PlanarBody& body, BodyKind kind, std::mt19937& rng)
    {
        std::uniform_int_distribution<int> coord(1000, 8000000);
        if (kind == BOX)
        {
            int lo[3], hi[3];
            for (int a = 0; a < 3; a++)
            {
                // Adding 1 to the larger value keeps the box at least one unit thick when both
                // draws are equal: two draws of 5000 give the range 5000 to 5001.
                const int u = coord(rng), v = coord(rng);
                lo[a] = std::min(u, v);
                hi[a] = std::max(u, v) + 1;
            }
            body.addBox(lo, hi);
            return double(hi[0] - lo[0]) * double(hi[1] - lo[1]) * double(hi[2] - lo[2]);
        }
        if (kind == DISJOINT_BOXES)
        {
            // One box at most in each cell of a 3 x 3 x 3 lattice.
            const int step = 2500000;
            double v = 0.0;
            for (int i = 0; i < 27; i++)
            {
                if (rng() % 3 != 0)
                    continue;
                int lo[3], hi[3];
                // The index is read as three base-3 digits. For i = 14 they are 2, 1, 1, so that
                // lattice cell starts at (5100000, 2600000, 2600000).
                const int cellLo[3] = {100000 + (i % 3) * step, 100000 + (i / 3 % 3) * step, 100000 + (i / 9) * step};
                for (int a = 0; a < 3; a++)
                {
                    // The upper end is at most step - 10 + 5 from the lattice cell's start, which
                    // leaves a gap of at least 5 units to the next cell. Boxes therefore do not
                    // touch, and their volumes can simply be added. The added 5 also keeps each
                    // box from being flat.
                    std::uniform_int_distribution<int> d(0, step - 10);
                    const int u = d(rng), w = d(rng);
                    lo[a] = cellLo[a] + std::min(u, w);
                    hi[a] = cellLo[a] + std::max(u, w) + 5;
                }
                body.addBox(lo, hi);
                v += double(hi[0] - lo[0]) * double(hi[1] - lo[1]) * double(hi[2] - lo[2]);
            }
            // When the draws selected no box, a small one of 10 x 10 x 10 stands in. The caller
            // divides by the returned volume, so it must not be 0.
            if (v == 0.0)
            {
                body.addBox({10, 10, 10}, {20, 20, 20});
                v = 1000.0;
            }
            return v;
        }
        // Tangent planes of a sphere, capped by a box around it.
        const double centre = 4000000.0, radius = 1000000.0;
        std::vector<zvUint32> planes;
        // Six planes at 1.2 radii from the centre, at 2800000 and 5200000 on each axis. They keep
        // the body bounded even when no tangent plane is added or when those added leave a side
        // open.
        for (int a = 0; a < 3; a++)
        {
            zvInt64 n[3] = {0, 0, 0};
            n[a] = 1;
            planes.push_back(body.addPlane(n[0], n[1], n[2], -__int128(centre + 1.2 * radius)));
            planes.push_back(body.addPlane(-n[0], -n[1], -n[2], __int128(centre - 1.2 * radius)));
        }
        std::uniform_int_distribution<int> comp(-1000, 1000);
        const int extra = int(rng() % 35);
        for (int i = 0; i < extra; i++)
        {
            const zvInt64 n[3] = {comp(rng), comp(rng), comp(rng)};
            const double len = std::sqrt(double(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
            // The components are integers, so a length below 1 can only be that of the zero
            // vector, which defines no plane.
            if (len < 1.0)
                continue;
            // Places the plane one radius from the centre with the centre behind it. For n = (3,
            // 4, 0) the length is 5 and w = -(7 * 4000000 + 5000000) = -33000000; at the centre
            // the plane then evaluates to -5000000, which is -radius * length. Rounding w to an
            // integer shifts the plane by half a unit at most.
            const double w = -(double(n[0] + n[1] + n[2]) * centre + radius * len);
            planes.push_back(body.addPlane(n[0], n[1], n[2], __int128(std::llround(w))));
        }
        body.addConvexBody(planes);
        // There is no closed formula for this shape, so the expected volume is measured from the
        // body's own polygons.
        return body.volume();
    }
} // namespace

TEST(ConvexCellsTree3D, CellsPartitionTheDomainAndTheBody)
{
    const double domain = DOMAIN_SIZE * DOMAIN_SIZE * DOMAIN_SIZE;
    for (BodyKind kind : {BOX, DISJOINT_BOXES, CONVEX})
    {
        for (int seed = 0; seed < 4; seed++)
        {
            for (bool connectivity : {false, true})
            {
                SCOPED_TRACE(testing::Message() << kind << " " << seed << " " << connectivity);
                // Seeded inside the connectivity loop, so that both settings are tested on the
                // same body.
                std::mt19937 rng(1000 * kind + seed);
                zvTest::PlanarBody body;
                const double expected = makeBody(body, kind, rng);
                Solid* solid = buildSolid(body);
                TreeOf t(body, connectivity);
                t->buildFromSolid(solid);

                double all = 0.0, inside = 0.0;
                for (CellId c : leafCells(*t.m_tree, false))
                {
                    const double v = cellVolume(*t.m_tree, c);
                    all += v;
                    if (t->getCells()->accessCell(c).isSolid())
                        inside += v;
                }
                // All leaves together must fill the domain and the solid ones the body. The
                // tolerance is wider than in the single-cut test because many cells are summed and
                // their corners are rounded to float.
                EXPECT_NEAR(all / domain, 1.0, 1e-5);
                EXPECT_NEAR(inside / expected, 1.0, 1e-5);

                // Every polygon of a leaf names that leaf.
                std::set<PolygonId> listed;
                for (CellId c : leafCells(*t.m_tree, false))
                {
                    const int n = t->getCells()->getNumBoundaryPolygons(c);
                    for (int k = 0; k < n; k++)
                    {
                        const PolygonId p = t->getCells()->accessCell(c).getBoundaryPolygonId(k);
                        listed.insert(p);
                        if (connectivity)
                        {
                            const auto polygon = t.m_geometry->getPolygons()->getPolygon(p);
                            EXPECT_TRUE(polygon.getPosCellId() == c || polygon.getNegCellId() == c);
                        }
                    }
                }
                // Label 0 belongs to cells that were given none, so this drops the inner cells of
                // the tree. The loops below check that none remains and that the polygons listed
                // by leaves are still allocated, even where a removed cell listed them too.
                t->removeCellsWithLabel(0);
                EXPECT_EQ(t->getCells()->validate(), ZV_SUCCESS);
                for (PolygonId p : listed)
                    EXPECT_TRUE(t.m_geometry->getPolygons()->isAllocatedBlock(p));
                for (CellId c = t->getCells()->getFirstCellId(); c != 0; c = t->getCells()->getNextCellId(c))
                    EXPECT_FALSE(t->getCells()->accessCell(c).isUnknown());
                solid->removeReference();
            }
        }
    }
}

TEST(ConvexCellsTree3D, CanCrossPolygonFollowsTheSurfaceOrientation)
{
    zvTest::PlanarBody body;
    const zvUint32 mid = body.addPlane(1, 0, 0, -4000000);
    Solid solid(body.m_planes);
    TreeOf t(body, true);
    CellId in = 0, out = 0;
    t->splitCell(&solid, t->createBoundingCell(), mid, in, out);
    // Index 5 is the cut polygon, shared by both cells. The table below changes its type and asks
    // about crossing it from either side.
    const PolygonId x = t->getCells()->accessCell(in).getBoundaryPolygonId(5);
    // From the inside cell (behind the cut's plane) and from the outside cell.
    struct Row
    {
        zvUint32 type;
        bool fromInside, emptyRegion, crosses;
    };
    // The rows follow a simple pattern. BOTH blocks each case listed and NONE blocks none. ALIGNED
    // lets a region pass when fromInside and emptyRegion are equal, OPPOSED when they differ, and
    // the two EXCLUDED rows behave as OPPOSED does.
    const Row rows[] = {
        {Tree::POLY_SURFACE_NONE, true, true, true},      {Tree::POLY_SURFACE_NONE, false, false, true},
        {Tree::POLY_SURFACE_BOTH, true, true, false},     {Tree::POLY_SURFACE_BOTH, false, false, false},
        {Tree::POLY_SURFACE_BOTH, true, false, false},    {Tree::POLY_SURFACE_BOTH, false, true, false},
        {Tree::POLY_SURFACE_ALIGNED, true, true, true},   {Tree::POLY_SURFACE_ALIGNED, true, false, false},
        {Tree::POLY_SURFACE_ALIGNED, false, true, false}, {Tree::POLY_SURFACE_ALIGNED, false, false, true},
        {Tree::POLY_SURFACE_OPPOSED, true, true, false},  {Tree::POLY_SURFACE_OPPOSED, true, false, true},
        {Tree::POLY_SURFACE_OPPOSED, false, true, true},  {Tree::POLY_SURFACE_OPPOSED, false, false, false},
        {Tree::POLY_SURFACE_EXCLUDED, false, true, true}, {Tree::POLY_SURFACE_EXCLUDED, true, true, false},
    };
    for (const Row& r : rows)
    {
        // A polygon's surface type is stored as its material id, so rewriting that id is enough to
        // reuse one polygon for all rows.
        t.m_geometry->getPolygons()->getPolygon(x).setMaterialId(r.type);
        EXPECT_EQ(t->canCrossPolygon(r.fromInside ? in : out, x, r.emptyRegion), r.crosses)
            << r.type << r.fromInside << r.emptyRegion;
    }
}

TEST(ConvexCellsTree3D, BlockWithCavityGetsThreeRegions)
{
    const int outerLo[3] = {1000, 1000, 1000}, outerHi[3] = {9000, 9000, 9000};
    const int cavityLo[3] = {3000, 3000, 3000}, cavityHi[3] = {6000, 7000, 5000};
    // The outer block minus the cavity: 512000000000 - 24000000000 = 488000000000 cubic units.
    const double shell = 8000.0 * 8000.0 * 8000.0 - 3000.0 * 4000.0 * 2000.0;
    for (bool outerFlipped : {false, true})
    {
        SCOPED_TRACE(outerFlipped);
        zvTest::PlanarBody body;
        if (outerFlipped)
        {
            // The outer faces' planes stored facing in: their cell polygons come out opposed.
            for (int a = 0; a < 3; a++)
            {
                zvInt64 n[3] = {0, 0, 0};
                n[a] = 1;
                // The plane -x + 9000 = 0 has the block in front of it rather than behind, and so
                // does x - 1000 = 0 on the low side; y and z follow the same scheme.
                body.addPlane(-n[0], -n[1], -n[2], outerHi[a]);
                body.addPlane(n[0], n[1], n[2], -outerLo[a]);
            }
        }
        body.addBox(outerLo, outerHi);
        body.addBox(cavityLo, cavityHi, true);
        const zvArray<PolygonId> input = body.polygonIds();
        Solid* solid = buildSolid(body);
        TreeOf t(body, true);
        t->buildFromSolid(solid);

        // Writes a surface type into the material ids of the cell polygons that lie on the input
        // polygons. This comes before inferCellLabels, as crossing a polygon from one cell to its
        // neighbour depends on that type.
        t->markSurfacePolygons(body.m_geometry, input);
        int aligned = 0, opposed = 0;
        {
            zvArray<CellId> leaves;
            t->collectLeafCells(leaves);
            zvArray<PolygonId> polys;
            t->collectUniquePolygons(leaves, polys);
            // Each shared polygon once, and the marks cleared.
            EXPECT_EQ(std::set<PolygonId>(polys.begin(), polys.end()).size(), size_t(polys.getSize()));
            for (int i = 0; i < polys.getSize(); i++)
            {
                const zvUint32 type = t.m_geometry->getPolygons()->getPolygon(polys[i]).getMaterialId();
                EXPECT_EQ(type & 0x10, 0u);
                EXPECT_NE(type, zvUint32(Tree::POLY_SURFACE_BOTH));
                aligned += type == Tree::POLY_SURFACE_ALIGNED;
                opposed += type == Tree::POLY_SURFACE_OPPOSED;
            }
        }
        // Aligned polygons come from the outer faces alone, and only when their planes are stored
        // facing out. The cavity's faces contribute none in either round.
        EXPECT_EQ(aligned > 0, !outerFlipped);
        EXPECT_GT(opposed, 0);

        t->inferCellLabels();
        for (CellId c : leafCells(*t.m_tree, false))
        {
            const zvVector4f centre = cellCentre(*t.m_tree, c);
            // The cavity is tested first because it also lies inside the outer box. Regions are 1
            // for the surroundings, 2 for the shell and 3 for the cavity, and only the shell is
            // solid.
            const zvUint32 region = inBox(centre, cavityLo, cavityHi) ? 3u : inBox(centre, outerLo, outerHi) ? 2u : 1u;
            const Cells::Cell cell = t->getCells()->accessCell(c);
            // After labelling, the user data holds the region number and no longer the id of the
            // solid's node. Code that needs the node must wait for inferSolidLabels, which writes
            // the node ids back.
            EXPECT_EQ(cell.getUserData(), region);
            EXPECT_EQ(cell.isSolid(), region == 2);
        }

        // Back onto the solid: every leaf node takes its cell's label and the
        // cells name their nodes again.
        for (int i = 0; i < solid->getNodes()->getSize(); i++)
            if ((*solid->getNodes())[i].m_typeAndFlags == Solid::NODE_TYPE_IN)
                (*solid->getNodes())[i].m_typeAndFlags = Solid::NODE_TYPE_OUT;
        t->inferSolidLabels(body.m_geometry, solid, input);
        double solidVolume = 0.0;
        for (CellId c : leafCells(*t.m_tree, false))
        {
            const zvUint32 nodeId = t->getCells()->accessCell(c).getUserData();
            const zvcdPlanarSolid::Node& node = (*solid->getNodes())[int(nodeId)];
            EXPECT_EQ(node.m_data, c);
            EXPECT_EQ(node.m_typeAndFlags == Solid::NODE_TYPE_IN, t->getCells()->accessCell(c).isSolid());
            if (node.m_typeAndFlags == Solid::NODE_TYPE_IN)
                solidVolume += cellVolume(*t.m_tree, c);
        }
        EXPECT_NEAR(solidVolume / shell, 1.0, 1e-9);

        zvArray<zvArray<CellId>> components;
        // The shell surrounds the cavity in one piece, so its cells form a single component
        // although the planes cut it into many. The sizes must match too, so that no solid cell is
        // missing.
        t->collectSolidComponents(components);
        EXPECT_EQ(components.getSize(), 1);
        EXPECT_EQ(components[0].getSize(), int(leafCells(*t.m_tree, true).size()));

        // The boundary between solid and empty cells, facing out of the solid.
        zvcdPlanarGeometry* boundary = new zvcdPlanarGeometry(body.m_planes);
        zvArray<PolygonId> ids;
        zvArray<CellId> leaves;
        t->collectLeafCells(leaves);
        t->extractBoundaryPolygons(leaves, boundary, ids);
        EXPECT_NEAR(zvTest::PlanarBody::volumeOf(*boundary, std::vector<PolygonId>(ids.begin(), ids.end())) / shell,
                    1.0, 1e-9);
        // The mask strips the flag bits from the plane id. Planes 0 to 5 bound the domain, and the
        // block does not reach them, so no boundary polygon may lie on one.
        for (int i = 0; i < ids.getSize(); i++)
            EXPECT_GT(boundary->getPolygons()->getPolygon(ids[i]).getSupportPlaneId() & 0x0FFFFFFF, 5u);
        boundary->removeReference();

        // A solid again from the solid cells, of the same volume.
        zvArray<CellId> solidCells;
        t->collectSolidLeafCells(solidCells);
        Solid* again = t->createSolidFromCells(solidCells);
        ASSERT_NE(again, nullptr);
        // The round trip is measured on a fresh tree without connectivity, so it does not depend
        // on the shared polygons of the first tree.
        TreeOf check(body, false);
        check->buildFromSolid(again);
        double v = 0.0;
        for (CellId c : leafCells(*check.m_tree, true))
            v += cellVolume(*check.m_tree, c);
        EXPECT_NEAR(v / shell, 1.0, 1e-9);
        again->removeReference();
        // An empty list of cells gives null rather than an empty solid, for trees with
        // connectivity and without.
        EXPECT_EQ(t->createSolidFromCells(zvArray<CellId>()), nullptr);
        EXPECT_EQ(check->createSolidFromCells(zvArray<CellId>()), nullptr);

        // Freeing the empty cells keeps what solid and unlabelled cells list.
        t->removeCellsWithLabel(Cells::CELL_EMPTY);
        EXPECT_EQ(leafCells(*t.m_tree, false).size(), leafCells(*t.m_tree, true).size());
        // A solid cell may share polygons with an empty neighbour that has just been removed.
        // Those polygons must stay allocated, so each one listed by a remaining cell is looked up.
        for (CellId c = t->getCells()->getFirstCellId(); c != 0; c = t->getCells()->getNextCellId(c))
        {
            EXPECT_FALSE(t->getCells()->accessCell(c).isEmpty());
            for (int k = 0; k < t->getCells()->getNumBoundaryPolygons(c); k++)
                EXPECT_TRUE(t.m_geometry->getPolygons()->isAllocatedBlock(
                    t->getCells()->accessCell(c).getBoundaryPolygonId(k)));
        }
        solid->removeReference();
    }
}

TEST(ConvexCellsTree3D, LeavesWithoutACellBecomeUnknown)
{
    // The plane x = -100 leaves the domain wholly in front: the IN leaf behind it gets no cell.
    zvTest::PlanarBody body;
    const zvUint32 beyond = body.addPlane(1, 0, 0, 100);
    Solid solid(body.m_planes);
    // One plane gives a root with an inside leaf on the left and an outside leaf on the right.
    solid.buildConvex(&beyond, 1);
    TreeOf t(body, true);
    t->buildFromSolid(&solid);
    const zvcdPlanarSolid::Node& root = (*solid.getNodes())[int(solid.getRootNodeId())];
    EXPECT_EQ((*solid.getNodes())[int(root.m_left)].m_data, 0u);
    // The left leaf has no cell to take a label from and turns unknown, while the right one covers
    // the whole domain and stays outside. Removing the unknown leaf then leaves a solid with no
    // inside at all.
    t->inferSolidLabels(body.m_geometry, &solid, zvArray<PolygonId>());
    EXPECT_EQ((*solid.getNodes())[int(root.m_left)].m_typeAndFlags, zvUint32(Solid::NODE_TYPE_UNKNOWN));
    EXPECT_EQ((*solid.getNodes())[int(root.m_right)].m_typeAndFlags, zvUint32(Solid::NODE_TYPE_OUT));
    EXPECT_EQ(solid.removeUnknownLeaves(), 1);
    EXPECT_TRUE(solid.isEmpty());
}

TEST(ConvexCellsTree3D, BoxCellCornersTrianglesAndDump)
{
    zvTest::PlanarBody body;
    zvVector4f offset;
    offset.set(-100.0f, 0.0f, 50.0f, 0.0f);
    // Output positions are offset + plane units / scale, so x = 800 becomes -100 + 800 / 4 = 100.
    body.m_planes->setPositionOffset(offset);
    body.m_planes->setPositionScale(4.0f);
    const int lo[3] = {400, 40, 4}, hi[3] = {800, 80, 1000};
    zvUint32 planes[6];
    for (int a = 0; a < 3; a++)
    {
        // The planes are added as +x, -x, +y, -y, +z, -z, and the order of the corners checked
        // below follows from this.
        zvInt64 n[3] = {0, 0, 0};
        n[a] = 1;
        planes[2 * a] = body.addPlane(n[0], n[1], n[2], -hi[a]);
        planes[2 * a + 1] = body.addPlane(-n[0], -n[1], -n[2], lo[a]);
    }
    Solid solid(body.m_planes);
    solid.buildConvex(planes, 6);
    TreeOf t(body, false);
    t->buildFromSolid(&solid);
    const std::vector<CellId> boxes = leafCells(*t.m_tree, true);
    ASSERT_EQ(boxes.size(), 1u);
    const CellId box = boxes[0];

    // Sorted triples: (+x, +y, +z), (+x, +y, -z), (+x, -y, +z), ... as the planes were added.
    zvArray<zvVector4f> exact, approx;
    t->computeCellVertices(box, exact, false);
    t->computeCellVertices(box, approx, true);
    ASSERT_EQ(exact.getSize(), 8);
    ASSERT_EQ(approx.getSize(), 8);
    for (int i = 0; i < 8; i++)
    {
        // The three bits of i choose the low or high side, with x on the highest bit and z on the
        // lowest. For i = 5 the corner is (400, 80, 4), which comes out at (0, 20, 51) after scale
        // and offset.
        const int corner[3] = {(i & 4) ? lo[0] : hi[0], (i & 2) ? lo[1] : hi[1], (i & 1) ? lo[2] : hi[2]};
        for (int a = 0; a < 3; a++)
        {
            const float expected = offset.getComponent(a) + float(corner[a]) / 4.0f;
            EXPECT_FLOAT_EQ(exact[i].getComponent(a), expected) << i << a;
            // The approximate corners may be off by 0.25, which is one plane unit at scale 4.
            EXPECT_NEAR(approx[i].getComponent(a), expected, 0.25f) << i << a;
        }
    }

    zvGeometry g;
    t->extractCellGeometry(box, g);
    EXPECT_EQ(g.m_vertices.getSize(), 8);
    // Six four-sided faces give two triangles each. The material of a triangle carries the id of
    // the cell it came from.
    ASSERT_EQ(g.m_triangles.getSize(), 12);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(g.m_triangles[i].m_material, int(box));
    // The box measures 400 x 40 x 996 plane units, and dividing each edge by the scale 4 gives 100
    // x 10 x 249.
    EXPECT_NEAR(meshVolume(g), 100.0 * 10.0 * 249.0, 1e-6);

    // A geometry that already holds triangles keeps them, and their vertices.
    zvGeometry held;
    for (int i = 0; i < 3; i++)
        held.m_vertices.expandBy(1)->set(float(i), 0.0f, 0.0f, 0.0f);
    held.m_triangles.expandBy(1)->set(0, 1, 2, 7);
    t->extractCellGeometry(box, held);
    // The 8 corners and 12 triangles are appended to the 3 vertices and the one triangle already
    // there. New triangles must therefore index from 3 upwards, and they keep the order they have
    // in g, shifted by one.
    EXPECT_EQ(held.m_vertices.getSize(), 11);
    ASSERT_EQ(held.m_triangles.getSize(), 13);
    EXPECT_EQ(held.m_triangles[0].m_c, 2);
    EXPECT_EQ(held.m_vertices[1].getComponent<0>(), 1.0f);
    for (int i = 1; i < 13; i++)
    {
        EXPECT_GE(std::min({held.m_triangles[i].m_a, held.m_triangles[i].m_b, held.m_triangles[i].m_c}), 3);
        EXPECT_EQ(held.m_vertices[held.m_triangles[i].m_a].getComponent<0>(),
                  g.m_vertices[g.m_triangles[i - 1].m_a].getComponent<0>());
    }

    zvTest::MessageCapture capture;
    TreeOf domain(body, true);
    const CellId c = domain->createBoundingCell();
    domain->printCells();
    EXPECT_TRUE(capture.contains("Cell id " + std::to_string(c) + " --------------------------------------"));
    EXPECT_TRUE(capture.contains("num polys is 6"));
    EXPECT_EQ(capture.count("has 4 vertices"), 6);
    EXPECT_TRUE(capture.contains("POLY 5 has 4 vertices"));
    // A corner is printed as two neighbouring side planes followed by the face's own plane. Face 3
    // has the sides 5, 0, 4, 1, so it yields 5, 0, 3 and 0, 4, 3 among others.
    EXPECT_TRUE(capture.contains("vertex 0, 4, 3"));
    EXPECT_TRUE(capture.contains("vertex 5, 0, 3"));
    // Six faces with four corners each. The trailing space keeps the lines that say "vertices" out
    // of the count.
    EXPECT_EQ(capture.count("vertex "), 24);
}

TEST(ConvexCellsTree3D, SolidComponentsOfDisjointBoxes)
{
    zvTest::PlanarBody body;
    body.addBox({100, 100, 100}, {200, 200, 200});
    body.addBox({300, 100, 100}, {400, 200, 200});
    body.addBox({100, 300, 100}, {200, 400, 300});
    Solid* solid = buildSolid(body);
    TreeOf t(body, true);
    t->buildFromSolid(solid);
    zvArray<zvArray<CellId>> components;
    t->collectSolidComponents(components);
    // The boxes are at least 100 units apart, so no solid cell of one touches a cell of another.
    // The total below shows that the components cover the solid leaves with none left out or
    // repeated.
    EXPECT_EQ(components.getSize(), 3);
    int total = 0;
    for (int i = 0; i < components.getSize(); i++)
        total += components[i].getSize();
    EXPECT_EQ(total, int(leafCells(*t.m_tree, true).size()));
    solid->removeReference();
}

namespace
{
    /// Each cell's id and boundary polygons, then each polygon's id, planes and cells: what a copy keeps.
    std::vector<zvUint32> treeRecords(const Tree& tree)
    {
        std::vector<zvUint32> out;
        const Cells* cells = tree.getCells();
        for (CellId c = cells->getFirstCellId(); c != 0; c = cells->getNextCellId(c))
        {
            out.push_back(c);
            // The accessor for a cell is not const, hence the cast; the cell is only read here.
            for (int k = 0; k < cells->getNumBoundaryPolygons(c); k++)
                out.push_back(const_cast<Cells*>(cells)->accessCell(c).getBoundaryPolygonId(k));
        }
        zvcdPlanarGeometryPolygonCollection* polys = tree.getGeometry()->getPolygons();
        for (PolygonId p = polys->getFirstPolygonId(); p != 0; p = polys->getNextPolygonId(p))
        {
            const auto polygon = polys->getPolygon(p);
            out.insert(out.end(), {p, polygon.getSupportPlaneId(), polygon.getPosCellId(), polygon.getNegCellId()});
            for (int k = 0; k < polys->getNumBoundaryPlanes(p); k++)
                out.push_back(polygon.getBoundaryPlaneId(k));
        }
        return out;
    }
} // namespace

// A box's tree copied under each heap request refused in turn: the copy has the tree's cells and polygons
// under the same ids, or there is none and that is reported (a refused cells copy handed on a tree with no
// cells, and a refused polygon store one whose cells named polygons it lacked).
TEST(ConvexCellsTree3D, ACopyUnderAnyRefusalIsWholeOrNone)
{
    std::mt19937 rng(1);
    zvTest::PlanarBody body;
    makeBody(body, BOX, rng);
    Solid* solid = buildSolid(body);
    TreeOf t(body, true);
    t->buildFromSolid(solid);
    const std::vector<zvUint32> built = treeRecords(*t.m_tree);
    // Makes sure that there is enough to compare, since an almost empty tree would make the
    // equality below mean little.
    ASSERT_GT(built.size(), 20u);
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int numRefused = 0;
    // Each round refuses one request, counted from 0. The bound of 256 merely stops a runaway
    // loop; the normal end is the break below.
    for (int refuse = 0; refuse < 256; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvTest::MessageCapture capture;
        Tree* copy;
        {
            // The refusing heap is in place for the copy alone. It is taken out again before the
            // checks, so that memory requested by those does not shift the numbering.
            zvTest::ScopedHeap scope(refusing);
            copy = Tree::createCopy(*t.m_tree);
        }
        if (copy == ZV_NULL)
        {
            EXPECT_TRUE(capture.hasId(0x5A17E0D7));
            numRefused++;
        }
        else
        {
            EXPECT_EQ(treeRecords(*copy), built);
            EXPECT_TRUE(copy->hasConnectivity());
            copy->removeReference();
        }
        // A count no higher than refuse means that the requests ran out before the chosen one was
        // reached. If a copy makes 5 requests, rounds 0 to 4 each refuse one, and round 5 refuses
        // none, succeeds and ends the loop.
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
    EXPECT_GT(numRefused, 2);
    solid->removeReference();
}

// The solid of two boxes' solid cells, made under each heap request refused in turn from cells with and
// without connectivity, holds both boxes or, reported, is null (a refused boundary or build gave a solid of
// part of the cells as theirs).
TEST(ConvexCellsTree3D, ASolidFromCellsUnderRefusalsIsWholeOrNull)
{
    zvTest::PlanarBody body;
    Solid* solid = zvTest::twoBoxesSolid(body);
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (bool connectivity : {true, false})
    {
        TreeOf t(body, connectivity);
        t->buildFromSolid(solid);
        zvArray<CellId> cells;
        ASSERT_TRUE(t->collectSolidLeafCells(cells).isSuccess());
        // There is no upper bound here: the loop ends once a round makes no more requests than its
        // number, or on the first failed expectation.
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "connectivity " << connectivity << ", request " << refuse);
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            Solid* again = ZV_NULL;
            // Assigned inside the block below, while the capture is still alive, and read after
            // the normal heap is back.
            bool reported;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(refusing);
                again = t->createSolidFromCells(cells);
                reported = capture.hasId(0x5A17E1A4);
            }
            if (again)
            {
                // The two boxes together have a volume of 2200, so a solid made from part of the
                // cells would show up here.
                EXPECT_NEAR(zvTest::planarSolidVolume(again), 2200.0, 1e-6);
                again->removeReference();
            }
            else
                EXPECT_TRUE(reported);
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
    }
    solid->removeReference();
}

// Two boxes' boundary extracted, into a geometry holding their polygons, under each heap request refused in
// turn holds both boxes with every corner's vertex its own, or fails with no corner naming a vertex that is
// not its own (a refused polygon asserted at request 2, and a refused vertex gave corners without vertices
// as a success at request 11).
TEST(ConvexCellsTree3D, ABoundaryExtractedUnderRefusalsHasEveryVertexOrFails)
{
    zvTest::PlanarBody body;
    Solid* solid = zvTest::twoBoxesSolid(body);
    TreeOf t(body, true);
    t->buildFromSolid(solid);
    zvArray<CellId> cells;
    ASSERT_TRUE(t->collectSolidLeafCells(cells).isSuccess());
    zvcdPlanarGeometry* boundary = ZV_NULL;
    zvArray<PolygonId> ids;
    zvResult result = ZV_SUCCESS;
    int numFailed = 0;
    // The three functions prepare a round, run the call under test and check what it left behind.
    // They share boundary, ids and result by reference, which is how the check sees the outcome of
    // the call.
    const int numRefused = zvTest::underEachRefusal(
        [&]
        {
            // Drops the geometry of the round before. The one from the final round is still held
            // when the loop ends and is released at the end of the test.
            if (boundary)
                boundary->removeReference();
            // Polygons with vertices already there: the rebuild renumbers theirs too.
            boundary = zvcdPlanarGeometry::createCopy(*body.m_geometry);
            ids.clearAndDeallocate();
        },
        [&] { result = t->extractBoundaryPolygons(cells, boundary, ids); },
        [&](bool, const zvTest::MessageCapture&)
        {
            numFailed += result.isFailure() ? 1 : 0;
            zvcdPlanarGeometryPolygonCollection* polys = boundary->getPolygons();
            const int numVertices = boundary->getVertices()->getSize();
            // Counts corners that have no vertex. These are allowed after a failed call but not
            // after a successful one, whereas an id beyond the vertex list is an error in both
            // cases.
            int numWithout = 0;
            {
                zvTest::MessageCapture check;
                for (PolygonId p = polys->getFirstPolygonId(); p != 0; p = polys->getNextPolygonId(p))
                {
                    const auto polygon = polys->getPolygon(p);
                    for (int k = 0; k < polys->getNumBoundaryPlanes(p); k++)
                    {
                        const zvUint32 v = polygon.getVertexId(k);
                        numWithout += v == zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID ? 1 : 0;
                        ASSERT_TRUE(v == zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID ||
                                    v < zvUint32(numVertices));
                    }
                    // The vertex cache can be checked only where vertices exist. The count runs on
                    // across polygons, so after the first corner without a vertex the later
                    // polygons have just their id range checked.
                    if (numWithout == 0)
                        boundary->checkPolygonVertexCache(p);
                }
                EXPECT_EQ(check.text(), "");
            }
            if (result.isSuccess())
            {
                EXPECT_EQ(numWithout, 0);
                EXPECT_NEAR(zvTest::PlanarBody::volumeOf(*boundary, std::vector<PolygonId>(ids.begin(), ids.end())),
                            2200.0, 1e-6);
            }
        });
    // These counts show that the refusals really reached the extraction and that several of them
    // made it fail, so that both outcomes were put to the check.
    EXPECT_GT(numRefused, 5);
    EXPECT_GT(numFailed, 2);
    boundary->removeReference();
    solid->removeReference();
}
