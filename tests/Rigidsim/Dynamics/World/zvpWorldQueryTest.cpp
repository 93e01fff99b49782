/*
 * Checks a world's ray casts, linear casts, closest-point and penetration queries, and the
 * shifting of its broad phase. Expected ray hits come from a slab test run over every box of a
 * seeded field, so they owe nothing to the world's own casting. Batched queries are mostly
 * compared with the single calls instead. The scene helper owns the world, and a small batch
 * helper lays out the command and result arrays that the Mt calls fill. A recording handler placed
 * in the job queue notes how a batch was cut into jobs, in a list shared by the file that has to
 * be cleared before each batch.
 */
#include <Rigidsim/Dynamics/World/zvpWorldQueryJobs.h>

#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpPairCollisionFilter.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/BroadPhaseBorder/zvpBroadPhaseBorder.h>
#include <Support/zvTestSupport.h>

#include "zvpQueryTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <mutex>
#include <vector>

namespace
{
    // One box of the field as plain numbers. m_half holds half extents, so the box reaches from
    // m_center - m_half to m_center + m_half, and m_body supplies the collidable address that
    // query results are compared with.
    struct Box
    {
        zvVector4f m_center, m_half;
        zvpRigidBody* m_body;
    };

    /// The entry fraction of the ray into the box, or 2 when it misses (slab test).
    zvReal rayBox(const zvpWorldRayCastInput& ray, const Box& box)
    {
        // The interval starts as the whole segment, so a box behind the start or past the end
        // leaves enter above leave. For a ray along x from -10 to 10 and a box of half extent 1 at
        // the origin, x narrows it to 9/20 = 0.45 and 11/20 = 0.55. A ray that starts inside a box
        // gets 0.
        zvReal enter = 0.0f, leave = 1.0f;
        for (int a = 0; a < 3; a++)
        {
            const zvReal from = ray.m_from.getComponent(a), d = ray.m_to.getComponent(a) - from;
            const zvReal lo = box.m_center.getComponent(a) - box.m_half.getComponent(a);
            const zvReal hi = box.m_center.getComponent(a) + box.m_half.getComponent(a);
            // A ray nearly parallel to this axis cannot be divided by d. It stays between the two
            // planes for its whole length, which leaves the interval alone, or it misses the box
            // outright.
            if (std::abs(d) < 1e-12f)
            {
                if (from < lo || from > hi)
                    return 2.0f;
                continue;
            }
            zvReal t0 = (lo - from) / d, t1 = (hi - from) / d;
            // A ray running towards lower coordinates meets the hi plane first. From 10 to -10
            // with planes at -1 and 1, t0 is 0.55 and t1 is 0.45, so they trade places to keep t0
            // the entry.
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        // Real fractions lie in 0 to 1, so 2 marks a miss without a separate flag, and callers can
        // sort it out with a plain comparison.
        return enter <= leave ? enter : 2.0f;
    }

    /// 500 seeded boxes in a 40-unit cube and rays that start outside it.
    class BoxField
    {
    public:
        explicit BoxField(int numBoxes = 500)
        {
            // The seed is fixed, so a smaller count gives the first boxes of the same sequence and
            // repeated runs see the same field.
            std::mt19937 random(500);
            std::uniform_real_distribution<zvReal> position(-20.0f, 20.0f), half(0.2f, 1.5f);
            std::vector<zvpEntity*> entities;
            for (int i = 0; i < numBoxes; i++)
            {
                Box b{zvVector4f(position(random), position(random), position(random)),
                      zvVector4f(half(random), half(random), half(random)), ZV_NULL};
                b.m_body = m_world.body(b.m_center, b.m_half, zvpMotion::MOTION_FIXED);
                entities.push_back(b.m_body);
                m_boxes.push_back(b);
            }
            // The bodies enter the world in a single batch once all of them exist, not one by one
            // inside the loop.
            m_world.m_world->addEntityBatch(entities.data(), int(entities.size()));
        }

        // Starts lie on a sphere of radius 45. A box reaches at most 20 + 1.5 = 21.5 along an
        // axis, and a corner at 21.5 on all three axes is about 37.2 from the origin, so no ray
        // begins inside a box. Ends lie within 22 on each axis, so a ray may well stop inside the
        // field or within a box.
        std::vector<zvpWorldRayCastInput> rays(int n, unsigned seed) const
        {
            std::mt19937 random(seed);
            std::normal_distribution<zvReal> g(0.0f, 1.0f);
            std::uniform_real_distribution<zvReal> target(-22.0f, 22.0f);
            std::vector<zvpWorldRayCastInput> out(n);
            for (zvpWorldRayCastInput& ray : out)
            {
                // Three normally distributed components, once normalised, spread directions evenly
                // over the sphere. Uniform components would crowd them towards the corners of a
                // cube.
                zvVector4f dir(g(random), g(random), g(random));
                dir.normalize<3>();
                ray.m_from.setMul(dir, zvSimdReal::fromFloat(45.0f));
                ray.m_to.set(target(random), target(random), target(random));
            }
            return out;
        }

        zvTest::QueryWorld m_world;
        std::vector<Box> m_boxes;
    };

    // Finds the nearest hit by scanning all boxes. It relies on reset() leaving a fraction no
    // greater than 2, so that the miss value of rayBox never replaces it. On equal fractions the
    // strict comparison keeps the earlier box.
    zvpWorldRayCastOutput bruteForce(const BoxField& field, const zvpWorldRayCastInput& ray)
    {
        zvpWorldRayCastOutput best;
        best.reset();
        for (const Box& b : field.m_boxes)
        {
            const zvReal t = rayBox(ray, b);
            if (t < best.m_hitFraction)
            {
                best.m_hitFraction = t;
                best.m_rootCollidable = b.m_body->getCollidable();
            }
        }
        return best;
    }
} // namespace

TEST(zvpWorldQueries, RaysAgreeWithBruteForceOverEveryBox)
{
    BoxField field;
    zvpWorld* world = field.m_world.m_world;
    int hits = 0;
    for (const zvpWorldRayCastInput& ray : field.rays(1000, 1))
    {
        const zvpWorldRayCastOutput expected = bruteForce(field, ray);
        // Output and collector are new for each ray, so no hit of an earlier ray can carry over
        // into this one.
        zvpWorldRayCastOutput output;
        world->castRay(ray, output);
        zvpClosestRayHitCollector collector;
        world->castRay(ray, collector);
        // The collidables are compared for missing rays too, so a hit that the world invents fails
        // here just as a lost one does. Fractions are compared with a tolerance further down,
        // because the world and the slab test need not round alike.
        ASSERT_EQ(output.m_rootCollidable, expected.m_rootCollidable);
        ASSERT_EQ(collector.getHit().m_rootCollidable, expected.m_rootCollidable);
        if (expected.hasHit())
        {
            hits++;
            ASSERT_NEAR(output.m_hitFraction, expected.m_hitFraction, 1e-5f);
            ASSERT_NEAR(collector.getHit().m_hitFraction, expected.m_hitFraction, 1e-5f);
        }
    }
    // If nearly all rays missed, the comparisons above would hold without testing much, so a fair
    // share of the 1000 must hit.
    EXPECT_GT(hits, 300);
}

TEST(zvpWorldQueries, LinearCastNeverReportsTheCastCollidable)
{
    BoxField field(60);
    zvpWorld* world = field.m_world.m_world;
    int hits = 0;
    for (const Box& b : field.m_boxes)
    {
        zvpLinearCastInput input;
        // m_to is the world position where the sweep ends, not an offset, hence the centre is
        // added to the 30 units along z. The swept box starts exactly where its own body stands,
        // so a query that did not leave that body out would meet it at once.
        input.m_to.setAdd(b.m_center, zvVector4f(0, 0, 30.0f));
        zvpClosestCdPointCollector collector;
        collector.m_earlyOutDistance = 1.0f;
        world->linearCast(b.m_body->getCollidable(), input, collector);
        if (collector.hasHit())
        {
            hits++;
            EXPECT_NE(collector.getHit().m_rootCollidableB, b.m_body->getCollidable());
        }
    }
    // The check on the collidable runs only for casts that hit, so some of the 60 must do so.
    EXPECT_GT(hits, 5);
}

namespace
{
    /// Records the command counts of posted ray jobs, then processes them as the world's handler does.
    /// Jobs run on several threads at once.
    std::mutex s_jobSizesLock;
    // Handlers append under s_jobSizesLock. The test clears, sorts and reads the list without the
    // lock, which is sound only while no batch is running, that is, before castRayMt is called or
    // after it has returned.
    std::vector<int> s_jobSizes;
    zvJobQueue::JobStatus recordRayJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        {
            // The lock covers the append alone. Holding it during the cast below would make jobs
            // on different threads wait for each other.
            std::lock_guard<std::mutex> lock(s_jobSizesLock);
            // The entry's data is read as a ray job, which holds only because this handler is
            // registered for the ray cast job type.
            s_jobSizes.push_back(reinterpret_cast<const zvpWorldRayCastJob*>(entry.m_data)->m_numCommands);
        }
        return zvpWorldQueryJobs::processRayCastJob(queue, entry);
    }

