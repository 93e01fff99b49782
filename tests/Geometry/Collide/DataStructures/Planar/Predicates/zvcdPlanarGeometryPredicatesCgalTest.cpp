// The orientation predicates, the exact intersection and the vertex
// arithmetic against CGAL: the filtered point orientation of Epick on grid
// vertices, the exact rational kernel on general and near-degenerate triples.
// Every case runs with and without the cache, with flipped ids, and with the
// stored vertex as computed, rounded from the exact one, one ulp off it and
// just under one unit off it.

#if ZV_TEST_HAVE_CGAL

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>

#include <Support/zvGmpReference.h>
#include <Support/zvTestSupport.h>

#include <CGAL/Cartesian.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Gmpq.h>
#include <CGAL/intersections.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace
{
    typedef __int128 I128;
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPredicates P;
    typedef CGAL::Cartesian<CGAL::Gmpq> Exact;
    typedef CGAL::Exact_predicates_inexact_constructions_kernel Epick;
    const zvUint32 FLIP = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;

    std::string decimal(I128 v)
    {
        if (v == 0)
            return "0";
        const bool negative = v < 0;
        unsigned __int128 m = negative ? (unsigned __int128)0 - (unsigned __int128)v : (unsigned __int128)v;
        std::string s;
        while (m)
        {
            s.insert(s.begin(), char('0' + int(m % 10)));
            m /= 10;
        }
        return negative ? "-" + s : s;
    }
    CGAL::Gmpq rational(I128 v)
    {
        return CGAL::Gmpq(CGAL::Gmpz(decimal(v)));
    }

    struct Eqn
    {
        I128 m_c[4]; // nx, ny, nz, w

        Plane plane() const
        {
            return zvTest::makePlanarPlane(zvInt64(m_c[0]), zvInt64(m_c[1]), zvInt64(m_c[2]), m_c[3]);
        }
        Exact::Plane_3 exact() const
        {
            return Exact::Plane_3(rational(m_c[0]), rational(m_c[1]), rational(m_c[2]), rational(m_c[3]));
        }
    };

    struct Point
    {
        I128 m_x[3];
    };

    /// The plane through three grid points, its normal (b - a) x (c - a).
    Eqn planeThrough(const Point& a, const Point& b, const Point& c)
    {
        I128 u[3], v[3];
        for (int i = 0; i < 3; i++)
        {
            u[i] = b.m_x[i] - a.m_x[i];
            v[i] = c.m_x[i] - a.m_x[i];
        }
        Eqn e;
        e.m_c[0] = u[1] * v[2] - u[2] * v[1];
        e.m_c[1] = u[2] * v[0] - u[0] * v[2];
        e.m_c[2] = u[0] * v[1] - u[1] * v[0];
        e.m_c[3] = -(e.m_c[0] * a.m_x[0] + e.m_c[1] * a.m_x[1] + e.m_c[2] * a.m_x[2]);
        return e;
    }

    zvTest::Mpz mpzOf(I128 v)
    {
        zvTest::Mpz r;
        mpz_set_str(r.get(), decimal(v).c_str(), 10);
        return r;
    }
    zvTest::Mpz mpzOf(const zvSimdInt256& v)
    {
        const std::uint64_t words[4] = {v.m_lo.getLow64(), v.m_lo.getHigh64(), v.m_hi.getLow64(), v.m_hi.getHigh64()};
        return zvTest::mpzFromWords(words, 4);
    }

    /// The 3x3 determinant of the columns (k0, k1, k2) of three equations.
    zvTest::Mpz det3(const Eqn* e, int k0, int k1, int k2)
    {
        const int k[3] = {k0, k1, k2};
        zvTest::Mpz sum(0);
        const int perms[6][4] = {{0, 1, 2, 1}, {1, 2, 0, 1}, {2, 0, 1, 1}, {0, 2, 1, -1}, {1, 0, 2, -1}, {2, 1, 0, -1}};
        for (const auto& p : perms)
        {
            zvTest::Mpz t = mpzOf(e[0].m_c[k[p[0]]]);
            mpz_mul(t.get(), t.get(), mpzOf(e[1].m_c[k[p[1]]]).get());
            mpz_mul(t.get(), t.get(), mpzOf(e[2].m_c[k[p[2]]]).get());
            if (p[3] > 0)
                mpz_add(sum.get(), sum.get(), t.get());
            else
                mpz_sub(sum.get(), sum.get(), t.get());
        }
        return sum;
    }

    P::Orientation fromSign(int s)
    {
        return s > 0 ? P::IN_FRONT_OF : (s < 0 ? P::BEHIND : P::ON_PLANE);
    }

    /// Runs one vertex and tested plane through every variant; counts cases.
    class Checker
    {
    public:
        explicit Checker(std::uint64_t seed) : m_rng(seed), m_planes(new zvcdPlanarGeometryPlanesCollection()) {}
        ~Checker() { m_planes->removeReference(); }

        /// stored: further stored vertices to try, beside approximateVertex's.
        void check(const Eqn* triple, const Eqn& test, P::Orientation expected, const zvVector4d* stored, int numStored,
                   const char* what)
        {
            const zvUint32 base = (m_nextId += 4) & 0x0FFFFFF0u;
            for (int flips = 0; flips < 16; flips += 5)
            {
                Plane planes[4];
                zvUint32 ids[4];
                for (int i = 0; i < 4; i++)
                {
                    const Plane p = (i < 3 ? triple[i] : test).plane();
                    const bool flip = (flips >> i) & 1;
                    planes[i] = flip ? zvTest::flippedPlanarPlane(p) : p;
                    ids[i] = (base + zvUint32(i)) | (flip ? FLIP : 0);
                }
                const P::Orientation want =
                    (flips & 8) && expected != P::ON_PLANE ? P::Orientation(3 - expected) : expected;
                zvVector4d computed;
                zvcdPlanarGeometry::approximateVertex(planes, computed);
                for (int s = -1; s < numStored; s++)
                {
                    const zvVector4d& v = s < 0 ? computed : stored[s];
                    for (int cached = 0; cached < 2; cached++)
                    {
                        P::OrientationCache* cache = cached ? m_planes->getOrientationCache() : ZV_NULL;
                        const P::Orientation got =
                            P::orientation(v, planes[0], planes[1], planes[2], planes[3], ids, cache);
                        ASSERT_EQ(got, want) << what << " case " << m_numCases << " stored " << s << " cached "
                                             << cached << " flips " << flips;
                    }
                }
                ASSERT_EQ(P::exactOrientationUncached(planes[0], planes[1], planes[2], planes[3]), 0x10 | int(want))
                    << what << " case " << m_numCases;
            }
            m_numCases++;
        }

        std::mt19937_64 m_rng;
        zvcdPlanarGeometryPlanesCollection* m_planes;
        zvUint32 m_nextId = 0;
        int m_numCases = 0;

        /// Queries that reached the exact 4x4 stage with the cache.
        int numExactQueries() { return m_planes->getOrientationCache()->m_numQueries; }
    };

    Point randomGridPoint(std::mt19937_64& rng, zvInt64 lo = 0, zvInt64 hi = (1 << 23) - 1)
    {
        std::uniform_int_distribution<zvInt64> d(lo, hi);
        return {{d(rng), d(rng), d(rng)}};
    }
    Point offset(const Point& p, std::mt19937_64& rng, zvInt64 r)
    {
        std::uniform_int_distribution<zvInt64> d(-r, r);
        Point q = p;
        for (I128& x : q.m_x)
        {
            x += d(rng);
            x = x < 0 ? 0 : (x > (1 << 23) - 1 ? (1 << 23) - 1 : x);
        }
        return q;
    }
    bool isZero(const Eqn& e)
    {
        return e.m_c[0] == 0 && e.m_c[1] == 0 && e.m_c[2] == 0;
    }

    /// Stored vertices around the exact grid vertex v: exact, one ulp off and just under one unit off.
    int storedAround(const double* exact, std::mt19937_64& rng, zvVector4d* out)
    {
        const double under = 1.0 - std::ldexp(1.0, -20);
        std::uniform_int_distribution<int> sign(-1, 1);
        out[0].set(exact[0], exact[1], exact[2], exact[2]);
        out[1].set(std::nextafter(exact[0], 1e300), std::nextafter(exact[1], -1e300), exact[2], exact[2]);
        out[2].set(exact[0] + sign(rng) * under, exact[1] + sign(rng) * under, exact[2] + sign(rng) * under, 0);
        out[3].set(exact[0] - under, exact[1] + under, exact[2] - under, 0);
        return 4;
    }

    /// Three planes through v, each through two more points within r of v.
    bool gridTriple(const Point& v, std::mt19937_64& rng, zvInt64 r, Eqn* out)
    {
        for (int i = 0; i < 3; i++)
        {
            out[i] = planeThrough(v, offset(v, rng, r), offset(v, rng, r));
            if (isZero(out[i]))
                return false;
        }
        return mpz_sgn(det3(out, 0, 1, 2).get()) != 0;
    }

    int epickSign(const Point& a, const Point& b, const Point& c, const Point& d)
    {
        const auto p = [](const Point& q)
        { return Epick::Point_3(double(q.m_x[0]), double(q.m_x[1]), double(q.m_x[2])); };
        return int(CGAL::orientation(p(a), p(b), p(c), p(d)));
    }
} // namespace

