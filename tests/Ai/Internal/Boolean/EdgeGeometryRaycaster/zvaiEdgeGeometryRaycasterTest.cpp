/*
 * Checks the raycaster on small hand-made faces and then on seeded random scenes. Polygons become
 * an edge geometry through makeGeometry, a Caster holds it for the length of a test, and the faces
 * are queried one by one, through the tree, in bundles of four rays, in groups of nine and swept
 * along an extrusion. The small scenes have results that can be worked out by hand; the random
 * ones compare the tree with a loop over the faces, and swept casts with a double precision prism
 * test. Real faces are numbered from 1, so polygon or triangle i is face i + 1.
 */
#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    typedef zvaiEdgeGeometryRaycaster R;

    zvVector4f v(float x, float y, float z)
    {
        zvVector4f r;
        r.set(x, y, z, 0.0f);
        return r;
    }

    // One polygon as a vertex loop without a repeated last vertex. A faceIndex of 0 means that
    // makeGeometry uses the face's own number, counted from 1.
    struct Poly
    {
        std::vector<zvVector4f> verts;
        zvUint8 flags = zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY;
        zvUint32 faceIndex = 0;
    };

    /// One face per polygon (faces 1..n), edges around each loop.
    zvaiEdgeGeometry* makeGeometry(const std::vector<Poly>& polys)
    {
        zvaiEdgeGeometry* g = new zvaiEdgeGeometry();
        for (size_t p = 0; p < polys.size(); p++)
        {
            // Each polygon appends its own vertices, so its edge indices start here and polygons
            // never share a vertex, even where they touch.
            const zvUint32 base = zvUint32(g->m_vertices.getSize());
            const int n = int(polys[p].verts.size());
            for (const zvVector4f& x : polys[p].verts)
            {
                g->m_vertices.pushBack(x);
            }
            zvaiEdgeGeometry::Face face;
            face.set(0, polys[p].faceIndex ? polys[p].faceIndex : zvUint32(p + 1), polys[p].flags);
            g->m_faces.pushBack(face);
            for (int i = 0; i < n; i++)
            {
                zvaiEdgeGeometry::Edge e;
                // The modulo closes the loop: with four vertices the last edge runs from 3 back to
                // 0. The polygon's face is on one side of the edge and face 0 on the other.
                e.set(base + zvUint32(i), base + zvUint32((i + 1) % n), zvUint32(p + 1), 0);
                g->m_edges.pushBack(e);
            }
        }
        return g;
    }

    /// The square [x0, x0 + s] x [y0, y0 + s] at height z.
    Poly square(float x0, float y0, float s, float z, zvUint8 flags = zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY)
    {
        Poly p;
        p.verts = {v(x0, y0, z), v(x0 + s, y0, z), v(x0 + s, y0 + s, z), v(x0, y0 + s, z)};
        p.flags = flags;
        return p;
    }

    // Owns the reference to the geometry that makeGeometry returns and keeps it until the test
    // ends.
    struct Caster
    {
        explicit Caster(const std::vector<Poly>& polys) : geom(makeGeometry(polys))
        {
            EXPECT_TRUE(r.setEdgeGeometry(geom).isSuccess());
        }
        ~Caster()
        {
            // Members are destroyed after this body, so the filter is detached first and the
            // raycaster does not go into its own destruction still pointing at one.
            r.setHitFilter(ZV_NULL);
            geom->removeReference();
        }
        zvaiEdgeGeometry* geom;
        R r;
    };

    // Allocates and frees 16 bytes to learn where the thread's stack allocator stands. Two equal
    // results, one before and one after a call, show that the call gave back its temporary memory.
    void* stackTop()
    {
        zvLifoAllocator& s = zvMemoryRouter::getInstance().stack();
        void* p = s.fastAllocate(16);
        s.fastFree(p, 16);
        return p;
    }

    // Fraction 1 in all four components, the value the tests read as no hit so far; a hit lowers
    // it.
    zvVector4f ones()
    {
        zvVector4f f;
        f.setAll(1.0f);
        return f;
    }
} // namespace