    // Ray commands together with the storage for their results. Command i owns the slice of
    // m_results that starts at i * capacity: with a capacity of 4, command 2 writes to elements 8
    // to 11. The commands hold raw pointers into m_results, so that vector must not be resized
    // afterwards, and a copied Batch would still point into the one it was copied from.
    struct Batch
    {
        explicit Batch(const std::vector<zvpWorldRayCastInput>& rays, int capacity = 1)
            : m_results(rays.size() * size_t(capacity)), m_commands(rays.size())
        {
            for (size_t i = 0; i < rays.size(); i++)
            {
                m_commands[i].m_rayInput = rays[i];
                m_commands[i].m_results = &m_results[i * size_t(capacity)];
                m_commands[i].m_resultsCapacity = capacity;
                // A finished query writes a count of 0 or more, so -1 left in place shows that the
                // command was never processed.
                m_commands[i].m_numResultsOut = -1;
            }
        }
        std::vector<zvpWorldRayCastOutput> m_results;
        std::vector<zvpWorldRayCastCommand> m_commands;
    };

    // The thread count includes the calling thread, so a pool working beside the queue is given
    // one thread fewer.
    zvJobQueueCinfo queueInfo(int threads)
    {
        zvJobQueueCinfo c;
        c.m_jobQueueHwSetup.m_numCpuThreads = threads;
        return c;
    }
} // namespace

