#pragma once

// Wraps a constraint data and makes it softer or stiffer: the child's rows
// are built with the solver's virtual-mass factor scaled by a strength.

#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Physics/Constraint/Data/zvpWrappedConstraintData.h>

class zvpMalleableConstraintData : public zvpWrappedConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMalleableConstraintData)

    explicit zvpMalleableConstraintData(zvpConstraintData* child);
    /// For a wrapper loaded in place: every byte stays as loaded.
    explicit zvpMalleableConstraintData(zvFinishFlag) : zvpWrappedConstraintData(ZV_NULL) {}

    int getType() const override { return CONSTRAINT_TYPE_MALLEABLE; }
    void getConstraintInfo(ConstraintInfo& infoOut) const override;
    void buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out) override;
    zvpWrappedConstraintData* clone() const override;

    ZV_FORCE_INLINE void setStrength(zvReal strength) { m_strength = strength; }
    ZV_FORCE_INLINE zvReal getStrength() const { return m_strength; }

public:
    zvpBridgeAtoms m_atoms;
    zvReal m_strength;
};
