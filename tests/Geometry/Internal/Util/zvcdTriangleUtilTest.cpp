/*
 * Checks the triangle helpers: degeneracy, barycentric weights, the cut with a plane and the
 * corner test. Hand-worked triangles pin exact cases, while random ones are compared with a slower
 * reference written out here, either fullDegeneracy or a projection along the normal. The
 * generators have fixed seeds, so a failing index can be reproduced. Several tests share the
 * corners O, X and Y, a right triangle in the plane z = 0 whose cross product has length 1.
 */
#include <Geometry/Internal/Util/zvcdTriangleUtil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    using zvcdTriangleUtil::isDegenerate;

    const zvVector4f O(0, 0, 0), X(1, 0, 0), Y(0, 1, 0);

    // Ignores the fourth component. With eps 0 the values must match exactly.
    void expectXyz(const zvVector4f& v, float x, float y, float z, float eps = 1e-6f)
    {
        EXPECT_NEAR(x, v.getComponent<0>(), eps);
        EXPECT_NEAR(y, v.getComponent<1>(), eps);
        EXPECT_NEAR(z, v.getComponent<2>(), eps);
    }
} // namespace

TEST(zvcdTriangleUtil, DegeneracyToleranceCollinearAndSliver)
{
    const zvVector4f p(1, 2, 3);
    EXPECT_EQ(0, isDegenerate(p, p, p, zvSimdReal(-1.0f))) << "a negative tolerance accepts everything";
    // Comparisons with NaN are false, so a NaN tolerance ends up like a negative one: nothing is
    // degenerate.
    EXPECT_EQ(0, isDegenerate(p, p, p, zvSimdReal(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(1, isDegenerate(O, X, zvVector4f(2, 0, 0), zvSimdReal(0.0f))) << "exact zero area";
    EXPECT_EQ(0, isDegenerate(O, X, Y, zvSimdReal(0.0f)));
    // Doubled area 1e-4: the squared cross length 1e-8 is below 1e-7.
    EXPECT_EQ(1, isDegenerate(O, X, zvVector4f(0.5f, 1e-4f, 0)));
    // Uses the default tolerance: the doubled area 1e-3 squares to 1e-6, which is above 1e-7.
    EXPECT_EQ(0, isDegenerate(O, X, zvVector4f(0.5f, 1e-3f, 0)));
}

// A caller that has the normal's cross product (b - a) x (c - a) hands its squared length to the
// degeneracy test in place of that of (a - b) x (a - c): the two have the same bits on every
// triangle, slivers, repeated corners, signed zeros and huge or non-finite coordinates among them.
TEST(zvcdTriangleUtil, DegeneracyGivenTheNormalsCrossIsTheSame)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::array<zvVector4f, 3>> triangles = {
        {O, X, Y},
        {O, X, zvVector4f(2, 0, 0)},
        {X, X, Y},
        {zvVector4f(-0.0f, 0.0f, -0.0f), zvVector4f(0.0f, -0.0f, 0.0f), zvVector4f(-0.0f, -0.0f, 1.0f)},
        {O, X, zvVector4f(0.5f, 1e-4f, 0)},
        {O, zvVector4f(1e-20f, 0, 0), zvVector4f(0, 1e-20f, 0)},
        {O, zvVector4f(3e18f, 1, 0), zvVector4f(0, 3e19f, 2)},
        {O, zvVector4f(inf, 0, 0), Y},
        {O, X, zvVector4f(nan, 1, 0)},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    for (int i = 0; i < 2000; i++)
    {
        std::array<zvVector4f, 3> t;
        for (zvVector4f& p : t)
        {
            // The fourth component is random as well, so a result that depended on it would differ
            // between the two forms.
            p.set(coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng));
        }
        // Near-collinear corners too.
        if (i % 2)
        {
            // The factor runs from -2 to 2, so the third corner may fall beyond either end of the
            // segment, with rounding the only thing moving it off the line.
            t[2].setInterpolate(t[0], t[1], zvSimdReal(coordinate(rng)));
        }
        triangles.push_back(t);
    }
    // Must bind by reference: the failure message subtracts addresses inside the vector. It prints
    // a corner index, so triangle 5 shows as 15.
    for (const auto& [a, b, c] : triangles)
    {
        zvVector4f ba, ca, n;
        ba.setSub(b, a);
        ca.setSub(c, a);
        n.setCross(ba, ca);
        zvVector4f ab, ac, k;
        ab.setSub(a, b);
        ac.setSub(a, c);
        k.setCross(ab, ac);
        const float given = n.lengthSquared<3>().getReal();
        // Bits are compared because NaN never equals itself and because equal values could hide a
        // difference in the sign of zero. Both edges change sign between the two forms, and the
        // signs cancel in every product.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(given), std::bit_cast<std::uint32_t>(k.lengthSquared<3>().getReal()))
            << &a - &triangles[0][0];
    }
}

namespace
{
    /// The degeneracy test in full: both cross lengths, then the exact area in double on every triangle.
    int fullDegeneracy(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, float tol)
    {
        // Written as a negated comparison so that NaN leaves here together with the negative
        // tolerances.
        if (!(tol >= 0.0f))
            return 0;
        zvVector4f ab, ac, ba, bc, cb, ka, kb;
        ab.setSub(a, b);
        ac.setSub(a, c);
        ba.setSub(b, a);
        bc.setSub(b, c);
        cb.setSub(c, b);
        ka.setCross(ab, ac);
        kb.setCross(ba, bc);
        // The comparison is strict, so a tolerance of 0 never decides here and the area test below
        // has to. A NaN length also falls through.
        if (ka.lengthSquared<3>().getReal() < tol || kb.lengthSquared<3>().getReal() < tol)
            return 1;
        const float u[3] = {ab.getComponent<0>(), ab.getComponent<1>(), ab.getComponent<2>()};
        const float w[3] = {cb.getComponent<0>(), cb.getComponent<1>(), cb.getComponent<2>()};
        double uu = 0.0, ww = 0.0, uw = 0.0;
        // Products are rounded to float before they are widened, and the sums run y, x, z. Either
        // choice can change the last bits, and with them whether the final difference is zero.
        for (int i : {1, 0, 2})
        {
            uu += double(u[i] * u[i]);
            ww += double(w[i] * w[i]);
            uw += double(u[i] * w[i]);
        }
        // Squared lengths multiplied, minus the squared dot product, give the squared cross
        // length, which is zero for parallel edges. For O, X and (2,0,0) that is 1 * 1 - (-1)^2 =
        // 0. Rounding both terms to float before subtracting makes very thin triangles come out as
        // zero too.
        const float p = float(uu * ww), q = float(uw * uw);
        // NaN counts as not degenerate. Two infinite terms give the same answer below, since their
        // difference is NaN and not equal to 0.
        if (p != p || q != q)
            return 0;
        return p - q == 0.0f ? 1 : 0;
    }
} // namespace

// Slivers of every thinness at every scale, their corners collinear or nearly so in float: the test
// answers as the full exact area test does, which finds zero area in some with a float cross product
// that is not zero.
TEST(zvcdTriangleUtil, DegeneracyOfSliversIsTheExactTests)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int exactZeros = 0, areas = 0;
    for (int i = 0; i < 40000; i++)
    {
        // Scales run from 2^-60 to 2^59 and thinness from 1 down to 2^-39, so the products also
        // reach underflow and overflow.
        const float scale = std::ldexp(1.0f, int(rng() % 120) - 60);
        const float thinness = std::ldexp(1.0f, -int(rng() % 40));
        zvVector4f a(unit(rng), unit(rng), unit(rng)), d(unit(rng), unit(rng), unit(rng)),
            e(unit(rng), unit(rng), unit(rng));
        a.mul(zvSimdReal(scale));
        d.mul(zvSimdReal(scale));
        e.mul(zvSimdReal(scale * thinness));
        zvVector4f b, c;
        b.setAdd(a, d);
        // Puts c on the line through a and b, up to two edge lengths from a on either side.
        c.setAddMul(a, d, zvSimdReal(unit(rng) * 2.0f));
        // Every third sample gets no sideways offset and stays collinear apart from rounding.
        if (i % 3)
        {
            c.add(e);
        }
        // A squared cross length grows with the fourth power of the scale, so the tolerance does
        // too: doubling the scale multiplies it by 16. At the extreme scales it becomes 0 or
        // infinity, and both tests receive that same value.
        for (const float tolerance : {0.0f, 1e-7f * scale * scale * scale * scale})
        {
            const int expected = fullDegeneracy(a, b, c, tolerance);
            ASSERT_EQ(isDegenerate(a, b, c, zvSimdReal(tolerance)), expected) << i << " " << tolerance;
            zvVector4f ab, ac, k;
            ab.setSub(a, b);
            ac.setSub(a, c);
            k.setCross(ab, ac);
            // Counts the samples called degenerate although the cross length at corner a is not
            // below the tolerance. Without such samples the comparison would not exercise the
            // exact area step.
            exactZeros += expected && !(k.lengthSquared<3>().getReal() < tolerance);
            areas += !expected;
        }
    }
    // The fixture reaches zero areas the cross lengths miss, and areas.
    EXPECT_GT(exactZeros, 0);
    EXPECT_GT(areas, 0);
}

TEST(zvcdTriangleUtil, BarycentricOfVerticesCentroidAndDegenerateForms)
{
    const zvVector4f a(0, 0, 0), b(3, 0, 0), c(0, 3, 0);
    zvVector4f w;
    zvcdTriangleUtil::barycentricOfPoint(b, a, b, c, w);
    // Weights come in the order a, b, c, so a point at b gives (0, 1, 0).
    expectXyz(w, 0, 1, 0);
    zvcdTriangleUtil::barycentricOfPoint(zvVector4f(1, 1, 0), a, b, c, w);
    expectXyz(w, 1.0f / 3, 1.0f / 3, 1.0f / 3);
    // Height above the plane must not matter: (1, 1, 5) projects onto the centroid (1, 1, 0).
    zvcdTriangleUtil::barycentricOfPoint(zvVector4f(1, 1, 5), a, b, c, w);
    expectXyz(w, 1.0f / 3, 1.0f / 3, 1.0f / 3);

    // b = c: ab (tied with ca) is the longest edge, so the weights are (1 - t, t, 0).
    zvcdTriangleUtil::barycentricOfPoint(zvVector4f(1, 0, 0), a, b, b, w);
    // The point at x = 1 is a third of the way along an edge of length 3, so t = 1/3.
    expectXyz(w, 2.0f / 3, 1.0f / 3, 0, 1e-5f);
    zvcdTriangleUtil::barycentricOfPoint(zvVector4f(1, 0, 0), a, a, a, w);
    // With all corners in one place there is no edge to measure along, and the weights are exactly
    // zero rather than NaN.
    expectXyz(w, 0, 0, 0, 0);

    // Prefilled with 9 so that an output left unwritten gives a sum of 27 and fails.
    float out[3] = {9, 9, 9};
    zvcdTriangleUtil::projectedBarycentric(zvVector4f(1, 1, 0), a, a, a, out);
    EXPECT_EQ(0.0f, out[0] + out[1] + out[2]);
    zvcdTriangleUtil::projectedBarycentric(zvVector4f(1, 1, 7), a, b, c, out);
    EXPECT_NEAR(1.0f / 3, out[0], 1e-6f);
    EXPECT_NEAR(1.0f / 3, out[1], 1e-6f);
    EXPECT_NEAR(1.0f / 3, out[2], 1e-6f);
}

TEST(zvcdTriangleUtil, BarycentricWeightsRebuildTheProjection)
{
    std::mt19937 rng(128);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    for (int i = 0; i < 500; ++i)
    {
        const zvVector4f a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng)), c(u(rng), u(rng), u(rng));
        const zvVector4f p(u(rng), u(rng), u(rng));
        zvVector4f n;
        n.setCross(zvVector4f(b.getComponent<0>() - a.getComponent<0>(), b.getComponent<1>() - a.getComponent<1>(),
                              b.getComponent<2>() - a.getComponent<2>()),
                   zvVector4f(c.getComponent<0>() - a.getComponent<0>(), c.getComponent<1>() - a.getComponent<1>(),
                              c.getComponent<2>() - a.getComponent<2>()));
        const float n2 = n.lengthSquared<3>().getReal();
        zvVector4f ab, ac, bc;
        ab.setSub(b, a);
        ac.setSub(c, a);
        bc.setSub(c, b);
        // Slivers are ill-conditioned for the least-squares form; keep every angle off 0 and pi.
        const float lab = ab.lengthSquared<3>().getReal(), lac = ac.lengthSquared<3>().getReal(),
                    lbc = bc.lengthSquared<3>().getReal();
        // The squared cross length is the product of two squared side lengths times the squared
        // sine of the angle between them. Comparing with the largest product demands a squared
        // sine of at least 0.05 at every corner, which keeps the angles between about 13 and 167
        // degrees.
        if (n2 < 0.05f * std::max({lab * lac, lab * lbc, lac * lbc}))
            continue;
        zvVector4f ap;
        ap.setSub(p, a);
        zvVector4f proj = p;
        // The normal is not unit length, so the dot product is divided by its squared length to
        // remove exactly the part of p off the plane.
        proj.subMul(n, zvSimdReal(ap.dot<3>(n).getReal() / n2));

        zvVector4f w;
        zvcdTriangleUtil::barycentricOfPoint(p, a, b, c, w);
        float q[3];
        zvcdTriangleUtil::projectedBarycentric(p, a, b, c, q);
        for (int k = 0; k < 3; ++k)
        {
            // The weighted corners must add up to the projected point. Since p may project outside
            // the triangle, weights can be negative, and they are not clamped.
            const float fromW = w.getComponent<0>() * a.getComponent(k) + w.getComponent<1>() * b.getComponent(k) +
                                w.getComponent<2>() * c.getComponent(k);
            const float fromQ = q[0] * a.getComponent(k) + q[1] * b.getComponent(k) + q[2] * c.getComponent(k);
            const float scale = 10.0f + std::fabs(proj.getComponent(k)); // coordinates up to 10
            EXPECT_NEAR(proj.getComponent(k), fromW, 1e-5f * scale) << i;
            EXPECT_NEAR(proj.getComponent(k), fromQ, 1e-5f * scale) << i;
        }
    }
}

