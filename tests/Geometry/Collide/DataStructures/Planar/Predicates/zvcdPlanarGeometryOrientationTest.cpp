#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPredicates P;
    using zvTest::flippedPlanarPlane;
    using zvTest::makePlanarPlane;
    const zvUint32 FLIP = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;

    /// A plane record carrying only a double equation, for the filter stages.
    Plane doublePlane(double a, double b, double c, double d)
    {
        Plane p = makePlanarPlane(1, 0, 0, 0);
        p.m_dEqn[0] = a;
        p.m_dEqn[1] = b;
        p.m_dEqn[2] = c;
        p.m_dEqn[3] = d;
        return p;
    }

    // The vertex (0, 0, 0) of the three axis planes.
    const Plane kX = makePlanarPlane(1, 0, 0, 0), kY = makePlanarPlane(0, 1, 0, 0), kZ = makePlanarPlane(0, 0, 1, 0);
    const zvVector4d kOrigin(0.0, 0.0, 0.0, 0.0);
} // namespace

TEST(PlanarGeometryOrientation, StagesDecideInTurn)
{
    // The id test: the tested plane is one of the vertex's, whatever its flag
    // and whatever the records say.
    const Plane far = makePlanarPlane(1, 0, 0, -1000);
    const zvUint32 sameIds[][4] = {{7, 8, 9, 8 | FLIP}, {7, 8 | FLIP, 9, 8}, {7, 8, 9, 9}};
    for (const auto& ids : sameIds)
    {
        EXPECT_EQ(P::orientation(kOrigin, kX, kY, kZ, far, ids, ZV_NULL), P::ON_PLANE);
    }

    // The distance filter decides at |delta| = 4 exactly: the tested plane is
    // the vertex's own x plane under another id, so the exact answer is ON_PLANE.
    const zvUint32 ids[4] = {1, 2, 3, 4};
    EXPECT_EQ(kX.m_dEqn[0], 0.5);
    EXPECT_EQ(P::orientation(zvVector4d(8.0, 0, 0), kX, kY, kZ, kX, ids, ZV_NULL), P::IN_FRONT_OF);
    EXPECT_EQ(P::orientation(zvVector4d(-8.0, 0, 0), kX, kY, kZ, kX, ids, ZV_NULL), P::BEHIND);
    EXPECT_EQ(P::orientation(zvVector4d(7.98, 0, 0), kX, kY, kZ, kX, ids, ZV_NULL), P::ON_PLANE);

    // The determinant margins, on double equations alone.
    bool negative = false;
    const double d3 = P::DET3_MARGIN;
    EXPECT_EQ(d3, 19.0 * std::ldexp(1.0, -24));
    EXPECT_TRUE(
        P::approxDet3Sign(doublePlane(1, 0, 0, 0), doublePlane(0, 1, 0, 0), doublePlane(0, 0, -d3, 0), negative));
    EXPECT_TRUE(negative);
    EXPECT_FALSE(P::approxDet3Sign(doublePlane(1, 0, 0, 0), doublePlane(0, 1, 0, 0),
                                   doublePlane(0, 0, std::nextafter(d3, 0.0), 0), negative));
    const double d4 = P::DET4_MARGIN;
    EXPECT_EQ(d4, double(1e-7f));
    const Plane e0 = doublePlane(1, 0, 0, 0), e1 = doublePlane(0, 1, 0, 0), e2 = doublePlane(0, 0, 1, 0);
    EXPECT_TRUE(P::approxDet4Sign(e0, e1, e2, doublePlane(0, 0, 0, d4), negative));
    EXPECT_FALSE(negative);
    EXPECT_FALSE(P::approxDet4Sign(e0, e1, e2, doublePlane(0, 0, 0, std::nextafter(d4, 0.0)), negative));
    EXPECT_FALSE(P::approxDet3Sign(e0, e1, doublePlane(0, 0, NAN, 0), negative));

    // The sign table: exactly one negative determinant is BEHIND. Swapping two
    // of the vertex's planes negates det3; flipping the tested plane negates
    // det4. The tested plane lies 2^-41 from the vertex in double units, so
    // det4 goes to the exact stage.
    const Plane near = makePlanarPlane(zvInt64(1) << 40, 0, 0, -1);
    EXPECT_LT(std::fabs(near.m_dEqn[3]), 1e-12);
    struct Row
    {
        bool m_swap, m_flip;
        P::Orientation m_expected;
    };
    const Row rows[] = {{false, false, P::BEHIND},
                        {true, false, P::BEHIND},
                        {false, true, P::IN_FRONT_OF},
                        {true, true, P::IN_FRONT_OF}};
    for (const Row& r : rows)
    {
        const Plane& a = r.m_swap ? kY : kX;
        const Plane& b = r.m_swap ? kX : kY;
        const Plane t = r.m_flip ? flippedPlanarPlane(near) : near;
        const zvUint32 k[4] = {1, 2, 3, r.m_flip ? (4 | FLIP) : 4};
        EXPECT_EQ(P::orientation(kOrigin, a, b, kZ, t, k, ZV_NULL), r.m_expected) << r.m_swap << r.m_flip;
        EXPECT_EQ(P::exactOrientationUncached(a, b, kZ, t), 0x10 | int(r.m_expected));
        bool det4Negative, det4Zero;
        P::exactDet4Sign(a, b, kZ, t, det4Negative, det4Zero);
        EXPECT_EQ(det4Negative, r.m_swap == r.m_flip);
        EXPECT_FALSE(det4Zero);
    }

    // Dependent normals: no single vertex, ON_PLANE for any tested plane, W = 0.
    const Plane xy = makePlanarPlane(1, 1, 0, -3);
    const Plane dependent[3] = {kX, kY, xy};
    for (const Plane& t : {near, flippedPlanarPlane(near), makePlanarPlane(0, 0, 1, 0), makePlanarPlane(3, 5, 7, -11)})
    {
        EXPECT_EQ(P::exactOrientation(kX, kY, xy, t, ids, ZV_NULL), P::ON_PLANE);
    }
    zvSimdInt256 w;
    P::computeIntersectionExact(dependent, ZV_NULL, ZV_NULL, ZV_NULL, &w);
    EXPECT_TRUE(w.equalZero().anyIsSet());
}

