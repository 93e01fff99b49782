/*
 * Runs applyErosion on small grid meshes and checks what a character width does to them. With
 * BLOCK_EDGES the cross edges of a corridor that is too narrow lose their links while the faces
 * stay; with SHRINK_NAV_MESH the mesh is replaced by a smaller one. A strip is built, settings are
 * made for it, and linked edges or area are measured after the call. The settings are reference
 * counted, and the test that asked for them gives them back.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestSupport.h>

#include "Erosion/zvaiNavMeshErosionTestMeshes.h"
#include "zvaiNavMeshOutOfMemory.h"

#include <gtest/gtest.h>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    /// nx cells of 1 x depth along x, joined by cross edges of length depth.
    void buildStrip(zvaiNavMesh& mesh, int nx, int ny, float depth)
    {
        zvaiTest::buildGrid(mesh, nx, ny);
        for (zvVector4f& v : mesh.m_vertices)
        {
            v.setComponent<1>(v.getComponent<1>() * depth);
        }
    }

    // Both halves of a link are counted, so a strip of 4 cells with 3 cross edges gives 6, and a 2
    // x 2 grid with 4 inner edges gives 8.
    int countLinkedEdges(const zvaiNavMesh& mesh)
    {
        int n = 0;
        for (const zvaiNavMesh::Edge& e : mesh.m_edges)
        {
            n += e.hasOpposite() ? 1 : 0;
        }
        return n;
    }

    // The caller owns the reference that comes with new and ends it with removeReference.
    // Simplification is turned off here, so a test that wants it must set it after this call.
    zvaiNavMeshGenerationSettings* widthSettings(float width, Settings::CharacterWidthUsage usage)
    {
        zvaiNavMeshGenerationSettings* s = new zvaiNavMeshGenerationSettings();
        s->m_minCharacterWidth = width;
        s->m_characterWidthUsage = zvUint8(usage);
        s->m_enableSimplification = false;
        return s;
    }
} // namespace

TEST(zvaiNavMeshGenerationNarrowEdgesTest, EdgesNarrowerThanTheCharacterBetweenWallsAreCut)
{
    // linkedAfter is the result of countLinkedEdges after erosion: for the 4-cell strip 6 means
    // untouched and 0 means four separate faces. In the 2 x 2 row the inner edges meet at the
    // centre vertex, so they keep their 8 halves although their length 1 is below the width 2.
    struct Row
    {
        const char* what;
        int nx, ny;
        float depth, width;
        Settings::CharacterWidthUsage usage;
        bool simplification;
        int linkedAfter;
    } rows[] = {
        {"width 0 blocks nothing", 4, 1, 0.5f, 0.0f, Settings::BLOCK_EDGES, false, 6},
        {"width 0 erodes nothing", 4, 1, 0.5f, 0.0f, Settings::SHRINK_NAV_MESH, false, 6},
        {"a 0.5 m corridor for 0.6 m is cut at every cross edge", 4, 1, 0.5f, 0.6f, Settings::BLOCK_EDGES, false, 0},
        {"the same before simplification", 4, 1, 0.5f, 0.6f, Settings::BLOCK_EDGES, true, 0},
        {"and stays whole for 0.4 m", 4, 1, 0.5f, 0.4f, Settings::BLOCK_EDGES, false, 6},
        {"an edge exactly as long as the width stays", 4, 1, 0.5f, 0.5f, Settings::BLOCK_EDGES, false, 6},
        {"edges with one end inside the mesh stay", 2, 2, 1.0f, 2.0f, Settings::BLOCK_EDGES, false, 8},
        {"no width usage", 4, 1, 0.5f, 0.6f, Settings::NONE, false, 6},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        zvaiNavMesh mesh;
        buildStrip(mesh, row.nx, row.ny, row.depth);
        zvaiNavMeshGenerationSettings* settings = widthSettings(row.width, row.usage);
        settings->m_enableSimplification = row.simplification;
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, Utils::applyErosion(mesh, *settings, ZV_NULL, ZV_NULL));
        EXPECT_EQ(row.linkedAfter, countLinkedEdges(mesh));
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
        const zvaiNavMesh::Edge& first = mesh.getEdge(0);
        // Both parts of a link have to go together: an edge left with an opposite face but no
        // opposite edge, or the reverse, fails here.
        EXPECT_EQ(first.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY, first.m_oppositeFace == ZVAI_INVALID_PACKED_KEY);
        settings->removeReference();
    }
}

TEST(zvaiNavMeshGenerationNarrowEdgesTest, ShrinkingRebuildsAnInvalidBoxFirst)
{
    zvaiNavMesh mesh;
    buildStrip(mesh, 4, 1, 0.5f);
    mesh.m_aabb.setEmpty();
    zvaiNavMeshGenerationSettings* settings = widthSettings(0.3f, Settings::SHRINK_NAV_MESH);
    settings->m_characterHeight = 2.0f;
    zvTest::MessageCapture capture;
    ASSERT_EQ(ZV_SUCCESS, Utils::applyErosion(mesh, *settings, ZV_NULL, ZV_NULL));
    // The eroded strip replaces the mesh: 4 x 0.5 less 0.15 on every side.
    EXPECT_EQ(0.15f, mesh.m_erosionRadius);
    ASSERT_TRUE(mesh.m_aabb.isValid());
    EXPECT_NEAR(3.7 * 0.2, zvaiErosionTest::meshArea(mesh), 1e-3);
    settings->removeReference();
}

TEST(zvaiNavMeshGenerationNarrowEdgesTest, OutOfMemoryIsReportedAndChangesNothing)
{
    // Only blocking runs under the refusing heap: the AI world that erosion cuts in does not survive
    // refused allocations while it is built.
    for (const Settings::CharacterWidthUsage usage : {Settings::BLOCK_EDGES})
    {
        SCOPED_TRACE(usage);
        zvaiTest::FailingHeap heap;
        zvaiNavMesh mesh;
        buildStrip(mesh, 4, 1, 0.5f);
        mesh.m_aabb.setEmpty();
        // One point makes the box valid again, though it has no size and does not span the strip.
        mesh.m_aabb.includePoint(zvVector4f(0, 0, 0));
        zvaiNavMeshGenerationSettings* settings = widthSettings(0.6f, usage);
        settings->m_enableSimplification = true;
        // The second callback expects the mesh as built. That can hold only after a refused run,
        // because the run that succeeds unlinks the 3 cross edges and leaves the count of 0
        // expected below.
        EXPECT_TRUE(heap.failEachAllocationInTurn([&]
                                                  { return Utils::applyErosion(mesh, *settings, ZV_NULL, ZV_NULL); },
                                                  [&]
                                                  {
                                                      ASSERT_EQ(4, mesh.getNumFaces());
                                                      ASSERT_EQ(6, countLinkedEdges(mesh));
                                                  }));
        EXPECT_EQ(0, countLinkedEdges(mesh));
        settings->removeReference();
    }
}
