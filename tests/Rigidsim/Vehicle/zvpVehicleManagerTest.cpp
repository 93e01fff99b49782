/*
 * Checks the managers that step many cars at once, from registration bookkeeping up to the final
 * poses of long runs. A Scene owns the world and its cars, a manager takes references to those
 * cars, and Threads supplies a job queue with an optional worker pool. Handlers wrapped around the
 * real ones count jobs and cast tasks in file-wide counters, which show whether work really went
 * through the queue. The synchronous step calls are made with the world unmarked, whereas plain
 * stepping is bracketed by a write mark. The last test holds the threaded and batching managers to
 * the plain manager's result.
 */
#include <Rigidsim/Vehicle/Manager/zvpVehicleManager.h>

#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/World/zvpShapeQueryJobs.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/Manager/LinearCastBatchingManager/zvpVehicleLinearCastBatchingManager.h>
#include <Rigidsim/Vehicle/Manager/MultithreadedVehicleManager/zvpMultithreadedVehicleManager.h>
#include <Rigidsim/Vehicle/Manager/RayCastBatchingManager/zvpVehicleRayCastBatchingManager.h>
#include <Rigidsim/Vehicle/WheelCollide/LinearCast/zvpVehicleLinearCastWheelCollide.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
    enum class Wheels
    {
        RAY,
        LINEAR,
        SCRIPTED
    };

    constexpr zvReal DT = 1.0f / 60.0f;

    /// Cars 6 m apart on a fixed ground box in a stepping world; the cars are not world actions.
    class Scene
    {
    public:
        /// Chassis never sleep unless sleepingAllowed: every step then steps every car.
        explicit Scene(int numCars, Wheels wheels = Wheels::RAY, bool sleepingAllowed = false)
            : m_sleepingAllowed(sleepingAllowed)
        {
            // The world arrives marked for write, so the ground and the cars can be added at once.
            // The mark is given back at the end of the constructor, because a test steps the world
            // unmarked.
            m_world = zvTest::newSteppingWorld();
            m_groundShape = new zvpBoxShape(zvVector4f(60.0f, 0.5f, 60.0f, 0.0f), 0.0f);
            m_chassisShape = new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f, 0.0f), 0.0f);
            m_ground = body(m_groundShape, zvpMotion::MOTION_FIXED, zvVector4f(0.0f, -0.5f, 0.0f));
            m_world->addEntity(m_ground);
            // Six cars to a row, with start heights on five levels. Car 7 is in column 1 and row
            // 1, so it starts at x -9, z -9 and y 0.8 + 0.02 * 2 = 0.84.
            for (int i = 0; i < numCars; i++)
                addCar(zvVector4f(6.0f * zvReal(i % 6) - 15.0f, 0.8f + 0.02f * zvReal(i % 5),
                                  6.0f * zvReal(i / 6) - 15.0f),
                       wheels);
            m_world->unmarkForWrite();
        }

        // Expects the world unmarked and every manager already released. Cars go first, then the
        // world, then the bodies it held, and the shapes last because the bodies refer to them.
        ~Scene()
        {
            m_world->markForWrite();
            for (zvpVehicleInstance* car : m_cars)
            {
                // A car made with inWorld false has a chassis without a world and is only
                // released.
                if (car->getChassis()->getWorld() != ZV_NULL)
                    car->removeFromWorld();
                car->removeReference();
            }
            m_world->removeReference();
            for (zvpRigidBody* b : m_bodies)
            {
                b->markForWrite();
                b->removeReference();
            }
            m_groundShape->removeReference();
            m_chassisShape->removeReference();
        }

        // Keeps the new body's first reference in m_bodies, so the destructor releases it and the
        // caller must not. A fixed body gets mass 0, the others 1000.
        zvpRigidBody* body(const zvpShape* shape, int motionType, const zvVector4f& position)
        {
            const zvReal mass = motionType == zvpMotion::MOTION_FIXED ? 0.0f : 1000.0f;
            m_bodies.push_back(zvTest::newTestBody(shape, motionType, position, mass, m_sleepingAllowed));
            return m_bodies.back();
        }

        /// Called with the world marked for write.
        zvpVehicleInstance* addCar(const zvVector4f& position, Wheels wheels, bool inWorld = true)
        {
            zvpRigidBody* chassis = body(m_chassisShape, zvpMotion::MOTION_BOX_INERTIA, position);
            zvpVehicleInstance* car = zvTest::makeCar(chassis, zvTest::CarSetup());
            if (wheels != Wheels::SCRIPTED)
            {
                // makeCar supplies a scripted wheel collide. Its reference is dropped before the
                // pointer is overwritten, and the car takes over the first reference of the
                // replacement. The swap comes before init(), so the car is initialised with the
                // collide it will use.
                car->m_wheelCollide->removeReference();
                if (wheels == Wheels::RAY)
                    car->m_wheelCollide = new zvpVehicleRayCastWheelCollide;
                else
                    car->m_wheelCollide = new zvpVehicleLinearCastWheelCollide;
            }
            else
                static_cast<zvTest::ScriptedWheelCollide*>(car->m_wheelCollide)->m_ground = m_ground;
            EXPECT_EQ(ZV_SUCCESS, car->init());
            if (inWorld)
                car->addToWorld(m_world);
            m_cars.push_back(car);
            return car;
        }

        // Registers in m_cars order, so index i of a fresh manager is m_cars[i].
        void registerAll(zvpVehicleManager& manager)
        {
            for (zvpVehicleInstance* car : m_cars)
                manager.addVehicle(car);
        }

        // ASSERT_EQ leaves only this helper when the step fails; the calling test records the
        // failure and goes on.
        void stepWorld() { ASSERT_EQ(m_world->stepDeltaTime(DT), ZV_STEP_RESULT_SUCCESS); }

        // Gives seven numbers per car in m_cars order, three for position and four for rotation.
        // Element 1 is the height of car 0, and element 15 = 2 * 7 + 1 is the height of car 2.
        std::vector<zvReal> poses() const
        {
            std::vector<zvReal> out;
            m_world->markForRead();
            for (const zvpVehicleInstance* car : m_cars)
            {
                const zvTransformf& t = car->getChassis()->getTransform();
                for (int i = 0; i < 3; i++)
                    out.push_back(t.getTranslation().getComponent(i));
                const zvQuaternionf q = car->getChassis()->getRotation();
                for (int i = 0; i < 4; i++)
                    out.push_back(q.m_vec.getComponent(i));
            }
            m_world->unmarkForRead();
            return out;
        }

        bool m_sleepingAllowed;
        zvpWorld* m_world;
        zvpShape* m_groundShape;
        zvpShape* m_chassisShape;
        zvpRigidBody* m_ground;
        // Holds one reference to each body, the ground first and then a chassis per car.
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<zvpVehicleInstance*> m_cars;
    };

    /// A job queue of the given thread count with a pool of the other threads.
    struct Threads
    {
        // The count includes the calling thread, so the pool gets n - 1 workers. For n = 1 it
        // stays null and the caller has to process the queue alone.
        explicit Threads(int n) : m_queue(info(n))
        {
            if (n > 1)
            {
                zvCpuThreadPoolCinfo pc;
                pc.m_numThreads = n - 1;
                m_pool = new zvCpuThreadPool(pc);
            }
        }
        // The pool is released here, before the queue is destroyed as a member, because the
        // workers take their jobs from that queue.
        ~Threads()
        {
            if (m_pool)
                m_pool->removeReference();
        }
        static zvJobQueueCinfo info(int n)
        {
            zvJobQueueCinfo c;
            c.m_jobQueueHwSetup.m_numCpuThreads = n;
            return c;
        }
        zvJobQueue m_queue;
        zvCpuThreadPool* m_pool = ZV_NULL;
    };

    /// Records the commands of every vehicle job, then runs it.
    std::vector<int> s_jobSizes;
    // Vehicle jobs can run on several threads at once, and growing a vector is not thread-safe.
    std::mutex s_jobSizesLock;
    zvJobQueue::JobStatus recordVehicleJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        {
            // The lock covers only the push. Held over the processing below, it would make the
            // jobs run one after another.
            std::lock_guard<std::mutex> lock(s_jobSizesLock);
            s_jobSizes.push_back(reinterpret_cast<const zvpVehicleIntegrateJob*>(entry.m_data)->m_numCommands);
        }
        return zvpMultithreadedVehicleManager::processVehicleJob(queue, entry);
    }

    // Registers the real handler, then copies its entry and swaps only the function table, so the
    // other handler settings stay as they were. Clearing the sizes drops what an earlier run
    // recorded.
    void recordVehicleJobs(zvJobQueue& queue)
    {
        zvpMultithreadedVehicleManager::registerJobHandler(queue);
        // Static because the handler holds a pointer to this table, which has to stay valid after
        // the function returns.
        static zvJobQueue::ProcessJobFunc funcs[] = {&recordVehicleJob};
        zvJobQueue::zvJobHandlerFuncs handler = queue.m_jobFuncs[ZV_JOB_TYPE_VEHICLE];
        handler.m_processJobFuncs = funcs;
        queue.registerJobHandler(ZV_JOB_TYPE_VEHICLE, handler);
        s_jobSizes.clear();
    }

    // Derives from the manager to reach splitIntoJobs, and keeps only the second callback
    // argument, the number of vehicles in a job.
    class SplitProbe : public zvpVehicleManager
    {
    public:
        static std::vector<int> split(int count, int numJobs)
        {
            std::vector<int> sizes;
            splitIntoJobs(count, numJobs, [&](int, int n, int) { sizes.push_back(n); });
            return sizes;
        }
    };
} // namespace

