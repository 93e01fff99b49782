#pragma once

// The wheel collide that sweeps each wheel's own convex shape, by default a
// cylinder as wide and as large as the wheel, from its hard point along the
// suspension and takes the closest contact. Each wheel has its own AABB
// phantom around the wheel at full extension, so the overlap sets are per
// wheel; the shared chassis listener keeps the chassis and non-entities out.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>

class zvpAabbPhantom;
class zvpCollidable;
class zvpCollisionFilter;
class zvpShape;
struct zvpPairLinearCastCommand;
struct zvpRootCdPoint;

class zvpVehicleLinearCastWheelCollide : public zvpVehicleWheelCollide
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleLinearCastWheelCollide)

    struct alignas(16) WheelState
    {
        /// Holds a reference.
        zvpAabbPhantom* m_phantom;
        /// Holds a reference.
        const zvpShape* m_shape;
        /// The shape's pose at the start of the sweep; the translation is the hard point.
        zvTransformf m_transform;
        /// End of the sweep.
        zvVector4f m_to;
    };

    zvpVehicleLinearCastWheelCollide();
    explicit zvpVehicleLinearCastWheelCollide(zvFinishFlag) {}
    ~zvpVehicleLinearCastWheelCollide() override;

    /// Creates a phantom per wheel (not yet in a world) and default cylinders
    /// for wheels that setWheelShapes gave no shape.
    void init(const zvpVehicleInstance* vehicle) override;
    void collide(zvReal deltaTime, const zvpVehicleInstance* vehicle, CollisionDetectionWheelOutput* outputs) override;
    void getPhantoms(zvArray<zvpPhantom*>& phantomsOut) override;
    void updateBeforeCollisionDetection(const zvpVehicleInstance* vehicle) override;
    /// Over one AABB phantom per wheel; null when there are too few or one is of another kind.
    zvpVehicleWheelCollide* clone(const zvpRigidBody& newChassis,
                                  const zvArray<zvpPhantom*>& newPhantoms) const override;
    void addToWorld(zvpWorld* world) override;
    void removeFromWorld() override;
    void setCollisionFilterInfo(zvUint32 filterInfo) override;
    /// Moves the contact onto the wheel's mid-plane.
    void wheelCollideCallback(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex,
                              CollisionDetectionWheelOutput& output) override;

    /// The number of pair commands the vehicle adds to a batch.
    virtual int getTotalNumCommands() const;
    /// Puts the wheel phantom's overlaps in deterministic order and counts them.
    virtual int getNumCommands(zvUint8 wheelIndex) const;
    /// One command per wheel overlap, results in consecutive entries of outputs; collidableStorage,
    /// when given, gets one swept collidable per wheel. Returns the number written.
    virtual int buildLinearCastCommands(const zvpVehicleInstance* vehicle, const zvpCollisionFilter* collisionFilter,
                                        zvpCollidable* collidableStorage, zvpPairLinearCastCommand* commands,
                                        zvpRootCdPoint* outputs) const;
    /// The nearest result of the wheel's commands starting at commands; the earlier on a tie; null without any.
    virtual const zvpRootCdPoint* getClosestHit(zvUint8 wheelIndex, const zvpPairLinearCastCommand* commands) const;
    virtual bool castSingleWheel(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex, zvpRootCdPoint& hitOut) const;
    /// A hit on something that is not an entity is reported and gives the no-hit output.
    virtual void getCollisionOutputFromCastResult(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex,
                                                  const zvpRootCdPoint& hit,
                                                  CollisionDetectionWheelOutput& output) const;
    virtual void getCollisionOutputWithoutHit(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex,
                                              CollisionDetectionWheelOutput& output) const;

    /// User shapes, one per wheel, before init; too few stores none.
    void setWheelShapes(const zvpVehicleInstance* vehicle, const zvArray<const zvpShape*>& shapes);
    void updateWheelState(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex);
    /// The wheel's box at full suspension extension.
    void calcWheelAabb(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex, zvAabb& aabbOut) const;

    /// Of every wheel phantom and swept collidable.
    zvUint32 m_wheelCollisionFilterInfo;
    zvArray<WheelState> m_wheelStates;
    zvpRejectChassisListener m_rejectChassisListener;
    zvReal m_maxExtraPenetration;
    zvReal m_startPointTolerance;
    /// Also collect contacts that exist at the start of the sweep.
    zvBool m_collectStartPointHits;

private:
    void releaseWheelStates();
    void createDefaultShapes(const zvpVehicleInstance* vehicle);
};
static_assert(sizeof(zvpVehicleLinearCastWheelCollide::WheelState) == 96);
