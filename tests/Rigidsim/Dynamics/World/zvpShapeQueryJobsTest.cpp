/*
 * Checks two kinds of batched cast job, rays against lists of collidables and linear casts of
 * collidable pairs, from construction through to results. The first test breaks one argument or
 * command field at a time and expects the constructor to report a given message id and leave
 * m_valid false. The second runs one job of each kind through a queue, first on the calling thread
 * alone and then with a thread pool, and compares the results with fractions worked out by hand.
 * The commands point into storage held by Fixture, so a fixture has to outlive the jobs made from
 * it.
 */
#include <Rigidsim/Dynamics/World/zvpShapeQueryJobs.h>

#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    /// A unit box at the origin as a bare collidable, and commands with their own aligned results.
    struct Fixture
    {
        // The collidable takes the address of m_transform, which is declared before it and so is
        // already constructed. With half extents of 1 and no radius the box spans -1 to 1 on each
        // axis, which the expected hit fractions depend on.
        Fixture() : m_box(new zvpBoxShape(zvVector4f(1, 1, 1), 0.0f)), m_collidable(m_box, &m_transform)
        {
            m_transform.setIdentity();
            m_list[0] = &m_collidable;
        }
        ~Fixture() { m_box->removeReference(); }

        // Fills n commands, each with its own slot in m_rayResults. A second call reassigns both
        // vectors, so pointers to the earlier commands and results must be out of use by then.
        void rays(int n)
        {
            m_rays.assign(size_t(n), {});
            m_rayResults.assign(size_t(n), {});
            for (int i = 0; i < n; i++)
            {
                zvpShapeRayCastCommand& c = m_rays[size_t(i)];
                // Every fourth ray misses the box.
                const zvReal x = i % 4 == 3 ? 3.0f : -0.9f + 0.01f * zvReal(i % 100);
                // For the hitting rays i % 100 is at most 98, so x runs from -0.9 to 0.08, well
                // inside the box top. Ray 3 goes down at x = 3, two units beyond the face at x =
                // 1.
                c.m_rayInput.m_from.set(x, 5.0f, 0.0f);
                c.m_rayInput.m_to.set(x, -5.0f, 0.0f);
                c.m_filterType = 0;
                c.m_filterSize = 0;
                c.m_collidables = m_list;
                c.m_numCollidables = 1;
                c.m_results = &m_rayResults[size_t(i)];
                c.m_resultsCapacity = 1;
                // No cast can give a count of -1, so a 0 read after the job shows that the job
                // wrote it.
                c.m_numResultsOut = -1;
                c.m_flags = 0;
            }
        }

        // Makes n identical casts of a against the box, each with its own result slot. The
        // commands keep the pointer a, so the caller's collidable must live until the job is done.
        void pairs(const zvpCollidable* a, int n)
        {
            m_pairs.assign(size_t(n), {});
            m_pairResults.assign(size_t(n), {});
            for (int i = 0; i < n; i++)
            {
                zvpPairLinearCastCommand& c = m_pairs[size_t(i)];
                c.m_from.set(0.0f, 5.0f, 0.0f);
                c.m_to.set(0.0f, -5.0f, 0.0f);
                c.m_collidableA = a;
                c.m_collidableB = &m_collidable;
                c.m_results = &m_pairResults[size_t(i)];
                c.m_resultsCapacity = 1;
                c.m_numResultsOut = -1;
                // Null storage goes with a capacity of 0; raising the capacity alone is one of the
                // faults tried below.
                c.m_startPointResults = ZV_NULL;
                c.m_startPointResultsCapacity = 0;
                c.m_numStartPointResultsOut = -1;
            }
        }

        zvpBoxShape* m_box;
        zvTransformf m_transform;
        zvpCollidable m_collidable;
        // Aligned to 16 bytes so that m_list + 1, one pointer further on, is off that boundary;
        // the misalignment rows rely on this.
        alignas(16) const zvpCollidable* m_list[2] = {};
        std::vector<zvpShapeRayCastCommand> m_rays;
        std::vector<zvpWorldRayCastOutput> m_rayResults;
        std::vector<zvpPairLinearCastCommand> m_pairs;
        std::vector<zvpRootCdPoint> m_pairResults;
        zvpProcessCollisionInput m_input;
        zvSemaphore m_semaphore;
        // One header per job, because each counts the open tasks of its own job and the second
        // test has two jobs queued together.
        alignas(16) zvpCollisionQueryJobHeader m_header[2];
    };

    zvpCollisionQueryJobHeader* misaligned(zvpCollisionQueryJobHeader* h)
    {
        // The headers are aligned to 16 bytes, so an address 4 bytes further on never is. The
        // result is meant to be refused, not read through.
        return reinterpret_cast<zvpCollisionQueryJobHeader*>(reinterpret_cast<char*>(h) + 4);
    }
} // namespace

