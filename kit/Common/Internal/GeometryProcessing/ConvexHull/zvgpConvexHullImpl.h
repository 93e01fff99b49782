#pragma once

// The data behind a zvgpConvexHull: the hull surface as a half-edge mesh over
// 14-bit quantised coordinates, so that every plane test of the construction is
// exact integer arithmetic, plus the planes, numbering and mass properties
// derived from it and a few caches.

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Math/Vector/zvSimdReal.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Internal/GeometryProcessing/AbstractMesh/zvgpAbstractMesh.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>

#include <cstdint>
#include <cstring>

class alignas(16) zvgpConvexHullImpl
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvgpConvexHullImpl)

    struct Triangle;

    struct alignas(16) Vertex : public zvgpAbstractMeshVertex<Vertex>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvgpConvexHullImpl::Vertex)

        /// The caller's point; w may carry a tagged source index.
        zvVector4f m_source;
        /// Quantised x, y, z.
        int m_position[3] = {0, 0, 0};
        /// Scratch value of the queries; 0 after creation.
        zvReal m_distance = 0.0f;
        /// Number of live triangles using the vertex during construction.
        int m_tag = 0;
        /// Number in list order, written by buildIndices.
        int m_index = -1;
        /// Between a removal and its fan: the link of the naked horizon edge leaving the vertex; 0 otherwise.
        zvgpTopology::Link m_horizon = 0;

        /// Lexicographic order of the quantised positions (x, then y, then z).
        static int compareOrder(const Vertex& a, const Vertex& b);
        /// Copies the source position and the six words after it.
        void copyPayload(const Vertex& o);
    };

    typedef zvgpTopology::Edge<Triangle> Edge;

    struct alignas(16) Triangle : public zvgpAbstractMeshTriangle<Vertex, Triangle>
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvgpConvexHullImpl::Triangle)

        /// Exact plane in integer units: (b - a) x (c - a) and -(normal . a).
        int m_normal[3] = {0, 0, 0};
        std::int64_t m_offset = 0;
        int m_planeIndex = -1;
        int m_stamp = 0;
        int m_index = -1;
        /// Creation number: the live list runs by decreasing serial.
        int m_serial = 0;
        /// Construction scratch: in the caller's order, the head of the list of pending points this
        /// triangle strictly sees; in sorted order, the head of the list of walk-start cells it holds.
        int m_pending = -1;

        ZV_FORCE_INLINE std::int64_t planeValue(const int* p) const
        {
            return std::int64_t(m_normal[0]) * p[0] + std::int64_t(m_normal[1]) * p[1] +
                   std::int64_t(m_normal[2]) * p[2] + m_offset;
        }
    };

    typedef zvgpAbstractMesh<Edge, Vertex, Triangle, zvContainerHeapAllocator> Mesh;

    zvgpConvexHullImpl();
    ~zvgpConvexHullImpl();
    zvgpConvexHullImpl(const zvgpConvexHullImpl&) = delete;
    zvgpConvexHullImpl& operator=(const zvgpConvexHullImpl&) = delete;

    /// Empties the record; the projection plane survives when asked.
    int reset(bool keepProjectionPlane);
    /// A new record (with its own uid) holding the same hull; the caller sets m_hull.
    zvgpConvexHullImpl* clone() const;

    /// Fits the quantisation domain to the box of the points.
    void setDomain(const zvVector4f* points, int numPoints);
    /// Refits the domain to the current vertices and quantises them again; drops the cached
    /// centroids, boxes and support points.
    void requantize();
    /// (p - offset) x scale, clamped to [-8192, 8191], rounded half away from zero.
    /// Returns false when p falls outside the integer domain.
    bool quantize(const zvVector4f& p, int* out) const;

    zvVector4f getInternalPosition(const Vertex& v) const;
    const zvVector4f& getInternalCentroid();
    const zvVector4f& getSourceCentroid();

    /// The construction: returns the dimension, -1 to 3.
    int build(const zvVector4f* points, int numPoints, bool planar, const zvgpConvexHullImpl* domainSource);
    bool buildSolidHull();
    bool insertPoint(const Vertex& point);
    Triangle* findVisibleTriangle(const Vertex& point) const;
    bool initTriangle(Vertex* a, Vertex* b, Vertex* c, Triangle* t);
    /// Removes every triangle connected to the start through triangles that see or touch v.
    void removeVisibleTriangles(const Vertex* v, Edge start, Edge& horizonOut);
    void releaseTriangle(Triangle* t);
    void swapCoordinates(int axis);

    void buildIndices();
    int generateIndexedFaces(zvArray<int>& faceSizesOut, zvArray<int>& indicesOut, bool useSourceIndices,
                             bool startAtBestCorner) const;
    int generateIndexedFacesCompact(zvArray<zvUint8>& faceSizesOut, zvArray<zvUint16>& indicesOut,
                                    bool useSourceIndices, bool startAtBestCorner) const;
    void generateBevelPlanes(zvReal maxCosine, zvArray<zvVector4f>& planesOut) const;
    zvResult buildMassProperties();

    /// Side of the vertices against the plane: each vertex keeps its distance (0 within the
    /// tolerance) for a following split. countsOut gets (in front, behind); rangeOut, when given,
    /// the smallest and largest distance.
    int classify(const zvVector4f& plane, zvSimdReal tolerance, int* countsOut, zvVector4f* rangeOut = ZV_NULL);
    /// The source position farthest along direction, its list position in w (0x3F000000 | index).
    /// A hull without vertices asserts and gives zero.
    zvVector4f getSupportingVertex(const zvVector4f& direction);
    /// The same by a plain scan; w as stored.
    zvVector4f findSupportingVertex(const zvVector4f& direction) const;
    zvSimdReal getWidth(const zvVector4f& direction, zvSimdReal& minOut, zvSimdReal& maxOut);
    /// With planes: within tolerance of every plane. Without: the exact integer test (surface inside).
    bool isPointInside(const zvVector4f& point, bool usePlanes, zvReal tolerance) const;
    /// Entry and exit fractions of the segment a -> b through the planes; true when it meets the hull.
    bool clipLine(const zvVector4f& a, const zvVector4f& b, zvReal& fractionInOut, zvReal& fractionOutOut,
                  zvReal tolerance) const;
    /// Segment length, polygon perimeter, or the summed length of a solid's face edges.
    zvSimdReal getEdgesLength() const;
    void appendSourcePositions(zvArray<zvVector4f>& positionsOut) const;
    void appendInternalPositions(zvArray<zvVector4f>& positionsOut) const;
    /// The vertex position nearest to (farthest from) the point; the point itself without vertices.
    zvVector4f getNearestVertex(const zvVector4f& point, bool internal) const;
    zvVector4f getFarthestVertex(const zvVector4f& point, bool internal) const;

    /// Cuts the hull by the plane into new hulls in this domain (null when not wanted or when a part
    /// does not rebuild to this dimension). Returns the side code, 4 for an unsupported dimension.
    int split(const zvVector4f& plane, zvgpConvexHull** frontOut, zvgpConvexHull** backOut, zvReal tolerance);
    zvResultEnum simplify(const zvgpConvexHull::SimplifyConfig& config);
    /// The smallest rectangle enclosing the hull projected on the unit-normal plane: frame columns
    /// (u, v, plane), origin on the plane at the rectangle's centre. Returns its area.
    zvSimdReal getMinimumAreaRectangle(const zvVector4f& projectionPlane, zvVector4f& halfExtentsOut,
                                       zvTransformf& transformOut);
    /// Per vertex: offsetsOut[i] points at a count followed by that many neighbour indices.
    void getVertexNeighbours(zvArray<int>& adjacencyOut, zvArray<int>& offsetsOut) const;
    /// Vertex i's distinct plane indices are planeIndicesOut[offsetsOut[i] .. offsetsOut[i + 1]).
    void getVertexPlanes(zvArray<int>& offsetsOut, zvArray<int>& planeIndicesOut) const;
    /// The plane through the triangle's internal positions.
    zvVector4f getTrianglePlane(const Triangle& triangle, bool normalize) const;

    /// Reports the missing indices or mass properties; true when present.
    bool checkIndices() const;
    bool checkMassProperties() const;

    static zvUint32 s_uidCounter;

    zvgpConvexHull::BuildConfig m_config;
    zvgpConvexHull* m_hull = ZV_NULL;
    Mesh m_mesh;
    zvArray<Vertex> m_inputPoints;
    zvArray<zvVector4f> m_planes;
    zvArray<zvFourTransposedPoints> m_supportCache;
    zvVector4f m_sourceCentroid;
    zvVector4f m_internalCentroid;
    zvAabb m_sourceAabb;
    zvAabb m_internalAabb;
    zvVector4f m_projectionAxis;
    zvVector4f m_projectionPlane;
    zvVector4f m_offset;
    zvVector4f m_scale;
    zvVector4f m_invScale;
    zvVector4f m_principalAxes[3];
    zvVector4f m_centerOfMass;
    zvVector4f m_principalInertia;
    zvVector4f m_inertiaTensor[3];
    zvSimdReal m_volume;
    zvSimdReal m_surfaceArea;
    int m_dimension = -1;
    int m_stamp = 0;
    zvUint32 m_uid = 0;
    bool m_hasMassProperties = false;
    bool m_massPropertiesDegenerate = false;
    bool m_hasIndices = false;
    /// Set when a block of the build was refused; the build then gives -1 and an empty hull.
    bool m_outOfMemory = false;
    /// The vertices a removal gave a horizon edge (m_horizon), for the fan that closes the hole.
    zvArray<Vertex*> m_horizonStarts;
    /// Set when a vertex leaves two horizon edges, or one could not be noted: the fan then finds
    /// each next edge by turning about the vertex.
    bool m_horizonUnmapped = false;

