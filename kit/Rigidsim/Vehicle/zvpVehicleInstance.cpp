/*
 * Runs a vehicle as an action on its chassis: it validates and initialises the exchangeable
 * components, then turns wheel contacts into forces once per step. A step places the wheel rays,
 * lets the wheel collide fill one output per wheel, updates the components in a fixed order and
 * hands the resulting forces to the simulation object. State that outlives a step, such as gear,
 * rpm and steering angles, sits in the vehicle; it is copied into a component's output struct
 * before the call and back afterwards. stepVehicle does nothing until init has succeeded and the
 * chassis is in a world.
 */
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/Brake/Default/zvpVehicleDefaultBrake.h>
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>
#include <Rigidsim/Vehicle/Steering/Ackerman/zvpVehicleSteeringAckerman.h>
#include <Rigidsim/Vehicle/Steering/Default/zvpVehicleDefaultSteering.h>
#include <Rigidsim/Vehicle/Suspension/Default/zvpVehicleDefaultSuspension.h>
#include <Rigidsim/Vehicle/Transmission/Default/zvpVehicleDefaultTransmission.h>
#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>

#include <cstring>

namespace
{
    typedef zvpVehicleWheelCollide::CollisionDetectionWheelOutput WheelOutput;

    /// Stack-allocator blocks of the step are multiples of 128 bytes.
    ZV_FORCE_INLINE int stackBlockSize(int bytes)
    {
        // Adding 127 and clearing the low seven bits rounds up: four wheel outputs of 96 bytes
        // need 384 and stay at 384, five need 480 and get 512. The block has to be freed with the
        // same rounded size.
        return (bytes + 127) & ~127;
    }

    // Gives up the vehicle's reference and nulls the pointer. A component that was never set is
    // skipped, so a vehicle that failed init can still be destroyed.
    template <class T> ZV_FORCE_INLINE void release(T*& object)
    {
        if (object != ZV_NULL)
            object->removeReference();
        object = ZV_NULL;
    }

    // Takes one more reference for a second vehicle, whose destructor gives it back. Null passes
    // through, since optional components may be missing.
    template <class T> ZV_FORCE_INLINE T* share(T* object)
    {
        if (object != ZV_NULL)
            object->addReference();
        return object;
    }

    /// A component's per-wheel array that must hold at least (or at most) the wheel count.
    bool checkWheelArray(int size, int numWheels, bool atLeast, const char* what)
    {
        // For four wheels, atLeast accepts 4 or 6 entries and refuses 3; without it 3 or 4 are
        // accepted and 6 is refused.
        if (atLeast ? size >= numWheels : size <= numWheels)
            return true;
        ZV_ASSERT(0x4E34565F, false,
                  what << " has " << size << " entries for " << numWheels << " wheels: the vehicle cannot be used.");
        return false;
    }
} // namespace