TEST(zvaiEdgeGeometryRaycaster, PlaneContactMissesAndFaceEqualsSegment)
{
    Caster c({square(0, 0, 2, 1)});
    struct Case
    {
        zvVector4f from, to;
        bool hit;
        float fraction;
    };
    // The face lies at z = 1 over [0, 2] x [0, 2]. Going from z = 3 to z = -1 meets it after 2 of
    // 4 units, hence 0.5. Touching the plane with an end point is a miss and leaves the fraction
    // at 1.
    const Case cases[] = {
        {v(1, 1, 0), v(1, 1, 2), true, 0.5f},    // straight through
        {v(1, 1, 1), v(1, 1, 2), false, 1.0f},   // starts on the plane
        {v(1, 1, 0), v(1, 1, 1), false, 1.0f},   // ends on the plane
        {v(3, 1, 0), v(3, 1, 2), false, 1.0f},   // beside the face
        {v(1, 1, 3), v(1, 1, -1), true, 0.5f},   // from above
        {v(0.5f, 0.5f, 0.5f), v(1.5f, 1.5f, 1.5f), true, 0.5f},
    };
    for (const Case& k : cases)
    {
        zvVector4f f = ones();
        EXPECT_EQ(k.hit, c.r.castRayAgainstFace(1, k.from, k.to, f));
        EXPECT_FLOAT_EQ(k.fraction, f.getComponent<0>());
        // The tree query has to give the same answer as the direct query of the only face.
        EXPECT_EQ(k.hit, c.r.castSegment(k.from, k.to));
    }
}

TEST(zvaiEdgeGeometryRaycaster, VertexOnTestLineRetriesTheSameWay)
{
    // A diamond: the test line v = 0 through the centre passes through two vertices.
    const zvVector4f e[] = {v(1, 0, 0), v(0, 1, 0), v(0, 1, 0), v(-1, 0, 0),
                            v(-1, 0, 0), v(0, -1, 0), v(0, -1, 0), v(1, 0, 0)};
    const zvVector4f n = v(0, 0, 1);
    zvVector4f zero;
    zero.setZero();
    EXPECT_TRUE(R::isPointInsidePolygonEdges(v(0, 0, 0), zero, e, 4, n, 10));
    // The repeated call must give the same answer, so the jitter of the retries may not depend on
    // what earlier calls did.
    EXPECT_TRUE(R::isPointInsidePolygonEdges(v(0, 0, 0), zero, e, 4, n, 10));
    // With no attempts allowed the point counts as outside.
    EXPECT_FALSE(R::isPointInsidePolygonEdges(v(0, 0, 0), zero, e, 4, n, 0));
    // With maxAttempts 1 the touching edges just do not count: no crossing left of the point.
    EXPECT_FALSE(R::isPointInsidePolygonEdges(v(0, 0, 0), zero, e, 4, n, 1));

    // The first endpoints coincide: the jitter radius is 0 and every attempt is degenerate.
    const zvVector4f d[] = {v(1, 0, 0), v(1, 0, 0), v(1, 0, 0), v(-1, 2, 0), v(-1, 2, 0), v(1, 0, 0)};
    EXPECT_EQ(0.0f, R::calcJitterRadius(d, 3));
    // Ten degenerate attempts end in the answer outside instead of retrying for good.
    EXPECT_FALSE(R::isPointInsidePolygonEdges(v(0, 0, 0), zero, d, 3, n, 10));
}

TEST(zvaiEdgeGeometryRaycaster, FaceFlagMasks)
{
    Caster c({square(0, 0, 2, 1, zvaiEdgeGeometry::FLAGS_PAINTER), square(0, 0, 2, 2, zvaiEdgeGeometry::FLAGS_CARVER),
              square(0, 0, 2, 3, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY)});
    struct Case
    {
        zvUint8 mask;
        bool painter, carver, input;
    };
    // The step from 9 to 13 adds bit value 4 and lets the carver face in; the step from 13 to 15
    // adds 2 and lets the painter face in.
    const Case cases[] = {{9, false, false, true}, {13, false, true, true}, {15, true, true, true}};
    for (const Case& k : cases)
    {
        c.r.m_faceFlagMask = k.mask;
        // Each segment is one unit long and crosses a single square: 0.5 to 1.5 passes z = 1 only,
        // so the three answers stay independent.
        EXPECT_EQ(k.painter, c.r.castSegment(v(1, 1, 0.5f), v(1, 1, 1.5f))) << int(k.mask);
        EXPECT_EQ(k.carver, c.r.castSegment(v(1, 1, 1.5f), v(1, 1, 2.5f))) << int(k.mask);
        EXPECT_EQ(k.input, c.r.castSegment(v(1, 1, 2.5f), v(1, 1, 3.5f))) << int(k.mask);
    }
    c.r.m_faceFlagMask = 15;
    // Face 3 is the input square, which the full mask would otherwise let through.
    c.r.m_ignoredFaceIndex = 3;
    EXPECT_FALSE(c.r.castSegment(v(1, 1, 2.5f), v(1, 1, 3.5f)));
}

