/*
 * Checks that a rotated, moving frame takes points, directions and velocities to local space and
 * back unchanged, and that validation reports values that are not numbers. The round trips share
 * one frame that both travels and spins, so a term dropped from one direction of the velocity
 * conversion shows up as a difference. The validation test starts from a default frame and spoils
 * two of its fields.
 */
#include <Ai/Pathfinding/Common/zvaiReferenceFrame.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    zvaiReferenceFrame spinningFrame()
    {
        zvaiReferenceFrame frame;
        zvQuaternionf q;
        q.setAxisAngle(zvVector4f(0, 0, 1), zvSimdReal(0.7f));
        frame.m_transform.set(q, zvVector4f(3, -2, 1));
        frame.m_linearVelocity = zvVector4f(0.5f, 1.0f, 0);
        frame.m_angularVelocity = zvVector4f(0, 0, 0.4f);
        return frame;
    }

    // Compares x, y and z only; tests that care about the fourth component check it themselves.
    void expectNear(const zvVector4f& a, const zvVector4f& b, zvReal eps = 1e-5f)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a.getComponent(i), b.getComponent(i), eps) << i;
    }
} // namespace

TEST(zvaiReferenceFrameTest, PointsAndVelocitiesRoundTrip)
{
    const zvaiReferenceFrame frame = spinningFrame();
    const zvVector4f p(4, 5, 0.5f), v(1, -2, 0, 0.25f), f(0, 1, 0), up(0, 0, 1);
    zvVector4f local, world;
    frame.transformPointToLocal(p, local);
    world.setTransformedPos(frame.m_transform, local);
    expectNear(p, world);

    zvVector4f localVelocity, worldVelocity;
    frame.transformVelocityToLocal(p, v, localVelocity);
    frame.transformVelocityToWorld(local, localVelocity, worldVelocity);
    expectNear(v, worldVelocity);

    zvVector4f lp, lf, lv, lu, wp, wf, wv;
    frame.transformStateToLocal(p, f, v, up, lp, lf, lv, lu);
    // The fourth component of a velocity is a turning rate: the frame's 0.4 is taken off on the
    // way in, 0.25 - 0.4 = -0.15, and added back on the way out.
    EXPECT_NEAR(0.25f - 0.4f, lv.getComponent<3>(), 1e-6f);
    frame.transformStateToWorld(lp, lf, lv, up, wp, wf, wv);
    expectNear(p, wp);
    expectNear(f, wf);
    expectNear(v, wv);
    EXPECT_NEAR(0.25f, wv.getComponent<3>(), 1e-6f);

    // A point fixed in the frame moves with the frame: its local velocity is zero.
    zvVector4f carried;
    frame.transformVelocityToWorld(local, zvVector4f(0, 0, 0), carried);
    frame.transformVelocityToLocal(p, carried, localVelocity);
    expectNear(zvVector4f(0, 0, 0), localVelocity);
}

TEST(zvaiReferenceFrameTest, MovingAndValidation)
{
    zvaiReferenceFrame frame;
    EXPECT_FALSE(frame.isMoving());
    frame.m_angularVelocity = zvVector4f(0, 0, 1e-3f);
    EXPECT_TRUE(frame.isMoving());
    zvTest::MessageCapture capture;
    frame.validate();
    // A frame that moves but holds finite values must give no message with an id.
    EXPECT_EQ(0, capture.count("[0x"));
    frame.m_linearVelocity = zvVector4f(std::nanf(""), 0, 0);
    frame.m_transform.getTranslation() = zvVector4f(0, std::nanf(""), 0);
    frame.validate();
    EXPECT_TRUE(capture.hasId(0x4DFA1870));
    EXPECT_TRUE(capture.hasId(0x4DFA1871));
}