TEST(zvpWorldQueries, BatchedRaysPostSlicesAndMatchSingleCasts)
{
    BoxField field;
    zvpWorld* world = field.m_world.m_world;
    const std::vector<zvpWorldRayCastInput> rays = field.rays(100, 2);
    zvSemaphore semaphore;

    // This job is only constructed, never queued, so that the state its constructor leaves in the
    // job and the header can be read. At the default slice size the 100 commands count as two open
    // jobs.
    alignas(16) zvpCollisionQueryJobHeader header;
    Batch probe(rays);
    zvpWorldRayCastJob job(world->m_collisionInput, &header, probe.m_commands.data(), 100, world->m_broadPhase,
                           &semaphore);
    EXPECT_TRUE(job.m_valid);
    EXPECT_EQ(header.m_openJobs, 2);

    for (int threads : {1, 4})
    {
        zvJobQueue queue(queueInfo(threads));
        zvpWorldQueryJobs::registerJobHandlers(queue);
        // The handler entry stores only a pointer to this table, so the table is static and stays
        // valid for as long as the queue may read it.
        static zvJobQueue::ProcessJobFunc recording[] = {ZV_NULL, &recordRayJob};
        // Starting from a copy of the registered entry keeps its other members and changes just
        // the processing table. The regular handlers therefore have to be registered first; done
        // afterwards, that call would put their own table back.
        zvJobQueue::zvJobHandlerFuncs funcs = queue.m_jobFuncs[ZV_JOB_TYPE_RAYCAST_QUERY];
        funcs.m_processJobFuncs = recording;
        queue.registerJobHandler(ZV_JOB_TYPE_RAYCAST_QUERY, funcs);
        zvCpuThreadPool* pool = ZV_NULL;
        // With one thread there is no pool and the caller processes the jobs itself. With four,
        // the pool has three workers and the caller makes the fourth.
        if (threads > 1)
        {
            zvCpuThreadPoolCinfo pc;
            pc.m_numThreads = threads - 1;
            pool = new zvCpuThreadPool(pc);
        }
        // Sizes left from the previous thread count would otherwise be counted again.
        s_jobSizes.clear();
        Batch batch(rays);
        world->castRayMt(batch.m_commands.data(), 100, &queue, pool, &semaphore, 30);
        // Threads record their jobs in no fixed order, so the sizes are sorted first. Cutting 100
        // commands into slices of 30 gives three full jobs and a rest of 10.
        std::sort(s_jobSizes.begin(), s_jobSizes.end());
        EXPECT_EQ(s_jobSizes, (std::vector<int>{10, 30, 30, 30}));
        for (size_t i = 0; i < rays.size(); i++)
        {
            zvpWorldRayCastOutput single;
            world->castRay(rays[i], single);
            ASSERT_EQ(batch.m_commands[i].m_numResultsOut, single.hasHit() ? 1 : 0) << i;
            if (single.hasHit())
            {
                EXPECT_EQ(batch.m_results[i].m_rootCollidable, single.m_rootCollidable);
                // Exact equality is intended: a batched cast has to give the very same fraction as
                // a single one, whichever thread ran it.
                EXPECT_EQ(batch.m_results[i].m_hitFraction, single.m_hitFraction);
            }
        }
        // Gives up the reference that came with new, while the queue that the pool worked on is
        // still in scope.
        if (pool)
            pool->removeReference();
    }
}