TEST(PlanarGeometryOrientation, CacheRemembersExactAnswers)
{
    zvcdPlanarGeometryPlanesCollection* planes = new zvcdPlanarGeometryPlanesCollection();
    EXPECT_EQ(planes->peekOrientationCache(), nullptr);
    P::OrientationCache* cache = planes->getOrientationCache();
    ASSERT_EQ(cache, planes->getOrientationCache());
    ASSERT_EQ(cache->m_entries.getSize(), 4096);
    EXPECT_EQ(sizeof(P::OrientationCache::Entry), 16u);
    for (int i = 0; i < 4096; i++)
    {
        for (zvUint32 word : cache->m_entries[i].m_words)
            ASSERT_EQ(word, 0xFFFFFFFFu);
    }
    const zvUint32 multipliers[4] = {73856093u, 19349663u, 83492791u, 52448047u};
    EXPECT_EQ(std::memcmp(cache->m_multipliers, multipliers, sizeof(multipliers)), 0);
    EXPECT_EQ(cache->m_numHits, 0);
    EXPECT_EQ(cache->m_numQueries, 0);

    // Every permutation of the vertex's planes with their ids meets the
    // first answer in its slot; the flipped tested plane is another key.
    Plane near = makePlanarPlane(zvInt64(1) << 40, 0, 0, -1);
    const Plane* three[3] = {&kX, &kY, &kZ};
    const zvUint32 threeIds[3] = {11, 12 | FLIP, 13};
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int f = 0; f < 2; f++)
    {
        const Plane t = f ? flippedPlanarPlane(near) : near;
        const P::Orientation expected = f ? P::IN_FRONT_OF : P::BEHIND;
        for (const auto& perm : perms)
        {
            const zvUint32 ids[4] = {threeIds[perm[0]], threeIds[perm[1]], threeIds[perm[2]], f ? (20 | FLIP) : 20u};
            EXPECT_EQ(P::orientation(kOrigin, *three[perm[0]], *three[perm[1]], *three[perm[2]], t, ids, cache),
                      expected);
        }
    }
    EXPECT_EQ(cache->m_numQueries, 12);
    EXPECT_EQ(cache->m_numHits, 10);

    // A plane and its flipped id are two keys of one slot (the flag bit times
    // the last multiplier leaves the low 12 bits alone): the last answer holds it.
    const zvUint32 ids[4] = {11, 12, 13, 20};
    zvUint32 key[4] = {11, 12, 13, 20};
    const P::OrientationCache::Entry& entry = cache->m_entries[cache->getIndex(key)];
    EXPECT_EQ(entry.m_words[0], 11u << 3);
    EXPECT_EQ(entry.m_words[3], ((20u | FLIP) << 3) | P::IN_FRONT_OF);
    EXPECT_EQ(P::exactOrientation(kX, kY, kZ, near, ids, cache), P::BEHIND);
    EXPECT_EQ(entry.m_words[3], (20u << 3) | P::BEHIND);

    // A repeated query is answered from the entry: with the tested plane's
    // exact equation changed behind the cache's back the answer stays.
    Plane changed = makePlanarPlane(zvInt64(1) << 40, 0, 0, 1);
    std::memcpy(changed.m_dEqn, near.m_dEqn, sizeof(near.m_dEqn));
    EXPECT_EQ(P::exactOrientationUncached(kX, kY, kZ, changed) & 0xF, P::IN_FRONT_OF);
    EXPECT_EQ(P::exactOrientation(kX, kY, kZ, changed, ids, cache), P::BEHIND);
    EXPECT_EQ(cache->m_numQueries, 14);
    EXPECT_EQ(cache->m_numHits, 11);

    // Two keys of one slot evict each other and each is answered right.
    zvUint32 other[4] = {11, 12, 13, 21};
    while (cache->getIndex(other) != cache->getIndex(key))
        other[3]++;
    const zvUint32 otherIds[4] = {11, 12, 13, other[3]};
    for (int round = 0; round < 2; round++)
    {
        EXPECT_EQ(P::exactOrientation(kX, kY, kZ, flippedPlanarPlane(near), otherIds, cache), P::IN_FRONT_OF);
        EXPECT_EQ(P::exactOrientation(kX, kY, kZ, near, ids, cache), P::BEHIND);
    }
    EXPECT_EQ(cache->m_numQueries, 18);
    EXPECT_EQ(cache->m_numHits, 11);

    // Appending keeps the cache; every renumbering or move drops it.
    zvcdPlanarGeometryPlanesCollection* more = new zvcdPlanarGeometryPlanesCollection();
    more->accessPlanes().pushBack(makePlanarPlane(1, 2, 3, -4));
    planes->append(*more);
    EXPECT_EQ(planes->peekOrientationCache(), cache);
    const auto dropped = [planes](const char* what, auto op)
    {
        planes->getOrientationCache();
        op();
        EXPECT_EQ(planes->peekOrientationCache(), nullptr) << what;
    };
    dropped("weld", [planes] { planes->weldPlanes(); });
    dropped("remove", [planes] { planes->removePlanes(zvBitField()); });
    dropped("clear", [planes] { planes->clearOrientationCache(); });
    dropped("transform",
            [planes]
            {
                zvQTransformf t;
                t.setIdentity();
                planes->applyTransform(t, 10, true);
            });
    planes->getOrientationCache();
    more->removeReference();
    planes->removeReference();
}

