/*
 * Builds convex hulls from chosen and seeded point and plane sets and compares them with values
 * worked out by hand, with slower reference constructions, or with a second build made under
 * restricted memory. The helpers at the top feed the tests: one makes the input, others turn a
 * hull's linked lists into plain values that compare without addresses, and two reach the same
 * answer by an independent route. Many comparisons use quantised integer positions in list order,
 * so a changed insertion order fails even when the shape is the same. The tests that count an
 * allocator's bytes release their hulls inside the scope that installs it and read the count
 * afterwards.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
    typedef zvgpConvexHull::BuildConfig Config;
    typedef zvgpConvexHullImpl::Vertex ImplVertex;
    typedef zvgpConvexHullImpl::Triangle ImplTriangle;
    // Grid position as a tuple, which brings equality and lexicographic order, so positions can go
    // into a std::set and whole vertex lists can be compared with one expectation.
    typedef std::tuple<int, int, int> Key;

    // Owns the input of a build. data() and strided() give pointers into m_points, which go stale
    // when add makes the vector grow, so a set has to be filled completely before either is
    // called.
    struct Points
    {
        std::vector<zvVector4f> m_points;
        void add(float x, float y, float z) { m_points.emplace_back(x, y, z); }
        int size() const { return int(m_points.size()); }
        const zvVector4f* data() const { return m_points.data(); }
        zvStridedVertices strided() const
        {
            // The stride is the whole four-lane vector, so the next entry starts one vector
            // further on although a point has only three coordinates.
            return zvStridedVertices(reinterpret_cast<const zvFloat32*>(m_points.data()), size(), sizeof(zvVector4f));
        }
    };

    float x(const zvVector4f& v)
    {
        return v.getComponent<0>();
    }
    float y(const zvVector4f& v)
    {
        return v.getComponent<1>();
    }
    float z(const zvVector4f& v)
    {
        return v.getComponent<2>();
    }

    Points cube(float lo = 0.0f, float hi = 1.0f)
    {
        Points p;
        // Bits 0, 1 and 2 of i choose x, y and z: i = 5, binary 101, gives (hi, lo, hi). The
        // corners come out with x changing fastest.
        for (int i = 0; i < 8; i++)
            p.add(i & 1 ? hi : lo, i & 2 ? hi : lo, i & 4 ? hi : lo);
        return p;
    }

    // Uses the integer position and not m_source, so two different source points that round to the
    // same grid position get equal keys.
    Key key(const ImplVertex& v)
    {
        return Key(v.m_position[0], v.m_position[1], v.m_position[2]);
    }

    // Fills a set with n points of one kind from a generator started at the given seed, so a
    // failing combination of kind and n can be repeated. Kinds 1 and 2 reject some draws; the loop
    // runs on the size reached and not on the number of attempts, so the result still has exactly
    // n points.
    Points seeded(int kind, int n, unsigned seed)
    {
        Points p;
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::uniform_int_distribution<int> g(-4, 4);
        while (p.size() < n)
        {
            // Drawn before the switch for all kinds, also for the grid, which does not use them.
            // Moving the draws into the cases would change the sequence and with it the grid sets
            // that the seeds stand for.
            const float a = u(rng), b = u(rng), c = u(rng);
            switch (kind)
            {
            case 0: // cube
                p.add(a, b, c);
                break;
            case 1: // ball
                if (a * a + b * b + c * c <= 1.0f)
                    p.add(a, b, c);
                break;
            case 2: // sphere
            {
                // The lower bound keeps the division away from a length near zero. The upper bound
                // drops the corners of the cube, which would otherwise crowd the directions
                // towards its diagonals.
                const float l = std::sqrt(a * a + b * b + c * c);
                if (l > 0.1f && l <= 1.0f)
                    p.add(a / l, b / l, c / l);
                break;
            }
            default: // a coarse grid: duplicates and coplanar points everywhere
                // Nine values per axis give 9 * 9 * 9 = 729 positions, so a set of 1000 points
                // must contain duplicates.
                p.add(float(g(rng)), float(g(rng)), float(g(rng)));
                break;
            }
        }
        return p;
    }

    /// Hull vertex set by brute force over exact supporting planes of the quantised points.
    std::set<Key> bruteForceVertices(const std::vector<Key>& pts)
    {
        // Tries each triple of points as a face plane and keeps it if no two points lie on
        // opposite sides. With n points that is n(n-1)(n-2)/6 triples times n side tests: 9880 *
        // 40 = 395200 for n = 40, which is why the caller limits it to small sets. A set lets a
        // corner shared by many planes be reported repeatedly without harm.
        std::set<Key> out;
        const int n = int(pts.size());
        // Widens to 64 bits before any product. Coordinates run from -8192 to 8191, so differences
        // reach 16383, a normal's component about 5.4e8, and the side test about 2.6e13, which
        // would overflow 32 bits.
        auto P = [&](int i, int k)
        { return std::int64_t(k == 0 ? std::get<0>(pts[i]) : (k == 1 ? std::get<1>(pts[i]) : std::get<2>(pts[i]))); };
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                for (int k = j + 1; k < n; k++)
                {
                    std::int64_t e1[3] = {0, 0, 0}, e2[3] = {0, 0, 0};
                    for (int c = 0; c < 3; c++)
                    {
                        e1[c] = P(j, c) - P(i, c);
                        e2[c] = P(k, c) - P(i, c);
                    }
                    // Cross product of the two edges from point i. It is exact in integers, so the
                    // tests against zero below need no tolerance.
                    const std::int64_t N[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                               e1[0] * e2[1] - e1[1] * e2[0]};
                    // A zero normal means that the three points are collinear or that two of them
                    // coincide, so they span no plane.
                    if (!N[0] && !N[1] && !N[2])
                        continue;
                    int pos = 0, neg = 0;
                    // Holds the indices of all points on the plane, including i, j and k, because
                    // a face may have more than three corners and may also hold points that are
                    // not corners.
                    std::vector<int> on;
                    for (int l = 0; l < n; l++)
                    {
                        const std::int64_t s =
                            N[0] * (P(l, 0) - P(i, 0)) + N[1] * (P(l, 1) - P(i, 1)) + N[2] * (P(l, 2) - P(i, 2));
                        pos += s > 0;
                        neg += s < 0;
                        if (s == 0)
                            on.push_back(l);
                    }
                    // Points on both sides mean that the plane cuts through the set. If all points
                    // lie in one plane both counts stay 0, and the plane is kept.
                    if (pos && neg)
                        continue;
                    // The face's corners: a 2-D hull after dropping the dominant axis.
                    const int drop = (std::llabs(N[2]) >= std::llabs(N[1]) && std::llabs(N[2]) >= std::llabs(N[0]))
                                         ? 2
                                         : (std::llabs(N[1]) >= std::llabs(N[0]) ? 1 : 0);
                    // The two axes that remain: dropping z leaves x and y, dropping y leaves x and
                    // z, dropping x leaves y and z. The dropped component of the normal is its
                    // largest and so not zero, which keeps different points of the plane apart
                    // after projection.
                    const int u = drop == 0 ? 1 : 0, w = drop == 2 ? 1 : 2;
                    // Sorted by the first remaining axis and then the second, as the chain
                    // construction below needs. The sort also brings equal points together, so
                    // that unique can remove them.
                    std::sort(on.begin(), on.end(),
                              [&](int a, int b)
                              { return std::make_pair(P(a, u), P(a, w)) < std::make_pair(P(b, u), P(b, w)); });
                    on.erase(std::unique(on.begin(), on.end(),
                                         [&](int a, int b) { return P(a, u) == P(b, u) && P(a, w) == P(b, w); }),
                             on.end());
                    // Twice the signed area of the projected triangle a, b, c: positive for a left
                    // turn, zero when the three are collinear.
                    auto orient = [&](int a, int b, int c)
                    { return (P(b, u) - P(a, u)) * (P(c, w) - P(a, w)) - (P(b, w) - P(a, w)) * (P(c, u) - P(a, u)); };
                    // Room for both chains. Point i, j and k stay distinct in the projection, so
                    // there are at least three points to work with.
                    std::vector<int> h(2 * on.size());
                    int m = 0;
                    for (int q = 0; q < int(on.size()); q++)
                    {
                        // Popping on zero as well as on a right turn removes points in the middle
                        // of an edge. For (0,0), (1,0), (2,0) the middle one is popped when the
                        // third arrives, so only true corners remain.
                        while (m >= 2 && orient(h[m - 2], h[m - 1], on[q]) <= 0)
                            m--;
                        h[m++] = on[q];
                    }
                    // The way back builds the other chain. t is fixed at the length of the first
                    // chain plus one, so the pops below cannot eat into that chain.
                    for (int q = int(on.size()) - 2, t = m + 1; q >= 0; q--)
                    {
                        while (m >= t && orient(h[m - 2], h[m - 1], on[q]) <= 0)
                            m--;
                        h[m++] = on[q];
                    }
                    // The second chain ends at the point where the first began, so the last entry
                    // is a repeat and is left out.
                    for (int q = 0; q + 1 < m; q++)
                        out.insert(pts[h[q]]);
                }
        return out;
    }

    // Keeps the order of the vertex list, so comparing two results checks the order of creation as
    // well as the positions. The hull must have its data, since getData() is dereferenced
    // unchecked.
    std::vector<Key> vertexKeys(const zvgpConvexHull& hull)
    {
        std::vector<Key> keys;
        for (const ImplVertex* v = hull.getData()->m_mesh.m_vertices.getFirst(); v; v = v->next)
            keys.push_back(key(*v));
        return keys;
    }

    /// Triangles as triples of vertex-list positions, and their plane indices, in list order.
    std::vector<std::array<int, 4>> triangleRows(const zvgpConvexHullImpl& impl)
    {
        // Addresses differ between two hulls, so each vertex is replaced by its place in the list.
        // Equal rows then mean the same corners in the same rotation, the same plane index and the
        // same triangle order.
        std::map<const ImplVertex*, int> index;
        int k = 0;
        for (const ImplVertex* v = impl.m_mesh.m_vertices.getFirst(); v; v = v->next)
            index[v] = k++;
        std::vector<std::array<int, 4>> rows;
        for (const ImplTriangle* t = impl.m_mesh.m_triangles.getFirst(); t; t = t->next)
            rows.push_back({index[t->vertices[0]], index[t->vertices[1]], index[t->vertices[2]], t->m_planeIndex});
        return rows;
    }

    /// The construction as a plain scan of the live list for each point's first seeing
    /// triangle, driven through insertPoint on the same domain and order.
    void buildByScan(const zvgpConvexHullImpl& reference, const Points& points, bool sorted, zvgpConvexHullImpl& out)
    {
        const int n = points.size();
        // Each record carries the source point and its position on the grid of the reference, so
        // the reference must already have been built or given its domain. With a grid of its own
        // the scan could round points differently, and the lists would not be comparable.
        std::vector<ImplVertex> in(n);
        for (int i = 0; i < n; i++)
        {
            in[i].m_source = points.m_points[i];
            reference.quantize(points.m_points[i], in[i].m_position);
        }
        if (sorted)
            zvgpConvexHullInternals::sortPoints(in.data(), 0, n - 1);
        // Indices of the starting tetrahedron in ascending order. t[3] stays -1 until all four are
        // found and is what stops the three outer loops.
        int t[4] = {-1, -1, -1, -1};
        for (int i = 0; i < n && t[3] < 0; i++)
            for (int j = i + 1; j < n && t[3] < 0; j++)
                for (int k = j + 1; k < n && t[3] < 0; k++)
                {
                    const std::int64_t e1[3] = {in[j].m_position[0] - in[i].m_position[0],
                                                in[j].m_position[1] - in[i].m_position[1],
                                                in[j].m_position[2] - in[i].m_position[2]};
                    const std::int64_t e2[3] = {in[k].m_position[0] - in[i].m_position[0],
                                                in[k].m_position[1] - in[i].m_position[1],
                                                in[k].m_position[2] - in[i].m_position[2]};
                    const std::int64_t N[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                               e1[0] * e2[1] - e1[1] * e2[0]};
                    // Collinear or repeated points, skipped in favour of the next k. For a
                    // repeated first point this moves on to the first j that differs from it.
                    if (!N[0] && !N[1] && !N[2])
                        continue;
                    // Starting at k + 1 loses nothing: the points passed over before k are on the
                    // line through i and j or equal to them, so they lie in the plane of the
                    // triple anyway.
                    for (int l = k + 1; l < n; l++)
                    {
                        const std::int64_t s = N[0] * (in[l].m_position[0] - in[i].m_position[0]) +
                                               N[1] * (in[l].m_position[1] - in[i].m_position[1]) +
                                               N[2] * (in[l].m_position[2] - in[i].m_position[2]);
                        if (s)
                        {
                            t[0] = i, t[1] = j, t[2] = k, t[3] = l;
                            break;
                        }
                    }
                    // Reached after the first triple that spans a plane. Finding no fourth point
                    // there means that the whole set is flat, which this construction does not
                    // handle.
                    ASSERT_GE(t[3], 0);
                }
        zvVector4f tetra[4];
        for (int q = 0; q < 4; q++)
            tetra[q] = in[t[q]].m_source;
        // Planes are left for the single buildIndices call at the end, after the last insertion,
        // and sorting is off so that the four points go in as they are listed.
        out.m_config.m_buildIndices = false;
        out.m_config.m_sortPoints = false;
        // Starts the hull from the four points on the domain of the reference, which keeps their
        // grid positions equal to those computed above.
        ASSERT_EQ(out.build(tetra, 4, false, &reference), 3);
        // Removes the four starting points by moving the last record into each gap, from the
        // highest index down so that the lower indices stay valid. With ten records and t = {0, 1,
        // 2, 3} the records left are 6, 7, 8, 9, 4, 5. Any other way of removing them would change
        // the insertion order, and the comparison is on list order.
        for (int q = 3; q >= 0; q--)
        {
            in[t[q]] = in.back();
            in.pop_back();
        }
        // Takes points from the back: the ten records of the example above are inserted as 5, 4,
        // 9, 8, 7, 6.
        while (!in.empty())
        {
            out.insertPoint(in.back());
            in.pop_back();
        }
        out.buildIndices();
    }

    // Counts its living instances through a shared counter, which shows when a hull copies or
    // destroys its user object. A clone points to the same counter, so the counter has to outlive
    // all of them.
    struct CountingUserObject : zvgpConvexHull::IUserObject
    {
        explicit CountingUserObject(int* live) : m_live(live) { ++*m_live; }
        ~CountingUserObject() override { --*m_live; }
        IUserObject* clone() const override { return new CountingUserObject(m_live); }
        int* m_live;
    };
} // namespace

TEST(zvgpConvexHull, CubeWithCentreAndEmptyHullGuards)
{
    Points p = cube();
    // An interior point, which must leave no trace: 8 vertices, 2 * 8 - 4 = 12 triangles, and 6
    // planes once the two triangles of a side share one.
    p.add(0.5f, 0.5f, 0.5f);
    zvgpConvexHull hull;
    ASSERT_EQ(hull.build(p.strided()), 3);
    EXPECT_EQ(hull.getNumVertices(), 8);
    EXPECT_EQ(hull.getNumTriangles(), 12);
    EXPECT_TRUE(hull.hasIndices());
    EXPECT_EQ(hull.getNumPlanes(), 6);
    EXPECT_FALSE(hull.hasMassProperties());
    {
        zvTest::MessageCapture capture;
        // The build was not asked for mass properties, so the call is made for its message alone
        // and the result is dropped. The text contains the hull's uid and is therefore put
        // together at run time.
        hull.getVolume();
        EXPECT_TRUE(capture.hasId(0x79F9D887));
        EXPECT_TRUE(capture.contains("No mass properties available (" + std::to_string(hull.getUid()) +
                                     ") zvgpConvexHull::buildMassProperties need to be called before this "
                                     "operation."));
    }
    zvgpConvexHull empty;
    EXPECT_EQ(empty.build(zvStridedVertices()), -1);
    EXPECT_EQ(empty.getNumVertices(), 0);
    zvTest::MessageCapture capture;
    // A hull with no vertices also has no indices, so asking for the plane count answers 0 and
    // reports that buildIndices is needed.
    EXPECT_EQ(empty.getNumPlanes(), 0);
    EXPECT_TRUE(capture.contains("No index available (" + std::to_string(empty.getUid()) +
                                 ") zvgpConvexHull::buildIndices need to be called before this operation."));
    EXPECT_TRUE(capture.hasId(0x79F9D886));
}

TEST(zvgpConvexHull, DimensionsOfSmallSets)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One input with its expected outcome. m_lower allows a result below three dimensions,
    // m_planar uses the planar build instead, and a failed build is expected as dimension -1 with
    // 0 vertices.
    struct Case
    {
        const char* m_name;
        std::vector<zvVector4f> m_points;
        bool m_lower;
        bool m_planar;
        int m_dimension;
        int m_vertices;
    };
    // A unit square in the plane z = 1. Its cases show the effect of the flag: with m_lower the
    // spatial build gives dimension 2, without it the same four points fail, and the planar build
    // accepts them regardless.
    const zvVector4f sq[] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const Case cases[] = {
        {"one point", {{1, 2, 3}}, false, false, 0, 1},
        {"two equal", {{1, 2, 3}, {1, 2, 3}}, false, false, 0, 1},
        {"two points", {{0, 0, 0}, {2, 1, 0}}, false, false, 1, 2},
        {"square lower", {sq[0], sq[1], sq[2], sq[3]}, true, false, 2, 4},
        {"square", {sq[0], sq[1], sq[2], sq[3]}, false, false, -1, 0},
        {"planar square, centre, mid-edge",
         {sq[0], {0.5f, 0.5f, 1}, sq[1], {0.5f, 0, 1}, sq[2], sq[3]},
         false,
         true,
         2,
         4},
        {"collinear planar", {{0, 0, 1}, {1, 0, 1}, {3, 0, 1}, {2, 0, 1}}, false, true, 1, 2},
        {"collinear, first two equal", {{1, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 0, 0}}, true, false, 1, 2},
        {"nan", {{0, 0, 0}, {nan, 0, 0}, {1, 1, 1}, {0, 1, 0}}, true, false, -1, 0},
        {"infinity", {{0, 0, 0}, {inf, 0, 0}, {1, 1, 1}, {0, 1, 0}}, true, false, -1, 0},
    };
    for (const Case& c : cases)
    {
        Config config;
        // Set in all cases, so the expectations do not depend on the default of the configuration.
        config.m_acceptLowerDimension = c.m_lower;
        zvgpConvexHull hull;
        zvTest::MessageCapture capture;
        // The plane (0, 0, 1, -1) is z - 1 = 0, on which the points of both planar cases lie.
        const int d = c.m_planar ? hull.buildPlanarFromPoints(c.m_points.data(), int(c.m_points.size()),
                                                              zvVector4f(0, 0, 1, -1), config)
                                 : hull.buildFromPoints(c.m_points.data(), int(c.m_points.size()), config);
        EXPECT_EQ(d, c.m_dimension) << c.m_name;
        EXPECT_EQ(hull.getNumVertices(), c.m_vertices) << c.m_name;
        // The message checks find their case by name, so renaming a case in the table silently
        // drops its check.
        if (std::string(c.m_name) == "nan")
        {
            EXPECT_TRUE(capture.hasId(0x755442));
        }
        if (std::string(c.m_name) == "infinity")
        {
            EXPECT_TRUE(capture.hasId(0x405A2174));
        }
    }

    // A segment lists its larger end (along second minus first) first.
    zvgpConvexHull segment;
    // The direction is (2, 1, 0), so the second point is the larger end and comes first. The third
    // point is the midpoint of the two and must not become a vertex.
    const zvVector4f ends[] = {{0, 0, 0}, {2, 1, 0}, {1, 0.5f, 0}};
    ASSERT_EQ(segment.buildFromPoints(ends, 3), 1);
    EXPECT_EQ(x(segment.getPosition(segment.getFirstVertex())), 2.0f);

    // A square's corners are created counter-clockwise about the plane normal; the vertex
    // list, newest first, runs the other way.
    zvgpConvexHull square;
    const zvVector4f plane(0, 0, 1, -1);
    ASSERT_EQ(square.buildPlanarFromPoints(sq, 4, plane), 2);
    std::vector<zvVector4f> ring;
    for (auto* v = square.getFirstVertex(); v; v = square.getNext(v))
        ring.push_back(square.getPosition(v));
    // Shoelace sum, twice the signed area seen from the side that the normal points to. The unit
    // square run clockwise gives -2; only the sign is tested, since it alone tells the direction.
    float area2 = 0.0f;
    for (size_t i = 0; i < ring.size(); i++)
    {
        const zvVector4f& a = ring[i];
        // The index wraps round so that the edge from the last corner back to the first is
        // counted.
        const zvVector4f& b = ring[(i + 1) % ring.size()];
        area2 += x(a) * y(b) - x(b) * y(a);
    }
    EXPECT_LT(area2, 0.0f);
}

TEST(zvgpConvexHull, QuantisationDomain)
{
    zvgpConvexHull one;
    const zvVector4f p(3, 4, 5);
    one.buildFromPoints(&p, 1);
    const ImplVertex* v = one.getData()->m_mesh.m_vertices.getFirst();
    // A single point has no extent to scale by, and its grid position is the origin whatever its
    // coordinates are.
    EXPECT_EQ(key(*v), Key(0, 0, 0));

    const zvVector4f span[] = {{-1, 0, 0}, {1, 0, 0}};
    zvgpConvexHull segment;
    segment.buildFromPoints(span, 2);
    std::set<int> xs;
    for (const ImplVertex* w = segment.getData()->m_mesh.m_vertices.getFirst(); w; w = w->next)
        xs.insert(w->m_position[0]);
    // The ends of an extent land on -8191 and 8191, which makes 16382 steps across it. The
    // tolerance in SeededSetsHoldTheirPoints is built on the same number.
    EXPECT_EQ(xs, (std::set<int>{-8191, 8191}));

    // Replaces the segment's domain by offset 0 and scale 1, so that quantize takes its input
    // directly in grid units. The hull's vertices no longer fit this domain, which is fine because
    // only quantize is used on it from here on.
    zvgpConvexHullImpl& impl = *segment.getData();
    impl.m_offset.setZero();
    impl.m_scale = zvVector4f(1, 1, 1, 0);
    int q[3];
    impl.quantize(zvVector4f(0.5f, -0.5f, 9000.0f), q);
    EXPECT_EQ(q[0], 1);
    EXPECT_EQ(q[1], -1);
    EXPECT_EQ(q[2], 8191);
    // Halves away from zero on both sides, signed zeros to 0, the float sum of a value just short of
    // a half and the half (1, as it rounds) kept as the grid has always had it, and the clamp at
    // both ends, which alone reports the point outside.
    const struct
    {
        float m_in;
        int m_out;
        // The third column is about the value before rounding: 8191.2 would round to 8191 anyway
        // and still counts as outside, while 8190.5 rounds up to the same 8191 and counts as
        // inside. The limits are not symmetric, -8192 below and 8191 above.
        bool m_inside;
    } rounding[] = {{-0.0f, 0, true},         {0.49999997f, 1, true},  {-0.49999997f, -1, true}, {2.5f, 3, true},
                    {-2.5f, -3, true},        {8190.5f, 8191, true},   {-8191.5f, -8192, true}, {8191.0f, 8191, true},
                    {-8192.0f, -8192, true},  {8191.2f, 8191, false},  {-9000.0f, -8192, false}};
    for (const auto& r : rounding)
    {
        // y and z are 0 and well inside, so the result depends on x alone.
        EXPECT_EQ(impl.quantize(zvVector4f(r.m_in, 0.0f, 0.0f), q), r.m_inside) << r.m_in;
        EXPECT_EQ(q[0], r.m_out) << r.m_in;
    }

    Config identity;
    // On the identity domain a grid step is one unit, so the corners 0.2 and 3.7 become 0 and 4 in
    // the internal positions.
    identity.m_identityDomain = true;
    identity.m_tagSourceIndices = true;
    Points c = cube(0.2f, 3.7f);
    zvgpConvexHull grid;
    ASSERT_EQ(grid.buildFromPoints(c.data(), c.size(), identity), 3);
    zvArray<zvVector4f> internal;
    grid.fetchPositions(zvgpConvexHull::INTERNAL_VERTICES, internal);
    for (const zvVector4f& w : internal)
        for (float f : {x(w), y(w), z(w)})
            EXPECT_TRUE(f == 0.0f || f == 4.0f) << f;
    internal.clearAndDeallocate();
    std::set<int> tags;
    for (auto* w = grid.getFirstVertex(); w; w = grid.getNext(w))
    {
        // With tagging on, the fourth lane of a source position carries the index of the input
        // point in its low 24 bits, below a fixed top byte of 0x3F. memcpy reads the bits without
        // going through a pointer of another type.
        const float lane = grid.getPosition(w).getComponent<3>();
        zvUint32 bits;
        std::memcpy(&bits, &lane, 4);
        EXPECT_EQ(bits & 0xFF000000u, 0x3F000000u);
        tags.insert(int(bits & 0xFFFFFFu));
        const zvVector4f& src = grid.getPosition(w);
        // The index found in the lane leads back to the input point, whose coordinates must be
        // unrounded: 3.7 and not 4.
        const zvVector4f& orig = c.m_points[bits & 0xFFFFFFu];
        EXPECT_EQ(x(src), x(orig));
        EXPECT_EQ(z(src), z(orig));
    }
    // Eight different tags: each corner of the cube is present and none was given the index of
    // another.
    EXPECT_EQ(tags.size(), 8u);
}

TEST(zvgpConvexHull, ObjectUidsStridesCloneAndGuards)
{
    // The counter is shared by all hulls of the process, so the uids 0 and 1 can only be expected
    // after a reset, whichever tests ran before.
    zvgpConvexHull::resetUidCounter();
    {
        zvgpConvexHull a, b;
        EXPECT_EQ(a.getUid(), 0u);
        EXPECT_EQ(b.getUid(), 1u);
    }

    // Packed triples, and a four-float array off by 4 bytes, build the same hull.
    Points c = cube(-1.0f, 2.0f);
    c.add(0.1f, 0.2f, 0.3f);
    // shifted begins with one unused float. Passing data() + 1 makes every row start 4 bytes
    // further on while the stride stays at 16.
    std::vector<float> packed, shifted(1);
    for (const zvVector4f& v : c.m_points)
    {
        packed.insert(packed.end(), {x(v), y(v), z(v)});
        shifted.insert(shifted.end(), {x(v), y(v), z(v), 0.0f});
    }
    zvgpConvexHull reference, fromPacked, fromShifted;
    reference.build(c.strided());
    // The count of 1 for two builds below means that the message appears once and then stays
    // quiet. Enabling it first keeps an earlier appearance from using it up, and enabling it again
    // afterwards leaves it ready for later tests.
    zvError::getInstance().setEnabled(0x138D1C29, true);
    {
        zvTest::MessageCapture capture;
        fromPacked.build(zvStridedVertices(packed.data(), c.size(), 12));
        EXPECT_FALSE(capture.hasId(0x138D1C29));
        fromShifted.build(zvStridedVertices(shifted.data() + 1, c.size(), 16));
        fromShifted.build(zvStridedVertices(shifted.data() + 1, c.size(), 16));
        EXPECT_EQ(capture.countId(0x138D1C29), 1);
    }
    zvError::getInstance().setEnabled(0x138D1C29, true);
    EXPECT_EQ(vertexKeys(fromPacked), vertexKeys(reference));
    EXPECT_EQ(vertexKeys(fromShifted), vertexKeys(reference));

    // Follows the user objects: 1 after the original gets its own, 2 after the clone, 1 when the
    // original is released and 0 when the copy is. The hull therefore owns its user object and
    // destroys it.
    int live = 0;
    Config config;
    config.m_buildMassProperties = true;
    zvgpConvexHull* original = new zvgpConvexHull();
    original->buildFromPoints(c.data(), c.size(), config);
    original->getUserObject() = new CountingUserObject(&live);
    // User data is treated differently from the user object: the copy holds the same pointer and
    // nothing is cloned.
    original->getUserData() = &live;
    zvgpConvexHull* copy = original->clone();
    EXPECT_EQ(live, 2);
    EXPECT_NE(copy->getUserObject(), original->getUserObject());
    EXPECT_EQ(copy->getUserData(), &live);
    EXPECT_EQ(vertexKeys(*copy), vertexKeys(*original));
    EXPECT_EQ(triangleRows(*copy->getData()), triangleRows(*original->getData()));
    // Links: each copied triangle's neighbours sit at the same list positions.
    {
        // Neighbour links are compared as list positions, since the copy's triangles live at other
        // addresses. A cube has 12 triangles with 3 neighbours each, so each list gets 36 entries.
        std::vector<int> a, b;
        for (zvgpConvexHull* h : {original, copy})
        {
            // Made anew for each hull and filled completely before any neighbour is looked up,
            // because a link may point to a triangle further down the list.
            std::map<const zvgpConvexHull::Triangle*, int> pos;
            int k = 0;
            for (auto* t = h->getFirstTriangle(); t; t = h->getNext(t))
                pos[t] = k++;
            for (auto* t = h->getFirstTriangle(); t; t = h->getNext(t))
                for (int i = 0; i < 3; i++)
                    (h == original ? a : b).push_back(pos[h->getNeighbour(t, i)]);
        }
        EXPECT_EQ(a, b);
    }
    EXPECT_TRUE(copy->hasIndices());
    EXPECT_TRUE(copy->hasValidMassProperties());
    // Exact equality and no tolerance: the copy must carry the same numbers and not ones that are
    // merely close.
    EXPECT_EQ(copy->getInertiaTensor()(0, 0), original->getInertiaTensor()(0, 0));
    EXPECT_EQ(copy->getVolume().getReal(), original->getVolume().getReal());
    // The remaining checks use the copy after the original is gone, so a pointer left into the
    // original's data would show here.
    original->removeReference();
    EXPECT_EQ(live, 1);

    zvTest::MessageCapture capture;
    // Corners and edges are numbered 0 to 2. An index on either side of that range gives null and
    // a message, and the two accessors report different ids.
    EXPECT_EQ(copy->getVertex(copy->getFirstTriangle(), 3), nullptr);
    EXPECT_TRUE(capture.hasId(0x87457));
    EXPECT_TRUE(capture.contains("Invalid vertex index"));
    EXPECT_EQ(copy->getNeighbour(copy->getFirstTriangle(), -1), nullptr);
    EXPECT_TRUE(capture.hasId(0x187457));
    copy->removeReference();
    EXPECT_EQ(live, 0);
}

TEST(zvgpConvexHull, UidsAreUniqueAcrossThreads)
{
    // One list per thread, so no two threads write to the same vector. They are read only after
    // the joins below, so no lock is needed.
    std::vector<zvUint32> uids[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
    {
        threads.emplace_back(
            [&uids, t]
            {
                // Declared before the first hull of the thread, so it is destroyed after the last
                // one.
                zvTest::ScopedThreadRouter router;
                for (int i = 0; i < 50; i++)
                {
                    zvgpConvexHull hull;
                    Points c = cube(float(i), float(i + 1));
                    hull.build(c.strided());
                    uids[t].push_back(hull.getUid());
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    std::set<zvUint32> all;
    for (auto& u : uids)
        all.insert(u.begin(), u.end());
    // 4 threads times 50 hulls. A uid handed out twice would make the set smaller than 200.
    EXPECT_EQ(all.size(), 200u);
}

TEST(zvgpConvexHull, IndicesFacesAndBevelPlanes)
{
    Points c = cube();
    zvgpConvexHull hull;
    ASSERT_EQ(hull.build(c.strided()), 3);
    zvArray<int> sizes, indices;
    // The two triangles of a side merge into one polygon with 4 corners, so 6 faces list 6 * 4 =
    // 24 indices.
    EXPECT_EQ(hull.generateIndexedFaces(zvgpConvexHull::INTERNAL_VERTICES, sizes, indices, true), 6);
    for (int s : sizes)
        EXPECT_EQ(s, 4);
    EXPECT_EQ(indices.getSize(), 24);
    zvArray<zvUint8> csizes;
    zvArray<zvUint16> cindices;
    // The same faces in the same order with 8-bit sizes and 16-bit indices; the loop below
    // compares the index lists entry by entry.
    EXPECT_EQ(hull.generateIndexedFacesCompact(zvgpConvexHull::INTERNAL_VERTICES, csizes, cindices, true), 6);
    ASSERT_EQ(cindices.getSize(), 24);
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(int(cindices[i]), indices[i]);
    for (auto* t = hull.getFirstTriangle(); t; t = hull.getNext(t))
    {
        // Both triangles of a side share its plane, which passes through their corners.
        const zvVector4f& plane = hull.getPlane(hull.getPlaneIndex(t));
        for (int i = 0; i < 3; i++)
        {
            const zvVector4f& q = hull.getPosition(hull.getVertex(t, i));
            EXPECT_NEAR(x(plane) * x(q) + y(plane) * y(q) + z(plane) * z(q) + plane.getComponent<3>(), 0.0f, 1e-5f);
        }
    }

    zvArray<zvVector4f> bevels;
    // One bevel plane for each of the cube's 12 edges. The mesh has 18 edges, and the 6 that are
    // diagonals inside a side must give none.
    hull.generateBevelPlanes(0.5f, bevels);
    ASSERT_EQ(bevels.getSize(), 12);
    for (const zvVector4f& b : bevels)
    {
        int zeros = 0, diag = 0;
        for (float f : {x(b), y(b), z(b)})
        {
            zeros += std::fabs(f) < 1e-6f;
            // A bevel at a right-angled edge leans equally towards both sides: its normal has two
            // components of size 1 / sqrt(2) = 0.7071 and one that is zero, along the edge.
            diag += std::fabs(std::fabs(f) - 0.70710678f) < 1e-5f;
        }
        EXPECT_EQ(zeros, 1);
        EXPECT_EQ(diag, 2);
    }
    bevels.clear();
    // The same cube with the limit at -1 yields no bevel at all.
    hull.generateBevelPlanes(-1.0f, bevels);
    EXPECT_EQ(bevels.getSize(), 0);
    bevels.clearAndDeallocate();

    {
        zvTest::MessageCapture capture;
        // A limit of -1 puts all triangles into a single plane group. Every mesh edge then lies
        // between two triangles of that group, so no border is left to trace a polygon along, and
        // the export reports no faces.
        hull.buildIndices(-1.0f, true);
        EXPECT_EQ(hull.getNumPlanes(), 1);
        EXPECT_EQ(hull.generateIndexedFaces(zvgpConvexHull::INTERNAL_VERTICES, sizes, indices), 0);
        EXPECT_TRUE(capture.hasId(0x00004554));
        EXPECT_TRUE(capture.contains("Invalid faces count"));
    }

    const zvVector4f hexagon[] = {{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-2, 0, 0}, {-1, -2, 0}, {1, -2, 0}};
    zvgpConvexHull polygon;
    ASSERT_EQ(polygon.buildPlanarFromPoints(hexagon, 6, zvVector4f(0, 0, 1, 0)), 2);
    // A flat hull has one plane per side of the polygon and still exports a single face with all
    // six corners.
    EXPECT_EQ(polygon.getNumPlanes(), 6);
    EXPECT_EQ(polygon.generateIndexedFaces(zvgpConvexHull::INTERNAL_VERTICES, sizes, indices), 1);
    EXPECT_EQ(sizes[0], 6);
    for (int i = 0; i < polygon.getNumPlanes(); i++)
    {
        // Side planes face outward: the origin is behind each of them.
        EXPECT_LT(polygon.getPlane(i).getComponent<3>(), 0.0f);
    }
    zvgpConvexHull segment;
    // Only the first two points of the hexagon are used, which gives a segment; it has one plane
    // at each end.
    ASSERT_EQ(segment.buildFromPoints(hexagon, 1 + 1), 1);
    EXPECT_EQ(segment.getNumPlanes(), 2);
    sizes.clearAndDeallocate();
    indices.clearAndDeallocate();
    csizes.clearAndDeallocate();
    cindices.clearAndDeallocate();

    // Pushed-out planes hold every source position, also ones the grid moved inward.
    Config push;
    push.m_pushPlanesOut = true;
    // Points inside a ball rarely fall exactly on grid positions, so hull corners are moved by
    // rounding and planes through the rounded corners could leave some source points outside.
    const Points ball = seeded(1, 500, 3);
    zvgpConvexHull pushed;
    ASSERT_EQ(pushed.buildFromPoints(ball.data(), ball.size(), push), 3);
    for (const zvVector4f& q : ball.m_points)
        for (int i = 0; i < pushed.getNumPlanes(); i++)
        {
            const zvVector4f& plane = pushed.getPlane(i);
            EXPECT_LE(x(plane) * x(q) + y(plane) * y(q) + z(plane) * z(q) + plane.getComponent<3>(), 1e-6f);
        }
}

TEST(zvgpConvexHull, CompactFacesPastTheirLimitsExportNothing)
{
    // A strictly convex integer polygon of 360 corners: two parabola arcs on the grid.
    std::vector<zvVector4f> ring;
    // The first arc runs from -90 to 90 and has 181 points, the second leaves out both ends
    // because the arcs meet there, and has 179. Together that makes 360 different corners.
    for (int i = -90; i <= 90; i++)
        ring.emplace_back(float(i), float(i * i - 8100), 0.0f);
    for (int i = -89; i <= 89; i++)
        ring.emplace_back(float(i), float(8100 - i * i), 0.0f);
    Config identity;
    // The coordinates are integers of at most 8100, inside the grid's range, so the identity
    // domain keeps them as they are and no corner is lost to rounding.
    identity.m_identityDomain = true;
    zvgpConvexHull polygon;
    ASSERT_EQ(polygon.buildPlanarFromPoints(ring.data(), int(ring.size()), zvVector4f(0, 0, 1, 0), identity), 2);
    // The single face needs a corner count above 255, the largest that an 8-bit size holds;
    // otherwise the limit would not be reached.
    ASSERT_GT(polygon.getNumVertices(), 255);
    zvArray<zvUint8> sizes;
    zvArray<zvUint16> indices;
    zvTest::MessageCapture capture;
    // Past the limit the call answers 0 and leaves both arrays empty, so a caller does not find a
    // partly written face.
    EXPECT_EQ(polygon.generateIndexedFacesCompact(zvgpConvexHull::INTERNAL_VERTICES, sizes, indices), 0);
    EXPECT_TRUE(capture.hasId(0x00047424));
    EXPECT_EQ(sizes.getSize(), 0);
    EXPECT_EQ(indices.getSize(), 0);
    sizes.clearAndDeallocate();
    indices.clearAndDeallocate();
}

TEST(zvgpConvexHull, MassProperties)
{
    Config config;
    config.m_buildMassProperties = true;
    {
        Points c = cube();
        zvgpConvexHull hull;
        ASSERT_EQ(hull.buildFromPoints(c.data(), c.size(), config), 3);
        // For a unit cube the volume is 1, the area 6 * 1 and the inertia (1 + 1) / 12 = 1/6 about
        // each axis through the centre.
        EXPECT_NEAR(hull.getVolume().getReal(), 1.0f, 1e-5f);
        EXPECT_NEAR(hull.getSurfaceArea().getReal(), 6.0f, 1e-5f);
        for (float f : {x(hull.getCenterOfMass()), y(hull.getCenterOfMass()), z(hull.getCenterOfMass())})
            EXPECT_NEAR(f, 0.5f, 1e-5f);
        const zvMatrix3f i = hull.getInertiaTensor();
        for (int r = 0; r < 3; r++)
            for (int cc = 0; cc < 3; cc++)
                EXPECT_NEAR(i(r, cc), r == cc ? 1.0f / 6.0f : 0.0f, 1e-5f);
        zvTransformf frame;
        zvVector4f moments;
        hull.getPrincipalAxes(frame, moments);
        for (float m : {x(moments), y(moments), z(moments)})
            EXPECT_NEAR(m, 1.0f / 6.0f, 1e-5f);
        EXPECT_TRUE(hull.hasValidMassProperties());
    }
    {
        Points box = cube();
        for (zvVector4f& v : box.m_points)
            v.setComponent<0>(2.0f * x(v));
        zvgpConvexHull hull;
        ASSERT_EQ(hull.buildFromPoints(box.data(), box.size(), config), 3);
        // A box of 2 x 1 x 1 with volume 2. About x the value is (1 + 1) / 12 = 1/6, about y and z
        // (4 + 1) / 12 = 5/12. These are the numbers for mass 1, so the tensor is not multiplied
        // by the volume.
        const zvMatrix3f i = hull.getInertiaTensor();
        EXPECT_NEAR(i(0, 0), 1.0f / 6.0f, 1e-5f);
        EXPECT_NEAR(i(1, 1), 5.0f / 12.0f, 1e-5f);
        EXPECT_NEAR(i(2, 2), 5.0f / 12.0f, 1e-5f);
    }
    {
        // A box 3 x 2 x 1 turned about z by 30 degrees: its principal axes follow its edges.
        const float ca = std::cos(0.5235988f), sa = std::sin(0.5235988f);
        Points box;
        for (int k = 0; k < 8; k++)
        {
            const float px = k & 1 ? 1.5f : -1.5f, py = k & 2 ? 1.0f : -1.0f, pz = k & 4 ? 0.5f : -0.5f;
            box.add(ca * px - sa * py, sa * px + ca * py, pz);
        }
        zvgpConvexHull hull;
        ASSERT_EQ(hull.buildFromPoints(box.data(), box.size(), config), 3);
        zvTransformf frame;
        zvVector4f moments;
        hull.getPrincipalAxes(frame, moments);
        const zvMatrix3f& r = frame.getRotation();
        // Directions of the box's edges after the turn, one per row. Its moments are all
        // different, so the principal axes are determined up to order and sign.
        const float edges[3][3] = {{ca, sa, 0}, {-sa, ca, 0}, {0, 0, 1}};
        for (int col = 0; col < 3; col++)
        {
            // Order and sign of the axes are left open: each column of the rotation is compared
            // with all three edges, and the largest absolute cosine has to be 1.
            float best = 0.0f;
            for (const auto& e : edges)
                best = std::max(best, std::fabs(r(0, col) * e[0] + r(1, col) * e[1] + r(2, col) * e[2]));
            EXPECT_NEAR(best, 1.0f, 1e-4f) << col;
        }
        zvVector4f c0 = r.getColumn<0>(), c1 = r.getColumn<1>(), c2 = r.getColumn<2>(), cr;
        // The cross product of the first two columns must give the third and not its opposite, so
        // the frame is a rotation and not a mirror image.
        cr.setCross(c0, c1);
        EXPECT_GT(cr.dot<3>(c2).getReal(), 0.99f);
    }
    {
        // Flat below the float epsilon in volume, yet a solid on the grid.
        const zvVector4f nearlyFlat[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3f, 0.3f, 1e-7f}};
        zvError::getInstance().setEnabled(0x43F7CBBB, true);
        zvTest::MessageCapture capture;
        zvgpConvexHull a, b;
        for (zvgpConvexHull* h : {&a, &b})
        {
            ASSERT_EQ(h->buildFromPoints(nearlyFlat, 4, config), 3);
            EXPECT_EQ(h->getVolume().getReal(), 0.0f);
            EXPECT_FALSE(h->hasValidMassProperties());
            const zvMatrix3f i = h->getInertiaTensor();
            for (int r = 0; r < 3; r++)
                for (int cc = 0; cc < 3; cc++)
                    EXPECT_EQ(i(r, cc), 0.0f);
        }
        // Two hulls with the same degenerate shape, one message: the id is reported once after it
        // is enabled.
        EXPECT_EQ(capture.countId(0x43F7CBBB), 1);
        EXPECT_TRUE(capture.contains("Degenerated mass properties."));
    }
    {
        const zvVector4f tri[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
        zvgpConvexHull hull;
        ASSERT_EQ(hull.buildPlanarFromPoints(tri, 3, zvVector4f(0, 0, 1, 0), config), 2);
        // A flat hull's area counts one side only: legs of 2 and 2 give 2 * 2 / 2 = 2. The
        // centroid is the mean of the corners, (0 + 2 + 0) / 3 = 2/3 on both axes.
        EXPECT_NEAR(hull.getSurfaceArea().getReal(), 2.0f, 1e-5f);
        EXPECT_NEAR(x(hull.getCenterOfMass()), 2.0f / 3.0f, 1e-5f);
        EXPECT_NEAR(y(hull.getCenterOfMass()), 2.0f / 3.0f, 1e-5f);
        EXPECT_EQ(hull.getVolume().getReal(), 0.0f);
    }
}

TEST(zvgpConvexHull, ClutteredBoxAndExpansion)
{
    Points p;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.9f, 0.9f);
    const float hx = 1.0f, hy = 1.5f, hz = 2.0f;
    // The clutter stays within 0.9 of each half extent and so strictly inside the box. The corners
    // follow twice, and the second copy of each must not add a vertex.
    for (int i = 0; i < 30; i++)
        p.add(3.0f + u(rng) * hx, -1.0f + u(rng) * hy, 0.5f + u(rng) * hz);
    for (int rep = 0; rep < 2; rep++)
        for (int i = 0; i < 8; i++)
            p.add(3.0f + (i & 1 ? hx : -hx), -1.0f + (i & 2 ? hy : -hy), 0.5f + (i & 4 ? hz : -hz));
    zvgpConvexHull hull;
    ASSERT_EQ(hull.build(p.strided()), 3);
    EXPECT_EQ(hull.getNumVertices(), 8);
    ASSERT_TRUE(hull.buildMassProperties().isSuccess());
    // The box measures 2 x 3 x 4: volume 24 and area 2 * (6 + 8 + 12) = 52. The inertia for mass 1
    // about x is (9 + 16) / 12 = 25/12, about y (4 + 16) / 12 and about z (4 + 9) / 12, unaffected
    // by the box lying away from the origin.
    EXPECT_NEAR(hull.getVolume().getReal(), 24.0f, 1e-3f);
    EXPECT_NEAR(hull.getSurfaceArea().getReal(), 52.0f, 1e-3f);
    const zvMatrix3f i = hull.getInertiaTensor();
    EXPECT_NEAR(i(0, 0), 25.0f / 12.0f, 1e-4f);
    EXPECT_NEAR(i(1, 1), 20.0f / 12.0f, 1e-4f);
    EXPECT_NEAR(i(2, 2), 13.0f / 12.0f, 1e-4f);

    // h is half the margin. The expected volumes are 4/3 h^3 for a point, as for an octahedron of
    // radius h, and 2 h^2 times the length for a segment, as for a diamond-shaped bar. The unit
    // square grows by the full margin on both sides, which gives 2 * 0.2 = 0.4.
    const float margin = 0.2f, h = 0.1f;
    Config lower;
    lower.m_acceptLowerDimension = true;
    struct Case
    {
        std::vector<zvVector4f> m_points;
        int m_dimension;
        float m_volume;
    };
    const Case cases[] = {
        {{{1, 2, 3}, {1, 2, 3}}, 0, 4.0f / 3.0f * h * h * h},
        {{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 1, 3.0f * 2.0f * h * h},
        {{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}, {0.5f, 0.5f, 2}}, 2, 2.0f * margin},
    };
    for (const Case& c : cases)
    {
        zvgpConvexHull small;
        ASSERT_EQ(small.buildFromPoints(c.m_points.data(), int(c.m_points.size()), lower), c.m_dimension);
        ASSERT_TRUE(small.expandByPlanarMargin(margin));
        // Called after the expansion, because the volume wanted is that of the thickened hull.
        small.buildMassProperties();
        // The tolerance is relative, 0.2 percent of the expected volume, since the volumes range
        // from about 0.0013 to 0.4.
        EXPECT_NEAR(small.getVolume().getReal(), c.m_volume, 2e-3f * c.m_volume) << c.m_dimension;
    }
    zvgpConvexHull empty;
    zvTest::MessageCapture capture;
    EXPECT_FALSE(empty.expandByPlanarMargin(0.1f));
    EXPECT_TRUE(capture.hasId(0x172CDF48));
}

TEST(zvgpConvexHull, GeometryOutput)
{
    zvGeometry* geometry = new zvGeometry();
    // Five vertices already in the geometry, so that an output which overwrote them or ignored
    // them when numbering its corners would be noticed.
    for (int i = 0; i < 5; i++)
        geometry->m_vertices.pushBack(zvVector4f(-1, -1, -1));
    Points c = cube();
    zvgpConvexHull hull;
    hull.build(c.strided());
    hull.generateGeometry(zvgpConvexHull::SOURCE_VERTICES, *geometry, 7);
    // The cube's 8 vertices are appended to the 5 present, so its triangles have to refer to 5
    // through 12.
    EXPECT_EQ(geometry->m_vertices.getSize(), 13);
    ASSERT_EQ(geometry->m_triangles.getSize(), 12);
    for (const zvGeometry::Triangle& t : geometry->m_triangles)
    {
        for (int v : {t.m_a, t.m_b, t.m_c})
        {
            EXPECT_GE(v, 5);
            EXPECT_LE(v, 12);
        }
        EXPECT_EQ(t.m_material, 7);
    }

    const zvVector4f sq[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    zvgpConvexHull square;
    square.buildPlanarFromPoints(sq, 4, zvVector4f(0, 0, 1, 0));
    // Counts before the second output, 13 vertices and 12 triangles here, from which the expected
    // indices below are computed.
    const int V = geometry->m_vertices.getSize();
    const int T = geometry->m_triangles.getSize();
    // With the last argument true each triangle of the flat hull is written in both windings, so
    // the square's two triangles become four.
    square.generateGeometry(zvgpConvexHull::INTERNAL_VERTICES, *geometry, 0, true);
    ASSERT_EQ(geometry->m_triangles.getSize(), T + 4);
    // A fan from the first corner: (0, 1, 2) followed by its reverse (0, 2, 1), then (0, 2, 3) and
    // its reverse, all shifted by V.
    const int expected[4][3] = {{V, V + 1, V + 2}, {V, V + 2, V + 1}, {V, V + 2, V + 3}, {V, V + 3, V + 2}};
    for (int k = 0; k < 4; k++)
    {
        const zvGeometry::Triangle& t = geometry->m_triangles[T + k];
        EXPECT_EQ(t.m_a, expected[k][0]);
        EXPECT_EQ(t.m_b, expected[k][1]);
        EXPECT_EQ(t.m_c, expected[k][2]);
    }
    zvgpConvexHull segment;
    segment.buildFromPoints(sq, 2);
    segment.generateGeometry(zvgpConvexHull::SOURCE_VERTICES, *geometry);
    // A segment has no area and so adds no triangles.
    EXPECT_EQ(geometry->m_triangles.getSize(), T + 4);
    geometry->removeReference();
}

TEST(zvgpConvexHull, SeededSetsHoldTheirPoints)
{
    for (int kind = 0; kind < 4; kind++)
        for (int n : {4, 40, 1000, 10000})
        {
            const Points p = seeded(kind, n, unsigned(17 * kind + n));
            // Planes from grid positions can miss a source point by part of a grid step;
            // pushed out they come closer.
            Config config;
            // Allowed here so that a solid set mistaken for a flat one comes back as a dimension
            // other than the 3 that is asserted.
            config.m_acceptLowerDimension = true;
            config.m_pushPlanesOut = true;
            zvgpConvexHull hull;
            ASSERT_EQ(hull.buildFromPoints(p.data(), p.size(), config), 3) << kind << " " << n;
            const zvgpConvexHullImpl& impl = *hull.getData();
            // The set drops repeated grid positions and keeps the plane tests below short; the
            // list keeps them, so the brute force also has to cope with duplicates.
            std::set<Key> inputs;
            std::vector<Key> inputList;
            for (const zvVector4f& q : p.m_points)
            {
                int pos[3];
                // Uses the hull's own domain, so a hull vertex must match one of these positions
                // exactly.
                impl.quantize(q, pos);
                inputs.insert(Key(pos[0], pos[1], pos[2]));
                inputList.push_back(Key(pos[0], pos[1], pos[2]));
            }
            int numVertices = 0;
            for (const ImplVertex* v = impl.m_mesh.m_vertices.getFirst(); v; v = v->next, numVertices++)
                EXPECT_TRUE(inputs.count(key(*v)));
            int numTriangles = 0, numEdges = 0;
            for (const ImplTriangle* t = impl.m_mesh.m_triangles.getFirst(); t; t = t->next, numTriangles++)
            {
                for (int i = 0; i < 3; i++)
                {
                    const zvgpConvexHullImpl::Edge e(const_cast<ImplTriangle*>(t), i);
                    // An edge with no neighbour would mean a hole in the surface. Following the
                    // link twice must come back to the same edge, or the two triangles disagree
                    // about what joins them.
                    ASSERT_FALSE(e.isNaked());
                    EXPECT_TRUE(e.link().link() == e);
                }
                // Every input and vertex on or behind the exact plane.
                for (const Key& k : inputs)
                {
                    const int q[3] = {std::get<0>(k), std::get<1>(k), std::get<2>(k)};
                    ASSERT_LE(t->planeValue(q), 0);
                }
            }
            // In a closed surface each triangle has three edges and shares each with one other
            // triangle. For a cube that is 12 * 3 / 2 = 18, and 8 - 18 + 12 = 2.
            numEdges = numTriangles * 3 / 2;
            EXPECT_EQ(numVertices - numEdges + numTriangles, 2);
            // Merged faces keep Euler's formula too.
            zvArray<int> sizes, indices;
            const int faces = hull.generateIndexedFaces(zvgpConvexHull::INTERNAL_VERTICES, sizes, indices);
            // Vertices inside a merged face belong to no face polygon.
            int faceEdges = 0;
            // Adds up the polygon sides, in which each edge is counted once from either face,
            // hence the division by two below. A cube gives 24 / 2 = 12 and 8 - 12 + 6 = 2.
            for (int s : sizes)
                faceEdges += s;
            const std::set<int> faceVertices(indices.begin(), indices.end());
            EXPECT_EQ(int(faceVertices.size()) - faceEdges / 2 + faces, 2) << kind << " " << n;
            sizes.clearAndDeallocate();
            indices.clearAndDeallocate();
            zvVector4f lo = p.m_points[0], hi = p.m_points[0];
            for (const zvVector4f& q : p.m_points)
            {
                lo.setMin(lo, q);
                hi.setMax(hi, q);
            }
            zvVector4f ext;
            ext.setSub(hi, lo);
            // One grid step: a merged plane is its largest triangle's, the others of its
            // group lean by up to the coplanarity angle.
            const float tol = std::max({x(ext), y(ext), z(ext)}) / 16382.0f;
            for (const zvVector4f& q : p.m_points)
                for (int i = 0; i < hull.getNumPlanes(); i++)
                {
                    const zvVector4f& pl = hull.getPlane(i);
                    ASSERT_LE(x(pl) * x(q) + y(pl) * y(q) + z(pl) * z(q) + pl.getComponent<3>(), tol);
                }
            if (n <= 40)
            {
                // Compared as sets, since the brute force creates its corners in another order. It
                // reports strict corners only, so the hull must not keep points in the middle of
                // an edge or of a side.
                const std::set<Key> brute = bruteForceVertices(inputList);
                const std::vector<Key> got = vertexKeys(hull);
                EXPECT_EQ(std::set<Key>(got.begin(), got.end()), brute) << kind << " " << n;
            }
        }
}

TEST(zvgpConvexHull, ConstructionMatchesTheListScan)
{
    // Both searches: the walk of sorted input and the pending lists of the caller's order.
    for (bool sorted : {true, false})
        for (int kind = 0; kind < 4; kind++)
            for (int n : {1000, 10000})
            {
                const Points p = seeded(kind, n, unsigned(31 * kind + n));
                zvgpConvexHullImpl* fast = new zvgpConvexHullImpl();
                zvgpConvexHullImpl* scan = new zvgpConvexHullImpl();
                fast->m_config.m_sortPoints = sorted;
                // Built first, on a domain taken from the points themselves; the scan then borrows
                // that domain through the reference it is given.
                ASSERT_EQ(fast->build(p.data(), p.size(), false, ZV_NULL), 3);
                buildByScan(*fast, p, sorted, *scan);
                std::vector<Key> a, b;
                for (const ImplVertex* v = fast->m_mesh.m_vertices.getFirst(); v; v = v->next)
                    a.push_back(key(*v));
                for (const ImplVertex* v = scan->m_mesh.m_vertices.getFirst(); v; v = v->next)
                    b.push_back(key(*v));
                EXPECT_EQ(a, b) << kind << " " << n;
                // Plane indices are part of the rows, so the grouping into planes has to agree as
                // well as the triangles and their order.
                EXPECT_EQ(triangleRows(*fast), triangleRows(*scan)) << kind << " " << n;
                EXPECT_EQ(fast->m_stamp, scan->m_stamp);
                delete fast;
                delete scan;
            }
}

TEST(zvgpConvexHull, PointSortKeepsTheComparisonOrder)
{
    // Whole records in the comparison sort's order, sources too: equal positions of different
    // points (kind 4: each point again, moved by less than a quantisation step) must come out as
    // that sort leaves them, since the build keeps the first of a run.
    for (int kind = 0; kind < 5; kind++)
        for (int n : {100, 300, 5000})
        {
            // For kind 4 only half of the points are drawn, from the cube, and the loop below adds
            // the other half as shifted copies, so n must be even.
            Points p = seeded(kind % 4, kind == 4 ? n / 2 : n, unsigned(7 * kind + n));
            // The shift of 1e-6 compares with a grid step of about 2 / 16382 = 1.2e-4, so nearly
            // all copies round to the position of their original.
            for (int i = 0; kind == 4 && i < n / 2; i++)
                p.add(x(p.m_points[i]) + 1e-6f, y(p.m_points[i]), z(p.m_points[i]));
            zvgpConvexHullImpl domain;
            // Has to come before quantize, which works on the offset and scale set here.
            domain.setDomain(p.data(), p.size());
            zvArray<ImplVertex> sorted;
            std::vector<ImplVertex> want(n);
            for (int i = 0; i < n; i++)
            {
                want[i].m_source = p.m_points[i];
                domain.quantize(p.m_points[i], want[i].m_position);
                sorted.pushBack(want[i]);
            }
            // The overload on a range is the comparison sort that gives the wanted order; the
            // overload on an array is the one under test. Both start from the same records in the
            // same order, without which the order of equal positions would mean nothing.
            zvgpConvexHullInternals::sortPoints(want.data(), 0, n - 1);
            zvgpConvexHullInternals::sortPoints(sorted);
            ASSERT_EQ(sorted.getSize(), n);
            int mismatches = 0;
            // Sources are compared bit by bit, since records with equal positions can be told
            // apart only by the point they came from.
            for (int i = 0; i < n; i++)
                mismatches += key(sorted[i]) != key(want[i]) ||
                              std::memcmp(&sorted[i].m_source, &want[i].m_source, sizeof(zvVector4f)) != 0;
            EXPECT_EQ(mismatches, 0) << kind << " " << n;
            sorted.clearAndDeallocate();

            // The build's records written straight in that order, tagged sources included, equal
            // positions of different sources as the comparison sort leaves them.
            std::vector<ImplVertex> tagged(n), direct(n);
            // Tagging writes the input index into each source, so that even two identical points
            // become distinguishable and a swap between them is seen.
            for (int i = 0; i < n; i++)
                zvgpConvexHullInternals::fillRecord(domain, p.data(), i, true, tagged[i]);
            zvgpConvexHullInternals::sortPoints(tagged.data(), 0, n - 1);
            ASSERT_TRUE(zvgpConvexHullInternals::fillSortedRecords(domain, p.data(), n, true, direct.data()));
            bool distinct = true;
            for (int i = 1; i < n; i++)
                distinct = distinct && key(want[i]) != key(want[i - 1]);
            // Kinds 0 to 2 have no repeated grid position, kinds 3 and 4 do. Repeats are a matter
            // of chance, so a changed seed or size can upset this expectation without any fault in
            // the sort.
            EXPECT_EQ(distinct, kind < 3) << kind << " " << n; // both outcomes reached
            mismatches = 0;
            for (int i = 0; i < n; i++)
                mismatches += key(direct[i]) != key(tagged[i]) ||
                              std::memcmp(&direct[i].m_source, &tagged[i].m_source, sizeof(zvVector4f)) != 0 ||
                              direct[i].m_distance != 0.0f || direct[i].m_index != -1;
            EXPECT_EQ(mismatches, 0) << kind << " " << n;
        }
}

TEST(zvgpConvexHull, BlockQuickSortsKeepTheComparisonSortsOrderOfEqualRecords)
{
    // Records tagged with their place in the input: equal keys must come out in the comparison
    // sort's order, not merely sorted, from the block sort and from the sort by descending key,
    // which takes the radix order for ranges whose keys are unique in the set. Few distinct keys
    // give long runs of equal ones and pivots equal to many records (and more repeats than the
    // radix ranges allow); many give a few pairs of equal keys among unique ones, and 0 stands
    // for keys all unique, some +inf and one +0. Sizes about the block, range and radix limits
    // reach every end of a partition.
    struct Record
    {
        float m_key;
        int m_tag;
    };
    auto greater = [](const Record& a, const Record& b) { return a.m_key > b.m_key; };
    std::mt19937 rng(20270102u);
    for (int distinct : {1, 2, 3, 17, 1000000, 0})
        for (int order = 0; order < 3; order++) // random, ascending, descending
            for (int n : {2, 15, 16, 17, 63, 64, 65, 129, 255, 256, 300, 4096, 5003})
            {
                std::uniform_int_distribution<int> pick(0, distinct - 1);
                std::vector<Record> want(n);
                // Tags start as the place in the input. Keys stay below 2^24, so float holds them
                // exactly and different integers do not become equal.
                for (int i = 0; i < n; i++)
                    want[i] = Record{distinct ? float(pick(rng)) : float(i), i};
                if (distinct == 0)
                {
                    std::shuffle(want.begin(), want.end(), rng);
                    // Tags are given again after the shuffle, so that they once more state the
                    // place in the input.
                    for (int i = 0; i < n; i++)
                        want[i].m_tag = i;
                    want[0].m_key = 0.0f;
                    want[n - 1].m_key = std::numeric_limits<float>::infinity();
                }
                // Only the tags' uniqueness matters from here on, so it does no harm that this
                // sort moves them along with their records.
                if (order > 0)
                    std::sort(want.begin(), want.end(), [order](const Record& a, const Record& b)
                              { return order == 1 ? a.m_key < b.m_key : a.m_key > b.m_key; });
                // Copied before the reference sort runs, because all three sorts must see the same
                // input for their handling of equal keys to be comparable.
                std::vector<Record> got = want, byKey = want;
                zvAlgorithm::quickSort(want.data(), 0, n - 1, greater);
                zvgpConvexHullInternals::quickSortInBlocks(got.data(), 0, n - 1, greater);
                zvgpConvexHullInternals::sortByDescendingKey(byKey.data(), n, [](const Record& r) { return r.m_key; });
                // A check on the data and not on the sorts. About n * n / 2 pairs over a million
                // keys give some 8 repeats for 4096 records and 12 for 5003, inside the range of 1
                // to 64 that makes both paths run.
                if (distinct == 1000000 && n >= 4096)
                {
                    int repeats = 0; // the radix ranges and the partitions between them both at work
                    for (int i = 1; i < n; i++)
                        repeats += want[i].m_key == want[i - 1].m_key ? 1 : 0;
                    EXPECT_GT(repeats, 0) << n;
                    EXPECT_LE(repeats, 64) << n;
                }
                int mismatches = 0, byKeyMismatches = 0;
                for (int i = 0; i < n; i++)
                {
                    // Tags are unique within a run, so an equal tag means the same record and the
                    // keys need no comparison of their own.
                    mismatches += got[i].m_tag != want[i].m_tag;
                    byKeyMismatches += byKey[i].m_tag != want[i].m_tag;
                }
                EXPECT_EQ(mismatches, 0) << distinct << " keys, order " << order << ", " << n << " records";
                EXPECT_EQ(byKeyMismatches, 0) << distinct << " keys, order " << order << ", " << n << " records";
            }
}

TEST(zvgpConvexHull, SortedBuildWithoutItsWalkStartsGivesTheSameHull)
{
    // The walk starts' two arrays hold 6 g^2 eight-byte entries for a grid of g: refusing a block of
    // that size leaves the build to its walks from the climb, which give the same hull.
    const Points p = seeded(1, 3000, 77u);
    // The hull lives and dies inside the lambda, so all its blocks go back to the heap that was
    // installed when they were taken.
    auto build = [&p](std::vector<Key>& vertices, std::vector<std::array<int, 4>>& rows)
    {
        zvgpConvexHullImpl hull;
        hull.m_config.m_sortPoints = true;
        ASSERT_EQ(hull.build(p.data(), p.size(), false, ZV_NULL), 3);
        for (const ImplVertex* v = hull.m_mesh.m_vertices.getFirst(); v; v = v->next)
            vertices.push_back(key(*v));
        rows = triangleRows(hull);
    };
    std::vector<Key> wantVertices;
    std::vector<std::array<int, 4>> wantRows;
    build(wantVertices, wantRows);
    int refused = 0;
    // The grid size chosen for these points is not known here, so all sizes from 1 to 16 are
    // tried. A grid of 10, for example, means a block of 48 * 100 = 4800 bytes.
    for (int grid = 1; grid <= 16; grid++)
    {
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), 48 * grid * grid);
        std::vector<Key> vertices;
        std::vector<std::array<int, 4>> rows;
        {
            zvTest::ScopedHeap scope(refusing);
            build(vertices, rows);
        }
        refused += refusing.m_refused;
        EXPECT_EQ(vertices, wantVertices) << grid;
        EXPECT_EQ(rows, wantRows) << grid;
    }
    // At least one of the sizes must have been asked for and refused; otherwise the loop would
    // only have repeated the ordinary build.
    EXPECT_GT(refused, 0);
}

TEST(zvgpConvexHull, RefusedBlocksGiveTheHullOrAnEmptyFailure)
{
    // Each block of a build refused in turn: the build gives the same hull as with all its
    // memory, or -1 and an empty hull, and returns every block it took.
    const Points ball = seeded(1, 300, 5u);
    Points box;
    for (int a = 0; a < 3; a++)
        for (float s : {-1.0f, 1.0f})
        {
            // A plane through distance 1 along one axis, normal pointing outward; the six together
            // bound the cube from -1 to 1.
            zvVector4f n(0.0f, 0.0f, 0.0f, -1.0f);
            n.setComponent(a, s);
            box.m_points.push_back(n);
        }
    // Keeps x + y + z below 1 / 0.6 = 1.67. Of the cube's corners only (1, 1, 1), with the sum 3,
    // is cut off; the next ones have the sum 1.
    box.m_points.emplace_back(0.6f, 0.6f, 0.6f, -1.0f);
    // Enough planes that the corners come from clipping a region by each plane in turn.
    Points ballPlanes;
    for (int i = 0; i < 40; i++)
    {
        // h steps evenly from 0.975 down to -0.975 and is the normal's z; r is the radius left at
        // that height, so each normal has length 1.
        const float h = 1.0f - 2.0f * (float(i) + 0.5f) / 40.0f, r = std::sqrt(1.0f - h * h), f = 2.3999632f * float(i);
        ballPlanes.m_points.emplace_back(r * std::cos(f), r * std::sin(f), h, -1.0f);
    }
    // One sphere per plane around its face, for the bounded build: the box's planes take its triple loop.
    Points boxSpheres, ballSpheres;
    // Uses the normal as centre, which for the six sides is the middle of the face. The farthest
    // corner of a side is sqrt(2) = 1.41 away, inside the radius of 2.
    for (const zvVector4f& p : box.m_points)
        boxSpheres.m_points.emplace_back(x(p), y(p), z(p), 2.0f);
    for (const zvVector4f& p : ballPlanes.m_points)
        ballSpheres.m_points.emplace_back(x(p), y(p), z(p), 1.0f);
    // Twelve sides of a polygon in z = 0, for the planar build.
    Points sides;
    // Steps of 30 degrees, twelve to the full turn, each side at distance 1 from the origin.
    for (int i = 0; i < 12; i++)
        sides.m_points.emplace_back(std::cos(0.5235988f * float(i)), std::sin(0.5235988f * float(i)), 0.0f, -1.0f);
    const zvVector4f projection(0.0f, 0.0f, 1.0f, 0.0f);
    // Packed x, y, z rows: the strided build copies them into an array of its own.
    std::vector<zvFloat32> packed;
    for (const zvVector4f& v : ball.m_points)
        packed.insert(packed.end(), {x(v), y(v), z(v)});
    const zvStridedVertices strided(packed.data(), ball.size(), 3 * sizeof(zvFloat32));
    enum Input
    {
        POINTS,
        PLANES,
        REGION_PLANES,
        BOUNDED_PLANES,
        BOUNDED_REGION_PLANES,
        PLANAR_PLANES,
        STRIDED
    };
    // One way of building a hull together with the dimension it must reach. Only the planar input
    // overrides the default of 3.
    struct Case
    {
        const char* name;
        Input input;
        bool sorted;
        int dimension = 3;
    } cases[] = {{"sorted", POINTS, true},
                 {"unsorted", POINTS, false},
                 {"planes", PLANES, true},
                 {"region planes", REGION_PLANES, true},
                 {"bounded planes", BOUNDED_PLANES, true},
                 {"bounded region planes", BOUNDED_REGION_PLANES, true},
                 {"planar planes", PLANAR_PLANES, true, 2},
                 {"strided", STRIDED, true}};
    for (const Case& c : cases)
    {
        // Shared by the reference and the restricted builds, so that both run the same call on the
        // same input and differ in memory alone.
        auto build = [&](zvgpConvexHull& hull)
        {
            Config config;
            config.m_sortPoints = c.sorted;
            switch (c.input)
            {
            case PLANES:
                return hull.buildFromPlanes(box.data(), box.size(), config);
            case REGION_PLANES:
                return hull.buildFromPlanes(ballPlanes.data(), ballPlanes.size(), config);
            case BOUNDED_PLANES:
                return hull.buildFromBoundedPlanes(box.data(), boxSpheres.data(), box.size(), config);
            case BOUNDED_REGION_PLANES:
                return hull.buildFromBoundedPlanes(ballPlanes.data(), ballSpheres.data(), ballPlanes.size(), config);
            case PLANAR_PLANES:
                return hull.buildPlanarFromPlanes(sides.data(), sides.size(), projection, config);
            case STRIDED:
                return hull.build(strided, config);
            default:
                return hull.buildFromPoints(ball.data(), ball.size(), config);
            }
        };
        zvgpConvexHull reference;
        ASSERT_EQ(build(reference), c.dimension) << c.name;
        const std::vector<Key> wantVertices = vertexKeys(reference);
        const std::vector<std::array<int, 4>> wantRows = triangleRows(*reference.getData());
        int failures = 0;
        // One block refused, or every block from one on: a growth reserved up front and refused is only
        // lost when the pushes that follow are refused too.
        for (const bool onward : {false, true})
        {
            // Has no end condition of its own: refuse grows until the build finishes before
            // reaching the refused request, which is the one round with nothing refused, and the
            // break below ends the loop after that round has been checked too.
            for (int refuse = 0;; refuse++)
            {
                zvTest::FailingAllocator base;
                zvTest::RefuseOneAllocator refusing(base);
                bool refused = false;
                {
                    zvTest::ScopedHeap scope(refusing);
                    zvgpConvexHull* hull = new zvgpConvexHull();
                    // Taken after the hull object exists, so its own data is not among the blocks
                    // refused; that case has a test of its own further down.
                    const int first = refusing.m_count;
                    if (onward)
                        base.setAllocationsBeforeFailure(refuse);
                    else
                        refusing.m_refuse = first + refuse;
                    const int d = build(*hull);
                    // Lifted again before the checks and the release, so that nothing but the
                    // build runs short of memory.
                    base.setAllocationsBeforeFailure(0x7FFFFFFF);
                    // With refuse = 3 the fourth request is the one turned down, so the build was
                    // affected only if it made more than 3.
                    refused = refusing.m_count - first > refuse;
                    if (d == -1)
                    {
                        failures++;
                        // Failing is permitted only when a block really was refused. A build that
                        // had all its memory must succeed.
                        EXPECT_TRUE(refused) << c.name << " " << refuse;
                        EXPECT_EQ(hull->getNumVertices(), 0) << c.name << " " << refuse;
                        EXPECT_EQ(hull->getData()->m_mesh.m_triangles.getFirst(), nullptr) << c.name << " " << refuse;
                    }
                    else
                    {
                        EXPECT_EQ(d, c.dimension) << c.name << " " << refuse;
                        // A build may also get by without the refused block, but then the result
                        // has to equal the reference in order and in plane indices; a hull that
                        // merely looks similar is not accepted.
                        EXPECT_EQ(vertexKeys(*hull), wantVertices) << c.name << " " << refuse;
                        EXPECT_EQ(triangleRows(*hull->getData()), wantRows) << c.name << " " << refuse;
                    }
                    hull->removeReference();
                }
                // Read after the hull is released and its scope closed, so any bytes left are
                // blocks that a failed build did not give back.
                EXPECT_EQ(base.getBytesInUse(), 0) << c.name << " " << refuse;
                if (!refused)
                    break;
            }
        }
        // If no round failed, the refusals never reached a block that the build depends on, and
        // the checks on failure would have been skipped unnoticed.
        EXPECT_GT(failures, 0) << c.name;
    }

    // The planar build's corner list refused its room up front and its last doubling, the pushes between
    // granted: a polygon of part of the corners must not come out.
    zvgpConvexHull polygon;
    ASSERT_EQ(polygon.buildPlanarFromPlanes(sides.data(), sides.size(), projection), 2);
    // Room for three vectors per side, 36 in all. The refusal goes by block size, which is why the
    // count must match what the planar build reserves for 12 sides.
    zvTest::RefuseOneSizeAllocator upFront(zvMemoryRouter::getInstance().heap(), 3 * 12 * int(sizeof(zvVector4f)));
    // Wraps the first allocator, so both sizes are refused. A list that doubles passes 8 and needs
    // 16 entries to hold the 12 corners.
    zvTest::RefuseOneSizeAllocator lastDoubling(upFront, 16 * int(sizeof(zvVector4f)));
    zvgpConvexHull* hull;
    int d;
    {
        zvTest::MessageCapture capture;
        zvTest::ScopedHeap scope(lastDoubling);
        hull = new zvgpConvexHull();
        d = hull->buildPlanarFromPlanes(sides.data(), sides.size(), projection);
    }
    EXPECT_GT(lastDoubling.m_refused, 0);
    // Both outcomes are allowed, an empty failure or the complete polygon; a polygon with only the
    // corners that found room is neither.
    if (d == -1)
    {
        EXPECT_EQ(hull->getNumVertices(), 0);
    }
    else
    {
        EXPECT_EQ(vertexKeys(*hull), vertexKeys(polygon));
    }
    hull->removeReference();
}

TEST(zvgpConvexHull, RefusedBlocksGiveTheCloneOrNull)
{
    const Points ball = seeded(1, 300, 5u);
    zvTest::FailingAllocator base;
    {
        zvTest::RefuseOneAllocator refusing(base);
        zvTest::ScopedHeap scope(refusing);
        zvgpConvexHull* hull = new zvgpConvexHull();
        // Built before any refusal is set, so the source hull is complete and can serve all
        // rounds.
        ASSERT_EQ(hull->buildFromPoints(ball.data(), ball.size()), 3);
        const std::vector<Key> wantVertices = vertexKeys(*hull);
        const std::vector<std::array<int, 4>> wantRows = triangleRows(*hull->getData());
        int failures = 0;
        for (int refuse = 0;; refuse++)
        {
            // Counted from the present number of requests, so that refuse = 0 hits the first block
            // of the clone, whatever was allocated before it.
            refusing.m_refuse = refusing.m_count + refuse;
            zvgpConvexHull* copy = hull->clone();
            const bool refused = refusing.m_count > refusing.m_refuse;
            // A clone that could not get a block comes back as null and not as a partial copy.
            // Otherwise it must match the original in lists and plane indices.
            if (!copy)
            {
                failures++;
                EXPECT_TRUE(refused) << refuse;
            }
            else
            {
                EXPECT_EQ(vertexKeys(*copy), wantVertices) << refuse;
                EXPECT_EQ(triangleRows(*copy->getData()), wantRows) << refuse;
                copy->removeReference();
            }
            // This round asked for fewer blocks than the number set, so all the clone's requests
            // have been refused once.
            if (!refused)
                break;
        }
        EXPECT_GT(failures, 0);
        hull->removeReference();
    }
    EXPECT_EQ(base.getBytesInUse(), 0);
}

// A hull whose constructor was refused its data says so (no data, dimension -1), and every operation on it
// gives a failure or an empty answer.
TEST(zvgpConvexHull, AHullRefusedItsDataAnswersAsEmpty)
{
    zvTest::FailingAllocator base;
    {
        zvTest::RefuseOneAllocator refusing(base);
        // Refuses the very first request. The hull itself is on the stack, so that request is the
        // one for its data.
        refusing.m_refuse = 0;
        zvTest::ScopedHeap scope(refusing);
        zvgpConvexHull hull;
        ASSERT_EQ(ZV_NULL, hull.getData());
        // The inputs are sound ones on which an ordinary hull would be built, so a failure can
        // only come from the hull having no data.
        const Points box = cube();
        const Points planes = []
        {
            Points p;
            for (int a = 0; a < 3; a++)
                for (float s : {-1.0f, 1.0f})
                {
                    zvVector4f n(0.0f, 0.0f, 0.0f, -1.0f);
                    n.setComponent(a, s);
                    p.m_points.push_back(n);
                }
            return p;
        }();
        // Arguments shared by the checks below. point is in the middle of the cube, so a hull with
        // data would contain it.
        const zvVector4f plane(0.0f, 0.0f, 1.0f, 0.0f), point(0.5f, 0.5f, 0.5f, 0.0f), dir(1.0f, 0.0f, 0.0f, 0.0f);
        zvArray<zvVector4f> vectors;
        zvArray<int> ints, moreInts;
        zvArray<zvUint8> bytes;
        zvArray<zvUint16> shorts;
        zvGeometry geometry;
        zvTransformf frame;
        // Given no value here; the checks that pass it rely on the call writing zero into it.
        zvVector4f v;
        // Tests all four lanes, so a leftover in the fourth counts as not zero.
        const auto isZero = [](const zvVector4f& q) { return q.lengthSquared<4>().getReal() == 0.0f; };
        typedef std::function<bool()> Check;
        // One entry per operation, run in this order. The lambdas capture by reference and share
        // the arrays above, so a check may depend on an earlier one having left them empty.
        // Several use the comma operator to make the call first and then give the condition to
        // test.
        const std::vector<std::pair<const char*, Check>> checks = {
            {"getDimensions", [&] { return hull.getDimensions() == -1; }},
            {"buildFromPoints", [&] { return hull.buildFromPoints(box.data(), box.size()) == -1; }},
            {"build", [&] { return hull.build(box.strided()) == -1; }},
            {"buildPlanar", [&] { return hull.buildPlanar(box.strided(), plane) == -1; }},
            {"buildPlanarFromPoints", [&] { return hull.buildPlanarFromPoints(box.data(), box.size(), plane) == -1; }},
            {"buildFromPlanes", [&] { return hull.buildFromPlanes(planes.data(), planes.size()) == -1; }},
            {"buildFromBoundedPlanes",
             [&] { return hull.buildFromBoundedPlanes(planes.data(), planes.data(), planes.size()) == -1; }},
            {"buildPlanarFromPlanes", [&] { return hull.buildPlanarFromPlanes(planes.data(), 4, plane) == -1; }},
            {"buildIndices", [&] { return hull.buildIndices(), !hull.hasIndices(); }},
            {"buildMassProperties",
             [&] {
                 // The result is tested as well as both queries, so a failure that still marked
                 // the properties as present would be found.
                 return hull.buildMassProperties() == ZV_FAILURE && !hull.hasMassProperties() &&
                        !hull.hasValidMassProperties();
             }},
            {"clone", [&] { return hull.clone() == ZV_NULL; }},
            {"reset", [&] { return hull.reset(), hull.getDimensions() == -1; }},
            {"uid", [&] { return hull.setUid(7), hull.getUid() == 0; }},
            {"configuration",
             [&] { return hull.getConfiguration().m_buildIndices = false, hull.getConfiguration().m_buildIndices; }},
            {"projection", [&] { return isZero(hull.getProjectionAxis()) && isZero(hull.getProjectionPlane()); }},
            {"elements",
             [&]
             {
                 return hull.getNumVertices() == 0 && hull.getNumTriangles() == 0 && !hull.getFirstVertex() &&
                        !hull.getFirstTriangle() && hull.getNumPlanes() == 0 && isZero(hull.getPlane(0));
             }},
            {"handles",
             [&] {
                 // Typed null pointers, because the accessors are overloaded on vertex and
                 // triangle and a plain null would not say which is meant.
                 const zvgpConvexHull::Vertex* noVertex = ZV_NULL;
                 const zvgpConvexHull::Triangle* noTriangle = ZV_NULL;
                 return !hull.getNext(noVertex) && !hull.getNext(noTriangle) && !hull.getVertex(noTriangle, 0) &&
                        !hull.getNeighbour(noTriangle, 0) && isZero(hull.getPosition(noVertex)) &&
                        isZero(hull.getInternalPosition(noVertex)) && hull.getIndex(noVertex) == -1 &&
                        hull.getIndex(noTriangle) == -1 && hull.getPlaneIndex(noTriangle) == -1 &&
                        isZero(hull.getPlane(noTriangle));
             }},
            {"centroid", [&] { return isZero(hull.getCentroid()) && isZero(hull.getCenterOfMass()); }},
            {"mass",
             [&]
             {
                 return hull.getVolume().getReal() == 0.0f && hull.getSurfaceArea().getReal() == 0.0f &&
                        hull.getSphericity().getReal() == 0.0f;
             }},
            {"inertia", [&]
             { return isZero(hull.getInertiaTensor().getColumn(0)) && (hull.getPrincipalAxes(frame, v), isZero(v)); }},
            {"splittingPlane", [&] { return isZero(hull.getSplittingPlane()); }},
            {"principalPlanes",
             [&]
             {
                 zvVector4f p[3];
                 hull.getPrincipalPlanes(p);
                 return isZero(p[0]) && isZero(p[1]) && isZero(p[2]);
             }},
            {"isPointInside", [&] { return !hull.isPointInside(point) && !hull.isPointInside(point, true); }},
            {"clipLine",
             [&]
             {
                 zvReal in = 0.0f, out = 1.0f;
                 // Starts as true so that the call has to clear it; a call that returned without
                 // touching it would fail the check.
                 bool hit = true;
                 hull.clipLine(hit, point, dir, in, out);
                 return !hull.clipLine(point, dir, in, out) && !hit;
             }},
            {"castRay",
             [&]
             {
                 zvReal f = 1.0f;
                 // A miss also leaves the fraction at the 1 it was given.
                 return !hull.castRay(point, dir, f) && f == 1.0f;
             }},
            {"classify",
             [&]
             {
                 zvReal r[2] = {1.0f, 1.0f};
                 // With no vertices there is nothing on either side of the plane, and the answer
                 // is ON_PLANE with the range set to 0 from its starting 1.
                 return hull.classify(plane, 0.0f, r) == zvgpConvexHull::ON_PLANE && r[0] == 0.0f;
             }},
            {"getMaximumDistance",
             [&]
             {
                 // Preset to 5 so that the -1 for no vertex must come from the call.
                 int i = 5;
                 return hull.getMaximumDistance(point, &i).getReal() < -1e38f && i == -1;
             }},
            {"hasVertex", [&] { return !hull.hasVertex(point); }},
            {"fetchPlanes", [&] { return hull.fetchPlanes(vectors), vectors.isEmpty(); }},
            {"getSupportingVertex", [&] { return hull.getSupportingVertex(dir, v), isZero(v); }},
            {"projections",
             [&]
             {
                 return hull.getMinimumProjection(plane).getReal() == 0.0f &&
                        hull.getMaximumProjection(plane).getReal() == 0.0f && hull.getWidth(dir).getReal() == 0.0f;
             }},
            {"nearestAndFarthest",
             [&]
             {
                 zvVector4f a, b;
                 hull.getNearestVertex(zvgpConvexHull::SOURCE_VERTICES, point, a);
                 hull.getFarthestVertex(zvgpConvexHull::INTERNAL_VERTICES, point, b);
                 // With no vertex to choose, both queries hand back the point that was asked
                 // about, compared with a tolerance of 0.
                 return a.allEqual<3>(point, zvSimdReal(0.0f)) && b.allEqual<3>(point, zvSimdReal(0.0f));
             }},
            {"getEdgesLength", [&] { return hull.getEdgesLength().getReal() == 0.0f; }},
            {"getBoundingBox",
             [&] { return hull.getBoundingBox(zvgpConvexHull::SOURCE_VERTICES, 2.0f, 1.0f).isEmpty(); }},
            {"split",
             [&]
             {
                 // Both start at a non-null address, so that the nulls expected afterwards prove
                 // that the call wrote them.
                 zvgpConvexHull *front = &hull, *back = &hull;
                 return hull.split(plane, &front, &back) == 4 && !front && !back;
             }},
            {"decompose",
             [&]
             {
                 zvArray<zvgpConvexHull*> pieces;
                 hull.decompose(2, pieces);
                 return pieces.isEmpty();
             }},
            {"simplify", [&] { return hull.simplify(zvgpConvexHull::SimplifyConfig()) == ZV_FAILURE; }},
            {"boxes",
             [&]
             {
                 zvVector4f half(1.0f, 1.0f, 1.0f, 0.0f);
                 hull.getOrientedBoundingBox(half, frame);
                 const bool obb = isZero(half);
                 // Set back to ones, since the first call has already made it zero and the second
                 // must show that it does so itself.
                 half.set(1.0f, 1.0f, 1.0f, 0.0f);
                 hull.getMinimumAreaRectangle(plane, half, frame);
                 return obb && isZero(half);
             }},
            {"extents",
             [&]
             {
                 return hull.getMinimumExtent().getReal() == 0.0f && hull.getMaximumExtent().getReal() == 0.0f &&
                        isZero(hull.getMinimumExtentAxis());
             }},
            {"vertexLists",
             [&]
             {
                 // An entry is put in beforehand, so an empty list afterwards means that the call
                 // cleared it and did not just skip it.
                 ints.pushBack(1);
                 moreInts.pushBack(1);
                 hull.getVertexNeighbours(ints, moreInts);
                 const bool neighbours = ints.isEmpty() && moreInts.isEmpty();
                 ints.pushBack(1);
                 hull.getVertexPlanes(ints, moreInts);
                 return neighbours && ints.isEmpty();
             }},
            {"absoluteScale", [&] { return hull.absoluteScale(0.1f, zvgpConvexHull::AbsoluteScaleConfig()) == 0.0f; }},
            {"simplifications",
             [&] { return hull.simplifyByEdgeCollapse(0.1f, 4) == 0.0f && hull.simplifyByPlaneMerging(0.1f) == 0.0f; }},
            {"ensureContainment",
             [&]
             {
                 zvArray<zvVector4f> pts;
                 pts.pushBack(point);
                 return !hull.ensureContainment(pts);
             }},
            {"decimateVertices",
             [&] { return !hull.decimateVertices(4, true) && !hull.decimateVertices(4, true, true); }},
            {"expandByPlanarMargin", [&] { return !hull.expandByPlanarMargin(0.1f); }},
            {"fetchPositions",
             [&]
             {
                 hull.fetchPositions(zvgpConvexHull::SOURCE_VERTICES, vectors);
                 hull.fetchPositions(zvgpConvexHull::INTERNAL_VERTICES, vectors);
                 return vectors.isEmpty();
             }},
            {"generateGeometry",
             [&]
             {
                 hull.generateGeometry(zvgpConvexHull::SOURCE_VERTICES, geometry, 0, true);
                 return geometry.m_vertices.isEmpty() && geometry.m_triangles.isEmpty();
             }},
            {"generateIndexedFaces",
             [&]
             {
                 // Filled for the same purpose: the size lists of both exports must come back
                 // empty along with a face count of 0.
                 ints.pushBack(1);
                 bytes.pushBack(1);
                 return hull.generateIndexedFaces(zvgpConvexHull::SOURCE_VERTICES, ints, moreInts) == 0 &&
                        ints.isEmpty() &&
                        hull.generateIndexedFacesCompact(zvgpConvexHull::SOURCE_VERTICES, bytes, shorts) == 0 &&
                        bytes.isEmpty();
             }},
            {"generateBevelPlanes", [&] { return hull.generateBevelPlanes(0.9f, vectors), vectors.isEmpty(); }},
        };
        zvTest::MessageCapture capture;
        // An expectation and not an assertion, so one wrong answer is reported by name and the
        // remaining operations are still tried.
        for (const auto& [name, check] : checks)
            EXPECT_TRUE(check()) << name;
        EXPECT_EQ(ZV_NULL, hull.getData()) << "nothing gives the hull data later";
    }
    // Checked once the hull, the arrays and the geometry of the inner scope are gone.
    EXPECT_EQ(base.getBytesInUse(), 0);
}
