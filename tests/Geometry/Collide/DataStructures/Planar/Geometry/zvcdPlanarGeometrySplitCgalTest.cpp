// Splitting and clipping against CGAL's exact rational kernel: seeded convex
// polygons on random support planes, cut by random planes, by planes through
// a corner and through a point of an edge. The corners of every result, taken
// exactly from its plane triples, must be the reference's half-space clip of
// the source corners.

#if ZV_TEST_HAVE_CGAL

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>

#include <Support/zvGmpReference.h>
#include <Support/zvTestSupport.h>

#include <CGAL/Cartesian.h>
#include <CGAL/Gmpq.h>
#include <CGAL/intersections.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometry Geometry;
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPredicates P;
    typedef CGAL::Cartesian<CGAL::Gmpq> Exact;
    typedef Exact::Point_3 Point;
    typedef Geometry::PolygonId PolygonId;
    const zvUint32 NO_VERTEX = zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID;

    // The number travels as a decimal string, so an integer of any length arrives unrounded. Given
    // a null buffer, mpz_get_str allocates the string, which must be released here; free matches
    // GMP's default allocator.
    CGAL::Gmpq rational(const zvTest::Mpz& v)
    {
        char* s = mpz_get_str(ZV_NULL, 10, v.get());
        CGAL::Gmpq q{CGAL::Gmpz(std::string(s))};
        free(s);
        return q;
    }
    // Passes the low 64 bits first, then the high ones. A negative value goes over as its two's
    // complement bits: -1 becomes two words of all ones.
    CGAL::Gmpq rational(__int128 v)
    {
        zvTest::Mpz m;
        const std::uint64_t words[2] = {std::uint64_t(v), std::uint64_t((unsigned __int128)v >> 64)};
        return rational(zvTest::mpzFromWords(words, 2));
    }
    CGAL::Gmpq rational(const zvSimdInt256& v)
    {
        const std::uint64_t words[4] = {v.m_lo.getLow64(), v.m_lo.getHigh64(), v.m_hi.getLow64(), v.m_hi.getHigh64()};
        return rational(zvTest::mpzFromWords(words, 4));
    }

    // Takes the stored integers as they are, so the reference works on exactly the plane under
    // test. getU128 returns raw bits, and the cast to signed __int128 gives a negative offset its
    // sign back.
    Exact::Plane_3 exactPlane(const Plane& p)
    {
        zvInt64Vector4 n;
        p.getExactNormal(n);
        zvSimdInt128 o;
        p.getExactOffset(o);
        return Exact::Plane_3(rational(__int128(n.getComponent<0>())), rational(__int128(n.getComponent<1>())),
                              rational(__int128(n.getComponent<2>())), rational(__int128(o.getU128())));
    }
    // Not divided by the normal's length, which would need a square root and leave the rationals.
    // The sign and the ratio of two values from the same plane are meaningful; the size alone is
    // not.
    CGAL::Gmpq distance(const Exact::Plane_3& e, const Point& p)
    {
        return e.a() * p.x() + e.b() * p.y() + e.c() * p.z() + e.d();
    }

    /// Half-space clip of a convex ring of points, keeping distance <= 0 (or >= 0).
    std::vector<Point> clip(const std::vector<Point>& ring, const Exact::Plane_3& e, bool keepFront)
    {
        // For each edge, emits the start corner if it is kept and then the crossing if there is
        // one, so the output runs in the ring's direction. A ring that only touches the plane from
        // the dropped side returns its touching points, not an empty ring.
        std::vector<Point> out;
        const int n = int(ring.size());
        for (int i = 0; i < n; i++)
        {
            const Point& a = ring[i];
            const Point& b = ring[(i + 1) % n];
            CGAL::Gmpq da = distance(e, a), db = distance(e, b);
            if (keepFront)
            {
                da = -da;
                db = -db;
            }
            // Zero counts as kept for either side, so a corner on the plane belongs to both parts.
            // The crossing test below needs strict signs, or such a corner would be emitted twice.
            if (da <= 0)
                out.push_back(a);
            if ((da < 0 && db > 0) || (da > 0 && db < 0))
            {
                // The distance changes linearly along the edge and is zero at this fraction: da =
                // -2 and db = 6 give -2 / -8 = 1/4. Strictly opposite signs keep the divisor from
                // being zero.
                const CGAL::Gmpq t = da / (da - db);
                out.push_back(
                    Point(a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()), a.z() + t * (b.z() - a.z())));
            }
        }
        return out;
    }

    /// Rings equal up to where they start.
    bool sameRing(const std::vector<Point>& a, const std::vector<Point>& b)
    {
        if (a.size() != b.size())
            return false;
        if (a.empty())
            return true;
        // Tries each corner of b as the partner of a[0]. Exact coordinates need no tolerance, but
        // the direction must agree: a triangle does not match its own reverse.
        for (size_t s = 0; s < b.size(); s++)
        {
            bool same = true;
            for (size_t i = 0; i < a.size() && same; i++)
                same = a[i] == b[(s + i) % b.size()];
            if (same)
                return true;
        }
        return false;
    }

    /// Twice the area projected on the axis plane dropping axis.
    CGAL::Gmpq area2(const std::vector<Point>& ring, int axis)
    {
        // Shoelace sum whose sign follows the ring's direction, as u and v are taken in cyclic
        // order. The unit square (0,0), (1,0), (1,1), (0,1) with axis 2 gives 0 + 1 + 1 + 0 = 2,
        // and -2 when walked backwards.
        CGAL::Gmpq s = 0;
        const int n = int(ring.size());
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int i = 0; i < n; i++)
        {
            const Point& a = ring[i];
            const Point& b = ring[(i + 1) % n];
            s += a.cartesian(u) * b.cartesian(v) - b.cartesian(u) * a.cartesian(v);
        }
        return s;
    }

    // Owns one geometry and its planes, and reaches a polygon's corners by two independent routes:
    // the predicates under test and CGAL. A polygon is a support id with an ordered ring of
    // boundary ids, where boundary k carries the edge from corner k to corner k + 1.
    struct Checker
    {
        Checker() : m_planes(new zvcdPlanarGeometryPlanesCollection()), m_geometry(new Geometry(m_planes))
        {
            m_planes->setPositionScale(1.0f);
        }
        ~Checker()
        {
            m_geometry->removeReference();
            m_planes->removeReference();
        }

        zvUint32 addPlane(zvInt64 a, zvInt64 b, zvInt64 c, __int128 w)
        {
            m_planes->accessPlanes().pushBack(zvTest::makePlanarPlane(a, b, c, w));
            return zvUint32(m_planes->getNumPlanes() - 1);
        }
        Plane plane(zvUint32 id) const
        {
            Plane p;
            m_planes->getPlane(id, p);
            return p;
        }
        /// Exact corners of support, bounds[k - 1], bounds[k] as our predicates compute them.
        std::vector<Point> corners(zvUint32 support, const std::vector<zvUint32>& bounds) const
        {
            std::vector<Point> ring;
            const int n = int(bounds.size());
            for (int k = 0; k < n; k++)
            {
                const Plane triple[3] = {plane(support), plane(bounds[(k + n - 1) % n]), plane(bounds[k])};
                zvSimdInt256 x, y, z, w;
                P::computeIntersectionExact(triple, &x, &y, &z, &w);
                // The predicate returns homogeneous coordinates, so the point is (x/w, y/w, z/w).
                // The three planes must meet in a single point, otherwise w is zero and there is
                // nothing to divide by.
                const CGAL::Gmpq d = rational(w);
                ring.push_back(Point(rational(x) / d, rational(y) / d, rational(z) / d));
            }
            return ring;
        }
        /// The reference corners of the same planes from CGAL's intersection.
        std::vector<Point> referenceCorners(zvUint32 support, const std::vector<zvUint32>& bounds) const
        {
            std::vector<Point> ring;
            const int n = int(bounds.size());
            for (int k = 0; k < n; k++)
            {
                // The planes may have no common point, or share a line or a plane. Either way p is
                // null and the corner is left out, which the caller notices by the ring's size.
                const auto r =
                    CGAL::intersection(exactPlane(plane(support)), exactPlane(plane(bounds[(k + n - 1) % n])),
                                       exactPlane(plane(bounds[k])));
                const Point* p = r ? boost::get<Point>(&*r) : ZV_NULL;
                if (p)
                    ring.push_back(*p);
            }
            return ring;
        }
        std::vector<zvUint32> bounds(PolygonId id)
        {
            std::vector<zvUint32> b;
            const int n = m_geometry->getPolygons()->getNumBoundaryPlanes(id);
            for (int k = 0; k < n; k++)
                b.push_back(m_geometry->getPolygons()->getPolygon(id).getBoundaryPlaneId(k));
            return b;
        }
        PolygonId store(zvUint32 support, const std::vector<zvUint32>& bounds)
        {
            const int n = int(bounds.size());
            const PolygonId id = m_geometry->getPolygons()->addPolygon(support, 1, n);
            Geometry::Polygon p = m_geometry->getPolygons()->getPolygon(id);
            for (int k = 0; k < n; k++)
            {
                // The boundaries must be written before computePolygonVertices runs, since each
                // corner comes from the support and two neighbouring boundaries.
                p.setBoundaryPlaneId(k, bounds[k]);
                p.setVertexId(k, NO_VERTEX);
            }
            m_geometry->computePolygonVertices(id);
            return id;
        }

        zvcdPlanarGeometryPlanesCollection* m_planes;
        Geometry* m_geometry;
    };

    // Both ends are included. The state between calls lives in rng, so an added or removed draw
    // changes the cases that follow it.
    zvInt64 uniform(std::mt19937_64& rng, zvInt64 lo, zvInt64 hi)
    {
        return std::uniform_int_distribution<zvInt64>(lo, hi)(rng);
    }
} // namespace

