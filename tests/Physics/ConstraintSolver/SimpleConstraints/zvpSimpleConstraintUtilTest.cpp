/*
 * Exercises the two-body contact utility on small cases whose answers can be worked out by hand.
 * Helpers make body inputs, a basis with the normal along y, and solver parameters; buildInfo
 * turns these into a constraint info, and solveContact then changes the two body velocities in
 * place and returns the normal impulse. The tests read the outcome from that return value, from
 * the velocities and from computeRelativeVelocity, whose component 0 is the normal and component 1
 * the x tangent. A negative normal component means the bodies approach. The info has to be built
 * before either function uses it.
 */
#include <Physics/ConstraintSolver/SimpleConstraints/zvpSimpleConstraintUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    namespace util = zvpSimpleConstraintUtil;

    // The inertia is the same about each axis, which keeps the expected values simple. It is given
    // twice, as a diagonal matrix and in the xyz lanes of m_invMasses, and the two must agree; the
    // w lane holds the inverse mass.
    zvpSimpleConstraintInfoInitInput body(zvReal invMass, const zvVector4f& arm, zvReal invInertia = 1.0f)
    {
        zvpSimpleConstraintInfoInitInput in;
        in.m_massRelPos = arm;
        in.m_invInertia[0] = zvVector4f(invInertia, 0.0f, 0.0f);
        in.m_invInertia[1] = zvVector4f(0.0f, invInertia, 0.0f);
        in.m_invInertia[2] = zvVector4f(0.0f, 0.0f, invInertia);
        in.m_invMasses = zvVector4f(invInertia, invInertia, invInertia, invMass);
        return in;
    }

    /// Normal +y (A above B), tangents x and z.
    zvMatrix3f yBasis()
    {
        // Column 0 is the normal and columns 1 and 2 the tangents; the component indices used in
        // the tests follow this order.
        zvMatrix3f b;
        b.setColumns(zvVector4f(0.0f, 1.0f, 0.0f), zvVector4f(1.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 1.0f));
        return b;
    }

    zvpSimpleConstraintUtilCollideParams params(zvReal friction, zvReal restitution)
    {
        zvpSimpleConstraintUtilCollideParams p;
        p.m_friction = friction;
        p.m_restitution = restitution;
        // Far above any impulse these scenes need, so the limit plays no part unless a test lowers
        // it.
        p.m_maxImpulse = 1e6f;
        p.m_separatingVelocityLimit = 10.0f;
        return p;
    }

    /// Two unit point masses: A above B, arms along the normal, so nothing couples the three axes.
    struct Contact
    {
        zvpSimpleConstraintInfo m_info;
        zvpBodyVelocity m_a{zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 0.0f)};
        zvpBodyVelocity m_b{zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 0.0f)};

        explicit Contact(zvReal invMassB = 1.0f)
        {
            // Each arm is parallel to the normal, so a normal impulse has no torque. A tangential
            // one still turns the bodies, but the test cases read back relative velocity at the
            // contact.
            util::buildInfo(body(1.0f, zvVector4f(0.0f, -0.5f, 0.0f)), body(invMassB, zvVector4f(0.0f, 0.5f, 0.0f)),
                            yBasis(), m_info);
        }
        zvVector4f relative() const { return util::computeRelativeVelocity(m_info, m_a, m_b); }
    };
} // namespace

