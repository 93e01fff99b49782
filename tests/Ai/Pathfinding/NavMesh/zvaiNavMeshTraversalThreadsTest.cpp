/*
 * Checks that clearance queries made by eight threads on one shared section give the same answers
 * as a single thread, and leave the same cached values. The queries fill the section's caches as
 * they run, so the threads race to compute and store the same entries. One world is queried alone
 * for the expected results, then an identical one is queried by all threads at once, and both
 * answers and cache bits are compared.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshClearanceTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

using zvaiTest::upZ;
typedef zvaiNavMeshTraversalUtils Utils;

namespace
{
    /// Every crossing of every face at a few diameters, then every vertex's flood, in one order.
    std::vector<zvReal> runQueries(zvaiTest::ClearanceWorld& world)
    {
        // Made inside the call, so each thread works with its own accessor while the world is
        // shared.
        zvaiSectionAccessor accessor(*world.m_collection);
        const zvaiNavMeshInstance& instance = world.section(0);
        std::vector<zvReal> answers;
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = instance.getFace(f);
            for (int x = 0; x < face.m_numEdges; ++x)
            {
                for (int y = 0; y < face.m_numEdges; ++y)
                {
                    if (x == y)
                    {
                        continue;
                    }
                    const int ex = face.m_startEdgeIndex + x, ey = face.m_startEdgeIndex + y;
                    zvVector4f ea, eb, xa, xb;
                    instance.getEdgePointsWorld(ex, ea, eb);
                    instance.getEdgePointsWorld(ey, xa, xb);
                    for (zvReal d : {0.5f, 1.2f, 2.1f, 3.3f})
                    {
                        // The yes or no answer is stored as 1 or 0 beside the clearances. The
                        // entry edge is passed end first (eb, ea), the exit edge start first.
                        answers.push_back(Utils::checkFaceCrossingClearance(
                            d, accessor, zvaiGetPackedKey(0, f), face, upZ(), instance.getEdge(ex),
                            instance.getEdge(ey), zvaiGetPackedKey(0, ex), zvaiGetPackedKey(0, ey), eb, ea, xa, xb));
                    }
                }
            }
            for (int k = 0; k < face.m_numEdges; ++k)
            {
                zvSimdReal value;
                Utils::computeVertexGlobalClearance(value, accessor, zvaiGetPackedKey(0, f),
                                                    instance.getEdge(face.m_startEdgeIndex + k), upZ(),
                                                    zvSimdReal(instance.m_maxGlobalClearance));
                answers.push_back(value.getReal());
            }
        }
        return answers;
    }

    // Raw bits make the comparison exact, with the face entries first and the vertex entries after
    // them.
    std::vector<zvInt16> cacheBits(const zvaiNavMeshInstance& instance)
    {
        std::vector<zvInt16> bits;
        for (const zvHalf& h : instance.m_clearanceCache)
        {
            bits.push_back(h.getBits());
        }
        for (const zvHalf& h : instance.m_globalClearanceCache)
        {
            bits.push_back(h.getBits());
        }
        return bits;
    }
} // namespace

TEST(NavMeshTraversalThreads, EightThreadsOnOneInstanceAnswerAsOneDoes)
{
    const int n = 10;
    // The same hole list builds both worlds, so their faces, edges and cache entries correspond
    // index by index.
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 5);
    zvaiTest::ClearanceWorld single(zvaiTest::gridWithHoles(n, n, holes));
    single.add();
    const std::vector<zvReal> expected = runQueries(single);
    const std::vector<zvInt16> expectedCaches = cacheBits(single.section(0));

    zvaiTest::ClearanceWorld shared(zvaiTest::gridWithHoles(n, n, holes));
    shared.add();
    const int numThreads = 8;
    // Sized before the threads start, so each writes to its own element and the outer vector does
    // not move.
    std::vector<std::vector<zvReal>> answers(numThreads);
    std::latch start(numThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < numThreads; ++i)
    {
        threads.emplace_back(
            [&, i]()
            {
                zvTest::ScopedThreadRouter router("traversal");
                // Holds each thread until all eight are ready, so that their queries overlap on
                // caches that are still unfilled.
                start.arrive_and_wait();
                answers[i] = runQueries(shared);
            });
    }
    for (std::thread& t : threads)
    {
        // Joining comes before the answers are read, as it makes each thread's writes visible
        // here.
        t.join();
    }
    for (int i = 0; i < numThreads; ++i)
    {
        EXPECT_EQ(expected, answers[i]) << "thread " << i;
    }
    EXPECT_EQ(expectedCaches, cacheBits(shared.section(0)));
}