private:
    int buildSegment();
    int buildPolygon(const zvVector4f* points, int numPoints, bool planeKnown);
    Vertex* createVertex(const Vertex& from);
    /// Closes the hole left by a removal with a fan around v; returns the new triangles' count.
    int buildFan(Vertex* v, Edge horizon, zvArray<Triangle*>* fanOut);
    /// The solid build's points after its first tetrahedron (T0-T3), in the caller's order.
    void addInCallersOrder(Triangle* const* tetrahedron);

    int m_serial = 0;
};

namespace zvgpConvexHullInternals
{
    bool lessPosition(const zvgpConvexHullImpl::Vertex& a, const zvgpConvexHullImpl::Vertex& b);
    void sortPoints(zvgpConvexHullImpl::Vertex* points, int first, int last);
    void sortPoints(zvArray<zvgpConvexHullImpl::Vertex>& points);
    /// The build's record of source point i: the point (its index tagged in w when asked), its
    /// quantised position, no distance and no number.
    void fillRecord(const zvgpConvexHullImpl& hull, const zvVector4f* points, int i, bool tagSourceIndex,
                    zvgpConvexHullImpl::Vertex& out);
    /// The records of the n points written straight in the order the comparison sort gives them,
    /// each once in its sorted place (sorting written records moves each across memory): quantised
    /// positions packed at a fixed 14 bits a coordinate order lexicographically, in one radix sort
    /// when they are distinct, else in that sort's own exchanges on the keys, which leave equal
    /// positions in its order. False, with nothing promised of the records, when a buffer is refused.
    bool fillSortedRecords(const zvgpConvexHullImpl& hull, const zvVector4f* points, int n, bool tagSourceIndices,
                           zvgpConvexHullImpl::Vertex* out);
    /// Positive when p lies to the left of a -> b (x, y of the quantised positions).
    int orient2d(const zvgpConvexHullImpl::Vertex& a, const zvgpConvexHullImpl::Vertex& b,
                 const zvgpConvexHullImpl::Vertex& p);
    bool equalPosition2d(const zvgpConvexHullImpl::Vertex& a, const zvgpConvexHullImpl::Vertex& b);
    /// A plane through the first well-conditioned triple of the points.
    void findBestPlane(const zvVector4f* points, int numPoints, zvVector4f& planeOut);

