#include "zvgpCgoTestUtil.h"

#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgo.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <vector>

namespace
{
    using namespace zvgpCgoTest;

    bool sameGeometry(const zvGeometry& a, const zvGeometry& b)
    {
        return a.m_vertices.getSize() == b.m_vertices.getSize() && a.m_triangles.getSize() == b.m_triangles.getSize() &&
               std::memcmp(a.m_vertices.begin(), b.m_vertices.begin(),
                           sizeof(zvVector4f) * size_t(a.m_vertices.getSize())) == 0 &&
               std::memcmp(a.m_triangles.begin(), b.m_triangles.begin(),
                           sizeof(zvGeometry::Triangle) * size_t(a.m_triangles.getSize())) == 0;
    }

    void copyInto(const zvGeometry& from, zvGeometry& to)
    {
        to.m_vertices.clear();
        to.m_triangles.clear();
        to.m_vertices.append(from.m_vertices.begin(), from.m_vertices.getSize());
        to.m_triangles.append(from.m_triangles.begin(), from.m_triangles.getSize());
    }

    /// Answers false at the steps listed, true otherwise; counts every step.
    class ScriptedProgress : public zvgpCgo::IProgress
    {
    public:
        explicit ScriptedProgress(std::vector<int> refusals) : m_refusals(std::move(refusals)) {}
        bool step(const zvgpCgoInternal&, float cost, int, int) override
        {
            m_costs.push_back(cost);
            const int n = int(m_costs.size());
            for (int r : m_refusals)
            {
                if (r == n || r < 0)
                {
                    return false;
                }
            }
            return true;
        }
        std::vector<int> m_refusals;
        std::vector<float> m_costs;
    };

} // namespace

TEST(zvgpCgoConfig, RecordLayoutHoldsTheDefaultsInOrder)
{
    const zvgpCgo::Config c;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&c);
    enum Kind
    {
        I32,
        F32,
        I16,
        I8
    };
    struct Field
    {
        int offset;
        Kind kind;
        double value;
    };
    const Field fields[] = {{0, I32, 0},           {4, I32, 0},     {8, F32, 3.40282e38}, {12, F32, 0},
                            {16, F32, 3.40282e38}, {20, F32, 0},    {24, F32, 3.1415927}, {28, F32, 0},
                            {32, F32, 0},          {36, F32, 1e-7}, {40, I32, 0},         {44, I16, 0},
                            {46, I8, 0},           {47, I8, 1},     {48, I16, 0},         {50, I8, 0},
                            {52, I32, 0},          {56, I32, 8},    {60, F32, -1e-4},     {64, F32, 1e-5},
                            {68, I8, 1},           {69, I8, 1},     {70, I16, 0}};
    for (const Field& f : fields)
    {
        double v = 0;
        if (f.kind == F32)
        {
            float x;
            std::memcpy(&x, bytes + f.offset, 4);
            v = x;
            EXPECT_EQ(x, float(f.value)) << "offset " << f.offset;
            continue;
        }
        if (f.kind == I32)
        {
            zvInt32 x;
            std::memcpy(&x, bytes + f.offset, 4);
            v = x;
        }
        else if (f.kind == I16)
        {
            zvInt16 x;
            std::memcpy(&x, bytes + f.offset, 2);
            v = x;
        }
        else
        {
            v = bytes[f.offset];
        }
        EXPECT_EQ(v, f.value) << "offset " << f.offset;
    }
}

TEST(zvgpCgo, LimitsThatAllowNoCollapseLeaveTheGeometry)
{
    zvGeometry input;
    makeSphere(input, 12, 8, 0.01f, 5);
    struct Case
    {
        float maxError;
        int minVertices;
    };
    const Case cases[] = {{0.0f, 0}, {3.40282e38f, input.m_vertices.getSize()}, {3.40282e38f, 100000}};
    for (const Case& c : cases)
    {
        zvGeometry g;
        copyInto(input, g);
        zvgpCgo::Config config;
        config.m_maxError = c.maxError;
        config.m_minVertices = c.minVertices;
        ScriptedProgress progress({});
        zvgpCgo::optimize(config, g, &progress, ZV_NULL);
        EXPECT_TRUE(progress.m_costs.empty());
        EXPECT_EQ(g.m_triangles.getSize(), input.m_triangles.getSize());
    }
}

