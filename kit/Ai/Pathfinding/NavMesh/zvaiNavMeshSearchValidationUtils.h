#pragma once

// The checks a nav-mesh path request passes before a search starts. Gates
// decide the answer; the reports explaining a failed gate are issued only
// when the request asks for them (m_validateInputs), the warnings about
// points within the agent's radius of a boundary always.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

class zvaiNavMeshSearchValidationUtils
{
public:
    /// True when the search may run. validGoalsMaskOut has bit (j mod 32)
    /// for goal j, so goals j and j + 32 share a bit; validGoalsOut, when
    /// given, gets each goal's own answer.
    static bool validateFindPathInput(const zvaiStreamingCollection& collection,
                                      const zvaiPathfindingUtil::FindPathInput& input, zvUint32& validGoalsMaskOut,
                                      zvArray<bool>* validGoalsOut = ZV_NULL);
    static bool validateSearchInputs(const zvaiStreamingCollection& collection, const zvVector4f& startPoint,
                                     zvaiPackedKey startFaceKey, int numGoalPoints, const zvVector4f* goalPoints,
                                     int numGoalFaceKeys, const zvaiPackedKey* goalFaceKeys,
                                     const zvaiNavMeshPathSearchParameters& searchParameters,
                                     const zvaiAgentTraversalInfo& agentInfo, zvUint32& validGoalsMaskOut,
                                     zvArray<bool>* validGoalsOut = ZV_NULL);
    static void classifyFaceKey(zvaiPackedKey key, const zvaiStreamingCollection& collection, bool& loadedOut,
                                bool& indexValidOut, bool& visibleOut);
    /// Whether the point lies within 0.995 of the agent's radius of a boundary edge of the face.
    static bool isPointNearBoundary(zvReal diameter, zvaiPackedKey faceKey, const zvaiStreamingCollection& collection,
                                    const zvVector4f& point);
};
