// Checks of the generation input: corrupt coordinates and indices, a scene
// too large for single-precision work, pathological overlaps, and the size
// limit of the created mesh. Also the grid snapping of the working geometry.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    /// A box can hold this many overlaps before it is reported; counting stops there.
    constexpr int MAX_OVERLAPS_PER_TRIANGLE = 100000;
    // A box is compared only with the boxes sorted after it, so n triangles give at most n - 1
    // overlaps. Below this size the limit above can never be reached and the sort would be wasted.
    constexpr int MIN_TRIANGLES_FOR_OVERLAP_CHECK = 100000;

    /// x toward zero to a whole number in the 32-bit integer range (saturating), as a float; NaN stays.
    ZV_FORCE_INLINE float truncateToInt32(float x)
    {
        // The bound is 2^31, which a float holds exactly. Any value from it upward would make the
        // cast at the end undefined.
        if (x >= 2147483648.0f)
        {
            return float(2147483647);
        }
        // -2^31 itself still fits the integer, so only values below it saturate.
        if (x < -2147483648.0f)
        {
            return -2147483648.0f;
        }
        // NaN fails both comparisons above and would otherwise reach the cast, where the result is
        // undefined.
        if (x != x)
        {
            return x;
        }
        return float(zvInt32(x));
    }

    bool hasNanXyz(const zvVector4f& v)
    {
        return !v.isOk<3>();
    }

    bool indicesInRange(const zvGeometry::Triangle& t, int numVertices)
    {
        const zvUint32 n = zvUint32(numVertices);
        // As unsigned numbers negative indices become huge: -1 turns into 4294967295 and fails the
        // same test as an index past the end. With no vertices every index fails.
        return zvUint32(t.m_a) < n && zvUint32(t.m_b) < n && zvUint32(t.m_c) < n;
    }

    bool isTriangleUsable(const zvGeometry& geometry, const zvGeometry::Triangle& t)
    {
        // This test must come first, because it guards the vertex reads below.
        if (!indicesInRange(t, geometry.m_vertices.getSize()))
        {
            return false;
        }
        const zvVector4f* v = geometry.m_vertices.begin();
        return v[t.m_a].isFinite<3>() && v[t.m_b].isFinite<3>() && v[t.m_c].isFinite<3>();
    }

    /// Boxes j and other overlap in y and z (four sign bits of integer differences).
    ZV_FORCE_INLINE bool overlapYz(const zv1AxisSweep::AabbInt& j, const zv1AxisSweep::AabbInt& other)
    {
        // A difference is negative, with its top bit set, when one box ends before the other
        // begins: 5 - 7 gives 0xFFFFFFFE. Touching boxes give 0 and count as overlapping. The sign
        // is right only while two coordinates lie less than 2^31 apart.
        const zvUint32 d = (other.m_max[1] - j.m_min[1]) | (other.m_max[2] - j.m_min[2]) |
                           (j.m_max[1] - other.m_min[1]) | (j.m_max[2] - other.m_min[2]);
        return (d & 0x80000000u) == 0;
    }
} // namespace

// Both checks only report. Nothing is returned and the geometry stays as it is, so bad triangles
// remain until copyValidTriangles leaves them out.
void zvaiNavMeshGenerationUtils::checkInputGeometry(const zvaiNavMeshGenerationSettings& settings,
                                                    const InputRangeSettings& ranges, const zvGeometry& geometry)
{
    checkVertexRanges(geometry.m_vertices, ranges.m_maxHorizontalRange, ranges.m_maxVerticalRange, settings.m_up);
    checkTriangleOverlaps(geometry);
}

