// Boxes falling onto two sections, half of them taken out of the physics
// world while they rest: the AI world's silhouette step cutting on 1, 2 and 8
// workers gives the lists and the instance bytes of the one-thread step.

#include "../zvaiPhysicsBridgeTestScene.h"

#include <Ai/Internal/FaceCutter/zvaiCuttingScene.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
    // What one run leaves behind for comparison. m_snapshots gets one entry per step with both
    // sections' instance bytes joined, so an index into it is the step number; m_lists is whatever
    // the listener recorded.
    struct SceneRun
    {
        std::vector<std::vector<unsigned char>> m_snapshots;
        std::vector<zvaiTest::CutListRecorder::Lists> m_lists;
        int m_hiddenAtRest = 0;
    };

    // Plays the same drop from a fixed seed, so two calls differ only in who does the cutting.
    // Zero workers leaves queue and pool null, and the stepping thread cuts by itself.
    SceneRun runScene(int workers)
    {
        zvaiTest::PhysicsBridgeScene scene(10, 10, 2, 2.0f);
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> jitter(-0.4f, 0.4f);
        std::uniform_real_distribution<float> size(0.25f, 0.5f);
        for (int i = 0; i < 16; ++i)
        {
            // Two rows of eight. Columns are 2.5 apart; with jitter up to 0.4 on either side and
            // half sizes up to 0.5, at least 2.5 - 0.8 - 1.0 = 0.7 stays free between neighbours,
            // so boxes do not land on each other.
            const float x = 1.5f + 2.5f * float(i % 8) + jitter(rng);
            const float y = 1.5f + 3.0f * float(i / 8) + jitter(rng);
            const float h = size(rng);
            scene.addBox(zvVector4f(x, y, 1.0f + h), zvVector4f(h, h, h, 0.0f));
        }
        zvaiTest::CutListRecorder listener;
        scene.m_aiWorld->addListener(&listener);
        const std::unique_ptr<zvaiTest::Workers> threads(workers > 0 ? new zvaiTest::Workers(workers) : ZV_NULL);
        zvTaskQueue* queue = threads ? threads->m_queue : ZV_NULL;
        zvCpuThreadPool* pool = threads ? threads->m_pool : ZV_NULL;
        SceneRun run;
        for (int step = 0; step < 70; ++step)
        {
            // Falling 1 m takes about 0.45 s, some 27 steps, so by step 50 the boxes are down. The
            // count comes before the removals so that it covers all sixteen boxes.
            if (step == 50)
            {
                run.m_hiddenAtRest = scene.numHidden(0) + scene.numHidden(1);
                // Every second body leaves, eight of sixteen. m_bodies still holds them, so the
                // scene releases them at its end as usual.
                for (size_t i = 0; i < scene.m_bodies.size(); i += 2)
                {
                    scene.m_physicsWorld->removeEntity(scene.m_bodies[i]);
                }
            }
            scene.step(queue, pool);
            std::vector<unsigned char> bytes = zvaiTest::snapshot(scene.instance(0));
            const std::vector<unsigned char> second = zvaiTest::snapshot(scene.instance(1));
            bytes.insert(bytes.end(), second.begin(), second.end());
            run.m_snapshots.push_back(std::move(bytes));
        }
        EXPECT_TRUE(scene.m_aiWorld->m_cutter->isValid());
        run.m_lists = listener.m_steps;
        // The listener is a local declared after the scene and is destroyed before it, so it has
        // to be taken off the AI world here.
        scene.m_aiWorld->removeListener(&listener);
        return run;
    }
} // namespace

TEST(zvaiPhysicsBridgeThreads, WorkersCutTheLandedBodiesAsTheSteppingThreadDoes)
{
    zvTest::MessageCapture capture;
    const SceneRun single = runScene(0);
    // Without real cuts the runs could agree while testing nothing.
    EXPECT_GT(single.m_hiddenAtRest, 16) << "the resting boxes cut the mesh";
    EXPECT_GE(single.m_lists.size(), 5u) << "landing, resting and leaving change the mesh";
    for (int workers : {1, 2, 8})
    {
        SCOPED_TRACE(workers);
        const SceneRun threaded = runScene(workers);
        EXPECT_EQ(threaded.m_hiddenAtRest, single.m_hiddenAtRest);
        ASSERT_EQ(threaded.m_lists.size(), single.m_lists.size());
        for (size_t i = 0; i < single.m_lists.size(); ++i)
        {
            EXPECT_EQ(threaded.m_lists[i], single.m_lists[i]) << "step " << i;
        }
        ASSERT_EQ(threaded.m_snapshots.size(), single.m_snapshots.size());
        for (size_t i = 0; i < single.m_snapshots.size(); ++i)
        {
            // Compared inside EXPECT_TRUE, so a failure names the step without printing two long
            // byte vectors.
            EXPECT_TRUE(threaded.m_snapshots[i] == single.m_snapshots[i]) << "step " << i;
        }
    }
    EXPECT_EQ(capture.text(), "");
}
