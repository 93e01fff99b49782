/*
 * Runs the begin and end steps of the contact response modifiers on two hand-built bodies and
 * compares the result with numbers worked out separately. The begin step alters the body inputs or
 * velocities before a response; the end step undoes or blends that change afterwards. The tests
 * play the response itself by writing new velocities between the two calls.
 */
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Physics/ConstraintSolver/SimpleConstraints/zvpSimpleConstraintUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    /// A body input on an identity (or given) rotation with the world inverse inertia rows given.
    struct Body
    {
        explicit Body(const zvRotationf& r)
        {
            m_transform.set(r, zvVector4f(0, 0, 0));
            // Points into this same object, so a copied Body would still refer to the transform of
            // the one it was copied from.
            m_in.m_transform = &m_transform;
            m_in.m_massRelPos.set(0, 0, 0);
            m_in.m_invMasses.set(1, 2, 3, 0.5f);
            // Zero inertia by default; a test fills in just the rows it checks.
            for (int i = 0; i < 3; ++i)
                m_in.m_invInertia[i].set(0, 0, 0);
            m_vel.m_linear.set(0, 0, 0);
            m_vel.m_angular.set(0, 0, 0);
        }
        zvTransformf m_transform;
        zvpSimpleConstraintInfoInitInput m_in;
        zvpBodyVelocity m_vel;
    };

    zvRotationf identity()
    {
        zvRotationf r;
        r.setIdentity();
        return r;
    }

    // The normal is +y, so in the tests below y is the normal direction and x and z are
    // tangential.
    const zvContactPoint s_cp(zvVector4f(0, 0, 0), zvVector4f(0, 1, 0));
} // namespace

TEST(zvpModifierResponse, MassChangerScalesAlongTheBodyAxes)
{
    zvRotationf r;
    // A tilted unit axis makes the world tensor non-diagonal. Scaling the world rows directly
    // would then give a wrong result, which an identity rotation would not reveal.
    r.setAxisAngle(zvVector4f(0.6f, 0.0f, 0.8f), 0.7f);
    const float diag[3] = {1, 2, 3};
    const float factor[3] = {2, 3, 4};
    Body a(r), b(identity());
    // World tensor R diag R^T; the expected result is R diag(diag * factor) R^T.
    float expected[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            float w = 0, e = 0;
            for (int k = 0; k < 3; ++k)
            {
                w += r.getElement(i, k) * diag[k] * r.getElement(j, k);
                e += r.getElement(i, k) * diag[k] * factor[k] * r.getElement(j, k);
            }
            a.m_in.m_invInertia[i].setComponent(j, w);
            expected[i][j] = e;
        }
    b.m_in.m_invInertia[1].set(0, 5, 0);
    zvpMassChangerModifierConstraintAtom changer;
    changer.m_factorA.set(2, 3, 4, 0.25f);
    changer.m_factorB.set(3, 3, 3, 1);
    changer.collisionResponseBegin(s_cp, a.m_in, a.m_vel, b.m_in, b.m_vel);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.m_in.m_invInertia[i].getComponent(j), expected[i][j], 1e-5f) << i << j;
    // The fourth component is scaled by the fourth factor: 0.5 * 0.25 = 0.125.
    EXPECT_EQ(a.m_in.m_invMasses.getComponent(3), 0.125f);
    EXPECT_EQ(a.m_in.m_invMasses.getComponent(1), 6.0f);
    EXPECT_EQ(b.m_in.m_invInertia[1].getComponent(1), 15.0f) << "uniform factor: a plain scale";
}

