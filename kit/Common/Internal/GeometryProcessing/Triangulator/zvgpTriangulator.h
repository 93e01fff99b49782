#pragma once

// Constrained Delaunay triangulator on a square integer domain [0, 2^D - 1]^2.
//
// The triangulation always covers the whole domain: it starts as two
// triangles on the four corners and only ever splits and flips triangles, so
// every domain point lies in exactly one triangle, on an edge or on a vertex.
// Triangles are counter-clockwise with x to the right and y up. Orientations
// are exact 64-bit integer products; the in-circle test is exact for 15-bit
// domains and single precision for wider ones (callers of the wide instances
// rely on that). G sets the 2^G x 2^G location grid that starts point walks.
//
// A client sets the domain, maps world points with m_toDomain and quantize,
// inserts vertices, then constraint edges, numbers the regions and reads the
// triangles of the regions it wants from m_mesh.

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Internal/GeometryProcessing/AbstractMesh/zvgpAbstractMesh.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulatorBase.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

template <typename ALLOCATOR, typename VERTEX_BASE, typename TRIANGLE_BASE, typename EDGE_DATA, typename POLICY,
          int RESERVED0, int G, int D, int RESERVED1>
class zvgpTriangulatorType : public zvgpTriangulatorBase
{
public:
    static_assert(D >= 4 && D <= 30 && G >= 0 && G <= D && G <= 8, "domain and grid bits");

    struct Vertex : zvgpTopology::VertexBase<Vertex>, VERTEX_BASE
    {
        /// Domain order by x, then y: picks the master half-edge.
        static ZV_FORCE_INLINE int compareOrder(const Vertex& a, const Vertex& b)
        {
            if (a.m_x != b.m_x)
            {
                return a.m_x < b.m_x ? -1 : 1;
            }
            return a.m_y < b.m_y ? -1 : (a.m_y > b.m_y ? 1 : 0);
        }
    };
    struct Triangle : zvgpAbstractMeshTriangle<Vertex, Triangle>, TRIANGLE_BASE, POLICY::template Slots<EDGE_DATA>
    {
    };
    typedef zvgpTopology::Edge<Triangle> Edge;
    typedef zvgpAbstractMesh<Edge, Vertex, Triangle, ALLOCATOR> Mesh;
    typedef zvgpTriangulatorBase::Location<Edge> Location;
    typedef zvgpTriangulatorBase::Insertion<Edge> Insertion;
    typedef EDGE_DATA EdgeData;
    typedef zvgpTriangulatorBase::EdgeDataHolder<EDGE_DATA> Holder;

    static constexpr int DOMAIN_BITS = D;
    static constexpr int GRID_BITS = G;
    static constexpr int MAX_COORD = (1 << D) - 1;
    static constexpr int GRID_SIZE = 1 << G;
    static constexpr bool IS_SPARSE = std::is_same_v<POLICY, zvgpTriangulatorBase::SparseEdgeDataPolicy>;
    static constexpr bool IS_DENSE = std::is_same_v<POLICY, zvgpTriangulatorBase::DenseEdgeDataPolicy>;
    static constexpr bool HAS_DATA = IS_SPARSE || IS_DENSE;
    /// Bits of m_data of a vertex the user inserted: bit 0 set, user value -1.
    static constexpr zvUint32 USER_VERTEX_DATA = 0xFFFFFFFDu;
    static constexpr zvUint32 CORNER_VERTEX_DATA = 0xFFFFFFFCu;

    zvgpTriangulatorType();
    ~zvgpTriangulatorType() override;
    zvgpTriangulatorType(const zvgpTriangulatorType&) = delete;
    zvgpTriangulatorType& operator=(const zvgpTriangulatorType&) = delete;

    // Domain and transforms.

