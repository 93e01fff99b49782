#include <Ai/Pathfinding/World/zvaiWorldReflection.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicMediatorReflection.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringReflection.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtilReflection.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    class zvaiWorldReflectionTest : public zvaiTest::FrontDoorTest
    {
    };
} // namespace

namespace
{
    struct HookRow
    {
        const char* name;
        const zvTypeInfo* typeInfo;
        const zvClass* klass;
    };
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
    };
} // namespace

TEST_F(zvaiWorldReflectionTest, HookedClassesFinishNothingForNullAndNameTheirRecords)
{
    for (const HookRow& row : s_hookRows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.typeInfo->getTypeName(), row.name);
        EXPECT_EQ(row.typeInfo->getSize(), row.klass->getObjectSize());
        if (row.typeInfo->m_finishLoadedObjectFunction != ZV_NULL)
        {
            row.typeInfo->m_finishLoadedObjectFunction(ZV_NULL, 1);
        }
        if (row.typeInfo->m_cleanupLoadedObjectFunction != ZV_NULL)
        {
            row.typeInfo->m_cleanupLoadedObjectFunction(ZV_NULL);
        }
    }
    EXPECT_STREQ(zvaiWorldTypeInfo.getScopedNameRaw(), "!zvaiWorld");
    EXPECT_STREQ(zvaiPathfindingUtilFindPathInputTypeInfo.getScopedNameRaw(), "!zvaiPathfindingUtil::FindPathInput");
    EXPECT_STREQ(zvaiAvoidancePairPropertiesPairDataTypeInfo.getScopedNameRaw(),
                 "!zvaiAvoidancePairProperties::PairData");
    EXPECT_EQ(zvaiWorldClass.getDescribedVersion(), 34);
    EXPECT_EQ(zvaiHierarchyUtilsClusterSettingsClass.getDescribedVersion(), 2);
}

TEST_F(zvaiWorldReflectionTest, FinishedBytesOfALiveGeneratorReadBackItsTablesAndArrays)
{
    zvaiSimpleObstacleGenerator* live = new zvaiSimpleObstacleGenerator();
    live->m_spheres.setSize(3);
    live->m_userData = 5;
    alignas(zvaiSimpleObstacleGenerator) unsigned char copy[sizeof(zvaiSimpleObstacleGenerator)];
    std::memcpy(copy, static_cast<void*>(live), sizeof(copy));
    std::memset(copy, 0, sizeof(void*));
    zvaiSimpleObstacleGenerator_finishCtor(copy, 1);
    EXPECT_EQ(std::memcmp(copy, static_cast<void*>(live), sizeof(copy)), 0);
    const zvaiSimpleObstacleGenerator* finished = reinterpret_cast<const zvaiSimpleObstacleGenerator*>(copy);
    EXPECT_EQ(finished->getReflectedClass(), &zvaiSimpleObstacleGeneratorClass);
    EXPECT_EQ(finished->m_spheres.getSize(), 3);
    EXPECT_EQ(zvaiSimpleObstacleGeneratorTypeInfo.getVtable(), *reinterpret_cast<void* const*>(copy));
    // The copy shares the live arrays: only the live object is destroyed.
    live->removeReference();
}
