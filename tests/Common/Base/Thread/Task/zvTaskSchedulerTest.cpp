/*
 * Builds small task graphs, hands them to the scheduler under one of its policies and checks the
 * ids that come out. The usual path is addTask and addDependency on the graph, then init, then
 * getNextTask until it answers NO_TASK, with finishTask releasing the dependents. The depth and
 * critical-path policies renumber tasks, so tests of those compare getTask pointers with the
 * original task objects instead of trusting old ids. On larger graphs the results are held against
 * simple models computed from the same edge list. The last tests refuse memory blocks one by one
 * during init.
 */
#include <Common/Base/Thread/Task/zvTask.h>
#include <Common/Base/Thread/Task/zvTaskScheduler.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace
{
    typedef zvTaskGraph::TaskId TaskId;

    // The body is empty because no test here runs a task. What matters is the address of each
    // object, which tells which task ended up under which new id.
    struct NamedTask : public zvTask
    {
        void process() override {}
    };

    // Answers the tasks available now, in hand-out order. It never calls finishTask, so dependents
    // of the drained tasks stay back until the test finishes those itself. NO_TASK is compared
    // before masking, because the low 16 bits hold just the id and the upper bits the
    // multiplicity: 0x30000 is id 0 with multiplicity 3.
    std::vector<int> drain(zvTaskScheduler& s)
    {
        std::vector<int> ids;
        for (zvUint32 v = s.getNextTask(); v != zvTaskScheduler::NO_TASK; v = s.getNextTask())
        {
            ids.push_back(int(v & 0xFFFF));
        }
        return ids;
    }

    // The cast keeps the low 16 bits, so a number above 65535 would wrap onto another task. The
    // largest graph here has 60000 tasks.
    TaskId id(int i)
    {
        return TaskId(zvUint16(i));
    }

    /// Up to maxEdges dependencies among n tasks, each from a random rank to
    /// a higher one: acyclic, ids unordered.
    std::vector<std::pair<int, int>> randomAcyclicEdges(std::mt19937& rng, int n, int maxEdges)
    {
        // The shuffled rank is a hidden topological order. An edge climbs in rank, so no path can
        // return to its start, while the ids themselves show no order. With rank[3] = 0 and
        // rank[1] = 5, drawing the pair (1, 3) yields the edge 3 -> 1.
        std::vector<int> rank(n);
        for (int i = 0; i < n; i++)
        {
            rank[i] = i;
        }
        std::shuffle(rank.begin(), rank.end(), rng);
        std::vector<std::pair<int, int>> edges;
        // An upper bound on the result: draws with a == b are dropped. The same pair may be drawn
        // twice, and both copies are kept.
        const int numEdges = int(rng() % (maxEdges + 1));
        for (int e = 0; e < numEdges; e++)
        {
            int a = int(rng() % n), b = int(rng() % n);
            if (a != b)
            {
                edges.push_back(rank[a] < rank[b] ? std::make_pair(a, b) : std::make_pair(b, a));
            }
        }
        return edges;
    }

    /// The longest chain of dependents below each task, by plain relaxation.
    std::vector<int> relaxedDepths(int n, const std::vector<std::pair<int, int>>& edges)
    {
        // An edge goes from a task to its dependent, so a task without dependents keeps depth 0.
        // For edges (0,1), (1,2) the first pass gives 1, 1, 0, the second 2, 1, 0, and the third
        // changes nothing and ends the loop. On a cycle the depths would rise without end, so the
        // edges must be acyclic.
        std::vector<int> depth(n, 0);
        for (bool changed = true; changed;)
        {
            changed = false;
            for (const auto& e : edges)
            {
                if (depth[e.first] < depth[e.second] + 1)
                {
                    depth[e.first] = depth[e.second] + 1;
                    changed = true;
                }
            }
        }
        return depth;
    }
} // namespace

