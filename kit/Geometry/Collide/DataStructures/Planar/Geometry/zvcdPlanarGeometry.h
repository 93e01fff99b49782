#pragma once

// A set of exact convex polygons over a shared planes collection. A polygon
// is a support plane and a ring of boundary planes in a block of the polygon
// store, its id the block's address; its corners are plane triples, whose
// double positions a vertex storage caches for the cheap filters.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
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
        ~VertexStorage() override
        {
            clearAndDeallocate();
            m_checked.clearAndDeallocate();
        }
        VertexStorage(const VertexStorage&) = delete;
        VertexStorage& operator=(const VertexStorage&) = delete;

        /// A position that was computed from, or passed the cache check
        /// against, the corner of these plane ids (of the planes under
        /// serial m_checkedSerial), with its coordinates as they were then.
        struct CheckedCorner
        {
            zvUint32 m_ids[3];
            double m_position[3];
        };
        /// Whether vertex v still holds the checked coordinates for the corner ids.
        /// planesSerial is the planes collection's getSerial(). Neither is
        /// thread-safe: a storage is read and written by one thread at a time.
        bool isChecked(zvUint32 v, const zvUint32* ids, zvUint32 planesSerial) const;
        /// withinHalf: the position is within half a unit of the corner on
        /// every axis, so it stands for the corner of these three planes in
        /// any order and either orientation (a split's new corner belongs to
        /// two parts, each walking its planes in another order).
        void markChecked(zvUint32 v, const zvUint32* ids, zvUint32 planesSerial, bool withinHalf = false);
        void clearChecked();

        /// By vertex id: a slot whose planes and position are those of its
        /// entry needs no recomputation, since the approximation is a
        /// function of the planes. Split parts inherit most of their corners
        /// unchanged, so each is recomputed once instead of at every split.
        zvArray<CheckedCorner> m_checked;
        /// 0 when there are no records.
        zvUint32 m_checkedSerial = 0;
    };

    /// Its own empty polygon store and vertex storage; a capacity other than
    /// 0 gives the store one free block of that many words. Any pointer may be null.
    zvcdPlanarGeometry(zvcdPlanarGeometryPlanesCollection* planes, int initialPolygonCapacity = 0,
                       zvcdPlanarEntityDebugger* debugger = ZV_NULL);
    ~zvcdPlanarGeometry() override;
    /// Leaves every member to the loader; constructLoaded completes the object.
    explicit zvcdPlanarGeometry(zvFinishFlag f) : zvcdPlanarEntity(f) {}

    zvcdPlanarGeometry(const zvcdPlanarGeometry&) = delete;
    zvcdPlanarGeometry& operator=(const zvcdPlanarGeometry&) = delete;

    /// A geometry over an existing polygon store, without vertex storage. The caller owns the reference.
    static zvcdPlanarGeometry* createShared(zvcdPlanarGeometryPlanesCollection* planes,
                                            zvcdPlanarGeometryPolygonCollection* polys,
                                            zvcdPlanarEntityDebugger* debugger);
    /// Shares other's planes and debugger and owns copies of its polygons and
    /// vertices: every polygon and vertex id stays valid. The caller owns the reference; null, reported,
    /// when the heap refuses the copy.
    static zvcdPlanarGeometry* createCopy(const zvcdPlanarGeometry& other);
    /// Replaces the vertex storage by a copy of other's; a failure when the heap refuses it.
    zvResult copyVerticesFrom(const zvcdPlanarGeometry& other);

    ZV_FORCE_INLINE zvcdPlanarGeometryPlanesCollection* getPlanesCollection() const { return m_planes; }
    ZV_FORCE_INLINE zvcdPlanarGeometryPolygonCollection* getPolygons() const { return m_polys; }
    ZV_FORCE_INLINE VertexStorage* getVertices() const { return m_vertices; }
    /// The new collection gains a reference before the old one loses its own.
    void setPlanesCollection(zvcdPlanarGeometryPlanesCollection* planes) { setPlanesCollection(planes, ZV_NULL); }

    /// Appends every polygon id, ascending.
    /// ZV_FAILURE, with the ids appended so far, when the heap refuses the list room for the next.
    zvResult collectAllPolygons(zvArray<PolygonId>& polygonIdsOut) const;
    /// Frees the listed polygons, last entry first; an id that names no
    /// polygon is reported and passed over.
    void removePolygons(const zvArray<PolygonId>& polygonIds);
    /// Frees every polygon not listed. The list should ascend; one that does
    /// not is reported once and still keeps exactly the listed polygons.
    void keepPolygons(const zvArray<PolygonId>& polygonIds);
    /// The sorted distinct plane indices of the listed polygons' support
    /// planes, and of their boundary planes when asked. A failure, reported, with the
    /// output empty when the heap refused it room.
    zvResult collectPolygonPlanes(const zvArray<PolygonId>& polygonIds, zvArray<int>& planeIndicesOut,
                                  bool includeBoundaryPlanes) const;
    /// The side of the plane on which the polygon's stored vertices lie, INTERSECT for both; inexact.
    Orientation approxClassify(PolygonId polygonId, PlaneId planeId) const;
    /// The same against each of the planes, the polygon read once.
    void approxClassify(PolygonId polygonId, const PlaneId* planeIds, int numPlanes,
                        Orientation* orientationsOut) const;

    /// The corner of planes[0..2] in the integer domain, (x, y, z, z): the
    /// double quotients when every coordinate is known within 1 unit, else
    /// the truncated exact quotients.
    static void approximateVertex(const Plane* planes, zvVector4d& vertexOut);
    /// The corner of planes[0..2] truncated toward zero, (x, y, z, z); planes
    /// without one common point are reported and give zeros.
    static void computeIntegerVertex(const Plane* planes, zvIntVector& vertexOut);
    /// That corner in world space: offset + corner / scale, in single precision.
    static void computeWorldVertex(const zvcdPlanarGeometryPlanesCollection& planes, const Plane* triple,
                                   zvVector4f& cornerOut);

    // Vertex cache and extraction.

    /// Gives every slot of the polygon without a vertex a new one; others keep theirs.
    /// False when the heap refused a vertex: that slot and the later ones stay without.
    bool computePolygonVertices(PolygonId polygonId);
    /// Drops every cached vertex and gives each slot a fresh one, polygon
    /// after polygon in id order; creates the storage when missing. A failure when
    /// the heap refused the storage or a vertex: no slot has a vertex then.
    zvResult rebuildVertexStorage(int expectedNumVertices = 0);
    /// Reports "Invalid caches value!!" for a slot whose vertex lies more than
    /// 2 units from a recomputation. Const on the geometry, yet it writes the
    /// corner records of the vertex storage, which split parts share: run it
    /// on one thread at a time for every geometry over that storage.
    void checkPolygonVertexCache(PolygonId polygonId) const;
    /// Completes a geometry loaded in place (after zvFinishInPlace): no
    /// debugger, no vertices; when finishing, a broken block chain or a plane
    /// id outside the planes collection is reported once and leaves an empty
    /// polygon store, then the vertices are rebuilt.
    void constructLoaded(int finishFlag);
    /// Not supported: reported, and the cached vertices stay on the shared
    /// planes, which one geometry cannot move.
    void applyTransform(const zvQTransformf& transform, bool applyRotation);
    /// All polygons as a fan per polygon over merged exact world corners;
    /// replaces the vertices, appends triangles whose material is the polygon id.
    void extractGeometry(zvGeometry& geometryOut) const override;
    /// One polygon: one vertex per corner, triangles appended.
    void extractPolygonGeometry(PolygonId polygonId, zvGeometry& geometryOut) const;
    /// The listed polygons, one vertex per corner; the output is cleared first.
    void extractPolygonsGeometry(const zvArray<PolygonId>& polygonIds, zvGeometry& geometryOut) const;

    // Exact classification, splitting and clipping.

    /// The side of the plane the polygon lies on, decided exactly.
    Orientation classify(PolygonId polygonId, PlaneId planeId) const;
    /// Cuts the polygon by the plane into new polygons behind (inside) and in
    /// front (outside); 0 for an empty side. The polygon itself stays.
    void split(PolygonId polygonId, PlaneId splitPlaneId, PolygonId& splitInside, PolygonId& splitOutside);
    /// classify, and split as above when the polygon crosses the plane (else
    /// both parts 0): the sides of the corners are found once for both.
    Orientation classifyOrSplit(PolygonId polygonId, PlaneId planeId, PolygonId& splitInside, PolygonId& splitOutside);
    /// Clips the polygon of the support plane and the boundaries in
    /// *boundsA by each clip plane, keeping the part behind them all. The
    /// pointers are exchanged as it works: read the result through boundsB.
    /// Both buffers hold numBounds + numClipPlanes ids. Returns the count.
    int clipPolygonBounds(PlaneId supportPlaneId, PlaneId*& boundsA, PlaneId*& boundsB, int numBounds,
                          const PlaneId* clipPlaneIds, int numClipPlanes) const;

    // Coplanar overlap and convexity.

    /// Whether two coplanar polygons of this geometry share interior points.
    bool polygonsOverlap(PolygonId polygonIdA, PolygonId polygonIdB) const;
    /// The same without stored vertices, for polygons of two geometries on one
    /// planes collection; geometries on different collections give false.
    static bool polygonsOverlapExact(const zvcdPlanarGeometry& geomA, PolygonId polygonIdA,
                                     const zvcdPlanarGeometry& geomB, PolygonId polygonIdB);
    /// Reports "Polygon not convex!!!!" when a vertex lies in front of a boundary plane.
    void checkPolygonConvexity(PolygonId polygonId) const;

    // Plane and material remapping.

    /// Points the geometry at newPlanes, rewriting every plane id through
    /// remapTable (indexed by old plane index) when both are given and the
    /// collection changes. A reached entry that is invalid or outside newPlanes
    /// is reported and nothing changes.
    void setPlanesCollection(zvcdPlanarGeometryPlanesCollection* newPlanes, const zvUint32* remapTable);
    /// Welds the shared planes collection and rewrites this geometry. Other
    /// holders of the collection need the remap: without remapOut a shared
    /// collection is reported and left alone.
    zvResult weldPlanes(zvArray<int>* remapOut);
    /// Moves every plane index above the six bounds by offset.
    void offsetPlaneIds(int offset);
    /// False when some polygon names a plane the collection does not hold.
    bool checkPlaneIds() const;
    void collectUsedPlanes(zvBitField& usedPlanesOut) const;
    /// Rewrites every material id through the table; a material outside it or
    /// without a new value is reported and kept.
    void remapMaterialIds(const zvArray<zvUint32>& remapTable);
    /// Sets the bit of every valid material id (below 0x0FFFFFFF).
    void collectUsedMaterials(zvBitField& usedMaterialsOut) const;
    bool hasPolygonsWithInvalidMaterial() const;

    // Polygon transfer.

    /// Copies the listed polygons of source (on this planes collection) with
    /// their cached vertices, reversed when asked; outIds[i] is the copy of ids[i].
    /// A failure when the heap refused a polygon or its vertices: the copy stops
    /// there, the polygons copied so far kept and the rest of outIds 0.
    zvResult appendPolygonsFrom(const zvcdPlanarGeometry& source, const zvArray<PolygonId>& ids, bool reverse,
                                zvArray<PolygonId>& outIds, zvUint32 materialOffset);
    /// The same for a source on another planes collection: plane ids go through
    /// remapTable, missing planes are appended here and entered in the table.
    /// A non-zero supportLimit copies only polygons whose support is already
    /// mapped below it. outIds lists the copies, last listed first. Fails as
    /// appendPolygonsFrom does, and when the collection is refused a plane.
    zvResult appendPolygonsFromRemapped(const zvcdPlanarGeometry& source, zvArray<zvUint32>& remapTable,
                                        zvUint32 supportLimit, const zvArray<PolygonId>& ids,
                                        zvArray<PolygonId>& outIds, bool reverse, zvUint32 materialOffset);

    /// Public for reflection; use the accessors otherwise.
    zvcdPlanarGeometryPlanesCollection* m_planes;
    zvcdPlanarGeometryPolygonCollection* m_polys;
    VertexStorage* m_vertices;

