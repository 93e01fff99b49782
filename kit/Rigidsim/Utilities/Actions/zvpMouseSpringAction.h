#pragma once

// Drags one point of a body toward a moving target (the mouse position in
// world space) with an impulse that accounts for the body's mass and inertia
// at that point: what a picking tool attaches to the picked body.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>

class zvpRigidBody;

class zvpMouseSpringAction : public zvpUnaryAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMouseSpringAction)

    /// Called after every impulse the action applies.
    typedef void (*mouseSpringAppliedCallback)(zvpMouseSpringAction* action, const zvStepInfo& stepInfo,
                                               const zvVector4f& impulse);

    explicit zvpMouseSpringAction(zvpRigidBody* body = ZV_NULL);
    /// Finds the shape key of the body's child nearest to the target when the body is in a world.
    zvpMouseSpringAction(const zvVector4f& positionInRbLocal, const zvVector4f& mousePositionInWorld,
                         zvReal springDamping, zvReal springElasticity, zvReal objectDamping, zvpRigidBody* body,
                         const zvArray<mouseSpringAppliedCallback>* applyCallbacks = ZV_NULL);
    explicit zvpMouseSpringAction(zvFinishFlag flag) : zvpUnaryAction(flag) {}
    /// Frees the callback storage; the callbacks are plain functions.
    ~zvpMouseSpringAction() override;

    /// Moving the target by more than 0.001 on an axis wakes the body.
    void setMousePosition(const zvVector4f& position);

    /// Without a body nothing happens.
    void applyAction(const zvStepInfo& stepInfo) override;
    /// Leaves the world and lets go of the body.
    void entityRemovedCallback(zvpEntity* entity) override;
    zvpAction* clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const override;

    /// Grabbed point in the body's local space.
    zvVector4f m_positionInRbLocal;
    zvVector4f m_mousePositionInWorld;
    /// Gain on the grabbed point's velocity.
    zvReal m_springDamping;
    /// Gain on the distance to the target.
    zvReal m_springElasticity;
    /// Impulse limit per unit of mass and time.
    zvReal m_maxRelativeForce;
    /// Factor on both body velocities every step.
    zvReal m_objectDamping;
    /// The body's child nearest to the target at construction; 0xFFFFFFFF when none.
    zvUint32 m_shapeKey;
    /// Not stored.
    zvArray<mouseSpringAppliedCallback> m_applyCallbacks;

private:
    void findShapeKey(const zvpRigidBody* body);
};
