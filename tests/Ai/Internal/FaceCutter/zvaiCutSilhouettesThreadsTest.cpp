// Cutting with one task per face on 1, 2 and 8 workers gives the lists and
// the instance bytes of cutting on the stepping thread.

#include "zvaiCuttingScene.h"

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

    SceneRun runScene(int workers, int budget)
    {
        zvaiTest::CuttingScene scene(6, 6, 8, 2026, budget);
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
    for (int budget : {-1, 6})
    {
        SCOPED_TRACE(budget);
        zvTest::MessageCapture capture;
        const SceneRun single = runScene(0, budget);
        EXPECT_GT(single.m_keys.size(), 8u);
        for (int workers : {1, 2, 8})
        {
            SCOPED_TRACE(workers);
            const SceneRun threaded = runScene(workers, budget);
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
