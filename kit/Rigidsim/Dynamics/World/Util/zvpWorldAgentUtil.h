#pragma once

// The world's passes over collision agents: time warp of an island's agents
// when it wakes, and the invalidation of an entity's time-of-impact memories.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpEntity;
class zvpSimulationIsland;
class zvpWorld;
struct zvpCollisionInput;

class zvpWorldAgentUtil
{
public:
    /// Moves the time memories of every agent of the island from oldTime to newTime.
    static void warpTime(zvpSimulationIsland* island, zvReal oldTime, zvReal newTime, const zvpCollisionInput& input);
    /// The same with the world's collision input; nothing without one.
    static void warpTime(zvpSimulationIsland* island, zvReal oldTime, zvReal newTime, const zvpWorld* world);
    static void invalidateTim(zvpEntity* entity, const zvpCollisionInput& input);
};
