// Class records of the nav-mesh generation and simplification snapshots.
// Neither has a table of its own, but the records they embed do: finishing a
// snapshot gives them back their tables and keeps every stored byte.

#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiNavMeshGenerationSnapshot Generation;
    typedef zvaiNavMeshSimplificationSnapshot Simplification;

    // Both members are embedded, so the record describes them as STRUCT, inside the snapshot's own
    // bytes.
    constexpr zvClassMember s_generationMembers[] = {
        ZV_MEMBER(Generation, m_geometry, STRUCT, VOID, &zvGeometryClass),
        ZV_MEMBER(Generation, m_settings, STRUCT, VOID, &zvaiNavMeshGenerationSettingsClass),
    };

    // Geometry and mesh are POINTER members here and the carvers an array of pointers, matching
    // the counted references the snapshot holds. Only the bits and the settings lie in the object
    // itself.
    constexpr zvClassMember s_simplificationMembers[] = {
        ZV_MEMBER(Simplification, m_geometry, POINTER, STRUCT, &zvGeometryClass),
        ZV_MEMBER(Simplification, m_carvers, ARRAY, POINTER, &zvaiCarverClass),
        ZV_MEMBER(Simplification, m_cuttingTriangles, STRUCT, VOID, &zvBitFieldClass),
        ZV_MEMBER(Simplification, m_settings, STRUCT, VOID, &zvaiNavMeshGenerationSettingsClass),
        ZV_MEMBER(Simplification, m_unsimplifiedNavMesh, POINTER, STRUCT, &zvaiNavMeshClass),
    };

    // Collects where the embedded records keep their tables inside T. The list is built on the
    // first call for each snapshot type and reused by later ones.
    template <typename T> const zvFinishTableSlots& snapshotSlots()
    {
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<T>(
            [](T* s, zvFinishTableSlots& slots)
            {
                // Only the generation snapshot embeds its geometry. In the simplification snapshot
                // m_geometry is a pointer, and adding its address would treat the pointer's bytes
                // as an embedded object.
                if constexpr (std::is_same_v<T, Generation>)
                {
                    slots.add(s, sizeof(T), &s->m_geometry);
                }
                slots.add(s, sizeof(T), &s->m_settings);
            });
        return s_slots;
    }

    // Shared finishing of both snapshot types: zvFinishObject gets the slots of T and a step that
    // clears the painter callback. With a flag of 0 that step leaves the callback as it is.
    template <typename T> void finishSnapshot(void* object, int finishFlag)
    {
        zvFinishObject<T>(object, finishFlag, snapshotSlots<T>(),
                          [](T& snapshot, int flag)
                          {
                              // Not stored: whatever a file held here is no callback of this run.
                              if (flag != 0)
                              {
                                  snapshot.m_settings.m_painterOverlapCallback = ZV_NULL;
                              }
                          });
    }
} // namespace

ZV_CLASS_RECORD(zvaiNavMeshGenerationSnapshot, Generation, ZV_NULL, 1, 0, ZV_NULL, s_generationMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshSimplificationSnapshot, Simplification, ZV_NULL, 1, 0, ZV_NULL, s_simplificationMembers,
                ZV_NULL);
// Names the finish function ahead of its definition below, which works because the header declares
// it.
ZV_TYPE_INFO_CONSTANT(zvaiNavMeshGenerationSnapshot, Generation, zvaiNavMeshGenerationSnapshot_finishCtor,
                      zvCleanupInPlace<Generation>);
ZV_TYPE_INFO_CONSTANT(zvaiNavMeshSimplificationSnapshot, Simplification, zvaiNavMeshSimplificationSnapshot_finishCtor,
                      zvCleanupInPlace<Simplification>);

// A plain function of the signature the type info takes, which picks the template instance for the
// untyped object.
void zvaiNavMeshGenerationSnapshot_finishCtor(void* object, int finishFlag)
{
    finishSnapshot<Generation>(object, finishFlag);
}

void zvaiNavMeshSimplificationSnapshot_finishCtor(void* object, int finishFlag)
{
    finishSnapshot<Simplification>(object, finishFlag);
}
