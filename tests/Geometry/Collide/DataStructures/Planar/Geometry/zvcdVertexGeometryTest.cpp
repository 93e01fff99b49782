// The vertex form of coplanar polygon sets: the polygon block, the merges
// and remaps, the construction cases, and seeded tilings full of
// T-junctions whose result is checked on exact rational points.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdVertexGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#if ZV_TEST_HAVE_CGAL
#include <Support/zvGmpReference.h>

#include <CGAL/Cartesian.h>
#include <CGAL/Gmpq.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
    typedef zvcdVertexGeometry VG;
    typedef zvcdPlanarGeometry Geometry;
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef Geometry::PolygonId PolygonId;
    using zvTest::makePlanarPlane;
    // Marks a plane id as seen from its other side. It is or-ed onto the id, so ids must be masked
    // with ~FLIP before they are compared, as splitBy does.
    const zvUint32 FLIP = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
    // Or-ed onto an edge id in a polygon when the polygon runs the edge from its higher vertex id
    // to its lower one. Edge records keep their ends in ascending order, so the direction lives
    // only in this bit.
    const zvUint32 EFLIP = VG::FLIPPED_EDGE_FLAG;
    const zvUint32 END_PAYLOAD = zvcdPlanarGeometryPrimitives::END_PAYLOAD_FLAG;
    const zvUint32 END_BLOCK = zvcdPlanarGeometryPrimitives::END_BLOCK_FLAG;

    /// A planes collection and a planar geometry on it; planes are appended
    /// after the six bounds and named by the returned id.
    struct Fixture
    {
        // The planar geometry is created on the planes collection, so m_planes must be set first.
        // The order of the member declarations below ensures that, not the order written here.
        Fixture() : m_planes(new zvcdPlanarGeometryPlanesCollection()), m_geometry(new Geometry(m_planes)) {}
        ~Fixture()
        {
            // m_vg stays null in tests that do not call build(). Geometries that a test creates
            // with new are released by that test.
            if (m_vg)
                m_vg->removeReference();
            m_geometry->removeReference();
            m_planes->removeReference();
        }

        // The plane holds the points where nx*x + ny*y + nz*z + w is zero, so plane(0, 0, 1, -100)
        // is z = 100. The id returned is the index of the plane just appended and has no flip bit
        // set.
        zvUint32 plane(zvInt64 nx, zvInt64 ny, zvInt64 nz, __int128 w)
        {
            m_planes->accessPlanes().pushBack(makePlanarPlane(nx, ny, nz, w, true));
            return zvUint32(m_planes->getNumPlanes() - 1);
        }
        /// The vertical plane through (px, py) and (qx, qy), the polygon on its left behind it.
        zvUint32 cut(zvInt64 px, zvInt64 py, zvInt64 qx, zvInt64 qy)
        {
            const zvInt64 dx = qx - px, dy = qy - py;
            // Normal (dy, -dx) points to the right of p -> q.
            return plane(dy, -dx, 0, -(dy * px - dx * py));
        }
        // Boundaries go in counter-clockwise order. Corner k is where boundary k - 1 meets
        // boundary k, so side k runs along boundary k from corner k to corner k + 1.
        PolygonId polygon(zvUint32 support, std::vector<zvUint32> boundaries, zvUint32 material = 7)
        {
            const int n = int(boundaries.size());
            const PolygonId id = m_geometry->getPolygons()->addPolygon(support, material, n);
            Geometry::Polygon p = m_geometry->getPolygons()->getPolygon(id);
            for (int k = 0; k < n; k++)
            {
                p.setBoundaryPlaneId(k, boundaries[k]);
                // The corners start out invalid and are filled in by computePolygonVertices, which
                // can only run once every boundary plane id has been written.
                p.setVertexId(k, zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);
            }
            m_geometry->computePolygonVertices(id);
            return id;
        }
        // The fixture owns the result and releases it in its destructor, so callers must not. Call
        // it once per fixture, because m_vg is simply overwritten.
        VG* build()
        {
            m_vg = VG::createFromPlanarGeometry(*m_geometry);
            return m_vg;
        }

        // Must stay declared before m_geometry, whose initialiser reads it.
        zvcdPlanarGeometryPlanesCollection* m_planes;
        Geometry* m_geometry;
        VG* m_vg = ZV_NULL;
    };

    // Copied into a std::vector so that tests can compare, index and size the ids with the
    // standard tools. The order is that of the geometry's own polygon walk.
    std::vector<zvUint32> polygonIds(const VG& vg)
    {
        zvArray<zvUint32> ids;
        vg.collectPolygons(ids);
        return std::vector<zvUint32>(ids.begin(), ids.end());
    }

    /// Own ids equal indices, keys ascend inside records, and every vertex
    /// polygon is a closed cycle of edges that exist.
    void checkStructure(const VG& vg)
    {
        // The ASSERT macros only leave this helper, not the calling test. A caller that must stop
        // after a broken structure has to ask HasFatalFailure itself.
        for (int i = 0; i < vg.m_vertices.getSize(); i++)
        {
            const VG::Vertex& v = vg.m_vertices[i];
            ASSERT_EQ(v.m_id, i);
            // Equal neighbours are let through here, while the two planes of a line below must
            // differ, since one plane alone does not give a line.
            ASSERT_TRUE(v.m_planeIds[0] <= v.m_planeIds[1] && v.m_planeIds[1] <= v.m_planeIds[2]);
        }
        for (int i = 0; i < vg.m_lines.getSize(); i++)
        {
            ASSERT_EQ(vg.m_lines[i].m_id, i);
            ASSERT_LT(vg.m_lines[i].m_planeIds[0], vg.m_lines[i].m_planeIds[1]);
        }
        for (int i = 0; i < vg.m_edges.getSize(); i++)
        {
            const VG::Edge& e = vg.m_edges[i];
            ASSERT_EQ(e.m_id, i);
            ASSERT_LE(e.m_vertexIds[0], e.m_vertexIds[1]);
            // The ends ascend, so bounding the second one bounds the first as well.
            ASSERT_LT(e.m_vertexIds[1], vg.m_vertices.getSize());
            ASSERT_LT(e.m_lineId, vg.m_lines.getSize());
        }
        for (zvUint32 id : polygonIds(vg))
        {
            const VG::VPolygon p = vg.getPolygon(id);
            const int n = p.getNumEdges();
            for (int k = 0; k < n; k++)
            {
                // The mask takes the direction bit off, leaving the index into m_edges.
                ASSERT_LT(int(p.getEdgeId(k) & VG::EDGE_ID_MASK), vg.m_edges.getSize());
                // The modulo ties the last edge back to the first. A polygon with no edges skips
                // the loop, so n is not zero here.
                ASSERT_EQ(vg.getEndVertex(p.getEdgeId(k)), vg.getStartVertex(p.getEdgeId((k + 1) % n)))
                    << "polygon " << id << " edge " << k;
            }
        }
    }

    /// Start vertices of the polygon's directed edges, in order.
    [[maybe_unused]] std::vector<int> cycle(const VG& vg, zvUint32 id)
    {
        // Called only from the exact checks that depend on ZV_TEST_HAVE_CGAL, so in other builds
        // nothing uses it.
        const VG::VPolygon p = vg.getPolygon(id);
        std::vector<int> out;
        for (int k = 0; k < p.getNumEdges(); k++)
            out.push_back(vg.getStartVertex(p.getEdgeId(k)));
        return out;
    }
} // namespace

