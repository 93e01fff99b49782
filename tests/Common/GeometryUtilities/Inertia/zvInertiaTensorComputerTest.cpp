/*
 * Checks computed volumes, masses, centres and inertia tensors against closed formulas for
 * primitives, hollow forms, triangles, meshes and point sets. The tests call static functions that
 * fill a mass properties object, and read the result through small comparison helpers. Bad input
 * is expected to return failure and, where a capture is in place, to leave a message id in it. One
 * piece of state is shared between tests: the global hook for vertex hulls, which has to be null
 * again after the test that sets it.
 */
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const float s_pi = 3.14159265358979f;

    // The diagonal tolerance is relative, so an expected value of zero demands an exact zero. The
    // off-diagonal terms get an absolute tolerance, and the upper triangle stands for the
    // symmetric tensor.
    void expectDiagonal(const zvMatrix3f& m, float xx, float yy, float zz, float rel = 1e-5f)
    {
        EXPECT_NEAR(m(0, 0), xx, rel * std::fabs(xx));
        EXPECT_NEAR(m(1, 1), yy, rel * std::fabs(yy));
        EXPECT_NEAR(m(2, 2), zz, rel * std::fabs(zz));
        EXPECT_NEAR(m(0, 1), 0.0f, 1e-6f);
        EXPECT_NEAR(m(0, 2), 0.0f, 1e-6f);
        EXPECT_NEAR(m(1, 2), 0.0f, 1e-6f);
    }
} // namespace

TEST(zvInertiaTensorComputer, PrimitivesMatchClosedForms)
{
    zvMassProperties p;
    ASSERT_TRUE(zvInertiaTensorComputer::computeSphereVolumeMassProperties(1.0f, 1.0f, p).isSuccess());
    EXPECT_NEAR(p.m_volume, 4.18879f, 1e-5f);
    expectDiagonal(p.m_inertiaTensor, 0.4f, 0.4f, 0.4f);

    // The vector holds half extents: the volume is 8 * 1 * 2 * 3 = 48, and the x moment is m/3 *
    // (2*2 + 3*3) = 13.
    ASSERT_TRUE(zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(1, 2, 3), 3.0f, p).isSuccess());
    EXPECT_FLOAT_EQ(p.m_volume, 48.0f);
    expectDiagonal(p.m_inertiaTensor, 13.0f, 10.0f, 5.0f);

    // Capsule of radius 0.5 and length 2 along z, mass 2: cylinder and caps by volume.
    const float r = 0.5f, len = 2.0f, m = 2.0f;
    const float vc = s_pi * r * r * len, vs = 4.0f / 3.0f * s_pi * r * r * r;
    // With equal density the mass splits as the volumes do. Here the cylinder has three quarters
    // of the volume, so mc is 1.5 and ms is 0.5.
    const float mc = m * vc / (vc + vs), ms = m * vs / (vc + vs);
    ASSERT_TRUE(
        zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(zvVector4f(0, 0, -1), zvVector4f(0, 0, 1), r, m, p)
            .isSuccess());
    EXPECT_NEAR(p.m_volume, vc + vs, 1e-5f);
    EXPECT_NEAR(p.m_mass, m, 1e-6f);
    // The cap term moves two half spheres outwards. The centroid of a half sphere lies 3r/8 from
    // its flat face, which gives the mixed term 3 * len * r / 8. With these numbers the sum is
    // 0.59375 + 0.7375 = 1.33125.
    const float across = mc * (len * len / 12 + r * r / 4) + ms * (0.4f * r * r + len * len / 4 + 3 * len * r / 8);
    expectDiagonal(p.m_inertiaTensor, across, across, mc * r * r / 2 + 0.4f * ms * r * r);

    // A capsule of zero length is a sphere built of two placed halves.
    ASSERT_TRUE(
        zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(zvVector4f(1, 1, 1), zvVector4f(1, 1, 1), r, m, p)
            .isSuccess());
    expectDiagonal(p.m_inertiaTensor, 0.4f * m * r * r, 0.4f * m * r * r, 0.4f * m * r * r);
    // The centre must follow the placement at (1, 1, 1), while the tensor above stays relative to
    // that centre.
    EXPECT_NEAR(p.m_centerOfMass.getComponent<1>(), 1.0f, 1e-6f);

    // Cylinder along x (a tilted axis): the transverse moments move to y and z.
    ASSERT_TRUE(
        zvInertiaTensorComputer::computeCylinderVolumeMassProperties(zvVector4f(-1, 0, 0), zvVector4f(1, 0, 0), r, m, p)
            .isSuccess());
    EXPECT_NEAR(p.m_volume, vc, 1e-5f);
    // For mass 2 this is 2 * (4/12 + 0.25/4), about 0.79, against 0.25 about the axis, so a
    // mixed-up axis cannot pass.
    const float cylAcross = m * (len * len / 12 + r * r / 4);
    expectDiagonal(p.m_inertiaTensor, m * r * r / 2, cylAcross, cylAcross);
}

