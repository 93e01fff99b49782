#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>

zvaiNavVolumeInstance::zvaiNavVolumeInstance()
    : m_numOriginalCells(0), m_numOriginalEdges(0), m_originalVolume(ZV_NULL), m_sectionUid(0xFFFFFFFFu),
      m_runtimeId(ZVAI_INVALID_RUNTIME_INDEX), m_layer(1)
{
    m_translation.setZero();
}

zvaiNavVolumeInstance::~zvaiNavVolumeInstance()
{
    m_cellMap.clearAndDeallocate();
    m_instancedCells.clearAndDeallocate();
    m_ownedEdges.clearAndDeallocate();
    if (m_originalVolume)
    {
        m_originalVolume->removeReference();
    }
}

void zvaiNavVolumeInstance::init(zvaiNavVolume* volume, zvUint32 sectionUid)
{
    ZV_ASSERT(0x2CB149E7, m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX, "m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX");
    ZV_ASSERT(0x2CB149E7, !m_originalVolume, "!m_originalVolume");
    if (m_runtimeId != ZVAI_INVALID_RUNTIME_INDEX || m_originalVolume || volume == ZV_NULL)
    {
        return;
    }
    volume->addReference();
    m_originalVolume = volume;
    m_sectionUid = sectionUid;
    m_numOriginalCells = volume->m_cells.getSize();
    m_numOriginalEdges = volume->m_edges.getSize();
}

// The loaded pointer is the instance's reference: only the borrowed counts are taken again, from
// the volume's stored arrays and never through its virtual table (it may not be finished yet).
__attribute__((no_sanitize("vptr"))) void zvaiNavVolumeInstance::finishLoaded()
{
    m_numOriginalCells = m_originalVolume ? m_originalVolume->m_cells.getSize() : 0;
    m_numOriginalEdges = m_originalVolume ? m_originalVolume->m_edges.getSize() : 0;
}

zvaiOwnedEdgeRuns<zvaiNavVolumeInstance::Edge> zvaiNavVolumeInstance::runs() const
{
    // The runs helper edits through references; const queries only read through it.
    zvaiNavVolumeInstance& self = const_cast<zvaiNavVolumeInstance&>(*this);
    return zvaiOwnedEdgeRuns<Edge>{self.m_cellMap,     self.m_instancedCells, self.m_ownedEdges, ZV_NULL, 0,
                                   m_numOriginalCells, m_numOriginalEdges};
}

const zvaiNavVolumeInstance::Edge& zvaiNavVolumeInstance::getEdge(int e) const
{
    return e < m_numOriginalEdges ? m_originalVolume->m_edges[e] : m_ownedEdges[e - m_numOriginalEdges];
}

zvaiNavVolumeInstance::CellInstance zvaiNavVolumeInstance::getOwnedEdgeRun(int cell) const
{
    return runs().getRun(cell);
}

zvaiNavVolumeInstance::Edge* zvaiNavVolumeInstance::addOwnedEdgeToCell(int cell)
{
    const Edge fresh = {0, 0xFFFFFFFFu};
    zvUint32* noData;
    return runs().add(cell, fresh, noData);
}

void zvaiNavVolumeInstance::removeOwnedEdge(int cell, int e)
{
    runs().remove(cell, e);
}

void zvaiNavVolumeInstance::dropAllOwnedEdges()
{
    runs().dropAll();
}

void zvaiNavVolumeInstance::getAabbWorld(zvAabb& aabbOut) const
{
    if (m_originalVolume == ZV_NULL)
    {
        aabbOut.setEmpty();
        return;
    }
    aabbOut.m_min.setAdd(m_originalVolume->m_aabb.m_min, m_translation);
    aabbOut.m_max.setAdd(m_originalVolume->m_aabb.m_max, m_translation);
}