    /// Below this many records the comparison sort is as quick as the radix sort's passes.
    constexpr int MIN_RADIX_SORT = 256;

    /// zvAlgorithm::quickSort's order of values[first..last], equal records included: the same
    /// pivots and the same records exchanged, but each partition finds the records that stop its
    /// two scans a block at a time, without a branch per record, and then pairs them. The scans
    /// read only records neither has passed, which no exchange has touched yet, so the k-th stop
    /// of each scan is the one the record-by-record loop makes, up to where they cross.
    /// finish(first, last), asked before each range is partitioned or handed to the loop, may put
    /// the range in that order itself and say so: ranges sort independently of each other.
    template <typename T, typename Less, typename Finish>
    void quickSortInBlocks(T* values, int first, int last, Less less, Finish finish)
    {
        // Short ranges go to the loop itself: the blocks would hardly fill.
        constexpr int MIN_BLOCKS = 16;
        constexpr int BLOCK = 64;
        while (last - first >= MIN_BLOCKS)
        {
            if (finish(first, last))
            {
                return;
            }
            const T pivot = values[(first + last) >> 1];
            int up[BLOCK], down[BLOCK];
            int upHead = 0, upCount = 0, upScan = first;
            int downHead = 0, downCount = 0, downScan = last;
            // The next position at or below limit whose record the upward scan stops at, -1 when none.
            auto nextUp = [&](int limit)
            {
                while (upHead == upCount)
                {
                    if (upScan > limit)
                    {
                        return -1;
                    }
                    const int end = zvMin2(upScan + BLOCK - 1, limit);
                    upHead = upCount = 0;
                    for (int p = upScan; p <= end; p++)
                    {
                        up[upCount] = p;
                        upCount += less(values[p], pivot) ? 0 : 1;
                    }
                    upScan = end + 1;
                }
                return up[upHead] <= limit ? up[upHead++] : -1;
            };
            auto nextDown = [&](int limit)
            {
                while (downHead == downCount)
                {
                    if (downScan < limit)
                    {
                        return -1;
                    }
                    const int end = zvMax2(downScan - BLOCK + 1, limit);
                    downHead = downCount = 0;
                    for (int p = downScan; p >= end; p--)
                    {
                        down[downCount] = p;
                        downCount += less(pivot, values[p]) ? 0 : 1;
                    }
                    downScan = end - 1;
                }
                return down[downHead] >= limit ? down[downHead++] : -1;
            };
            // The last exchanged pair: each holds the other scan's record, which stops a scan that
            // finds no stop of its own before it. The pivot stops both first scans.
            int lastUp = first - 1, lastDown = last + 1;
            int i, j;
            for (;;)
            {
                const int u = nextUp(lastDown - 1);
                const int d = nextDown(lastUp + 1);
                i = u < 0 ? lastDown : u;
                j = d < 0 ? lastUp : d;
                if (j < i)
                {
                    break;
                }
                if (i != j)
                {
                    const T t = values[i];
                    values[i] = values[j];
                    values[j] = t;
                }
                i++;
                j--;
                if (j < i)
                {
                    break;
                }
                lastUp = i - 1;
                lastDown = j + 1;
            }
            if (j - first < last - i)
            {
                if (first < j)
                {
                    quickSortInBlocks(values, first, j, less, finish);
                }
                first = i;
            }
            else
            {
                if (i < last)
                {
                    quickSortInBlocks(values, i, last, less, finish);
                }
                last = j;
            }
        }
        if (first < last && !finish(first, last))
        {
            zvAlgorithm::quickSort(values, first, last, less);
        }
    }