TEST(zvgpCgo, StopsAtTheVertexFloorAndReportsToTheTrackerOnce)
{
    zvGeometry g;
    makeSphere(g, 16, 10, 0.0f, 1);
    zvgpCgo::Config config;
    config.m_minVertices = 40;
    config.m_multiPass = true;
    RecordingTracker tracker;
    zvgpCgo::optimize(config, g, ZV_NULL, &tracker);
    EXPECT_GE(g.m_vertices.getSize(), 40);
    EXPECT_LT(g.m_triangles.getSize(), 2 * 16 * 9);
    EXPECT_FALSE(tracker.m_costs.empty());
}

// The clusters of merged triangles reach whoever can see them: a tracker is told of them, and a
// progress finds them in the optimiser it is handed, the closed sphere's two triangles for each
// collapse so far.
TEST(zvgpCgo, ClustersReachTheTrackerAndTheProgress)
{
    class ClusterProgress : public zvgpCgo::IProgress
    {
    public:
        bool step(const zvgpCgoInternal& optimiser, float, int numVertices, int) override
        {
            int merged = 0;
            for (const zvgpCgoInternal::VertexInfo& v : optimiser.m_vertices)
            {
                merged += v.m_cluster.getSize();
            }
            EXPECT_EQ(merged, 2 * (m_startVertices - numVertices));
            m_largest = std::max(m_largest, merged);
            return true;
        }
        int m_startVertices = 0;
        int m_largest = 0;
    };
    for (const bool withProgress : {false, true})
    {
        SCOPED_TRACE(withProgress);
        zvGeometry g;
        makeSphere(g, 16, 10, 0.01f, 3);
        zvgpCgo::Config config;
        config.m_minVertices = 60;
        const int numTriangles = g.m_triangles.getSize();
        ClusterProgress progress;
        progress.m_startVertices = g.m_vertices.getSize();
        RecordingTracker tracker;
        zvgpCgo::optimize(config, g, withProgress ? &progress : ZV_NULL, withProgress ? ZV_NULL : &tracker);
        ASSERT_LT(g.m_triangles.getSize(), numTriangles - 20);
        if (withProgress)
        {
            EXPECT_GT(progress.m_largest, 20);
        }
        else
        {
            EXPECT_GT(tracker.m_clusterCalls, 10);
        }
    }
}

TEST(zvgpCgo, RefusedStepEndsOnlyItsRound)
{
    zvGeometry input;
    makeSphere(input, 16, 10, 0.01f, 9);
    zvgpCgo::Config config;
    config.m_maxError = 0.05f;

    zvGeometry free;
    copyInto(input, free);
    ScriptedProgress all({});
    zvgpCgo::optimize(config, free, &all, ZV_NULL);
    ASSERT_GT(all.m_costs.size(), 10u);

    zvGeometry refused;
    copyInto(input, refused);
    ScriptedProgress once({4});
    zvgpCgo::optimize(config, refused, &once, ZV_NULL);
    // The round after the refusal starts again from the cheapest re-costed collapse and goes on.
    ASSERT_GT(once.m_costs.size(), 10u);
    EXPECT_LT(refused.m_triangles.getSize(), input.m_triangles.getSize() - 20);
    for (size_t i = 0; i < 4; i++)
    {
        EXPECT_EQ(once.m_costs[i], all.m_costs[i]);
    }
}

TEST(zvgpCgo, ProgressRefusingEveryStepEndsWithoutChange)
{
    zvGeometry input, g;
    makeSphere(input, 12, 8, 0.01f, 2);
    copyInto(input, g);
    zvgpCgo::Config config;
    ScriptedProgress never({-1});
    zvgpCgo::optimize(config, g, &never, ZV_NULL);
    EXPECT_EQ(never.m_costs.size(), 1u);
    EXPECT_EQ(g.m_triangles.getSize(), input.m_triangles.getSize());
}

