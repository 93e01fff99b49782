/*
 * Checks the type records used to bring objects stored as raw bytes back to life, and the way such
 * objects are freed. Loading is imitated by copying a live object's bytes, zeroing the leading
 * virtual table pointer and calling the type's finish function, which must restore the pointer,
 * keep stored values and drop pointers that made sense just in the recording run. Such a copy
 * shares array memory with the live object, so the copy is never destroyed. The remaining tests
 * swap in a recording heap and compare the sizes and addresses of allocations and frees with what
 * the type declares.
 */
#include <Ai/Pathfinding/World/zvaiWorldReflection.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicMediatorReflection.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>
#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringReflection.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiCharacterReflection.h>
#include <Ai/Pathfinding/Character/zvaiEdgePath.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeGenerationSettings.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavVolumeGenerationSnapshot.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtilReflection.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestAllocators.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Adds nothing to its base; it gives the tests below their own suite name.
    class zvaiWorldReflectionTest : public zvaiTest::FrontDoorTest
    {
    };
} // namespace

namespace
{
    // Ties a type's expected name to its two records: the type info with the load hooks, and the
    // class with the member layout.
    struct HookRow
    {
        const char* name;
        const zvTypeInfo* typeInfo;
        const zvClass* klass;
    };
    // A newly hooked class needs a row here to be covered by the loop in the first test. The name
    // is the flat form without "::", so a nested type such as zvaiPath::PathPoint is listed as
    // zvaiPathPathPoint.
    const HookRow s_hookRows[] = {
        {"zvaiWorld", &zvaiWorldTypeInfo, &zvaiWorldClass},
        {"zvaiNavMeshPathRequestInfo", &zvaiNavMeshPathRequestInfoTypeInfo, &zvaiNavMeshPathRequestInfoClass},
        {"zvaiNavVolumePathRequestInfo", &zvaiNavVolumePathRequestInfoTypeInfo, &zvaiNavVolumePathRequestInfoClass},
        {"zvaiPathfindingUtilFindPathInput", &zvaiPathfindingUtilFindPathInputTypeInfo,
         &zvaiPathfindingUtilFindPathInputClass},
        {"zvaiVolumePathfindingUtilFindPathInput", &zvaiVolumePathfindingUtilFindPathInputTypeInfo,
         &zvaiVolumePathfindingUtilFindPathInputClass},
        {"zvaiAvoidancePairProperties", &zvaiAvoidancePairPropertiesTypeInfo, &zvaiAvoidancePairPropertiesClass},
        {"zvaiObstacleGenerator", &zvaiObstacleGeneratorTypeInfo, &zvaiObstacleGeneratorClass},
        {"zvaiDynamicNavMeshQueryMediator", &zvaiDynamicNavMeshQueryMediatorTypeInfo,
         &zvaiDynamicNavMeshQueryMediatorClass},
        {"zvaiDynamicNavVolumeMediator", &zvaiDynamicNavVolumeMediatorTypeInfo, &zvaiDynamicNavVolumeMediatorClass},
        {"zvaiSimpleObstacleGenerator", &zvaiSimpleObstacleGeneratorTypeInfo, &zvaiSimpleObstacleGeneratorClass},
        {"zvaiAvoidancePairPropertiesPairData", &zvaiAvoidancePairPropertiesPairDataTypeInfo,
         &zvaiAvoidancePairPropertiesPairDataClass},
        {"zvaiHierarchyUtilsClusterSettings", &zvaiHierarchyUtilsClusterSettingsTypeInfo,
         &zvaiHierarchyUtilsClusterSettingsClass},
        {"zvaiNavMeshPathSearchParameters", &zvaiNavMeshPathSearchParametersTypeInfo,
         &zvaiNavMeshPathSearchParametersClass},
        {"zvaiCharacter", &zvaiCharacterTypeInfo, &zvaiCharacterClass},
        {"zvaiAvoidanceProperties", &zvaiAvoidancePropertiesTypeInfo, &zvaiAvoidancePropertiesClass},
        {"zvaiMovementProperties", &zvaiMovementPropertiesTypeInfo, &zvaiMovementPropertiesClass},
        {"zvaiAdaptiveRanger", &zvaiAdaptiveRangerTypeInfo, &zvaiAdaptiveRangerClass},
        {"zvaiLocalSteeringInput", &zvaiLocalSteeringInputTypeInfo, &zvaiLocalSteeringInputClass},
        {"zvaiPath", &zvaiPathTypeInfo, &zvaiPathClass},
        {"zvaiPathPathPoint", &zvaiPathPathPointTypeInfo, &zvaiPathPathPointClass},
        {"zvaiWorldCharacterStepSerializableContext", &zvaiWorldCharacterStepSerializableContextTypeInfo,
         &zvaiWorldCharacterStepSerializableContextClass},
        {"zvaiEdgePath", &zvaiEdgePathTypeInfo, &zvaiEdgePathClass},
        {"zvaiEdgePathEdge", &zvaiEdgePathEdgeTypeInfo, &zvaiEdgePathEdgeClass},
        {"zvaiEdgePathFollowingCornerInfo", &zvaiEdgePathFollowingCornerInfoTypeInfo,
         &zvaiEdgePathFollowingCornerInfoClass},
        {"zvaiCarver", &zvaiCarverTypeInfo, &zvaiCarverClass},
        {"zvaiMaterialPainter", &zvaiMaterialPainterTypeInfo, &zvaiMaterialPainterClass},
        {"zvaiNavVolumeGenerationSettings", &zvaiNavVolumeGenerationSettingsTypeInfo,
         &zvaiNavVolumeGenerationSettingsClass},
        {"zvaiNavVolumeGenerationSettingsMaterialConstructionInfo",
         &zvaiNavVolumeGenerationSettingsMaterialConstructionInfoTypeInfo,
         &zvaiNavVolumeGenerationSettingsMaterialConstructionInfoClass},
        {"zvaiNavVolumeGenerationSettingsChunkSettings", &zvaiNavVolumeGenerationSettingsChunkSettingsTypeInfo,
         &zvaiNavVolumeGenerationSettingsChunkSettingsClass},
        {"zvaiNavVolumeGenerationSettingsMergingSettings", &zvaiNavVolumeGenerationSettingsMergingSettingsTypeInfo,
         &zvaiNavVolumeGenerationSettingsMergingSettingsClass},
        {"zvaiNavVolumeGenerationSnapshot", &zvaiNavVolumeGenerationSnapshotTypeInfo,
         &zvaiNavVolumeGenerationSnapshotClass},
    };
} // namespace

