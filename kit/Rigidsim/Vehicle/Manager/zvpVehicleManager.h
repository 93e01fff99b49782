#pragma once

// Steps many vehicles together instead of each as a world action: the
// application registers the vehicles and calls the manager's step once per
// physics step. This manager steps the active ones one after another on the
// calling thread; the derived managers move their work onto job threads.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Rigidsim/Vehicle/WheelCollide/zvpVehicleWheelCollide.h>

class zvpVehicleInstance;
class zvpWorld;
struct zvpVehicleJobResults;

class zvpVehicleManager : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleManager)

    typedef zvArray<zvpVehicleInstance*> VehicleArray;

    zvpVehicleManager() {}
    /// Releases the reference held on every registered vehicle.
    ~zvpVehicleManager() override;

    /// Takes a reference. The chassis must be in a world and the vehicle should not also be a world action.
    virtual void addVehicle(zvpVehicleInstance* vehicle);
    /// Moves the last registered vehicle into its place; an unregistered vehicle is reported and left alone.
    virtual void removeVehicle(zvpVehicleInstance* vehicle);
    /// Every active registered vehicle, in order, on the calling thread.
    virtual void stepVehicles(const zvStepInfo& stepInfo);

    void addToWorld(zvpWorld* world);
    void removeFromWorld();
    /// Appends, in order, the initialised registered vehicles whose chassis is active.
    void getActiveVehicles(VehicleArray& activeOut) const;
    /// Steps the vehicles on the calling thread, each applying its results to the bodies at once.
    static void stepVehicleJob(const VehicleArray& vehicles, const zvStepInfo& stepInfo);
    /// One vehicle's step once its wheel collide is up to date: the wheel casts, the components and the
    /// simulation. With results the simulation writes them instead of the bodies.
    static void collideAndSimulate(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo,
                                   zvpVehicleWheelCollide::CollisionDetectionWheelOutput* outputs,
                                   zvArray<zvReal>& suspensionForceAtWheel, zvArray<zvReal>& totalLinearForceAtWheel,
                                   zvpVehicleJobResults* results);

    /// A block of the calling thread's stack allocator, a multiple of 128 bytes, freed when it goes.
    class StackBlock
    {
    public:
        explicit StackBlock(int bytes);
        ~StackBlock();
        StackBlock(const StackBlock&) = delete;
        StackBlock& operator=(const StackBlock&) = delete;

        template <typename T> ZV_FORCE_INLINE T* at(int offset) const
        {
            return reinterpret_cast<T*>(static_cast<char*>(m_data) + offset);
        }
        ZV_FORCE_INLINE void* data() const { return m_data; }

    private:
        void* m_data;
        int m_bytes;
    };

protected:
    /// false (reported) when the vehicle is not registered.
    bool unregisterVehicle(zvpVehicleInstance* vehicle);

    /// Cuts count items into min(numJobs, count) jobs of count / jobs items, the first count % jobs one more,
    /// in order: add(first, number, job index). Returns the number of jobs.
    template <typename ADD> static int splitIntoJobs(int count, int numJobs, ADD&& add)
    {
        const int jobs = numJobs < count ? numJobs : count;
        if (jobs <= 0)
            return 0;
        const int perJob = count / jobs;
        reportEmptyJobs(perJob);
        const int remainder = count % jobs;
        for (int j = 0, first = 0; j < jobs; j++)
        {
            const int number = perJob + (j < remainder ? 1 : 0);
            add(first, number, j);
            first += number;
        }
        return jobs;
    }
    static void reportEmptyJobs(int perJob);

    /// splitIntoJobs, each job made by makeJob(first, number, job index) while the world is marked for read
    /// and added when its checks passed. Returns the number added.
    template <typename MAKE>
    static int addJobs(zvpWorld* world, int count, int numJobs, zvJobQueue* queue, zvJobQueue::JobPriority priority,
                       MAKE&& makeJob)
    {
        int added = 0;
        splitIntoJobs(count, numJobs,
                      [&](int first, int number, int j)
                      {
                          markForRead(world);
                          const auto job = makeJob(first, number, j);
                          unmarkForRead(world);
                          if (!job.m_valid)
                              return;
                          queue->addJob(job, priority);
                          added++;
                      });
        return added;
    }
    static void markForRead(zvpWorld* world);
    static void unmarkForRead(zvpWorld* world);

public:
    /// Each holds a reference of the manager.
    VehicleArray m_registeredVehicles;
};
