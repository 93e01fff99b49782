#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBodyCinfo.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpInertiaTensorComputer.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    const float s_pi = 3.14159265358979f;

    /// Releases the shapes made in one test.
    struct Shapes
    {
        template <typename T> T* add(T* shape)
        {
            m_shapes.push_back(shape);
            return shape;
        }
        ~Shapes()
        {
            for (auto it = m_shapes.rbegin(); it != m_shapes.rend(); ++it)
                (*it)->removeReference();
        }
        std::vector<zvpShape*> m_shapes;
    };

    zvMassProperties compute(const zvpShape* shape, float mass)
    {
        zvMassProperties out;
        zvpInertiaTensorComputer::computeShapeVolumeMassProperties(shape, mass, out);
        return out;
    }

    void expectNear(const zvMatrix3f& a, const zvMatrix3f& b, float tolerance)
    {
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(a(r, c), b(r, c), tolerance) << r << "," << c;
    }

    zvMatrix3f diagonal(float x, float y, float z)
    {
        zvMatrix3f m;
        m.setDiagonal(x, y, z);
        return m;
    }
} // namespace

TEST(zvpInertiaTensorComputer, PrimitivesMatchClosedFormsAtTheAskedMass)
{
    Shapes s;
    const float m = 2.0f, r = 0.5f, rho = 0.1f;
    struct Case
    {
        const zvpShape* m_shape;
        float m_volume;
        zvMatrix3f m_inertia;
    };
    std::vector<Case> cases;
    cases.push_back({s.add(new zvpSphereShape(r)), 4.0f / 3.0f * s_pi * r * r * r,
                     diagonal(0.4f * m * r * r, 0.4f * m * r * r, 0.4f * m * r * r)});
    {
        const float hx = 1 + rho, hy = 2 + rho, hz = 3 + rho;
        cases.push_back(
            {s.add(new zvpBoxShape(zvVector4f(1, 2, 3), rho)), 8 * hx * hy * hz,
             diagonal(m / 3 * (hy * hy + hz * hz), m / 3 * (hx * hx + hz * hz), m / 3 * (hx * hx + hy * hy))});
    }
    {
        // Capsule along y, length 2: the axial moment lands in yy.
        const float len = 2, vc = s_pi * r * r * len, vs = 4.0f / 3.0f * s_pi * r * r * r;
        const float mc = m * vc / (vc + vs), ms = m * vs / (vc + vs);
        const float across = mc * (len * len / 12 + r * r / 4) + ms * (0.4f * r * r + len * len / 4 + 3 * len * r / 8);
        cases.push_back({s.add(new zvpCapsuleShape(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), r)), vc + vs,
                         diagonal(across, mc * r * r / 2 + 0.4f * ms * r * r, across)});
    }
    {
        // Cylinder with a convex radius: longer by 2 rho, wider by rho.
        const float len = 2 + 2 * rho, rr = r + rho;
        const float across = m * (len * len / 12 + rr * rr / 4);
        cases.push_back({s.add(new zvpCylinderShape(zvVector4f(-1, 0, 0), zvVector4f(1, 0, 0), r, rho)),
                         s_pi * rr * rr * len, diagonal(m * rr * rr / 2, across, across)});
    }
    for (const Case& c : cases)
    {
        const zvMassProperties p = compute(c.m_shape, m);
        EXPECT_NEAR(p.m_volume, c.m_volume, 1e-5f * c.m_volume) << int(c.m_shape->getType());
        EXPECT_NEAR(p.m_mass, m, 1e-5f * m);
        expectNear(p.m_inertiaTensor, c.m_inertia, 1e-5f * c.m_inertia(0, 0));
    }

    // A tilted capsule gives R diag R^T.
    zvRotationf tilt;
    tilt.setAxisAngle(zvVector4f(0.70710678f, 0.70710678f, 0.0f), 0.7f);
    zvVector4f a, b;
    a.setRotatedDir(tilt, zvVector4f(0, 0, -1));
    b.setRotatedDir(tilt, zvVector4f(0, 0, 1));
    const zvMassProperties upright =
        compute(s.add(new zvpCapsuleShape(zvVector4f(0, 0, -1), zvVector4f(0, 0, 1), r)), m);
    const zvMassProperties tilted = compute(s.add(new zvpCapsuleShape(a, b, r)), m);
    zvMatrix3f expected;
    expected.setMul(tilt, upright.m_inertiaTensor);
    expected.setMulByTranspose(zvMatrix3f(expected), tilt);
    expectNear(tilted.m_inertiaTensor, expected, 1e-5f);
}

