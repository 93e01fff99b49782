#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

void zvpBallSocketConstraintAtom_4_to_5(zvDataObject& obj)
{
    zvPatchUtil::byteToUFloat8(obj, "zvpBallSocketConstraintAtom_4_to_5", "velocityStabilizationFactor",
                               "velocityStabilizationFactor_tmp");
}

void zvpStiffSpringConstraintAtom_0_to_1(zvDataObject& obj)
{
    if (check(obj, "zvpStiffSpringConstraintAtom_0_to_1",
              {{"length", zvPatchUtil::KIND_REAL, 0}, {"maxLength", zvPatchUtil::KIND_REAL, 0}}))
    {
        obj["maxLength"].setReal(obj["length"].asReal());
    }
}

void zvpStiffSpringConstraintDataAtoms_0_to_1(zvDataObject& obj)
{
    const char* fn = "zvpStiffSpringConstraintDataAtoms_0_to_1";
    if (!check(obj, fn, {{"setupStabilization", zvPatchUtil::KIND_STRUCT, 0}}))
    {
        return;
    }
    const zvDataObject setup = obj["setupStabilization"].asObject();
    if (check(setup, fn, {{"type", zvPatchUtil::KIND_INT, 0}, {"enabled", zvPatchUtil::KIND_INT, 0}}))
    {
        setup["type"].setInt(23);
        setup["enabled"].setInt64(1);
    }
}

#include <Common/Compat/Patches/10/zvpPatches_10.inl>

void registerPhysicsPatchesSet10(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_10Records::patches);
}
