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

void zvaiSplitGenerationUtils::NullMediator::queryAabb(const AabbQueryInput& input, zvArray<zvUint32>& hitsOut) const
{
    if (m_mesh == ZV_NULL)
    {
        return;
    }
    const zvVector4f noExtent = zvVector4f(0, 0, 0, 0);
    for (int f = 0; f < m_mesh->getNumFaces(); ++f)
    {
        zvAabb box;
        zvaiNavMeshUtils::calcFaceAabb(*m_mesh, f, noExtent, box);
        if (box.overlaps(input.m_aabb))
        {
            hitsOut.pushBack(zvaiGetPackedKey(0, f));
        }
    }
}
