/*
 * Removes the faces of nav mesh regions that are too small or too far from the seed points, but
 * spares regions reaching the mesh's border. Faces are first labelled with a region, then each
 * region gathers a box and a seed flag from its faces, and these are turned into one keep flag per
 * region. The faces of the other regions are removed in a single call at the end, so face indices
 * stay valid throughout the loops.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    bool reachesOutside(const zvAabb& box, const zvAabb& domain)
    {
        for (int a = 0; a < 3; ++a)
        {
            // One axis is enough, and the comparison is strict: a box that just meets the domain's
            // limit is not outside.
            if (box.m_max.getComponent(a) > domain.m_max.getComponent(a) ||
                box.m_min.getComponent(a) < domain.m_min.getComponent(a))
            {
                return true;
            }
        }
        return false;
    }
} // namespace

zvResult zvaiNavMeshGenerationUtils::pruneRegions(zvaiNavMesh& mesh, const zvVector4f& up,
                                                  const zvaiNavMeshGenerationSettings::RegionPruningSettings& settings)
{
    zvAabb domain;
    zvVector4f zero;
    zero.setZero();
    // Measured with zero tolerance, unlike the face boxes below; that difference is what lets a
    // region near the border reach outside.
    zvaiNavMeshUtils::recalcMeshAabb(mesh, zero, domain);
    zvArray<int> faceRegion;
    zvArray<zvReal> regionArea;
    if (faceRegion.reserveExactly(mesh.getNumFaces()) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    faceRegion.setSize(mesh.getNumFaces());
    const int numRegions = zvaiNavMeshUtils::computeRegionCountMesh(mesh, true, faceRegion, &regionArea);
    if (numRegions < 0)
    {
        return ZV_FAILURE;
    }
    if (numRegions == 0)
    {
        ZV_WARN(0x262D76C6, "No regions found. Empty nav mesh?");
        return ZV_SUCCESS;
    }
    const zvVector4f tolerance = settings.getBorderPreservationTolerance(up);
    const int numSeeds = settings.m_regionSeedPoints.getSize();
    const zvReal seedDistanceSq = settings.m_minDistanceToSeedPoints * settings.m_minDistanceToSeedPoints;

    zvArray<zvAabb> boxes;
    zvArray<zvUint8> nearSeed;
    zvArray<int> toRemove;
    if (boxes.reserveExactly(numRegions) != ZV_SUCCESS || nearSeed.reserveExactly(numRegions) != ZV_SUCCESS ||
        toRemove.reserveExactly(mesh.getNumFaces()) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    boxes.setSize(numRegions);
    nearSeed.setSize(numRegions);
    for (int r = 0; r < numRegions; ++r)
    {
        boxes[r].setEmpty();
        // Without seed points every region starts as near, which leaves area and border as the
        // only criteria.
        nearSeed[r] = numSeeds == 0 ? 1 : 0;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        const int r = faceRegion[f];
        zvAabb faceBox;
        zvaiNavMeshUtils::calcFaceAabb(mesh, f, tolerance, faceBox);
        boxes[r].includeAabb(faceBox);
        // One near face settles the matter for its region, so the closest-point queries stop as
        // soon as the flag is set.
        for (int s = 0; s < numSeeds && !nearSeed[r]; ++s)
        {
            const zvVector4f& seed = settings.m_regionSeedPoints[s];
            zvVector4f closest;
            zvaiNavMeshUtils::getClosestPointOnFace(mesh, seed, f, closest);
            closest.sub(seed);
            // Squared lengths avoid a root. With a minimum distance of 5 the limit is 25, and a
            // face exactly 5 away is not near.
            nearSeed[r] = closest.dot<3>(closest).getReal() < seedDistanceSq ? 1 : 0;
        }
    }
    // A region that reaches past the mesh's own box, grown by the tolerance, touches the border.
    zvArray<zvUint8>& kept = nearSeed;
    int numKept = 0;
    for (int r = 0; r < numRegions; ++r)
    {
        const bool outside = reachesOutside(boxes[r], domain);
        // kept is the same array as nearSeed, so the seed flag is read here for the last time
        // before being overwritten. Reaching outside overrides both other criteria; an area equal
        // to the minimum is not enough.
        kept[r] = ((regionArea[r] > settings.m_minRegionArea && nearSeed[r]) || outside) ? 1 : 0;
        numKept += kept[r];
    }
    if (numKept == 0)
    {
        ZV_WARN(0x3033F052, "All regions are either below the area threshold or too far from a seed point. Keeping "
                            "the largest region.");
        // Index 0 is taken as the largest region, so this depends on the order in which
        // computeRegionCountMesh numbers them.
        kept[0] = 1;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        if (!kept[faceRegion[f]])
        {
            toRemove.pushBack(f);
        }
    }
    return toRemove.getSize() == 0 ? zvResult(ZV_SUCCESS) : zvaiNavMeshUtils::removeFaces(mesh, toRemove, true);
}