TEST(zvTask, BaseOperations)
{
    NamedTask t;
    EXPECT_EQ(t.getType(), ZV_TASK_TYPE_UNKNOWN);
    char name[16];
    // Starts non-empty, so the empty string expected below proves that getName wrote to the
    // buffer.
    char detail[8] = "x";
    t.getName(name, sizeof(name), detail, sizeof(detail));
    EXPECT_STREQ(name, "Unnamed");
    EXPECT_STREQ(detail, "");
}

TEST(zvTaskScheduler, NoDependenciesMakesAllAvailableInOrder)
{
    zvTaskGraph g;
    for (int i = 0; i < 5; i++)
    {
        g.addTask(ZV_NULL);
    }
    zvTaskScheduler s;
    ASSERT_EQ(s.init(g, zvTaskScheduler::POLICY_KEEP_ORDER), ZV_SUCCESS);
    EXPECT_EQ(drain(s), (std::vector<int>{0, 1, 2, 3, 4}));
    for (int i = 0; i < 4; i++)
    {
        // finishTask answers 0 while other tasks are unfinished and 1 for the one that completes
        // the graph.
        EXPECT_EQ(s.finishTask(id(i)), 0);
    }
    EXPECT_EQ(s.finishTask(id(4)), 1);
    s.clearAndDeallocate();
}

TEST(zvTaskScheduler, MultiplicityMustFinishEachInstance)
{
    zvTaskGraph g;
    TaskId a = g.addTask(ZV_NULL, 3);
    TaskId b = g.addTask(ZV_NULL);
    TaskId c = g.addTask(ZV_NULL);
    g.addDependency(a, b);
    g.addDependency(a, c);
    zvTaskScheduler s;
    ASSERT_EQ(s.init(g, zvTaskScheduler::POLICY_KEEP_ORDER), ZV_SUCCESS);
    zvUint32 v = s.getNextTask();
    // One hand-out stands for all three instances: id 0 in the low half and the count 3 in the
    // upper half, 0x30000 in total. The next call therefore finds nothing, although no instance
    // has finished yet.
    EXPECT_EQ(v, 0u | (3u << 16));
    EXPECT_EQ(s.getNextTask(), zvUint32(zvTaskScheduler::NO_TASK));
    EXPECT_EQ(s.finishTask(a), 0);
    EXPECT_EQ(s.finishTask(a), 0);
    // Two of three instances are finished, which releases neither b nor c. The unfinished count
    // goes by tasks and not by instances, so a still counts as one of the three.
    EXPECT_FALSE(s.hasAvailableTasks());
    EXPECT_EQ(s.getNumUnfinishedTasks(), 3);
    EXPECT_EQ(s.finishTask(a), 0);
    EXPECT_EQ(drain(s), (std::vector<int>{1, 2}));
    EXPECT_EQ(s.finishTask(c), 0);
    // The last unfinished task finishes the graph and releases nothing.
    EXPECT_EQ(s.finishTask(b), 1);
    EXPECT_FALSE(s.hasAvailableTasks());
    s.clearAndDeallocate();
}

