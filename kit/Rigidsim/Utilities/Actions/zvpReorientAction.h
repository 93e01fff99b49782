#pragma once

// Keeps a body upright: every step an angular impulse about one of the
// body's own axes turns a chosen body axis toward the same direction in
// world space, damped by the body's angular velocity.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>

class zvpRigidBody;

class zvpReorientAction : public zvpUnaryAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpReorientAction)

    zvpReorientAction();
    /// Both axes are used as given, without normalising.
    zvpReorientAction(zvpRigidBody* body, const zvVector4f& rotationAxis, const zvVector4f& upAxis, zvReal strength,
                      zvReal damping);
    explicit zvpReorientAction(zvFinishFlag flag) : zvpUnaryAction(flag) {}

    /// Without a body nothing happens.
    void applyAction(const zvStepInfo& stepInfo) override;
    /// Needs one new entity and no phantom; the name is not copied.
    zvpAction* clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const override;

    /// Body-local axis the impulse turns about.
    zvVector4f m_rotationAxis;
    /// Body-local axis that should point up, and the world direction it should point to.
    zvVector4f m_upAxis;
    /// Impulse gain per radian of error.
    zvReal m_strength;
    /// Impulse gain per unit of angular velocity.
    zvReal m_damping;
};