TEST_F(zvaiWorldReflectionTest, HookedClassesFinishNothingForNullAndNameTheirRecords)
{
    for (const HookRow& row : s_hookRows)
    {
        // Adds the row's name to a failure message, since the checks in this loop look the same
        // for each type.
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.typeInfo->getTypeName(), row.name);
        // Both records state the object size on their own, and a member added to one description
        // alone shows up as a difference here.
        EXPECT_EQ(row.typeInfo->getSize(), row.klass->getObjectSize());
        // A type may leave either hook out, so each pointer is tested before the call. A hook that
        // is present must accept a null object and return without touching it.
        if (row.typeInfo->m_finishLoadedObjectFunction != ZV_NULL)
        {
            row.typeInfo->m_finishLoadedObjectFunction(ZV_NULL, 1);
        }
        if (row.typeInfo->m_cleanupLoadedObjectFunction != ZV_NULL)
        {
            row.typeInfo->m_cleanupLoadedObjectFunction(ZV_NULL);
        }
    }
    // The scoped name keeps the C++ nesting with "::" behind a leading "!", while getTypeName
    // gives the flat form. The nested types here show the two apart.
    EXPECT_STREQ(zvaiWorldTypeInfo.getScopedNameRaw(), "!zvaiWorld");
    EXPECT_STREQ(zvaiPathfindingUtilFindPathInputTypeInfo.getScopedNameRaw(), "!zvaiPathfindingUtil::FindPathInput");
    EXPECT_STREQ(zvaiAvoidancePairPropertiesPairDataTypeInfo.getScopedNameRaw(),
                 "!zvaiAvoidancePairProperties::PairData");
    EXPECT_STREQ(zvaiAvoidancePropertiesTypeInfo.getScopedNameRaw(), "!zvaiAvoidanceProperties");
    EXPECT_STREQ(zvaiWorldCharacterStepSerializableContextTypeInfo.getScopedNameRaw(),
                 "!zvaiWorld::CharacterStepSerializableContext");
    // These numbers pin the described version of each class. Raising a version in a class record
    // means raising it here as well.
    EXPECT_EQ(zvaiWorldClass.getDescribedVersion(), 34);
    EXPECT_EQ(zvaiCharacterClass.getDescribedVersion(), 29);
    EXPECT_EQ(zvaiWorldCharacterStepSerializableContextClass.getDescribedVersion(), 2);
    const zvClass& context = zvaiWorldCharacterStepSerializableContextClass;
    const void* timestep = context.getDefaultAddress(context.getMemberIndexByName("timestep"));
    // Stops the test before the dereference below if the member has no stored default.
    ASSERT_NE(timestep, ZV_NULL);
    EXPECT_EQ(*static_cast<const zvReal*>(timestep), 0.033333335f);
    EXPECT_EQ(zvaiHierarchyUtilsClusterSettingsClass.getDescribedVersion(), 2);
    EXPECT_EQ(zvaiNavVolumeGenerationSettingsClass.getDescribedVersion(), 11);
    EXPECT_EQ(zvaiDirectedGraphExplicitCostClass.getDescribedVersion(), 7);
    EXPECT_EQ(zvaiNavVolumeClass.getDescribedVersion(), 10);
    EXPECT_STREQ(zvaiEdgePathEdgeTypeInfo.getScopedNameRaw(), "!zvaiEdgePath::Edge");
    EXPECT_STREQ(zvaiNavVolumeGenerationSettingsChunkSettingsTypeInfo.getScopedNameRaw(),
                 "!zvaiNavVolumeGenerationSettings::ChunkSettings");
}

