#pragma once

// The loaded nav-mesh sections seen as a graph whose nodes are the edges a
// route crosses, plus a start pseudo node and one pseudo node per goal. The
// search fills the request part before it starts; the caches describe the
// node being expanded and the neighbour being examined, nothing else.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>

class zvaiHashSearchState;
class zvaiNavMeshInstance;

/// Pseudo sections of the search's own nodes.
constexpr zvUint32 ZVAI_START_SECTION = 1022;
constexpr zvUint32 ZVAI_GOAL_SECTION = 1021;
constexpr zvUint32 ZVAI_START_NODE_KEY = ZVAI_START_SECTION << 22;
constexpr zvUint32 ZVAI_GOAL_NODE_KEY = ZVAI_GOAL_SECTION << 22;

ZV_FORCE_INLINE bool zvaiIsStartNodeKey(zvUint32 key)
{
    return (key >> 22) == ZVAI_START_SECTION;
}
ZV_FORCE_INLINE bool zvaiIsGoalNodeKey(zvUint32 key)
{
    return (key >> 22) == ZVAI_GOAL_SECTION;
}

/// A key stored in an edge of the given section made global: external keys carry their
/// section already, local ones get it put in front; the invalid key stays invalid.
ZV_FORCE_INLINE zvaiPackedKey zvaiGlobalOppositeKey(const zvaiNavMesh::Edge& edge, zvUint32 storedKey, int section)
{
    if (storedKey == ZVAI_INVALID_PACKED_KEY || edge.isExternal())
    {
        return storedKey;
    }
    return (zvUint32(section) << 22) | (storedKey & (ZVAI_MAX_NUM_EDGES - 1));
}

struct zvaiNavMeshSectionGraph
{
    enum Flags
    {
        SEARCH_SPHERE = 0x01,
        SEARCH_CAPSULE = 0x02,
        WIDTH_CHECKS = 0x04,
        USER_EDGE_WIDTH_CHECKS = 0x08,
        PROJECTED_RADIUS_CHECK = 0x10,
        GRANDPARENT_DISTANCE = 0x20
    };

    /// The request's flags from its parameters and agent.
    static int computeFlags(zvReal searchSphereRadius, zvReal searchCapsuleRadius, zvReal diameter,
                            zvReal simpleRadiusThreshold, bool userEdgeTraversalTest, bool projectedRadiusCheck,
                            bool grandparent)
    {
        int flags = 0;
        flags |= searchSphereRadius >= 0.0f ? SEARCH_SPHERE : 0;
        flags |= searchCapsuleRadius >= 0.0f ? SEARCH_CAPSULE : 0;
        const bool width = diameter > 2.0f * simpleRadiusThreshold;
        flags |= width ? WIDTH_CHECKS : 0;
        flags |= width && userEdgeTraversalTest ? USER_EDGE_WIDTH_CHECKS : 0;
        flags |= projectedRadiusCheck ? PROJECTED_RADIUS_CHECK : 0;
        flags |= grandparent ? GRANDPARENT_DISTANCE : 0;
        return flags;
    }

    zvaiNavMeshSectionGraph()
        : m_cachedEdgePairInfo(EdgeInfoNone(), EdgeInfoNone(), ZVAI_INVALID_PACKED_KEY, ZV_NULL, ZV_NULL)
    {
        m_up.setZero();
        m_startPoint.setZero();
        m_incomingA.setZero();
        m_incomingB.setZero();
        m_incomingPosition.setZero();
        m_outgoingA.setZero();
        m_outgoingB.setZero();
        m_outgoingMidpoint.setZero();
        m_parentPosition.setZero();
    }

    static zvaiNavMeshEdgePairInfo::EdgeInfo EdgeInfoNone()
    {
        return zvaiNavMeshEdgePairInfo::EdgeInfo(ZVAI_INVALID_PACKED_KEY, ZV_NULL, ZV_NULL);
    }

    /// Sets the section table from the collection.
    void setCollection(const zvaiStreamingCollection& collection) { setSections(collection.m_instances); }
    void setSections(const zvArray<zvaiStreamingCollection::InstanceInfo>& sections)
    {
        m_streamingInfoArray = &sections;
        m_streamingInfo = sections.begin();
        m_numSections = sections.getSize();
    }

    const zvArray<zvaiStreamingCollection::InstanceInfo>* m_streamingInfoArray = ZV_NULL;
    const zvaiStreamingCollection::InstanceInfo* m_streamingInfo = ZV_NULL;
    int m_numSections = 0;

    // Caches of the node being expanded.
    zvaiNavMesh::Face m_cachedFace;
    zvaiNavMesh::Edge m_cachedIncomingEdge;
    zvVector4f m_incomingA;
    zvVector4f m_incomingB;
    zvVector4f m_incomingPosition;
    zvaiNavMesh::Edge m_cachedOutgoingEdge;
    zvVector4f m_outgoingA;
    zvVector4f m_outgoingB;
    zvVector4f m_outgoingMidpoint;
    zvVector4f m_parentPosition;
    zvReal m_parentGCost = 0.0f;
    zvaiNavMesh::Edge m_cachedLandingEdge;
    zvaiNavMeshEdgePairInfo m_cachedEdgePairInfo;

    // The request.
    zvaiAgentTraversalInfo m_agentInfo;
    zvVector4f m_up;
    zvVector4f m_startPoint;
    zvaiPackedKey m_startFaceKey = ZVAI_INVALID_PACKED_KEY;
    int m_numGoals = 0;
    const zvVector4f* m_endPoints = ZV_NULL;
    const zvaiPackedKey* m_endFaceKeys = ZV_NULL;
    zvReal m_searchSphereRadius = -1.0f;
    zvReal m_searchCapsuleRadius = -1.0f;
    const zvaiAstarCostModifier* m_costModifier = ZV_NULL;
    const zvaiAstarEdgeFilter* m_edgeFilter = ZV_NULL;
    zvaiHashSearchState* m_searchState = ZV_NULL;

    const zvaiNavMeshInstance* m_cachedIncomingNavMesh = ZV_NULL;
    const zvaiNavMeshInstance* m_cachedOutgoingNavMesh = ZV_NULL;
    int m_cachedIncomingSectionId = -1;
    int m_cachedOutgoingSectionId = -1;

    zvaiPackedKey m_cachedFaceKey = ZVAI_INVALID_PACKED_KEY;
    zvaiPackedKey m_cachedIncomingEdgeKey = ZVAI_INVALID_PACKED_KEY;
    zvaiPackedKey m_cachedOutgoingEdgeKey = ZVAI_INVALID_PACKED_KEY;
    int m_flags = 0;

    /// The instance loaded at a section, null for a section out of range or not loaded.
    const zvaiNavMeshInstance* getInstance(int section) const
    {
        if (section < 0 || section >= m_numSections)
        {
            return ZV_NULL;
        }
        return m_streamingInfo[section].m_instancePtr;
    }
};
