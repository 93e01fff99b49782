/*
 * Simulates each wheel on its own by giving every wheel that touches a body a friction constraint
 * between chassis and that body, which the world's solver handles along with its other
 * constraints. Before the solve, simulateVehicle applies suspension and aerodynamics straight to
 * the chassis and refreshes or creates the constraints. After it, postSimulationCallback turns the
 * solved impulses into slip, skid and spin values. The two halves share one record per wheel,
 * holding its axle, friction data and contact frame. init must therefore come first, and
 * addToWorld must register the listener before results can flow back to the wheels.
 */
#include <Rigidsim/Vehicle/Simulation/PerWheel/zvpVehiclePerWheelSimulation.h>

#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

// A null constraint pointer marks a wheel without ground friction; the code below tests it before
// every removal, creation and read-back.
zvpVehiclePerWheelSimulation::WheelData::WheelData() : m_axle{}, m_frictionConstraint(ZV_NULL)
{
    m_forwardDirectionWs.setZero();
    m_sideDirectionWs.setZero();
    m_contactLocal.setZero();
}

zvpVehiclePerWheelSimulation::WheelData::WheelData(zvFinishFlag) {}

// The null instance makes postSimulationCallback return early until init has run, and the null
// world tells the destructor that there is no listener to unregister.
zvpVehiclePerWheelSimulation::zvpVehiclePerWheelSimulation()
    : m_instance(ZV_NULL), m_world(ZV_NULL), m_slipDamping(0.3f), m_impulseScaling(0.05f), m_maxImpulse(2.0f),
      m_takeDynamicVelocity(1.0f), m_curbDamping(10.0f)
{
}

zvpVehiclePerWheelSimulation::zvpVehiclePerWheelSimulation(zvFinishFlag) {}

zvpVehiclePerWheelSimulation::~zvpVehiclePerWheelSimulation()
{
    if (m_world != ZV_NULL)
        removeFromWorld();
}

// Binds the simulation to one vehicle and rebuilds its wheel records. simulateVehicle later
// refuses another vehicle or a changed wheel count, so either change needs a new init.
void zvpVehiclePerWheelSimulation::init(zvpVehicleInstance* vehicle)
{
    m_instance = vehicle;
    // The friction atoms point into the records: no constraint may outlive a resize.
    for (WheelData& wheel : m_wheelData)
        if (wheel.m_frictionConstraint != ZV_NULL)
            removeFrictionConstraint(wheel);
    const int numWheels = vehicle->m_data->m_numWheels;
    m_wheelData.clear();
    m_wheelData.setSize(numWheels);
    for (int i = 0; i < numWheels; i++)
    {
        const zvpVehicleData::WheelComponentParams& params = vehicle->m_data->m_wheelParams[i];
        zvpWheelFrictionConstraintAtom::Axle& axle = m_wheelData[i].m_axle;
        // A wheel counts as a solid cylinder, with inertia m*r*r/2. Radius 0.4 and mass 20 give
        // mr2 = 3.2, an inverse inertia of 0.625 and an inertia of 1.6. Zero mass or radius gives
        // 0 for both instead of a division by zero, and torque then cannot spin the wheel in the
        // air.
        const zvReal mr2 = params.m_radius * params.m_mass * params.m_radius;
        axle.m_invInertia = mr2 != 0.0f ? 2.0f / mr2 : 0.0f;
        axle.m_inertia = axle.m_invInertia != 0.0f ? 1.0f / axle.m_invInertia : 0.0f;
        // Every wheel has an axle to itself, so m_numWheelsOnGround is either 0 or 1.
        axle.m_numWheels = 1;
        axle.m_spinVelocity = 0.0f;
        axle.m_sumVelocity = 0.0f;
        axle.m_wheelsSolved = 0;
        axle.m_stepsSolved = 0;
        axle.m_isFixed = false;
        axle.m_impulseScaling = 1.0f;
        axle.m_impulseMax = ZV_REAL_MAX;
        axle.m_numWheelsOnGround = 0;
        m_wheelData[i].m_frictionData.initFrictionAtom(&axle, params.m_radius);
    }
}

// Copies the tuning values only. The copy gets fresh wheel records from init, holds no constraints
// and belongs to no world until addToWorld is called on it.
zvpVehicleSimulation* zvpVehiclePerWheelSimulation::clone(zvpVehicleInstance* vehicle) const
{
    zvpVehiclePerWheelSimulation* copy = new zvpVehiclePerWheelSimulation;
    copy->m_slipDamping = m_slipDamping;
    copy->m_impulseScaling = m_impulseScaling;
    copy->m_maxImpulse = m_maxImpulse;
    copy->m_takeDynamicVelocity = m_takeDynamicVelocity;
    copy->m_curbDamping = m_curbDamping;
    copy->init(vehicle);
    return copy;
}