TEST(zvpWorldQueries, MultipleResultsAreTheNearestHitsInOrder)
{
    BoxField field;
    zvpWorld* world = field.m_world.m_world;
    const std::vector<zvpWorldRayCastInput> rays = field.rays(50, 3);
    zvJobQueue queue(queueInfo(1));
    zvSemaphore semaphore;
    Batch batch(rays, 4);
    world->castRayMt(batch.m_commands.data(), 50, &queue, ZV_NULL, &semaphore);
    for (size_t i = 0; i < rays.size(); i++)
    {
        // Fractions of all boxes that the ray meets, sorted and cut to the capacity of four. Hits
        // at 0.7, 0.2, 0.9, 0.5 and 0.4 would leave 0.2, 0.4, 0.5 and 0.7.
        std::vector<zvReal> expected;
        for (const Box& b : field.m_boxes)
            if (zvReal t = rayBox(rays[i], b); t <= 1.0f)
                expected.push_back(t);
        std::sort(expected.begin(), expected.end());
        // Taking the smaller size matters for rays with fewer than four hits, since a plain resize
        // to 4 would pad the list with zeros that look like hits at the start.
        expected.resize(std::min<size_t>(expected.size(), 4));
        ASSERT_EQ(batch.m_commands[i].m_numResultsOut, int(expected.size())) << i;
        for (size_t k = 0; k < expected.size(); k++)
            EXPECT_NEAR(batch.m_results[i * 4 + k].m_hitFraction, expected[k], 1e-5f);
    }
}

