/*
 * Implements the event heap and the tables the sweep works on. EventQueue orders events by key and
 * recognises stale crossings from the versions and links held in State. State appends segments,
 * walls, edges and regions and hands out indices, while output vertices stay sorted, so inserting
 * one renumbers the edges that refer to later ones. Reaching the element limit sets m_refused,
 * which stays set until clear() readies the tables for the next face. Start events may be appended
 * in mixed order, but buildHeap must run before the first top() or pop().
 */
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterState.h>

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterChecks.h>

namespace zvaiNewFaceCutterUtil
{
    EventQueue::EventQueue()
    {
        m_heap.reserve(32);
        // Slot 0 stays as a filler, so the children of slot i are 2i and 2i + 1 and its parent is
        // i / 2.
        m_heap.setSize(1);
    }

    EventQueue::~EventQueue()
    {
        m_heap.clearAndDeallocate();
    }

    void EventQueue::appendStartEvent(Vec2 p, zvInt32 segment, zvInt32 second)
    {
        Event e = {Event::makeKey(p, Event::START_SEGMENT), segment, second, 0, 0};
        m_heap.pushBack(e);
    }

    void EventQueue::buildHeap()
    {
        // Only slots with a child need sifting, and going backwards means both subtrees of n are
        // already heaps. With 5 events the size is 6, so n starts at 5 / 2 = 2; slots 3 to 5 are
        // leaves.
        for (int n = (m_heap.getSize() - 1) / 2; n >= 1; --n)
        {
            siftDown(n, m_heap[n]);
        }
    }

    void EventQueue::pushEvent(const Event& e)
    {
        m_heap.pushBack(e);
        siftUp(m_heap.getSize() - 1, e);
    }

    void EventQueue::pushStartEvent(Vec2 p, zvInt32 segment)
    {
        pushEvent({Event::makeKey(p, Event::START_SEGMENT), segment, INVALID_SEGMENT_INDEX, 0, 0});
    }

    void EventQueue::pushIntersectionEvent(Vec2 p, zvInt32 lower, zvInt32 upper, zvUint16 lowerVersion,
                                           zvUint16 upperVersion)
    {
        pushEvent({Event::makeKey(p, Event::INTERSECTION), lower, upper, lowerVersion, upperVersion});
    }

    void EventQueue::replaceTop(const Event& e)
    {
        // Takes one sift where a pop and a push would take two. The heap must hold an event, since
        // slot 1 is overwritten unchecked.
        siftDown(1, e);
    }

    void EventQueue::pop()
    {
        if (m_heap.getSize() < 3)
        {
            ZV_ASSERT(0x2C4E0F01, m_heap.getSize() == 2, "m_heap.getSize() == 2");
            m_heap.setSize(1);
            return;
        }
        const Event last = m_heap.back();
        m_heap.popBack();
        siftDown(1, last);
    }

    void EventQueue::siftUp(int i, Event item)
    {
        while (i != 1)
        {
            const int p = i / 2;
            // Equal keys stop the climb, so events with the same point and type come out in no
            // promised order.
            if (item.m_key >= m_heap[p].m_key)
                break;
            m_heap[i] = m_heap[p];
            i = p;
        }
        m_heap[i] = item;
    }

    // Moves a hole down from i, lifting the smaller child into it until item fits. The item is
    // passed by value because buildHeap hands in the very slot that the first move overwrites.
    void EventQueue::siftDown(int i, Event item)
    {
        const int size = m_heap.getSize();
        for (;;)
        {
            const int l = 2 * i;
            if (l + 1 < size)
            {
                const int c = (m_heap[l].m_key >= m_heap[l + 1].m_key) ? l + 1 : l;
                if (m_heap[c].m_key >= item.m_key)
                    break;
                m_heap[i] = m_heap[c];
                i = c;
            }
            else
            {
                // Here l is at best the last slot, whose own children would lie past the end, so
                // one move finishes the job.
                if (l < size && m_heap[l].m_key < item.m_key)
                {
                    m_heap[i] = m_heap[l];
                    i = l;
                }
                break;
            }
        }
        m_heap[i] = item;
    }

    // Crossings are left in the heap when the sweep order changes and are judged only on use: both
    // versions must be those stamped at scheduling, and the two segments must still be direct
    // neighbours. Starts and ends carry no versions to compare and stay valid.
    bool EventQueue::isEventValid(const State& state, const Event& e)
    {
        if (e.getType() != Event::INTERSECTION)
            return true;
        const Segment& lower = state.getSegment(e.m_segmentA);
        const Segment& upper = state.getSegment(e.m_segmentB);
        return lower.m_version == e.m_versionA && upper.m_version == e.m_versionB &&
               lower.m_nextSegment == e.m_segmentB;
    }

