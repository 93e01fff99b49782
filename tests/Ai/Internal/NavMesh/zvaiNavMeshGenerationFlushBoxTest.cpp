// A closed box taller than the character standing on a floor: the floor under it must go, whether
// its bottom lies flush on the floor, its side is also flush with the floor's edge or it is lifted.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include "zvaiNavMeshGenerationScenes.h"
#include "zvaiNavMeshTestPaths.h"

#include <gtest/gtest.h>

namespace
{
    using namespace zvaiGenerationScenes;

    /// True when some face contains p's (x, y) in its plan.
    bool faceUnder(const zvaiNavMesh& mesh, float x, float y)
    {
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            bool inside = true;
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex() && inside; ++e)
            {
                const zvVector4f& a = mesh.getVertex(mesh.getEdge(e).m_a);
                const zvVector4f& b = mesh.getVertex(mesh.getEdge(e).m_b);
                const float cross = (b.getComponent<0>() - a.getComponent<0>()) * (y - a.getComponent<1>()) -
                                    (b.getComponent<1>() - a.getComponent<1>()) * (x - a.getComponent<0>());
                inside = cross > 0.0f;
            }
            if (inside)
                return true;
        }
        return false;
    }
} // namespace

TEST(zvaiNavMeshGenerationFlushBoxTest, TheFloorUnderATallBoxIsNotWalkable)
{
    struct Case
    {
        const char* name;
        float x0, y0, bottom;
    };
    // A 2 x 2 x 3 m box on a 10 x 10 floor.
    const Case cases[] = {{"flush at the centre", 4, 4, 0.0f},
                          {"flush, its side on the floor's edge", 8, 4, 0.0f},
                          {"lifted 1 cm at the centre", 4, 4, 0.01f}};
    // Without region pruning a small island under the box is not swept away by chance.
    for (float minRegionArea : {5.0f, 0.0f})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (minRegionArea > 0.0f ? ", pruned" : ", unpruned"));
            zvaiNavMeshGenerationSettings s;
            s.m_enableSimplification = false;
            s.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
            s.m_characterHeight = 1.75f;
            // The overlap fixer would merge the box's bottom with the floor it lies on.
            s.m_fixupOverlappingTriangles = false;
            s.m_regionPruningSettings.m_minRegionArea = minRegionArea;
            zvGeometry* g = new zvGeometry;
            addFloor(*g, 0, 0, 10, 10, 0);
            addBox(*g, c.x0, c.y0, c.bottom, c.x0 + 2, c.y0 + 2, c.bottom + 3);
            zvaiNavMesh* mesh = new zvaiNavMesh;
            ASSERT_EQ(GENERATION_SUCCESS, zvaiNavMeshGenerationUtils::generateNavMeshOnly(s, *g, *mesh, ZV_NULL));
            EXPECT_NEAR(96.0, faceArea(*mesh, -0.1f, 0.1f), 96.0 * 1e-4);
            const float cx = c.x0 + 1, cy = c.y0 + 1;
            EXPECT_FALSE(faceUnder(*mesh, cx, cy));
            const int outside = nearestFace(*mesh, v(1, 1, 0)), centre = nearestFace(*mesh, v(cx, cy, 0));
            ASSERT_GE(outside, 0);
            if (faceUnder(*mesh, cx, cy))
            {
                EXPECT_FALSE(zvaiTest::pathBetweenFaces(*mesh, outside, centre));
            }
            mesh->removeReference();
            g->removeReference();
        }
}

TEST(zvaiNavMeshGenerationFlushBoxTest, ATwoSidedFloorUnderOpenSkyStays)
{
    // The floor's back is a downward face in its plane, as a box's bottom is, but nothing is above it.
    zvaiNavMeshGenerationSettings s;
    s.m_enableSimplification = false;
    s.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
    s.m_weldInputVertices = false;
    s.m_fixupOverlappingTriangles = false;
    zvGeometry* g = new zvGeometry;
    addFloor(*g, 0, 0, 10, 10, 0);
    addQuad(*g, v(0, 0, 0), v(0, 10, 0), v(10, 10, 0), v(10, 0, 0));
    zvaiNavMesh* mesh = new zvaiNavMesh;
    ASSERT_EQ(GENERATION_SUCCESS, zvaiNavMeshGenerationUtils::generateNavMeshOnly(s, *g, *mesh, ZV_NULL));
    EXPECT_NEAR(100.0, faceArea(*mesh, -0.1f, 0.1f), 100.0 * 1e-4);
    mesh->removeReference();
    g->removeReference();
}
