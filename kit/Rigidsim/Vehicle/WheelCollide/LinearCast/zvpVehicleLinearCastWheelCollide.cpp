/*
 * Finds each wheel's ground contact by sweeping a convex shape through the collidables that
 * overlap the wheel's phantom. Shapes are set first or made by init, which then poses the wheels
 * and builds the phantoms. Before each detection, updateBeforeCollisionDetection refreshes poses,
 * sweep ends and boxes; collide casts from that stored state and turns the closest hit, or its
 * absence, into wheel output. The command methods offer the sweeps as a batch: count, build, then
 * pick the closest result per wheel. All of this rests on m_wheelStates, which holds a reference
 * to each shape and phantom it stores.
 */
#include <Rigidsim/Vehicle/WheelCollide/LinearCast/zvpVehicleLinearCastWheelCollide.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Query/Multithreaded/zvpPairLinearCastCommand.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    // Serves both as the default cast tolerance and as the absolute limit in init's shape checks,
    // so a provided cylinder has to match the wheel's radius and width almost exactly.
    const zvReal EPSILON = 1.1920929e-07f;

    /// Registers or removes a listener on a phantom that may be in no world yet.
    void swapListener(zvpAabbPhantom* phantom, zvpPhantomOverlapListener* remove, zvpPhantomOverlapListener* add)
    {
        // Both changes happen under one write mark, which the last statement releases; an early
        // return in between would leave the phantom marked.
        phantom->markForWrite();
        // The search lets a caller name a listener that may not be registered: clone passes its
        // own without knowing whether the new phantom carries it.
        if (remove != ZV_NULL)
            for (zvpPhantomOverlapListener* l : phantom->getPhantomOverlapListeners())
                if (l == remove)
                {
                    phantom->removePhantomOverlapListener(remove);
                    // The removal changes the array being walked, so the loop has to end here.
                    break;
                }
        if (add != ZV_NULL)
            phantom->addPhantomOverlapListener(add);
        phantom->m_multiThreadCheck.unmarkForWrite();
    }
} // namespace

zvpVehicleLinearCastWheelCollide::zvpVehicleLinearCastWheelCollide()
    : m_wheelCollisionFilterInfo(0), m_maxExtraPenetration(EPSILON), m_startPointTolerance(EPSILON),
      m_collectStartPointHits(false)
{
    m_type = LINEAR_CAST_WHEEL_COLLIDE;
    m_alreadyUsed = false;
}

zvpVehicleLinearCastWheelCollide::~zvpVehicleLinearCastWheelCollide()
{
    releaseWheelStates();
}

void zvpVehicleLinearCastWheelCollide::releaseWheelStates()
{
    for (WheelState& state : m_wheelStates)
    {
        // Shape and phantom are tested separately, since between setWheelShapes and init a state
        // has a shape but no phantom.
        if (state.m_shape != ZV_NULL)
            state.m_shape->removeReference();
        if (state.m_phantom == ZV_NULL)
            continue;
        // An object loaded in place keeps its listeners with the loaded data.
        if (getMemorySizeAndFlags() != 0 && state.m_phantom->getMemorySizeAndFlags() != 0)
            swapListener(state.m_phantom, &m_rejectChassisListener, ZV_NULL);
        // Dropped last, because this may be the final reference and the listener removal above
        // still needs the phantom alive.
        state.m_phantom->removeReference();
    }
    // A second call then finds nothing to release, and init takes an empty array as the request
    // for default shapes.
    m_wheelStates.clearAndDeallocate();
}

// Uses the first entries, one per wheel, and ignores extra ones. They must not be null, as each
// gets a reference at once. The size check comes before the release, so an array that is too short
// leaves earlier shapes in place.
void zvpVehicleLinearCastWheelCollide::setWheelShapes(const zvpVehicleInstance* vehicle,
                                                      const zvArray<const zvpShape*>& shapes)
{
    if (!m_wheelStates.isEmpty())
        ZV_WARN(0x5EFE3917, "Wheel shapes probably already provided.");
    const int numWheels = vehicle->m_data->m_numWheels;
    if (shapes.getSize() < numWheels)
    {
        ZV_ASSERT(0x5EFE3917, false, "Not enough shape pointers provided.");
        return;
    }
    releaseWheelStates();
    m_wheelStates.setSize(numWheels);
    for (int i = 0; i < numWheels; i++)
    {
        WheelState& state = m_wheelStates[i];
        // Stays null until init; addToWorld and getPhantoms skip such a wheel.
        state.m_phantom = ZV_NULL;
        state.m_shape = shapes[i];
        state.m_shape->addReference();
        state.m_transform.setIdentity();
        state.m_to.setZero();
    }
}