    void EventQueue::popInvalidEvents(const State& state)
    {
        while (!isEmpty() && !isEventValid(state, top()))
        {
            pop();
        }
    }

    State::State()
    {
        m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
        for (zvVector4f& v : m_worldToDomain)
            v.set(0.0f, 0.0f, 0.0f, 0.0f);
        for (zvVector4f& v : m_domainToWorld)
            v.set(0.0f, 0.0f, 0.0f, 0.0f);
        m_sweepState.m_firstSegment = INVALID_SEGMENT_INDEX;
        m_sweepState.m_lastSegment = INVALID_SEGMENT_INDEX;
        m_unpaintedMaterial = 0;
        m_refused = false;
        m_incomingSegments.reserve(256);
        m_outgoingSegments.reserve(256);
        m_segments.reserve(256);
        m_regions.reserve(256);
        m_regionEdges.reserve(256);
        m_outputVertices.reserve(256);
    }

    State::~State()
    {
        m_outputVertices.clearAndDeallocate();
        m_regionEdges.clearAndDeallocate();
        m_regions.clearAndDeallocate();
        m_segments.clearAndDeallocate();
        m_outgoingSegments.clearAndDeallocate();
        m_incomingSegments.clearAndDeallocate();
    }

    void State::clear()
    {
        // The frame (m_up and both maps) and m_unpaintedMaterial are left as they are, so they
        // carry over unless set again.
        m_segments.clear();
        m_regions.clear();
        m_regionEdges.clear();
        m_outputVertices.clear();
        m_incomingSegments.clear();
        m_outgoingSegments.clear();
        m_painters.m_values.clear();
        m_eventQueue.clear();
        // A refused cut may have stopped with segments still listed.
        m_sweepState.m_firstSegment = INVALID_SEGMENT_INDEX;
        m_sweepState.m_lastSegment = INVALID_SEGMENT_INDEX;
        m_refused = false;
    }

    bool State::refuse()
    {
        m_refused = true;
        return false;
    }

    Segment& State::getSegment(zvInt32 i)
    {
        ZV_ASSERT(0x2C4E0F02, i >= 0 && i < m_segments.getSize(), "i >= 0 && i < m_size");
        return m_segments[i];
    }

    const Segment& State::getSegment(zvInt32 i) const
    {
        ZV_ASSERT(0x2C4E0F02, i >= 0 && i < m_segments.getSize(), "i >= 0 && i < m_size");
        return m_segments[i];
    }

    bool State::isSegmentInState(zvInt32 index) const
    {
        int guard = m_segments.getSize();
        for (zvInt32 s = m_sweepState.m_firstSegment; s != INVALID_SEGMENT_INDEX && guard-- >= 0;
             s = m_segments[s].m_nextSegment)
        {
            if (s == index)
                return true;
        }
        return false;
    }

    // Walks up from both segments in step, until one walk meets the other segment or runs off the
    // list. With the list 4, 7, 2, isAbove(4, 2) moves to 7 and -1: the walk from b ran out first,
    // so b is the higher one and the answer is true. Equal indices also give true.
    bool State::isAbove(zvInt32 a, zvInt32 b) const
    {
        ZV_ASSERT(0x2C4E0F03, a != INVALID_SEGMENT_INDEX && b != INVALID_SEGMENT_INDEX,
                  "a != INVALID_SEGMENT_INDEX && b != INVALID_SEGMENT_INDEX");
        zvInt32 fromA = a;
        zvInt32 fromB = b;
        for (int guard = m_segments.getSize() + 1; guard >= 0; --guard)
        {
            if (fromA == b)
                return true;
            if (fromB == a)
                return false;
            if (fromB == INVALID_SEGMENT_INDEX)
                return true;
            if (fromA == INVALID_SEGMENT_INDEX)
                return false;
            fromA = m_segments[fromA].m_nextSegment;
            fromB = m_segments[fromB].m_nextSegment;
        }
        return false;
    }

    zvInt32 State::addSegment(Vec2 a, Vec2 b, Membership change, zvInt32 inputEdge, zvInt32 continuation)
    {
        ZV_ASSERT(0x2C4E0F04, lessLex(a, b), "lessLex(a, b)");
        if (m_segments.getSize() >= MAX_NUM_ELEMENTS)
        {
            refuse();
            return INVALID_SEGMENT_INDEX;
        }
        Segment s;
        s.m_a = a;
        s.m_b = b;
        s.m_membershipChange = change;
        s.m_inputEdge = inputEdge;
        // Version 0 makes gatherEvents queue the end event when the start event comes up.
        s.m_version = 0;
        s.m_isWall = false;
        s.m_continuation = continuation;
        s.m_prevSegment = INVALID_SEGMENT_INDEX;
        s.m_nextSegment = INVALID_SEGMENT_INDEX;
        s.m_regionAbove = INVALID_REGION_INDEX;
        s.m_aboveMembership = Membership::empty();
        m_segments.pushBack(s);
        return m_segments.getSize() - 1;
    }

