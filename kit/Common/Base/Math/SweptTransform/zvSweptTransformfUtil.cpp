/*
 * Evaluates a sweep at a time within its step and edits motion states so that sweep and body frame
 * agree. A time becomes a fraction u of the step, rotation and centre of mass are blended at u,
 * and the body origin follows by subtracting the rotated local centre. The w lanes of the two
 * centres carry the start time and inverse delta time, so code that writes a centre must also
 * settle its w. Keyframing, back-stepping and freezing write the sweep first and rebuild the
 * transform from its end, while the setters that take a pose go from transform to sweep.
 */
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>

namespace
{
    void checkedU(const zvSweptTransformf& st, zvSimdReal time, zvSimdReal offset, int id, zvSimdReal& uOut)
    {
        const zvSimdReal d = st.getInvDeltaTime();
        ZV_ASSERT(id, d.isEqualZero() || d.isGreater(zvSimdReal(0.01f)),
                  "zvSweptTransforms time period (which corresponds to simulation-step deltaTime) is neither set to "
                  "infinity (as for fixed/not-integrated motion) nor is less than 100 seconds.");
        // Subtracting the start time first leaves a small difference, so a small offset is not
        // lost against a large time. With t0 = 2, d = 60, time = 2.0125 and no offset, u is 0.75;
        // with d = 0, u is 0 at any finite time.
        const zvSimdReal u = (time - st.getBaseTime() + offset) * d;
        ZV_ASSERT(id, u.isGreaterEqualZero() && u.isLessEqual(zvSimdReal(1.01f)),
                  "Disable this assert if it gets fired from your user code. It is only used to check internal consistency.");
        // u is passed on unclamped, so callers can receive a value slightly above 1.
        uOut = u;
    }

    void rebuildTransform(zvMotionState& ms)
    {
        const zvSweptTransformf& st = ms.m_sweptTransform;
        // The rotation has to be set first, because the offset below is turned by it.
        ms.m_transform.m_rotation.setFromQuaternion(st.m_rotation1);
        zvVector4f r;
        r.setRotatedDir(ms.m_transform.m_rotation, st.m_centerOfMassLocal);
        ms.m_transform.m_translation.setSub(st.m_centerOfMass1, r);
    }

    /// Centre of mass in world space for a body frame.
    ZV_FORCE_INLINE void worldCenter(const zvTransformf& t, const zvVector4f& local, zvVector4f& out)
    {
        out.setTransformedPos(t, local);
    }
}

void zvSweptTransformfUtil::setTimeInformation(zvSimdReal startTime, zvSimdReal invDeltaTime, zvMotionState& ms)
{
    // Only the w lanes change; the centres themselves stay.
    ms.m_sweptTransform.m_centerOfMass0.setW(startTime);
    ms.m_sweptTransform.m_centerOfMass1.setW(invDeltaTime);
}

zvSimdReal zvSweptTransformfUtil::getInterpolationValue(const zvSweptTransformf& st, zvSimdReal time, zvSimdReal offset)
{
    zvSimdReal u;
    checkedU(st, time, offset, 0xF0FF0080, u);
    return u;
}

void zvSweptTransformfUtil::calcRotationAtT(const zvSweptTransformf& st, zvSimdReal u, zvQuaternionf& out)
{
    const zvVector4f& q0 = st.m_rotation0.m_vec;
    const zvVector4f& q1 = st.m_rotation1.m_vec;
    zvVector4f m;
    m.setAdd(q0, q1);
    const zvSimdReal s = m.dot<4>(m);
    // 1/|m| from a fixed polynomial start, refined by one Newton step.
    const zvSimdReal r = zvSimdReal(0.75f) - zvSimdReal(0.125f) * s;
    const zvSimdReal r1 = r * (zvSimdReal(1.5f) - zvSimdReal_Inv_2 * s * r * r);
    zvVector4f h;
    h.setMul(m, r1);

    zvVector4f q;
    // The blend follows two straight pieces that meet at h: u = 0.75 lies halfway from h to q1, u
    // = 0.25 halfway from q0 to h.
    if (u.isGreaterEqual(zvSimdReal_Inv_2))
    {
        zvVector4f d;
        d.setSub(q1, h);
        q.setAddMul(h, d, u + u - zvSimdReal_1);
    }
    else
    {
        zvVector4f d;
        d.setSub(h, q0);
        q.setAddMul(q0, d, u + u);
    }
    // Points on the straight pieces are in general not of unit length, which the conversion to a
    // matrix needs.
    q.normalize<4, ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>();
    out.m_vec = q;
}

