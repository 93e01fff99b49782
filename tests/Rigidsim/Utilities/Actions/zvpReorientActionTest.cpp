/*
 * Checks an action that turns a body's up axis back into place with an angular impulse in each
 * step. referenceAcos recomputes the arc cosine on its own, so the library's result can be
 * compared bit by bit. The impulse tests put one body into chosen orientations; Reorient::step
 * then runs the action once and returns the angular impulse measured from a state captured
 * beforehand. The other tests cover a step of zero length, a default-built action and cloning onto
 * another body.
 */
#include <Rigidsim/Utilities/Actions/zvpReorientAction.h>

#include <Common/Base/Math/zvMath.h>
#include <Rigidsim/Utilities/Actions/zvpActionTestSupport.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{
    // Given as bits so that the constant is exactly the float nearest pi/2, which a bit-for-bit
    // comparison needs.
    constexpr float s_halfPi = std::bit_cast<float>(0x3FC90FDBu);

    /// The arc cosine as written out: polynomial arc sine, sign given back.
    float referenceAcos(float x)
    {
        // Clamping keeps the square root below real for inputs past 1: x = 2 counts as w = 1 and
        // gives 0.
        const float w = std::fmin(1.0f, std::fabs(x));
        float s;
        if (w < 0.0001f)
            s = w;
        else if (w > 0.5f)
        {
            // Near 1 the arc sine is too steep for the polynomial, so asin(w) = pi/2 - 2
            // asin(sqrt((1 - w) / 2)) moves its argument below 0.5. For w = 1 both z and r are 0
            // and s is exactly pi/2.
            const float z = (1.0f - w) * 0.5f;
            const float r = std::sqrt(z);
            const float p = (((0.0421632f * z + 0.024181312f) * z + 0.045470025f) * z + 0.074953005f) * z + 0.16666752f;
            s = s_halfPi - 2.0f * (p * z * r + r);
        }
        else
        {
            const float z = w * w;
            const float p = (((0.0421632f * z + 0.024181312f) * z + 0.045470025f) * z + 0.074953005f) * z + 0.16666752f;
            s = p * z * w + w;
        }
        // The arc sine is odd, so the sign dropped by fabs comes back here: x = -1 gives pi/2 +
        // pi/2 = pi.
        return s_halfPi - std::copysign(s, x);
    }

    struct Reorient : zvTest::IslandWorld
    {
        zvpRigidBody* m_body = add();
        /// The impulse one step of the action gives the body.
        zvVector4f step(zvpReorientAction& action, const zvStepInfo& info)
        {
            zvTest::BodyState before(m_body);
            action.applyAction(info);
            return before.angularImpulse();
        }
    };

    const zvStepInfo s_step(0.0f, 0.5f);
} // namespace

TEST(zvpReorientAction, ArcCosineIsThePolynomialBitForBit)
{
    // Covers both signs, both sides of the switch at 0.5, an input past 1, and 1e-4, which is not
    // below the small-value limit and so already takes the polynomial.
    for (float x : {1.0f, -1.0f, 0.5f, -0.5f, 0.50001f, 1e-4f, 0.99999f, 2.0f, 0.25f, -0.7f})
        EXPECT_EQ(std::bit_cast<zvUint32>(referenceAcos(x)),
                  std::bit_cast<zvUint32>(zvMath::acos(zvSimdReal(x)).getReal()))
            << x;
}