void zvpVehicleLinearCastWheelCollide::createDefaultShapes(const zvpVehicleInstance* vehicle)
{
    releaseWheelStates();
    const int numWheels = vehicle->m_data->m_numWheels;
    m_wheelStates.setSize(numWheels);
    for (int i = 0; i < numWheels; i++)
    {
        const zvpVehicleData::WheelComponentParams& params = vehicle->m_data->m_wheelParams[i];
        const zvReal halfWidth = 0.5f * params.m_width;
        WheelState& state = m_wheelStates[i];
        state.m_phantom = ZV_NULL;
        // The state keeps the reference that comes with new, so none is added here, whereas
        // setWheelShapes adds one to a shape it is handed.
        state.m_shape = new zvpCylinderShape(zvVector4f(0.0f, 0.0f, halfWidth), zvVector4f(0.0f, 0.0f, -halfWidth),
                                             params.m_radius, 0.0f);
        state.m_transform.setIdentity();
        state.m_to.setZero();
    }
}

// The vehicle's wheel data, wheel info and suspension lengths must be in place, since poses and
// boxes are computed from them here. A repeated call keeps the shapes if their number still fits,
// and replaces the phantoms.
void zvpVehicleLinearCastWheelCollide::init(const zvpVehicleInstance* vehicle)
{
    const int numWheels = vehicle->m_data->m_numWheels;
    bool useDefaults = m_wheelStates.isEmpty();
    if (!useDefaults && m_wheelStates.getSize() != numWheels)
    {
        // A wheel without a state would be indexed past the array: fall back to the default shapes.
        ZV_ASSERT(0x9FEE4145, false, "Wheel states set to the wrong size.");
        useDefaults = true;
    }
    if (useDefaults)
        createDefaultShapes(vehicle);
    else
        for (int i = 0; i < numWheels; i++)
        {
            const zvpShape* shape = m_wheelStates[i].m_shape;
            // Only a cylinder has a radius and width to compare with the wheel data; any other
            // shape is used as given.
            if (shape->getType() != zvcdShapeType::CYLINDER)
                continue;
            const zvpCylinderShape* cylinder = static_cast<const zvpCylinderShape*>(shape);
            const zvpVehicleData::WheelComponentParams& params = vehicle->m_data->m_wheelParams[i];
            zvVector4f axis;
            // The vertices are the two ends of the cylinder's axis, so their distance is the
            // width: 0.1 and -0.1 on z give 0.2.
            axis.setSub(cylinder->getVertex(0), cylinder->getVertex(1));
            const zvReal width = axis.length<3>().getReal();
            ZV_ASSERT(0x9FEE4145, zvMath::fabs(cylinder->getCylinderRadius() - params.m_radius) < EPSILON,
                      "Provided wheel shape has wrong radius.");
            ZV_ASSERT(0x9FEE4145, zvMath::fabs(width - params.m_width) < EPSILON,
                      "Provided wheel shape has wrong width.");
        }

    const zvpRigidBody* chassis = vehicle->getChassis();
    chassis->checkReadAccess();
    // One listener serves all the wheel phantoms, so its chassis is set before the first of them
    // registers it.
    m_rejectChassisListener.m_chassis = chassis->getCollidable();
    for (int i = 0; i < numWheels; i++)
    {
        const zvUint8 w = zvUint8(i);
        // Has to come before calcWheelAabb, which reads the pose and sweep end stored by this
        // call.
        updateWheelState(vehicle, w);
        zvAabb aabb;
        calcWheelAabb(vehicle, w, aabb);
        WheelState& state = m_wheelStates[i];
        if (state.m_phantom != ZV_NULL)
            state.m_phantom->removeReference();
        state.m_phantom = new zvpAabbPhantom(aabb, m_wheelCollisionFilterInfo);
        swapListener(state.m_phantom, ZV_NULL, &m_rejectChassisListener);
    }
}