TEST(zvpWorldQueries, BatchChecksReportAndCastNothing)
{
    zvTest::QueryWorld scene;
    zvpWorld* world = scene.m_world;
    scene.add(zvVector4f(0, 0, 0));
    zvJobQueue queue(queueInfo(1));
    zvSemaphore semaphore;
    zvpWorldRayCastInput ray;
    ray.m_from = zvVector4f(-5, 0, 0);
    ray.m_to = zvVector4f(5, 0, 0);

    struct Case
    {
        int m_capacity;
        bool m_valid;
    };
    // The values sit at the edges of the accepted range: 33 is one too many, 0 is one too few and
    // 32 is the largest allowed.
    for (Case c : {Case{33, false}, Case{0, false}, Case{32, true}})
    {
        zvTest::MessageCapture capture;
        // Batch takes the address of a result element even for capacity 0, so at least one is
        // allocated. The capacity under test is written into the command afterwards.
        Batch batch({ray}, std::max(c.m_capacity, 1));
        batch.m_commands[0].m_resultsCapacity = c.m_capacity;
        world->castRayMt(batch.m_commands.data(), 1, &queue, ZV_NULL, &semaphore);
        EXPECT_EQ(capture.hasId(0xAF3638E2), !c.m_valid) << c.m_capacity;
        EXPECT_EQ(capture.contains("zvpWorldRayCastCommand::m_resultsCapacity has to be > 0 and <= 32."), !c.m_valid);
        // A refused command keeps its -1, which tells it apart from one that was cast and hit
        // nothing.
        EXPECT_EQ(batch.m_commands[0].m_numResultsOut, c.m_valid ? 1 : -1);
    }
    {
        // No commands: nothing posted, nothing waited for.
        zvTest::MessageCapture capture;
        world->castRayMt(ZV_NULL, 0, &queue, ZV_NULL, &semaphore);
        EXPECT_TRUE(capture.lines().empty());
        // An empty linear cast batch does report, unlike the empty ray batch just before it, which
        // stays silent.
        world->linearCastMt(ZV_NULL, 0, &queue, ZV_NULL, &semaphore);
        EXPECT_TRUE(capture.hasId(0xAF7647F6));
        EXPECT_TRUE(capture.contains("numCommands has to be > 0."));
    }
    {
        zvTest::MessageCapture capture;
        Batch batch({ray, ray, ray});
        // All three commands are pointed at the same result element. The batch is refused as a
        // whole, with one report and not one for each command, and the first command stays
        // unprocessed.
        for (zvpWorldRayCastCommand& command : batch.m_commands)
            command.m_results = batch.m_results.data();
        world->castRayMt(batch.m_commands.data(), 3, &queue, ZV_NULL, &semaphore);
        EXPECT_EQ(capture.countId(0xAF253412), 1);
        EXPECT_EQ(batch.m_commands[0].m_numResultsOut, -1);
    }
    {
        zvTest::MessageCapture capture;
        Batch batch({ray});
        world->castRayMt(batch.m_commands.data(), 1, &queue, ZV_NULL, &semaphore, 1);
        alignas(16) zvpCollisionQueryJobHeader header;
        // A slice size of 65 is one past the limit of 64. The job is built directly because
        // castRayMt gives the caller no view of m_valid.
        zvpWorldRayCastJob job(world->m_collisionInput, &header, batch.m_commands.data(), 1, world->m_broadPhase,
                               &semaphore, 65);
        EXPECT_FALSE(job.m_valid);
        EXPECT_TRUE(capture.contains("numCommandsPerTask has to be > 0 and <= 64."));
    }
}