    template <typename T, typename Less> void quickSortInBlocks(T* values, int first, int last, Less less)
    {
        quickSortInBlocks(values, first, last, less, [](int, int) { return false; });
    }

    /// Stable sort of the records by ascending key(record), an unsigned key of keyBits bits, in
    /// passes over 11-bit digits; false, with the records unchanged, when its buffer is refused.
    template <typename T, typename Key> bool radixSort(zvArray<T>& records, int keyBits, Key key)
    {
        constexpr int DIGIT_BITS = 11;
        constexpr int NUM_DIGITS = 1 << DIGIT_BITS;
        const int n = records.getSize();
        if (n < 2)
        {
            return true;
        }
        zvArray<T> buffer;
        if (buffer.reserveExactly(n) != ZV_SUCCESS)
        {
            return false;
        }
        buffer.setSize(n);
        T* from = records.begin();
        T* to = buffer.begin();
        int counts[NUM_DIGITS];
        for (int shift = 0; shift < keyBits; shift += DIGIT_BITS)
        {
            for (int& c : counts)
            {
                c = 0;
            }
            for (int i = 0; i < n; i++)
            {
                counts[(key(from[i]) >> shift) & (NUM_DIGITS - 1)]++;
            }
            if (counts[(key(from[0]) >> shift) & (NUM_DIGITS - 1)] == n)
            {
                continue; // one digit for all: the pass would not move anything
            }
            for (int d = 0, sum = 0; d < NUM_DIGITS; d++)
            {
                const int c = counts[d];
                counts[d] = sum;
                sum += c;
            }
            for (int i = 0; i < n; i++)
            {
                to[counts[(key(from[i]) >> shift) & (NUM_DIGITS - 1)]++] = from[i];
            }
            T* t = from;
            from = to;
            to = t;
        }
        if (from != records.begin())
        {
            records.swap(buffer);
        }
        buffer.clearAndDeallocate();
        return true;
    }

