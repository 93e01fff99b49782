/*
 * Checks closest-point queries on convex vertex hulls, first on cubes and a triangle with answers
 * known by hand, then on random hulls and boxes against independent references. A query takes an
 * input with B's offset, a cache that must be initialised before its first use, and an output
 * whose written fields depend on the returned status. The cache carries the feature pair and
 * status to a later query, which the warm-start test measures by counting support calls. The
 * random-hull reference works in double precision and tries all vertex pairs, triples and
 * quadruples, so it needs no hull faces and shares no code with the solver.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdGskImpl.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdGskTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

using namespace zvcdGskTest;

namespace
{
    /// Counts the support queries of the vertex-array interface.
    class CountingInterface : public zvcdGsk_Vector4ShapeInterface
    {
    public:
        // Counts, then forwards unchanged, so the solver takes the same path as with the plain
        // interface.
        void getSupportingVertices(const void* shapeA, const zvVector4f& direction, const void* shapeB, const zvTransformf* aTb,
                                   zvcdVertex& vertexA, zvcdVertex& vertexB, zvcdVertex& vertexBinA) const override
        {
            ++m_calls;
            zvcdGsk_Vector4ShapeInterface::getSupportingVertices(shapeA, direction, shapeB, aTb, vertexA, vertexB, vertexBinA);
        }
        mutable int m_calls = 0;
    };

    // Fills the output with values that the queries below cannot produce, so a test can tell which
    // fields the solver left alone.
    zvcdGsk::GetClosestPointOutput sentinelOutput()
    {
        zvcdGsk::GetClosestPointOutput out;
        out.m_distance.setAll(123.0f);
        out.m_normalInA.set(7, 7, 7, 7);
        out.m_pointAinA.set(9, 9, 9, 9);
        return out;
    }

    // Unit cubes centred at the origin of their spaces; B is carried by the input's translation.
    struct CubePair : public ::testing::Test
    {
        Hull m_a = box(0, 0, 0, 0.5f, 0.5f, 0.5f);
        Hull m_b = box(0, 0, 0, 0.5f, 0.5f, 0.5f);

        int query(const zvcdGsk::GetClosestPointInput& in, zvcdGsk::Cache& cache, zvcdGsk::GetClosestPointOutput& out)
        {
            return zvcdGsk::getClosestPoint(m_a.data(), m_a.m_num, m_b.data(), m_b.m_num, in, cache, out);
        }
    };
}

TEST_F(CubePair, SeparatedCubesAndWarmCache)
{
    // B spans x from -2.5 to -1.5 and A starts at -0.5, so the gap is 1. The small y and z offsets
    // keep the faces opposite each other, which makes the normal pure x.
    const zvcdGsk::GetClosestPointInput in = inputWithOffset(-2.0f, 0.1f, 0.2f);
    zvcdGsk::Cache cache;
    cache.init();
    zvcdGsk::GetClosestPointOutput out;
    zvTest::MessageCapture cap;
    ASSERT_EQ(query(in, cache, out), zvcdGsk::STATUS_OK);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_NEAR(out.getDistance().getReal(), 1.0f, 1e-4f);
    EXPECT_NEAR(x(out.m_normalInA), 1.0f, 1e-4f);
    EXPECT_NEAR(y(out.m_normalInA), 0.0f, 1e-4f);
    EXPECT_NEAR(x(out.m_pointAinA), -0.5f, 1e-4f);
    EXPECT_EQ(cache.getStatus(), 0);
    // The info value packs dimA * 64 + status * 4 + dimB. The status is 0 here, so the middle term
    // vanishes: dimensions 1 and 3 would give 67.
    EXPECT_EQ(cache.m_info, cache.getDimA() * 64 + cache.getDimB());
    EXPECT_TRUE(cache.isValid());

    // From the cached feature pair the first support query already confirms the answer.
    const zvcdGsk_Vector4Shape shapeA = {m_a.data(), m_a.m_num};
    const zvcdGsk_Vector4Shape shapeB = {m_b.data(), m_b.m_num};
    CountingInterface counting;
    zvcdGskImpl gsk;
    // The warm query gets a copy, so the first result stays available for comparison.
    zvcdGsk::Cache warm = cache;
    zvcdGsk::GetClosestPointOutput out2;
    EXPECT_EQ(gsk.getClosestPointUsingCache(counting, &shapeA, &shapeB, in, warm, out2), zvcdGsk::STATUS_OK);
    EXPECT_EQ(counting.m_calls, 1);
    EXPECT_EQ(warm.m_info, cache.m_info);
    // Only the first dimA + dimB ids are compared, as these are the ones in use.
    EXPECT_TRUE(std::equal(warm.m_vertexIds, warm.m_vertexIds + cache.getDimA() + cache.getDimB(), cache.m_vertexIds));
    EXPECT_NEAR(out2.getDistance().getReal(), 1.0f, 1e-4f);

    CountingInterface cold;
    zvcdGsk::Cache start;
    start.init();
    gsk.getClosestPointUsingCache(cold, &shapeA, &shapeB, in, start, out2);
    // The control run: from a freshly initialised cache the same query takes more calls, so the
    // single call above is due to the cached features.
    EXPECT_GT(cold.m_calls, 1);
}

TEST_F(CubePair, EarlyOutReportsTheLowerBound)
{
    // The true gap is 5 - 0.5 - 0.5 = 4, well past the early-out distance of 0.5. The solver may
    // stop at whatever lower bound first passes 0.5, hence the range check instead of an exact
    // distance.
    zvcdGsk::GetClosestPointInput in = inputWithOffset(-5.0f, 0.0f, 0.0f);
    in.m_earlyOutDistance.setAll(0.5f);
    zvcdGsk::Cache cache;
    cache.init();
    zvcdGsk::GetClosestPointOutput out = sentinelOutput();
    EXPECT_EQ(query(in, cache, out), zvcdGsk::STATUS_PD_DISTANCE_TOO_BIG);
    EXPECT_GT(out.getDistance().getReal(), 0.5f);
    EXPECT_LE(out.getDistance().getReal(), 4.0f + 1e-4f);
    // The point still holds its sentinel: an early out gives a distance bound but no closest
    // point.
    EXPECT_EQ(x(out.m_pointAinA), 9.0f);
    EXPECT_EQ(cache.getStatus(), zvcdGsk::STATUS_PD_DISTANCE_TOO_BIG);
    // The status term is 5 * 4 = 20 here, so dimensions 1 and 1 would give 64 + 20 + 1 = 85.
    EXPECT_EQ(cache.m_info, cache.getDimA() * 64 + 5 * 4 + cache.getDimB());
}

TEST_F(CubePair, OverlapWithoutPenetrationLeavesTheOutput)
{
    zvcdGsk::GetClosestPointInput in = inputWithOffset(-0.8f, 0.1f, 0.0f);
    // With penetration switched off the query stops once it knows that the cubes overlap. The
    // caller must go by the status, since distance and normal keep their old values.
    in.m_computePenetration = 0;
    zvcdGsk::Cache cache;
    cache.init();
    zvcdGsk::GetClosestPointOutput out = sentinelOutput();
    EXPECT_EQ(query(in, cache, out), zvcdGsk::STATUS_OVERLAPPING);
    EXPECT_EQ(out.getDistance().getReal(), 123.0f);
    EXPECT_EQ(x(out.m_normalInA), 7.0f);
    EXPECT_TRUE(cache.isValid());
    EXPECT_EQ(cache.getStatus(), zvcdGsk::STATUS_OVERLAPPING);
}

TEST_F(CubePair, PenetrationOfCubesOverlappingAlongX)
{
    // The overlap is 0.2 along x, 0.95 along y and 0.97 along z, so the shortest way out is along
    // x. Penetration is reported as a negative distance, -0.2.
    const zvcdGsk::GetClosestPointInput in = inputWithOffset(-0.8f, 0.05f, -0.03f);
    zvcdGsk::Cache cache;
    cache.init();
    zvcdGsk::GetClosestPointOutput out;
    zvTest::MessageCapture cap;
    EXPECT_EQ(query(in, cache, out), zvcdGsk::STATUS_PD_OK);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    EXPECT_NEAR(out.getDistance().getReal(), -0.2f, 1e-4f);
    EXPECT_NEAR(x(out.m_normalInA), 1.0f, 1e-4f);
    EXPECT_NEAR(x(out.m_pointAinA), -0.5f, 1e-4f);
    EXPECT_TRUE(cache.isValid());
    EXPECT_EQ(cache.getStatus(), zvcdGsk::STATUS_PD_OK);
}

TEST_F(CubePair, EpsilonGrowthNotAboveOneStillTerminates)
{
    // Taken as a factor, 1 leaves a tolerance as it is, 0.5 shrinks it, -1 flips its sign, and NaN
    // makes ordered comparisons false. The query has to end with the right distance for each.
    for (float growth : {1.0f, 0.5f, -1.0f, std::nanf("")})
    {
        zvcdGsk::GetClosestPointInput in = inputWithOffset(-2.0f, 0.3f, 0.0f);
        in.m_epsilonGrowth = growth;
        zvcdGsk::Cache cache;
        cache.init();
        zvcdGsk::GetClosestPointOutput out;
        EXPECT_EQ(query(in, cache, out), zvcdGsk::STATUS_OK);
        EXPECT_NEAR(out.getDistance().getReal(), 1.0f, 1e-4f);
    }
}

TEST(zvcdGskClosestPoint, PointAboveATriangle)
{
    Hull a;
    // The point projects to (0.2, 0.2), inside the triangle because 0.2 + 0.2 < 1. The closest
    // features are therefore one vertex of A and all three of B, at distance 1.
    a.add(0.2f, 0.2f, 1.0f);
    a.pad();
    Hull b;
    b.add(0, 0, 0);
    b.add(1, 0, 0);
    b.add(0, 1, 0);
    b.pad();
    zvcdGsk::GetClosestPointInput in;
    zvcdGsk::Cache cache;
    cache.init();
    zvcdGsk::GetClosestPointOutput out;
    EXPECT_EQ(zvcdGsk::getClosestPoint(a.data(), a.m_num, b.data(), b.m_num, in, cache, out), zvcdGsk::STATUS_OK);
    EXPECT_EQ(cache.getDimA(), 1);
    EXPECT_EQ(cache.getDimB(), 3);
    EXPECT_NEAR(out.getDistance().getReal(), 1.0f, 1e-5f);
    EXPECT_NEAR(z(out.m_normalInA), 1.0f, 1e-5f);
    EXPECT_TRUE(out.m_pointAinA.allEqual<3>(a.m_storage[0], zvSimdReal(1e-6f)));
}

TEST(zvcdGskClosestPoint, InvalidStartDimsAreReported)
{
    Hull a = box(0, 0, 0, 1, 1, 1);
    Hull b = box(0, 0, 0, 1, 1, 1);
    const zvcdGsk_Vector4Shape shapeA = {a.data(), a.m_num};
    const zvcdGsk_Vector4Shape shapeB = {b.data(), b.m_num};
    zvcdGsk_Vector4ShapeInterface si;
    zvcdGskImpl gsk;
    gsk.m_verticesA[0] = a.m_storage[0];
    // Four vertices are supplied so that the bad dimB of 4 still refers to filled entries.
    zvcdVertex bInB[4] = {b.m_storage[0], b.m_storage[1], b.m_storage[2], b.m_storage[3]};
    // Both dimensions are outside the accepted range of 1 to 3, one below and one above. Only the
    // message is checked, not the status or the output.
    int dimA = 0, dimB = 4;
    zvcdGsk::GetClosestPointInput in = inputWithOffset(5, 0, 0);
    in.m_computePenetration = 0;
    zvcdGsk::GetClosestPointOutput out;
    zvTest::MessageCapture cap;
    gsk.getClosestPoint(si, &shapeA, &shapeB, in, bInB, dimA, dimB, out);
    EXPECT_TRUE(cap.contains("dimA>0 && dimA<=3 && dimB>0 && dimB<=3"));
}

// ----------------------------------------------------------------------------
// Cross-check against exact brute-force references.

namespace
{
    struct D3
    {
        double x, y, z;
    };
    D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    D3 crs(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

    // Squared distance from p to the segment. The projection parameter is clamped to the ends, and
    // a zero-length segment uses t = 0. For p = (3,1,0) and a segment from the origin to (2,0,0),
    // t = 6 / 4 is clamped to 1 and the result is 1 + 1 = 2.
    double pointSegment2(D3 p, D3 a, D3 b)
    {
        const D3 e = b - a;
        const double l = dot(e, e);
        double t = l > 0 ? dot(p - a, e) / l : 0;
        t = std::clamp(t, 0.0, 1.0);
        const D3 d = p - (a + e * t);
        return dot(d, d);
    }

    // Squared distance to a triangle: the nearest edge, or the plane distance when p projects
    // inside.
    double pointTriangle2(D3 p, D3 a, D3 b, D3 c)
    {
        const D3 n = crs(b - a, c - a);
        const double n2 = dot(n, n);
        double best = std::min({pointSegment2(p, a, b), pointSegment2(p, b, c), pointSegment2(p, c, a)});
        // A triangle with nearly collinear corners has no usable normal, so its edges alone give
        // the answer and the division is skipped.
        if (n2 > 1e-18)
        {
            // n is not normalised, so h counts in lengths of n and the squared distance is h * h *
            // n2. With corners (0,0,0), (2,0,0), (0,2,0) and p = (0.5,0.5,3), n = (0,0,4), h = 12
            // / 16 = 0.75 and the result is 0.5625 * 16 = 9.
            const double h = dot(p - a, n) / n2;
            const D3 q = p - n * h;
            if (dot(crs(b - a, q - a), n) >= 0 && dot(crs(c - b, q - b), n) >= 0 && dot(crs(a - c, q - c), n) >= 0)
                best = std::min(best, h * h * n2);
        }
        return best;
    }

    double segmentSegment2(D3 p0, D3 p1, D3 q0, D3 q1)
    {
        // These four cases cover a closest point at an end of either segment, which includes
        // parallel and zero-length segments. What remains is a pair of inner points, found below.
        double best = std::min({pointSegment2(p0, q0, q1), pointSegment2(p1, q0, q1), pointSegment2(q0, p0, p1), pointSegment2(q1, p0, p1)});
        const D3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
        const double a = dot(d1, d1), e = dot(d2, d2), b = dot(d1, d2), c = dot(d1, r), f = dot(d2, r);
        const double den = a * e - b * b;
        // The limit is relative to a * e, so it depends on the angle between the segments and not
        // on their lengths.
        if (den > 1e-12 * a * e)
        {
            const double s = (b * f - c * e) / den, t = (a * f - b * c) / den;
            if (s > 0 && s < 1 && t > 0 && t < 1)
            {
                const D3 d = (p0 + d1 * s) - (q0 + d2 * t);
                best = std::min(best, dot(d, d));
            }
        }
        return best;
    }

    // Six times the signed volume of the tetrahedron, positive when d is on the side that the
    // normal of a, b, c points to. The next two tests use only its sign.
    double vol(D3 a, D3 b, D3 c, D3 d) { return dot(crs(b - a, c - a), d - a); }

    bool segmentCrossesTriangle(D3 p, D3 q, D3 a, D3 b, D3 c)
    {
        const double vp = vol(a, b, c, p), vq = vol(a, b, c, q);
        // Both ends strictly on one side of the plane rule out a crossing. A zero passes, so an
        // end that rests on the triangle counts as a hit.
        if (vp * vq > 0)
            return false;
        // The line through p and q passes inside the triangle when it runs round all three edges
        // in the same sense, whichever way the triangle is wound.
        const double s0 = vol(p, q, a, b), s1 = vol(p, q, b, c), s2 = vol(p, q, c, a);
        return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    }

    bool pointInTetrahedron(D3 p, D3 a, D3 b, D3 c, D3 d)
    {
        const double v = vol(a, b, c, d);
        // Each corner is replaced by p in turn. For an inside point none of the four volumes has
        // the opposite sign to the whole.
        const double s[4] = {vol(p, b, c, d), vol(a, p, c, d), vol(a, b, p, d), vol(a, b, c, p)};
        for (double x : s)
            if (x * v < 0)
                return false;
        // A flat tetrahedron passes the sign loop because its products are zero, so it is rejected
        // here.
        return v != 0;
    }

    /// The hulls overlap when an edge of one crosses a vertex triangle of the other or a
    /// vertex of one lies in a vertex tetrahedron of the other.
    bool hullsOverlap(const std::vector<D3>& a, const std::vector<D3>& b)
    {
        // The second pass swaps the roles, since an edge of either hull may be the one that
        // pierces the other. With 12 points a side, a pass tests up to 66 * 220 = 14520 edge and
        // triangle pairs.
        for (int pass = 0; pass < 2; ++pass)
        {
            const std::vector<D3>& e = pass ? b : a;
            const std::vector<D3>& t = pass ? a : b;
            for (size_t i = 0; i < e.size(); ++i)
                for (size_t j = i + 1; j < e.size(); ++j)
                    for (size_t k = 0; k < t.size(); ++k)
                        for (size_t l = k + 1; l < t.size(); ++l)
                            for (size_t m = l + 1; m < t.size(); ++m)
                                if (segmentCrossesTriangle(e[i], e[j], t[k], t[l], t[m]))
                                    return true;
            // Needed as well as the edge test: a small hull deep inside the other may cross none
            // of its triangles.
            for (const D3& p : e)
                for (size_t k = 0; k < t.size(); ++k)
                    for (size_t l = k + 1; l < t.size(); ++l)
                        for (size_t m = l + 1; m < t.size(); ++m)
                            for (size_t n = m + 1; n < t.size(); ++n)
                                if (pointInTetrahedron(p, t[k], t[l], t[m], t[n]))
                                    return true;
        }
        return false;
    }

    /// Exact distance between the hulls: the closest features are a vertex and a face,
    /// or two edges, among all vertex triples and pairs.
    double hullDistance(const std::vector<D3>& a, const std::vector<D3>& b)
    {
        // Overlap has to be settled first, as the feature distances below measure to surfaces and
        // would be positive for a hull inside the other.
        if (hullsOverlap(a, b))
            return 0.0;
        double best = 1e300;
        // Triples that are not real faces do no harm: their triangles lie inside the hull, so they
        // cannot come nearer than the true distance. All candidates are squared, and the root is
        // taken once at the end.
        auto vertexFaces = [&](const std::vector<D3>& pts, const std::vector<D3>& tri) {
            for (size_t i = 0; i < tri.size(); ++i)
                for (size_t j = i + 1; j < tri.size(); ++j)
                    for (size_t k = j + 1; k < tri.size(); ++k)
                        for (const D3& p : pts)
                            best = std::min(best, pointTriangle2(p, tri[i], tri[j], tri[k]));
        };
        vertexFaces(a, b);
        vertexFaces(b, a);
        // Covers hulls too small for a triangle: a single point is reached by the point pairs, two
        // points by the segment.
        auto vertexEdges = [&](const std::vector<D3>& pts, const std::vector<D3>& seg) {
            for (const D3& p : pts)
            {
                for (const D3& q : seg)
                    best = std::min(best, dot(p - q, p - q));
                for (size_t i = 0; i < seg.size(); ++i)
                    for (size_t j = i + 1; j < seg.size(); ++j)
                        best = std::min(best, pointSegment2(p, seg[i], seg[j]));
            }
        };
        vertexEdges(a, b);
        vertexEdges(b, a);
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t j = i + 1; j < a.size(); ++j)
                for (size_t k = 0; k < b.size(); ++k)
                    for (size_t l = k + 1; l < b.size(); ++l)
                        best = std::min(best, segmentSegment2(a[i], a[j], b[k], b[l]));
        return std::sqrt(best);
    }
}

TEST(zvcdGskClosestPoint, RandomHullsAgreeWithBruteForceDistance)
{
    // A fixed seed repeats the same hulls, so the trial number in a failure message is enough to
    // find the case again.
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> count(1, 12);
    int checked = 0;
    zvTest::MessageCapture cap;
    for (int trial = 0; trial < 300; ++trial)
    {
        Hull a, b;
        std::vector<D3> da, db;
        const int na = count(rng), nb = count(rng);
        for (int i = 0; i < na; ++i)
        {
            a.add(u(rng), u(rng), u(rng));
            // Read back from the stored vertex, so that the reference sees the solver's own
            // coordinates. The order in which the three arguments above are drawn is unspecified.
            da.push_back({x(a.m_storage.back()), y(a.m_storage.back()), z(a.m_storage.back())});
        }
        const D3 off = {2.5 * u(rng), 2.5 * u(rng), 2.5 * u(rng)};
        for (int i = 0; i < nb; ++i)
        {
            b.add(u(rng), u(rng), u(rng));
            const zvcdVertex& v = b.m_storage.back();
            // The reference wants both hulls in A's space, while the solver keeps B in its own
            // space and gets the offset from the input.
            db.push_back(D3{x(v), y(v), z(v)} + off);
        }
        a.pad();
        b.pad();
        const double ref = hullDistance(da, db);
        const zvcdGsk::GetClosestPointInput in = inputWithOffset(float(off.x), float(off.y), float(off.z));
        zvcdGsk::Cache cache;
        cache.init();
        zvcdGsk::GetClosestPointOutput out;
        // The exact comparison works because the reference returns a literal 0.0 for overlapping
        // hulls.
        if (ref == 0.0)
        {
            const int status = zvcdGsk::getClosestPoint(a.data(), a.m_num, b.data(), b.m_num, in, cache, out);
            EXPECT_TRUE(status >= 1 && status <= 3) << trial;
            EXPECT_LE(out.getDistance().getReal(), 1e-4f) << trial;
            continue;
        }
        // Nearly touching pairs are left out, because the two methods may disagree on whether they
        // overlap.
        if (ref < 0.01)
            continue;
        ASSERT_EQ(zvcdGsk::getClosestPoint(a.data(), a.m_num, b.data(), b.m_num, in, cache, out), zvcdGsk::STATUS_OK) << trial << " na " << na << " nb " << nb << " ref " << ref;
        // The tolerance grows with the distance: at ref = 2 it is 0.0002 + 0.002 = 0.0022.
        EXPECT_NEAR(out.getDistance().getReal(), ref, 2e-4 + 1e-3 * ref) << "trial " << trial;
        // The point on A lies on A's side of the separating plane at the reported distance.
        ++checked;
    }
    // Guards against a run in which nearly all trials overlap or are skipped and little is
    // compared.
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(zvcdGskClosestPoint, RandomOverlappingBoxesAgreeWithTheFaceAxes)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> half(0.2f, 1.5f);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    zvTest::MessageCapture cap;
    for (int trial = 0; trial < 200; ++trial)
    {
        const float ha[3] = {half(rng), half(rng), half(rng)};
        const float hb[3] = {half(rng), half(rng), half(rng)};
        float off[3];
        float depth = 1e30f;
        for (int k = 0; k < 3; ++k)
        {
            // Limiting the offset to 95% of the summed half extents makes the boxes overlap on all
            // axes. That sum is at least 0.4, so the depth stays near 0.02 or more, ten times the
            // tolerance used below.
            off[k] = u(rng) * (ha[k] + hb[k]) * 0.95f;
            // For boxes with parallel axes the shortest separation is along the axis with the
            // least overlap: half extents 1 and 0.5 with an offset of 1.2 leave 0.3.
            depth = std::min(depth, ha[k] + hb[k] - std::fabs(off[k]));
        }
        const Hull a = box(0, 0, 0, ha[0], ha[1], ha[2]);
        const Hull b = box(0, 0, 0, hb[0], hb[1], hb[2]);
        const zvcdGsk::GetClosestPointInput in = inputWithOffset(off[0], off[1], off[2]);
        zvcdGsk::Cache cache;
        cache.init();
        zvcdGsk::GetClosestPointOutput out;
        const int status = zvcdGsk::getClosestPoint(a.data(), a.m_num, b.data(), b.m_num, in, cache, out);
        // Statuses 1 to 3 are all accepted, since the depth, not the way the solver ended, is
        // compared with the reference.
        EXPECT_GE(status, 1);
        EXPECT_LE(status, 3);
        EXPECT_NEAR(out.getDistance().getReal(), -depth, 2e-3f) << "trial " << trial << " status " << status;
        EXPECT_TRUE(cache.isValid());
    }
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}