TEST(zvpWorldQueries, BatchedLinearCastsAndClosestPointsMatchSingleQueries)
{
    BoxField field(80);
    zvpWorld* world = field.m_world.m_world;
    std::vector<zvpWorldLinearCastCommand> casts(field.m_boxes.size());
    std::vector<zvpWorldGetClosestPointsCommand> closest(field.m_boxes.size());
    std::vector<zvpRootCdPoint> castResults(casts.size()), closestResults(casts.size());
    for (size_t i = 0; i < casts.size(); i++)
    {
        // The goal is again an absolute position, 10 units along x from where the box stands. The
        // same bodies serve for the closest-point commands, so both batches have one command per
        // box.
        casts[i].m_input.m_to.setAdd(field.m_boxes[i].m_center, zvVector4f(10.0f, 0, 0));
        casts[i].m_collidable = field.m_boxes[i].m_body->getCollidable();
        casts[i].m_results = &castResults[i];
        // Room for one result makes a command comparable with the closest-hit collector used for
        // the single query below.
        casts[i].m_resultsCapacity = 1;
        closest[i].m_collidable = casts[i].m_collidable;
        closest[i].m_results = &closestResults[i];
        closest[i].m_resultsCapacity = 1;
        closest[i].m_numResultsOut = -1;
    }
    zvJobQueue queue(queueInfo(1));
    zvSemaphore semaphore;
    // Slices of 7 do not divide the 80 commands evenly: eleven jobs are full and the last holds 3,
    // so a short final job is covered as well.
    world->linearCastMt(casts.data(), int(casts.size()), &queue, ZV_NULL, &semaphore, 7);
    world->getClosestPointsMt(closest.data(), int(closest.size()), &queue, ZV_NULL, &semaphore, 7);
    int castHits = 0, closeHits = 0;
    for (size_t i = 0; i < casts.size(); i++)
    {
        zvpClosestCdPointCollector single;
        single.m_earlyOutDistance = 1.0f;
        world->linearCast(casts[i].m_collidable, casts[i].m_input, single);
        ASSERT_EQ(casts[i].m_numResultsOut, single.hasHit() ? 1 : 0);
        if (single.hasHit())
        {
            castHits++;
            EXPECT_EQ(castResults[i].m_rootCollidableB, single.getHit().m_rootCollidableB);
        }
        zvpClosestCdPointCollector near;
        world->getClosestPoints(closest[i].m_collidable, *world->m_collisionInput, near);
        ASSERT_EQ(closest[i].m_numResultsOut, near.hasHit() ? 1 : 0);
        if (near.hasHit())
        {
            closeHits++;
            EXPECT_NE(near.getHit().m_rootCollidableB, closest[i].m_collidable);
            EXPECT_EQ(closestResults[i].m_rootCollidableB, near.getHit().m_rootCollidableB);
        }
    }
    // Both batches need real hits, or the loop would only have compared empty answers.
    EXPECT_GT(castHits, 5);
    EXPECT_GT(closeHits, 0);
}

namespace
{
    // Counts the pairs a penetration query hands over. With m_stopAtFirst it raises the inherited
    // m_earlyOut on the first pair, and a query that honours the flag then leaves the count at 1
    // even if more pairs overlap.
    class CountingPairs : public zvpCdBodyPairCollector
    {
    public:
        void addCdBodyPair(const zvpCdBody&, const zvpCdBody&) override
        {
            m_count++;
            m_earlyOut = m_stopAtFirst ? 1 : 0;
        }
        int m_count = 0;
        bool m_stopAtFirst = false;
    };
} // namespace

TEST(zvpWorldQueries, ClosestPointsAndPenetrationsSkipSelfAndFilteredPairs)
{
    // The test keeps its own reference until the end, because it goes on changing the filter after
    // the scene has been given it.
    zvpPairCollisionFilter* filter = new zvpPairCollisionFilter();
    zvTest::QueryWorld scene(filter);
    zvpWorld* world = scene.m_world;
    zvpEntity* probe = scene.add(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1));
    std::vector<zvpEntity*> neighbours;
    // Places neighbours at (-1.5, 0), (1.5, 0) and (0, 1.5). With half extents of 1, boxes overlap
    // when their centres are less than 2 apart, so each of the three sinks 0.5 into the probe.
    for (zvReal x : {-1.5f, 1.5f, 0.0f})
        neighbours.push_back(scene.add(zvVector4f(x, x == 0.0f ? 1.5f : 0.0f, 0), zvVector4f(1, 1, 1)));

    CountingPairs all;
    world->getPenetrations(probe->getCollidable(), *world->m_collisionInput, all);
    EXPECT_EQ(all.m_count, 3);
    CountingPairs first;
    first.m_stopAtFirst = true;
    world->getPenetrations(probe->getCollidable(), *world->m_collisionInput, first);
    EXPECT_EQ(first.m_count, 1);

    // The filter is changed while the bodies are already in the world, and the next query has to
    // respect it: the count falls from 3 to 2.
    filter->disableCollisionsBetween(probe, neighbours[0]);
    CountingPairs filtered;
    world->getPenetrations(probe->getCollidable(), *world->m_collisionInput, filtered);
    EXPECT_EQ(filtered.m_count, 2);

    zvpClosestCdPointCollector closest;
    world->getClosestPoints(probe->getCollidable(), *world->m_collisionInput, closest);
    ASSERT_TRUE(closest.hasHit());
    EXPECT_NE(closest.getHit().m_rootCollidableB, probe->getCollidable());
    // The filtered neighbour penetrates as deeply as the others, so only the filter can keep it
    // out of the answer.
    EXPECT_NE(closest.getHit().m_rootCollidableB, neighbours[0]->getCollidable());
    filter->removeReference();
}

