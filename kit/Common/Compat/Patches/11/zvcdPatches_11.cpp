#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/11/zvcdPatches_11.inl>

void registerGeometryPatchesSet11(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvcdPatches_11Records::patches);
}
