/*
 * Turns a cloud of local points into the convex loops an obstacle casts for a given placement, and
 * keeps the last result for reuse. Setting points refreshes the local box and raises a change
 * mark, which update turns into the state hasShapeChanged reports for the step. A request for
 * cached loops first tests the stored set against placement and up vector; on a miss it generates
 * into temporary buffers and refills the set. Generation works group by group and falls back to
 * the local box when a group fails.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvex2dUtils.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>

namespace
{
    /// At this many points a placed box is taken from the local box, not from every point.
    const int MANY_POINTS = 128;

    /// Appends one loop and its size when both outputs have room for it.
    bool appendLoop(const zvArrayBase<zvVector4f>& loop, zvArrayBase<zvVector4f>& verticesOut,
                    zvArrayBase<int>& sizesOut)
    {
        // Both capacities are tested before either array is touched, so a refusal leaves vertices
        // and sizes in step. With room for 128 vertices and 120 in use, a loop of 8 is taken and
        // one of 9 is refused.
        if (verticesOut.getCapacity() - verticesOut.getSize() < loop.getSize() ||
            sizesOut.getCapacity() - sizesOut.getSize() < 1)
        {
            return false;
        }
        zvVector4f* dst = verticesOut.expandByUnchecked(loop.getSize());
        for (int i = 0; i < loop.getSize(); ++i)
        {
            dst[i] = loop[i];
        }
        sizesOut.pushBackUnchecked(loop.getSize());
        return true;
    }
} // namespace

zvaiPointCloudSilhouetteGenerator::zvaiPointCloudSilhouetteGenerator(GeneratorType type)
    : zvaiSilhouetteGenerator(type), m_weldTolerance(0.01f), m_silhouetteDetailLevel(DETAIL_FULL),
      m_flags(LOCAL_POINTS_CHANGED), m_localPointsChanged(true), m_isEnabled(true)
{
    m_localAabb.setEmpty();
}

zvaiPointCloudSilhouetteGenerator::~zvaiPointCloudSilhouetteGenerator()
{
    m_localPoints.clearAndDeallocate();
    m_silhouetteSizes.clearAndDeallocate();
}

// The returned set stays owned by the generator: callers borrow it, and the next miss refills the
// same object in place, so vertices needed for longer must be copied.
zvaiConvexSilhouetteSet*
zvaiPointCloudSilhouetteGenerator::getCachedSilhouettes(const zvQTransformf& transform,
                                                        const zvaiSilhouetteGenerationParameters& params)
{
    const zvVector4f& up = params.m_referenceFrame.m_up;
    if (isCacheValid(transform, up))
    {
        return m_cachedSilhouettes;
    }
    zvArray<zvVector4f, zvContainerTempAllocator> vertices;
    vertices.reserveExactly(MAX_SILHOUETTE_POINTS);
    {
        zvLocalArray<int> sizes(getNumSilhouettes());
        generateSilhouettes(transform, params, vertices, sizes);
        if (m_cachedSilhouettes == ZV_NULL)
        {
            m_cachedSilhouettes = new zvaiConvexSilhouetteSet();
        }
        // Null when the heap refused the set: the face goes without this generator's silhouettes.
        if (m_cachedSilhouettes != ZV_NULL)
        {
            m_cachedSilhouettes->set(vertices, sizes, transform, up);
        }
    }
    return m_cachedSilhouettes;
}

void zvaiPointCloudSilhouetteGenerator::invalidateCachedSilhouettes()
{
    if (m_cachedSilhouettes)
    {
        m_cachedSilhouettes->removeReference();
        m_cachedSilhouettes = ZV_NULL;
    }
}

void zvaiPointCloudSilhouetteGenerator::generateSilhouettes(const zvQTransformf& transform,
                                                            const zvaiSilhouetteGenerationParameters& params,
                                                            zvArrayBase<zvVector4f>& verticesOut,
                                                            zvArrayBase<int>& sizesOut) const
{
    // isCacheValid accepts a placement that has drifted by up to this distance on each axis, so
    // the loops are generated with the same distance as extra expansion.
    const zvSimdReal extraExpansion(m_lazyRecomputeDisplacementThreshold);
    const zvSimdReal weldTolerance(m_weldTolerance);
    const int startVertices = verticesOut.getSize();
    const int startSizes = sizesOut.getSize();
    // No shape, no silhouette: the grown empty box would be a loop of nearly infinite coordinates.
    if (m_localAabb.isEmpty())
    {
        return;
    }

    if (m_silhouetteDetailLevel != DETAIL_OBB)
    {
        const bool oneGroup = m_silhouetteSizes.isEmpty() || m_silhouetteDetailLevel == DETAIL_CONVEX_HULL;
        const int numGroups = oneGroup ? 1 : m_silhouetteSizes.getSize();
        const int numPoints = m_localPoints.getSize();
        bool allGroups = true;
        int first = 0;
        for (int g = 0; g < numGroups && allGroups; ++g)
        {
            // Groups lie back to back. Sizes {4, 6} over 10 points give points 0 to 3 and 4 to 9;
            // with {4, 8} the second group finds 8 > 10 - 4, so the loop stops and the box takes
            // over.
            const int count = oneGroup ? numPoints : m_silhouetteSizes[g];
            // Group sizes that run past the points make no silhouette.
            allGroups = count >= 0 && count <= numPoints - first;
            if (allGroups)
            {
                zvArray<zvVector4f, zvContainerTempAllocator> loop;
                allGroups =
                    loop.reserveExactly(MAX_SILHOUETTE_POINTS).isSuccess() &&
                    zvaiConvex2dUtils::getSilhouetteFromPointCloud(m_localPoints.begin() + first, count, params,
                                                                   transform, extraExpansion, weldTolerance, loop) &&
                    appendLoop(loop, verticesOut, sizesOut);
            }
            first += count;
        }
        if (allGroups)
        {
            return;
        }
        // Never a mixture: the box stands for the whole generator.
        verticesOut.setSizeUnchecked(startVertices);
        // Both arrays go back together: if two groups were appended before the third failed, their
        // vertices and their two sizes disappear at once, while loops the caller already had
        // remain.
        sizesOut.setSizeUnchecked(startSizes);
    }

    zvArray<zvVector4f, zvContainerTempAllocator> box;
    if (box.reserveExactly(MAX_SILHOUETTE_POINTS).isFailure())
    {
        return;
    }
    zvaiConvex2dUtils::getSilhouetteFromAabb(params, m_localAabb, transform, extraExpansion, box);
    // An empty result must not reach appendLoop, which would record a silhouette of size 0.
    if (box.getSize() > 0)
    {
        appendLoop(box, verticesOut, sizesOut);
    }
}

void zvaiPointCloudSilhouetteGenerator::update(const zvVector4f& /*up*/)
{
    // Latching keeps the answer stable for the whole step: points set after this call show up at
    // the next update, and a further update without new points clears the flag.
    m_flags = m_localPointsChanged ? zvUint8(LOCAL_POINTS_CHANGED) : zvUint8(0);
    m_localPointsChanged = false;
}