TEST(zvInertiaTensorComputer, BadArgumentsFail)
{
    // Must exist before the table below, whose initialisers already make the failing calls.
    zvTest::MessageCapture capture;
    zvMassProperties p;
    const zvVector4f a(0, 0, 0), b(0, 0, 1);
    struct Case
    {
        zvResult m_result;
        zvUint32 m_id;
    };
    // One bad argument per row, each with its own message id. A cylinder between equal end points
    // is refused, whereas a capsule of zero length is valid. A negative thickness fails, although
    // zero is accepted for a flat triangle.
    const Case cases[] = {
        {zvInertiaTensorComputer::computeSphereVolumeMassProperties(1.0f, 0.0f, p), 0x5E1910E9},
        {zvInertiaTensorComputer::computeSphereVolumeMassProperties(0.0f, 1.0f, p), 0x63E00CFB},
        {zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(1, 1, 1), -1.0f, p), 0x33BAAF42},
        {zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(a, b, 0.0f, 1.0f, p), 0x18F8CF41},
        {zvInertiaTensorComputer::computeCylinderVolumeMassProperties(a, a, 1.0f, 1.0f, p), 0x15938FA4},
        {zvInertiaTensorComputer::computeTriangleSurfaceMassProperties(a, b, zvVector4f(1, 0, 0), 1.0f, -0.1f, p),
         0x3EE58084},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.m_result.isFailure());
        // The capture has gathered the messages of the whole table by now, so this asks whether
        // the id occurred, not in which order. The hex output matches the spelling in the table.
        EXPECT_TRUE(capture.hasId(c.m_id)) << std::hex << c.m_id;
    }
    // An empty list has no mass to combine and is a failure, not a zero result.
    zvArray<zvMassElement> none;
    EXPECT_TRUE(zvInertiaTensorComputer::combineMassProperties(none, p).isFailure());
    EXPECT_TRUE(capture.hasId(0x78B54666));
}

TEST(zvInertiaTensorComputer, CombineUsesParallelAxesAndRotations)
{
    zvMassProperties sphere;
    zvInertiaTensorComputer::computeSphereVolumeMassProperties(1.0f, 1.0f, sphere);
    zvArray<zvMassElement> elements;
    zvTransformf left, right;
    left.set(zvQuaternionf::getIdentity(), zvVector4f(-2, 0, 0));
    right.set(zvQuaternionf::getIdentity(), zvVector4f(2, 0, 0));
    elements.pushBack(zvMassElement(sphere, left));
    elements.pushBack(zvMassElement(sphere, right));
    zvMassProperties out;
    ASSERT_TRUE(zvInertiaTensorComputer::combineMassProperties(elements, out).isSuccess());
    EXPECT_FLOAT_EQ(out.m_mass, 2.0f);
    EXPECT_NEAR(out.m_centerOfMass.getComponent<0>(), 0.0f, 1e-6f);
    // Each sphere adds its own 0.4 about every axis. Sitting 2 away from the common centre on x,
    // each also adds m * d * d = 4 to the y and z moments, hence the extra 8.
    expectDiagonal(out.m_inertiaTensor, 0.8f, 0.8f + 8.0f, 0.8f + 8.0f);

    // A box turned a quarter about z swaps its x and y moments.
    zvMassProperties box;
    zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(1, 2, 3), 3.0f, box);
    zvRotationf quarter;
    quarter.setAxisAngle(zvVector4f(0, 0, 1), 0.5f * s_pi);
    zvArray<zvMassElement> one;
    one.pushBack(zvMassElement(box, zvTransformf(quarter, zvVector4f(0, 0, 0))));
    ASSERT_TRUE(zvInertiaTensorComputer::combineMassProperties(one, out).isSuccess());
    // The unturned box has 13, 10, 5, so the first two change places and the moment about the
    // turning axis stays.
    expectDiagonal(out.m_inertiaTensor, 10.0f, 13.0f, 5.0f, 1e-5f);
}