TEST(zvTaskScheduler, CriticalPathHandsOutTheLongestChainFirst)
{
    NamedTask tasks[4];
    zvTaskGraph g;
    // Added first, so it would have id 0 if the order were kept. Finding it under id 3 shows that
    // the policy renumbered the graph.
    TaskId single = g.addTask(&tasks[0]);
    TaskId c0 = g.addTask(&tasks[1]);
    TaskId c1 = g.addTask(&tasks[2]);
    TaskId c2 = g.addTask(&tasks[3]);
    g.addDependency(c0, c1);
    g.addDependency(c1, c2);
    (void)single;

    zvTaskScheduler s;
    ASSERT_EQ(s.init(g, zvTaskScheduler::POLICY_CRITICAL_PATH), ZV_SUCCESS);
    // The chain gets ids 0, 1, 2 and the single task 3.
    EXPECT_EQ(s.getTask(id(0)), &tasks[1]);
    EXPECT_EQ(s.getTask(id(1)), &tasks[2]);
    EXPECT_EQ(s.getTask(id(2)), &tasks[3]);
    EXPECT_EQ(s.getTask(id(3)), &tasks[0]);
    // Just the two tasks without a prerequisite come out, the head of the long chain before the
    // single task. Ids 1 and 2 wait for their predecessors.
    EXPECT_EQ(drain(s), (std::vector<int>{0, 3}));
    EXPECT_EQ(s.finishTask(id(0)), 0);
    EXPECT_EQ(drain(s), (std::vector<int>{1}));
    s.clearAndDeallocate();

    zvTaskScheduler d;
    ASSERT_EQ(d.init(g, zvTaskScheduler::POLICY_DEPTH_ORDER), ZV_SUCCESS);
    // Depth 0 tasks (the single task and the chain's end) take the lowest ids.
    EXPECT_TRUE(d.getTask(id(0)) == &tasks[0] || d.getTask(id(0)) == &tasks[3]);
    EXPECT_TRUE(d.getTask(id(1)) == &tasks[0] || d.getTask(id(1)) == &tasks[3]);
    // c1 has one dependent below it and c0 a chain of two, so depths 1 and 2 fix these last two
    // ids without a tie.
    EXPECT_EQ(d.getTask(id(2)), &tasks[2]);
    EXPECT_EQ(d.getTask(id(3)), &tasks[1]);
    d.clearAndDeallocate();
}

// Depth is the longest chain of dependents below a task; on seeded random
// graphs, with tasks released in many orders, the depth policy must number
// the tasks by the depth a plain relaxation finds.
TEST(zvTaskScheduler, DepthOrderFollowsTheLongestChainsOfRandomGraphs)
{
    // A fixed seed repeats the same draws on each run, so the trial number in a failure message
    // leads back to its graph.
    std::mt19937 rng(2027);
    for (int trial = 0; trial < 40; trial++)
    {
        const int n = 2 + int(rng() % 120);
        // Sized once and not grown afterwards: the graph keeps pointers to the elements, and a
        // reallocation would leave them dangling.
        std::vector<NamedTask> tasks(n);
        zvTaskGraph g;
        for (NamedTask& t : tasks)
        {
            g.addTask(&t);
        }
        const std::vector<std::pair<int, int>> edges = randomAcyclicEdges(rng, n, 2 * n);
        for (const auto& e : edges)
        {
            g.addDependency(id(e.first), id(e.second));
        }
        const std::vector<int> depth = relaxedDepths(n, edges);

        zvTaskScheduler s;
        ASSERT_EQ(s.init(g, zvTaskScheduler::POLICY_DEPTH_ORDER), ZV_SUCCESS);
        int previous = -1;
        for (int k = 0; k < n; k++)
        {
            // The elements are contiguous, so subtracting the start of the vector turns the task
            // pointer back into its old id.
            const int original = int(static_cast<NamedTask*>(s.getTask(id(k))) - tasks.data());
            // Depths may repeat but not fall as the new ids rise. The order among equal depths is
            // left open here.
            ASSERT_GE(depth[original], previous) << "trial " << trial << ", new id " << k;
            previous = depth[original];
        }
        s.clearAndDeallocate();
    }
}

