/*
 * Packs eight floats into 16-bit halves, moves references and object arrays from old_ members to
 * their new names, and adds the common table of set 06 to the manager. The move functions each
 * pass their own name and a pair of member names to moveReference for one reference or to
 * moveObjectArray for an array; only the half conversion is worked out here.
 */
#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <cstring>

using zvPatchUtil::check;

void zvHalf8_1_to_2(zvDataObject& obj)
{
    const char* fn = "zvHalf8_1_to_2";
    if (!check(obj, fn, {{"quad", zvPatchUtil::KIND_REALS, 8}, {"halfs", zvPatchUtil::KIND_INTS, 8}}))
    {
        return;
    }
    const zvDataArray quad = obj["quad"].asArray();
    const zvDataArray halfs = obj["halfs"].asArray();
    // The loop indexes all eight slots on both sides without further tests, so the actual storage
    // is tested here, before the first write.
    if (quad.isNull() || halfs.isNull() || quad.getSize() < 8 || halfs.getSize() < 8)
    {
        zvPatchUtil::reportBadValue(fn, "quad", "has no storage for eight values");
        return;
    }
    for (int i = 0; i < 8; i++)
    {
        // A half is the upper half of the float's bits; the rest is dropped.
        const zvReal r = quad[i].asReal();
        zvUint32 bits;
        std::memcpy(&bits, &r, sizeof(bits));
        // 1.0f has the bits 0x3F800000 and is stored as 0x3F80, which is 16256. Dropping the low
        // bits cuts toward zero instead of rounding, and the shift leaves values from 0 to 65535.
        halfs[i].setInt(zvInt32(bits >> 16));
    }
}

void zvxMaterial_1_to_2(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvxMaterial_1_to_2", "old_extraData", "extraData");
}

void zvMemoryResourceHandle_2_to_3(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvMemoryResourceHandle_2_to_3", "old_variant", "variant");
}

void zvxMaterialTextureStage_0_to_1(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvxMaterialTextureStage_0_to_1", "old_texture", "texture");
}

void zvRootLevelContainerNamedVariant_0_to_1(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvRootLevelContainerNamedVariant_0_to_1", "old_variant", "variant");
}

void zvxAttribute_0_to_1(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvxAttribute_0_to_1", "old_value", "value");
}

void zvxNode_1_to_2(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvxNode_1_to_2", "old_object", "object");
}

void zvxMeshSection_1_to_2(zvDataObject& obj)
{
    zvPatchUtil::moveObjectArray(obj, "zvxMeshSection_1_to_2", "old_userChannels", "userChannels");
}

void zvxAttributeHolder_1_to_2(zvDataObject& obj)
{
    zvPatchUtil::moveObjectArray(obj, "zvxAttributeHolder_1_to_2", "old_attributeGroups", "attributeGroups");
}

void zvIndexedTransformSet_1_to_2(zvDataObject& obj)
{
    zvPatchUtil::moveObjectArray(obj, "zvIndexedTransformSet_1_to_2", "old_indexMappings", "indexMappings");
}

void zvClass_0_1(zvDataObject& obj)
{
    zvPatchUtil::moveObjectArray(obj, "zvClass_0_1", "old_declaredEnums", "declaredEnums");
}

#include <Common/Compat/Patches/2010_2/zvPatches_2010_2.inl>

void registerCommonPatchesSet06(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_2010_2Records::patches);
}