// Derives the sweep from the vehicle's world-space wheel info. With the hard point at height 1.0,
// the suspension pointing straight down and a length of 0.3, the sweep ends at height 0.7. The
// wheel radius is not added, because the swept shape brings its own extent.
void zvpVehicleLinearCastWheelCollide::updateWheelState(const zvpVehicleInstance* vehicle, zvUint8 w)
{
    const zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[w];
    const zvMatrix3f& chassisAxes = vehicle->m_data->m_chassisOrientation;
    // The wheel frame's x, y and z follow the chassis's forward, up and right: z is the axle.
    zvMatrix3f wheelAxes;
    wheelAxes.setColumns(chassisAxes.getColumn<1>(), chassisAxes.getColumn<0>(), chassisAxes.getColumn<2>());
    zvQuaternionf wheelInChassis, steered, rotation;
    wheelInChassis.setFromRotationNoCheck(wheelAxes);
    // The products apply from right to left: wheel frame to chassis, then steering in chassis
    // space, then the chassis rotation into the world. Swapping the factors would turn the wheel
    // about a different axis.
    steered.setMul(wheel.m_steeringOrientationChassisSpace, wheelInChassis);
    rotation.setMul(vehicle->getChassis()->getRotation(), steered);

    WheelState& state = m_wheelStates[w];
    state.m_transform.set(rotation, wheel.m_hardPointWs);
    const zvReal length = vehicle->m_suspension->m_wheelParams[w].m_length;
    state.m_to.setAddMul(wheel.m_hardPointWs, wheel.m_suspensionDirectionWs, zvSimdReal(length));
}

// Bounds a box with half sizes radius, radius and half width on the wheel's x, y and z by summing
// the absolute world components of those axes. With radius 0.4 and width 0.2, an unrotated wheel
// gets the extent (0.4, 0.4, 0.1); turned 45 degrees about y, it gets 0.707 * 0.4 + 0.707 * 0.1,
// about 0.35, on x and z. updateWheelState must have run first.
void zvpVehicleLinearCastWheelCollide::calcWheelAabb(const zvpVehicleInstance* vehicle, zvUint8 w,
                                                     zvAabb& aabbOut) const
{
    const zvpVehicleData::WheelComponentParams& params = vehicle->m_data->m_wheelParams[w];
    const WheelState& state = m_wheelStates[w];
    const zvRotationf& r = state.m_transform.getRotation();
    zvVector4f x, y, z, extent;
    x.setAbs(r.getColumn<0>());
    y.setAbs(r.getColumn<1>());
    z.setAbs(r.getColumn<2>());
    extent.setMul(x, zvSimdReal(params.m_radius));
    extent.addMul(y, zvSimdReal(params.m_radius));
    extent.addMul(z, zvSimdReal(0.5f * params.m_width));
    aabbOut.m_min.setSub(state.m_to, extent);
    aabbOut.m_max.setAdd(state.m_to, extent);
}

// Run this once the vehicle's hard points and suspension directions are current and before
// collide, which sweeps from the stored transform and end point and does not recompute them.
void zvpVehicleLinearCastWheelCollide::updateBeforeCollisionDetection(const zvpVehicleInstance* vehicle)
{
    for (int i = 0; i < m_wheelStates.getSize(); i++)
    {
        const zvUint8 w = zvUint8(i);
        updateWheelState(vehicle, w);
        zvAabb aabb;
        calcWheelAabb(vehicle, w, aabb);
        zvpAabbPhantom* phantom = m_wheelStates[i].m_phantom;
        // The pose is stored even for a wheel without a phantom; only moving the box is skipped.
        if (phantom == ZV_NULL)
            continue;
        phantom->markForWrite();
        phantom->setAabb(aabb);
        phantom->m_multiThreadCheck.unmarkForWrite();
    }
}