// Describes a wheel that has not collided yet: no contact body, no friction and a contact normal
// along y with distance 1 in w. The spin axis is a starting value that updateComponents replaces
// with the right axis of the chassis.
zvpVehicleInstance::WheelInfo::WheelInfo()
    : m_contactFriction(0.0f), m_contactBody(ZV_NULL), m_currentSuspensionLength(0.0f), m_spinVelocity(0.0f),
      m_noSlipIdealSpinVelocity(0.0f), m_spinAngle(0.0f), m_skidEnergyDensity(0.0f), m_sideForce(0.0f),
      m_forwardSlipVelocity(0.0f), m_sideSlipVelocity(0.0f)
{
    m_contactPoint.setPosition(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
    m_contactPoint.setSeparatingNormal(zvVector4f(0.0f, 1.0f, 0.0f, 1.0f));
    m_contactShapeKey[0] = 0xFFFFFFFFu;
    for (int i = 1; i < 8; i++)
        m_contactShapeKey[i] = 0;
    m_hardPointWs.setZero();
    m_rayEndPointWs.setZero();
    m_suspensionDirectionWs.setZero();
    m_spinAxisChassisSpace.set(1.0f, 0.0f, 0.0f);
    m_spinAxisWs.setZero();
    m_steeringOrientationChassisSpace.setIdentity();
}

// Sets only the chassis. The other components are assigned from outside before init, which refuses
// to go on while one of the nine required ones is null; tyre marks, velocity damper, device status
// and simulation are not among those.
zvpVehicleInstance::zvpVehicleInstance(zvpRigidBody* chassis)
    : zvpUnaryAction(chassis), m_data(ZV_NULL), m_driverInput(ZV_NULL), m_steering(ZV_NULL), m_engine(ZV_NULL),
      m_transmission(ZV_NULL), m_brake(ZV_NULL), m_suspension(ZV_NULL), m_aerodynamics(ZV_NULL),
      m_wheelCollide(ZV_NULL), m_tyreMarks(ZV_NULL), m_velocityDamper(ZV_NULL), m_vehicleSimulation(ZV_NULL),
      m_deviceStatus(ZV_NULL), m_wheelsTimeSinceMaxPedalInput(0.0f), m_tryingToReverse(false), m_torque(0.0f),
      m_rpm(0.0f), m_mainSteeringAngle(0.0f), m_mainSteeringAngleAssumingNoReduction(0.0f), m_isReversing(false),
      m_currentGear(0), m_delayed(false), m_clutchDelayCountdown(0.0f), m_isInitialised(false)
{
}

// Drops one reference per component, so a shared one lives on while another vehicle holds it. Each
// pointer assigned to the vehicle must therefore come with a reference that the vehicle may give
// up.
zvpVehicleInstance::~zvpVehicleInstance()
{
    release(m_data);
    release(m_driverInput);
    release(m_steering);
    release(m_engine);
    release(m_transmission);
    release(m_brake);
    release(m_suspension);
    release(m_aerodynamics);
    release(m_wheelCollide);
    release(m_velocityDamper);
    release(m_deviceStatus);
    release(m_vehicleSimulation);
    release(m_tyreMarks);
}

// Changes nothing, so a refused vehicle and its components stay as they were. The null test comes
// first because the later ones dereference the components. The array checks are joined with &=,
// which does not short-circuit, so one call reports each mismatch.
zvResult zvpVehicleInstance::checkComponents() const
{
    if (m_data == ZV_NULL || m_driverInput == ZV_NULL || m_steering == ZV_NULL || m_engine == ZV_NULL ||
        m_transmission == ZV_NULL || m_brake == ZV_NULL || m_suspension == ZV_NULL || m_aerodynamics == ZV_NULL ||
        m_wheelCollide == ZV_NULL)
    {
        ZV_ASSERT(0x4E345660, false,
                  "A vehicle needs its data, driver input, steering, engine, transmission, brake, suspension, "
                  "aerodynamics and wheel collide components before init.");
        return ZV_FAILURE;
    }
    const int n = m_data->m_numWheels;
    if (n > MAX_NUM_WHEELS)
    {
        ZV_ASSERT(0x4E345661, false, "A vehicle has at most " << MAX_NUM_WHEELS << " wheels, not " << n << ".");
        return ZV_FAILURE;
    }
    bool ok = true;
    // Without wheels the data's own checks report.
    if (n > 0)
    {
        // The step indexes the suspension's wheelParams with each wheel index, so a short array
        // would be read past its end. The steering and transmission arrays have the opposite
        // limit: they may be shorter than the wheel count but not longer, and the transmission is
        // handed a block of just n torques.
        ok = checkWheelArray(m_suspension->m_wheelParams.getSize(), n, true, "The suspension's wheelParams");
        if (auto s = dynamic_cast<const zvpVehicleDefaultSuspension*>(m_suspension))
            ok &= checkWheelArray(s->m_wheelSpringParams.getSize(), n, true, "The suspension's wheelSpringParams");
        if (auto b = dynamic_cast<const zvpVehicleDefaultBrake*>(m_brake))
            ok &= checkWheelArray(b->m_wheelBrakingProperties.getSize(), n, true, "The brake's wheelBrakingProperties");
        if (auto s = dynamic_cast<const zvpVehicleDefaultSteering*>(m_steering))
            ok &= checkWheelArray(s->m_doesWheelSteer.getSize(), n, false, "The steering's doesWheelSteer");
        if (auto s = dynamic_cast<const zvpVehicleSteeringAckerman*>(m_steering))
            ok &= checkWheelArray(s->m_doesWheelSteer.getSize(), n, false, "The steering's doesWheelSteer");
        if (auto t = dynamic_cast<const zvpVehicleDefaultTransmission*>(m_transmission))
            ok &= checkWheelArray(t->m_wheelsTorqueRatio.getSize(), n, false, "The transmission's wheelsTorqueRatio");
    }
    if (!ok)
        return ZV_FAILURE;
    // Tested before the component is touched: initialising it again would break the other vehicle.
    if (m_wheelCollide->m_alreadyUsed)
    {
        // init sets the flag and nothing here clears it, so a second init of the same vehicle also
        // ends here unless it was given another wheel collide.
        ZV_ASSERT(0x4E34565E, false,
                  "The wheelCollide component cannot be shared between different vehicle instances.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// On failure m_isInitialised stays false and stepVehicle returns at once. Both failure exits lie
// before the chassis inertia, the per-wheel arrays and the wheel collide are touched.
zvResult zvpVehicleInstance::init()
{
    m_isInitialised = false;
    if (checkComponents() == ZV_FAILURE)
        return ZV_FAILURE;
    // Vehicles that share already completed data skip its init, so the friction inverse inertia
    // derived there keeps the mass of the first chassis.
    if (!m_data->m_alreadyInitialised && m_data->init(m_suspension->m_wheelParams, getChassis()) == ZV_FAILURE)
        return ZV_FAILURE;

    zvpRigidBody* chassis = getChassis();
    {
        const zvRotationf& o = m_data->m_chassisOrientation;
        zvVector4f up, forward, right;
        // The absolute axes pick the diagonal entry whichever way an axis points. With up = (0,
        // -1, 0), a yaw inertia of 1.5 per unit mass and a mass of 1000, the y entry becomes 1500.
        up.setAbs(o.getColumn<0>());
        forward.setAbs(o.getColumn<1>());
        right.setAbs(o.getColumn<2>());
        zvVector4f diag;
        diag.setMul(up, zvSimdReal(m_data->m_chassisUnitInertiaYaw));
        diag.addMul(forward, zvSimdReal(m_data->m_chassisUnitInertiaRoll));
        diag.addMul(right, zvSimdReal(m_data->m_chassisUnitInertiaPitch));
        diag.mul(zvSimdReal(chassis->getMass()));
        zvMatrix3f inertia;
        inertia.setDiagonal(diag);
        chassis->setInertiaLocal(inertia);
    }
    ZV_ASSERT(0x5C819B4E,
              chassis->getMotionType() == zvpMotion::MOTION_BOX_INERTIA ||
                  chassis->getMotionType() == zvpMotion::MOTION_THIN_BOX_INERTIA,
              "Vehicle chassis MUST be of type zvpRigidBodyCinfo::MOTION_BOX_INERTIA or "
              "zvpRigidBodyCinfo::MOTION_THIN_BOX_INERTIA");

    const int n = m_data->m_numWheels;
    // Per-wheel state gets its size and start values before the wheel collide and the simulation
    // are initialised, since both receive the vehicle and may index it by wheel.
    m_wheelsInfo.setSize(n);
    for (WheelInfo& w : m_wheelsInfo)
        w = WheelInfo();
    m_isFixed.setSize(n);
    for (zvBool& f : m_isFixed)
        f = false;
    m_wheelsTimeSinceMaxPedalInput = 0.0f;
    m_mainSteeringAngle = 0.0f;
    m_mainSteeringAngleAssumingNoReduction = 0.0f;
    m_wheelsSteeringAngle.setSize(n);
    for (zvReal& a : m_wheelsSteeringAngle)
        a = 0.0f;
    m_torque = 0.0f;
    m_rpm = 0.0f;
    m_isReversing = false;
    m_currentGear = 0;
    m_delayed = false;
    m_clutchDelayCountdown = 0.0f;

    m_wheelCollide->init(this);
    m_wheelCollide->m_alreadyUsed = true;

    if (m_vehicleSimulation == ZV_NULL)
    {
        ZV_WARN(0x168A27BA, "No zvpVehicleSimulation object defined. Using default for backward "
                            "compatibility.\n");
        // The creation reference belongs to the vehicle and is released in the destructor, so none
        // is added here.
        m_vehicleSimulation = new zvpVehicleDefaultSimulation;
    }
    m_vehicleSimulation->init(this);
    m_isInitialised = true;
    return ZV_SUCCESS;
}

// The chassis goes in first and comes out last in removeFromWorld, so the wheel collide and the
// simulation are added and removed while it is in the world.
void zvpVehicleInstance::addToWorld(zvpWorld* world)
{
    world->addEntity(getChassis(), ZV_ENTITY_ACTIVATION_DO_ACTIVATE);
    m_wheelCollide->addToWorld(world);
    m_vehicleSimulation->addToWorld(world);
}

void zvpVehicleInstance::removeFromWorld()
{
    m_vehicleSimulation->removeFromWorld();
    m_wheelCollide->removeFromWorld();
    // Read before the chassis leaves, as the chassis is the only route to the world here. If it
    // has none, the two components have already been told to leave and only the chassis removal is
    // skipped.
    zvpWorld* world = getChassis()->getWorld();
    if (world == ZV_NULL)
    {
        ZV_ASSERT(0xA45EDDA8, false, "The vehicle is not added to the world.");
        return;
    }
    world->removeEntity(getChassis());
}

void zvpVehicleInstance::getPhantoms(zvArray<zvpPhantom*>& phantomsOut)
{
    if (m_wheelCollide != ZV_NULL)
        m_wheelCollide->getPhantoms(phantomsOut);
}

// Builds a vehicle on newEntities[0] that carries on from this one's state without running init.
// Ten components are shared by reference; the wheel collide, the simulation and the device status
// are cloned, so that each vehicle has its own. The caller receives the new object's reference.
zvpAction* zvpVehicleInstance::clone(const zvArray<zvpEntity*>& newEntities,
                                     const zvArray<zvpPhantom*>& newPhantoms) const
{
    if (newEntities.getSize() == 0)
    {
        ZV_ASSERT(0x4E345662, false, "A vehicle clone needs its new chassis as the first entity.");
        return ZV_NULL;
    }
    zvpRigidBody* chassis = static_cast<zvpRigidBody*>(newEntities[0]);
    zvpVehicleInstance* v = new zvpVehicleInstance(chassis);
    v->m_userData = m_userData;
    v->m_name = m_name;
    v->m_data = share(m_data);
    v->m_driverInput = share(m_driverInput);
    v->m_steering = share(m_steering);
    v->m_engine = share(m_engine);
    v->m_transmission = share(m_transmission);
    v->m_brake = share(m_brake);
    v->m_suspension = share(m_suspension);
    v->m_aerodynamics = share(m_aerodynamics);
    v->m_velocityDamper = share(m_velocityDamper);
    v->m_tyreMarks = share(m_tyreMarks);
    v->m_wheelsInfo = m_wheelsInfo;
    v->m_isFixed = m_isFixed;
    v->m_wheelsTimeSinceMaxPedalInput = m_wheelsTimeSinceMaxPedalInput;
    v->m_tryingToReverse = m_tryingToReverse;
    v->m_torque = m_torque;
    v->m_rpm = m_rpm;
    v->m_mainSteeringAngle = m_mainSteeringAngle;
    v->m_mainSteeringAngleAssumingNoReduction = m_mainSteeringAngleAssumingNoReduction;
    v->m_wheelsSteeringAngle = m_wheelsSteeringAngle;
    v->m_isReversing = m_isReversing;
    v->m_currentGear = m_currentGear;
    v->m_delayed = m_delayed;
    v->m_clutchDelayCountdown = m_clutchDelayCountdown;
    v->m_isInitialised = m_isInitialised;
    if (m_wheelCollide != ZV_NULL)
    {
        // The wheel collide belongs to one chassis and its phantoms, so it cannot be shared. If
        // the clone is null, as for the ray cast variant when the first new phantom is not an AABB
        // phantom, the copy is still returned but does not step until an init succeeds.
        v->m_wheelCollide = m_wheelCollide->clone(*chassis, newPhantoms);
        if (v->m_wheelCollide != ZV_NULL)
            v->m_wheelCollide->m_alreadyUsed = true;
        else
            v->m_isInitialised = false;
    }
    // Runs after the state above has been copied, because the simulation's clone is given the new
    // vehicle.
    if (m_vehicleSimulation != ZV_NULL)
        v->m_vehicleSimulation = m_vehicleSimulation->clone(v);
    if (m_deviceStatus != ZV_NULL)
        v->m_deviceStatus = m_deviceStatus->clone();
    return v;
}

void zvpVehicleInstance::applyAction(const zvStepInfo& stepInfo)
{
    stepVehicle(stepInfo);
}

namespace
{
    // stepVehicle, updateBeforeCollisionDetection, doVehicleStep and simulateVehicle each ask this
    // themselves, so any of them called alone with the chassis outside a world reports it and
    // returns.
    bool chassisInWorld(const zvpVehicleInstance& vehicle)
    {
        if (vehicle.getChassis()->getWorld() != ZV_NULL)
            return true;
        ZV_ASSERT(0x155BFFE2, false, "Vehicle chassis is not added to world.");
        return false;
    }
} // namespace

void zvpVehicleInstance::stepVehicle(const zvStepInfo& stepInfo)
{
    if (!m_isInitialised || !chassisInWorld(*this))
        return;
    updateBeforeCollisionDetection();

    const int n = getNumWheels();
    const int bytes = stackBlockSize(n * int(sizeof(WheelOutput)));
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // The block comes from a last-in, first-out allocator: whatever is taken during the step, such
    // as the torque block in updateComponents, has to be freed before this one. It must also
    // outlive doVehicleStep, which reads the outputs.
    WheelOutput* outputs = n > 0 ? static_cast<WheelOutput*>(stack.allocateBlock(bytes)) : ZV_NULL;
    m_wheelCollide->collide(stepInfo.m_deltaTime, this, outputs);
    doVehicleStep(stepInfo, outputs);
    if (outputs != ZV_NULL)
        stack.freeBlock(outputs, bytes);
}

void zvpVehicleInstance::updateBeforeCollisionDetection()
{
    if (!chassisInWorld(*this))
        return;
    ZV_TIMER_BEGIN("TtUpdateBeforeCD");
    const zvTransformf& t = getChassis()->getTransform();
    for (int i = 0; i < getNumWheels(); i++)
    {
        WheelInfo& w = m_wheelsInfo[i];
        const zvpVehicleSuspension::SuspensionWheelParameters& s = m_suspension->m_wheelParams[i];
        w.m_hardPointWs.setTransformedPos(t, s.m_hardpointChassisSpace);
        w.m_suspensionDirectionWs.setRotatedDir(t.getRotation(), s.m_directionChassisSpace);
        // The ray reaches the bottom of the tyre at rest length: a length of 0.3 and a radius of
        // 0.4 end it 0.7 from the hard point, provided the suspension direction has unit length.
        w.m_rayEndPointWs.setAddMul(w.m_hardPointWs, w.m_suspensionDirectionWs,
                                    zvSimdReal(s.m_length + m_data->m_wheelParams[i].m_radius));
    }
    // Must follow the loop, since the wheel collide moves its phantom to the new ray positions.
    // With the old ones, collide would test the rays against the overlaps of the previous place.
    m_wheelCollide->updateBeforeCollisionDetection(this);
    ZV_TIMER_END();
}

void zvpVehicleInstance::doVehicleStep(const zvStepInfo& stepInfo, const WheelOutput* collisionOutputs)
{
    if (!chassisInWorld(*this))
        return;
    ZV_TIMER_BEGIN("TtDoVehicle");
    const int n = getNumWheels();
    zvInplaceArray<zvReal, MAX_NUM_WHEELS> suspensionForceAtWheel(n);
    zvInplaceArray<zvReal, MAX_NUM_WHEELS> totalLinearForceAtWheel(n);
    zvpVehicleAerodynamics::AerodynamicsDragOutput aerodynamics;
    // Beyond MAX_NUM_WHEELS neither the components nor the simulation run; checkComponents refuses
    // such a count at init.
    if (n <= MAX_NUM_WHEELS)
    {
        updateComponents(stepInfo, collisionOutputs, aerodynamics, suspensionForceAtWheel, totalLinearForceAtWheel);
        simulateVehicle(stepInfo, aerodynamics, suspensionForceAtWheel, totalLinearForceAtWheel, ZV_NULL);
    }
    ZV_TIMER_END();
}

// The order matters, as each component can read from the vehicle what earlier ones stored. The
// transmission precedes the engine because calcEngineInfo takes its output; during
// updateTransmission, m_torque and m_rpm therefore still hold the previous step's values.
void zvpVehicleInstance::updateComponents(const zvStepInfo& stepInfo, const WheelOutput* collisionOutputs,
                                          zvpVehicleAerodynamics::AerodynamicsDragOutput& aerodynamicsDragInfo,
                                          zvArray<zvReal>& suspensionForceAtWheel,
                                          zvArray<zvReal>& totalLinearForceAtWheel)
{
    ZV_TIMER_BEGIN("TtUpdateComponents");
    const zvReal dt = stepInfo.m_deltaTime;
    const int n = getNumWheels();
    const zvpRigidBody* chassis = getChassis();
    const zvRotationf& chassisRotation = chassis->getTransform().getRotation();

    zvpVehicleBrake::WheelBreakingOutput brakeOut;
    const int torqueBytes = stackBlockSize(n * int(sizeof(zvReal)));
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    zvReal* transmitted = n > 0 ? static_cast<zvReal*>(stack.allocateBlock(torqueBytes)) : ZV_NULL;
    // A wheel whose torque the transmission does not write then counts as undriven in the sum at
    // the end.
    for (int i = 0; i < n; i++)
        transmitted[i] = 0.0f;

    for (int i = 0; i < n; i++)
    {
        WheelInfo& w = m_wheelsInfo[i];
        const WheelOutput& o = collisionOutputs[i];
        w.m_currentSuspensionLength = o.m_currentSuspensionLength;
        w.m_contactPoint = o.m_contactPoint;
        w.m_contactFriction = o.m_contactFriction;
        w.m_contactBody = o.m_contactBody;
        // Without a hit the wheel collide leaves the key unwritten, so the copied key means
        // something only while m_contactBody is not null.
        std::memcpy(w.m_contactShapeKey, o.m_contactShapeKey, sizeof(w.m_contactShapeKey));

        // Builds the rotation about the suspension direction from (axis * a, 1), normalised, which
        // takes half the angle for its tangent. An angle of 0.5 gives a = 0.25 and a rotation of 2
        // * atan(0.25), about 0.49. The angles are those stored by the previous step, because the
        // steering runs further down.
        const zvReal a = m_wheelsSteeringAngle[i] * 0.5f;
        zvVector4f q;
        q.setMul(m_suspension->m_wheelParams[i].m_directionChassisSpace, zvSimdReal(a));
        q.setW(zvSimdReal_1);
        q.normalize<4>();
        w.m_steeringOrientationChassisSpace = zvQuaternionf(q);
        w.m_spinAxisChassisSpace = m_data->m_chassisOrientation.getColumn<2>();
        zvVector4f steered;
        // Steering is applied in chassis space first and the chassis rotation after it; the other
        // order would turn the wheel about a world axis.
        steered.setRotatedDirQuaternion(w.m_steeringOrientationChassisSpace, w.m_spinAxisChassisSpace);
        w.m_spinAxisWs.setRotatedDir(chassisRotation, steered);
    }

    zvpVehicleDriverInput::FilteredDriverInputOutput filteredInput = {};
    // The flag is carried from step to step: the filter sees its last decision and the result is
    // stored again below.
    filteredInput.m_tryingToReverse = m_tryingToReverse;
    m_driverInput->filterDriverInput(dt, this, m_deviceStatus, filteredInput);
    m_tryingToReverse = filteredInput.m_tryingToReverse;

    zvpVehicleSteering::SteeringAnglesOutput steeringOut;
    steeringOut.m_mainSteeringAngle = m_mainSteeringAngle;
    steeringOut.m_mainSteeringAngleAssumingNoReduction = m_mainSteeringAngleAssumingNoReduction;
    steeringOut.m_wheelsSteeringAngle = m_wheelsSteeringAngle;
    m_steering->updateSteering(dt, this, filteredInput, steeringOut);
    m_mainSteeringAngle = steeringOut.m_mainSteeringAngle;
    m_mainSteeringAngleAssumingNoReduction = steeringOut.m_mainSteeringAngleAssumingNoReduction;
    m_wheelsSteeringAngle = steeringOut.m_wheelsSteeringAngle;

    zvpVehicleTransmission::TransmissionOutput transmissionOut;
    // Rpm and torques start at 0 in each step, while gear, reversing and clutch state continue
    // from the vehicle.
    transmissionOut.m_transmissionRPM = 0.0f;
    transmissionOut.m_mainTransmittedTorque = 0.0f;
    transmissionOut.m_numWheelsTramsmittedTorque = zvInt8(n);
    transmissionOut.m_wheelsTransmittedTorque = transmitted;
    transmissionOut.m_isReversing = m_isReversing;
    transmissionOut.m_currentGear = m_currentGear;
    transmissionOut.m_delayed = m_delayed;
    transmissionOut.m_clutchDelayCountdown = m_clutchDelayCountdown;
    m_transmission->updateTransmission(dt, this, transmissionOut);
    m_isReversing = transmissionOut.m_isReversing;
    m_currentGear = transmissionOut.m_currentGear;
    m_delayed = transmissionOut.m_delayed;
    m_clutchDelayCountdown = transmissionOut.m_clutchDelayCountdown;

    zvpVehicleEngine::EngineOutput engineOut;
    engineOut.m_torque = m_torque;
    engineOut.m_rpm = m_rpm;
    m_engine->calcEngineInfo(dt, this, filteredInput, transmissionOut, engineOut);
    m_torque = engineOut.m_torque;
    m_rpm = engineOut.m_rpm;

    // The fixed flags and the pedal time are handed over with their last values, whereas the
    // braking torques start at 0, so a wheel the brake skips adds nothing.
    brakeOut.m_isFixed.setSize(m_isFixed.getSize());
    for (int i = 0; i < m_isFixed.getSize(); i++)
        brakeOut.m_isFixed[i] = m_isFixed[i];
    brakeOut.m_brakingTorque.setSize(m_isFixed.getSize());
    for (zvReal& t : brakeOut.m_brakingTorque)
        t = 0.0f;
    brakeOut.m_wheelsTimeSinceMaxPedalInput = m_wheelsTimeSinceMaxPedalInput;
    m_brake->calcBreakingInfo(dt, this, filteredInput, brakeOut);
    for (int i = 0; i < m_isFixed.getSize(); i++)
        m_isFixed[i] = brakeOut.m_isFixed[i];
    m_wheelsTimeSinceMaxPedalInput = brakeOut.m_wheelsTimeSinceMaxPedalInput;

    // Takes the collision outputs themselves, because the closing speed and the scaling factor are
    // not copied into WheelInfo.
    m_suspension->computeSuspensionForces(dt, this, collisionOutputs, suspensionForceAtWheel);
    m_aerodynamics->computeAerodynamicsDrag(dt, this, aerodynamicsDragInfo);

    // Torque over radius gives the force at the tyre's rim. The two torques are added, so braking
    // has to carry its own sign: -100 and 400 at a radius of 0.4 give 750. A radius of 0 would
    // divide by zero.
    for (int i = 0; i < n; i++)
        totalLinearForceAtWheel[i] = (brakeOut.m_brakingTorque[i] + transmitted[i]) / m_data->m_wheelParams[i].m_radius;

    // Freed only now because the loop above still reads the torques.
    if (transmitted != ZV_NULL)
        stack.freeBlock(transmitted, torqueBytes);
    ZV_TIMER_END();
}

// Last stage of the step, fed by what updateComponents filled. jobResults is passed on unchanged
// and is null when the call comes from doVehicleStep.
void zvpVehicleInstance::simulateVehicle(const zvStepInfo& stepInfo,
                                         const zvpVehicleAerodynamics::AerodynamicsDragOutput& aerodynamicsDragInfo,
                                         const zvArray<zvReal>& suspensionForceAtWheel,
                                         const zvArray<zvReal>& totalLinearForceAtWheel,
                                         zvpVehicleJobResults* jobResults)
{
    if (!chassisInWorld(*this))
        return;
    if (m_vehicleSimulation == ZV_NULL)
    {
        ZV_ASSERT(0x155BFFE3, false, "Vehicle simulation object not defined.");
        return;
    }
    ZV_TIMER_BEGIN("TtSimulateVehicle");
    const zvpVehicleSimulation::SimulationInput input = {aerodynamicsDragInfo, suspensionForceAtWheel,
                                                         totalLinearForceAtWheel};
    m_vehicleSimulation->simulateVehicle(this, stepInfo, input, jobResults);
    ZV_TIMER_END();
}

zvReal zvpVehicleInstance::getEngineRpm() const
{
    return m_rpm;
}

zvReal zvpVehicleInstance::getSpeedKmh() const
{
    // Taking a world unit as a metre, a speed of 10 gives 36. The length covers all three axes, so
    // falling counts and reversing does not give a negative speed.
    return getChassis()->getLinearVelocity().length<3>().getReal() * 0.001f * 3600.0f;
}

zvReal zvpVehicleInstance::getSpeedMph() const
{
    // The same magnitude in miles: a speed of 10 gives about 22.37.
    return getChassis()->getLinearVelocity().length<3>().getReal() * 0.00062138814f * 3600.0f;
}

// Computes a wheel's world pose from its stored steering, spin and suspension state. It reads the
// transform and the hard point from the arguments, but the wheel state and chassis axes from this
// vehicle, so the suspension must have an entry for wheelIndex.
void zvpVehicleInstance::computeWheelPose(const zvpRigidBody& chassis, const zvpVehicleSuspension& suspension,
                                          int wheelIndex, zvVector4f& posOut, zvQuaternionf& rotOut) const
{
    const WheelInfo& w = m_wheelsInfo[wheelIndex];
    const zvRotationf& o = m_data->m_chassisOrientation;
    zvMatrix3f frame;
    // Forward and up trade places against the stored orientation, which flips the sign of its
    // determinant. With up (0, 1, 0), forward (1, 0, 0) and right (0, 0, 1) the stored matrix has
    // determinant -1, which no quaternion can express, while this frame is the identity.
    frame.setColumn<0>(o.getColumn<1>());
    frame.setColumn<1>(o.getColumn<0>());
    frame.setColumn<2>(o.getColumn<2>());
    zvQuaternionf qo;
    qo.setFromRotationNoCheck(frame);
    zvVector4f axis;
    // The spin is applied inside the frame of qo, so its axis has to be brought from chassis space
    // into that frame first.
    axis.setRotatedInverseDirQuaternion(qo, w.m_spinAxisChassisSpace);
    zvQuaternionf qs;
    qs.setAxisAngle(axis, -w.m_spinAngle);

    zvQuaternionf r;
    // Read from right to left, the wheel is spun, turned into chassis axes, steered and then
    // placed by the chassis rotation. Rotations do not commute, so the order has to stay.
    r.setMul(chassis.getRotation(), w.m_steeringOrientationChassisSpace);
    r.mul(qo);
    r.mul(qs);
    rotOut = r;

    posOut.setTransformedPos(chassis.getTransform(), suspension.m_wheelParams[wheelIndex].m_hardpointChassisSpace);
    // A negative length counts as 0, which keeps the wheel from being drawn above its hard point.
    // The direction used below is the one stored by the last updateBeforeCollisionDetection.
    const zvReal length = w.m_currentSuspensionLength > 0.0f ? w.m_currentSuspensionLength : 0.0f;
    posOut.addMul(w.m_suspensionDirectionWs, zvSimdReal(length));
}

// Fills the accumulator for a body that the solver treats as keyframed. Clearing has to come
// first, as it would wipe the type; the rotation is then set explicitly because zero bytes make a
// zero matrix, not an identity.
void zvpVehicleInstance::buildFixedAccumulator(const zvStepInfo&, zvpVelocityAccumulator& acc) const
{
    std::memset(static_cast<void*>(&acc), 0, sizeof(acc));
    acc.setTypeAndContext(zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY,
                          zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
    acc.getWorldToPrincipal().setIdentity();
}
