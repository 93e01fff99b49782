#pragma once

// A set of coplanar polygons of a planar geometry in shared-vertex form:
// distinct vertices (plane triples), distinct lines (plane pairs), edges
// between neighbouring vertices of one line and, per polygon, the closed
// cycle of its directed boundary edges. Everything stays exact: records name
// planes of the source's planes collection, a rounded position per vertex
// only narrows the candidates of the exact tests.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/zvHandle.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollection.h>

/// Integer box, min row then max row; lanes x, y, z and a fourth lane.
struct alignas(16) zvcdIntAabb
{
    zvInt32 m_min[4];
    zvInt32 m_max[4];
};

class zvcdVertexGeometry : public zvcdPlanarEntity
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdVertexGeometry)

    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPrimitives::PlaneId PlaneId;

    struct LineIdDiscriminant;
    struct EdgeIdDiscriminant;
    typedef zvHandle<zvInt32, -1, LineIdDiscriminant> LineId;
    typedef zvHandle<zvInt32, -1, EdgeIdDiscriminant> EdgeId;

    /// Directed edge ids: the edge in bits 0-27, bit 28 set when the polygon
    /// runs the edge from its second vertex to its first.
    enum EdgeIdConstants
    {
        FLIPPED_EDGE_BIT = 28,
        FLIPPED_EDGE_FLAG = 1 << FLIPPED_EDGE_BIT,
        EDGE_ID_MASK = FLIPPED_EDGE_FLAG - 1,
    };

    /// Three unflipped plane ids, ascending; own id; rounded x, y, z and an unread lane.
    struct alignas(16) Vertex
    {
        zvInt32 m_planeIds[3];
        zvInt32 m_id;
        zvInt32 m_position[4];
    };
    /// Two unflipped plane ids, ascending; a reserved 0; own id.
    struct alignas(16) Line
    {
        zvInt32 m_planeIds[2];
        zvInt32 m_reserved;
        zvInt32 m_id;
    };
    /// The two end vertices, ascending; the carrying line; own id.
    struct alignas(16) Edge
    {
        zvInt32 m_vertexIds[2];
        zvInt32 m_lineId;
        zvInt32 m_id;
    };
    static_assert(sizeof(Vertex) == 32 && sizeof(Line) == 16 && sizeof(Edge) == 16, "records are 8, 4 and 4 words");

    /// A view on one vertex-polygon block: material, source polygon id, then
    /// the directed boundary edges. Getters read the low 29 bits, setters
    /// keep each word's flags.
    class VPolygon
    {
    public:
        enum
        {
            BOUNDARY_EDGES_OFFSET = 2,
        };

        explicit VPolygon(zvUint32* words) : m_words(words) {}

        ZV_FORCE_INLINE zvUint32 getMaterialId() const { return get(0); }
        ZV_FORCE_INLINE zvUint32 getSourcePolygonId() const { return get(1); }
        /// Words after word 1 up to the one with END_PAYLOAD_FLAG.
        int getNumEdges() const;
        ZV_FORCE_INLINE zvUint32 getEdgeId(int k) const { return get(BOUNDARY_EDGES_OFFSET + k); }
        ZV_FORCE_INLINE void setEdgeId(int k, zvUint32 directedEdgeId)
        {
            set(BOUNDARY_EDGES_OFFSET + k, directedEdgeId);
        }
        ZV_FORCE_INLINE const zvUint32* getWords() const { return m_words; }

    private:
        ZV_FORCE_INLINE zvUint32 get(int i) const { return m_words[i] & zvcdPlanarGeometryPrimitives::PAYLOAD_MASK; }
        ZV_FORCE_INLINE void set(int i, zvUint32 v)
        {
            const zvUint32 flags = zvcdPlanarGeometryPrimitives::BLOCK_FLAGS_MASK;
            m_words[i] = (m_words[i] & flags) | (v & ~flags);
        }

        zvUint32* m_words;
    };

    /// The block store of vertex polygons; a polygon id is its block address.
    class VPolygonCollectionBase : public zvcdPlanarGeometryPrimitives::Collection<28>
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdVertexGeometry::VPolygonCollectionBase)

        typedef zvcdPlanarGeometryPrimitives::Collection<28> Base;
        struct VPolygonIdDiscriminant;
        /// A block address; 0 is no polygon.
        typedef zvUint32 VPolygonId;

        VPolygonCollectionBase() { clear(); }
        /// Same words at the same addresses: every polygon id of other stays valid.
        VPolygonCollectionBase(const VPolygonCollectionBase& other) : Base()
        {
            clear();
            copyFrom(other);
        }
        ~VPolygonCollectionBase() override {}

        ZV_FORCE_INLINE VPolygon getPolygon(VPolygonId id)
        {
            return VPolygon(reinterpret_cast<zvUint32*>(getWords()) + id);
        }
        ZV_FORCE_INLINE const VPolygon getPolygon(VPolygonId id) const
        {
            return VPolygon(const_cast<zvUint32*>(reinterpret_cast<const zvUint32*>(getWords())) + id);
        }
        ZV_FORCE_INLINE VPolygonId getFirstPolygonId() const { return getNextAllocatedBlock(0); }
        ZV_FORCE_INLINE VPolygonId getNextPolygonId(VPolygonId id) const { return getNextAllocatedBlock(id); }
    };

    class VPolygonCollection : public VPolygonCollectionBase
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdVertexGeometry::VPolygonCollection)

        VPolygonCollection() {}
        ~VPolygonCollection() override {}

        /// A block for numEdges boundary words after the material and source
        /// polygon words, END_PAYLOAD_FLAG on its last payload word; the caller
        /// writes the edges. 0 when the store cannot grow.
        VPolygonId allocPolygon(zvUint32 materialId, zvUint32 sourcePolygonId, int numEdges);
    };
    typedef VPolygonCollectionBase::VPolygonId VPolygonId;

    /// A vertex on a line, by id.
    struct Incidence
    {
        zvInt32 m_vertexId;
        zvInt32 m_lineId;
    };

    /// Orders plane ids by where the line of A and B crosses them: p before q
    /// when the crossing of p lies behind q.
    struct CollinearVertexLess
    {
        CollinearVertexLess(const Plane& a, const Plane& b, const zvcdPlanarGeometryPlanesCollection& planes)
            : m_a(a), m_b(b), m_planes(&planes)
        {
        }
        bool operator()(zvUint32 p, zvUint32 q) const;

        Plane m_a;
        Plane m_b;
        const zvcdPlanarGeometryPlanesCollection* m_planes;
    };

    /// Holds references to planes and debugger (either may be null).
    zvcdVertexGeometry(zvcdPlanarGeometryPlanesCollection* planes, zvcdPlanarEntityDebugger* debugger);
    ~zvcdVertexGeometry() override;
    zvcdVertexGeometry(const zvcdVertexGeometry&) = delete;
    zvcdVertexGeometry& operator=(const zvcdVertexGeometry&) = delete;

    /// The listed polygons of geometry with welded vertices, merged lines and
    /// edges split where another polygon's vertex lies on them. The caller
    /// owns the reference. Refused its lists, it says so and is empty; refused
    /// the object itself, it says so and is null.
    static zvcdVertexGeometry* createFromPlanarGeometry(const zvcdPlanarGeometry& geometry,
                                                        const zvArray<zvcdPlanarGeometry::PolygonId>& polygonIds);
    /// The same for every polygon of geometry.
    static zvcdVertexGeometry* createFromPlanarGeometry(const zvcdPlanarGeometry& geometry);

    /// Appends every vertex-polygon id, ascending; ZV_FAILURE, with the ids so far, when the heap refuses the
    /// list room for the next.
    zvResult collectPolygons(zvArray<zvUint32>& polygonIdsOut) const;
    ZV_FORCE_INLINE zvResult collectAllPolygons(zvArray<zvUint32>& polygonIdsOut) const
    {
        return collectPolygons(polygonIdsOut);
    }

    ZV_FORCE_INLINE zvcdPlanarGeometryPlanesCollection* getPlanesCollection() const { return m_planes; }
    ZV_FORCE_INLINE const VPolygon getPolygon(VPolygonId id) const { return m_polys.getPolygon(id); }
    /// The vertex a directed edge starts from and the one it ends at.
    ZV_FORCE_INLINE int getStartVertex(zvUint32 directedEdgeId) const
    {
        const Edge& e = m_edges[int(directedEdgeId & EDGE_ID_MASK)];
        return (directedEdgeId & FLIPPED_EDGE_FLAG) ? e.m_vertexIds[1] : e.m_vertexIds[0];
    }
    ZV_FORCE_INLINE int getEndVertex(zvUint32 directedEdgeId) const
    {
        const Edge& e = m_edges[int(directedEdgeId & EDGE_ID_MASK)];
        return (directedEdgeId & FLIPPED_EDGE_FLAG) ? e.m_vertexIds[0] : e.m_vertexIds[1];
    }

    /// Whether the point of a's three plane ids lies on b's three planes (flags honoured).
    static bool verticesCoincide(const zvcdPlanarGeometryPlanesCollection& planes, const zvInt32* a, const zvInt32* b);
    /// Whether both planes of b contain the line of a's two planes.
    static bool linesCoincide(const zvcdPlanarGeometryPlanesCollection& planes, const zvInt32* a, const zvInt32* b);

    // Merges of records with equal keys and the remaps of their references;
    // a remap holds the new id of every old id.

    // The construction steps return ZV_FAILURE when the heap refuses them their lists; the geometry may then
    // be half made, and the construction gives an empty one.
    zvResult removeDuplicateVertices();
    zvResult removeDuplicateLines();
    zvResult removeDuplicateEdges();
    /// ZV_FAILURE, nothing changed, when its scratch is refused.
    zvResult remapEdgeVertices(const zvArray<int>& remap);
    void remapEdgeLines(const zvArray<int>& remap);
    void remapPolygonEdges(const zvArray<int>& remap);

    // The construction steps.

    /// Vertex polygons of the listed planar polygons, one new vertex, line and
    /// edge per corner and side, before any merge.
    zvResult appendPlanarPolygons(const zvcdPlanarGeometry& geometry,
                              const zvArray<zvcdPlanarGeometry::PolygonId>& polygonIds);

    /// Joins vertices of different plane triples that are the same exact point; ZV_FAILURE, the
    /// geometry unchanged, when the heap refuses its lists.
    zvResult weldCoincidentVertices();
    /// Joins lines of different plane pairs with equal direction keys that are the same exact line.
    zvResult mergeCoincidentLines();
    /// Splits every edge at the vertices of its line that lie between its ends.
    zvResult splitEdgesAtCollinearVertices();
    /// Per polygon, ascending id: its rounded corners' box padded by 1, the id in the min row's fourth lane.
    zvResult computePolygonAabbs(zvArray<zvcdIntAabb>& boundsOut) const;
    /// Appends {v, l} for every line l of a polygon whose box holds v that v lies on exactly.
    zvResult collectVertexLines(int v, const zvArray<zvcdIntAabb>& bounds, zvArray<Incidence>& incidences) const;
    /// The same for every vertex, finding the boxes that hold each vertex by
    /// a sweep instead of testing all of them: the same incidences, in
    /// another order. splitEdgesAtCollinearVertices uses it.
    zvResult collectAllVertexLinesSwept(const zvArray<zvcdIntAabb>& bounds, zvArray<Incidence>& incidences) const;
    /// Orders the count incidences of one line along the line.
    zvResult sortCollinearVertices(int count, Incidence* incidences) const;

    /// Public for the simplifier and tests; use the operations otherwise.
    zvcdPlanarGeometryPlanesCollection* m_planes;
    zvArray<Vertex> m_vertices;
    zvArray<Line> m_lines;
    zvArray<Edge> m_edges;
    VPolygonCollection m_polys;

private:
    /// Reads the plane of an id into out.
    ZV_FORCE_INLINE void fetchPlane(zvInt32 id, Plane& out) const { m_planes->getPlane(PlaneId(id), out); }
};
