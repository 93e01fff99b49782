/*
 * Checks the plane collection from single planes up to whole-collection edits. The helpers build a
 * plane from an integer normal and a 128-bit offset, then read back its exact equation and its
 * double approximation. The tests cover the default box planes, packing and simplification, the
 * mapping from world space to the integer grid, and the index maps produced by merging, appending
 * and removing. Bad input is checked through MessageCapture, which has to be alive before the call
 * that reports.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#if ZV_TEST_HAVE_GMP
#include <Support/zvGmpReference.h>
#endif

#include <cmath>
#include <cstring>
#include <random>

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef __int128 I128;
    typedef unsigned __int128 U128;

    struct Equation
    {
        zvInt64 m_n[3];
        I128 m_w;
    };

    Equation unpack(const Plane& p)
    {
        zvInt64Vector4 n;
        p.getExactNormal(n);
        zvSimdInt128 w;
        p.getExactOffset(w);
        // The offset comes out as an unsigned bit pattern; the cast to I128 brings back its sign.
        return {{n.getComponent<0>(), n.getComponent<1>(), n.getComponent<2>()}, I128(w.getU128())};
    }
    Plane makePlane(zvInt64 nx, zvInt64 ny, zvInt64 nz, I128 w, bool simplify)
    {
        zvInt64Vector4 n;
        n.set(nx, ny, nz, 0);
        zvSimdInt128 o;
        o.setU128(U128(w));
        Plane p;
        p.setExactEquation(n, o, simplify);
        return p;
    }
    void expectEquation(const Plane& p, zvInt64 nx, zvInt64 ny, zvInt64 nz, I128 w)
    {
        const Equation e = unpack(p);
        EXPECT_EQ(e.m_n[0], nx);
        EXPECT_EQ(e.m_n[1], ny);
        EXPECT_EQ(e.m_n[2], nz);
        // On failure this prints just the low 64 bits of the offset, so two values that differ
        // higher up can look alike.
        EXPECT_TRUE(e.m_w == w) << zvInt64(e.m_w);
    }
    void expectDEqn(const Plane& p, double x, double y, double z, double w)
    {
        const double expected[4] = {x, y, z, w};
        for (int i = 0; i < 4; i++)
        {
            EXPECT_EQ(p.m_dEqn[i], expected[i]) << i;
            // 0.0 and -0.0 compare equal, so the sign is checked separately; the flipped plane
            // below depends on it.
            EXPECT_EQ(std::signbit(p.m_dEqn[i]), std::signbit(expected[i])) << i;
        }
    }
} // namespace

TEST(PlanarGeometryPlanesCollection, DefaultHoldsTheGridBox)
{
    zvcdPlanarGeometryPlanesCollection planes;
    ASSERT_EQ(planes.getNumPlanes(), 6);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(planes.getOffsetAndScale().getComponent(i), 0.0f);
    const zvInt64 m = (1 << 23) - 1;
    expectEquation(planes.getPlane(0), 1, 0, 0, -m);
    // The double equation is the exact one times 1/2 here: 8388607 / 2 = 4194303.5.
    expectDEqn(planes.getPlane(0), 0.5, 0, 0, -4194303.5);
    expectEquation(planes.getPlane(1), -1, 0, 0, 0);
    expectDEqn(planes.getPlane(1), -0.5, 0, 0, 0);
    expectEquation(planes.getPlane(5), 0, 0, -1, 0);

    Plane flipped;
    // A flag in the index asks for the reversed plane. The normal and the offset are both negated,
    // and the zero lanes of dEqn become -0.0.
    planes.getPlane(0 | zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG, flipped);
    expectEquation(flipped, -1, 0, 0, m);
    expectDEqn(flipped, -0.5, -0.0, -0.0, 4194303.5);

    // Starts from -5 so that outputs left unwritten are noticed. The six bounds count for nothing:
    // the offset 2^23 - 1 of plane 0 would otherwise give far more than 0.
    int bn = -5, bw = -5;
    EXPECT_EQ(planes.computeMaxNumUsedBits(bn, bw), 0);
    EXPECT_EQ(bn, 0);
    EXPECT_EQ(bw, 0);
    planes.accessPlanes().pushBack(makePlane(3, 0, 0, -5, true));
    planes.computeMaxNumUsedBits(bn, bw);
    // The results are positions of the highest set bit: 3 is binary 11, giving 1, and 5 is binary
    // 101, giving 2.
    EXPECT_EQ(bn, 1);
    EXPECT_EQ(bw, 2);
}

TEST(PlanarGeometryPlanesCollection, PackingAndExactEquations)
{
    // -1 fills the offset's bits whatever the normal's sign.
    for (zvInt64 nz : {zvInt64(0), zvInt64(-1), zvInt64(5), (zvInt64(1) << 48) - 1, -(zvInt64(1) << 48)})
    {
        const Plane p = makePlane(1, 2, nz, -1, false);
        EXPECT_EQ(p.m_iEqn[3], -1);
        EXPECT_EQ(p.m_iEqn[2] & 0x7FF, 0x7FF);
        expectEquation(p, 1, 2, nz, -1);
    }
    const I128 wide = -(I128(1) << 73) + 12345;
    expectEquation(makePlane(-(zvInt64(1) << 48), 7, 0, wide, false), -(zvInt64(1) << 48), 7, 0, wide);

    Plane p = makePlane(6, 9, 12, 15, true);
    expectEquation(p, 2, 3, 4, 5);
    // The scale is a power of two that brings the largest normal component into [0.5, 1). For 4 it
    // is 1/8, so 2, 3, 4, 5 become 0.25, 0.375, 0.5, 0.625; unsimplified, 12 needs 1/16.
    expectDEqn(p, 0.25, 0.375, 0.5, 0.625);
    p = makePlane(6, 9, 12, 15, false);
    expectEquation(p, 6, 9, 12, 15);
    expectDEqn(p, 0.375, 0.5625, 0.75, 0.9375);
    // The common divisor 4 is taken out of the offset as well, 2^70 / 4 = 2^68, and the signs stay
    // as they were.
    expectEquation(makePlane(-4, 0, 8, -(I128(1) << 70), true), -1, 0, 2, -(I128(1) << 68));
    expectEquation(makePlane(0, 0, -7, 0, true), 0, 0, -1, 0);

    // A zero normal is no plane: reported, stored as given, never divided by 0.
    zvTest::MessageCapture capture;
    p = makePlane(0, 0, 0, 0, true);
    expectEquation(p, 0, 0, 0, 0);
    p = makePlane(0, 0, 0, 12, true);
    // Stays 12 although simplifying was requested: with a zero normal nothing is divided out.
    expectEquation(p, 0, 0, 0, 12);
    EXPECT_EQ(capture.countId(0x6D2A41F3), 2);
}

#if ZV_TEST_HAVE_GMP
TEST(PlanarGeometryPlanesCollection, ApproxEquationIsTheExactOneTimesAPowerOfTwo)
{
    std::mt19937_64 rng(0xDE0);
    for (int iter = 0; iter < 20000; iter++)
    {
        // Random bit widths, up to 48 for the normal and 73 for the offset, bring in small values
        // as often as large ones. The fixed seed repeats the same sequence on each run.
        const int nb = int(rng() % 49), wb = int(rng() % 74);
        auto comp = [&](int bits)
        {
            const zvInt64 v = zvInt64(rng() & ((zvUint64(1) << bits) - 1));
            return (rng() & 1) ? -v : v;
        };
        zvInt64 n[3] = {comp(nb), comp(nb), comp(nb)};
        // A zero normal has no scale to recover, so it is replaced with (1, 0, 0).
        if ((n[0] | n[1] | n[2]) == 0)
            n[0] = 1;
        const U128 wm = ((U128(rng()) << 64) | rng()) & ((U128(1) << wb) - 1);
        const I128 w = (rng() & 1) ? -I128(wm) : I128(wm);
        const Plane p = makePlane(n[0], n[1], n[2], w, false);

        // dEqn.x / nx = 2^e for one e shared by x, y, z; |w 2^e - dEqn.w| < 2^-28.
        int e = 0;
        for (int i = 0; i < 3; i++)
        {
            if (n[i] != 0)
            {
                const double r = p.m_dEqn[i] / double(n[i]);
                int ei;
                // frexp yields exactly 0.5 just for a positive power of two. For r = 1/8 it gives
                // 0.5 and ei = -2, hence e = -3.
                ASSERT_EQ(std::frexp(r, &ei), 0.5) << iter;
                e = ei - 1;
            }
        }
        // Applies the one exponent found above to x, y and z, which proves that they share it. The
        // doubles are exact because the components stay below 2^48.
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(p.m_dEqn[i], std::ldexp(double(n[i]), e)) << iter;
        const std::uint64_t ww[2] = {zvUint64(U128(w)), zvUint64(U128(w) >> 64)};
        zvTest::Mpz exact = zvTest::mpzFromWords(ww, 2);
        mpq_t qe, qd, diff, bound;
        mpq_inits(qe, qd, diff, bound, nullptr);
        mpq_set_z(qe, exact.get());
        // The GMP shift counts are unsigned, so a negative exponent becomes a division. Rationals
        // keep the scaled offset exact.
        if (e >= 0)
            mpq_mul_2exp(qe, qe, unsigned(e));
        else
            mpq_div_2exp(qe, qe, unsigned(-e));
        mpq_set_d(qd, p.m_dEqn[3]);
        mpq_sub(diff, qe, qd);
        mpq_abs(diff, diff);
        mpq_set_ui(bound, 1, 1);
        mpq_div_2exp(bound, bound, 28);
        ASSERT_LT(mpq_cmp(diff, bound), 0) << iter;
        mpq_clears(qe, qd, diff, bound, nullptr);
    }
}
#endif

TEST(PlanarGeometryPlanesCollection, DomainFromABox)
{
    zvAabb box;
    box.m_min.set(0, 0, 0, 0);
    box.m_max.set(10, 20, 30, 0);
    zvcdPlanarGeometryPlanesCollection planes(box, 10);
    const zvVector4f& os = planes.getOffsetAndScale();
    EXPECT_EQ(os.getComponent<0>(), -1.0f);
    EXPECT_EQ(os.getComponent<1>(), -1.0f);
    EXPECT_EQ(os.getComponent<2>(), -1.0f);
    // The box is widened by 1 on both sides, so its longest side is 30 + 2 = 32. That needs 6 of
    // the 23 bits and leaves a scale of 2^17 = 131072.
    EXPECT_EQ(os.getComponent<3>(), 131072.0f);
    EXPECT_EQ(planes.getNumPlanes(), 6);
    // Room for the 10 planes passed to the constructor on top of the six bounds.
    EXPECT_GE(planes.getPlanes().getCapacity(), 16);

    zvVector4f p;
    p.set(-1.0f, 0.0f, 9.0f, 0.0f);
    zvIntVector ip;
    planes.convertWorldPositionToInt(p, ip);
    EXPECT_EQ(ip.getComponent<0>(), 0);
    EXPECT_EQ(ip.getComponent<1>(), 131072);
    // Positions have the offset subtracted before scaling: (9 - (-1)) * 131072.
    EXPECT_EQ(ip.getComponent<2>(), 10 * 131072);
    p.set(-5.0f, 1e30f, 0.25f, -1e30f);
    planes.convertWorldDirectionToInt(p, ip);
    // Directions are scaled without the offset. Values beyond the 32-bit range clamp to its ends
    // instead of wrapping.
    EXPECT_EQ(ip.getComponent<0>(), -5 * 131072);
    EXPECT_EQ(ip.getComponent<1>(), 0x7FFFFFFF);
    EXPECT_EQ(ip.getComponent<2>(), 32768);
    EXPECT_EQ(ip.getComponent<3>(), zvInt32(0x80000000u));

    // A NaN lane and a box without finite bounds are reported, never converted.
    zvTest::MessageCapture capture;
    p.set(std::nanf(""), 1.0f, 1.0f, 0.0f);
    planes.convertWorldPositionToInt(p, ip);
    EXPECT_EQ(ip.getComponent<0>(), 0);
    planes.convertWorldDirectionToInt(p, ip);
    EXPECT_EQ(ip.getComponent<0>(), 0);
    EXPECT_EQ(capture.countId(0x4E0B7C21), 2);
    box.m_max.set(std::nanf(""), 1, 1, 0);
    zvcdPlanarGeometryPlanesCollection bad(box);
    EXPECT_EQ(bad.getOffsetAndScale().getComponent<3>(), 1.0f);
    EXPECT_TRUE(capture.hasId(0x2B57E0A6));

    // Too wide for 23 bits: reported, with the coarser fractional scale.
    box.m_min.set(0, 0, 0, 0);
    box.m_max.set(2e7f, 1, 1, 0);
    zvcdPlanarGeometryPlanesCollection wide(box);
    EXPECT_TRUE(capture.hasId(0x7803BF08));
    // 2e7 + 2 needs 25 bits.
    EXPECT_EQ(wide.getOffsetAndScale().getComponent<3>(), 0.25f);
}

TEST(PlanarGeometryPlanesCollection, MergeAppendAndRemove)
{
    zvcdPlanarGeometryPlanesCollection a, b;
    zvArray<int> remap;
    zvcdPlanarGeometryPlanesCollection* merged = zvcdPlanarGeometryPlanesCollection::createMerged(a, b, &remap);
    EXPECT_EQ(merged->getNumPlanes(), 6);
    ASSERT_EQ(remap.getSize(), 12);
    // The map lists a's planes first and then b's, so both sets of bounds land on 0 to 5.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(remap[i], i % 6);
    merged->removeReference();

    a.accessPlanes().pushBack(makePlane(1, 2, 3, -4, true));
    a.accessPlanes().pushBack(makePlane(0, 1, 0, -9, true));
    b.accessPlanes().pushBack(makePlane(-1, -2, -3, 4, true));
    b.accessPlanes().pushBack(makePlane(5, 0, 0, -1, true));
    merged = zvcdPlanarGeometryPlanesCollection::createMerged(a, b, &remap);
    EXPECT_EQ(merged->getNumPlanes(), 9);
    // The map is refilled, not extended: 8 + 8 entries, with nothing left from the first merge.
    ASSERT_EQ(remap.getSize(), 16);
    // b's first plane is a's first reversed; bounds of b map to 0..5.
    EXPECT_EQ(remap[14] & ~zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG,
              remap[6] & ~zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG);
    // Tests that the two flags differ, without fixing which of the two orientations the merged
    // collection stores.
    EXPECT_NE(remap[14] & zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG,
              remap[6] & zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(remap[8 + i], i);
    merged->removeReference();

    zvArray<int> indices;
    // The marker shows that append adds to the index list and keeps what is there. Bounds of the
    // appended collection get no entry.
    indices.pushBack(77);
    zvcdPlanarGeometryPlanesCollection c;
    c.append(zvcdPlanarGeometryPlanesCollection(), &indices);
    EXPECT_EQ(c.getNumPlanes(), 6);
    EXPECT_EQ(indices.getSize(), 1);
    c.append(a, &indices);
    EXPECT_EQ(c.getNumPlanes(), 8);
    ASSERT_EQ(indices.getSize(), 3);
    EXPECT_EQ(indices[1], 6);
    EXPECT_EQ(indices[2], 7);

    zvArray<int> removeMap;
    zvBitField none(8, 0);
    c.removePlanes(none, &removeMap);
    ASSERT_EQ(removeMap.getSize(), 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(removeMap[i], i);

    // A short bit field keeps the planes it does not reach.
    c.append(b);
    ASSERT_EQ(c.getNumPlanes(), 10);
    zvBitField shortField(8, 0);
    shortField.set(6);
    removeMap.clear();
    c.removePlanes(shortField, &removeMap);
    ASSERT_EQ(c.getNumPlanes(), 9);
    // Removed planes map to -1 and later ones move down by one, so old plane 9 is now 8.
    const int expected[10] = {0, 1, 2, 3, 4, 5, -1, 6, 7, 8};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(removeMap[i], expected[i]);
    expectEquation(c.getPlane(8), 5, 0, 0, -1);

    // A longer one is reported; its extra bits name no plane.
    zvTest::MessageCapture capture;
    zvBitField longField(40, 0);
    longField.set(30);
    c.removePlanes(longField);
    EXPECT_EQ(c.getNumPlanes(), 9);
    EXPECT_TRUE(capture.hasId(0x1E6F3B80));
}
