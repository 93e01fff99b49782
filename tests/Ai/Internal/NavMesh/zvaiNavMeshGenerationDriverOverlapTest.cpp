// The generation driver fixes overlapping input triangles first: a decal
// lying on a floor, or a hair above it, leaves the floor's walkable area as it
// is without the decal.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <gtest/gtest.h>

namespace
{
    using namespace zvaiGenerationScenes;
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    double walkableArea(const zvGeometry& g, bool fixup)
    {
        Settings settings;
        settings.m_enableSimplification = false;
        settings.m_characterWidthUsage = Settings::NONE;
        settings.m_fixupOverlappingTriangles = fixup;
        zvaiNavMesh* mesh = new zvaiNavMesh;
        const int result = Utils::generateNavMeshOnly(settings, g, *mesh, ZV_NULL);
        const double area = result == 5 ? faceArea(*mesh, -1.0f, 1.0f) : -1.0;
        mesh->removeReference();
        return area;
    }
} // namespace

TEST(zvaiNavMeshGenerationDriverOverlap, DecalOverAFloorLeavesTheFloorsWalkableArea)
{
    zvGeometry floor;
    addFloor(floor, 0, 0, 10, 10, 0);
    const double floorArea = walkableArea(floor, true);
    ASSERT_NEAR(100.0, floorArea, 1e-3);
    for (float height : {0.0f, 0.0005f})
    {
        SCOPED_TRACE(::testing::Message() << "decal at " << height);
        zvGeometry scene;
        addFloor(scene, 0, 0, 10, 10, 0);
        addFloor(scene, 3, 3, 6, 5, height);
        addFloor(scene, 5, 4, 7, 8, height); // overlaps the first decal by 1 x 1, which unfixed counts twice
        EXPECT_NEAR(floorArea, walkableArea(scene, true), 1e-4 * floorArea);
    }
}