TEST(zvInertiaTensorComputer, TrianglePlatePrismAndPoint)
{
    // The right angle is at the origin, which puts the centroid at (1/3, 1/3, 0).
    const zvVector4f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    zvMassProperties plate, prism;
    ASSERT_TRUE(zvInertiaTensorComputer::computeTriangleSurfaceMassProperties(a, b, c, 2.0f, 0.0f, plate).isSuccess());
    EXPECT_FLOAT_EQ(plate.m_volume, 0.0f);
    EXPECT_NEAR(plate.m_centerOfMass.getComponent<0>(), 1.0f / 3.0f, 1e-6f);
    // Right triangle of unit legs about its centroid: m/18 in-plane, m/36 product term.
    EXPECT_NEAR(plate.m_inertiaTensor(0, 0), 2.0f / 18.0f, 1e-6f);
    EXPECT_NEAR(plate.m_inertiaTensor(1, 1), 2.0f / 18.0f, 1e-6f);
    EXPECT_NEAR(plate.m_inertiaTensor(2, 2), 4.0f / 18.0f, 1e-6f);
    // The product term is positive because the tensor holds the negated mean of x*y. About the
    // centroid that mean is 1/12 - 1/9 = -1/36 per unit of mass.
    EXPECT_NEAR(plate.m_inertiaTensor(0, 1), 2.0f / 36.0f, 1e-6f);

    const float t = 0.1f;
    ASSERT_TRUE(zvInertiaTensorComputer::computeTriangleSurfaceMassProperties(a, b, c, 2.0f, t, prism).isSuccess());
    EXPECT_NEAR(prism.m_volume, 0.5f * t, 1e-7f);
    // Thickness spreads mass along z and adds m*t*t/12, about 0.0017, to the two in-plane moments.
    // The z moment does not depend on it and stays that of the plate.
    EXPECT_NEAR(prism.m_inertiaTensor(0, 0), plate.m_inertiaTensor(0, 0) + 2.0f * t * t / 12, 1e-6f);
    EXPECT_NEAR(prism.m_inertiaTensor(1, 1), plate.m_inertiaTensor(1, 1) + 2.0f * t * t / 12, 1e-6f);
    EXPECT_NEAR(prism.m_inertiaTensor(2, 2), plate.m_inertiaTensor(2, 2), 1e-6f);

    zvMassProperties point;
    // Two equal corners leave no area. The call still succeeds, with a tensor of zeros.
    ASSERT_TRUE(zvInertiaTensorComputer::computeTriangleSurfaceMassProperties(a, b, b, 1.0f, t, point).isSuccess());
    // A sum of squares is zero only if every element is, so one check covers the whole tensor.
    EXPECT_FLOAT_EQ(point.m_inertiaTensor.getFrobeniusNormSquared().getReal(), 0.0f);
}

namespace
{
    int s_hookCalls = 0;
    // Stands in for a real hull computation. It passes the radius back as the volume, so the test
    // can see that the hook was called and got the radius unchanged.
    zvResult fakeHull(const zvStridedVertices&, zvReal radius, zvMassProperties& out)
    {
        s_hookCalls++;
        out.m_volume = radius;
        return ZV_SUCCESS;
    }
} // namespace

TEST(zvInertiaTensorComputer, VertexHullUsesHookOrBox)
{
    const zvVector4f points[2] = {zvVector4f(0, 0, 0), zvVector4f(2, 4, 6)};
    // The stride is the size of a full vector, so the reader steps over the fourth component from
    // one point to the next.
    const zvStridedVertices vertices(reinterpret_cast<const zvFloat32*>(points), 2, sizeof(zvVector4f));
    zvMassProperties out;
    // The box path runs only while no hook is set, so a hook left behind by another test has to
    // stop this one.
    ASSERT_EQ(zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties, nullptr);
    ASSERT_TRUE(zvInertiaTensorComputer::computeVertexHullVolumeMassProperties(vertices, 0.5f, out).isSuccess());
    // The points span 2 by 4 by 6, and the radius 0.5 widens each side by twice that, to 3 by 5 by
    // 7.
    EXPECT_FLOAT_EQ(out.m_volume, 3.0f * 5.0f * 7.0f);
    EXPECT_FLOAT_EQ(out.m_mass, 1.0f);
    EXPECT_FLOAT_EQ(out.m_centerOfMass.getComponent<2>(), 3.0f);

    zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties = &fakeHull;
    zvInertiaTensorComputer::computeVertexHullVolumeMassProperties(vertices, 0.25f, out);
    // The hook is global. It is reset before the checks, so that a failing check cannot leave it
    // set for later tests.
    zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties = ZV_NULL;
    EXPECT_EQ(s_hookCalls, 1);
    EXPECT_FLOAT_EQ(out.m_volume, 0.25f);
}