// Needs one output entry per wheel. The callback runs after hits and misses alike, so it adjusts
// the final contact point in both cases.
void zvpVehicleLinearCastWheelCollide::collide(zvReal, const zvpVehicleInstance* vehicle,
                                               CollisionDetectionWheelOutput* outputs)
{
    for (int i = 0; i < vehicle->getNumWheels(); i++)
    {
        const zvUint8 w = zvUint8(i);
        zvpRootCdPoint hit;
        if (castSingleWheel(vehicle, w, hit))
            getCollisionOutputFromCastResult(vehicle, w, hit, outputs[i]);
        else
            getCollisionOutputWithoutHit(vehicle, w, outputs[i]);
        wheelCollideCallback(vehicle, w, outputs[i]);
    }
}

bool zvpVehicleLinearCastWheelCollide::castSingleWheel(const zvpVehicleInstance*, zvUint8 w,
                                                       zvpRootCdPoint& hitOut) const
{
    // A wheel without a state or phantom counts as a miss, so collide gives it the no-hit output.
    if (w >= m_wheelStates.getSize() || m_wheelStates[w].m_phantom == ZV_NULL)
        return false;
    const WheelState& state = m_wheelStates[w];
    // Built on the stack for this one cast. It is given the addresses of the shape and transform
    // in the wheel state, so both must stay put until the cast returns.
    zvpCollidable collidable(state.m_shape, &state.m_transform);
    // Set for each cast, so a changed filter info takes effect at the next one.
    collidable.getBroadPhaseHandle()->setCollisionFilterInfo(m_wheelCollisionFilterInfo);
    zvpLinearCastInput input;
    input.m_to = state.m_to;
    input.m_maxExtraPenetration = m_maxExtraPenetration;
    input.m_startPointTolerance = m_startPointTolerance;
    zvpClosestCdPointCollector collector;
    // Passing the same collector twice lets a contact present at the start compete with those
    // found along the sweep for the closest; null leaves start contacts out.
    state.m_phantom->linearCast(&collidable, input, collector, m_collectStartPointHits ? &collector : ZV_NULL);
    if (!collector.hasHit())
        return false;
    hitOut = collector.m_hitPoint;
    return true;
}

void zvpVehicleLinearCastWheelCollide::getCollisionOutputFromCastResult(const zvpVehicleInstance* vehicle, zvUint8 w,
                                                                        const zvpRootCdPoint& hit,
                                                                        CollisionDetectionWheelOutput& out) const
{
    zvpRigidBody* ground = zvpGetRigidBody(hit.m_rootCollidableB);
    if (ground == ZV_NULL)
    {
        // No ground body for friction and velocities: the wheel reads as in the air.
        ZV_ASSERT(0x1F3B75D4, false, "The wheel hit a phantom object.");
        getCollisionOutputWithoutHit(vehicle, w, out);
        return;
    }
    const zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[w];
    const zvVector4f& normal = hit.m_contact.getSeparatingNormal();
    out.m_contactPoint = hit.m_contact;
    // The wheel is the swept side A of the hit, so the ground's key is the one on side B. The
    // second entry is set invalid because only one key is known here.
    out.m_contactShapeKey[0] = hit.m_shapeKeyB;
    out.m_contactShapeKey[1] = ZV_INVALID_SHAPE_KEY;
    // The contact distance is used as a fraction of the sweep, which is as long as the suspension:
    // 0.5 on a length of 0.3 gives 0.15. No radius is taken off, unlike in the ray cast, because
    // the sweep moves the wheel's centre.
    out.m_currentSuspensionLength = hit.m_contact.getDistance() * vehicle->m_suspension->m_wheelParams[w].m_length;
    const zvReal cosTheta = normal.dot<3>(wheel.m_suspensionDirectionWs).getReal();
    setGroundResponse(vehicle, w, hit.m_contact.getPosition(), normal, cosTheta, ground, out);
}

void zvpVehicleLinearCastWheelCollide::getCollisionOutputWithoutHit(const zvpVehicleInstance* vehicle, zvUint8 w,
                                                                    CollisionDetectionWheelOutput& out) const
{
    setOutputWithoutHit(vehicle, w, out);
}

