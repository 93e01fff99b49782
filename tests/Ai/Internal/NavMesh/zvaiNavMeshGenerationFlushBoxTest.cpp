// A closed box taller than the character standing on a floor: the floor under it must go, whether
// its bottom lies flush on the floor, its side is also flush with the floor's edge or it is lifted.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include "zvaiNavMeshGenerationScenes.h"
#include "zvaiNavMeshTestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
    using namespace zvaiGenerationScenes;

    /// A face at floor height (its vertices within 0.1 of z = 0) holding (x, y) in its plan, else -1.
    int floorFaceAt(const zvaiNavMesh& mesh, float x, float y)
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
                inside = cross > 0.0f && std::fabs(a.getComponent<2>()) < 0.1f;
            }
            if (inside)
                return f;
        }
        return -1;
    }
} // namespace

TEST(zvaiNavMeshGenerationFlushBoxTest, TheFloorUnderATallBoxIsNotWalkable)
{
    struct Case
    {
        const char* name;
        float x0, y0, bottom;
        // Sunk into the floor, the box's walls cut the floor round its footprint a few millimetres wide
        // and leave the footprint an island that nothing above reaches within a walker's height: only
        // region pruning takes it away.
        bool islandUnpruned;
        double areaTolerance;
        // The floor as a grid of 1 m cells, two triangles each, with which welding joins the box's
        // bottom corner to corner.
        bool grid = false;
    };
    // A 2 x 2 x 3 m box on a 10 x 10 floor.
    const Case cases[] = {{"flush at the centre", 4, 4, 0.0f, false, 1e-4},
                          {"flush, its side on the floor's edge", 8, 4, 0.0f, false, 1e-4},
                          {"lifted 1 cm at the centre", 4, 4, 0.01f, false, 1e-4},
                          {"sunk 1 cm at the centre", 4, 4, -0.01f, true, 1e-3},
                          {"flush at the centre of a grid floor", 4, 4, 0.0f, false, 1e-4, true}};
    // Without region pruning a small island under the box is not swept away by chance. The overlap
    // fixer, on by default, sees the flush box's bottom lying on the floor.
    for (bool fixOverlaps : {true, false})
        for (float minRegionArea : {5.0f, 0.0f})
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(c.name) + (minRegionArea > 0.0f ? ", pruned" : ", unpruned") +
                             (fixOverlaps ? ", overlaps fixed" : ", overlaps left"));
                zvaiNavMeshGenerationSettings s;
                s.m_enableSimplification = false;
                s.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
                s.m_characterHeight = 1.75f;
                s.m_fixupOverlappingTriangles = fixOverlaps;
                s.m_regionPruningSettings.m_minRegionArea = minRegionArea;
                zvGeometry* g = new zvGeometry;
                if (c.grid)
                    addTerrain(*g, 10, 1.0f, 0, 0, [](float, float) { return 0.0f; });
                else
                    addFloor(*g, 0, 0, 10, 10, 0);
                addBox(*g, c.x0, c.y0, c.bottom, c.x0 + 2, c.y0 + 2, c.bottom + 3);
                zvaiNavMesh* mesh = new zvaiNavMesh;
                ASSERT_EQ(GENERATION_SUCCESS, zvaiNavMeshGenerationUtils::generateNavMeshOnly(s, *g, *mesh, ZV_NULL));
                const bool island = c.islandUnpruned && minRegionArea == 0.0f;
                const double footprint = island ? 4.0 : 0.0;
                EXPECT_NEAR(96.0 + footprint, faceArea(*mesh, -0.1f, 0.1f), (96.0 + footprint) * c.areaTolerance);
                // Off the footprint's diagonals, where a face edge could hide a face from the probe.
                const int under = floorFaceAt(*mesh, c.x0 + 1.3f, c.y0 + 0.6f);
                EXPECT_EQ(island, under >= 0);
                const int outside = nearestFace(*mesh, v(1, 1, 0));
                ASSERT_GE(outside, 0);
                if (under >= 0)
                {
                    EXPECT_FALSE(zvaiTest::pathBetweenFaces(*mesh, outside, under));
                }
                mesh->removeReference();
                g->removeReference();
            }
}

TEST(zvaiNavMeshGenerationFlushBoxTest, ATwoSidedFloorStaysUnderOpenSkyAndUnderACeiling)
{
    // The floor's back is a downward face in its plane, as a box's bottom is, but no solid stands on it:
    // nothing above, a storey's floor 3 m up or a ceiling's underside there.
    enum Above
    {
        OPEN_SKY,
        STOREY,
        CEILING
    };
    for (bool weld : {true, false})
        for (bool fixOverlaps : {true, false})
            for (Above above : {OPEN_SKY, STOREY, CEILING})
            {
                SCOPED_TRACE(std::string(weld ? "welded" : "not welded") +
                             (fixOverlaps ? ", overlaps fixed" : ", overlaps left") +
                             (above == OPEN_SKY ? ", open sky"
                              : above == STOREY ? ", under a storey"
                                                : ", under a ceiling"));
                zvaiNavMeshGenerationSettings s;
                s.m_enableSimplification = false;
                s.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
                s.m_weldInputVertices = weld;
                s.m_fixupOverlappingTriangles = fixOverlaps;
                zvGeometry* g = new zvGeometry;
                addFloor(*g, 0, 0, 10, 10, 0);
                addQuad(*g, v(0, 0, 0), v(0, 10, 0), v(10, 10, 0), v(10, 0, 0));
                if (above == STOREY)
                    addFloor(*g, 0, 0, 10, 10, 3);
                if (above == CEILING)
                    addQuad(*g, v(0, 0, 3), v(0, 10, 3), v(10, 10, 3), v(10, 0, 3));
                zvaiNavMesh* mesh = new zvaiNavMesh;
                ASSERT_EQ(GENERATION_SUCCESS, zvaiNavMeshGenerationUtils::generateNavMeshOnly(s, *g, *mesh, ZV_NULL));
                EXPECT_NEAR(100.0, faceArea(*mesh, -0.1f, 0.1f), 100.0 * 1e-4);
                mesh->removeReference();
                g->removeReference();
            }
}
