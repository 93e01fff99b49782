#pragma once

// What the nav-mesh and nav-volume A* tasks share of a command's handling:
// the iteration share of the batch, the starting result, and the writing of
// the requester's fixed key and point buffers.

#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>
#include <Ai/Pathfinding/Character/zvaiPathPointBuffer.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>

namespace zvaiAStarTaskOutputs
{
    /// Statuses whose route and points are written out.
    inline bool isSearchResult(int status)
    {
        return status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED ||
               status == zvaiAstarOutputParameters::SEARCH_TERMINATED;
    }

    /// Checks the batch, then runs perCommand(command, index) on every command in order.
    template <typename Command, typename PerCommand>
    void runCommands(Command* commands, int numCommands, bool upIsUnit, PerCommand perCommand)
    {
        ZV_ASSERT(0x1D7A5E01, numCommands > 0, "m_numCommands > 0");
        ZV_ASSERT(0x1D7A5E03, upIsUnit, "m_up.isNormalized<3>(upNormalizedTolerance)");
        Command* commandIterator = commands;
        for (int i = 0; i < numCommands && commandIterator; ++i, ++commandIterator)
        {
            perCommand(*commandIterator, i);
        }
        ZV_ASSERT(0x1D7A5E02, numCommands <= 0 || commandIterator == commands + numCommands,
                  "commandIterator == commandsMainMemory + m_numCommands");
    }

    /// The command's own maximum, or its fair share of what the batch has left for the commands still to run.
    inline int allowance(int commandMaximum, int budget, int numCommands, int commandIndex)
    {
        return zvMin2(commandMaximum, budget / (numCommands - commandIndex));
    }

    /// A result before anything ran: unreachable, no goal, no length.
    inline zvaiAstarOutputParameters startingResult()
    {
        zvaiAstarOutputParameters result;
        result.m_numIterations = 0;
        result.m_goalIndex = -1;
        result.m_pathLength = ZV_REAL_MAX;
        result.m_status = zvaiAstarOutputParameters::SEARCH_UNREACHABLE;
        result.m_terminationCause = zvaiAstarOutputParameters::NOT_TERMINATED;
        return result;
    }

    /// A success whose list was cut or whose points did not fit says so.
    inline void markTruncated(zvaiAstarOutputParameters& result, bool truncated)
    {
        if (truncated && result.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED)
        {
            result.m_status = zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED;
        }
    }

    /// The listed keys into out (when given), followed by -1 when the list is shorter than maxKeys.
    inline void writeKeys(zvArray<zvaiPackedKey>& list, int maxKeys, zvaiPackedKey* out)
    {
        if (out == ZV_NULL)
        {
            return;
        }
        if (list.getSize() < maxKeys)
        {
            list.pushBack(ZVAI_INVALID_PACKED_KEY);
        }
        const int n = zvMin2(list.getSize(), maxKeys);
        for (int k = 0; k < n; ++k)
        {
            out[k] = list[k];
        }
    }

    /// The straight path from start to goal into fixed point storage: the two points with their keys'
    /// sections (zero normals, no user-edge data, no flags), then the terminator. False when not all fit.
    inline bool writeStraightPath(const zvVector4f& start, zvaiPackedKey startKey, const zvVector4f& goal,
                                  zvaiPackedKey goalKey, zvaiPath::PathPoint* pointsOut, int maxPoints)
    {
        ZV_ASSERT(0x1D7A5E07, startKey != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
        ZV_ASSERT(0x1D7A5E07, goalKey != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
        zvaiPathPointBuffer buffer;
        buffer.setStorage(ZV_NULL, pointsOut, maxPoints);
        const zvVector4f zero = zvVector4f::getConstant<ZV_QUADREAL_0>();
        buffer.addPoint(start, zero, int(zvaiGetRuntimeIdFromPacked(startKey)), 0, 0);
        buffer.addPoint(goal, zero, int(zvaiGetRuntimeIdFromPacked(goalKey)), 0, 0);
        buffer.addInvalidPoint();
        return buffer.m_numStored == 3;
    }

    /// An unreachable request's outputs: -1 as the only key and the terminator as the only point, each only
    /// where there is a buffer with room.
    inline void writeUnreachable(zvaiPackedKey* keysOut, int maxKeys, zvaiPath::PathPoint* pointsOut, int maxPoints)
    {
        if (keysOut && maxKeys > 0)
        {
            keysOut[0] = ZVAI_INVALID_PACKED_KEY;
        }
        if (pointsOut && maxPoints > 0)
        {
            zvaiPathPointBuffer buffer;
            buffer.setStorage(ZV_NULL, pointsOut, maxPoints);
            buffer.addInvalidPoint();
        }
    }
} // namespace zvaiAStarTaskOutputs