namespace
{
    /// Octahedron with vertices at +-e on each axis, wound outwards.
    zvGeometry octahedron(float ex, float ey, float ez)
    {
        zvGeometry g;
        // Each axis has its positive vertex at the even index and the negative one right after it,
        // which the face loop relies on.
        const zvVector4f v[6] = {zvVector4f(ex, 0, 0),  zvVector4f(-ex, 0, 0), zvVector4f(0, ey, 0),
                                 zvVector4f(0, -ey, 0), zvVector4f(0, 0, ez),  zvVector4f(0, 0, -ez)};
        for (const zvVector4f& p : v)
            g.m_vertices.pushBack(p);
        for (int s = 0; s < 8; ++s)
        {
            // The three bits of s choose the sign on each axis, giving one face per octant. For s
            // = 1 the corners are 1, 2, 4: negative x, positive y, positive z.
            const int x = (s & 1) ? 1 : 0, y = (s & 2) ? 3 : 2, z = (s & 4) ? 5 : 4;
            // Mirroring one axis turns the winding round, and mirroring two restores it. With an
            // odd number of negative axes the last two corners are therefore swapped: s = 0 gives
            // 0, 2, 4 and s = 1 gives 1, 4, 2.
            const bool flip = (((s & 1) != 0) + ((s & 2) != 0) + ((s & 4) != 0)) % 2 == 1;
            zvGeometry::Triangle t;
            t.set(x, flip ? z : y, flip ? y : z);
            g.m_triangles.pushBack(t);
        }
        return g;
    }

    void expectNear3(const zvVector4f& v, float x, float y, float z, float tol)
    {
        EXPECT_NEAR(v.getComponent<0>(), x, tol);
        EXPECT_NEAR(v.getComponent<1>(), y, tol);
        EXPECT_NEAR(v.getComponent<2>(), z, tol);
    }
} // namespace

TEST(zvInertiaTensorComputer, HollowFormsAreOuterMinusInnerScaledToTheMass)
{
    zvMassProperties sphere;
    ASSERT_TRUE(zvInertiaTensorComputer::computeSphereSurfaceMassProperties(1.0f, 2.0f, 0.1f, sphere).isSuccess());
    const float ri = 0.9f;
    // At equal density the mass of a ball grows with the third power of the radius and its moment
    // with the fifth. The shell is the difference of both, brought to mass 2: 0.8 * 0.40951 /
    // 0.271, about 1.209.
    const float k = 0.4f * 2.0f * (1.0f - std::pow(ri, 5.0f)) / (1.0f - ri * ri * ri);
    expectDiagonal(sphere.m_inertiaTensor, k, k, k, 1e-4f);
    EXPECT_FLOAT_EQ(sphere.m_mass, 2.0f);
    EXPECT_NEAR(sphere.m_volume, 4.0f / 3.0f * s_pi * (1.0f - ri * ri * ri), 1e-5f);

    zvMassProperties box;
    ASSERT_TRUE(
        zvInertiaTensorComputer::computeBoxSurfaceMassProperties(zvVector4f(1, 2, 3), 3.0f, 0.5f, box).isSuccess());
    // Outer volume 48, inner (0.5, 1.5, 2.5) volume 15.
    const float f = 3.0f / 33.0f;
    // At density one the outer box has moments 48/3 = 16 times its sum of squares, and the inner
    // one 15/3 = 5 times. The factor f then scales the shell volume of 33 to mass 3, so the x
    // moment is (208 - 42.5) / 11, about 15.05.
    expectDiagonal(box.m_inertiaTensor, f * (16.0f * 13.0f - 5.0f * 8.5f), f * (16.0f * 10.0f - 5.0f * 6.5f),
                   f * (16.0f * 5.0f - 5.0f * 2.5f), 1e-5f);
    EXPECT_FLOAT_EQ(box.m_volume, 33.0f);

    zvTest::MessageCapture capture;
    zvMassProperties bad;
    // The wall must be thicker than zero and thinner than the body. A wall as thick as the radius,
    // or as the smallest half extent of the box, is already refused.
    EXPECT_TRUE(zvInertiaTensorComputer::computeSphereSurfaceMassProperties(1.0f, 1.0f, 1.0f, bad).isFailure());
    EXPECT_TRUE(zvInertiaTensorComputer::computeSphereSurfaceMassProperties(1.0f, 1.0f, 0.0f, bad).isFailure());
    EXPECT_TRUE(
        zvInertiaTensorComputer::computeBoxSurfaceMassProperties(zvVector4f(1, 2, 3), 1.0f, 1.0f, bad).isFailure());
    EXPECT_TRUE(capture.hasId(0x34617801));
    EXPECT_TRUE(capture.hasId(0x45DD597A));
    EXPECT_TRUE(capture.hasId(0x6EB97C45));
}

