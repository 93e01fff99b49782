/*
 * Advances a two-axle vehicle by one step: it gathers the wheels into one record per axle, applies
 * aerodynamic, damping, suspension and steering effects to velocity accumulators, solves friction
 * on these, and writes back body velocities and wheel spin. init must have built the friction
 * description first, since simulateVehicle returns early without one. Until step 8 the
 * accumulators hold angular velocity in world space, and from then on in the principal frame, so
 * the order of the numbered steps matters. The bodies themselves stay untouched until
 * applyVehicleForces runs, either at the end of simulateVehicle or later from the caller's job
 * results. The friction status is a member and so carries over from one step to the next.
 */
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Vehicle/VelocityDamper/Default/zvpVehicleDefaultVelocityDamper.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <cstring>

namespace
{
    // Compared with a squared length below, so vectors shorter than about 0.000345 count as zero.
    constexpr zvReal EPS = 1.1920929e-07f;
    typedef zvpVehicleInstance::WheelInfo WheelInfo;

    /// One axle's wheels gathered: averages unless said otherwise.
    struct AxleRecord
    {
        zvVector4f m_contactPoint;
        // Holds the sideways direction of the axle, f x n summed over its wheels and normalized in
        // step 3; it is not the contact normal.
        zvVector4f m_constraintNormalWs;
        zvVector4f m_forwardDirWs;
        zvReal m_frictionCoefficient;
        zvReal m_viscosityFrictionCoefficient;
        zvReal m_maxFrictionCoefficient;
        /// Sum of the suspension forces.
        zvReal m_wheelDownForce;
        /// Sum of the drive and brake forces.
        zvReal m_forwardForce;
        // Mean slip angle of the wheels times the chassis speed; the solver receives it as the
        // side velocity threshold.
        zvReal m_slipVelocityFactor;
        // Set as soon as one wheel of the axle is fixed.
        bool m_wheelFixed;
        /// The heaviest body under the axle's wheels.
        zvpRigidBody* m_groundBody;
        // Points to the axle's own accumulator, to that of the other axle when both stand on the
        // same body, or to the shared fixed one. Comparing it with &groundAcc[a] tells whether the
        // axle owns it.
        zvpVelocityAccumulator* m_groundAccumulator;
        zvpVelocityAccumulator* m_groundAccumulatorAtStart;
    };

    /// World angular velocity into the accumulator's principal frame and back.
    ZV_FORCE_INLINE void toPrincipal(const zvpVelocityAccumulator& acc, const zvVector4f& w, zvVector4f& out)
    {
        // The columns are the principal axes in world space, so three dot products give the
        // components. For a body turned 90 degrees about z, column 0 is (0,1,0), and a world w of
        // (0,3,0) becomes (3,0,0).
        const zvMatrix3f& r = acc.getWorldToPrincipal();
        out.set(r.getColumn<0>().dot<3>(w), r.getColumn<1>().dot<3>(w), r.getColumn<2>().dot<3>(w), zvSimdReal_0);
    }

    // Undoes toPrincipal by summing the axes weighted with the components. The output is written
    // before all of w has been read, so out and w must be different vectors.
    ZV_FORCE_INLINE void toWorld(const zvpVelocityAccumulator& acc, const zvVector4f& w, zvVector4f& out)
    {
        const zvMatrix3f& r = acc.getWorldToPrincipal();
        out.setMul(r.getColumn<0>(), w.getX());
        out.addMul(r.getColumn<1>(), w.getY());
        out.addMul(r.getColumn<2>(), w.getZ());
    }