TEST(zvpInertiaTensorComputer, TreesPlaceAndSkipTheirChildren)
{
    Shapes s;
    zvpSphereShape* unit = s.add(new zvpSphereShape(1.0f));
    const zvVector4f centres[2] = {zvVector4f(-2, 0, 0, 1), zvVector4f(2, 0, 0, 1)};
    const zvMassProperties pair = compute(s.add(new zvpMultiSphereShape(centres, 2)), 2.0f);
    EXPECT_NEAR(pair.m_mass, 2.0f, 1e-6f);
    EXPECT_NEAR(pair.m_centerOfMass.getComponent<0>(), 0.0f, 1e-6f);
    expectNear(pair.m_inertiaTensor, diagonal(0.8f, 0.8f + 8.0f, 0.8f + 8.0f), 1e-5f);

    zvpBoxShape* box = s.add(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f));
    zvQsTransformf stretch, plain;
    stretch.set(zvVector4f(0, 0, 0), zvQuaternionf::getIdentity(), zvVector4f(2, 1, 1, 1));
    plain.set(zvVector4f(1, 0, 0), zvQuaternionf::getIdentity(), zvVector4f(1, 1, 1, 1));
    const zvMassProperties doubled = compute(s.add(new zvpConvexTransformShape(box, stretch)), 1.0f);
    EXPECT_NEAR(doubled.m_volume, 2.0f, 1e-6f);
    // A 2 x 1 x 1 box of mass 1.
    expectNear(doubled.m_inertiaTensor, diagonal(2.0f / 12, 5.0f / 12, 5.0f / 12), 1e-6f);
    const zvMassProperties moved = compute(s.add(new zvpConvexTransformShape(box, plain)), 1.0f);
    EXPECT_NEAR(moved.m_volume, 1.0f, 1e-6f);
    EXPECT_NEAR(moved.m_centerOfMass.getComponent<0>(), 1.0f, 1e-6f);

    // Children that add nothing leave the record as it was.
    zvTest::MessageCapture capture;
    zvMassProperties acc = compute(unit, 1.0f);
    const zvMassProperties before = acc;
    zvpInertiaTensorComputer::computeRecursiveShapeVolumeMassProperties(s.add(new zvpMultiSphereShape(centres, 0)),
                                                                        zvTransformf::getIdentity(), 0.0f, acc);
    zvpInertiaTensorComputer::computeRecursiveShapeVolumeMassProperties(s.add(new zvpListShape(ZV_NULL, 0)),
                                                                        zvTransformf::getIdentity(), 0.0f, acc);
    EXPECT_EQ(acc.m_mass, before.m_mass);
    EXPECT_EQ(acc.m_volume, before.m_volume);
}

TEST(zvpInertiaTensorComputer, FlatPlaneAndUnknownShapes)
{
    Shapes s;
    zvTest::MessageCapture capture;
    zvpSimpleMeshShape* mesh = s.add(new zvpSimpleMeshShape(0.0f));
    mesh->m_vertices.pushBack(zvVector4f(0, 0, 0));
    mesh->m_vertices.pushBack(zvVector4f(2, 0, 0));
    mesh->m_vertices.pushBack(zvVector4f(0, 3, 0));
    mesh->m_triangles.pushBack(zvpSimpleMeshShape::Triangle{0, 1, 2, 0});
    const zvMassProperties slab = compute(mesh, 1.0f);
    EXPECT_TRUE(capture.hasId(0x726807AA));
    EXPECT_NEAR(slab.m_volume, 3.0f * 0.01f, 1e-7f);
    EXPECT_NEAR(slab.m_mass, 1.0f, 1e-6f);

    struct Case
    {
        zvpShape* m_shape;
        std::vector<zvUint32> m_ids;
    };
    zvpShape* multiRay = s.add(new zvpSphereShape(1.0f));
    multiRay->setType(zvcdShapeType::MULTI_RAY);
    zvpShape* user = s.add(new zvpSphereShape(1.0f));
    user->setType(zvcdShapeType::USER0);
    const Case cases[] = {
        {s.add(new zvpPlaneShape(zvVector4f(0, 1, 0), zvVector4f(0, 0, 0), zvVector4f(1, 1, 1))),
         {0x3BFB9E62, 0x726807AA, 0x72680769}},
        {multiRay, {0x57CA2117, 0x72680769}},
        {user, {0x7D6A631A, 0x72680769}},
        {ZV_NULL, {0x4EAA489F}},
    };
    for (const Case& c : cases)
    {
        capture.clear();
        zvMassProperties out;
        out.m_mass = 7.0f;
        zvpInertiaTensorComputer::computeShapeVolumeMassProperties(c.m_shape, 1.0f, out);
        EXPECT_EQ(out.m_mass, 7.0f);
        EXPECT_EQ(out.m_volume, 0.0f);
        for (zvUint32 id : c.m_ids)
            EXPECT_TRUE(capture.hasId(id)) << std::hex << id;
    }
    capture.clear();
    zvpRigidBodyCinfo cinfo;
    cinfo.m_mass = 3.0f;
    zvpInertiaTensorComputer::setShapeVolumeMassProperties(ZV_NULL, 1.0f, cinfo);
    zvMassProperties untouched;
    zvpInertiaTensorComputer::computeRecursiveShapeVolumeMassProperties(ZV_NULL, zvTransformf::getIdentity(), 0.0f,
                                                                        untouched);
    EXPECT_TRUE(capture.hasId(0x69E12AF9));
    EXPECT_TRUE(capture.hasId(0x3639FFF5));
    EXPECT_EQ(cinfo.m_mass, 3.0f);
    EXPECT_EQ(untouched.m_mass, 0.0f);
}