TEST(zvaiEdgeGeometryRaycaster, BundleEarlyOutModes)
{
    Caster c({square(0, 0, 2, 1), square(0, 0, 2, 1.5f)});
    // Ray 0 meets face 1 at 1/2 and ray 1 at 1/4 of its length. Ray 2 passes beside both squares.
    // Ray 3 starts at z = 1.25, above face 1, and can meet only face 2 at z = 1.5.
    const zvVector4f from[4] = {v(1, 1, 0), v(1, 1, 0), v(5, 5, 0), v(1, 1, 1.25f)};
    const zvVector4f to[4] = {v(1, 1, 2), v(1, 1, 4), v(5, 5, 2), v(1, 1, 2.25f)};
    zvcdRay rays[4];
    for (int i = 0; i < 4; i++)
    {
        R::buildRay(from[i], to[i], rays[i]);
    }
    zvVector4f zero;
    zero.setZero();
    zvVector4f f = ones();
    // With ANY_HIT one blocked ray settles the bundle, so all four fractions drop to 0, even those
    // of rays 2 and 3, which miss this face.
    c.r.castRayBundleAgainstFace(1, from, to, rays, f, 15, R::BUNDLE_EARLY_OUT_ANY_HIT, false, zero);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(0.0f, f.getComponent(i));
    }
    f = ones();
    // With PER_RAY just the rays that hit drop to 0. The value marks a ray as done and is not the
    // hit's position.
    c.r.castRayBundleAgainstFace(1, from, to, rays, f, 15, R::BUNDLE_EARLY_OUT_PER_RAY, false, zero);
    EXPECT_EQ(0.0f, f.getComponent<0>());
    EXPECT_EQ(0.0f, f.getComponent<1>());
    EXPECT_EQ(1.0f, f.getComponent<2>());
    EXPECT_EQ(1.0f, f.getComponent<3>());
    f = ones();
    // With NONE the true fraction is kept. The mask 15 & ~2 = 13 switches ray 1 off, so its
    // fraction stays 1 although it crosses the face.
    c.r.castRayBundleAgainstFace(1, from, to, rays, f, 15 & ~2, R::BUNDLE_EARLY_OUT_NONE, false, zero);
    EXPECT_FLOAT_EQ(0.5f, f.getComponent<0>());
    EXPECT_EQ(1.0f, f.getComponent<1>()); // not active
    EXPECT_EQ(1.0f, f.getComponent<2>());

    // Through the tree: ANY_HIT answers true when some ray hits, the others only when all do.
    EXPECT_TRUE(c.r.castRayBundle(from, to, R::BUNDLE_EARLY_OUT_ANY_HIT));
    // Ray 2 misses both squares, which is enough to make the two all-rays modes answer false.
    EXPECT_FALSE(c.r.castRayBundle(from, to, R::BUNDLE_EARLY_OUT_PER_RAY));
    EXPECT_FALSE(c.r.castRayBundle(from, to, R::BUNDLE_EARLY_OUT_NONE));
    // Ray 2 is replaced by a copy of ray 0. Now all four hit, ray 3 on face 2 and the others on
    // face 1, so the answer must be gathered over several faces.
    const zvVector4f from2[4] = {from[0], from[1], from[0], from[3]};
    const zvVector4f to2[4] = {to[0], to[1], to[0], to[3]};
    EXPECT_TRUE(c.r.castRayBundle(from2, to2, R::BUNDLE_EARLY_OUT_PER_RAY));
    EXPECT_TRUE(c.r.castRayBundle(from2, to2, R::BUNDLE_EARLY_OUT_NONE));
}

TEST(zvaiEdgeGeometryRaycaster, RayGroupsNeedEveryGroupBlocked)
{
    Caster c({square(0, 0, 2, 1)});
    zvVector4f zero;
    zero.setZero();
    zvVector4f from[9];
    zvVector4f to[9];
    // All nine rays start far beside the square, so no group is blocked at first.
    for (int i = 0; i < 9; i++)
    {
        from[i] = v(10, 10, 0);
        to[i] = v(10, 10, 2);
    }
    EXPECT_FALSE(c.r.castRayGroups(from, to, zero));
    // One ray from each group of three: 1 is in 0 to 2, 5 in 3 to 5 and 6 in 6 to 8. The places
    // within the groups differ, so it cannot matter which ray blocks.
    const int blockers[3] = {1, 5, 6};
    for (int g = 0; g < 3; g++)
    {
        from[blockers[g]] = v(1, 1, 0);
        to[blockers[g]] = v(1, 1, 2);
        // Blocking adds up over the passes, and the answer turns true only in the last one, when
        // the third group has a blocked ray as well.
        EXPECT_EQ(g == 2, c.r.castRayGroups(from, to, zero)) << g;
    }
}

