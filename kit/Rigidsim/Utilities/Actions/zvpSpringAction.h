#pragma once

// A damped spring between a point of body A and a point of body B, acting
// on stretching, on compression or both.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>

class zvpSpringAction : public zvpBinaryAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSpringAction)

    explicit zvpSpringAction(zvpEntity* entityA = ZV_NULL, zvpEntity* entityB = ZV_NULL, zvUlong userData = 0);
    explicit zvpSpringAction(zvFinishFlag flag) : zvpBinaryAction(flag) {}

    /// Pivots in world space; the rest length becomes their distance.
    void setPositionsInWorldSpace(const zvVector4f& pivotA, const zvVector4f& pivotB);
    /// Pivots in the bodies' local spaces; the rest length becomes their distance in world space.
    void setPositionsInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB);

    void applyAction(const zvStepInfo& stepInfo) override;
    zvpAction* clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const override;

    /// Force applied to A in the last step, toward B when stretched.
    zvVector4f m_lastForce;
    zvVector4f m_positionAinA;
    zvVector4f m_positionBinB;
    zvReal m_restLength;
    zvReal m_strength;
    zvReal m_damping;
    /// Acts when shorter than the rest length.
    zvBool m_onCompression;
    /// Acts when longer than the rest length.
    zvBool m_onExtension;

private:
    bool hasBodies() const;
};