void zvpVehiclePerWheelSimulation::addToWorld(zvpWorld* world)
{
    m_world = world;
    world->addWorldPostSimulationListener(this);
}

// May be called more than once: the world pointer is nulled after unregistering, and wheels whose
// constraint is already gone are skipped.
void zvpVehiclePerWheelSimulation::removeFromWorld()
{
    if (m_world != ZV_NULL)
        m_world->removeWorldPostSimulationListener(this);
    m_world = ZV_NULL;
    for (WheelData& wheel : m_wheelData)
        if (wheel.m_frictionConstraint != ZV_NULL)
            removeFrictionConstraint(wheel);
}

// Needs a wheel that has a constraint. A constraint without an owner is no longer in a world, so
// only the wheel's reference is released. The world is looked up through the constraint's entity
// and must be read before that release.
void zvpVehiclePerWheelSimulation::removeFrictionConstraint(WheelData& wheel)
{
    zvpConstraintInstance* constraint = wheel.m_frictionConstraint;
    if (zvpWorld* world = constraint->getOwner() != ZV_NULL ? constraint->getEntityA()->getWorld() : ZV_NULL)
    {
        const bool removed = world->removeConstraint(constraint);
        ZV_ASSERT(0x194C2438, removed,
                  "Expected constraint to be removed immediately. Is the simulation being run in an action?");
    }
    constraint->removeReference();
    wheel.m_frictionConstraint = ZV_NULL;
    zvpWheelFrictionConstraintAtom::Axle& axle = wheel.m_axle;
    axle.m_numWheelsOnGround--;
    ZV_ASSERT(0x76F59F8A, wheel.m_frictionData.m_atoms.m_friction.m_axle == &axle, "Axle mismatch");
    ZV_ASSERT(0x466C390A, axle.m_numWheelsOnGround >= 0, "Axle got negative wheels on ground");
}