// Unwatched, the optimiser leaves the collapses costing the limit or more out of its queue; a progress,
// which may read the queue at every step, keeps them there. Both give the same geometry, with and
// without a bound on the rise of the cost within a round.
TEST(zvgpCgo, AWatchingProgressSeesTheUnwatchedOutput)
{
    zvGeometry input;
    makeSphere(input, 60, 30, 0.003f, 9);
    for (const float increment : {0.0f, 0.002f})
    {
        SCOPED_TRACE(testing::Message() << "increment " << increment);
        zvgpCgo::Config config;
        config.m_maxError = 0.01f;
        config.m_maxErrorIncrement = increment;
        zvGeometry unwatched, watched;
        copyInto(input, unwatched);
        copyInto(input, watched);
        zvgpCgo::optimize(config, unwatched, ZV_NULL, ZV_NULL);
        ScriptedProgress all({});
        zvgpCgo::optimize(config, watched, &all, ZV_NULL);
        EXPECT_LT(unwatched.m_triangles.getSize(), input.m_triangles.getSize() / 3);
        EXPECT_TRUE(sameGeometry(unwatched, watched));
    }
}

// A multi-pass run repeats until a pass removes nothing, on one optimiser and its queue: it leaves
// the geometry, and tells the tracker, what single passes run one after the other do, the first with
// the tracker, and its result is a fixed point of one more pass.
TEST(zvgpCgo, MultiPassRunsItsPassesUntilOneRemovesNothing)
{
    zvGeometry input;
    makeBox(input, 6, 0.01f, 4);
    zvgpCgo::Config config;
    config.m_maxError = 0.02f;
    config.m_maxErrorIncrement = 1e-3f;
    ScopedThreadCount threads(8);
    for (const bool withTracker : {false, true})
    {
        SCOPED_TRACE(withTracker ? "tracker" : "none");
        zvGeometry passes, multi;
        copyInto(input, passes);
        copyInto(input, multi);
        RecordingTracker byPass, byRun;
        config.m_multiPass = false;
        int numPasses = 0;
        for (int before = -1; passes.m_triangles.getSize() != before; numPasses++)
        {
            before = passes.m_triangles.getSize();
            zvgpCgo::optimize(config, passes, ZV_NULL, withTracker && numPasses == 0 ? &byPass : ZV_NULL);
        }
        ASSERT_GE(numPasses, 3);
        config.m_multiPass = true;
        zvgpCgo::optimize(config, multi, ZV_NULL, withTracker ? &byRun : ZV_NULL);
        EXPECT_TRUE(sameGeometry(passes, multi));
        EXPECT_EQ(byRun.m_costs, byPass.m_costs);
        EXPECT_EQ(byRun.m_flips, byPass.m_flips);
        EXPECT_EQ(byRun.m_clusterCalls, byPass.m_clusterCalls);
    }
}

TEST(zvgpCgo, SameGeometryWithOneAndEightQueueWorkers)
{
    zvGeometry input;
    makeSphere(input, 24, 14, 0.01f, 6);
    zvgpCgo::Config config;
    config.m_maxError = 0.03f;
    config.m_multiPass = true;
    zvGeometry one, eight;
    copyInto(input, one);
    copyInto(input, eight);
    {
        ScopedThreadCount threads(1);
        zvgpCgo::optimize(config, one, ZV_NULL, ZV_NULL);
    }
    {
        ScopedThreadCount threads(8);
        zvgpCgo::optimize(config, eight, ZV_NULL, ZV_NULL);
    }
    EXPECT_LT(one.m_triangles.getSize(), input.m_triangles.getSize());
    EXPECT_TRUE(sameGeometry(one, eight));
}