    /// The body's accumulator in the build context, its angular velocity still in world space.
    void buildAccumulator(const zvpRigidBody* body, zvpVelocityAccumulator& acc)
    {
        // Clearing first leaves the inverse masses of a fixed or keyframed body at zero, so
        // impulses can't change its velocity.
        std::memset(static_cast<void*>(&acc), 0, sizeof(acc));
        const zvpMotion* motion = body->getMotion();
        acc.setTypeAndContext(body->isFixedOrKeyframed() ? zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY
                                                         : zvpVelocityAccumulator::ZV_RIGID_BODY,
                              zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        acc.m_gravityFactor = motion->getGravityFactor();
        acc.m_linearVel = motion->getLinearVelocity();
        acc.m_angularVel = motion->getAngularVelocity();
        if (!body->isFixedOrKeyframed())
            acc.m_invMasses = motion->m_inertiaAndMassInv;
        // Column k is the body's axis k: dotting with it gives the principal component.
        acc.getWorldToPrincipal() = motion->getTransform().getRotation();
        acc.m_centerOfMassInWorld = motion->getCenterOfMassInWorld();
    }

    /// A copy with the velocities the body moved with in its last integration step (principal frame).
    void buildMovedAccumulator(const zvpRigidBody* body, const zvpVelocityAccumulator& acc,
                               zvpVelocityAccumulator& moved)
    {
        // Masses and frame are taken over from acc, so any capping or replacing of the inverse
        // masses has to happen before this call.
        moved.copyFrom(acc);
        zvVector4f w;
        zvpRigidMotionUtil::getMovedVelocities(*body->getMotion()->getMotionState(), moved.m_linearVel, w);
        moved.m_linearVel.zeroComponent3();
        toPrincipal(moved, w, moved.m_angularVel);
    }

    /// World-space angular velocity while the accumulator is being prepared.
    void applyPointImpulseWorld(zvpVelocityAccumulator& acc, const zvVector4f& inertiaInvDiag,
                                const zvVector4f& impulse, const zvVector4f& point)
    {
        acc.m_linearVel.addMul(impulse, acc.m_invMasses.getW());
        zvVector4f r, torque, local, dw;
        r.setSub(point, acc.m_centerOfMassInWorld);
        torque.setCross(r, impulse);
        toPrincipal(acc, torque, local);
        local.mul(inertiaInvDiag);
        toWorld(acc, local, dw);
        acc.m_angularVel.add(dw);
    }

    ZV_FORCE_INLINE void damp(zvVector4f& v, zvReal damping, zvReal dt)
    {
        // The factor stops at zero so that strong damping halts the motion instead of reversing
        // it. With dt 0.02, a damping of 4 gives 0.92, while 60 would give -0.2 and is cut to 0.
        const zvReal f = 1.0f - damping * dt;
        v.mul(zvSimdReal(f > 0.0f ? f : 0.0f));
    }

    /// Damping with the body's own values, then the angular velocity into the principal frame.
    void finishAccumulator(const zvpRigidBody* body, zvpVelocityAccumulator& acc, zvReal dt)
    {
        damp(acc.m_linearVel, body->getLinearDamping(), dt);
        // Works on a copy in world space, then stores the principal components. A second call on
        // the same accumulator would rotate and damp it twice, which is why step 8 skips an axle
        // that borrows its accumulator.
        zvVector4f w = acc.m_angularVel;
        damp(w, body->getAngularDamping(), dt);
        toPrincipal(acc, w, acc.m_angularVel);
    }

    // Limits the change component by component, not by length. With before (1,0,0), after
    // (5,0.2,0) and a limit of 2, the result is (3,0.2,0).
    ZV_FORCE_INLINE void clampChange(const zvVector4f& before, zvSimdReal limit, zvVector4f& after)
    {
        zvVector4f change, lo, hi;
        change.setSub(after, before);
        hi.setAll(limit);
        lo.setNeg<4>(hi);
        change.setClamped(change, lo, hi);
        after.setAdd(before, change);
    }

    /// The last wheel of the axle in wheel order, or -1.
    int lastWheelOfAxle(const zvpVehicleData& data, int axle)
    {
        int last = -1;
        for (int i = 0; i < data.m_wheelParams.getSize(); i++)
            if (data.m_wheelParams[i].m_axle == axle)
                last = i;
        return last;
    }
} // namespace

zvpVehicleDefaultSimulation::zvpVehicleDefaultSimulation() : m_frictionDescription(ZV_NULL)
{
    std::memset(static_cast<void*>(&m_frictionStatus), 0, sizeof(m_frictionStatus));
}

zvpVehicleDefaultSimulation::~zvpVehicleDefaultSimulation()
{
    if (m_frictionDescription != ZV_NULL)
        m_frictionDescription->removeReference();
}

// Rebuilds the friction description from the vehicle's current data, so it may be called again. If
// the vehicle doesn't have exactly two axles, or one of them has no wheel, the description stays
// null and simulateVehicle does nothing.
void zvpVehicleDefaultSimulation::init(zvpVehicleInstance* vehicle)
{
    // The old description may be shared with clones, so this object only drops its own reference.
    if (m_frictionDescription != ZV_NULL)
        m_frictionDescription->removeReference();
    m_frictionDescription = ZV_NULL;

    const zvpVehicleData& data = *vehicle->m_data;
    if (data.m_numWheelsPerAxle.getSize() != 2)
    {
        ZV_ASSERT(0x606560C5, false, "instance->m_data->m_numWheelsPerAxle.getSize() == 2");
        return;
    }
    const zvpRigidBody* chassis = vehicle->getChassis();
    zvpVehicleFrictionDescription::Cinfo ci;
    std::memset(static_cast<void*>(&ci), 0, sizeof(ci));
    for (int a = 0; a < 2; a++)
    {
        // The last wheel alone supplies the position and radius of the axle; the inertia sum below
        // runs over all its wheels.
        const int last = lastWheelOfAxle(data, a);
        if (last < 0)
        {
            ZV_ASSERT(0x606560C6, false, "Axle " << a << " of the vehicle has no wheels.");
            return;
        }
        const zvpVehicleSuspension::SuspensionWheelParameters& s = vehicle->m_suspension->m_wheelParams[last];
        // The wheel centre at the full suspension length: a hardpoint at height 0.5 with direction
        // (0,-1,0) and length 0.3 gives height 0.2.
        ci.m_wheelPosition[a].setAddMul(s.m_hardpointChassisSpace, s.m_directionChassisSpace, zvSimdReal(s.m_length));
        ci.m_wheelRadius[a] = data.m_wheelParams[last].m_radius;
        for (const zvpVehicleData::WheelComponentParams& w : data.m_wheelParams)
            if (w.m_axle == a)
                ci.m_wheelAxleInertia[a] += w.m_mass * w.m_radius;
    }
    ci.m_chassisCenterOfMass = chassis->getCenterOfMassLocal();
    // Absolute values drop the sign, so an axis of (0,0,-1) and one of (0,0,1) give the same
    // description.
    ci.m_wheelUpDirection.setAbs(data.m_chassisOrientation.getColumn<0>());
    ci.m_axleDistanceDirection.setAbs(data.m_chassisOrientation.getColumn<1>());
    ci.m_effectiveMassDirection.setAbs(data.m_chassisOrientation.getColumn<1>());
    ci.m_chassisMassInv = chassis->getMotion()->getMassInv().getReal();
    ci.m_frictionEqualizer = data.m_frictionEqualizer;
    // R diag R^T: symmetric, so its columns are its rows.
    const zvRotationf& r = chassis->getTransform().getRotation();
    // Scaling the columns of R by the diagonal gives R diag, and multiplying by the transpose of R
    // completes the product. The rotation is the one the chassis has when init runs.
    zvMatrix3f scaled, inertia;
    scaled.setColumn<0>(zvVector4f(r.getColumn<0>()));
    scaled.setColumn<1>(zvVector4f(r.getColumn<1>()));
    scaled.setColumn<2>(zvVector4f(r.getColumn<2>()));
    scaled.getColumn<0>().mul(data.m_chassisFrictionInertiaInvDiag.getX());
    scaled.getColumn<1>().mul(data.m_chassisFrictionInertiaInvDiag.getY());
    scaled.getColumn<2>().mul(data.m_chassisFrictionInertiaInvDiag.getZ());
    inertia.setMulByTranspose(scaled, r);
    for (int i = 0; i < 3; i++)
        ci.m_chassisInvInertia[i] = inertia.getColumn(i);

    // Created only after both axles have passed the checks, so a non-null description is one that
    // went through initDescription.
    m_frictionDescription = new zvpVehicleFrictionDescription;
    zvpVehicleFrictionSolver::initDescription(ci, *m_frictionDescription);
}

// The copy shares the description through its reference count, but starts with the cleared
// friction status of a new simulation instead of this one's.
zvpVehicleSimulation* zvpVehicleDefaultSimulation::clone(zvpVehicleInstance*) const
{
    zvpVehicleDefaultSimulation* copy = new zvpVehicleDefaultSimulation;
    copy->m_frictionDescription = m_frictionDescription;
    if (m_frictionDescription != ZV_NULL)
        m_frictionDescription->addReference();
    return copy;
}

// Runs the whole step for one vehicle. With jobResults null the outcome is applied to the bodies
// at once; otherwise it is only stored there, and the caller has to pass it to applyVehicleForces.
// The wheel infos and the friction status are updated in both cases.
void zvpVehicleDefaultSimulation::simulateVehicle(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo,
                                                  const SimulationInput& input, zvpVehicleJobResults* jobResults)
{
    const zvpVehicleData& data = *vehicle->m_data;
    ZV_ASSERT(0x606560C5, data.m_numWheelsPerAxle.getSize() == 2,
              "instance->m_data->m_numWheelsPerAxle.getSize() == 2");
    const int numWheels = vehicle->getNumWheels();
    // The impulse array of step 7 is a fixed-size local, so more wheels than this would write past
    // its end.
    if (numWheels > zvpVehicleInstance::MAX_NUM_WHEELS)
    {
        ZV_ASSERT(0x3E8FC4B5, false, "Number of wheels is greater than max number expected");
        return;
    }
    // Without a description (see init) nothing can be solved.
    if (data.m_numWheelsPerAxle.getSize() != 2 || m_frictionDescription == ZV_NULL)
        return;

    const zvReal dt = stepInfo.m_deltaTime;
    zvpRigidBody* chassis = vehicle->getChassis();
    const zvSimdReal chassisMassInv = chassis->getMotion()->getMassInv();

    // 1-2: gather the axles.
    AxleRecord axles[2];
    // The loop below adds into these records and tests the ground body for null, so they have to
    // start at zero.
    std::memset(static_cast<void*>(axles), 0, sizeof(axles));
    const zvReal speed = chassis->getLinearVelocity().length<3>().getReal();
    for (int i = 0; i < numWheels; i++)
    {
        const WheelInfo& wheel = vehicle->m_wheelsInfo[i];
        const zvpVehicleData::WheelComponentParams& params = data.m_wheelParams[i];
        AxleRecord& axle = axles[params.m_axle];
        zvpRigidBody* body = wheel.m_contactBody;
        // The smallest inverse mass marks the heaviest body. The comparison is strict, so on a tie
        // the body of the earlier wheel stays.
        if (body != ZV_NULL &&
            (axle.m_groundBody == ZV_NULL ||
             body->getMotion()->getMassInv().getReal() < axle.m_groundBody->getMotion()->getMassInv().getReal()))
            axle.m_groundBody = body;

        const zvVector4f& n = wheel.m_contactPoint.getSeparatingNormal();
        zvVector4f f;
        // Forward is at right angles to both the contact normal and the spin axis: n (0,1,0) and
        // spin (1,0,0) give (0,0,-1). If the two are nearly parallel the product vanishes and
        // could not be normalized, so the suspension direction stands in; pointing down at
        // (0,-1,0), it gives the same (0,0,-1).
        f.setCross(n, wheel.m_spinAxisWs);
        if (f.lengthSquared<3>().getReal() < EPS)
            f.setCross(wheel.m_spinAxisWs, wheel.m_suspensionDirectionWs);
        f.normalize<3>();

        // Weighting each wheel by one over the axle's wheel count turns sums into averages. Two
        // wheels with parameter friction 1.5 on contacts of friction 0.8 have c = 0.4 and add 0.6
        // each, so the axle gets 1.2.
        const zvReal w = 1.0f / zvReal(data.m_numWheelsPerAxle[params.m_axle]);
        const zvReal c = wheel.m_contactFriction * w;
        axle.m_contactPoint.addMul(wheel.m_contactPoint.getPosition(), zvSimdReal(w));
        zvVector4f side;
        // With the vectors of the example above this is (0,0,-1) x (0,1,0) = (1,0,0), back along
        // the spin axis.
        side.setCross(f, n);
        axle.m_constraintNormalWs.add(side);
        axle.m_forwardDirWs.add(f);
        axle.m_frictionCoefficient += params.m_friction * c;
        axle.m_viscosityFrictionCoefficient += params.m_viscosityFriction * c;
        axle.m_maxFrictionCoefficient += params.m_maxFriction * c;
        axle.m_wheelDownForce += input.m_suspensionForceAtWheel[i];
        axle.m_forwardForce += input.m_totalLinearForceAtWheel[i];
        axle.m_wheelFixed |= vehicle->m_isFixed[i];
        axle.m_slipVelocityFactor += params.m_slipAngle * w * speed;
    }

    // 3: the ground accumulators.
    zvpVelocityAccumulator fixedAcc;
    vehicle->buildFixedAccumulator(stepInfo, fixedAcc);
    zvpVelocityAccumulator groundAcc[2], groundAccAtStart[2];
    const zvReal maxInvMass = data.m_maxFrictionSolverMassRatio * chassisMassInv.getReal();
    for (int a = 0; a < 2; a++)
    {
        AxleRecord& axle = axles[a];
        axle.m_constraintNormalWs.normalize<3>();
        axle.m_forwardDirWs.normalize<3>();
        zvpRigidBody* body = axle.m_groundBody;
        // An axle in the air and one on a fixed body are treated alike: both use the shared fixed
        // accumulator.
        if (body == ZV_NULL || body->isFixed())
        {
            axle.m_groundAccumulator = axle.m_groundAccumulatorAtStart = &fixedAcc;
            continue;
        }
        // Both axles must work on one accumulator when they stand on the same body, or each would
        // miss the other's impulses and two different velocities would result for it.
        if (a == 1 && body == axles[0].m_groundBody)
        {
            axle.m_groundAccumulator = axles[0].m_groundAccumulator;
            axle.m_groundAccumulatorAtStart = axles[0].m_groundAccumulatorAtStart;
            continue;
        }
        buildAccumulator(body, groundAcc[a]);
        const zvReal invMass = groundAcc[a].m_invMasses.getComponent<3>();
        // Caps how light a ground body may appear to the solver. With a chassis of 1000 kg and a
        // ratio of 10 the limit is 0.01, so a 10 kg body with inverse mass 0.1 is scaled by 0.1
        // and acts like 100 kg. All components are scaled together, which keeps the proportion of
        // mass to inertia.
        if (invMass > maxInvMass)
            groundAcc[a].m_invMasses.mul(zvSimdReal(maxInvMass / invMass));
        buildMovedAccumulator(body, groundAcc[a], groundAccAtStart[a]);
        axle.m_groundAccumulator = &groundAcc[a];
        axle.m_groundAccumulatorAtStart = &groundAccAtStart[a];
    }

    // 4: the chassis, turned by the friction torque factors.
    zvpVelocityAccumulator chassisAcc, chassisAccAtStart;
    buildAccumulator(chassis, chassisAcc);
    // Kept before the next line replaces it: the aerodynamic torque in step 5 uses the body's real
    // inverse inertia, while suspension impulses and friction use the vehicle's friction values.
    const zvVector4f chassisInertiaInv = chassisAcc.m_invMasses;
    chassisAcc.m_invMasses = data.m_chassisFrictionInertiaInvDiag;
    buildMovedAccumulator(chassis, chassisAcc, chassisAccAtStart);

    // 5: aerodynamics.
    ZV_ASSERT(0x494F6181, chassis->getMotionType() == zvpMotion::MOTION_BOX_INERTIA,
              "Vehicle is assumed to have box motion");
    // Force times inverse mass times dt is the velocity gained in this step.
    chassisAcc.m_linearVel.addMul(input.m_aerodynamicsDragInfo.m_aerodynamicsForce, chassisMassInv * zvSimdReal(dt));
    {
        zvVector4f torque, local, dw;
        torque.setMul(input.m_aerodynamicsDragInfo.m_aerodynamicsTorque, zvSimdReal(dt));
        toPrincipal(chassisAcc, torque, local);
        local.mul(chassisInertiaInv);
        toWorld(chassisAcc, local, dw);
        chassisAcc.m_angularVel.add(dw);
    }

    // 6: spin damping with the default damper's values.
    if (auto damper = dynamic_cast<const zvpVehicleDefaultVelocityDamper*>(vehicle->m_velocityDamper))
        damper->dampSpin(dt, chassisAcc.m_angularVel);

    // 7: suspension impulses and their reactions.
    zvVector4f impulses[zvpVehicleInstance::MAX_NUM_WHEELS];
    // Chassis mass times dt; multiplied by a wheel's acceleration limit it gives the largest
    // impulse that wheel may pass to a body.
    const zvReal maxReaction = chassis->getMass() * dt;
    for (int i = 0; i < numWheels; i++)
    {
        const WheelInfo& wheel = vehicle->m_wheelsInfo[i];
        const zvpVehicleData::WheelComponentParams& params = data.m_wheelParams[i];
        const zvReal force = input.m_suspensionForceAtWheel[i];
        zvVector4f p;
        p.setMul(wheel.m_contactPoint.getSeparatingNormal(), zvSimdReal(force * dt));
        p.zeroComponent3();
        // Only a positive suspension force pushes the chassis.
        if (force > 0.0f)
            applyPointImpulseWorld(chassisAcc, chassisAcc.m_invMasses, p, wheel.m_hardPointWs);
        impulses[i].setZero();
        zvpRigidBody* body = wheel.m_contactBody;
        if (body == ZV_NULL || body->isFixed())
            continue;
        ZV_ASSERT(0x38521C64, params.m_forceFeedbackMultiplier >= 0.0f,
                  "Negative values are not allowed for the force feedback multiplier");
        if (params.m_forceFeedbackMultiplier > 20.0f)
            ZVP_WARN_ONCE(0x5582DAD2, "The force feedback multiplier value is large - the forces being applied to "
                                      "objects the vehicle runs over will be clipped.");
        zvVector4f q;
        // The reaction points against the push on the chassis and is scaled by the wheel's
        // multiplier, then cut to the limit. A force of 5000 over 0.02 s gives an impulse of 100,
        // and a multiplier of 3 makes it 300; with a 1000 kg chassis and an acceleration limit of
        // 10 the cap is 200, so q is scaled by 2/3.
        q.setMul(p, zvSimdReal(-params.m_forceFeedbackMultiplier));
        const zvReal limit = params.m_maxContactBodyAcceleration * maxReaction;
        const zvReal length = q.length<3>().getReal();
        if (length > limit)
            q.mul(zvSimdReal(limit / length));
        impulses[i] = q;
        AxleRecord& axle = axles[params.m_axle];
        // The solver sees the reaction only on the axle's chosen ground body. Other bodies under
        // the wheels receive it through the stored impulses in applyVehicleForces.
        if (body == axle.m_groundBody)
            applyPointImpulseWorld(*axle.m_groundAccumulator, axle.m_groundAccumulator->m_invMasses, q,
                                   wheel.m_hardPointWs);
    }

    // 8: the bodies' own damping; angular velocities into the accumulators' frames.
    for (int a = 0; a < 2; a++)
        if (axles[a].m_groundAccumulator == &groundAcc[a])
            finishAccumulator(axles[a].m_groundBody, groundAcc[a], dt);
    finishAccumulator(chassis, chassisAcc, dt);

    // 9: steering assistance.
    if (data.m_extraTorqueFactor != 0.0f)
    {
        zvVector4f assist;
        // Added straight to principal components, so this has to follow step 8.
        assist.setMul(data.m_chassisOrientation.getColumn<0>(), data.m_chassisFrictionInertiaInvDiag);
        chassisAcc.m_angularVel.addMul(
            assist, zvSimdReal(data.m_extraTorqueFactor * vehicle->m_mainSteeringAngleAssumingNoReduction * dt));
    }

    // 10: the friction solve.
    zvpVehicleFrictionSolverParams solverParams;
    std::memset(static_cast<void*>(&solverParams), 0, sizeof(solverParams));
    for (int a = 0; a < 2; a++)
    {
        const AxleRecord& axle = axles[a];
        zvpVehicleFrictionSolverAxleParams& sp = solverParams.m_axle[a];
        sp.m_contactPoint = axle.m_contactPoint;
        sp.m_sideDirection = axle.m_constraintNormalWs;
        sp.m_forwardDirection = axle.m_forwardDirWs;
        sp.m_groundBody = axle.m_groundAccumulator;
        sp.m_groundBodyAtStart = axle.m_groundAccumulatorAtStart;
        sp.m_frictionCoefficient = axle.m_frictionCoefficient;
        sp.m_frictionSlope = axle.m_viscosityFrictionCoefficient;
        sp.m_maxFrictionCoefficient = axle.m_maxFrictionCoefficient;
        sp.m_wheelDownForce = axle.m_wheelDownForce;
        sp.m_forwardForce = axle.m_forwardForce;
        sp.m_sideVelocityThreshold = axle.m_slipVelocityFactor;
        sp.m_velocitySlip = axle.m_wheelFixed ? 1 : 0;
    }
    solverParams.m_maxVelocityForPositionalFriction = data.m_maxVelocityForPositionalFriction;
    // The accumulators are handed over by pointer, and step 11 reads the solved velocities back
    // from them.
    solverParams.m_chassis = &chassisAcc;
    // The solver also gets the velocities the chassis moved with in its last integration step,
    // which hold none of the changes made in steps 5 to 9.
    solverParams.m_chassisLinearVelocity = chassisAccAtStart.m_linearVel;
    solverParams.m_chassisAngularVelocity = chassisAccAtStart.m_angularVel;
    const zvpVehicleStepInfo vehicleStep = {dt, stepInfo.m_invDeltaTime};
    zvpVehicleFrictionSolver::solve(vehicleStep, *m_frictionDescription, solverParams, m_frictionStatus);

    // 11: the results.
    zvpVehicleJobResults localResults;
    zvpVehicleJobResults& results = jobResults != ZV_NULL ? *jobResults : localResults;
    results.m_chassisLinearVel = chassisAcc.m_linearVel;
    toWorld(chassisAcc, chassisAcc.m_angularVel, results.m_chassisAngularVel);
    const zvSimdReal maxChange = zvSimdReal(MAX_GROUND_VELOCITY_CHANGE * dt);
    for (int a = 0; a < 2; a++)
    {
        results.m_groundBodyPtr[a] = ZV_NULL;
        results.m_groundBodyLinearVel[a].setZero();
        results.m_groundBodyAngularVel[a].setZero();
        // Leaves the body pointer null for an axle on fixed ground or one sharing the other axle's
        // body, so that no body is written twice.
        if (axles[a].m_groundAccumulator != &groundAcc[a])
            continue;
        const zvpRigidBody* body = axles[a].m_groundBody;
        results.m_groundBodyPtr[a] = axles[a].m_groundBody;
        results.m_groundBodyLinearVel[a] = groundAcc[a].m_linearVel;
        // The body still has its velocity from before this step, so the limit covers suspension,
        // damping and friction changes together.
        clampChange(body->getLinearVelocity(), maxChange, results.m_groundBodyLinearVel[a]);
        toWorld(groundAcc[a], groundAcc[a].m_angularVel, results.m_groundBodyAngularVel[a]);
        clampChange(body->getAngularVelocity(), maxChange, results.m_groundBodyAngularVel[a]);
    }
    for (int i = 0; i < numWheels; i++)
        results.m_groundBodyImpulses[i] = impulses[i];

    // 12
    if (jobResults == ZV_NULL)
        applyVehicleForces(results, vehicle);

    // 13: wheel spin, slip and skid.
    zvVector4f forward;
    forward.setRotatedDir(chassis->getTransform().getRotation(), data.m_chassisOrientation.getColumn<1>());
    for (int i = 0; i < numWheels; i++)
    {
        WheelInfo& wheel = vehicle->m_wheelsInfo[i];
        const int a = data.m_wheelParams[i].m_axle;
        const zvpVehicleFrictionStatus::AxisStatus& st = m_frictionStatus.m_axis[a];
        wheel.m_forwardSlipVelocity = st.m_forward_slip_velocity;
        wheel.m_sideForce = st.m_side_force;
        wheel.m_sideSlipVelocity = st.m_side_slip_velocity;
        wheel.m_skidEnergyDensity = st.m_skid_energy_density;
        // Wheel speed is measured against the ground, so a vehicle standing on a moving platform
        // doesn't spin its wheels.
        zvVector4f v = chassisAcc.m_linearVel;
        if (axles[a].m_groundBody != ZV_NULL)
            v.sub(axles[a].m_groundAccumulator->m_linearVel);
        const zvReal forwardSpeed = v.dot<3>(forward).getReal();
        const zvReal radius = data.m_wheelParams[i].m_radius;
        // A fixed wheel keeps its spin angle and has no spin, whatever the chassis speed.
        if (vehicle->m_isFixed[i])
        {
            wheel.m_spinVelocity = 0.0f;
            wheel.m_noSlipIdealSpinVelocity = 0.0f;
        }
        else
        {
            wheel.m_noSlipIdealSpinVelocity = forwardSpeed / radius;
            // The slip velocity is added to the ground speed before dividing by the radius. At
            // speed 10, slip 2 and radius 0.5 the ideal spin is 20 and the real one 24, which
            // turns the wheel by 0.48 in 0.02 s.
            wheel.m_spinVelocity = (wheel.m_forwardSlipVelocity + forwardSpeed) / radius;
            wheel.m_spinAngle += wheel.m_spinVelocity * dt;
        }
        // Keeps the angle bounded so that it doesn't lose precision as the wheel goes on turning;
        // at most one wrap value is taken off or added per step.
        if (wheel.m_spinAngle > SPIN_ANGLE_WRAP)
            wheel.m_spinAngle -= SPIN_ANGLE_WRAP;
        else if (wheel.m_spinAngle < -SPIN_ANGLE_WRAP)
            wheel.m_spinAngle += SPIN_ANGLE_WRAP;
    }
}

// Writes a step's results to the bodies. It reads the wheels' contact bodies and hard points
// again, so the vehicle's wheel infos must still be those the results were computed from.
void zvpVehicleDefaultSimulation::applyVehicleForces(const zvpVehicleJobResults& results, zvpVehicleInstance* vehicle)
{
    ZV_TIMER_BEGIN("TtApplyVehicleForces");
    const zvVector4f threshold(0.001f, 0.001f, 0.001f, 0.001f);
    for (int w = 0; w < vehicle->getNumWheels(); w++)
    {
        const zvVector4f& impulse = results.m_groundBodyImpulses[w];
        zvVector4f a;
        a.setAbs(impulse);
        // Mask 7 looks at x, y and z only. An impulse is skipped when none of them exceeds 0.001:
        // (0.0005,0.002,0) is applied, (0.0009,0.0009,0.0009) is not.
        if ((a.greater(threshold).getMask() & 7) == 0)
            continue;
        const zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[w];
        if (wheel.m_contactBody != ZV_NULL)
            wheel.m_contactBody->applyPointImpulse(impulse, wheel.m_hardPointWs);
    }
    zvpRigidBody* chassis = vehicle->getChassis();
    chassis->setAngularVelocity(results.m_chassisAngularVel);
    chassis->setLinearVelocity(results.m_chassisLinearVel);
    // Must follow the impulses above. The solved velocity of a ground body already includes the
    // reactions of the axle's wheels resting on it, so setting it last replaces what
    // applyPointImpulse added instead of counting it twice.
    for (int i = 0; i < 2; i++)
        if (zvpRigidBody* body = results.m_groundBodyPtr[i])
        {
            body->setAngularVelocity(results.m_groundBodyAngularVel[i]);
            body->setLinearVelocity(results.m_groundBodyLinearVel[i]);
        }
    ZV_TIMER_END();
}
