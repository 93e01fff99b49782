/*
 * Builds the regions of the sweep as linked chains of edges and closes them into rings. An open
 * region runs along m_next from its head, the upper end, to its tail, the lower end. Each edge
 * carries the code of the side to the next vertex, so the tail's code stays UNSET until a side is
 * added there or the ring closes. Growing, splitting and closing all keep this layout, and edges
 * shared by two regions name each other as INTERNAL twins.
 */
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterSweep.h>

namespace zvaiNewFaceCutterUtil
{
    namespace
    {
        typedef RegionEdgeConnectivity Conn;

        Conn unset()
        {
            return Conn::make(Conn::UNSET, 0);
        }
        Conn internal(zvInt32 twin)
        {
            return Conn::make(Conn::INTERNAL, twin);
        }

        void setEdge(State& state, zvInt32 e, zvInt32 vertex, zvInt32 next, Conn c)
        {
            RegionEdge& edge = state.getRegionEdge(e);
            edge.m_outputVertexIndex = vertex;
            edge.m_next = next;
            edge.m_connectivity = c;
        }

        zvInt32 headVertex(State& state, zvInt32 r)
        {
            return state.getRegionEdge(state.getRegion(r).m_head).m_outputVertexIndex;
        }
        zvInt32 tailVertex(State& state, zvInt32 r)
        {
            return state.getRegionEdge(state.getRegion(r).m_tail).m_outputVertexIndex;
        }
    } // namespace

    // Overwrites the codes of both edges, so that the link holds in both directions. It fits the
    // edge indices that the functions below hand out, once the regions on both sides of a border
    // have their edge.
    void linkInternal(State& state, zvInt32 e1, zvInt32 e2)
    {
        state.getRegionEdge(e1).m_connectivity = internal(e2);
        state.getRegionEdge(e2).m_connectivity = internal(e1);
    }

    // The single edge is head and tail at once and has no side yet; later calls grow the chain
    // from it at either end.
    zvInt32 startRegion(State& state, Vec2 p, zvUint8 painterIndex)
    {
        const zvInt32 v = state.getOrAddOutputVertex(p);
        const zvInt32 e = state.addRegionEdges(1);
        if (e < 0)
            return INVALID_REGION_INDEX;
        setEdge(state, e, v, INVALID_EDGE_INDEX, unset());
        return state.addRegion(e, e, painterIndex);
    }

    // The new side runs from p to the old head, so the new edge itself carries the code and is
    // returned. INVALID_EDGE_INDEX means that no side was added, either because p already is the
    // head vertex or because no edge could be had.
    zvInt32 prependUpper(State& state, zvInt32 r, Vec2 p, Conn code)
    {
        const zvInt32 v = state.getOrAddOutputVertex(p);
        if (v == headVertex(state, r))
            return INVALID_EDGE_INDEX;
        const zvInt32 e = state.addRegionEdges(1);
        if (e < 0)
            return INVALID_EDGE_INDEX;
        setEdge(state, e, v, state.getRegion(r).m_head, code);
        state.getRegion(r).m_head = e;
        return e;
    }

    // Here the new side starts at the old tail, so the old tail takes the code and is returned,
    // not the new edge. Starting from edge 0 at A, prependUpper with B returns edge 1 and
    // appendLower with C then returns edge 0; the chain is 1, 0, 2 with the vertices B, A, C.
    zvInt32 appendLower(State& state, zvInt32 r, Vec2 p, Conn code)
    {
        const zvInt32 v = state.getOrAddOutputVertex(p);
        if (v == tailVertex(state, r))
            return INVALID_EDGE_INDEX;
        const zvInt32 e = state.addRegionEdges(1);
        if (e < 0)
            return INVALID_EDGE_INDEX;
        const zvInt32 oldTail = state.getRegion(r).m_tail;
        setEdge(state, e, v, INVALID_EDGE_INDEX, unset());
        state.getRegionEdge(oldTail).m_next = e;
        state.getRegionEdge(oldTail).m_connectivity = code;
        state.getRegion(r).m_tail = e;
        return oldTail;
    }