namespace
{
    /// Refuses the first request of one size, passing every other request on.
    class RefuseFirstOfSizeAllocator : public zvTest::ForwardingAllocator
    {
    public:
        RefuseFirstOfSizeAllocator(zvMemoryAllocator& next, int size) : ForwardingAllocator(next), m_size(size) {}
        void* allocateBlock(int size) override
        {
            if (size == m_size && m_refused == 0)
            {
                m_refused++;
                return ZV_NULL;
            }
            return m_next.allocateBlock(size);
        }

        const int m_size;
        int m_refused = 0;
    };

    /// Whether the optimiser reported a refusal that changes its output: of its set-up, of its edges'
    /// queue, of a collapse's check, or of its output's write-back or weld.
    bool saysRefused(const zvTest::MessageCapture& capture)
    {
        for (const zvUint32 id : {0x5A17E030u, 0x5A17E0C3u, 0x5A17E033u, 0x5A17E031u, 0x5A17E032u})
        {
            if (capture.hasId(id))
            {
                return true;
            }
        }
        return false;
    }

    /// Whether the optimiser, run on a copy of input on numThreads threads with heap in the thread's
    /// heap's place, writes expected or reports a refusal that changes its output.
    bool givesOrSaysRefused(const zvGeometry& input, const zvgpCgo::Config& config, int numThreads,
                            zvMemoryAllocator& heap, const zvGeometry& expected)
    {
        zvGeometry output;
        copyInto(input, output);
        ScopedThreadCount threads(numThreads);
        zvTest::MessageCapture capture;
        {
            zvTest::ScopedHeap scope(heap);
            zvgpCgo::optimize(config, output, ZV_NULL, ZV_NULL);
        }
        return sameGeometry(expected, output) || saysRefused(capture);
    }

    /// The optimiser's evaluation jobs carry one pointer.
    struct OnePointerJob
    {
        void run() {}
        void* m_shared;
    };
} // namespace

// Lists of edge costs long enough are shared out among the queue's workers, each edge evaluated
// once; when the heap refuses the workers' job the calling thread evaluates them all. Either way
// the output is the one-thread output, bit for bit.
TEST(zvgpCgo, SharedCostEvaluationsGiveTheOneThreadOutput)
{
    zvGeometry input;
    makeSphere(input, 120, 60, 0.003f, 9);
    zvgpCgo::Config config;
    config.m_maxError = 0.01f;
    zvGeometry one, eight, refused;
    copyInto(input, one);
    copyInto(input, eight);
    copyInto(input, refused);
    {
        ScopedThreadCount threads(1);
        zvgpCgo::optimize(config, one, ZV_NULL, ZV_NULL);
    }
    {
        ScopedThreadCount threads(8);
        zvgpCgo::optimize(config, eight, ZV_NULL, ZV_NULL);
    }
    {
        ScopedThreadCount threads(8);
        RefuseFirstOfSizeAllocator refusing(zvMemoryRouter::getInstance().heap(),
                                            int(sizeof(zvgpJobQueue::Box<OnePointerJob>)));
        zvTest::ScopedHeap scope(refusing);
        zvgpCgo::optimize(config, refused, ZV_NULL, ZV_NULL);
        ASSERT_EQ(refusing.m_refused, 1);
    }
    EXPECT_LT(one.m_triangles.getSize(), input.m_triangles.getSize() / 4);
    EXPECT_TRUE(sameGeometry(one, eight));
    EXPECT_TRUE(sameGeometry(one, refused));
}

