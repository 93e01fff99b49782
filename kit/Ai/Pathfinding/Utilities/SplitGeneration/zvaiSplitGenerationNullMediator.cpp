/*
 * Answers box queries over one borrowed mesh by walking its faces in index order and testing each
 * face's box, so a query costs time linear in the face count. Hits are appended to the caller's
 * array as packed keys. The point, edge, ray and sphere queries look at no geometry and return an
 * invalid key or false, leaving their output arguments unwritten. No state changes between calls.
 */
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationNullMediator.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/System/Error/zvError.h>

zvaiPackedKey zvaiSplitGenerationUtils::NullMediator::getClosestPoint(const GetClosestPointInput&, zvVector4f&) const
{
    ZV_ASSERT(0x195AA92A, false, "false");
    return ZVAI_INVALID_PACKED_KEY;
}

zvaiPackedKey zvaiSplitGenerationUtils::NullMediator::getClosestBoundaryEdge(const GetClosestBoundaryEdgeInput&,
                                                                             zvVector4f&) const
{
    return ZVAI_INVALID_PACKED_KEY;
}

bool zvaiSplitGenerationUtils::NullMediator::castRay(const RaycastInput&, HitDetails&) const
{
    ZV_ASSERT(0x195AA92A, false, "false");
    return false;
}

bool zvaiSplitGenerationUtils::NullMediator::castSphere(const SphereCastInput&, HitDetails&) const
{
    ZV_ASSERT(0x195AA92A, false, "false");
    return false;
}

zvResult zvaiSplitGenerationUtils::NullMediator::queryAabb(const AabbQueryInput& input,
                                                           zvArray<zvUint32>& hitsOut) const
{
    // No mesh counts as a mesh without faces: the query succeeds and adds nothing.
    if (m_mesh == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    // Hits go after whatever the caller's array already holds, so a failed query must cut back to
    // this size and not to zero.
    const int numBefore = hitsOut.getSize();
    const zvVector4f noExtent = zvVector4f(0, 0, 0, 0);
    for (int f = 0; f < m_mesh->getNumFaces(); ++f)
    {
        zvAabb box;
        zvaiNavMeshUtils::calcFaceAabb(*m_mesh, f, noExtent, box);
        if (!box.overlaps(input.m_aabb))
        {
            continue;
        }
        zvUint32* slot = hitsOut.expandBy(1);
        if (slot == ZV_NULL)
        {
            // A part of the faces would be taken for all of them.
            hitsOut.setSize(numBefore);
            ZV_WARN(0x5A1D0A08, "Out of memory querying the nav mesh's faces in a box: none are listed.");
            return ZV_FAILURE;
        }
        *slot = zvaiGetPackedKey(0, f);
    }
    return ZV_SUCCESS;
}