void zvpVehicleLinearCastWheelCollide::wheelCollideCallback(const zvpVehicleInstance*, zvUint8 w,
                                                            CollisionDetectionWheelOutput& output)
{
    const zvTransformf& transform = m_wheelStates[w].m_transform;
    zvVector4f local, world;
    // The shift is made in the wheel's frame, where z is the axle: a contact at local (0.1, -0.4,
    // 0.08) becomes (0.1, -0.4, 0). The other two coordinates survive the round trip.
    local.setTransformedInversePos(transform, output.m_contactPoint.getPosition());
    local.setComponent<2>(0.0f);
    world.setTransformedPos(transform, local);
    output.m_contactPoint.setPosition(world);
}

// The count also tells getClosestHit how many commands to read, so the overlaps must not change
// between building a batch and reading its results.
int zvpVehicleLinearCastWheelCollide::getNumCommands(zvUint8 w) const
{
    zvpAabbPhantom* phantom = m_wheelStates[w].m_phantom;
    if (phantom == ZV_NULL)
        return 0;
    phantom->ensureDeterministicOrder();
    return phantom->getOverlappingCollidables().getSize();
}

// Gives the size that the command and result arrays need before buildLinearCastCommands fills
// them.
int zvpVehicleLinearCastWheelCollide::getTotalNumCommands() const
{
    int total = 0;
    for (int i = 0; i < m_wheelStates.getSize(); i++)
        total += getNumCommands(zvUint8(i));
    return total;
}

// Lays the wheels' commands out back to back: overlap counts of 2, 0 and 3 give wheel 0 the
// entries 0 and 1, wheel 2 the entries 2 to 4, and a return value of 5. Call it after init, which
// creates the phantoms read here.
int zvpVehicleLinearCastWheelCollide::buildLinearCastCommands(const zvpVehicleInstance*, const zvpCollisionFilter*,
                                                              zvpCollidable* collidableStorage,
                                                              zvpPairLinearCastCommand* commands,
                                                              zvpRootCdPoint* outputs) const
{
    int numCommands = 0;
    for (int i = 0; i < m_wheelStates.getSize(); i++)
    {
        const WheelState& state = m_wheelStates[i];
        // One swept collidable serves all commands of a wheel, so the storage is indexed by wheel
        // and not by command. Without storage, m_collidableA is null in each command.
        zvpCollidable* swept = ZV_NULL;
        if (collidableStorage != ZV_NULL)
            swept = new (&collidableStorage[i]) zvpCollidable(state.m_shape, &state.m_transform);
        const int numOverlaps = getNumCommands(zvUint8(i));
        const zvArray<zvpCollidable*>& overlaps = state.m_phantom->getOverlappingCollidables();
        for (int j = 0; j < numOverlaps; j++)
        {
            zvpPairLinearCastCommand& command = commands[numCommands];
            command.m_from = state.m_transform.getTranslation();
            command.m_to = state.m_to;
            command.m_collidableA = swept;
            command.m_collidableB = overlaps[j];
            command.m_results = &outputs[numCommands];
            // There is room for a single result and none for start contacts. The result count
            // starts at zero, so getClosestHit passes over a command that found nothing.
            command.m_resultsCapacity = 1;
            command.m_numResultsOut = 0;
            command.m_startPointResults = ZV_NULL;
            command.m_startPointResultsCapacity = 0;
            command.m_numStartPointResultsOut = 0;
            numCommands++;
        }
    }
    return numCommands;
}

// The pointer must be at this wheel's first command, not at the start of the batch: with overlap
// counts of 2, 0 and 3, wheel 2 starts at entry 2.
const zvpRootCdPoint* zvpVehicleLinearCastWheelCollide::getClosestHit(zvUint8 w,
                                                                      const zvpPairLinearCastCommand* commands) const
{
    const zvpRootCdPoint* closest = ZV_NULL;
    const int numCommands = getNumCommands(w);
    for (int i = 0; i < numCommands; i++)
    {
        if (commands[i].m_numResultsOut <= 0)
            continue;
        const zvpRootCdPoint* result = commands[i].m_results;
        if (closest == ZV_NULL || result->m_contact.getDistance() < closest->m_contact.getDistance())
            closest = result;
    }
    return closest;
}