    /// The rectangle min..max (x, y), turned by -angle about min, onto the domain square.
    void setDomain(const zvVector4f& min, const zvVector4f& max, zvReal angle, bool margin);
    /// The box of the points after transform (x*col0 + y*col1 + z*col2 + col3) onto the domain.
    void setDomainFromPoints(const zvReal* points, int numPoints, int strideBytes, const zvMatrix4f& transform,
                             bool margin, bool square);
    /// The points projected along normal onto the domain, counter-clockwise seen from the normal.
    void setDomainFromPlane(const zvReal* points, int numPoints, int strideBytes, const zvVector4f& normal, bool margin,
                            bool square, bool axisAligned);
    /// The same, under the name the AI callers use.
    ZV_FORCE_INLINE void setDomainFromPoints(const zvReal* points, int numPoints, int strideBytes,
                                             const zvVector4f& normal, bool margin, bool square, bool axisAligned)
    {
        setDomainFromPlane(points, numPoints, strideBytes, normal, margin, square, axisAligned);
    }
    /// Rounds half away from zero and clamps into the usable domain.
    void quantize(const zvVector4f& domainPoint, int& xOut, int& yOut) const;

    /// Empties the triangulation; with createInitial the two corner triangles are made again.
    void reset(bool createInitial);
    ZV_FORCE_INLINE void clear() { reset(true); }

    // Location and lookup.

    Location locateFrom(const Edge& start, int x, int y) const;
    Location locate(int x, int y) const;
    ZV_FORCE_INLINE Location locateVertex(int x, int y) const { return locate(x, y); }
    /// An edge starting at v, null when there is none.
    Edge findVertex(const Edge& hint, const Vertex* v) const;
    /// The half-edge from s to t; null (after an assert) when there is none.
    Edge findEdge(const Edge& hint, const Vertex* s, const Vertex* t) const;

    bool isConstrained(const Edge& e) const;
    void setConstrained(const Edge& e);
    /// Clears the bit and returns its previous value.
    bool clearConstrained(const Edge& e);

    /// Numbers the regions by constraints crossed from the corner (0, 0); -1 on failure.
    int computeRegions();
    ZV_FORCE_INLINE int floodFillRegions() { return computeRegions(); }
    // Even-odd regions.

    /// Numbers the regions in waves from the corner (0, 0): a constrained edge whose two halves'
    /// data sum to an odd count (low 16 bits of m_count; data without a count counts 1) starts
    /// the next wave, so region 0 lies outside and the odd regions inside by the even-odd rule;
    /// an edge without data never separates. ZV_FAILURE when a stack cannot grow (the regions
    /// written so far stay).
    zvResultEnum floodFillRegionsEvenOdd();
    /// The data of the constrained edge's canonical half-edge merged with value (made first when absent).
    ZV_FORCE_INLINE void mergeEdgeData(const Edge& e, const EDGE_DATA& value) { setEdgeData(e, value); }
    /// The count an edge's data adds to the even-odd sum.
    static ZV_FORCE_INLINE int getEdgeDataCount(const EDGE_DATA* data)
    {
        if constexpr (requires { data->m_count; })
        {
            return data ? int(data->m_count & 0xFFFF) : 0;
        }
        else
        {
            return data ? 1 : 0;
        }
    }

    /// True when the odd regions hold more data-carrying half-edges than their outside does.
    bool isEdgeDataInside() const;
    zvResultEnum copyTo(zvgpTriangulatorType& dst) const;

    // Vertex insertion.

    Insertion insertVertex(int x, int y, bool restoreDelaunay);
    ZV_FORCE_INLINE Insertion insertVertex(const Vertex& v, bool restoreDelaunay)
    {
        return insertVertex(v.m_x, v.m_y, restoreDelaunay);
    }
    Insertion insertVertexAt(int x, int y, bool restoreDelaunay, const Location& location, bool splitConstrained);
    /// Inserts count points (x, y pairs in xy) with Delaunay restoration, in the order of a Hilbert
    /// curve through the domain, each location walking from the vertex inserted before it: the walks
    /// stay a few triangles long however many points there are, where the grid's cells hold
    /// thousands of triangles on a large mesh. Where the constrained Delaunay triangulation of the
    /// points is unique it is the one insertVertex gives point by point; among co-circular points
    /// the diagonals may differ, and the triangles' list and corner order always do. verticesOut,
    /// when given, receives for each point (in xy's order) its vertex, created or found, and null
    /// for a point refused on a constrained edge or not located. ZV_FAILURE (the error flag set)
    /// when the sort's scratch or an insertion runs out of memory; the points taken before stay.
    zvResultEnum insertVertices(const int* xy, int count, Vertex** verticesOut = ZV_NULL);
    ZV_FORCE_INLINE Insertion insertVertexAtLocation(int x, int y, bool restoreDelaunay, const Location& location,
                                                     bool splitConstrained)
    {
        return insertVertexAt(x, y, restoreDelaunay, location, splitConstrained);
    }

