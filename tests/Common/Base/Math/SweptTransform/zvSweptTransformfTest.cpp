/*
 * Checks a motion state whose centre of mass moves between two times while its rotation goes from
 * one quaternion to another. The w of the first centre of mass holds the start time and the w of
 * the second holds the inverse of the duration, so a time t maps to the fraction (t - start) *
 * inverse. A helper builds the same motion for the tests, which then sample it, step it back,
 * freeze it or move it. An inverse duration of 0 marks a body that does not move.
 */
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Math/zvMathTestUtil.h>
#include <Support/zvTestSupport.h>

using namespace zvMathTest;

namespace
{
    // Builds a motion from time 1.0 to 1.1, so the inverse duration is 10. The centre of mass sits
    // at (0, 0.5, 0) in the body and is keyframed to arrive at (2, 0, 0) while the rotation goes
    // from 0.2 about x to 1.1 about z. The radius and velocity limits are checked right after
    // initMotionState, before the later calls can change them.
    zvMotionState makeMotion()
    {
        zvMotionState ms;
        zvQuaternionf q0;
        q0.setAxisAngle(zvVector4f(1, 0, 0, 0), 0.2f);
        ms.initMotionState(zvVector4f(0, 0, 0, 0), q0);
        EXPECT_EQ(ms.m_objectRadius, 1.0f);
        EXPECT_EQ(ms.m_maxLinearVelocity.m_value, 0);
        EXPECT_EQ(ms.m_maxAngularVelocity.m_value, 0);
        zvSweptTransformfUtil::setMotionStateCenterOfMassLocal(zvVector4f(0, 0.5f, 0, 0), ms);
        zvSweptTransformfUtil::setTimeInformation(1.0f, 10.0f, ms);
        zvQuaternionf q1;
        q1.setAxisAngle(zvVector4f(0, 0, 1, 0), 1.1f);
        zvSweptTransformfUtil::keyframeMotionState(zvStepInfo(1.0f, 1.1f), zvVector4f(2, 0, 0, 0), q1, ms);
        return ms;
    }
}

TEST(zvSweptTransformf, ExactAtZeroHalfAndOne)
{
    const zvMotionState ms = makeMotion();
    const zvSweptTransformf& st = ms.m_sweptTransform;
    zvQuaternionf q;
    zvSweptTransformfUtil::calcRotationAtT(st, zvSimdReal(0.0f), q);
    EXPECT_TRUE(q.m_vec.allEqual<4>(st.m_rotation0.m_vec, zvSimdReal(2e-7f)));
    zvSweptTransformfUtil::calcRotationAtT(st, zvSimdReal(1.0f), q);
    EXPECT_TRUE(q.m_vec.allEqual<4>(st.m_rotation1.m_vec, zvSimdReal(2e-7f)));
    zvSweptTransformfUtil::calcRotationAtT(st, zvSimdReal(0.5f), q);
    // At the halfway point the rotation must equal the normalised sum of the two end quaternions.
    zvVector4f half;
    half.setAdd(st.m_rotation0.m_vec, st.m_rotation1.m_vec);
    half.normalize<4, ZV_ACCURACY_FULL>();
    EXPECT_TRUE(q.m_vec.allEqual<4>(half, zvSimdReal(2e-7f)));

    zvTransformf t;
    // Time 1.1 is the fraction (1.1 - 1.0) * 10 = 1, the end of the motion, so the result has to
    // match the stored transform.
    zvSweptTransformfUtil::calcTransformAtTime(st, zvSimdReal(1.1f), t);
    EXPECT_TRUE(t.isApproximatelyEqual(ms.m_transform, 1e-5f));
    zvVector4f com;
    // The transform places the body's origin, not its centre of mass. The local centre has to be
    // sent through it before it can be compared with the path.
    com.setTransformedPos(t, st.m_centerOfMassLocal);
    EXPECT_TRUE(near3(com, 2, 0, 0, 1e-5f));
    // The base time and offset are passed separately: (1.0 + 0.05 - 1.0) * 10 = 0.5, the middle of
    // the path.
    zvSweptTransformfUtil::calcTransformAtTimeOffset(st, zvSimdReal(1.0f), zvSimdReal(0.05f), t);
    com.setTransformedPos(t, st.m_centerOfMassLocal);
    zvVector4f mid;
    mid.setInterpolate(st.m_centerOfMass0, st.m_centerOfMass1, zvSimdReal(0.5f));
    EXPECT_TRUE(near3(com, mid, 1e-5f));
}