TEST(VertexGeometry, AllocPolygonBlocks)
{
    zvTest::MessageCapture capture;
    VG::VPolygonCollection c;
    // 0, 1, 2 edges take 4 words, 3 edges 5: the end flag marks the block's last word.
    const struct
    {
        int numEdges;
        // The size is numEdges + 2 with a minimum of 4, so 9 edges take 11 words. The rows lie on
        // both sides of the point where the minimum stops mattering.
        int blockSize;
    } rows[] = {{0, 4}, {1, 4}, {2, 4}, {3, 5}, {9, 11}};
    for (const auto& row : rows)
    {
        const VG::VPolygonId id = c.allocPolygon(5, 0x123, row.numEdges);
        // Zero stands for no polygon, which is also what a refused allocation returns.
        ASSERT_NE(id, 0u);
        // A polygon id is a word offset into the store, so the raw block starts at getWords() +
        // id.
        const zvUint32* w = reinterpret_cast<const zvUint32*>(c.getWords()) + id;
        EXPECT_TRUE(w[row.blockSize - 1] & END_BLOCK) << row.numEdges;
        for (int k = 0; k < row.blockSize - 1; k++)
            EXPECT_FALSE(w[k] & END_BLOCK) << row.numEdges << " word " << k;
        // The payload flag sits on the last used word, which need not be the block's last. With
        // one edge it is word 2 of a block ending at word 3; with three edges both flags share
        // word 4; with none it falls on word 1.
        EXPECT_TRUE(w[1 + row.numEdges] & END_PAYLOAD);
        const VG::VPolygon p = c.getPolygon(id);
        EXPECT_EQ(p.getNumEdges(), row.numEdges);
        EXPECT_EQ(p.getMaterialId(), 5u);
        EXPECT_EQ(p.getSourcePolygonId(), 0x123u);
    }
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(c.validate().isSuccess());

    // A material with flag bits is reported and keeps only its data bits.
    const VG::VPolygonId bad = c.allocPolygon(0x20000001u, 1, 2);
    EXPECT_TRUE(capture.hasId(0x1CF0DCAF));
    EXPECT_TRUE(capture.contains("!(mtlId & VPolygonCollection::BLOCK_FLAGS_MASK)"));
    EXPECT_TRUE(capture.contains("Geometry/Collide/DataStructures/Planar/Geometry/zvcdVertexGeometry"));
    // 0x20000001 has bit 29 and bit 0 set. Bit 29 belongs to the flags and is cut off, which
    // leaves 1, and the polygon is still allocated with its two edges.
    EXPECT_EQ(c.getPolygon(bad).getMaterialId(), 1u);
    EXPECT_EQ(c.getPolygon(bad).getNumEdges(), 2);

    // A store whose free words carry stray flags shows them in the checks.
    capture.clear();
    VG::VPolygonCollection d;
    const VG::VPolygonId big = d.allocPolygon(1, 1, 10);
    d.allocPolygon(1, 1, 10);
    // Ten edges take 12 words, and the caller has to pass that size when it frees the block.
    d.freeBlock(big, 12);
    zvUint32* w = reinterpret_cast<zvUint32*>(d.getWords()) + big;
    // Word 4 becomes an edge word of the next ten-edge polygon placed here, so the stray flags
    // would end its payload and its block too early.
    w[4] |= END_PAYLOAD | END_BLOCK;
    // The checks can only see the dirty words if the same block is handed out again, so the test
    // first confirms that the id repeats.
    EXPECT_EQ(d.allocPolygon(1, 1, 10), big);
    EXPECT_TRUE(capture.hasId(0x5E96E8A3));
    EXPECT_TRUE(capture.contains("!(edges[k] & END_PAYLOAD_FLAG)"));
    EXPECT_TRUE(capture.hasId(0x20FA5BDB));
    EXPECT_TRUE(capture.contains("!(edges[k] & END_BLOCK_FLAG)"));

    // A negative count is refused.
    capture.clear();
    EXPECT_EQ(c.allocPolygon(1, 1, -5), 0u);
    EXPECT_FALSE(capture.lines().empty());
}

// Ids are word offsets, so a copied store must keep its layout for old ids to stay valid. The
// second polygon has no edges, which shows that the walk from one block to the next still finds
// such a polygon.
TEST(VertexGeometry, CopyKeepsIdsAndCollectAppends)
{
    VG::VPolygonCollection c;
    const VG::VPolygonId a = c.allocPolygon(1, 10, 3);
    const VG::VPolygonId b = c.allocPolygon(2, 20, 0);
    VG::VPolygonCollectionBase copy(c);
    EXPECT_EQ(copy.getFirstPolygonId(), a);
    EXPECT_EQ(copy.getNextPolygonId(a), b);
    EXPECT_EQ(copy.getPolygon(b).getSourcePolygonId(), 20u);

    zvcdPlanarGeometryPlanesCollection* planes = new zvcdPlanarGeometryPlanesCollection();
    VG* vg = new VG(planes, ZV_NULL);
    zvArray<zvUint32> out;
    // The entry already in the array must survive both calls, which shows that they append and do
    // not clear.
    out.pushBack(99);
    vg->collectPolygons(out);
    vg->collectAllPolygons(out);
    ASSERT_EQ(out.getSize(), 1);
    EXPECT_EQ(out[0], 99u);
    // The merges on an empty geometry leave it empty.
    vg->removeDuplicateVertices();
    vg->removeDuplicateLines();
    vg->removeDuplicateEdges();
    vg->weldCoincidentVertices();
    vg->mergeCoincidentLines();
    vg->splitEdgesAtCollinearVertices();
    // Sizes are not negative, so a sum of zero means that all three tables are empty.
    EXPECT_EQ(vg->m_vertices.getSize() + vg->m_lines.getSize() + vg->m_edges.getSize(), 0);
    vg->removeReference();
    planes->removeReference();
}