TEST(zvpVehicleManager, RegistrationReportsAndRemovalFillsTheGap)
{
    Scene scene(3);
    zvpVehicleCastBatchingManager* manager = new zvpVehicleRayCastBatchingManager;
    zvpVehicleInstance* a = scene.m_cars[0];
    zvpVehicleInstance* b = scene.m_cars[1];
    zvpVehicleInstance* c = scene.m_cars[2];
    zvTest::MessageCapture capture;
    scene.registerAll(*manager);
    // Three cars with four wheels each.
    EXPECT_EQ(manager->m_totalNumWheels, 12);
    // One reference belongs to the scene and one to the manager.
    EXPECT_EQ(a->getReferenceCount(), 2);
    manager->addVehicle(a);
    EXPECT_TRUE(capture.contains("Trying to register the same vehicle twice."));
    manager->removeVehicle(a);

    // Two removals answer the two addVehicle(a) calls; afterwards the manager may hold neither a
    // reference to the car nor its wheels. The last element fills the freed slot, so a, b, c ends
    // as c, b and not as b, c.
    manager->removeVehicle(a);
    EXPECT_EQ(manager->m_registeredVehicles.getSize(), 2);
    EXPECT_EQ(manager->m_registeredVehicles[0], c);
    EXPECT_EQ(manager->m_registeredVehicles[1], b);
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(manager->m_totalNumWheels, 8);

    // An unregistered vehicle leaves everything as it was.
    capture.clear();
    manager->removeVehicle(a);
    EXPECT_TRUE(capture.contains("Trying to remove a vehicle which is not registered in the manager."));
    EXPECT_EQ(manager->m_totalNumWheels, 8);
    EXPECT_EQ(a->getReferenceCount(), 1);

    // The 16-bit total never wraps below zero.
    manager->m_totalNumWheels = 2;
    capture.clear();
    manager->removeVehicle(b);
    EXPECT_TRUE(capture.hasId(0xA299BCA0));
    EXPECT_EQ(manager->m_totalNumWheels, 0);

    scene.m_world->markForWrite();
    // Stays out of the world, so its registration has to be reported; the scene still owns and
    // releases it.
    zvpVehicleInstance* loose = scene.addCar(zvVector4f(0, 1, 30), Wheels::RAY, false);
    capture.clear();
    manager->addVehicle(loose);
    EXPECT_TRUE(capture.contains("Trying to register a vehicle which isn't added to a world"));
    // A car that is also a world action would be stepped by the world as well as by the manager.
    // The action is taken off again before the scene is torn down.
    scene.m_world->addAction(b);
    capture.clear();
    manager->addVehicle(b);
    EXPECT_TRUE(capture.hasId(0xA299BCA1));
    scene.m_world->removeAction(b);
    scene.m_world->unmarkForWrite();

    // Car c is still registered here, so its count of 1 shows that releasing the manager gives
    // back the references it holds.
    manager->removeReference();
    EXPECT_EQ(b->getReferenceCount(), 1);
    EXPECT_EQ(c->getReferenceCount(), 1);
}