namespace
{
    /// The critical-path numbering written as the plain recursion it stands
    /// for: depths by relaxation, the kit's quicksort for the order of equal
    /// depths, then a pre-order walk from each task in that order into the
    /// children one level shallower. Answers the new id of each task.
    std::vector<int> criticalPathIds(int n, const std::vector<std::pair<int, int>>& edges)
    {
        std::vector<std::vector<int>> children(n);
        for (const auto& e : edges)
        {
            // Children keep the order of the edge list. The walk below numbers them in that order,
            // so it is part of the expected result.
            children[e.first].push_back(e.second);
        }
        const std::vector<int> depth = relaxedDepths(n, edges);
        std::vector<zvTaskScheduler::TaskDepth> sorted(n);
        for (int i = 0; i < n; i++)
        {
            sorted[i].m_taskId = id(i);
            sorted[i].m_depth = depth[i];
        }
        if (n >= 2)
        {
            // Both bounds are inclusive. The order this sort leaves among equal depths decides
            // which root is walked first, so another sorting routine could give different ids for
            // the same graph.
            zvTaskScheduler::quickSort(sorted.data(), 0, n - 1,
                                       [](const zvTaskScheduler::TaskDepth& a, const zvTaskScheduler::TaskDepth& b)
                                       { return b.m_depth < a.m_depth; });
        }
        std::vector<int> ids(n, -1);
        int next = 0;
        std::function<void(int)> visit = [&](int task)
        {
            // A task reached through a second parent keeps the number it got from the first.
            if (ids[task] != -1)
            {
                return;
            }
            ids[task] = next++;
            for (int child : children[task])
            {
                // Steps only along a longest chain. With edges 0->1, 1->2 and 0->3 the depths are
                // 2, 1, 0, 0: the walk from 0 numbers 0, 1 and 2, skips 3 because its depth is not
                // 1, and the outer loop later gives 3 the last id.
                if (depth[child] == depth[task] - 1)
                {
                    visit(child);
                }
            }
        };
        for (const zvTaskScheduler::TaskDepth& d : sorted)
        {
            visit(d.m_taskId.valueUnchecked());
        }
        return ids;
    }

    // Builds the graph from the edge list and compares the scheduler's numbering with
    // criticalPathIds. A failing ASSERT leaves just this helper, so the calling test goes on to
    // its next graph.
    void expectCriticalPathIds(int n, const std::vector<std::pair<int, int>>& edges, const char* name)
    {
        std::vector<NamedTask> tasks(n);
        zvTaskGraph g;
        for (NamedTask& t : tasks)
        {
            g.addTask(&t);
        }
        for (const auto& e : edges)
        {
            g.addDependency(id(e.first), id(e.second));
        }
        zvTaskScheduler s;
        ASSERT_EQ(s.init(g, zvTaskScheduler::POLICY_CRITICAL_PATH), ZV_SUCCESS) << name;
        const std::vector<int> expected = criticalPathIds(n, edges);
        for (int i = 0; i < n; i++)
        {
            ASSERT_EQ(s.getTask(id(expected[i])), &tasks[i]) << name << ", old id " << i;
        }
        // The children moved with their parents: each dependency joins the renumbered pair.
        std::vector<int> numChildren(n, 0);
        // Counts per new parent id. An edge listed twice counts twice, so the scheduler must keep
        // repeated dependencies.
        for (const auto& e : edges)
        {
            numChildren[expected[e.first]]++;
        }
        for (int k = 0; k < n; k++)
        {
            ASSERT_EQ(int(s.getTaskInfo(k).m_numChildren), numChildren[k]) << name << ", new id " << k;
        }
        for (const auto& e : edges)
        {
            // The children of a task are one contiguous run in the shared array, starting at
            // m_firstChild and m_numChildren long.
            const zvTaskScheduler::TaskInfo& parent = s.getTaskInfo(expected[e.first]);
            const TaskId* first = s.getChildren().begin() + parent.m_firstChild;
            const TaskId* end = first + parent.m_numChildren;
            ASSERT_NE(std::find(first, end, id(expected[e.second])), end)
                << name << ", dependency " << e.first << " -> " << e.second;
        }
        s.clearAndDeallocate();
    }
} // namespace

// The exact ids the critical-path policy gives: on seeded random graphs, and
// on the layered ring every task of which has two parents, so that the walk
// meets tasks numbered already and equal depths abound.
TEST(zvTaskScheduler, CriticalPathNumbersAsThePlainRecursion)
{
    std::mt19937 rng(4093);
    for (int trial = 0; trial < 40; trial++)
    {
        const int n = 2 + int(rng() % 150);
        expectCriticalPathIds(n, randomAcyclicEdges(rng, n, 3 * n), "random");
    }
    // Gives 512 tasks. Task i of a layer hangs below tasks i and i + 1 of the layer above, and the
    // modulo closes the ring: for i = 63 the second parent is 0. Layer l has depth 7 - l, so each
    // depth is shared by 64 tasks.
    const int layers = 8, width = 64;
    std::vector<std::pair<int, int>> ring;
    for (int l = 1; l < layers; l++)
    {
        for (int i = 0; i < width; i++)
        {
            ring.push_back({(l - 1) * width + i, l * width + i});
            ring.push_back({(l - 1) * width + (i + 1) % width, l * width + i});
        }
    }
    expectCriticalPathIds(layers * width, ring, "ring");
}

