// Class records of the query mediators over every loaded section. A stored
// world keeps them with their references, so the loaders count those
// references and a loaded world answers queries at once.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicMediatorReflection.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiDynamicNavVolumeMediator VolumeMediator;
    typedef zvaiDynamicNavMeshQueryMediator MeshMediator;

    // Each pointer entry carries the class record of the object it points to, so a loader that
    // follows the records can reach the collection and the tree from the mediator.
    constexpr zvClassMember s_volumeMediatorMembers[] = {
        ZV_MEMBER(VolumeMediator, m_collection, POINTER, STRUCT, &zvaiStreamingCollectionClass),
        ZV_MEMBER(VolumeMediator, m_aabbTree, POINTER, STRUCT, &zvcdDynamicAabbTreeClass),
    };
    // The four fields are the ones the mediator's constructor sets. The tolerance is a plain value
    // with no class record behind it. A field added to the mediator that has to be kept in a
    // stored world needs an entry here too.
    constexpr zvClassMember s_meshMediatorMembers[] = {
        ZV_MEMBER(MeshMediator, m_collection, POINTER, STRUCT, &zvaiStreamingCollectionClass),
        ZV_MEMBER(MeshMediator, m_aabbTree, POINTER, STRUCT, &zvcdDynamicAabbTreeClass),
        ZV_MEMBER(MeshMediator, m_cutter, POINTER, STRUCT, &zvaiNavMeshCutterClass),
        ZV_MEMBER(MeshMediator, m_cutAabbTolerance, REAL, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvaiDynamicNavVolumeMediator, VolumeMediator, &zvaiNavVolumeMediatorClass, 0, 0, ZV_NULL,
                s_volumeMediatorMembers, ZV_NULL);
// The parent record brings in what the base mediator describes, so the list above holds only the
// members of the derived class.
ZV_CLASS_RECORD(zvaiDynamicNavMeshQueryMediator, MeshMediator, &zvaiNavMeshQueryMediatorClass, 4, 0, ZV_NULL,
                s_meshMediatorMembers, ZV_NULL);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiDynamicNavVolumeMediator, VolumeMediator, zvaiDynamicNavVolumeMediator_finishCtor,
             zvaiDynamicNavVolumeMediator_cleanup);
ZV_TYPE_INFO(zvaiDynamicNavMeshQueryMediator, MeshMediator, zvaiDynamicNavMeshQueryMediator_finishCtor,
             zvaiDynamicNavMeshQueryMediator_cleanup);

// Virtual, so code holding only a base pointer gets the record of the mediator's real class.
const zvClass* zvaiDynamicNavVolumeMediator::getReflectedClass() const
{
    return &zvaiDynamicNavVolumeMediatorClass;
}

// The object must already lie in memory as a volume mediator: the untyped pointer is taken at its
// word, and the flag goes on to the in-place finish.
void zvaiDynamicNavVolumeMediator_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<VolumeMediator>(object, finishFlag);
}

void zvaiDynamicNavVolumeMediator_cleanup(void* object)
{
    zvCleanupInPlace<VolumeMediator>(object);
}

// Supplies the address that the start-up registration enters into the type info, which is defined
// above without one.
const void* zvaiDynamicNavVolumeMediator_getVtable()
{
    return zvVtableOf<VolumeMediator>();
}

const zvClass* zvaiDynamicNavMeshQueryMediator::getReflectedClass() const
{
    return &zvaiDynamicNavMeshQueryMediatorClass;
}

// Same contract as the volume mediator's pair, for memory that holds a mesh mediator; mixing up
// the two kinds would not be noticed here.
void zvaiDynamicNavMeshQueryMediator_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<MeshMediator>(object, finishFlag);
}

void zvaiDynamicNavMeshQueryMediator_cleanup(void* object)
{
    zvCleanupInPlace<MeshMediator>(object);
}

const void* zvaiDynamicNavMeshQueryMediator_getVtable()
{
    return zvVtableOf<MeshMediator>();
}