TEST(zvSweptTransformf, TimeChecks)
{
    zvMotionState ms = makeMotion();
    zvTransformf t;
    {
        zvTest::MessageCapture cap;
        zvSweptTransformfUtil::calcTransformAtTime(ms.m_sweptTransform, zvSimdReal(1.1009f), t); // 0.9 % past the end
        EXPECT_TRUE(cap.lines().empty());
        zvSweptTransformfUtil::calcTransformAtTime(ms.m_sweptTransform, zvSimdReal(1.102f), t); // 2 % past
        EXPECT_EQ(cap.countId(0xF0FF0080), 1);
        EXPECT_TRUE(cap.contains("Disable this assert if it gets fired from your user code."));
        // This offset asks for a fraction of -5, well before the start, and is reported under a
        // different id.
        zvSweptTransformfUtil::calcTransformAtTimeOffset(ms.m_sweptTransform, zvSimdReal(1.0f), zvSimdReal(-0.5f), t);
        EXPECT_TRUE(cap.hasId(0xAD67FA3A));
    }
    {
        zvTest::MessageCapture cap;
        // An inverse duration of 0.005 means a period of 200, which is reported as a problem with
        // the time period itself.
        ms.m_sweptTransform.m_centerOfMass1.setW(zvSimdReal(0.005f));
        zvSweptTransformfUtil::calcTransformAtTime(ms.m_sweptTransform, zvSimdReal(1.0f), t);
        EXPECT_TRUE(cap.contains("zvSweptTransforms time period"));
        cap.clear();
        // With an inverse duration of 0 the body is static, so even time 50 must bring no message.
        ms.m_sweptTransform.m_centerOfMass1.setW(zvSimdReal(0.0f));
        zvSweptTransformfUtil::calcTransformAtTime(ms.m_sweptTransform, zvSimdReal(50.0f), t);
        EXPECT_TRUE(cap.lines().empty());
    }
}

TEST(zvSweptTransformf, BackStepAndFreeze)
{
    zvMotionState ms = makeMotion();
    const zvVector4f angle = ms.m_deltaAngle;
    // Stepping back to the start time leaves no duration at all. The remaining fraction is held at
    // epsilon instead of 0, so the inverse duration becomes 10 / epsilon, about 8.4e7, and stays
    // finite. The delta angle's w shrinks by the same factor.
    zvSweptTransformfUtil::backStepMotionState(zvSimdReal(1.0f), ms);
    const zvReal eps = 1.1920929e-07f;
    EXPECT_NEAR(ms.m_sweptTransform.m_centerOfMass1.getComponent<3>(), 10.0f / eps, 1e3f);
    EXPECT_NEAR(ms.m_deltaAngle.getComponent<3>(), angle.getComponent<3>() * eps, 1e-9f);

    ms = makeMotion();
    zvSweptTransformfUtil::freezeMotionState(zvSimdReal(0.5f), ms); // before t0: frozen at t0
    EXPECT_EQ(ms.m_sweptTransform.m_centerOfMass0.getComponent<3>(), 1.0f);
    EXPECT_EQ(ms.m_sweptTransform.m_centerOfMass1.getComponent<3>(), 0.0f);
    EXPECT_TRUE(ms.m_sweptTransform.m_rotation0.m_vec.allExactlyEqual<4>(ms.m_sweptTransform.m_rotation1.m_vec));
    zvVector4f com;
    // Freezing must also bring the stored transform into line, so that it puts the centre of mass
    // at the frozen position.
    com.setTransformedPos(ms.m_transform, ms.m_sweptTransform.m_centerOfMassLocal);
    EXPECT_TRUE(near3(com, ms.m_sweptTransform.m_centerOfMass0, 1e-5f));

    ms = makeMotion();
    zvTest::MessageCapture cap;
    // Time 1.5 lies past the end at 1.1, so the state cannot be frozen there without a message.
    zvSweptTransformfUtil::freezeMotionState(zvSimdReal(1.5f), ms);
    EXPECT_TRUE(cap.contains("Inconsistent time in motion state."));
}

TEST(zvSweptTransformf, MotionStateSetters)
{
    zvMotionState ms = makeMotion();
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 1, 0, 0), -0.4f);
    // The position given is that of the body's origin. The centre of mass follows from it through
    // the new rotation, the start time stays 1, and the inverse duration drops to 0 because a
    // placed body has no motion left.
    zvSweptTransformfUtil::setMotionStatePositionAndRotation(zvVector4f(5, 6, 7, 0), q, ms);
    const zvSweptTransformf& st = ms.m_sweptTransform;
    EXPECT_TRUE(near3(ms.m_transform.m_translation, 5, 6, 7, 0.0f));
    EXPECT_EQ(st.m_centerOfMass0.getComponent<3>(), 1.0f);
    EXPECT_EQ(st.m_centerOfMass1.getComponent<3>(), 0.0f);
    zvVector4f com;
    com.setTransformedPos(ms.m_transform, st.m_centerOfMassLocal);
    EXPECT_TRUE(near3(st.m_centerOfMass1, com, 1e-6f));

    zvSweptTransformfUtil::setMotionStatePosition(zvVector4f(0, 0, 0, 0), ms);
    com.setTransformedPos(ms.m_transform, st.m_centerOfMassLocal);
    EXPECT_TRUE(near3(st.m_centerOfMass0, com, 1e-6f));

    zvTransformf t;
    t.set(q, zvVector4f(1, 1, 1, 0));
    zvSweptTransformfUtil::setMotionStateFromTransform(t, ms);
    EXPECT_TRUE(ms.m_transform.isApproximatelyEqual(t, 0.0f));
    // Placing the body from a transform clears the delta angle, so no rotation is left over from
    // the keyframe.
    EXPECT_TRUE(near4(ms.m_deltaAngle, 0, 0, 0, 0, 0.0f));
}
