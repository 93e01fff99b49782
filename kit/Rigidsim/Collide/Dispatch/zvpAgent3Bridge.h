#pragma once

// The agent3 that runs an agent2 object inside an agent entry: the entry's
// data holds the object's pointer and every agent3 function forwards to it.
// The dispatcher registers it first, so it is agent3 index 1 and the default
// of every agent3 cell.

class zvpCollisionDispatcher;

namespace zvAgent3Bridge
{
    /// Registers the bridge for every pair of types; returns its agent3 index.
    int registerAgent3(zvpCollisionDispatcher* dispatcher);
} // namespace zvAgent3Bridge
