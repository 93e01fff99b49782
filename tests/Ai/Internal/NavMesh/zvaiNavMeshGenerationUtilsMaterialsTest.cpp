/*
 * Checks how material entries in the settings become walkable and cutting flags, and what the
 * raycaster holds once set up for generation rays.
 */
#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <gtest/gtest.h>

TEST(zvaiNavMeshGenerationUtilsMaterialsTest, TheLaterEntryOfAMaterialGivesItsFlags)
{
    zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings;
    settings->addMaterialConstructionPair(4, zvaiNavMeshGenerationSettings::MATERIAL_WALKABLE);
    settings->addMaterialConstructionPair(-1, 0);
    settings->addMaterialConstructionPair(4, zvaiNavMeshGenerationSettings::MATERIAL_CUTTING);
    zvaiMaterialFlagsMap flags;
    zvResult result = ZV_FAILURE;
    zvaiNavMeshGenerationUtils::buildMaterialFlagsMap(result, *settings, flags);
    EXPECT_TRUE(result.isSuccess());
    // Three pairs leave two entries, as the second pair for material 4 replaces the first.
    EXPECT_EQ(2, flags.getSize());
    EXPECT_FALSE(settings->isMaterialWalkable(4, flags));
    EXPECT_TRUE(settings->isMaterialCutting(4, flags));
    EXPECT_FALSE(settings->isMaterialWalkable(-1, flags));
    // Material 5 has no entry and counts as walkable, while -1 has an entry with no flags and does
    // not.
    EXPECT_TRUE(settings->isMaterialWalkable(5, flags));
    settings->removeReference();
}

TEST(zvaiNavMeshGenerationUtilsMaterialsTest, GenerationRaysSeeInputCarversAndExtrusionsAndExcludeNoFace)
{
    zvaiEdgeGeometryRaycaster* raycaster = new zvaiEdgeGeometryRaycaster;
    // Starts from a real index, so that the -1 below can only come from the call.
    raycaster->m_ignoredFaceIndex = 3;
    raycaster->configureForGeneration();
    EXPECT_EQ(13, raycaster->m_faceFlagMask);
    EXPECT_EQ(-1, raycaster->m_ignoredFaceIndex);
    raycaster->removeReference();
}