    /// quickSortInBlocks' order of values[0..n-1] by descending key(record), equal keys included,
    /// for keys that are +0, positive or +inf. A range the sort reaches holds the records of the
    /// sorted order's places it spans; where each of their keys occurs once in the whole set, that
    /// order is the only one, and a stable radix order of the keys gives it, so only ranges
    /// holding records of one key go on partitioning: none, or the paths down to a few, where
    /// keys seldom repeat. With many repeats, or refused the radix order's blocks, the sort alone.
    template <typename T, typename Key> void sortByDescendingKey(T* values, int n, Key key)
    {
        auto less = [key](const T& x, const T& y) { return key(x) > key(y); };
        auto keyBits = [key](const T& x)
        {
            const float k = key(x);
            zvUint32 bits;
            std::memcpy(&bits, &k, sizeof(bits));
            return bits;
        };
        zvArray<T> radixOrder;
        zvArray<int> repeats; // places of the radix order whose key is the one before's, ascending
        // Past this many repeats the paths down to them cost about what the radix order saves.
        const int maxRepeats = n / 64;
        bool useRadix = n >= MIN_RADIX_SORT && radixOrder.reserveExactly(n) == ZV_SUCCESS &&
                        repeats.reserveExactly(maxRepeats) == ZV_SUCCESS;
        for (int k = 0; k < n && useRadix; k++)
        {
            // The bits of +0, positive and +inf keys order as the keys do.
            useRadix = keyBits(values[k]) <= 0x7f800000u;
            radixOrder.pushBackUnchecked(values[k]);
        }
        // Inverted, the ascending order of the bits is by descending key.
        useRadix = useRadix && radixSort(radixOrder, 32, [keyBits](const T& x) { return ~keyBits(x); });
        for (int k = 1; k < n && useRadix; k++)
        {
            if (key(radixOrder[k]) == key(radixOrder[k - 1]))
            {
                useRadix = repeats.getSize() < maxRepeats;
                if (useRadix)
                {
                    repeats.pushBackUnchecked(k);
                }
            }
        }
        if (useRadix)
        {
            const T* const radix = radixOrder.begin();
            const int* const repeat = repeats.begin();
            const int numRepeats = repeats.getSize();
            auto finish = [values, radix, repeat, numRepeats](int first, int last)
            {
                // The first repeat at or after first; one up to last + 1 shares a key of the
                // range, within it or across one of its ends.
                int lo = 0, hi = numRepeats;
                while (lo < hi)
                {
                    const int mid = (lo + hi) >> 1;
                    if (repeat[mid] < first)
                    {
                        lo = mid + 1;
                    }
                    else
                    {
                        hi = mid;
                    }
                }
                if (lo < numRepeats && repeat[lo] <= last + 1)
                {
                    return false;
                }
                for (int k = first; k <= last; k++)
                {
                    values[k] = radix[k];
                }
                return true;
            };
            quickSortInBlocks(values, 0, n - 1, less, finish);
        }
        else if (n > 1)
        {
            quickSortInBlocks(values, 0, n - 1, less);
        }
        radixOrder.clearAndDeallocate();
        repeats.clearAndDeallocate();
    }
} // namespace zvgpConvexHullInternals
