#pragma once

#include <Common/Base/Types/zvBaseTypes.h>

class zvpBroadPhaseHandle;

/// Receives the objects a cast or box query reaches.
class zvpBroadPhaseCastCollector
{
public:
    virtual ~zvpBroadPhaseCastCollector() {}
    /// Returns the new early-out fraction of the running cast (1 = the whole cast).
    virtual zvReal addBroadPhaseHandle(const zvpBroadPhaseHandle* handle, int castIndex) = 0;
};