TEST(zvpSimpleConstraintUtil, InfoHoldsTheEffectiveMassAndItsInverse)
{
    // Off-centre arms couple the axes: K must be J M^-1 J^T and K^-1 its inverse.
    zvpSimpleConstraintInfo info;
    zvpSimpleConstraintInfoInitInput a = body(0.5f, zvVector4f(0.3f, -0.4f, 0.2f), 2.0f);
    zvpSimpleConstraintInfoInitInput b = body(0.25f, zvVector4f(-0.1f, 0.6f, 0.5f), 0.5f);
    util::buildInfo(a, b, yBasis(), info);
    const zvMatrix3f basis = yBasis();
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
        {
            // The basis is orthonormal, so the linear part is the sum of inverse masses, 0.5 +
            // 0.25 = 0.75, on the diagonal and zero elsewhere.
            double expected = i == j ? 0.75 : 0.0;
            for (const auto* in : {&a, &b})
            {
                zvVector4f ri, rj;
                ri.setCross(in->m_massRelPos, basis.getColumn(i));
                rj.setCross(in->m_massRelPos, basis.getColumn(j));
                // With equal inertia about every axis the angular term reduces to the inverse
                // inertia times the dot product of the two arm-cross-axis vectors. The sign given
                // to a body cancels in the product.
                expected += double(in->m_invInertia[0].getComponent<0>()) * ri.dot<3>(rj).getReal();
            }
            EXPECT_NEAR(info.m_massMatrix[i].getComponent(j), expected, 1e-5) << i << j;
            zvReal product = 0.0f;
            for (int m = 0; m < 3; m++)
                product += info.m_massMatrix[i].getComponent(m) * info.m_invMass[m].getComponent(j);
            EXPECT_NEAR(product, i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
        }
    // The fourth lane of the first column holds the reciprocal of the normal diagonal entry, so
    // their product must be 1.
    EXPECT_NEAR(info.m_massMatrix[0].getComponent<3>() * info.m_massMatrix[0].getComponent<0>(), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(info.m_bodyInfo[0].m_mass, 2.0f);
    EXPECT_FLOAT_EQ(info.m_bodyInfo[1].m_mass, 4.0f);
}

TEST(zvpSimpleConstraintUtil, SingularMatrixGivesFiniteRowsAndNaNIsReported)
{
    zvVector4f zero[3] = {zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 0.0f)};
    zvVector4f out[3];
    {
        zvTest::MessageCapture capture;
        // An all-zero matrix has no inverse, yet with a tolerance of 0 the call must still give
        // finite rows and stay silent.
        util::invert3x3Info(zero, out, 0.0f);
        EXPECT_FALSE(capture.contains("Inverted matrix is invalid"));
        for (const zvVector4f& r : out)
            EXPECT_TRUE(r.isOk<3>());
    }
    zvVector4f nan[3] = {zvVector4f(NAN, 0.0f, 0.0f), zvVector4f(0.0f, 1.0f, 0.0f), zvVector4f(0.0f, 0.0f, 1.0f)};
    // A fresh capture starts here, so the message found below can come only from the NaN input.
    zvTest::MessageCapture capture;
    util::invert3x3Info(nan, out, 0.0f);
    EXPECT_TRUE(capture.contains("Inverted matrix is invalid"));
}

TEST(zvpSimpleConstraintUtil, FastSeparationIsLeftAlone)
{
    Contact c;
    c.m_a.m_linear = zvVector4f(0.3f, 20.0f, 0.0f);
    zvpSimpleConstraintUtilCollideParams p = params(0.5f, 0.5f);
    // The bodies separate at 20, above the limit of 10 set in params, so the contact is skipped.
    // The velocities are compared exactly because nothing may be written, friction on the x motion
    // included.
    EXPECT_EQ(util::solveContact(c.m_info, p, c.m_a, c.m_b), 0.0f);
    EXPECT_EQ(c.m_a.m_linear.getComponent<1>(), 20.0f);
    EXPECT_EQ(c.m_a.m_linear.getComponent<0>(), 0.3f);
}

TEST(zvpSimpleConstraintUtil, ElasticHeadOnHitReversesTheNormalVelocity)
{
    Contact c;
    c.m_a.m_linear = zvVector4f(0.0f, -3.0f, 0.0f);
    c.m_b.m_linear = zvVector4f(0.0f, 1.0f, 0.0f);
    zvpSimpleConstraintUtilCollideParams p = params(0.0f, 1.0f);
    const zvReal impulse = util::solveContact(c.m_info, p, c.m_a, c.m_b);
    EXPECT_NEAR(impulse, 4.0f, 1e-5f); // reduced mass 0.5 times the change of 8
    // The approach speed was -3 - 1 = -4, and a restitution of 1 turns it into +4.
    EXPECT_NEAR(c.relative().getComponent<0>(), 4.0f, 1e-5f);
    EXPECT_FALSE(p.m_maxImpulseReached);
}

TEST(zvpSimpleConstraintUtil, FrictionCone)
{
    struct Case
    {
        const char* m_name;
        zvReal m_tangential;
        bool m_sticks;
    };
    // Approaching at 2 with e = 0 needs a normal impulse of 1; mu = 0.5 holds a tangential impulse up to 0.5,
    // which removes a tangential velocity up to 1.
    for (const Case& k : {Case{"inside", 0.6f, true}, Case{"sliding", 3.0f, false}})
    {
        Contact c;
        c.m_a.m_linear = zvVector4f(k.m_tangential, -2.0f, 0.0f);
        zvpSimpleConstraintUtilCollideParams p = params(0.5f, 0.0f);
        const zvReal l0 = util::solveContact(c.m_info, p, c.m_a, c.m_b);
        const zvVector4f u = c.relative();
        EXPECT_NEAR(u.getComponent<0>(), 0.0f, 1e-5f) << k.m_name;
        // The tangential impulse is what A's tangential velocity lost (mass 1).
        const zvReal tangentImpulse = k.m_tangential - c.m_a.m_linear.getComponent<0>();
        // At 0.6 the contact sticks and the friction stays under its bound. At 3.0 the bound of
        // 0.5 is reached first, so the impulse must equal friction times the normal impulse.
        if (k.m_sticks)
        {
            EXPECT_NEAR(u.getComponent<1>(), 0.0f, 1e-6f) << k.m_name;
            EXPECT_LT(tangentImpulse, 0.5f * l0) << k.m_name;
        }
        else
            EXPECT_NEAR(tangentImpulse, 0.5f * l0, 1e-6f) << k.m_name;
        EXPECT_NEAR(l0, 1.0f, 1e-5f) << k.m_name;
    }
}

TEST(zvpSimpleConstraintUtil, SmallImpulseLimitCapsTheNormalImpulse)
{
    for (zvReal friction : {0.0f, 0.5f})
    {
        Contact c;
        // Gives a tangential speed of 0 without friction and 2 with it, so the cap is tested with
        // and without friction at work.
        c.m_a.m_linear = zvVector4f(friction * 4.0f, -2.0f, 0.0f);
        zvpSimpleConstraintUtilCollideParams p = params(friction, 0.0f);
        p.m_maxImpulse = 0.25f;
        EXPECT_NEAR(util::solveContact(c.m_info, p, c.m_a, c.m_b), 0.25f, 1e-6f) << friction;
        EXPECT_TRUE(p.m_maxImpulseReached) << friction;
        // Stopping the approach would take an impulse of 1. The capped 0.25 changes each unit mass
        // by 0.25, so the normal velocity goes from -2 to just -1.5.
        EXPECT_NEAR(c.relative().getComponent<0>(), -1.5f, 1e-5f) << friction;
    }
}

TEST(zvpSimpleConstraintUtil, FixedBodyKeepsItsVelocities)
{
    zvpSimpleConstraintInfo info;
    // Zero inverse mass and zero inverse inertia make the second body immovable, while the
    // off-centre arms still couple the axes of the first.
    util::buildInfo(body(1.0f, zvVector4f(0.2f, -0.5f, 0.1f)), body(0.0f, zvVector4f(0.3f, 0.5f, 0.0f), 0.0f), yBasis(),
                    info);
    zvpBodyVelocity a{zvVector4f(0.5f, -2.0f, 0.1f), zvVector4f(0.3f, 0.0f, 0.2f)};
    zvpBodyVelocity b{zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 0.0f)};
    zvpSimpleConstraintUtilCollideParams p = params(0.3f, 0.2f);
    EXPECT_GT(util::solveContact(info, p, a, b), 0.0f);
    // Exact equality is right here: any impulse times a zero inverse mass is zero, so not even
    // rounding may show.
    EXPECT_TRUE(b.m_linear.allExactlyEqual<3>(zvVector4f(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(b.m_angular.allExactlyEqual<3>(zvVector4f(0.0f, 0.0f, 0.0f)));
    EXPECT_GE(util::computeRelativeVelocity(info, a, b).getComponent<0>(), -1e-5f);
}

TEST(zvpSimpleConstraintUtil, InverseEffectiveMassUsesTheRotatedAngularPart)
{
    zvRotationf r;
    // A quarter turn about z, which swaps the x and y inertias; without the rotation the angular
    // part below would be 1/4 instead of 1/2.
    r.setColumns(zvVector4f(0.0f, 1.0f, 0.0f), zvVector4f(-1.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 1.0f));
    util::BodyMass m{zvVector4f(2.0f, 4.0f, 0.0f, 0.5f), &r};
    // R^T (0, 1, 0) = (1, 0, 0): inertia 2. Linear (1, 1, 0) over mass 0.5. A zero inertia floors at FLT_EPSILON.
    EXPECT_FLOAT_EQ(util::getInverseEffectiveMass(m, zvVector4f(1.0f, 1.0f, 0.0f), zvVector4f(0.0f, 1.0f, 0.0f)),
                    4.0f + 0.5f);
    // The z inertia is 0, so the floor gives about 1 / 1.19e-7, or 8.4 million: large but finite.
    EXPECT_GT(util::getInverseEffectiveMass(m, zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 1.0f)), 1e6f);
}
