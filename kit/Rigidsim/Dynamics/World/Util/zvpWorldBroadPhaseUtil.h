#pragma once

// What every world operation on the broadphase shares: handing reported
// pairs to the typed dispatcher with the world's filter, and the once-per-run
// warning when the pair buffer sized by the world's query size overflowed.

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>

class zvpWorld;

namespace zvpWorldBroadPhaseUtil
{
    /// The simulation's collision-information bit for pending time-of-impact events.
    constexpr int RESET_TOI = 1;

    /// Warns once per run under id when the pairs no longer fit the stack block.
    void warnIfReallocated(const zvLocalArray<zvpBroadPhaseHandlePair>& pairs, zvUint32 id);
    /// New pairs through the world's collision filter; the listeners create the agents.
    void addPairs(zvpWorld* world, zvArray<zvpBroadPhaseHandlePair>& pairs);
    void removePairs(zvpWorld* world, zvArray<zvpBroadPhaseHandlePair>& pairs);
} // namespace zvpWorldBroadPhaseUtil