// The limits apply to half the size of the vertex box, not to the distance from the origin: x from
// 5000 to 5200 counts as 100. A half size equal to the limit already warns.
void zvaiNavMeshGenerationUtils::checkVertexRanges(const zvArray<zvVector4f>& vertices, zvReal maxHorizontalRange,
                                                   zvReal maxVerticalRange, const zvVector4f& up)
{
    const zvReal large = std::bit_cast<zvReal>(0x7F7FFFEEu);
    zvAabb box;
    // The box starts inside out, so the first vertex sets both corners, and without vertices it
    // stays empty and is caught after the loop.
    box.m_min.setAll(large);
    box.m_max.setAll(-large);
    bool corrupt = false;
    for (const zvVector4f& v : vertices)
    {
        if (hasNanXyz(v))
        {
            ZV_WARN(0x6355592D, "Input vertex data of geometry contains corrupt floating point data.");
            // The loop goes on to look at the remaining vertices. The flag is needed because a NaN
            // may or may not survive the min and max below, so the box alone does not reveal it.
            corrupt = true;
        }
        box.m_min.setMin(box.m_min, v);
        box.m_max.setMax(box.m_max, v);
    }
    if (corrupt || box.isEmpty())
    {
        // Half extents of an empty or NaN box are infinite or NaN: no range can be judged.
        ZV_ASSERT(0x62DA43BC, false,
                  "Invalid AABB of all input vertices: input vertex data of geometry contains corrupt floating "
                  "point data.");
        return;
    }

    // The axis after the dominant one of up cannot be parallel to up, so the cross product gives a
    // second horizontal direction. For up = (0, 0, 1), k is 2, e is (1, 0, 0) and p is (0, 1, 0).
    const int k = up.getIndexOfMaxAbsComponent<3>();
    zvVector4f e;
    e.setZero();
    e.setComponent((k + 1) % 3, 1.0f);
    zvVector4f p;
    p.setCross(up, e);
    // A zero up vector gives a zero cross product, which has no direction to normalize. The zero p
    // then measures an extent of 0.
    if (p.lengthSquared<3>().getReal() > 0.0f)
    {
        p.normalize<3, ZV_ACCURACY_FULL>();
    }
    else
    {
        p.setZero();
    }
    zvVector4f h;
    h.setSub(box.m_max, box.m_min);
    h.mul(zvSimdReal(0.5f));

    // The absolute value makes the sense of an axis irrelevant: with up = (0, 0, -1) a half height
    // of 40 comes out as -40.
    if (std::fabs(h.dot<3>(e).getReal()) >= maxHorizontalRange)
    {
        ZV_WARN(0x62DA43BC, "Input vertex data of geometry outside range given by m_maxHorizontalRange.");
    }
    if (std::fabs(h.dot<3>(p).getReal()) >= maxHorizontalRange)
    {
        ZV_WARN(0x62DA43BC, "Input vertex data of geometry outside range given by m_maxHorizontalRange.");
    }
    if (std::fabs(h.dot<3>(up).getReal()) >= maxVerticalRange)
    {
        ZV_WARN(0x62DA43BC, "Input vertex data of geometry outside range given by m_maxVerticalRange.");
    }
}

