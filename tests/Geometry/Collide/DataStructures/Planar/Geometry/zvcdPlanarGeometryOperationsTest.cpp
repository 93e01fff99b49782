#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryCorners.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometry Geometry;
    typedef zvcdPlanarGeometryPredicates P;
    typedef Geometry::PolygonId PolygonId;
    using zvTest::makePlanarPlane;
    const zvUint32 FLIP = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
    const zvUint32 INVALID_PLANE = zvcdPlanarGeometryPrimitives::INVALID_PLANE_ID;
    const zvUint32 NO_VERTEX = zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID;

    enum PlaneIndex
    {
        Z0 = 6,
        Z5,
        X0,
        X10,
        Y0,
        Y10,
        XY8,
        DIAG, // x = y, front side x > y
        X5,
        Y5,
        XPY10, // x + y = 10: through the corners (0, 10) and (10, 0)
        NUM_TEST_PLANES
    };

    /// Planes 6.. of a collection of scale 1: z = 0, z = 5, the outward sides
    /// of the square [0, 10]^2 and a few cutting planes.
    struct Fixture
    {
        explicit Fixture(zvcdPlanarGeometryPlanesCollection* planes = ZV_NULL)
            : m_planes(planes ? planes : makePlanes()), m_geometry(new Geometry(m_planes))
        {
            if (planes)
                planes->addReference();
        }
        ~Fixture()
        {
            m_geometry->removeReference();
            m_planes->removeReference();
        }
        static zvcdPlanarGeometryPlanesCollection* makePlanes()
        {
            zvcdPlanarGeometryPlanesCollection* c = new zvcdPlanarGeometryPlanesCollection();
            c->setPositionScale(1.0f);
            const zvcdPlanarGeometryPrimitives::Plane planes[] = {
                makePlanarPlane(0, 0, 1, 0),   makePlanarPlane(0, 0, 1, -5), makePlanarPlane(-1, 0, 0, 0),
                makePlanarPlane(1, 0, 0, -10), makePlanarPlane(0, -1, 0, 0), makePlanarPlane(0, 1, 0, -10),
                makePlanarPlane(1, 1, 0, -8),  makePlanarPlane(1, -1, 0, 0), makePlanarPlane(1, 0, 0, -5),
                makePlanarPlane(0, 1, 0, -5),  makePlanarPlane(1, 1, 0, -10)};
            for (const auto& p : planes)
                c->accessPlanes().pushBack(p);
            return c;
        }

        PolygonId add(zvUint32 support, std::vector<zvUint32> boundaries, zvUint32 material = 3)
        {
            const int n = int(boundaries.size());
            const PolygonId id = m_geometry->getPolygons()->addPolygon(support, material, n);
            Geometry::Polygon polygon = m_geometry->getPolygons()->getPolygon(id);
            for (int k = 0; k < n; k++)
            {
                polygon.setBoundaryPlaneId(k, boundaries[k]);
                polygon.setVertexId(k, NO_VERTEX);
            }
            m_geometry->computePolygonVertices(id);
            return id;
        }
        /// Corners (0, 10), (0, 0), (10, 0), (10, 10).
        PolygonId square(zvUint32 support = Z0) { return add(support, {X0, Y0, X10, Y10}); }

        Geometry::Polygon poly(PolygonId id) { return m_geometry->getPolygons()->getPolygon(id); }
        int numBounds(PolygonId id) { return m_geometry->getPolygons()->getNumBoundaryPlanes(id); }
        std::vector<zvUint32> bounds(PolygonId id)
        {
            std::vector<zvUint32> b;
            for (int k = 0; k < numBounds(id); k++)
                b.push_back(poly(id).getBoundaryPlaneId(k));
            return b;
        }
        std::vector<zvUint32> vertexIds(PolygonId id)
        {
            std::vector<zvUint32> v;
            for (int k = 0; k < numBounds(id); k++)
                v.push_back(poly(id).getVertexId(k));
            return v;
        }
        /// The polygon's corners as integer (x, y) pairs, exactly.
        std::vector<std::pair<int, int>> corners(PolygonId id)
        {
            zvGeometry g;
            m_geometry->extractPolygonGeometry(id, g);
            std::vector<std::pair<int, int>> c;
            for (int k = 0; k < g.m_vertices.getSize(); k++)
                c.push_back({int(g.m_vertices[k].getComponent<0>()), int(g.m_vertices[k].getComponent<1>())});
            return c;
        }
        std::vector<PolygonId> polygons() const
        {
            zvArray<PolygonId> ids;
            m_geometry->collectAllPolygons(ids);
            return std::vector<PolygonId>(ids.begin(), ids.begin() + ids.getSize());
        }

        zvcdPlanarGeometryPlanesCollection* m_planes;
        Geometry* m_geometry;
    };

    zvArray<PolygonId> idList(const std::vector<PolygonId>& ids)
    {
        zvArray<PolygonId> a;
        for (PolygonId id : ids)
            a.pushBack(id);
        return a;
    }
    std::vector<std::pair<int, int>> pairs(std::initializer_list<std::pair<int, int>> l)
    {
        return l;
    }
    /// b turned so that it starts where a does (a part starts at the boundary
    /// before its corner 0), or b itself when a's start is not in it.
    template <typename T> std::vector<T> turned(const std::vector<T>& a, std::vector<T> b)
    {
        const auto it = a.empty() ? b.end() : std::find(b.begin(), b.end(), a[0]);
        if (it != b.end())
            std::rotate(b.begin(), it, b.end());
        return b;
    }
} // namespace

