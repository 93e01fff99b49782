// Split settings and the chunk boxes of a split generation: the domain, the
// uniform grid, its adaptive refinement and the settings of each chunk.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <algorithm>

// The default grid and split limit together stay within MAX_CHUNKS: 2 x 2 cells, each split at
// most 4 times, give at most 4 * 4^4 = 1024 boxes. Raising m_numX, m_numY or m_maxSplits can make
// an adaptive run exceed the limit and fail.
zvaiSplitGenerationUtils::Settings::Settings()
    : m_simplificationOptions(SIMPLIFY_TWO_PASS), m_splitMethod(SPLIT_ADAPTIVE), m_generateClusterGraphs(false),
      m_desiredFacesPerCluster(20), m_costModifier(ZV_NULL), m_shelver(ZV_NULL), m_borderPreserveShrinkSize(0.1f),
      m_streamingEdgeMatchTolerance(0.1f), m_numX(2), m_numY(2), m_maxSplits(4), m_desiredTrisPerChunk(100000),
      m_saveInputSnapshot(false)
{
}

// The cost modifier and shelver pointers are copied as they are, so both settings refer to the
// same borrowed objects. A new member must be added to this list by hand.
zvaiSplitGenerationUtils::Settings::Settings(const Settings& other)
    : m_simplificationOptions(other.m_simplificationOptions), m_splitMethod(other.m_splitMethod),
      m_generateClusterGraphs(other.m_generateClusterGraphs), m_desiredFacesPerCluster(other.m_desiredFacesPerCluster),
      m_costModifier(other.m_costModifier), m_shelver(other.m_shelver),
      m_borderPreserveShrinkSize(other.m_borderPreserveShrinkSize),
      m_streamingEdgeMatchTolerance(other.m_streamingEdgeMatchTolerance), m_numX(other.m_numX), m_numY(other.m_numY),
      m_maxSplits(other.m_maxSplits), m_desiredTrisPerChunk(other.m_desiredTrisPerChunk),
      m_saveInputSnapshot(other.m_saveInputSnapshot), m_snapshotFilename(other.m_snapshotFilename.cString())
{
}

// Signs are ignored, so (0, 0, -1) gives 2 just as (0, 0, 1) does. The comparisons use >= to
// settle ties: (1, 1, 0) gives 1, and a zero vector gives 2.
int zvaiSplitGenerationUtils::getUpAxis(const zvVector4f& up)
{
    const zvReal x = zvMath::fabs(up.getComponent<0>());
    const zvReal y = zvMath::fabs(up.getComponent<1>());
    const zvReal z = zvMath::fabs(up.getComponent<2>());
    if (z >= x && z >= y)
    {
        return 2;
    }
    return y >= x ? 1 : 0;
}

namespace
{
    // Gives the two axes other than up in ascending order: up 0 gives 1 and 2, up 1 gives 0 and 2,
    // up 2 gives 0 and 1. m_numX counts cells along the first and m_numY along the second.
    void horizontalAxes(int upAxis, int& axis1, int& axis2)
    {
        axis1 = upAxis == 0 ? 1 : 0;
        axis2 = upAxis == 2 ? 1 : 2;
    }

    /// Room for four more boxes, capacity at least doubled.
    zvResult reserveFourMore(zvArray<zvAabb>& boxes)
    {
        // With 6 boxes and a capacity of 8, 10 are needed and 16 are reserved. Doubling keeps the
        // number of reallocations low when boxes are added a few at a time.
        const int needed = boxes.getSize() + 4;
        if (needed <= boxes.getCapacity())
        {
            return ZV_SUCCESS;
        }
        return boxes.reserveExactly(std::max(needed, 2 * boxes.getCapacity()));
    }

    /// The grid may hold no more boxes than the stitching world has sections; a negative size is a caller's
    /// record gone wrong, not a grid of no cells.
    bool gridFits(const zvaiSplitGenerationUtils::Settings& settings)
    {
        if (settings.m_numX < 0 || settings.m_numY < 0)
        {
            return false;
        }
        // The product is taken in 64 bits because two large 32-bit counts could overflow and
        // appear to fit. A count of zero passes and leads to an empty grid.
        return zvInt64(settings.m_numX) * zvInt64(settings.m_numY) <= zvaiSplitGenerationUtils::MAX_CHUNKS;
    }
} // namespace

zvResult zvaiSplitGenerationUtils::computeChunkAabbs(const zvGeometry& geometry, const Settings& settings, int upAxis,
                                                     const zvAabb& boundsAabb, zvArray<zvAabb>& chunksOut)
{
    if (settings.m_splitMethod == SPLIT_UNIFORM)
    {
        return splitUniform(geometry, settings, upAxis, boundsAabb, chunksOut);
    }
    // Any method value other than SPLIT_UNIFORM ends up here.
    return splitAdaptive(geometry, settings, upAxis, boundsAabb, chunksOut);
}