// Sorts the triangle boxes by their lower x, finds for each box the run of later boxes that it
// meets in x, and counts those that also overlap in y and z.
void zvaiNavMeshGenerationUtils::checkTriangleOverlaps(const zvGeometry& geometry)
{
    const int n = geometry.m_triangles.getSize();
    if (n < MIN_TRIANGLES_FOR_OVERLAP_CHECK)
    {
        return;
    }
    // Rounds up to a multiple of four, for example 100001 to 100004, the size given to the sort
    // buffers.
    const int sortSize = (n + 3) & ~3;
    zvArray<zv1AxisSweep::AabbInt> boxes;
    zvArray<zv1AxisSweep::AabbInt> sortedBoxes;
    zvArray<zvRadixSort::SortData32> sortKeys;
    // All memory is reserved here, so the unchecked growth below stays within capacity. On failure
    // the check is skipped silently, as it only produces warnings.
    if (boxes.reserveExactly(n + zv1AxisSweep::NUM_PADDING).isFailure() ||
        sortedBoxes.reserveExactly(sortSize).isFailure() || sortKeys.reserveExactly(sortSize).isFailure())
    {
        return;
    }
    const zvVector4f* vertices = geometry.m_vertices.begin();
    const int numVertices = geometry.m_vertices.getSize();
    for (int i = 0; i < n; ++i)
    {
        const zvGeometry::Triangle& t = geometry.m_triangles[i];
        // A triangle naming a missing vertex has no box to sweep.
        const bool inRange = indicesInRange(t, numVertices);
        // The range test short-circuits the vertex reads, which would otherwise go out of bounds.
        if (!inRange || hasNanXyz(vertices[t.m_a]) || hasNanXyz(vertices[t.m_b]) || hasNanXyz(vertices[t.m_c]))
        {
            ZV_WARN(0x64B44AE5, "Triangle " << i << " has invalid vertices.");
        }
        if (!inRange)
        {
            continue;
        }
        zvAabb box;
        Utils::getTriangleAabb(geometry, i, box);
        // The key keeps the triangle's number, since skipped triangles and the sort both change a
        // box's position.
        boxes.expandByUnchecked(1)->set(box, zvUint32(i));
    }
    const int numBoxes = boxes.getSize();
    for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
    {
        // The end markers follow the real boxes and are not part of numBoxes, so neither the sort
        // count nor the scan includes them.
        boxes.expandByUnchecked(1)->setEndMarker();
    }
    // numBoxes is at most n, so this size fits the reserved capacity even after rounding.
    sortedBoxes.setSizeUnchecked((numBoxes + 3) & ~3);
    sortKeys.setSizeUnchecked((numBoxes + 3) & ~3);
    // The binary search below relies on this order. The sorted boxes are read back from boxes
    // itself.
    zv1AxisSweep::sortAabbsUsingBuffers(boxes.begin(), numBoxes, sortKeys, sortedBoxes);

    const zv1AxisSweep::AabbInt* sorted = boxes.begin();
    const zv1AxisSweep::AabbInt* end = sorted + numBoxes;
    // Each pair is seen once, from the box that sorts first, so a count leaves out overlaps with
    // earlier boxes. With no box or a single one the loop does not run.
    for (int j = 0; j + 1 < numBoxes; ++j)
    {
        const zv1AxisSweep::AabbInt& box = sorted[j];
        // The boxes after j whose min x is not above j's max x; fewer than the limit cannot warn, which
        // keeps co-located input from costing a scan per pair.
        const zv1AxisSweep::AabbInt* last =
            std::upper_bound(sorted + j + 1, end, box.m_max[0],
                             [](zvUint32 x, const zv1AxisSweep::AabbInt& other) { return x < other.m_min[0]; });
        if (last - (sorted + j + 1) < MAX_OVERLAPS_PER_TRIANGLE)
        {
            continue;
        }
        int count = 0;
        for (const zv1AxisSweep::AabbInt* other = sorted + j + 1; other != last; ++other)
        {
            // The count rises only for a real overlap and stops at the limit, so the warning
            // prints the limit and not the full number.
            if (overlapYz(box, *other) && ++count == MAX_OVERLAPS_PER_TRIANGLE)
            {
                break;
            }
        }
        if (count >= MAX_OVERLAPS_PER_TRIANGLE)
        {
            ZV_WARN(0x52FC2F9C, "Lots of overlaps (" << count << ") for triangle " << int(box.getKey())
                                                     << ". If you see this warning a lot, it may indicate "
                                                        "corrupt input geometry");
        }
    }
}

void zvaiNavMeshGenerationUtils::quantizeGeometry(zvGeometry& geometry, zvReal g)
{
    // The condition is negated as a whole so that a NaN grid size is refused too.
    if (!(g > 0.0f && g < 1.0f))
    {
        // The grid is counted from each whole unit: any other size would move vertices arbitrarily far.
        ZV_ASSERT(0x29ABB944, false, "Grid size for quantization must be positive and < 1");
        return;
    }
    zvVector4f grid;
    grid.setAll(g);
    zvVector4f invGrid;
    invGrid.setAll(1.0f / g);
    for (zvVector4f& v : geometry.m_vertices)
    {
        quantizeVector(v, grid, invGrid);
    }
}

