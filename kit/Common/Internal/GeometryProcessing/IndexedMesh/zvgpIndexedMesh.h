#pragma once

// Topology-only triangle mesh over caller vertex indices: corners with equal
// indices share a vertex, and two triangles using an edge in opposite
// directions become twins. Callers key their own geometric data by vertex
// index and triangle id.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Internal/GeometryProcessing/AbstractMesh/zvgpAbstractMesh.h>

class zvGeometry;

namespace zvgpIndexedMeshDefinitions
{
    struct Vertex : zvgpAbstractMeshVertex<Vertex>
    {
        /// The caller's vertex index (the vertex map's key).
        zvInt32 m_index;
        /// The vertex count right after allocation, minus 1.
        zvInt32 m_number;
        /// Triangle corners referencing the vertex.
        zvInt32 m_numTriangles;

        /// Unsigned index order: picks the half-edge that stands for an undirected edge.
        static int compareOrder(const Vertex& a, const Vertex& b)
        {
            const zvUint32 ia = zvUint32(a.m_index), ib = zvUint32(b.m_index);
            return ia < ib ? -1 : int(ia > ib);
        }
    };

    struct Triangle : zvgpAbstractMeshTriangle<Vertex, Triangle>
    {
        /// Bits 0-2: the set fill does not cross edge 0, 1, 2; bit 3: no set links.
        enum
        {
            FLAG_SET_LINKS_OFF = 8,
            FLAG_STRIP_MARK = 16
        };

        zvInt32 m_id;
        zvInt32 m_set;
        zvInt32 m_material;
        zvUint32 m_flags;
        /// The triangle count right after allocation, minus 1.
        zvInt32 m_number;
    };

    typedef zvgpTopology::Edge<Triangle> Edge;
} // namespace zvgpIndexedMeshDefinitions

