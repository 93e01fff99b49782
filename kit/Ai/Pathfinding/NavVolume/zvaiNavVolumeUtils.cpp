/*
 * Checks, measures and edits the cell graph of a navigation volume, in which a cell owns a run of
 * consecutive edges and an internal edge names the cell on its other side by index. Validation
 * proves the runs first and the links second, because the link test walks the runs of neighbours.
 * Removal builds new cell and edge arrays beside the old ones, renumbers the links in a second
 * pass and swaps the arrays in at the end. The geometry helpers work on a cell's box, in the
 * volume's own space or, for random points, in world space. Work on an instance's graph goes to
 * its original volume.
 */
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavVolume/zvaiAabbTreeNavVolumeMediator.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Container/BitField/zvBitField.h>

namespace
{
    // With the external flag clear, the opposite cell is an index into this same volume. Callers
    // must test this before they index cells with the result of oppositeIndex, since an external
    // edge's number may by chance match a local cell.
    bool isInternal(const zvaiNavVolume::Edge& edge)
    {
        return (edge.m_flags & zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE) == 0;
    }

    // Takes the index part of the packed key as an int, so that it compares directly with the
    // signed cell counters. Validation also compares the whole key with the invalid key, so it
    // doesn't rest on the index range alone.
    int oppositeIndex(const zvaiNavVolume::Edge& edge)
    {
        return int(zvaiGetIndexFromPacked(edge.m_oppositeCell));
    }

    // The end of the run is computed in 64 bits: a start of 2147483647 with 1 edge gives
    // 2147483648 and is refused, where a 32-bit sum would overflow. A cell without edges passes
    // even when its start equals the number of edges.
    bool runInRange(const zvaiNavVolume& volume, const zvaiNavVolume::Cell& cell)
    {
        return cell.m_numEdges >= 0 && cell.m_startEdgeIndex >= 0 &&
               zvInt64(cell.m_startEdgeIndex) + cell.m_numEdges <= volume.getNumEdges();
    }
} // namespace

