#pragma once

// Turns a corridor (start face, the edges a path crosses, goal) into the
// shortest polyline through it for a character of a given radius: a deque
// funnel over the portals whose boundary corners are passed at the radius, on
// the tangent points of a circle about each corner, with user edges passed as forced waypoints and, on request, a
// point wherever the polyline crosses a corridor edge. Short-lived: one
// object per path, on the caller's stack.

#include <Ai/Pathfinding/Character/zvaiPathPointBuffer.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiStringPulling : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiStringPulling)

    enum Type : zvUint8
    {
        TYPE_CORNER = 0,
        TYPE_START = 1,
        TYPE_GOAL = 2
    };

    struct PathEdge
    {
        zvaiPackedKey m_edgeKey;
        zvaiPackedKey m_faceKey;
        /// The corridor edge's record, its opposite keys made global.
        zvaiNavMesh::Edge m_incomingEdge;
        zvaiNavMesh::Edge m_oppositeEdge;
        zvUint32 m_incomingUserEdgeData;
        zvUint32 m_oppositeUserEdgeData;
        /// World end points; w holds the vertex clearance (negative: a boundary vertex).
        zvVector4f m_a;
        zvVector4f m_b;
        /// The opposite edge's world end points for a user edge, zero otherwise.
        zvVector4f m_oppositeA;
        zvVector4f m_oppositeB;
        zvVector4f m_farNormal;
    };

    /// The two ends of a portal: 0 its vertex a (right when walking the corridor), 1 its vertex b.
    enum Side : zvUint8
    {
        SIDE_RIGHT = 0,
        SIDE_LEFT = 1,
        SIDE_NONE = 0xFF
    };

    struct Vertex
    {
        /// Corridor edge of the portal it lies on; -1 the start, m_pathLength the goal.
        zvInt32 m_index;
        zvUint8 m_side;
        zvUint8 m_kind;
        /// Set for boundary vertices: only those are pushed away by the radius.
        zvUint8 m_offsettable;
        zvUint8 m_userEdge;
        /// The user edge's points were taken in reverse order.
        zvUint8 m_swapped;
        /// As output, after any radius offset.
        zvVector4f m_position;
        /// The corner itself; side tests use it.
        zvVector4f m_corner;
    };

    /// A deque of vertices around an apex: side 1 is the front (from m_start up to the apex), side 0 the back.
    class Funnel
    {
    public:
        struct Iterator
        {
            /// Starts at the end element of a side, stepping towards the other end.
            Iterator(const Funnel& funnel, int side) : m_side(side), m_index(funnel.end(side)), m_funnel(&funnel) {}
            bool isValid() const
            {
                return m_side == SIDE_LEFT ? m_index < m_funnel->m_data.getSize() : m_index >= m_funnel->m_start;
            }
            void operator++(int) { m_index += m_side == SIDE_LEFT ? 1 : -1; }
            void operator=(const Iterator& other)
            {
                ZV_ASSERT(0x5A1C0E36, m_funnel == other.m_funnel, "&m_funnel == &other.m_funnel");
                m_side = other.m_side;
                m_index = other.m_index;
            }

            int m_side;
            int m_index;
            const Funnel* m_funnel;
        };

        void clear()
        {
            m_data.clear();
            m_start = 0;
            m_apex = 0;
        }
        void push(int side, const Vertex& v)
        {
            if (side != SIDE_LEFT)
            {
                m_data.pushBack(v);
            }
            else if (m_start > 0)
            {
                m_data[--m_start] = v;
            }
            else
            {
                m_data.insertAt(0, v);
                ++m_apex;
            }
        }
        void pop(int side)
        {
            if (side == SIDE_LEFT)
            {
                ++m_start;
            }
            else
            {
                m_data.popBack();
            }
        }
        /// The index of the end element on a side.
        int end(int side) const { return side == SIDE_LEFT ? m_start : m_data.getSize() - 1; }
        Vertex& operator[](int index)
        {
            ZV_ASSERT(0x5A1C0E37, index >= m_start && index < m_data.getSize(),
                      "index >= m_start && index < m_data.getSize()");
            return m_data[index];
        }
        const Vertex& operator[](int index) const { return const_cast<Funnel&>(*this)[index]; }
        const Vertex& apex() const { return (*this)[m_apex]; }

        zvInt32 m_start = 0;
        zvInt32 m_apex = 0;
        zvArray<Vertex> m_data;
    };

    zvaiStringPulling(zvaiSectionAccessor* accessor, int numSections, const zvArrayBase<zvaiPackedKey>& edgeKeys,
                      zvaiPackedKey startFaceKey, const zvVector4f& startPoint, const zvVector4f& goalPoint,
                      bool projected, bool computeNormals, const zvVector4f& up, zvReal radius,
                      zvaiPathPointBuffer* buffer);
    ~zvaiStringPulling() override;

    /// The straight segment from start to goal, with a point where it crosses each corridor edge when projected:
    /// the points of a puller's addSegment(makeStart(), makeGoal()) and finish(), read from the mesh as it goes
    /// instead of from a cached corridor. False, with nothing written, when the corridor cannot be read. edgeEnds,
    /// when it holds two world points an edge (the line-of-sight walk's, which read and checked the corridor), gives
    /// the edges' ends in place of the mesh's; otherwise it is ignored.
    static bool straightPath(zvaiSectionAccessor* accessor, int numSections, const zvArrayBase<zvaiPackedKey>& edgeKeys,
                             zvaiPackedKey startFaceKey, const zvVector4f& startPoint, const zvVector4f& goalPoint,
                             bool projected, bool computeNormals, const zvVector4f& up, zvaiPathPointBuffer* buffer,
                             const zvArrayBase<zvVector4f>* edgeEnds = ZV_NULL);
    /// The whole path of a character without width through a corridor without user edges: the points of a
    /// puller's stringPull() at radius 0, made straight from the mesh without the puller's corridor records.
    /// False, with nothing written, when the corridor needs the puller (a user edge, or no scratch memory); true
    /// otherwise, with resultOut the result stringPull() gives and the puller's reports for a corridor it cannot read.
    static bool pullWithoutWidth(zvaiSectionAccessor* accessor, int numSections,
                                 const zvArrayBase<zvaiPackedKey>& edgeKeys, zvaiPackedKey startFaceKey,
                                 const zvVector4f& startPoint, const zvVector4f& goalPoint, bool projected,
                                 bool computeNormals, const zvVector4f& up, zvaiPathPointBuffer* buffer,
                                 bool& resultOut);
    /// Builds the whole path; the result query.
    bool stringPull();
    /// The straight segment between two vertices.
    void addSegment(const Vertex& from, const Vertex& to);
    /// True when the buffer grows, or its fixed block still has room; then writes the terminator.
    bool finish();

    Vertex makeStart() const;
    Vertex makeGoal() const;
    /// Whether the corridor could be read (every key of a loaded section); nothing is written otherwise.
    bool isValid() const { return m_valid; }

