#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

void zvxSkinBinding_1_to_2(zvDataObject& obj)
{
    const char* fn = "zvxSkinBinding_1_to_2";
    if (!check(obj, fn, {{"mapping", zvPatchUtil::KIND_ARRAY, 0}, {"nodeNames", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray mapping = obj["mapping"].asArray();
    const zvDataArray names = obj["nodeNames"].asArray();
    if (!zvPatchUtil::checkElements(mapping, fn, "mapping", zvPatchUtil::KIND_OBJECT) ||
        !zvPatchUtil::checkElements(names, fn, "nodeNames", zvPatchUtil::KIND_STRING))
    {
        return;
    }
    const int n = mapping.getSize();
    for (int i = 0; i < n; i++)
    {
        const zvDataObject node = mapping[i].asObject();
        if (!node.isNull() && !check(node, fn, {{"name", zvPatchUtil::KIND_STRING, 0}}))
        {
            return;
        }
    }
    // A null node keeps its place as an unset name.
    names.setSize(n);
    for (int i = 0; i < n; i++)
    {
        const zvDataObject node = mapping[i].asObject();
        if (!node.isNull())
        {
            names[i].setString(node["name"].asString());
        }
    }
}

#include <Common/Compat/Patches/3/zvPatches_3.inl>

void registerCommonPatchesSet03(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_3Records::patches);
}

void registerGeometryPatchesSet03(zvVersionPatchManager&) {}
