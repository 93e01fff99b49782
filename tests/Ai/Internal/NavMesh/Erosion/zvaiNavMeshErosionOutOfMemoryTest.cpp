// Erosion's silhouettes with the heap refusing its first, second, third ... allocation: a corner fan, a
// wedge piece or a band the heap could not hold whole is dropped, never read past its end, and every block
// taken is given back; with room the same calls give the silhouettes they always gave.

#include "zvaiNavMeshErosionTestMeshes.h"

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionSilhouettes.h>
#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionWallClimbing.h>
#include <Ai/Internal/NavMesh/Erosion/zvaiWallClimbingData.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>

using namespace zvaiErosionTest;
typedef zvaiNavMeshErosionSilhouettes Sil;
typedef zvaiNavMeshErosionWallClimbing Wc;

namespace
{
    /// Loops stored over every face.
    int countLoops(const zvaiNavMesh& mesh, const Sil::Store& store)
    {
        int n = 0;
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            n += store.getNumSilhouettesForFace(f);
        }
        return n;
    }

    /// The obstacle corner (5, 5) of a 4 x 4 grid of 2.5 cells without its top right quarter: the boundary
    /// edge that leaves it upward, and its face.
    int cornerEdge(const zvaiNavMesh& mesh, int& faceOut)
    {
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                const zvVector4f& a = mesh.getVertex(edge.m_a);
                const zvVector4f& b = mesh.getVertex(edge.m_b);
                if (a.getComponent(0) == 5.0f && a.getComponent(1) == 5.0f && b.getComponent(0) == 5.0f &&
                    b.getComponent(1) == 7.5f && !edge.hasOpposite())
                {
                    faceOut = f;
                    return e;
                }
            }
        }
        return -1;
    }

    /// Runs erode(mesh, store) on the failing heap, refusing from each allocation on in turn until a run
    /// needs no refusal: no run crashes or leaks, and one with room stores what a run on the usual heap does.
    void checkEachRefusal(const std::function<void(const zvaiNavMesh&, Sil::Store&)>& erode)
    {
        zvaiNavMesh mesh;
        buildGrid(mesh, 4, 4, 2.5f, {10, 11, 14, 15});
        int expected = 0;
        {
            Sil::Store store(mesh.getNumFaces());
            erode(mesh, store);
            expected = countLoops(mesh, store);
        }
        ASSERT_GT(expected, 0);
        zvTest::FailingAllocator heap;
        zvTest::ScopedHeap scoped(heap);
        int needed = 0;
        {
            const int before = heap.getNumAllocations();
            Sil::Store store(mesh.getNumFaces());
            erode(mesh, store);
            needed = heap.getNumAllocations() - before;
        }
        ASSERT_EQ(0, heap.getNumBlocksInUse());
        for (int granted = 0; granted <= needed; granted++)
        {
            SCOPED_TRACE(granted);
            {
                zvTest::MessageCapture quiet;
                heap.setAllocationsBeforeFailure(granted);
                Sil::Store store(mesh.getNumFaces());
                erode(mesh, store);
                heap.setAllocationsBeforeFailure(0x7FFFFFFF);
                if (granted == needed)
                {
                    EXPECT_EQ(expected, countLoops(mesh, store));
                }
            }
            ASSERT_EQ(0, heap.getNumBlocksInUse()) << "blocks leaked";
        }
    }
} // namespace

TEST(zvaiNavMeshErosionOutOfMemoryTest, CornerAndBandSilhouettesSurviveEachRefusedAllocation)
{
    checkEachRefusal(
        [](const zvaiNavMesh& mesh, Sil::Store& store)
        {
            int face = -1;
            const int edge = cornerEdge(mesh, face);
            Sil::extrudeCorner(mesh, face, edge, 0.5f, upZ(), 1.1636f, store);
            Sil::expandSegment(mesh, face, edge, 0.5f, upZ(), store);
        });
}

TEST(zvaiNavMeshErosionOutOfMemoryTest, WallClimbingCornerAndBandSilhouettesSurviveEachRefusedAllocation)
{
    checkEachRefusal(
        [](const zvaiNavMesh& mesh, Sil::Store& store)
        {
            zvaiWallClimbingData data(mesh);
            int face = -1;
            const int edge = cornerEdge(mesh, face);
            Wc::extrudeCorner(mesh, face, edge, 0.5f, 1.1636f, data, store);
            Wc::expandSegment(mesh, face, edge, 0.5f, data, store);
        });
}