TEST(zvTaskScheduler, LongChainNeedsNoDeepRecursion)
{
    zvTaskGraph g;
    // Close to the 16-bit limit on ids while still below it. A walk that used one stack frame per
    // task would nest 60000 deep on this chain.
    const int n = 60000;
    for (int i = 0; i < n; i++)
    {
        g.addTask(ZV_NULL);
        if (i > 0)
        {
            g.addDependency(id(i), id(i - 1));
        }
    }
    zvTaskScheduler s;
    ASSERT_EQ(s.init(g, zvTaskScheduler::POLICY_CRITICAL_PATH), ZV_SUCCESS);
    // The root (old id n - 1) is numbered first.
    EXPECT_EQ(drain(s), (std::vector<int>{0}));
    s.clearAndDeallocate();
}

TEST(zvTaskScheduler, BadGraphsAreReported)
{
    zvTest::MessageCapture cap;
    zvTaskGraph cyclic;
    TaskId r = cyclic.addTask(ZV_NULL);
    TaskId a = cyclic.addTask(ZV_NULL);
    TaskId b = cyclic.addTask(ZV_NULL);
    // r lies outside the cycle and has no prerequisite, so the graph does have a task to start
    // with. The cycle between a and b must be found all the same.
    cyclic.addDependency(r, a);
    cyclic.addDependency(a, b);
    cyclic.addDependency(b, a);
    zvTaskScheduler s;
    EXPECT_EQ(s.init(cyclic, zvTaskScheduler::POLICY_CRITICAL_PATH), ZV_FAILURE);
    EXPECT_TRUE(cap.contains("Cycle detected in task graph dependencies"));
    EXPECT_FALSE(s.hasAvailableTasks());

    zvTaskGraph dangling;
    dangling.addTask(ZV_NULL);
    // Id 7 was never added; the graph holds task 0 alone. The scheduler whose init failed above is
    // used again here.
    dangling.addDependency(id(0), id(7));
    EXPECT_EQ(s.init(dangling, zvTaskScheduler::POLICY_KEEP_ORDER), ZV_FAILURE);

    zvTaskGraph plain;
    // A multiplicity of 300 and a policy cast from the number 7 do not make init fail, but two
    // messages are expected.
    plain.addTask(ZV_NULL, 300);
    EXPECT_EQ(s.init(plain, zvTaskScheduler::ExecutionPolicy(7)), ZV_SUCCESS);
    EXPECT_TRUE(cap.hasId(0x458AEFC0));
    EXPECT_TRUE(cap.hasId(0x4223FB44));
    NamedTask t;
    // Gives a task object to an id that was added with null. The second call repeats this with the
    // object already in place, and the capture is not cleared in between.
    s.activateTask(id(0), &t);
    EXPECT_TRUE(cap.hasId(0x4746BB19));
    s.activateTask(id(0), &t);
    EXPECT_TRUE(cap.hasId(0x35C2460A));
    s.clearAndDeallocate();
}

