/*
 * Carries rigid bodies through a solver step: motions are copied into velocity accumulators, and
 * the solved velocities are later written back, integrated into the swept transform and clamped. A
 * second route skips the accumulators and applies gravity, damping and integration directly. Both
 * routes finish with deactivationCheck and return the smallest inactive frame count found.
 * Accumulators and entities are paired by index, so both must keep the same order between building
 * and integrating. A sweep keeps its start time in w of the first centre of mass and its inverse
 * step length in w of the second.
 */
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>

#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Memory/Util/zvMemUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Motion/zvpMotion.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    typedef zvpVelocityAccumulator Acc;

    // Estimate plus one Newton step, as every reciprocal of the integrator.
    inline zvReal rcp(zvReal a)
    {
        const zvReal r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(a)));
        // With a = 4 and an estimate of 0.24 the step gives 0.24 * (2 - 0.96) = 0.2496.
        return r * (2.0f - a * r);
    }
    inline zvReal rsqrt(zvReal a)
    {
        const zvReal r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(a)));
        // With a = 4 and an estimate of 0.49 this gives about 0.4997. A zero input ends as NaN,
        // from zero times infinity, so a caller must rule it out first.
        return (3.0f - a * r * r) * 0.5f * r;
    }

    constexpr zvReal PI = 3.14159f;
    // This is 4 / PI squared: multiplied by the square of half a turn's angle it gives (angle /
    // PI) squared.
    constexpr zvReal INV_PI_SQUARED_X4 = 0.4052847f;

    inline zvpMotion* motionOf(zvpEntity* const* elements, int i, int motionOffset)
    {
        // The offset counts bytes from the start of the object pointed to, so it must lead to a
        // zvpMotion there; entityMotionOffset() supplies it for entities.
        return reinterpret_cast<zvpMotion*>(reinterpret_cast<char*>(elements[i]) + motionOffset);
    }

    /// The walks over an island's bodies read each one's motion, a miss when another thread last wrote it:
    /// a motion some bodies ahead is fetched (forced inline, or the call is dropped as one without effect).
    constexpr int MOTIONS_AHEAD = 4;
    ZV_FORCE_INLINE void fetchMotionAhead(zvpEntity* const* elements, int i, int n, int motionOffset)
    {
        // Stays inside the array: with n = 10 the last fetch happens at i = 5, for element 9.
        if (i + MOTIONS_AHEAD < n)
            zvMemUtil::prefetch(motionOf(elements, i + MOTIONS_AHEAD, motionOffset), int(sizeof(zvpMotion)));
    }

    ZV_FORCE_INLINE void fetchFirstMotions(zvpEntity* const* elements, int n, int motionOffset)
    {
        // Covers elements 0 to 3, which fetchMotionAhead never reaches because it begins with
        // element 4.
        for (int i = 0; i < MOTIONS_AHEAD && i < n; i++)
            zvMemUtil::prefetch(motionOf(elements, i, motionOffset), int(sizeof(zvpMotion)));
    }

    /// The integrators write nearly every line of a motion, which the solver's and the collision's threads
    /// have just read: a read fetch leaves each line shared there and every first store waits for a second
    /// trip to take it over, so these motions are asked for in the state a write needs.
    ZV_FORCE_INLINE void fetchMotionForWrite(zvpEntity* const* elements, int i, int motionOffset)
    {
        const zvUlong begin = reinterpret_cast<zvUlong>(motionOf(elements, i, motionOffset));
        const zvUlong end = begin + sizeof(zvpMotion);
        // Rounding down includes the line that holds the first byte: begin 112 and end 304 fetch
        // the lines at 64, 128, 192 and 256.
        for (zvUlong line = begin & ~zvUlong(63); line < end; line += 64)
            zvPrefetchForWrite(reinterpret_cast<const void*>(line));
    }
    ZV_FORCE_INLINE void fetchMotionAheadForWrite(zvpEntity* const* elements, int i, int n, int motionOffset)
    {
        if (i + MOTIONS_AHEAD < n)
            fetchMotionForWrite(elements, i + MOTIONS_AHEAD, motionOffset);
    }
    /// The boxes' pass that follows an integration writes each body's bounding volume, which the broadphase
    /// read on other threads, and first reads the body's world: those lines are asked for with the motion's
    /// and stay near until then.
    ZV_FORCE_INLINE void fetchBoundsForWrite(zvpEntity* const* elements, int i, int n)
    {
        if (i + MOTIONS_AHEAD < n)
        {
            const zvpEntity* entity = elements[i + MOTIONS_AHEAD];
            zvMemUtil::prefetch(entity, 1);
            const auto& bounds = entity->getCollidable()->m_boundingVolumeData;
            zvPrefetchForWrite(&bounds);
            // The last byte is asked for as well, since the bounds may cross into another cache
            // line.
            zvPrefetchForWrite(reinterpret_cast<const char*>(&bounds) + sizeof(bounds) - 1);
        }
    }
    ZV_FORCE_INLINE void fetchFirstMotionsForWrite(zvpEntity* const* elements, int n, int motionOffset)
    {
        for (int i = 0; i < MOTIONS_AHEAD && i < n; i++)
            fetchMotionForWrite(elements, i, motionOffset);
    }

    inline bool isBadVelocity(const zvVector4f& v)
    {
        for (int i = 0; i < 3; i++)
        {
            const zvReal c = v.getComponent(i);
            // NaN needs its own test because every ordered comparison with it is false; infinity
            // is caught by the magnitude limit. The w component is not looked at.
            if (std::isnan(c) || std::fabs(c) >= 1000000.0f)
                return true;
        }
        return false;
    }
    inline bool isNan3(const zvVector4f& v)
    {
        return std::isnan(v.getComponent(0)) || std::isnan(v.getComponent(1)) || std::isnan(v.getComponent(2));
    }

    inline zvReal velocityMeasure(const zvpMotion& m)
    {
        // The spin counts as the speed of a point at the object's radius, capped at 1: radius 2,
        // spin 3 and linear speed 4 give 1 * 9 + 16 = 25.
        const zvReal r = std::min(m.m_motionState.m_objectRadius, 1.0f);
        return r * r * m.m_angularVelocity.lengthSquared<3>().getReal() +
               m.m_linearVelocity.lengthSquared<3>().getReal();
    }

    /// Scales v to length max when it is longer; true when it was.
    inline void clampLength(zvVector4f& v, zvReal max)
    {
        const zvReal l2 = v.lengthSquared<3>().getReal();
        // Comparing squares leaves the root for vectors that need scaling. A NaN length fails the
        // test and leaves v as it is.
        if (l2 > max * max)
            v.mul(zvSimdReal(max * rsqrt(l2)));
    }

    /// A velocity that is too long, or NaN, goes to its maximum; a NaN one then to (1, 0, 0, 0) with the report.
    inline void clampMotionVelocity(zvVector4f& v, zvReal max, int nanId)
    {
        const zvReal l2 = v.lengthSquared<3>().getReal();
        const bool nan = std::isnan(l2) || isNan3(v);
        if (l2 > max * max || nan)
            v.mul(zvSimdReal(max * rsqrt(l2)));
        if (nan)
        {
            // Scaling a NaN vector leaves it NaN, so it is replaced outright by a finite one. The
            // id passed in tells a linear failure from an angular one.
            v.set(1.0f, 0.0f, 0.0f, 0.0f);
            ZV_ASSERT(nanId, false, "NaN velocity detected, something is seriously wrong (bad inertia tensors?)");
        }
    }

    zvVector4f centerOfMassAtSolverTime(const zvStepInfo& info, const zvSweptTransformf& st)
    {
        const zvReal start = st.m_centerOfMass0.getComponent<3>();
        const zvReal inv = st.m_centerOfMass1.getComponent<3>();
        ZV_ASSERT(0xf0ff0080, inv == 0.0f || inv > 0.01f,
                  "zvSweptTransforms time period (which corresponds to simulation-step deltaTime) is neither set to "
                  "infinity (as for fixed/not-integrated motion) nor is less than 100 seconds.");
        // The fraction of the sweep that has passed at the solver's start: start 2.0, inverse step
        // 60 and m_startTime 2.01 give 0.6. An inverse of 0 gives 0, hence the first centre.
        const zvReal f = (info.m_startTime - start) * inv;
        ZV_ASSERT(0xf0ff0080, f >= 0.0f && f <= 1.01f,
                  "Disable this assert if it gets fired from your user code. It is only used to check internal "
                  "consistency.");
        zvVector4f d;
        d.setSub(st.m_centerOfMass1, st.m_centerOfMass0);
        zvVector4f c;
        c.setAddMul(st.m_centerOfMass0, d, zvSimdReal(f));
        // The w components hold times, which the interpolation has mixed together, so the result
        // is cleared to a plain position.
        c.setComponent<3>(0.0f);
        return c;
    }

    void setRowsAndCenter(Acc& a, const zvMatrix3f& rows, const zvVector4f& center)
    {
        // setTypeAndContext has to run before this, as it does in each case of buildImpl.
        ZV_ASSERT(0x6aede27a, a.m_context == Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS,
                  "m_context == ACCUMULATOR_CONTEXT_BUILD_JACOBIANS");
        a.getWorldToPrincipal() = rows;
        a.m_centerOfMassInWorld = center;
    }

    inline zvReal gravityFactorOf(const zvpMotion& m)
    {
        return m.m_motionState.m_timeFactor.getReal() * m.getGravityFactor();
    }

    inline void damp(zvpMotion& m, zvReal dt, zvVector4f& linear, zvVector4f& angular)
    {
        const zvMotionState& ms = m.m_motionState;
        // The floor at zero lets strong damping stop a body but not reverse it: with dt 0.02,
        // damping 0.5 scales by 0.99, while damping 100 would give -1 and yields 0.
        angular.mul(zvSimdReal(std::max(0.0f, 1.0f - ms.m_angularDamping.getReal() * dt)));
        linear.mul(zvSimdReal(std::max(0.0f, 1.0f - ms.m_linearDamping.getReal() * dt)));
    }

    /// Whether box accumulators get damped, body-space velocities (island solves) or the raw ones.
    enum BuildMode
    {
        BUILD_ISLAND,
        BUILD_BODIES
    };

    // Returns the address just past the last accumulator written, and out needs room for one
    // accumulator per entity. In island mode the motions themselves are changed too, by the
    // damping.
    zvpVelocityAccumulator* buildImpl(BuildMode mode, const zvStepInfo& info, zvpEntity* const* entities, int n,
                                      int motionOffset, zvpVelocityAccumulator* out)
    {
        fetchFirstMotions(entities, n, motionOffset);
        for (int i = 0; i < n; i++)
        {
            fetchMotionAhead(entities, i, n, motionOffset);
            zvpMotion& m = *motionOf(entities, i, motionOffset);
            const zvMotionState& ms = m.m_motionState;
            const zvMatrix3f& rotation = ms.m_transform.getRotation();
            Acc& a = *out;
            int type = m.m_type;
            if (type == zvpMotion::MOTION_INVALID)
            {
                ZV_ASSERT(0xf03243ee, false, "zvpMotion::MOTION_INVALID detected");
                // Past the assert, an invalid motion goes on as a box.
                type = zvpMotion::MOTION_BOX_INERTIA;
            }
            switch (type)
            {
            case zvpMotion::MOTION_BOX_INERTIA:
            case zvpMotion::MOTION_THIN_BOX_INERTIA:
            {
                a.setTypeAndContext(Acc::ZV_RIGID_BODY, Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
                zvMatrix3f rows;
                // The transpose of a rotation is its inverse, so these rows take world directions
                // into the body's frame, where the inertia is diagonal.
                rows.setTranspose(rotation);
                setRowsAndCenter(a, rows, centerOfMassAtSolverTime(info, ms.m_sweptTransform));
                a.m_invMasses = m.m_inertiaAndMassInv;
                if (mode == BUILD_ISLAND)
                {
                    // Damps the motion's own velocities, so the motion and the accumulator begin
                    // the solve with the same values.
                    damp(m, info.m_deltaTime, m.m_linearVelocity, m.m_angularVelocity);
                    // integrateFromAccumulators expects box spins in body space and rotates them
                    // back to world space with the motion's rotation.
                    a.m_angularVel.setRotatedInverseDir(rotation, m.m_angularVelocity);
                }
                else
                {
                    a.m_angularVel = m.m_angularVelocity;
                }
                a.m_linearVel = m.m_linearVelocity;
                break;
            }
            case zvpMotion::MOTION_SPHERE_INERTIA:
            case zvpMotion::MOTION_CHARACTER:
            {
                a.setTypeAndContext(type == zvpMotion::MOTION_CHARACTER ? Acc::ZV_NO_GRAVITY_RIGID_BODY
                                                                        : Acc::ZV_RIGID_BODY,
                                    Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
                a.m_invMasses = m.m_inertiaAndMassInv;
                // With equal inertia about every axis any frame is principal, so the identity
                // serves and the angular velocity stays in world space.
                setRowsAndCenter(a, zvMatrix3f::getIdentity(), centerOfMassAtSolverTime(info, ms.m_sweptTransform));
                if (mode == BUILD_ISLAND)
                {
                    damp(m, info.m_deltaTime, m.m_linearVelocity, m.m_angularVelocity);
                    a.m_linearVel = m.m_linearVelocity;
                    a.m_angularVel = m.m_angularVelocity;
                }
                else
                {
                    a.m_linearVel = m.m_linearVelocity;
                    a.m_angularVel = m.m_angularVelocity;
                    // Damps only the copies in the accumulator; the motion keeps its undamped
                    // velocities, unlike in the island case.
                    damp(m, info.m_deltaTime, a.m_linearVel, a.m_angularVel);
                }
                break;
            }
            case zvpMotion::MOTION_KEYFRAMED:
                a.setTypeAndContext(Acc::ZV_KEYFRAMED_RIGID_BODY, Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
                // Zero inverse masses keep impulses from changing the body, while its velocities
                // are still passed on for the bodies it touches.
                a.m_invMasses.setZero();
                setRowsAndCenter(a, zvMatrix3f::getIdentity(), ms.m_sweptTransform.m_centerOfMass1);
                // The w copied from this end of the sweep is the inverse step length, not part of
                // a position.
                a.m_centerOfMassInWorld.setComponent<3>(0.0f);
                a.m_linearVel = m.m_linearVelocity;
                a.m_angularVel = m.m_angularVelocity;
                break;
            case zvpMotion::MOTION_FIXED:
            {
                ZV_ASSERT(0x7a3053cc, false, "fixed rigid bodies cannot go into the solver");
                a.setTypeAndContext(Acc::ZV_KEYFRAMED_RIGID_BODY, Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
                a.m_invMasses.setZero();
                a.m_linearVel.setZero();
                a.m_angularVel.setZero();
                zvVector4f zero;
                zero.setZero();
                setRowsAndCenter(a, zvMatrix3f::getIdentity(), zero);
                a.m_deactivationClass = ms.m_deactivationClass;
                // This case finishes by itself because the shared lines after the switch would
                // store the motion's own gravity factor instead of zero.
                a.m_gravityFactor = 0.0f;
                out++;
                continue;
            }
            default:
                ZV_ASSERT(0xf0323456, false, "Unknown motion");
                continue;
            }
            a.m_deactivationClass = ms.m_deactivationClass;
            a.m_gravityFactor = gravityFactorOf(m);
            out++;
        }
        return out;
    }

    /// The deactivation pass of one motion, k the counter checked.
    void checkCounter(const zvpSolverInfo& si, zvpMotion& m, int k)
    {
        zvMotionState& ms = m.m_motionState;
        const zvReal r = std::min(ms.m_objectRadius, 1.0f);
        ZV_ASSERT(0x5c457c12, r > 0.0f, "Radius was not set correctly for entity ");
        zvVector4f& ref = m.m_deactivationRefPosition[k];
        // The w of the reference position keeps the highest velocity measure since the last reset;
        // checkMotions compares the present motion with it.
        ref.setComponent<3>(std::max(ref.getComponent<3>(), velocityMeasure(m)));

        const zvpSolverInfo::DeactivationInfo& di = si.m_deactivationInfo[ms.m_deactivationClass];
        const zvVector4f& com = ms.m_sweptTransform.m_centerOfMass1;
        const zvReal dist2 = ref.distanceToSquared(com).getReal();
        zvVector4f refRotation;
        zvVector4Util::unpackUint32IntoQuaternion(m.m_deactivationRefOrientation[k], refRotation);
        zvVector4f dq;
        dq.setSub(refRotation, ms.m_sweptTransform.m_rotation1.m_vec);
        // Rotations are compared by the squared length of their quaternion difference, without
        // working out an angle. The reference was packed into 32 bits, so its rounding is part of
        // the result.
        const zvReal rot2 = dq.lengthSquared<4>().getReal();

        const int flag =
            k == 0 ? si.m_deactivationNumInactiveFramesSelectFlag0 : si.m_deactivationNumInactiveFramesSelectFlag1;
        // Entries 0 and 1 hold the position limits and 2 and 3 the rotation limits, so k = 1 reads
        // entries 1 and 3. Passing either limit counts as movement.
        if (dist2 > di.m_maxDistSqrd[k] || rot2 > di.m_maxDistSqrd[2 + k])
        {
            m.resetInactiveFrames(k, flag);
            // The present pose becomes the new reference, and the zero in w discards the peak
            // velocity recorded for the old one.
            ref.setXYZ_W(com, zvSimdReal(0.0f));
            m.m_deactivationRefOrientation[k] =
                zvVector4Util::packQuaternionIntoUint32(ms.m_sweptTransform.m_rotation1.m_vec);
        }
        else
        {
            m.incrementInactiveFrames(k, flag);
        }
    }

    /// One integration of the state with v and w; clampInPlace scales w with the angle limit too.
    void integrateState(const zvStepInfo& info, zvVector4f& v, zvVector4f& w, zvMotionState& ms, bool clampInPlace)
    {
        zvSweptTransformf& st = ms.m_sweptTransform;
        // The time factor scales how far the body moves and turns, but not the times kept in the
        // sweep: dt 0.02 and factor 0.5 move it by v * 0.01.
        const zvReal s = info.m_deltaTime * ms.m_timeFactor.getReal();
        const zvReal inv = st.m_centerOfMass1.getComponent<3>();
        if (inv != 0.0f)
        {
            // The last sweep must end where this step starts: start 1.0 and inverse step 50 end at
            // 1.02, which has to match m_startTime. An inverse of 0 has no end time to compare.
            const zvReal motionEnd = rcp(inv) + st.m_centerOfMass0.getComponent<3>();
            ZV_ASSERT(0x0f0f0083, std::fabs(info.m_startTime - motionEnd) <= 0.00001f,
                      "zvMath::equal(info.m_startTime, motionEndTime )");
        }
        // One bad vector replaces both, before either reaches the pose, where a NaN would carry
        // over into every later step. The caller's vectors change as well.
        if (isBadVelocity(v) || isBadVelocity(w))
        {
            v.set(1.0f, 0.0f, 0.0f, 0.0f);
            w.set(1.0f, 0.0f, 0.0f, 0.0f);
        }

        // The old end becomes the new start, so this must come before m_centerOfMass1 is
        // overwritten below.
        st.m_centerOfMass0.setXYZ_W(st.m_centerOfMass1, zvSimdReal(info.m_startTime));
        clampLength(v, ms.m_maxLinearVelocity.getReal());
        zvVector4f c1 = st.m_centerOfMass1;
        c1.addMul(v, zvSimdReal(s));
        // Set after the addMul so that w ends as the inverse step length, whatever the sum left
        // there.
        c1.setComponent<3>(info.m_invDeltaTime);
        st.m_centerOfMass1 = c1;
        st.m_rotation0 = st.m_rotation1;

        zvVector4f u;
        // Half the turn of this step as a vector: a spin of 2 over s = 0.1 turns by 0.2 radians
        // and gives a length of 0.1.
        u.setMul(w, zvSimdReal(0.5f * s));
        // The square of the turn as a share of PI: for that turn of 0.2, 0.01 * 0.4052847 =
        // 0.00405.
        zvReal e = u.lengthSquared<3>().getReal() * INV_PI_SQUARED_X4;
        // The largest turn allowed, as a share of PI: a limit of 10 over s = 0.1 gives about
        // 0.318. The cap of 0.9 keeps the turn below half a revolution, beyond which the shorter
        // way round would be the opposite one.
        const zvReal h = std::min(0.9f, ms.m_maxAngularVelocity.getReal() * s * rcp(PI));
        if (e > h * h)
        {
            const zvSimdReal f(h * rsqrt(e));
            u.mul(f);
            // Scales the caller's spin by the same factor, so the velocity left behind matches the
            // turn that was made.
            if (clampInPlace)
                w.mul(f);
            e = h * h;
        }
        zvQuaternionf increment;
        // The polynomial approximates x / tan(x) for the half angle x, so the vector and scalar
        // parts have the ratio of a true rotation once normalised. It is 1 for no turn and about
        // 0.002 at e = 1, a half revolution, where the exact value is 0.
        increment.m_vec.setXYZ_W(u, zvSimdReal(1.0f - 0.822948f * e - 0.130529f * e * e - 0.044408f * e * e * e));
        zvVector4f delta;
        delta.setMul(u, zvSimdReal(2.0f));
        // The vector part holds the whole turn and w its angle, sqrt(e) * PI. getMovedVelocities
        // later turns this into an angular velocity.
        delta.setComponent<3>(e > 0.0f ? std::sqrt(e) * PI : 0.0f);
        ms.m_deltaAngle = delta;

        zvQuaternionf q1;
        // The spin is given in world space, so the increment goes to the left of the starting
        // rotation.
        q1.setMul(increment, st.m_rotation0);
        const zvReal l2 = q1.m_vec.lengthSquared<4>().getReal();
        // The increment is not of unit length, so without this the rotation would scale as well as
        // turn.
        q1.m_vec.mul(zvSimdReal(rsqrt(l2)));
        st.m_rotation1 = q1;
        ms.m_transform.setRotation(q1);
        zvVector4f offset;
        // The body turns about its centre of mass, not its origin. The origin is the new centre
        // less the local centre in the new rotation, so the rotation has to be stored first.
        offset.setRotatedDir(ms.m_transform.getRotation(), st.m_centerOfMassLocal);
        zvVector4f t;
        t.setSub(c1, offset);
        ms.m_transform.setTranslation(t);
    }

    inline zvVector4f momentumOf(const zvMatrix3f& r, const zvVector4f& invInertia, const zvVector4f& bodyAngular)
    {
        zvVector4f inertia;
        inertia.setZero();
        for (int i = 0; i < 3; i++)
            inertia.setComponent(i, invInertia.getComponent(i) == 0.0f ? 0.0f : 1.0f / invInertia.getComponent(i));
        zvVector4f local;
        local.setMul(inertia, bodyAngular);
        zvVector4f l;
        l.setRotatedDir(r, local);
        return l;
    }
    inline zvVector4f angularFromMomentum(const zvMatrix3f& r, const zvVector4f& invInertia, const zvVector4f& l)
    {
        zvVector4f local;
        // Undoes momentumOf for the rotation given. With a newer rotation the same world momentum
        // yields another spin, which is how a body of unequal inertia tumbles.
        local.setRotatedInverseDir(r, l);
        local.mul(invInertia);
        zvVector4f w;
        w.setRotatedDir(r, local);
        return w;
    }

    /// The angular velocity that carries momentum l at the middle of a step of length s begun with w: the
    /// velocity at the step's start runs ahead of the body, and a free spin turned by it gains energy at
    /// the same momentum each step and drifts off its major axis.
    zvVector4f midStepAngular(const zvMotionState& ms, const zvVector4f& w, zvReal s, const zvVector4f& invInertia,
                              const zvVector4f& l)
    {
        zvVector4f u;
        // A quaternion takes half the angle, and half a step takes half of that again, hence the
        // quarter.
        u.setMul(w, zvSimdReal(0.25f * s));
        zvQuaternionf increment;
        // A scalar part of 1 is a small-angle approximation, made a unit rotation by the
        // normalising below.
        increment.m_vec.setXYZ_W(u, zvSimdReal(1.0f));
        zvQuaternionf q;
        q.setMul(increment, ms.m_sweptTransform.m_rotation1);
        q.m_vec.mul(zvSimdReal(rsqrt(q.m_vec.lengthSquared<4>().getReal())));
        zvRotationf r;
        r.setFromQuaternion(q);
        return angularFromMomentum(r, invInertia, l);
    }

    inline void fold(int count, int& result)
    {
        // Keeping the minimum means that one recently active body holds down the result for the
        // whole list.
        result = std::min(result, count);
    }
    inline int newestMax(const zvpMotion& m)
    {
        // The two counters restart independently, so the larger one tells of the longer quiet
        // period: 3 and 7 give 7.
        return std::max(m.getNumInactiveFrames(0), m.getNumInactiveFrames(1));
    }
} // namespace

int zvpRigidMotionUtil::entityMotionOffset()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return int(offsetof(zvpEntity, m_motion));
#pragma GCC diagnostic pop
}

zvpVelocityAccumulator* zvpRigidMotionUtil::buildAccumulators(const zvStepInfo& info, zvpEntity* const* entities,
                                                              int numEntities, int motionOffset,
                                                              zvpVelocityAccumulator* accumulatorsOut)
{
    return buildImpl(BUILD_ISLAND, info, entities, numEntities, motionOffset, accumulatorsOut);
}

zvpVelocityAccumulator* zvpRigidMotionUtil::buildAccumulatorsForBodies(const zvStepInfo& info,
                                                                       zvpEntity* const* entities, int numEntities,
                                                                       zvpVelocityAccumulator* accumulatorsOut)
{
    return buildImpl(BUILD_BODIES, info, entities, numEntities, entityMotionOffset(), accumulatorsOut);
}

int zvpRigidMotionUtil::integrateFromAccumulators(const zvpSolverInfo& si, const zvStepInfo& info,
                                                  const zvpVelocityAccumulator* accumulators,
                                                  zvpEntity* const* entities, int numEntities, int motionOffset)
{
    // An empty list returns this value unchanged.
    int result = NO_MOTION_COUNTED;
    fetchFirstMotionsForWrite(entities, numEntities, motionOffset);
    for (int i = 0; i < numEntities; i++)
    {
        fetchMotionAheadForWrite(entities, i, numEntities, motionOffset);
        fetchBoundsForWrite(entities, i, numEntities);
        zvpMotion& m = *motionOf(entities, i, motionOffset);
        zvMotionState& ms = m.m_motionState;
        Acc& a = const_cast<Acc&>(accumulators[i]);
        const zvMatrix3f& r = ms.m_transform.getRotation();
        int type = m.m_type;
        if (type == zvpMotion::MOTION_INVALID)
        {
            ZV_ASSERT(0xf03243ed, false, "zvpMotion::MOTION_INVALID detected");
            // Changed before the switch, so the momentum needed after integration is filled in for
            // this motion too.
            type = zvpMotion::MOTION_THIN_BOX_INERTIA;
        }
        zvVector4f v, w, momentum;
        bool integrate = true;
        switch (type)
        {
        case zvpMotion::MOTION_THIN_BOX_INERTIA:
            // Taken with the rotation before the step and an angular velocity in body space; the
            // result is in world space and stays valid when the rotation changes.
            momentum = momentumOf(r, m.m_inertiaAndMassInv, a.m_angularVel);
            [[fallthrough]];
        case zvpMotion::MOTION_BOX_INERTIA:
            m.m_linearVelocity = a.m_linearVel;
            m.m_angularVelocity.setRotatedDir(r, a.m_angularVel);
            // The sum velocities drive the pose for this step only, while the motion keeps the
            // plain solved velocities stored above.
            v = a.getSumLinearVel();
            w.setRotatedDir(r, a.getSumAngularVel());
            break;
        case zvpMotion::MOTION_SPHERE_INERTIA:
        case zvpMotion::MOTION_CHARACTER:
            m.m_linearVelocity = a.m_linearVel;
            m.m_angularVelocity = a.m_angularVel;
            v = a.getSumLinearVel();
            w = a.getSumAngularVel();
            break;
        case zvpMotion::MOTION_KEYFRAMED:
            // Read from the motion and not from the accumulator, so the solve has no say in a
            // keyframed body's path.
            v = m.m_linearVelocity;
            w = m.m_angularVelocity;
            break;
        default:
            // Such motions keep their pose but still pass through the clamps and the deactivation
            // check below.
            integrate = false;
            break;
        }
        if (integrate)
        {
            // The spin here is a local copy, so nothing is gained by scaling it; the stored
            // velocities are clamped below.
            integrateState(info, v, w, ms, false);
            if (type == zvpMotion::MOTION_THIN_BOX_INERTIA)
            {
                m.m_linearVelocity = a.m_linearVel;
                // Derives the spin from the momentum kept before the step and the rotation reached
                // after it, so the turn itself does not alter the momentum.
                m.m_angularVelocity =
                    angularFromMomentum(ms.m_transform.getRotation(), m.m_inertiaAndMassInv, momentum);
            }
        }
        clampMotionVelocity(m.m_linearVelocity, ms.m_maxLinearVelocity.getReal(), 0xf0124242);
        clampMotionVelocity(m.m_angularVelocity, ms.m_maxAngularVelocity.getReal(), 0xf0143243);
        // Runs after the integration because it compares the pose just reached with the reference
        // pose.
        fold(deactivationCheck(si, m), result);
    }
    return result;
}

int zvpRigidMotionUtil::integrateUnconstrained(const zvpSolverInfo& si, const zvStepInfo& info,
                                               const zvVector4f& gravityPerStep, zvpEntity* const* entities,
                                               int numEntities)
{
    // Fixed bodies are skipped, so a list of nothing else returns this value too.
    int result = NO_MOTION_COUNTED;
    const int motionOffset = entityMotionOffset();
    fetchFirstMotionsForWrite(entities, numEntities, motionOffset);
    for (int i = 0; i < numEntities; i++)
    {
        fetchMotionAheadForWrite(entities, i, numEntities, motionOffset);
        zvpMotion& m = *entities[i]->getMotion();
        zvMotionState& ms = m.m_motionState;
        const int type = m.m_type;
        if (type == zvpMotion::MOTION_FIXED)
            continue;
        // Depends on the numeric order of the motion types: those up to MOTION_BOX_INERTIA get
        // gravity here, and the thin box is named separately.
        const bool dynamic = type <= zvpMotion::MOTION_BOX_INERTIA || type == zvpMotion::MOTION_THIN_BOX_INERTIA;
        if (dynamic)
            m.m_linearVelocity.addMul(gravityPerStep, zvSimdReal(gravityFactorOf(m)));
        // Follows gravity, so this step's share of gravity is damped as well. Keyframed velocities
        // are left as their user set them.
        if (type != zvpMotion::MOTION_KEYFRAMED)
            damp(m, info.m_deltaTime, m.m_linearVelocity, m.m_angularVelocity);
        if (type == zvpMotion::MOTION_THIN_BOX_INERTIA)
        {
            const zvMatrix3f& r = ms.m_transform.getRotation();
            zvVector4f bodyAngular;
            bodyAngular.setRotatedInverseDir(r, m.m_angularVelocity);
            const zvVector4f momentum = momentumOf(r, m.m_inertiaAndMassInv, bodyAngular);
            // This mid-step spin serves only to turn the body; it is replaced after the
            // integration by the one that fits the final rotation.
            m.m_angularVelocity = midStepAngular(ms, m.m_angularVelocity, info.m_deltaTime * ms.m_timeFactor.getReal(),
                                                 m.m_inertiaAndMassInv, momentum);
            integrateState(info, m.m_linearVelocity, m.m_angularVelocity, ms, true);
            m.m_angularVelocity = angularFromMomentum(ms.m_transform.getRotation(), m.m_inertiaAndMassInv, momentum);
            // The spin just derived from the momentum has not been through the limits that
            // integrateState applied, so it is clipped here.
            clipVelocities(ms, m.m_linearVelocity, m.m_angularVelocity);
        }
        else
        {
            integrateState(info, m.m_linearVelocity, m.m_angularVelocity, ms, true);
        }
        fold(deactivationCheck(si, m), result);
    }
    return result;
}

void zvpRigidMotionUtil::setSweptTransformsToTime(const zvStepInfo& info, zvpEntity* const* entities, int numEntities)
{
    for (int i = 0; i < numEntities; i++)
    {
        zvpMotion& m = *entities[i]->getMotion();
        // A whole integration step, so velocities beyond their limits are reduced in the motion
        // too. Gravity, damping and the deactivation counters are left out.
        if (m.m_type != zvpMotion::MOTION_FIXED)
            integrateState(info, m.m_linearVelocity, m.m_angularVelocity, m.m_motionState, true);
    }
}

bool zvpRigidMotionUtil::checkMotions(const zvStepInfo&, zvpEntity* const* entities, int numEntities)
{
    for (int i = 0; i < numEntities; i++)
    {
        const zvpMotion& m = *entities[i]->getMotion();
        ZV_ASSERT(0xf03245df, m.m_type != zvpMotion::MOTION_FIXED,
                  "Internal error, checking fixed motion is not allowed");
        // Takes the counter with the longer quiet period; a tie goes to counter 1.
        const int k = m.getNumInactiveFrames(0) > m.getNumInactiveFrames(1) ? 0 : 1;
        // A body fails once a quarter of its velocity measure, less 0.01, exceeds the recorded
        // peak: with a peak of 1, a measure of 4 passes (0.99) and 5 fails (1.24). The first
        // failure ends the walk.
        if (0.25f * velocityMeasure(m) - 0.01f > m.m_deactivationRefPosition[k].getComponent<3>())
            return false;
    }
    return true;
}

int zvpRigidMotionUtil::deactivationCheck(const zvpSolverInfo& si, zvpMotion& motion)
{
    const zvUint8 counter = motion.m_deactivationIntegrateCounter;
    if (counter != zvpMotion::DEACTIVATION_DISABLED)
    {
        int next = (counter + 1) & 0xFF;
        // Work is spread over steps: starting from 0, steps 4, 8 and 12 check counter 0, and step
        // 16 checks counter 1 and starts the cycle again. Other steps only advance the count.
        if ((next & 3) == 0)
        {
            const int k = (next & 15) == 0 ? 1 : 0;
            if (k == 1)
                next = 0;
            checkCounter(si, motion, k);
        }
        motion.m_deactivationIntegrateCounter = zvUint8(next);
    }
    // Reached for motions with deactivation disabled too, which report their counts without
    // updating them.
    return newestMax(motion);
}

void zvpRigidMotionUtil::getMovedVelocities(const zvMotionState& state, zvVector4f& linearVelocity,
                                            zvVector4f& angularVelocity)
{
    const zvSweptTransformf& sweep = state.getSweptTransform();
    // These velocities come from the movement made, so they include the limits and the time factor
    // that the stored ones may not show: a centre moved by 0.1 with an inverse step of 50 gives 5.
    const zvSimdReal invDt = sweep.getInvDeltaTime();
    linearVelocity.setSub(sweep.m_centerOfMass1, sweep.m_centerOfMass0);
    linearVelocity.mul(invDt);
    angularVelocity.setMul(state.m_deltaAngle, invDt);
}

void zvpRigidMotionUtil::clipVelocities(const zvMotionState& state, zvVector4f& linearVelocity,
                                        zvVector4f& angularVelocity)
{
    // Unlike clampMotionVelocity, this neither replaces nor reports a NaN velocity.
    clampLength(linearVelocity, state.m_maxLinearVelocity.getReal());
    clampLength(angularVelocity, state.m_maxAngularVelocity.getReal());
}

void zvpRigidMotionUtil::integrateMotionState(const zvStepInfo& info, zvVector4f& linearVelocity,
                                              zvVector4f& angularVelocity, zvMotionState& state)
{
    // The spin is scaled in place along with the linear velocity, so the caller gets back the
    // velocities actually used.
    integrateState(info, linearVelocity, angularVelocity, state, true);
}
