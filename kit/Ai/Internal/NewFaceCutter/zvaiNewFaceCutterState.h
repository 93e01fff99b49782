#pragma once

// Working memory of one face cut of the sweep-line cutter: the frame into
// the integer domain, the event heap, the segments crossing the sweep line
// (a doubly linked list, lowest first), the convex regions being built, their
// edges and the sorted output vertices. Indices are held in 32 bits and every
// append is checked against the results record's 16-bit limit, so a face too
// big for it is refused instead of wrapping.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterMembership.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterOps.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvaiNewFaceCutterUtil
{
    constexpr zvInt32 INVALID_SEGMENT_INDEX = -1;
    constexpr zvInt32 INVALID_REGION_INDEX = -1;
    constexpr zvInt32 INVALID_EDGE_INDEX = -1;
    /// Segments, regions, region edges and output vertices a face may have: the results' 16-bit counts.
    constexpr int MAX_NUM_ELEMENTS = 32767;
    constexpr zvUint16 WALL_VERSION = 0xFF00;

    struct Segment
    {
        Vec2 m_a;
        Vec2 m_b;
        Membership m_membershipChange;
        zvInt32 m_inputEdge;
        zvUint16 m_version;
        bool m_isWall;
        zvInt32 m_continuation;
        zvInt32 m_prevSegment;
        zvInt32 m_nextSegment;
        zvInt32 m_regionAbove;
        Membership m_aboveMembership;

        bool isWall() const { return m_isWall; }
    };

    struct RegionEdgeConnectivity
    {
        enum Type : zvUint8
        {
            ORIGINAL = 0,
            SILHOUETTE = 1,
            INTERNAL = 2,
            UNSET = 3
        };
        Type m_type;
        /// The face edge of ORIGINAL, the twin edge of INTERNAL, else 0.
        zvInt32 m_payload;

        static RegionEdgeConnectivity make(Type t, zvInt32 payload) { return {t, payload}; }
        Type getType() const { return m_type; }
        zvInt32 getOppositeRegionEdgeIndex() const
        {
            ZV_ASSERT(0x2C4E0E01, m_type == INTERNAL, "m_type == INTERNAL");
            return m_payload;
        }
    };

    struct RegionEdge
    {
        zvInt32 m_outputVertexIndex;
        zvInt32 m_next;
        RegionEdgeConnectivity m_connectivity;
    };

    /// A counter-clockwise chain: the upper boundary grows at the head, the lower one at the tail.
    struct Region
    {
        zvInt32 m_head;
        zvInt32 m_tail;
        zvUint8 m_painterIndex;
    };

    struct Event
    {
        enum Type
        {
            INTERSECTION = 0,
            START_SEGMENT = 1,
            END_SEGMENT = 2
        };

        /// (point << 2) | type: events at one point come out intersections, starts, ends.
        zvUint32 m_key;
        /// Start: the segment(s), the second -1 when one; end: the segment; crossing: lower, upper.
        zvInt32 m_segmentA;
        zvInt32 m_segmentB;
        zvUint16 m_versionA;
        zvUint16 m_versionB;

        Vec2 getPoint() const { return Vec2::fromWord(m_key >> 2); }
        Type getType() const { return Type(m_key & 3); }
        static zvUint32 makeKey(Vec2 p, Type t) { return (p.m_word << 2) | zvUint32(t); }
    };

    struct State;

    /// A binary min-heap of events; slot 0 is unused, so the heap is empty at size 1.
    class EventQueue
    {
    public:
        EventQueue();
        ~EventQueue();

        void clear() { m_heap.setSize(1); }
        bool isEmpty() const { return m_heap.getSize() <= 1; }
        int getNumEvents() const { return m_heap.getSize() - 1; }

        /// Before the sweep only; buildHeap orders them.
        void appendStartEvent(Vec2 p, zvInt32 segment, zvInt32 second);
        void buildHeap();
        void pushStartEvent(Vec2 p, zvInt32 segment);
        void pushEvent(const Event& e);
        void pushIntersectionEvent(Vec2 p, zvInt32 lower, zvInt32 upper, zvUint16 lowerVersion, zvUint16 upperVersion);
        const Event& top() const { return m_heap[1]; }
        void replaceTop(const Event& e);
        void pop();
        static bool isEventValid(const State& state, const Event& e);
        void popInvalidEvents(const State& state);

        zvArray<Event> m_heap;

    private:
        void siftUp(int i, Event item);
        void siftDown(int i, Event item);
    };

    struct SweepState
    {
        zvInt32 m_firstSegment;
        zvInt32 m_lastSegment;
    };

    struct State
    {
        State();
        ~State();

        /// For a new face; capacities stay.
        void clear();

        Segment& getSegment(zvInt32 i);
        const Segment& getSegment(zvInt32 i) const;
        RegionEdge& getRegionEdge(zvInt32 i) { return m_regionEdges[i]; }
        const RegionEdge& getRegionEdge(zvInt32 i) const { return m_regionEdges[i]; }
        Region& getRegion(zvInt32 i) { return m_regions[i]; }
        Vec2 getOutputVertex(zvInt32 i) const { return m_outputVertices[i]; }

        bool isSegmentInState(zvInt32 index) const;
        /// True when segment b lies above segment a in the sweep list.
        bool isAbove(zvInt32 a, zvInt32 b) const;

        /// -1, with the face refused, when the face has reached the limit of segments.
        zvInt32 addSegment(Vec2 a, Vec2 b, Membership change, zvInt32 inputEdge, zvInt32 continuation);
        zvInt32 addWallRight(Vec2 p, zvInt32 regionAbove);
        zvInt32 addWallUp(Vec2 p, zvInt32 regionAbove);
        zvInt32 addWallDown(Vec2 p);

        /// The index of v among the sorted output vertices, inserting it when new.
        zvInt32 getOrAddOutputVertex(Vec2 v);
        /// -1, with the face refused, at the limit.
        zvInt32 addRegionEdges(int n);
        zvInt32 addRegion(zvInt32 head, zvInt32 tail, zvUint8 painterIndex);

        /// Set when the face would pass a 16-bit limit; the cut then stops and is refused.
        bool refuse();

        zvVector4f m_up;
        /// Rows of the world-to-domain map: domain x = row0 . (p, 1), y = row1 . (p, 1).
        zvVector4f m_worldToDomain[2];
        /// U times its cell size, V times its cell size, up, origin.
        zvVector4f m_domainToWorld[4];
        EventQueue m_eventQueue;
        SweepState m_sweepState;
        zvArray<zvInt32> m_incomingSegments;
        zvArray<zvInt32> m_outgoingSegments;
        zvInt32 m_unpaintedMaterial;
        zvArray<Segment> m_segments;
        zvArray<Region> m_regions;
        zvArray<RegionEdge> m_regionEdges;
        zvArray<Vec2> m_outputVertices;
        PainterTable m_painters;
        bool m_refused;

    private:
        zvInt32 addWall(Vec2 p, Vec2 end, zvInt32 regionAbove);
    };
} // namespace zvaiNewFaceCutterUtil