TEST(zvpModifierResponse, MovingSurfaceAddsItsTangentialPartAndTakesItBack)
{
    Body a(identity()), b(identity());
    b.m_vel.m_linear.set(1, 1, 1);
    zvpMovingSurfaceModifierConstraintAtom surface;
    // The normal part, 3 along y, is dropped and (2, 0, 0) is added to B: x goes from 1 to 3, y
    // stays 1. The end step subtracts the same amount.
    surface.m_velocity.set(2, 3, 0);
    surface.collisionResponseBegin(s_cp, a.m_in, a.m_vel, b.m_in, b.m_vel);
    EXPECT_EQ(b.m_vel.m_linear.getComponent(0), 3.0f);
    EXPECT_EQ(b.m_vel.m_linear.getComponent(1), 1.0f) << "nothing along the normal";
    surface.collisionResponseEnd(s_cp, 0.0f, a.m_in, a.m_vel, b.m_in, b.m_vel);
    EXPECT_EQ(b.m_vel.m_linear.getComponent(0), 1.0f);
    EXPECT_EQ(b.m_vel.m_linear.getComponent(1), 1.0f);
}

// The end step moves from the saved velocity towards the new one by tau. A's x becomes 4 + 0.25 *
// (8 - 4) = 5, and B's angular y becomes 0.25 * 4 = 1. Had the second begin overwritten the first
// save, x would be 100 + 0.25 * (8 - 100) = 77.
TEST(zvpModifierResponse, SoftContactBlendsFromItsOwnSaveAndWarnsOnce)
{
    Body a(identity()), b(identity());
    zvpSoftContactModifierConstraintAtom soft;
    soft.m_tau = 0.25f;
    zvpSoftContactModifierConstraintAtom::SavedVelocities first, second;
    zvTest::MessageCapture capture;
    a.m_vel.m_linear.set(4, 0, 0);
    soft.collisionResponseBegin(s_cp, a.m_in, a.m_vel, b.m_in, b.m_vel, first);
    a.m_vel.m_linear.set(100, 0, 0);
    // A second response in between keeps its own save.
    soft.collisionResponseBegin(s_cp, a.m_in, a.m_vel, b.m_in, b.m_vel, second);
    a.m_vel.m_linear.set(8, 0, 0);
    b.m_vel.m_angular.set(0, 4, 0);
    soft.collisionResponseEnd(s_cp, 1.0f, a.m_in, a.m_vel, b.m_in, b.m_vel, first);
    EXPECT_EQ(a.m_vel.m_linear.getComponent(0), 5.0f);
    EXPECT_EQ(b.m_vel.m_angular.getComponent(1), 1.0f);
    // Two begin calls but one message: the warning switches itself off after its first use.
    EXPECT_EQ(capture.countId(0x12015a6e), 1);
    // The error handler is shared by the whole program, so the id is enabled again for later
    // tests.
    zvError::getInstance().setEnabled(0x12015a6e, true);
}

TEST(zvpModifierResponse, CenterOfMassChangerMovesTheArmAndPointVelocity)
{
    zvRotationf quarter;
    quarter.setAxisAngle(zvVector4f(0, 0, 1), 1.5707964f);
    Body a(quarter), b(identity());
    a.m_vel.m_angular.set(0, 0, 1);
    zvpCenterOfMassChangerModifierConstraintAtom com;
    com.m_displacementA.set(1, 0, 0);
    com.collisionResponseBegin(s_cp, a.m_in, a.m_vel, b.m_in, b.m_vel);
    // R d = (0, 1, 0); w x R d = (-1, 0, 0).
    EXPECT_NEAR(a.m_in.m_massRelPos.getComponent(1), -1.0f, 1e-6f);
    EXPECT_NEAR(a.m_vel.m_linear.getComponent(0), -1.0f, 1e-6f);
    a.m_vel.m_angular.set(0, 0, 2);
    // Takes back w x R d using the new angular velocity: for w = 2 it is (-2, 0, 0), so x becomes
    // -1 + 2 = 1. With the old w it would be 0.
    com.collisionResponseEnd(s_cp, 0.0f, a.m_in, a.m_vel, b.m_in, b.m_vel);
    EXPECT_NEAR(a.m_vel.m_linear.getComponent(0), 1.0f, 1e-6f) << "with the angular velocity after the response";
}
