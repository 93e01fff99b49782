#pragma once

// Working state of the collision-geometry optimiser. Every undirected edge of the
// working mesh owns one record with its best collapse; records with a finite, valid
// collapse sit in a sorted tree, cheapest first. A collapse or flip lists the
// records around it; the next update evaluates them again.
//
// Invariants: an edge record is listed (m_invalidIndex >= 0, m_treeNode 0), queued
// (m_treeNode != 0, m_invalidIndex -1) or idle. Rings and plane lists stay sorted so
// two of them merge as sorted unions. No record array is resized between
// initialisation and the next reset, so pointers between records stay valid.

#include <Common/Base/Container/Tree/zvSortedTree.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgo.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>

#include <atomic>

class zvgpCgoInternal
{
public:
    typedef zvgpIndexedMesh::Triangle Triangle;
    typedef zvgpIndexedMesh::Vertex Vertex;
    typedef zvgpIndexedMesh::Edge Edge;

    static constexpr float MAX_COST = 3.40282e38f;

    struct HTriangle
    {
        Triangle* m_triangle;
    };

    struct VertexInfo
    {
        VertexInfo() = default;
        ~VertexInfo();
        VertexInfo(const VertexInfo&) = delete;
        VertexInfo& operator=(const VertexInfo&) = delete;
        /// Arrays relocate their records by moving.
        VertexInfo(VertexInfo&& o) noexcept
            : m_error(o.m_error), m_locked(o.m_locked), m_border(o.m_border), m_material(o.m_material)
        {
            m_planes.swap(o.m_planes);
            m_ring.swap(o.m_ring);
            m_cluster.swap(o.m_cluster);
        }
        void freeArrays()
        {
            m_cluster.clearAndDeallocate();
            m_ring.clearAndDeallocate();
            m_planes.clearAndDeallocate();
        }

        /// Border-plane records (indices into m_triangles) touching the vertex, ascending.
        zvArray<zvInt32> m_planes;
        /// Mesh triangles around the vertex, by triangle id.
        zvArray<HTriangle> m_ring;
        /// Source triangles merged into this vertex by collapses.
        zvArray<zvInt32> m_cluster;
        /// Cost of the last collapse that produced the vertex.
        float m_error = 0.0f;
        bool m_locked = false;
        bool m_border = false;
        zvInt32 m_material = 0;
    };

    struct EdgeInfo
    {
        /// The half-edge holding this record; null triangle once the edge has vanished.
        Edge m_edge;
        /// Best collapse position; w carries the combined vertex value.
        zvVector4f m_position;
        /// MAX_COST: no collapse.
        float m_cost;
        zvUint32 m_flip : 1;
        zvUint32 m_hasTarget : 1;
        /// 0: not queued.
        zvInt32 m_treeNode;
        /// -1: not listed.
        zvInt32 m_invalidIndex;

        /// Cost, then side index, then the triangle id as unsigned; 0 for the same record.
        static int compare(const EdgeInfo* a, const EdgeInfo* b);
    };

    /// Serves real triangles (indexed by triangle id) and, after them, border-plane records.
    struct TriangleInfo
    {
        /// Unit normal in xyz, offset in w: signed distance = normal . p + w.
        zvVector4f m_plane;
        /// Per side, the edge record when this side holds it.
        EdgeInfo* m_edges[3];
        /// Per side, the border-plane record of that open side; -1 none.
        zvInt32 m_borderPlanes[3];
        zvInt32 m_clusterId;
        bool m_removed;
        /// Real triangles: whether the corners were degenerate when m_plane was last computed,
        /// so a collapse test need not test the unchanged corners again.
        bool m_degenerate;
    };

    struct Set
    {
        /// Half the diagonal of the part's bounding box.
        float m_value;
        zvInt32 m_setIndex;
    };

    struct Action
    {
    };
    struct ProcessedVertex
    {
    };

    /// Scratch of one edge evaluation, reused across a batch so its arrays keep their storage.
    struct ProcessConfig
    {
        ~ProcessConfig()
        {
            m_ring.clearAndDeallocate();
            m_planes.clearAndDeallocate();
        }