    // Delaunay flips.

    bool canFlip(const Edge& e) const;
    bool isDelaunay(const Edge& e) const;
    /// True when p is not strictly inside the circle through the counter-clockwise a, b, c.
    static ZV_FORCE_INLINE bool inCircle(const Vertex* a, const Vertex* b, const Vertex* c, const Vertex* p);
    /// The new diagonal; refuses (null edge, nothing changed) an edge that cannot be flipped.
    Edge flipEdge(const Edge& e);
    /// flipEdge that also refuses an edge carrying data.
    Edge flipEdgeChecked(const Edge& e);
    void flipStackedEdges();
    ZV_FORCE_INLINE void restoreDelaunay() { flipStackedEdges(); }
    void makeDelaunay();
    Edge conformEdge(const Edge& e);

    // Constraint edges.

    Insertion insertEdge(int x0, int y0, int x1, int y1, bool conform, const EDGE_DATA* data = ZV_NULL);
    ZV_FORCE_INLINE Insertion insertEdge(const Vertex& a, const Vertex& b, bool conform,
                                         const EDGE_DATA* data = ZV_NULL)
    {
        return insertEdge(a.m_x, a.m_y, b.m_x, b.m_y, conform, data);
    }
    /// insertEdge across constraints and through vertices: crossed constraints are split at new
    /// vertices, each reported to listener->onEdgeSplit(a, b, t, s, vertex) when a listener is given.
    template <typename LISTENER>
    Insertion insertCrossingEdge(int x0, int y0, int x1, int y1, bool conform, LISTENER* listener,
                                 const EDGE_DATA* data = ZV_NULL);
    ZV_FORCE_INLINE Insertion insertCrossingEdge(int x0, int y0, int x1, int y1, bool conform,
                                                 const EDGE_DATA* data = ZV_NULL)
    {
        return insertCrossingEdge<NoListener>(x0, y0, x1, y1, conform, ZV_NULL, data);
    }

    // Insertion by value, the forms the overlapping-triangle retriangulation's kin use.

    /// insertVertex: a point outside the usable domain is reported and then located as it is; a point on a
    /// constrained edge answers ON_CONSTRAINED_EDGE with that edge and changes nothing.
    ZV_FORCE_INLINE Insertion addVertex(int x, int y, bool restoreDelaunay)
    {
        return insertVertex(x, y, restoreDelaunay);
    }
    /// addVertex that splits a constrained edge the point lies on (both halves stay constrained).
    Insertion addVertexSplitting(int x, int y, bool restoreDelaunay)
    {
        const Insertion r = addVertex(x, y, restoreDelaunay);
        if (r.m_type != Insertion::ON_CONSTRAINED_EDGE)
        {
            return r;
        }
        const Location onEdge = {Location::ON_EDGE, r.m_edge};
        return insertVertexAt(x, y, restoreDelaunay, onEdge, true);
    }
    ZV_FORCE_INLINE Insertion addVertexFrom(const Vertex& v, bool restoreDelaunay)
    {
        return addVertexSplitting(v.m_x, v.m_y, restoreDelaunay);
    }
    /// insertCrossingEdge from a's position to b's. The handler only stands for the caller's edge-data
    /// policy object; no data is derived for the pieces of a crossed constraint.
    template <typename HANDLER>
    ZV_FORCE_INLINE Insertion addEdge(const Vertex& a, const Vertex& b, bool restoreDelaunay, const HANDLER& handler,
                                      const EDGE_DATA* data = ZV_NULL)
    {
        (void)handler;
        return insertCrossingEdge(a.m_x, a.m_y, b.m_x, b.m_y, restoreDelaunay, data);
    }
    /// Restores the Delaunay property around e: the other edges of its triangle and of its twin's are
    /// stacked and flipped. Answers the edge between e's two vertices afterwards; the null edge (the
    /// error flag set) when the stack cannot grow.
    Edge legalizeAroundEdge(const Edge& e)
    {
        const bool hadErrors = m_hasErrors;
        const Edge again = conformEdge(e);
        return m_hasErrors && !hadErrors ? Edge() : again;
    }
    /// setDomainFromPoints with the projecting transform given.
    ZV_FORCE_INLINE void setDomainFromTransformedPoints(const zvReal* points, int numPoints, int strideBytes,
                                                        const zvMatrix4f& transform, bool margin, bool square)
    {
        setDomainFromPoints(points, numPoints, strideBytes, transform, margin, square);
    }

