/*
 * Checks how a planar geometry plane collection rotates and translates its exact integer plane
 * equations. The tests build planes as a 64-bit normal and a 128-bit offset, push them into a
 * collection at unit scale, apply a transform and read the equations back. The same static helpers
 * that quantise a rotation and build its integer matrix are tested first on known rotations, then
 * reused to predict where points should land. A pushed plane gets index 6 or higher, because a new
 * collection already holds six planes, and those six must keep their bytes.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef __int128 I128;

    Plane makePlane(zvInt64 nx, zvInt64 ny, zvInt64 nz, I128 w)
    {
        zvInt64Vector4 n;
        n.set(nx, ny, nz, 0);
        zvSimdInt128 o;
        // A negative offset goes in as its two's complement bits; expectEquation casts back to
        // I128 to recover the sign.
        o.setU128(static_cast<unsigned __int128>(w));
        Plane p;
        p.setExactEquation(n, o, true);
        return p;
    }
    void expectEquation(const Plane& p, zvInt64 nx, zvInt64 ny, zvInt64 nz, I128 w)
    {
        zvInt64Vector4 n;
        p.getExactNormal(n);
        zvSimdInt128 o;
        p.getExactOffset(o);
        EXPECT_EQ(n.getComponent<0>(), nx);
        EXPECT_EQ(n.getComponent<1>(), ny);
        EXPECT_EQ(n.getComponent<2>(), nz);
        // The comparison covers all 128 bits, but the failure text shows just the low 64.
        EXPECT_TRUE(I128(o.getU128()) == w) << zvInt64(I128(o.getU128()));
    }
    /// A collection with scale 1 and offset 0: world units are grid units.
    void unitDomain(zvcdPlanarGeometryPlanesCollection& c)
    {
        c.setPositionScale(1.0f);
    }
} // namespace

TEST(PlanarGeometryPlanesTransform, QuantisedRotations)
{
    struct Row
    {
        zvQuaternionf m_q;
        int m_expected[4];
        int m_diag[3];
    };
    // The matrix stays in integers, so it is the rotation scaled by det, the squared length of the
    // quantised quaternion. With 10 bits a component of 1 becomes 931, giving det = 866761.
    const int s = 931 * 931;
    const Row rows[] = {
        {zvQuaternionf(0, 0, 0, 1), {0, 0, 0, 931}, {s, s, s}},
        {zvQuaternionf(0, 0, 1, 0), {0, 0, 931, 0}, {-s, -s, s}},
    };
    for (const Row& row : rows)
    {
        zvIntVector q;
        zvcdPlanarGeometryPlanesCollection::quantizeRotation(row.m_q, 10, q);
        EXPECT_EQ(q.getComponent<0>(), row.m_expected[0]);
        EXPECT_EQ(q.getComponent<1>(), row.m_expected[1]);
        EXPECT_EQ(q.getComponent<2>(), row.m_expected[2]);
        EXPECT_EQ(q.getComponent<3>(), row.m_expected[3]);
        zvIntVector r0, r1, r2;
        EXPECT_EQ(zvcdPlanarGeometryPlanesCollection::computeRotationMatrix(q, r0, r1, r2), s);
        EXPECT_EQ(r0.getComponent<0>(), row.m_diag[0]);
        EXPECT_EQ(r1.getComponent<1>(), row.m_diag[1]);
        EXPECT_EQ(r2.getComponent<2>(), row.m_diag[2]);
        // The OR is zero only if all six off-diagonal entries are zero, so one check covers them.
        EXPECT_EQ(r0.getComponent<1>() | r0.getComponent<2>() | r1.getComponent<0>() | r1.getComponent<2>() |
                      r2.getComponent<0>() | r2.getComponent<1>(),
                  0);
    }
    // Too many bits for 32-bit products: reported.
    zvTest::MessageCapture capture;
    zvIntVector q, r0, r1, r2;
    zvcdPlanarGeometryPlanesCollection::quantizeRotation(zvQuaternionf(0.6f, 0.8f, 0.0f, 0.0f), 17, q);
    zvcdPlanarGeometryPlanesCollection::computeRotationMatrix(q, r0, r1, r2);
    EXPECT_TRUE(capture.hasId(0x3E9BBC18) || capture.hasId(0x1514C0FB));
}

TEST(PlanarGeometryPlanesTransform, RangesAndTranslation)
{
    zvcdPlanarGeometryPlanesCollection c;
    unitDomain(c);
    c.accessPlanes().pushBack(makePlane(1, 0, 0, -100));
    c.accessPlanes().pushBack(makePlane(0, 2, 0, -7));
    const zvcdPlanarGeometryPlanesCollection before(c);
    zvQTransformf move(zvQuaternionf(0, 0, 0, 1), zvVector4f(5, 0, 0, 0));

    // The range starts at plane 7, so plane 6 keeps its offset. Plane 7 is in range, yet a move
    // along x does not alter a plane whose normal is along y. The end, 100, lies past the last
    // plane and is accepted.
    c.applyTransform(move, 10, true, 7, 100);
    expectEquation(c.getPlane(6), 1, 0, 0, -100);
    expectEquation(c.getPlane(7), 0, 2, 0, -7);
    // A start past the last plane leaves an empty range, even with -1 as the open end.
    c.applyTransform(move, 10, true, 8, -1);
    expectEquation(c.getPlane(7), 0, 2, 0, -7);

    // Moving x - 100 = 0 by 5 along x gives x - 105 = 0. The range starts at 0, yet the first six
    // planes must stay identical byte for byte.
    c.applyTransform(move, 10, true, 0, -1);
    expectEquation(c.getPlane(6), 1, 0, 0, -105);
    expectEquation(c.getPlane(7), 0, 2, 0, -7);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(std::memcmp(&c.getPlane(k), &before.getPlane(k), sizeof(Plane)), 0) << k;

    // Unsimplified, the equation keeps the factor det.
    zvcdPlanarGeometryPlanesCollection d(before);
    // Both ends of the range are inclusive, so 6, 6 selects one plane. Without simplification (1,
    // 0, 0, -105) stays multiplied by 866761, which makes the offset -91009905.
    d.applyTransform(move, 10, false, 6, 6);
    expectEquation(d.getPlane(6), 931 * 931, 0, 0, -105 * I128(931 * 931));
}

TEST(PlanarGeometryPlanesTransform, TooWidePlanesMoveNothing)
{
    zvcdPlanarGeometryPlanesCollection c;
    unitDomain(c);
    // This narrow plane could be moved by itself. It comes before the wide one, so a transform
    // that wrote results as it went would already have changed it when the wide plane is refused.
    c.accessPlanes().pushBack(makePlane(3, 0, 0, -1));
    // Scaled by 931 * 931, the x component alone comes close to 2^60.
    c.accessPlanes().pushBack(makePlane((zvInt64(1) << 40) + 1, 3, 0, 1));
    const zvcdPlanarGeometryPlanesCollection before(c);
    zvTest::MessageCapture capture;
    c.applyTransform(zvQTransformf(zvQuaternionf(0, 0, 0, 1), zvVector4f(1, 0, 0, 0)), 10, false, 0, -1);
    EXPECT_TRUE(capture.hasId(0x1F181269));
    for (int k = 0; k < c.getNumPlanes(); k++)
        EXPECT_EQ(std::memcmp(&c.getPlane(k), &before.getPlane(k), sizeof(Plane)), 0) << k;
}

TEST(PlanarGeometryPlanesTransform, MovedPointsLieOnMovedPlanes)
{
    // The fixed seed makes the sequence the same on each run, so the iteration number printed on
    // failure is enough to find a case again.
    std::mt19937_64 rng(0x7A5);
    for (int iter = 0; iter < 300; iter++)
    {
        zvcdPlanarGeometryPlanesCollection c;
        unitDomain(c);
        // A plane through three integer points: normal = (b - a) x (c - a).
        zvInt64 pts[3][3];
        for (auto& p : pts)
            for (zvInt64& v : p)
                v = zvInt64(rng() % 2000) - 1000;
        const zvInt64 u[3] = {pts[1][0] - pts[0][0], pts[1][1] - pts[0][1], pts[1][2] - pts[0][2]};
        const zvInt64 v[3] = {pts[2][0] - pts[0][0], pts[2][1] - pts[0][1], pts[2][2] - pts[0][2]};
        const zvInt64 n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // Collinear or coincident points give a zero cross product, which defines no plane.
        if ((n[0] | n[1] | n[2]) == 0)
            continue;
        // Chosen so that n . a + w = 0 for the first point; the other two satisfy it as well,
        // since n is perpendicular to both edges.
        const I128 w = -(I128(n[0]) * pts[0][0] + I128(n[1]) * pts[0][1] + I128(n[2]) * pts[0][2]);
        c.accessPlanes().pushBack(makePlane(n[0], n[1], n[2], w));

        float q[4];
        for (float& x : q)
            x = float(int(rng() % 2001) - 1000) / 1000.0f;
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // A very short quaternion has no dependable direction once it is normalised, and a zero
        // one would divide by zero.
        if (len < 0.1f)
            continue;
        const zvQuaternionf rot(q[0] / len, q[1] / len, q[2] / len, q[3] / len);
        const zvVector4f tr(float(int(rng() % 200) - 100), float(int(rng() % 200) - 100), float(int(rng() % 200)), 0);
        // Even iterations simplify the equation and odd ones keep the common factor. The final
        // check suits both, because scaling a plane equation does not change which points satisfy
        // it.
        c.applyTransform(zvQTransformf(rot, tr), 10, iter % 2 == 0, 0, -1);

        // The same motion in exact integers: p' = M p / det + t, so det p' = M p + det t.
        zvIntVector qi, r[3];
        // The bit count must equal the 10 given to applyTransform; another value would yield a
        // different matrix and det, and the points would miss the plane.
        zvcdPlanarGeometryPlanesCollection::quantizeRotation(rot, 10, qi);
        const I128 det = zvcdPlanarGeometryPlanesCollection::computeRotationMatrix(qi, r[0], r[1], r[2]);
        zvIntVector ti;
        // The collection converts the translation itself, so the prediction uses the same grid
        // rounding as the transform.
        c.convertWorldDirectionToInt(tr, ti);
        const I128 t[3] = {ti.getComponent<0>(), ti.getComponent<1>(), ti.getComponent<2>()};
        zvInt64Vector4 nn;
        c.getPlane(6).getExactNormal(nn);
        zvSimdInt128 ww;
        c.getPlane(6).getExactOffset(ww);
        for (const auto& p : pts)
        {
            // Holds det p' instead of p', which avoids a division and keeps the value exact.
            I128 dp[3];
            for (int k = 0; k < 3; k++)
                dp[k] = I128(r[k].getComponent<0>()) * p[0] + I128(r[k].getComponent<1>()) * p[1] +
                        I128(r[k].getComponent<2>()) * p[2] + det * t[k];
            // n' . (det p') + det w' = 0
            const I128 s = I128(nn.getComponent<0>()) * dp[0] + I128(nn.getComponent<1>()) * dp[1] +
                           I128(nn.getComponent<2>()) * dp[2] + det * I128(ww.getU128());
            // With integers throughout, the sum must be exactly zero, and no tolerance is needed.
            ASSERT_TRUE(s == 0) << iter;
        }
    }
}
