/*
 * Finds each wheel's ground contact by casting a ray from its hard point to its ray end point
 * through the collidables that overlap one phantom shared by all wheels. init creates the phantom
 * and registers the listener that rejects the chassis; addToWorld has to follow before collide.
 * updateBeforeCollisionDetection keeps the box around all rays, since a ray meets only what the
 * phantom overlaps. collide casts wheel by wheel, while buildRayCastCommands hands out the same
 * rays as a batch. A hit then becomes a suspension length, a contact point and a ground response.
 */
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/zvpShapeQueryJobs.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cstring>

namespace
{
    // The bounds are inclusive because calcWheelsAabb takes them from the ray points themselves,
    // so a strict test would fail points lying on the faces of the box. The w components are
    // ignored.
    ZV_FORCE_INLINE bool contains(const zvAabb& aabb, const zvVector4f& p)
    {
        constexpr int XYZ = zvVector4ComparisonMask::MASK_XYZ;
        return aabb.m_min.lessEqual(p).allAreSet<XYZ>() && p.lessEqual(aabb.m_max).allAreSet<XYZ>();
    }
} // namespace

// Keeps the chassis out of the overlaps so that a wheel cannot find its own vehicle as ground, and
// likewise whatever is not an entity. In other cases the event's result is left as it was.
void zvpRejectChassisListener::collidableAddedCallback(zvpCollidableAddedEvent& event)
{
    if (event.m_collidable == m_chassis ||
        event.m_collidable->getBroadPhaseHandle()->getType() != zvpWorldObject::BROAD_PHASE_ENTITY)
        event.m_result = ZV_COLLIDABLE_REJECT;
}

zvpVehicleRayCastWheelCollide::zvpVehicleRayCastWheelCollide() : m_wheelCollisionFilterInfo(0), m_phantom(ZV_NULL)
{
    m_type = RAY_CAST_WHEEL_COLLIDE;
}

// The phantom can live on through other references, so the listener, a member of this object, is
// taken off before the reference is dropped.
zvpVehicleRayCastWheelCollide::~zvpVehicleRayCastWheelCollide()
{
    if (m_phantom == ZV_NULL)
        return;
    // init and clone set the chassis wherever they register the listener, so a null chassis means
    // there is nothing to remove.
    if (m_rejectRayChassisListener.m_chassis != ZV_NULL)
        m_phantom->removePhantomOverlapListener(&m_rejectRayChassisListener);
    m_phantom->removeReference();
}

void zvpVehicleRayCastWheelCollide::calcWheelsAabb(const zvpVehicleInstance* vehicle, zvAabb& aabb) const
{
    // Starting from an empty box lets the first point set both bounds; without wheels the box
    // stays empty.
    aabb.setEmpty();
    for (const zvpVehicleInstance::WheelInfo& w : vehicle->m_wheelsInfo)
    {
        aabb.m_min.setMin(aabb.m_min, w.m_hardPointWs);
        aabb.m_min.setMin(aabb.m_min, w.m_rayEndPointWs);
        aabb.m_max.setMax(aabb.m_max, w.m_hardPointWs);
        aabb.m_max.setMax(aabb.m_max, w.m_rayEndPointWs);
    }
}

void zvpVehicleRayCastWheelCollide::init(const zvpVehicleInstance* vehicle)
{
    // A second call leaves the component as it is. Overwriting the pointer would lose the
    // reference it holds and leave the listener registered on the old phantom.
    if (m_phantom != ZV_NULL)
    {
        ZV_ASSERT(0x70660634, false,
                  "init() will create a new phantom. The phantom must be ZV_NULL when init is called");
        return;
    }
    zvAabb aabb;
    // Reads the world-space hard points and ray ends, which the vehicle must have computed before
    // init.
    calcWheelsAabb(vehicle, aabb);
    m_phantom = new zvpAabbPhantom(aabb, m_wheelCollisionFilterInfo);
    const zvpRigidBody* chassis = vehicle->getChassis();
    chassis->checkReadAccess();
    m_rejectRayChassisListener.m_chassis = chassis->getCollidable();
    // The new phantom is in no world yet: this thread marks it while it registers the listener.
    m_phantom->markForWrite();
    m_phantom->addPhantomOverlapListener(&m_rejectRayChassisListener);
    m_phantom->m_multiThreadCheck.unmarkForWrite();
}