    // Edge data.

    const EDGE_DATA* getEdgeData(const Edge& e) const;
    /// Adds the values the half-edge's data does not hold yet.
    void setEdgeData(const Edge& e, const EDGE_DATA& values);
    void removeEdgeData(const Edge& e);
    void takeEdgeData(const Edge& e, Holder& holder);
    void restoreEdgeData(const Edge& e, const Holder& holder);
    /// Data on the half-edge or on its twin.
    ZV_FORCE_INLINE bool hasAnyEdgeData(const Edge& e) const
    {
        return HAS_DATA && (getEdgeData(e) || (!e.isNaked() && getEdgeData(e.link())));
    }

    // Edge-set flood and convex pieces.

    /// Gives every triangle each set whose loops wind around it (a set's data counts its loops on each
    /// side of an edge). False when the scratch cannot be had, and for an instance without sets.
    bool floodFillEdgeSets();
    /// Groups the triangles of each odd region into convex counter-clockwise pieces, their boundary
    /// edges written piece after piece into edgeStorage (room for capacity edges) and each piece's edge
    /// count appended to pieceSizes (empty, with room for every piece). Answers the piece count.
    int decomposeIntoConvexPieces(zvArrayBase<int>& pieceSizes, Edge* edgeStorage, int capacity, int& totalEdgesOut,
                                  int& largestPieceOut);

    // Internals the insertion steps share; public for the clients that build on them.

    Triangle* createTriangle(Vertex* a, Vertex* b, Vertex* c);
    void cacheTriangle(Triangle* t);
    Vertex* createVertex(int x, int y, zvUint32 data);
    /// Orientation of p against the directed line a -> b: positive when p is on the left.
    static ZV_FORCE_INLINE std::int64_t orient(int ax, int ay, int bx, int by, int px, int py)
    {
        return std::int64_t(bx - ax) * std::int64_t(py - ay) - std::int64_t(by - ay) * std::int64_t(px - ax);
    }
    static ZV_FORCE_INLINE std::int64_t orient(const Vertex* a, const Vertex* b, int px, int py)
    {
        return orient(a->m_x, a->m_y, b->m_x, b->m_y, px, py);
    }
    static ZV_FORCE_INLINE std::int64_t orient(const Edge& e, int px, int py)
    {
        return orient(e.start(), e.end(), px, py);
    }
    ZV_FORCE_INLINE int getMargin() const { return m_domainMargin; }
    ZV_FORCE_INLINE int getNumVertices() const { return m_mesh.m_vertices.getSize(); }
    ZV_FORCE_INLINE int getNumTriangles() const { return m_mesh.m_triangles.getSize(); }

    struct NoListener
    {
        void onEdgeSplit(Vertex*, Vertex*, zvReal, zvReal, Vertex*) {}
    };

    Mesh m_mesh;
    zvInplaceArray<Edge, 64, ALLOCATOR> m_stack;
    typename POLICY::template Store<EDGE_DATA, ALLOCATOR> m_edgeData;
    Triangle* m_cache[GRID_SIZE * GRID_SIZE];
    int m_domainMargin;
    bool m_hasErrors;
    zvMatrix4f m_fromDomain;
    zvMatrix4f m_toDomain;

private:
    /// A vertex by its coordinates, with a triangle that touched it when last seen: constraint
    /// insertion on a large mesh finds its start vertex here instead of walking from the grid,
    /// whose 2^G cells name triangles many constraint strips away.
    struct VertexSlot
    {
        Vertex* m_vertex;
        Triangle* m_triangle;
    };
    /// Smaller meshes keep to the grid: their walks are short.
    static constexpr int VERTEX_SLOTS_MIN_VERTICES = 1024;
    zvArray<VertexSlot, ALLOCATOR> m_vertexSlots;
    int m_numVertexSlotsUsed;
    /// Walk steps of the start-vertex locations since the reset while no slots are kept. The
    /// slots are built once these reach one per four triangles: a walk step waits on the miss
    /// before it, while the build's stores miss independently, so a step costs several
    /// triangles' share of the build. A handful of constraints still never pays for it.
    std::int64_t m_vertexWalkSteps;
    /// Set when a dense slot is filled, cleared when clearEdgeData has emptied them all.
    bool m_mayHoldDenseData;

