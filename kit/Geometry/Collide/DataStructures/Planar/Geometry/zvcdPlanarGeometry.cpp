/*
 * Keeps a planar geometry made of reference-counted planes, polygons and vertex positions, and
 * provides the aligned heap allocator defined alongside it. Polygons refer to planes by id and to
 * corners by index into the vertex storage. Geometries can share planes and even polygons, while a
 * copy gets polygons and vertices of its own. Classification tests stored corner positions against
 * plane equations, so it depends on the vertex storage being filled. Vertices are computed from
 * three planes, first in floating point with an error bound and in exact integers when that bound
 * is too loose.
 */
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Types/zvHandle.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarGeometryPredicates Predicates;

    const zvUint32 kPlaneIndexMask = zvUint32(INVALID_PLANE_ID);

    using zvcdPlanarRefs::referenced;
    using zvcdPlanarRefs::release;
    ZV_FORCE_INLINE bool isValidPlaneId(zvUint32 id)
    {
        // Bits outside the id mask are removed first, so they cannot make an invalid id look
        // valid.
        return (id & zvUint32(PLANE_ID_MASK)) != zvUint32(INVALID_PLANE_ID);
    }
} // namespace

namespace
{
    /// Room for the alignment step; the byte before a block holds its distance from the heap's block.
    constexpr int kAlignSlack = 32;
} // namespace

// Returns a block aligned to 32 bytes. Rounding down after adding the slack always moves forward
// by 1 to 32 bytes: a heap block at address 48 gives 64, and one at 64 gives 96.
void* zvcdAlignedHeapAllocator::Allocator::allocateBlock(int size)
{
    unsigned char* raw =
        static_cast<unsigned char*>(zvMemoryRouter::getInstance().heap().allocateBlock(size + kAlignSlack));
    if (raw == ZV_NULL)
    {
        return ZV_NULL;
    }
    const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(raw) + kAlignSlack) & ~std::uintptr_t(31);
    unsigned char* p = reinterpret_cast<unsigned char*>(a);
    // The distance is at least 1, so this byte lies inside the heap's block, and at most 32, so it
    // fits in a byte. freeBlock reads it to find the start again.
    p[-1] = static_cast<unsigned char>(p - raw);
    return p;
}

// size must be the value passed to allocateBlock, since the same slack is added again to give the
// heap its original size.
void zvcdAlignedHeapAllocator::Allocator::freeBlock(void* p, int size)
{
    if (p == ZV_NULL)
    {
        return;
    }
    unsigned char* block = static_cast<unsigned char*>(p);
    zvMemoryRouter::getInstance().heap().freeBlock(block - block[-1], size + kAlignSlack);
}

void zvcdAlignedHeapAllocator::Allocator::getStatistics(MemoryStatistics& stats) const
{
    // These are the figures of the underlying heap, so they include the alignment slack.
    zvMemoryRouter::getInstance().heap().getStatistics(stats);
}

int zvcdAlignedHeapAllocator::Allocator::getAllocatedSize(const void*, int size) const
{
    return size;
}

zvcdPlanarGeometry::zvcdPlanarGeometry(zvcdPlanarGeometryPlanesCollection* planes, int initialPolygonCapacity,
                                       zvcdPlanarEntityDebugger* debugger)
    : zvcdPlanarEntity(debugger), m_planes(referenced(planes)), m_polys(new zvcdPlanarGeometryPolygonCollection()),
      m_vertices(new VertexStorage())
{
    // A capacity of 0 leaves the new collection as its constructor made it.
    if (initialPolygonCapacity != 0)
    {
        m_polys->resetWithCapacity(initialPolygonCapacity);
    }
}

// Adds a reference to the planes but takes over the caller's references to polys and vertices,
// which the destructor later releases. A caller that wants to keep its own must add one first, as
// createShared does.
zvcdPlanarGeometry::zvcdPlanarGeometry(zvcdPlanarGeometryPlanesCollection* planes,
                                       zvcdPlanarGeometryPolygonCollection* polys, VertexStorage* vertices,
                                       zvcdPlanarEntityDebugger* debugger)
    : zvcdPlanarEntity(debugger), m_planes(referenced(planes)), m_polys(polys), m_vertices(vertices)
{
}

zvcdPlanarGeometry::~zvcdPlanarGeometry()
{
    release(m_planes);
    release(m_polys);
    release(m_vertices);
}

