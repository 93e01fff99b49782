#pragma once

// A world filled with what its marks, listeners, extensions and objects
// read, until the world builds itself from a construction record: a
// broadphase, a fixed island, the simulation type, and on request the
// constraint-modification section and the property lock. Turns the
// process-wide multithread checks on for its lifetime when they were off.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>

#include <vector>

namespace zvTest
{
    struct TestWorldOptions
    {
        int m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
        /// The constraint-modification section and the property lock, as the multithreaded simulation has.
        bool m_withSections = false;
    };

    class TestWorld
    {
    public:
        typedef TestWorldOptions Options;

        explicit TestWorld(const Options& options = Options()) : m_ownsChecks(!zvMultiThreadCheck::isGlobalActive())
        {
            if (m_ownsChecks)
                zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
            m_world = new zvpWorld;
            m_world->m_broadPhase = new zvp3AxisSweep(zvVector4f(-10, -10, -10), zvVector4f(10, 10, 10), 0);
            // A broadphase starts with its checks off; in a world they follow the world's.
            m_world->m_broadPhase->m_multiThreadCheck.enableChecks();
            m_world->m_fixedIsland = &m_fixedIsland;
            m_fixedIsland.m_world = m_world;
            m_fixedIsland.m_storageIndex = ZV_INVALID_OBJECT_INDEX;
            m_fixedIsland.m_isInActiveIslandsArray = 0;
            m_fixedIsland.m_activeMark = 0;
            m_fixedIsland.m_collisionJobRunning = 1;
            m_world->m_simulationType = options.m_simulationType;
            if (options.m_withSections)
            {
                m_world->m_modifyConstraintCriticalSection = &m_modifyConstraint;
                m_world->m_propertyMasterLock = &m_propertyLock;
            }
        }

        ~TestWorld()
        {
            // The world frees what it built itself; these are the test's.
            m_world->m_broadPhase->removeReference();
            m_world->m_broadPhase = ZV_NULL;
            m_world->m_fixedIsland = ZV_NULL;
            m_world->m_modifyConstraintCriticalSection = ZV_NULL;
            m_world->m_propertyMasterLock = ZV_NULL;
            // Listeners of the test may already be gone.
            m_world->m_worldDeletionListeners.clear();
            m_world->markForWrite();
            m_world->removeReference();
            if (m_ownsChecks)
                zvMultiThreadCheck::globalQuit();
        }

        TestWorld(const TestWorld&) = delete;
        TestWorld& operator=(const TestWorld&) = delete;

        zvpWorld* operator->() const { return m_world; }
        zvpWorld& operator*() const { return *m_world; }
        zvMultiThreadCheck& broadPhaseCheck() const { return m_world->m_broadPhase->m_multiThreadCheck; }

        zvpWorld* m_world;
        zvpSimulationIsland m_fixedIsland{ZV_NULL};
        zvCriticalSection m_modifyConstraint{4000};
        zvCriticalSection m_propertyLock{4000};

    private:
        bool m_ownsChecks;
    };

    /// Stands in for the world's queue of deferred body operations while it
    /// lives: records every queued operation in order (one recorder at a time)
    /// and frees the heap blocks they carry at the end, as the world does after
    /// running them.
    class BodyOperationQueue
    {
    public:
        BodyOperationQueue()
        {
            s_current = this;
            zvpBodyWorldOperations::s_queueOperation = [](zvpWorld*, const zvpWorldOperation& op)
            { s_current->m_operations.push_back(op); };
        }
        ~BodyOperationQueue()
        {
            for (const zvpWorldOperation& op : m_operations)
                if (op.m_type == zvpWorldOperation::SET_RIGID_BODY_POSITION_AND_ROTATION ||
                    op.m_type == zvpWorldOperation::APPLY_RIGID_BODY_POINT_IMPULSE)
                    zvMemoryRouter::getInstance().heap().freeBlock(op.m_block, zvpWorldOperation::BLOCK_SIZE);
            zvpBodyWorldOperations::s_queueOperation = ZV_NULL;
            s_current = ZV_NULL;
        }
        BodyOperationQueue(const BodyOperationQueue&) = delete;
        BodyOperationQueue& operator=(const BodyOperationQueue&) = delete;

        std::vector<int> types() const
        {
            std::vector<int> t;
            for (const zvpWorldOperation& op : m_operations)
                t.push_back(op.m_type);
            return t;
        }

        std::vector<zvpWorldOperation> m_operations;

    private:
        static inline BodyOperationQueue* s_current = ZV_NULL;
    };
} // namespace zvTest