    // Joins the tail to the head, through p if p is a new vertex. An output edge stays
    // INVALID_EDGE_INDEX when its side does not arise, so a caller must test both before linking
    // them.
    void closeRegionAt(State& state, zvInt32 r, Vec2 p, Conn lowerCode, Conn upperCode, zvInt32& lowerEdgeOut,
                       zvInt32& upperEdgeOut)
    {
        lowerEdgeOut = INVALID_EDGE_INDEX;
        upperEdgeOut = INVALID_EDGE_INDEX;
        const zvInt32 v = state.getOrAddOutputVertex(p);
        Region& region = state.getRegion(r);
        const zvInt32 tail = region.m_tail;
        // The upper end is already at p, so only the lower side from the tail to p is missing and
        // upperCode is not used.
        if (v == headVertex(state, r))
        {
            setEdge(state, tail, state.getRegionEdge(tail).m_outputVertexIndex, region.m_head, lowerCode);
            region.m_tail = region.m_head;
            lowerEdgeOut = tail;
            return;
        }
        // The lower end is already at p, so the closing side is the upper one, from p to the head,
        // and lowerCode is not used.
        if (v == tailVertex(state, r))
        {
            setEdge(state, tail, v, region.m_head, upperCode);
            region.m_head = tail;
            upperEdgeOut = tail;
            return;
        }
        const zvInt32 e = state.addRegionEdges(1);
        if (e < 0)
            return;
        Region& region2 = state.getRegion(r);
        setEdge(state, e, v, region2.m_head, upperCode);
        state.getRegionEdge(tail).m_next = e;
        state.getRegionEdge(tail).m_connectivity = lowerCode;
        region2.m_head = e;
        region2.m_tail = e;
        lowerEdgeOut = tail;
        upperEdgeOut = e;
    }

    namespace
    {
        // A split draws a diagonal from p to the head or tail vertex, which would have no length
        // if p were that vertex.
        bool checkSplitPoint(State& state, zvInt32 r, zvInt32 v)
        {
            const bool headOk = v != headVertex(state, r);
            const bool tailOk = v != tailVertex(state, r);
            ZV_ASSERT(0x2C4E1001, headOk, "p != headPoint");
            ZV_ASSERT(0x2C4E1002, tailOk, "p != tailPoint");
            return headOk && tailOk;
        }
    } // namespace

    // Cuts along a diagonal between p and the head vertex h. The old region keeps its tail and
    // stays open below the diagonal, with p as its new upper end; the returned region lies above
    // it and runs from h to p. With c = 10, edge 10 (p to h) and edge 11 (h to p) are twins, and
    // edge 12 is the open tail at p.
    zvInt32 splitAtHead(State& state, zvInt32 r, Vec2 p)
    {
        const zvInt32 v = state.getOrAddOutputVertex(p);
        checkSplitPoint(state, r, v);
        const zvInt32 c = state.addRegionEdges(3);
        if (c < 0)
            return INVALID_REGION_INDEX;
        // Must be read before m_head is replaced, since the new region starts at the old head
        // vertex.
        const zvInt32 h = headVertex(state, r);
        setEdge(state, c, v, state.getRegion(r).m_head, internal(c + 1));
        setEdge(state, c + 1, h, c + 2, internal(c));
        setEdge(state, c + 2, v, INVALID_EDGE_INDEX, unset());
        state.getRegion(r).m_head = c;
        const zvUint8 painter = state.getRegion(r).m_painterIndex;
        return state.addRegion(c + 1, c + 2, painter);
    }