// The first request of each block size the optimiser makes, refused in turn with workers and without:
// the output is the unrefused one, or the optimiser says it was refused. A refused weld left the
// geometry unwelded and the optimiser went on with it, its output another one unsaid.
TEST(zvgpCgo, EachRefusedBlockSizeGivesTheSameOutputOrSaysSo)
{
    zvGeometry input;
    makeSphere(input, 40, 20, 0.003f, 9);
    zvgpCgo::Config config;
    config.m_maxError = 0.01f;
    zvGeometry unrefused;
    copyInto(input, unrefused);
    zvgpCgo::optimize(config, unrefused, ZV_NULL, ZV_NULL);
    std::vector<int> sizes;
    {
        ScopedThreadCount threads(8);
        zvTest::ScopedRecordingHeap recording;
        // Gone before the recorder: what the optimiser writes into it goes back to the recorder.
        zvGeometry recorded;
        copyInto(input, recorded);
        zvgpCgo::optimize(config, recorded, ZV_NULL, ZV_NULL);
        for (const zvTest::RecordingAllocator::Event& e : recording.m_events)
        {
            if (e.m_isAlloc && std::find(sizes.begin(), sizes.end(), e.m_size) == sizes.end())
            {
                sizes.push_back(e.m_size);
            }
        }
    }
    ASSERT_LT(unrefused.m_triangles.getSize(), input.m_triangles.getSize());
    for (const int size : sizes)
    {
        for (const int numThreads : {1, 8})
        {
            RefuseFirstOfSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), size);
            EXPECT_TRUE(givesOrSaysRefused(input, config, numThreads, refusing, unrefused))
                << "size " << size << ", threads " << numThreads;
        }
    }
}

// Each heap request of a small run refused in turn, with a worker and without: the same output, or
// the optimiser says it was refused.
TEST(zvgpCgo, EachRefusedRequestGivesTheSameOutputOrSaysSo)
{
    zvGeometry input;
    makeSphere(input, 12, 8, 0.003f, 5);
    zvgpCgo::Config config;
    config.m_maxError = 0.1f;
    zvGeometry unrefused;
    copyInto(input, unrefused);
    int numRequests = 0;
    {
        zvTest::RefuseOneAllocator counting(zvMemoryRouter::getInstance().heap());
        zvTest::ScopedHeap scope(counting);
        zvgpCgo::optimize(config, unrefused, ZV_NULL, ZV_NULL);
        numRequests = counting.m_count;
    }
    ASSERT_LT(unrefused.m_triangles.getSize(), input.m_triangles.getSize());
    for (const int numThreads : {1, 2})
    {
        for (int refuse = 0; refuse < numRequests; refuse++)
        {
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            EXPECT_TRUE(givesOrSaysRefused(input, config, numThreads, refusing, unrefused))
                << "request " << refuse << ", threads " << numThreads;
        }
    }
}

TEST(zvgpCgo, HullDecimationThroughTheOptimiser)
{
    std::vector<zvVector4f> points;
    for (int i = 0; i < 200; i++)
    {
        // Fibonacci sphere: every point is a hull vertex.
        const float z = 1.0f - 2.0f * (float(i) + 0.5f) / 200.0f, r = std::sqrt(1.0f - z * z);
        const float ph = 2.39996323f * float(i);
        points.push_back(zvVector4f(r * std::cos(ph), r * std::sin(ph), z, 0));
    }
    for (bool containment : {false, true})
    {
        zvgpConvexHull hull;
        ASSERT_EQ(hull.buildFromPoints(points.data(), int(points.size())), 3);
        const int before = hull.getNumVertices();
        ASSERT_TRUE(hull.decimateVertices(30, containment, true));
        EXPECT_LE(hull.getNumVertices(), 30);
        EXPECT_LT(hull.getNumVertices(), before);
        EXPECT_EQ(hull.getDimensions(), 3);
        if (containment)
        {
            hull.buildIndices();
            for (const zvVector4f& p : points)
            {
                EXPECT_TRUE(hull.isPointInside(p, true, 1e-5f));
            }
        }
    }
    zvgpConvexHull small;
    ASSERT_EQ(small.buildFromPoints(points.data(), 8), 3);
    EXPECT_TRUE(small.decimateVertices(50, false, true));
}

namespace
{
    /// Counts the collapses tried and stops the optimiser after m_limit of them, should a refusal keep it going.
    class CappedProgress : public zvgpCgo::IProgress
    {
    public:
        explicit CappedProgress(int limit) : m_limit(limit) {}
        bool step(const zvgpCgoInternal&, float, int, int) override { return ++m_steps < m_limit; }
        const int m_limit;
        int m_steps = 0;
    };
} // namespace