        zvArray<HTriangle> m_ring;
        /// Ring triangle planes in ring order, then the border planes of both vertices.
        zvArray<zvVector4f> m_planes;
        float m_accumulatedError = 0.0f;
        float m_vertexValue = 0.0f;
        zvInt32 m_vertexIds[2] = {-1, -1};
        zvVector4f m_endPoints[2];
        zvUint32 m_flip : 1 = 0;
        zvUint32 m_hasTarget : 1 = 0;
        float m_cost = MAX_COST;
        zvVector4f m_position;
    };

    /// Replaces the built-in cost search and acceptance.
    class ICustomMetric
    {
    public:
        virtual ~ICustomMetric() = default;
        virtual void reset(zvgpCgoInternal& optimiser) = 0;
        virtual void begin(zvGeometry& geometry) = 0;
        virtual void finish() = 0;
        /// Fills the scratch's m_position, m_cost and flags; may set m_flip.
        virtual void evaluate(const EdgeInfo& edge, ProcessConfig& scratch) = 0;
        virtual bool accept(const EdgeInfo& edge, const zvArray<HTriangle>& ring) = 0;
    };

    /// Keeps the records in step while the mesh collapses an edge.
    class ICollapse : public zvgpIndexedMesh::IEdgeCollapse
    {
    public:
        ICollapse(zvgpCgoInternal* instance, VertexInfo* vertex) : m_instance(instance), m_vertex(vertex) {}
        void vertexRemoved(Vertex*) override {}
        void triangleRemoved(Triangle* t) override;
        bool canCollapse(const zvArray<Triangle*>& ring, const Vertex* removed, const Vertex* kept) override;
        void edgesBound(Triangle* t, int i, Triangle* u, int j) override;

        zvgpCgoInternal* m_instance;
        /// The kept vertex's record; null when clusters are not tracked.
        VertexInfo* m_vertex;
    };

    /// A batch of edges evaluated as one job.
    struct UpdateJob
    {
        void run();

        zvgpCgoInternal* m_instance;
        EdgeInfo** m_edges;
        zvInt32 m_count;
    };

    struct ErrorCollector
    {
        zvArray<float> m_values;
    };

    /// A queued record with its cost beside it: a descent of the tree compares the costs its nodes
    /// hold and reads a record only to break a tie. The cost is the record's, which does not change
    /// while the record is queued.
    struct QueuedEdge
    {
        EdgeInfo* m_record;
        float m_cost;
    };
    struct EdgeCompare
    {
        /// EdgeInfo::compare(a.m_record, b.m_record) < 0.
        static ZV_FORCE_INLINE bool less(const QueuedEdge& a, const QueuedEdge& b)
        {
            if (a.m_record == b.m_record)
            {
                return false;
            }
            if (a.m_cost < b.m_cost)
            {
                return true;
            }
            if (a.m_cost > b.m_cost)
            {
                return false;
            }
            return EdgeInfo::compare(a.m_record, b.m_record) < 0;
        }
    };
    /// Nodes the edge tree adds when it has none free.
    static constexpr int EDGE_TREE_GROWTH = 16;
    typedef zvSortedTree<QueuedEdge, QueuedEdge, zvInt32, EDGE_TREE_GROWTH, EdgeCompare> EdgeTree;

    zvgpCgoInternal();
    ~zvgpCgoInternal();
    zvgpCgoInternal(const zvgpCgoInternal&) = delete;
    zvgpCgoInternal& operator=(const zvgpCgoInternal&) = delete;

    void reset();
    ZV_FORCE_INLINE void setTracker(zvgpCgo::Tracker* tracker) { m_tracker = tracker; }

    // Records and priority.
    EdgeInfo* getBestCollapse() const;
    EdgeInfo* getEdgeInfo(Triangle* t, int side) const;
    void setEdgeInfo(Triangle* t, int side, EdgeInfo* record);
    void invalidateEdge(EdgeInfo* record);
    void removeInvalidEdge(EdgeInfo* record);
    /// Drops from m_freedNodes the nodes that insertions have taken off the free list.
    void dropTakenFreedNodes();
    void updateTrianglePlane(const Triangle* t);
    zvVector4f computePlane(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2) const;