TEST(PlanarGeometryVertices, CacheRebuildComputeAndCheck)
{
    Fixture f;
    const PolygonId a = f.square(), b = f.add(Z5, {X0, Y0, XY8});
    // Rebuilding numbers the slots polygon after polygon in id order.
    f.m_geometry->getVertices()->pushBack(zvVector4d(1, 2, 3, 4));
    f.m_geometry->rebuildVertexStorage(16);
    EXPECT_EQ(f.m_geometry->getVertices()->getSize(), 7);
    EXPECT_EQ(f.vertexIds(a), (std::vector<zvUint32>{0, 1, 2, 3}));
    EXPECT_EQ(f.vertexIds(b), (std::vector<zvUint32>{4, 5, 6}));
    const zvVector4d& v1 = (*f.m_geometry->getVertices())[1];
    EXPECT_EQ(v1.getComponent<0>(), 0.0);
    EXPECT_EQ(v1.getComponent<1>(), 0.0);

    // Only slots without a vertex get one.
    f.poly(b).setVertexId(1, NO_VERTEX);
    f.m_geometry->computePolygonVertices(b);
    EXPECT_EQ(f.vertexIds(b), (std::vector<zvUint32>{4, 7, 6}));
    f.m_geometry->computePolygonVertices(a);
    EXPECT_EQ(f.m_geometry->getVertices()->getSize(), 8);

    // The check allows 2 units exactly and reports beyond.
    struct Case
    {
        double m_dx;
        int m_reports;
    } cases[] = {{0.0, 0}, {2.0, 0}, {2.001, 1}};
    for (const Case& c : cases)
    {
        f.m_geometry->rebuildVertexStorage();
        (*f.m_geometry->getVertices())[2].setComponent<0>(10.0 + c.m_dx);
        zvTest::MessageCapture capture;
        f.m_geometry->checkPolygonVertexCache(a);
        EXPECT_EQ(capture.count("Invalid caches value!!"), c.m_reports) << c.m_dx;
    }
    // Records the heap refuses a block are not kept: the check still ends,
    // recomputes every corner and reports the same.
    for (const Case& c : cases)
    {
        f.m_geometry->rebuildVertexStorage();
        f.m_geometry->getVertices()->m_checked.clearAndDeallocate();
        (*f.m_geometry->getVertices())[2].setComponent<0>(10.0 + c.m_dx);
        zvTest::MessageCapture capture;
        zvTest::FailingAllocator refusing(0);
        zvTest::ScopedHeap heap(refusing);
        f.m_geometry->checkPolygonVertexCache(a);
        EXPECT_EQ(capture.count("Invalid caches value!!"), c.m_reports) << c.m_dx;
        EXPECT_EQ(f.m_geometry->getVertices()->m_checked.getSize(), 0) << c.m_dx;
    }

    // The transform is refused and leaves the cache on its planes: a moved
    // cache would classify the square as clear of x = 5.
    f.m_geometry->rebuildVertexStorage();
    const auto cache = [&f]
    {
        std::vector<double> v;
        for (int i = 0; i < f.m_geometry->getVertices()->getSize(); i++)
            for (int c = 0; c < 4; c++)
                v.push_back((*f.m_geometry->getVertices())[i].getComponent(c));
        return v;
    };
    const std::vector<double> before = cache();
    for (double dx : {0.0, 6.0})
    {
        zvTest::MessageCapture capture;
        zvQTransformf shift;
        shift.setIdentity();
        shift.m_translation.set(float(dx), 0, 0, 0);
        f.m_geometry->applyTransform(shift, false);
        EXPECT_TRUE(capture.hasId(0x12C1D2A4)) << dx;
        EXPECT_FALSE(capture.contains("Invalid caches value!!")) << dx;
        EXPECT_EQ(cache(), before) << dx;
        EXPECT_EQ(f.m_geometry->approxClassify(a, X5), P::INTERSECT) << dx;
    }
}

