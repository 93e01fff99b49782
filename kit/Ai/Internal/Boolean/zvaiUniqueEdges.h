#pragma once

// Groups the directed edges of an edge geometry by unordered vertex pair:
// every edge joining the same two vertices, in either direction, lands in
// one group. Groups are ordered by the smaller vertex index, then the
// larger. A work record: storage is kept between uses.

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Common/Base/Algorithm/Sort/zvRadixSort.h>

class zvaiUniqueEdges
{
public:
    typedef zvaiEdgeGeometry::Edge Edge;

    zvaiUniqueEdges() = default;
    ~zvaiUniqueEdges();
    zvaiUniqueEdges(const zvaiUniqueEdges&) = delete;
    zvaiUniqueEdges& operator=(const zvaiUniqueEdges&) = delete;

    zvResult setEdgeGeometry(const zvaiEdgeGeometry& geometry);
    /// The groups of the listed edges only (ascending indices into the geometry's edges),
    /// in the order and with the members setEdgeGeometry gives those groups when every
    /// edge of a group is listed.
    zvResult setEdgeSubset(const zvaiEdgeGeometry& geometry, const zvUint32* edgeIndices, int numIndices);
    /// Sizes to 0, storage kept.
    void clear();

    ZV_FORCE_INLINE int getNumUniqueEdges() const { return zvMax2(m_startUniqueEdge.getSize() - 1, 0); }
    ZV_FORCE_INLINE const Edge* const* getUniqueEdgeBegin(int u) const { return m_startUniqueEdge[u]; }
    ZV_FORCE_INLINE const Edge* const* getUniqueEdgeEnd(int u) const { return m_startUniqueEdge[u + 1]; }

private:
    zvResult setEdges(const zvaiEdgeGeometry& geometry, const zvUint32* subset, int n);

public:
    /// Edge pointers in group order.
    zvArray<const Edge*> m_edges;
    /// The first entry of each group in m_edges, then one past the last.
    zvArray<const Edge* const*> m_startUniqueEdge;
    zvArray<zvRadixSort::SortData32> m_radixData;
    zvArray<zvRadixSort::SortData32> m_buffer;
    /// Per vertex index, the next slot of a counting pass.
    zvArray<int> m_counts;
};