    zvInt32 State::addWall(Vec2 p, Vec2 end, zvInt32 regionAbove)
    {
        // A wall has no input edge and an empty membership change, so it divides a region without
        // changing what counts as inside.
        const zvInt32 i = addSegment(p, end, Membership::empty(), -1, INVALID_SEGMENT_INDEX);
        if (i != INVALID_SEGMENT_INDEX)
        {
            m_segments[i].m_version = WALL_VERSION;
            m_segments[i].m_isWall = true;
            m_segments[i].m_regionAbove = regionAbove;
        }
        return i;
    }

    zvInt32 State::addWallRight(Vec2 p, zvInt32 regionAbove)
    {
        // addSegment needs the start lexicographically before the end, which fails once p is on
        // the far border.
        if (p.getX() >= DOMAIN_INT_MAX)
        {
            ZV_ASSERT(0x2C4E0F05, false, "eventPos.getX() < DOMAIN_INT_MAX");
            return INVALID_SEGMENT_INDEX;
        }
        return addWall(p, Vec2(DOMAIN_INT_MAX, p.getY()), regionAbove);
    }

    zvInt32 State::addWallUp(Vec2 p, zvInt32 regionAbove)
    {
        if (p.getY() >= DOMAIN_INT_MAX)
        {
            ZV_ASSERT(0x2C4E0F06, false, "eventPos.getY() < DOMAIN_INT_MAX");
            return INVALID_SEGMENT_INDEX;
        }
        return addWall(p, Vec2(p.getX(), DOMAIN_INT_MAX), regionAbove);
    }

    zvInt32 State::addWallDown(Vec2 p)
    {
        if (p.getY() <= DOMAIN_INT_MIN || p.getX() >= DOMAIN_INT_MAX)
        {
            ZV_ASSERT(0x2C4E0F07, false, "eventPos.getY() > DOMAIN_INT_MIN && eventPos.getX() < DOMAIN_INT_MAX");
            return INVALID_SEGMENT_INDEX;
        }
        // One column right, so the start stays lexicographically first.
        return addWall(p, Vec2(p.getX() + 1, DOMAIN_INT_MIN), INVALID_REGION_INDEX);
    }

    zvInt32 State::getOrAddOutputVertex(Vec2 v)
    {
        ZV_ASSERT(0x2C4E0F08, v.isOk(), "v.isOk()");
        const int n = m_outputVertices.getSize();
        if (n > 0 && m_outputVertices[n - 1] == v)
            return n - 1;
        // Scans back to the last vertex before v, so at is the slot that keeps the order. For A, C
        // and a new B the scan passes C, stops at A and gives 1; C moves to 2, and the edges that
        // named 1 now name 2.
        int i = n - 1;
        while (i >= 0 && !lessLex(m_outputVertices[i], v))
            --i;
        const int at = i + 1;
        if (at < n && m_outputVertices[at] == v)
            return at;
        if (n >= MAX_NUM_ELEMENTS)
        {
            refuse();
            // Still an index in range, so callers can go on until they look at m_refused; it need
            // not name v.
            return at < n ? at : n - 1;
        }
        if (at == n)
        {
            m_outputVertices.pushBack(v);
        }
        else
        {
            // Only m_regionEdges is renumbered: an index kept elsewhere across this call can be
            // off by one.
            for (RegionEdge& e : m_regionEdges)
            {
                if (e.m_outputVertexIndex >= at)
                    ++e.m_outputVertexIndex;
            }
            m_outputVertices.insertAt(at, v);
        }
        checkOutputVertices(*this);
        return at;
    }

    zvInt32 State::addRegionEdges(int n)
    {
        if (m_regionEdges.getSize() + n > MAX_NUM_ELEMENTS)
        {
            refuse();
            return INVALID_EDGE_INDEX;
        }
        const zvInt32 first = m_regionEdges.getSize();
        RegionEdge e = {0, INVALID_EDGE_INDEX, RegionEdgeConnectivity::make(RegionEdgeConnectivity::UNSET, 0)};
        for (int i = 0; i < n; ++i)
            m_regionEdges.pushBack(e);
        return first;
    }

    zvInt32 State::addRegion(zvInt32 head, zvInt32 tail, zvUint8 painterIndex)
    {
        if (m_regions.getSize() >= MAX_NUM_ELEMENTS)
        {
            refuse();
            return INVALID_REGION_INDEX;
        }
        m_regions.pushBack({head, tail, painterIndex});
        return m_regions.getSize() - 1;
    }
} // namespace zvaiNewFaceCutterUtil
