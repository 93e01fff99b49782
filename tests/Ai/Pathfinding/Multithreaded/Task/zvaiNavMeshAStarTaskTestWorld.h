#pragma once

// A grid section and A* commands over it with sentinel-filled output buffers,
// shared by the nav-mesh task tests.

#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavMeshAStarTask.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingTestWorld.h>

#include <vector>

namespace zvaiTest
{
    constexpr zvaiPackedKey SENTINEL_KEY = 0x5E5E5E5Eu;

    /// One command with its own outputs; the buffers hold sentinels until written.
    struct TaskRequest
    {
        explicit TaskRequest(int maxEdges = 64, int maxPoints = 64)
            : m_edges(size_t(maxEdges) + 1, SENTINEL_KEY), m_points(size_t(maxPoints) + 1)
        {
            for (zvaiPath::PathPoint& p : m_points)
            {
                p.m_sectionId = 0x5E5E;
            }
            m_command.m_AStarOutput = &m_result;
            m_command.m_edgesOut = m_edges.data();
            m_command.m_maxEdgesOut = maxEdges;
            m_command.m_pointsOut = maxPoints > 0 ? m_points.data() : ZV_NULL;
            m_command.m_maxPointsOut = maxPoints;
        }

        TaskRequest& from(const zvVector4f& p, int face)
        {
            m_command.m_startPoint = p;
            m_command.m_startFaceKey = face0(face);
            return *this;
        }
        TaskRequest& to(const zvVector4f& p, int face)
        {
            m_command.m_goalPoint = p;
            m_command.m_goalFaceKey = face0(face);
            m_command.m_numGoals = 1;
            return *this;
        }
        /// Points written before the terminator (or all when there is none).
        int numPoints() const
        {
            int n = 0;
            while (n < m_command.m_maxPointsOut && !m_points[size_t(n)].isTerminator())
            {
                ++n;
            }
            return n;
        }

        zvaiNavMeshAStarCommand m_command;
        zvaiAstarOutputParameters m_result;
        std::vector<zvaiPackedKey> m_edges;
        std::vector<zvaiPath::PathPoint> m_points;
    };

    /// A task over the collection with up +z and the given commands.
    inline zvaiNavMeshAStarTask makeTask(const zvaiStreamingCollection& collection, zvaiNavMeshAStarCommand* commands,
                                         int numCommands)
    {
        zvaiNavMeshAStarTask task(collection);
        task.m_searchParameters.m_up = upZ();
        task.m_commands = commands;
        task.m_numCommands = numCommands;
        return task;
    }
} // namespace zvaiTest
