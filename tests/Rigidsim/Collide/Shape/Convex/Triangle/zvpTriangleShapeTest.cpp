/*
 * Checks the triangle's ray casts, support vertices, extrusion, collision spheres and bounding
 * box, mostly on a small right triangle in the z = 0 plane. A table of edge cases pins the single
 * cast, which then serves as reference for the four-lane bundle cast and is itself compared with a
 * double precision solution on random triangles. The output given to a cast is also an input: its
 * hit fraction is the limit a new hit must beat.
 */
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    // A is the origin, B lies on x and C on y, so the face normal (B - A) x (C - A) is exactly +z.
    zvpTriangleShape makeTriangle(zvReal radius = 0.05f)
    {
        zvpTriangleShape t(radius);
        t.m_vertexA.set(0, 0, 0);
        t.m_vertexB.set(1, 0, 0);
        t.m_vertexC.set(0, 1, 0);
        return t;
    }

    bool cast(const zvpTriangleShape& t, const zvVector4f& from, const zvVector4f& to, zvpShapeRayCastOutput& out)
    {
        zvpShapeRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        return t.castRay(in, out);
    }

    // Leaves w unchecked, which matters for support vertices: their w holds the vertex id, not a
    // coordinate.
    void expectVec(const zvVector4f& v, float x, float y, float z, float eps = 1e-5f)
    {
        EXPECT_NEAR(v.getComponent<0>(), x, eps);
        EXPECT_NEAR(v.getComponent<1>(), y, eps);
        EXPECT_NEAR(v.getComponent<2>(), z, eps);
    }
} // namespace

TEST(zvpTriangleShape, ConstructionAndLayout)
{
    zvpTriangleShape t(0.1f, 0x1234, zvpWeldingUtility::WELDING_TYPE_TWO_SIDED);
    EXPECT_EQ(t.getType(), zvcdShapeType::TRIANGLE);
    EXPECT_EQ(t.m_dispatchType, 4);
    EXPECT_EQ(t.m_weldingInfo, 0x1234);
    EXPECT_EQ(t.m_weldingType, zvpWeldingUtility::WELDING_TYPE_TWO_SIDED);
    EXPECT_EQ(t.m_isExtruded, 0);
    EXPECT_EQ(t.getObjectSize(), int(sizeof(zvpTriangleShape)));
    EXPECT_EQ(t.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 0), int(sizeof(zvpTriangleShape)));
    EXPECT_EQ(zvpTriangleShape(0.0f).m_weldingType, zvpWeldingUtility::WELDING_TYPE_NONE);
}