TEST(zvpWorldQueries, ShiftMovesTheRecordsByTheEffectiveShiftAndRecomputesBoxes)
{
    zvTest::QueryWorld scene;
    zvpWorld* world = scene.m_world;
    zvpEntity* a = scene.add(zvVector4f(3, 0, 0));
    zvpEntity* b = scene.add(zvVector4f(-4, 2, 0), zvVector4f(0.5f, 0.5f, 0.5f), zvpMotion::MOTION_FIXED);
    const zvVector4f lo = world->m_broadPhaseExtents[0], hi = world->m_broadPhaseExtents[1];

    for (const zvVector4f& request : {zvVector4f(0, 0, 0), zvVector4f(1.2345f, -0.3f, 7.77f)})
    {
        // Both boxes are marked invalid first, so finding them valid after the shift proves that
        // the shift recomputed them.
        for (zvpEntity* e : {a, b})
            e->getCollidableRw()->m_boundingVolumeData.invalidate();
        const zvVector4f before = world->m_broadPhaseExtents[0];
        zvTest::MessageCapture capture;
        zvVector4f effective;
        world->shiftBroadPhase(request, effective, zvpWorld::SHIFT_BROADPHASE_UPDATE_ENTITY_AABBS);
        EXPECT_TRUE(capture.hasId(0xAD906071));
        zvVector4f expected;
        // The world may move by slightly less or more than requested. The extents must therefore
        // match the old ones plus the effective shift exactly, while that shift need only lie
        // within 0.05 of the request on each axis.
        expected.setAdd(before, effective);
        EXPECT_TRUE(world->m_broadPhaseExtents[0].allExactlyEqual<3>(expected));
        zvVector4f offLow, offHigh;
        world->m_broadPhase->get32BitOffsets(offLow, offHigh);
        // The collision input keeps its own copy of the offsets used for 32-bit boxes. Should it
        // lag behind the broad phase, boxes computed from it would no longer line up with the
        // stored ones.
        EXPECT_TRUE(world->m_collisionInput->m_aabb32Info.m_bitOffsetLow.allExactlyEqual<3>(offLow));
        EXPECT_TRUE(world->m_collisionInput->m_aabb32Info.m_bitOffsetHigh.allExactlyEqual<3>(offHigh));
        for (zvpEntity* e : {a, b})
            EXPECT_TRUE(e->getCollidable()->m_boundingVolumeData.isValid());
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(effective.getComponent(i), request.getComponent(i), 0.05f);
    }

    // Ignoring the boxes leaves them as they are.
    a->getCollidableRw()->m_boundingVolumeData.invalidate();
    zvVector4f effective;
    world->shiftBroadPhase(zvVector4f(1, 0, 0), effective, zvpWorld::SHIFT_BROADPHASE_IGNORE_ENTITY_AABBS);
    EXPECT_FALSE(a->getCollidable()->m_boundingVolumeData.isValid());

    // From inside a callback nothing moves.
    const zvVector4f current = world->m_broadPhaseExtents[1];
    world->lockCriticalOperations();
    zvTest::MessageCapture capture;
    // A value that cannot be the answer is put in first, so the zero found later must have been
    // written by the refused call.
    effective = zvVector4f(9, 9, 9);
    world->shiftBroadPhase(zvVector4f(1, 0, 0), effective, zvpWorld::SHIFT_BROADPHASE_UPDATE_ENTITY_AABBS);
    world->unlockCriticalOperations();
    EXPECT_TRUE(capture.hasId(0xF0DF2DFE));
    EXPECT_TRUE(effective.allExactlyEqual<3>(zvVector4f(0, 0, 0)));
    EXPECT_TRUE(world->m_broadPhaseExtents[1].allExactlyEqual<3>(current));
    // lo and hi date from before the first shift. This makes sure that the shifts above did move
    // the world, since comparisons against the effective shift would also hold if it were always
    // zero.
    EXPECT_FALSE(lo.allExactlyEqual<3>(world->m_broadPhaseExtents[0]) && hi.allExactlyEqual<3>(current));
}

