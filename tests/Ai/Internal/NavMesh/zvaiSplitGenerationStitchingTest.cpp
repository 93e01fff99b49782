// Stitching across chunk borders on three scenes (a floor with boxes, a
// rolling terrain, a two-storey building), split 2 x 2 and adaptively, under
// the options that keep the chunk borders: the result is a sound mesh with the
// unsplit run's area and pieces, and no boundary edge runs along an inner
// chunk border (SIMPLIFY_INDIVIDUALLY, which simplifies chunk sides like any
// boundary, only on the scenes where no corner meets a chunk side).

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Support/zvTestSupport.h>

#include "zvaiSplitGenerationTestScene.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using namespace zvaiGenerationScenes;
    typedef zvaiSplitGenerationUtils Utils;

    /// Boundary edges lying along a chunk box side that is not on the domain's outside.
    int boundaryEdgesOnInnerBorders(const zvaiNavMesh& mesh, const zvArray<zvAabb>& boxes, const zvAabb& domain)
    {
        const float eps = 1e-3f;
        int count = 0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.m_faces[f];
            for (int e = face.m_startEdgeIndex; e < face.m_startEdgeIndex + face.m_numEdges; ++e)
            {
                const zvaiNavMesh::Edge& edge = mesh.m_edges[e];
                if (edge.hasOpposite())
                    continue;
                const zvVector4f& a = mesh.m_vertices[edge.m_a];
                const zvVector4f& b = mesh.m_vertices[edge.m_b];
                bool onBorder = false;
                for (const zvAabb& box : boxes)
                {
                    for (int axis = 0; axis < 2; ++axis)
                    {
                        for (float side : {box.m_min.getComponent(axis), box.m_max.getComponent(axis)})
                        {
                            const bool inner = std::fabs(side - domain.m_min.getComponent(axis)) > eps &&
                                               std::fabs(side - domain.m_max.getComponent(axis)) > eps;
                            onBorder = onBorder || (inner && std::fabs(a.getComponent(axis) - side) < eps &&
                                                    std::fabs(b.getComponent(axis) - side) < eps);
                        }
                    }
                }
                count += onBorder ? 1 : 0;
            }
        }
        return count;
    }

    void addTerrain(zvGeometry& g)
    {
        const int n = 30;
        const float size = 40.0f;
        auto h = [](float x, float y) { return 0.6f * std::sin(0.25f * x) * std::cos(0.2f * y); };
        for (int j = 0; j < n; ++j)
        {
            for (int i = 0; i < n; ++i)
            {
                const float x0 = size * i / n, x1 = size * (i + 1) / n, y0 = size * j / n, y1 = size * (j + 1) / n;
                addQuad(g, v(x0, y0, h(x0, y0)), v(x1, y0, h(x1, y0)), v(x1, y1, h(x1, y1)), v(x0, y1, h(x0, y1)));
            }
        }
    }

    void addBuilding(zvGeometry& g)
    {
        addFloor(g, 0, 0, 40, 40, 0);
        // An upper storey over half the ground, reached by a ramp that crosses a chunk border.
        addFloor(g, 0, 24, 40, 40, 3.0f);
        addQuad(g, v(26, 4, 0), v(32, 4, 0), v(32, 24, 3.0f), v(26, 24, 3.0f));
        addBox(g, 6, 6, 0, 10, 10, 3.0f);
    }
} // namespace

namespace
{
    enum Checks
    {
        /// A sound mesh with the unsplit run's area.
        SOUND_WITH_AREA = 1,
        /// Also the unsplit run's pieces, and no boundary edge along an inner chunk border under the options
        /// that keep the chunk borders out of the chunks' border simplification.
        JOINED_ACROSS_BORDERS = 2,
        /// The same under SIMPLIFY_INDIVIDUALLY, which simplifies a chunk's sides like any other boundary: it
        /// may cut a corner where an obstacle meets a chunk side, leaving a sliver open there.
        JOINED_ACROSS_UNPROTECTED_BORDERS = 4,
        JOINED_EVERYWHERE = JOINED_ACROSS_BORDERS | JOINED_ACROSS_UNPROTECTED_BORDERS
    };

    struct Run
    {
        void (*scene)(zvGeometry&);
        int method;
        int checks;
    };