TEST(zvpVehicleManager, JobsAreSplitEvenlyWithTheFirstTakingTheRest)
{
    // 13 / 4 is 3 with 1 left over, which goes to the first job. With fewer vehicles than jobs, as
    // in 5 over 8, the number of jobs drops to 5 so that none is empty, and 0 vehicles make no
    // callback at all.
    EXPECT_EQ(SplitProbe::split(13, 4), (std::vector<int>{4, 3, 3, 3}));
    EXPECT_EQ(SplitProbe::split(5, 8), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(SplitProbe::split(7, 2), (std::vector<int>{4, 3}));
    EXPECT_TRUE(SplitProbe::split(0, 3).empty());
}

TEST(zvpVehicleManager, IntegrateJobChecksItsCommands)
{
    alignas(16) zvpVehicleJobResults results[2];
    // The last two commands share one results block on purpose: the first two form a valid pair,
    // the last two a pair whose jobs would write to the same output.
    alignas(16) zvpVehicleCommand commands[3] = {{&results[0]}, {&results[1]}, {&results[1]}};
    // Null vehicles are enough, since the jobs are only constructed here and never processed.
    zvpVehicleInstance* vehicles[3] = {};
    const zvStepInfo step(0.0f, DT);
    struct Row
    {
        zvpVehicleCommand* m_commands;
        int m_count;
        zvUint32 m_id;
    };
    alignas(16) zvpVehicleCommand unset[1] = {{ZV_NULL}};
    // The rows are an empty job, null commands, commands moved 8 bytes off their 16-byte
    // alignment, a command without a results block, and two commands with the same results block.
    // Each has its own message id and must leave the job invalid.
    for (const Row& row :
         {Row{commands, 0, 0xAF1647F5}, Row{ZV_NULL, 1, 0xAF1647E0},
          Row{reinterpret_cast<zvpVehicleCommand*>(reinterpret_cast<char*>(commands) + 8), 1, 0xAF1647E0},
          Row{unset, 1, 0xAF2647FE}, Row{commands + 1, 2, 0xAF253413}})
    {
        zvTest::MessageCapture capture;
        zvpVehicleIntegrateJob job(row.m_commands, vehicles, row.m_count, step);
        EXPECT_TRUE(capture.hasId(row.m_id)) << std::hex << row.m_id << capture.text();
        EXPECT_FALSE(job.m_valid);
    }
    zvpVehicleIntegrateJob good(commands, vehicles, 2, step);
    EXPECT_TRUE(good.m_valid);
    EXPECT_EQ(good.m_jobType, ZV_JOB_TYPE_VEHICLE);
    EXPECT_EQ(good.m_jobSpuType, 2);
}

TEST(zvpMultithreadedVehicleManager, JobsStartAtTwelveRayCastOrSixLinearCastVehicles)
{
    struct Case
    {
        Wheels m_wheels;
        int m_cars;
        std::vector<int> m_jobs;
    };
    // The ray-cast cases lie on either side of the threshold at 11 and 13 cars, the linear-cast
    // cases at 5 and 6. Six cars over four jobs give 1 each with 2 left over, and the rest is
    // spread one per job: 2, 2, 1, 1.
    for (const Case& c : {Case{Wheels::RAY, 11, {}}, Case{Wheels::RAY, 13, {4, 3, 3, 3}}, Case{Wheels::LINEAR, 5, {}},
                          Case{Wheels::LINEAR, 6, {2, 2, 1, 1}}})
    {
        Scene scene(c.m_cars, c.m_wheels);
        zvpMultithreadedVehicleManager* manager = new zvpMultithreadedVehicleManager;
        scene.registerAll(*manager);
        Threads threads(2);
        recordVehicleJobs(threads.m_queue);
        zvTest::MessageCapture capture;
        manager->stepVehiclesSynchronously(scene.m_world, zvStepInfo(0.0f, DT), threads.m_pool, &threads.m_queue, 4);
        // Two threads can record the sizes in any order, so they are sorted from largest to
        // smallest before the comparison.
        std::sort(s_jobSizes.rbegin(), s_jobSizes.rend());
        EXPECT_EQ(s_jobSizes, c.m_jobs) << c.m_cars;
        // Staying below the threshold is a normal case and must not raise a message.
        EXPECT_EQ(capture.text(), "");
        // Every car stepped: its springs pushed the chassis.
        scene.m_world->markForRead();
        for (zvpVehicleInstance* car : scene.m_cars)
            EXPECT_NE(car->getChassis()->getLinearVelocity().getComponent<1>(), 0.0f);
        scene.m_world->unmarkForRead();
        manager->removeReference();
    }
}

TEST(zvpMultithreadedVehicleManager, SleepingVehiclesAndAMissingJobCountStepNothingOrStepHere)
{
    // Sleeping has to be allowed here, or the deactivation requested further down could not put
    // the chassis to sleep.
    Scene scene(12, Wheels::RAY, true);
    zvpMultithreadedVehicleManager* manager = new zvpMultithreadedVehicleManager;
    scene.registerAll(*manager);
    Threads threads(1);
    recordVehicleJobs(threads.m_queue);
    zvTest::MessageCapture capture;
    // Twelve ray-cast cars are enough for jobs, so the job count of 0 is what keeps the queue
    // empty. It is reported, and the pool may be null because nothing is handed out.
    manager->stepVehiclesSynchronously(scene.m_world, zvStepInfo(0.0f, DT), ZV_NULL, &threads.m_queue, 0);
    EXPECT_TRUE(capture.hasId(0x158FDFB3));
    EXPECT_TRUE(s_jobSizes.empty());
    // Without jobs the cars stepped on the calling thread: their springs pushed every chassis.
    scene.m_world->markForRead();
    for (zvpVehicleInstance* car : scene.m_cars)
        EXPECT_NE(car->getChassis()->getLinearVelocity().getComponent<1>(), 0.0f);
    scene.m_world->unmarkForRead();

    scene.m_world->markForWrite();
    scene.m_cars[0]->getChassis()->requestDeactivation();
    scene.m_world->unmarkForWrite();
    // The request is followed by a world step before the active list is read, and only then is the
    // car expected to be missing from it.
    scene.stepWorld();
    scene.m_world->markForWrite();
    zvpVehicleManager::VehicleArray active;
    manager->getActiveVehicles(active);
    scene.m_world->unmarkForWrite();
    // Twelve cars less the sleeping one; indexOf gives -1 for a car that is not in the list.
    EXPECT_EQ(active.getSize(), 11);
    EXPECT_EQ(active.indexOf(scene.m_cars[0]), -1);
    manager->removeReference();
}

TEST(zvpVehicleRayCastBatchingManager, NoOverlapMeansNoCommandsAndNoFilterStepsEachCarAlone)
{
    Scene scene(2);
    scene.m_world->markForWrite();
    // Far above everything: its phantom overlaps nothing.
    zvpVehicleInstance* flying = scene.addCar(zvVector4f(0.0f, 30.0f, 0.0f), Wheels::RAY);
    // Added last, so the registered order is two grounded cars, the flying one at index 2 and this
    // one at index 3.
    zvpVehicleInstance* scripted = scene.addCar(zvVector4f(30.0f, 1.0f, 30.0f), Wheels::SCRIPTED);
    scene.m_world->unmarkForWrite();
    zvpVehicleRayCastBatchingManager* manager = new zvpVehicleRayCastBatchingManager;
    scene.registerAll(*manager);
    Threads threads(2);
    zvTest::MessageCapture capture;
    const zvStepInfo step(0.0f, DT);

    // The block as a step fills it, inspected before the results are used.
    zvpVehicleManager::VehicleArray& cars = manager->m_registeredVehicles;
    // This and the following calls walk through the phases of a batched step by hand: update the
    // cars under a write mark, size the block, build and queue the casts, run them under a read
    // mark, then apply the results under a write mark.
    scene.m_world->markForWrite();
    manager->updateBeforeCollisionDetection(cars);
    scene.m_world->unmarkForWrite();
    // The block is sized for the same three jobs that are built below; both calls have to agree on
    // the count.
    zvpVehicleManager::StackBlock block(manager->getBufferSize(3, cars));
    zvSemaphore semaphore;
    zvpWorldQueryJobs::registerJobHandlersOnce(threads.m_queue);
    const int jobs =
        manager->buildAndAddCastJobs(scene.m_world, 0, 3, &threads.m_queue, &semaphore, block.data(), cars);
    EXPECT_EQ(jobs, 3);
    EXPECT_TRUE(capture.hasId(0x459ABBE2));
    scene.m_world->markForRead();
    // The worker and the calling thread empty the queue together. The read mark is held until the
    // pool has finished and the semaphore has been acquired, so the world cannot be written while
    // a cast still reads it.
    threads.m_pool->processJobQueue(&threads.m_queue);
    threads.m_queue.processAllJobs();
    threads.m_pool->waitForCompletion();
    semaphore.acquire();
    scene.m_world->unmarkForRead();
    // Views the filled block with the sizes it was built for: 16 wheels on 4 cars in 3 jobs. Other
    // sizes would place the arrays at different offsets.
    const zvpVehicleRayCastBatchingManager::RaycastBatch batch(block.data(), 16, 4, 3);
    // Each entry is the number of casts made for a car: four for either grounded car, none for the
    // flying one, and a marker instead of a count for the car whose wheel collide is not a ray
    // cast.
    EXPECT_EQ(batch.m_index[0], 4);
    EXPECT_EQ(batch.m_index[1], 4);
    EXPECT_EQ(batch.m_index[2], 0);
    EXPECT_EQ(batch.m_index[3], zvpVehicleRayCastBatchingManager::OWN_COLLIDE);
    scene.m_world->markForWrite();
    manager->stepVehiclesUsingCastResults(step, jobs, block.data(), cars);
    EXPECT_TRUE(capture.hasId(0x244FEA6B));
    // With no casts to read, the wheels must still be written as hanging in the air: no contact
    // body and a suspension length of 0.5.
    for (const zvpVehicleInstance::WheelInfo& w : flying->m_wheelsInfo)
    {
        EXPECT_EQ(w.m_contactBody, ZV_NULL);
        EXPECT_EQ(w.m_currentSuspensionLength, 0.5f);
    }
    // Stepped with its own wheel collide.
    for (const zvpVehicleInstance::WheelInfo& w : scripted->m_wheelsInfo)
        EXPECT_EQ(w.m_contactBody, scene.m_ground);
    for (const zvpVehicleInstance::WheelInfo& w : scene.m_cars[0]->m_wheelsInfo)
        EXPECT_EQ(w.m_contactBody, scene.m_ground);

    // Group filters travel with their size; a world without a filter is reported before any command.
    EXPECT_EQ(manager->getCollisionFilterSize(scene.m_world), 0);
    zvpCollisionFilter* filter = scene.m_world->m_collisionFilter;
    // Only the type tag is changed on the existing filter, which is enough to turn the reported
    // size from 0 into 256. The tag is set to the null type before a cast could treat the object
    // as a group filter.
    filter->m_type = zvpCollisionFilter::ZV_FILTER_GROUP;
    EXPECT_EQ(manager->getCollisionFilterSize(scene.m_world), 256);
    filter->m_type = zvpCollisionFilter::ZV_FILTER_NULL;
    scene.m_world->m_collisionFilter = ZV_NULL;
    scene.m_world->unmarkForWrite();
    capture.clear();
    // A copy and not a reference, so the step below cannot change the value it is compared with.
    const zvVector4f before = scene.m_cars[0]->getChassis()->getLinearVelocity();
    manager->stepVehiclesSynchronously(scene.m_world, step, threads.m_pool, &threads.m_queue, 2, cars);
    EXPECT_TRUE(capture.hasId(0x87BA3F1F));
    // A changed vertical velocity shows that the car was stepped even though no cast could be
    // batched.
    EXPECT_NE(scene.m_cars[0]->getChassis()->getLinearVelocity().getComponent<1>(), before.getComponent<1>());
    scene.m_world->markForWrite();
    // The world gets its filter pointer back before the scene is torn down, because the local
    // pointer holds no reference of its own.
    scene.m_world->m_collisionFilter = filter;
    scene.m_world->unmarkForWrite();
    manager->removeReference();
}

namespace
{
    enum class Manager
    {
        PLAIN,
        MULTITHREADED,
        BATCHING
    };

    /// Tasks of batched casts processed, on any thread.
    std::atomic<int> s_castTasks{0};
    zvJobQueue::JobStatus countRayTask(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        s_castTasks++;
        return zvpShapeQueryJobs::processShapeRayCastJob(queue, entry);
    }
    zvJobQueue::JobStatus countPairTask(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        s_castTasks++;
        return zvpShapeQueryJobs::processPairLinearCastJob(queue, entry);
    }

    /// The shared query table with the batched sub-types counted.
    void countCastTasks(zvJobQueue& queue)
    {
        zvpWorldQueryJobs::registerJobHandlers(queue);
        // Static, as the handlers keep pointers to them, and separate because both job types are
        // registered together. Each must have room for the m_numProcessJobFuncs entries copied
        // below.
        static zvJobQueue::ProcessJobFunc rays[2], queries[5];
        for (int type : {ZV_JOB_TYPE_RAYCAST_QUERY, ZV_JOB_TYPE_COLLISION_QUERY})
        {
            zvJobQueue::zvJobHandlerFuncs funcs = queue.m_jobFuncs[type];
            zvJobQueue::ProcessJobFunc* table = type == ZV_JOB_TYPE_RAYCAST_QUERY ? rays : queries;
            // The whole table is copied and one slot replaced, so the other sub-types keep their
            // real functions.
            std::copy(funcs.m_processJobFuncs, funcs.m_processJobFuncs + funcs.m_numProcessJobFuncs, table);
            if (type == ZV_JOB_TYPE_RAYCAST_QUERY)
                table[int(zvpShapeRayCastJob::SUB_TYPE)] = &countRayTask;
            else
                table[int(zvpPairLinearCastJob::SUB_TYPE)] = &countPairTask;
            funcs.m_processJobFuncs = table;
            queue.registerJobHandler(type, funcs);
        }
        s_castTasks = 0;
    }

    /// The poses of 24 cars after 300 steps of the manager and the world.
    std::vector<zvReal> run(Wheels wheels, Manager kind, int numThreads)
    {
        Scene scene(24, wheels);
        // The cast gives the innermost choice a common type; pointers to two sibling classes do
        // not convert to each other.
        zvpVehicleManager* manager = kind == Manager::PLAIN           ? new zvpVehicleManager
                                     : kind == Manager::MULTITHREADED ? new zvpMultithreadedVehicleManager
                                     : wheels == Wheels::RAY
                                         ? static_cast<zvpVehicleManager*>(new zvpVehicleRayCastBatchingManager)
                                         : new zvpVehicleLinearCastBatchingManager;
        scene.registerAll(*manager);
        Threads threads(numThreads);
        // Both registrations also reset their counters, so the checks at the end count this run
        // alone.
        recordVehicleJobs(threads.m_queue);
        countCastTasks(threads.m_queue);
        zvTest::MessageCapture capture;
        for (int i = 0; i < 300; i++)
        {
            // Step i runs from i / 60 to (i + 1) / 60 seconds, so the 300 steps cover 5 seconds.
            // The cars are stepped before the world in each round, whichever manager is used.
            const zvStepInfo step(zvReal(i) * DT, zvReal(i + 1) * DT);
            if (kind == Manager::PLAIN)
            {
                scene.m_world->markForWrite();
                manager->stepVehicles(step);
                scene.m_world->unmarkForWrite();
            }
            else if (kind == Manager::MULTITHREADED)
                static_cast<zvpMultithreadedVehicleManager*>(manager)->stepVehiclesSynchronously(
                    scene.m_world, step, threads.m_pool, &threads.m_queue, numThreads);
            else
            {
                zvpVehicleManager::VehicleArray active;
                scene.m_world->markForRead();
                manager->getActiveVehicles(active);
                scene.m_world->unmarkForRead();
                static_cast<zvpVehicleCastBatchingManager*>(manager)->stepVehiclesSynchronously(
                    scene.m_world, step, threads.m_pool, &threads.m_queue, 2 * numThreads, active);
            }
            scene.stepWorld();
        }
        EXPECT_EQ(capture.text(), "");
        // The threaded managers really went through their jobs.
        if (kind == Manager::MULTITHREADED)
        {
            // Each step makes one job per thread but never more than there are cars: 4 threads
            // give 300 * 4 = 1200. This relies on 24 cars being above both thresholds.
            EXPECT_EQ(s_jobSizes.size(), size_t(300 * std::min(numThreads, 24)));
        }
        else if (kind == Manager::BATCHING)
        {
            // A lower bound, as tasks are counted and not jobs. The manager is asked for two jobs
            // per thread, so 8 threads need at least 300 * 16 = 4800.
            EXPECT_GE(s_castTasks.load(), 300 * 2 * numThreads);
        }
        manager->removeReference();
        return scene.poses();
    }
} // namespace

TEST(zvpVehicleManagers, EveryManagerAndThreadCountEndsInTheSamePoses)
{
    for (Wheels wheels : {Wheels::RAY, Wheels::LINEAR})
    {
        // The plain manager steps the cars without the queue, which makes it the yardstick for the
        // eight runs that follow for each wheel type.
        const std::vector<zvReal> reference = run(wheels, Manager::PLAIN, 1);
        // The cars settled onto their springs from where they started.
        const std::vector<zvReal> start = Scene(24, wheels).poses();
        // Element 1 is the height of car 0, which starts at 0.8. Without this check, cars that
        // never moved would pass the comparison below.
        EXPECT_GT(std::abs(reference[1] - start[1]), 0.01f);
        for (Manager kind : {Manager::MULTITHREADED, Manager::BATCHING})
            for (int threads : {1, 2, 4, 8})
            {
                const std::vector<zvReal> poses = run(wheels, kind, threads);
                // Has to hold before the loop, which indexes both vectors by the size of one.
                ASSERT_EQ(poses.size(), reference.size());
                for (size_t i = 0; i < poses.size(); i++)
                    ASSERT_NEAR(poses[i], reference[i], 1e-5f) << "wheels " << int(wheels) << " manager " << int(kind)
                                                               << " threads " << threads << " at " << i;
            }
    }
}
