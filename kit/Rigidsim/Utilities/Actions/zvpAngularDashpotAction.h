#pragma once

// A rotational spring-damper that holds the orientation of A relative to B
// at a given rotation.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>

class zvpAngularDashpotAction : public zvpBinaryAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpAngularDashpotAction)

    explicit zvpAngularDashpotAction(zvpEntity* entityA = ZV_NULL, zvpEntity* entityB = ZV_NULL, zvUlong userData = 0);
    explicit zvpAngularDashpotAction(zvFinishFlag flag) : zvpBinaryAction(flag) {}

    void applyAction(const zvStepInfo& stepInfo) override;
    zvpAction* clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const override;

    /// Rest orientation of A relative to B.
    zvQuaternionf m_rotation;
    zvReal m_strength;
    zvReal m_damping;
};
