#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const float s_pi = 3.14159265358979f;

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

    ASSERT_TRUE(zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(1, 2, 3), 3.0f, p).isSuccess());
    EXPECT_FLOAT_EQ(p.m_volume, 48.0f);
    expectDiagonal(p.m_inertiaTensor, 13.0f, 10.0f, 5.0f);

    // Capsule of radius 0.5 and length 2 along z, mass 2: cylinder and caps by volume.
    const float r = 0.5f, len = 2.0f, m = 2.0f;
    const float vc = s_pi * r * r * len, vs = 4.0f / 3.0f * s_pi * r * r * r;
    const float mc = m * vc / (vc + vs), ms = m * vs / (vc + vs);
    ASSERT_TRUE(
        zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(zvVector4f(0, 0, -1), zvVector4f(0, 0, 1), r, m, p)
            .isSuccess());
    EXPECT_NEAR(p.m_volume, vc + vs, 1e-5f);
    EXPECT_NEAR(p.m_mass, m, 1e-6f);
    const float across = mc * (len * len / 12 + r * r / 4) + ms * (0.4f * r * r + len * len / 4 + 3 * len * r / 8);
    expectDiagonal(p.m_inertiaTensor, across, across, mc * r * r / 2 + 0.4f * ms * r * r);

    // A capsule of zero length is a sphere built of two placed halves.
    ASSERT_TRUE(
        zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(zvVector4f(1, 1, 1), zvVector4f(1, 1, 1), r, m, p)
            .isSuccess());
    expectDiagonal(p.m_inertiaTensor, 0.4f * m * r * r, 0.4f * m * r * r, 0.4f * m * r * r);
    EXPECT_NEAR(p.m_centerOfMass.getComponent<1>(), 1.0f, 1e-6f);

    // Cylinder along x (a tilted axis): the transverse moments move to y and z.
    ASSERT_TRUE(
        zvInertiaTensorComputer::computeCylinderVolumeMassProperties(zvVector4f(-1, 0, 0), zvVector4f(1, 0, 0), r, m, p)
            .isSuccess());
    EXPECT_NEAR(p.m_volume, vc, 1e-5f);
    const float cylAcross = m * (len * len / 12 + r * r / 4);
    expectDiagonal(p.m_inertiaTensor, m * r * r / 2, cylAcross, cylAcross);
}

TEST(zvInertiaTensorComputer, BadArgumentsFail)
{
    zvTest::MessageCapture capture;
    zvMassProperties p;
    const zvVector4f a(0, 0, 0), b(0, 0, 1);
    struct Case
    {
        zvResult m_result;
        zvUint32 m_id;
    };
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
        EXPECT_TRUE(capture.hasId(c.m_id)) << std::hex << c.m_id;
    }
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
    expectDiagonal(out.m_inertiaTensor, 0.8f, 0.8f + 8.0f, 0.8f + 8.0f);

    // A box turned a quarter about z swaps its x and y moments.
    zvMassProperties box;
    zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(1, 2, 3), 3.0f, box);
    zvRotationf quarter;
    quarter.setAxisAngle(zvVector4f(0, 0, 1), 0.5f * s_pi);
    zvArray<zvMassElement> one;
    one.pushBack(zvMassElement(box, zvTransformf(quarter, zvVector4f(0, 0, 0))));
    ASSERT_TRUE(zvInertiaTensorComputer::combineMassProperties(one, out).isSuccess());
    expectDiagonal(out.m_inertiaTensor, 10.0f, 13.0f, 5.0f, 1e-5f);
}

TEST(zvInertiaTensorComputer, TrianglePlatePrismAndPoint)
{
    const zvVector4f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    zvMassProperties plate, prism;
    ASSERT_TRUE(zvInertiaTensorComputer::computeTriangleSurfaceMassProperties(a, b, c, 2.0f, 0.0f, plate).isSuccess());
    EXPECT_FLOAT_EQ(plate.m_volume, 0.0f);
    EXPECT_NEAR(plate.m_centerOfMass.getComponent<0>(), 1.0f / 3.0f, 1e-6f);
    // Right triangle of unit legs about its centroid: m/18 in-plane, m/36 product term.
    EXPECT_NEAR(plate.m_inertiaTensor(0, 0), 2.0f / 18.0f, 1e-6f);
    EXPECT_NEAR(plate.m_inertiaTensor(1, 1), 2.0f / 18.0f, 1e-6f);
    EXPECT_NEAR(plate.m_inertiaTensor(2, 2), 4.0f / 18.0f, 1e-6f);
    EXPECT_NEAR(plate.m_inertiaTensor(0, 1), 2.0f / 36.0f, 1e-6f);

    const float t = 0.1f;
    ASSERT_TRUE(zvInertiaTensorComputer::computeTriangleSurfaceMassProperties(a, b, c, 2.0f, t, prism).isSuccess());
    EXPECT_NEAR(prism.m_volume, 0.5f * t, 1e-7f);
    EXPECT_NEAR(prism.m_inertiaTensor(0, 0), plate.m_inertiaTensor(0, 0) + 2.0f * t * t / 12, 1e-6f);
    EXPECT_NEAR(prism.m_inertiaTensor(1, 1), plate.m_inertiaTensor(1, 1) + 2.0f * t * t / 12, 1e-6f);
    EXPECT_NEAR(prism.m_inertiaTensor(2, 2), plate.m_inertiaTensor(2, 2), 1e-6f);

    zvMassProperties point;
    ASSERT_TRUE(zvInertiaTensorComputer::computeTriangleSurfaceMassProperties(a, b, b, 1.0f, t, point).isSuccess());
    EXPECT_FLOAT_EQ(point.m_inertiaTensor.getFrobeniusNormSquared().getReal(), 0.0f);
}

namespace
{
    int s_hookCalls = 0;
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
    const zvStridedVertices vertices(reinterpret_cast<const zvFloat32*>(points), 2, sizeof(zvVector4f));
    zvMassProperties out;
    ASSERT_EQ(zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties, nullptr);
    ASSERT_TRUE(zvInertiaTensorComputer::computeVertexHullVolumeMassProperties(vertices, 0.5f, out).isSuccess());
    EXPECT_FLOAT_EQ(out.m_volume, 3.0f * 5.0f * 7.0f);
    EXPECT_FLOAT_EQ(out.m_mass, 1.0f);
    EXPECT_FLOAT_EQ(out.m_centerOfMass.getComponent<2>(), 3.0f);

    zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties = &fakeHull;
    zvInertiaTensorComputer::computeVertexHullVolumeMassProperties(vertices, 0.25f, out);
    zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties = ZV_NULL;
    EXPECT_EQ(s_hookCalls, 1);
    EXPECT_FLOAT_EQ(out.m_volume, 0.25f);
}