// Checks all phantoms before allocating, so a refused clone has nothing to undo. Phantoms are
// matched to wheels by index, the order in which getPhantoms lists them.
zvpVehicleWheelCollide* zvpVehicleLinearCastWheelCollide::clone(const zvpRigidBody& newChassis,
                                                                const zvArray<zvpPhantom*>& newPhantoms) const
{
    const int numWheels = m_wheelStates.getSize();
    if (newPhantoms.getSize() < numWheels)
    {
        ZV_ASSERT(0x1FFE7EA3, false, "Not enough phantoms provided to clone.");
        return ZV_NULL;
    }
    for (int i = 0; i < numWheels; i++)
        if (newPhantoms[i] == ZV_NULL || newPhantoms[i]->getPhantomType() != ZV_PHANTOM_AABB)
        {
            ZV_ASSERT(0x1FFE7EA3, false, "Phantom of wrong phantom type provided to clone.");
            return ZV_NULL;
        }

    zvpVehicleLinearCastWheelCollide* copy = new zvpVehicleLinearCastWheelCollide;
    newChassis.checkReadAccess();
    copy->m_rejectChassisListener.m_chassis = newChassis.getCollidable();
    copy->m_wheelStates.setSize(numWheels);
    for (int i = 0; i < numWheels; i++)
    {
        WheelState& state = copy->m_wheelStates[i];
        // Copies the raw pointers without touching any reference count, so the shape needs a
        // reference of its own and the phantom pointer is replaced by the new one.
        state = m_wheelStates[i];
        state.m_shape->addReference();
        state.m_phantom = static_cast<zvpAabbPhantom*>(newPhantoms[i]);
        state.m_phantom->addReference();
        // A cloned phantom carries this component's listener: move it to the copy.
        swapListener(state.m_phantom, const_cast<zvpRejectChassisListener*>(&m_rejectChassisListener),
                     &copy->m_rejectChassisListener);
    }
    copy->m_wheelCollisionFilterInfo = m_wheelCollisionFilterInfo;
    copy->m_maxExtraPenetration = m_maxExtraPenetration;
    copy->m_startPointTolerance = m_startPointTolerance;
    copy->m_collectStartPointHits = m_collectStartPointHits;
    return copy;
}

void zvpVehicleLinearCastWheelCollide::addToWorld(zvpWorld* world)
{
    for (WheelState& state : m_wheelStates)
        if (state.m_phantom != ZV_NULL)
            world->addPhantom(state.m_phantom);
}

void zvpVehicleLinearCastWheelCollide::removeFromWorld()
{
    for (WheelState& state : m_wheelStates)
    {
        // A wheel whose phantom is in no world is reported and skipped, and the remaining wheels
        // are still removed.
        if (state.m_phantom == ZV_NULL || state.m_phantom->getWorld() == ZV_NULL)
        {
            ZV_ASSERT(0xE441BC9E, false, "Phantom not added to world.");
            continue;
        }
        state.m_phantom->getWorld()->removePhantom(state.m_phantom);
    }
}

// Before init only the stored value changes, and init hands it to the phantoms it creates.
// Phantoms that already exist have to be updated one by one.
void zvpVehicleLinearCastWheelCollide::setCollisionFilterInfo(zvUint32 filterInfo)
{
    m_wheelCollisionFilterInfo = filterInfo;
    for (WheelState& state : m_wheelStates)
    {
        if (state.m_phantom == ZV_NULL)
            continue;
        state.m_phantom->checkWriteAccess();
        state.m_phantom->getCollidableRw()->getBroadPhaseHandle()->setCollisionFilterInfo(filterInfo);
    }
}

// Appends in wheel order without clearing the array and without adding references.
void zvpVehicleLinearCastWheelCollide::getPhantoms(zvArray<zvpPhantom*>& phantomsOut)
{
    for (WheelState& state : m_wheelStates)
        if (state.m_phantom != ZV_NULL)
            phantomsOut.pushBack(state.m_phantom);
}