TEST(zvpInertiaTensorComputer, SeededTreesFollowTransformsAndLists)
{
    std::mt19937 rng(61);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), pos(0.2f, 1.0f);
    for (int seed = 0; seed < 40; seed++)
    {
        Shapes s;
        auto primitive = [&]() -> zvpShape*
        {
            const zvVector4f c(u(rng) * 2, u(rng) * 2, u(rng) * 2);
            zvTransformf place;
            place.set(zvQuaternionf::getIdentity(), c);
            zvpShape* child;
            switch (rng() % 3)
            {
            case 0:
                child = s.add(new zvpSphereShape(pos(rng)));
                break;
            case 1:
                child = s.add(new zvpBoxShape(zvVector4f(pos(rng), pos(rng), pos(rng)), 0.05f));
                break;
            default:
                child = s.add(new zvpCapsuleShape(zvVector4f(0, 0, 0), zvVector4f(u(rng), u(rng), u(rng)), pos(rng)));
            }
            return s.add(new zvpTransformShape(child, place));
        };
        zvpShape* a = primitive();
        zvpShape* b = primitive();
        const zvpShape* children[2] = {a, b};
        zvpShape* list = s.add(new zvpListShape(children, 2));

        // The list equals A and B combined, each at its own volume as mass.
        const zvMassProperties pa = compute(a, 1.0f), pb = compute(b, 1.0f), pl = compute(list, 1.0f);
        zvArray<zvMassElement> elements;
        zvMassProperties wa = pa, wb = pb;
        zvpInertiaTensorComputer::multiplyMassProperties(zvSimdReal(pa.m_volume), wa);
        zvpInertiaTensorComputer::multiplyMassProperties(zvSimdReal(pb.m_volume), wb);
        elements.pushBack(zvMassElement(wa, zvTransformf::getIdentity()));
        elements.pushBack(zvMassElement(wb, zvTransformf::getIdentity()));
        zvMassProperties combined;
        ASSERT_TRUE(zvInertiaTensorComputer::combineMassProperties(elements, combined).isSuccess());
        zvpInertiaTensorComputer::multiplyMassProperties(zvSimdReal(1.0f / combined.m_mass), combined);
        EXPECT_NEAR(pl.m_volume, pa.m_volume + pb.m_volume, 1e-4f * pl.m_volume);
        expectNear(pl.m_inertiaTensor, combined.m_inertiaTensor, 1e-4f * (1 + pl.m_inertiaTensor(0, 0)));

        // Wrapped in T: the centre moves by T, the inertia turns by R.
        zvRotationf rot;
        rot.setAxisAngle(zvVector4f(0.6f, 0.0f, 0.8f), u(rng) * 3);
        const zvTransformf t(rot, zvVector4f(u(rng), u(rng), u(rng)));
        const zvMassProperties wrapped = compute(s.add(new zvpTransformShape(list, t)), 1.0f);
        zvVector4f centre;
        centre.setTransformedPos(t, pl.m_centerOfMass);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(wrapped.m_centerOfMass.getComponent(k), centre.getComponent(k), 1e-4f);
        zvMatrix3f turned;
        turned.setMul(rot, pl.m_inertiaTensor);
        turned.setMulByTranspose(zvMatrix3f(turned), rot);
        expectNear(wrapped.m_inertiaTensor, turned, 1e-4f * (1 + pl.m_inertiaTensor(0, 0)));
    }
}