    // The mirror case: the old region stays open above the diagonal and gets p as its new lower
    // end, while the returned region lies below and runs from p to the old tail vertex. The old
    // tail edge becomes the side towards p, so only its twin c + 2 is a new diagonal edge.
    zvInt32 splitAtTail(State& state, zvInt32 r, Vec2 p)
    {
        const zvInt32 v = state.getOrAddOutputVertex(p);
        checkSplitPoint(state, r, v);
        const zvInt32 c = state.addRegionEdges(3);
        if (c < 0)
            return INVALID_REGION_INDEX;
        const zvInt32 oldTail = state.getRegion(r).m_tail;
        const zvInt32 t = tailVertex(state, r);
        setEdge(state, c, v, INVALID_EDGE_INDEX, unset());
        setEdge(state, c + 1, t, INVALID_EDGE_INDEX, unset());
        setEdge(state, c + 2, v, c + 1, internal(oldTail));
        state.getRegionEdge(oldTail).m_next = c;
        state.getRegionEdge(oldTail).m_connectivity = internal(c + 2);
        state.getRegion(r).m_tail = c;
        const zvUint8 painter = state.getRegion(r).m_painterIndex;
        return state.addRegion(c + 2, c + 1, painter);
    }

    // Closes r at p with two diagonals, from the tail vertex to p and from p to the head vertex.
    // Both neighbours stay open: the one below runs from p to the tail vertex, the one above from
    // the head vertex to p. If the edges cannot be had, r is unchanged and both outputs are
    // INVALID_REGION_INDEX.
    void splitAtBoth(State& state, zvInt32 r, Vec2 p, zvInt32& belowOut, zvInt32& aboveOut)
    {
        belowOut = INVALID_REGION_INDEX;
        aboveOut = INVALID_REGION_INDEX;
        const zvInt32 v = state.getOrAddOutputVertex(p);
        checkSplitPoint(state, r, v);
        const zvInt32 e = state.addRegionEdges(5);
        if (e < 0)
            return;
        const zvInt32 oldTail = state.getRegion(r).m_tail;
        const zvInt32 h = headVertex(state, r);
        const zvInt32 t = tailVertex(state, r);
        state.getRegionEdge(oldTail).m_next = e;
        state.getRegionEdge(oldTail).m_connectivity = internal(e + 2);
        setEdge(state, e, v, state.getRegion(r).m_head, internal(e + 3));
        setEdge(state, e + 1, t, INVALID_EDGE_INDEX, unset());
        setEdge(state, e + 2, v, e + 1, internal(oldTail));
        setEdge(state, e + 3, h, e + 4, internal(e));
        setEdge(state, e + 4, v, INVALID_EDGE_INDEX, unset());
        state.getRegion(r).m_head = e;
        state.getRegion(r).m_tail = e;
        const zvUint8 painter = state.getRegion(r).m_painterIndex;
        belowOut = state.addRegion(e + 2, e + 1, painter);
        aboveOut = state.addRegion(e + 3, e + 4, painter);
    }

    namespace
    {
        /// Closes r with a chord from its tail vertex to its head vertex; the area beyond the chord
        /// goes on as a new region whose chain runs between the two, starting at the head vertex
        /// (above the region) or at the tail vertex (below it).
        zvInt32 closeWithChord(State& state, zvInt32 r, bool above)
        {
            const zvInt32 b = state.addRegionEdges(2);
            if (b < 0)
                return INVALID_REGION_INDEX;
            Region& region = state.getRegion(r);
            const zvInt32 tail = region.m_tail;
            const zvInt32 h = headVertex(state, r);
            const zvInt32 t = tailVertex(state, r);
            // The flag only picks which of the two new indices becomes the chord. In both cases
            // the chord starts at the head vertex, leads to the open edge at the tail vertex and
            // is the twin of r's old tail edge.
            const zvInt32 chord = above ? b : b + 1;
            const zvInt32 open = above ? b + 1 : b;
            setEdge(state, tail, t, region.m_head, internal(chord));
            setEdge(state, chord, h, open, internal(tail));
            setEdge(state, open, t, INVALID_EDGE_INDEX, unset());
            region.m_tail = region.m_head;
            const zvUint8 painter = region.m_painterIndex;
            return state.addRegion(chord, open, painter);
        }
    } // namespace

    zvInt32 closeTopWithChord(State& state, zvInt32 r)
    {
        return closeWithChord(state, r, true);
    }
    zvInt32 closeBottomWithChord(State& state, zvInt32 r)
    {
        return closeWithChord(state, r, false);
    }
} // namespace zvaiNewFaceCutterUtil