TEST(PlanarGeometrySplitCgal, SplitsAndClipsMatchExactHalfSpaces)
{
    std::mt19937_64 rng(0x51D7C0DEull);
    int numSplits = 0, numThroughCorner = 0, numAlongEdge = 0; // splits through a corner, through an edge point
    for (int iter = 0; iter < 400; iter++)
    {
        Checker c;
        // A support plane through a grid point c0 and a box of four planes
        // across it: normals +-u and +-v, both perpendicular to n.
        zvInt64 n[3];
        // Redrawn when y and z are both zero, because u = (0, -n[2], n[1]) would then be the zero
        // vector and give no side planes.
        do
        {
            for (zvInt64& x : n)
                x = uniform(rng, -300, 300);
        } while (n[2] == 0 && n[1] == 0);
        const zvInt64 c0[3] = {uniform(rng, -50000, 50000), uniform(rng, -50000, 50000), uniform(rng, -50000, 50000)};
        const zvInt64 u[3] = {0, -n[2], n[1]}; // n x (1, 0, 0)
        // The cross product n x u. For n = (1, 2, 3), u is (0, -3, 2) and v is (13, -2, -3), and n
        // . v = 13 - 4 - 9 = 0.
        const zvInt64 v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        // Returns the offset at which the plane's value in p is -extra. With extra 0 the plane
        // passes through p; a positive extra leaves p behind and moves the plane outwards by extra
        // / |m|.
        const auto through = [&](const zvInt64* m, const zvInt64* p, __int128 extra)
        { return -(__int128(m[0]) * p[0] + __int128(m[1]) * p[1] + __int128(m[2]) * p[2]) - extra; };
        const zvUint32 support = c.addPlane(n[0], n[1], n[2], through(n, c0, 0));
        const __int128 half = 20000;
        std::vector<zvUint32> box;
        const zvInt64 nu[3] = {-u[0], -u[1], -u[2]}, nv[3] = {-v[0], -v[1], -v[2]};
        // This order goes round the square, so neighbours are perpendicular and meet on the
        // support in a corner. With v = n x u the ring is counterclockwise seen from the tip of n.
        const zvInt64* dirs[4] = {u, v, nu, nv};
        for (const zvInt64* d : dirs)
        {
            const __int128 len2 = __int128(d[0]) * d[0] + __int128(d[1]) * d[1] + __int128(d[2]) * d[2];
            // Scaling by the length turns half into a distance in space. Truncation keeps the
            // offset an integer and can shrink the square: n = (0, 1, 1) gives u = (0, -1, 1),
            // whose length 1.41 becomes 1, so that side lies about 14142 from c0 instead of 20000.
            const __int128 len = __int128(std::sqrt(double(len2)));
            box.push_back(c.addPlane(d[0], d[1], d[2], through(d, c0, half * len)));
        }

        // Random clip planes through points near the centre, exactly clipped.
        const int numClips = int(uniform(rng, 0, 9));
        std::vector<zvUint32> clips;
        for (int i = 0; i < numClips; i++)
        {
            const zvInt64 m[3] = {uniform(rng, -4000, 4000), uniform(rng, -4000, 4000), uniform(rng, -4000, 4000)};
            if (m[0] == 0 && m[1] == 0 && m[2] == 0)
                continue;
            const zvInt64 p[3] = {c0[0] + uniform(rng, -12000, 12000), c0[1] + uniform(rng, -12000, 12000),
                                  c0[2] + uniform(rng, -12000, 12000)};
            clips.push_back(c.addPlane(m[0], m[1], m[2], through(m, p, 0)));
        }
        std::vector<Point> reference = c.referenceCorners(support, box);
        ASSERT_EQ(reference.size(), 4u) << iter;
        for (zvUint32 k : clips)
            reference = clip(reference, exactPlane(c.plane(k)), false);
        // A half-space adds at most one edge to a convex polygon, so four plus the number of clips
        // bounds the result, with one entry to spare. The box goes in through first, and the
        // result is read through second.
        std::vector<zvUint32> a(box.size() + clips.size() + 1), b(a.size());
        std::copy(box.begin(), box.end(), a.begin());
        zvUint32* first = a.data();
        zvUint32* second = b.data();
        const int count = c.m_geometry->clipPolygonBounds(support, first, second, 4, clips.data(), int(clips.size()));
        const std::vector<zvUint32> bounds(second, second + count);
        // The reference keeps corners where a clip plane only touches: drop repeats.
        std::vector<Point> distinct;
        for (const Point& p : reference)
            if (distinct.empty() || (p != distinct.back() && p != distinct.front()))
                distinct.push_back(p);
        if (distinct.size() < 3)
        {
            EXPECT_EQ(count, 0) << iter;
            continue;
        }
        ASSERT_TRUE(sameRing(c.corners(support, bounds), distinct)) << iter << " clip of " << clips.size();
        if (count < 3 || count > 12)
            continue;

        // Split the stored polygon by a random plane, a plane through a corner
        // (a combination of its two boundaries) or one along an edge (of the
        // support and the edge's boundary).
        const PolygonId id = c.store(support, bounds);
        const std::vector<Point> ring = c.corners(support, bounds);
        // Set by kind 0 and combined by kind 2, so kind 0 must come first. It is set even when
        // that plane misses the polygon.
        zvUint32 randomPlane = 0;
        for (int kind = 0; kind < 4; kind++)
        {
            zvUint32 s;
            const int k = int(uniform(rng, 0, count - 1));
            const Plane bk = c.plane(bounds[k]), bp = c.plane(bounds[(k + count - 1) % count]), sp = c.plane(support);
            // alpha is at least 1, so boundary k takes part in the sum. beta may be 0, which
            // leaves a multiple of boundary k itself, a plane that touches without cutting.
            const zvInt64 alpha = uniform(rng, 1, 5), beta = uniform(rng, -5, 5);
            if (kind == 0)
            {
                const zvInt64 m[3] = {uniform(rng, -4000, 4000), uniform(rng, -4000, 4000),
                                      uniform(rng, -4000, 4000) | 1};
                const zvInt64 p[3] = {c0[0] + uniform(rng, -20000, 20000), c0[1] + uniform(rng, -20000, 20000),
                                      c0[2] + uniform(rng, -20000, 20000)};
                s = randomPlane = c.addPlane(m[0], m[1], m[2], through(m, p, 0));
            }
            else
            {
                // Through corner k (with b(k - 1)), through the point where the
                // random plane crosses edge k's line (with it), or containing edge k
                // (with the support plane).
                const Plane other = kind == 1 ? bp : (kind == 2 ? c.plane(randomPlane) : sp);
                zvInt64Vector4 na, nb;
                bk.getExactNormal(na);
                other.getExactNormal(nb);
                zvSimdInt128 oa, ob;
                bk.getExactOffset(oa);
                other.getExactOffset(ob);
                // Where both plane equations are zero their weighted sum is zero too, so the new
                // plane contains their common line. From x - 10 = 0 and y - 4 = 0, weights 2 and
                // -3 give 2x - 3y - 8 = 0, which holds at (10, 4): 20 - 12 - 8 = 0. The offset
                // must take the same weights.
                const zvInt64 m[3] = {alpha * na.getComponent<0>() + beta * nb.getComponent<0>(),
                                      alpha * na.getComponent<1>() + beta * nb.getComponent<1>(),
                                      alpha * na.getComponent<2>() + beta * nb.getComponent<2>()};
                if (m[0] == 0 && m[1] == 0 && m[2] == 0)
                    continue;
                s = c.addPlane(m[0], m[1], m[2], alpha * __int128(oa.getU128()) + beta * __int128(ob.getU128()));
            }
            const Exact::Plane_3 es = exactPlane(c.plane(s));
            // Corners exactly on the plane count for neither side, so a plane through a corner
            // cuts only if other corners lie on both sides.
            int front = 0, behind = 0;
            for (const Point& p : ring)
            {
                const CGAL::Gmpq d = distance(es, p);
                front += d > 0;
                behind += d < 0;
            }
            const P::Orientation expected = front && behind ? P::INTERSECT
                                            : behind        ? P::BEHIND
                                            : front         ? P::IN_FRONT_OF
                                                            : P::ON_PLANE;
            ASSERT_EQ(c.m_geometry->classify(id, s), expected) << iter << " kind " << kind;
            if (expected != P::INTERSECT)
                continue;
            numSplits++;
            numThroughCorner += kind == 1;
            numAlongEdge += kind == 2;
            // On the support plane the support's term vanishes, leaving alpha times the value of
            // boundary k. That is zero or negative over the whole polygon, so kind 3 ends as
            // BEHIND above.
            ASSERT_NE(kind, 3) << "a plane containing an edge cannot cut a convex polygon";
            // The checks below return nothing that is read here; they speak through messages, so
            // the capture must be open before they run.
            zvTest::MessageCapture capture;
            PolygonId in = 0, out = 0;
            // The later kinds split id again, so the source polygon must survive this call. in
            // receives the part behind s, out the part in front.
            c.m_geometry->split(id, s, in, out);
            c.m_geometry->checkPolygonConvexity(in);
            c.m_geometry->checkPolygonConvexity(out);
            c.m_geometry->checkPolygonVertexCache(in);
            c.m_geometry->checkPolygonVertexCache(out);
            ASSERT_TRUE(capture.lines().empty()) << iter << capture.text();
            const std::vector<Point> inside = c.corners(support, c.bounds(in));
            const std::vector<Point> outside = c.corners(support, c.bounds(out));
            ASSERT_TRUE(sameRing(inside, clip(ring, es, false))) << iter << " kind " << kind;
            ASSERT_TRUE(sameRing(outside, clip(ring, es, true))) << iter << " kind " << kind;
            // Dropping the axis of the normal's largest component keeps the projection from
            // collapsing to a line, where the area check would hold as 0 = 0.
            int axis = 0;
            for (int i = 1; i < 3; i++)
                if (std::abs(n[i]) > std::abs(n[axis]))
                    axis = i;
            // The parts walk the cut edge in opposite directions, so its terms cancel and the
            // areas add up exactly.
            EXPECT_EQ(area2(inside, axis) + area2(outside, axis), area2(ring, axis)) << iter;
            // The cut edge: both parts hold the same two points on the split plane.
            std::vector<Point> onIn, onOut;
            for (const Point& p : inside)
                if (distance(es, p) == 0)
                    onIn.push_back(p);
            for (const Point& p : outside)
                if (distance(es, p) == 0)
                    onOut.push_back(p);
            ASSERT_EQ(onIn.size(), 2u) << iter;
            EXPECT_TRUE(sameRing(onIn, onOut) || sameRing(onIn, {onOut.rbegin(), onOut.rend()})) << iter;
        }
    }
    // Many rounds end early or miss the polygon; these floors keep the test from passing with
    // hardly a split made.
    EXPECT_GT(numSplits, 100);
    EXPECT_GT(numThroughCorner, 30);
    EXPECT_GT(numAlongEdge, 30);
}

#endif
