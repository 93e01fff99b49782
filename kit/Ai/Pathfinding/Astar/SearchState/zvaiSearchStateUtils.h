#pragma once

// Reads a route back from a search state by following parent indices.

#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>
#include <Common/Base/Container/Array/zvArray.h>

namespace zvaiSearchStateUtils
{
    /// Writes the keys from the start to `endKey` into `pathOut`, at most
    /// `maxKeys` of them (those nearest the start are kept). Pseudo nodes are the
    /// start node and a goal end node. False when the route was cut (none are
    /// kept when `maxKeys` < 1) or the end key names no node (the array is then
    /// left empty).
    bool getPath(const zvaiHashSearchState& state, zvUint32 endKey, bool leaveOutPseudoNodes,
                 zvArray<zvUint32>& pathOut, int maxKeys);
} // namespace zvaiSearchStateUtils
