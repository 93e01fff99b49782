#pragma once

// The vehicle component that finds, once per step, where each wheel's
// suspension meets the ground. Variants are told apart by their type code,
// which the batching managers dispatch on.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>

class zvpPhantom;
class zvpRigidBody;
class zvpVehicleInstance;
class zvpWorld;

class zvpVehicleWheelCollide : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleWheelCollide)

    enum WheelCollideType : zvUint8
    {
        INVALID_WHEEL_COLLIDE = 0,
        RAY_CAST_WHEEL_COLLIDE = 1,
        LINEAR_CAST_WHEEL_COLLIDE = 2,
        USER_WHEEL_COLLIDE1 = 3,
        USER_WHEEL_COLLIDE2 = 4,
        USER_WHEEL_COLLIDE3 = 5,
        USER_WHEEL_COLLIDE4 = 6,
        USER_WHEEL_COLLIDE5 = 7
    };

    /// One per wheel, in caller storage.
    struct alignas(16) CollisionDetectionWheelOutput
    {
        /// Normal of the ground in x, y, z; w: the distance, equal to m_currentSuspensionLength.
        zvContactPoint m_contactPoint;
        /// 0 without a hit.
        zvReal m_contactFriction;
        /// Not owned; null without a hit.
        zvpRigidBody* m_contactBody;
        /// Key path of the hit shape; untouched without a hit.
        zvUint32 m_contactShapeKey[8];
        /// The rest length without a hit.
        zvReal m_currentSuspensionLength;
        /// Positive while the suspension extends; 0 without a hit or with a clipped normal.
        zvReal m_suspensionClosingSpeed;
        /// Turns a force along the contact normal into one along the suspension; 1 without a hit.
        zvReal m_suspensionScalingFactor;
    };

    zvpVehicleWheelCollide() : m_alreadyUsed(false), m_type(INVALID_WHEEL_COLLIDE) {}

    virtual void init(const zvpVehicleInstance* vehicle) = 0;
    /// Fills the first numWheels entries of outputs.
    virtual void collide(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                         CollisionDetectionWheelOutput* outputs) = 0;
    /// Appends the component's phantoms.
    virtual void getPhantoms(zvArray<zvpPhantom*>& phantomsOut) = 0;
    /// After the vehicle has moved its hard points, before collide.
    virtual void updateBeforeCollisionDetection(const zvpVehicleInstance* vehicle) = 0;
    /// The component of a copy of the vehicle on newChassis, over already cloned phantoms.
    virtual zvpVehicleWheelCollide* clone(const zvpRigidBody& newChassis,
                                          const zvArray<zvpPhantom*>& newPhantoms) const = 0;
    virtual void addToWorld(zvpWorld* world) = 0;
    virtual void removeFromWorld() = 0;
    virtual void setCollisionFilterInfo(zvUint32 filterInfo) = 0;
    /// Called once per wheel after its output is complete.
    virtual void wheelCollideCallback(const zvpVehicleInstance* /*vehicle*/, zvUint8 /*wheelIndex*/,
                                      CollisionDetectionWheelOutput& /*output*/)
    {
    }

    /// The output of a wheel that touches nothing: it hangs at its rest length.
    static void setOutputWithoutHit(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex,
                                    CollisionDetectionWheelOutput& out);
    /// Friction, closing speed and scaling factor of a wheel touching ground at position with
    /// normal, the cosine between that normal and the suspension direction given.
    static void setGroundResponse(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex, const zvVector4f& position,
                                  const zvVector4f& normal, zvReal cosTheta, zvpRigidBody* ground,
                                  CollisionDetectionWheelOutput& out);

    /// Set by the first vehicle that initialises with this component.
    zvBool m_alreadyUsed;
    /// Not stored.
    WheelCollideType m_type;
};
static_assert(sizeof(zvpVehicleWheelCollide::CollisionDetectionWheelOutput) == 96);