TEST(zvInertiaTensorComputer, ClosedMeshesMatchTheirAnalyticMassProperties)
{
    // Box with centre (1, 2, 3), half extents (0.5, 1, 1.5), mass 3.
    zvGeometry box;
    zvGeometryUtils::createBoxGeometry(zvVector4f(1, 2, 3), zvVector4f(0.5f, 1, 1.5f), &box);
    zvMassProperties b;
    ASSERT_TRUE(zvInertiaTensorComputer::computeGeometryVolumeMassPropertiesChecked(box, 3.0f, b).isSuccess());
    EXPECT_NEAR(b.m_volume, 6.0f, 6e-4f);
    expectNear3(b.m_centerOfMass, 1, 2, 3, 1e-4f);
    // The moments are about the centre of mass, not the origin: for x, 3/3 * (1 + 2.25) = 3.25,
    // with no share from the offset (1, 2, 3).
    expectDiagonal(b.m_inertiaTensor, 3.25f, 2.5f, 1.25f, 1e-4f);

    // Unit corner tetrahedron, mass 2: centre 1/4, diagonal 3m/40, products m/80.
    zvGeometry tet;
    for (const zvVector4f& v : {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(0, 0, 1)})
        tet.m_vertices.pushBack(v);
    // The corners run so that the normals point outwards; the face 0, 2, 1 in the z = 0 plane
    // faces down. The sign of the volume depends on this order.
    const int tris[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (const auto& t : tris)
    {
        zvGeometry::Triangle tri;
        tri.set(t[0], t[1], t[2]);
        tet.m_triangles.pushBack(tri);
    }
    zvMassProperties t;
    zvInertiaTensorComputer::computeGeometryVolumeMassProperties(tet, 2.0f, t);
    EXPECT_NEAR(t.m_volume, 1.0f / 6.0f, 1e-5f);
    expectNear3(t.m_centerOfMass, 0.25f, 0.25f, 0.25f, 1e-5f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(t.m_inertiaTensor(i, i), 0.15f, 1.5e-5f);
        // The index wraps round, so the three steps visit the products xy, yz and zx.
        EXPECT_NEAR(t.m_inertiaTensor(i, (i + 1) % 3), 2.0f / 80.0f, 2.5e-6f);
    }

    // A fine sphere is within its tessellation error.
    zvGeometry ball;
    zvGeometryUtils::createSphereGeometry(zvVector4f(0, 0, 0), 1.0f, 40, &ball);
    zvMassProperties s;
    zvInertiaTensorComputer::computeGeometryVolumeMassProperties(ball, 1.0f, s);
    // Flat faces inscribed in a sphere enclose less than the sphere does, so the tolerance here is
    // 2 percent for the volume and 3 percent for the moments.
    EXPECT_NEAR(s.m_volume, 4.18879f, 0.02f * 4.18879f);
    expectDiagonal(s.m_inertiaTensor, 0.4f, 0.4f, 0.4f, 0.03f);
}

TEST(zvInertiaTensorComputer, FlatAndThinMeshesFallBackOnTheReferenceBox)
{
    zvGeometry flat = octahedron(1, 1, 0);
    zvTest::MessageCapture capture;
    zvMassProperties f;
    zvInertiaTensorComputer::computeGeometryVolumeMassProperties(flat, 1.0f, f);
    EXPECT_TRUE(capture.hasId(0x47B91356));
    // The reference box takes the full size (2, 2, 0) as half extents.
    expectDiagonal(f.m_inertiaTensor, 4.0f / 3.0f, 4.0f / 3.0f, 8.0f / 3.0f);
    EXPECT_FLOAT_EQ(f.m_volume, 0.0f);
    zvMassProperties none;
    // The checked variant reports the same flat mesh as a failure instead of handing out the box
    // values.
    EXPECT_TRUE(zvInertiaTensorComputer::computeGeometryVolumeMassPropertiesChecked(flat, 1.0f, none).isFailure());

    // A thin octahedron: every diagonal is below a tenth of the reference box's and is raised to it.
    zvGeometry thin = octahedron(1, 1, 0.01f);
    zvMassProperties th;
    zvInertiaTensorComputer::computeGeometryVolumeMassProperties(thin, 3.0f, th);
    // The full size (2, 2, 0.02) serves as half extents, so bxx is 4.0004. The true x moment of
    // the octahedron is m/10 * (1 + 0.0001), about 0.30, and a tenth of the box's is about 0.40,
    // so the larger value is expected. The volume below remains that of the mesh.
    const float bxx = 3.0f / 3.0f * (4.0f + 0.0004f), bzz = 3.0f / 3.0f * 8.0f;
    expectDiagonal(th.m_inertiaTensor, 0.1f * bxx, 0.1f * bxx, 0.1f * bzz, 1e-4f);
    EXPECT_NEAR(th.m_volume, 4.0f / 3.0f * 0.01f, 1e-6f);
}

TEST(zvInertiaTensorComputer, SurfacesAndCloudsSetTheirVolume)
{
    zvGeometry box;
    zvGeometryUtils::createBoxGeometry(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1), &box);
    for (bool byArea : {false, true})
    {
        zvMassProperties s;
        // A stale value that must be overwritten; a function that left the volume alone would be
        // caught.
        s.m_volume = 99.0f;
        ASSERT_TRUE(
            zvInertiaTensorComputer::computeGeometrySurfaceMassProperties(box, 0.01f, byArea, 6.0f, s).isSuccess());
        // The surface of a cube of side 2 is 6 * 4 = 24, times the thickness.
        EXPECT_NEAR(s.m_volume, 24.0f * 0.01f, 1e-5f);
        EXPECT_FLOAT_EQ(s.m_mass, 6.0f);
        expectNear3(s.m_centerOfMass, 0, 0, 0, 1e-5f);
        // A thin shell of side 2: 6 faces of mass 1 give 5/18 M a^2 = 20/3.
        expectDiagonal(s.m_inertiaTensor, 20.0f / 3.0f, 20.0f / 3.0f, 20.0f / 3.0f, 1e-3f);
    }

    // The fourth float is padding within the stride of 16 bytes. Its 7 would spoil the result if
    // it were read as a coordinate.
    const float pts[2][4] = {{-1, 0, 0, 7}, {1, 0, 0, 7}};
    zvMassProperties c;
    c.m_volume = 99.0f;
    ASSERT_TRUE(zvInertiaTensorComputer::computeVertexCloudMassProperties(&pts[0][0], 16, 2, 2.0f, c).isSuccess());
    EXPECT_FLOAT_EQ(c.m_volume, 0.0f);
    // Two points of mass 1 at distance 1 give 2 about y and z. Both lie on the x axis, so that
    // moment has to be exactly zero.
    expectDiagonal(c.m_inertiaTensor, 0.0f, 2.0f, 2.0f);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(zvInertiaTensorComputer::computeVertexCloudMassProperties(&pts[0][0], 16, 0, 2.0f, c).isFailure());
    EXPECT_TRUE(capture.hasId(0x60C3E8FB));
}