// The new geometry works on the same polygon collection, so changes made through one are seen by
// the other. It has no vertex storage, and approxClassify treats that as having no stored
// positions.
zvcdPlanarGeometry* zvcdPlanarGeometry::createShared(zvcdPlanarGeometryPlanesCollection* planes,
                                                     zvcdPlanarGeometryPolygonCollection* polys,
                                                     zvcdPlanarEntityDebugger* debugger)
{
    return new zvcdPlanarGeometry(planes, referenced(polys), ZV_NULL, debugger);
}

// Copies polygons and vertices but shares the planes, so plane ids mean the same in both. It
// returns null if any allocation fails.
zvcdPlanarGeometry* zvcdPlanarGeometry::createCopy(const zvcdPlanarGeometry& other)
{
    ZV_ASSERT(0x5A1C3E71, other.m_vertices != ZV_NULL, "other.m_vertices");
    zvcdPlanarGeometryPolygonCollection* polys = new zvcdPlanarGeometryPolygonCollection();
    VertexStorage* vertices = new VertexStorage();
    const int numVertices = other.m_vertices ? other.m_vertices->getSize() : 0;
    // Room for all vertices is reserved here, so the append below cannot run short and a partial
    // copy is never handed out.
    bool whole = polys && vertices && (!other.m_polys || polys->copyFrom(*other.m_polys).isSuccess()) &&
                 vertices->reserve(numVertices).isSuccess();
    zvcdPlanarGeometry* copy = ZV_NULL;
    if (whole)
    {
        vertices->append(other.m_vertices ? other.m_vertices->begin() : ZV_NULL, numVertices);
        copy = new zvcdPlanarGeometry(other.m_planes, polys, vertices, other.m_debugger);
    }
    // Until the copy exists nobody else owns these two, so they are released here.
    if (copy == ZV_NULL)
    {
        release(polys);
        release(vertices);
        ZV_WARN(0x5A17E0D6, "Out of memory copying a planar geometry: there is no copy.");
    }
    return copy;
}

zvResult zvcdPlanarGeometry::copyVerticesFrom(const zvcdPlanarGeometry& other)
{
    VertexStorage* fresh = new VertexStorage();
    release(m_vertices);
    m_vertices = fresh;
    ZV_ASSERT(0x5A1C3E72, other.m_vertices != ZV_NULL, "other.m_vertices");
    if (m_vertices && other.m_vertices && other.m_vertices != fresh)
    {
        m_vertices->append(other.m_vertices->begin(), other.m_vertices->getSize());
    }
    // An append that could not grow leaves the array short, and the comparison of sizes turns that
    // into a failure.
    const bool whole = m_vertices && (!other.m_vertices || m_vertices->getSize() == other.m_vertices->getSize());
    return whole ? ZV_SUCCESS : ZV_FAILURE;
}

// Appends to polygonIdsOut without clearing it. On failure, the ids gathered so far stay in the
// list.
zvResult zvcdPlanarGeometry::collectAllPolygons(zvArray<PolygonId>& polygonIdsOut) const
{
    for (PolygonId id = m_polys->getFirstPolygonId(); id != 0; id = m_polys->getNextPolygonId(id))
    {
        if (polygonIdsOut.reserve(polygonIdsOut.getSize() + 1).isFailure())
        {
            return ZV_FAILURE;
        }
        polygonIdsOut.pushBackUnchecked(id);
    }
    return ZV_SUCCESS;
}

void zvcdPlanarGeometry::removePolygons(const zvArray<PolygonId>& polygonIds)
{
    // Freeing merges free neighbours but never moves a block, so the ids
    // still to come stay valid.
    for (int i = polygonIds.getSize() - 1; i >= 0; i--)
    {
        m_polys->removePolygon(polygonIds[i]);
    }
}

