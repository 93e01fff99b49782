#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvp3AxisSweepTestUtil.h"
#include "zvpThreadsParallelFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

using namespace zvBpTest;

// A large update walks the three axes on several threads at once; these tests hold it to the
// one-thread update: the same pairs in the same order, the same end points and positions.

namespace
{
    /// Refuses, and counts, every block.
    struct RefuseAll : zvTest::ForwardingAllocator
    {
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int) override
        {
            m_refused++;
            return ZV_NULL;
        }
        int m_refused = 0;
    };

    typedef zvArray<zvpBroadPhaseHandlePair> Pairs;

    struct Scene
    {
        const char* name;
        int numObjects;
        /// Boxes lie on a lattice of this many metres, so that many end points share a value.
        float cell;
        /// Share of the objects each update moves.
        float moved;
        /// Objects removed and added again between updates.
        int churn;
        /// Reach of the lattice past the world's faces, whose boxes clamp to the grid's ends.
        float overhang;
    };

    const Scene SCENES[] = {
        {"CoarseLatticeManyTies", 700, 2.0f, 1.0f, 0, 0.0f},
        {"FineLatticeSomeMoved", 1200, 0.25f, 0.4f, 0, 0.0f},
        {"ChurnBetweenUpdates", 900, 1.0f, 0.6f, 25, 0.0f},
        {"BoxesClampedAtTheGridEnds", 600, 1.0f, 0.8f, 10, 12.0f},
    };

    void PrintTo(const Scene& scene, std::ostream* os)
    {
        *os << scene.name;
    }

    class ParallelUpdate : public ::testing::TestWithParam<Scene>
    {
    };

    void expectSameStructure(const zvp3AxisSweep& a, const zvp3AxisSweep& b)
    {
        ASSERT_EQ(a.m_nodes.getSize(), b.m_nodes.getSize());
        for (int i = 0; i < a.m_nodes.getSize(); i++)
        {
            const zvp3AxisSweep::zvpBpNode &na = a.m_nodes[i], &nb = b.m_nodes[i];
            ASSERT_TRUE(std::equal(na.positions(), na.positions() + 6, nb.positions())) << "node " << i;
        }
        for (int axis = 0; axis < 3; axis++)
        {
            const zvArray<zvp3AxisSweep::zvpBpEndPoint>&ea = a.m_axis[axis].m_endPoints,
                  &eb = b.m_axis[axis].m_endPoints;
            ASSERT_EQ(ea.getSize(), eb.getSize());
            for (int p = 0; p < ea.getSize(); p++)
            {
                ASSERT_EQ(ea[p].m_value, eb[p].m_value) << "axis " << axis << " at " << p;
                ASSERT_EQ(ea[p].m_nodeIndex, eb[p].m_nodeIndex) << "axis " << axis << " at " << p;
            }
        }
    }

    /// The reference: one object per call, which never takes the batch.
    template <typename Box>
    void oneAtATime(zvp3AxisSweep& sweep, zvpBroadPhaseHandle* const* objects, const Box* boxes, int n, Pairs& added,
                    Pairs& removed)
    {
        for (int k = 0; k < n; k++)
        {
            zvpBroadPhaseHandle* object = objects[k];
            if constexpr (std::is_same_v<Box, zvAabb>)
            {
                sweep.updateAabbs(&object, &boxes[k], 1, added, removed);
            }
            else
            {
                sweep.updateAabbsUint32(&object, &boxes[k], 1, added, removed);
            }
        }
    }

    /// The pairs with the sweep's handles mapped to the twin sweep's, in their order.
    std::vector<std::pair<size_t, size_t>> indexed(const Pairs& pairs, const zvpBroadPhaseHandle* base)
    {
        std::vector<std::pair<size_t, size_t>> out;
        for (const zvpBroadPhaseHandlePair& p : pairs)
        {
            out.emplace_back(size_t(p.m_a - base), size_t(p.m_b - base));
        }
        return out;
    }
} // namespace