zvResult zvaiSplitGenerationUtils::splitUniform(const zvGeometry& geometry, const Settings& settings, int upAxis,
                                                const zvAabb& boundsAabb, zvArray<zvAabb>& chunksOut)
{
    if (!gridFits(settings))
    {
        return ZV_FAILURE;
    }
    const int numBoxes = settings.m_numX * settings.m_numY;
    if (chunksOut.reserveExactly(numBoxes).isFailure())
    {
        return ZV_FAILURE;
    }
    // The array is resized to exactly the grid, so earlier contents do not survive, whereas
    // splitAdaptive appends to its output. The loops below then write every slot.
    chunksOut.setSize(numBoxes);

    zvAabb domain;
    domain.setEmpty();
    for (int v = 0; v < geometry.m_vertices.getSize(); ++v)
    {
        domain.includePoint(geometry.m_vertices[v]);
    }
    // Bounds that are inverted on x, y or z count as not given, and the domain stays that of the
    // vertices. Otherwise the domain is cut down to the part both boxes share.
    if (boundsAabb.m_min.lessEqual(boundsAabb.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
    {
        domain.m_min.setMax(domain.m_min, boundsAabb.m_min);
        domain.m_max.setMin(domain.m_max, boundsAabb.m_max);
    }
    // The enlargement keeps vertices on the domain's faces off the outer chunk boundaries, and
    // gives geometry that is flat along an axis a non-zero extent there. The two sides grow by
    // different amounts, so the grid is not centred on the geometry.
    domain.m_min.setSub(domain.m_min, zvVector4f(0.31830987f, 0.31830987f, 0.31830987f, 0.31830987f));
    domain.m_max.setAdd(domain.m_max, zvVector4f(0.70710677f, 0.70710677f, 0.70710677f, 0.70710677f));

    for (int i = 0; i < settings.m_numX; ++i)
    {
        for (int j = 0; j < settings.m_numY; ++j)
        {
            // The second axis runs fastest: with m_numY = 3, cell (1, 2) is box 1 * 3 + 2 = 5.
            calcChunkAabb(domain, settings, chunksOut[i * settings.m_numY + j], i, j, upAxis);
        }
    }
    return ZV_SUCCESS;
}

void zvaiSplitGenerationUtils::calcChunkAabb(const zvAabb& domain, const Settings& settings, zvAabb& chunkOut, int i,
                                             int j, int upAxis)
{
    int axis1;
    int axis2;
    horizontalAxes(upAxis, axis1, axis2);
    ZV_ASSERT(0x3C0A695A, axis1 != upAxis, "axis1 != upAxis");
    ZV_ASSERT(0x3C0A695A, axis2 != upAxis, "axis2 != upAxis");
    ZV_ASSERT(0x7E56F3E2, axis1 + axis2 + upAxis == 3, "axis1 + axis2 + upAxis == 3");

    zvVector4f extent;
    extent.setSub(domain.m_max, domain.m_min);
    // Chunks reach past the domain at the top and bottom by a tenth of its height, but by no less
    // than 0.1: a height of 20 gives a pad of 2.
    const zvReal pad = std::max(0.1f * extent.getComponent(upAxis), 0.1f);
    const zvReal invX = 1.0f / zvReal(settings.m_numX);
    const zvReal invY = 1.0f / zvReal(settings.m_numY);

    chunkOut = domain;
    const zvReal min1 = domain.m_min.getComponent(axis1);
    const zvReal min2 = domain.m_min.getComponent(axis2);
    // A cell's upper edge and the next cell's lower edge come from the same expression with the
    // same index, so they are equal to the last bit and neighbours leave no gap. Over 0 to 10 with
    // two cells, both compute the shared edge at 5.
    chunkOut.m_min.setComponent(axis1, min1 + (zvReal(i) * invX) * extent.getComponent(axis1));
    chunkOut.m_max.setComponent(axis1, min1 + (zvReal(i + 1) * invX) * extent.getComponent(axis1));
    chunkOut.m_min.setComponent(axis2, min2 + (zvReal(j) * invY) * extent.getComponent(axis2));
    chunkOut.m_max.setComponent(axis2, min2 + (zvReal(j + 1) * invY) * extent.getComponent(axis2));
    chunkOut.m_min.setComponent(upAxis, domain.m_min.getComponent(upAxis) - pad);
    chunkOut.m_max.setComponent(upAxis, domain.m_max.getComponent(upAxis) + pad);
}

zvResult zvaiSplitGenerationUtils::splitAdaptive(const zvGeometry& geometry, const Settings& settings, int upAxis,
                                                 const zvAabb& boundsAabb, zvArray<zvAabb>& chunksOut)
{
    zvArray<zvAabb> work;
    if (splitUniform(geometry, settings, upAxis, boundsAabb, work).isFailure())
    {
        work.clearAndDeallocate();
        return ZV_FAILURE;
    }
    for (int b = 0; b < work.getSize(); ++b)
    {
        // From here on the w component of m_min carries the number of splits that led to the box.
        // The grid leaves ordinary float data there, so it must be reset before the first depth is
        // read.
        work[b].m_min.setInt24W(0);
    }

    zvResult result = ZV_SUCCESS;
    while (!work.isEmpty())
    {
        // The box is copied before it is popped, because its children are written over the same
        // storage. The list works as a stack, so a box's descendants are all finished before the
        // next grid cell is taken, which fixes the chunk order.
        const zvAabb box = work.back();
        work.popBack();
        const int depth = box.m_min.getInt24W();
        // The depth limit guarantees an end: where many triangles overlap one spot, the count may
        // never fall to the desired number. With m_maxSplits = 0 the grid is kept as it is.
        if (depth < settings.m_maxSplits && countTrianglesInAabb(geometry, box) > settings.m_desiredTrisPerChunk)
        {
            if (reserveFourMore(work).isFailure())
            {
                result = ZV_FAILURE;
                break;
            }
            // The reservation above must come first, since expandByUnchecked relies on the
            // capacity being there.
            splitAabbInFour(upAxis, box, work.expandByUnchecked(4));
        }
        else
        {
            // Splitting past the section count of the stitching world would give a run it cannot stitch.
            if (chunksOut.getSize() >= MAX_CHUNKS || reserveFourMore(chunksOut).isFailure())
            {
                result = ZV_FAILURE;
                break;
            }
            chunksOut.pushBackUnchecked(box);
        }
    }
    work.clearAndDeallocate();
    return result;
}

// Compares bounding boxes, not the triangles themselves, so a long diagonal triangle also counts
// in boxes it never touches. A triangle across a boundary counts on both sides, so the counts of
// four children can add up to more than their parent's.
int zvaiSplitGenerationUtils::countTrianglesInAabb(const zvGeometry& geometry, const zvAabb& aabb)
{
    int count = 0;
    const zvVector4f* vertices = geometry.m_vertices.begin();
    for (const zvGeometry::Triangle& t : geometry.m_triangles)
    {
        zvAabb tri(vertices[t.m_a], vertices[t.m_a]);
        tri.includePoint(vertices[t.m_b]);
        tri.includePoint(vertices[t.m_c]);
        // The comparison is limited to x, y and z because w of the box's minimum holds the split
        // depth.
        const bool overlaps = tri.m_min.lessEqual(aabb.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                              aabb.m_min.lessEqual(tri.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
        count += overlaps ? 1 : 0;
    }
    return count;
}

void zvaiSplitGenerationUtils::splitAabbInFour(int upAxis, const zvAabb& aabb, zvAabb* childrenOut)
{
    zvVector4f centre;
    aabb.getCenter(centre);
    // For up axis 1 this gives 2 and then 0, the reverse of horizontalAxes. The quarters are the
    // same either way, but their order, and with it the chunk order, depends on this choice.
    const int s1 = (upAxis + 1) % 3;
    const int s2 = (upAxis + 2) % 3;
    const int depth = aabb.m_min.getInt24W() + 1;
    for (int k = 0; k < 4; ++k)
    {
        zvAabb& child = childrenOut[k];
        child = aabb;
        // Bit 0 of k picks the half along s1 and bit 1 the half along s2, so k = 0 is the lower
        // half on both and k = 3 the upper half on both. The extent along the up axis is inherited
        // unchanged.
        if (k & 1)
        {
            child.m_min.setComponent(s1, centre.getComponent(s1));
        }
        else
        {
            child.m_max.setComponent(s1, centre.getComponent(s1));
        }
        if (k & 2)
        {
            child.m_min.setComponent(s2, centre.getComponent(s2));
        }
        else
        {
            child.m_max.setComponent(s2, centre.getComponent(s2));
        }
        child.m_min.setInt24W(depth);
    }
}

void zvaiSplitGenerationUtils::setupChunkSettings(const zvaiNavMeshGenerationSettings& baseSettings,
                                                  const Settings& splitSettings, const zvAabb& chunkAabb,
                                                  const char* snapshotFilename,
                                                  zvaiNavMeshGenerationSettings& settingsOut)
{
    // Everything below adjusts this copy, so the assignment must come first; the base settings
    // stay untouched for the next chunk.
    settingsOut.assign(baseSettings);
    const int options = splitSettings.m_simplificationOptions;
    if (options == SIMPLIFY_TWO_PASS)
    {
        // Tolerances are scaled before the border override is set up, because initFromSettings
        // reads settingsOut and the override should start from the scaled values.
        scaleForTwoPass(settingsOut.m_simplificationSettings);
        zvaiNavMeshSimplificationSettings::ExtraVertexSettings& extra =
            settingsOut.m_simplificationSettings.m_extraVertexSettings;
        extra.m_vertexFraction = 0.0f;
        extra.m_areaFraction = 0.0f;
        extra.m_addVerticesOnBoundaryEdges = false;
        extra.m_addVerticesOnPartitionBorders = false;
    }
    if (options == SIMPLIFY_INDIVIDUALLY_BORDER_PRESERVE || options == SIMPLIFY_TWO_PASS)
    {
        zvaiNavMeshGenerationSettings::OverrideSettings border;
        border.initFromSettings(settingsOut);
        const zvReal s = splitSettings.m_borderPreserveShrinkSize;
        // The box is shrunk by s on each side, and the inverted volume covers what lies outside
        // it. A chunk from 0 to 5 with s = 0.1 has an inner box from 0.1 to 4.9, leaving a
        // protected band of 0.1 at each edge.
        zvAabb inner = chunkAabb;
        inner.m_min.setAdd(chunkAabb.m_min, zvVector4f(s, s, s, 0.0f));
        inner.m_max.setSub(chunkAabb.m_max, zvVector4f(s, s, s, 0.0f));
        // The local entry holds the volume's first reference and lets it go when it is destroyed; the
        // inserted copy holds a reference of its own.
        border.m_volume = new zvaiInvertedAabbVolume(inner);
        border.disableShrinkAndBorderSimplification();
        // Inserted at the front, ahead of the overrides copied from the base settings.
        settingsOut.m_overrideSettings.insertAt(0, border);
    }
    if (options == SIMPLIFY_ALL_AT_ONCE)
    {
        // Simplification waits until the chunks are stitched, so it is off for the single chunk.
        // Of the character width modes, SHRINK_NAV_MESH is turned off with it and the others are
        // kept.
        settingsOut.m_enableSimplification = false;
        if (settingsOut.m_characterWidthUsage == zvaiNavMeshGenerationSettings::SHRINK_NAV_MESH)
        {
            settingsOut.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
        }
    }
    zvReal& tolerance = settingsOut.m_regionPruningSettings.m_borderPreservationTolerance;
    // The tolerance is only ever raised, to at least the width of the border band: 0.05 with a
    // band of 0.1 becomes 0.1, while 0.3 stays.
    tolerance = std::max(splitSettings.m_borderPreserveShrinkSize, tolerance);
    // With a null name the chunk keeps the file name copied from the base settings.
    if (snapshotFilename != ZV_NULL)
    {
        settingsOut.m_snapshotFilename = snapshotFilename;
    }
    settingsOut.m_boundsAabb = chunkAabb;
}

// Works in place and is not idempotent, so it must run once per fresh copy of the settings. The
// square root raises values below 1 and lowers those above: a loop-shrink fraction of 0.25 becomes
// 0.5, while a hole area of 4 becomes 2.
void zvaiSplitGenerationUtils::scaleForTwoPass(zvaiNavMeshSimplificationSettings& s)
{
    s.m_maxBorderSimplifyArea *= 0.5f;
    s.m_maxConcaveBorderSimplifyArea *= 0.5f;
    s.m_maxBorderHeightError *= 0.5f;
    s.m_maxBorderDistanceError *= 0.5f;
    s.m_maxPartitionHeightError *= 0.5f;
    s.m_hertelMehlhornHeightError *= 0.5f;
    s.m_boundaryEdgeFilterThreshold *= 0.5f;
    s.m_maxSharedVertexHorizontalError *= 0.5f;
    s.m_maxSharedVertexVerticalError *= 0.5f;
    s.m_maxBoundaryVertexHorizontalError *= 0.5f;
    s.m_maxBoundaryVertexVerticalError *= 0.5f;
    s.m_holeReplacementArea = zvMath::sqrt(s.m_holeReplacementArea);
    s.m_maxLoopShrinkFraction = zvMath::sqrt(s.m_maxLoopShrinkFraction);
}

bool zvaiSplitGenerationUtils::needsCuttingGeometry(const Settings& settings)
{
    return settings.m_simplificationOptions == SIMPLIFY_ALL_AT_ONCE ||
           settings.m_simplificationOptions == SIMPLIFY_TWO_PASS;
}