TEST(zvaiEdgeGeometryRaycaster, ExtrusionSkipsPainterAndCarverFacesInBundles)
{
    // Each face swept 1 up; a segment crossing only the swept part tells sweeping apart.
    Caster c({square(0, 0, 2, 1, zvaiEdgeGeometry::FLAGS_PAINTER), square(10, 0, 2, 1, zvaiEdgeGeometry::FLAGS_CARVER),
              square(20, 0, 2, 1, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY)});
    const zvVector4f e = v(0, 0, 1);
    // Horizontal segments at z = 1.5, through the prisms' side walls only.
    const zvVector4f painter[2] = {v(-1, 1, 1.5f), v(3, 1, 1.5f)};
    const zvVector4f carver[2] = {v(9, 1, 1.5f), v(13, 1, 1.5f)};
    const zvVector4f input[2] = {v(19, 1, 1.5f), v(23, 1, 1.5f)};
    EXPECT_FALSE(c.r.castRay(painter[0], painter[1], e));
    EXPECT_FALSE(c.r.castRay(carver[0], carver[1], e));
    EXPECT_TRUE(c.r.castRay(input[0], input[1], e));

    zvVector4f from[9];
    zvVector4f to[9];
    const zvVector4f* which[3] = {painter, carver, input};
    // Group g gets three copies of the segment for one kind of face, so each group depends on that
    // kind alone.
    for (int g = 0; g < 3; g++)
    {
        for (int i = 0; i < 3; i++)
        {
            from[3 * g + i] = which[g][0];
            to[3 * g + i] = which[g][1];
        }
    }
    // Groups sweep painters too but never carvers.
    EXPECT_FALSE(c.r.castRayGroups(from, to, e));
    // Only the carver group is aimed anew, at the input face. The painter group stays as it was,
    // so the true answer below shows that painter faces are swept here, unlike in castRay above.
    for (int i = 3; i < 6; i++)
    {
        from[i] = input[0];
        to[i] = input[1];
    }
    EXPECT_TRUE(c.r.castRayGroups(from, to, e));
}

TEST(zvaiEdgeGeometryRaycaster, NonStoppingExtrudedCastKeepsTheNearestPart)
{
    Caster c({square(0, 0, 2, 0)});
    const zvVector4f e = v(0, 0, 1);
    // Enters through the base at fraction 0.25 and leaves through a side wall far later.
    const zvVector4f from = v(1, 1, -1);
    const zvVector4f to = v(5, 1, 3);
    zvcdRay ray;
    R::buildRay(from, to, ray);
    zvVector4f f = ones();
    EXPECT_TRUE(c.r.castRayAgainstExtrudedFace(1, from, to, ray, e, false, f));
    // z climbs from -1 to 3 and reaches the base plane z = 0 after 1 of 4 units, which is 0.25.
    EXPECT_NEAR(0.25f, f.getComponent<0>(), 1e-5f);
}

TEST(zvaiEdgeGeometryRaycaster, TriangleModeFacesAndCuttingBits)
{
    zvGeometry* g = new zvGeometry();
    const zvVector4f vs[] = {v(0, 0, 1), v(2, 0, 1), v(0, 2, 1), v(0, 0, 2), v(2, 0, 2), v(0, 2, 2)};
    for (const zvVector4f& x : vs)
    {
        g->m_vertices.pushBack(x);
    }
    zvGeometry::Triangle t;
    t.set(0, 1, 2);
    g->m_triangles.pushBack(t);
    t.set(3, 4, 5);
    g->m_triangles.pushBack(t);
    // One bit per triangle: triangle 0 takes part as a cutting face and triangle 1 does not.
    zvBitField bits(2, 0);
    bits.set(0);
    zvArray<const zvaiCarver*> carvers;
    carvers.pushBack(ZV_NULL);
    {
        R r;
        ASSERT_TRUE(r.buildFromGeometry(g, carvers, bits).isSuccess());
        // Two triangles give three planes, because entry 0 belongs to no triangle.
        ASSERT_EQ(3, r.m_facePlanes.getSize());
        // The sign of the normal depends on the winding, so only its size is checked.
        EXPECT_FLOAT_EQ(1.0f, std::fabs(r.m_facePlanes[1].getComponent<2>()));
        // The triangle without a bit keeps its entry but with a zero plane, so the numbers of
        // other faces do not shift.
        EXPECT_EQ(0.0f, r.m_facePlanes[2].getComponent<2>());
        EXPECT_EQ(zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, r.getFaceFlags(1));
        zvLocalArray<zvVector4f> ev(6);
        r.getFaceEdgeVertices(1, ev);
        EXPECT_EQ(6, ev.getSize());
        EXPECT_EQ(2.0f, ev[1].getComponent<0>()); // a, b, b, c, c, a of triangle 0
        EXPECT_TRUE(r.castSegment(v(0.5f, 0.5f, 0), v(0.5f, 0.5f, 3)));
        // Starting at z = 1.5 leaves only triangle 1 at z = 2 in the way, and its bit is clear.
        EXPECT_FALSE(r.castSegment(v(0.5f, 0.5f, 1.5f), v(0.5f, 0.5f, 3)));
        zvVector4f f = ones();
        EXPECT_FALSE(r.castRayAgainstFace(2, v(0.5f, 0.5f, 1.5f), v(0.5f, 0.5f, 3), f));
    }
    {
        R r;
        // This call takes no bits and builds no tree: both triangles can be hit when asked for by
        // number, while a query through the tree finds nothing.
        ASSERT_TRUE(r.setTriangleGeometry(g).isSuccess());
        EXPECT_FALSE(r.castSegment(v(0.5f, 0.5f, 0), v(0.5f, 0.5f, 3))); // no tree
        zvVector4f f = ones();
        EXPECT_TRUE(r.castRayAgainstFace(2, v(0.5f, 0.5f, 1.5f), v(0.5f, 0.5f, 3), f));
    }
    g->removeReference();
}

