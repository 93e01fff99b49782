// Cutting with one task per face on 1, 2 and 8 workers gives the lists and
// the instance bytes of cutting on the stepping thread.

#include "zvaiCuttingScene.h"

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
    struct SceneRun
    {
        std::vector<std::vector<unsigned char>> m_snapshots;
        std::vector<zvaiTest::CutListRecorder::Lists> m_keys;
    };

    SceneRun runScene(int workers, int budget, zvReal quantum = 0.0f, bool triangulating = false)
    {
        zvaiTest::CuttingScene scene(6, 6, 8, 2026, budget, triangulating);
        scene.world().m_cutter->m_domainQuantum = quantum;
        zvaiTest::CutListRecorder listener;
        scene.world().addListener(&listener);
        const std::unique_ptr<zvaiTest::Workers> threads(workers > 0 ? new zvaiTest::Workers(workers) : ZV_NULL);
        zvTaskQueue* queue = threads ? threads->m_queue : ZV_NULL;
        zvCpuThreadPool* pool = threads ? threads->m_pool : ZV_NULL;
        SceneRun run;
        for (int step = 0; step < 16; ++step)
        {
            scene.world().stepSilhouettes(ZV_NULL, queue, pool);
            run.m_snapshots.push_back(zvaiTest::snapshot(scene.instance()));
            scene.move(0.3f);
        }
        run.m_keys = listener.m_steps;
        scene.world().removeListener(&listener);
        return run;
    }
} // namespace

TEST(zvaiCutSilhouettesThreadsTest, WorkersGiveTheSingleThreadedCutsByteForByte)
{
    for (int run = 0; run < 4; ++run)
    {
        const int budget = run % 2 ? 6 : -1;
        const bool triangulating = run >= 2;
        SCOPED_TRACE(testing::Message() << "budget " << budget << " triangulating " << triangulating);
        zvTest::MessageCapture capture;
        const SceneRun single = runScene(0, budget, 0.0f, triangulating);
        EXPECT_GT(single.m_keys.size(), 8u);
        for (int workers : {1, 2, 8})
        {
            SCOPED_TRACE(workers);
            const SceneRun threaded = runScene(workers, budget, 0.0f, triangulating);
            EXPECT_EQ(threaded.m_keys, single.m_keys);
            ASSERT_EQ(threaded.m_snapshots.size(), single.m_snapshots.size());
            for (size_t s = 0; s < single.m_snapshots.size(); ++s)
            {
                EXPECT_EQ(threaded.m_snapshots[s], single.m_snapshots[s]) << "step " << s;
            }
        }
        EXPECT_EQ(capture.text(), "");
    }
}

TEST(zvaiCutSilhouettesThreadsTest, WorkersTakeTheForcedQuantumAndWarnAsTheSteppingThreadDoes)
{
    // A cell of 1e-5 m cannot hold a unit quad in the sweep-line cutter's domain: every cut face warns,
    // once per process, from whichever thread cuts it first.
    const zvReal quantum = 1e-5f;
    const zvUint32 tooSmall[] = {0x2C4E1302, 0x2C4E1303};
    auto enableWarnings = [&]
    {
        for (zvUint32 id : tooSmall)
            zvError::getInstance().setEnabled(int(id), true);
    };
    zvTest::MessageCapture capture;
    enableWarnings();
    const SceneRun single = runScene(0, -1, quantum);
    EXPECT_EQ(capture.countId(tooSmall[0]) + capture.countId(tooSmall[1]), 2);
    // The forced cells give other pieces than the fitted domain does.
    EXPECT_NE(single.m_snapshots, runScene(0, -1).m_snapshots);
    for (int workers : {1, 2, 8})
    {
        SCOPED_TRACE(workers);
        capture.clear();
        enableWarnings();
        const SceneRun threaded = runScene(workers, -1, quantum);
        EXPECT_EQ(threaded.m_keys, single.m_keys);
        EXPECT_EQ(threaded.m_snapshots, single.m_snapshots);
        // Two workers may both pass the switch before either turns it off.
        for (zvUint32 id : tooSmall)
        {
            EXPECT_GE(capture.countId(id), 1);
            EXPECT_LE(capture.countId(id), workers + 1);
        }
    }
    enableWarnings();
}
