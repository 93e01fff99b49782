/*
 * Turns packed cell keys into a volume instance and cell index, and answers what an expansion asks
 * about that cell: its edges, the key behind an edge, the portal to a neighbour and the point to
 * measure from. A key has to pass resolveCell first, since the other helpers take an instance and
 * index as given. The helpers that need no search data are static; getPosition reads the start and
 * goal stored in the graph.
 */
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeGraph.h>

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>

zvaiNavVolumeGraph::zvaiNavVolumeGraph()
    : m_streamingInfo(ZV_NULL), m_numSections(0), m_costModifier(ZV_NULL), m_edgeFilter(ZV_NULL),
      m_startCellKey(ZVAI_INVALID_PACKED_KEY), m_endPoints(ZV_NULL), m_endCellKeys(ZV_NULL), m_numGoals(0),
      m_searchState(ZV_NULL)
{
    m_startPoint.setZero();
}

bool zvaiNavVolumeGraph::resolveCell(const InstanceInfo* sections, int numSections, zvaiPackedKey key,
                                     const zvaiNavVolumeInstance*& instanceOut, int& cellOut)
{
    if (key == ZVAI_INVALID_PACKED_KEY)
    {
        return false;
    }
    const zvUint32 section = zvaiGetRuntimeIdFromPacked(key);
    // The bound is tested before the array is read, and a section within the bound may still have
    // no instance.
    if (section >= zvUint32(numSections) || sections[section].m_volumeInstancePtr == ZV_NULL)
    {
        return false;
    }
    const zvaiNavVolumeInstance* instance = sections[section].m_volumeInstancePtr;
    const int cell = int(zvaiGetIndexFromPacked(key));
    if (cell >= instance->getNumCells() || instance->getOriginalVolume() == ZV_NULL)
    {
        return false;
    }
    instanceOut = instance;
    cellOut = cell;
    return true;
}

zvaiPackedKey zvaiNavVolumeGraph::getOppositeKey(const zvaiNavVolumeInstance& instance, const zvaiNavVolume::Edge& edge)
{
    if (edge.m_flags & zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE)
    {
        return edge.m_oppositeCell;
    }
    // An internal edge contributes only its cell index; the section comes from the instance
    // itself. With runtime id 3 and stored index 17 the key names cell 17 of section 3, while a
    // negative id counts as section 0.
    const int section = instance.getRuntimeId() >= 0 ? instance.getRuntimeId() : 0;
    return zvaiGetPackedKey(section, int(zvaiGetIndexFromPacked(edge.m_oppositeCell)));
}

void zvaiNavVolumeGraph::getPortal(const zvAabb& a, const zvAabb& b, zvAabb& portalOut)
{
    zvVector4f lo;
    zvVector4f hi;
    // Along each axis this takes the larger minimum and the smaller maximum, then sorts the two.
    // Boxes 0..4 and 4..10 give the flat 4..4; with a gap, 0..4 and 5..10 give 5 and 4, sorted to
    // 4..5.
    lo.setMax(a.m_min, b.m_min);
    hi.setMin(a.m_max, b.m_max);
    portalOut.m_min.setMin(lo, hi);
    portalOut.m_max.setMax(lo, hi);
}

void zvaiNavVolumeGraph::getEdgeRange(const zvaiNavVolumeInstance& instance, int cell, int& startOut, int& countOut,
                                      int& ownedStartOut, int& ownedCountOut)
{
    const zvaiNavVolume::Cell& record = instance.getCell(cell);
    // Stored runs are outside bytes: a run past the edges is read as empty.
    const bool inRange = record.m_numEdges >= 0 && record.m_startEdgeIndex >= 0 &&
                         zvInt64(record.m_startEdgeIndex) + record.m_numEdges <= instance.getNumOriginalEdges();
    startOut = inRange ? record.m_startEdgeIndex : 0;
    countOut = inRange ? record.m_numEdges : 0;
    const zvaiNavVolumeInstance::CellInstance owned = instance.getOwnedEdgeRun(cell);
    // Owned edges are numbered after the original ones. With 100 original edges and 110 in total,
    // a run of 6 from 104 is accepted and a run of 7 is read as empty. The 64-bit sum keeps a huge
    // start from wrapping past the test.
    const bool ownedInRange = owned.m_numEdges > 0 && owned.m_startEdgeIndex >= instance.getNumOriginalEdges() &&
                              zvInt64(owned.m_startEdgeIndex) + owned.m_numEdges <= instance.getNumEdges();
    ownedStartOut = ownedInRange ? owned.m_startEdgeIndex : 0;
    ownedCountOut = ownedInRange ? owned.m_numEdges : 0;
}

zvVector4f zvaiNavVolumeGraph::getPosition(zvaiPackedKey key, const zvAabb& worldAabb, bool asNeighbour) const
{
    if (!asNeighbour && key == m_startCellKey)
    {
        return m_startPoint;
    }
    // Only the first goal has a point of its own here; the count is tested first because the key
    // array may be null without goals.
    if (asNeighbour && m_numGoals > 0 && key == m_endCellKeys[0])
    {
        return m_endPoints[0];
    }
    zvVector4f centre;
    centre.setInterpolate(worldAabb.m_min, worldAabb.m_max, zvSimdReal(0.5f));
    return centre;
}
