#pragma once

// The sweep of the sweep-line cutter: one step handles every event at the
// smallest pending point, keeps the regions on both sides of the segments
// through it convex (by chords or walls) and schedules the crossings of
// segments that became neighbours.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterState.h>

namespace zvaiNewFaceCutterUtil
{
    /// False when the queue was empty (the sweep is over).
    bool step(State& state);

    // Region operations, public for the tests that build regions by hand.
    zvInt32 startRegion(State& state, Vec2 p, zvUint8 painterIndex);
    zvInt32 prependUpper(State& state, zvInt32 r, Vec2 p, RegionEdgeConnectivity code);
    zvInt32 appendLower(State& state, zvInt32 r, Vec2 p, RegionEdgeConnectivity code);
    void closeRegionAt(State& state, zvInt32 r, Vec2 p, RegionEdgeConnectivity lowerCode,
                       RegionEdgeConnectivity upperCode, zvInt32& lowerEdgeOut, zvInt32& upperEdgeOut);
    zvInt32 splitAtHead(State& state, zvInt32 r, Vec2 p);
    zvInt32 splitAtTail(State& state, zvInt32 r, Vec2 p);
    void splitAtBoth(State& state, zvInt32 r, Vec2 p, zvInt32& belowOut, zvInt32& aboveOut);
    zvInt32 closeTopWithChord(State& state, zvInt32 r);
    zvInt32 closeBottomWithChord(State& state, zvInt32 r);
    void linkInternal(State& state, zvInt32 e1, zvInt32 e2);
} // namespace zvaiNewFaceCutterUtil