class zvgpIndexedMesh : public zvgpAbstractMesh<zvgpIndexedMeshDefinitions::Edge, zvgpIndexedMeshDefinitions::Vertex,
                                                zvgpIndexedMeshDefinitions::Triangle, zvContainerHeapAllocator>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvgpIndexedMesh)

    typedef zvgpIndexedMeshDefinitions::Edge Edge;
    typedef zvgpIndexedMeshDefinitions::Vertex Vertex;
    typedef zvgpIndexedMeshDefinitions::Triangle Triangle;

    static constexpr int NUM_OPEN_EDGE_BUCKETS = 1031;

    /// The half-edges that found no twin while appending, hashed by their vertex indices.
    class OpenEdgeTable
    {
    public:
        OpenEdgeTable() = default;
        ~OpenEdgeTable() { clear(); }
        OpenEdgeTable(const OpenEdgeTable&) = delete;
        OpenEdgeTable& operator=(const OpenEdgeTable&) = delete;

        /// Exactly n empty buckets; earlier bucket storage is freed.
        void init(int numBuckets);
        /// No buckets at all.
        void clear();
        void insert(const Edge& e);
        /// The first entry of e's bucket running opposite to e; an edge without triangle when none.
        Edge find(const Edge& e) const;
        /// Drops the first entry running opposite to e.
        void remove(const Edge& e);
        /// Drops the entry naming exactly e (used when e's triangle goes away); false when absent.
        bool removeExact(const Edge& e);

        zvArray<Edge>& bucket(const Edge& e) { return bucket(edgeKey(e)); }
        zvArray<Edge>& bucket(zvUint32 key);
        const zvArray<Edge>& bucket(const Edge& e) const { return const_cast<OpenEdgeTable*>(this)->bucket(e); }

        /// False when the heap refused the buckets: nothing can be listed.
        bool hasBuckets() const { return !m_buckets.isEmpty(); }

        zvArray<zvArray<Edge>> m_buckets;
        zvInt32 m_numItems = 0;
        /// What a lookup in a table without buckets answers: no entry.
        zvArray<Edge> m_none;
    };

    /// Stops the set flood fill at chosen edges; the base stops nowhere.
    class EdgeBarrier
    {
    public:
        virtual ~EdgeBarrier() = default;
        virtual bool isBarrier(const Triangle*, int) const { return false; }
    };

    class IVertexRemoval
    {
    public:
        virtual ~IVertexRemoval() = default;
        virtual void vertexRemoved(Vertex* v) = 0;
    };

    class ITriangleRemoval : public IVertexRemoval
    {
    public:
        virtual void triangleRemoved(Triangle* t) = 0;
    };

    /// Asked before a collapse and told of every element it removes and every edge pair it joins.
    class IEdgeCollapse : public ITriangleRemoval
    {
    public:
        /// The ring may be read, not changed.
        virtual bool canCollapse(const zvArray<Triangle*>& ring, const Vertex* removed, const Vertex* kept) = 0;
        virtual void edgesBound(Triangle* t, int i, Triangle* u, int j) = 0;
    };

    /// Ring arrays of the usual vertex valences need no heap.
    typedef zvInplaceArray<Triangle*, 64> Ring;

    zvgpIndexedMesh();
    ~zvgpIndexedMesh() override;

    /// Empties the mesh and prepares the open-edge table.
    void reset() override;

    /// The new triangle, or null when two indices are equal, an index is -1 or memory ran out
    /// (the id is then recorded in m_rejectedTriangles).
    Triangle* appendTriangle(zvInt32 i0, zvInt32 i1, zvInt32 i2, zvInt32 id, zvInt32 material, zvUint32 flags);
    /// Triangle t of the geometry with id t, its material and no flags. A failure when a triangle was
    /// refused for memory (or the mesh is edited): the append stops there, keeping what it appended.
    zvResult appendFromGeometry(const zvGeometry& geometry);
    /// The other mesh's triangles in its used-list order, with their ids and materials; fails as
    /// appendFromGeometry does.
    zvResult appendFromMesh(const zvgpIndexedMesh& other);

    /// Numbers the connected sets and fills m_setLinks.
    void computeSets(const EdgeBarrier& barrier);
    void collectSetTriangles(int set, zvArray<Triangle*>& out) const;
    /// Each corner vertex of the set once, in order of first appearance.
    void collectSetVertices(int set, zvArray<Vertex*>& out) const;

    /// True when b has no triangle or runs opposite to a.
    static ZV_FORCE_INLINE bool isTwinEdge(const Edge& a, const Edge& b) { return a.isOpposite(b); }
    /// Makes a and b twins (b may be the null edge); a pair not running opposite is reported.
    static ZV_FORCE_INLINE void bindEdges(const Edge& a, const Edge& b) { a.bind(b); }
    static ZV_FORCE_INLINE void unbindEdge(const Edge& a) { a.unbind(); }

    static ZV_FORCE_INLINE zvUint32 edgeKey(zvInt32 a, zvInt32 b)
    {
        const zvUint32 ua = zvUint32(a), ub = zvUint32(b);
        const zvUint32 lo = ua < ub ? ua : ub;
        const zvUint32 hi = ua < ub ? ub : ua;
        return (lo * 3424933u) ^ (hi * 1661161u);
    }
    static ZV_FORCE_INLINE zvUint32 edgeKey(const Edge& e) { return edgeKey(e.start()->m_index, e.end()->m_index); }

    static const Edge& nullEdge();

    // Editing. After any of these, appending is refused until reset: the open-edge table
    // and the vertex map are built for appending only.

    /// Removes the triangle and the vertices it alone used; callbacks may be null.
    void removeTriangle(Triangle* t, ITriangleRemoval* callbacks);
    /// Removes every triangle of the set, without callbacks.
    void removeSet(int set);
    /// Appends the triangles around the start vertex of (t, i); returns how many.
    zvInt32 collectFan(Triangle* t, int i, zvArray<Triangle*>& out) const;
    /// The triangles around both ends of (t, i), ascending by unsigned id, each once.
    void collectEdgeRing(Triangle* t, int i, zvArray<Triangle*>& ring) const;
    /// Collapses the start vertex of (t, i) into its end vertex; out (if given) receives an
    /// edge starting at the kept vertex, or the null edge. Null callbacks accept every collapse.
    void collapseEdgeInRing(const zvArray<Triangle*>& ring, Triangle* t, int i, Edge* out, IEdgeCollapse* callbacks);
    void collapseEdge(Triangle* t, int i, Edge* out, IEdgeCollapse* callbacks);
    bool canFlipEdge(const Triangle* t, int a) const;
    /// The new diagonal, or the null edge (nothing changed) when the edge cannot be flipped.
    Edge flipEdge(const Edge& e);
    /// Inserts a vertex on the edge; returns the edge from the old start vertex to it.
    Edge splitEdge(const Edge& e);

    /// The destructor body: frees set lists, rejected ids, buckets, the vertex map and the pools.
    void clearAll();
    /// Lists a rejected triangle's id; refused the list's room, says so, since the triangle is then in
    /// neither the mesh nor the list.
    /// False when the heap refused the id its place in the list.
    bool rejectTriangle(zvInt32 id);
    /// appendTriangle, telling in refusedOut whether a triangle it did not take was refused for memory
    /// or editing rather than for its indices.
    Triangle* appendTriangleOrRefuse(zvInt32 i0, zvInt32 i1, zvInt32 i2, zvInt32 id, zvInt32 material,
                                     zvUint32 flags, bool& refusedOut);

    zvPointerMap<zvInt32, Vertex*> m_vertexMap;
    OpenEdgeTable m_openEdges;
    zvArray<zvInt32> m_rejectedTriangles;
    zvInt32 m_numNakedEdges = 0;
    zvArray<zvArray<zvInt32>> m_setLinks;

    /// Strip settings: strips have minLength to maxLength vertices; searchDepth further
    /// candidates are tried after the first that yields a strip.
    struct StripConfig
    {
        zvInt32 minLength = 4;
        zvInt32 maxLength = 65535;
        zvInt32 searchDepth = 0;
    };

    /// Single-material strips (vertex indices, alternate winding), the triangles left over
    /// (three indices each) and, appended, the id of every output triangle in output order.
    /// ZV_FAILURE when the heap refuses: no strips or leftovers, the map as it was.
    zvResult buildStrips(zvArray<zvArray<zvInt32>>& strips, zvArray<zvInt32>& leftovers, zvArray<zvInt32>& triangleMap,
                     const StripConfig& config);
    /// The strip starting at (t, k), its triangles marked; one entry edge per triangle.
    void walkStrip(Triangle* t, int k, zvArray<Edge>& strip, const StripConfig& config) const;

    /// Set by the editing operations, cleared by reset.
    bool m_edited = false;

private:
    Vertex* findOrCreateVertex(zvInt32 index);
    /// appendTriangleOrRefuse over a table of cacheSize slots that keeps each index's map entry once looked up
    /// (a null slot: not looked up yet); cache may be null when cacheSize is 0.
    Triangle* appendTriangleCached(zvInt32 i0, zvInt32 i1, zvInt32 i2, zvInt32 id, zvInt32 material, zvUint32 flags,
                                   bool& refusedOut, Vertex** cache, zvInt32 cacheSize);
    /// Room in the open-edge table for the edges of a triangle over v that no listed edge twins; false when
    /// refused. Gives the buckets of the edges from v[k] to v[k + 1].
    bool takeOpenEdgeRoom(Vertex* const v[3], zvArray<Edge>* buckets[3]);
    /// appendFromGeometry into an empty mesh in one pass over scratch arrays, with the same vertices,
    /// triangles, links and open-edge lists; false, the mesh as it was, when it does not apply or the
    /// heap refuses its room.
    bool appendWholeGeometry(const zvGeometry& geometry);
    void releaseVertex(Vertex* v);
    static void bindToLink(const Edge& e, zvgpTopology::Link l);
    void clearSetLinks();
};
