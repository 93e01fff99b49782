#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/10/zvcdPatches_10.inl>

void registerGeometryPatchesSet10(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvcdPatches_10Records::patches);
}