// The border's phantoms follow the effective shift, a zero one included; no warning then.
TEST(zvpWorldQueries, ShiftMovesTheBorderPhantoms)
{
    zvTest::QueryWorld scene(ZV_NULL, 50.0f, zvpWorldCinfo::BROADPHASE_BORDER_ASSERT);
    zvpWorld* world = scene.m_world;
    ASSERT_NE(world->m_broadPhaseBorder, nullptr);
    for (const zvVector4f& request : {zvVector4f(0, 0, 0), zvVector4f(2.5f, -1.25f, 0.75f)})
    {
        // The boxes are copied because the phantoms' own are changed in place by the shift.
        zvAabb before[zvpBroadPhaseBorder::NUM_FACES];
        for (int i = 0; i < zvpBroadPhaseBorder::NUM_FACES; i++)
            before[i] = world->m_broadPhaseBorder->m_phantoms[i]->m_aabb;
        zvTest::MessageCapture capture;
        zvVector4f effective;
        world->shiftBroadPhase(request, effective, zvpWorld::SHIFT_BROADPHASE_IGNORE_ENTITY_AABBS);
        // With a border present, the message that the borderless world gave for the same kind of
        // call must not appear.
        EXPECT_FALSE(capture.hasId(0xAD906071));
        for (int i = 0; i < zvpBroadPhaseBorder::NUM_FACES; i++)
        {
            const zvAabb& box = world->m_broadPhaseBorder->m_phantoms[i]->m_aabb;
            zvVector4f lo, hi;
            // Both corners move by the same vector, so each face keeps its size. The comparison is
            // exact, as for the world's extents.
            lo.setAdd(before[i].m_min, effective);
            hi.setAdd(before[i].m_max, effective);
            EXPECT_TRUE(box.m_min.allExactlyEqual<3>(lo)) << i;
            EXPECT_TRUE(box.m_max.allExactlyEqual<3>(hi)) << i;
        }
    }
}

TEST(zvpWorldQueries, ALowInputToleranceShrinksOnlyTheClosestPointBox)
{
    zvTest::QueryWorld scene(ZV_NULL, 10.0f);
    zvpWorld* world = scene.m_world;
    zvpEntity* a = scene.add(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1));
    // B overlaps A by 0.02; its stored box carries half the tolerance it was added with (0.05).
    scene.add(zvVector4f(1.98f, 0, 0), zvVector4f(1, 1, 1));
    // Half the world's tolerance now outgrows that: a closest-point box shrinks by 0.1.
    const zvReal saved = world->m_collisionInput->m_tolerance;
    world->m_collisionInput->m_tolerance = 0.2f;
    // The copy is taken after the world's tolerance was raised, so the two inputs differ in
    // tolerance alone: 0.2 for the world and 0 for the query.
    zvpCollisionInput input = *world->m_collisionInput;
    input.m_tolerance = 0.0f;

    zvpClosestCdPointCollector closest;
    // A's box shrinks from 1 to 1 - 0.1 = 0.9 along x, while B's stored box begins at 1.98 - 1 -
    // 0.05 = 0.93. They no longer touch, so the pair is not found although the shapes overlap.
    world->getClosestPoints(a->getCollidable(), input, closest);
    EXPECT_FALSE(closest.hasHit());
    CountingPairs pairs;
    // The penetration query gets the same input but does not shrink its box, and A's side at 1
    // still passes 0.93.
    world->getPenetrations(a->getCollidable(), input, pairs);
    EXPECT_EQ(pairs.m_count, 1);
    // At the world's tolerance the box is not shrunk and the penetrating pair is found.
    input.m_tolerance = 0.2f;
    // The collector can be used again because the first query left it without a hit.
    world->getClosestPoints(a->getCollidable(), input, closest);
    EXPECT_TRUE(closest.hasHit());
    world->m_collisionInput->m_tolerance = saved;
}
