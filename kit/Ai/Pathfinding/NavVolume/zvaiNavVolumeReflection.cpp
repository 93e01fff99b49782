// Class records of the nav volume and its instance.

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    typedef zvaiNavVolume Volume;
    typedef zvaiNavVolumeInstance Instance;

    constexpr zvClassEnum::Item s_cellEdgeFlagItems[] = {
        ZV_ENUM_ITEM(Volume, EDGE_EXTERNAL_OPPOSITE),
    };
    constexpr zvClassEnum::Item s_constantItems[] = {
        ZV_ENUM_ITEM(Volume, INVALID_CELL_INDEX),
        ZV_ENUM_ITEM(Volume, INVALID_EDGE_INDEX),
    };
    // The edge record's m_flags points to entry 0 of this table, so CellEdgeFlagBits has to stay
    // first; new enums go at the end.
    constexpr zvClassEnum s_volumeEnums[] = {
        ZV_ENUM("CellEdgeFlagBits", s_cellEdgeFlagItems),
        ZV_ENUM("Constants", s_constantItems),
    };

    constexpr zvClassMember s_cellMembers[] = {
        ZV_MEMBER(Volume::Cell, m_min, UINT16, VOID), ZV_MEMBER(Volume::Cell, m_numEdges, INT16, VOID),
        ZV_MEMBER(Volume::Cell, m_max, UINT16, VOID), ZV_MEMBER(Volume::Cell, m_startEdgeIndex, INT32, VOID),
        ZV_MEMBER(Volume::Cell, m_data, INT32, VOID),
    };
    constexpr zvClassMember s_edgeMembers[] = {
        ZV_MEMBER(Volume::Edge, m_flags, FLAGS, UINT8, ZV_NULL, &s_volumeEnums[0]),
        ZV_MEMBER(Volume::Edge, m_oppositeCell, UINT32, VOID),
    };
    // Cells, edges and streaming sets are arrays of records held by value, each naming the class
    // that describes its elements. A field added to one of those element types belongs in its own
    // member table; this one changes only with the volume itself.
    constexpr zvClassMember s_volumeMembers[] = {
        ZV_MEMBER(Volume, m_cells, ARRAY, STRUCT, &zvaiNavVolumeCellClass),
        ZV_MEMBER(Volume, m_edges, ARRAY, STRUCT, &zvaiNavVolumeEdgeClass),
        ZV_MEMBER(Volume, m_streamingSets, ARRAY, STRUCT, &zvaiStreamingSetClass),
        ZV_MEMBER(Volume, m_aabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(Volume, m_quantizationScale, VECTOR4, VOID),
        ZV_MEMBER(Volume, m_quantizationOffset, VECTOR4, VOID),
        ZV_MEMBER(Volume, m_res, INT32, VOID),
        ZV_MEMBER(Volume, m_userData, ULONG, VOID),
    };

    // Instance::CellInstance is an alias of zvaiInstancedEdgeRun, so this table describes that
    // helper's layout and has to follow any field added to it.
    constexpr zvClassMember s_cellInstanceMembers[] = {
        ZV_MEMBER(Instance::CellInstance, m_startEdgeIndex, INT32, VOID),
        ZV_MEMBER(Instance::CellInstance, m_numEdges, INT32, VOID),
    };
    // The counts of the borrowed arrays are taken from the volume after loading.
    constexpr zvClassMember s_instanceMembers[] = {
        ZV_MEMBER(Instance, m_originalVolume, POINTER, STRUCT, &zvaiNavVolumeClass),
        ZV_MEMBER(Instance, m_cellMap, ARRAY, INT32),
        ZV_MEMBER(Instance, m_instancedCells, ARRAY, STRUCT, &zvaiNavVolumeInstanceCellInstanceClass),
        ZV_MEMBER(Instance, m_ownedEdges, ARRAY, STRUCT, &zvaiNavVolumeEdgeClass),
        ZV_MEMBER(Instance, m_sectionUid, UINT32, VOID),
        ZV_MEMBER(Instance, m_runtimeId, INT32, VOID),
        ZV_MEMBER(Instance, m_layer, UINT32, VOID),
        ZV_MEMBER(Instance, m_translation, VECTOR4, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvaiNavVolumeInstanceCellInstance, Instance::CellInstance, ZV_NULL, 0, 0, ZV_NULL,
                s_cellInstanceMembers, ZV_NULL);
// s_instanceMembers leaves out m_numOriginalCells and m_numOriginalEdges, which finishLoaded sets.
// Another field left out of the table would have to be set there as well, since the body of the
// instance's loading constructor is empty.
ZV_CLASS_RECORD(zvaiNavVolumeInstance, Instance, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_instanceMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavVolumeCell, Volume::Cell, ZV_NULL, 0, 0, ZV_NULL, s_cellMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavVolumeEdge, Volume::Edge, ZV_NULL, 1, 0, ZV_NULL, s_edgeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavVolume, Volume, &zvReferencedObjectClass, 10, 0, s_volumeEnums, s_volumeMembers, ZV_NULL);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiNavVolumeInstanceCellInstance, "!zvaiNavVolumeInstance::CellInstance", Instance::CellInstance,
                    ZV_NULL, zvCleanupInPlace<Instance::CellInstance>);
ZV_TYPE_INFO_SCOPED(zvaiNavVolumeCell, "!zvaiNavVolume::Cell", Volume::Cell, ZV_NULL, zvCleanupInPlace<Volume::Cell>);
ZV_TYPE_INFO_SCOPED(zvaiNavVolumeEdge, "!zvaiNavVolume::Edge", Volume::Edge, ZV_NULL, zvCleanupInPlace<Volume::Edge>);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiNavVolumeInstance, zvaiNavVolumeInstance, zvaiNavVolumeInstance_finishCtor,
             zvaiNavVolumeInstance_cleanup);
