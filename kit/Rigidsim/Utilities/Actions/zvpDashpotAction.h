#pragma once

// A stiff linear spring-damper that pulls a point of A and a point of B
// together with impulses.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>

class zvpDashpotAction : public zvpBinaryAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpDashpotAction)

    explicit zvpDashpotAction(zvpEntity* entityA = ZV_NULL, zvpEntity* entityB = ZV_NULL, zvUlong userData = 0);
    explicit zvpDashpotAction(zvFinishFlag flag) : zvpBinaryAction(flag) {}

    void applyAction(const zvStepInfo& stepInfo) override;
    zvpAction* clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const override;

    /// [0] in A's local space, [1] in B's.
    zvVector4f m_point[2];
    zvReal m_strength;
    zvReal m_damping;
    /// Impulse applied to B in the last step; A got its negation.
    zvVector4f m_impulse;
};