bool zvaiNavVolumeUtils::validateNavVolume(const zvaiNavVolume& volume)
{
    const int numCells = volume.getNumCells();
    // All runs are checked before any link is followed. The second loop reads the run of whichever
    // neighbour an edge names, which may be a cell that comes later, so a single combined loop
    // could read edges through a run not yet checked.
    for (int c = 0; c < numCells; ++c)
    {
        if (!runInRange(volume, volume.getCell(c)))
        {
            ZV_ASSERT(0x4B1D7A20, false, "Cell edges out of range in nav volume");
            return false;
        }
    }
    for (int c = 0; c < numCells; ++c)
    {
        const zvaiNavVolume::Cell& cell = volume.getCell(c);
        for (int e = cell.m_startEdgeIndex; e < cell.m_startEdgeIndex + cell.m_numEdges; ++e)
        {
            const zvaiNavVolume::Edge& edge = volume.getEdge(e);
            // External edges lead to another section, whose cells can't be looked up here, so
            // their back links are not tested.
            if (!isInternal(edge))
            {
                continue;
            }
            ZV_ASSERT(0x4B1D7A21, edge.m_oppositeCell != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
            const int other = oppositeIndex(edge);
            if (edge.m_oppositeCell == ZVAI_INVALID_PACKED_KEY || other >= numCells)
            {
                ZV_ASSERT(0x4B1D7A22, false, "Opposite cell out of range in nav volume");
                return false;
            }
            const zvaiNavVolume::Cell& neighbour = volume.getCell(other);
            // Counts the neighbour's internal edges that lead back to this cell. If cell 2 lists
            // cell 5, cell 5 must list cell 2 once: a count of 0 is a one-way link and a count of
            // 2 a doubled one, and both fail the volume.
            int back = 0;
            for (int f = neighbour.m_startEdgeIndex; f < neighbour.m_startEdgeIndex + neighbour.m_numEdges; ++f)
            {
                const zvaiNavVolume::Edge& reverse = volume.getEdge(f);
                // The conditional applies to the whole conjunction, so the count rises by 1 when
                // the reverse edge is internal and also names c, and by 0 otherwise.
                back += isInternal(reverse) && oppositeIndex(reverse) == c ? 1 : 0;
            }
            if (back != 1)
            {
                ZV_ASSERT(0x4B1D7A23, false, "Asymetric neighbors in nav volume");
                return false;
            }
        }
    }
    return true;
}

bool zvaiNavVolumeUtils::validateVolumeInstance(const zvaiNavVolumeInstance& instance)
{
    // The null test comes first and short-circuits, so an instance without an original volume is
    // reported as invalid and never dereferenced.
    return instance.getOriginalVolume() != ZV_NULL && validateNavVolume(*instance.getOriginalVolume());
}

zvaiAabbTreeNavVolumeMediator* zvaiNavVolumeUtils::createAabbTreeMediator(zvaiNavVolume* volume)
{
    zvaiAabbTreeNavVolumeMediator* mediator = zvNewOrNull<zvaiAabbTreeNavVolumeMediator>();
    if (mediator == ZV_NULL)
    {
        return ZV_NULL;
    }
    // If the volume can't be set, the reference obtained by the allocation is given up here. The
    // caller then gets null, as for a failed allocation, and has nothing to release.
    if (mediator->setVolume(volume).isFailure())
    {
        mediator->removeReference();
        return ZV_NULL;
    }
    return mediator;
}

void zvaiNavVolumeUtils::getClosestPointInCell(const zvaiNavVolume& volume, const zvVector4f& point, int cell,
                                               zvVector4f& pointOut)
{
    zvAabb box;
    volume.getCellAabb(cell, box);
    zvVector4f clamped;
    // Raising to the lower corner and then lowering to the upper one clamps each axis on its own.
    // With a box from 0 to 10, a coordinate of -3 becomes 0, 14 becomes 10 and 6 stays 6.
    clamped.setMax(point, box.m_min);
    clamped.setMin(clamped, box.m_max);
    // The clamp ran over all four lanes, so w is taken from the input point again and only x, y
    // and z come from the clamped vector.
    pointOut.setXYZ_W(clamped, point);
}

void zvaiNavVolumeUtils::getRandomPointInCell(const zvaiNavVolumeInstance& instance, int cell,
                                              zvPseudoRandomGenerator& random, zvVector4f& pointOut)
{
    zvAabb box;
    // The world box places the point in world space, unlike getClosestPointInCell, which works
    // with the volume's local box.
    instance.getCellWorldAabb(cell, box);
    pointOut = random.nextVectorInRange(box.m_min, box.m_max);
}

zvVector4f zvaiNavVolumeUtils::calcCellVolume(const zvaiNavVolume& volume, int cell)
{
    return zvaiNavVolume::calcCellVolume(volume, cell);
}

zvVector4f zvaiNavVolumeUtils::calcCellVolume(const zvaiNavVolumeInstance& instance, int cell)
{
    // The volume is measured on the original cell, so the instance must have an original volume
    // when this is called.
    return zvaiNavVolume::calcCellVolume(*instance.getOriginalVolume(), cell);
}

zvResult zvaiNavVolumeUtils::removeCells(zvaiNavVolume& volume, const zvArray<int>& cellsToRemove)
{
    const int numCells = volume.getNumCells();
    // One bit for each old cell. Indices outside the volume are skipped and an index listed twice
    // sets the same bit again, so the caller's list needs neither checking nor sorting.
    zvBitField removed(numCells, 0);
    for (int c : cellsToRemove)
    {
        if (c >= 0 && c < numCells)
        {
            removed.set(c);
        }
    }
    zvArray<zvaiNavVolume::Cell> cells;
    zvArray<zvaiNavVolume::Edge> edges;
    zvArray<int> newIndex;
    // Every allocation that can fail happens before the volume is touched, so a failure leaves it
    // as it was. The unchecked pushes below rely on these capacities.
    if (cells.reserve(numCells).isFailure() || edges.reserve(volume.getNumEdges()).isFailure() ||
        newIndex.reserve(numCells).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int c = 0; c < numCells; ++c)
    {
        if (removed.get(c))
        {
            // A placeholder keeps newIndex aligned with the old numbering. With four cells and
            // cell 1 removed, the table becomes 0, -1, 1, 2.
            newIndex.pushBackUnchecked(-1);
            continue;
        }
        zvaiNavVolume::Cell cell = volume.getCell(c);
        const int start = cell.m_startEdgeIndex;
        // A cell whose run lies outside the edges is kept but treated as having no edges, so the
        // copy loop never reads past the array.
        const int count = runInRange(volume, cell) ? cell.m_numEdges : 0;
        // The run now starts where the new edge array currently ends. As cells are handled in
        // order, the kept runs follow each other without gaps, and the count is rebuilt from the
        // edges that survive.
        cell.m_startEdgeIndex = edges.getSize();
        cell.m_numEdges = 0;
        for (int e = start; e < start + count; ++e)
        {
            const zvaiNavVolume::Edge& edge = volume.getEdge(e);
            // An external edge names another section's cell: it is kept as it is.
            const int other = oppositeIndex(edge);
            // The range test guards the bit lookup. An internal edge whose index lies beyond the
            // cells passes through here and gets the invalid key in the renumbering pass.
            if (isInternal(edge) && other < numCells && removed.get(other))
            {
                continue;
            }
            edges.pushBackUnchecked(edge);
            ++cell.m_numEdges;
        }
        newIndex.pushBackUnchecked(cells.getSize());
        cells.pushBackUnchecked(cell);
    }
    // Renumbering needs its own pass: an edge of cell 0 may name cell 3, whose new index isn't
    // known until the loop above has gone over all cells.
    for (zvaiNavVolume::Edge& edge : edges)
    {
        if (!isInternal(edge))
        {
            continue;
        }
        const int idx = oppositeIndex(edge);
        ZV_ASSERT(0x4B1D7A24, idx >= 0 && idx < int(ZVAI_MAX_NUM_EDGES), "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
        // The -1 placeholder can't be stored here, as edges into removed cells were dropped in the
        // first pass. In the example with cell 1 removed, an edge to old cell 3 now names cell 2.
        edge.m_oppositeCell = idx < numCells ? zvUint32(newIndex[idx]) : ZVAI_INVALID_PACKED_KEY;
    }
    // The volume changes only once nothing can fail any more. The locals take over the old arrays
    // and release them on return.
    volume.m_cells.swap(cells);
    volume.m_edges.swap(edges);
    return ZV_SUCCESS;
}

int zvaiNavVolumeUtils::computeRegionCount(const zvaiNavVolume& volume, zvArray<int>& regionsOut)
{
    zvaiNavMeshUtils::ComputeRegionsResult result = {-1};
    // The count is used only if the region computation succeeds; any failure is reported as -1,
    // which can't be mistaken for a volume with zero regions.
    return zvaiNavMeshUtils::computeRegionsVolume(volume, false, regionsOut, result, ZV_NULL).isSuccess()
               ? result.m_numRegions
               : -1;
}
