#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

void zvContactPointMaterial_0_to_1(zvDataObject& obj)
{
    zvPatchUtil::byteToUFloat8(obj, "zvContactPointMaterial_0_to_1", "friction", "friction_tmp");
    zvPatchUtil::byteToUFloat8(obj, "zvContactPointMaterial_0_to_1", "maxImpulse", "maxImpulse_tmp");
}

void zvMotionState_1_to_2(zvDataObject& obj)
{
    zvPatchUtil::byteToUFloat8(obj, "zvMotionState_1_to_2", "maxLinearVelocity", "maxLinearVelocity_tmp");
    zvPatchUtil::byteToUFloat8(obj, "zvMotionState_1_to_2", "maxAngularVelocity", "maxAngularVelocity_tmp");
}

#include <Common/Compat/Patches/10/zvPatches_10.inl>

void registerCommonPatchesSet10(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_10Records::patches);
}