TEST(VertexGeometry, RemapEdgeVerticesKeepsDirections)
{
    zvcdPlanarGeometryPlanesCollection* planes = new zvcdPlanarGeometryPlanesCollection();
    VG* vg = new VG(planes, ZV_NULL);
    // Edges {0,1}, {1,2}, {0,2}; polygon runs 0->1, 1->2, 2->0.
    const int ends[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    // The records are written by hand with ascending ends and matching own ids, the two rules that
    // the remaps must preserve.
    for (int i = 0; i < 3; i++)
        vg->m_edges.pushBack({{ends[i][0], ends[i][1]}, 0, i});
    const VG::VPolygonId id = vg->m_polys.allocPolygon(0, 0, 3);
    VG::VPolygon p = vg->m_polys.getPolygon(id);
    p.setEdgeId(0, 0);
    p.setEdgeId(1, 1);
    // The polygon runs 2 -> 0 while the record holds {0, 2}, so this use carries the flip bit.
    p.setEdgeId(2, 2 | EFLIP);
    // 0 -> 2, 1 -> 1, 2 -> 0 reverses every edge's ends.
    const std::vector<int> before = {vg->getStartVertex(p.getEdgeId(0)), vg->getStartVertex(p.getEdgeId(1)),
                                     vg->getStartVertex(p.getEdgeId(2))};
    zvArray<int> remap;
    remap.pushBack(2);
    remap.pushBack(1);
    remap.pushBack(0);
    // Edge 0 goes from {0, 1} to {2, 1} and is stored as {1, 2}. The polygon now runs it 2 -> 1,
    // so its flip bit turns on. Edge 2 becomes {2, 0}, is stored as {0, 2} again and now runs 0 ->
    // 2, so its flip bit turns off.
    vg->remapEdgeVertices(remap);
    for (int k = 0; k < 3; k++)
    {
        // Start vertices were read before the remap, so this compares real directions and does not
        // depend on how records and flags express them.
        EXPECT_EQ(vg->getStartVertex(p.getEdgeId(k)), remap[before[k]]) << k;
        EXPECT_LE(vg->m_edges[k].m_vertexIds[0], vg->m_edges[k].m_vertexIds[1]);
        EXPECT_EQ(vg->m_edges[k].m_id, k);
    }
    EXPECT_EQ(p.getEdgeId(0), 0u | EFLIP);
    EXPECT_EQ(p.getEdgeId(1), 1u | EFLIP);
    EXPECT_EQ(p.getEdgeId(2), 2u);
    // The third edge shares its word with the payload flag. Rewriting the edge id must leave that
    // flag alone, or the polygon would lose its end.
    EXPECT_TRUE(vg->m_polys.getWords()[id + 4] & END_PAYLOAD);

    // Ends that merge give {a, a} and no flag change.
    zvArray<int> collapse;
    collapse.pushBack(0);
    collapse.pushBack(0);
    collapse.pushBack(0);
    // With both ends equal there is no order to restore, so swapping or toggling the flip bit
    // would be meaningless and the words must stay as they are.
    vg->remapEdgeVertices(collapse);
    EXPECT_EQ(vg->m_edges[0].m_vertexIds[0], 0);
    EXPECT_EQ(vg->m_edges[0].m_vertexIds[1], 0);
    EXPECT_EQ(p.getEdgeId(0), 0u | EFLIP);
    EXPECT_EQ(p.getEdgeId(1), 1u | EFLIP);

    // Polygon edges through a remap keep their flags.
    zvArray<int> edgeRemap;
    edgeRemap.pushBack(2);
    edgeRemap.pushBack(0);
    edgeRemap.pushBack(1);
    // Only the index part goes through the table: 0 with flip becomes 2 with flip, 1 with flip
    // becomes 0 with flip, and the unflipped 2 becomes 1.
    vg->remapPolygonEdges(edgeRemap);
    EXPECT_EQ(p.getEdgeId(0), 2u | EFLIP);
    EXPECT_EQ(p.getEdgeId(1), 0u | EFLIP);
    EXPECT_EQ(p.getEdgeId(2), 1u);

    // Tables too short for the references are reported and leave them as they were.
    zvTest::MessageCapture capture;
    zvArray<int> shortRemap;
    // A single entry covers edge 0 and nothing else. It maps 0 to 0, so the polygon's words look
    // the same whether or not that entry is applied.
    shortRemap.pushBack(0);
    vg->remapPolygonEdges(shortRemap);
    vg->remapEdgeLines(zvArray<int>());
    vg->remapEdgeVertices(zvArray<int>());
    // The polygon uses edges 2, 0 and 1, and two of those lie beyond the one-entry table. The
    // empty line table misses once for each of the 3 edges, and the empty vertex table once for
    // each of their 6 ends.
    EXPECT_EQ(capture.countId(0x5B0E4D21), 2 + 3 + 6);
    EXPECT_EQ(p.getEdgeId(0), 2u | EFLIP);
    EXPECT_EQ(p.getEdgeId(1), 0u | EFLIP);
    EXPECT_EQ(vg->m_edges[2].m_lineId, 0);
    vg->removeReference();
    planes->removeReference();
}

// Looks at the same triangle twice: straight after appendPlanarPolygons, where the numbering shows
// how records are laid down, and after the full construction, which finds nothing to merge and so
// keeps all the counts.
TEST(VertexGeometry, OneTriangleBeforeAndAfterCleanUp)
{
    Fixture f;
    const zvUint32 s = f.plane(0, 0, 1, -100);
    const zvUint32 left = f.cut(100, 200, 100, 100), bottom = f.cut(100, 100, 300, 100),
                   diag = f.cut(300, 100, 100, 200);
    const PolygonId pid = f.polygon(s, {left, bottom, diag});
    (void)pid;
    zvArray<PolygonId> ids;
    f.m_geometry->collectAllPolygons(ids);
    VG* raw = new VG(f.m_planes, ZV_NULL);
    raw->appendPlanarPolygons(*f.m_geometry, ids);
    ASSERT_EQ(raw->m_vertices.getSize(), 3);
    const std::vector<zvUint32> rawIds = polygonIds(*raw);
    ASSERT_EQ(rawIds.size(), 1u);
    const VG::VPolygon rp = raw->getPolygon(rawIds[0]);
    ASSERT_EQ(rp.getNumEdges(), 3);
    EXPECT_EQ(rp.getEdgeId(0), 0u);
    EXPECT_EQ(rp.getEdgeId(1), 1u);
    // The side that closes the triangle runs from vertex 2 back to vertex 0. Its record holds {0,
    // 2}, hence the flip bit.
    EXPECT_EQ(rp.getEdgeId(2), 2u | EFLIP);
    EXPECT_EQ(rp.getSourcePolygonId(), ids[0]);
    EXPECT_EQ(rp.getMaterialId(), 7u);
    raw->removeReference();

    VG* vg = f.build();
    checkStructure(*vg);
    EXPECT_EQ(vg->m_vertices.getSize(), 3);
    EXPECT_EQ(vg->m_lines.getSize(), 3);
    EXPECT_EQ(vg->m_edges.getSize(), 3);
    EXPECT_EQ(polygonIds(*vg).size(), 1u);
    // The pointer itself is compared: the geometry must share the collection it was built on,
    // because its plane ids mean nothing in another one.
    EXPECT_EQ(vg->getPlanesCollection(), f.m_planes);
}

TEST(VertexGeometry, PlanesOutsideTheCollectionGiveAnEmptyGeometry)
{
    Fixture f;
    const zvUint32 s = f.plane(0, 0, 1, -100);
    const zvUint32 l = f.cut(0, 100, 0, 0), b = f.cut(0, 0, 100, 0), r = f.cut(100, 0, 100, 100);
    // The polygon is put together by hand and not by f.polygon, so computePolygonVertices does not
    // run on a boundary that names no plane.
    const PolygonId id = f.m_geometry->getPolygons()->addPolygon(s, 1, 4);
    Geometry::Polygon p = f.m_geometry->getPolygons()->getPolygon(id);
    // The collection holds six bounds and the four planes above, so its ids end at 9 and 5000 is
    // far out of range.
    const zvUint32 bounds[4] = {l, b, r, 5000};
    for (int k = 0; k < 4; k++)
        p.setBoundaryPlaneId(k, bounds[k]);
    zvTest::MessageCapture capture;
    VG* vg = f.build();
    EXPECT_TRUE(capture.hasId(0x3E6A1D27));
    // One bad plane id empties the whole result. The three good sides leave no partial records
    // behind.
    EXPECT_EQ(vg->m_vertices.getSize() + vg->m_lines.getSize() + vg->m_edges.getSize(), 0);
    EXPECT_TRUE(polygonIds(*vg).empty());
}

TEST(VertexGeometry, CoincidenceQueries)
{
    Fixture f;
    const zvUint32 s = f.plane(0, 0, 1, -100);
    // x = 50, y = 50 and x = y all pass through (50, 50) on the support.
    const zvUint32 x = f.plane(1, 0, 0, -50), y = f.plane(0, 1, 0, -50), d = f.plane(1, -1, 0, 0);
    const zvUint32 y2 = f.plane(0, 1, 0, -60);
    // b reaches (50, 50, 100) through other planes than a, one of them flipped. Which side a plane
    // faces must not matter to where planes meet.
    const zvInt32 a[3] = {zvInt32(s), zvInt32(x), zvInt32(y)}, b[3] = {zvInt32(s), zvInt32(d), zvInt32(y | FLIP)};
    const zvInt32 c[3] = {zvInt32(s), zvInt32(x), zvInt32(y2)};
    EXPECT_TRUE(VG::verticesCoincide(*f.m_planes, a, b));
    EXPECT_FALSE(VG::verticesCoincide(*f.m_planes, a, c));
    // The line x = 50 on the support, named by a tilted plane through it as well.
    const zvUint32 tilted = f.plane(1, 0, 1, -150);
    const zvInt32 l0[2] = {zvInt32(s), zvInt32(x)}, l1[2] = {zvInt32(tilted | FLIP), zvInt32(x)};
    const zvInt32 l2[2] = {zvInt32(s), zvInt32(y)};
    EXPECT_TRUE(VG::linesCoincide(*f.m_planes, l0, l1));
    EXPECT_FALSE(VG::linesCoincide(*f.m_planes, l0, l2));
    // Along the line of s and x: y = 50 and x = y cross it at the same point, y = 60 after.
    Plane ps, px;
    f.m_planes->getPlane(s, ps);
    f.m_planes->getPlane(x, px);
    // The comparator orders points along the line of ps and px. Each point is given by the id of
    // one more plane that crosses the line.
    const VG::CollinearVertexLess less(ps, px, *f.m_planes);
    // Two planes crossing at one point must be equivalent, with neither before the other. A sort
    // needs this, and it lets coincident points be told apart from ordered ones.
    EXPECT_FALSE(less(y, d));
    EXPECT_FALSE(less(d, y));
    // Oriented along the line's direction (s x x = (0, 1, 0)), y = 50 comes before y = 60.
    EXPECT_TRUE(less(y, y2));
    EXPECT_FALSE(less(y2, y));
}

TEST(VertexGeometry, SplitSurvivesInconsistentRecords)
{
    Fixture f;
    const zvUint32 s = f.plane(0, 0, 1, -100);
    f.polygon(s, {f.cut(0, 100, 0, 0), f.cut(0, 0, 100, 0), f.cut(100, 0, 100, 100), f.cut(100, 100, 0, 100)});
    zvArray<PolygonId> ids;
    f.m_geometry->collectAllPolygons(ids);
    // Runs the construction up to the step before the split and returns a geometry that the caller
    // releases. Each case takes its own, because it damages the records on purpose.
    const auto prepared = [&]()
    {
        VG* vg = new VG(f.m_planes, ZV_NULL);
        vg->appendPlanarPolygons(*f.m_geometry, ids);
        vg->removeDuplicateVertices();
        vg->removeDuplicateLines();
        vg->weldCoincidentVertices();
        vg->mergeCoincidentLines();
        return vg;
    };
    const auto closedCycle = [](const VG& vg, int expectedEdges)
    {
        const std::vector<zvUint32> pids = polygonIds(vg);
        ASSERT_EQ(pids.size(), 1u);
        EXPECT_EQ(vg.getPolygon(pids[0]).getNumEdges(), expectedEdges);
        checkStructure(vg);
    };

    // A line that no vertex lies on, first in the table: a gap in the line starts.
    {
        VG* vg = prepared();
        // The plane x = 5000 lies far from the square, which ends at x = 100. It is appended after
        // the support, so its id is higher and the pair {s, far} keeps the ascending order that
        // line records need.
        const zvUint32 far = f.plane(1, 0, 0, -5000);
        // Inserting at the front moves every other line up by one. The two loops below repair the
        // own ids and the edges' line ids, so the unused line is the only oddity left.
        vg->m_lines.insertAt(0, {{zvInt32(s), zvInt32(far)}, 0, 0});
        for (int i = 0; i < vg->m_lines.getSize(); i++)
            vg->m_lines[i].m_id = i;
        for (int i = 0; i < vg->m_edges.getSize(); i++)
            vg->m_edges[i].m_lineId++;
        zvTest::MessageCapture capture;
        vg->splitEdgesAtCollinearVertices();
        EXPECT_TRUE(capture.hasId(0x43D24C79));
        EXPECT_TRUE(capture.hasId(0x029C6443));
        closedCycle(*vg, 4);
        vg->removeReference();
    }
    // An edge on a line that does not hold its ends stays whole.
    {
        VG* vg = prepared();
        // Edge 0 is the left side and edge 2 the right side, so edge 0 is now said to lie on x =
        // 100, which holds neither of its ends.
        const int other = vg->m_edges[2].m_lineId;
        vg->m_edges[0].m_lineId = other;
        zvTest::MessageCapture capture;
        vg->splitEdgesAtCollinearVertices();
        EXPECT_TRUE(capture.hasId(0x1C43C052));
        EXPECT_TRUE(capture.contains("(sIdx < idxMax) && (eIdx < idxMax) && (sIdx != eIdx)"));
        // The path is matched with backslashes here, while the polygon block's message above is
        // matched with forward slashes.
        EXPECT_TRUE(capture.contains("DataStructures\\Planar\\Geometry\\zvcdVertexGeometry"));
        closedCycle(*vg, 4);
        vg->removeReference();
    }
}

TEST(VertexGeometry, ConstructionCases)
{
    // Squares on the support z = 100, boundaries left, bottom, right, top;
    // each row builds a few polygons and expects the record counts.
    struct Row
    {
        const char* name;
        int numVertices, numLines, numEdges;
        std::vector<int> numEdgesPerPolygon;
        // Message ids that the build must report. An empty list is a demand too: the build must
        // then stay silent.
        std::vector<zvUint32> reports;
    };
    const auto square = [](Fixture& f, zvUint32 s, int x0, int y0, int x1, int y1) {
        // The left side runs down, the bottom right, the right side up and the top left, which
        // keeps the inside on the left of every cut. Each call appends four new planes, even where
        // squares touch.
        return f.polygon(s,
                         {f.cut(x0, y1, x0, y0), f.cut(x0, y0, x1, y0), f.cut(x1, y0, x1, y1), f.cut(x1, y1, x0, y1)});
    };
    const std::vector<std::pair<Row, std::function<void(Fixture&, zvUint32)>>> rows = {
        {{"shared side", 6, 5, 7, {4, 4}, {}},
         [&](Fixture& f, zvUint32 s)
         {
             const zvUint32 l = f.cut(0, 100, 0, 0), b = f.cut(0, 0, 200, 0), t = f.cut(200, 100, 0, 100),
                            mid = f.cut(100, 0, 100, 100), r = f.cut(200, 0, 200, 100);
             // Both polygons name the middle plane, the second from its other side. Their 4 + 4
             // sides share that one, so 7 edges remain.
             f.polygon(s, {l, b, mid, t});
             f.polygon(s, {mid | FLIP, b, r, t});
         }},
        {{"T-junction", 8, 6, 10, {5, 4, 4}, {}},
         [&](Fixture& f, zvUint32 s)
         {
             // The squares share no plane ids, so corners and lines must be matched by position.
             // The vertex (100, 50) splits the right side of the large square, giving it 5 edges.
             // Of the 13 uses, 3 edges are used twice, which leaves 10.
             square(f, s, 0, 0, 100, 100);
             square(f, s, 100, 0, 200, 50);
             square(f, s, 100, 50, 200, 100);
         }},
        {{"four planes through a point", 6, 6, 7, {4, 3}, {}},
         [&](Fixture& f, zvUint32 s)
         {
             const zvUint32 l = f.cut(0, 100, 0, 0), b = f.cut(0, 0, 100, 0), r = f.cut(100, 0, 100, 100),
                            t = f.cut(100, 100, 0, 100);
             f.polygon(s, {l, b, r, t});
             // The triangle (100,100), (200,100), (200,200): its corner at
             // (100,100) is {support, top, diagonal}, the square's {support, right, top}.
             f.polygon(s, {f.cut(200, 200, 100, 100), t | FLIP, f.cut(200, 100, 200, 200)});
         }},
        {{"two plane pairs on one line", 6, 5, 7, {4, 4}, {}},
         [&](Fixture& f, zvUint32 s)
         {
             const zvUint32 l = f.cut(0, 100, 0, 0), b = f.cut(0, 0, 200, 0), t = f.cut(200, 100, 0, 100),
                            r = f.cut(200, 0, 200, 100);
             // x = 100 once vertical, once tilted through the same line of the support.
             const zvUint32 mid = f.cut(100, 0, 100, 100);
             const zvUint32 tilted = f.plane(1, 0, 1, -200);
             // The tilted plane x + z = 200 meets the support z = 100 in x = 100. The two polygons
             // therefore reach the same middle line by different plane pairs, and it must still
             // end up as one line and one edge.
             f.polygon(s, {l, b, mid, t});
             f.polygon(s, {tilted | FLIP, b, r, t});
         }},
        {{"zero-length side", 4, 5, 4, {4}, {0x029C6443, 0x1C43C052}},
         [&](Fixture& f, zvUint32 s)
         {
             // x + y >= 0 touches the square only at its corner (0, 0).
             f.polygon(s, {f.cut(0, 100, 0, 0), f.plane(-1, -1, 0, 0), f.cut(0, 0, 100, 0), f.cut(100, 0, 100, 100),
                           f.cut(100, 100, 0, 100)});
         }},
        {{"no boundaries", 0, 0, 0, {0}, {}}, [&](Fixture& f, zvUint32 s) { f.polygon(s, {}); }},
        {{"empty list", 0, 0, 0, {}, {}}, [&](Fixture&, zvUint32) {}},
    };
    for (const auto& [row, make] : rows)
    {
        SCOPED_TRACE(row.name);
        Fixture f;
        const zvUint32 s = f.plane(0, 0, 1, -100);
        make(f, s);
        // Starts after the polygons are made, so only messages of the construction count.
        zvTest::MessageCapture capture;
        VG* vg = f.build();
        checkStructure(*vg);
        EXPECT_EQ(vg->m_vertices.getSize(), row.numVertices);
        EXPECT_EQ(vg->m_lines.getSize(), row.numLines);
        EXPECT_EQ(vg->m_edges.getSize(), row.numEdges);
        const std::vector<zvUint32> ids = polygonIds(*vg);
        ASSERT_EQ(ids.size(), row.numEdgesPerPolygon.size());
        for (size_t i = 0; i < ids.size(); i++)
            EXPECT_EQ(vg->getPolygon(ids[i]).getNumEdges(), row.numEdgesPerPolygon[i]) << i;
        // Only the zero-length row lists ids. Its fifth plane touches the square at (0, 0), so two
        // of the five corners weld and the side between them disappears. Its line record stays,
        // which is why that row has 5 lines but 4 edges.
        for (zvUint32 id : row.reports)
            EXPECT_TRUE(capture.hasId(id)) << std::hex << id;
        if (row.reports.empty())
        {
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        // The size check above makes both lists equally long, so a first id guarantees a first row
        // entry. A polygon without edges keeps a minimum block of four words, with the payload
        // ending at word 1.
        if (!ids.empty() && row.numEdgesPerPolygon[0] == 0)
        {
            const zvUint32* w = reinterpret_cast<const zvUint32*>(vg->m_polys.getWords()) + ids[0];
            EXPECT_TRUE(w[1] & END_PAYLOAD);
            EXPECT_TRUE(w[3] & END_BLOCK);
        }
    }
}

namespace
{
    /// A seeded coplanar tiling of the rectangle [0, 4000]^2 lifted onto the
    /// support plane: cuts through whole rows of polygons, local cuts of
    /// single polygons (their neighbours meet them in T-junctions), fans of
    /// cuts through one point, optionally corner planes that give sides of
    /// zero length.
    struct Tiling : Fixture
    {
        enum
        {
            SIZE = 4000
        };

        Tiling(unsigned seed, bool rotatedSupport, bool zeroLengthSides) : m_rng(seed)
        {
            // The rotated support is 2x - 3y + 11z = 33000, with z = 3000 at the origin and 25000
            // / 11 at (4000, 0), so corners fall on fractional heights. The cuts stay vertical, so
            // the layout in x and y works the same way on both supports.
            m_support = rotatedSupport ? plane(2, -3, 11, -11 * 3000) : plane(0, 0, 1, -100);
            m_outer = {cut(0, SIZE, 0, 0), cut(0, 0, SIZE, 0), cut(SIZE, 0, SIZE, SIZE), cut(SIZE, SIZE, 0, SIZE)};
            // Without corner planes the square has its four outer sides only. The longer list
            // below slips each corner plane between the two sides that meet there, since
            // boundaries must follow the outline.
            std::vector<zvUint32> b = m_outer;
            if (zeroLengthSides)
            {
                // Each touches the square at one corner only.
                b = {m_outer[0], plane(-1, -1, 0, 0),       m_outer[1], plane(1, -1, 0, -SIZE),
                     m_outer[2], plane(1, 1, 0, -2 * SIZE), m_outer[3], plane(-1, 1, 0, -SIZE)};
            }
            m_polygons.push_back(polygon(m_support, b));
        }

        int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

        /// The vertical plane through (px, py) with normal (a, b).
        zvUint32 line(int a, int b, zvInt64 px, zvInt64 py) { return plane(a, b, 0, -(a * px + b * py)); }

        /// The plane plus the support plane: another plane through the same
        /// line of the support, with the same line direction.
        zvUint32 tiltedTwin(zvUint32 planeId)
        {
            // The twin is the sum of both plane equations. On the support the second term is zero,
            // so the sum has the same value, and the same sign, as the plane itself. With z = 100
            // as support, x = 100 becomes x + z = 200.
            zvInt64Vector4 n, sn;
            zvSimdInt128 w, sw;
            m_planes->getPlane(int(planeId)).getExactNormal(n);
            m_planes->getPlane(int(planeId)).getExactOffset(w);
            m_planes->getPlane(int(m_support)).getExactNormal(sn);
            m_planes->getPlane(int(m_support)).getExactOffset(sw);
            // The offsets are read as unsigned 128-bit words and cast back to signed, which
            // restores negative values such as -100 before they are added.
            return plane(n.getComponent<0>() + sn.getComponent<0>(), n.getComponent<1>() + sn.getComponent<1>(),
                         n.getComponent<2>() + sn.getComponent<2>(), __int128(w.getU128()) + __int128(sw.getU128()));
        }

        /// Splits the listed polygons (all when the list is empty) by the
        /// plane; with m_twinCuts every second part behind it names its cut
        /// by the tilted twin instead.
        void splitBy(zvUint32 planeId, std::vector<PolygonId> which)
        {
            // The list is taken by value so that it can be filled here. An empty list means every
            // current polygon, so a caller cannot use it to ask for no split.
            if (which.empty())
                which = m_polygons;
            std::set<PolygonId> targets(which.begin(), which.end());
            std::vector<PolygonId> next;
            zvArray<PolygonId> removed;
            // Made once for the whole call, so all renamed parts name the same second plane. With
            // twins off it equals planeId and the renaming below changes nothing.
            const zvUint32 twin = m_twinCuts ? tiltedTwin(planeId) : planeId;
            int count = 0;
            for (PolygonId id : m_polygons)
            {
                if (!targets.count(id))
                {
                    next.push_back(id);
                    continue;
                }
                PolygonId in = 0, out = 0;
                m_geometry->split(id, planeId, in, out);
                // The counter only moves when the plane really cuts the polygon, because && stops
                // earlier otherwise. The second, fourth and later even cuts are renamed, while
                // their neighbours in front keep the original plane.
                if (in && out && (count++ & 1))
                {
                    // On the support the twin is the same line: the part stays the same polygon.
                    Geometry::Polygon part = m_geometry->getPolygons()->getPolygon(in);
                    for (int k = 0; k < m_geometry->getPolygons()->getNumBoundaryPlanes(in); k++)
                    {
                        const zvUint32 b = part.getBoundaryPlaneId(k);
                        // The part may hold the plane in either orientation, so the flip bit is
                        // ignored in the match and then carried over to the twin.
                        if ((b & ~FLIP) == planeId)
                            part.setBoundaryPlaneId(k, twin | (b & FLIP));
                    }
                }
                if (in && out)
                {
                    next.push_back(in);
                    next.push_back(out);
                    removed.pushBack(id);
                }
                else
                {
                    // The plane misses the polygon: drop the copy split made of it.
                    zvArray<PolygonId> copy;
                    if (in)
                        copy.pushBack(in);
                    if (out)
                        copy.pushBack(out);
                    m_geometry->removePolygons(copy);
                    next.push_back(id);
                }
            }
            // Polygons that were cut are dropped together after the loop, and m_polygons is
            // replaced along with them so that it keeps naming live polygons only.
            m_geometry->removePolygons(removed);
            m_polygons = next;
        }

        /// A rough interior point of a polygon from its stored corners.
        void centre(PolygonId id, zvInt64& x, zvInt64& y)
        {
            // The polygon is convex, so the mean of its corners lies within it. Doubles and the
            // cut to whole numbers make it approximate, which is enough for a place to cut. It
            // needs at least one boundary because of the division by n.
            const int n = m_geometry->getPolygons()->getNumBoundaryPlanes(id);
            const Geometry::Polygon p = m_geometry->getPolygons()->getPolygon(id);
            double sx = 0, sy = 0;
            for (int k = 0; k < n; k++)
            {
                const zvVector4d& v = (*m_geometry->getVertices())[int(p.getVertexId(k))];
                sx += v.getComponent<0>();
                sy += v.getComponent<1>();
            }
            x = zvInt64(sx / n);
            y = zvInt64(sy / n);
        }

        void randomDirection(int& a, int& b)
        {
            do
            {
                // Both components zero would give a plane without a normal, so that draw is
                // repeated.
                a = uniform(-6, 6);
                b = uniform(-6, 6);
            } while (a == 0 && b == 0);
        }

        // Local cuts come last on purpose: a later cut through all polygons would still run across
        // them, but only single-polygon cuts leave corners in the middle of a neighbour's side.
        // Set m_twinCuts before calling this.
        void generate(int numGlobalCuts, int numLocalCuts, int fanSize)
        {
            for (int i = 0; i < numGlobalCuts; i++)
            {
                // Axis-parallel and slanted cuts through all polygons they cross.
                int a = 1, b = 0;
                // The remainder picks the kind of cut: 0 keeps the normal (1, 0), 1 swaps it to
                // (0, 1), and 2 draws a slanted or any other direction. Six cuts give two of each.
                if (i % 3 == 2)
                    randomDirection(a, b);
                else if (i % 3 == 1)
                    std::swap(a, b);
                splitBy(line(a, b, uniform(200, SIZE - 200), uniform(200, SIZE - 200)), {});
            }
            if (fanSize > 0)
            {
                const zvInt64 cx = uniform(1000, 3000), cy = uniform(1000, 3000);
                std::set<std::pair<int, int>> used;
                while (int(used.size()) < fanSize)
                {
                    int a, b;
                    randomDirection(a, b);
                    // (a, b) and (-a, -b) give the same line, so one of the two signs is chosen.
                    // (-1, -2) becomes (1, 2).
                    if (a < 0 || (a == 0 && b < 0))
                    {
                        a = -a;
                        b = -b;
                    }
                    // Parallel directions would repeat a cut.
                    const int g = std::gcd(std::abs(a), std::abs(b));
                    // Dividing by the common divisor makes (2, 4) and (1, 2) equal. A repeated
                    // direction is not inserted, does not count towards fanSize and is drawn
                    // again.
                    if (used.insert({a / g, b / g}).second)
                        splitBy(line(a, b, cx, cy), {});
                }
            }
            for (int i = 0; i < numLocalCuts; i++)
            {
                // The list grows with successful cuts, so the upper bound is read afresh for each
                // draw.
                const PolygonId id = m_polygons[size_t(uniform(0, int(m_polygons.size()) - 1))];
                zvInt64 x, y;
                centre(id, x, y);
                int a = 1, b = 0;
                if (i % 2)
                    randomDirection(a, b);
                else if (uniform(0, 1))
                    std::swap(a, b);
                // Only the chosen polygon is cut. Its neighbours keep their whole sides, and the
                // new corners on those sides are the T-junctions the tests need.
                splitBy(line(a, b, x, y), {id});
            }
        }

        std::mt19937 m_rng;
        bool m_twinCuts = false;
        zvUint32 m_support;
        // The four true sides of the square, without the corner planes. checkExact uses them to
        // tell the outer boundary from inner edges.
        std::vector<zvUint32> m_outer;
        std::vector<PolygonId> m_polygons;
    };
} // namespace

// Finds which vertices lie on which lines in two ways, by asking for each vertex in turn and by
// one sweep over all, and requires the same set from both.
TEST(VertexGeometry, SweptIncidencesEqualTheFullScan)
{
    for (unsigned seed = 1; seed <= 3; seed++)
    {
        // Seed 2 uses the rotated support and seed 3 the sides of zero length, so each special
        // case is covered once.
        Tiling t(seed, seed == 2, seed == 3);
        t.generate(4, 50, 5);
        zvArray<PolygonId> ids;
        t.m_geometry->collectAllPolygons(ids);
        VG* vg = new VG(t.m_planes, ZV_NULL);
        vg->appendPlanarPolygons(*t.m_geometry, ids);
        // Every step leaves each record's own id at its index.
        for (const std::function<void(VG&)>& step :
             std::vector<std::function<void(VG&)>>{[](VG& g) { g.removeDuplicateVertices(); },
                                                   [](VG& g) { g.removeDuplicateLines(); },
                                                   [](VG& g) { ASSERT_TRUE(g.weldCoincidentVertices().isSuccess()); },
                                                   [](VG& g) { g.mergeCoincidentLines(); }})
        {
            step(*vg);
            checkStructure(*vg);
        }
        zvArray<zvcdIntAabb> bounds;
        vg->computePolygonAabbs(bounds);
        // One box per polygon is expected, and both searches take the same array.
        ASSERT_EQ(bounds.getSize(), int(t.m_polygons.size()));
        zvArray<VG::Incidence> scanned, swept;
        for (int v = 0; v < vg->m_vertices.getSize(); v++)
            vg->collectVertexLines(v, bounds, scanned);
        vg->collectAllVertexLinesSwept(bounds, swept);
        const auto sorted = [](const zvArray<VG::Incidence>& a)
        {
            // The two searches may list pairs in different orders, so both lists are sorted before
            // they are compared.
            std::vector<std::pair<int, int>> r;
            for (const VG::Incidence& i : a)
                r.push_back({i.m_vertexId, i.m_lineId});
            std::sort(r.begin(), r.end());
            return r;
        };
        const auto a = sorted(scanned), b = sorted(swept);
        EXPECT_EQ(a, b) << "seed " << seed;
        // In a sorted list equal pairs are neighbours, so this shows that no vertex and line pair
        // was reported twice.
        EXPECT_EQ(std::adjacent_find(a.begin(), a.end()), a.end());
        // Every vertex lies on at least the two lines of its own corner.
        EXPECT_GE(int(a.size()), 2 * vg->m_vertices.getSize());
        vg->removeReference();
    }
}

namespace
{
    /// Every vertex and edge record and every polygon's directed edges, word for word.
    std::vector<zvInt32> records(const VG& vg)
    {
        // Flattened into one list so that a single comparison covers everything. Line records are
        // left out, and a test that cares about them has to look at m_lines itself.
        std::vector<zvInt32> out;
        for (const VG::Vertex& v : vg.m_vertices)
            out.insert(out.end(), {v.m_planeIds[0], v.m_planeIds[1], v.m_planeIds[2], v.m_id, v.m_position[0],
                                   v.m_position[1], v.m_position[2], v.m_position[3]});
        for (const VG::Edge& e : vg.m_edges)
            out.insert(out.end(), {e.m_vertexIds[0], e.m_vertexIds[1], e.m_lineId, e.m_id});
        for (const zvUint32 id : polygonIds(vg))
        {
            const VG::VPolygon p = vg.getPolygon(id);
            for (int k = 0; k < p.getNumEdges(); k++)
                out.push_back(zvInt32(p.getEdgeId(k)));
        }
        return out;
    }
} // namespace

// The weld of a tiling's T-junction corners under each heap request refused in turn: refused, it fails with
// every record as it was (it went on without its pairs, rewriting the corners, or wrote through its refused
// lists); otherwise it welds as without refusals.
TEST(VertexGeometry, ARefusedWeldLeavesTheGeometryAsItWas)
{
    Tiling t(1, false, false);
    t.generate(4, 50, 5);
    zvArray<PolygonId> ids;
    t.m_geometry->collectAllPolygons(ids);
    const auto prepared = [&]()
    {
        VG* vg = new VG(t.m_planes, ZV_NULL);
        vg->appendPlanarPolygons(*t.m_geometry, ids);
        vg->removeDuplicateVertices();
        vg->removeDuplicateLines();
        return vg;
    };
    VG* whole = prepared();
    const std::vector<zvInt32> before = records(*whole);
    ASSERT_TRUE(whole->weldCoincidentVertices().isSuccess());
    const std::vector<zvInt32> welded = records(*whole);
    // If the weld changed nothing, a failed and a finished weld would look the same and the loop
    // below would prove nothing.
    ASSERT_NE(welded, before);
    whole->removeReference();
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int numRefused = 0;
    // The bound is only a cap. The loop normally ends at the first round whose refused request is
    // not reached.
    for (int refuse = 0; refuse < 256; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        // Prepared before the refusing heap is in place, so that only requests of the weld itself
        // are counted and refused.
        VG* vg = prepared();
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvResult result;
        {
            // The inner block ends the refusal before the records are read, since collecting them
            // takes memory as well.
            zvTest::ScopedHeap scope(refusing);
            result = vg->weldCoincidentVertices();
        }
        numRefused += result.isFailure();
        EXPECT_EQ(records(*vg), result.isFailure() ? before : welded);
        vg->removeReference();
        // Requests are numbered from 0. If the weld makes 5, the round with refuse = 5 sees a
        // count of 5 and no refusal, which makes it the last one. A failed check also ends the
        // loop, to avoid repeating it.
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
    // Guards against a loop that passes because nothing was refused.
    EXPECT_GT(numRefused, 2);
}

// A tiling's whole construction, of all its polygons and of a list of them, under each heap request refused
// in turn: it gives the records it gives without refusals or, reported, an empty geometry (or none); a
// refused step dropped a polygon unsaid or wrote through its refused lists before.
TEST(VertexGeometry, ARefusedConstructionIsWholeOrEmpty)
{
    Tiling t(1, false, false);
    t.generate(4, 50, 5);
    zvArray<PolygonId> ids;
    t.m_geometry->collectAllPolygons(ids);
    // Both overloads are run, the one that gathers the polygons itself and the one given a list.
    // As the list names all polygons, both face the same tiling.
    for (const bool listed : {false, true})
    {
        const auto build = [&]()
        { return listed ? VG::createFromPlanarGeometry(*t.m_geometry, ids) : VG::createFromPlanarGeometry(*t.m_geometry); };
        VG* whole = build();
        const std::vector<zvInt32> built = records(*whole);
        // The reference result must hold polygons, or an empty geometry after a refusal could pass
        // for a whole one.
        ASSERT_FALSE(whole->m_polys.getFirstPolygonId() == 0);
        whole->removeReference();
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        int numRefused = 0;
        for (int refuse = 0; refuse < 100000; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << (listed ? "listed" : "all") << ", request " << refuse);
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            VG* vg;
            {
                zvTest::ScopedHeap scope(refusing);
                vg = build();
            }
            // Either message counts as a report. The result is judged by this flag and not by
            // whether a request was refused.
            const bool reported = capture.hasId(0x5A17E0D1) || capture.hasId(0x5A17E0C1);
            if (vg == ZV_NULL)
            {
                EXPECT_TRUE(reported);
            }
            else
            {
                const std::vector<zvInt32> got = records(*vg);
                if (reported)
                {
                    EXPECT_TRUE(got.empty());
                    // records() does not cover the lines, so they need a check of their own before
                    // the geometry can be called empty.
                    EXPECT_TRUE(vg->m_lines.isEmpty());
                }
                else
                {
                    // Without a report the result must match word for word, so a polygon dropped
                    // in silence shows up here.
                    EXPECT_EQ(got, built);
                }
                vg->removeReference();
            }
            numRefused += reported;
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
        EXPECT_GT(numRefused, 10);
    }
}

#if ZV_TEST_HAVE_CGAL

namespace
{
    typedef CGAL::Cartesian<CGAL::Gmpq> Exact;
    typedef Exact::Point_3 Point;

    CGAL::Gmpq toGmpq(const zvSimdInt256& num, const zvSimdInt256& den)
    {
        const auto toMpz = [](const zvSimdInt256& v)
        {
            const unsigned __int128 lo = v.m_lo.getU128(), hi = v.m_hi.getU128();
            // The 256-bit value is handed over as four 64-bit words, the least significant first.
            const std::uint64_t words[4] = {std::uint64_t(lo), std::uint64_t(lo >> 64), std::uint64_t(hi),
                                            std::uint64_t(hi >> 64)};
            return zvTest::mpzFromWords(words, 4);
        };
        const zvTest::Mpz n = toMpz(num), d = toMpz(den);
        return CGAL::Gmpq(CGAL::Gmpz(n.get()), CGAL::Gmpz(d.get()));
    }

    Point exactPoint(const zvcdPlanarGeometryPlanesCollection& planes, const zvInt32* ids)
    {
        Plane p[3];
        for (int i = 0; i < 3; i++)
            planes.getPlane(zvUint32(ids[i]), p[i]);
        zvSimdInt256 x, y, z, w;
        zvcdPlanarGeometryPredicates::computeIntersectionExact(p, &x, &y, &z, &w);
        // A zero w means that the three planes do not meet in one point. EXPECT is used because
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_FALSE(w.equalZero().anyIsSet()) << ids[0] << " " << ids[1] << " " << ids[2];
        // The intersection comes as three numerators over the shared denominator w, so the
        // rational point is formed without rounding.
        return Point(toGmpq(x, w), toGmpq(y, w), toGmpq(z, w));
    }

    // Tests the vertex through its three planes and not through its stored position, so rounding
    // plays no part in the answer.
    bool vertexOnPlane(const zvcdPlanarGeometryPlanesCollection& planes, const zvInt32* ids, zvUint32 planeId)
    {
        Plane p[3], q;
        for (int i = 0; i < 3; i++)
            planes.getPlane(zvUint32(ids[i]), p[i]);
        planes.getPlane(planeId, q);
        return zvcdPlanarGeometryPredicates::vertexOnPlanes(p[0], p[1], p[2], &q, 1);
    }

    /// Checks a vertex geometry built from every polygon of the tiling on exact points.
    void checkExact(const Tiling& t, const VG& vg)
    {
        const zvcdPlanarGeometryPlanesCollection& planes = *t.m_planes;
        const int numVertices = vg.m_vertices.getSize();
        std::vector<Point> pts;
        for (int i = 0; i < numVertices; i++)
            pts.push_back(exactPoint(planes, vg.m_vertices[i].m_planeIds));

        // No two vertices are the same exact point.
        std::vector<int> order(static_cast<size_t>(numVertices));
        for (int i = 0; i < numVertices; i++)
            order[size_t(i)] = i;
        // Sorting indices by exact position brings equal points together, so comparing neighbours
        // is enough to rule out every duplicate pair.
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return CGAL::compare_xyz(pts[size_t(a)], pts[size_t(b)]) == CGAL::SMALLER; });
        for (size_t i = 1; i < order.size(); i++)
            ASSERT_NE(pts[size_t(order[i - 1])], pts[size_t(order[i])]) << order[i - 1] << " " << order[i];

        // Both planes of each edge's line hold both ends; no vertex lies strictly inside an edge.
        std::set<std::pair<int, int>> ends;
        for (int e = 0; e < vg.m_edges.getSize(); e++)
        {
            const VG::Edge& edge = vg.m_edges[e];
            const VG::Line& line = vg.m_lines[edge.m_lineId];
            // The ends are stored in ascending order, so two edges between the same vertices give
            // the same pair whichever way polygons run them, and the second insert fails.
            ASSERT_TRUE(ends.insert({edge.m_vertexIds[0], edge.m_vertexIds[1]}).second) << "edge twice " << e;
            for (int k = 0; k < 2; k++)
            {
                const zvInt32* vp = vg.m_vertices[edge.m_vertexIds[k]].m_planeIds;
                ASSERT_TRUE(vertexOnPlane(planes, vp, zvUint32(line.m_planeIds[0])));
                ASSERT_TRUE(vertexOnPlane(planes, vp, zvUint32(line.m_planeIds[1])));
            }
            const zvInt32* a = vg.m_vertices[edge.m_vertexIds[0]].m_position;
            const zvInt32* b = vg.m_vertices[edge.m_vertexIds[1]].m_position;
            for (int v = 0; v < numVertices; v++)
            {
                const zvInt32* p = vg.m_vertices[v].m_position;
                bool near = true;
                // A cheap filter on the integer positions, widened by 3 on each side, spares most
                // of the exact tests. For an edge from 0 to 100 a vertex at 103 still gets the
                // exact test, one at 104 does not.
                for (int c = 0; c < 3; c++)
                    near = near && p[c] >= std::min(a[c], b[c]) - 3 && p[c] <= std::max(a[c], b[c]) + 3;
                if (near && v != edge.m_vertexIds[0] && v != edge.m_vertexIds[1])
                {
                    ASSERT_FALSE(CGAL::are_strictly_ordered_along_line(pts[size_t(edge.m_vertexIds[0])], pts[size_t(v)],
                                                                       pts[size_t(edge.m_vertexIds[1])]))
                        << "vertex " << v << " inside edge " << e;
                }
            }
        }

        // Every edge is used at most once in each direction, and once only on the outer boundary.
        std::map<int, std::pair<int, int>> uses;
        const std::vector<zvUint32> ids = polygonIds(vg);
        for (zvUint32 id : ids)
        {
            const VG::VPolygon p = vg.getPolygon(id);
            for (int k = 0; k < p.getNumEdges(); k++)
            {
                const zvUint32 w = p.getEdgeId(k);
                // A new entry starts with both counts at zero. The first counts uses along the
                // record's direction, the second uses against it.
                auto& u = uses[int(w & VG::EDGE_ID_MASK)];
                (w & EFLIP ? u.second : u.first)++;
            }
        }
        // An edge that no polygon uses has no entry in the map, so equal sizes mean that no
        // orphaned edges are left.
        ASSERT_EQ(int(uses.size()), vg.m_edges.getSize());
        for (const auto& [e, u] : uses)
        {
            ASSERT_LE(u.first, 1) << e;
            ASSERT_LE(u.second, 1) << e;
            // Two polygons meeting at an edge run it in opposite directions, so an inner edge has
            // one use each way. A single use is right only if both ends lie on the same outer
            // side.
            if (u.first + u.second == 1)
            {
                bool onOuter = false;
                for (zvUint32 side : t.m_outer)
                {
                    onOuter = onOuter ||
                              (vertexOnPlane(planes, vg.m_vertices[vg.m_edges[e].m_vertexIds[0]].m_planeIds, side) &&
                               vertexOnPlane(planes, vg.m_vertices[vg.m_edges[e].m_vertexIds[1]].m_planeIds, side));
                }
                ASSERT_TRUE(onOuter) << "inner edge " << e << " used once";
            }
        }

        // Each cycle traces its source polygon: the corners in order, and
        // between two corners only points strictly inside that side, in order.
        ASSERT_EQ(ids.size(), t.m_polygons.size());
        for (zvUint32 id : ids)
        {
            const VG::VPolygon vp = vg.getPolygon(id);
            const PolygonId src = vp.getSourcePolygonId();
            const Geometry::Polygon sp = t.m_geometry->getPolygons()->getPolygon(src);
            const int n = t.m_geometry->getPolygons()->getNumBoundaryPlanes(src);
            std::vector<Point> corners;
            for (int k = 0; k < n; k++)
            {
                // Rebuilds corner k from the planes of the source polygon. For k = 0 of 4 sides
                // the index wraps to 3, the last boundary.
                zvInt32 triple[3] = {zvInt32(sp.getSupportPlaneId()), zvInt32(sp.getBoundaryPlaneId((k + n - 1) % n)),
                                     zvInt32(sp.getBoundaryPlaneId(k))};
                const Point c = exactPoint(planes, triple);
                // A side of zero length gives the same point twice in a row, and the vertex form
                // holds it once.
                if (corners.empty() || corners.back() != c)
                    corners.push_back(c);
            }
            // The same can happen across the wrap, where the last corner repeats the first one.
            while (corners.size() > 1 && corners.back() == corners.front())
                corners.pop_back();
            const std::vector<int> cyc = cycle(vg, id);
            // The split may add vertices to the cycle but must not lose a corner, so it can be
            // longer than the corner list and not shorter.
            ASSERT_GE(cyc.size(), corners.size());
            size_t start = 0;
            // The cycle need not begin at the source polygon's first corner, so that corner is
            // looked up first.
            while (start < cyc.size() && pts[size_t(cyc[start])] != corners[0])
                start++;
            ASSERT_LT(start, cyc.size()) << "polygon " << id << " lost its first corner";
            size_t j = 0;
            Point prev = corners[0];
            // Walks once around and ends on the starting vertex again. For a square with one
            // T-junction on a side that is 5 steps, 4 of them onto corners, so j ends at 4.
            for (size_t i = 1; i <= cyc.size(); i++)
            {
                const Point& p = pts[size_t(cyc[(start + i) % cyc.size()])];
                const Point& next = corners[(j + 1) % corners.size()];
                if (p == next)
                {
                    j++;
                    prev = p;
                    continue;
                }
                // Because prev moves along with the walk, each added point must lie beyond the one
                // before it and short of the next corner. A point out of order or off the side
                // fails.
                ASSERT_TRUE(CGAL::are_strictly_ordered_along_line(prev, p, next))
                    << "polygon " << id << " strays between corners " << j << " and " << j + 1;
                prev = p;
            }
            // Equality rules out a cycle that misses corners and also one that goes around twice.
            ASSERT_EQ(j, corners.size()) << "polygon " << id;
        }
    }
} // namespace

TEST(VertexGeometry, SeededTilingsHaveNoTJunctionsExactly)
{
    const struct
    {
        const char* name;
        bool rotated, zeroLength, twins;
        int globalCuts, localCuts, fan;
    } rows[] = {
        {"axis cuts", false, false, false, 6, 60, 0},
        {"rotated support", true, false, false, 6, 60, 0},
        {"fan of six", true, false, false, 3, 30, 6},
        {"zero-length corners", false, true, false, 4, 40, 5},
        {"rotated, zero-length corners", true, true, false, 5, 80, 7},
        {"cuts named by two planes", false, false, true, 6, 40, 5},
        {"rotated, cuts named by two planes", true, true, true, 6, 40, 6},
    };
    for (const auto& row : rows)
    {
        for (unsigned seed = 1; seed <= 4; seed++)
        {
            SCOPED_TRACE(std::string(row.name) + " seed " + std::to_string(seed));
            // The factor spreads the seeds apart, and the added 1 gives rotated rows other random
            // numbers than flat ones.
            Tiling t(seed * 7919u + (row.rotated ? 1u : 0u), row.rotated, row.zeroLength);
            // Must be set before generate, because splitBy reads it at every cut.
            t.m_twinCuts = row.twins;
            t.generate(row.globalCuts, row.localCuts, row.fan);
            zvTest::MessageCapture capture;
            VG* vg = t.build();
            checkStructure(*vg);
            checkExact(t, *vg);
            // Only the sides of zero length are reported.
            for (const std::string& l : capture.lines())
            {
                // Lines without a message id are other text and are not judged.
                if (l.find("[0x") == std::string::npos)
                    continue;
                // Rows without sides of zero length allow no message ids at all. The others allow
                // just these two, the same ones as the zero-length construction case.
                EXPECT_TRUE(row.zeroLength && (l.find("[0x1C43C052]") != std::string::npos ||
                                               l.find("[0x029C6443]") != std::string::npos))
                    << l;
            }
            // A fatal failure inside checkStructure or checkExact only leaves that helper. Without
            // this check the remaining tilings would still run and bury the first failure.
            if (HasFatalFailure())
                return;
        }
    }
}

#endif