TEST(zvpReorientAction, ImpulseAndItsSign)
{
    Reorient w;
    zvpRigidBody* b = w.m_body;
    const zvVector4f z(0, 0, 1), y(0, 1, 0);
    const float strength = 3.0f, damping = 0.5f, invDt = s_step.m_invDeltaTime;

    // Upright: only the damping part, -damping x w x invDt.
    b->getMotion()->m_angularVelocity = zvVector4f(1, 2, 3);
    // Damping 0.5 times the inverse step 2 is 1, so the expected impulse is just the negated
    // velocity.
    zvpReorientAction upright(b, z, y, strength, damping);
    EXPECT_TRUE(zvTest::near3(zvVector4f(-1, -2, -3), w.step(upright, s_step), 1e-4f));

    // Rotated +90 degrees about its axis: turned back about -z.
    b->getMotion()->m_angularVelocity.setZero();
    zvQuaternionf q;
    q.setAxisAngle(z, s_halfPi);
    b->setRotation(q);
    // With no damping and no velocity the strength term stands alone: -3 x 1.5708 x 2, about -9.42
    // around z.
    zvpReorientAction side(b, z, y, strength, 0.0f);
    EXPECT_TRUE(zvTest::near3(zvVector4f(0, 0, -strength * s_halfPi * invDt), w.step(side, s_step), 1e-3f));

    // Upside down (half turn about x): the tie rule picks the sign from R alone.
    q.m_vec = zvVector4f(1, 0, 0, 0);
    b->setRotation(q);
    b->getMotion()->m_angularVelocity.setZero();
    const zvVector4f flipped = w.step(side, s_step);
    // The angle to make up is now pi, so the size doubles to about 18.85.
    EXPECT_NEAR(strength * 2.0f * s_halfPi * invDt, flipped.getComponent<2>(), 1e-3f);

    // Up along the rotation axis: theta = +pi/2 against R's sign, so the
    // dominant component of the impulse is never negative.
    b->setRotation(zvQuaternionf::getIdentity());
    for (float sign : {1.0f, -1.0f})
    {
        b->getMotion()->m_angularVelocity.setZero();
        const zvVector4f axis(0, sign, 0);
        zvpReorientAction parallel(b, axis, axis, strength, 0.0f);
        const zvVector4f j = w.step(parallel, s_step);
        EXPECT_NEAR(strength * s_halfPi * invDt, j.getComponent<1>(), 1e-3f) << sign;
    }
}

TEST(zvpReorientAction, ZeroStepWakesAndDefaultDoesNothing)
{
    zvTest::IslandWorld w;
    zvpRigidBody* b = w.add(zvpMotion::MOTION_DYNAMIC, ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    ASSERT_FALSE(b->isActive());
    b->getMotion()->m_angularVelocity = zvVector4f(1, 0, 0);
    zvpReorientAction action(b, zvVector4f(0, 0, 1), zvVector4f(0, 1, 0), 5.0f, 5.0f);
    // Start and end are the same time, so the step has no length. The body must wake, yet its
    // velocity stays exactly as set although strength and damping are both 5.
    action.applyAction(zvStepInfo(1.0f, 1.0f));
    EXPECT_TRUE(b->isActive());
    EXPECT_TRUE(b->getAngularVelocity().allExactlyEqual<3>(zvVector4f(1, 0, 0)));

    zvpReorientAction empty;
    empty.applyAction(s_step);
    EXPECT_EQ(ZV_NULL, empty.getEntity());
    EXPECT_EQ(0.0f, empty.m_strength);
}

TEST(zvpReorientAction, Clone)
{
    zvTest::IslandWorld w;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    zvpReorientAction action(a, zvVector4f(1, 0, 0), zvVector4f(0, 0, 1), 2.0f, 0.25f);
    action.setUserData(77);
    action.setName("chassis");
    zvArray<zvpEntity*> two, one;
    two.pushBack(a);
    two.pushBack(b);
    one.pushBack(b);
    zvArray<zvpPhantom*> none, phantom;
    // The refusal depends on the array not being empty; the pointer is no real phantom and must
    // not be followed.
    phantom.pushBack(reinterpret_cast<zvpPhantom*>(&w));
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_NULL, action.clone(two, none));
        EXPECT_TRUE(capture.hasId(0xF578EFCA));
        EXPECT_EQ(ZV_NULL, action.clone(one, phantom));
        EXPECT_TRUE(capture.hasId(0x2D353B28));
    }
    zvpReorientAction* copy = static_cast<zvpReorientAction*>(action.clone(one, none));
    ASSERT_NE(ZV_NULL, copy);
    EXPECT_EQ(b, copy->getEntity());
    EXPECT_TRUE(copy->m_rotationAxis.allExactlyEqual<4>(action.m_rotationAxis));
    EXPECT_TRUE(copy->m_upAxis.allExactlyEqual<4>(action.m_upAxis));
    EXPECT_EQ(2.0f, copy->m_strength);
    EXPECT_EQ(0.25f, copy->m_damping);
    // User data goes along with the copy, the name does not.
    EXPECT_EQ(77u, copy->getUserData());
    EXPECT_EQ(ZV_NULL, copy->getName());
    copy->removeReference();
}