// Ring storage of one size refused on the calling thread, which is where the edge costs are asked
// for: the output is the same whether the optimiser's queue has workers or not, and from run to run.
TEST(zvgpCgo, RefusedRingStorageGivesTheOneThreadOutput)
{
    zvGeometry input;
    makeSphere(input, 120, 60, 0.003f, 9);
    zvgpCgo::Config config;
    config.m_maxError = 0.01f;
    // Merged rings of 10 and 14 triangles.
    for (const int ringSize : {10, 14})
    {
        SCOPED_TRACE(ringSize);
        zvGeometry outputs[3];
        const int threads[3] = {1, 8, 8};
        for (int k = 0; k < 3; k++)
        {
            copyInto(input, outputs[k]);
            ScopedThreadCount count(threads[k]);
            zvTest::MessageCapture quiet;
            zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(),
                                                    ringSize * int(sizeof(zvgpCgoInternal::HTriangle)));
            CappedProgress progress(40 * input.m_vertices.getSize());
            zvTest::ScopedHeap scope(refusing);
            zvgpCgo::optimize(config, outputs[k], &progress, ZV_NULL);
        }
        EXPECT_TRUE(sameGeometry(outputs[0], outputs[1]));
        EXPECT_TRUE(sameGeometry(outputs[1], outputs[2]));
    }
}

namespace
{
    /// A heap made for one thread: notes when a second thread enters it while one is inside, each
    /// request held a moment so that an overlap shows.
    class OneThreadAtATimeAllocator : public zvTest::ForwardingAllocator
    {
    public:
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            enter();
            void* p = m_next.allocateBlock(size);
            leave();
            return p;
        }
        void freeBlock(void* p, int size) override
        {
            enter();
            m_next.freeBlock(p, size);
            leave();
        }

        std::atomic<int> m_inside{0};
        std::atomic<bool> m_overlapped{false};

