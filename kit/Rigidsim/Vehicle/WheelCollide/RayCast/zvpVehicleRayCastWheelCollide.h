#pragma once

// The wheel collide that casts one ray per wheel, from the hard point along
// the suspension to the ray end point. One AABB phantom encloses all the
// rays, so the broadphase keeps a single overlap set that every wheel ray
// is tested against; its listener keeps the own chassis and everything that
// is not an entity out of that set.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantomOverlapListener.h>
#include <Rigidsim/Vehicle/WheelCollide/zvpVehicleWheelCollide.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

class zvpAabbPhantom;
class zvpCollisionFilter;
struct zvpShapeRayCastCommand;
struct zvpWorldRayCastOutput;

/// Rejects the chassis and every collidable that is not an entity.
class zvpRejectChassisListener : public zvReferencedObject, public zvpPhantomOverlapListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpRejectChassisListener)

    zvpRejectChassisListener() : m_chassis(ZV_NULL) {}
    explicit zvpRejectChassisListener(zvFinishFlag) {}

    void collidableAddedCallback(zvpCollidableAddedEvent& event) override;
    void collidableRemovedCallback(const zvpCollidableRemovedEvent& /*event*/) override {}

    /// Not owned, not stored; set while the listener is registered.
    const zvpCollidable* m_chassis;
};

class zvpVehicleRayCastWheelCollide : public zvpVehicleWheelCollide
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleRayCastWheelCollide)

    zvpVehicleRayCastWheelCollide();
    explicit zvpVehicleRayCastWheelCollide(zvFinishFlag) {}
    ~zvpVehicleRayCastWheelCollide() override;

    /// Creates the phantom around the current wheel rays (not yet in a world).
    void init(const zvpVehicleInstance* vehicle) override;
    void collide(zvReal deltaTime, const zvpVehicleInstance* vehicle, CollisionDetectionWheelOutput* outputs) override;
    void getPhantoms(zvArray<zvpPhantom*>& phantomsOut) override;
    /// Moves the phantom with the wheel rays.
    void updateBeforeCollisionDetection(const zvpVehicleInstance* vehicle) override;
    /// Over the first of newPhantoms, which must be an AABB phantom; null otherwise.
    zvpVehicleWheelCollide* clone(const zvpRigidBody& newChassis,
                                  const zvArray<zvpPhantom*>& newPhantoms) const override;
    void addToWorld(zvpWorld* world) override;
    void removeFromWorld() override;
    /// The phantom's existing overlaps are not filtered again.
    void setCollisionFilterInfo(zvUint32 filterInfo) override;

    /// One command per wheel against the phantom's overlap set, put in deterministic order first; the
    /// results go to outputsOut[wheel]. Returns the number written: 0 when the phantom overlaps nothing.
    virtual int buildRayCastCommands(const zvpVehicleInstance* vehicle, const zvpCollisionFilter* collisionFilter,
                                     int filterSize, zvpShapeRayCastCommand* commandsOut,
                                     zvpWorldRayCastOutput* outputsOut) const;
    /// The box of all wheels' rays, without tolerance.
    virtual void calcWheelsAabb(const zvpVehicleInstance* vehicle, zvAabb& aabbOut) const;
    virtual void castSingleWheel(const zvpVehicleInstance::WheelInfo& wheelInfo,
                                 zvpWorldRayCastOutput& castOutput) const;
    /// A cast without a hit, or one whose collidable is not an entity, is reported and gives the no-hit output.
    virtual void getCollisionOutputFromCastResult(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex,
                                                  const zvpWorldRayCastOutput& castOutput,
                                                  CollisionDetectionWheelOutput& output) const;
    virtual void getCollisionOutputWithoutHit(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex,
                                              CollisionDetectionWheelOutput& output) const;

    /// Of the phantom and of every wheel ray.
    zvUint32 m_wheelCollisionFilterInfo;
    /// Holds a reference; null until init or clone.
    zvpAabbPhantom* m_phantom;
    zvpRejectChassisListener m_rejectRayChassisListener;
};