// Has to run before the world step whose solver is to use the constraints. It changes chassis
// velocities and the world's constraints directly, so its effects cannot be collected in a results
// record.
void zvpVehiclePerWheelSimulation::simulateVehicle(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo,
                                                   const SimulationInput& input, zvpVehicleJobResults* jobResults)
{
    // Each check guards what follows: constraints from a worker thread, another vehicle's
    // records, or records indexed past their end.
    if (jobResults != ZV_NULL)
    {
        ZV_ASSERT(0x7FE7D20E, false,
                  "zpvVehicleSimplePerWheelSimulation cannot be used with the zvpMultithreadedVehicleManager or the "
                  "zvpVehicleIntegrateJob.");
        return;
    }
    if (vehicle != m_instance)
    {
        ZV_ASSERT(0x7FE7D20F, false, "Instance mismatch.");
        return;
    }
    const int numWheels = vehicle->m_data->m_numWheels;
    if (numWheels != m_wheelData.getSize() || numWheels > vehicle->getNumWheels() ||
        numWheels > input.m_suspensionForceAtWheel.getSize() || numWheels > input.m_totalLinearForceAtWheel.getSize())
    {
        ZV_ASSERT(0x7FE7D20D, false, "Wheel count changed");
        return;
    }

    const zvReal dt = stepInfo.m_deltaTime;
    zvpRigidBody* chassis = vehicle->getChassis();
    for (int i = 0; i < numWheels; i++)
    {
        const zvReal f = input.m_suspensionForceAtWheel[i];
        // The suspension only pushes: a zero or negative force adds no impulse. A force of 5000
        // over a step of 0.02 gives an impulse of 100 along the contact normal.
        if (f > 0.0f)
        {
            const zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[i];
            zvVector4f impulse;
            impulse.setMul(wheel.m_contactPoint.getSeparatingNormal(), zvSimdReal(f * dt));
            // Clears the fourth component, so that whatever the normal carries there stays out of
            // the impulse.
            impulse.zeroComponent3();
            chassis->applyPointImpulse(impulse, wheel.m_hardPointWs);
        }
    }
    {
        const zvpVehicleAerodynamics::AerodynamicsDragOutput& drag = input.m_aerodynamicsDragInfo;
        // The velocities are read after the suspension impulses; reading them earlier would make
        // the setters below overwrite what those impulses did.
        zvVector4f linear = chassis->getLinearVelocity();
        linear.addMul(drag.m_aerodynamicsForce, chassis->getMotion()->getMassInv() * zvSimdReal(dt));
        zvMatrix3f inertiaInv;
        chassis->getMotion()->getInertiaInvWorld(inertiaInv);
        zvVector4f torque, deltaAngular;
        torque.setMul(drag.m_aerodynamicsTorque, zvSimdReal(dt));
        deltaAngular.setRotatedDir(inertiaInv, torque);
        zvVector4f angular = chassis->getAngularVelocity();
        angular.add(deltaAngular);
        chassis->setLinearVelocity(linear);
        chassis->setAngularVelocity(angular);
    }

    for (int i = 0; i < numWheels; i++)
    {
        zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[i];
        WheelData& data = m_wheelData[i];
        zvpWheelFrictionConstraintAtom::Axle& axle = data.m_axle;
        const zvpVehicleData::WheelComponentParams& params = vehicle->m_data->m_wheelParams[i];
        const zvReal torque = input.m_totalLinearForceAtWheel[i] * params.m_radius;

        // A constraint is tied to its two bodies, so it goes when the wheel has left the ground or
        // moved to another body. In the second case a new one is made further down in the same
        // step.
        if (data.m_frictionConstraint != ZV_NULL && data.m_frictionConstraint->getEntityB() != wheel.m_contactBody)
            removeFrictionConstraint(data);

        // Wheels past the end of m_isFixed count as free. The spin is reloaded from the wheel
        // every step, so changes made to it between steps are taken up.
        axle.m_isFixed = i < vehicle->m_isFixed.getSize() && vehicle->m_isFixed[i];
        axle.m_spinVelocity = axle.m_isFixed ? 0.0f : wheel.m_spinVelocity;

        if (wheel.m_contactBody == ZV_NULL)
        {
            wheel.m_forwardSlipVelocity = 0.0f;
            wheel.m_skidEnergyDensity = 0.0f;
            wheel.m_sideForce = 0.0f;
            // With no constraint to carry the torque, the spin is integrated here. Torque 400,
            // inverse inertia 0.625 and a step of 0.02 add 5 to the spin velocity; a fixed wheel
            // stays at 0.
            if (!axle.m_isFixed)
                axle.m_spinVelocity += dt * torque * axle.m_invInertia;
            wheel.m_noSlipIdealSpinVelocity = axle.m_spinVelocity;
            continue;
        }

        const zvVector4f& n = wheel.m_contactPoint.getSeparatingNormal();
        zvVector4f forward, side;
        // Builds a frame in the contact plane: forward is perpendicular to both normal and spin
        // axis, and side works out as the spin axis projected onto the plane. Both are stored
        // because the callback must split the impulses along the same directions.
        forward.setCross(n, wheel.m_spinAxisWs);
        forward.normalize<3>();
        side.setCross(forward, n);
        side.normalize<3>();
        data.m_forwardDirectionWs = forward;
        data.m_sideDirectionWs = side;
        // Despite its name this is the arm from the centre of mass to the contact point in world
        // axes, as the cross products in the callback require.
        data.m_contactLocal.setSub(wheel.m_contactPoint.getPosition(), chassis->getCenterOfMassInWorld());

        zvpRigidBody* ground = wheel.m_contactBody;
        zvpWheelFrictionConstraintData& friction = data.m_frictionData;
        friction.setInWorldSpace(chassis->getTransform(), ground->getTransform(), wheel.m_contactPoint.getPosition(),
                                 forward, side);
        const zvReal suspensionForce = input.m_suspensionForceAtWheel[i];
        // Only the part of the suspension force along the normal presses the tyre down, and the
        // absolute value below drops the sign of the direction. A force of 5000 at a dot product
        // of -0.9 gives 4500, and friction factors 1.0 and 0.8 then limit the grip to 3600.
        const zvReal normalForce = suspensionForce * wheel.m_suspensionDirectionWs.dot<3>(n).getReal();
        friction.setMaxFrictionForce(zvMath::fabs(normalForce) * params.m_friction * wheel.m_contactFriction);
        friction.setTorque(torque);
        friction.setImpulseScaling(m_impulseScaling, m_maxImpulse);

        // The constraint is kept from step to step while the contact body stays the same, because
        // it works on the friction data refreshed above. The reference from new belongs to the
        // wheel until removeFrictionConstraint releases it.
        if (data.m_frictionConstraint == ZV_NULL)
        {
            zvpConstraintInstance* constraint =
                new zvpConstraintInstance(chassis, ground, &friction, zvpConstraintInstance::PRIORITY_PSI);
            chassis->getWorld()->addConstraint(constraint);
            data.m_frictionConstraint = constraint;
            axle.m_numWheelsOnGround++;
            ZV_ASSERT(0x1B1069AC, friction.m_atoms.m_friction.m_axle == &axle, "Axle mismatch");
            ZV_ASSERT(0x65212087, axle.m_numWheelsOnGround > 0, "Axle got negative wheels on ground");
        }
    }
}

