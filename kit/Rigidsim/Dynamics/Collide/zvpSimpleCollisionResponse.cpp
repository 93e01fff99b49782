/*
 * Turns a contact and two bodies into one working form, solves a single impulse on it and stores
 * the resulting velocities. The motion path and the accumulator path differ in how they load the
 * bodies and where they write the result; in between, both go through respond, which runs begin
 * hook, info build, solve and end hook in that order. The solve works on local copies of the
 * velocities, which are stored in the bodies as the last step. World space is the common ground:
 * the accumulator path rotates inertia and angular velocity out of principal space, and the
 * angular velocity back into it afterwards.
 */
#include <Rigidsim/Dynamics/Collide/zvpSimpleCollisionResponse.h>

#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Motion/zvpMotion.h>

namespace
{
    /// A body of the response taken from its motion at a fraction of its swept interval.
    void bodyFromMotion(const zvContactPoint& cp, zvReal time, const zvpMotion* motion,
                        zvpSimpleConstraintInfoInitInput& in, zvpBodyVelocity& vel, zvpBodyVelocity& swept)
    {
        const zvSweptTransformf& st = motion->getMotionState()->getSweptTransform();
        // The fourth components of the swept centres hold time, not position: the start time in
        // m_centerOfMass0 and the inverse step length here. Zero stands for an infinite step.
        const zvReal invDt = st.m_centerOfMass1.getComponent<3>();
        ZV_ASSERT(0xf0ff0080, invDt == 0.0f || invDt > 0.01f,
                  "zvSweptTransforms time period (which corresponds to simulation-step deltaTime) is neither set to "
                  "infinity (as for fixed/not-integrated motion) nor is less than 100 seconds.");
        // With start time 2.0, inverse step 60 and contact time 2.01, the fraction is 0.01 * 60 =
        // 0.6. An inverse step of zero gives 0, which leaves the body at its start position.
        const zvReal fraction = (time - st.m_centerOfMass0.getComponent<3>()) * invDt;
        ZV_ASSERT(0xf0ff0080, fraction >= 0.0f,
                  "Disable this assert if it gets fired from your user code. It is only used to check internal "
                  "consistency.");
        ZV_ASSERT(0xf0ff0080, fraction <= 1.01f,
                  "Disable this assert if it gets fired from your user code. It is only used to check internal "
                  "consistency.");
        zvVector4f travel;
        travel.setSub(st.m_centerOfMass1, st.m_centerOfMass0);
        zvVector4f com;
        com.setAddMul(st.m_centerOfMass0, travel, zvSimdReal::fromFloat(fraction));
        in.m_massRelPos.setSub(cp.getPosition(), com);
        // The subtraction and interpolation above also ran over the time values in the fourth
        // component, so it is cleared to leave a plain arm from the centre of mass to the contact.
        in.m_massRelPos.zeroComponent3();
        zvMatrix3f invInertia;
        motion->getInertiaInvWorld(invInertia);
        invInertia.getRows(in.m_invInertia[0], in.m_invInertia[1], in.m_invInertia[2]);
        in.m_invMasses = motion->m_inertiaAndMassInv;
        // Held by address, not copied: the motion has to outlive the use of this input.
        in.m_transform = &motion->getTransform();
        vel.m_linear = motion->getLinearVelocity();
        vel.m_angular = motion->getAngularVelocity();
        const zvSimdReal invDtS = zvSimdReal::fromFloat(invDt);
        // Travel over the step becomes a velocity: 0.5 units at an inverse step of 60 is 30 units
        // per second. This is the motion the sweep covered, which can differ from the velocity the
        // motion holds now; an infinite step gives zero.
        swept.m_linear.setMul(travel, invDtS);
        swept.m_angular.setMul(motion->getMotionState()->m_deltaAngle, invDtS);
    }

    ZV_FORCE_INLINE void checkBuildContext(const zvpVelocityAccumulator* acc)
    {
        // Guards both uses of the world-to-principal rotation, in the load and in the write-back.
        ZV_ASSERT(0x6aede27a, acc->m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS,
                  "m_context == ACCUMULATOR_CONTEXT_BUILD_JACOBIANS");
    }

