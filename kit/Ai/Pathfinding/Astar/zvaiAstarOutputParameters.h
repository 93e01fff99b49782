#pragma once

// The result of every search: how it ended, after how many iterations, and
// the goal and length it reached.

#include <Common/Base/Math/zvMathTypes.h>

struct zvaiAstarOutputParameters
{
    enum SearchStatus
    {
        SEARCH_IN_PROGRESS = 0,
        SEARCH_SUCCEEDED = 1,
        SEARCH_UNREACHABLE = 2,
        SEARCH_TERMINATED = 3,
        SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED = 4,
        SEARCH_INVALID = 5
    };

    enum TerminationCause
    {
        NOT_TERMINATED = 0,
        TERMINATED_ITERATION_LIMIT = 1,
        TERMINATED_OPEN_SET_FULL = 2,
        TERMINATED_SEARCH_STATE_FULL = 3,
        TERMINATED_BY_USER = 4
    };

    zvInt32 m_numIterations = 0;
    zvInt32 m_goalIndex = -1;
    zvReal m_pathLength = ZV_REAL_MAX;
    zvUint8 m_status = SEARCH_IN_PROGRESS;
    zvUint8 m_terminationCause = NOT_TERMINATED;
};