TEST_F(zvaiWorldReflectionTest, FinishedBytesOfALiveGeneratorReadBackItsTablesAndArrays)
{
    zvaiSimpleObstacleGenerator* live = new zvaiSimpleObstacleGenerator();
    // Gives the object an allocated array and a plain value, so the comparison covers a pointer, a
    // size and a scalar.
    live->m_spheres.setSize(3);
    live->m_userData = 5;
    alignas(zvaiSimpleObstacleGenerator) unsigned char copy[sizeof(zvaiSimpleObstacleGenerator)];
    std::memcpy(copy, static_cast<void*>(live), sizeof(copy));
    // Clears the first pointer-sized bytes, where the virtual table pointer lives. Until the
    // finish call puts it back, no virtual function may be called on the copy.
    std::memset(copy, 0, sizeof(void*));
    zvaiSimpleObstacleGenerator_finishCtor(copy, 1);
    // The whole object is compared, table pointer included, so the finish call must restore that
    // pointer and change nothing else.
    EXPECT_EQ(std::memcmp(copy, static_cast<void*>(live), sizeof(copy)), 0);
    const zvaiSimpleObstacleGenerator* finished = reinterpret_cast<const zvaiSimpleObstacleGenerator*>(copy);
    EXPECT_EQ(finished->getReflectedClass(), &zvaiSimpleObstacleGeneratorClass);
    EXPECT_EQ(finished->m_spheres.getSize(), 3);
    // The type info must name the same table that the finish call wrote into the first word.
    EXPECT_EQ(zvaiSimpleObstacleGeneratorTypeInfo.getVtable(), *reinterpret_cast<void* const*>(copy));
    // The copy shares the live arrays: only the live object is destroyed.
    live->removeReference();
}