TEST(zvpTriangleShape, CastRayCases)
{
    // A crossing counts when its fraction is at least 0 and strictly below the early-out value.
    // The ray starting on the plane hits at 0, the one ending on it reaches 1 against a limit of 1
    // and misses, and a crossing at 0.5 misses when the limit is 0.5. The edges have a small
    // tolerance: x = 1.00005 at corner B still hits, x = 1.01 does not.
    const zvpTriangleShape t = makeTriangle();
    const struct
    {
        const char* name;
        zvVector4f from, to;
        float earlyOut;
        bool hit;
        float fraction;
        // z of the expected normal, which faces the side the ray starts on: +1 from above, -1 from
        // below.
        float nz;
    } cases[] = {
        {"down onto the face", zvVector4f(0.25f, 0.25f, 1), zvVector4f(0.25f, 0.25f, -1), 1.0f, true, 0.5f, 1.0f},
        {"up from below", zvVector4f(0.25f, 0.25f, -1), zvVector4f(0.25f, 0.25f, 1), 1.0f, true, 0.5f, -1.0f},
        {"just outside corner B", zvVector4f(1.00005f, 0, 1), zvVector4f(1.00005f, 0, -1), 1.0f, true, 0.5f, 1.0f},
        {"outside corner B", zvVector4f(1.01f, 0, 1), zvVector4f(1.01f, 0, -1), 1.0f, false, 0, 0},
        {"in the plane", zvVector4f(-1, 0.25f, 0), zvVector4f(2, 0.25f, 0), 1.0f, false, 0, 0},
        {"not nearer than the early out", zvVector4f(0.25f, 0.25f, 1), zvVector4f(0.25f, 0.25f, -1), 0.5f, false, 0, 0},
        {"ends on the plane", zvVector4f(0.25f, 0.25f, 1), zvVector4f(0.25f, 0.25f, 0), 1.0f, false, 0, 0},
        {"starts on the plane", zvVector4f(0.25f, 0.25f, 0), zvVector4f(0.25f, 0.25f, -1), 1.0f, true, 0.0f, 1.0f},
        {"stops short", zvVector4f(0.25f, 0.25f, 1), zvVector4f(0.25f, 0.25f, 0.5f), 1.0f, false, 0, 0},
        {"NaN ray", zvVector4f(std::nanf(""), 0.25f, 1), zvVector4f(0.25f, 0.25f, -1), 1.0f, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        zvpShapeRayCastOutput out;
        out.m_hitFraction = c.earlyOut;
        // Markers to show which fields a cast writes. Key index 2 makes slot 2 the current one, so
        // a hit must put the invalid key over the 42 while a miss leaves it; m_extraInfo stays 7
        // either way.
        out.m_extraInfo = 7;
        out.m_shapeKeyIndex = 2;
        out.m_shapeKeys[2] = 42;
        EXPECT_EQ(cast(t, c.from, c.to, out), c.hit) << c.name;
        EXPECT_EQ(out.m_extraInfo, 7) << c.name;
        if (c.hit)
        {
            EXPECT_NEAR(out.m_hitFraction, c.fraction, 1e-6f) << c.name;
            expectVec(out.m_normal, 0, 0, c.nz);
            EXPECT_EQ(out.m_shapeKeys[2], ZV_INVALID_SHAPE_KEY) << c.name;
        }
        else
        {
            // Compared exactly, because a miss must not write the fraction; a caller chaining
            // casts would otherwise lose its nearest hit so far.
            EXPECT_EQ(out.m_hitFraction, c.earlyOut) << c.name;
            EXPECT_EQ(out.m_shapeKeys[2], 42u) << c.name;
        }
    }
}

TEST(zvpTriangleShape, SupportIdsAndExtrusion)
{
    zvpTriangleShape t = makeTriangle(0.1f);
    zvcdVertex v;
    // B and C both give a dot product of 1 here, and the tie goes to C, id 2. The zero direction
    // below ties all three and again gives 2.
    t.getSupportingVertex(zvVector4f(1, 1, 0), v);
    EXPECT_EQ(v.getInt24W() & 0xFFFFFF, 2);
    expectVec(v, 0, 1, 0);
    t.getSupportingVertex(zvVector4f(1, 0, 0), v);
    EXPECT_EQ(v.getId(), 1);
    t.getSupportingVertex(zvVector4f(0, 0, 0), v);
    EXPECT_EQ(v.getId(), 2);
    EXPECT_EQ(t.getNumCollisionSpheres(), 3);

    // An extrusion doubles the shape to six vertices: ids 0 to 2 stay the base, and id i + 3 is
    // vertex i moved by the extrusion vector.
    t.setExtrusion(zvVector4f(0, 0, -1));
    EXPECT_TRUE(t.isExtruded());
    EXPECT_EQ(t.getNumCollisionSpheres(), 6);
    // C scores 0.2 and its copy moved down by 1 scores 0.2 + 1 = 1.2, so id 5 wins. The id sits in
    // the low bits of w, under the constant 0x3F000000.
    t.getSupportingVertex(zvVector4f(0.1f, 0.2f, -1), v);
    EXPECT_EQ(v.getWBits(), 0x3F000000 | 5);
    expectVec(v, 0, 1, -1);
    t.getSupportingVertex(zvVector4f(1, 0, 1), v);
    EXPECT_EQ(v.getId(), 1);

    const zvpVertexId ids[] = {0, 1, 2, 3, 4, 5};
    zvcdVertex verts[6];
    t.convertVertexIdsToVertices(ids, 6, verts);
    for (int i = 0; i < 6; ++i)
    {
        zvVector4f expected = t.getVertex(i % 3);
        if (i >= 3)
            expected.add(t.getExtrusion());
        EXPECT_TRUE(verts[i].allExactlyEqual<3>(expected)) << i;
        EXPECT_EQ(verts[i].getWBits(), 0x3F000000 | i) << i;
        // Every support id names the vertex it came with.
        zvcdVertex s;
        // The vertex position doubles as the direction, so the support need not be vertex i: for i
        // = 0 the direction is zero and all candidates tie. Hence the comparison with s, including
        // the id bits in w.
        t.getSupportingVertex(expected, s);
        zvcdVertex back;
        const zvpVertexId id = zvpVertexId(s.getId());
        t.convertVertexIdsToVertices(&id, 1, &back);
        EXPECT_TRUE(back.allExactlyEqual<4>(s)) << i;
    }

    zvSphere spheres[6];
    EXPECT_EQ(t.getCollisionSpheres(spheres), spheres);
    EXPECT_FLOAT_EQ(spheres[4].getRadius().getReal(), 0.1f);
    expectVec(spheres[4].getPosition(), 1, 0, -1);

    zvAabb box;
    t.getAabb(zvTransformf::getIdentity(), 0.0f, box);
    expectVec(box.m_min, -0.1f, -0.1f, -1.1f);
    expectVec(box.m_max, 1.1f, 1.1f, 0.1f);

    // The extrusion turns with the body: under a half turn about x it points up.
    zvTransformf flip;
    // y and z change sign: C lands at y = -1 and the extrusion becomes (0, 0, 1), so the box spans
    // 0 to 1 in z before the radius widens it.
    flip.setIdentity();
    flip.m_rotation.m_col1.set(0, -1, 0);
    flip.m_rotation.m_col2.set(0, 0, -1);
    t.getAabb(flip, 0.0f, box);
    expectVec(box.m_min, -0.1f, -1.1f, -0.1f);
    expectVec(box.m_max, 1.1f, 0.1f, 1.1f);

    t.setExtrusion(zvVector4f(0, 0, 0));
    EXPECT_FALSE(t.isExtruded());
    zvVector4f centre;
    t.getCentre(centre);
    expectVec(centre, 1.0f / 3, 1.0f / 3, 0);
}

TEST(zvpTriangleShape, BundleCastTouchesOnlyActiveLanes)
{
    const zvpTriangleShape t = makeTriangle();
    // Lanes 0 and 1 cross at 0.5 from opposite sides, lane 2 passes outside at (2, 2), and lane 3
    // crosses at 3 / 4 = 0.75. Mask 0xF therefore gives the hit bits 0b1011, and 0x5 just bit 0.
    const zvVector4f from[4] = {zvVector4f(0.25f, 0.25f, 1), zvVector4f(0.1f, 0.1f, -2), zvVector4f(2, 2, 1),
                                zvVector4f(0.3f, 0.3f, 3)};
    const zvVector4f to[4] = {zvVector4f(0.25f, 0.25f, -1), zvVector4f(0.1f, 0.1f, 2), zvVector4f(2, 2, -1),
                              zvVector4f(0.3f, 0.3f, -1)};
    zvpShapeRayBundleCastInput in;
    in.m_from.set(from[0], from[1], from[2], from[3]);
    in.m_to.set(to[0], to[1], to[2], to[3]);
    for (int activeBits : {0xF, 0x5, 0x2, 0x8})
    {
        zvpShapeRayBundleCastOutput out;
        for (auto& o : out.m_outputs)
            o.m_extraInfo = 3;
        // An active lane has all 32 bits set, like a SIMD comparison result. setr puts bit 0 of
        // activeBits in lane 0, matching the order of movemask below.
        const zvVector4fComparison mask = zvVector4fComparison(_mm_castsi128_ps(_mm_setr_epi32(
            activeBits & 1 ? -1 : 0, activeBits & 2 ? -1 : 0, activeBits & 4 ? -1 : 0, activeBits & 8 ? -1 : 0)));
        const int hits = _mm_movemask_ps(t.castRayBundle(in, out, mask).m_mask);
        for (int i = 0; i < 4; ++i)
        {
            zvpShapeRayCastOutput single;
            const bool active = (activeBits >> i) & 1;
            const bool singleHit = cast(t, from[i], to[i], single);
            EXPECT_EQ(bool((hits >> i) & 1), active && singleHit) << activeBits << " lane " << i;
            if (active && singleHit)
            {
                EXPECT_NEAR(out.m_outputs[i].m_hitFraction, single.m_hitFraction, 1e-6f);
                EXPECT_TRUE(out.m_outputs[i].m_normal.allEqual<4>(single.m_normal, 1e-5f));
                EXPECT_EQ(out.m_outputs[i].m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);
            }
            else
            {
                EXPECT_EQ(out.m_outputs[i].m_hitFraction, 1.0f);
            }
            EXPECT_EQ(out.m_outputs[i].m_extraInfo, 3);
        }
    }
    zvTest::MessageCapture cap;
    zvpShapeRayBundleCastOutput out;
    EXPECT_EQ(_mm_movemask_ps(t.castRayBundle(in, out, zvVector4fComparison(_mm_setzero_ps())).m_mask), 0);
    EXPECT_TRUE(cap.hasId(0x313FBF5A));
}

// Reference in double precision: the same two-sided rule with the exact
// crossing point; near edges (within the tolerance band) either answer passes.
TEST(zvpTriangleShape, CastRayAgreesWithDoubleReference)
{
    std::mt19937 rng(1313);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    int hits = 0;
    for (int iter = 0; iter < 10000; ++iter)
    {
        double v[3][3], s[3], e[3];
        for (auto& p : v)
            for (double& c : p)
                c = u(rng);
        for (int k = 0; k < 3; ++k)
        {
            s[k] = u(rng) * 2.0;
            e[k] = u(rng) * 2.0;
        }
        zvpTriangleShape t(0.0f);
        t.m_vertexA.set(float(v[0][0]), float(v[0][1]), float(v[0][2]));
        t.m_vertexB.set(float(v[1][0]), float(v[1][1]), float(v[1][2]));
        t.m_vertexC.set(float(v[2][0]), float(v[2][1]), float(v[2][2]));
        // Use the float-rounded inputs in the reference too.
        for (int k = 0; k < 3; ++k)
        {
            v[0][k] = t.m_vertexA.getComponent(k);
            v[1][k] = t.m_vertexB.getComponent(k);
            v[2][k] = t.m_vertexC.getComponent(k);
            s[k] = double(float(s[k]));
            e[k] = double(float(e[k]));
        }
        auto subd = [](const double* a, const double* b, double* r)
        {
            for (int k = 0; k < 3; ++k)
                r[k] = a[k] - b[k];
        };
        auto crossd = [](const double* a, const double* b, double* r)
        {
            r[0] = a[1] * b[2] - a[2] * b[1];
            r[1] = a[2] * b[0] - a[0] * b[2];
            r[2] = a[0] * b[1] - a[1] * b[0];
        };
        auto dotd = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        double ab[3], ac[3], n[3], d[3], sa[3];
        subd(v[1], v[0], ab);
        subd(v[2], v[0], ac);
        crossd(ab, ac, n);
        subd(e, s, d);
        subd(s, v[0], sa);
        // f and f + g are the signed distances of start and end from the plane, both scaled by
        // |n|. Opposite signs mean a crossing: f = 1 and g = -4 put the end at -3 and give tRef =
        // 1 / 4.
        const double f = dotd(sa, n), g = dotd(d, n);
        const double n2 = dotd(n, n);
        bool refHit = false;
        double tRef = 0, minEdge = 1e300;
        if (f * (f + g) < 0.0 && n2 > 1e-6)
        {
            tRef = -f / g;
            double p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = s[k] + tRef * d[k];
            refHit = true;
            for (int i = 0; i < 3; ++i)
            {
                double a[3], b[3], c[3];
                subd(v[i], p, a);
                subd(v[(i + 1) % 3], p, b);
                crossd(a, b, c);
                // Barycentric weight of the crossing point for the edge from vertex i to i + 1:
                // zero on that edge and negative outside it. The three add up to 1, so the
                // centroid gives 1/3 each.
                const double w = dotd(c, n) / n2;
                minEdge = std::min(minEdge, w);
                refHit = refHit && w >= 0.0;
            }
        }
        zvpShapeRayCastOutput out;
        const bool hit = cast(t, zvVector4f(float(s[0]), float(s[1]), float(s[2])),
                              zvVector4f(float(e[0]), float(e[1]), float(e[2])), out);
        // Within the relative edge band, or with the plane nearly edge-on, both answers are fine.
        const bool ambiguous = (f * (f + g) < 0.0 && std::fabs(minEdge) < 2e-4) ||
                               std::fabs(f) < 1e-5 * std::sqrt(n2) || std::fabs(f + g) < 1e-5 * std::sqrt(n2);
        // Besides the edge band this drops rays with an end within 1e-5 of the plane, f / |n|
        // being a distance, where float rounding can decide the side.
        if (ambiguous)
            continue;
        ASSERT_EQ(hit, refHit) << "iteration " << iter;
        if (hit)
        {
            ++hits;
            EXPECT_NEAR(out.m_hitFraction, tRef, 1e-4) << iter;
            // A negative f means the start is behind n, so the reported normal, which faces the
            // start, is -n / |n|.
            const double sign = f < 0 ? -1.0 : 1.0;
            const double len = std::sqrt(n2);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out.m_normal.getComponent(k), sign * n[k] / len, 1e-4) << iter;
        }
    }
    // Keeps the test from passing with hardly any hits compared, since skipped and missed rays do
    // not count.
    EXPECT_GT(hits, 250);
}