TEST(zvaiEdgeGeometryRaycaster, RebuildingDropsThePreviousFacesAndMode)
{
    zvGeometry* g = new zvGeometry();
    const zvVector4f vs[] = {v(0, 0, 1), v(2, 0, 1), v(0, 2, 1)};
    for (const zvVector4f& x : vs)
    {
        g->m_vertices.pushBack(x);
    }
    zvGeometry::Triangle t;
    t.set(0, 1, 2);
    g->m_triangles.pushBack(t);
    zvBitField bits(1, 1);
    zvArray<const zvaiCarver*> noCarvers;
    zvaiEdgeGeometry* squares = makeGeometry({square(0, 0, 2, 1)});
    const zvVector4f below = v(0.5f, 0.5f, 0), above = v(0.5f, 0.5f, 3);

    // One raycaster goes through all the modes in turn, so whatever a rebuild leaves behind would
    // show in the next checks.
    R r;
    ASSERT_TRUE(r.buildFromGeometry(g, noCarvers, bits).isSuccess());
    ASSERT_TRUE(r.castSegment(below, above));
    // Nothing to build: the old triangle's leaf and plane must not stay behind.
    ASSERT_TRUE(r.buildFromGeometry(ZV_NULL, noCarvers, bits).isSuccess());
    // An assert rather than an expect, as the cast below would otherwise search a stale tree.
    ASSERT_EQ(nullptr, r.m_aabbTree);
    EXPECT_EQ(0, r.m_facePlanes.getSize());
    EXPECT_FALSE(r.castSegment(below, above));

    // Triangle mode -> edge mode: faces are the square's four edges, not a triangle.
    ASSERT_TRUE(r.buildFromGeometry(g, noCarvers, bits).isSuccess());
    ASSERT_TRUE(r.setEdgeGeometry(squares).isSuccess());
    EXPECT_EQ(nullptr, r.m_geometry);
    EXPECT_EQ(nullptr, r.m_carverGeometry);
    // Four edges show that the count comes from the square, since a triangle left over would give
    // three.
    EXPECT_EQ(4, r.getNumFaceEdges(1));
    EXPECT_TRUE(r.castSegment(v(1.8f, 1.8f, 0), v(1.8f, 1.8f, 2))); // inside the square, outside the triangle

    // Edge mode -> triangle mode without a tree: the square's tree must be gone.
    ASSERT_TRUE(r.setTriangleGeometry(g).isSuccess());
    EXPECT_EQ(nullptr, r.m_edgeGeometry);
    ASSERT_EQ(nullptr, r.m_aabbTree);
    // One plane for the triangle plus entry 0.
    EXPECT_EQ(2, r.m_facePlanes.getSize());
    EXPECT_EQ(zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, r.getFaceFlags(1));

    // An empty triangle set after a built one leaves no planes.
    zvGeometry* empty = new zvGeometry();
    ASSERT_TRUE(r.setTriangleGeometry(empty).isSuccess());
    // With no triangles even entry 0 is gone, so the size is 0 and not 1.
    EXPECT_EQ(0, r.m_facePlanes.getSize());

    // The raycaster lives until the function returns, so it is detached from its geometry before
    // the test gives up its references.
    ASSERT_TRUE(r.setEdgeGeometry(ZV_NULL).isSuccess());
    empty->removeReference();
    squares->removeReference();
    g->removeReference();
}

