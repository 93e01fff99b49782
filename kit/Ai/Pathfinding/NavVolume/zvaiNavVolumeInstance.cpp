/*
 * Places a shared navigation volume in the world by a translation and gives single cells extra
 * edges without touching the volume. An edge index below m_numOriginalEdges reads the volume's
 * array, a higher one reads m_ownedEdges, and m_cellMap leads from a cell to its record in
 * m_instancedCells, with -1 for none. Binding through init or tempInit comes first and takes
 * effect once; adding or removing a single edge passes canModify and then works through the view
 * built by runs(). A loaded instance needs finishLoaded before other use, since it restores the
 * counts and drops records that point outside the arrays.
 */
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>

namespace
{
    /// New entries name no instanced cell.
    void growCellMap(zvArray<zvInt32>& map, int n)
    {
        const int old = map.getSize();
        map.setSize(n);
        // Bounded by the size the map really has, not by n. A map of 3 grown to 5 gets -1 at 3 and
        // 4 and keeps the entries before them.
        for (int i = old; i < map.getSize(); ++i)
        {
            map[i] = -1;
        }
    }
} // namespace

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

bool zvaiNavVolumeInstance::bind(zvaiNavVolume* volume)
{
    ZV_ASSERT(0x2CB149E7, m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX, "m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX");
    ZV_ASSERT(0x2CB149E7, !m_originalVolume, "!m_originalVolume");
    // Repeats the asserted conditions so that a second binding is refused even where assertions
    // don't stop the program; otherwise the reference to the first volume would be lost.
    if (m_runtimeId != ZVAI_INVALID_RUNTIME_INDEX || m_originalVolume || volume == ZV_NULL)
    {
        return false;
    }
    volume->addReference();
    m_originalVolume = volume;
    m_numOriginalCells = volume->m_cells.getSize();
    m_numOriginalEdges = volume->m_edges.getSize();
    return true;
}

void zvaiNavVolumeInstance::init(zvaiNavVolume* volume, zvUint32 sectionUid)
{
    if (bind(volume))
    {
        m_sectionUid = sectionUid;
        growCellMap(m_cellMap, m_numOriginalCells);
    }
}

void zvaiNavVolumeInstance::tempInit(zvaiNavVolume* volume)
{
    if (bind(volume))
    {
        m_runtimeId = 0;
    }
}

// The loaded pointer is the instance's reference: only the borrowed counts are taken again, from
// the volume's stored arrays and never through its virtual table (it may not be finished yet).
__attribute__((no_sanitize("vptr"))) void zvaiNavVolumeInstance::finishLoaded()
{
    // Must come first: the map and run checks below measure against these counts.
    m_numOriginalCells = m_originalVolume ? m_originalVolume->m_cells.getSize() : 0;
    m_numOriginalEdges = m_originalVolume ? m_originalVolume->m_edges.getSize() : 0;
    // A loaded instance is never a temporary one: a short stored map is completed.
    if (m_cellMap.getSize() < m_numOriginalCells)
    {
        growCellMap(m_cellMap, m_numOriginalCells);
    }
    // Stored map entries and owned runs are outside bytes: every lookup indexes with them, so one
    // that points past its array is dropped (the cell is read as not instanced, the run as empty).
    bool dropped = false;
    for (int& mapped : m_cellMap)
    {
        if (mapped < -1 || mapped >= m_instancedCells.getSize())
        {
            mapped = -1;
            dropped = true;
        }
    }
    const zvInt64 numOwned = m_ownedEdges.getSize();
    for (CellInstance& run : m_instancedCells)
    {
        // Owned edges are numbered after the original ones, so the offset is taken off first, in
        // 64 bits to keep the sums from overflowing. With 100 original and 10 owned edges, the run
        // {104, 4} covers 4 to 7 and stays; {108, 4} would end at 12 and becomes {-1, 0}.
        const zvInt64 start = zvInt64(run.m_startEdgeIndex) - m_numOriginalEdges;
        if (run.m_numEdges != 0 && (run.m_numEdges < 0 || start < 0 || start + run.m_numEdges > numOwned))
        {
            run = CellInstance{-1, 0};
            dropped = true;
        }
    }
    if (dropped)
    {
        ZV_WARN(0x2CB149F0, "Loaded zvaiNavVolumeInstance points outside its arrays; those cells keep no owned edges");
    }
}