TEST_P(ParallelUpdate, EqualsTheOneThreadUpdateStepByStep)
{
    const Scene& scene = GetParam();
    const float half = 50.0f;
    zvp3AxisSweep* serial = makeSweep(half, 0);
    zvp3AxisSweep* parallel = makeSweep(half, 0);
    const size_t n = size_t(scene.numObjects);
    std::vector<zvpBroadPhaseHandle> serialHandles(n), parallelHandles(n);
    std::vector<zvAabb> boxes(n);
    std::mt19937 rng(20261230u + unsigned(scene.numObjects));
    const int reach = int((half + scene.overhang) / scene.cell);
    std::uniform_int_distribution<int> lattice(-reach, reach - 1);
    std::uniform_int_distribution<int> extent(0, 3);
    std::uniform_int_distribution<int> nudge(-2, 2);
    auto clampToLattice = [&](int v) { return std::min(std::max(v, -reach), reach - 1); };
    // Corners on the lattice; a zero extent gives a flat box whose faces tie with its neighbours'.
    auto latticeBox = [&](const int corner[3], const int size[3])
    {
        return box(float(corner[0]) * scene.cell, float(corner[1]) * scene.cell, float(corner[2]) * scene.cell,
                   float(corner[0] + size[0]) * scene.cell, float(corner[1] + size[1]) * scene.cell,
                   float(corner[2] + size[2]) * scene.cell);
    };
    std::vector<std::array<int, 6>> shapes(n);
    auto randomShape = [&](size_t i)
    {
        for (int a = 0; a < 3; a++)
        {
            shapes[i][size_t(a)] = lattice(rng);
            shapes[i][size_t(3 + a)] = extent(rng);
        }
        boxes[i] = latticeBox(&shapes[i][0], &shapes[i][3]);
    };

    Pairs serialPairs, parallelPairs;
    for (size_t i = 0; i < n; i++)
    {
        randomShape(i);
        serial->addObject(&serialHandles[i], boxes[i], serialPairs);
        parallel->addObject(&parallelHandles[i], boxes[i], parallelPairs);
    }
    ASSERT_EQ(indexed(serialPairs, serialHandles.data()), indexed(parallelPairs, parallelHandles.data()));

    ThreadsParallelFor threads;
    std::vector<size_t> order(n);
    for (int step = 0; step < 24; step++)
    {
        SCOPED_TRACE(step);
        // Moves both ways on every axis, and resizes, so that all four walks of a node run.
        for (size_t i = 0; i < n; i++)
        {
            if (std::uniform_real_distribution<float>(0.0f, 1.0f)(rng) < scene.moved)
            {
                for (int a = 0; a < 3; a++)
                {
                    shapes[i][size_t(a)] = clampToLattice(shapes[i][size_t(a)] + nudge(rng));
                    shapes[i][size_t(3 + a)] = std::max(0, shapes[i][size_t(3 + a)] + nudge(rng) / 2);
                }
                boxes[i] = latticeBox(&shapes[i][0], &shapes[i][3]);
            }
        }
        for (size_t i = 0; i < n; i++)
        {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), rng);
        // Every third update passes one object twice, which the walks cannot share out.
        const size_t batchSize = size_t(float(n) * std::max(scene.moved, 0.4f));
        std::vector<zvpBroadPhaseHandle*> serialBatch, parallelBatch;
        std::vector<zvAabb> batchBoxes;
        for (size_t k = 0; k < batchSize; k++)
        {
            serialBatch.push_back(&serialHandles[order[k]]);
            parallelBatch.push_back(&parallelHandles[order[k]]);
            batchBoxes.push_back(boxes[order[k]]);
        }
        if (step % 3 == 2)
        {
            serialBatch.push_back(serialBatch[0]);
            parallelBatch.push_back(parallelBatch[0]);
            batchBoxes.push_back(boxes[order[1]]);
        }
        const int batch = int(serialBatch.size());

        Pairs addedSerial, removedSerial, addedParallel, removedParallel;
        const int runsBefore = threads.runs;
        const bool refuseArrays = step == 10;
        if (step == 4 || refuseArrays)
        {
            // Refused the walks' pieces (from the heap, after the threads prepared the update) or the working
            // arrays (one block of the solver's, before): the update goes one node at a time, with the same
            // answer.
            oneAtATime(*serial, serialBatch.data(), batchBoxes.data(), batch, addedSerial, removedSerial);
            addedParallel.reserve(addedSerial.getSize());
            removedParallel.reserve(removedSerial.getSize());
            zvMemoryRouter& router = zvMemoryRouter::getInstance();
            zvMemoryAllocator& heap = router.heap();
            zvMemoryAllocator& solver = router.solver();
            RefuseAll refusing(refuseArrays ? solver : heap);
            (refuseArrays ? router.setSolver(&refusing) : router.setHeap(&refusing));
            {
                zvpBroadPhaseParallelFor::Scope scope(&threads);
                parallel->updateAabbs(parallelBatch.data(), batchBoxes.data(), batch, addedParallel, removedParallel);
            }
            router.setSolver(&solver);
            router.setHeap(&heap);
            EXPECT_EQ(refusing.m_refused, 1);
        }
        else if (step % 2 == 0)
        {
            oneAtATime(*serial, serialBatch.data(), batchBoxes.data(), batch, addedSerial, removedSerial);
            zvpBroadPhaseParallelFor::Scope scope(&threads);
            parallel->updateAabbs(parallelBatch.data(), batchBoxes.data(), batch, addedParallel, removedParallel);
        }
        else
        {
            std::vector<zvAabbUint32> grid(batchBoxes.size());
            for (size_t k = 0; k < grid.size(); k++)
            {
                serial->quantize32(batchBoxes[k], grid[k]);
            }
            oneAtATime(*serial, serialBatch.data(), grid.data(), batch, addedSerial, removedSerial);
            zvpBroadPhaseParallelFor::Scope scope(&threads);
            parallel->updateAabbsUint32(parallelBatch.data(), grid.data(), batch, addedParallel, removedParallel);
        }
        EXPECT_EQ(threads.runs > runsBefore, !refuseArrays) << "whether the update reached the threads";
        ASSERT_EQ(indexed(addedSerial, serialHandles.data()), indexed(addedParallel, parallelHandles.data()));
        ASSERT_EQ(indexed(removedSerial, serialHandles.data()), indexed(removedParallel, parallelHandles.data()));
        expectSameStructure(*serial, *parallel);

        // Removing renumbers: the last node takes the removed one's index on both sweeps.
        for (int c = 0; c < scene.churn; c++)
        {
            const size_t i = size_t(std::uniform_int_distribution<int>(0, int(n) - 1)(rng));
            Pairs gone, back;
            serial->removeObject(&serialHandles[i], gone);
            parallel->removeObject(&parallelHandles[i], gone);
            randomShape(i);
            serial->addObject(&serialHandles[i], boxes[i], back);
            parallel->addObject(&parallelHandles[i], boxes[i], back);
        }
        expectSameStructure(*serial, *parallel);
    }
    zvTest::MessageCapture cap;
    parallel->checkConsistency();
    EXPECT_TRUE(cap.lines().empty());
    serial->removeReference();
    parallel->removeReference();
}