namespace
{
    // Rejects each hit it is asked about and counts the questions. The counter is mutable because
    // the overridden method is const.
    class VetoAll : public zvaiEdgeGeometryHitFilter
    {
    public:
        bool isHitFiltered(int, const zvVector4f&, const zvVector4f&, const zvSimdReal*,
                           const zvVector4f&) const override
        {
            m_calls++;
            return true;
        }
        mutable int m_calls = 0;
    };
} // namespace

TEST(zvaiEdgeGeometryRaycaster, VetoedHitGivesBackItsTemporary)
{
    Caster c({square(0, 0, 2, 1)});
    VetoAll veto;
    c.r.setHitFilter(&veto);
    // Read before the first cast as the mark that both casts have to return to.
    void* top = stackTop();
    zvVector4f f = ones();
    EXPECT_FALSE(c.r.castRayAgainstFace(1, v(1, 1, 0), v(1, 1, 2), f));
    // One call proves that the cast did reach a hit and was turned down by the filter, not by
    // missing the face.
    EXPECT_EQ(1, veto.m_calls);
    EXPECT_EQ(top, stackTop());
    EXPECT_FALSE(c.r.castSegment(v(1, 1, 0), v(1, 1, 2)));
    EXPECT_EQ(top, stackTop());
    // veto is declared after the caster and so destroyed before it; the pointer has to be cleared
    // while the filter still exists.
    c.r.setHitFilter(ZV_NULL);
}

TEST(zvaiEdgeGeometryRaycaster, NonFiniteFaceIsReportedOnceAndTheRestBuilds)
{
    Poly bad = square(5, 5, 1, 1);
    // A single NaN coordinate is enough to make the whole face unusable.
    bad.verts[0] = v(std::numeric_limits<float>::quiet_NaN(), 5, 1);
    zvError::getInstance().setEnabled(0x5E0A1611, true);
    zvTest::MessageCapture capture;
    // The bad polygon is both face 1 and face 3, around the good one. Two bad faces must give one
    // message, and face 2 must keep its number and still be hit.
    Caster c({bad, square(0, 0, 2, 1), bad});
    EXPECT_EQ(1, capture.countId(0x5E0A1611));
    EXPECT_TRUE(c.r.castSegment(v(1, 1, 0), v(1, 1, 2)));
    // Leaves the message enabled for whichever test runs next.
    zvError::getInstance().setEnabled(0x5E0A1611, true);
}

TEST(zvaiEdgeGeometryRaycaster, FaceWithAMissingVertexIsReportedOnceAndSkipped)
{
    const zvUint32 id = 0x5E0A1616;
    const zvVector4f below = v(1, 1, 0), above = v(1, 1, 2);
    {
        // Edge mode: face 1 names vertex 2^31, face 2 is fine.
        zvaiEdgeGeometry* g = makeGeometry({square(0, 0, 2, 1), square(5, 0, 2, 1)});
        // Edge 1 ends and edge 2 starts at the same corner, so both are changed and the loop stays
        // connected. As a signed number the index is negative, so a signed comparison with the
        // array size alone would accept it.
        g->m_edges[1].m_b = 0x80000000u;
        g->m_edges[2].m_a = 0x80000000u;
        zvError::getInstance().setEnabled(id, true);
        zvTest::MessageCapture capture;
        R r;
        ASSERT_TRUE(r.setEdgeGeometry(g).isSuccess());
        EXPECT_EQ(1, capture.countId(id)) << capture.text();
        EXPECT_FALSE(r.castSegment(below, above));
        // Face 2, the square from x = 5 to 7, is unaffected by the skipped face.
        EXPECT_TRUE(r.castSegment(v(6, 1, 0), v(6, 1, 2)));
        zvVector4f f = ones();
        EXPECT_FALSE(r.castRayAgainstFace(1, below, above, f));
        ASSERT_TRUE(r.setEdgeGeometry(ZV_NULL).isSuccess());
        g->removeReference();
    }
    // Triangle modes: triangle 0 names a vertex past the array, triangle 1 is fine.
    zvGeometry* g = new zvGeometry();
    for (const zvVector4f& x : {v(0, 0, 1), v(2, 0, 1), v(0, 2, 1), v(5, 0, 1), v(7, 0, 1), v(5, 2, 1)})
    {
        g->m_vertices.pushBack(x);
    }
    zvGeometry::Triangle t;
    // 1 << 28 is 268435456, far past the six vertices. At 16 bytes per vertex its byte offset is
    // 2^32, which wraps to 0 in 32 bits.
    t.set(0, 1, 1 << 28);
    g->m_triangles.pushBack(t);
    t.set(3, 4, 5);
    g->m_triangles.pushBack(t);
    zvBitField bits(2, 1);
    zvArray<const zvaiCarver*> noCarvers;
    // Pass 0 sets the planes only and pass 1 also builds the tree; both have to treat the bad
    // triangle alike.
    for (int tree = 0; tree < 2; tree++)
    {
        // Enabled anew in each pass, so that each can be held to exactly one message.
        zvError::getInstance().setEnabled(id, true);
        zvTest::MessageCapture capture;
        R r;
        ASSERT_TRUE((tree ? r.buildFromGeometry(g, noCarvers, bits) : r.setTriangleGeometry(g)).isSuccess());
        EXPECT_EQ(1, capture.countId(id)) << capture.text();
        ASSERT_EQ(3, r.m_facePlanes.getSize());
        // The skipped triangle keeps a plane of zeros at its place, so triangle 1 is still face 2.
        EXPECT_TRUE(r.m_facePlanes[1].allEqualZero<4>(zvSimdReal(0.0f)));
        zvVector4f f = ones();
        EXPECT_FALSE(r.castRayAgainstFace(1, v(0.5f, 0.5f, 0), v(0.5f, 0.5f, 2), f));
        EXPECT_TRUE(r.castRayAgainstFace(2, v(5.5f, 0.5f, 0), v(5.5f, 0.5f, 2), f));
        // Only the pass that built a tree can find triangle 1 without being given its number.
        EXPECT_EQ(tree == 1, r.castSegment(v(5.5f, 0.5f, 0), v(5.5f, 0.5f, 2)));
        EXPECT_FALSE(r.castSegment(v(0.5f, 0.5f, 0), v(0.5f, 0.5f, 2)));
    }
    zvError::getInstance().setEnabled(id, true);
    g->removeReference();
}