// Removes every polygon whose id is not listed, walking the store and the ascending list together
// from their high ends. With polygons 10, 20, 30, 40 and ids {20,40}, it keeps 40, removes 30,
// keeps 20, and the last loop removes 10. An empty list removes everything.
void zvcdPlanarGeometry::keepSortedPolygons(const zvUint32* ids, int numIds, bool reportMissing)
{
    zvcdPlanarGeometryPolygonCollection& polys = *m_polys;
    // From the closing sentinel, which is no polygon.
    PolygonId p =
        polys.getPrevAllocatedBlock(zvUint32(polys.getStorageSize() - zvcdPlanarGeometryPrimitives::MIN_BLOCK_SIZE));
    int i = numIds - 1;
    while (i >= 0)
    {
        if (p == 0)
        {
            return;
        }
        if (p > ids[i])
        {
            // The predecessor is fetched before the removal, because afterwards p is no longer an
            // allocated block to step from.
            const PolygonId q = polys.getPrevAllocatedBlock(p);
            polys.removePolygon(p);
            p = q;
        }
        else if (p == ids[i])
        {
            p = polys.getPrevAllocatedBlock(p);
            // A repeated entry names the polygon just kept.
            for (i--; i >= 0 && ids[i] == ids[i + 1]; i--)
            {
            }
        }
        else
        {
            // The walk is already below this id, so no polygon has it. The entry is skipped and
            // the walk stays where it is.
            ZV_ASSERT(0x7086AC06, !reportMissing, "Input polygons are not sorted!");
            i--;
        }
    }
    // The list is used up, so everything still below is unlisted.
    while (p != 0)
    {
        const PolygonId q = polys.getPrevAllocatedBlock(p);
        polys.removePolygon(p);
        p = q;
    }
}

// Equal neighbours count as ascending, because the walk handles repeats. An unsorted list costs a
// sorted copy and leaves the caller's array unchanged.
void zvcdPlanarGeometry::keepPolygons(const zvArray<PolygonId>& polygonIds)
{
    const int n = polygonIds.getSize();
    bool ascending = true;
    for (int i = 1; i < n && ascending; i++)
    {
        ascending = polygonIds[i - 1] <= polygonIds[i];
    }
    if (ascending)
    {
        keepSortedPolygons(polygonIds.begin(), n, true);
        return;
    }
    // The walk would free listed polygons out of order: report once and keep
    // exactly the listed ones from a sorted copy.
    ZV_ASSERT(0x7086AC06, false, "Input polygons are not sorted!");
    zvArray<zvUint32> sorted;
    sorted.append(polygonIds.begin(), n);
    zvAlgorithm::quickSortUint32(sorted.begin(), 0, n - 1);
    // The problem has been reported above, so the walk is told not to report again.
    keepSortedPolygons(sorted.begin(), n, false);
}

// Replaces planeIndicesOut with the ascending, distinct plane indices used by the given polygons.
// Orientation is dropped, so a plane used from both sides appears once. Invalid polygons are
// skipped. On failure the list is empty.
zvResult zvcdPlanarGeometry::collectPolygonPlanes(const zvArray<PolygonId>& polygonIds, zvArray<int>& planeIndicesOut,
                                                  bool includeBoundaryPlanes) const
{
    planeIndicesOut.clear();
    int numAdded = 0;
    // Counts each push, because a push that fails for lack of memory shows only as a size smaller
    // than the count.
    const auto add = [&planeIndicesOut, &numAdded](zvUint32 id)
    {
        if (!isValidPlaneId(id))
        {
            zvHandleUtil::reportInvalid();
        }
        planeIndicesOut.pushBack(int(id & kPlaneIndexMask));
        numAdded++;
    };
    for (int i = polygonIds.getSize() - 1; i >= 0; i--)
    {
        const PolygonId id = polygonIds[i];
        const Polygon polygon = m_polys->getPolygon(id);
        if (!polygon.isValid())
        {
            continue;
        }
        if (includeBoundaryPlanes)
        {
            const int n = m_polys->getNumBoundaryPlanes(id);
            for (int k = 0; k < n; k++)
            {
                add(polygon.getBoundaryPlaneId(k));
            }
        }
        add(polygon.getSupportPlaneId());
    }
    // A refused growth drops planes; a caller splitting by the rest would miss a side.
    if (planeIndicesOut.getSize() != numAdded)
    {
        planeIndicesOut.clear();
        ZV_WARN(0x5A17E1A0, "Out of memory collecting the planes of polygons: none is collected.");
        return ZV_FAILURE;
    }
    const int size = planeIndicesOut.getSize();
    if (size <= 1)
    {
        return ZV_SUCCESS;
    }
    zvUint32* values = reinterpret_cast<zvUint32*>(planeIndicesOut.begin());
    // Indices into the planes collection: marks in one bit per plane give the
    // same ascending distinct list as sorting, in one pass and a scan of the
    // marks, as long as the marks are not many more than the indices.
    const int numPlanes = m_planes ? m_planes->getNumPlanes() : 0;
    // One word covers 64 planes, rounded up: 130 planes need 3 words. With 6400 planes the marks
    // take 100 words and are used only if at least 100 indices were collected.
    const int numWords = (numPlanes + 63) / 64;
    if (numPlanes > 0 && numWords <= size)
    {
        zvInplaceArray<zvUint64, 64> marks;
        // Past the inline words the marks need a block; a refused one leaves the sort.
        marks.setSize(numWords);
        bool inRange = marks.getSize() == numWords;
        if (inRange)
        {
            std::memset(marks.begin(), 0, sizeof(zvUint64) * zvUint64(numWords));
            for (int k = 0; k < size; k++)
            {
                const zvUint32 v = values[k];
                if (v >= zvUint32(numPlanes))
                {
                    // An index outside the collection has no mark. The values have not been
                    // changed yet, so the sort below can still handle the complete list.
                    inRange = false;
                    break;
                }
                // Index 130 sets bit 2 of word 2, and repeated indices set the same bit again,
                // which removes duplicates.
                marks[int(v >> 6)] |= zvUint64(1) << (v & 63);
            }
        }
        if (inRange)
        {
            int numDistinct = 0;
            for (int w = 0; w < numWords; w++)
            {
                // Takes the lowest set bit and clears it on each turn, so indices come out
                // ascending. Writing over values is fine here because the marks already hold
                // everything.
                for (zvUint64 bits = marks[w]; bits != 0; bits &= bits - 1)
                {
                    values[numDistinct++] = zvUint32(64 * w + __builtin_ctzll(bits));
                }
            }
            planeIndicesOut.setSize(numDistinct);
            return ZV_SUCCESS;
        }
    }
    zvAlgorithm::quickSortUint32(values, 0, size - 1);
    // The first value is always kept. Each later one is compared with the last value kept, which
    // finds all repeats because the list is sorted.
    int numDistinct = 1;
    for (int k = 1; k < size; k++)
    {
        if (values[k] != values[numDistinct - 1])
        {
            values[numDistinct++] = values[k];
        }
    }
    planeIndicesOut.setSize(numDistinct);
    return ZV_SUCCESS;
}

