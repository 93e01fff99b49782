#pragma once

// Whatever owns constraints in a world (the simulation island) keeps the
// solver cost of all of them, so that the solver buffers can be sized
// without visiting every constraint. The hooks let contact managers and the
// solver set-up add, remove and re-flag constraints while the world is
// locked; the island overrides them.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Physics/Constraint/Data/zvpConstraintInfo.h>

class zvpConstraintInstance;

class zvpConstraintOwner : public zvReferencedObject
{
public:
    virtual void addConstraintToCriticalLockedIsland(zvpConstraintInstance*) {}
    virtual void removeConstraintFromCriticalLockedIsland(zvpConstraintInstance*) {}
    virtual void addCallbackRequest(zvpConstraintInstance*, int /*request*/) {}
    virtual void checkAccessRw() {}

    /// Adds a delta to the constraint's internal record and then to the totals; nothing without a
    /// record. ZV_FAILURE, reported and with nothing changed, when the record's 16-bit counters cannot
    /// hold the sums: the caller refuses the constraint (or the part it was growing by).
    zvResult addConstraintInfo(zvpConstraintInstance* constraint, const zvpConstraintInfo& delta);
    /// Takes a delta off the totals (unchecked) and the record (checked); the largest schema is never
    /// lowered.
    void removeConstraintInfo(zvpConstraintInstance* constraint, const zvpConstraintInfo& delta);
    ZV_FORCE_INLINE void subConstraintInfo(zvpConstraintInstance* constraint, const zvpConstraintInfo& delta)
    {
        removeConstraintInfo(constraint, delta);
    }

public:
    /// The deriving class starts the totals at zero.
    zvpConstraintInfo m_constraintInfo;
};