// Run this after the vehicle has moved its hard points and ray ends and before the rays are cast;
// with an old box, ground that only the new rays reach would be missing from the overlaps.
void zvpVehicleRayCastWheelCollide::updateBeforeCollisionDetection(const zvpVehicleInstance* vehicle)
{
    if (m_phantom == ZV_NULL)
        return;
    zvAabb aabb;
    calcWheelsAabb(vehicle, aabb);
    m_phantom->markForWrite();
    m_phantom->setAabb(aabb);
    m_phantom->m_multiThreadCheck.unmarkForWrite();
}

void zvpVehicleRayCastWheelCollide::collide(zvReal, const zvpVehicleInstance* vehicle,
                                            CollisionDetectionWheelOutput* outputs)
{
    ZV_ASSERT(0x676876E3, m_phantom != ZV_NULL && m_phantom->getWorld() != ZV_NULL,
              "The phantom for the wheelCollide component must be added to the world before using a "
              "zvpVehicleInstance.");
    for (int w = 0; w < vehicle->getNumWheels(); w++)
    {
        const zvUint8 index = zvUint8(w);
        zvpWorldRayCastOutput castOutput;
        // Makes hasHit() answer false unless the cast records a hit, also when there is no phantom
        // and the cast is skipped.
        castOutput.reset();
        if (m_phantom != ZV_NULL)
            castSingleWheel(vehicle->m_wheelsInfo[w], castOutput);
        if (castOutput.hasHit())
            getCollisionOutputFromCastResult(vehicle, index, castOutput, outputs[w]);
        else
            getCollisionOutputWithoutHit(vehicle, index, outputs[w]);
        wheelCollideCallback(vehicle, index, outputs[w]);
    }
}

void zvpVehicleRayCastWheelCollide::castSingleWheel(const zvpVehicleInstance::WheelInfo& wheelInfo,
                                                    zvpWorldRayCastOutput& castOutput) const
{
    zvpWorldRayCastInput input;
    input.m_from = wheelInfo.m_hardPointWs;
    input.m_to = wheelInfo.m_rayEndPointWs;
    input.m_enableShapeCollectionFilter = 1;
    input.m_filterInfo = m_wheelCollisionFilterInfo;
    input.m_userData = 0;
    m_phantom->castRay(input, castOutput);
}

// Both arrays need one entry per wheel. The result is either 0 or the number of wheels: with no
// overlaps nothing is written, so the caller must not read the commands or outputs in that case.
int zvpVehicleRayCastWheelCollide::buildRayCastCommands(const zvpVehicleInstance* vehicle,
                                                        const zvpCollisionFilter* collisionFilter, int filterSize,
                                                        zvpShapeRayCastCommand* commandsOut,
                                                        zvpWorldRayCastOutput* outputsOut) const
{
    // The order is settled before the array is handed out, because the commands point into it.
    m_phantom->ensureDeterministicOrder();
    const zvArray<zvpCollidable*>& overlaps = m_phantom->getOverlappingCollidables();
    if (overlaps.isEmpty())
        return 0;
    const zvAabb& aabb = m_phantom->getAabb();
    const int numWheels = vehicle->getNumWheels();
    for (int w = 0; w < numWheels; w++)
    {
        const zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[w];
        ZV_ASSERT(0x16656FD2, wheel.m_hardPointWs.isOk<3>(), "Input 'from' vector is invalid.");
        ZV_ASSERT(0x1D9B6F86, wheel.m_rayEndPointWs.isOk<3>(), "Input 'to' vector is invalid.");
        // The command tests only collidables that overlap this box, so a ray reaching outside it
        // could pass through ground that was never listed.
        ZV_ASSERT(0x26C49B67, contains(aabb, wheel.m_hardPointWs) && contains(aabb, wheel.m_rayEndPointWs),
                  "The aabb of the zvpAabbPhantom does not include the ray. Did you forget to call setAabb");
        zvpShapeRayCastCommand& command = commandsOut[w];
        command.m_rayInput = zvpShapeRayCastInput();
        command.m_rayInput.m_from = wheel.m_hardPointWs;
        command.m_rayInput.m_to = wheel.m_rayEndPointWs;
        command.m_rayInput.m_filterInfo = m_wheelCollisionFilterInfo;
        command.m_rayInput.m_rayShapeCollectionFilter = collisionFilter;
        command.m_filterType = collisionFilter != ZV_NULL ? zvInt32(collisionFilter->m_type) : 0;
        command.m_filterSize = filterSize;
        command.m_flags = 0;
        // The commands share the phantom's own array instead of a copy, so the overlaps must stay
        // unchanged until the batch has run.
        command.m_collidables = overlaps.begin();
        command.m_numCollidables = overlaps.getSize();
        command.m_results = outputsOut + w;
        // With a single result per command, wheel w's hit is found at outputsOut[w].
        command.m_resultsCapacity = 1;
        command.m_numResultsOut = 0;
    }
    return numWheels;
}