TEST(PlanarGeometryPredicatesCgal, GridVerticesAgreeWithPointOrientation)
{
    Checker checker(101);
    std::mt19937_64& rng = checker.m_rng;
    int numOnPlane = 0, numOff = 0;
    for (int iter = 0; iter < 1500; iter++)
    {
        const Point v = randomGridPoint(rng);
        Eqn triple[3];
        // Nearby points make small normals, far ones wide: both reach every stage.
        const zvInt64 radius = (iter % 3 == 0) ? 4 : ((iter % 3 == 1) ? 2000 : (1 << 23));
        if (!gridTriple(v, rng, radius, triple))
            continue;
        // The tested plane: through three random points, through v, or one unit off v.
        Point a = randomGridPoint(rng);
        const int kind = iter % 4;
        if (kind == 1)
            a = v;
        else if (kind == 2)
        {
            a = v;
            a.m_x[iter % 3] += (a.m_x[iter % 3] > 0) ? -1 : 1;
        }
        const Point b = offset(v, rng, kind ? radius : (1 << 23)), c = offset(v, rng, kind ? radius : (1 << 23));
        const Eqn test = planeThrough(a, b, c);
        if (isZero(test))
            continue;
        const int s = epickSign(a, b, c, v);
        (s == 0 ? numOnPlane : numOff)++;
        const double exact[3] = {double(v.m_x[0]), double(v.m_x[1]), double(v.m_x[2])};
        zvVector4d stored[4];
        const int n = storedAround(exact, rng, stored);
        checker.check(triple, test, fromSign(s), stored, n, "grid");
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_GT(checker.m_numCases, 1000);
    // Enough cases reach the exact 4x4 stage to test it.
    EXPECT_GT(checker.numExactQueries(), 5000);
    EXPECT_GT(numOnPlane, 300);
    EXPECT_GT(numOff, 700);
}

TEST(PlanarGeometryPredicatesCgal, GeneralTriplesAgreeWithTheRationalKernel)
{
    Checker checker(202);
    std::mt19937_64& rng = checker.m_rng;
    const zvInt64 full = (zvInt64(1) << 48) - 1;
    std::uniform_int_distribution<zvInt64> normal(-full, full);
    std::uniform_int_distribution<zvInt64> grid(0, (1 << 23) - 1);
    int numVertices = 0;
    for (int iter = 0; iter < 1500; iter++)
    {
        // Planes of full-width normals near the grid point g, so the vertex
        // lies near g, inside the domain, and is rarely an integer point.
        const Point g = {{grid(rng), grid(rng), grid(rng)}};
        const auto planeNear = [&](const Point& p)
        {
            Eqn e;
            for (int i = 0; i < 3; i++)
                e.m_c[i] = normal(rng);
            std::uniform_int_distribution<zvInt64> slack(-full, full);
            e.m_c[3] = -(e.m_c[0] * p.m_x[0] + e.m_c[1] * p.m_x[1] + e.m_c[2] * p.m_x[2]) + slack(rng) / 4;
            return e;
        };
        Eqn triple[3] = {planeNear(g), planeNear(g), planeNear(g)};
        const zvTest::Mpz w = det3(triple, 0, 1, 2);
        if (mpz_sgn(w.get()) == 0)
            continue;
        const zvTest::Mpz x = det3(triple, 3, 1, 2), y = det3(triple, 0, 3, 2), z = det3(triple, 0, 1, 3);
        zvTest::Mpz num[3] = {x, y, z};
        bool inside = true;
        double exact[3];
        zvTest::Mpz trunc[3];
        for (int i = 0; i < 3; i++)
        {
            mpz_neg(num[i].get(), num[i].get());
            mpz_tdiv_q(trunc[i].get(), num[i].get(), w.get());
            inside = inside && mpz_cmp_si(trunc[i].get(), -1) >= 0 && mpz_cmp_si(trunc[i].get(), 1 << 23) <= 0;
            mpq_t q;
            mpq_init(q);
            mpq_set_num(q, num[i].get());
            mpq_set_den(q, w.get());
            mpq_canonicalize(q);
            exact[i] = mpq_get_d(q);
            mpq_clear(q);
        }
        if (!inside)
            continue;

        // The vertex operations against the exact numerators and quotients.
        Plane planes[3] = {triple[0].plane(), triple[1].plane(), triple[2].plane()};
        zvSimdInt256 X, Y, Z, W;
        P::computeIntersectionExact(planes, &X, &Y, &Z, &W);
        ASSERT_TRUE(mpzOf(X) == num[0] && mpzOf(Y) == num[1] && mpzOf(Z) == num[2] && mpzOf(W) == w) << iter;
        zvIntVector iv;
        zvcdPlanarGeometry::computeIntegerVertex(planes, iv);
        const int ints[3] = {iv.getComponent<0>(), iv.getComponent<1>(), iv.getComponent<2>()};
        const auto point = CGAL::intersection(triple[0].exact(), triple[1].exact(), triple[2].exact());
        ASSERT_TRUE(point);
        const Exact::Point_3* p = boost::get<Exact::Point_3>(&*point);
        ASSERT_NE(p, nullptr);
        zvVector4d approx;
        zvcdPlanarGeometry::approximateVertex(planes, approx);
        for (int i = 0; i < 3; i++)
        {
            ASSERT_EQ(mpz_cmp_si(trunc[i].get(), ints[i]), 0) << iter << " " << i;
            const CGAL::Gmpq c = p->cartesian(i);
            ASSERT_TRUE(CGAL::abs(CGAL::Gmpq(approx.getComponent(i)) - c) < CGAL::Gmpq(1)) << iter << " " << i;
        }
        numVertices++;

        // Tested planes near the vertex, through a grid point close to it, far
        // ones, and the difference of two of the three, which passes through
        // the vertex exactly, as it is and with its offset one unit off.
        for (int t = 0; t < 4; t++)
        {
            Eqn test = planeNear(t == 1 ? randomGridPoint(rng) : offset(g, rng, 1));
            if (t >= 2)
            {
                for (int i = 0; i < 4; i++)
                    test.m_c[i] = triple[0].m_c[i] - triple[1].m_c[i];
                test.m_c[3] += t == 3 ? ((iter & 1) ? 1 : -1) : 0;
            }
            const P::Orientation expected = [&]
            {
                switch (test.exact().oriented_side(*p))
                {
                case CGAL::ON_POSITIVE_SIDE:
                    return P::IN_FRONT_OF;
                case CGAL::ON_NEGATIVE_SIDE:
                    return P::BEHIND;
                default:
                    return P::ON_PLANE;
                }
            }();
            zvVector4d stored[4];
            const int n = storedAround(exact, rng, stored);
            checker.check(triple, test, expected, stored, n, "general");
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(numVertices, 1000);
    // Enough cases reach the exact 4x4 stage to test it.
    EXPECT_GT(checker.numExactQueries(), 5000);
}

TEST(PlanarGeometryPredicatesCgal, NearDegenerateCasesAgree)
{
    Checker checker(303);
    std::mt19937_64& rng = checker.m_rng;

    // Five planes through one grid point: every ordered choice of three
    // against each of the other two lies on the plane.
    for (int iter = 0; iter < 40; iter++)
    {
        const Point v = randomGridPoint(rng);
        Eqn five[5];
        bool ok = true;
        for (Eqn& e : five)
        {
            e = planeThrough(v, offset(v, rng, iter % 2 ? 50 : (1 << 23)), offset(v, rng, iter % 2 ? 50 : (1 << 23)));
            ok = ok && !isZero(e);
        }
        if (!ok)
            continue;
        const double exact[3] = {double(v.m_x[0]), double(v.m_x[1]), double(v.m_x[2])};
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++)
                for (int k = 0; k < 5; k++)
                {
                    if (i == j || j == k || i == k)
                        continue;
                    const Eqn triple[3] = {five[i], five[j], five[k]};
                    if (mpz_sgn(det3(triple, 0, 1, 2).get()) == 0)
                        continue;
                    Plane planes[3] = {triple[0].plane(), triple[1].plane(), triple[2].plane()};
                    Plane rest[2];
                    int numRest = 0;
                    for (int t = 0; t < 5; t++)
                    {
                        if (t == i || t == j || t == k)
                            continue;
                        rest[numRest++] = five[t].plane();
                        zvVector4d stored[4];
                        const int n = storedAround(exact, rng, stored);
                        checker.check(triple, five[t], P::ON_PLANE, stored, n, "five planes");
                        if (::testing::Test::HasFatalFailure())
                            return;
                    }
                    ASSERT_TRUE(P::vertexOnPlanes(planes[0], planes[1], planes[2], rest, 2));
                    zvVector4d approx;
                    zvcdPlanarGeometry::approximateVertex(planes, approx);
                    ASSERT_TRUE(P::approxVertexOnPlanes(approx, planes[0], planes[1], planes[2], rest, 2));
                }
    }

    // Far from the origin: vertices near the far corner on normals of
    // positive components of one magnitude, so the double offsets come near
    // 2^23 and det4's terms near 2^27; tested planes through the vertex, one
    // unit off it or a few units off.
    int numFar = 0;
    for (int iter = 0; iter < 1500; iter++)
    {
        const zvInt64 top = (1 << 23) - 1;
        const Point v = randomGridPoint(rng, top - 3000, top);
        const int r = 2 + iter % 46;
        std::uniform_int_distribution<zvInt64> component(zvInt64(1) << r, (zvInt64(2) << r) - 1);
        const auto planeAt = [&](const Point& p)
        {
            Eqn e;
            for (int i = 0; i < 3; i++)
                e.m_c[i] = component(rng);
            e.m_c[3] = -(e.m_c[0] * p.m_x[0] + e.m_c[1] * p.m_x[1] + e.m_c[2] * p.m_x[2]);
            return e;
        };
        const Eqn triple[3] = {planeAt(v), planeAt(v), planeAt(v)};
        if (mpz_sgn(det3(triple, 0, 1, 2).get()) == 0)
            continue;
        Point a = v;
        if (iter % 3 == 1)
            a.m_x[iter % 2] -= 1;
        else if (iter % 3 == 2)
            a = offset(v, rng, 3);
        const Eqn test = planeAt(a);
        EXPECT_GT(std::fabs(test.plane().m_dEqn[3]), 0x1.0p22);
        const Exact::Point_3 exactV(rational(v.m_x[0]), rational(v.m_x[1]), rational(v.m_x[2]));
        const CGAL::Oriented_side side = test.exact().oriented_side(exactV);
        const P::Orientation expected = side == CGAL::ON_POSITIVE_SIDE
                                            ? P::IN_FRONT_OF
                                            : (side == CGAL::ON_NEGATIVE_SIDE ? P::BEHIND : P::ON_PLANE);
        const double exact[3] = {double(v.m_x[0]), double(v.m_x[1]), double(v.m_x[2])};
        zvVector4d stored[4];
        const int n = storedAround(exact, rng, stored);
        checker.check(triple, test, expected, stored, n, "far");
        if (::testing::Test::HasFatalFailure())
            return;
        numFar++;
    }
    EXPECT_GT(numFar, 1000);
    // Enough cases reach the exact 4x4 stage to test it.
    EXPECT_GT(checker.numExactQueries(), 5000);
}

#endif
