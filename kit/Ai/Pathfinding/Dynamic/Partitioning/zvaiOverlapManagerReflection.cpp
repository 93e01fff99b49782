// Class records of the overlap manager, its sections and their generator
// data. A stored manager keeps its frame, collection, step count, limits and
// per section the generator data, face count and face priorities; the
// generator map and the per-face generator lists are rebuilt when it is
// loaded, and its filter and priority controller belong to the run.

#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManagerReflection.h>

#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <new>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    typedef zvaiOverlapManager Manager;
    typedef zvaiOverlapManagerSection Section;
    typedef zvaiOverlapManagerSection::GeneratorData Data;
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    constexpr zvClassMember s_dataMembers[] = {
        ZV_MEMBER(Data, m_context, STRUCT, VOID, &zvaiSilhouetteGeneratorSectionContextClass),
        ZV_MEMBER(Data, m_overlappedFaces, ARRAY, INT32),
    };

    // The priorities are stored as the pair set the table keeps beside its run-time arrays.
    static_assert(offsetof(zvaiFacePriorities, m_stored) == 0);
    constexpr zvClassMember s_sectionMembers[] = {
        ZV_MEMBER(Section, m_generatorDataMap, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Section, m_numOriginalFaces, INT32, VOID),
        ZV_MEMBER(Section, m_generatorData, ARRAY, POINTER, &zvaiOverlapManagerSectionGeneratorDataClass),
        ZV_MEMBER(Section, m_faceToGeneratorsMap, ARRAY, VOID, ZV_NULL, ZV_NULL, IGNORED),
        zvReflect::member<zvSetIntFloatPair>("m_facePriorities", offsetof(Section, m_facePriorities), M::TYPE_STRUCT,
                                             M::TYPE_VOID, &zvSetIntFloatPairClass),
    };

    constexpr zvClassEnum::Item s_updateItems[] = {
        ZV_ENUM_ITEM(Manager, UPDATE_NORMAL),
        ZV_ENUM_ITEM(Manager, UPDATE_FORCE_ALL),
    };
    constexpr zvClassEnum s_managerEnums[] = {ZV_ENUM("UpdateFlags", s_updateItems)};
    constexpr zvClassMember s_managerMembers[] = {
        ZV_MEMBER(Manager, m_referenceFrameAndExtrusion, STRUCT, VOID, &zvaiReferenceFrameAndExtrusionClass),
        ZV_MEMBER(Manager, m_navMeshCollection, POINTER, STRUCT, &zvaiStreamingCollectionClass),
        ZV_MEMBER(Manager, m_sections, ARRAY, STRUCT, &zvaiOverlapManagerSectionClass),
        ZV_MEMBER(Manager, m_stepCount, INT32, VOID),
        ZV_MEMBER(Manager, m_hasMovedTolerance, REAL, VOID),
        ZV_MEMBER(Manager, m_maxCutFacesPerStep, INT32, VOID),
        ZV_MEMBER(Manager, m_silhouetteFilter, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Manager, m_priorityController, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
    constexpr auto s_managerDefaults =
        zvReflect::defaults(s_managerMembers, ZV_DEFAULT_VALUE(Manager, m_hasMovedTolerance, 0.001f),
                            ZV_DEFAULT_VALUE(Manager, m_maxCutFacesPerStep, -1));

    /// Both table slots: the object's own and that of its selector base.
    const zvFinishTableSlots& managerSlots()
    {
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<Manager>(
            [](Manager* m, zvFinishTableSlots& s)
            { s.add(m, sizeof(Manager), static_cast<zvaiNavMeshSilhouetteSelector*>(m)); });
        return s_slots;
    }
} // namespace

ZV_CLASS_RECORD(zvaiOverlapManager, Manager, &zvReferencedObjectClass, 1, 0, s_managerEnums, s_managerMembers,
                &s_managerDefaults);
ZV_CLASS_RECORD(zvaiOverlapManagerSectionGeneratorData, Data, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_dataMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiOverlapManagerSection, Section, ZV_NULL, 1, 0, ZV_NULL, s_sectionMembers, ZV_NULL);

// A plain record: the manager that holds it finishes it, and its cleanup runs the destructor in place.
ZV_TYPE_INFO_CONSTANT(zvaiOverlapManagerSection, Section, ZV_NULL, zvCleanupInPlace<Section>);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiOverlapManager, Manager, zvaiOverlapManager_finishCtor, zvaiOverlapManager_cleanup);
ZV_TYPE_INFO_NESTED(zvaiOverlapManagerSectionGeneratorData, "!zvaiOverlapManagerSection::GeneratorData", Data,
                    zvaiOverlapManagerSectionGeneratorData_finishCtor, zvaiOverlapManagerSectionGeneratorData_cleanup);

const zvClass* zvaiOverlapManager::getReflectedClass() const
{
    return &zvaiOverlapManagerClass;
}

void zvaiOverlapManager_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Manager>(object, finishFlag, managerSlots(),
                            [](Manager& manager, int flag)
                            {
                                manager.m_silhouetteFilter = ZV_NULL;
                                manager.m_priorityController = ZV_NULL;
                                if (flag == 0)
                                {
                                    return;
                                }
                                for (int s = 0; s < manager.m_sections.getSize(); ++s)
                                {
                                    // Not stored: whatever a file held here is no map or list of this run.
                                    Section& section = manager.m_sections[s];
                                    section.m_generatorDataMap = ZV_NULL;
                                    ::new (static_cast<void*>(&section.m_faceToGeneratorsMap))
                                        zvArray<zvArray<zvaiSilhouetteGeneratorSectionContext*>>();
                                    ::new (static_cast<void*>(&section.m_facePriorities.m_pairs))
                                        zvArray<zvIntRealPair>();
                                    ::new (static_cast<void*>(&section.m_facePriorities.m_slots)) zvArray<zvInt32>();
                                    // Refused, the section is cleared and says so, and a loader watching the
                                    // heap fails the whole load: no section is left with half its lookups.
                                    section.rebuildAfterLoad(false);
                                }
                            });
}

void zvaiOverlapManager_cleanup(void* object)
{
    zvCleanupInPlace<Manager>(object);
}

const void* zvaiOverlapManager_getVtable()
{
    return zvVtableOf<Manager>();
}

const zvClass* zvaiOverlapManagerSection::GeneratorData::getReflectedClass() const
{
    return &zvaiOverlapManagerSectionGeneratorDataClass;
}

void zvaiOverlapManagerSectionGeneratorData_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Data>(object, finishFlag);
}

void zvaiOverlapManagerSectionGeneratorData_cleanup(void* object)
{
    zvCleanupInPlace<Data>(object);
}

const void* zvaiOverlapManagerSectionGeneratorData_getVtable()
{
    return zvVtableOf<Data>();
}
