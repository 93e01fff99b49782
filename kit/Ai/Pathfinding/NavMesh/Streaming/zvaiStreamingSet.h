#pragma once

// How one section joins one neighbour: matching faces and edges of the two
// meshes, graph nodes and volume cells. Sets come in mirrored pairs, one in
// each section's data.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Types/zvHalf.h>

class zvClass;

class zvTypeInfo;

class zvaiStreamingSet
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiStreamingSet)

    struct NavMeshConnection
    {
        zvInt32 m_faceIndex;
        zvInt32 m_edgeIndex;
        zvInt32 m_oppositeFaceIndex;
        zvInt32 m_oppositeEdgeIndex;
    };

    struct GraphConnection
    {
        /// No nodes, no data, cost -1; the padding is left as it was.
        GraphConnection() : m_nodeIndex(-1), m_oppositeNodeIndex(-1), m_edgeData(0)
        {
            m_edgeCost.setBits(zvInt16(0xBF80));
        }
        GraphConnection(zvInt32 node, zvInt32 oppositeNode, zvUint32 edgeData, zvHalf edgeCost, zvUint16 padding = 0)
            : m_nodeIndex(node), m_oppositeNodeIndex(oppositeNode), m_edgeData(edgeData), m_edgeCost(edgeCost),
              m_padding(padding)
        {
        }

        zvInt32 m_nodeIndex;
        zvInt32 m_oppositeNodeIndex;
        zvUint32 m_edgeData;
        /// Negative: the distance between the two nodes.
        zvHalf m_edgeCost;
        zvUint16 m_padding;
    };

    struct VolumeConnection
    {
        zvInt32 m_cellIndex;
        zvInt32 m_oppositeCellIndex;
    };

    zvaiStreamingSet() : m_thisUid(0), m_oppositeUid(0) {}
    zvaiStreamingSet(const zvaiStreamingSet& other);
    ~zvaiStreamingSet();

    /// Assignment that can run out of memory: on failure this set is unchanged.
    zvResult copyFrom(const zvaiStreamingSet& other);
    zvaiStreamingSet& operator=(const zvaiStreamingSet& other)
    {
        copyFrom(other);
        return *this;
    }
    void swap(zvaiStreamingSet& other);

    /// dst becomes a copy of src: surplus sets destroyed, missing ones created.
    /// On failure dst is unchanged.
    static zvResult copySets(zvArray<zvaiStreamingSet>& dst, const zvArray<zvaiStreamingSet>& src);

    /// The set {uidA, uidB} of setsA and the set {uidB, uidA} of setsB; a side without one gets
    /// a new empty set appended (UIDs 0, for the caller to fill in). Null when out of memory.
    static void findConnection(zvArray<zvaiStreamingSet>& setsA, zvArray<zvaiStreamingSet>& setsB, zvUint32 uidA,
                               zvUint32 uidB, zvaiStreamingSet*& setAOut, zvaiStreamingSet*& setBOut);
    /// Index of the first set with these UIDs (in this order), or -1.
    static int indexOfSetByUids(const zvArray<zvaiStreamingSet>& sets, zvUint32 thisUid, zvUint32 oppositeUid);
    static int findSetIndex(const zvArray<zvaiStreamingSet>& sets, zvUint32 thisUid, zvUint32 oppositeUid)
    {
        return indexOfSetByUids(sets, thisUid, oppositeUid);
    }
    /// Index of the first graph connection (node, opposite node), in this order, or -1; data and cost play no part.
    int indexOfGraphConnection(int nodeIndex, int oppositeNodeIndex) const;
    int findGraphConnectionIndex(int nodeIndex, int oppositeNodeIndex) const
    {
        return indexOfGraphConnection(nodeIndex, oppositeNodeIndex);
    }
    bool containsGraphConnection(int nodeIndex, int oppositeNodeIndex) const
    {
        return indexOfGraphConnection(nodeIndex, oppositeNodeIndex) >= 0;
    }

    zvUint32 m_thisUid;
    zvUint32 m_oppositeUid;
    zvArray<NavMeshConnection> m_meshConnections;
    zvArray<GraphConnection> m_graphConnections;
    zvArray<VolumeConnection> m_volumeConnections;
};

static_assert(sizeof(zvaiStreamingSet::NavMeshConnection) == 16);
static_assert(sizeof(zvaiStreamingSet::GraphConnection) == 16);
static_assert(sizeof(zvaiStreamingSet::VolumeConnection) == 8);

typedef zvaiStreamingSet::NavMeshConnection zvaiStreamingSetNavMeshConnection;
typedef zvaiStreamingSet::GraphConnection zvaiStreamingSetGraphConnection;
typedef zvaiStreamingSet::VolumeConnection zvaiStreamingSetVolumeConnection;

extern zvClass zvaiStreamingSetClass;
extern zvClass zvaiStreamingSetNavMeshConnectionClass;
extern zvClass zvaiStreamingSetGraphConnectionClass;
extern zvClass zvaiStreamingSetVolumeConnectionClass;

/// Exact-size copy of a trivially copyable array into a new block, swapped in
/// only when the allocation succeeded.
template <typename T> zvResult zvaiCopyArray(zvArray<T>& dst, const zvArrayBase<T>& src)
{
    static_assert(zvArrayBase<T>::isPod());
    zvArray<T> tmp;
    if (tmp.reserveExactly(src.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    tmp.append(src.begin(), src.getSize());
    dst.swap(tmp);
    tmp.clearAndDeallocate();
    return ZV_SUCCESS;
}
extern const zvTypeInfo zvaiStreamingSetTypeInfo;
extern const zvTypeInfo zvaiStreamingSetNavMeshConnectionTypeInfo;
extern const zvTypeInfo zvaiStreamingSetGraphConnectionTypeInfo;
extern const zvTypeInfo zvaiStreamingSetVolumeConnectionTypeInfo;