namespace
{
    // Reference test of segment against triangle in double precision: it solves for the
    // barycentric coordinates u and w and the segment fraction t. It sets ambiguous when the
    // result is too near a border for a float computation to be held to it, and never clears it,
    // so one flag can gather many triangles.
    bool segTriDouble(const zvVector4f& p, const zvVector4f& q, const zvVector4f& a, const zvVector4f& b,
                      const zvVector4f& c, bool& ambiguous)
    {
        double P[3], D[3], A[3], E1[3], E2[3];
        for (int i = 0; i < 3; i++)
        {
            P[i] = p.getComponent(i);
            // Converted before subtracting, so the differences do not pick up float rounding.
            D[i] = double(q.getComponent(i)) - P[i];
            A[i] = a.getComponent(i);
            E1[i] = double(b.getComponent(i)) - A[i];
            E2[i] = double(c.getComponent(i)) - A[i];
        }
        auto cross = [](const double* x, const double* y, double* o)
        {
            o[0] = x[1] * y[2] - x[2] * y[1];
            o[1] = x[2] * y[0] - x[0] * y[2];
            o[2] = x[0] * y[1] - x[1] * y[0];
        };
        auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
        double h[3];
        cross(D, E2, h);
        const double det = dot(E1, h);
        // A segment nearly parallel to the triangle, or a triangle without area, counts as a plain
        // miss and is not marked ambiguous.
        if (std::fabs(det) < 1e-9)
        {
            return false;
        }
        double s[3] = {P[0] - A[0], P[1] - A[1], P[2] - A[2]};
        const double u = dot(s, h) / det;
        double qv[3];
        cross(s, E1, qv);
        const double w = dot(D, qv) / det;
        const double t = dot(E2, qv) / det;
        const double m = 2e-3;
        const bool hit = u >= 0 && w >= 0 && u + w <= 1 && t > 0 && t < 1;
        if (std::fabs(u) < m || std::fabs(w) < m || std::fabs(1 - u - w) < m || std::fabs(t) < m ||
            std::fabs(1 - t) < m)
        {
            // Being near one border line is not enough; the point must also lie within the
            // triangle and segment widened by m. With u = 0.001 and w = 5 it is near the line u =
            // 0 but a clear miss.
            ambiguous = ambiguous || (u > -m && w > -m && u + w < 1 + m && t > -m && t < 1 + m);
        }
        return hit;
    }