namespace
{
    /// The bytes of a live object as a loader hands them over: copied to fresh memory, the
    /// table pointer gone.
    template <typename T> struct LoadedCopy
    {
        // Relies on T keeping its virtual table pointer in the first word. The bytes are copied
        // without a copy constructor, so reference counts are not raised and arrays are shared
        // with the live object.
        explicit LoadedCopy(const T& live)
        {
            std::memcpy(m_bytes, static_cast<const void*>(&live), sizeof(T));
            std::memset(m_bytes, 0, sizeof(void*));
        }
        // Before the type's finish function has run, use this for plain data at most: a virtual
        // call would go through a null table pointer.
        T& object() { return *reinterpret_cast<T*>(m_bytes); }
        // Raw storage, aligned for T, whose destructor is never run. This keeps the shared arrays
        // from being freed a second time.
        alignas(T) unsigned char m_bytes[sizeof(T)];
    };
} // namespace

TEST_F(zvaiWorldReflectionTest, FinishedCharacterKeepsItsStoredStateAndDropsTheRunsFilters)
{
    zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
    properties->m_localSensorAabb = zvAabb(zvVector4f(-2, -2, -1), zvVector4f(2, 2, 1));
    zvaiCharacter* live = zvaiTest::makeCharacter(zvVector4f(1, 2, 3), properties, 0.4f);
    // Any non-null address will do, as the filter is never called. It stands for a pointer left
    // over from the recording run, and is set back to null before the character is released.
    live->m_steeringFilter = reinterpret_cast<zvaiLocalSteeringFilter*>(live);
    // One entry makes the array non-empty, so the size of 0 checked later proves that the finish
    // call reset it.
    live->m_behaviorListeners.pushBack(ZV_NULL);
    live->setCurrentNavMeshFace(0x00400007);

    LoadedCopy<zvaiCharacter> copy(*live);
    zvaiCharacter_finishCtor(copy.m_bytes, 1);
    zvaiCharacter& loaded = copy.object();
    EXPECT_EQ(loaded.getReflectedClass(), &zvaiCharacterClass);
    EXPECT_EQ(zvaiCharacterTypeInfo.getVtable(), *reinterpret_cast<void* const*>(copy.m_bytes));
    // Position, radius and face are stored state and must survive unchanged; component 1 of (1, 2,
    // 3) is 2.
    EXPECT_EQ(loaded.getPosition().getComponent<1>(), 2.0f);
    EXPECT_EQ(loaded.getRadius(), 0.4f);
    EXPECT_EQ(loaded.getCurrentNavMeshFace(), 0x00400007u);
    // The pointer to the properties is kept, unlike the filters, because it belongs to the
    // character's stored state.
    EXPECT_EQ(loaded.getAvoidanceProperties(), properties);
    EXPECT_EQ(loaded.getSteeringFilter(), ZV_NULL);
    EXPECT_EQ(loaded.getHitFilter(), ZV_NULL);
    EXPECT_EQ(loaded.m_behaviorListeners.getSize(), 0);
    // The copy owns nothing the live object holds (its listener array was rebuilt empty), so
    // only the live object is destroyed.
    live->m_steeringFilter = ZV_NULL;
    live->removeReference();
    // The test made the properties and holds its own reference, apart from what the character did
    // with them.
    properties->removeReference();

    zvaiAvoidanceProperties liveProperties;
    liveProperties.m_movementProperties.m_maxVelocity = 3.0f;
    liveProperties.m_maxNeighbors = 5;
    LoadedCopy<zvaiAvoidanceProperties> propertiesCopy(liveProperties);
    zvaiAvoidanceProperties_finishCtor(propertiesCopy.m_bytes, 1);
    // Nothing in the properties belongs to a run, so the finished bytes must match the live object
    // in full, nested movement values included.
    EXPECT_EQ(std::memcmp(propertiesCopy.m_bytes, static_cast<void*>(&liveProperties), sizeof(liveProperties)), 0);
    EXPECT_EQ(propertiesCopy.object().getReflectedClass(), &zvaiAvoidancePropertiesClass);
}