    /// A body of the response taken from its accumulator; the rotation rows turn world into principal space.
    void bodyFromAccumulator(const zvContactPoint& cp, const zvpEntity* entity, const zvpVelocityAccumulator* acc,
                             zvpSimpleConstraintInfoInitInput& in, zvpBodyVelocity& vel)
    {
        checkBuildContext(acc);
        // The accumulator's centre of mass is taken as it stands; unlike the motion path, there is
        // no interpolation to a contact time.
        in.m_massRelPos.setSub(cp.getPosition(), acc->m_centerOfMassInWorld);
        in.m_massRelPos.zeroComponent3();
        const zvMatrix3f& r = acc->getWorldToPrincipal(); // column i: row i of the rotation
        vel.m_linear = acc->m_linearVel;
        // R^T w: the rows weighted by the principal components.
        zvVector4f w;
        w.setMul(r.getColumn<0>(), zvSimdReal::fromFloat(acc->m_angularVel.getComponent<0>()));
        w.addMul(r.getColumn<1>(), zvSimdReal::fromFloat(acc->m_angularVel.getComponent<1>()));
        w.addMul(r.getColumn<2>(), zvSimdReal::fromFloat(acc->m_angularVel.getComponent<2>()));
        vel.m_angular = w;
        // R^T diag(inv I) R, row by row.
        for (int i = 0; i < 3; ++i)
        {
            zvVector4f row;
            row.setZero();
            for (int k = 0; k < 3; ++k)
            {
                // Entry (i, j) is the sum over k of R(k,i) * inv(k) * R(k,j). With rotation rows
                // (0,1,0), (-1,0,0), (0,0,1) and principal inverses 1, 2, 3, row 0 gets -2 *
                // (-1,0,0) = (2,0,0) and row 1 gets (0,1,0): the x and y values change places.
                const zvReal f = r.getColumn(k).getComponent(i) * acc->m_invMasses.getComponent(k);
                row.addMul(r.getColumn(k), zvSimdReal::fromFloat(f));
            }
            in.m_invInertia[i] = row;
        }
        in.m_invMasses = acc->m_invMasses;
        // The accumulator supplies velocity and mass, but the transform still comes from the
        // entity's motion.
        in.m_transform = &entity->getMotion()->getTransform();
    }

    /// Back into an accumulator (principal space), and into the motion unless the body is fixed.
    void writeBack(zvpEntity* entity, zvpVelocityAccumulator* acc, const zvpBodyVelocity& vel)
    {
        acc->m_linearVel = vel.m_linear;
        // A fixed body's motion keeps its velocities, while its accumulator is written either way.
        if (!entity->isFixed())
        {
            zvpMotion* motion = entity->getMotion();
            motion->m_linearVelocity = vel.m_linear;
            motion->m_angularVelocity = vel.m_angular;
        }
        checkBuildContext(acc);
        const zvMatrix3f& r = acc->getWorldToPrincipal();
        // Dotting with the rows of R undoes the R^T of the load, so a velocity the solve left
        // alone returns to its old value up to rounding. The motion above takes the world-space
        // vector instead.
        acc->m_angularVel.set(r.getColumn<0>().dot<3>(vel.m_angular).getReal(),
                              r.getColumn<1>().dot<3>(vel.m_angular).getReal(),
                              r.getColumn<2>().dot<3>(vel.m_angular).getReal(), 0.0f);
    }
    /// The response between the hooks' begin and end: the info of the contact and its impulse.
    template <class HOOKS>
    zvReal respond(const zvContactPoint& cp, HOOKS& hooks, zvpSimpleConstraintUtilCollideParams& params,
                   zvpSimpleConstraintInfoInitInput& inA, zvpBodyVelocity& velA, zvpSimpleConstraintInfoInitInput& inB,
                   zvpBodyVelocity& velB, zvpSimpleConstraintInfo& info)
    {
        zvMatrix3f basis;
        zvpSimpleCollisionResponse::buildContactBasis(cp.getSeparatingNormal(), basis);
        zvpDynamicsContactMgr::ResponseState state;
        // Runs before buildInfo because the hook gets the masses and velocities by reference: what
        // it changes there enters the info and the solve. The state it fills is handed to the end
        // hook.
        hooks.begin(cp, inA, velA, inB, velB, state);
        zvpSimpleConstraintUtil::buildInfo(inA, inB, basis, info);
        // Updates velA and velB in place. The end hook then sees the solved velocities, and can
        // still change them before the caller stores them.
        const zvReal impulse = zvpSimpleConstraintUtil::solveContact(info, params, velA, velB);
        hooks.end(cp, impulse, inA, velA, inB, velB, state);
        return impulse;
    }

