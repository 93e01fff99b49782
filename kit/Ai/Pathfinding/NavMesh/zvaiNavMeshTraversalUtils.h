#pragma once

// Whether a character fits: the global clearance of each vertex (its
// distance to the nearest boundary of its section, across up, capped by the
// instance's m_maxGlobalClearance) and the squared clearance of each corner
// of a face's fan triangles, both cached in the instance as rounded halves.
//
// The caches are filled by the queries that read them, which the A* tasks
// run on several threads at once: every cache entry is read and written as
// a relaxed atomic 16-bit value. The values are a pure function of the mesh,
// so two threads racing on one entry store the same bits.

#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>

#include <atomic>

class zvaiNavMeshQueryMediator;

class zvaiNavMeshTraversalUtils
{
public:
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    /// A corner of a fan triangle as face-local vertex indices: m_b is the
    /// corner, m_a and m_c the far ends of its two sides.
    struct Angle
    {
        Angle() : m_a(0), m_b(1), m_c(2) {}
        Angle(int a, int b, int c) : m_a(a), m_b(b), m_c(c) {}
        /// From two vertex pairs sharing exactly one vertex, normalised.
        Angle(int p, int q, int r, int s);

        /// An odd permutation of an increasing triple swaps m_a and m_c.
        void normalize();
        /// Entry of the angle in its face's block of the clearance cache.
        int getIndex() const;
        bool isValid(int numEdges) const;
        /// Whether face edge x lies across the fan side opposite the corner.
        bool isEdgeBeyondAngle(int x) const;
        bool isSideOf(int x, int numEdges) const;
        void rotate();
        bool operator==(const Angle& o) const { return m_a == o.m_a && m_b == o.m_b && m_c == o.m_c; }

        zvInt32 m_a;
        zvInt32 m_b;
        zvInt32 m_c;
    };

    /// The answer of a cache lookup: the half, and the exact value when it was just computed.
    struct ClearanceValue
    {
        ClearanceValue() : m_isExact(false), m_half(0)
        {
            m_value.setZero();
            m_exactValue.setZero();
        }
        static ClearanceValue fromHalf(zvUint16 half);
        static ClearanceValue fromExact(zvSimdReal exact);

        bool isExactValueComputed() const { return m_isExact; }
        zvSimdReal getExactValue() const;
        /// The largest value the half may stand for.
        zvSimdReal getUpperBound() const;

        zvSimdReal m_value;
        zvSimdReal m_exactValue;
        bool m_isExact;
        zvUint16 m_half;
    };

    // Vertex clearance.

    /// Flood over the faces around edge's m_a within its own section; the
    /// result (also stored in the cache) is -1 on a boundary, else at most cap.
    static void computeVertexGlobalClearance(zvSimdReal& out, zvaiSectionAccessor& accessor, zvaiPackedKey faceKey,
                                             const Edge& edge, const zvVector4f& up, zvSimdReal cap);
    /// The same value through a mediator's closest-boundary query (0 on a boundary); not stored.
    static void calcVertexClearance(zvSimdReal& out, const zvaiNavMeshInstance& instance,
                                    const zvaiNavMeshQueryMediator& mediator, int vertexIndex, const zvVector4f& up);
    /// Fills every vertex entry that has no value yet, by one sort and sweep.
    static void calcGlobalVertexClearances(zvaiNavMeshInstance& instance, const zvVector4f& up);

    // Face crossing. Every clearance here is a squared distance.

    /// Whether a character of diameter d can go between point q inside the face and the edge.
    static bool checkEdgeClearance(zvReal d, zvaiSectionAccessor& accessor, zvaiPackedKey faceKey, const Face& face,
                                   const zvVector4f& up, const Edge& edge, zvaiPackedKey edgeKey, const zvVector4f& q);
    /// Whether a character of diameter d can cross the face from entry to exit (both own edges;
    /// eb, ea the entry's ends, xa, xb the exit's).
    static bool checkFaceCrossingClearance(zvReal d, zvaiSectionAccessor& accessor, zvaiPackedKey faceKey,
                                           const Face& face, const zvVector4f& up, const Edge& entry, const Edge& exit,
                                           zvaiPackedKey entryKey, zvaiPackedKey exitKey, const zvVector4f& eb,
                                           const zvVector4f& ea, const zvVector4f& xa, const zvVector4f& xb);
    /// checkFaceCrossingClearance on one instance: inEdge belongs to the neighbour, its opposite to face.
    static bool traverseCheck(zvReal d, const zvaiNavMeshInstance& instance, int faceIndex, int inEdge, int outEdge,
                              const zvVector4f& up);

    static void getAngleClearance(zvaiSectionAccessor& accessor, zvaiPackedKey faceKey, const Face& face,
                                  const Angle& angle, const zvVector4f& up, zvSimdReal bound, ClearanceValue& out);
    /// Decides from the cached half unless d2 lies inside its rounding interval.
    static bool isAngleClearanceLessThan(zvaiSectionAccessor& accessor, zvaiPackedKey faceKey, const Face& face,
                                         const Angle& angle, const zvVector4f& up, zvSimdReal bound, zvSimdReal d2);
    static void computeAngleClearance(zvSimdReal& out, zvaiSectionAccessor& accessor, zvaiPackedKey faceKey,
                                      const Face& face, const Angle& angle, const zvVector4f& up, zvSimdReal bound);

    /// The fan triangle (0, i, i + 1) holding q, as i.
    static int findFanTriangle(const zvaiNavMeshInstance& instance, const Face& face, const zvVector4f& q,
                               const zvVector4f& up);
    /// The angles crossed walking the face from edge x to edge y (x != y), in order.
    static void gatherAngles(int x, int y, int numEdges, zvArray<Angle>& out);

    /// Squared distance between segments [p0, p1] and [q0, q1], both parameters clamped to [0, 1];
    /// either may be a point.
    static zvReal segmentDistanceSquared(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& q0,
                                         const zvVector4f& q1);

    // The caches' 16-bit entries, shared between the threads that fill them.

    static ZV_FORCE_INLINE zvInt16 loadHalf(const zvHalf& h)
    {
        return std::atomic_ref<zvInt16>(const_cast<zvInt16&>(h.m_value)).load(std::memory_order_relaxed);
    }
    static ZV_FORCE_INLINE void storeHalf(const zvHalf& h, zvInt16 bits)
    {
        std::atomic_ref<zvInt16>(const_cast<zvInt16&>(h.m_value)).store(bits, std::memory_order_relaxed);
    }
    /// The half of x as every store of these caches rounds it.
    static ZV_FORCE_INLINE zvInt16 roundedHalf(zvReal x)
    {
        zvHalf h;
        h.setRealRounded(x);
        return h.m_value;
    }
    static ZV_FORCE_INLINE zvReal halfToReal(zvInt16 bits)
    {
        zvHalf h;
        h.m_value = bits;
        return h.getReal();
    }
};