void zvaiPointCloudSilhouetteGenerator::getAabb(const zvQTransformf& transform, zvAabb& aabbOut) const
{
    const int n = m_localPoints.getSize();
    // The box route costs the same for any number of points but can be looser: under rotation it
    // encloses the turned local box, while the loop below encloses just the turned points.
    if (n >= MANY_POINTS && m_silhouetteDetailLevel != DETAIL_OBB)
    {
        zvAabbUtil::transformAabbByQTransform(transform, m_localAabb, aabbOut);
        return;
    }
    // Starting from the empty box lets the first point set both bounds, and leaves the result
    // empty when there are no points.
    aabbOut.setEmpty();
    for (int i = 0; i < n; ++i)
    {
        zvVector4f p;
        p.setTransformedPos(transform, m_localPoints[i]);
        aabbOut.m_min.setMin(aabbOut.m_min, p);
        aabbOut.m_max.setMax(aabbOut.m_max, p);
    }
}

void zvaiPointCloudSilhouetteGenerator::getLocalAabb(zvAabb& aabbOut) const
{
    aabbOut = m_localAabb;
}

bool zvaiPointCloudSilhouetteGenerator::hasShapeChanged() const
{
    return (m_flags & LOCAL_POINTS_CHANGED) != 0;
}

bool zvaiPointCloudSilhouetteGenerator::isEnabled(const zvaiNavMeshInstance* /*instance*/,
                                                  const zvVector4f& /*up*/) const
{
    return m_isEnabled;
}

int zvaiPointCloudSilhouetteGenerator::getGeneratorSize() const
{
    return MAX_SILHOUETTE_POINTS;
}

void zvaiPointCloudSilhouetteGenerator::getTransformedPoints(const zvQTransformf& transform,
                                                             zvArray<zvVector4f>& pointsOut) const
{
    const int n = m_localPoints.getSize();
    if (pointsOut.reserve(n).isFailure())
    {
        pointsOut.clear();
        return;
    }
    pointsOut.setSizeUnchecked(n);
    for (int i = 0; i < n; ++i)
    {
        pointsOut[i].setTransformedPos(transform, m_localPoints[i]);
    }
}

void zvaiPointCloudSilhouetteGenerator::setLocalPoints(const zvArrayBase<zvVector4f>& points,
                                                       const zvArrayBase<int>& sizes)
{
    m_silhouetteSizes = sizes;
    m_localPoints = points;
    m_localPointsChanged = true;
    // Computed from the stored copy, so it has to follow the assignment above. The fourth
    // components are then zeroed so that whatever the points carry there does not stay in the box.
    zvAabbUtil::calcAabbOfPoints(m_localPoints.begin(), m_localPoints.getSize(), m_localAabb);
    m_localAabb.m_min.zeroComponent3();
    m_localAabb.m_max.zeroComponent3();
    invalidateCachedSilhouettes();
}

void zvaiPointCloudSilhouetteGenerator::setLocalPointsFromAabb(const zvAabb& aabb)
{
    m_localPoints.setSize(8);
    for (int k = 0; k < m_localPoints.getSize(); ++k)
    {
        // The bits of k choose the side per axis: bit 0 for x, bit 1 for y, bit 2 for z. So k = 5
        // is max x, min y, max z.
        m_localPoints[k].set((k & 1) ? aabb.m_max.getComponent<0>() : aabb.m_min.getComponent<0>(),
                             (k & 2) ? aabb.m_max.getComponent<1>() : aabb.m_min.getComponent<1>(),
                             (k & 4) ? aabb.m_max.getComponent<2>() : aabb.m_min.getComponent<2>(), 0.0f);
    }
    m_localPointsChanged = true;
    m_localAabb = aabb;
}

int zvaiPointCloudSilhouetteGenerator::getNumSilhouettes() const
{
    // Has to match the oneGroup test in generateSilhouettes. getCachedSilhouettes takes the
    // capacity for sizes from here and appendLoop does not grow it, so a count too low would turn
    // grouped output into the box.
    if (m_silhouetteSizes.isEmpty() || m_silhouetteDetailLevel == DETAIL_CONVEX_HULL)
    {
        return 1;
    }
    return m_silhouetteSizes.getSize();
}