TEST(zvInertiaTensorComputer, ConvexVerticesWithoutTheHookAreTheirBoxScaledToTheMass)
{
    ASSERT_EQ(zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties, nullptr);
    float corners[8][4];
    for (int k = 0; k < 8; ++k)
    {
        // The bits of k pick the side on each axis. The z range is 1 to 3, which puts the centre
        // at z = 2 with half extents of 1 throughout, hence moments of 4/3 * (1 + 1).
        corners[k][0] = (k & 1) ? 1.0f : -1.0f;
        corners[k][1] = (k & 2) ? 1.0f : -1.0f;
        corners[k][2] = (k & 4) ? 3.0f : 1.0f;
        corners[k][3] = 0.0f;
    }
    zvMassProperties p;
    ASSERT_TRUE(
        zvInertiaTensorComputer::computeConvexVerticesVolumeMassProperties(&corners[0][0], 16, 8, 4.0f, p).isSuccess());
    EXPECT_FLOAT_EQ(p.m_mass, 4.0f);
    expectNear3(p.m_centerOfMass, 0, 0, 2, 1e-6f);
    expectDiagonal(p.m_inertiaTensor, 8.0f / 3.0f, 8.0f / 3.0f, 8.0f / 3.0f);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(
        zvInertiaTensorComputer::computeConvexVerticesVolumeMassProperties(&corners[0][0], 16, 8, 0.0f, p).isFailure());
    EXPECT_TRUE(capture.hasId(0x24ED5952));
}

