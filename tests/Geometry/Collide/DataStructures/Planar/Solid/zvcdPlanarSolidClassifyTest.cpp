/*
 * Checks how a solid held as a binary tree of planes sorts polygons into inside, boundary and
 * outside lists, clips them to its inside, and yields its own boundary, along with the slot table
 * that classification can borrow for id arrays. Helpers build trees by hand or from box planes,
 * and judge results by independent means: summed areas, centroids and a plain walk down the tree.
 * Solid and polygons refer to planes by id in the collection of one test body, so both must be
 * made from that body. Classification may add pieces to the body's geometry, so tests that compare
 * ids between runs start from equal bodies or work on copies. Solids, managers and geometries made
 * with new are given back through removeReference.
 */
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree3D.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{
    typedef zvcdPlanarSolid Solid;
    typedef Solid::NodeId NodeId;
    typedef zvUint32 PolygonId;
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    // Combined with a plane id by exclusive or, this names the same plane with its two sides
    // exchanged, so applying it twice gives the first id back.
    const zvUint32 FLIP = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
    const NodeId NO_NODE = Solid::INVALID_NODE_ID;

    /// Tree building by hand: createInternalNode leaves the parent links to us.
    NodeId leaf(Solid& s, zvUint32 type)
    {
        // The leaf starts without a parent; inner fills the link in when the leaf is hung under a
        // plane. A leaf used directly as the root keeps NO_NODE.
        return s.getNodes()->createNode(type, NO_NODE);
    }
    // The left child holds the space behind the plane, where the equation is negative, and the
    // right child the space in front. Both children must exist already, so trees grow from the
    // leaves up. The new node has no parent until a further call adopts it, and the last one made
    // can serve as the root. ClipToInside climbs these parent links, so a child left unlinked
    // would break its walk.
    NodeId inner(Solid& s, zvUint32 planeId, NodeId left, NodeId right)
    {
        const NodeId id = s.createInternalNode(planeId, left, right);
        (*s.getNodes())[int(id)].m_parent = NO_NODE;
        (*s.getNodes())[int(left)].m_parent = id;
        (*s.getNodes())[int(right)].m_parent = id;
        return id;
    }
    /// The cell behind every plane, the first at the top.
    NodeId chain(Solid& s, const std::vector<zvUint32>& planes)
    {
        NodeId n = leaf(s, Solid::NODE_TYPE_IN);
        // Runs backwards because each step puts a new node above the tree so far. For planes {p,
        // q} the IN leaf goes under q first and that node under p, which leaves p at the top. An
        // empty list returns the bare IN leaf.
        for (int i = int(planes.size()) - 1; i >= 0; i--)
        {
            n = inner(s, planes[i], n, leaf(s, Solid::NODE_TYPE_OUT));
        }
        return n;
    }

    // Returns six outward planes in the order +x, -x, +y, -y, +z, -z, so the upper face of axis a
    // is at index 2a and the lower one at 2a + 1. Tests pick faces by these positions. A point is
    // inside when all six equations are negative: with lo 2000 and hi 8000, x = 5000 gives 5000 -
    // 8000 = -3000 and -5000 + 2000 = -3000.
    std::vector<zvUint32> boxPlanes(zvTest::PlanarBody& body, const int (&lo)[3], const int (&hi)[3])
    {
        std::vector<zvUint32> f;
        for (int a = 0; a < 3; a++)
        {
            zvInt64 n[3] = {0, 0, 0};
            n[a] = 1;
            f.push_back(body.addPlane(n[0], n[1], n[2], -__int128(hi[a])));
            f.push_back(body.addPlane(-n[0], -n[1], -n[2], __int128(lo[a])));
        }
        return f;
    }

    // Callers that may clip everything away test the returned id against zero before they use it.
    PolygonId addClipped(zvTest::PlanarBody& body, zvUint32 support, const std::vector<zvUint32>& clip,
                         zvUint32 material)
    {
        return body.addClippedPolygon(support, clip, material);
    }

    // Corner k is where the support plane meets boundary planes k - 1 and k, so neighbouring
    // corners share a boundary plane and the list runs round the outline. This relies on the
    // boundary planes being stored in outline order. The results are rounded to doubles, hence the
    // tolerances in the tests.
    void corners(const zvcdPlanarGeometry& g, PolygonId id, std::vector<zvVector4d>& c)
    {
        const auto polygon = g.getPolygons()->getPolygon(id);
        const int n = g.getPolygons()->getNumBoundaryPlanes(id);
        c.resize(n);
        for (int k = 0; k < n; k++)
        {
            Plane t[3];
            g.getPlanesCollection()->getPlane(polygon.getSupportPlaneId(), t[0]);
            // Adding n before the modulo wraps the first corner to the last plane: with n = 4 and
            // k = 0 the index is 3.
            g.getPlanesCollection()->getPlane(polygon.getBoundaryPlaneId((k + n - 1) % n), t[1]);
            g.getPlanesCollection()->getPlane(polygon.getBoundaryPlaneId(k), t[2]);
            zvcdPlanarGeometry::approximateVertex(t, c[k]);
        }
    }

    // Splits the polygon into a fan of triangles from corner 0. The area comes from the length of
    // the summed cross products, the centroid from triangle centres weighted by triangle area. For
    // a flat convex outline both weightings agree. Asking for a centroid needs at least one
    // corner.
    double area(const zvcdPlanarGeometry& g, PolygonId id, double* centroid = nullptr)
    {
        std::vector<zvVector4d> c;
        corners(g, id, c);
        double s[3] = {0, 0, 0}, m[3] = {0, 0, 0}, total = 0.0;
        // The bound is written as k + 1 < size because size - 2 would wrap round for an unsigned
        // size below two. Fewer than three corners give no triangle and an area of zero.
        for (size_t k = 1; k + 1 < c.size(); k++)
        {
            double u[3], v[3];
            for (int a = 0; a < 3; a++)
            {
                u[a] = c[k].getComponent(a) - c[0].getComponent(a);
                v[a] = c[k + 1].getComponent(a) - c[0].getComponent(a);
            }
            const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double t = 0.5 * std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
            for (int a = 0; a < 3; a++)
            {
                s[a] += x[a];
                m[a] += t * (c[0].getComponent(a) + c[k].getComponent(a) + c[k + 1].getComponent(a)) / 3.0;
            }
            total += t;
        }
        if (centroid)
        {
            for (int a = 0; a < 3; a++)
            {
                // A polygon with no area has no weighted centre, so its first corner stands in and
                // a division by zero is avoided.
                centroid[a] = total > 0 ? m[a] / total : c[0].getComponent(a);
            }
        }
        return 0.5 * std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    }

    // A repeated id is counted again, so comparing this sum with the source area shows doubled
    // pieces as well as lost ones.
    double areaOf(const zvcdPlanarGeometry& g, const zvArray<PolygonId>& ids)
    {
        double a = 0.0;
        for (int i = 0; i < ids.getSize(); i++)
        {
            a += area(g, ids[i]);
        }
        return a;
    }

    /// The leaf type at a point by a walk of the tree on the exact equations in long double.
    zvUint32 leafTypeAt(const Solid& s, const double* p)
    {
        NodeId id = s.getRootNodeId();
        for (;;)
        {
            const Solid::Node& n = (*s.getNodes())[int(id)];
            // The whole type field is returned, and callers compare it with a bare leaf type, so a
            // leaf carrying extra flag bits would not match.
            if (!n.isInternal())
            {
                return n.m_typeAndFlags;
            }
            Plane plane;
            s.getPlanesCollection()->getPlane(n.m_planeId, plane);
            zvInt64Vector4 nrm;
            plane.getExactNormal(nrm);
            zvSimdInt128 w;
            plane.getExactOffset(w);
            // The offset is turned into a signed 128-bit value before it becomes floating point;
            // read as unsigned, a negative offset would become a huge positive one and send the
            // walk to the wrong side.
            const long double d = (long double)nrm.getComponent<0>() * p[0] +
                                  (long double)nrm.getComponent<1>() * p[1] +
                                  (long double)nrm.getComponent<2>() * p[2] + (long double)(__int128)w.getU128();
            // A point exactly on a plane goes right, so the answer means something only for points
            // clear of the planes on their path. This is why the tests ask about the centroids of
            // inside and outside pieces and leave boundary pieces out.
            id = d < 0 ? n.m_left : n.m_right;
        }
    }

    // Lets two runs be compared by the ids they return, repeats included, without fixing the order
    // of the ids.
    std::vector<PolygonId> sorted(const zvArray<PolygonId>& a)
    {
        std::vector<PolygonId> v(a.begin(), a.end());
        std::sort(v.begin(), v.end());
        return v;
    }

    struct Outputs
    {
        zvArray<PolygonId> in, bnd, out;
    };

    /// The convex solid of the box from 2000 to 8000 on each axis; its planes in planesOut.
    Solid* boxSolid(zvTest::PlanarBody& body, std::vector<zvUint32>& planesOut)
    {
        // The caller owns the returned solid and must call removeReference on it. The solid shares
        // the body's plane collection, so the ids in planesOut are valid for polygons added to the
        // body later.
        Solid* solid = new Solid(body.m_planes);
        const int lo[3] = {2000, 2000, 2000}, hi[3] = {8000, 8000, 8000};
        planesOut = boxPlanes(body, lo, hi);
        solid->buildConvex(planesOut.data(), int(planesOut.size()));
        return solid;
    }
} // namespace

