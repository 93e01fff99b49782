// Class records of the AI world and of its queued requests. A stored world
// keeps its sections, cutter, overlap manager, query mediators, generators,
// limits and default inputs; its listeners, request queues and lock are
// run-time state and are not stored.

#include <Ai/Pathfinding/World/zvaiWorldReflection.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringReflection.h>
#include <Ai/Pathfinding/Character/zvaiCharacterReflection.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicMediatorReflection.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManagerReflection.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtilReflection.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <new>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    typedef zvaiWorld World;
    typedef zvaiNavMeshPathRequestInfo MeshRequest;
    typedef zvaiNavVolumePathRequestInfo VolumeRequest;
    // Marks a member as described but left out of storage. In ZV_MEMBER it goes seventh, after the
    // class and the enum, so both of those must be spelled out, as ZV_NULL where there is none, or
    // the flag lands in the wrong place.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    // Requests are never stored (the world's queues are not): the records describe them for the
    // registry only. Outputs and owners belong to the run that made them.
    constexpr zvClassMember s_meshRequestMembers[] = {
        ZV_MEMBER(MeshRequest, m_input, POINTER, STRUCT, &zvaiPathfindingUtilFindPathInputClass),
        ZV_MEMBER(MeshRequest, m_output, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(MeshRequest, m_priority, INT32, VOID),
        ZV_MEMBER(MeshRequest, m_owner, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(MeshRequest, m_markedForDeletion, BOOL, VOID),
    };
    // Parallels the mesh request table member by member; only the class of m_input differs. A
    // member added to one request type usually needs its entry in both tables.
    constexpr zvClassMember s_volumeRequestMembers[] = {
        ZV_MEMBER(VolumeRequest, m_input, POINTER, STRUCT, &zvaiVolumePathfindingUtilFindPathInputClass),
        ZV_MEMBER(VolumeRequest, m_output, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(VolumeRequest, m_priority, INT32, VOID),
        ZV_MEMBER(VolumeRequest, m_owner, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(VolumeRequest, m_markedForDeletion, BOOL, VOID),
    };

    // The items take their values from the enumerators of the world class, so renumbering an
    // enumerator there carries over, while a new enumerator stays unknown to reflection until it
    // is listed here.
    constexpr zvClassEnum::Item s_threadingItems[] = {
        ZV_ENUM_ITEM(World, STEP_SINGLE_THREADED),
        ZV_ENUM_ITEM(World, STEP_MULTI_THREADED),
    };
    constexpr zvClassEnum::Item s_callbackItems[] = {
        ZV_ENUM_ITEM(World, CALLBACK_PRECHARACTER_STEP),
        ZV_ENUM_ITEM(World, CALLBACK_POSTCHARACTER_STEP),
    };
    constexpr zvClassEnum::Item s_pathTypeItems[] = {
        ZV_ENUM_ITEM(World, PATH_TYPE_NAVMESH),
        ZV_ENUM_ITEM(World, PATH_TYPE_NAVVOLUME),
    };
} // namespace

// The order matters: the step context's m_callbackType refers to its enum by position, as entry 1.
// Inserting an entry before CharacterCallbackType would still compile and would silently tie that
// member to another enum. Being constinit, the array is complete before any dynamic initialisation
// runs, so other start-up code can point at it.
constinit const zvClassEnum zvaiWorldEnums[3] = {
    ZV_ENUM("StepThreading", s_threadingItems),
    ZV_ENUM("CharacterCallbackType", s_callbackItems),
    ZV_ENUM("PathType", s_pathTypeItems),
};

namespace
{
    // A reference to the array above, not a copy, so the world's record and the step context's
    // member entry point at the very same enum objects.
    constexpr const zvClassEnum (&s_worldEnums)[3] = zvaiWorldEnums;

    // Run-time members stay in the table with the IGNORED flag, which keeps them visible to
    // reflection: the listeners, both request queues and the queue lock. The two deferred queues
    // have no entry at all, yet finishLoadedObject() has to set them up as well. A new run-time
    // member therefore needs care in two places, here and there.
    constexpr zvClassMember s_worldMembers[] = {
        ZV_MEMBER(World, m_up, VECTOR4, VOID),
        ZV_MEMBER(World, m_streamingCollection, POINTER, STRUCT, &zvaiStreamingCollectionClass),
        ZV_MEMBER(World, m_cutter, POINTER, STRUCT, &zvaiNavMeshCutterClass),
        ZV_MEMBER(World, m_performValidationChecks, BOOL, VOID),
        ZV_MEMBER(World, m_dynamicNavMeshMediator, POINTER, STRUCT, &zvaiDynamicNavMeshQueryMediatorClass),
        ZV_MEMBER(World, m_dynamicNavVolumeMediator, POINTER, STRUCT, &zvaiDynamicNavVolumeMediatorClass),
        ZV_MEMBER(World, m_overlapManager, POINTER, STRUCT, &zvaiOverlapManagerClass),
        ZV_MEMBER(World, m_silhouetteGenerationParameters, STRUCT, VOID, &zvaiSilhouetteGenerationParametersClass),
        ZV_MEMBER(World, m_silhouetteExtrusion, REAL, VOID),
        ZV_MEMBER(World, m_forceSilhouetteUpdates, BOOL, VOID),
        ZV_MEMBER(World, m_listeners, ARRAY, POINTER, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(World, m_silhouetteGenerators, ARRAY, POINTER, &zvaiSilhouetteGeneratorClass),
        ZV_MEMBER(World, m_obstacleGenerators, ARRAY, POINTER, &zvaiObstacleGeneratorClass),
        ZV_MEMBER(World, m_avoidancePairProps, POINTER, STRUCT, &zvaiAvoidancePairPropertiesClass),
        ZV_MEMBER(World, m_navMeshPathRequests, ARRAY, STRUCT, &zvaiNavMeshPathRequestInfoClass, ZV_NULL, IGNORED),
        ZV_MEMBER(World, m_navVolumePathRequests, ARRAY, STRUCT, &zvaiNavVolumePathRequestInfoClass, ZV_NULL, IGNORED),
        ZV_MEMBER(World, m_isPathRequestArrayLocked, BOOL, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(World, m_maxRequestsPerStep, INT32, VOID),
        ZV_MEMBER(World, m_maxEstimatedIterationsPerStep, INT32, VOID),
        ZV_MEMBER(World, m_priorityThreshold, INT32, VOID),
        ZV_MEMBER(World, m_numPathRequestsPerTask, INT32, VOID),
        ZV_MEMBER(World, m_numBehaviorUpdatesPerTask, INT32, VOID),
        ZV_MEMBER(World, m_numCharactersPerAvoidanceTask, INT32, VOID),
        ZV_MEMBER(World, m_maxPathSearchEdgesOut, INT32, VOID),
        ZV_MEMBER(World, m_maxPathSearchPointsOut, INT32, VOID),
        ZV_MEMBER(World, m_precomputeNavMeshClearance, BOOL, VOID),
        ZV_MEMBER(World, m_defaultPathfindingInput, STRUCT, VOID, &zvaiPathfindingUtilFindPathInputClass),
        ZV_MEMBER(World, m_defaultVolumePathfindingInput, STRUCT, VOID, &zvaiVolumePathfindingUtilFindPathInputClass),
    };
    // Just two members are given a default value here, one of them true. The names are tied to
    // s_worldMembers, so renaming or removing either member means changing this list too.
    constexpr auto s_worldDefaults =
        zvReflect::defaults(s_worldMembers, ZV_DEFAULT_VALUE(World, m_performValidationChecks, true),
                            ZV_DEFAULT_VALUE(World, m_forceSilhouetteUpdates, false));
    // Stops the build when an entry is added or dropped without a deliberate change of the count.
    // It checks the number only: a wrong type or a swapped pair of entries passes.
    static_assert(sizeof(s_worldMembers) / sizeof(s_worldMembers[0]) == 28);

    // A recorded step keeps its characters, inputs and the world's generators; the world is the
    // recorder's, not the file's.
    typedef zvaiWorld::CharacterStepSerializableContext StepContext;
    // The callback type is kept in a single byte (ENUM over UINT8), so its enumerators must stay
    // within 0 to 255. The characters are stored through pointers, while the steering inputs are
    // stored by value inside their array; that is why the finish function below walks those inputs
    // to clear the pointers in them.
    constexpr zvClassMember s_stepContextMembers[] = {
        ZV_MEMBER(StepContext, m_world, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(StepContext, m_callbackType, ENUM, UINT8, ZV_NULL, &s_worldEnums[1]),
        ZV_MEMBER(StepContext, m_timestep, REAL, VOID),
        ZV_MEMBER(StepContext, m_characters, ARRAY, POINTER, &zvaiCharacterClass),
        ZV_MEMBER(StepContext, m_localSteeringInputs, ARRAY, STRUCT, &zvaiLocalSteeringInputClass),
        ZV_MEMBER(StepContext, m_obstacleGenerators, ARRAY, POINTER, &zvaiObstacleGeneratorClass),
    };
    // The timestep alone has a default here, about 1/30.
    constexpr auto s_stepContextDefaults =
        zvReflect::defaults(s_stepContextMembers, ZV_DEFAULT_VALUE(StepContext, m_timestep, 0.033333335f));

    /// The world's table slots: its own and those of the two inputs it holds by value.
    const zvFinishTableSlots& worldSlots()
    {
        // Built on the first call and reused afterwards; the language guarantees that a local
        // static is initialised once, even if several threads arrive together. Building it lazily
        // also avoids depending on the initialisation order of other source files.
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<World>(
            [](World* w, zvFinishTableSlots& s)
            {
                s.add(w, sizeof(World), &w->m_defaultPathfindingInput);
                s.add(w, sizeof(World), &w->m_defaultVolumePathfindingInput);
            });
        return s_slots;
    }
} // namespace

ZV_CLASS_RECORD(zvaiNavMeshPathRequestInfo, MeshRequest, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_meshRequestMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiNavVolumePathRequestInfo, VolumeRequest, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                s_volumeRequestMembers, ZV_NULL);
// No enum list is passed because the context declares none of its own; its callback type borrows
// the entry of the world's array.
ZV_CLASS_RECORD(zvaiWorldCharacterStepSerializableContext, StepContext, &zvReferencedObjectClass, 2, 0, ZV_NULL,
                s_stepContextMembers, &s_stepContextDefaults);
ZV_CLASS_RECORD(zvaiWorld, World, &zvReferencedObjectClass, 34, 0, s_worldEnums, s_worldMembers, &s_worldDefaults);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiNavMeshPathRequestInfo, MeshRequest, zvaiNavMeshPathRequestInfo_finishCtor,
             zvaiNavMeshPathRequestInfo_cleanup);
ZV_TYPE_INFO(zvaiNavVolumePathRequestInfo, VolumeRequest, zvaiNavVolumePathRequestInfo_finishCtor,
             zvaiNavVolumePathRequestInfo_cleanup);
ZV_TYPE_INFO(zvaiWorld, World, zvaiWorld_finishCtor, zvaiWorld_cleanup);
// The nested type has a flat record name, so its qualified name is given separately as a string.
// The compiler cannot check that string, so a rename of the class must be repeated here by hand.
ZV_TYPE_INFO_NESTED(zvaiWorldCharacterStepSerializableContext, "!zvaiWorld::CharacterStepSerializableContext",
                    StepContext, zvaiWorldCharacterStepSerializableContext_finishCtor,
                    zvaiWorldCharacterStepSerializableContext_cleanup);

const zvClass* zvaiNavMeshPathRequestInfo::getReflectedClass() const
{
    return &zvaiNavMeshPathRequestInfoClass;
}

const zvClass* zvaiNavVolumePathRequestInfo::getReflectedClass() const
{
    return &zvaiNavVolumePathRequestInfoClass;
}

const zvClass* zvaiWorld::getReflectedClass() const
{
    return &zvaiWorldClass;
}

// The flag reaches just the two inputs. Every other member is initialised as its own declaration
// says, so a default initialiser added to the class would run on this path too.
zvaiWorld::zvaiWorld(zvFinishFlag f) : m_defaultPathfindingInput(f), m_defaultVolumePathfindingInput(f) {}

// The arrays are constructed in place rather than cleared or assigned, since both of those would
// treat the existing bytes as a live array. No destructor runs first, so calling this on a world
// whose queues hold elements would lose their storage. zvaiWorld_finishCtor calls it for a nonzero
// flag only.
void zvaiWorld::finishLoadedObject()
{
    // Not stored: whatever bytes a file held here are not arrays of this run.
    ::new (static_cast<void*>(&m_listeners)) zvArray<Listener*>();
    ::new (static_cast<void*>(&m_navMeshPathRequests)) zvArray<zvaiNavMeshPathRequestInfo>();
    ::new (static_cast<void*>(&m_navVolumePathRequests)) zvArray<zvaiNavVolumePathRequestInfo>();
    ::new (static_cast<void*>(&m_deferredNavMeshPathRequests)) zvArray<zvaiNavMeshPathRequestInfo>();
    ::new (static_cast<void*>(&m_deferredNavVolumePathRequests)) zvArray<zvaiNavVolumePathRequestInfo>();
    // A lock belongs to the run that took it, and a world that has just been loaded has no such
    // run. Plain assignment is enough for a bool.
    m_isPathRequestArrayLocked = false;
    // Both default inputs are stored with the world, but their search buffers must not carry over
    // from the file. The mesh input has a method for this; the volume input gets a freshly
    // constructed value instead.
    m_defaultPathfindingInput.clearSearchBuffers();
    m_defaultVolumePathfindingInput.m_searchBuffers = zvaiSearchParameters::SearchBuffers();
}

// Has no follow-up step, unlike the world's version: requests are never stored, so there is no
// loaded run-time state to reset.
void zvaiNavMeshPathRequestInfo_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<MeshRequest>(object, finishFlag);
}

void zvaiNavMeshPathRequestInfo_cleanup(void* object)
{
    zvCleanupInPlace<MeshRequest>(object);
}

const void* zvaiNavMeshPathRequestInfo_getVtable()
{
    return zvVtableOf<MeshRequest>();
}

void zvaiNavVolumePathRequestInfo_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<VolumeRequest>(object, finishFlag);
}

void zvaiNavVolumePathRequestInfo_cleanup(void* object)
{
    zvCleanupInPlace<VolumeRequest>(object);
}

const void* zvaiNavVolumePathRequestInfo_getVtable()
{
    return zvVtableOf<VolumeRequest>();
}

// Passes the table slots of the world and its two embedded inputs, plus a callback for the work
// particular to this class.
void zvaiWorld_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<World>(object, finishFlag, worldSlots(),
                          [](World& world, int flag)
                          {
                              // With a zero flag the queues and listeners are left as they stand;
                              // rebuilding them in place would drop whatever they hold.
                              if (flag != 0)
                              {
                                  world.finishLoadedObject();
                              }
                          });
}

void zvaiWorld_cleanup(void* object)
{
    zvCleanupInPlace<World>(object);
}

// The type info above is handed the finish and cleanup functions but not this one; the table
// pointer is available separately through this call.
const void* zvaiWorld_getVtable()
{
    return zvVtableOf<World>();
}

const zvClass* zvaiWorld::CharacterStepSerializableContext::getReflectedClass() const
{
    return &zvaiWorldCharacterStepSerializableContextClass;
}

void zvaiWorldCharacterStepSerializableContext_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<StepContext>(object, finishFlag,
                                [](StepContext& context, int flag)
                                {
                                    // With a zero flag the pointers are kept, so a context still
                                    // in use does not lose its world or its inputs' characters.
                                    if (flag == 0)
                                    {
                                        return;
                                    }
                                    // Views of the recording run, not stored: nothing here points at them.
                                    context.m_world = ZV_NULL;
                                    // Clears three pointers per input, so four inputs give twelve
                                    // cleared pointers and an empty array gives none. Code that
                                    // uses a loaded context has to set these and m_world again
                                    // before following them.
                                    for (int i = 0; i < context.m_localSteeringInputs.getSize(); ++i)
                                    {
                                        // Must be a reference: with a copy, the stored element
                                        // would keep its stale pointers.
                                        zvaiLocalSteeringInput& input = context.m_localSteeringInputs[i];
                                        input.m_character = ZV_NULL;
                                        input.m_referenceFrame = ZV_NULL;
                                        input.m_avoidanceProperties = ZV_NULL;
                                    }
                                });
}

// Takes the caller's word that the memory holds a step context; the untyped signature lets the
// type info keep such functions for different classes alike.
void zvaiWorldCharacterStepSerializableContext_cleanup(void* object)
{
    zvCleanupInPlace<StepContext>(object);
}

const void* zvaiWorldCharacterStepSerializableContext_getVtable()
{
    return zvVtableOf<StepContext>();
}