TEST(PlanarGeometryVertices, CheckedWithinHalfAUnitMatchesItsPlanesInAnyOrder)
{
    // Corner 0 is marked within half a unit, corner 1 only for its own order.
    Geometry::VertexStorage* vs = new Geometry::VertexStorage();
    vs->pushBack(zvVector4d(1, 2, 3, 3));
    vs->pushBack(zvVector4d(1, 2, 3, 3));
    const zvUint32 serial = 7;
    const zvUint32 ids[3] = {3, 9 | FLIP, 12};
    vs->markChecked(0, ids, serial, true);
    vs->markChecked(1, ids, serial, false);
    struct Case
    {
        zvUint32 m_ids[3];
        bool m_anyOrder;
        bool m_ownOrder;
    } cases[] = {
        {{3, 9 | FLIP, 12}, true, true}, {{12, 3, 9 | FLIP}, true, false}, {{9, 3 | FLIP, 12}, true, false},
        {{3, 9, 13}, false, false},      {{3, 9, 9}, false, false},        {{3, 12, 12}, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(vs->isChecked(0, c.m_ids, serial), c.m_anyOrder) << c.m_ids[0] << " " << c.m_ids[1];
        EXPECT_EQ(vs->isChecked(1, c.m_ids, serial), c.m_ownOrder) << c.m_ids[0] << " " << c.m_ids[1];
    }
    // Other planes under the serial, or a moved position, need the check again.
    EXPECT_FALSE(vs->isChecked(0, ids, serial + 1));
    (*vs)[0].setComponent<1>(2.5);
    EXPECT_FALSE(vs->isChecked(0, ids, serial));
    vs->removeReference();
}

TEST(PlanarGeometryVertices, Extraction)
{
    // Two triangles tiling the square along x + y = 10.
    Fixture f;
    const PolygonId lower = f.add(Z0, {X0, Y0, XPY10});
    const PolygonId upper = f.add(Z0, {XPY10 | FLIP, X10, Y10});
    zvGeometry merged;
    f.m_geometry->extractGeometry(merged);
    EXPECT_EQ(merged.m_vertices.getSize(), 4);
    ASSERT_EQ(merged.m_triangles.getSize(), 2);
    EXPECT_EQ(merged.m_triangles[0].m_material, int(lower));
    EXPECT_EQ(merged.m_triangles[1].m_material, int(upper));
    EXPECT_TRUE(merged.isValid());

    zvGeometry separate;
    separate.m_triangles.expandBy(1)[0].set(0, 0, 0);
    f.m_geometry->extractPolygonsGeometry(idList({upper, lower}), separate);
    EXPECT_EQ(separate.m_vertices.getSize(), 6);
    ASSERT_EQ(separate.m_triangles.getSize(), 2);
    EXPECT_EQ(separate.m_triangles[1].m_a, 3);
    EXPECT_EQ(separate.m_triangles[1].m_c, 5);
    EXPECT_EQ(separate.m_triangles[1].m_material, int(lower));

    // A quad fans around its corner 0; earlier triangles stay.
    const PolygonId quad = f.square();
    zvGeometry one;
    one.m_triangles.expandBy(1)[0].set(7, 7, 7, 7);
    f.m_geometry->extractPolygonGeometry(quad, one);
    EXPECT_EQ(f.corners(quad), pairs({{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
    ASSERT_EQ(one.m_triangles.getSize(), 3);
    EXPECT_EQ(one.m_triangles[1].m_a, 0);
    EXPECT_EQ(one.m_triangles[1].m_b, 1);
    EXPECT_EQ(one.m_triangles[1].m_c, 2);
    EXPECT_EQ(one.m_triangles[2].m_b, 2);
    EXPECT_EQ(one.m_triangles[2].m_c, 3);
    EXPECT_EQ(one.m_triangles[2].m_material, int(quad));

    // Corners whose truncated coordinates agree merge whatever planes make them:
    // x + y = 8 meets y = 0 at (8, 0) and x = 8.5 would truncate to 8 too.
    f.m_planes->accessPlanes().pushBack(makePlanarPlane(2, 0, 0, -17));
    const zvUint32 x85 = zvUint32(f.m_planes->getNumPlanes() - 1);
    Fixture g(f.m_planes);
    g.add(Z0, {X0, Y0, XY8});
    g.add(Z0, {x85 | FLIP, Y0, X10, Y10});
    zvGeometry m2;
    g.m_geometry->extractGeometry(m2);
    EXPECT_EQ(m2.m_vertices.getSize(), 3 + 4 - 1);
}

TEST(PlanarGeometrySplit, ClassifyAndSplitCases)
{
    Fixture f;
    const PolygonId sq = f.square();
    const PolygonId tri = f.add(Z0, {X0, Y0, XY8}); // (0, 8), (0, 0), (8, 0)
    struct Case
    {
        const char* m_name;
        PolygonId m_polygon;
        zvUint32 m_plane;
        P::Orientation m_expected;
    } cases[] = {
        {"support", sq, Z0, P::ON_PLANE},
        {"flipped support", sq, Z0 | FLIP, P::ON_PLANE},
        {"own boundary", sq, X10, P::BEHIND},
        {"own boundary flipped", sq, X10 | FLIP, P::IN_FRONT_OF},
        {"wholly in front", tri, XPY10 | FLIP, P::IN_FRONT_OF},
        {"corner touches, rest behind", f.add(Z0, {X0, Y0, XPY10}), X10, P::BEHIND},
        {"corner touches, rest in front", f.add(Z0, {X0, Y0, XPY10}), Y0 | FLIP, P::IN_FRONT_OF},
        {"vertex on plane, rest behind", sq, XY8, P::INTERSECT},
        {"diagonal", sq, DIAG, P::INTERSECT},
        {"triangle corner on x = y", tri, X5, P::INTERSECT},
        {"own hypotenuse", f.add(Z0, {X0, Y0, XPY10}), XPY10, P::BEHIND},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(f.m_geometry->classify(c.m_polygon, c.m_plane), c.m_expected) << c.m_name;
        // The classifying split gives the same side, and a crossing polygon
        // the parts of split, corner for corner.
        PolygonId in = 1, out = 1, splitIn = 0, splitOut = 0;
        EXPECT_EQ(f.m_geometry->classifyOrSplit(c.m_polygon, c.m_plane, in, out), c.m_expected) << c.m_name;
        if (c.m_expected != P::INTERSECT)
        {
            EXPECT_EQ(in, 0u) << c.m_name;
            EXPECT_EQ(out, 0u) << c.m_name;
            continue;
        }
        f.m_geometry->split(c.m_polygon, c.m_plane, splitIn, splitOut);
        ASSERT_NE(in, 0u) << c.m_name;
        ASSERT_NE(out, 0u) << c.m_name;
        EXPECT_EQ(f.bounds(in), f.bounds(splitIn)) << c.m_name;
        EXPECT_EQ(f.bounds(out), f.bounds(splitOut)) << c.m_name;
        EXPECT_EQ(f.corners(in), f.corners(splitIn)) << c.m_name;
        EXPECT_EQ(f.corners(out), f.corners(splitOut)) << c.m_name;
    }

    // Split by the support plane itself: nothing is created.
    const size_t before = f.polygons().size();
    PolygonId in = 1, out = 1;
    f.m_geometry->split(sq, Z0, in, out);
    EXPECT_EQ(in, sq);
    EXPECT_EQ(out, 0u);
    f.m_geometry->split(sq, Z0 | FLIP, in, out);
    EXPECT_EQ(in, 0u);
    EXPECT_EQ(out, sq);
    EXPECT_EQ(f.polygons().size(), before);
}

// A 40-gon, whose parts' scratch lists no longer fit in place, split under
// each heap request refused in turn: each part is the unrefused one or,
// reported, none; split along its own plane it stays whole.
TEST(PlanarGeometrySplit, ManySidedSplitUnderRefusalsGivesWholePartsOrSaysSo)
{
    const int n = 40;
    struct Result
    {
        std::vector<zvUint32> m_in, m_out;
        bool m_reported = false;
    };
    // cut: a line across the 40-gon, or its support plane under another id.
    const auto splitOnce = [&](int refuse, int& numRequests, bool alongSupport = false)
    {
        Fixture f;
        // Tangents of a circle of radius about 1000 counterclockwise, as the square's boundaries run.
        std::vector<zvUint32> boundaries;
        for (int k = 0; k < n; k++)
        {
            const double a = 3.14159265358979 * (1.0 + 2.0 * k / n);
            boundaries.push_back(zvUint32(f.m_planes->accessPlanes().getSize()));
            f.m_planes->accessPlanes().pushBack(makePlanarPlane(zvInt64(std::lround(1000 * std::cos(a))),
                                                                zvInt64(std::lround(1000 * std::sin(a))), 0, -1000000));
        }
        const zvUint32 cut = zvUint32(f.m_planes->accessPlanes().getSize());
        f.m_planes->accessPlanes().pushBack(alongSupport ? makePlanarPlane(0, 0, 1, 0) : makePlanarPlane(1, 2, 0, -7));
        const PolygonId id = f.add(Z0, boundaries);
        EXPECT_EQ(f.numBounds(id), n);
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        PolygonId in = 0, out = 0;
        Result r;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            f.m_geometry->split(id, cut, in, out);
            r.m_reported = !capture.lines().empty();
        }
        numRequests = refusing.m_count;
        if (in)
            r.m_in = f.bounds(in);
        if (out)
            r.m_out = f.bounds(out);
        return r;
    };
    int numRequests = 0;
    const Result whole = splitOnce(-1, numRequests);
    EXPECT_FALSE(whole.m_reported);
    EXPECT_EQ(whole.m_in.size() + whole.m_out.size(), size_t(n + 4));
    EXPECT_GT(numRequests, 0);
    for (int refuse = 0; refuse < numRequests; refuse++)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        int count = 0;
        const Result r = splitOnce(refuse, count);
        EXPECT_TRUE(r.m_in.empty() || r.m_in == whole.m_in);
        EXPECT_TRUE(r.m_out.empty() || r.m_out == whole.m_out);
        EXPECT_TRUE(r.m_reported || (!r.m_in.empty() && !r.m_out.empty()));
    }
    // Along its support plane the polygon is kept whole on one side, and
    // needs no room for that.
    const Result kept = splitOnce(-1, numRequests, true);
    EXPECT_EQ(kept.m_in.size() + kept.m_out.size(), size_t(n));
    for (int refuse = 0; refuse <= numRequests; refuse++)
    {
        SCOPED_TRACE(testing::Message() << "along the support, request " << refuse);
        int count = 0;
        const Result r = splitOnce(refuse, count, true);
        EXPECT_EQ(r.m_in, kept.m_in);
        EXPECT_EQ(r.m_out, kept.m_out);
        EXPECT_FALSE(r.m_reported);
    }
}

TEST(PlanarGeometrySplit, CornerBallDecidesOnlyTheExactSide)
{
    // The faces of a convex body against planes through points a few units
    // from its corners, far planes and the faces' own planes either way:
    // wherever the ball decides, classify gives the same side.
    zvTest::PlanarBody body;
    const std::vector<zvUint32> faces = body.addSpherePlanes(40, 400000.0, 100000.0);
    body.addConvexBody(faces);
    zvPseudoRandomGenerator rng(29);
    std::vector<zvUint32> tests(faces.begin(), faces.end());
    const zvcdPlanarGeometry::VertexStorage& vertices = *body.m_geometry->getVertices();
    for (int i = 0; i < 300; i++)
    {
        const zvInt64 n[3] = {zvInt64(rng.getRand32() % 40001) - 20000, zvInt64(rng.getRand32() % 40001) - 20000,
                              zvInt64(rng.getRand32() % 40001) - 20000};
        const zvVector4d& v = vertices[int(rng.getRand32() % zvUint32(vertices.getSize()))];
        const double len = std::sqrt(double(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
        // Within 8 units of a corner for most, up to 60,000 for the rest.
        const double offset = (i % 4 ? 8.0 : 60000.0) * (2.0 * rng.nextReal01() - 1.0);
        const double w =
            -(n[0] * v.getComponent<0>() + n[1] * v.getComponent<1>() + n[2] * v.getComponent<2>()) - offset * len;
        tests.push_back(body.addPlane(n[0], n[1], n[2], __int128(std::llround(w))));
    }
    int decided = 0, near = 0;
    for (zvUint32 q : body.m_polygons)
    {
        zvcdPlanarGeometryCorners::CornerBall ball;
        ball.set(*body.m_geometry, q);
        for (zvUint32 t : tests)
        {
            for (zvUint32 id : {t, t ^ FLIP})
            {
                zvcdPlanarGeometryPrimitives::Plane plane;
                body.m_planes->getPlane(id, plane);
                const P::Orientation o = ball.side(plane.m_dEqn, id);
                const P::Orientation exact = body.m_geometry->classify(q, id);
                if (o != P::ON_PLANE)
                {
                    EXPECT_EQ(o, exact) << q << " " << id;
                    decided++;
                }
                near += exact == P::INTERSECT;
            }
        }
    }
    EXPECT_GT(decided, 10000);
    EXPECT_GT(near, 500);

    // A box's faces against planes across their corners along the faces'
    // diagonals, where the ball around a face is tight: a plane a unit past
    // the corner cuts the face, one a few units short of it decides nothing.
    zvTest::PlanarBody box;
    box.addBox({0, 0, 0}, {1000, 1000, 1000});
    int boxDecided = 0;
    for (int axis = 0; axis < 3; axis++)
    {
        for (int delta = -6; delta <= 6; delta++)
        {
            zvInt64 n[3] = {1, 1, 1};
            n[axis] = 0;
            const zvUint32 id = box.addPlane(n[0], n[1], n[2], -__int128(2000 + delta));
            zvcdPlanarGeometryPrimitives::Plane plane;
            box.m_planes->getPlane(id, plane);
            for (zvUint32 q : box.m_polygons)
            {
                zvcdPlanarGeometryCorners::CornerBall ball;
                ball.set(*box.m_geometry, q);
                const P::Orientation o = ball.side(plane.m_dEqn, id);
                if (o != P::ON_PLANE)
                {
                    EXPECT_EQ(o, box.m_geometry->classify(q, id)) << axis << " " << delta;
                    boxDecided++;
                }
            }
        }
    }
    EXPECT_GT(boxDecided, 0);

    // A corner without a stored position: the ball decides nothing, not even
    // a plane it lies far behind.
    const zvUint32 far = body.addPlane(1, 0, 0, -1000000);
    zvcdPlanarGeometryPrimitives::Plane farPlane;
    body.m_planes->getPlane(far, farPlane);
    zvcdPlanarGeometryCorners::CornerBall ball;
    ball.set(*body.m_geometry, body.m_polygons[0]);
    EXPECT_EQ(ball.side(farPlane.m_dEqn, far), P::BEHIND);
    body.m_geometry->getPolygons()->getPolygon(body.m_polygons[0]).setVertexId(1, NO_VERTEX);
    ball.set(*body.m_geometry, body.m_polygons[0]);
    EXPECT_EQ(ball.side(farPlane.m_dEqn, far), P::ON_PLANE);
}

TEST(PlanarGeometrySplit, SplitGeometry)
{
    // Along the diagonal: two triangles, no crossing vertex, four new corners.
    {
        Fixture f;
        const PolygonId sq = f.square();
        const int numVertices = f.m_geometry->getVertices()->getSize();
        PolygonId in = 0, out = 0;
        zvTest::MessageCapture capture;
        f.m_geometry->split(sq, DIAG, in, out);
        EXPECT_EQ(capture.lines().size(), 0u) << capture.text();
        EXPECT_EQ(f.numBounds(in), 3);
        EXPECT_EQ(f.numBounds(out), 3);
        EXPECT_EQ(f.m_geometry->getVertices()->getSize(), numVertices + 4);
        EXPECT_EQ(f.corners(in), turned(f.corners(in), pairs({{0, 10}, {0, 0}, {10, 10}}))) << "behind x = y";
        EXPECT_EQ(f.corners(out), turned(f.corners(out), pairs({{0, 0}, {10, 0}, {10, 10}})));
        EXPECT_EQ(f.poly(in).getPosCellId(), 0u);
        EXPECT_EQ(f.poly(out).getNegCellId(), 0u);
    }
    // Through two opposite edges: two quads sharing both crossing vertices.
    {
        Fixture f;
        const PolygonId sq = f.square();
        const zvUint32 first = zvUint32(f.m_geometry->getVertices()->getSize());
        PolygonId in = 0, out = 0;
        f.m_geometry->split(sq, X5, in, out);
        EXPECT_EQ(f.corners(in), turned(f.corners(in), pairs({{0, 10}, {0, 0}, {5, 0}, {5, 10}})));
        EXPECT_EQ(f.corners(out), turned(f.corners(out), pairs({{5, 10}, {5, 0}, {10, 0}, {10, 10}})));
        std::vector<zvUint32> vi = f.vertexIds(in), vo = f.vertexIds(out);
        EXPECT_EQ(f.m_geometry->getVertices()->getSize(), int(first) + 2);
        for (zvUint32 v : {first, first + 1})
        {
            EXPECT_NE(std::find(vi.begin(), vi.end(), v), vi.end());
            EXPECT_NE(std::find(vo.begin(), vo.end(), v), vo.end());
        }
        EXPECT_EQ(f.bounds(in), turned(f.bounds(in), {X0, Y0, X5, Y10}));
        EXPECT_EQ(f.bounds(out), turned(f.bounds(out), {X5 | FLIP, Y0, X10, Y10}));
    }
    // The split checks both parts' caches: a clean cut reports nothing (the
    // crossing vertices pass in both parts), and a corner moved by 3 units
    // is reported once, by the part that keeps it.
    for (int moved : {-1, 0, 1, 2, 3})
    {
        Fixture f;
        const PolygonId sq = f.square();
        if (moved >= 0)
        {
            zvVector4d& v = (*f.m_geometry->getVertices())[int(f.vertexIds(sq)[moved])];
            v.setComponent<1>(v.getComponent<1>() + 3.0);
        }
        PolygonId in = 0, out = 0;
        zvTest::MessageCapture capture;
        f.m_geometry->split(sq, X5, in, out);
        EXPECT_EQ(capture.count("Invalid caches value!!"), moved >= 0 ? 1 : 0) << moved;
        zvTest::MessageCapture recheck;
        f.m_geometry->checkPolygonVertexCache(in);
        f.m_geometry->checkPolygonVertexCache(out);
        EXPECT_EQ(recheck.count("Invalid caches value!!"), moved >= 0 ? 1 : 0) << moved;
    }
    // A part split again recomputes only the corners whose planes or cached
    // position changed since they were last checked: a corner it inherited
    // and that was moved in place, or every corner on x = 0 once that plane
    // becomes x = -4 under the same id, is reported: by replacing the
    // collection, editing the plane in place, or freeing the collection and
    // making the moved one in the same block.
    enum Change
    {
        NOTHING,
        MOVE_INHERITED,
        REPLACE_PLANES,
        EDIT_PLANE,
        NEW_COLLECTION_SAME_ADDRESS,
    };
    for (Change change : {NOTHING, MOVE_INHERITED, REPLACE_PLANES, EDIT_PLANE, NEW_COLLECTION_SAME_ADDRESS})
    {
        Fixture f;
        PolygonId in = 0, out = 0;
        f.m_geometry->split(f.square(), X5, in, out);
        // Corners (0, 10), (0, 0), (5, 0), (5, 10): the first two come from the square.
        if (change == MOVE_INHERITED)
        {
            const std::vector<zvUint32> ids = f.vertexIds(in);
            for (zvUint32 v : ids)
            {
                zvVector4d& c = (*f.m_geometry->getVertices())[int(v)];
                if (c.getComponent<0>() == 0.0 && c.getComponent<1>() == 0.0)
                    c.setComponent<0>(3.0);
            }
        }
        zvcdPlanarGeometryPlanesCollection* moved = Fixture::makePlanes();
        moved->accessPlanes()[X0] = makePlanarPlane(-1, 0, 0, -4);
        if (change == REPLACE_PLANES)
            f.m_geometry->setPlanesCollection(moved);
        if (change == EDIT_PLANE)
            f.m_planes->accessPlane(X0) = moved->getPlane(X0);
        if (change == NEW_COLLECTION_SAME_ADDRESS)
        {
            // The fixture's and the geometry's references carry over to the new object.
            f.m_planes->~zvcdPlanarGeometryPlanesCollection();
            new (f.m_planes) zvcdPlanarGeometryPlanesCollection(*moved);
            f.m_planes->addReference();
        }
        PolygonId in2 = 0, out2 = 0;
        zvTest::MessageCapture capture;
        f.m_geometry->split(in, Y5, in2, out2);
        EXPECT_EQ(capture.count("Invalid caches value!!"), change == NOTHING          ? 0
                                                           : change == MOVE_INHERITED ? 1
                                                                                      : 2)
            << change;
        if (change == REPLACE_PLANES)
            f.m_geometry->setPlanesCollection(f.m_planes);
        moved->removeReference();
    }
    // Front, on, behind: the cut runs from the corner on the plane.
    {
        Fixture f;
        const PolygonId tri = f.add(Z0, {X0, Y0, XY8}); // (0, 8), (0, 0), (8, 0)
        PolygonId in = 0, out = 0;
        f.m_geometry->split(tri, DIAG, in, out);
        EXPECT_EQ(f.corners(in), turned(f.corners(in), pairs({{0, 8}, {0, 0}, {4, 4}})));
        EXPECT_EQ(f.corners(out), turned(f.corners(out), pairs({{0, 0}, {8, 0}, {4, 4}})));
    }
    // Wholly on one side: that side gets a copy, the other no polygon.
    {
        Fixture f;
        const PolygonId tri = f.add(Z0, {X0, Y0, XY8});
        PolygonId in = 1, out = 1;
        f.m_geometry->split(tri, XPY10, in, out);
        EXPECT_NE(in, 0u);
        EXPECT_EQ(out, 0u);
        EXPECT_EQ(f.bounds(in), turned(f.bounds(in), f.bounds(tri)));
        EXPECT_EQ(f.polygons().size(), 2u);
    }
    // The support plane under another id, either way round: as the support plane.
    {
        Fixture f;
        f.m_planes->accessPlanes().pushBack(makePlanarPlane(0, 0, 2, 0));
        const zvUint32 z0b = zvUint32(f.m_planes->getNumPlanes() - 1);
        const PolygonId sq = f.square();
        PolygonId in = 1, out = 1;
        f.m_geometry->split(sq, z0b, in, out);
        EXPECT_EQ(in, sq);
        EXPECT_EQ(out, 0u);
        f.m_geometry->split(sq, z0b | FLIP, in, out);
        EXPECT_EQ(in, 0u);
        EXPECT_EQ(out, sq);
        EXPECT_EQ(f.polygons().size(), 1u);
    }
}

TEST(PlanarGeometrySplit, ClipPolygonBounds)
{
    Fixture f;
    struct Case
    {
        const char* m_name;
        std::vector<zvUint32> m_clips;
        std::vector<zvUint32> m_expected;
    } cases[] = {
        {"support", {Z0}, {X0, Y0, X10, Y10}},
        {"flipped support", {Z0 | FLIP}, {}},
        {"touching corner", {X10, Z0}, {X0, Y0, X10, Y10}},
        {"containing an edge", {}, {X0, Y0, X10, Y10}},
        {"half", {X5}, {X0, Y0, X5, Y10}},
        {"all in front, then more", {X0 | FLIP, X5, Y5}, {}},
        {"two cuts", {X5, Y5}, {X0, Y0, X5, Y5}},
    };
    // A triangle for the touching cases: (0, 10), (0, 0), (10, 0).
    for (const Case& c : cases)
    {
        std::vector<zvUint32> input = {X0, Y0, X10, Y10};
        std::string name = c.m_name;
        std::vector<zvUint32> clips = c.m_clips;
        if (name == "touching corner")
            input = {X0, Y0, XPY10};
        if (name == "containing an edge")
        {
            // x = 0 again under another id contains the edge on x = 0.
            f.m_planes->accessPlanes().pushBack(makePlanarPlane(-3, 0, 0, 0));
            clips = {zvUint32(f.m_planes->getNumPlanes() - 1)};
        }
        std::vector<zvUint32> a(input.size() + clips.size() + 1), b(a.size());
        std::copy(input.begin(), input.end(), a.begin());
        zvUint32* first = a.data();
        zvUint32* second = b.data();
        const int count =
            f.m_geometry->clipPolygonBounds(Z0, first, second, int(input.size()), clips.data(), int(clips.size()));
        std::vector<zvUint32> result(second, second + count);
        std::vector<zvUint32> expected = c.m_expected;
        if (name == "touching corner")
            expected = input;
        if (name == "containing an edge")
            expected = {clips[0], Y0, X10, Y10};
        EXPECT_EQ(result, turned(result, expected)) << c.m_name;
    }
}

TEST(PlanarGeometryOverlap, OverlapAndConvexity)
{
    Fixture f;
    const PolygonId lower = f.add(Z0, {X0, Y0, XPY10});
    const PolygonId upper = f.add(Z0, {XPY10 | FLIP, X10, Y10});
    const PolygonId small = f.add(Z0, {X0, Y0, XY8});
    const PolygonId flippedSupport = f.add(Z0 | FLIP, {Y0, X0, XY8});
    const PolygonId quarter = f.add(Z0, {X0, Y0, X5, Y5});
    const PolygonId corner = f.add(Z0, {X5 | FLIP, Y5 | FLIP, X10, Y10});
    struct Case
    {
        const char* m_name;
        PolygonId m_a, m_b;
        bool m_overlap;
    } cases[] = {
        {"shared edge", lower, upper, false},        {"itself", lower, lower, true},
        {"contained", lower, small, true},           {"opposite support", small, flippedSupport, true},
        {"touching corner", quarter, corner, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(f.m_geometry->polygonsOverlap(c.m_a, c.m_b), c.m_overlap) << c.m_name;
        EXPECT_EQ(Geometry::polygonsOverlapExact(*f.m_geometry, c.m_a, *f.m_geometry, c.m_b), c.m_overlap) << c.m_name;
    }
    // Another collection: refused without reading the second polygon's ids.
    {
        Fixture other;
        const PolygonId o = other.square();
        zvTest::MessageCapture capture;
        EXPECT_FALSE(Geometry::polygonsOverlapExact(*f.m_geometry, lower, *other.m_geometry, o));
        EXPECT_TRUE(capture.hasId(0x5E4A6D5B));
    }
    {
        zvTest::MessageCapture capture;
        f.m_geometry->checkPolygonConvexity(quarter);
        EXPECT_FALSE(capture.contains("Polygon not convex!!!!"));
        const PolygonId bad = f.add(Z0, {X0, Y0, XY8 | FLIP});
        f.m_geometry->checkPolygonConvexity(bad);
        EXPECT_EQ(capture.count("Polygon not convex!!!!"), 1);
    }
}

TEST(PlanarGeometryRemap, PlanesAndMaterials)
{
    Fixture f;
    const PolygonId sq = f.square();
    const PolygonId tri = f.add(Z5 | FLIP, {X0, Y0, XY8}, 0x0FFFFFFF);

    // Own collection or no table: only the pointer.
    const std::vector<zvUint32> sqBefore = f.bounds(sq);
    const int refs = f.m_planes->getReferenceCount();
    f.m_geometry->setPlanesCollection(f.m_planes, ZV_NULL);
    EXPECT_EQ(f.m_planes->getReferenceCount(), refs);
    EXPECT_EQ(f.bounds(sq), sqBefore);

    // A table naming a plane the new collection lacks changes nothing.
    zvcdPlanarGeometryPlanesCollection* small = new zvcdPlanarGeometryPlanesCollection();
    std::vector<zvUint32> identity(NUM_TEST_PLANES);
    for (zvUint32 k = 0; k < NUM_TEST_PLANES; k++)
        identity[k] = k;
    {
        zvTest::MessageCapture capture;
        f.m_geometry->setPlanesCollection(small, identity.data());
        EXPECT_EQ(f.m_geometry->getPlanesCollection(), f.m_planes);
        EXPECT_FALSE(capture.lines().empty());
    }
    small->removeReference();

    // Onto a collection whose copy of z = 0 faces the other way: the support
    // gains the flag, a flipped support loses it, invalid words pass unchanged.
    {
        zvcdPlanarGeometryPlanesCollection* other = Fixture::makePlanes();
        other->accessPlanes()[Z0] = zvTest::flippedPlanarPlane(other->getPlane(Z0));
        other->accessPlanes()[Z5] = zvTest::flippedPlanarPlane(other->getPlane(Z5));
        Fixture g(f.m_planes);
        const PolygonId up = g.square(Z0), down = g.square(Z5 | FLIP);
        g.poly(down).setBoundaryPlaneId(1, INVALID_PLANE);
        g.m_geometry->setPlanesCollection(other, identity.data());
        EXPECT_EQ(g.m_geometry->getPlanesCollection(), other);
        EXPECT_EQ(g.poly(up).getSupportPlaneId(), Z0 | FLIP);
        EXPECT_EQ(g.poly(down).getSupportPlaneId(), zvUint32(Z5));
        EXPECT_EQ(g.poly(down).getBoundaryPlaneId(1), INVALID_PLANE);
        EXPECT_EQ(g.bounds(up), (std::vector<zvUint32>{X0, Y0, X10, Y10}));
        g.m_geometry->setPlanesCollection(f.m_planes, ZV_NULL);
        other->removeReference();
    }

    // Offsets move ids from 6 on, flags kept.
    f.m_geometry->offsetPlaneIds(100);
    EXPECT_EQ(f.bounds(sq), (std::vector<zvUint32>{X0 + 100, Y0 + 100, X10 + 100, Y10 + 100}));
    EXPECT_EQ(f.poly(tri).getSupportPlaneId(), (Z5 + 100) | FLIP);
    EXPECT_FALSE(f.m_geometry->checkPlaneIds());
    f.m_geometry->offsetPlaneIds(-100);
    EXPECT_TRUE(f.m_geometry->checkPlaneIds());
    f.poly(sq).setBoundaryPlaneId(0, zvUint32(f.m_planes->getNumPlanes()));
    EXPECT_FALSE(f.m_geometry->checkPlaneIds());
    f.poly(sq).setBoundaryPlaneId(0, X0);
    {
        Fixture bounds;
        const PolygonId b = bounds.add(0, {2 | FLIP, 4, 3});
        bounds.m_geometry->offsetPlaneIds(7);
        EXPECT_EQ(bounds.bounds(b), (std::vector<zvUint32>{2 | FLIP, 4, 3}));
    }

    // Used planes and materials, out-of-range bits reported and skipped.
    {
        zvBitField planes(8, 0);
        zvTest::MessageCapture capture;
        f.m_geometry->collectUsedPlanes(planes);
        EXPECT_TRUE(capture.hasId(0x149F6EFB));
        EXPECT_TRUE(planes.get(Z0));
        EXPECT_TRUE(planes.get(Z5));
        EXPECT_FALSE(planes.get(0));
        zvBitField materials(4, 0);
        f.m_geometry->collectUsedMaterials(materials);
        EXPECT_TRUE(materials.get(3));
        EXPECT_TRUE(f.m_geometry->hasPolygonsWithInvalidMaterial());
    }
    {
        f.poly(tri).setMaterialId(1);
        zvArray<zvUint32> table;
        for (zvUint32 v : {7u, 0xFFFFFFFFu, 9u, 0x20000004u})
            table.pushBack(v);
        zvTest::MessageCapture capture;
        f.m_geometry->remapMaterialIds(table);
        EXPECT_EQ(capture.countId(0x6AD5C2F4), 1);
        EXPECT_EQ(capture.countId(0x1CF0DCAF), 1);
        EXPECT_EQ(f.poly(sq).getMaterialId(), 4u);
        EXPECT_EQ(f.poly(tri).getMaterialId(), 1u);
        EXPECT_FALSE(f.m_geometry->hasPolygonsWithInvalidMaterial());
        table.setSize(1);
        f.m_geometry->remapMaterialIds(table);
        EXPECT_EQ(f.poly(sq).getMaterialId(), 4u) << "outside the table: kept";
    }
}

TEST(PlanarGeometryRemap, WeldOppositePlanes)
{
    // The caller's own reference leaves the collection unshared and the weld
    // needs no table; with another holder only the form with a table welds.
    for (const bool otherHolder : {false, true})
    {
        Fixture f;
        // An opposite copy of x = 10 and a square using it.
        f.m_planes->accessPlanes().pushBack(makePlanarPlane(-1, 0, 0, 10));
        const zvUint32 copy = zvUint32(f.m_planes->getNumPlanes() - 1);
        const PolygonId sq = f.add(Z0, {X0, Y0, copy | FLIP, Y10});
        const std::vector<std::pair<int, int>> before = f.corners(sq);
        if (otherHolder)
            f.m_planes->addReference();
        {
            zvTest::MessageCapture capture;
            EXPECT_EQ(f.m_geometry->weldPlanes(ZV_NULL), otherHolder ? ZV_FAILURE : ZV_SUCCESS);
            EXPECT_EQ(capture.hasId(0x3C5B8E12), otherHolder) << capture.text();
        }
        if (otherHolder)
        {
            EXPECT_EQ(f.m_planes->getNumPlanes(), int(copy) + 1);
            zvArray<int> remap;
            EXPECT_EQ(f.m_geometry->weldPlanes(&remap), ZV_SUCCESS);
            f.m_planes->removeReference();
            const zvUint32 kept = zvUint32(remap[int(copy)]) & ~FLIP;
            const zvUint32 b2 = f.poly(sq).getBoundaryPlaneId(2);
            EXPECT_EQ(b2 & ~FLIP, kept);
            EXPECT_EQ(b2 & FLIP, ((zvUint32(remap[X10]) & FLIP) == 0 ? 0u : FLIP));
        }
        EXPECT_EQ(f.m_geometry->getPlanesCollection(), f.m_planes);
        EXPECT_LT(f.m_planes->getNumPlanes(), int(copy) + 1) << otherHolder;
        EXPECT_TRUE(f.m_geometry->checkPlaneIds());
        EXPECT_EQ(f.corners(sq), before) << otherHolder;
    }
}

TEST(PlanarGeometryTransfer, AppendAndRemap)
{
    Fixture f;
    const PolygonId a = f.add(Z0, {X0, Y0, X10, Y10}, 2);
    const PolygonId b = f.add(Z0, {X0, Y0, XY8}, 5);

    // Reversal twice restores the source.
    Fixture g(f.m_planes);
    zvArray<PolygonId> once, twice;
    g.m_geometry->appendPolygonsFrom(*f.m_geometry, idList({a, b}), true, once, 10);
    ASSERT_EQ(once.getSize(), 2);
    EXPECT_EQ(g.poly(once[0]).getSupportPlaneId(), Z0 | FLIP);
    EXPECT_EQ(g.bounds(once[0]), (std::vector<zvUint32>{Y10, X10, Y0, X0}));
    EXPECT_EQ(g.poly(once[1]).getMaterialId(), 15u);
    g.m_geometry->appendPolygonsFrom(*g.m_geometry, idList({once[0]}), true, twice, 0);
    EXPECT_EQ(g.bounds(twice[0]), f.bounds(a));
    EXPECT_EQ(g.poly(twice[0]).getSupportPlaneId(), Z0);
    EXPECT_EQ(g.corners(twice[0]), f.corners(a));
    for (int k = 0; k < 4; k++)
    {
        const zvVector4d& s = (*f.m_geometry->getVertices())[int(f.poly(a).getVertexId(k))];
        const zvVector4d& d = (*g.m_geometry->getVertices())[int(g.poly(twice[0]).getVertexId(k))];
        EXPECT_EQ(s.getComponent<0>(), d.getComponent<0>());
        EXPECT_EQ(s.getComponent<1>(), d.getComponent<1>());
    }

    // Onto a fresh collection through an all-invalid table; a shared-store
    // geometry without vertex storage gets one.
    zvcdPlanarGeometryPlanesCollection* fresh = new zvcdPlanarGeometryPlanesCollection();
    fresh->setPositionScale(1.0f);
    zvcdPlanarGeometryPolygonCollection* store = new zvcdPlanarGeometryPolygonCollection();
    Geometry* dst = Geometry::createShared(fresh, store, ZV_NULL);
    store->removeReference();
    zvArray<zvUint32> table;
    for (int k = 0; k < f.m_planes->getNumPlanes(); k++)
        table.pushBack(k < 6 ? zvUint32(k) : INVALID_PLANE);
    zvArray<PolygonId> out;
    dst->appendPolygonsFromRemapped(*f.m_geometry, table, 0, idList({a, b}), out, false, 0);
    ASSERT_NE(dst->getVertices(), nullptr);
    ASSERT_EQ(out.getSize(), 2);
    EXPECT_EQ(fresh->getNumPlanes(), 6 + 6) << "z0, x0, y0, x10, y10, xy8 once each";
    EXPECT_EQ(dst->getPolygons()->getPolygon(out[0]).getMaterialId(), 5u) << "last listed first";
    zvGeometry src, copied;
    f.m_geometry->extractPolygonsGeometry(idList({b, a}), src);
    dst->extractPolygonsGeometry(out, copied);
    ASSERT_EQ(src.m_vertices.getSize(), copied.m_vertices.getSize());
    for (int k = 0; k < src.m_vertices.getSize(); k++)
        EXPECT_TRUE(src.m_vertices[k].allExactlyEqual<3>(copied.m_vertices[k])) << k;
    for (PolygonId id : {out[0], out[1]})
        dst->checkPolygonVertexCache(id);

    // The filled table adds no plane again; a support limit skips polygons
    // whose support is not mapped below it.
    zvArray<PolygonId> again;
    dst->appendPolygonsFromRemapped(*f.m_geometry, table, 0, idList({a}), again, true, 0);
    EXPECT_EQ(fresh->getNumPlanes(), 12);
    zvArray<PolygonId> limited;
    dst->appendPolygonsFromRemapped(*f.m_geometry, table, 6, idList({a, b}), limited, false, 0);
    EXPECT_EQ(limited.getSize(), 0);
    dst->appendPolygonsFromRemapped(*f.m_geometry, table, 7, idList({a, b}), limited, false, 0);
    ASSERT_EQ(limited.getSize(), 2);
    EXPECT_EQ(dst->getPolygons()->getPolygon(limited[0]).getMaterialId(), 5u) << "last listed first";
    EXPECT_EQ(dst->getPolygons()->getPolygon(limited[1]).getMaterialId(), 2u);
    dst->removeReference();
    fresh->removeReference();
}

TEST(PlanarGeometryLoad, HostileStoredData)
{
    struct Case
    {
        const char* m_name;
        int m_corrupt; // 0 none, 1 plane id, 2 invalid plane id, 3 block chain, 4 free flag
    } cases[] = {{"sound", 0},
                 {"plane id past the collection", 1},
                 {"invalid support plane", 2},
                 {"last block runs into the sentinel", 3},
                 {"a polygon flagged free", 4}};
    for (const Case& c : cases)
    {
        Fixture f;
        const PolygonId sq = f.square();
        const PolygonId next = f.add(Z5, {X0, Y0, XY8});
        if (c.m_corrupt == 1)
            f.poly(sq).setBoundaryPlaneId(2, zvUint32(f.m_planes->getNumPlanes()));
        zvUint32* words = reinterpret_cast<zvUint32*>(f.m_geometry->getPolygons()->getWords());
        if (c.m_corrupt == 2)
            f.poly(next).setSupportPlaneId(INVALID_PLANE);
        const int size = f.m_geometry->getPolygons()->getStorageSize();
        if (c.m_corrupt == 3)
            words[size - 5] &= ~zvcdPlanarGeometryPrimitives::END_BLOCK_FLAG;
        if (c.m_corrupt == 4)
            words[sq] |= zvcdPlanarGeometryPrimitives::FREE_BLOCK_FLAG;
        // As a loader would: the stored members stay, the cache is not stored.
        f.m_geometry->getVertices()->removeReference();
        f.m_geometry->m_vertices = ZV_NULL;
        zvFinishInPlace<Geometry>(f.m_geometry, 1);
        zvTest::MessageCapture capture;
        f.m_geometry->constructLoaded(1);
        ASSERT_NE(f.m_geometry->getVertices(), nullptr) << c.m_name;
        if (c.m_corrupt == 0)
        {
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            EXPECT_EQ(f.polygons().size(), 2u);
            EXPECT_EQ(f.m_geometry->getVertices()->getSize(), 7);
        }
        else
        {
            EXPECT_EQ(capture.count("[0x"), 1) << c.m_name << capture.text();
            EXPECT_TRUE(f.polygons().empty()) << c.m_name;
            EXPECT_EQ(f.m_geometry->getPolygons()->validate(), ZV_SUCCESS) << c.m_name;
        }
    }
}