TEST(PlanarSolidArrays, SlotTableGrowsAndResets)
{
    Solid::ArrayMgr* mgr = new Solid::ArrayMgr();
    EXPECT_FALSE(mgr->getFirstFreeSlot().isValid());
    // max(2c, c + 128) slots (1 for 2c when empty), chained in increasing order.
    EXPECT_EQ(mgr->allocArray().value(), 0u);
    // The first growth starts from zero slots: max(1, 0 + 128) = 128. The next 127 allocations
    // must be served from the chain without growing.
    EXPECT_EQ(mgr->getNumSlots(), 128);
    for (zvUint32 i = 1; i < 128; i++)
    {
        EXPECT_EQ(mgr->allocArray().value(), i);
    }
    EXPECT_EQ(mgr->getNumSlots(), 128);
    // The 129th allocation finds no free slot, so the table grows to max(2 * 128, 128 + 128) = 256
    // and hands out the first new slot.
    EXPECT_EQ(mgr->allocArray().value(), 128u);
    EXPECT_EQ(mgr->getNumSlots(), 256);
    // Freed slots go to the head of the free chain, so the last one freed comes back first: 9,
    // then 5.
    mgr->freeArray(Solid::ArrayId(5));
    mgr->freeArray(Solid::ArrayId(9));
    EXPECT_EQ(mgr->allocArray().value(), 9u);
    EXPECT_EQ(mgr->allocArray().value(), 5u);

    // Ids round-trip through the blocks, short arrays and long.
    for (int n : {1, 3, 4, 40})
    {
        const Solid::ArrayId id = mgr->allocArray();
        zvArray<PolygonId> ids, back;
        for (int k = 0; k < n; k++)
        {
            // The first id is 16 below 2 to the power 29 and the rest step down by 7, so the
            // values differ and fill the high bits; an id cut short or swapped in storage would
            // show in the comparison.
            ids.pushBack(PolygonId(0x1FFFFFF0 - 7 * k));
        }
        mgr->setArray(id, ids);
        // Appending adds to what the target holds, so back is a new empty array in each round.
        mgr->appendArray(id, back);
        EXPECT_EQ(std::vector<PolygonId>(back.begin(), back.end()), std::vector<PolygonId>(ids.begin(), ids.end()));
        mgr->freeArray(id);
    }
    EXPECT_EQ(mgr->validate(), ZV_SUCCESS);

    {
        zvTest::MessageCapture capture;
        // Storing an empty array is reported and refused. Slot 0 was allocated above but never
        // given contents, and its offset must still be zero afterwards.
        mgr->setArray(Solid::ArrayId(0), zvArray<PolygonId>());
        EXPECT_TRUE(capture.contains("srcPolyIds.getSize()"));
        EXPECT_EQ(mgr->getSlot(Solid::ArrayId(0))->m_offset, 0u);
        // Id 5000 lies past the 256 slots and trips the range check, while the default-made id
        // below holds the invalid value and trips the check on the id itself.
        mgr->freeArray(Solid::ArrayId(5000));
        EXPECT_TRUE(capture.contains("i >= 0 && i < m_size"));
        mgr->freeArray(Solid::ArrayId());
        EXPECT_TRUE(capture.contains("m_value != (TYPE)INVALID_VALUE"));
    }

    // A reset empties the table but keeps the memory behind it, so a pooled manager can be used
    // again without a new allocation of that storage. Ids start from 0 again, so those handed out
    // before the reset must not be kept.
    const int capacity = mgr->m_arrays.getCapacity();
    mgr->reset();
    EXPECT_EQ(mgr->getNumSlots(), 0);
    EXPECT_FALSE(mgr->getFirstFreeSlot().isValid());
    EXPECT_EQ(mgr->m_arrays.getCapacity(), capacity);
    EXPECT_EQ(mgr->getStorageSize(), 8);
    EXPECT_EQ(mgr->allocArray().value(), 0u);
    mgr->removeReference();
}