TEST_F(zvaiWorldReflectionTest, FinishedStepRecordKeepsItsArraysAndForgetsTheRecordingRun)
{
    zvaiWorld::CharacterStepCallbackContext step(zvaiWorld::CALLBACK_PRECHARACTER_STEP, ZV_NULL, 0.5f, ZV_NULL,
                                                 ZV_NULL);
    zvaiWorld::CharacterStepSerializableContext* live = new zvaiWorld::CharacterStepSerializableContext(step);
    live->m_world = reinterpret_cast<zvaiWorld*>(live);
    live->m_localSteeringInputs.setSize(2);
    live->m_localSteeringInputs[1].m_distToLocalGoal = 4.0f;
    // Another stale address, this time inside an array element, so the finish call has to walk the
    // array and not just the record's own fields.
    live->m_localSteeringInputs[1].m_character = reinterpret_cast<const zvaiCharacter*>(live);

    LoadedCopy<zvaiWorld::CharacterStepSerializableContext> copy(*live);
    zvaiWorldCharacterStepSerializableContext_finishCtor(copy.m_bytes, 1);
    zvaiWorld::CharacterStepSerializableContext& loaded = copy.object();
    EXPECT_EQ(loaded.getReflectedClass(), &zvaiWorldCharacterStepSerializableContextClass);
    EXPECT_EQ(loaded.m_world, ZV_NULL);
    EXPECT_EQ(loaded.m_timestep, 0.5f);
    // An assertion, because the lines below index element 1.
    ASSERT_EQ(loaded.m_localSteeringInputs.getSize(), 2);
    EXPECT_EQ(loaded.m_localSteeringInputs[1].m_distToLocalGoal, 4.0f);
    // The distance in the same element is kept while its character pointer is cleared: finishing
    // sorts field by field and does not wipe the element.
    EXPECT_EQ(loaded.m_localSteeringInputs[1].m_character, ZV_NULL);
    // The copy shares the live arrays: only the live object is destroyed.
    live->m_world = ZV_NULL;
    live->removeReference();
}

namespace
{
    // Pairs the size of the most derived type with a function that creates it. Later code holds
    // just a base pointer and could not find that size itself.
    struct DeleteCase
    {
        const char* name;
        int size;
        zvReferencedObject* (*make)();
    };
    const DeleteCase s_deleteCases[] = {
        {"zvaiAvoidanceProperties", int(sizeof(zvaiAvoidanceProperties)),
         []() -> zvReferencedObject* { return new zvaiAvoidanceProperties(); }},
        {"zvaiAvoidancePairProperties", int(sizeof(zvaiAvoidancePairProperties)),
         []() -> zvReferencedObject* { return new zvaiAvoidancePairProperties(); }},
        {"zvaiPath", int(sizeof(zvaiPath)), []() -> zvReferencedObject* { return new zvaiPath(); }},
        {"zvaiEdgePath", int(sizeof(zvaiEdgePath)), []() -> zvReferencedObject* { return new zvaiEdgePath(); }},
        {"zvaiCarver", int(sizeof(zvaiCarver)), []() -> zvReferencedObject* { return new zvaiCarver(ZV_NULL); }},
        {"zvaiMaterialPainter", int(sizeof(zvaiMaterialPainter)),
         []() -> zvReferencedObject* { return new zvaiMaterialPainter(2, ZV_NULL); }},
        {"zvaiNavVolumeGenerationSettings", int(sizeof(zvaiNavVolumeGenerationSettings)),
         []() -> zvReferencedObject* { return new zvaiNavVolumeGenerationSettings(); }},
        {"zvaiOverlapManagerSectionGeneratorData", int(sizeof(zvaiOverlapManagerSection::GeneratorData)),
         []() -> zvReferencedObject*
         {
             zvQTransformf identity;
             identity.setIdentity();
             return new zvaiOverlapManagerSection::GeneratorData(ZV_NULL, identity);
         }},
    };

    // Finds the first event of the wanted kind for an address, or null if there is none. An
    // address can be handed out again after a free, so use a fresh heap for each object to keep
    // the match clear. The result points into the heap's own list; read it before the heap records
    // more.
    const zvTest::RecordingAllocator::Event* eventFor(const zvTest::RecordingAllocator& heap, const void* p,
                                                      bool isAlloc)
    {
        for (const zvTest::RecordingAllocator::Event& e : heap.m_events)
        {
            if (e.m_ptr == p && e.m_isAlloc == isAlloc)
            {
                return &e;
            }
        }
        return ZV_NULL;
    }