void zvpVehicleRayCastWheelCollide::getCollisionOutputFromCastResult(const zvpVehicleInstance* vehicle,
                                                                     zvUint8 wheelIndex,
                                                                     const zvpWorldRayCastOutput& castOutput,
                                                                     CollisionDetectionWheelOutput& out) const
{
    if (!castOutput.hasHit())
    {
        ZV_ASSERT(0x1EE3F67B, false, "Cannot convert to collision output when there is no hit.");
        getCollisionOutputWithoutHit(vehicle, wheelIndex, out);
        return;
    }
    zvpRigidBody* ground = zvpGetRigidBody(castOutput.m_rootCollidable);
    if (ground == ZV_NULL)
    {
        // No ground body for friction and velocities: the wheel reads as in the air.
        ZV_ASSERT(0x1F3B75D4, false,
                  "Your car raycast hit a phantom object. If you don't want this to happen, disable collisions "
                  "between the wheel raycast phantom and phantoms.\t\t\nTo do this, change "
                  "zvpVehicleRayCastWheelCollide::m_wheelCollisionFilterInfo or "
                  "zvpCollisionFilter::isCollisionEnabled( const zvpCollidable& a, const zvpCollidable& b )");
        getCollisionOutputWithoutHit(vehicle, wheelIndex, out);
        return;
    }
    const zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[wheelIndex];
    const zvReal length = vehicle->m_suspension->m_wheelParams[wheelIndex].m_length;
    const zvReal radius = vehicle->m_data->m_wheelParams[wheelIndex].m_radius;
    const zvVector4f& n = castOutput.m_normal;
    const zvVector4f& d = wheel.m_suspensionDirectionWs;

    // Copies as many keys as the wheel output can hold, so the cast output's array must be at
    // least that long.
    std::memcpy(out.m_contactShapeKey, castOutput.m_shapeKeys, sizeof(out.m_contactShapeKey));
    // The fraction refers to a ray as long as the suspension plus the radius. With length 0.3,
    // radius 0.4 and fraction 0.8, the hit lies 0.7 * 0.8 = 0.56 from the hard point and the
    // suspension is 0.16 long. A fraction of 0.5 gives 0.35 - 0.4 = -0.05, so the length can be
    // negative here.
    const zvReal hitDistance = (length + radius) * castOutput.m_hitFraction;
    out.m_currentSuspensionLength = hitDistance - radius;
    zvVector4f position;
    position.setAddMul(wheel.m_hardPointWs, d, zvSimdReal(hitDistance));
    out.m_contactPoint.setPosition(position);
    zvVector4f normal;
    // The fourth component carries the contact's distance, for which the suspension length is used
    // here.
    normal.setXYZ_W(n, zvSimdReal(out.m_currentSuspensionLength));
    out.m_contactPoint.setSeparatingNormal(normal);

    // Negative when the surface faces the wheel: a normal straight up against a suspension
    // straight down gives -1, and a wall parallel to the suspension gives 0.
    const zvReal cosTheta = n.dot<3>(d).getReal();
    ZV_ASSERT(0x66B55978, cosTheta < 0.0f, "cosTheta.isLessZero()");
    setGroundResponse(vehicle, wheelIndex, position, n, cosTheta, ground, out);
}

