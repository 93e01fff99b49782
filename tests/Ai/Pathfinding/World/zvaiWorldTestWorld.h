#pragma once

// An AI world over one grid section, request owners that accept or decline,
// a listener that records what it hears and a pool of workers, shared by
// the world tests.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingTestWorld.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <functional>
#include <string>
#include <vector>

namespace zvaiTest
{
    struct Owner : public zvaiPathRequestInfoOwner
    {
        explicit Owner(bool accept = true) : m_accept(accept) {}
        bool prepareNavMeshPathRequest(zvaiNavMeshPathRequestInfo&) override
        {
            ++m_asked;
            return m_accept;
        }
        void prepareVolumePathRequest(zvaiNavVolumePathRequestInfo&) override { ++m_asked; }

        bool m_accept;
        int m_asked = 0;
    };

    /// Writes one line per callback into a log that several listeners may share.
    struct RecordingListener : public zvaiWorld::Listener
    {
        RecordingListener(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}

        void navMeshInstanceLoadedCallback(zvaiWorld*, const zvaiNavMeshInstance* instance,
                                           const zvaiNavMeshQueryMediator*, const zvaiDirectedGraphInstance*) override
        {
            m_log.push_back(m_name + " loaded " + std::to_string(instance->getRuntimeId()));
        }
        void navMeshInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                             const zvaiDirectedGraphInstance*) override
        {
            const int id = instance->getRuntimeId();
            const bool held = id >= 0 && world->m_streamingCollection->getInstanceAt(id) == instance;
            m_log.push_back(m_name + " unloaded " + std::to_string(id) + (held ? " held" : " gone"));
        }
        void navMeshPathRequestProcessedCallback(zvaiNavMeshPathRequestInfo& request) override
        {
            m_requests.push_back(&request);
            m_edgeSizes.push_back(request.m_output->m_visitedEdges.getSize());
            m_pointSizes.push_back(request.m_output->m_pathOut.getSize());
            m_priorities.push_back(request.m_priority);
            m_log.push_back(m_name + " path");
            if (m_onPath)
            {
                m_onPath(request);
            }
        }
        void navVolumePathRequestProcessedCallback(zvaiNavVolumePathRequestInfo& request) override
        {
            m_volumeStatuses.push_back(request.m_output->m_outputParameters.m_status);
            m_log.push_back(m_name + " volume");
        }
        void stepCallback(zvaiWorld*, zvUlong value) override
        {
            m_log.push_back(m_name + " step " + std::to_string(value));
        }
        void worldDeletedCallback(zvaiWorld*) override { m_log.push_back(m_name + " deleted"); }

        std::vector<std::string>& m_log;
        std::string m_name;
        std::vector<zvaiNavMeshPathRequestInfo*> m_requests;
        std::vector<int> m_edgeSizes;
        std::vector<int> m_pointSizes;
        std::vector<int> m_priorities;
        std::vector<int> m_volumeStatuses;
        std::function<void(zvaiNavMeshPathRequestInfo&)> m_onPath;
    };

    /// A world holding one mesh at runtime id 0.
    struct GridWorld
    {
        explicit GridWorld(zvaiNavMesh* mesh, const zvaiWorld::Cinfo& info = zvaiWorld::Cinfo(),
                           zvaiDirectedGraphExplicitCost* clusterGraph = ZV_NULL)
            : m_mesh(mesh), m_world(new zvaiWorld(info))
        {
            m_world->loadNavMesh(m_mesh, ZV_NULL, clusterGraph, true);
        }
        ~GridWorld()
        {
            if (m_world)
            {
                // A test's listeners live on its stack and may already be gone.
                m_world->m_listeners.clear();
                m_world->removeReference();
            }
            m_mesh->removeReference();
        }
        GridWorld(const GridWorld&) = delete;
        GridWorld& operator=(const GridWorld&) = delete;

        /// A new input from the centre of face a to the centre of face b (section 0, up +z), the other
        /// fields those of the defaults when given.
        zvaiPathfindingUtil::FindPathInput* input(int a, int b,
                                                  const zvaiPathfindingUtil::FindPathInput* defaults = ZV_NULL) const
        {
            zvaiPathfindingUtil::FindPathInput* in = new zvaiPathfindingUtil::FindPathInput();
            if (defaults != ZV_NULL)
            {
                *in = *defaults;
            }
            in->m_searchParameters.m_up = upZ();
            zvaiNavMeshUtils::calcFaceCentroid(*m_mesh, a, in->m_startPoint);
            in->m_startFaceKey = face0(a);
            zvVector4f goal;
            zvaiNavMeshUtils::calcFaceCentroid(*m_mesh, b, goal);
            in->m_goalPoints.pushBack(goal);
            in->m_goalFaceKeys.pushBack(face0(b));
            return in;
        }
        /// Queues input(a, b) for the owner; the world holds the only reference.
        void request(zvaiPathRequestInfoOwner* owner, int a, int b, int priority)
        {
            zvaiPathfindingUtil::FindPathInput* in = input(a, b);
            m_world->requestPath(owner, in, priority);
            in->removeReference();
        }

        zvaiNavMesh* m_mesh;
        zvaiWorld* m_world;
    };

    /// A task queue and a pool of workers, released together.
    struct Workers
    {
        explicit Workers(int numThreads) : m_queue(new zvTaskQueue())
        {
            zvCpuThreadPoolCinfo info;
            info.m_numThreads = numThreads;
            m_pool = new zvCpuThreadPool(info);
        }
        ~Workers()
        {
            m_pool->removeReference();
            m_queue->removeReference();
        }
        Workers(const Workers&) = delete;
        Workers& operator=(const Workers&) = delete;

        zvTaskQueue* m_queue;
        zvCpuThreadPool* m_pool;
    };

    inline zvaiNavMesh* grid(int nx, int ny)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        buildGrid(*mesh, nx, ny);
        return mesh;
    }
} // namespace zvaiTest
