// Whole generations of a box room beside each other and beside Recast's walkable area: the older and
// the main driver's floors, the climbing mesh's floor and walls, and the cells Recast keeps walkable.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiNavMeshMeasures.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"

#if defined(ZV_TEST_HAVE_RECAST)
#include <Support/Ai/zvaiRecastPipeline.h>
#endif

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    using namespace zvaiGenerationScenes;

    struct Crate
    {
        float x0, y0, x1, y1, height;
    };
    // Two crates taller than the character, one a step high and one to stand on but not climb.
    const Crate crates[] = {{3, 3, 5, 5, 2.5f}, {12, 4, 15, 5, 2.0f}, {5, 12, 7, 14, 0.4f}, {14, 13, 16, 16, 1.0f}};
    const float roomSize = 20.0f, wallHeight = 3.0f;

    /// A 20 x 20 m floor, four 3 m walls on its edges facing in, no ceiling, and the crates on the floor.
    zvGeometry* boxRoom()
    {
        zvGeometry* g = new zvGeometry;
        const float s = roomSize, h = wallHeight;
        addFloor(*g, 0, 0, s, s, 0);
        addQuad(*g, v(0, 0, 0), v(s, 0, 0), v(s, 0, h), v(0, 0, h));
        addQuad(*g, v(s, 0, 0), v(s, s, 0), v(s, s, h), v(s, 0, h));
        addQuad(*g, v(s, s, 0), v(0, s, 0), v(0, s, h), v(s, s, h));
        addQuad(*g, v(0, s, 0), v(0, 0, 0), v(0, 0, h), v(0, s, h));
        for (const Crate& c : crates)
            addBox(*g, c.x0, c.y0, 0, c.x1, c.y1, c.height);
        return g;
    }

    /// As the generation benchmarks compare with Recast: no width, the kit's 1/128 grid, Recast's
    /// smallest region (8 cells of 0.1 m).
    void recastLikeSettings(Settings& s)
    {
        s.m_characterWidthUsage = Settings::NONE;
        s.m_quantizationGridSize = 1.0f / 128.0f;
        s.m_regionPruningSettings.m_minRegionArea = 0.08f;
    }

    /// Upward faces (floor and crate tops) and upright faces (walls and crate sides) of a mesh.
    void areasByFacing(const zvaiNavMesh& mesh, double& up, double& upright)
    {
        up = upright = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f n;
            const double a = zvaiNavMeshUtils::calcFaceNormal(mesh, f, n).getReal();
            if (n.getComponent<2>() > 0.9f)
                up += a;
            else if (std::fabs(n.getComponent<2>()) < 0.1f)
                upright += a;
        }
    }
} // namespace

TEST(zvaiNavMeshGenerationRecastTest, TheDriversShareTheBoxRoomsFloor)
{
    Settings s;
    recastLikeSettings(s);
    zvGeometry* g = boxRoom();
    zvaiNavMesh main, older, climbing;
    ASSERT_EQ(5, Utils::generateNavMeshOnly(s, *g, main, ZV_NULL));
    ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, older));
    s.m_wallClimbingSettings.m_enableWallClimbing = true;
    ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, climbing));

    // The floor less the crates' feet, and the crates' tops: the room's whole plan.
    const double floor = zvaiTest::meshArea(main);
    EXPECT_NEAR(roomSize * roomSize, floor, 0.005 * roomSize * roomSize);
    EXPECT_NEAR(floor, zvaiTest::meshArea(older), 0.005 * floor);

    double walls = 4 * roomSize * wallHeight;
    for (const Crate& c : crates)
        walls += 2 * (c.x1 - c.x0 + c.y1 - c.y0) * c.height;
    double up = 0.0, upright = 0.0;
    areasByFacing(climbing, up, upright);
    EXPECT_NEAR(floor, up, 0.01 * floor);
    EXPECT_NEAR(walls, upright, 0.01 * walls);
    g->removeReference();
}

TEST(zvaiNavMeshGenerationRecastTest, TheBoxRoomsWalkableAreaIsRecasts)
{
#if !defined(ZV_TEST_HAVE_RECAST)
    GTEST_SKIP() << "Recast (librecast-dev) is not installed";
#else
    Settings s;
    recastLikeSettings(s);
    zvGeometry* g = boxRoom();
    zvaiNavMesh main, older;
    ASSERT_EQ(5, Utils::generateNavMeshOnly(s, *g, main, ZV_NULL));
    ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, older));
    zvaiRecastPeer::Run run;
    ASSERT_TRUE(zvaiRecastPeer::build(zvaiRecastPeer::Input(*g), run));
    // Recast drops the cell column a wall stands in and the rim of a crate top higher than its climb (a
    // ledge); the kit keeps both, so it counts about 1 % more.
    const double recast = zvaiRecastPeer::walkableArea(run);
    EXPECT_NEAR(recast, zvaiTest::meshArea(main), 0.02 * recast);
    EXPECT_NEAR(recast, zvaiTest::meshArea(older), 0.02 * recast);
    g->removeReference();
#endif
}