// Runs once the world has solved the step, and only while this object is registered as a listener.
void zvpVehiclePerWheelSimulation::postSimulationCallback(zvpWorld* world)
{
    zvpVehicleInstance* vehicle = m_instance;
    if (vehicle == ZV_NULL)
        return;
    const zvReal dt = world->m_dynamicsStepInfo.m_stepInfo.m_deltaTime;
    const zvpRigidBody* chassis = vehicle->getChassis();
    const int numWheels = zvMin2(m_wheelData.getSize(), vehicle->getNumWheels());
    for (int i = 0; i < numWheels; i++)
    {
        zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[i];
        WheelData& data = m_wheelData[i];
        zvpWheelFrictionConstraintAtom::Axle& axle = data.m_axle;
        const zvReal radius = vehicle->m_data->m_wheelParams[i].m_radius;

        // The wrap is 1000 pi, or 500 whole turns, so the wheel's pose is unchanged while the
        // angle stays small enough for float precision: 3150 becomes about 8.41. This step's spin
        // is added afterwards, so the limit can be passed until the next callback.
        if (wheel.m_spinAngle > zvpVehicleDefaultSimulation::SPIN_ANGLE_WRAP)
            wheel.m_spinAngle -= zvpVehicleDefaultSimulation::SPIN_ANGLE_WRAP;
        else if (wheel.m_spinAngle < -zvpVehicleDefaultSimulation::SPIN_ANGLE_WRAP)
            wheel.m_spinAngle += zvpVehicleDefaultSimulation::SPIN_ANGLE_WRAP;

        if (data.m_frictionConstraint == ZV_NULL)
        {
            wheel.m_noSlipIdealSpinVelocity = wheel.m_spinVelocity;
            wheel.m_skidEnergyDensity = 0.0f;
            wheel.m_sideForce = 0.0f;
            wheel.m_forwardSlipVelocity = 0.0f;
            wheel.m_sideSlipVelocity = 0.0f;
        }
        else
        {
            zvpWheelFrictionConstraintAtom& atom = data.m_frictionData.m_atoms.m_friction;
            // Works out the velocity change the slip impulse would give the chassis at the contact
            // point: impulse times inverse mass, plus the turn caused by its arm. The result only
            // feeds the values below; the chassis is not changed.
            zvVector4f impulse, arm, deltaAngular, deltaVelocity, turn;
            impulse.setMul(data.m_forwardDirectionWs, zvSimdReal(atom.m_slipImpulse[0]));
            impulse.addMul(data.m_sideDirectionWs, zvSimdReal(atom.m_slipImpulse[1]));
            zvMatrix3f inertiaInv;
            chassis->getMotion()->getInertiaInvWorld(inertiaInv);
            arm.setCross(data.m_contactLocal, impulse);
            deltaAngular.setRotatedDir(inertiaInv, arm);
            deltaVelocity.setMul(impulse, chassis->getMotion()->getMassInv());
            turn.setCross(deltaAngular, data.m_contactLocal);
            deltaVelocity.add(turn);

            // Forward slip slows the spin. A velocity change of 2 at radius 0.4 is 5 in spin
            // terms; damping 0.3 and a step of 0.02 take off 0.03.
            if (!axle.m_isFixed)
                axle.m_spinVelocity -=
                    (data.m_forwardDirectionWs.dot<3>(deltaVelocity).getReal() / radius) * m_slipDamping * dt;
            // Dividing the impulse by the step gives the mean force: 60 over 0.02 is 3000.
            wheel.m_sideForce = atom.m_frictionImpulse[1] / dt;
            wheel.m_sideSlipVelocity = data.m_sideDirectionWs.dot<3>(deltaVelocity).getReal();
            wheel.m_skidEnergyDensity = chassis->getMass() * 0.5f * deltaVelocity.lengthSquared<3>().getReal() * 0.001f;
            // Must stay after the reads of the slip and friction impulses above.
            data.m_frictionData.resetImpulses();

            zvVector4f spin, velocity;
            spin.setCross(chassis->getAngularVelocity(), data.m_contactLocal);
            velocity.setAdd(chassis->getLinearVelocity(), spin);
            const zvReal v = velocity.dot<3>(data.m_forwardDirectionWs).getReal();
            wheel.m_noSlipIdealSpinVelocity = v / radius;
            // Equals spin times radius minus ground speed: spin 30, radius 0.4 and speed 10 give
            // 2. Positive means the wheel turns too fast for its travel, negative too slowly, as
            // under braking.
            wheel.m_forwardSlipVelocity = (axle.m_spinVelocity - v / radius) * radius;
        }
        // Hands the spin back to the wheel, where the next simulateVehicle picks it up.
        wheel.m_spinVelocity = axle.m_spinVelocity;
        wheel.m_spinAngle += axle.m_spinVelocity * dt;
    }
}