TEST(zvpInertiaTensorComputer, ConditioningAndCinfoCopies)
{
    zvTest::MessageCapture capture;
    zvpRigidBodyCinfo cinfo;
    cinfo.m_inertiaTensor.setColumns(zvVector4f(100, 0.5f, 0), zvVector4f(0.5f, 1, 0), zvVector4f(0, 0, 1));
    zvpInertiaTensorComputer::limitInertiaRatio(10.0f, cinfo);
    EXPECT_EQ(cinfo.m_inertiaTensor(1, 1), 10.0f);
    EXPECT_EQ(cinfo.m_inertiaTensor(2, 2), 10.0f);
    EXPECT_EQ(cinfo.m_inertiaTensor(0, 0), 100.0f);
    EXPECT_EQ(cinfo.m_inertiaTensor(0, 1), 0.5f);
    const zvMatrix3f kept = cinfo.m_inertiaTensor;
    for (float bad : {0.0f, -2.0f, std::nanf("")})
        zvpInertiaTensorComputer::limitInertiaRatio(bad, cinfo);
    expectNear(cinfo.m_inertiaTensor, kept, 0.0f);

    zvMassProperties unitBox, stretched;
    zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(1, 1, 1), 5.0f, unitBox);
    zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(2, 3, 4), 5.0f, stretched);
    zvpInertiaTensorComputer::stretchMassProperties(zvVector4f(2, 3, 4), unitBox);
    EXPECT_NEAR(unitBox.m_volume, stretched.m_volume, 1e-4f);
    EXPECT_EQ(unitBox.m_mass, 5.0f);
    expectNear(unitBox.m_inertiaTensor, stretched.m_inertiaTensor, 1e-4f);

    zvpInertiaTensorComputer::copyMassPropertiesWithDensity(stretched, zvSimdReal(0.5f), cinfo);
    EXPECT_FLOAT_EQ(cinfo.m_mass, 0.5f * 192.0f);
    EXPECT_FLOAT_EQ(cinfo.m_inertiaTensor(2, 2), stretched.m_inertiaTensor(2, 2) * 96.0f / 5.0f);

    // A record without mass must not write infinities into the cinfo.
    const zvpRigidBodyCinfo before = cinfo;
    zvMassProperties massless;
    massless.m_volume = 1.0f;
    zvpInertiaTensorComputer::copyMassPropertiesWithMass(massless, zvSimdReal(2.0f), cinfo);
    zvpInertiaTensorComputer::copyMassPropertiesWithDensity(massless, zvSimdReal(2.0f), cinfo);
    EXPECT_EQ(capture.countId(0xF0ED3DE1), 2);
    EXPECT_EQ(cinfo.m_mass, before.m_mass);
    expectNear(cinfo.m_inertiaTensor, before.m_inertiaTensor, 0.0f);
}

TEST(zvpInertiaTensorComputer, BalancesAChainFromAFixedBody)
{
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
    auto body = [&](int motionType, const zvMatrix3f& inertia)
    {
        zvpRigidBodyCinfo c;
        c.m_shape = box;
        c.m_motionType = zvInt8(motionType);
        c.m_mass = 1.0f;
        c.m_inertiaTensor = inertia;
        return new zvpRigidBody(c);
    };
    zvpRigidBody* fixed = body(zvpMotion::MOTION_FIXED, diagonal(1, 1, 1));
    zvpRigidBody* a = body(zvpMotion::MOTION_BOX_INERTIA, diagonal(1, 2, 1));
    zvpRigidBody* b = body(zvpMotion::MOTION_BOX_INERTIA, diagonal(5, 4, 3));
    zvMatrix3f fixedBefore, bBefore;
    fixed->getMotion()->getInertiaLocal(fixedBefore);
    b->getMotion()->getInertiaLocal(bBefore);

    zvpConstraintInstance* constraints[2] = {new zvpConstraintInstance(a, b, ZV_NULL),
                                             new zvpConstraintInstance(fixed, a, ZV_NULL)};
    zvpInertiaTensorComputer::balanceConstraintTreeInertias(constraints, 2, fixed, 2.0f);

    // B is a leaf (value 5); A rises to max(min(5, 2 x 2), 5) = 5 on every axis.
    zvMatrix3f ia, ib, ifixed;
    a->getMotion()->getInertiaLocal(ia);
    b->getMotion()->getInertiaLocal(ib);
    fixed->getMotion()->getInertiaLocal(ifixed);
    expectNear(ia, diagonal(5, 5, 5), 1e-5f);
    expectNear(ib, bBefore, 0.0f);
    expectNear(ifixed, fixedBefore, 0.0f);

    for (zvpConstraintInstance* c : constraints)
        c->removeReference();
    for (zvpRigidBody* r : {fixed, a, b})
        r->removeReference();
    box->removeReference();
}