TEST(PlanarGeometryOrientation, LineKeysAndCoincidence)
{
    struct Case
    {
        Plane m_a, m_b;
        zvUint32 m_key[3];
    };
    const zvUint32 D = 0x20000000;
    const Case cases[] = {
        {kX, kY, {0, 0, D}},
        {kY, kX, {0, 0, D}},
        // A component as large as the dominant one maps to it, whatever its sign.
        {kX, makePlanarPlane(0, 1, 1, 0), {0, D, D}},
        {makePlanarPlane(0, 1, 1, 0), kX, {0, D, D}},
        {makePlanarPlane(2, 0, 0, -3), makePlanarPlane(1, 0, 0, 5), {D, D, D}},
    };
    for (const Case& c : cases)
    {
        zvUint32 key[4];
        P::computeLineDirectionKey(c.m_a, c.m_b, key);
        EXPECT_EQ(key[0], c.m_key[0]);
        EXPECT_EQ(key[1], c.m_key[1]);
        EXPECT_EQ(key[2], c.m_key[2]);
    }
    zvUint32 parallel[4];
    P::computeLineDirectionKey(makePlanarPlane(2, 0, 0, -3), makePlanarPlane(1, 0, 0, 5), parallel);
    EXPECT_EQ(parallel[3], D);

    // Planes through the vertex (5, 7, -3) and one off it.
    const Plane a = makePlanarPlane(1, 0, 0, -5), b = makePlanarPlane(0, 1, 0, -7), c = makePlanarPlane(0, 0, 1, 3);
    const Plane through[2] = {makePlanarPlane(1, 1, 1, -9), makePlanarPlane(3, -2, 5, 14)};
    const Plane off[2] = {makePlanarPlane(1, 1, 1, -9), makePlanarPlane(3, -2, 5, 15)};
    EXPECT_TRUE(P::vertexOnPlanes(a, b, c, through, 0));
    EXPECT_TRUE(P::vertexOnPlanes(a, b, c, through, 2));
    EXPECT_FALSE(P::vertexOnPlanes(a, b, c, off, 2));
    const zvVector4d v(5.0, 7.0, -3.0, -3.0);
    EXPECT_TRUE(P::approxVertexOnPlanes(v, a, b, c, through, 2));
    EXPECT_FALSE(P::approxVertexOnPlanes(v, a, b, c, off, 2));
    EXPECT_FALSE(P::approxVertexOnPlanes(zvVector4d(50.0, 7.0, -3.0), a, b, c, through, 2));

    // A pencil: three planes through the z axis share it; a fourth direction does not.
    EXPECT_NE(P::planesShareLine(kX, kY, makePlanarPlane(1, 1, 0, 0)), 0);
    EXPECT_EQ(P::planesShareLine(kX, kY, makePlanarPlane(1, 1, 0, -1)), 0);
    EXPECT_EQ(P::planesShareLine(kX, kY, kZ), 0);
}

