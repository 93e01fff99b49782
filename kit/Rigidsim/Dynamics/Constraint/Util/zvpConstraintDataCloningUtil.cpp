/*
 * Copies constraint data in depth by switching on its type. Breakable and malleable data go
 * through cloneWrapper, which calls deepClone again for the child, and other types go to the
 * Physics library's copy. The recursion runs down the wrappers to the innermost data and builds
 * the copies on the way back, so a failure at the bottom makes every level above it null as well.
 */
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintDataCloningUtil.h>

#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Malleable/zvpMalleableConstraintData.h>

namespace
{
    /// The wrapper of the same class around a deep clone of the child, or null.
    template <class WRAPPER, class COPY_FIELDS>
    WRAPPER* cloneWrapper(const WRAPPER* wrapper, const char* failureText, const COPY_FIELDS& copyFields)
    {
        // A malleable around a breakable around a hinge takes three deepClone calls: the hinge is
        // copied first, then wrapped twice.
        zvpConstraintData* child = zvpConstraintDataCloningUtil::deepClone(wrapper->getWrappedConstraintData());
        if (child == ZV_NULL)
        {
            ZV_WARN(0xad76ba32, failureText);
            return ZV_NULL;
        }
        WRAPPER* copy = new WRAPPER(child);
        // Gives up the reference deepClone returned, but only once the wrapper has been built
        // around the child; dropped earlier, it could be the last one and destroy the child.
        child->removeReference();
        copyFields(*copy);
        copy->m_userData = wrapper->m_userData;
        return copy;
    }
} // namespace

zvpConstraintData* zvpConstraintDataCloningUtil::deepClone(const zvpConstraintData* data)
{
    if (data == ZV_NULL)
    {
        ZV_ASSERT(0x38dbcef2, false, "Constraint data is null");
        return ZV_NULL;
    }
    switch (data->getType())
    {
    case zvpConstraintData::CONSTRAINT_TYPE_BREAKABLE:
    {
        const zvpBreakableConstraintData* b = static_cast<const zvpBreakableConstraintData*>(data);
        return cloneWrapper(b, "Wrapped constraintData of a zvpBreakableConstraintData is not clonable.",
                            [b](zvpBreakableConstraintData& copy)
                            {
                                copy.m_solverResultLimit = b->m_solverResultLimit;
                                copy.m_removeWhenBroken = b->m_removeWhenBroken;
                                copy.m_revertBackVelocityOnBreak = b->m_revertBackVelocityOnBreak;
                            });
    }
    case zvpConstraintData::CONSTRAINT_TYPE_MALLEABLE:
    {
        const zvpMalleableConstraintData* m = static_cast<const zvpMalleableConstraintData*>(data);
        return cloneWrapper(m, "Wrapped constraintData of a zvpMalleableConstraintData is not clonable.",
                            [m](zvpMalleableConstraintData& copy) { copy.m_strength = m->m_strength; });
    }
    default:
        return zvpConstraintDataUtils::copyConstraintData(data);
    }
}
