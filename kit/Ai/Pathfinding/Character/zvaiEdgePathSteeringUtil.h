#pragma once

// Turns an edge path and a position into a local goal: the first corner of
// the corridor that blocks the straight view, inflated to a circle of its
// corner radius, aimed at by its tangent. The corridor is unfolded into one
// frame and scanned as a funnel; nothing here allocates.

#include <Ai/Pathfinding/Character/zvaiEdgePath.h>

class zvaiEdgePathSteeringUtil
{
public:
    enum LocalGoalResult
    {
        LOCAL_GOAL_FOUND = 0,
        LOCAL_GOAL_OPEN_END = 1,
        LOCAL_GOAL_STEERING_SECTION_UNLOADED = 2,
        LOCAL_GOAL_EDGE_SECTION_UNLOADED = 3,
        LOCAL_GOAL_NO_EDGES = 4
    };

    enum FollowingCornerResult
    {
        FOLLOWING_CORNER_FOUND = 0,
        FOLLOWING_CORNER_EDGES_RAN_OUT = 1,
        FOLLOWING_CORNER_LAST_EDGE = 4,
        FOLLOWING_CORNER_OVERLAP = 5
    };

    /// position and every output are in the steering frame (world for sectionId -1, else that
    /// section's local space); collection may be null when the path uses no sections.
    static int calcLocalGoal(zvaiEdgePath& edgePath, const zvaiEdgePath::TraversalState& state,
                             const zvVector4f& position, int sectionId, const zvaiStreamingCollection* collection,
                             zvVector4f& goalDirection, zvVector4f& goalSideNormal, zvVector4f& goalCorner,
                             zvVector4f& localGoalPlane, int& goalEdgeIndex, bool& goalIsLeft);
    static int calcLocalGoal(zvaiEdgePath& edgePath, const zvaiEdgePath::TraversalState& state,
                             const zvVector4f& position, int sectionId, const zvaiStreamingCollection* collection,
                             zvVector4f& goalDirection, zvVector4f& goalSideNormal, zvVector4f& goalCorner,
                             zvVector4f& localGoalPlane);

    /// The cached following corner of (edgeIndex, isLeft), searched once and stored in the path.
    static bool getFollowingCorner(zvaiEdgePath& edgePath, int edgeIndex, bool isLeft, int& cornerEdgeIndex,
                                   bool& cornerIsLeft);
    static int findFollowingCorner(const zvaiEdgePath& edgePath, int edgeIndex, bool isLeft, int& cornerEdgeIndex,
                                   bool& cornerIsLeft);

    /// The map from the edge's section into the steering frame: 0, or 2 / 3 for an unloaded section.
    static int getSectionTransform(int sectionId, const zvaiEdgePath::Edge& edge,
                                   const zvaiStreamingCollection* collection, zvMatrix4f& out);

    static void calcTangentsFromPoint(const zvVector4f& point1, const zvVector4f& point2, const zvVector4f& circle1,
                                      const zvVector4f& circle2, const zvVector4f& up, zvVector4f& tangentPoint1,
                                      zvVector4f& tangentPoint2, zvVector4f& sideNormal1, zvVector4f& sideNormal2);
    /// One tangent from point to the signed-radius circle; the normal points to its left.
    static void calcTangentFromPoint(const zvVector4f& point, const zvVector4f& circle, const zvVector4f& up,
                                     zvVector4f& tangentPoint, zvVector4f& sideNormal);
    static void calcTangentBetweenCircles(const zvVector4f& circle1, const zvVector4f& circle2, const zvVector4f& up,
                                          zvVector4f& point1, zvVector4f& point2);
    /// Mirror image in the plane n . x + d = 0 (n unit length).
    static void calcReflection(const zvVector4f& plane, zvMatrix4f& out);
    /// Speed reachable after distance from currentSpeed with acceleration, capped at maxSpeed.
    static zvReal calcReachableSpeed(zvReal distance, zvReal maxSpeed, zvReal currentSpeed, zvReal acceleration,
                                     bool& limitedByAcceleration);
    static zvReal calcTwoSegmentLength(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                       const zvVector4f& axis, zvReal threshold);
    /// Closer to the segment left-right (projected along up) than the interpolated corner radius.
    static bool isInsideCapsule(const zvVector4f& point, const zvVector4f& left, const zvVector4f& right,
                                const zvVector4f& up);
};