TEST(PlanarSolidClassify, Cases)
{
    struct Case
    {
        const char* name;
        // Builds the solid and the source polygons; the expected outputs name
        // source polygons by index, -1 a piece that is not a source polygon.
        void (*build)(zvTest::PlanarBody&, Solid&, std::vector<PolygonId>&);
        // For example, in {-1} with out {-1} expects one new piece on either side, while in {0}
        // expects the first source polygon itself to come back under its own id.
        std::vector<int> in, bnd, out;
    };
    const Case cases[] = {
        {"IN leaf returns all, by material",
         [](zvTest::PlanarBody& b, Solid& s, std::vector<PolygonId>& p)
         {
             s.setRootNodeId(leaf(s, Solid::NODE_TYPE_IN));
             // The sources are added with materials 3, 1 and 2, at indices 0, 1 and 2. Sorted by
             // material the expected order is therefore 1, 2, 0.
             const zvUint32 z = b.addPlane(0, 0, 1, -5000);
             for (zvUint32 m : {3u, 1u, 2u})
                 p.push_back(addClipped(b, z, {b.addPlane(1, 0, 0, -__int128(1000 * m))}, m));
         },
         {1, 2, 0},
         {},
         {}},
        {"OUT leaf returns all outside",
         [](zvTest::PlanarBody& b, Solid& s, std::vector<PolygonId>& p)
         {
             s.setRootNodeId(leaf(s, Solid::NODE_TYPE_OUT));
             p.push_back(addClipped(b, b.addPlane(0, 0, 1, -5000), {}, 4));
         },
         {},
         {},
         {0}},
        {"crossing the only plane gives two pieces",
         [](zvTest::PlanarBody& b, Solid& s, std::vector<PolygonId>& p)
         {
             // The solid is the half space x < 5000, and the polygon on z = 5000 reaches across
             // that plane. Both halves are new polygons, so neither list may hold the source id.
             const zvUint32 x = b.addPlane(1, 0, 0, -5000);
             s.buildConvex(&x, 1);
             p.push_back(addClipped(b, b.addPlane(0, 0, 1, -5000), {}, 4));
         },
         {-1},
         {},
         {-1}},
        {"pieces all inside restore the source",
         [](zvTest::PlanarBody& b, Solid& s, std::vector<PolygonId>& p)
         {
             const zvUint32 x = b.addPlane(1, 0, 0, -5000);
             // The plane x = 5000 may cut the polygon, but both sides are solid. As nothing of it
             // ends outside, the result must be the source id and not its two halves.
             s.setRootNodeId(inner(s, x, leaf(s, Solid::NODE_TYPE_IN), leaf(s, Solid::NODE_TYPE_IN)));
             p.push_back(addClipped(b, b.addPlane(0, 0, 1, -5000), {}, 4));
         },
         {0},
         {},
         {}},
        {"polygon inside a box face is boundary",
         [](zvTest::PlanarBody& b, Solid& s, std::vector<PolygonId>& p)
         {
             const int lo[3] = {2000, 2000, 2000}, hi[3] = {8000, 8000, 8000};
             const std::vector<zvUint32> f = boxPlanes(b, lo, hi);
             s.buildConvex(f.data(), int(f.size()));
             // The polygon lies on f[0], the face x = 8000, and spans 3000 to 7000 in y and z,
             // well within the face's 2000 to 8000. No box plane cuts it, so it comes back whole
             // as boundary.
             p.push_back(addClipped(b, f[0],
                                    {b.addPlane(0, 1, 0, -7000), b.addPlane(0, -1, 0, 3000), b.addPlane(0, 0, 1, -7000),
                                     b.addPlane(0, 0, -1, 3000)},
                                    6));
         },
         {},
         {0},
         {}},
        {"one material in and out keeps both ids",
         [](zvTest::PlanarBody& b, Solid& s, std::vector<PolygonId>& p)
         {
             const int lo[3] = {2000, 2000, 2000}, hi[3] = {8000, 8000, 8000};
             const std::vector<zvUint32> f = boxPlanes(b, lo, hi);
             s.buildConvex(f.data(), int(f.size()));
             const std::vector<zvUint32> square = {b.addPlane(1, 0, 0, -7000), b.addPlane(-1, 0, 0, 3000),
                                                   b.addPlane(0, 1, 0, -7000), b.addPlane(0, -1, 0, 3000)};
             // The first square lies at z = 5000 inside the box and the second at z = 9000 above
             // its top at 8000. They share material 9, so restoring whole sources has to tell
             // polygons apart by more than their material.
             p.push_back(addClipped(b, b.addPlane(0, 0, 1, -5000), square, 9));
             p.push_back(addClipped(b, b.addPlane(0, 0, 1, -9000), square, 9));
         },
         {0},
         {},
         {1}},
        {"on-plane polygon ending on the left subtree's boundary",
         [](zvTest::PlanarBody& b, Solid& s, std::vector<PolygonId>& p)
         {
             // The same plane twice on one path.
             const zvUint32 z = b.addPlane(0, 0, 1, -5000);
             // Below z = 5000 both nodes lead to IN, above it to OUT. The polygon lies on the
             // root's plane and meets the same plane again in the left subtree, yet must be
             // reported once, as boundary.
             const NodeId again = inner(s, z, leaf(s, Solid::NODE_TYPE_IN), leaf(s, Solid::NODE_TYPE_OUT));
             s.setRootNodeId(inner(s, z, again, leaf(s, Solid::NODE_TYPE_OUT)));
             p.push_back(addClipped(b, z, {b.addPlane(1, 0, 0, -6000)}, 2));
         },
         {},
         {0},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvTest::PlanarBody body;
        Solid* solid = new Solid(body.m_planes);
        std::vector<PolygonId> src;
        c.build(body, *solid, src);
        zvArray<PolygonId> ids;
        for (PolygonId id : src)
            ids.pushBack(id);
        // Measured before the call, so the reference value does not depend on anything
        // classification does to the geometry.
        const double srcArea = areaOf(*body.m_geometry, ids);
        Outputs o;
        // A stale entry that must be gone afterwards: the outputs are replaced, not appended to.
        o.in.pushBack(12345);
        solid->classifyPolygons(body.m_geometry, ids, o.in, o.bnd, o.out);
        const std::pair<const zvArray<PolygonId>*, const std::vector<int>*> checks[] = {
            {&o.in, &c.in}, {&o.bnd, &c.bnd}, {&o.out, &c.out}};
        for (const auto& [got, want] : checks)
        {
            ASSERT_EQ(got->getSize(), int(want->size()));
            for (size_t k = 0; k < want->size(); k++)
            {
                const int w = (*want)[k];
                if (w >= 0)
                    EXPECT_EQ((*got)[int(k)], src[w]);
                else
                    EXPECT_EQ(std::find(src.begin(), src.end(), (*got)[int(k)]), src.end());
            }
        }
        // The three lists together must cover the source once. A lost or doubled piece moves the
        // sum by far more than the relative tolerance allows.
        EXPECT_NEAR(areaOf(*body.m_geometry, o.in) + areaOf(*body.m_geometry, o.bnd) + areaOf(*body.m_geometry, o.out),
                    srcArea, 1e-6 * srcArea);

        // An empty source empties the outputs and nothing else.
        const int numPolygons = body.m_geometry->getPolygons()->getStorageSize();
        solid->classifyPolygons(body.m_geometry, zvArray<PolygonId>(), o.in, o.bnd, o.out);
        EXPECT_TRUE(o.in.isEmpty() && o.bnd.isEmpty() && o.out.isEmpty());
        EXPECT_EQ(body.m_geometry->getPolygons()->getStorageSize(), numPolygons);
        solid->removeReference();
    }
}

TEST(PlanarSolidClassify, TimersAndPooledManager)
{
    zvTest::PlanarBody body;
    std::vector<zvUint32> f;
    Solid* solid = boxSolid(body, f);
    zvArray<PolygonId> ids;
    ids.pushBack(addClipped(body, body.addPlane(0, 0, 1, -5000), {}, 1));
    Outputs o;
    std::vector<std::string> labels;
    {
        zvTest::TimerCapture capture;
        solid->classifyPolygons(body.m_geometry, ids, o.in, o.bnd, o.out);
        labels = capture.labels();
    }
    // Three begin and end pairs are the least that makes sense here: setup, one round of
    // predicates, restore. Stopping on fewer also keeps the index labels.size() - 2 below from
    // wrapping round.
    ASSERT_GE(labels.size(), 6u);
    EXPECT_EQ(labels[0], "TtInits");
    EXPECT_EQ(labels[1], "Et");
    EXPECT_EQ(labels[labels.size() - 2], "TtPolysRestore");
    EXPECT_EQ(labels.back(), "Et");
    int predicates = 0;
    // Walks the pairs between the first and the last. With 6 labels only i = 2 passes the test,
    // since 4 + 2 is not below 6.
    for (size_t i = 2; i + 2 < labels.size(); i += 2)
    {
        EXPECT_EQ(labels[i], "TtPredicates");
        EXPECT_EQ(labels[i + 1], "Et");
        predicates++;
    }
    // The box has six planes, which sets the lower bound on the rounds.
    EXPECT_GE(predicates, 6);
    EXPECT_EQ(o.in.getSize(), 1);
    // The polygon on z = 5000 is cut by the four side planes, and each cut takes one strip off the
    // outside. The top and bottom planes run parallel to it and cut nothing, so one inside piece
    // and four strips remain.
    EXPECT_EQ(o.out.getSize(), 4);
    solid->removeReference();
}

// A plane through a box, a polygon on its top face and one beside it, classified against the box's solid with a
// fresh manager under each heap request refused in turn: the classes are those without refusals or, reported
// and never as an assert, all three empty.
TEST(PlanarSolidClassify, ClassesUnderRefusalsAreWholeOrReportedEmpty)
{
    // Builds an equal body from nothing on each call, so polygon ids match from run to run and the
    // classes can be compared directly. Ids are copied into plain vectors because the body is gone
    // once the lambda returns.
    const auto classify = [](zvMemoryAllocator* refusing, bool& reported)
    {
        zvTest::PlanarBody body;
        std::vector<zvUint32> f;
        Solid* solid = boxSolid(body, f);
        zvArray<PolygonId> ids;
        ids.pushBack(addClipped(body, body.addPlane(0, 0, 1, -5000), {}, 1));
        // The second polygon fills the box face on f[0], the plane x = 8000, and must come back as
        // boundary.
        ids.pushBack(addClipped(body, f[0], {f[2], f[3], f[4], f[5]}, 2));
        // This box starts at x = 8500, past the solid's end at 8000, but its upper z face is at
        // the same height 8000. Its polygon thus lies on one of the solid's planes and is still
        // outside.
        const int beside[3] = {8500, 2000, 2000}, far[3] = {9500, 8000, 8000};
        const std::vector<zvUint32> g = boxPlanes(body, beside, far);
        ids.pushBack(addClipped(body, g[4], {g[0], g[1], g[2], g[3]}, 3));
        Outputs o;
        {
            zvTest::MessageCapture capture;
            // The refusing heap is put in place after the body, solid and polygons exist, so
            // refusals strike the classification alone. It is removed again before the captured
            // messages are read. The reference run passes null and uses the normal heap.
            std::unique_ptr<zvTest::ScopedHeap> scope(refusing ? new zvTest::ScopedHeap(*refusing) : ZV_NULL);
            solid->classifyPolygons(body.m_geometry, ids, o.in, o.bnd, o.out);
            scope.reset();
            reported = !capture.lines().empty();
            EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
        }
        solid->removeReference();
        std::vector<std::vector<PolygonId>> classes;
        for (const zvArray<PolygonId>* list : {&o.in, &o.bnd, &o.out})
            classes.emplace_back(list->begin(), list->end());
        return classes;
    };
    bool reported;
    const auto expected = classify(ZV_NULL, reported);
    ASSERT_EQ(expected[0].size(), 1u);
    ASSERT_EQ(expected[1].size(), 1u);
    // Four strips cut from the first polygon plus the whole polygon beside the box.
    ASSERT_EQ(expected[2].size(), 5u);
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        // A new allocator for each round starts the request count afresh, so refuse picks the
        // request by its position within this one run.
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        const auto got = classify(&refusing, reported);
        // A run may get through a refusal, but then its classes must equal the expected ones. Any
        // other result has to be reported and leave all three lists empty; a partial answer fails.
        if (got != expected)
        {
            EXPECT_TRUE(reported);
            EXPECT_TRUE(got[0].empty() && got[1].empty() && got[2].empty());
        }
        // Ends when the run made no more requests than the index to refuse, which means the
        // refusal was not reached and larger indices would change nothing. A failure also ends the
        // loop, so one fault is not repeated for the remaining requests.
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

TEST(PlanarSolidClassify, RandomPolygonsPartitionTheSource)
{
    for (zvUint32 seed = 1; seed <= 12; seed++)
    {
        SCOPED_TRACE(seed);
        // Twin bodies: one classified with a local manager, one with a pooled reset one.
        std::unique_ptr<zvTest::PlanarBody> twins[2] = {std::make_unique<zvTest::PlanarBody>(),
                                                        std::make_unique<zvTest::PlanarBody>()};
        Solid* solids[2];
        zvArray<PolygonId> ids[2];
        for (int t = 0; t < 2; t++)
        {
            zvTest::PlanarBody& body = *twins[t];
            // Both twins draw from the same seed in the same order, so they get equal planes,
            // polygons and ids. A draw made for one twin alone would shift the numbers after it
            // and spoil the comparison.
            zvPseudoRandomGenerator rng(seed);
            // Gives a value from from up to to - 1, so coord(3000, 5000) yields 3000 to 4999. The
            // upper limit must be larger than the lower, or the modulo would divide by zero.
            const auto coord = [&](int from, int to) { return from + int(rng.getRand32() % zvUint32(to - from)); };
            solids[t] = new Solid(body.m_planes);
            if (seed % 3 == 0)
            {
                // Two boxes, apart, from their faces.
                const int loA[3] = {1000, 1000, 1000}, hiA[3] = {coord(3000, 5000), 6000, 7000};
                // The first box ends at x = 4999 at most and the second begins at 6000, so a gap
                // remains for each seed.
                const int loB[3] = {6000, coord(1000, 3000), 2000}, hiB[3] = {9000, 8000, coord(5000, 9000)};
                body.addBox(loA, hiA);
                body.addBox(loB, hiB);
                // The build has its own generator with a fixed seed, so however many numbers it
                // draws, the sequence for the polygons below is not disturbed.
                zvPseudoRandomGenerator build(13);
                solids[t]->buildFromBoundaryPolygons(body.m_geometry, build, body.supportPlanes(), body.polygonIds(),
                                                     false);
            }
            else
            {
                // A box cut by oblique planes.
                const int lo[3] = {coord(1000, 3000), coord(1000, 3000), coord(1000, 3000)};
                const int hi[3] = {coord(6000, 9000), coord(6000, 9000), coord(6000, 9000)};
                std::vector<zvUint32> planes = boxPlanes(body, lo, hi);
                for (int k = 0; k < 3; k++)
                {
                    const zvInt64 n[3] = {zvInt64(rng.getRand32() % 7) - 3, zvInt64(rng.getRand32() % 7) - 3,
                                          zvInt64(rng.getRand32() % 7) - 3};
                    if (n[0] == 0 && n[1] == 0 && n[2] == 0)
                        continue;
                    // Puts the value at the centre (5000, 5000, 5000) at -1500 times the sum of
                    // the absolute normal components, so the centre stays behind the plane and the
                    // solid is never cut away whole. For the normal (1, 0, 0) the offset is -5000
                    // - 1500 = -6500, the plane x = 6500.
                    const __int128 w = -(__int128)(n[0] * 5000 + n[1] * 5000 + n[2] * 5000) -
                                       __int128(std::llabs(n[0]) + std::llabs(n[1]) + std::llabs(n[2])) * 1500;
                    planes.push_back(body.addPlane(n[0], n[1], n[2], w));
                }
                solids[t]->buildConvex(planes.data(), int(planes.size()));
            }
            for (int k = 0; k < 25; k++)
            {
                zvInt64 n[3];
                // A zero normal describes no plane, so the three components are drawn again until
                // one differs from zero.
                do
                {
                    for (zvInt64& c : n)
                        c = zvInt64(rng.getRand32() % 11) - 5;
                } while (n[0] == 0 && n[1] == 0 && n[2] == 0);
                const int p[3] = {coord(1500, 8500), coord(1500, 8500), coord(1500, 8500)};
                // The offset is minus the dot product of normal and p, which makes the plane pass
                // exactly through p. The clip planes below then bound the polygon by a box
                // reaching r to either side of p on each axis.
                const zvUint32 support =
                    body.addPlane(n[0], n[1], n[2], -(__int128)(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]));
                std::vector<zvUint32> clip;
                for (int a = 0; a < 3; a++)
                {
                    zvInt64 e[3] = {0, 0, 0};
                    e[a] = 1;
                    const int r = coord(500, 3000);
                    clip.push_back(body.addPlane(e[0], e[1], e[2], -__int128(p[a] + r)));
                    clip.push_back(body.addPlane(-e[0], -e[1], -e[2], __int128(p[a] - r)));
                }
                const PolygonId id = addClipped(body, support, clip, rng.getRand32() % 6);
                // A zero id means no polygon was made and is left out. The twins agree on which
                // ones are skipped.
                if (id)
                    ids[t].pushBack(id);
            }
        }

        Outputs local, pooled;
        solids[0]->classifyPolygons(twins[0]->m_geometry, ids[0], local.in, local.bnd, local.out);
        Solid::ArrayMgr* mgr = new Solid::ArrayMgr();
        // A used manager, reset, gives the same as a fresh one.
        {
            zvArray<PolygonId> one;
            one.pushBack(ids[1][0]);
            Outputs scratch;
            // Classification adds polygons to the geometry it is given. Working on a copy leaves
            // the second twin as built, so the ids from the final run can be compared with those
            // of the first twin.
            zvcdPlanarGeometry* copy = zvcdPlanarGeometry::createCopy(*twins[1]->m_geometry);
            solids[1]->classifyPolygons(copy, one, scratch.in, scratch.bnd, scratch.out, mgr);
            copy->removeReference();
            mgr->reset();
        }
        // Without a reset, calls give back every slot they take: a reused manager does not grow.
        int slots[2] = {0, 0};
        // Both calls start from an equal copy and the same source. The first may enlarge the
        // table; if it kept a slot, the second would run short sooner and could enlarge it again.
        for (int call = 0; call < 2; call++)
        {
            Outputs scratch;
            zvcdPlanarGeometry* copy = zvcdPlanarGeometry::createCopy(*twins[1]->m_geometry);
            solids[1]->classifyPolygons(copy, ids[1], scratch.in, scratch.bnd, scratch.out, mgr);
            copy->removeReference();
            slots[call] = mgr->getNumSlots();
        }
        EXPECT_EQ(slots[0], slots[1]);
        mgr->reset();
        solids[1]->classifyPolygons(twins[1]->m_geometry, ids[1], pooled.in, pooled.bnd, pooled.out, mgr);
        mgr->removeReference();
        // The ids must agree exactly, not just the areas, so the choice of manager may not affect
        // which pieces are made. Only the order within a list is left open.
        EXPECT_EQ(sorted(local.in), sorted(pooled.in));
        EXPECT_EQ(sorted(local.bnd), sorted(pooled.bnd));
        EXPECT_EQ(sorted(local.out), sorted(pooled.out));

        const zvcdPlanarGeometry& g = *twins[0]->m_geometry;
        const double src = areaOf(g, ids[0]);
        EXPECT_NEAR(areaOf(g, local.in) + areaOf(g, local.bnd) + areaOf(g, local.out), src, 1e-7 * src);
        for (int i = 0; i < local.in.getSize(); i++)
        {
            // The centroid of a convex piece with area lies within it, away from its cut edges, so
            // the separate tree walk should reach the leaf type the piece was sorted under.
            double c[3];
            area(g, local.in[i], c);
            EXPECT_EQ(leafTypeAt(*solids[0], c), zvUint32(Solid::NODE_TYPE_IN)) << local.in[i];
        }
        for (int i = 0; i < local.out.getSize(); i++)
        {
            double c[3];
            area(g, local.out[i], c);
            EXPECT_EQ(leafTypeAt(*solids[0], c), zvUint32(Solid::NODE_TYPE_OUT)) << local.out[i];
        }
        solids[0]->removeReference();
        solids[1]->removeReference();
    }
}

TEST(PlanarSolidClassify, ClipToInside)
{
    zvTest::PlanarBody body;
    // With x from 2000 to 5000 and y from 2000 to 8000, the section at z = 5000 measures 3000 by
    // 6000, the area expected below.
    const int loA[3] = {2000, 2000, 2000}, hiA[3] = {5000, 8000, 8000};
    const std::vector<zvUint32> a = boxPlanes(body, loA, hiA);
    const zvUint32 z = body.addPlane(0, 0, 1, -5000);
    // A big square on z = 5000 reaching past the box on every side.
    const std::vector<zvUint32> square = {body.addPlane(1, 0, 0, -9000), body.addPlane(-1, 0, 0, 1000),
                                          body.addPlane(0, 1, 0, -9000), body.addPlane(0, -1, 0, 1000)};
    zvArray<PolygonId> src;
    src.pushBack(addClipped(body, z, square, 1));
    // This square lies at z = 8500, above the box top at 8000, so it must add nothing to the
    // results.
    src.pushBack(addClipped(body, body.addPlane(0, 0, 1, -8500), square, 1));

    // Without an IN leaf the output stays as it was.
    {
        Solid* s = new Solid(body.m_planes);
        s->setRootNodeId(leaf(*s, Solid::NODE_TYPE_OUT));
        zvArray<PolygonId> out;
        // A marker entry: it must survive when the solid has no inside leaf, and must be gone in
        // the next block, where there is one.
        out.pushBack(77);
        s->clipPolygonsToInside(body.m_geometry, src, out);
        EXPECT_EQ(std::vector<PolygonId>(out.begin(), out.end()), std::vector<PolygonId>{77});
        s->removeReference();
    }
    // One IN leaf: emptied first, then the part inside.
    {
        Solid* s = new Solid(body.m_planes);
        s->buildConvex(a.data(), int(a.size()));
        zvArray<PolygonId> out;
        out.pushBack(77);
        s->clipPolygonsToInside(body.m_geometry, src, out);
        ASSERT_EQ(out.getSize(), 1);
        EXPECT_NEAR(area(*body.m_geometry, out[0]), 3000.0 * 6000.0, 1e-3);
        s->removeReference();
    }
    // Cells sharing planes: the common planes cut once give the parts that
    // clipping each cell from scratch gives, cell after cell.
    {
        Solid* s = new Solid(body.m_planes);
        const zvUint32 mid = body.addPlane(0, 1, 0, -5000);
        const zvUint32 diag = body.addPlane(1, 1, 0, -9000);
        // Box A split at y = 5000; its upper half split again by a diagonal.
        const NodeId upper = inner(*s, diag, leaf(*s, Solid::NODE_TYPE_IN), leaf(*s, Solid::NODE_TYPE_IN));
        // The flipped plane puts y > 5000 on the left, so upper is the left child although it lies
        // on the plane's positive side. This way a cell's path holds a flipped plane id as well as
        // plain ones.
        NodeId n = inner(*s, mid ^ FLIP, upper, leaf(*s, Solid::NODE_TYPE_IN));
        // Wraps the split cells in the box planes from the last to the first, as chain does, so
        // the three cells share those six planes.
        for (int i = int(a.size()) - 1; i >= 0; i--)
            n = inner(*s, a[i], n, leaf(*s, Solid::NODE_TYPE_OUT));
        s->setRootNodeId(n);
        zvArray<PolygonId> out;
        s->clipPolygonsToInside(body.m_geometry, src, out);

        // From scratch, IN leaves in node order, each by all its planes.
        std::vector<double> want;
        for (int i = 0; i < s->getNodes()->getSize(); i++)
        {
            if ((*s->getNodes())[i].m_typeAndFlags != Solid::NODE_TYPE_IN)
                continue;
            std::vector<zvUint32> planes;
            // Climbs from the leaf to the root and collects the planes that bound its cell. A left
            // child lies behind its parent's plane and takes the id as it is; a right child lies
            // in front and takes the flipped id, so that the cell is behind each collected plane.
            for (NodeId c = NodeId(i); c != s->getRootNodeId();)
            {
                const Solid::Node& p = (*s->getNodes())[int((*s->getNodes())[int(c)].m_parent)];
                planes.push_back(p.m_left == c ? p.m_planeId : p.m_planeId ^ FLIP);
                c = (*s->getNodes())[int(c)].m_parent;
            }
            for (int k = 0; k < src.getSize(); k++)
            {
                // Starts from the square because the source is itself bounded by it; the cell's
                // planes then cut that down further.
                std::vector<zvUint32> clip = square;
                clip.insert(clip.end(), planes.begin(), planes.end());
                const zvcdPlanarGeometry::PolygonId sup =
                    body.m_geometry->getPolygons()->getPolygon(src[k]).getSupportPlaneId();
                const PolygonId part = addClipped(body, sup, clip, 1);
                // Sources that miss the cell give no polygon, as for the square at z = 8500, and
                // must not count as pieces of area zero.
                if (part)
                    want.push_back(area(*body.m_geometry, part));
            }
        }
        std::vector<double> got;
        for (int i = 0; i < out.getSize(); i++)
            got.push_back(area(*body.m_geometry, out[i]));
        // Areas are sorted because the comparison does not depend on the order of the pieces. At z
        // = 5000 the lower half gives 3000 * 3000 = 9 million, and the diagonal x + y = 9000
        // splits the upper half into a triangle of 2000 * 2000 / 2 = 2 million and a rest of 7
        // million, together the 18 million checked below.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_NEAR(got[k], want[k], 1e-3);
        EXPECT_NEAR(std::accumulate(got.begin(), got.end(), 0.0), 3000.0 * 6000.0, 1e-3);
        s->removeReference();
    }
}

TEST(PlanarSolidClassify, ExtractBoundaryOfAdjacentBoxes)
{
    zvTest::PlanarBody body;
    const int loA[3] = {2000, 2000, 2000}, hiA[3] = {5000, 8000, 8000};
    const int loB[3] = {5000, 2000, 2000}, hiB[3] = {8000, 8000, 8000};
    const std::vector<zvUint32> a = boxPlanes(body, loA, hiA);
    const std::vector<zvUint32> b = boxPlanes(body, loB, hiB);
    // Split at x = 5000 into two box cells.
    Solid* s = new Solid(body.m_planes);
    // a[0] is left out because the root already splits on it, and b[1] is left out of the right
    // cell for the same reason: it is the plane x = 5000 seen from the other side.
    const NodeId left = chain(*s, {a[1], a[2], a[3], a[4], a[5]});
    const NodeId right = chain(*s, {b[0], b[2], b[3], b[4], b[5]});
    s->setRootNodeId(inner(*s, a[0], left, right));

    double areas[2];
    for (bool connectivity : {false, true})
    {
        SCOPED_TRACE(connectivity);
        zvcdPlanarGeometry* cellsGeometry = new zvcdPlanarGeometry(body.m_planes);
        zvcdConvexCellsTree3D* tree = new zvcdConvexCellsTree3D(cellsGeometry, connectivity);
        tree->buildFromSolid(s);
        // The target starts without a plane collection. Extraction must give it the solid's own,
        // which the check after the call confirms.
        zvcdPlanarGeometry* out = new zvcdPlanarGeometry(ZV_NULL);
        s->extractBoundary(*tree, out);
        EXPECT_EQ(out->getPlanesCollection(), body.m_planes);
        zvArray<PolygonId> ids;
        out->collectAllPolygons(ids);
        areas[connectivity] = areaOf(*out, ids);
        // Outward faces enclose the union; none lies on the shared plane.
        EXPECT_NEAR(zvTest::PlanarBody::volumeOf(*out, std::vector<PolygonId>(ids.begin(), ids.end())),
                    6000.0 * 6000.0 * 6000.0, 1e-9 * 6000.0 * 6000.0 * 6000.0);
        for (int i = 0; i < ids.getSize(); i++)
        {
            // A face on the shared plane would have its centroid at x = 5000. The faces of the
            // left box centre at 2000 or 3500 and those of the right box at 6500 or 8000, so the
            // check picks out the inner wall alone.
            double c[3];
            area(*out, ids[i], c);
            EXPECT_NE(c[0], 5000.0);
        }
        // With connectivity on, the tree can also extract the boundary from its solid leaf cells
        // directly. Both routes must give the same number of polygons and the same area; areas[1]
        // was filled earlier in this same round.
        if (connectivity)
        {
            zvArray<zvcdConvexCellsCollection::CellId> cells;
            tree->collectSolidLeafCells(cells);
            zvcdPlanarGeometry* direct = new zvcdPlanarGeometry(body.m_planes);
            zvArray<PolygonId> directIds;
            tree->extractBoundaryPolygons(cells, direct, directIds);
            EXPECT_EQ(ids.getSize(), directIds.getSize());
            EXPECT_NEAR(areaOf(*direct, directIds), areas[1], 1e-6);
            direct->removeReference();
        }
        out->removeReference();
        tree->removeReference();
        cellsGeometry->removeReference();
    }
    // The union is a cube with edge 6000, so six faces of 36 million each. If the inner wall were
    // kept from both cells, the sum would be 72 million too large.
    EXPECT_NEAR(areas[0], 6.0 * 6000.0 * 6000.0, 1e-3);
    EXPECT_NEAR(areas[1], 6.0 * 6000.0 * 6000.0, 1e-3);
    s->removeReference();
}