private:
    friend struct zvAiPathfindingTrackerLayouts;
    void cacheMeshData();
    /// Visits portal d on one side; true once the goal has been output.
    bool visitPortal(int d, int side);
    /// visitPortal's body; WIDE: a radius above 0.
    template <bool WIDE> bool visitPortalOf(int d, int side);
    /// The order in which portal d's sides are visited; returns how many.
    int portalOrder(int d, int order[2]);
    Vertex portalVertex(int i, int side) const;
    /// A user edge's point on a side, ordered so that the funnel stays untwisted.
    zvVector4f userEdgePoint(int i, int side, bool& swapped) const;
    int effectiveSide(const Vertex& v) const;
    bool isClose(const Vertex& u, const Vertex& v) const;
    zvVector4f tangentPoint(const zvVector4f& viewer, const zvVector4f& corner, int side) const;
    void offsetSegment(Vertex& from, Vertex& to) const;
    bool turnTest(const Vertex& j, const Vertex& d, const Vertex& q) const;
    bool narrowingTest(int d, const Vertex& j, const Vertex& dv, const Vertex& q) const;
    bool isBeyond(int d, const Vertex& p, const Vertex& r, const Vertex& q) const;
    /// Crosses user edge d once both of its points end the funnel; restarts the funnel beyond it.
    void handleUserEdge(int d);
    /// Outputs the chain from the apex to the goal at the back.
    void outputGoalChain();
    bool isLeftOf(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const;
    zvVector4f horizontal(const zvVector4f& v) const;
    void outputVertex(const Vertex& v, zvUint8 flags);
    void project(const Vertex& v, zvVector4f& p);

    zvReal m_radius;
    bool m_zeroRadius;
    zvInt32 m_pathLength;
    zvaiSectionAccessor* m_accessor;
    int m_numSections;
    zvLocalArray<PathEdge> m_pathEdges;
    Funnel m_funnel;
    Vertex m_lastOutput;
    zvVector4f m_startNormal;
    zvVector4f m_up;
    zvVector4f m_startPoint;
    zvVector4f m_goalPoint;
    zvaiPathPointBuffer* m_buffer;
    bool m_projected;
    bool m_computeNormals;
    bool m_valid;
    zvaiPackedKey m_startFaceKey;
};
