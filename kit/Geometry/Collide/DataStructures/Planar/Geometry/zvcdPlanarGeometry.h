#pragma once

// A set of exact convex polygons over a shared planes collection. A polygon
// is a support plane and a ring of boundary planes in a block of the polygon
// store, its id the block's address; its corners are plane triples, whose
// double positions a vertex storage caches for the cheap filters.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPolygonCollection.h>
#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarEntity.h>

/// The calling thread's heap handing out 32-byte aligned blocks: the heap's
/// own are 16-byte aligned, too little for arrays of four-double vectors.
struct zvcdAlignedHeapAllocator
{
    class Allocator final : public zvMemoryAllocator
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdAlignedHeapAllocator::Allocator)

        void* allocateBlock(int size) override;
        void freeBlock(void* p, int size) override;
        void getStatistics(MemoryStatistics& stats) const override;
        int getAllocatedSize(const void* p, int size) const override;
    };

    static inline Allocator s_alloc;
    static ZV_FORCE_INLINE zvMemoryAllocator& get() { return s_alloc; }
};

class zvcdPlanarGeometry : public zvcdPlanarEntity
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarGeometry)

    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPrimitives::PlaneId PlaneId;
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;
    typedef zvcdPlanarGeometryPolygonCollection::Polygon Polygon;
    typedef zvcdPlanarGeometryPredicates::Orientation Orientation;

    /// The approximate corner positions of a geometry's polygons; a vertex id
    /// is an index. Never stored: a loaded geometry rebuilds it.
    struct VertexStorage : public zvReferencedObject, public zvArray<zvVector4d, zvcdAlignedHeapAllocator>
    {
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarGeometry::VertexStorage)

        VertexStorage() {}
        ~VertexStorage() override { clearAndDeallocate(); }
        VertexStorage(const VertexStorage&) = delete;
        VertexStorage& operator=(const VertexStorage&) = delete;
    };

    /// Its own empty polygon store and vertex storage; a capacity other than
    /// 0 gives the store one free block of that many words. Any pointer may be null.
    zvcdPlanarGeometry(zvcdPlanarGeometryPlanesCollection* planes, int initialPolygonCapacity = 0,
                       zvcdPlanarEntityDebugger* debugger = ZV_NULL);
    ~zvcdPlanarGeometry() override;

    zvcdPlanarGeometry(const zvcdPlanarGeometry&) = delete;
    zvcdPlanarGeometry& operator=(const zvcdPlanarGeometry&) = delete;

    /// A geometry over an existing polygon store, without vertex storage. The caller owns the reference.
    static zvcdPlanarGeometry* createShared(zvcdPlanarGeometryPlanesCollection* planes,
                                            zvcdPlanarGeometryPolygonCollection* polys,
                                            zvcdPlanarEntityDebugger* debugger);
    /// Shares other's planes and debugger and owns copies of its polygons and
    /// vertices: every polygon and vertex id stays valid. The caller owns the reference.
    static zvcdPlanarGeometry* createCopy(const zvcdPlanarGeometry& other);
    /// Replaces the vertex storage by a copy of other's.
    void copyVerticesFrom(const zvcdPlanarGeometry& other);

    ZV_FORCE_INLINE zvcdPlanarGeometryPlanesCollection* getPlanesCollection() const { return m_planes; }
    ZV_FORCE_INLINE zvcdPlanarGeometryPolygonCollection* getPolygons() const { return m_polys; }
    ZV_FORCE_INLINE VertexStorage* getVertices() const { return m_vertices; }
    /// The new collection gains a reference before the old one loses its own.
    void setPlanesCollection(zvcdPlanarGeometryPlanesCollection* planes);

    /// Appends every polygon id, ascending.
    void collectAllPolygons(zvArray<PolygonId>& polygonIdsOut) const;
    /// Frees the listed polygons, last entry first; an id that names no
    /// polygon is reported and passed over.
    void removePolygons(const zvArray<PolygonId>& polygonIds);
    /// Frees every polygon not listed. The list should ascend; one that does
    /// not is reported once and still keeps exactly the listed polygons.
    void keepPolygons(const zvArray<PolygonId>& polygonIds);
    /// The sorted distinct plane indices of the listed polygons' support
    /// planes, and of their boundary planes when asked.
    void collectPolygonPlanes(const zvArray<PolygonId>& polygonIds, zvArray<int>& planeIndicesOut,
                              bool includeBoundaryPlanes) const;
    /// The side of the plane on which the polygon's stored vertices lie, INTERSECT for both; inexact.
    Orientation approxClassify(PolygonId polygonId, PlaneId planeId) const;

    /// The corner of planes[0..2] in the integer domain, (x, y, z, z): the
    /// double quotients when every coordinate is known within 1 unit, else
    /// the truncated exact quotients.
    static void approximateVertex(const Plane* planes, zvVector4d& vertexOut);
    /// The corner of planes[0..2] truncated toward zero, (x, y, z, z); planes
    /// without one common point are reported and give zeros.
    static void computeIntegerVertex(const Plane* planes, zvIntVector& vertexOut);

    /// Public for reflection; use the accessors otherwise.
    zvcdPlanarGeometryPlanesCollection* m_planes;
    zvcdPlanarGeometryPolygonCollection* m_polys;
    VertexStorage* m_vertices;

private:
    zvcdPlanarGeometry(zvcdPlanarGeometryPlanesCollection* planes, zvcdPlanarGeometryPolygonCollection* polys,
                       VertexStorage* vertices, zvcdPlanarEntityDebugger* debugger);
    /// Frees the polygon ids[i] for the ascending ids, walking from the top.
    void keepSortedPolygons(const zvUint32* ids, int numIds, bool reportMissing);
};