void zvSweptTransformfUtil::calcTransformAtT(const zvSweptTransformf& st, zvSimdReal u, zvTransformf& out)
{
    zvQuaternionf q;
    calcRotationAtT(st, u, q);
    out.m_rotation.setFromQuaternion(q);
    zvVector4f c;
    // The centre of mass moves on a straight line; the body origin swings around it when the local
    // centre is not zero.
    c.setInterpolate(st.m_centerOfMass0, st.m_centerOfMass1, u);
    zvVector4f r;
    r.setRotatedDir(out.m_rotation, st.m_centerOfMassLocal);
    out.m_translation.setSub(c, r);
}

void zvSweptTransformfUtil::calcTransformAtTime(const zvSweptTransformf& st, zvSimdReal time, zvTransformf& out)
{
    zvSimdReal u;
    checkedU(st, time, zvSimdReal_0, 0xF0FF0080, u);
    calcTransformAtT(st, u, out);
}

void zvSweptTransformfUtil::calcTransformAtTimeOffset(const zvSweptTransformf& st, zvSimdReal time, zvSimdReal offset, zvTransformf& out)
{
    zvSimdReal u;
    checkedU(st, time, offset, 0xAD67FA3A, u);
    calcTransformAtT(st, u, out);
}

void zvSweptTransformfUtil::setMotionStatePositionAndRotation(const zvVector4f& position, const zvQuaternionf& q, zvMotionState& ms)
{
    zvSweptTransformf& st = ms.m_sweptTransform;
    // The body is placed without motion: no swept angle, and the same pose at start and end.
    ms.m_deltaAngle.setZero();
    st.m_rotation0 = q;
    st.m_rotation1 = q;
    ms.m_transform.m_rotation.setFromQuaternion(q);
    ms.m_transform.m_translation = position;
    zvVector4f c;
    worldCenter(ms.m_transform, st.m_centerOfMassLocal, c);
    // The start keeps its time in w. The end gets w = 0, so every later query yields u = 0 until
    // time information is set again.
    st.m_centerOfMass0.setXYZ_W(c, st.m_centerOfMass0);
    st.m_centerOfMass1.setXYZ_0(c);
}

void zvSweptTransformfUtil::setMotionStatePosition(const zvVector4f& position, zvMotionState& ms)
{
    zvSweptTransformf& st = ms.m_sweptTransform;
    ms.m_deltaAngle.setZero();
    ms.m_transform.m_translation = position;
    zvVector4f c;
    worldCenter(ms.m_transform, st.m_centerOfMassLocal, c);
    st.m_centerOfMass0.setXYZ_W(c, st.m_centerOfMass0);
    st.m_centerOfMass1.setXYZ_0(c);
    // The end orientation matches the transform, so copying it to the start removes the rotation
    // from the sweep.
    st.m_rotation0 = st.m_rotation1;
}

void zvSweptTransformfUtil::setMotionStateRotation(const zvQuaternionf& q, zvMotionState& ms)
{
    // The body origin stays fixed, so the centre of mass moves if it lies off the origin.
    const zvVector4f position = ms.m_transform.m_translation;
    setMotionStatePositionAndRotation(position, q, ms);
}

void zvSweptTransformfUtil::setMotionStateCenterOfMassLocal(const zvVector4f& centerOfMassLocal, zvMotionState& ms)
{
    zvSweptTransformf& st = ms.m_sweptTransform;
    zvVector4f d;
    d.setSub(centerOfMassLocal, st.m_centerOfMassLocal);
    zvVector4f w;
    // The body frame stays put and both centres shift by the change in world space: (1, 0, 0)
    // under a quarter turn about z shifts them by (0, 1, 0).
    w.setRotatedDir(ms.m_transform.m_rotation, d);
    // A zero w keeps the adds below from disturbing the start time and inverse delta time.
    w.setXYZ_0(w);
    st.m_centerOfMass0.add(w);
    st.m_centerOfMass1.add(w);
    st.m_centerOfMassLocal = centerOfMassLocal;
}

void zvSweptTransformfUtil::setMotionStateFromTransform(const zvTransformf& t, zvMotionState& ms)
{
    zvSweptTransformf& st = ms.m_sweptTransform;
    ms.m_deltaAngle.setZero();
    ms.m_transform = t;
    zvQuaternionf q;
    // Here the matrix is stored as given and the quaternions are derived from it, the reverse of
    // setMotionStatePositionAndRotation.
    q.setFromRotation(t.m_rotation);
    st.m_rotation0 = q;
    st.m_rotation1 = q;
    zvVector4f c;
    worldCenter(t, st.m_centerOfMassLocal, c);
    st.m_centerOfMass0.setXYZ_W(c, st.m_centerOfMass0);
    st.m_centerOfMass1.setXYZ_0(c);
}