ZV_TYPE_INFO(zvaiNavVolume, zvaiNavVolume, zvaiNavVolume_finishCtor, zvaiNavVolume_cleanup);

const zvClass* zvaiNavVolume::getReflectedClass() const
{
    return &zvaiNavVolumeClass;
}

// Overrides the base so that code holding only a zvReferencedObject pointer reaches the record of
// the actual type.
const zvClass* zvaiNavVolumeInstance::getReflectedClass() const
{
    return &zvaiNavVolumeInstanceClass;
}

void zvaiNavVolume_finishCtor(void* object, int finishFlag)
{
    // Nothing is recomputed for a volume after the in-place finish, in contrast to the instance,
    // whose counts depend on another object.
    zvFinishInPlace<zvaiNavVolume>(object, finishFlag);
}

void zvaiNavVolume_cleanup(void* object)
{
    zvCleanupInPlace<zvaiNavVolume>(object);
}

const void* zvaiNavVolume_getVtable()
{
    return zvVtableOf<zvaiNavVolume>();
}

void zvaiNavVolumeInstance_finishCtor(void* object, int finishFlag)
{
    // Goes first so that finishLoaded is called on an object that has already been finished in
    // place.
    zvFinishInPlace<zvaiNavVolumeInstance>(object, finishFlag);
    // A zero flag skips the step, so counts and map stay as they are. The volume may still be
    // unfinished at this point; finishLoaded copes because it reads only the sizes of the volume's
    // arrays, so the two objects can be finished in either order.
    if (object != ZV_NULL && finishFlag != 0)
    {
        static_cast<zvaiNavVolumeInstance*>(object)->finishLoaded();
    }
}

void zvaiNavVolumeInstance_cleanup(void* object)
{
    // The destructor run here also gives back the instance's reference to its volume, so the
    // volume must still be alive when an instance is cleaned up. The instance's own memory is not
    // freed.
    zvCleanupInPlace<zvaiNavVolumeInstance>(object);
}

const void* zvaiNavVolumeInstance_getVtable()
{
    return zvVtableOf<zvaiNavVolumeInstance>();
}