TEST(zvcdTriangleUtil, IntersectWithPlaneCases)
{
    const zvVector4f plane(0, 0, 1, 0); // z = 0
    const zvVector4f tol(1e-6f, 1e-6f, 1e-6f, 1e-6f);
    // Room for three segments of two points each, the most a call here returns.
    zvVector4f out[6];

    // A triangle lying in the plane yields its three edges in the order ab, bc, ca, each as a
    // start and end point.
    ASSERT_EQ(3, zvcdTriangleUtil::intersectWithPlane(O, X, Y, plane, tol, out));
    expectXyz(out[0], 0, 0, 0);
    expectXyz(out[1], 1, 0, 0);
    expectXyz(out[2], 1, 0, 0);
    expectXyz(out[3], 0, 1, 0);
    expectXyz(out[4], 0, 1, 0);
    expectXyz(out[5], 0, 0, 0);

    // One triangle with the expected segment count and end points; p0 and p1 are not read when the
    // count is 0.
    struct Case
    {
        zvVector4f a, b, c;
        int segments;
        float p0[3], p1[3];
    };
    // Crossings are interpolated by height: from (0,0,1) to (2,0,-1) the plane is met halfway, at
    // (1,0,0). A triangle touching with a single corner still counts as one segment, with both
    // ends at that corner.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, 0, {}, {}},
        {{0, 0, -1}, {1, 0, -2}, {0, 1, -3}, 0, {}, {}},
        // Touching at b only.
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 1}, 1, {1, 0, 0}, {1, 0, 0}},
        // One corner on the plane, the others on opposite sides.
        {{0, 0, 0}, {2, 0, 1}, {2, 2, -1}, 1, {0, 0, 0}, {2, 1, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 2, -1}, 1, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, {2, 0, -1}, {0, 1, 0}, 1, {1, 0, 0}, {0, 1, 0}},
        // Two corners on the plane.
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 5}, 1, {0, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, -5}, {0, 1, 0}, 1, {0, 0, 0}, {0, 1, 0}},
        {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, 1, {1, 0, 0}, {0, 1, 0}},
        // No corner on the plane: a, b or c alone on its side.
        {{0, 0, 1}, {2, 0, -1}, {0, 2, -1}, 1, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {2, 0, 1}, {0, 2, -1}, 1, {1, 0, 0}, {1, 1, 0}},
        {{0, 0, -1}, {2, 0, -1}, {0, 2, 1}, 1, {0, 1, 0}, {1, 1, 0}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
        ASSERT_EQ(k.segments, zvcdTriangleUtil::intersectWithPlane(k.a, k.b, k.c, plane, tol, out));
        // The output array is reused between cases, so after a count of 0 it may still hold points
        // from an earlier one.
        if (k.segments)
        {
            expectXyz(out[0], k.p0[0], k.p0[1], k.p0[2], 1e-5f);
            expectXyz(out[1], k.p1[0], k.p1[1], k.p1[2], 1e-5f);
        }
    }
}

TEST(zvcdTriangleUtil, CoplanarInCornerTestsTwoEdgesOnly)
{
    // Here y = 0.5 is on the inner side of ab and x + y = 0 is on the inner side of bc, which is
    // enough; x = -0.5 only violates ca.
    EXPECT_TRUE(zvcdTriangleUtil::isCoplanarInCorner(O, X, Y, zvVector4f(-0.5f, 0.5f, 0), 0.001f))
        << "beyond edge ca but inside the corner at b";
    // Fails at edge ab, since y is negative.
    EXPECT_FALSE(zvcdTriangleUtil::isCoplanarInCorner(O, X, Y, zvVector4f(0.5f, -0.5f, 0), 0.001f));
    // Inside all three edges but 0.01 above the plane, ten times the tolerance; the next point, at
    // 0.0005, is within it.
    EXPECT_FALSE(zvcdTriangleUtil::isCoplanarInCorner(O, X, Y, zvVector4f(0.2f, 0.2f, 0.01f), 0.001f));
    EXPECT_TRUE(zvcdTriangleUtil::isCoplanarInCorner(O, X, Y, zvVector4f(0.2f, 0.2f, 0.0005f), 0.001f));
}