    // Cost evaluation.
    void processEdge(ProcessConfig& scratch, EdgeInfo* record);
    /// processEdge without the tree insertion: whether the record is to be queued.
    bool evaluateEdge(ProcessConfig& scratch, EdgeInfo* record);
    bool evaluatePosition(const ProcessConfig& scratch, const zvVector4f& candidate, zvVector4f& positionOut,
                          float& costOut) const;
    bool evaluateCandidate(ProcessConfig& scratch, bool check, const zvVector4f& candidate) const;
    /// A ring triangle that outlives a collapse: its plane and degeneracy with the collapse's
    /// position in place of the collapsed ends.
    struct MovedPlane
    {
        zvVector4f m_plane;
        const Triangle* m_triangle;
        bool m_degenerate;
    };
    /// With moved given (with room for the ring), a valid collapse also leaves there, in ring order,
    /// the MovedPlane of every ring triangle that does not vanish.
    bool isCollapseValid(int a, int b, const zvVector4f& position, const zvArray<HTriangle>& ring,
                         zvArray<MovedPlane>* moved = ZV_NULL) const;
    bool isInsidePlanes(const zvArray<zvVector4f>& planes, const zvVector4f& x) const;
    bool pushInsidePlanes(const zvArray<zvVector4f>& planes, zvVector4f& x) const;
    static void projectOnPlanes(zvVector4f& x, const zvArray<zvVector4f>& planes);
    static float maxPlaneDistance(const zvArray<zvVector4f>& planes, const zvVector4f& x);
    /// The merges and the collection answer false, leaving the output empty, when its storage is refused.
    static bool mergeRings(const zvArray<HTriangle>& a, const zvArray<HTriangle>& b, zvArray<HTriangle>& out);
    static bool mergePlaneIds(const zvArray<zvInt32>& a, const zvArray<zvInt32>& b, zvArray<zvInt32>& out);
    bool mergeVertexRings(const VertexInfo& a, const VertexInfo& b, zvArray<HTriangle>& out) const;
    bool collectEdgePlanes(const VertexInfo& a, const VertexInfo& b, ProcessConfig& scratch) const;

    // Building, changing and writing back.
    /// evaluateEdges false leaves every edge record listed, unevaluated, for a caller that
    /// will not collapse.
    /// False (reported) when the heap refused the room of its lists: the optimiser is left reset, with
    /// no geometry, and the geometry as its checks and weld left it.
    bool initialize(zvGeometry& geometry, bool evaluateEdges = true);
    bool updateDirtyEdges();
    /// updateDirtyEdges' evaluations in mesh order; false (nothing done) when its scratch is refused.
    bool updateInMeshOrder();
    /// With nextBest given and record the best collapse, nextBest receives the best collapse after
    /// this one when it is known without a search (getBestCollapse would return it), or null.
    bool collapseEdge(EdgeInfo* record, EdgeInfo** nextBest = ZV_NULL);
    /// False, with nothing changed, when the rings of the flip's far corners cannot grow.
    bool flipEdge(EdgeInfo* record);
    /// Writes the working mesh into the geometry and initialises from it again, evaluating
    /// its edges only when evaluateEdges is set.
    void writeBackGeometry(bool evaluateEdges = true);
    /// The geometry writeBackGeometry(false) leaves, for an optimiser that is done: without a metric
    /// or a cluster tracker to tell, the mesh is not built again from it, and the optimiser is left
    /// reset.
    void writeBackFinalGeometry();
    void computeErrorClusters(zvArray<zvgpCgo::ClusterData>& clusters) const;
    void appendQueuedCosts(zvArray<float>& costs) const;
    void collectErrors(zvArray<float>& values) const;
    bool checkConsistency() const;

