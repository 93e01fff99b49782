#pragma once

// One linear cast of collidable A from m_from to m_to against collidable B
// alone, for a batch that a job processes. The caller owns both collidables
// and the result buffers.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>

class zvpCollidable;

struct alignas(16) zvpPairLinearCastCommand
{
    static constexpr int MAXIMUM_RESULTS_CAPACITY = 16;
    static constexpr int MAXIMUM_START_POINT_RESULTS_CAPACITY = 16;

    zvVector4f m_from;
    zvVector4f m_to;
    const zvpCollidable* m_collidableA;
    const zvpCollidable* m_collidableB;
    /// 16-byte aligned; the closest hits, closest first.
    zvpRootCdPoint* m_results;
    zvInt32 m_resultsCapacity;
    /// Written by the job.
    zvInt32 m_numResultsOut;
    /// Null when m_startPointResultsCapacity is 0.
    zvpRootCdPoint* m_startPointResults;
    zvInt32 m_startPointResultsCapacity;
    /// Written by the job.
    zvInt32 m_numStartPointResultsOut;
};
static_assert(sizeof(zvpPairLinearCastCommand) == 80 && alignof(zvpPairLinearCastCommand) == 16,
              "zvpPairLinearCastCommand layout (64-bit)");
