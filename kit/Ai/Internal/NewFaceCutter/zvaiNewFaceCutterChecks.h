#pragma once

// Self-checks of the sweep-line cutter, always run: they report through
// asserts and never stop the cut.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterState.h>

namespace zvaiNewFaceCutterUtil
{
    /// A region may be non-convex by at most 3 grid units after rounding.
    constexpr zvInt64 MAX_ALLOWABLE_ADJUSTMENT_SQ = 9;

    /// The sweep list at point P: links, memberships, spans, order, region twins.
    void checkSweepState(const State& state, Vec2 sweepLine);
    void checkRegionTwins(const State& state);
    /// Output vertices valid and strictly sorted.
    void checkOutputVertices(const State& state);
    /// After the sweep: regions closed, twins, distinct consecutive vertices, convex, no repeated vertex.
    void checkRegions(const State& state);
} // namespace zvaiNewFaceCutterUtil