zvcdPlanarGeometry::Orientation zvcdPlanarGeometry::approxClassify(PolygonId polygonId, PlaneId planeId) const
{
    Orientation o;
    approxClassify(polygonId, &planeId, 1, &o);
    return o;
}

// Classifies one polygon against several planes using its stored corner positions in plain double
// arithmetic, without an error bound. ON_PLANE is also the answer for an invalid polygon, an
// invalid or out-of-range plane, and a polygon with no usable corner.
void zvcdPlanarGeometry::approxClassify(PolygonId polygonId, const PlaneId* planeIds, int numPlanes,
                                        Orientation* orientationsOut) const
{
    const Polygon polygon = m_polys->getPolygon(polygonId);
    if (!polygon.isValid())
    {
        for (int i = 0; i < numPlanes; i++)
        {
            orientationsOut[i] = Predicates::ON_PLANE;
        }
        return;
    }
    const zvUint32 s = polygon.getSupportPlaneId();
    const zvUint32 flip = zvUint32(FLIPPED_PLANE_FLAG);
    // Read when the first plane needs the corners; the positions are read
    // unchecked below their count, which every corner is tested against.
    int n = -1;
    const zvVector4d* const positions = m_vertices ? m_vertices->begin() : ZV_NULL;
    const zvUint32 numPositions = m_vertices ? zvUint32(m_vertices->getSize()) : 0;
    for (int i = 0; i < numPlanes; i++)
    {
        const PlaneId planeId = planeIds[i];
        orientationsOut[i] = Predicates::ON_PLANE;
        if (!isValidPlaneId(s) || !isValidPlaneId(planeId))
        {
            zvHandleUtil::reportInvalid();
            continue;
        }
        // The ids differ at most in orientation, so the polygon lies in this very plane. Answering
        // by id avoids rounding errors that could put corners on either side.
        if (((s ^ planeId) & zvUint32(PLANE_ID_MASK) & ~flip) == 0)
        {
            continue;
        }
        const int index = int(planeId & kPlaneIndexMask);
        if (m_planes == ZV_NULL || index >= m_planes->getNumPlanes())
        {
            ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
            continue;
        }
        const double* e = m_planes->getPlane(index).m_dEqn;
        // A flipped id uses the stored equation with all four terms negated, which swaps front and
        // behind.
        const double sign = (planeId & flip) ? -1.0 : 1.0;
        const double a = sign * e[0], b = sign * e[1], c = sign * e[2], w = sign * e[3];
        if (n < 0)
        {
            n = m_polys->getNumBoundaryPlanes(polygonId);
        }
        int front = 0, behind = 0;
        Orientation o = Predicates::ON_PLANE;
        for (int k = 0; k < n; k++)
        {
            const zvUint32 v = polygon.getVertexId(k);
            if (v >= numPositions || v == zvUint32(zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID))
            {
                // A corner without a stored position cannot be classified.
                zvHandleUtil::reportInvalid();
                continue;
            }
            const zvVector4d& p = positions[v];
            // The grouping determines how the sum rounds; adding in another order could change the
            // sign of a distance close to zero.
            const double d = (a * p.getComponent<0>() + c * p.getComponent<2>()) + (b * p.getComponent<1>() + w);
            if (d > 0.0)
            {
                front++;
                if (behind > 0)
                {
                    o = Predicates::INTERSECT;
                    break;
                }
            }
            else if (!(d == 0.0))
            {
                behind++;
                if (front > 0)
                {
                    o = Predicates::INTERSECT;
                    break;
                }
            }
        }
        if (o != Predicates::INTERSECT)
        {
            // Corners exactly on the plane do not count: distances 0, 2, 0 give IN_FRONT_OF, while
            // 2, 0, -1 ends the loop above with INTERSECT.
            o = behind > 0 ? Predicates::BEHIND : front > 0 ? Predicates::IN_FRONT_OF : Predicates::ON_PLANE;
        }
        orientationsOut[i] = o;
    }
}

