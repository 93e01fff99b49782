#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

void zvaiEdgePathEdge_2_to_3(zvDataObject& obj)
{
    const char* fn = "zvaiEdgePathEdge_2_to_3";
    if (!check(obj, fn, {{"face", zvPatchUtil::KIND_OBJECT, 0}, {"edge", zvPatchUtil::KIND_STRUCT, 0}}))
    {
        return;
    }
    const zvDataObject face = obj["face"].asObject();
    const zvDataObject edge = obj["edge"].asObject();
    if (check(edge, fn, {{"faceKey", zvPatchUtil::KIND_STRUCT, 0}, {"edgeOffset", zvPatchUtil::KIND_INT, 0}}))
    {
        if (!face.isNull())
        {
            edge["faceKey"].setObject(face);
        }
        edge["edgeOffset"].setInt(-1);
    }
}

#include <Common/Compat/Patches/11/zvaiPatches_11.inl>

void registerAiPatchesSet11(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_11Records::patches);
}
