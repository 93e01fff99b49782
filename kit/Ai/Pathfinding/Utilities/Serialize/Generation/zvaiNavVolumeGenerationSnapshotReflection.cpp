// Class record of the nav-volume generation snapshot. The snapshot has no
// table of its own, but the geometry and the settings it embeds do: finishing
// it gives both their tables back and keeps every stored byte.

#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavVolumeGenerationSnapshot.h>

#include <Common/Base/Reflection/zvClassDeclaration.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiNavVolumeGenerationSnapshot Snapshot;

    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(Snapshot, m_geometry, STRUCT, VOID, &zvGeometryClass),
        ZV_MEMBER(Snapshot, m_settings, STRUCT, VOID, &zvaiNavVolumeGenerationSettingsClass),
    };

    const zvFinishTableSlots& snapshotSlots()
    {
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<Snapshot>(
            [](Snapshot* s, zvFinishTableSlots& slots) { slots.add(s, sizeof(Snapshot), &s->m_settings); });
        return s_slots;
    }
} // namespace

ZV_CLASS_RECORD(zvaiNavVolumeGenerationSnapshot, Snapshot, ZV_NULL, 1, 0, ZV_NULL, s_members, ZV_NULL);
ZV_TYPE_INFO_CONSTANT(zvaiNavVolumeGenerationSnapshot, Snapshot, zvaiNavVolumeGenerationSnapshot_finishCtor,
                      zvCleanupInPlace<Snapshot>);

void zvaiNavVolumeGenerationSnapshot_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Snapshot>(object, finishFlag, snapshotSlots(),
                             [](Snapshot& snapshot, int flag)
                             {
                                 if (flag != 0)
                                 {
                                     snapshot.m_settings.m_chunkDomainCallback = ZV_NULL;
                                 }
                             });
}