TEST(zvpShapeQueryJobs, ConstructorsReportEachBadField)
{
    struct Row
    {
        const char* m_name;
        zvUint32 m_id;
        // Introduces the single fault of the row. The header pointer and the per-task count come
        // by reference so that a row can replace a constructor argument as well as edit the
        // fixture's commands.
        std::function<void(Fixture&, zvpCollisionQueryJobHeader*&, int& perTask)> m_break;
    };
    // Several rows damage command 1 instead of command 0, so checking just the first command would
    // not satisfy them. The counts 65 and 97 are mere claims: the list has two entries and a
    // command owns one result slot.
    const std::vector<Row> rayRows = {
        {"no header", 0xAF236153, [](Fixture&, zvpCollisionQueryJobHeader*& h, int&) { h = ZV_NULL; }},
        {"header misaligned", 0xAF236158, [](Fixture&, zvpCollisionQueryJobHeader*& h, int&) { h = misaligned(h); }},
        {"per task 0", 0xAF3647FF, [](Fixture&, zvpCollisionQueryJobHeader*&, int& p) { p = 0; }},
        {"per task 91", 0xAF3647FF, [](Fixture&, zvpCollisionQueryJobHeader*&, int& p) { p = 91; }},
        {"no collidables", 0xAF3647E4, [](Fixture& f, auto&, int&) { f.m_rays[1].m_collidables = ZV_NULL; }},
        {"no results", 0xAF3647E5, [](Fixture& f, auto&, int&) { f.m_rays[1].m_results = ZV_NULL; }},
        {"collidables misaligned", 0xAF3647E6,
         [](Fixture& f, auto&, int&) { f.m_rays[1].m_collidables = f.m_list + 1; }},
        {"results misaligned", 0xAF3647E7,
         [](Fixture& f, auto&, int&) {
             f.m_rays[1].m_results =
                 reinterpret_cast<zvpWorldRayCastOutput*>(reinterpret_cast<char*>(&f.m_rayResults[1]) + 4);
         }},
        {"no collidable", 0xAF3648E0, [](Fixture& f, auto&, int&) { f.m_rays[1].m_numCollidables = 0; }},
        {"65 collidables", 0xAF3648E0, [](Fixture& f, auto&, int&) { f.m_rays[1].m_numCollidables = 65; }},
        {"capacity 0", 0xAF3648E2, [](Fixture& f, auto&, int&) { f.m_rays[0].m_resultsCapacity = 0; }},
        {"capacity 97", 0xAF3648E2, [](Fixture& f, auto&, int&) { f.m_rays[0].m_resultsCapacity = 97; }},
        {"shared results", 0xAF253411, [](Fixture& f, auto&, int&) { f.m_rays[1].m_results = f.m_rays[0].m_results; }},
    };
    for (const Row& row : rayRows)
    {
        // A fresh fixture for each row keeps one row's damage out of the next.
        Fixture f;
        f.rays(2);
        zvpCollisionQueryJobHeader* header = f.m_header;
        int perTask = 90;
        row.m_break(f, header, perTask);
        // Capturing starts after the fault is in place, so the text holds what the constructor
        // says. Further messages beside the expected id are tolerated.
        zvTest::MessageCapture capture;
        zvpShapeRayCastJob job(&f.m_input, header, f.m_rays.data(), 2, &f.m_semaphore, perTask);
        EXPECT_TRUE(capture.hasId(row.m_id)) << row.m_name << ": " << capture.text();
        EXPECT_FALSE(job.m_valid) << row.m_name;
    }
    {
        Fixture f;
        zvTest::MessageCapture capture;
        // A single constructor call has to report both the missing commands and the count of zero.
        zvpShapeRayCastJob none(&f.m_input, f.m_header, ZV_NULL, 0, &f.m_semaphore);
        EXPECT_TRUE(capture.hasId(0xAF3647F2));
        EXPECT_TRUE(capture.hasId(0xAF3647E3));
        // There is no command at this address; it merely supplies a pointer off the 16-byte
        // boundary.
        zvpShapeRayCastJob misplaced(&f.m_input, f.m_header, reinterpret_cast<zvpShapeRayCastCommand*>(f.m_list + 1), 1,
                                     &f.m_semaphore);
        EXPECT_TRUE(capture.hasId(0xAF3647E9));
        // A job that will never be split still finishes once.
        EXPECT_EQ(f.m_header[0].m_openJobs, 1);
    }

    zvpSphereShape sphere(0.3f);
    zvTransformf at;
    at.setIdentity();
    alignas(16) zvpCollidable swept(&sphere, &at);
    // The transform is valid, so the missing shape is the one thing wrong. A row captures this
    // object by reference, which is why it is declared ahead of the table.
    zvpCollidable shapeless(ZV_NULL, &at);
    // A null and a misaligned header share one id here, whereas the ray job tells them apart.
    const std::vector<Row> pairRows = {
        {"no header", 0xAF136151, [](Fixture&, zvpCollisionQueryJobHeader*& h, int&) { h = ZV_NULL; }},
        {"header misaligned", 0xAF136151, [](Fixture&, zvpCollisionQueryJobHeader*& h, int&) { h = misaligned(h); }},
        {"no A", 0xAF16E629, [](Fixture& f, auto&, int&) { f.m_pairs[0].m_collidableA = ZV_NULL; }},
        {"B without shape", 0xAF16E630, [&](Fixture& f, auto&, int&) { f.m_pairs[1].m_collidableB = &shapeless; }},
        {"no results", 0xAF2647FE, [](Fixture& f, auto&, int&) { f.m_pairs[1].m_results = ZV_NULL; }},
        {"start points without storage", 0xAF2647FE,
         [](Fixture& f, auto&, int&) { f.m_pairs[1].m_startPointResultsCapacity = 1; }},
        {"capacity 17", 0xAF2638E2, [](Fixture& f, auto&, int&) { f.m_pairs[0].m_resultsCapacity = 17; }},
        {"start capacity 17", 0xAF2638E2,
         [](Fixture& f, auto&, int&)
         {
             // Storage has to be set first, since a capacity with null storage is reported under
             // the id of the row above. The ordinary result slot serves as that storage.
             f.m_pairs[0].m_startPointResults = f.m_pairs[0].m_results;
             f.m_pairs[0].m_startPointResultsCapacity = 17;
         }},
        {"shared results", 0xAF253413,
         [](Fixture& f, auto&, int&) { f.m_pairs[1].m_results = f.m_pairs[0].m_results; }},
    };
    for (const Row& row : pairRows)
    {
        Fixture f;
        f.pairs(&swept, 2);
        zvpCollisionQueryJobHeader* header = f.m_header;
        int perTask = 128;
        row.m_break(f, header, perTask);
        zvTest::MessageCapture capture;
        zvpPairLinearCastJob job(&f.m_input, header, f.m_pairs.data(), 2, &f.m_semaphore, 0.0f, 1.1920929e-07f, 0.01f,
                                 10, perTask);
        EXPECT_TRUE(capture.hasId(row.m_id)) << row.m_name << ": " << capture.text();
        EXPECT_FALSE(job.m_valid) << row.m_name;
    }
    {
        Fixture f;
        zvTest::MessageCapture capture;
        zvpPairLinearCastJob none(&f.m_input, f.m_header, ZV_NULL, 0, &f.m_semaphore);
        EXPECT_TRUE(capture.hasId(0xAF1647F5));
        EXPECT_TRUE(capture.hasId(0xAF1647E0));
    }
}