void zvpVehicleRayCastWheelCollide::getCollisionOutputWithoutHit(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex,
                                                                 CollisionDetectionWheelOutput& out) const
{
    setOutputWithoutHit(vehicle, wheelIndex, out);
}

// Reads only the first phantom and returns null before allocating if it does not fit. The copy
// adds its own reference, so the caller keeps the one it has.
zvpVehicleWheelCollide* zvpVehicleRayCastWheelCollide::clone(const zvpRigidBody& newChassis,
                                                             const zvArray<zvpPhantom*>& newPhantoms) const
{
    zvpPhantom* phantom = newPhantoms.getSize() > 0 ? newPhantoms[0] : ZV_NULL;
    if (phantom == ZV_NULL || phantom->getPhantomType() != ZV_PHANTOM_AABB)
    {
        ZV_ASSERT(0x1FFE7EA3, false, "Phantom of wrong phantom type provided to clone.");
        return ZV_NULL;
    }
    zvpVehicleRayCastWheelCollide* copy = new zvpVehicleRayCastWheelCollide;
    copy->m_phantom = static_cast<zvpAabbPhantom*>(phantom);
    copy->m_phantom->addReference();
    // A cloned phantom carries this component's listener: move it to the copy.
    const zvArray<zvpPhantomOverlapListener*>& listeners = phantom->getPhantomOverlapListeners();
    for (zvpPhantomOverlapListener* l : listeners)
        if (l == &m_rejectRayChassisListener)
        {
            phantom->removePhantomOverlapListener(const_cast<zvpRejectChassisListener*>(&m_rejectRayChassisListener));
            // The removal changes the list being walked, so the search stops at once.
            break;
        }
    // The copy needs its own listener, because the source's one rejects the old chassis and would
    // let the new one through as ground.
    phantom->addPhantomOverlapListener(&copy->m_rejectRayChassisListener);
    newChassis.checkReadAccess();
    copy->m_rejectRayChassisListener.m_chassis = newChassis.getCollidable();
    copy->m_wheelCollisionFilterInfo = m_wheelCollisionFilterInfo;
    return copy;
}

void zvpVehicleRayCastWheelCollide::addToWorld(zvpWorld* world)
{
    if (m_phantom != ZV_NULL)
        world->addPhantom(m_phantom);
}

void zvpVehicleRayCastWheelCollide::removeFromWorld()
{
    // Calling this before addToWorld, or twice in a row, ends here with the assert and changes
    // nothing.
    if (m_phantom == ZV_NULL || m_phantom->getWorld() == ZV_NULL)
    {
        ZV_ASSERT(0xE441BC9E, false, "Phantom not added to world.");
        return;
    }
    m_phantom->getWorld()->removePhantom(m_phantom);
}

// Before init only the stored value changes; init then passes it to the phantom, and each ray
// takes it from the member.
void zvpVehicleRayCastWheelCollide::setCollisionFilterInfo(zvUint32 filterInfo)
{
    m_wheelCollisionFilterInfo = filterInfo;
    if (m_phantom == ZV_NULL)
        return;
    m_phantom->checkWriteAccess();
    m_phantom->getCollidableRw()->getBroadPhaseHandle()->setCollisionFilterInfo(filterInfo);
}

// Adds at most one phantom and no reference; a copy of it is what clone expects as its first
// entry.
void zvpVehicleRayCastWheelCollide::getPhantoms(zvArray<zvpPhantom*>& phantomsOut)
{
    if (m_phantom != ZV_NULL)
        phantomsOut.pushBack(m_phantom);
}