    // Random triangles in a cube of side 100 and random segments through it. Faces and segments
    // draw from one generator, so a seed repeats a run only if the calls keep their order and
    // number.
    struct RandomScene
    {
        RandomScene(int numFaces, zvUint32 seed) : rng(seed)
        {
            for (int i = 0; i < numFaces; i++)
            {
                const zvVector4f c = rng.nextVectorInRange(v(0, 0, 0), v(100, 100, 100));
                Poly p;
                for (int k = 0; k < 3; k++)
                {
                    zvVector4f d = rng.nextVector11Scaled(zvSimdReal(4.0f));
                    d.add(c);
                    // Clears the random fourth component, which takes no part in the position.
                    d.setComponent<3>(0.0f);
                    p.verts.push_back(d);
                }
                polys.push_back(p);
            }
        }
        void segment(zvVector4f& from, zvVector4f& to)
        {
            from = rng.nextVectorInRange(v(0, 0, 0), v(100, 100, 100));
            zvVector4f d = rng.nextVector11Scaled(zvSimdReal(15.0f));
            to.setAdd(from, d);
            from.setComponent<3>(0.0f);
            to.setComponent<3>(0.0f);
        }
        zvPseudoRandomGenerator rng;
        std::vector<Poly> polys;
    };
} // namespace

TEST(zvaiEdgeGeometryRaycaster, TreeQueriesEqualBruteForce)
{
    RandomScene scene(1000, 77);
    Caster c(scene.polys);
    const int numFaces = int(scene.polys.size());
    int hits = 0;
    // s counts segments and moves on by 4, one bundle at a time: 10000 segments make 2500 bundles.
    for (int s = 0; s < 10000; s += 4)
    {
        zvVector4f from[4];
        zvVector4f to[4];
        bool single[4];
        for (int i = 0; i < 4; i++)
        {
            scene.segment(from[i], to[i]);
            zvVector4f f = ones();
            bool brute = false;
            for (int face = 1; face <= numFaces; face++)
            {
                // f is carried from face to face and may shrink, so a later face behind a nearer
                // hit can answer false; the |= keeps the earlier hit.
                brute |= c.r.castRayAgainstFace(face, from[i], to[i], f);
            }
            single[i] = c.r.castSegment(from[i], to[i]);
            ASSERT_EQ(brute, single[i]) << s + i;
            hits += single[i];
        }
        // The single answers give the expected bundle results: the two all-rays modes need four
        // hits, ANY_HIT needs one.
        const bool all = single[0] && single[1] && single[2] && single[3];
        const bool any = single[0] || single[1] || single[2] || single[3];
        ASSERT_EQ(all, c.r.castRayBundle(from, to, R::BUNDLE_EARLY_OUT_PER_RAY));
        ASSERT_EQ(all, c.r.castRayBundle(from, to, R::BUNDLE_EARLY_OUT_NONE));
        ASSERT_EQ(any, c.r.castRayBundle(from, to, R::BUNDLE_EARLY_OUT_ANY_HIT));
    }
    // Makes sure the scene produced real hits, since agreement on misses alone would prove little.
    EXPECT_GT(hits, 100);
}

TEST(zvaiEdgeGeometryRaycaster, ExtrudedCastsEqualExplicitPrisms)
{
    RandomScene scene(1000, 91);
    Caster c(scene.polys);
    // Slanted against all axes, so the walls of the prisms are not lined up with the coordinate
    // planes.
    const zvVector4f e = v(0.5f, -1.0f, 2.0f);
    int compared = 0;
    int hits = 0;
    for (int s = 0; s < 10000; s++)
    {
        zvVector4f from;
        zvVector4f to;
        scene.segment(from, to);
        bool ambiguous = false;
        bool brute = false;
        for (const Poly& p : scene.polys)
        {
            zvVector4f top[3];
            for (int k = 0; k < 3; k++)
            {
                top[k].setAdd(p.verts[k], e);
            }
            // Each prism is checked as eight triangles: the base, the top and two for each of the
            // three walls.
            brute |= segTriDouble(from, to, p.verts[0], p.verts[1], p.verts[2], ambiguous);
            brute |= segTriDouble(from, to, top[0], top[1], top[2], ambiguous);
            for (int k = 0; k < 3; k++)
            {
                const int l = (k + 1) % 3;
                // The wall over edge k to l is split along the diagonal from the lower k to the
                // upper l; both halves use that diagonal, so no gap is left between them.
                brute |= segTriDouble(from, to, p.verts[k], top[k], top[l], ambiguous);
                brute |= segTriDouble(from, to, top[l], p.verts[l], p.verts[k], ambiguous);
            }
        }
        // One borderline triangle anywhere drops the whole segment, because float and double may
        // rightly disagree there.
        if (ambiguous)
        {
            continue;
        }
        compared++;
        hits += brute;
        ASSERT_EQ(brute, c.r.castRay(from, to, e)) << s;
    }
    // Bounds the skipping: of 10000 segments more than 9000 must really be compared, or the test
    // would pass by leaving cases out.
    EXPECT_GT(compared, 9000);
    EXPECT_GT(hits, 100);
}