INSTANTIATE_TEST_SUITE_P(Scenes, ParallelUpdate, ::testing::ValuesIn(SCENES),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

// Small updates and sweeps with markers (whose lists the walk edits) stay on the calling thread.
TEST(zvp3AxisSweepParallelUpdate, SmallBatchesAndMarkerSweepsStayOnOneThread)
{
    struct Case
    {
        int markers;
        int numObjects;
    };
    for (const Case c : {Case{0, 40}, Case{16, 600}})
    {
        zvp3AxisSweep* sweep = makeSweep(50.0f, c.markers);
        std::vector<zvpBroadPhaseHandle> handles(size_t(c.numObjects));
        std::vector<zvpBroadPhaseHandle*> batch;
        std::vector<zvAabb> boxes;
        Pairs added, removed;
        for (int i = 0; i < c.numObjects; i++)
        {
            const float x = float(i % 40) - 20.0f, y = float(i / 40) - 20.0f;
            sweep->addObject(&handles[size_t(i)], box(x, y, 0, x + 1.5f, y + 1.5f, 1), added);
            batch.push_back(&handles[size_t(i)]);
            boxes.push_back(box(x + 0.5f, y, 0, x + 2.0f, y + 1.5f, 1));
        }
        ThreadsParallelFor threads;
        zvpBroadPhaseParallelFor::Scope scope(&threads);
        sweep->updateAabbs(batch.data(), boxes.data(), c.numObjects, added, removed);
        EXPECT_EQ(threads.runs, 0) << c.markers << " markers, " << c.numObjects << " objects";
        sweep->removeReference();
    }
}

// A box with its minimum above its maximum is reported and walked as the one-node update walks it:
// the threaded walk, which needs each minimum below its maximum, must not take it.
TEST(zvp3AxisSweepParallelUpdate, AnInvertedBoxLeavesTheSweepAsTheOneThreadUpdateDoes)
{
    // Counted by id: the first report of a process may carry the stack tracer's own notes.
    constexpr zvUint32 INVALID_BOX_REPORT = 0x4868f302;
    const int n = 600;
    // Object 307 (rows of 30, y = -10 + row) turned inside out on y in several ways: its minimum above
    // its maximum, each end moving up, down or staying among its neighbours' end points.
    const zvAabb inverted[] = {
        box(-7.5f, 4.5f, 0, -6.0f, 0.0f, 1),
        box(-7.5f, -2.5f, 0, -6.0f, -5.0f, 1),
        box(-7.5f, 6.0f, 0, -6.0f, 3.5f, 1),
        box(-7.5f, 1.5f, 0, -6.0f, -3.0f, 1),
    };
    for (const zvAabb& bad : inverted)
    {
        SCOPED_TRACE(&bad - inverted);
        zvp3AxisSweep* serial = makeSweep(50.0f, 0);
        zvp3AxisSweep* parallel = makeSweep(50.0f, 0);
        std::vector<zvpBroadPhaseHandle> serialHandles(static_cast<size_t>(n)), parallelHandles(static_cast<size_t>(n));
        std::vector<zvpBroadPhaseHandle*> serialBatch, parallelBatch;
        std::vector<zvAabb> boxes;
        Pairs pairs;
        for (int i = 0; i < n; i++)
        {
            const float x = float(i % 30) - 15.0f, y = float(i / 30) - 10.0f;
            serial->addObject(&serialHandles[size_t(i)], box(x, y, 0, x + 1.5f, y + 1.5f, 1), pairs);
            parallel->addObject(&parallelHandles[size_t(i)], box(x, y, 0, x + 1.5f, y + 1.5f, 1), pairs);
            serialBatch.push_back(&serialHandles[size_t(i)]);
            parallelBatch.push_back(&parallelHandles[size_t(i)]);
            boxes.push_back(box(x + 0.5f, y, 0, x + 2.0f, y + 1.5f, 1));
        }
        boxes[307] = bad;

        Pairs addedSerial, removedSerial, addedParallel, removedParallel;
        zvTest::MessageCapture serialReports;
        oneAtATime(*serial, serialBatch.data(), boxes.data(), n, addedSerial, removedSerial);
        const int numSerialReports = serialReports.countId(INVALID_BOX_REPORT);
        zvTest::MessageCapture parallelReports;
        ThreadsParallelFor threads;
        {
            zvpBroadPhaseParallelFor::Scope scope(&threads);
            parallel->updateAabbs(parallelBatch.data(), boxes.data(), n, addedParallel, removedParallel);
        }
        EXPECT_GT(threads.runs, 0) << "the update did not reach the threads";
        EXPECT_GT(numSerialReports, 0);
        EXPECT_EQ(parallelReports.countId(INVALID_BOX_REPORT), numSerialReports);
        EXPECT_EQ(indexed(addedSerial, serialHandles.data()), indexed(addedParallel, parallelHandles.data()));
        EXPECT_EQ(indexed(removedSerial, serialHandles.data()), indexed(removedParallel, parallelHandles.data()));
        expectSameStructure(*serial, *parallel);
        serial->removeReference();
        parallel->removeReference();
    }
}

namespace
{
    /// Two sweeps holding the same n boxes of edge size at random in [0, range) on every axis, and the
    /// boxes each nudged by up to nudge along every axis: one update for both.
    struct NudgedBoxes
    {
        NudgedBoxes(int n, float range, float size, float nudge, unsigned seed)
            : m_serial(makeSweep(50.0f, 0)), m_parallel(makeSweep(50.0f, 0)), m_serialHandles(size_t(n)),
              m_parallelHandles(size_t(n))
        {
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> at(0.0f, range), by(-nudge, nudge);
            Pairs pairs;
            for (int i = 0; i < n; i++)
            {
                const float x = at(rng), y = at(rng), z = at(rng);
                m_serial->addObject(&m_serialHandles[size_t(i)], box(x, y, z, x + size, y + size, z + size), pairs);
                m_parallel->addObject(&m_parallelHandles[size_t(i)], box(x, y, z, x + size, y + size, z + size), pairs);
                m_serialBatch.push_back(&m_serialHandles[size_t(i)]);
                m_parallelBatch.push_back(&m_parallelHandles[size_t(i)]);
                const float dx = by(rng), dy = by(rng), dz = by(rng);
                m_moved.push_back(box(x + dx, y + dy, z + dz, x + dx + size, y + dy + size, z + dz + size));
            }
        }

        ~NudgedBoxes()
        {
            m_serial->removeReference();
            m_parallel->removeReference();
        }
        NudgedBoxes(const NudgedBoxes&) = delete;
        NudgedBoxes& operator=(const NudgedBoxes&) = delete;

        /// The parallel sweep's update on threads, with heap as the calling thread's heap.
        void updateOnThreads(zvMemoryAllocator& heap, Pairs& added, Pairs& removed)
        {
            zvMemoryAllocator& own = zvMemoryRouter::getInstance().heap();
            zvMemoryRouter::getInstance().setHeap(&heap);
            ThreadsParallelFor threads;
            {
                zvpBroadPhaseParallelFor::Scope scope(&threads);
                m_parallel->updateAabbs(m_parallelBatch.data(), m_moved.data(), int(m_moved.size()), added, removed);
            }
            zvMemoryRouter::getInstance().setHeap(&own);
        }

        /// Both sweeps' reports and structures are the same.
        void expectSameUpdates(const Pairs& addedSerial, const Pairs& removedSerial, const Pairs& addedParallel,
                               const Pairs& removedParallel) const
        {
            EXPECT_EQ(indexed(addedSerial, m_serialHandles.data()), indexed(addedParallel, m_parallelHandles.data()));
            EXPECT_EQ(indexed(removedSerial, m_serialHandles.data()),
                      indexed(removedParallel, m_parallelHandles.data()));
            expectSameStructure(*m_serial, *m_parallel);
        }

        zvp3AxisSweep* m_serial;
        zvp3AxisSweep* m_parallel;
        std::vector<zvpBroadPhaseHandle> m_serialHandles;
        std::vector<zvpBroadPhaseHandle> m_parallelHandles;
        std::vector<zvpBroadPhaseHandle*> m_serialBatch;
        std::vector<zvpBroadPhaseHandle*> m_parallelBatch;
        std::vector<zvAabb> m_moved;
    };
} // namespace

// Crowded boxes all moving: the walks' report lists outgrow what the update reserves for them. Helpers that
// cannot grow theirs leave the axes as they stood, and the update goes one node at a time to the same answer.
TEST(zvp3AxisSweepParallelUpdate, WalksShortOfMemoryGiveTheOneThreadAnswer)
{
    const int n = 600;
    NudgedBoxes boxes(n, 6.0f, 2.0f, 0.4f, 20261230u);
    Pairs addedSerial, removedSerial, addedParallel, removedParallel;
    oneAtATime(*boxes.m_serial, boxes.m_serialBatch.data(), boxes.m_moved.data(), n, addedSerial, removedSerial);
    ASSERT_GT(addedSerial.getSize() + removedSerial.getSize(), 4 * n) << "too few reports to outgrow the lists";
    addedParallel.reserve(addedSerial.getSize());
    removedParallel.reserve(removedSerial.getSize());

    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    zvTest::RefuseOffThreadAllocator refusing(heap);
    boxes.updateOnThreads(refusing, addedParallel, removedParallel);
    EXPECT_GT(refusing.m_refused.load(), 0);
    boxes.expectSameUpdates(addedSerial, removedSerial, addedParallel, removedParallel);
}

// A caller's list that cannot grow by all the walks' reports at once takes them one node at a time, as far
// as it can grow: refused only the one block of the whole, the lists end as the one-thread update's.
TEST(zvp3AxisSweepParallelUpdate, ListsRefusedTheirRoomTakeTheReportsOneByOne)
{
    const int n = 600;
    NudgedBoxes boxes(n, 12.0f, 1.0f, 0.3f, 20270101u);
    Pairs addedSerial, removedSerial, addedParallel, removedParallel;
    oneAtATime(*boxes.m_serial, boxes.m_serialBatch.data(), boxes.m_moved.data(), n, addedSerial, removedSerial);
    const int numAdded = addedSerial.getSize();
    // The one-by-one growth doubles from one element: a power of two would be refused there too.
    ASSERT_GT(numAdded, 2);
    ASSERT_NE(numAdded & (numAdded - 1), 0);

    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    zvTest::RefuseOneSizeAllocator refusing(heap, numAdded * int(sizeof(zvpBroadPhaseHandlePair)));
    boxes.updateOnThreads(refusing, addedParallel, removedParallel);
    EXPECT_EQ(refusing.m_refused, 1);
    boxes.expectSameUpdates(addedSerial, removedSerial, addedParallel, removedParallel);
}

namespace
{
    /// Refuses every request from the one counted m_from on, on any thread.
    struct RefuseFrom : zvTest::ForwardingAllocator
    {
        RefuseFrom(zvMemoryAllocator& next, int from) : ForwardingAllocator(next), m_from(from) {}
        void* allocateBlock(int size) override { return m_count++ >= m_from ? ZV_NULL : m_next.allocateBlock(size); }
        const int m_from;
        std::atomic<int> m_count{0};
    };

    /// Every overlap the sweep holds among the handles, by its own queries.
    PairSet heldOverlaps(const zvp3AxisSweep& sweep, const std::vector<zvpBroadPhaseHandle*>& handles)
    {
        PairSet out;
        for (zvpBroadPhaseHandle* h : handles)
        {
            Pairs pairs;
            sweep.queryObjectOverlaps(h, pairs);
            for (const zvpBroadPhaseHandlePair& p : pairs)
            {
                out.insert(key(p.m_a, p.m_b));
            }
        }
        return out;
    }
} // namespace

// An update on threads onto lists without room, the heap refusing every request from each one on in turn
// (the helpers' pieces, the lists' room for all the reports, their growth one node at a time): the overlaps
// held before, changed by the reported ones, are the overlaps held after, and the sweep stays whole.
TEST(zvp3AxisSweepParallelUpdate, AnUpdateRefusedFromAnyRequestOnReportsEveryChangeItMakes)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int from = 0; from < 256; from++)
    {
        SCOPED_TRACE(testing::Message() << "refused from request " << from);
        NudgedBoxes boxes(600, 12.0f, 1.0f, 0.3f, 20270101u);
        const PairSet had = heldOverlaps(*boxes.m_parallel, boxes.m_parallelBatch);
        Pairs added, removed;
        RefuseFrom refusing(heap, from);
        {
            zvTest::MessageCapture capture;
            boxes.updateOnThreads(refusing, added, removed);
        }
        zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
        PairSet now = had;
        for (const zvpBroadPhaseHandlePair& p : removed)
        {
            EXPECT_EQ(now.erase(key(p.m_a, p.m_b)), 1u);
        }
        for (const zvpBroadPhaseHandlePair& p : added)
        {
            EXPECT_TRUE(now.insert(key(p.m_a, p.m_b)).second);
        }
        EXPECT_EQ(now, heldOverlaps(*boxes.m_parallel, boxes.m_parallelBatch));
        zvTest::MessageCapture capture;
        boxes.m_parallel->checkConsistency();
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        if (::testing::Test::HasFailure() || refusing.m_count.load() <= from)
            break;
    }
}

