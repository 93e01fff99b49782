/*
 * Checks the construction info of a rigid body: the values of a fresh object, and the setters that
 * copy mass properties and a transform into it. Comparisons are exact except for the rotation,
 * which is converted from a matrix to a quaternion and gets a tolerance.
 */
#include <Rigidsim/Dynamics/Entity/zvpRigidBodyCinfo.h>

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/GeometryUtilities/Inertia/zvMassProperties.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // Checks w too, which for positions and velocities must be 0.
    void expectVector(const zvVector4f& v, zvReal x, zvReal y, zvReal z, zvReal w)
    {
        EXPECT_EQ(x, v.getComponent<0>());
        EXPECT_EQ(y, v.getComponent<1>());
        EXPECT_EQ(z, v.getComponent<2>());
        EXPECT_EQ(w, v.getComponent<3>());
    }
} // namespace

TEST(zvpRigidBodyCinfo, Defaults)
{
    const zvpRigidBodyCinfo c;
    EXPECT_EQ(0u, c.m_collisionFilterInfo);
    EXPECT_EQ(ZV_NULL, c.m_shape);
    expectVector(c.m_position, 0, 0, 0, 0);
    // The identity quaternion: the real part is stored last, in w.
    expectVector(c.m_rotation.m_vec, 0, 0, 0, 1);
    expectVector(c.m_linearVelocity, 0, 0, 0, 0);
    expectVector(c.m_angularVelocity, 0, 0, 0, 0);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(row == col ? 1.0f : 0.0f, c.m_inertiaTensor.getElement(row, col));
    expectVector(c.m_centerOfMass, 0, 0, 0, 0);
    EXPECT_EQ(1.0f, c.m_mass);
    EXPECT_EQ(0.0f, c.m_linearDamping);
    EXPECT_EQ(0.05f, c.m_angularDamping);
    EXPECT_EQ(1.0f, c.m_gravityFactor);
    EXPECT_EQ(0.5f, c.m_friction);
    EXPECT_EQ(0.0f, c.m_rollingFrictionMultiplier);
    EXPECT_EQ(0.4f, c.m_restitution);
    EXPECT_EQ(200.0f, c.m_maxLinearVelocity);
    EXPECT_EQ(200.0f, c.m_maxAngularVelocity);
    // Enum defaults are compared as plain numbers, so a changed numbering shows up here.
    EXPECT_EQ(1, c.m_motionType);
    EXPECT_TRUE(c.m_enableDeactivation);
    EXPECT_EQ(2, c.m_solverDeactivation);
    EXPECT_EQ(-1.0f, c.m_allowedPenetrationDepth);
    EXPECT_EQ(1.0f, c.m_timeFactor);
    EXPECT_EQ(ZV_NULL, c.m_localFrame);
    EXPECT_EQ(1, c.m_collisionResponse);
    EXPECT_EQ(0xFFFF, c.m_contactPointCallbackDelay);
    EXPECT_EQ(-1, c.m_qualityType);
    EXPECT_EQ(0, c.m_autoRemoveLevel);
    EXPECT_EQ(0, c.m_responseModifierFlags);
    EXPECT_EQ(0, c.m_numShapeKeysInContactPointProperties);
    EXPECT_FALSE(c.m_forceCollideOntoPpu);
}

TEST(zvpRigidBodyCinfo, MassPropertiesAndTransform)
{
    zvMassProperties mp;
    // Differs from the mass, so that taking the wrong member would give 2 instead of 3.
    mp.m_volume = 2.0f;
    mp.m_mass = 3.0f;
    mp.m_centerOfMass.set(1, 2, 3, 0);
    // Three different diagonal values, so that swapped columns are noticed.
    mp.m_inertiaTensor.setColumns(zvVector4f(4, 0, 0), zvVector4f(0, 5, 0), zvVector4f(0, 0, 6));
    zvpRigidBodyCinfo c;
    c.setMassProperties(mp);
    EXPECT_EQ(3.0f, c.m_mass) << "the volume is not used";
    expectVector(c.m_centerOfMass, 1, 2, 3, 0);
    EXPECT_EQ(4.0f, c.m_inertiaTensor.getElement(0, 0));
    EXPECT_EQ(5.0f, c.m_inertiaTensor.getElement(1, 1));
    EXPECT_EQ(6.0f, c.m_inertiaTensor.getElement(2, 2));

    // A quarter turn about z.
    zvTransformf t;
    t.setIdentity();
    // The columns are the images of the axes: x goes to y, and y goes to -x. The matching
    // quaternion is (0, 0, sin 45°, cos 45°), which is why z and w are both expected near 0.7071.
    t.getRotation().setColumns(zvVector4f(0, 1, 0), zvVector4f(-1, 0, 0), zvVector4f(0, 0, 1));
    t.getTranslation().set(7, 8, 9, 0);
    c.setTransform(t);
    expectVector(c.m_position, 7, 8, 9, 0);
    const zvReal h = 0.70710678f;
    EXPECT_NEAR(0.0f, c.m_rotation.m_vec.getComponent<0>(), 1e-6f);
    EXPECT_NEAR(0.0f, c.m_rotation.m_vec.getComponent<1>(), 1e-6f);
    EXPECT_NEAR(h, c.m_rotation.m_vec.getComponent<2>(), 1e-6f);
    EXPECT_NEAR(h, c.m_rotation.m_vec.getComponent<3>(), 1e-6f);
}