private:
    /// split's work once the side of every corner is known (o[k] for corner k).
    /// n is the polygon's number of boundary planes.
    void splitClassified(PolygonId polygonId, PlaneId splitPlaneId, const Orientation* o, int n,
                         PolygonId& splitInside, PolygonId& splitOutside);
    zvcdPlanarGeometry(zvcdPlanarGeometryPlanesCollection* planes, zvcdPlanarGeometryPolygonCollection* polys,
                       VertexStorage* vertices, zvcdPlanarEntityDebugger* debugger);
    /// Appends the approximate vertex of every slot (or of the slots without one) and names it there.
    /// n is the polygon's number of boundary planes, -1 to read it.
    bool appendPolygonVertices(PolygonId polygonId, bool onlyMissing, int n = -1);
    /// Allocates a polygon block for n boundaries with cleared cell ids; 0 when the store is full.
    PolygonId allocPolygon(int n, zvUint32 materialId, zvUint32 supportPlaneId);
    /// approximateVertex, true when it took the double quotients with every
    /// bound below 1/2: the same planes in another order or with one flipped
    /// give bounds that differ only by rounding, so the same quotients.
    static bool approximateVertexWithMargin(const Plane* planes, zvVector4d& vertexOut);
    /// The cache check where repeated[k] marks a slot whose stored vertex is
    /// already the recomputation bit for bit (same planes in the same order,
    /// or one of them flipped): only its finiteness is left to test there.
    /// n is the polygon's number of boundary planes, -1 to read it.
    void checkPolygonVertexCache(PolygonId polygonId, const bool* repeated, int n = -1) const;
    /// Frees the polygon ids[i] for the ascending ids, walking from the top.
    void keepSortedPolygons(const zvUint32* ids, int numIds, bool reportMissing);
};
