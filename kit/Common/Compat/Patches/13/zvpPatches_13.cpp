/*
 * Moves the wrapped constraint of breakable and malleable constraint data from constraintDataOld
 * to constraintData, and adds the physics tables 13 and 13b to the manager. Both patch functions
 * share one helper and differ only in the name they pass to check.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

namespace
{
    /// The wrapped constraint moves into the member inherited from the new parent.
    void moveWrappedConstraint(zvDataObject& obj, const char* fn)
    {
        if (check(
                obj, fn,
                {{"constraintDataOld", zvPatchUtil::KIND_OBJECT, 0}, {"constraintData", zvPatchUtil::KIND_OBJECT, 0}}))
        {
            // Reached only when both members pass the check; otherwise constraintData stays as it
            // was.
            obj["constraintData"].assign(obj["constraintDataOld"]);
        }
    }
} // namespace

void zvpBreakableConstraintData_0_to_1(zvDataObject& obj)
{
    moveWrappedConstraint(obj, "zvpBreakableConstraintData_0_to_1");
}

void zvpMalleableConstraintData_0_to_1(zvDataObject& obj)
{
    moveWrappedConstraint(obj, "zvpMalleableConstraintData_0_to_1");
}

#include <Common/Compat/Patches/13/zvpPatches_13.inl>
#include <Common/Compat/Patches/13/zvpPatches_13b.inl>

void registerPhysicsPatchesSet13(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_13Records::patches);
}

void registerPhysicsPatchesSet13b(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_13bRecords::patches);
}