void zvcdPlanarGeometry::approximateVertex(const Plane* planes, zvVector4d& vertexOut)
{
    approximateVertexWithMargin(planes, vertexOut);
}

// Computes the common point of three planes in floating point and falls back to exact integers if
// any coordinate may be off by 1 or more. It returns true only if the floating-point result was
// used and every bound is below 0.5. Bounds of 0.3, 0.4 and 0.7 keep the fast result but return
// false.
bool zvcdPlanarGeometry::approximateVertexWithMargin(const Plane* planes, zvVector4d& vertexOut)
{
    zvcdErrorBoundedVector4d r;
    Predicates::computeIntersectionApprox(planes[0].m_dEqn, planes[1].m_dEqn, planes[2].m_dEqn, r);
    const double w = r.m_approx.getComponent<3>();
    const double ew = r.m_errorBound.getComponent<3>();
    double c[3];
    bool allWithinOne = true;
    bool allWithinHalf = true;
    for (int i = 0; i < 3; i++)
    {
        c[i] = r.m_approx.getComponent(i) / w;
        // Adds up the rounding of the division, the error of the numerator and the error of w
        // scaled by the coordinate. If w is 0, the bound is not a finite number and the exact path
        // is taken.
        const double bound =
            Predicates::ulp(c[i]) + std::fabs(r.m_errorBound.getComponent(i) / w) + std::fabs(c[i] * (ew / w));
        // The distance filter of the predicates counts on every coordinate
        // within 1 unit, so one loose coordinate sends the vertex down the
        // exact path; a NaN bound fails the test too.
        allWithinOne = allWithinOne && bound < 1.0;
        allWithinHalf = allWithinHalf && bound < 0.5;
    }
    if (allWithinOne)
    {
        vertexOut.set(c[0], c[1], c[2], c[2]);
        return allWithinHalf;
    }
    zvIntVector iv;
    computeIntegerVertex(planes, iv);
    vertexOut.set(double(iv.getComponent<0>()), double(iv.getComponent<1>()), double(iv.getComponent<2>()),
                  double(iv.getComponent<3>()));
    return false;
}

// Solves the intersection in 256-bit integers and converts each ratio to an int. The last
// component repeats z, just as approximateVertexWithMargin does.
void zvcdPlanarGeometry::computeIntegerVertex(const Plane* planes, zvIntVector& vertexOut)
{
    zvSimdInt256 x, y, z, w;
    Predicates::computeIntersectionExact(planes, &x, &y, &z, &w);
    // w is the common denominator, so the test has to come before the ratios. Without a common
    // point the result is the zero vector.
    if (w.equalZero().anyIsSet())
    {
        // Three planes without one common point have no vertex.
        ZV_ASSERT(0x65C143C8, false, "!b.equalZero().anyIsSet()");
        vertexOut.set(0, 0, 0, 0);
        return;
    }
    const int ix = Predicates::exactRatioToReal(x, w);
    const int iy = Predicates::exactRatioToReal(y, w);
    const int iz = Predicates::exactRatioToReal(z, w);
    vertexOut.set(ix, iy, iz, iz);
}
