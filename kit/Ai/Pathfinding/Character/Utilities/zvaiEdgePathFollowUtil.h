#pragma once

// Characters that follow an edge path to a goal: the request for a path, the
// edge path made of its answer, and each step's steering input towards the
// path's local goal at a speed from which the character can still stop at
// the goal; and the crossing of the user edges on its way.

#include <Ai/Pathfinding/Character/zvaiEdgePath.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

class zvaiWorld;
class zvaiCharacter;
class zvaiNavMeshPathRequestInfo;
struct zvaiLocalSteeringInput;

class zvaiEdgePathFollowUtil
{
public:
    /// A request (new reference) for the character's path to the goal with the edges alone: smoothed
    /// points would overflow the world's point buffer on any path of more than about 30 edges, and a result
    /// that does not fit comes back truncated, which leaves the edge path without its goal. Null, said, when
    /// the heap refuses the input or the room to set it up: ask again later.
    static zvaiPathfindingUtil::FindPathInput*
    createRequestInput(const zvaiWorld& world, const zvaiCharacter& character, const zvVector4f& goal);

    /// The answered request's edge path (new reference) for a character of the radius and turn radii
    /// (metres); null when the search found no path.
    static zvaiEdgePath* createEdgePath(const zvaiWorld& world, const zvaiNavMeshPathRequestInfo& request,
                                        zvReal radius, zvReal leftTurnRadius, zvReal rightTurnRadius,
                                        const zvVector4f& up);

    /// The character's steering input standing still: its place, velocity, up and forward, with local
    /// steering, avoidance and the kinematic constraints on.
    static void initSteeringInput(const zvaiCharacter& character, zvaiLocalSteeringInput& input);

    /// Moves the traversal state on and sets the input's desired velocity towards the path's local goal at
    /// the speed (m/s) from which the deceleration (m/s^2) still stops it at goalDistance (metres). A
    /// character pushed out of its corridor goes on from the corridor's last face. Answers whether it
    /// should ask for a new path: out of its corridor, or within a metre of a truncated corridor's end.
    static bool steer(const zvaiWorld& world, zvaiEdgePath& path, zvaiEdgePath::TraversalState& state,
                      const zvaiCharacter& character, zvReal goalDistance, zvReal desiredSpeed, zvReal deceleration,
                      zvaiLocalSteeringInput& input);

    /// Takes the character over the user edge (a jump or a drop-down) its path leads through, once it
    /// stands on the edge's face within tolerance (metres) of the edge: the character lands at the same
    /// fraction along the edge's opposite on the face beyond, keeps its velocity and the traversal state
    /// goes on past the edge. Run after the character's move; answers whether it crossed.
    static bool crossUserEdge(const zvaiWorld& world, const zvaiEdgePath& path, zvaiEdgePath::TraversalState& state,
                              zvaiCharacter& character, zvReal tolerance);
};