TEST(zvInertiaTensorComputer, TensorHelpers)
{
    zvRotationf r;
    zvVector4f axis(1, 2, 3);
    axis.normalize<3>();
    r.setAxisAngle(axis, 0.7f);
    zvMatrix3f d;
    d.setDiagonal(1, 2, 3);
    zvMatrix3f tensor;
    tensor.setMul(r, d);
    // Completes R * D * R^T, a full tensor with the known principal moments 1, 2, 3. The operand
    // is copied because the same matrix receives the product.
    tensor.setMulByTranspose(zvMatrix3f(tensor), r);
    // The call below overwrites its argument with the diagonal form, so the tensor is kept for
    // comparison.
    zvMatrix3f diag = tensor;
    zvRotationf axes;
    ASSERT_TRUE(zvInertiaTensorComputer::diagonalizeInertiaTensor(diag, axes).isSuccess());
    // Rebuilding from the frame gives the tensor back; the frame is right-handed.
    zvMatrix3f back;
    back.setMul(axes, diag);
    back.setMulByTranspose(zvMatrix3f(back), axes);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(back(i, j), tensor(i, j), 1e-5f);
    zvVector4f c;
    c.setCross(axes.getColumn<0>(), axes.getColumn<1>());
    // The triple product of the columns is 1 for a right-handed frame and -1 for a mirrored one,
    // which the rebuilt tensor alone could not tell apart.
    EXPECT_NEAR(c.dot<3>(axes.getColumn<2>()).getReal(), 1.0f, 1e-5f);
    // A rotation keeps the trace, 1 + 2 + 3. The order in which the moments come out is left open.
    EXPECT_NEAR(diag(0, 0) + diag(1, 1) + diag(2, 2), 6.0f, 1e-5f);

    zvInertiaTensorComputer::makeInertiaIsotropic(tensor);
    EXPECT_FLOAT_EQ(tensor(0, 1), 0.0f);
    EXPECT_EQ(tensor(0, 0), tensor(2, 2));

    zvMassProperties m;
    ASSERT_TRUE(zvInertiaTensorComputer::computeSphereVolumeMassProperties(1.0f, 2.0f, m).isSuccess());
    m.scaleToMass(4.0f);
    expectDiagonal(m.m_inertiaTensor, 1.6f, 1.6f, 1.6f);
    // A density of one over the volume gives mass 1, and the tensor shrinks with it from 1.6 to
    // 0.4.
    m.scaleToDensity(1.0f / m.m_volume);
    EXPECT_FLOAT_EQ(m.m_mass, 1.0f);
    expectDiagonal(m.m_inertiaTensor, 0.4f, 0.4f, 0.4f);
    zvInertiaTensorComputer::scaleMassProperties(zvVector4f(3, 3, 3, 3), m);
    EXPECT_FLOAT_EQ(m.m_mass, 3.0f);
    expectDiagonal(m.m_inertiaTensor, 1.2f, 1.2f, 1.2f);

    zvMassProperties empty;
    zvTest::MessageCapture capture;
    // Without mass there is no factor to scale by: the call reports it and the mass stays zero.
    empty.scaleToMass(1.0f);
    EXPECT_TRUE(capture.hasId(0xF032DE12));
    EXPECT_FLOAT_EQ(empty.m_mass, 0.0f);
}