    // Holds a type's own placement new and sized delete as plain functions, so a test can pass
    // them a size that differs from the type's.
    struct SizeCase
    {
        const char* name;
        int size;
        void* (*place)(std::size_t, void*);
        void (*release)(void*, std::size_t);
    };
    template <typename T> SizeCase sizeCase(const char* name)
    {
        // The qualified calls reach the operators alone: no constructor or destructor runs, and
        // raw memory is enough to test them.
        return {name, int(sizeof(T)), [](std::size_t n, void* p) { return T::operator new(n, p); },
                [](void* p, std::size_t n) { T::operator delete(p, n); }};
    }
} // namespace

TEST_F(zvaiWorldReflectionTest, DeletingAnObjectFreesTheSizeItsWordRecords)
{
    for (const DeleteCase& c : s_deleteCases)
    {
        // The first value marks the size as not recorded, so the free falls back on the type's
        // real size. The second is an explicit size of 160 bytes, which must win over the real
        // one.
        for (const zvUint32 sizeHalf : {0xFFFFu, 0x00A0u})
        {
            SCOPED_TRACE(testing::Message() << c.name << " " << std::hex << sizeHalf);
            // Has to be in place before the object is made, otherwise the allocation would be
            // missing from the events.
            zvTest::ScopedRecordingHeap heap;
            zvReferencedObject* object = c.make();
            const zvTest::RecordingAllocator::Event* allocated = eventFor(heap, object, true);
            ASSERT_NE(allocated, nullptr);
            EXPECT_EQ(allocated->m_size, c.size);
            // The upper 16 bits hold the size and the lower 16 the reference count. With 0x00A0
            // the word becomes 0x00A00001: size 160, one reference. The removeReference that
            // follows therefore drops the last reference and deletes the object.
            object->m_memSizeAndRefCount = (sizeHalf << 16) | 1u;
            object->removeReference();
            const zvTest::RecordingAllocator::Event* freed = eventFor(heap, object, false);
            ASSERT_NE(freed, nullptr);
            EXPECT_EQ(freed->m_size, sizeHalf == 0xFFFFu ? c.size : int(sizeHalf));
        }
    }
}

TEST_F(zvaiWorldReflectionTest, CleanupDestroysAnObjectWithoutFreeingIt)
{
    struct CleanupCase
    {
        const char* name;
        const zvTypeInfo* typeInfo;
        zvReferencedObject* (*make)();
    };
    // Each object is given some content first. An empty one might own no array, and then there
    // would be no free to show that the destructor ran.
    const CleanupCase cases[] = {
        {"zvaiPath", &zvaiPathTypeInfo,
         []() -> zvReferencedObject*
         {
             zvaiPath* path = new zvaiPath();
             path->addPoint(zvVector4f(0, 0, 0), zvVector4f(0, 0, 1), 0, 0, 0);
             return path;
         }},
        {"zvaiEdgePath", &zvaiEdgePathTypeInfo,
         []() -> zvReferencedObject*
         {
             zvaiEdgePath* edges = new zvaiEdgePath();
             edges->expandEdges(2);
             return edges;
         }},
        {"zvaiNavVolumeGenerationSettings", &zvaiNavVolumeGenerationSettingsTypeInfo,
         []() -> zvReferencedObject*
         {
             zvaiNavVolumeGenerationSettings* settings = new zvaiNavVolumeGenerationSettings();
             settings->addMaterialConstructionInfo(3, 1, 2);
             return settings;
         }},
    };
    for (const CleanupCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvTest::ScopedRecordingHeap heap;
        zvReferencedObject* object = c.make();
        // Marks where construction ends, so that frees made while an array grew are not mistaken
        // for the destructor's.
        const size_t madeEvents = heap.m_events.size();
        ASSERT_NE(eventFor(heap, object, true), nullptr);
        c.typeInfo->cleanupLoadedObject(object);
        // The destructor ran (the object's own array went back) but the object's memory stays.
        bool arrayFreed = false;
        for (size_t e = madeEvents; e < heap.m_events.size(); ++e)
            arrayFreed |= !heap.m_events[e].m_isAlloc;
        EXPECT_TRUE(arrayFreed);
        EXPECT_EQ(eventFor(heap, object, false), nullptr);
        // The cleanup left this block allocated, so the test gives it back itself, using the size
        // from the type info.
        heap.freeBlock(object, c.typeInfo->getSize());
    }
}