// Without threads an update of a good share of the sweep's nodes sorts and merges the axes instead of
// moving each node past its layer's end points: layers of touching boxes that fall as one, and a
// share of them moved aside, give the one-node-at-a-time answer.
TEST(zvp3AxisSweepParallelUpdate, ALargeUpdateWithoutThreadsGivesTheOneAtATimeAnswer)
{
    struct Case
    {
        /// Of every this many boxes one moves (1: all of them).
        int stride;
        float drop;
    };
    for (const Case c : {Case{1, 0.05f}, Case{3, 0.7f}, Case{40, 0.05f}})
    {
        SCOPED_TRACE(c.stride);
        zvp3AxisSweep* serial = makeSweep(50.0f, 0);
        zvp3AxisSweep* alone = makeSweep(50.0f, 0);
        const int side = 16;
        const int n = side * side * 4;
        std::vector<zvpBroadPhaseHandle> serialHandles(static_cast<size_t>(n)), aloneHandles(static_cast<size_t>(n));
        std::vector<zvpBroadPhaseHandle*> serialBatch, aloneBatch;
        std::vector<zvAabb> moved;
        Pairs pairs;
        for (int i = 0; i < n; i++)
        {
            // Four layers of side x side unit boxes that touch their neighbours.
            const float x = float(i % side) - 8.0f, z = float((i / side) % side) - 8.0f, y = float(i / (side * side));
            const zvAabb at = box(x, y, z, x + 1.0f, y + 1.0f, z + 1.0f);
            serial->addObject(&serialHandles[size_t(i)], at, pairs);
            alone->addObject(&aloneHandles[size_t(i)], at, pairs);
            if (i % c.stride == 0)
            {
                serialBatch.push_back(&serialHandles[size_t(i)]);
                aloneBatch.push_back(&aloneHandles[size_t(i)]);
                moved.push_back(box(x, y - c.drop, z, x + 1.0f, y + 1.0f - c.drop, z + 1.0f));
            }
        }
        const int batch = int(serialBatch.size());
        Pairs addedSerial, removedSerial, addedAlone, removedAlone;
        oneAtATime(*serial, serialBatch.data(), moved.data(), batch, addedSerial, removedSerial);
        alone->updateAabbs(aloneBatch.data(), moved.data(), batch, addedAlone, removedAlone);
        EXPECT_EQ(indexed(addedSerial, serialHandles.data()), indexed(addedAlone, aloneHandles.data()));
        EXPECT_EQ(indexed(removedSerial, serialHandles.data()), indexed(removedAlone, aloneHandles.data()));
        expectSameStructure(*serial, *alone);
        serial->removeReference();
        alone->removeReference();
    }
}
