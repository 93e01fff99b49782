#pragma once

// Turns the face and its silhouettes into domain segments and start events:
// fits the domain to the face, snaps, straightens or hulls loops that the
// grid spoiled, clips silhouettes to the domain and closes them along its
// border.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterState.h>

namespace zvaiNewFaceCutterUtil
{
    /// Fits the domain to the face's n vertices; a quantum > 0 forces the cell size.
    void setupDomain(State& state, const zvVector4f* vertices, int n, zvReal quantum);
    Vec2 convertToDomain(const State& state, const zvVector4f& p);

    bool isStarShaped(const Vec2* loop, int n);
    /// Walks the domain border counter-clockwise from a to b, appending the corners passed.
    void walkDomainBoundary(Vec2 a, Vec2 b, zvArray<Vec2>& loop);
    /// In place; the first point becomes the lexicographically smallest.
    void computeConvexHull(zvArray<Vec2>& loop);

    /// The face loop, its segments naming the face edges they lie on.
    void addFaceLoopToState(State& state, const zvVector4f* vertices, int n);
    /// False, with a report, when the loop has a non-finite point; such a loop adds nothing.
    bool addSilhouetteLoopToState(State& state, const zvVector4f* points, int n, Membership membership);
    void addLoopSegments(State& state, const Vec2* loop, int n, Membership membership, const zvInt32* inputEdges);
} // namespace zvaiNewFaceCutterUtil