TEST(zvpShapeQueryJobs, TasksOfAJobRunOnEveryThreadAndMatchDirectCasts)
{
    zvpCollisionDispatcher dispatcher(ZV_NULL, ZV_NULL);
    zvpAgentRegisterUtil::registerAllAgents(&dispatcher);
    for (int threads : {1, 4})
    {
        Fixture f;
        f.m_input.m_dispatcher = &dispatcher;
        // A task takes fewer than 91 rays, so 181 rays need at least three tasks: 90 + 90 + 1.
        f.rays(181);
        zvTest::MessageCapture capture;
        zvpShapeRayCastJob rays(&f.m_input, &f.m_header[0], f.m_rays.data(), 181, &f.m_semaphore);
        ASSERT_TRUE(rays.m_valid);
        EXPECT_EQ(f.m_header[0].m_openJobs, 3);

        zvpSphereShape sphere(0.25f);
        zvTransformf start;
        start.setIdentity();
        // Places the sphere where pairs() starts its casts, at y = 5.
        start.setTranslation(zvVector4f(0.0f, 5.0f, 0.0f));
        alignas(16) zvpCollidable swept(&sphere, &start);
        f.pairs(&swept, 5);
        zvpPairLinearCastJob pairs(&f.m_input, &f.m_header[1], f.m_pairs.data(), 5, &f.m_semaphore, 0.0f,
                                   1.1920929e-07f, 0.01f, 10, 2);
        ASSERT_TRUE(pairs.m_valid);
        // Five pairs at two per task make 2 + 2 + 1, three tasks. Both counts are read before the
        // jobs are queued, because finished tasks lower them.
        EXPECT_EQ(f.m_header[1].m_openJobs, 3);

        zvJobQueueCinfo info;
        info.m_jobQueueHwSetup.m_numCpuThreads = threads;
        zvJobQueue queue(info);
        zvpWorldQueryJobs::registerJobHandlers(queue);
        zvCpuThreadPool* pool = ZV_NULL;
        if (threads > 1)
        {
            zvCpuThreadPoolCinfo pc;
            // The calling thread works on the queue too, so four threads means a pool of three;
            // for one thread no pool is made.
            pc.m_numThreads = threads - 1;
            pool = new zvCpuThreadPool(pc);
        }
        queue.addJob(rays, zvJobQueue::JOB_LOW_PRIORITY);
        queue.addJob(pairs, zvJobQueue::JOB_LOW_PRIORITY);
        if (pool)
            pool->processJobQueue(&queue);
        // The caller helps until the queue is done, then waits for the pool, so no worker still
        // uses the queue or the fixture when this pass ends.
        queue.processAllJobs();
        if (pool)
            pool->waitForCompletion();
        // One release per job, after its last task.
        f.m_semaphore.acquire();
        // Acquiring blocks, so a job that failed to release the semaphore would hang the test
        // here.
        f.m_semaphore.acquire();
        EXPECT_EQ(f.m_header[0].m_openJobs, 0);
        EXPECT_EQ(f.m_header[1].m_openJobs, 0);
        EXPECT_EQ(capture.text(), "");

        for (int i = 0; i < 181; i++)
        {
            const zvpShapeRayCastCommand& c = f.m_rays[size_t(i)];
            if (i % 4 == 3)
            {
                // The 0 must have replaced the -1 set by rays(), so a miss counts as processed and
                // not as skipped.
                EXPECT_EQ(c.m_numResultsOut, 0) << i;
                continue;
            }
            ASSERT_EQ(c.m_numResultsOut, 1) << i;
            EXPECT_EQ(c.m_results->m_rootCollidable, &f.m_collidable);
            // From y = 5 to y = -5 the ray meets the top at y = 1 after 4 of 10 units, hence 0.4.
            EXPECT_NEAR(c.m_results->m_hitFraction, 0.4f, 1e-6f) << i;
            EXPECT_NEAR(c.m_results->m_normal.getComponent<1>(), 1.0f, 1e-6f);
        }
        for (const zvpPairLinearCastCommand& c : f.m_pairs)
        {
            ASSERT_EQ(c.m_numResultsOut, 1);
            // The sphere starts clear of the box, and the count is written even though no start
            // point storage was given.
            EXPECT_EQ(c.m_numStartPointResultsOut, 0);
            // The sphere of radius 0.25 from y 5 meets the box top at y 1.25: fraction 3.75 / 10.
            EXPECT_NEAR(c.m_results->m_contact.getDistance(), 0.375f, 1e-3f);
            EXPECT_EQ(c.m_results->m_rootCollidableB, &f.m_collidable);
        }
        if (pool)
            pool->removeReference();
    }
}