    void checkRuns(const std::vector<Run>& runs, bool fixOverlaps = false)
    {
        // The borders are joined by the edge matching that the module's start-up installs.
        zvModuleRegistration::registerModule();
        for (size_t r = 0; r < runs.size(); ++r)
        {
            zvaiNavMeshGenerationSettings settings;
            settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
            settings.m_fixupOverlappingTriangles = fixOverlaps;
            zvGeometry* geometry = new zvGeometry;
            runs[r].scene(*geometry);
            zvaiNavMesh* whole = new zvaiNavMesh;
            ASSERT_EQ(GENERATION_SUCCESS,
                      zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *geometry, *whole, ZV_NULL));
            const double wholeArea = zvaiSplitTest::meshArea(*whole);
            for (int option :
                 {Utils::SIMPLIFY_INDIVIDUALLY, Utils::SIMPLIFY_INDIVIDUALLY_BORDER_PRESERVE, Utils::SIMPLIFY_TWO_PASS})
            {
                SCOPED_TRACE(testing::Message() << "run " << r << " option " << option);
                Utils::Settings split;
                split.m_simplificationOptions = zvUint8(option);
                split.m_splitMethod = zvUint8(runs[r].method);
                split.m_numX = 2;
                split.m_numY = 2;
                split.m_maxSplits = 2;
                split.m_desiredTrisPerChunk = geometry->m_triangles.getSize() / 6;
                zvaiNavMesh* mesh = new zvaiNavMesh;
                ASSERT_EQ(ZV_SUCCESS,
                          Utils::generateSplitNavMesh(settings, split, *geometry, *mesh, ZV_NULL, ZV_NULL).m_enum);
                EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*mesh, true));
                EXPECT_NEAR(wholeArea, zvaiSplitTest::meshArea(*mesh), 0.01 * wholeArea);
                if (runs[r].checks & JOINED_EVERYWHERE)
                {
                    EXPECT_EQ(zvaiSplitTest::countComponents(*whole), zvaiSplitTest::countComponents(*mesh));
                }
                const int joined =
                    option == Utils::SIMPLIFY_INDIVIDUALLY ? JOINED_ACROSS_UNPROTECTED_BORDERS : JOINED_ACROSS_BORDERS;
                if (runs[r].checks & joined)
                {
                    zvArray<zvAabb> boxes;
                    ASSERT_TRUE(Utils::computeChunkAabbs(*geometry, split, Utils::getUpAxis(settings.m_up),
                                                         settings.m_boundsAabb, boxes)
                                    .isSuccess());
                    zvAabb domain = boxes[0];
                    for (const zvAabb& box : boxes)
                        domain.includeAabb(box);
                    EXPECT_EQ(boundaryEdgesOnInnerBorders(*whole, boxes, domain),
                              boundaryEdgesOnInnerBorders(*mesh, boxes, domain));
                }
                mesh->removeReference();
            }
            whole->removeReference();
            geometry->removeReference();
        }
    }
} // namespace

TEST(zvaiSplitGenerationStitchingTest, StitchedScenesMatchTheUnsplitRun)
{
    checkRuns({{zvaiSplitTest::addFloorWithBoxes, Utils::SPLIT_UNIFORM, SOUND_WITH_AREA | JOINED_EVERYWHERE},
               {addBuilding, Utils::SPLIT_UNIFORM, SOUND_WITH_AREA | JOINED_EVERYWHERE},
               {addTerrain, Utils::SPLIT_UNIFORM, SOUND_WITH_AREA},
               {zvaiSplitTest::addFloorWithBoxes, Utils::SPLIT_ADAPTIVE, SOUND_WITH_AREA},
               {addTerrain, Utils::SPLIT_ADAPTIVE, SOUND_WITH_AREA},
               {addBuilding, Utils::SPLIT_ADAPTIVE, SOUND_WITH_AREA}});
}

TEST(zvaiSplitGenerationStitchingTest, SlopedAndAdaptiveSplitsJoinAcrossEveryBorder)
{
    checkRuns({{addTerrain, Utils::SPLIT_UNIFORM, JOINED_EVERYWHERE},
               {zvaiSplitTest::addFloorWithBoxes, Utils::SPLIT_ADAPTIVE, JOINED_ACROSS_BORDERS},
               {addBuilding, Utils::SPLIT_ADAPTIVE, JOINED_ACROSS_BORDERS}});
}

// Without the edge matching only edges meeting end to end join, so the short pieces the chunk boxes cut
// from a slope's faces stay open: the run says so.
TEST(zvaiSplitGenerationStitchingTest, ARunWithoutTheModulesStartUpWarnsThatBordersMayStayOpen)
{
    zvModuleRegistration::registerModule();
    const zvaiNavMeshEdgeMatchingHooks::MatchEdgePairFunc installed = zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair;
    zvaiNavMeshGenerationSettings settings;
    settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
    zvGeometry* geometry = new zvGeometry;
    addTerrain(*geometry);
    Utils::Settings split;
    split.m_simplificationOptions = Utils::SIMPLIFY_INDIVIDUALLY;
    for (const bool withMatching : {true, false})
    {
        zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair = withMatching ? installed : ZV_NULL;
        zvTest::MessageCapture capture;
        zvaiNavMesh* mesh = new zvaiNavMesh;
        const zvResult result = Utils::generateSplitNavMesh(settings, split, *geometry, *mesh, ZV_NULL, ZV_NULL);
        zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair = installed;
        EXPECT_EQ(ZV_SUCCESS, result.m_enum);
        EXPECT_EQ(!withMatching, capture.hasId(0x5D1C47A3)) << withMatching;
        mesh->removeReference();
    }
    geometry->removeReference();
}

// With the overlap fixer on, the bottoms of closed solids stay out of the floor's groups, so each chunk's
// floor is not retriangulated round them and every chunk-border edge joins.
TEST(zvaiSplitGenerationStitchingTest, ChunksWhoseOverlapsWereFixedJoinAcrossEveryBorder)
{
    checkRuns({{zvaiSplitTest::addFloorWithBoxes, Utils::SPLIT_UNIFORM, SOUND_WITH_AREA | JOINED_EVERYWHERE},
               {addBuilding, Utils::SPLIT_UNIFORM, SOUND_WITH_AREA | JOINED_EVERYWHERE}},
              true);
}