zvaiOwnedEdgeRuns<zvaiNavVolumeInstance::Edge> zvaiNavVolumeInstance::runs() const
{
    // The runs helper edits through references; const queries only read through it.
    zvaiNavVolumeInstance& self = const_cast<zvaiNavVolumeInstance&>(*this);
    return zvaiOwnedEdgeRuns<Edge>{self.m_cellMap,     self.m_instancedCells, self.m_ownedEdges, ZV_NULL, 0,
                                   m_numOriginalCells, m_numOriginalEdges,    ZV_NULL,           true};
}

bool zvaiNavVolumeInstance::canModify() const
{
    // Without the map every instanced-cell lookup would index past it.
    const bool complete = m_originalVolume && m_cellMap.getSize() >= m_numOriginalCells;
    ZV_ASSERT(0x2CB149E8, complete, "Can't instance cell if zvaiNavVolumeInstance::tempInit was used");
    return complete;
}

const zvaiNavVolumeInstance::Edge& zvaiNavVolumeInstance::getEdge(int e) const
{
    ZV_ASSERT(0x2CB149E9, e >= 0 && e < m_numOriginalEdges + m_ownedEdges.getSize(),
              "e >= 0 && e < m_numOriginalEdges + m_ownedEdges.getSize()");
    // With 100 original edges, index 103 reads m_ownedEdges[3].
    return e < m_numOriginalEdges ? m_originalVolume->m_edges[e] : m_ownedEdges[e - m_numOriginalEdges];
}

zvaiNavVolumeInstance::CellInstance zvaiNavVolumeInstance::getOwnedEdgeRun(int cell) const
{
    return runs().getRun(cell);
}

zvaiNavVolumeInstance::CellInstance* zvaiNavVolumeInstance::instanceCell(int cell)
{
    if (!canModify() || cell < 0 || cell >= m_numOriginalCells)
    {
        return ZV_NULL;
    }
    if (m_cellMap[cell] < 0)
    {
        // Room is secured before the map is written: after a failed allocation the cell still
        // reads as not instanced, instead of pointing at a record that doesn't exist.
        if (m_instancedCells.reserve(m_instancedCells.getSize() + 1).isFailure())
        {
            return ZV_NULL;
        }
        m_cellMap[cell] = m_instancedCells.getSize();
        m_instancedCells.pushBackUnchecked(CellInstance{-1, 0});
    }
    // Valid only until m_instancedCells grows again, since growth may move the records.
    return &m_instancedCells[m_cellMap[cell]];
}

zvaiNavVolumeInstance::Edge* zvaiNavVolumeInstance::addOwnedEdgeToCell(int cell)
{
    if (!canModify())
    {
        return ZV_NULL;
    }
    const Edge fresh = {0, 0xFFFFFFFFu};
    zvUint32* noData;
    return runs().add(cell, fresh, noData);
}

void zvaiNavVolumeInstance::removeOwnedEdge(int cell, int e)
{
    if (!canModify())
    {
        return;
    }
    ZV_ASSERT(0x2CB149EA, e >= m_numOriginalEdges, "Can only remove owned edges.");
    // Original edges lie in the volume, which other instances may share, so they can't be removed
    // from here.
    if (e < m_numOriginalEdges)
    {
        return;
    }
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
    // A translation moves both corners by the same amount, so the shifted box stays exact.
    aabbOut.m_min.setAdd(m_originalVolume->m_aabb.m_min, m_translation);
    aabbOut.m_max.setAdd(m_originalVolume->m_aabb.m_max, m_translation);
}

void zvaiNavVolumeInstance::getCellWorldAabb(int cell, zvAabb& aabbOut) const
{
    ZV_ASSERT(0x2CB149EB, cell >= 0 && cell < m_numOriginalCells, "cellIndex >= 0 && cellIndex < m_numOriginalCells");
    m_originalVolume->getCellAabb(cell, aabbOut);
    aabbOut.m_min.add(m_translation);
    aabbOut.m_max.add(m_translation);
}