// Splits each lane into a whole number and a count of grid steps from there: 1.7 with a grid of
// 0.25 gives 1 and 0.7 * 4 = 2.8, cut to 2, so 1.5. A NaN lane stays NaN, but an infinite one
// saturates to a finite value and can no longer be recognised as bad.
void zvaiNavMeshGenerationUtils::quantizeVector(zvVector4f& v, const zvVector4f& g, const zvVector4f& invG)
{
    ZV_ALIGN16 float lanes[4];
    ZV_ALIGN16 float grid[4];
    ZV_ALIGN16 float invGrid[4];
    v.store<4>(lanes);
    g.store<4>(grid);
    invG.store<4>(invGrid);
    // The w lane is snapped like the other three.
    for (int i = 0; i < 4; ++i)
    {
        float x = lanes[i];
        if (x < 0.0f)
        {
            x = x - grid[i] * 0.5f;
        }
        const float whole = truncateToInt32(x);
        // Only the part beyond the whole number is scaled, which keeps the step count small for
        // large coordinates.
        const float steps = truncateToInt32((x - whole) * invGrid[i]);
        lanes[i] = steps * grid[i] + whole;
    }
    v.load<4>(lanes);
}

// Works in two passes: the first counts the kept triangles and numbers their vertices, the second
// writes them into arrays of exactly that size. geometryOut must be a different object from
// geometry, because it is emptied before the input is read.
zvResult zvaiNavMeshGenerationUtils::copyValidTriangles(zvGeometry& geometryOut, const zvGeometry& geometry,
                                                        int& numDroppedOut)
{
    const int numVertices = geometry.m_vertices.getSize();
    const int numTriangles = geometry.m_triangles.getSize();
    geometryOut.m_vertices.clear();
    geometryOut.m_triangles.clear();
    numDroppedOut = 0;
    zvArray<int> newIndex;
    if (newIndex.reserveExactly(numVertices).isFailure())
    {
        return ZV_FAILURE;
    }
    newIndex.setSizeUnchecked(numVertices);
    // -1 marks a vertex that no kept triangle uses; such vertices are not copied.
    std::fill(newIndex.begin(), newIndex.end(), -1);
    int numKept = 0;
    int numUsed = 0;
    for (const zvGeometry::Triangle& t : geometry.m_triangles)
    {
        if (!isTriangleUsable(geometry, t))
        {
            continue;
        }
        ++numKept;
        for (const int index : {t.m_a, t.m_b, t.m_c})
        {
            if (newIndex[index] < 0)
            {
                // New numbers follow first use: triangles (5, 2, 7) and (2, 5, 9) map 5 to 0, 2 to
                // 1, 7 to 2 and 9 to 3.
                newIndex[index] = numUsed++;
            }
        }
    }
    if (geometryOut.m_vertices.reserveExactly(numUsed).isFailure() ||
        geometryOut.m_triangles.reserveExactly(numKept).isFailure())
    {
        geometryOut.m_vertices.clearAndDeallocate();
        geometryOut.m_triangles.clearAndDeallocate();
        return ZV_FAILURE;
    }
    geometryOut.m_vertices.setSizeUnchecked(numUsed);
    for (int v = 0; v < numVertices; ++v)
    {
        if (newIndex[v] >= 0)
        {
            geometryOut.m_vertices[newIndex[v]] = geometry.m_vertices[v];
        }
    }
    for (const zvGeometry::Triangle& t : geometry.m_triangles)
    {
        // This must be the same test as in the first pass. Otherwise the unchecked append could
        // outgrow the reserved size or a -1 could end up as an index.
        if (isTriangleUsable(geometry, t))
        {
            geometryOut.m_triangles.expandByUnchecked(1)->set(newIndex[t.m_a], newIndex[t.m_b], newIndex[t.m_c],
                                                              t.m_material);
        }
    }
    numDroppedOut = numTriangles - numKept;
    if (numDroppedOut > 0)
    {
        ZV_WARN(0x3B5E7A21, numDroppedOut << " of " << numTriangles
                                          << " input triangles name a missing vertex or a vertex whose "
                                             "coordinates are not finite, and are left out.");
    }
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshGenerationUtils::checkNavMeshSize(int numFaces, int numEdges)
{
    // A count equal to its limit is already refused, and the unsigned cast makes a negative count
    // fail as well.
    if (zvUint32(numFaces) >= ZVAI_MAX_NUM_FACES || zvUint32(numEdges) >= ZVAI_MAX_NUM_EDGES)
    {
        ZV_WARN(0x507169F7, "Nav mesh generation created a mesh with too many edges or faces. Please try "
                            "zvaiSplitGenerationUtils to process the mesh in pieces instead.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}