    private:
        void enter()
        {
            if (m_inside.fetch_add(1) != 0)
            {
                m_overlapped = true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        void leave() { m_inside.fetch_sub(1); }
    };
} // namespace

// The workers costing a long list allocate through a lock around the calling thread's heap; the
// calling thread itself must not enter that heap beside them.
TEST(zvgpCgo, SharedCostEvaluationsEnterTheCallersHeapOneThreadAtATime)
{
    zvGeometry input;
    makeSphere(input, 60, 30, 0.003f, 9);
    zvgpCgo::Config config;
    config.m_maxError = 0.01f;
    ScopedThreadCount threads(8);
    OneThreadAtATimeAllocator checking(zvMemoryRouter::getInstance().heap());
    {
        zvTest::ScopedHeap scope(checking);
        zvgpCgo::optimize(config, input, ZV_NULL, ZV_NULL);
    }
    EXPECT_FALSE(checking.m_overlapped.load());
}

// The optimiser's last write-back does not build the mesh again from the geometry it writes, but
// must leave the geometry that building it would: welded and checked the same way, bit for bit. The
// weld cases move two corners of a triangle within the tolerance before the write-back, as collapses
// may, so the weld merges them and drops the triangles that then collapse.
TEST(zvgpCgo, FinalWriteBackLeavesTheGeometryOfARebuild)
{
    struct Case
    {
        bool terrain;
        float maxError;
        float weldTolerance;
    };
    const Case cases[] = {{false, 0.02f, 0.0f}, {true, 0.05f, 0.0f}, {false, 0.02f, 0.01f}, {true, 0.05f, 0.01f}};
    for (const Case& c : cases)
    {
        zvGeometry input;
        if (c.terrain)
        {
            makeGrid(input, 12, 0.02f, 3);
        }
        else
        {
            makeSphere(input, 24, 14, 0.01f, 6);
        }
        zvGeometry rebuilt, final;
        int meshVertices = 0;
        for (zvGeometry* g : {&rebuilt, &final})
        {
            copyInto(input, *g);
            zvgpCgoInternal cgo;
            cgo.m_config.m_maxError = c.maxError;
            cgo.m_config.m_weldTolerance = c.weldTolerance;
            cgo.initialize(*g);
            while (zvgpCgoInternal::EdgeInfo* e = cgo.getBestCollapse())
            {
                if (!(c.maxError > e->m_cost))
                {
                    break;
                }
                while ((e = cgo.getBestCollapse()) != ZV_NULL && c.maxError > e->m_cost)
                {
                    cgo.collapseEdge(e);
                }
                cgo.updateDirtyEdges();
            }
            meshVertices = cgo.m_topology.m_vertices.getSize();
            if (c.weldTolerance > 0.0f)
            {
                const zvgpIndexedMesh::Triangle* t = cgo.m_topology.m_triangles.getFirst();
                zvVector4f& moved = g->m_vertices[t->vertices[1]->m_index];
                moved = g->m_vertices[t->vertices[0]->m_index];
                moved.add(zvVector4f(0.25f * c.weldTolerance, 0, 0, 0));
            }
            if (g == &rebuilt)
            {
                cgo.writeBackGeometry(false);
            }
            else
            {
                cgo.writeBackFinalGeometry();
                EXPECT_EQ(cgo.m_topology.m_triangles.getSize(), 0);
            }
        }
        EXPECT_LT(final.m_triangles.getSize(), input.m_triangles.getSize());
        EXPECT_EQ(final.m_vertices.getSize() < meshVertices, c.weldTolerance > 0.0f) << c.weldTolerance;
        EXPECT_TRUE(sameGeometry(rebuilt, final)) << c.weldTolerance;
    }
}

// A run that reaches its vertex floor leaves the edges its last round touched uncosted, since no
// round follows: the output is that of rounds that each end in a full re-costing, at floors reached
// after one round and after several, and with an error limit that ends the run first.
TEST(zvgpCgo, VertexFloorEndsTheRunWithoutChangingItsOutput)
{
    zvGeometry input;
    makeSphere(input, 32, 18, 0.01f, 7);
    const int numVertices = input.m_vertices.getSize();
    struct Case
    {
        int minVertices;
        float maxError;
    };
    const Case cases[] = {{numVertices - 20, 3.40282e38f}, {numVertices / 2, 3.40282e38f}, {40, 3.40282e38f},
                          {40, 0.01f}};
    for (const Case& c : cases)
    {
        zvgpCgo::Config config;
        config.m_minVertices = c.minVertices;
        config.m_maxError = c.maxError;
        zvGeometry viaFront, viaRounds;
        copyInto(input, viaFront);
        copyInto(input, viaRounds);
        zvgpCgo::optimize(config, viaFront, ZV_NULL, ZV_NULL);
        {
            zvgpCgoInternal cgo;
            cgo.m_config = config;
            cgo.initialize(viaRounds);
            const auto within = [&](const zvgpCgoInternal::EdgeInfo* e)
            { return c.maxError > e->m_cost && cgo.m_topology.m_vertices.getSize() > c.minVertices; };
            for (zvgpCgoInternal::EdgeInfo* e = cgo.getBestCollapse(); e && within(e); e = cgo.getBestCollapse())
            {
                while ((e = cgo.getBestCollapse()) != ZV_NULL && within(e))
                {
                    cgo.collapseEdge(e);
                }
                cgo.updateDirtyEdges();
            }
            cgo.writeBackGeometry(false);
        }
        EXPECT_LT(viaFront.m_triangles.getSize(), input.m_triangles.getSize()) << c.minVertices;
        EXPECT_GE(viaFront.m_vertices.getSize(), std::min(c.minVertices, numVertices)) << c.minVertices;
        EXPECT_TRUE(sameGeometry(viaFront, viaRounds)) << c.minVertices;
    }
}