    zvgpCgo::Config m_config;
    zvgpCgo::Tracker* m_tracker = ZV_NULL;
    zvGeometry* m_geometry = ZV_NULL;
    zvgpIndexedMesh m_topology;
    zvArray<VertexInfo> m_vertices;
    zvArray<TriangleInfo> m_triangles;
    zvArray<EdgeInfo> m_edgesStorage;
    EdgeTree m_edgesTree;
    zvArray<EdgeInfo*> m_invalidEdges;
    zvArray<Set> m_sets;
    zvgpJobQueue m_jobQueue;
    zvCriticalSection m_lock;
    /// Set (and reported) when the heap refused an edge its place in the queue or the list of edges to
    /// cost: from then on no collapse is offered, so the optimisation stops with the geometry as the
    /// collapses so far left it. Cleared by a reset.
    bool m_queueRefused = false;
    /// Set when the heap refused the scratch of an edge's costing or of a collapse's check, so that
    /// collapse was not made and the output is not the one a full heap gives. The queue's workers set
    /// it too; the caller reports it. Cleared by a reset.
    mutable std::atomic<bool> m_checkRefused{false};
    /// Set by an optimisation that no progress watches: a collapse costing m_maxError or more is never
    /// made, and nothing else reads the queue, so such an edge is left out of it unchecked, as a failed
    /// check leaves it. Kept by a reset.
    bool m_leaveOutUnreachable = false;
    ICustomMetric* m_cstMetric = ZV_NULL;
    /// The tree nodes freed since the edges were last costed, in the order freed: the free list
    /// starts with them, last first, so a costing finds the nodes its insertions will take without
    /// walking the list, one dependent load a node. Only the loads ahead of the insertions read it,
    /// so a missing entry (a refused append) costs speed, never a result.
    zvArray<zvInt32> m_freedNodes;

private:
    void removeFromRing(VertexInfo& v, const Triangle* t);
    /// Stops the optimisation for an edge the heap left out of the queue, reporting it once.
    void refuseQueue();
    /// Writes the working mesh's vertices, in first use, and triangles into the geometry.
    void writeMesh(zvGeometry& geometry) const;
    /// Leaves the optimiser reset and reports a refused initialisation.
    bool refuseInitialize();
    void rejectBadTriangles(zvGeometry& geometry);
};

namespace zvgpConvexHullInternals
{
    /// The vertex record's teardown: its cluster, ring and plane arrays, in that order.
    void freeIndexArrays(zvgpCgoInternal::VertexInfo& vertexInfo);
} // namespace zvgpConvexHullInternals

/// Starts the loads of every cache line the record at p covers, not only of its first: the record
/// arrays hold records of 32 to 64 bytes in storage aligned to 16, so one record often spans two
/// lines, and the field read first may sit in the second.
template <typename T> ZV_FORCE_INLINE void zvgpCgoPrefetch(const T* p)
{
    const char* const first = reinterpret_cast<const char*>(p);
    for (int offset = 0; offset < int(sizeof(T)); offset += 64)
    {
        __builtin_prefetch(first + offset);
    }
    __builtin_prefetch(first + sizeof(T) - 1);
}

// Inline so that the tree's descents compare without a call.
inline int zvgpCgoInternal::EdgeInfo::compare(const EdgeInfo* a, const EdgeInfo* b)
{
    if (a == b)
    {
        return 0;
    }
    if (a->m_cost < b->m_cost)
    {
        return -1;
    }
    if (a->m_cost > b->m_cost)
    {
        return 1;
    }
    if (a->m_edge.m_index != b->m_edge.m_index)
    {
        return a->m_edge.m_index < b->m_edge.m_index ? -1 : 1;
    }
    const zvUint32 ia = a->m_edge.m_triangle ? zvUint32(a->m_edge.m_triangle->m_id) : 0u;
    const zvUint32 ib = b->m_edge.m_triangle ? zvUint32(b->m_edge.m_triangle->m_id) : 0u;
    return ia < ib ? -1 : int(ia > ib);
}

// Inline: a collapse asks it for every side of every triangle around the edge.
inline zvgpCgoInternal::EdgeInfo* zvgpCgoInternal::getEdgeInfo(Triangle* t, int side) const
{
    EdgeInfo* r = m_triangles[t->m_id].m_edges[side];
    if (r)
    {
        return r;
    }
    const Edge e(t, side);
    if (e.isNaked())
    {
        return ZV_NULL;
    }
    const Edge twin = e.link();
    return m_triangles[twin.m_triangle->m_id].m_edges[twin.m_index];
}

inline zvgpCgoInternal::VertexInfo::~VertexInfo()
{
    zvgpConvexHullInternals::freeIndexArrays(*this);
}