void zvSweptTransformfUtil::keyframeMotionState(const zvStepInfo& stepInfo, const zvVector4f& centerOfMass, const zvQuaternionf& q,
                                                zvMotionState& ms)
{
    zvSweptTransformf& st = ms.m_sweptTransform;
    // Copied before m_rotation1 is overwritten, since the relative rotation below needs the old
    // end.
    const zvQuaternionf oldEnd = st.m_rotation1;
    st.m_centerOfMass0 = st.m_centerOfMass1;
    st.m_rotation0 = oldEnd;
    st.m_centerOfMass1 = centerOfMass;
    st.m_rotation1 = q;

    zvQuaternionf rel;
    rel.setMulInverse(q, oldEnd);
    const zvSimdReal len2 = rel.m_vec.lengthSquared<3>();
    const zvSimdReal angle = rel.getAngle();
    zvVector4f axis;
    if (len2.isGreater(zvSimdReal_EpsSqrd))
    {
        axis = rel.m_vec;
        axis.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        // getAngle uses abs(w), so a negative w needs the reversed axis: rel = (0, 0, -0.7071,
        // -0.7071) becomes pi/2 about +z.
        axis.setFlipSign(axis, rel.m_vec.getW().lessZero());
    }
    else
    {
        // The turn is too small to define a direction; w of the swept angle still receives the
        // angle.
        axis.setZero();
    }
    axis.mul(angle);
    ms.m_deltaAngle.setXYZ_W(axis, angle);

    // The vector copies above also replaced both w lanes, so the step times must be written after
    // them.
    st.m_centerOfMass0.setW(zvSimdReal(stepInfo.m_startTime));
    st.m_centerOfMass1.setW(zvSimdReal(stepInfo.m_invDeltaTime));
    rebuildTransform(ms);
}

void zvSweptTransformfUtil::backStepMotionState(zvSimdReal time, zvMotionState& ms)
{
    zvSweptTransformf& st = ms.m_sweptTransform;
    zvSimdReal u;
    checkedU(st, time, zvSimdReal_0, 0xF0FF0080, u);
    // At the start time u is 0, and the division below needs a positive value.
    u.setMax(u, zvSimdReal_Eps);

    zvQuaternionf q;
    // Rotation and centre are both evaluated before the end is overwritten, because they read it.
    calcRotationAtT(st, u, q);
    zvVector4f c;
    c.setInterpolate(st.m_centerOfMass0, st.m_centerOfMass1, u);
    // A shorter sweep has a larger inverse delta time: 60 cut at u = 0.5 becomes 120, while 0
    // stays 0.
    const zvSimdReal invDt = st.getInvDeltaTime() / u;
    st.m_rotation1 = q;
    st.m_centerOfMass1.setXYZ_W(c, invDt);
    // Scales the rotation vector and the angle in w together, matching the shortened sweep.
    ms.m_deltaAngle.mul(u);
    rebuildTransform(ms);
}

void zvSweptTransformfUtil::freezeMotionState(zvSimdReal time, zvMotionState& ms)
{
    zvSweptTransformf& st = ms.m_sweptTransform;
    const zvSimdReal d = st.getInvDeltaTime();
    const zvSimdReal t0 = st.getBaseTime();
    if (d.isNotEqualZero())
    {
        ZV_ASSERT(0xF0FF0080, (t0 * d + zvSimdReal_2).isGreaterEqual(d * time), "Inconsistent time in motion state.");
    }
    // A time before the start counts as the start, which keeps u from going negative.
    time.setMax(time, t0);
    zvSimdReal u;
    checkedU(st, time, zvSimdReal_0, 0xF0FF0080, u);

    zvQuaternionf q;
    calcRotationAtT(st, u, q);
    zvVector4f c;
    c.setInterpolate(st.m_centerOfMass0, st.m_centerOfMass1, u);
    st.m_rotation0 = q;
    st.m_rotation1 = q;
    // The start time moves to the frozen time and the inverse delta time becomes 0, so queries at
    // other times return this same pose.
    st.m_centerOfMass0.setXYZ_W(c, time);
    st.m_centerOfMass1.setXYZ_0(c);
    rebuildTransform(ms);
}