// Each block the set-up asks for refused in turn: the set-up fails and holds nothing, or it
// succeeds and hands out every task, never a graph that lost tasks and could not finish.
TEST(zvTaskScheduler, ARefusedBlockFailsTheSetUpOrLosesNoTask)
{
    zvTaskGraph g;
    for (int i = 0; i < 6; i++)
    {
        g.addTask(ZV_NULL);
    }
    g.addDependency(id(0), id(3));
    g.addDependency(id(1), id(3));
    g.addDependency(id(3), id(5));
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int failures = 0;
    // Each round refuses the request numbered k, counting from 0. If the set-up asks for four
    // blocks, rounds 0 to 3 each refuse one, and round 4 meets no refusal and ends the loop
    // through the m_count test.
    for (int k = 0;; k++)
    {
        SCOPED_TRACE(k);
        // Declared before the scheduler and so destroyed after it.
        zvTest::RefuseOneAllocator refuser(heap);
        refuser.m_refuse = k;
        zvTaskScheduler s;
        zvTest::MessageCapture quiet;
        zvResult result = ZV_SUCCESS;
        {
            // The scope covers init alone, so a refusal cannot hit the allocations of the checks
            // that follow.
            zvTest::ScopedHeap scoped(refuser);
            result = s.init(g, zvTaskScheduler::POLICY_KEEP_ORDER);
        }
        if (result.isFailure())
        {
            failures++;
            EXPECT_FALSE(s.hasAvailableTasks());
            EXPECT_EQ(s.getNumTasks(), 0);
        }
        else
        {
            // Finishing each task handed out releases the rest, to the last.
            int handedOut = 0;
            // Finishing inside the loop makes new tasks available to the next getNextTask. Tasks
            // 0, 1, 2 and 4 are free at the start, 3 follows once 0 and 1 are finished, and 5
            // follows 3, which makes six.
            for (zvUint32 v = s.getNextTask(); v != zvTaskScheduler::NO_TASK; v = s.getNextTask())
            {
                handedOut++;
                s.finishTask(id(int(v & 0xFFFF)));
            }
            EXPECT_EQ(handedOut, 6);
        }
        s.clearAndDeallocate();
        if (refuser.m_count <= k)
        {
            break;
        }
    }
    // Without one failed set-up the loop would have shown nothing about refusals.
    EXPECT_GT(failures, 0);
}

// The ordering policies renumber the tasks in blocks of their own: each refused in turn fails the
// set-up holding nothing, or the set-up hands out every task.
TEST(zvTaskScheduler, ARefusedBlockOfAnOrderingPolicyFailsTheSetUpOrLosesNoTask)
{
    zvTaskGraph g;
    for (int i = 0; i < 6; i++)
    {
        g.addTask(ZV_NULL);
    }
    g.addDependency(id(0), id(3));
    g.addDependency(id(1), id(3));
    g.addDependency(id(3), id(5));
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const zvTaskScheduler::ExecutionPolicy policy :
         {zvTaskScheduler::POLICY_DEPTH_ORDER, zvTaskScheduler::POLICY_CRITICAL_PATH})
    {
        for (int k = 0;; k++)
        {
            SCOPED_TRACE(testing::Message() << "policy " << int(policy) << ", refusal " << k);
            zvTest::RefuseOneAllocator refuser(heap);
            refuser.m_refuse = k;
            zvTaskScheduler s;
            zvTest::MessageCapture quiet;
            zvResult result = ZV_SUCCESS;
            {
                zvTest::ScopedHeap scoped(refuser);
                result = s.init(g, policy);
            }
            if (result.isFailure())
            {
                EXPECT_FALSE(s.hasAvailableTasks());
                EXPECT_EQ(s.getNumTasks(), 0);
            }
            else
            {
                int handedOut = 0;
                // The bound of 7 ends the loop if a broken graph kept handing out tasks. Seven is
                // one more than the graph holds, so the count check below still fails.
                for (zvUint32 v = s.getNextTask(); v != zvTaskScheduler::NO_TASK && handedOut < 7;
                     v = s.getNextTask())
                {
                    handedOut++;
                    // Takes the id as handed out, which is the renumbered one; the ids used to
                    // build the graph no longer apply.
                    s.finishTask(id(int(v & 0xFFFF)));
                }
                EXPECT_EQ(handedOut, 6);
            }
            s.clearAndDeallocate();
            if (refuser.m_count <= k)
            {
                break;
            }
        }
    }
}
