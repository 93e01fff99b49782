/*
 * Converts carver and painter volumes into flagged faces and appends them to one output edge
 * geometry. The clipped path asks the carver tree for the volumes near a box and sends each
 * through addVolume, which fetches its triangles, keeps those in the box, builds faces and appends
 * them. The free functions do the same for whole volumes, without tree or box. Work stops at the
 * first failure, and what earlier volumes added stays in the output, so a caller must check the
 * result before using it.
 */
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiGeometryCarverExtractor.h>

#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

namespace
{
    /// The set's member for a stage, null without a set.
    zvMonitorStream::MultiTimerCommand* stage(zvaiExtractCarversTimers* timers,
                                              zvMonitorStream::MultiTimerCommand zvaiExtractCarversTimers::*member)
    {
        // The pointer to member lets each call site name its stage once, with the check for a
        // missing timer set kept here.
        return timers ? &(timers->*member) : ZV_NULL;
    }
} // namespace

void zvaiGeometryCarverExtractor::extractFromCarverTree(zvResult& resultOut, zvaiEdgeGeometry& output,
                                                        const zvaiCarverTree& tree, const zvAabb& aabb,
                                                        zvaiExtractCarversTimers* timers)
{
    resultOut = ZV_SUCCESS;
    // Carvers are fetched as indices because the index becomes the face data; painters come as
    // pointers that each hold a reference.
    zvArray<zvInt32> carverIndices;
    zvArray<const zvaiMaterialPainter*> painters;
    {
        zvaiTimedScope timer(stage(timers, &zvaiExtractCarversTimers::m_timer_treeQuery));
        if (tree.getOverlappingCarverIndices(aabb, carverIndices).isFailure() ||
            tree.getOverlappingPainters(aabb, painters).isFailure())
        {
            // There is no early return here: the loops below are skipped by their condition, and
            // the painters collected so far still reach the release loop.
            resultOut = ZV_FAILURE;
        }
    }
    for (int k = 0; resultOut.isSuccess() && k < carverIndices.getSize(); k++)
    {
        const zvaiCarver* carver = tree.getCarver(carverIndices[k]);
        if (carver && carver->getVolume())
        {
            addVolume(resultOut, output, *carver->getVolume(), aabb, zvaiEdgeGeometry::FLAGS_CARVER,
                      zvUint32(carverIndices[k]), timers);
        }
    }
    for (int k = 0; resultOut.isSuccess() && k < painters.getSize(); k++)
    {
        const zvaiMaterialPainter* painter = painters[k];
        if (painter && painter->getVolume())
        {
            addVolume(resultOut, output, *painter->getVolume(), aabb, zvaiEdgeGeometry::FLAGS_PAINTER, zvUint32(-1),
                      timers);
        }
    }
    // Runs after a failure too, since each painter returned by the tree holds a reference that has
    // to be dropped.
    for (int k = 0; k < painters.getSize(); k++)
    {
        if (painters[k])
        {
            painters[k]->removeReference();
        }
    }
    painters.clearAndDeallocate();
    carverIndices.clearAndDeallocate();
}

void zvaiGeometryCarverExtractor::addVolume(zvResult& resultOut, zvaiEdgeGeometry& output, const zvaiVolume& volume,
                                            const zvAabb& aabb, zvaiEdgeGeometry::FaceFlags flags, zvUint32 faceData,
                                            zvaiExtractCarversTimers* timers)
{
    // Failure is set first so that each early return reports it; only the last line turns it into
    // success.
    resultOut = ZV_FAILURE;
    // The work members still hold the previous volume's data and must be emptied before they are
    // filled again.
    m_fullGeometry.clear();
    m_prunedGeometry.clear();
    m_vertexRemap.setSize(0);
    m_edgeGeom.clear();
    {
        zvaiTimedScope timer(stage(timers, &zvaiExtractCarversTimers::m_timer_calcGeom));
        if (volume.getGeometry(m_fullGeometry).isFailure())
        {
            return;
        }
    }
    // Reserved for the largest case, a volume lying wholly inside the box, where no triangle is
    // pruned.
    if (m_prunedGeometry.m_triangles.reserve(m_fullGeometry.m_triangles.getSize()).isFailure() ||
        m_prunedGeometry.m_vertices.reserve(m_fullGeometry.m_vertices.getSize()).isFailure())
    {
        return;
    }
    {
        zvaiTimedScope timer(stage(timers, &zvaiExtractCarversTimers::m_timer_getGeometry));
        if (zvGeometryUtils::getGeometryInsideAabb(m_fullGeometry, m_prunedGeometry, aabb, m_vertexRemap,
                                                   zvGeometryUtils::MODE_COPY_DATA)
                .isFailure())
        {
            return;
        }
    }
    {
        zvaiTimedScope timer(stage(timers, &zvaiExtractCarversTimers::m_timer_edgeGeomSet));
        if (m_edgeGeom.setFromGeometry(m_prunedGeometry, flags, false).isFailure())
        {
            return;
        }
    }
    // Starts at 1 because face 0 is the reserved entry without edges. The loop replaces the data
    // of the real faces, so a cutting face can be traced back to its carver.
    for (int f = 1; f < m_edgeGeom.getNumFaces(); f++)
    {
        m_edgeGeom.m_faces[f].m_data = faceData;
    }
    {
        zvaiTimedScope timer(stage(timers, &zvaiExtractCarversTimers::m_timer_concat));
        if (output.append(m_edgeGeom).isFailure())
        {
            return;
        }
    }
    resultOut = ZV_SUCCESS;
}

// Face data is left as setFromGeometry made it; unlike addVolume, no carver index is written.
void addVolumeGeometry(zvResult& resultOut, zvaiEdgeGeometry& output, const zvaiVolume& volume,
                       zvaiEdgeGeometry::FaceFlags flags)
{
    zvGeometry geometry;
    zvaiEdgeGeometry* edges = new zvaiEdgeGeometry();
    resultOut = ZV_FAILURE;
    // The order matters: the allocation is checked before use, and the geometry has to be fetched
    // before faces are built from it.
    if (edges && volume.getGeometry(geometry).isSuccess() && edges->setFromGeometry(geometry, flags, false).isSuccess())
    {
        resultOut = output.append(*edges);
    }
    if (edges)
    {
        // Drops the reference held since creation, on success and failure alike.
        edges->removeReference();
    }
}

// Null entries and entries without a volume are skipped without an error, and empty arrays succeed
// with nothing appended.
void addAllCarversAndPainters(zvResult& resultOut, zvaiEdgeGeometry& output, const zvArray<const zvaiCarver*>& carvers,
                              const zvArray<const zvaiMaterialPainter*>& painters)
{
    resultOut = ZV_SUCCESS;
    for (int i = 0; resultOut.isSuccess() && i < carvers.getSize(); i++)
    {
        if (carvers[i] && carvers[i]->getVolume())
        {
            addVolumeGeometry(resultOut, output, *carvers[i]->getVolume(), zvaiEdgeGeometry::FLAGS_CARVER);
        }
    }
    for (int i = 0; resultOut.isSuccess() && i < painters.getSize(); i++)
    {
        if (painters[i] && painters[i]->getVolume())
        {
            addVolumeGeometry(resultOut, output, *painters[i]->getVolume(), zvaiEdgeGeometry::FLAGS_PAINTER);
        }
    }
}