    /// Position of the cell (x, y) of a 2^bits square along the Hilbert curve through it.
    static std::uint64_t hilbertIndex(unsigned x, unsigned y, int bits);
    /// Below this many points the comparison sort is as quick as the radix passes.
    static constexpr int RADIX_MIN_KEYS = 2048;
    /// Bits of one radix digit: its counts stay in the first-level cache.
    static constexpr int RADIX_DIGIT_BITS = 11;
    /// Sorts the insertion keys (a curve position of curveKeyBits above an index of indexBits,
    /// in index order) ascending.
    static void sortCurveKeys(zvArray<std::uint64_t, ALLOCATOR>& keys, int indexBits, int curveKeyBits);
    /// Point location that also counts the steps the walk took.
    Location walkTo(const Edge& start, int x, int y, std::int64_t& steps) const;

    /// Location of a point expected to be a vertex; the same answer type as locate.
    Location locateKnownVertex(int x, int y);
    /// locateKnownVertex that first tries hint, an edge from the vertex or near it (or no edge).
    Location locateKnownVertex(const Edge& hint, int x, int y);
    /// insertEdge whose start vertex is looked for from hint first; *startOut, when given, gets
    /// the edge from the start vertex the insertion began with (valid while nothing changed).
    Insertion insertEdgeFrom(const Edge& hint, int x0, int y0, int x1, int y1, bool conform, const EDGE_DATA* data,
                             Edge* startOut);
    template <typename LISTENER>
    Insertion insertCrossingEdgeFrom(Edge hint, int x0, int y0, int x1, int y1, bool conform, LISTENER* listener,
                                     const EDGE_DATA* data);
    bool buildVertexSlots(int capacity);
    /// Doubles the slots, keeping what they hold; false (and no slots) when storage ran out.
    bool growVertexSlots();
    VertexSlot* findVertexSlot(int x, int y);
    /// Records (or refreshes) a vertex and a triangle having it as a corner, when slots are kept.
    void noteVertex(Vertex* v, Triangle* t);
    void dropVertexSlots();
    Triangle* gridStart(int x, int y) const;
    /// Gives back an unlinked triangle of a failed split; the grid forgets it.
    void releaseTriangle(Triangle* t);
    bool pushStack(const Edge& e);
    /// flipEdge past its checks, for an edge canFlip accepts; withoutData when the edge is
    /// known to carry none.
    Edge flipConvexEdge(const Edge& e, bool withoutData);
    bool reserveStack(int extra);
    EDGE_DATA* findEdgeData(const Edge& e) const;
    /// Adds values to the half-edge's data without the constrained check.
    void addEdgeData(const Edge& e, const EDGE_DATA& values);
    void clearEdgeData();
    void destroyEdgeDataStore();
    void inheritAttributes(Triangle* to, const Triangle* from) const;
    /// Moves a dense slot from one half-edge to another (the target's old data is dropped).
    void moveDenseSlot(const Edge& from, const Edge& to);
    bool isAcceptableSplitPoint(const Edge& c, int x, int y) const;
    bool onSameBorder(int ax, int ay, int bx, int by) const;
    void setFromDomain(const zvMatrix4f& fromDomain);
};

#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.inl>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulatorPieces.inl>

// The library's instances are compiled once, in zvgpTriangulator.cpp.
extern template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                           zvgpTriangulatorBase::TriangleBase, zvgpTriangulatorBase::DefaultEdgeData,
                                           zvgpTriangulatorBase::SparseEdgeDataPolicy, -1, 4, 15, 0>;
extern template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                           zvgpTriangulatorBase::TriangleBase, zvgpTriangulatorBase::DefaultEdgeData,
                                           zvgpTriangulatorBase::DenseEdgeDataPolicy, -1, 4, 23, 0>;
extern template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                           zvgpTriangulatorBase::TriangleBase, zvgpTriangulatorBase::DefaultEdgeData,
                                           zvgpTriangulatorBase::NoEdgeDataPolicy, -1, 4, 23, 0>;