    struct MgrHooks
    {
        zvpDynamicsContactMgr* m_mgr;
        // The arguments are passed on as lvalues, so the callee works on respond's own objects and
        // not on copies.
        template <class... ARGS> void begin(ARGS&&... args) { m_mgr->toiCollisionResponseBegin(args...); }
        template <class... ARGS> void end(ARGS&&... args) { m_mgr->toiCollisionResponseEnd(args...); }
    };

    struct DataHooks
    {
        zvpSimpleContactConstraintData* m_data;
        template <class... ARGS> void begin(ARGS&&... args) { m_data->collisionResponseBeginCallback(args...); }
        template <class... ARGS> void end(ARGS&&... args) { m_data->collisionResponseEndCallback(args...); }
    };
} // namespace

void zvpSimpleCollisionResponse::buildContactBasis(const zvVector4f& normal, zvMatrix3f& basis)
{
    zvVector4f t1, t2;
    zvVector4Util::computeUnitPerpendicular(normal, t1);
    // Needs a unit normal, since the length of t2 follows from it. Normal (0,0,1) with t1 (1,0,0)
    // gives t2 (0,1,0), a right-handed set. The normal comes first, which is why callers read
    // component 0 of a relative velocity as the normal one.
    t2.setCross(normal, t1);
    zvVector4f n = normal;
    n.zeroComponent3();
    basis.setColumns(n, t1, t2);
}

void zvpSimpleCollisionResponse::solveSingleContact(const zvContactPoint& cp, zvReal time,
                                                    zvpSimpleConstraintUtilCollideParams& params, zvpMotion* motionA,
                                                    zvpMotion* motionB, zvpDynamicsContactMgr* mgr,
                                                    SolveSingleOutput& output)
{
    zvpSimpleConstraintInfoInitInput inA, inB;
    zvpBodyVelocity velA, velB, sweptA, sweptB;
    bodyFromMotion(cp, time, motionA, inA, velA, sweptA);
    bodyFromMotion(cp, time, motionB, inB, velB, sweptB);

    zvpSimpleConstraintInfo info;
    MgrHooks hooks{mgr};
    output.m_impulse = respond(cp, hooks, params, inA, velA, inB, velB, info);

    // One body moves at its swept velocity and the other at its solved one, through the same info.
    // The result shows how the pair would separate if the first body ignored the impulse.
    output.m_velocityKeyframedA =
        zvpSimpleConstraintUtil::computeRelativeVelocity(info, sweptA, velB).getComponent<0>();
    output.m_velocityKeyframedB =
        zvpSimpleConstraintUtil::computeRelativeVelocity(info, velA, sweptB).getComponent<0>();
    const zvReal check = zvpSimpleConstraintUtil::computeRelativeVelocity(info, velA, velB).getComponent<0>();
    // A negative normal velocity means the bodies still approach. That is expected when the
    // impulse limit cut the solve short, so the warning is held back in that case.
    if (check < -1.1920929e-7f && !params.m_maxImpulseReached)
        ZV_WARN(0xad45d441, "Internal warning. SCR generated invalid velocities");

    // For a fixed body the solved velocities are dropped. Other types, keyframed ones included,
    // take them through the setters.
    if (motionA->getType() != zvpMotion::MOTION_FIXED)
    {
        motionA->setLinearVelocity(velA.m_linear);
        motionA->setAngularVelocity(velA.m_angular);
    }
    if (motionB->getType() != zvpMotion::MOTION_FIXED)
    {
        motionB->setLinearVelocity(velB.m_linear);
        motionB->setAngularVelocity(velB.m_angular);
    }
}

void zvpSimpleCollisionResponse::solveSingleContact2(zvpSimpleContactConstraintData* data, const zvContactPoint& cp,
                                                     zvpSimpleConstraintUtilCollideParams& params, zvpEntity* entityA,
                                                     zvpEntity* entityB, zvpVelocityAccumulator* accumulatorA,
                                                     zvpVelocityAccumulator* accumulatorB, SolveSingleOutput2& output)
{
    zvpSimpleConstraintInfoInitInput inA, inB;
    zvpBodyVelocity velA, velB;
    bodyFromAccumulator(cp, entityA, accumulatorA, inA, velA);
    bodyFromAccumulator(cp, entityB, accumulatorB, inB, velB);

    zvpSimpleConstraintInfo info;
    DataHooks hooks{data};
    output.m_impulse = respond(cp, hooks, params, inA, velA, inB, velB, info);

    // Comes after the end hook inside respond, so a velocity changed by that hook is what reaches
    // the accumulators and motions.
    writeBack(entityA, accumulatorA, velA);
    writeBack(entityB, accumulatorB, velB);
}