TEST_F(zvaiWorldReflectionTest, RecordsWithTheirOwnAllocatorReportAWrongSize)
{
    const SizeCase cases[] = {
        sizeCase<zvaiMovementProperties>("zvaiMovementProperties"),
        sizeCase<zvaiOverlapManagerSection>("zvaiOverlapManagerSection"),
        sizeCase<zvaiStreamingSet>("zvaiStreamingSet"),
        sizeCase<zvaiHierarchyUtils::ClusterSettings>("zvaiHierarchyUtilsClusterSettings"),
        sizeCase<zvaiNavVolumeGenerationSnapshot>("zvaiNavVolumeGenerationSnapshot"),
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        alignas(16) unsigned char place[1024];
        // The larger of the two sizes asked for below has to fit the local buffer too.
        ASSERT_LE(c.size + 8, int(sizeof(place)));
        {
            zvTest::MessageCapture cap;
            // The right size goes through silently. With 8 bytes more the operator still returns
            // the given address but reports the mismatch.
            EXPECT_EQ(static_cast<void*>(place), c.place(std::size_t(c.size), place));
            EXPECT_TRUE(cap.lines().empty());
            EXPECT_EQ(static_cast<void*>(place), c.place(std::size_t(c.size) + 8, place));
            EXPECT_TRUE(cap.contains(
                "Incorrect allocation size. Check that the most derived class has an allocator declaration"));
        }
        zvTest::ScopedRecordingHeap heap;
        // The block really is 16 bytes larger than the type, so the heap gets back the size it
        // handed out while the type's own check still sees a wrong one.
        void* p = heap.allocateBlock(c.size + 16);
        zvTest::MessageCapture cap;
        c.release(p, std::size_t(c.size) + 16);
        EXPECT_TRUE(cap.contains(
            "Incorrect deallocation size. Check that the most derived class has an allocator declaration"));
        // A wrong size is reported, yet the block is freed all the same.
        EXPECT_NE(eventFor(heap, p, false), nullptr);
        c.release(ZV_NULL, std::size_t(c.size));
        // Two events are the allocation and the one free; releasing null must add none.
        EXPECT_EQ(heap.m_events.size(), 2u);
    }
}