TEST(PlanarGeometryVertex, CornersOfPlaneTriples)
{
    const Plane axes[3] = {makePlanarPlane(1, 0, 0, -5), makePlanarPlane(0, 1, 0, -7), makePlanarPlane(0, 0, 1, 3)};
    zvcdErrorBoundedVector4d r;
    P::computeIntersectionApprox(axes[0].m_dEqn, axes[1].m_dEqn, axes[2].m_dEqn, r);
    for (int i = 0; i < 4; i++)
        EXPECT_LT(r.m_errorBound.getComponent(i), 1e-8) << i;
    zvVector4d v;
    zvcdPlanarGeometry::approximateVertex(axes, v);
    EXPECT_TRUE(v.allExactlyEqual<4>(zvVector4d(5.0, 7.0, -3.0, -3.0)));

    // The exact path truncates toward zero and repeats z in the fourth lane.
    struct Case
    {
        zvInt64 m_d[3];
        zvInt32 m_expected[3];
    };
    const Case cases[] = {{{-11, -7, -17}, {5, 2, 3}}, {{11, 7, 17}, {-5, -2, -3}}};
    for (const Case& c : cases)
    {
        const Plane p[3] = {makePlanarPlane(2, 0, 0, c.m_d[0]), makePlanarPlane(0, 3, 0, c.m_d[1]),
                            makePlanarPlane(0, 0, 5, c.m_d[2])};
        zvIntVector iv;
        zvcdPlanarGeometry::computeIntegerVertex(p, iv);
        EXPECT_EQ(iv.getComponent<0>(), c.m_expected[0]);
        EXPECT_EQ(iv.getComponent<1>(), c.m_expected[1]);
        EXPECT_EQ(iv.getComponent<2>(), c.m_expected[2]);
        EXPECT_EQ(iv.getComponent<3>(), c.m_expected[2]);
    }

    // Without a common point: one report, zeros.
    {
        const Plane p[3] = {kX, kY, makePlanarPlane(1, 1, 0, -3)};
        zvTest::MessageCapture capture;
        zvIntVector iv;
        zvcdPlanarGeometry::computeIntegerVertex(p, iv);
        EXPECT_EQ(capture.countId(0x65C143C8), 1);
        EXPECT_EQ(iv.getComponent<0>() | iv.getComponent<1>() | iv.getComponent<2>() | iv.getComponent<3>(), 0);
    }

    // The z plane pins z exactly while two nearly parallel planes leave x and
    // y loose in doubles (x comes out near 3e5): one tight bound is not
    // enough to keep the doubles, the exact corner (100, 200, 0) comes back
    // instead, and the distance filter then sees the right side of x = 150.
    const zvInt64 m = (zvInt64(1) << 40) + 12345, k = m - (zvInt64(1) << 30);
    const Plane skew[3] = {kZ, makePlanarPlane(m, k, 0, -(m * 100 + k * 200)),
                           makePlanarPlane(m + 1, k + 1, 0, -((m + 1) * 100 + (k + 1) * 200))};
    P::computeIntersectionApprox(skew[0].m_dEqn, skew[1].m_dEqn, skew[2].m_dEqn, r);
    const double absW = std::fabs(r.m_approx.getComponent<3>());
    ASSERT_GT(absW, 0.0);
    EXPECT_GT(std::fabs(r.m_approx.getComponent<0>() / absW - 100.0), 1000.0);
    EXPECT_LT(r.m_errorBound.getComponent<2>() / absW, 1.0);
    EXPECT_GT(r.m_errorBound.getComponent<0>() / absW, 1.0);
    EXPECT_GT(r.m_errorBound.getComponent<1>() / absW, 1.0);
    zvcdPlanarGeometry::approximateVertex(skew, v);
    EXPECT_TRUE(v.allExactlyEqual<4>(zvVector4d(100.0, 200.0, 0.0, 0.0)));
    const zvUint32 skewIds[4] = {4, 6, 7, 8};
    EXPECT_EQ(P::orientation(v, skew[0], skew[1], skew[2], makePlanarPlane(1, 0, 0, -150), skewIds, ZV_NULL),
              P::BEHIND);

    // The stored offsets are cut to multiples of 2^-28: here that cut moves
    // the double corner of three planes from z = 515 to z = 3 while the
    // double bounds alone would trust z within 2^-13. Counting the cut sends
    // the corner down the exact path, and the distance filter then sees the
    // right side of z = 20.
    const zvInt64 h = zvInt64(1) << 47;
    const Plane cut[3] = {makePlanarPlane(h, 0, 0, -3 * (h / 2)), makePlanarPlane(0, h, 0, -3 * (h / 2)),
                          makePlanarPlane(h, h, 1024, -3 * h - 3 * 1024 - (1 << 19))};
    zvcdPlanarGeometry::approximateVertex(cut, v);
    EXPECT_TRUE(v.allExactlyEqual<4>(zvVector4d(1.0, 1.0, 515.0, 515.0)));
    const zvUint32 cutIds[4] = {4, 6, 7, 8};
    EXPECT_EQ(P::orientation(v, cut[0], cut[1], cut[2], makePlanarPlane(0, 0, 1, -20), cutIds, ZV_NULL),
              P::IN_FRONT_OF);

    // The bounds hold the exact corner, coordinate by coordinate: integer
    // planes small enough for the determinants of Cramer's rule in 128 bits
    // (the double equations are scaled per plane, which the quotients cancel).
    {
        std::mt19937_64 gen(11);
        std::uniform_int_distribution<zvInt64> normal(-(zvInt64(1) << 20), zvInt64(1) << 20),
            offset(-(zvInt64(1) << 40), zvInt64(1) << 40);
        for (int iter = 0; iter < 300; iter++)
        {
            __int128 m[3][4];
            Plane p[3];
            for (int i = 0; i < 3; i++)
            {
                for (int k = 0; k < 3; k++)
                    m[i][k] = normal(gen);
                m[i][3] = offset(gen);
                p[i] = makePlanarPlane(zvInt64(m[i][0]), zvInt64(m[i][1]), zvInt64(m[i][2]), zvInt64(m[i][3]));
            }
            const auto det = [&m](int k0, int k1, int k2)
            {
                const auto minor = [&m](int u, int w) { return m[1][u] * m[2][w] - m[1][w] * m[2][u]; };
                return m[0][k0] * minor(k1, k2) + m[0][k1] * minor(k2, k0) + m[0][k2] * minor(k0, k1);
            };
            const __int128 exact[4] = {-det(3, 1, 2), -det(0, 3, 2), -det(0, 1, 3), det(0, 1, 2)};
            if (exact[3] == 0)
                continue;
            P::computeIntersectionApprox(p[0].m_dEqn, p[1].m_dEqn, p[2].m_dEqn, r);
            const double w = r.m_approx.getComponent<3>(), ew = r.m_errorBound.getComponent<3>();
            ASSERT_GT(std::fabs(w), 2.0 * ew) << iter;
            for (int i = 0; i < 3; i++)
            {
                const long double q = (long double)exact[i] / (long double)exact[3];
                const double c = r.m_approx.getComponent(i) / w;
                // First order in the bounds, with room for the rounding of the quotient.
                const double bound = (r.m_errorBound.getComponent(i) + std::fabs(c) * ew) / (std::fabs(w) - ew);
                EXPECT_LE(std::fabs(q - (long double)c), 2.0L * bound + 4.0L * P::ulp(c)) << iter << " " << i;
            }
        }
    }

    // Negating one plane of a triple changes no bit of either result.
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<zvInt64> n(-(zvInt64(1) << 40), zvInt64(1) << 40),
        w(-(zvInt64(1) << 60), zvInt64(1) << 60);
    for (int iter = 0; iter < 200; iter++)
    {
        Plane p[3];
        for (Plane& q : p)
            q = makePlanarPlane(n(rng), n(rng), n(rng), w(rng));
        zvVector4d a, b;
        zvcdPlanarGeometry::approximateVertex(p, a);
        p[iter % 3] = flippedPlanarPlane(p[iter % 3]);
        zvcdPlanarGeometry::approximateVertex(p, b);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << iter;
        EXPECT_EQ(a.getComponent<3>(), a.getComponent<2>());
    }
}