TEST_F(zvaiWorldReflectionTest, DamagedLoadedEdgePathIsEmptiedOrLosesItsBadCorners)
{
    typedef zvaiEdgePath::FollowingCornerInfo Corner;
    // One kind of harm done to a path of three edges, followed by what should be left. When
    // edgesLeft is 0 the path was emptied, and cornerLeft is not looked at.
    struct Damage
    {
        const char* name;
        int stride;
        int dataWords;
        zvUint16 corner;
        int edgesLeft;
        zvUint16 cornerLeft;
        bool warns;
    };
    const zvUint16 found = Corner::CALCULATED | Corner::HAS_CORNER;
    // Data needs edges times stride words: three edges at stride 2 need 6, so 5 are too few and
    // the path is emptied. A corner counts forward from its own edge, here edge 1: an offset of 1
    // reaches edge 2, the last one, while 2 would reach edge 3 and is cleared without losing the
    // edges.
    const Damage cases[] = {
        {"sound", 1, 3, zvUint16(found | 1), 3, zvUint16(found | 1), false},
        {"negative stride", -1, 0, 0, 0, 0, true},
        {"too few data words", 2, 5, 0, 0, 0, true},
        {"corner past the end", 1, 3, zvUint16(found | 2), 3, 0, true},
        {"corner at the last edge", 0, 0, zvUint16(found | 1), 3, zvUint16(found | 1), false},
    };
    for (const Damage& d : cases)
    {
        SCOPED_TRACE(d.name);
        zvaiEdgePath* live = new zvaiEdgePath();
        live->expandEdges(3);
        live->m_edgeData.setSize(d.dataWords);
        live->getEdge(1).m_leftFollowingCorner.m_data = d.corner;
        // The stride goes in through the live object: the copy has no virtual table until it is finished.
        const int liveStride = live->m_edgeDataStriding;
        live->m_edgeDataStriding = d.stride;
        LoadedCopy<zvaiEdgePath> copy(*live);
        // The live path gets its own stride back as soon as the bytes are copied, so its later
        // release does not meet the damaged value.
        live->m_edgeDataStriding = liveStride;
        zvTest::MessageCapture cap;
        zvaiEdgePath_finishCtor(copy.m_bytes, 1);
        EXPECT_EQ(copy.object().getNumEdges(), d.edgesLeft);
        // A repair must come with a message, and sound data must load without one.
        EXPECT_EQ(!cap.lines().empty(), d.warns);
        if (d.edgesLeft > 0)
        {
            EXPECT_EQ(copy.object().getEdge(1).m_leftFollowingCorner.m_data, d.cornerLeft);
        }
        else
        {
            // Emptying a path resets its data and stride along with the edges, so no part is left
            // to disagree with another.
            EXPECT_EQ(copy.object().m_edgeData.getSize(), 0);
            EXPECT_EQ(copy.object().m_edgeDataStriding, 0);
        }
        // The copy shares the live arrays: only the live object is destroyed.
        live->removeReference();
    }
}

TEST_F(zvaiWorldReflectionTest, FinishedEdgePathKeepsItsEdgesAndTheMeshsEdgeFlags)
{
    zvaiEdgePath* live = new zvaiEdgePath();
    live->expandEdges(2);
    live->getEdge(1).m_flags = zvaiNavMesh::EDGE_USER;
    // Sets the calculated bit alone, without a corner: such an entry is valid and must not be
    // cleared on loading.
    live->getEdge(1).m_rightFollowingCorner.m_data = 0x8000;
    live->m_characterRadius = 0.25f;

    LoadedCopy<zvaiEdgePath> copy(*live);
    zvaiEdgePath_finishCtor(copy.m_bytes, 1);
    // Compares what follows the table pointer; the pointer itself is checked against the type info
    // below.
    EXPECT_EQ(std::memcmp(copy.m_bytes + sizeof(void*), reinterpret_cast<const unsigned char*>(live) + sizeof(void*),
                          sizeof(zvaiEdgePath) - sizeof(void*)),
              0);
    EXPECT_EQ(copy.object().getReflectedClass(), &zvaiEdgePathClass);
    EXPECT_EQ(zvaiEdgePathTypeInfo.getVtable(), *reinterpret_cast<void* const*>(copy.m_bytes));
    EXPECT_TRUE(copy.object().getEdge(1).isUserEdge());
    EXPECT_TRUE(copy.object().getEdge(1).m_rightFollowingCorner.isCalculated());

    // The edges' flags name the mesh's own enum record.
    const zvClass& edge = zvaiEdgePathEdgeClass;
    const zvClassMember& flags = edge.getMember(edge.getMemberIndexByName("flags"));
    const zvClassMember& meshFlags = zvaiNavMeshEdgeClass.getMember(zvaiNavMeshEdgeClass.getMemberIndexByName("flags"));
    // Compares addresses, not contents: both members must refer to one shared enum record, so a
    // separate copy with equal values would fail.
    EXPECT_EQ(flags.getEnumClass(), meshFlags.getEnumClass());
    EXPECT_EQ(flags.getEnumClass(), zvaiNavMeshClass.getDeclaredEnumByName("EdgeFlagBits"));
    // The copy shares the live arrays: only the live object is destroyed.
    live->removeReference();
}
