#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSearch.h>

#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiPairedLanes.h>
#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiPlainFrame.h>
#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <xmmintrin.h>

namespace
{
    constexpr int s_goalNotReachableId = 0x5A1C0E10;

    zvVector4f midpoint(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f m;
        m.setInterpolate(a, b, zvSimdReal(0.5f));
        return m;
    }

    zvReal distance(const zvVector4f& a, const zvVector4f& b)
    {
        return a.distanceTo<ZV_ACCURACY_FULL>(b).getReal();
    }

    zvVector4f acrossUp(const zvVector4f& p, const zvVector4f& up)
    {
        zvVector4f out;
        out.setSubMul(p, up, p.dot<3>(up));
        return out;
    }

    /// x in every lane: the scalar forms below read lane 0 alone, and a broadcast stays in the vector
    /// registers where _mm_set_ss's zeroed lanes take the value out through an integer register and back.
    ZV_FORCE_INLINE __m128 everyLane(zvReal x)
    {
        return _mm_set1_ps(x);
    }

    /// zvMin2(zvMax2(x, 0), 1) bit for bit, NaN included, as min and max instructions: the compiler
    /// otherwise branches on the sign of x, which the geometry leaves unpredictable.
    ZV_FORCE_INLINE zvReal clampUnit(zvReal x)
    {
        const __m128 atLeastZero = _mm_max_ss(_mm_setzero_ps(), everyLane(x));
        return _mm_cvtss_f32(_mm_min_ss(_mm_set1_ps(1.0f), atLeastZero));
    }

    /// x when a < b, else y, as a mask select: which of a step's two costings is cheaper follows the
    /// geometry, which leaves a branch on it unpredictable. A NaN compares false, as with <.
    ZV_FORCE_INLINE zvReal selectIfLess(zvReal a, zvReal b, zvReal x, zvReal y)
    {
        const __m128 less = _mm_cmplt_ss(everyLane(a), everyLane(b));
        return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(less, everyLane(x)), _mm_andnot_ps(less, everyLane(y))));
    }

    /// What the closest points of segments p + s d1 and q + t d2 share for every d2: an expansion
    /// measures its incoming edge against one parent position for each of its neighbours.
    struct SegmentPairBase
    {
        SegmentPairBase(const zvVector4f& p, const zvVector4f& d1, const zvVector4f& q)
        {
            m_r.setSub(p, q);
            m_d1 = d1;
            zvaiPairedLanes::dot(d1, d1, d1, m_r, m_a, m_c);
            m_sAtStart = m_a > 0.0f ? clampUnit(-m_c / m_a) : 0.0f;
        }

        zvVector4f m_r;
        zvVector4f m_d1;
        zvReal m_a;
        zvReal m_c;
        /// s when t is clamped to 0.
        zvReal m_sAtStart;
    };

    /// Closest points of the base's segment and q + t d2, both parameters clamped to [0, 1].
    ZV_FORCE_INLINE void closestSegmentParameters(const SegmentPairBase& base, const zvVector4f& d2, zvReal& sOut,
                                                  zvReal& tOut)
    {
        const zvReal a = base.m_a;
        const zvReal c = base.m_c;
        zvReal e;
        zvReal f;
        zvaiPairedLanes::dot(d2, d2, d2, base.m_r, e, f);
        const zvReal b = base.m_d1.dot<3>(d2).getReal();
        const zvReal denominator = zvMax2(a * e - b * b, 1.1920929e-07f);
        zvReal s = clampUnit((b * f - c * e) / denominator);
        zvReal t = e > 0.0f ? (b * s + f) / e : 0.0f;
        if (t < 0.0f)
        {
            t = 0.0f;
            s = base.m_sAtStart;
        }
        else if (t > 1.0f)
        {
            t = 1.0f;
            s = a > 0.0f ? clampUnit((b - c) / a) : 0.0f;
        }
        sOut = s;
        tOut = t;
    }

    /// World positions of the few vertices one expansion reads more than once: the incoming edge's
    /// two ends (the landing edge's, when both lie in one instance) and the far end of the neighbour
    /// edge read last, which the next edge of the face's loop starts from.
    struct ExpansionVertices
    {
        ZV_FORCE_INLINE void point(const zvaiNavMeshInstance* instance, int v, zvVector4f& out)
        {
            if (instance == m_instance)
            {
                for (int i = 0; i < 3; ++i)
                {
                    if (m_index[i] == v)
                    {
                        out = m_position[i];
                        return;
                    }
                }
            }
            zvaiPlainFrame::worldVertex(instance, instance == m_instance && m_plain, v, out);
        }
        /// Starts over on an instance; plain: whether its frame is.
        void reset(const zvaiNavMeshInstance* instance, bool plain)
        {
            // Positions are only read under a matching index.
            m_index[0] = m_index[1] = m_index[2] = -1;
            m_instance = instance;
            m_plain = plain;
        }
        /// a and b: the edge's ends; the far end is kept for the next edge.
        ZV_FORCE_INLINE void edgePoints(const zvaiNavMeshInstance* instance, const zvaiNavMesh::Edge& edge,
                                        zvVector4f& a, zvVector4f& b)
        {
            point(instance, edge.m_a, a);
            point(instance, edge.m_b, b);
            if (instance == m_instance)
            {
                m_index[2] = edge.m_b;
                m_position[2] = b;
            }
        }

        /// edgePoints for an edge of the cached instance's face loop: the edge's start is most often the
        /// far end kept from the edge before it, and its far end one of the incoming edge's. Any slot
        /// with the index holds the same position, so the order only saves tests.
        ZV_FORCE_INLINE void loopEdgePoints(const zvaiNavMesh::Edge& edge, zvVector4f& a, zvVector4f& b)
        {
            pointInOrder(edge.m_a, 2, 0, 1, a);
            pointInOrder(edge.m_b, 0, 1, 2, b);
            m_index[2] = edge.m_b;
            m_position[2] = b;
        }
        /// Vertex v of the cached instance, from the slots in the order given before it is read.
        ZV_FORCE_INLINE void pointInOrder(int v, int first, int second, int third, zvVector4f& out)
        {
            if (m_index[first] == v)
                out = m_position[first];
            else if (m_index[second] == v)
                out = m_position[second];
            else if (m_index[third] == v)
                out = m_position[third];
            else
                zvaiPlainFrame::worldVertex(m_instance, m_plain, v, out);
        }

        const zvaiNavMeshInstance* m_instance = ZV_NULL;
        bool m_plain = false;
        int m_index[3] = {-1, -1, -1};
        zvVector4f m_position[3];
    };

    zvReal segmentDistance(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& q0, const zvVector4f& q1)
    {
        zvVector4f d1;
        d1.setSub(p1, p0);
        zvVector4f d2;
        d2.setSub(q1, q0);
        zvReal s;
        zvReal t;
        closestSegmentParameters(SegmentPairBase(p0, d1, q0), d2, s, t);
        zvVector4f a;
        a.setAddMul(p0, d1, zvSimdReal(s));
        zvVector4f b;
        b.setAddMul(q0, d2, zvSimdReal(t));
        return distance(a, b);
    }
} // namespace

namespace
{
    /// Whether every original edge of the instance is read from the mesh's own array: without instanced
    /// records a map can only say "original", and instanced records that are a view of the mesh's are
    /// the same records.
    bool readsOriginalEdges(const zvaiNavMeshInstance& instance)
    {
        return instance.m_instancedEdges.isEmpty() ||
               (instance.m_edgeMap.isEmpty() && instance.m_instancedEdges.begin() == instance.m_originalEdges);
    }
} // namespace

struct zvaiNavMeshSearch::FaceStep
{
    zvUint32 m_key;
    zvReal m_gCost;
    zvReal m_limit;
    zvaiPackedKey m_landingKey;
    const zvaiNavMeshInstance* m_instance;
    int m_section;
    int m_startEdge;
    int m_numEdges;
    bool m_throughMiddle;
    bool m_incomingUser;
    zvReal m_ratio;
    zvReal m_parentGCost;
    zvVector4f m_currentPosition;
    zvVector4f m_parentPosition;
    zvVector4f m_incomingA;
    zvVector4f m_ab;
    const SegmentPairBase* m_middle;
    ExpansionVertices* m_vertices;
};

template <bool IN_ORIGINALS> ZV_FORCE_INLINE bool zvaiNavMeshSearch::stepOverFaceEdges(const FaceStep& step)
{
    zvaiNavMeshSectionGraph& g = *m_graph;
    const zvaiNavMeshInstance* const instance = step.m_instance;
    const zvaiNavMesh::Edge* const originals = instance->m_originalEdges;
    // The expansion asked last about the face's instance.
    ZVAI_SEARCH_INVARIANT(0x5A1C0E1A, m_section.m_instance == instance, "m_section.m_instance == instance");
    const int numOriginal = m_section.m_originalEdgesRead;
    const zvUint32 numEdges = m_section.m_numEdges;
    const int section = step.m_section;
    const zvUint32 faceBase = zvUint32(section) << 22;
    const zvUint32 key = step.m_key;
    const zvReal gCost = step.m_gCost;
    const zvReal limit = step.m_limit;
    const zvVector4f currentPosition = step.m_currentPosition;
    const zvVector4f parentPosition = step.m_parentPosition;
    const zvVector4f incomingA = step.m_incomingA;
    const zvVector4f ab = step.m_ab;
    const zvReal ratio = step.m_ratio;
    const zvReal parentGCost = step.m_parentGCost;
    // The step's fields in locals: the compiler reads them again after every store it cannot tell apart.
    const zvaiPackedKey landingKey = step.m_landingKey;
    const int numFaceEdges = step.m_numEdges;
    const int startEdge = step.m_startEdge;
    const bool throughMiddle = step.m_throughMiddle;
    const SegmentPairBase middle = *step.m_middle;
    ExpansionVertices& vertices = *step.m_vertices;
    ZVAI_SEARCH_INVARIANT(0x5A1C0E19, vertices.m_instance == instance, "vertices.m_instance == instance");
    const zvaiHashSearchState::Lookup table = m_state.lookup();
    // In a plain frame a vertex is read at less than the slots' tests cost: a load, a mask and an add
    // with the face's arrays and offset held here, the bits zvaiPlainFrame::worldVertex gives.
    const bool plainFrame = vertices.m_plain;
    const zvVector4f* const originalVertices = instance->m_originalVertices;
    const int numOriginalVertices = instance->m_numOriginalVertices;
    const __m128 offset = instance->getTransform().m_translation.m_quad;
    auto plainPoint = [&](int v, zvVector4f& out)
    {
        if (ZV_UNLIKELY(v >= numOriginalVertices))
        {
            zvaiPlainFrame::worldVertex(instance, true, v, out);
            return;
        }
        out.m_quad = zvaiPlainFrame::placed(originalVertices[v], offset);
    };

    // The steps are costed a few edges at a time before any is relaxed: costing reads the node table
    // but changes nothing, so the edges' chains of square roots and divisions run side by side, and the
    // pop's sift-down, which only the relaxations wait for, runs beside them.
    enum
    {
        BATCH = 8
    };
    struct Step
    {
        zvVector4f m_a;
        zvVector4f m_b;
        zvVector4f m_mid;
        const zvaiNavMesh::Edge* m_edge;
        zvaiSearchStateNode* m_known;
        zvUint32 m_nb;
        int m_bucket;
        zvReal m_newG;
        zvaiPackedKey m_oppositeFace;
        /// The heuristic's value at the midpoint, for a node that has none yet; -1 when the heuristic
        /// is asked at the relaxation instead (through clusters, or for a user edge).
        zvReal m_heuristic;
    };
    Step steps[BATCH];
    auto writeRecord = [&](zvUint32 slot, const Step& st)
    {
        if (m_nodePositions)
        {
            NodeRecord& record = m_nodePositions[slot];
            record.m_a = st.m_a;
            record.m_b = st.m_b;
            record.m_edge = *st.m_edge;
            record.m_edge.m_oppositeEdge = zvaiGlobalOppositeKey(*st.m_edge, st.m_edge->m_oppositeEdge, section);
            record.m_edge.m_oppositeFace = st.m_oppositeFace;
        }
    };
    // The straight-line estimate is pure and reads only the midpoint: it is taken with the step's costs.
    const bool plainEstimate = m_plainEstimates && !zvaiIsGoalNodeKey(faceBase) && !zvaiIsStartNodeKey(faceBase);
    // With one goal the estimate is the distance to it (the least of it and ZV_REAL_MAX), taken under
    // the step's own root.
    const bool oneGoal = plainEstimate && m_heuristic.m_numGoals == 1;
    const zvVector4f goal = oneGoal ? m_heuristic.m_goalPositions[0] : currentPosition;
    for (int first = 0; first < numFaceEdges; first += BATCH)
    {
        int numSteps = 0;
        const int end = zvMin2(first + int(BATCH), numFaceEdges);
        for (int n = first; n < end; ++n)
        {
            const zvUint32 nb = faceBase | zvUint32(startEdge + n);
            // The key's index bits, without zvaiGetIndexFromPacked's check for the invalid key: its
            // all-ones index lies past the edges of any section short of the largest and fails below.
            // A face within the originals has every index in range.
            const int e = IN_ORIGINALS ? startEdge + n : int(zvUint32(startEdge + n) & (ZVAI_MAX_NUM_EDGES - 1));
            if ((!IN_ORIGINALS && zvUint32(e) >= numEdges) || nb == landingKey)
            {
                continue;
            }
            zvaiSearchStateNode* known = ZV_NULL;
            int bucket = -1;
            if (nb != key)
            {
                known = table.find(nb, bucket);
                if (reachedNoWorse(known, gCost))
                {
                    continue;
                }
            }
            const zvaiNavMesh::Edge& edge = IN_ORIGINALS || e < numOriginal ? originals[e] : instance->getEdge(e);
            Step& out = steps[numSteps];
            if (plainFrame)
            {
                plainPoint(edge.m_a, out.m_a);
                plainPoint(edge.m_b, out.m_b);
            }
            else
            {
                vertices.loopEdgePoints(edge, out.m_a, out.m_b);
            }
            if (!edge.hasOpposite() || edge.isBlocked())
            {
                continue;
            }
            // A local key leads into the face's own section, which is loaded: most steps stay in it.
            const zvUint32 storedFace = edge.m_oppositeFace;
            zvaiPackedKey oppositeFace = faceBase | (storedFace & (ZVAI_MAX_NUM_EDGES - 1));
            if (ZV_UNLIKELY(storedFace == ZVAI_INVALID_PACKED_KEY || edge.isExternal()))
            {
                oppositeFace = storedFace;
                if (int(oppositeFace >> 22) != section && !g.getInstance(int(oppositeFace >> 22)))
                {
                    continue;
                }
            }
            const zvVector4f mid = midpoint(out.m_a, out.m_b);
            if (nb == key)
            {
                ZV_ASSERT(0x5A1C0E18, step.m_incomingUser && oppositeFace == g.m_cachedFaceKey,
                          "m_cachedIncomingEdge.isUserEdge() && m_cachedOutgoingEdge.getOppositeFaceKeyUnchecked() "
                          "== m_cachedFaceKey");
                continue;
            }

            zvReal d;
            zvReal toGoal;
            zvaiPairedLanes::distance(currentPosition, mid, mid, goal, d, toGoal);
            if (known && !edge.isUserEdge() &&
                known->hasFlag(zvaiSearchStateNode::NODE_OPEN | zvaiSearchStateNode::NODE_CLOSED))
            {
                // A node already reached at no more than the least this step can cost is left before
                // the costing's divisions and roots: the step costs the direct leg, or through the
                // middle edge at least the parent's cost plus the straight line from the parent (the
                // triangle inequality, less a margin far above the roundings of either side).
                zvReal least = gCost + d;
                bool bounded = true;
                if (throughMiddle)
                {
                    const zvReal straight = distance(parentPosition, mid);
                    bounded = straight <= ZV_REAL_MAX;
                    least = zvMin2(least, (parentGCost + straight) * (1.0f - 1e-5f));
                }
                if (bounded && known->m_gCost <= least)
                {
                    continue;
                }
            }
            const zvReal extra = edge.isUserEdge() ? edge.m_userEdgeCost.getReal() : 0.0f;
            // The cost from the step's base and leg, (base + leg) + extra: the node's own cost and the
            // direct leg, or the parent's cost with the weighted leg to the middle edge's nearest
            // point and the leg from there, whichever sums less.
            zvReal newG = gCost + d + extra;
            if (throughMiddle)
            {
                zvVector4f pn;
                pn.setSub(mid, parentPosition);
                zvReal s;
                zvReal t;
                closestSegmentParameters(middle, pn, s, t);
                zvVector4f v;
                v.setAddMul(incomingA, ab, zvSimdReal(s));
                zvReal vn;
                zvReal pv;
                zvaiPairedLanes::distance(v, mid, parentPosition, v, vn, pv);
                newG = selectIfLess(vn + ratio * pv + parentGCost, d + gCost, parentGCost + ratio * pv + vn + extra,
                                    newG);
            }
            newG = zvMax2(newG, gCost);
            if (newG > limit)
            {
                continue;
            }
            out.m_mid = mid;
            out.m_edge = &edge;
            out.m_known = known;
            out.m_nb = nb;
            out.m_bucket = bucket;
            out.m_newG = newG;
            out.m_oppositeFace = oppositeFace;
            out.m_heuristic = -1.0f;
            if (plainEstimate && !edge.isUserEdge() &&
                !(known && known->hasFlag(zvaiSearchStateNode::NODE_OPEN | zvaiSearchStateNode::NODE_CLOSED)))
            {
                out.m_heuristic = oneGoal ? zvMin2(ZV_REAL_MAX, toGoal) : m_heuristic.getMinGoalDistance(mid);
            }
            ++numSteps;
        }
        if (first == 0)
        {
            m_openset.popMinimumTracked(m_heapPositions);
        }

        for (int i = 0; i < numSteps; ++i)
        {
            if (m_state.isFull())
            {
                return false;
            }
            const Step& st = steps[i];
            const zvUint32 nb = st.m_nb;
            const zvReal newG = st.m_newG;
            // Every step was looked up while costed (the expanded node's own key never makes one), and
            // the steps before it made other keys only.
            zvaiSearchStateNode* known = st.m_known;
            const int bucket = st.m_bucket;
            if (!known && st.m_heuristic >= 0.0f)
            {
                // A node not yet made (most steps): written once, with its costs and its parent.
                zvaiSearchStateNode* child = m_state.createChild(nb, bucket, newG, st.m_heuristic);
                if (!child)
                {
                    return false;
                }
                const zvUint32 slot = zvUint32(child - m_state.getNodes());
                writeRecord(slot, st);
                const zvReal f = m_state.getFCost(*child);
                if (f > limit)
                {
                    continue;
                }
                if (m_openset.isFull())
                {
                    return false;
                }
                zvaiHashSearchState::markOpen(child);
                m_openset.insertTracked(slot, f, m_heapPositions);
                continue;
            }
            if (!m_state.setCurrentNeighbor(nb, known, bucket))
            {
                return false;
            }
            zvaiSearchStateNode* node = m_state.getCurrentNodeState();
            const bool wasOpen = node->hasFlag(zvaiSearchStateNode::NODE_OPEN);
            const bool wasClosed = node->hasFlag(zvaiSearchStateNode::NODE_CLOSED);
            if ((wasOpen || wasClosed) && !(node->m_gCost > newG))
            {
                continue;
            }
            if (st.m_heuristic >= 0.0f || wasOpen || wasClosed)
            {
                // A node already open or closed keeps its heuristic value: only its cost changes.
                m_state.setGCostWithHeuristic(nb, newG, st.m_heuristic);
            }
            else
            {
                // The heuristic reads the step's edge from the caches.
                const zvaiNavMesh::Edge& edge = *st.m_edge;
                g.m_cachedOutgoingEdgeKey = nb;
                g.m_cachedOutgoingNavMesh = instance;
                g.m_cachedOutgoingSectionId = section;
                g.m_cachedOutgoingEdge = edge;
                g.m_cachedOutgoingEdge.m_oppositeEdge = zvaiGlobalOppositeKey(edge, edge.m_oppositeEdge, section);
                g.m_cachedOutgoingEdge.m_oppositeFace = st.m_oppositeFace;
                g.m_outgoingA = st.m_a;
                g.m_outgoingB = st.m_b;
                g.m_outgoingMidpoint = st.m_mid;
                m_state.setGCost(m_heuristic, nb, newG);
            }
            m_state.setParent(nb, key);
            const zvUint32 slot = zvUint32(node - m_state.getNodes());
            writeRecord(slot, st);
            const zvReal f = m_state.getFCost(*node);
            if (f > limit)
            {
                continue;
            }
            if (wasOpen)
            {
                m_state.openCurrentNode();
                m_openset.adjustValueTracked(slot, f, m_heapPositions);
            }
            else
            {
                if (m_openset.isFull())
                {
                    return false;
                }
                m_state.openCurrentNode();
                m_openset.insertTracked(slot, f, m_heapPositions);
            }
        }
    }
    if (numFaceEdges <= 0)
    {
        m_openset.popMinimumTracked(m_heapPositions);
    }
    return true;
}

zvaiNavMeshSearch::zvaiNavMeshSearch(const zvaiSearchMemoryInfo& memory, const zvaiSearchMemoryInfo& hierarchyMemory,
                                     zvUint16* heapPositions, NodeRecord* nodeRecords)
    : m_graph(ZV_NULL), m_heuristic(hierarchyMemory), m_lastNode(ZVAI_INVALID_PACKED_KEY), m_goalFoundIndex(-1),
      m_agentDiameter(0.0f), m_stateTooSmall(false), m_memory(memory), m_section{ZV_NULL, false, 0, 0},
      m_plainSteps(false), m_plainEstimates(false), m_heapPositions(heapPositions), m_nodePositions(nodeRecords)
{
    init();
}

int zvaiNavMeshSearch::heapPositionCount(const zvaiSearchMemoryInfo& memory)
{
    return zvaiHashSearchState::capacityForBytes(memory.m_searchStateBuffer ? memory.m_searchStateSize : 0);
}

void zvaiNavMeshSearch::init()
{
    m_state.reset();
    m_state.init(m_memory.m_searchStateBuffer, m_memory.m_searchStateBuffer ? m_memory.m_searchStateSize : 0);
    m_openset.bind(m_memory.m_openSetBuffer, m_memory.m_openSetBuffer ? m_memory.m_openSetSize : 0);
    m_lastNode = ZVAI_INVALID_PACKED_KEY;
    m_goalFoundIndex = -1;
    m_stateTooSmall = false;
}

void zvaiNavMeshSearch::startSearch(zvaiNavMeshSectionGraph* graph, const zvaiAgentTraversalInfo& agentInfo,
                                    const StartGoalInfo& info, bool useHierarchy)
{
    m_graph = graph;
    m_agentDiameter = agentInfo.m_diameter;
    // Cleared here rather than at init: a path found by the straight line never starts a search.
    if (m_state.getNumNodes() == 0)
    {
        // Two heads a node the state can hold, up to the search's own: most lookups are of nodes not
        // yet made, which walk their whole chain, and clearing a few thousand heads costs less.
        int buckets = zvaiHashSearchState::NUM_BUCKETS;
        while (buckets < NUM_BUCKETS && buckets < 2 * m_state.getNodeCapacity())
        {
            buckets *= 2;
        }
        m_state.useBuckets(m_buckets, buckets);
    }
    m_lastNode = ZVAI_INVALID_PACKED_KEY;
    m_goalFoundIndex = -1;
    m_section.m_instance = ZV_NULL;
    m_plainEstimates = false;
    // Only a filter, a cost modifier or the width checks see the landing edge and the data words.
    m_plainSteps =
        !graph->m_costModifier && !graph->m_edgeFilter &&
        !(graph->m_flags & (zvaiNavMeshSectionGraph::SEARCH_SPHERE | zvaiNavMeshSectionGraph::SEARCH_CAPSULE)) &&
        !((graph->m_flags & zvaiNavMeshSectionGraph::WIDTH_CHECKS) && m_agentDiameter > 0.0f);
    graph->m_searchState = &m_state;
    ZV_ASSERT(0x5A1C0E11, info.m_numGoals <= zvaiHierarchicalNavMeshHeuristic::MAX_GOALS, "numGoals <= MAX_GOALS");
    const int numGoals = zvMax2(0, zvMin2(int(info.m_numGoals), int(zvaiHierarchicalNavMeshHeuristic::MAX_GOALS)));
    graph->m_numGoals = numGoals;

    // No room for the start and one node per goal: end at once rather than search half-stored.
    m_stateTooSmall = m_state.getNodeCapacity() < 1 + numGoals;
    if (m_stateTooSmall)
    {
        return;
    }
    if (useHierarchy)
    {
        m_spuClusterGraph.setStreamingInfo(graph->m_streamingInfoArray);
        m_spuClusterGraph.m_costModifier = ZV_NULL;
        m_spuClusterGraph.m_edgeFilter = ZV_NULL;
    }

    ZV_ASSERT(0x5A1C0E12, !zvaiIsStartNodeKey(info.m_startFaceKey), "!isStart(key)");
    const zvaiNavMeshInstance* instance = graph->getInstance(int(info.m_startFaceKey >> 22));
    ZV_ASSERT(0x5A1C0E13, instance, "meshInstancePtr");
    graph->m_cachedFaceKey = info.m_startFaceKey;
    if (instance)
    {
        graph->m_cachedFace = instance->getFace(int(zvaiGetIndexFromPacked(info.m_startFaceKey)));
    }
    graph->m_cachedOutgoingEdgeKey = ZVAI_INVALID_PACKED_KEY;
    m_heuristic.init(graph, useHierarchy ? &m_spuClusterGraph : ZV_NULL, info.m_startFaceKey, info.m_startPoint,
                     info.m_goalFaceKeys, info.m_goalPoints, numGoals);
    m_plainEstimates = !m_heuristic.usesClusters();

    if (m_state.setStartNode(m_heuristic, ZVAI_START_NODE_KEY, 0.0f))
    {
        m_openset.insertTracked(zvUint32(m_state.getNode(ZVAI_START_NODE_KEY) - m_state.getNodes()),
                                m_state.getFCost(ZVAI_START_NODE_KEY), m_heapPositions);
    }
    else
    {
        ZV_WARN_ONCE(s_goalNotReachableId, "Search goal not reachable!");
    }
    for (int i = 0; i < numGoals; ++i)
    {
        if (info.m_goalFaceKeys[i] != ZVAI_INVALID_PACKED_KEY)
        {
            m_state.markGoal(ZVAI_GOAL_NODE_KEY + zvUint32(i));
        }
    }
}

int zvaiNavMeshSearch::iteration()
{
    if (m_stateTooSmall)
    {
        return zvaiAstarOutputParameters::SEARCH_TERMINATED;
    }
    if (m_openset.isEmpty() || !m_graph)
    {
        return zvaiAstarOutputParameters::SEARCH_UNREACHABLE;
    }
    m_lastNode = expandNode();
    // Only goal keys are marked as goals: other keys skip the lookup.
    if (zvaiIsGoalNodeKey(m_lastNode) && m_state.getNode(m_lastNode)->hasFlag(zvaiSearchStateNode::NODE_GOAL))
    {
        m_goalFoundIndex = int(m_lastNode & (ZVAI_MAX_NUM_EDGES - 1));
        ZV_ASSERT(0x5A1C0E14, m_goalFoundIndex < m_graph->m_numGoals, "goalFoundIndex < numGoals");
        return zvaiAstarOutputParameters::SEARCH_SUCCEEDED;
    }
    if (m_openset.getSize() < m_openset.getCapacity() && !m_state.isFull())
    {
        return m_openset.isEmpty() ? zvaiAstarOutputParameters::SEARCH_UNREACHABLE
                                   : zvaiAstarOutputParameters::SEARCH_IN_PROGRESS;
    }
    return zvaiAstarOutputParameters::SEARCH_TERMINATED;
}

bool zvaiNavMeshSearch::passesRadii() const
{
    const zvaiNavMeshSectionGraph& g = *m_graph;
    if (!(g.m_flags & (zvaiNavMeshSectionGraph::SEARCH_SPHERE | zvaiNavMeshSectionGraph::SEARCH_CAPSULE)))
    {
        return true;
    }
    const bool projected = (g.m_flags & zvaiNavMeshSectionGraph::PROJECTED_RADIUS_CHECK) != 0;
    const zvVector4f a = projected ? acrossUp(g.m_incomingA, g.m_up) : g.m_incomingA;
    const zvVector4f b = projected ? acrossUp(g.m_incomingB, g.m_up) : g.m_incomingB;
    const zvVector4f s = projected ? acrossUp(g.m_startPoint, g.m_up) : g.m_startPoint;
    if (g.m_flags & zvaiNavMeshSectionGraph::SEARCH_SPHERE)
    {
        if (segmentDistance(s, s, a, b) > g.m_searchSphereRadius)
        {
            return false;
        }
    }
    if (g.m_flags & zvaiNavMeshSectionGraph::SEARCH_CAPSULE)
    {
        for (int i = 0; i < g.m_numGoals; ++i)
        {
            const zvVector4f goal = projected ? acrossUp(g.m_endPoints[i], g.m_up) : g.m_endPoints[i];
            if (segmentDistance(a, b, s, goal) <= g.m_searchCapsuleRadius)
            {
                return true;
            }
        }
        return false;
    }
    return true;
}

ZV_FORCE_INLINE const zvaiNavMeshSearch::SectionFacts&
zvaiNavMeshSearch::sectionFacts(const zvaiNavMeshInstance* instance)
{
    if (instance != m_section.m_instance)
    {
        m_section.m_instance = instance;
        m_section.m_plainFrame = zvaiPlainFrame::isPlain(instance->getTransform());
        // Edges past the originals, and every edge of an instance that maps its own, come through the
        // instance.
        m_section.m_numEdges = zvUint32(instance->getNumEdges());
        // No more than the section's edges, and indices a key holds, so that an edge below it is in range.
        m_section.m_originalEdgesRead =
            readsOriginalEdges(*instance)
                ? zvMin2(instance->m_numOriginalEdges, zvMin2(int(m_section.m_numEdges), int(ZVAI_MAX_NUM_EDGES) - 1))
                : 0;
    }
    return m_section;
}

// Costs never fall along a route, so a node already reached at no more than the cost of the node being
// expanded is never relaxed from it: its step need not be costed.
ZV_FORCE_INLINE bool zvaiNavMeshSearch::reachedNoWorse(const zvaiSearchStateNode* known, zvReal gCost)
{
    return known && known->hasFlag(zvaiSearchStateNode::NODE_OPEN | zvaiSearchStateNode::NODE_CLOSED) &&
           !(known->m_gCost > gCost);
}

zvUint32 zvaiNavMeshSearch::expandNode()
{
    zvaiNavMeshSectionGraph& g = *m_graph;
    // The node is taken off the heap once the steps are costed, before any is relaxed.
    const int popped = int(m_openset.peekMinimum());
    const zvUint32 key = m_state.getNodeAt(popped).m_index;
    if (zvaiIsGoalNodeKey(key))
    {
        m_openset.popMinimumTracked(m_heapPositions);
        return key;
    }
    m_state.nextNodeAt(popped);
    const zvaiSearchStateNode* current = m_state.getCurrentNodeState();
    const zvReal gCost = current ? current->m_gCost : ZV_REAL_MAX;
    const bool fromStart = zvaiIsStartNodeKey(key);
    zvaiSectionAccessor accessor(g.m_streamingInfo);
    ExpansionVertices vertices;

    // The node being expanded: where it lies, which face it enters and by which edge.
    zvVector4f currentPosition;
    const zvaiNavMesh::Edge* landing = ZV_NULL;
    const zvaiNavMesh::EdgeData* landingData = ZV_NULL;
    zvaiPackedKey landingKey = ZVAI_INVALID_PACKED_KEY;
    zvaiPackedKey faceKey = g.m_startFaceKey;
    // The incoming edge's section and instance (none from the start).
    int incomingSection = -1;
    const zvaiNavMeshInstance* incomingInstance = ZV_NULL;
    g.m_cachedIncomingEdgeKey = key;
    if (fromStart)
    {
        g.m_cachedIncomingEdge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        g.m_cachedIncomingEdge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        g.m_cachedIncomingEdge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
        g.m_incomingA = g.m_startPoint;
        g.m_incomingB = g.m_startPoint;
        currentPosition = g.m_startPoint;
    }
    else
    {
        const int section = int(key >> 22);
        incomingInstance = g.getInstance(section);
        incomingSection = section;
        g.m_cachedIncomingNavMesh = incomingInstance;
        g.m_cachedIncomingSectionId = section;
        if (!incomingInstance)
        {
            ZV_ASSERT(0x5A1C0E15, false, "meshInstancePtr");
            m_openset.popMinimumTracked(m_heapPositions);
            m_state.closeNode(key);
            return key;
        }
        vertices.reset(g.m_cachedIncomingNavMesh, sectionFacts(g.m_cachedIncomingNavMesh).m_plainFrame);
        if (m_nodePositions)
        {
            const NodeRecord& record = m_nodePositions[popped];
            g.m_incomingA = record.m_a;
            g.m_incomingB = record.m_b;
            g.m_cachedIncomingEdge = record.m_edge;
        }
        else
        {
            const zvaiNavMesh::Edge& edge = accessor.getEdgeByKey(key);
            zvaiPlainFrame::worldVertex(vertices.m_instance, vertices.m_plain, edge.m_a, g.m_incomingA);
            zvaiPlainFrame::worldVertex(vertices.m_instance, vertices.m_plain, edge.m_b, g.m_incomingB);
            g.m_cachedIncomingEdge = edge;
            g.m_cachedIncomingEdge.m_oppositeEdge = zvaiGlobalOppositeKey(edge, edge.m_oppositeEdge, section);
            g.m_cachedIncomingEdge.m_oppositeFace = zvaiGlobalOppositeKey(edge, edge.m_oppositeFace, section);
        }
        vertices.m_index[0] = g.m_cachedIncomingEdge.m_a;
        vertices.m_index[1] = g.m_cachedIncomingEdge.m_b;
        vertices.m_position[0] = g.m_incomingA;
        vertices.m_position[1] = g.m_incomingB;
        currentPosition = midpoint(g.m_incomingA, g.m_incomingB);
        const zvaiSearchStateNode* parent =
            current && current->m_parentIndex >= 0 ? &m_state.getNodeAt(current->m_parentIndex) : ZV_NULL;
        if (!parent || parent->hasFlag(zvaiSearchStateNode::NODE_START))
        {
            ZV_ASSERT(0x5A1C0E16, parent, "grandparentNode");
            g.m_parentPosition = g.m_startPoint;
            g.m_parentGCost = 0.0f;
        }
        else if (m_nodePositions)
        {
            const NodeRecord& record = m_nodePositions[current->m_parentIndex];
            g.m_parentPosition = midpoint(record.m_a, record.m_b);
            g.m_parentGCost = parent->m_gCost;
        }
        else
        {
            zvVector4f pa;
            zvVector4f pb;
            const zvaiNavMesh::EdgeData* parentData;
            accessor.getEdgePointsWorldByKey(parent->m_index, pa, pb, parentData);
            g.m_parentPosition = midpoint(pa, pb);
            g.m_parentGCost = parent->m_gCost;
        }
        faceKey = g.m_cachedIncomingEdge.m_oppositeFace;
        landingKey = g.m_cachedIncomingEdge.m_oppositeEdge;
    }
    g.m_incomingPosition = currentPosition;
    const int faceSection = int(faceKey >> 22);
    // Most faces lie in the incoming edge's section, whose instance is already at hand.
    const zvaiNavMeshInstance* faceInstance =
        faceSection == incomingSection ? incomingInstance : g.getInstance(faceSection);
    if (!faceInstance)
    {
        ZV_ASSERT(0x5A1C0E17, false, "meshInstancePtr");
        m_openset.popMinimumTracked(m_heapPositions);
        m_state.closeNode(key);
        return key;
    }
    if (vertices.m_instance != faceInstance)
    {
        vertices.reset(faceInstance, sectionFacts(faceInstance).m_plainFrame);
    }
    const int faceIndex = int(zvaiGetIndexFromPacked(faceKey));
    const zvaiNavMesh::Face& face = faceInstance->getFace(faceIndex);
    g.m_cachedFace = face;
    g.m_cachedFaceKey = faceKey;
    const bool plainSteps = m_plainSteps;
    if (!plainSteps)
    {
        const zvaiNavMesh::FaceData* faceData = faceInstance->getFaceDataPtr(faceIndex);
        if (landingKey != ZVAI_INVALID_PACKED_KEY)
        {
            landing = &accessor.getEdgeAndDataByKey(landingKey, landingData);
            g.m_cachedLandingEdge = *landing;
        }
        g.m_cachedEdgePairInfo.m_incomingEdgeInfo = zvaiNavMeshEdgePairInfo::EdgeInfo(landingKey, landing, landingData);
        g.m_cachedEdgePairInfo.m_faceKey = faceKey;
        g.m_cachedEdgePairInfo.m_face = &face;
        g.m_cachedEdgePairInfo.m_faceData = faceData;
    }
    if (landingKey != ZVAI_INVALID_PACKED_KEY && g.m_cachedIncomingEdge.isUserEdge())
    {
        zvVector4f la;
        zvVector4f lb;
        const zvaiNavMesh::EdgeData* unused;
        accessor.getEdgePointsWorldByKey(landingKey, la, lb, unused);
        currentPosition = midpoint(la, lb);
    }

    // Neighbours: the face's edges, its user edges, then the goals on this face; the edges' keys are
    // made as the loop reaches them.
    const zvUint32 faceBase = zvUint32(faceSection) << 22;
    const int numEdges = face.m_numEdges;
    const int numEdgeNeighbours = numEdges + face.m_numUserEdges;
    zvUint32 goalsHere[zvaiHierarchicalNavMeshHeuristic::MAX_GOALS];
    int numGoalsHere = 0;
    for (int i = 0; i < zvMin2(g.m_numGoals, int(zvaiHierarchicalNavMeshHeuristic::MAX_GOALS)); ++i)
    {
        if (g.m_endFaceKeys[i] == faceKey)
        {
            goalsHere[numGoalsHere++] = ZVAI_GOAL_NODE_KEY + zvUint32(i);
        }
    }
    const int numNeighbours = numEdgeNeighbours + numGoalsHere;

    const zvReal limit = m_state.getMaxPathLength();
    const bool incomingUser = !fromStart && g.m_cachedIncomingEdge.isUserEdge();
    // The parent's leg is the same for every neighbour.
    const bool throughMiddle =
        (g.m_flags & zvaiNavMeshSectionGraph::GRANDPARENT_DISTANCE) && !fromStart && !incomingUser;
    zvReal ratio = 1.0f;
    zvVector4f ab;
    ab.setSub(g.m_incomingB, g.m_incomingA);
    const SegmentPairBase middle(g.m_incomingA, ab, g.m_parentPosition);
    if (throughMiddle)
    {
        const zvReal parentDistance = distance(g.m_parentPosition, currentPosition);
        ratio = parentDistance > 0.0f ? zvMax2((gCost - g.m_parentGCost) / parentDistance, 1.0f) : 1.0f;
    }
    // The sphere and capsule tests read only the incoming edge, the start and the goals: one answer
    // for every neighbour, found at the first that gets that far.
    int radiiPassed = -1;
    int n = 0;
    if (plainSteps)
    {
        const FaceStep step = {key,
                               gCost,
                               limit,
                               landingKey,
                               faceInstance,
                               faceSection,
                               face.m_startEdgeIndex,
                               numEdges,
                               throughMiddle,
                               incomingUser,
                               ratio,
                               g.m_parentGCost,
                               currentPosition,
                               g.m_parentPosition,
                               g.m_incomingA,
                               ab,
                               &middle,
                               &vertices};
        // sectionFacts was last asked about the face's instance.
        const bool inOriginals = face.m_startEdgeIndex >= 0 &&
                                 face.m_startEdgeIndex + numEdges <= m_section.m_originalEdgesRead;
        if (!(inOriginals ? stepOverFaceEdges<true>(step) : stepOverFaceEdges<false>(step)))
        {
            m_state.closeNode(key);
            return key;
        }
        n = numEdges;
    }
    else
    {
        m_openset.popMinimumTracked(m_heapPositions);
    }
    for (; n < numNeighbours; ++n)
    {
        if (m_state.isFull())
        {
            break;
        }
        const zvUint32 nb = n < numEdges            ? faceBase | zvUint32(face.m_startEdgeIndex + n)
                            : n < numEdgeNeighbours ? faceBase | zvUint32(face.m_startUserEdgeIndex + (n - numEdges))
                                                    : goalsHere[n - numEdgeNeighbours];
        // One lookup of the neighbour's node serves the early test and the relaxation, which creates a
        // missing node in the bucket the lookup ended in: nothing creates nodes in between.
        zvaiSearchStateNode* known = ZV_NULL;
        int bucket = -1;
        auto lookup = [&]()
        {
            if (bucket < 0)
            {
                known = m_state.findExisting(nb, bucket);
            }
            return known;
        };
        const bool toGoal = zvaiIsGoalNodeKey(nb);
        const zvaiNavMesh::Edge* outgoing = ZV_NULL;
        const zvaiNavMesh::EdgeData* outgoingData = ZV_NULL;
        zvVector4f nbPosition;
        g.m_cachedOutgoingEdgeKey = nb;
        g.m_cachedOutgoingNavMesh = faceInstance;
        g.m_cachedOutgoingSectionId = faceSection;
        if (toGoal)
        {
            nbPosition = g.m_endPoints[nb & (ZVAI_MAX_NUM_EDGES - 1)];
            g.m_cachedOutgoingEdge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            g.m_cachedOutgoingEdge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            g.m_cachedOutgoingEdge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
        }
        else
        {
            if (zvaiGetIndexFromPacked(nb) >= zvUint32(faceInstance->getNumEdges()))
            {
                continue;
            }
            // The way back is never taken: it is skipped before it is read, and left out of the caches.
            if (nb == landingKey)
            {
                g.m_cachedOutgoingEdgeKey = ZVAI_INVALID_PACKED_KEY;
                continue;
            }
            // Without a filter or a modifier to see the step, a neighbour that cannot be relaxed is
            // not even read.
            if (!g.m_costModifier && !g.m_edgeFilter && nb != key && reachedNoWorse(lookup(), gCost))
            {
                continue;
            }
            outgoing = &accessor.getEdgeAndDataByKey(nb, outgoingData);
            vertices.edgePoints(accessor.getInstance(), *outgoing, g.m_outgoingA, g.m_outgoingB);
            if (!outgoing->hasOpposite() || outgoing->isBlocked())
            {
                continue;
            }
            g.m_cachedOutgoingEdge = *outgoing;
            g.m_cachedOutgoingEdge.m_oppositeEdge =
                zvaiGlobalOppositeKey(*outgoing, outgoing->m_oppositeEdge, faceSection);
            g.m_cachedOutgoingEdge.m_oppositeFace =
                zvaiGlobalOppositeKey(*outgoing, outgoing->m_oppositeFace, faceSection);
            g.m_outgoingMidpoint = midpoint(g.m_outgoingA, g.m_outgoingB);
            nbPosition = g.m_outgoingMidpoint;
            // The opposite face must be loaded for the step to lead anywhere.
            if (!g.getInstance(int(g.m_cachedOutgoingEdge.m_oppositeFace >> 22)))
            {
                continue;
            }
        }
        if (nb == landingKey)
        {
            continue;
        }
        if (nb == key)
        {
            ZV_ASSERT(0x5A1C0E18, incomingUser && g.m_cachedOutgoingEdge.m_oppositeFace == g.m_cachedFaceKey,
                      "m_cachedIncomingEdge.isUserEdge() && m_cachedOutgoingEdge.getOppositeFaceKeyUnchecked() == "
                      "m_cachedFaceKey");
            continue;
        }
        const zvUint8 stepFlags =
            zvUint8(0x01 | (fromStart ? 0x10 : 0) | (toGoal ? 0x40 : 0) | (!fromStart && !toGoal ? 0x20 : 0));
        g.m_cachedEdgePairInfo.m_outgoingEdgeInfo = toGoal
                                                        ? zvaiNavMeshSectionGraph::EdgeInfoNone()
                                                        : zvaiNavMeshEdgePairInfo::EdgeInfo(nb, outgoing, outgoingData);
        if (g.m_edgeFilter)
        {
            zvaiAstarEdgeFilter::NavMeshEdgeFilterContext context = {faceInstance, &g.m_agentInfo,
                                                                     &g.m_cachedEdgePairInfo, stepFlags};
            if (!g.m_edgeFilter->isEnabledNavMeshEdge(context))
            {
                continue;
            }
        }
        if (radiiPassed < 0)
        {
            radiiPassed = passesRadii() ? 1 : 0;
        }
        if (radiiPassed == 0)
        {
            continue;
        }
        if (!g.m_costModifier && (toGoal || g.m_edgeFilter) && reachedNoWorse(lookup(), gCost))
        {
            continue;
        }
        const bool outgoingUser = outgoing && outgoing->isUserEdge();
        // An agent without width fits everywhere: its checks are skipped.
        if ((g.m_flags & zvaiNavMeshSectionGraph::WIDTH_CHECKS) && m_agentDiameter > 0.0f &&
            ((!incomingUser && !outgoingUser) || (g.m_flags & zvaiNavMeshSectionGraph::USER_EDGE_WIDTH_CHECKS)))
        {
            bool fits = true;
            if (fromStart && !toGoal)
            {
                fits = zvaiNavMeshTraversalUtils::checkEdgeClearance(m_agentDiameter, accessor, faceKey, face, g.m_up,
                                                                     *outgoing, nb, g.m_startPoint);
            }
            else if (!fromStart && !toGoal && landing)
            {
                zvVector4f la;
                zvVector4f lb;
                const zvaiNavMesh::EdgeData* unused;
                accessor.getEdgePointsWorldByKey(landingKey, la, lb, unused);
                fits = zvaiNavMeshTraversalUtils::checkFaceCrossingClearance(m_agentDiameter, accessor, faceKey, face,
                                                                             g.m_up, *landing, *outgoing, landingKey,
                                                                             nb, lb, la, g.m_outgoingA, g.m_outgoingB);
            }
            else if (!fromStart && toGoal && landing)
            {
                fits = zvaiNavMeshTraversalUtils::checkEdgeClearance(m_agentDiameter, accessor, faceKey, face, g.m_up,
                                                                     *landing, landingKey, nbPosition);
            }
            if (!fits)
            {
                continue;
            }
        }

        zvVector4f position = currentPosition;
        zvReal d = distance(position, nbPosition);
        zvReal base = gCost;
        const zvReal extra = outgoingUser ? outgoing->m_userEdgeCost.getReal() : 0.0f;
        if (throughMiddle)
        {
            // Cost the crossing through the point of the middle edge nearest the parent-to-next segment.
            zvVector4f pn;
            pn.setSub(nbPosition, g.m_parentPosition);
            zvReal s;
            zvReal t;
            closestSegmentParameters(middle, pn, s, t);
            zvVector4f v;
            v.setAddMul(g.m_incomingA, ab, zvSimdReal(s));
            const zvReal vn = distance(v, nbPosition);
            const zvReal pv = distance(g.m_parentPosition, v);
            if (vn + ratio * pv + g.m_parentGCost < d + gCost)
            {
                position = v;
                d = vn;
                base = g.m_parentGCost + ratio * pv;
            }
        }
        zvReal newG;
        if (g.m_costModifier)
        {
            g.m_incomingPosition = position;
            zvaiAstarCostModifier::NavMeshCostModifierContext context;
            context.m_instance = faceInstance;
            context.m_agentInfo = &g.m_agentInfo;
            context.m_edgePairInfo = &g.m_cachedEdgePairInfo;
            context.m_flags = stepFlags;
            context.m_baseCost = zvSimdReal(base);
            context.m_plainCost = zvSimdReal(d);
            newG = base + g.m_costModifier->getModifiedNavMeshCost(context).getReal() + extra;
        }
        else
        {
            newG = base + d + extra;
        }
        newG = zvMax2(newG, gCost);
        if (newG > limit)
        {
            continue;
        }
        lookup();
        if (!m_state.setCurrentNeighbor(nb, known, bucket))
        {
            break;
        }
        zvaiSearchStateNode* node = m_state.getCurrentNodeState();
        const bool wasOpen = node->hasFlag(zvaiSearchStateNode::NODE_OPEN);
        const bool wasClosed = node->hasFlag(zvaiSearchStateNode::NODE_CLOSED);
        if ((wasOpen || wasClosed) && !(node->m_gCost > newG))
        {
            continue;
        }
        m_state.setGCost(m_heuristic, nb, newG);
        m_state.setParent(nb, key);
        if (m_nodePositions && !toGoal)
        {
            // The edge as read for this step: what reading it again would give.
            NodeRecord& record = m_nodePositions[node - m_state.getNodes()];
            record.m_a = g.m_outgoingA;
            record.m_b = g.m_outgoingB;
            record.m_edge = g.m_cachedOutgoingEdge;
        }
        const zvReal f = m_state.getFCost(*node);
        if (f > limit)
        {
            continue;
        }
        if (wasOpen)
        {
            m_state.openCurrentNode();
            m_openset.adjustValueTracked(zvUint32(node - m_state.getNodes()), f, m_heapPositions);
        }
        else
        {
            // Checked before the node is flagged open, so that no open node is missing from the heap.
            if (m_openset.isFull())
            {
                break;
            }
            m_state.openCurrentNode();
            m_openset.insertTracked(zvUint32(node - m_state.getNodes()), f, m_heapPositions);
        }
    }
    m_state.closeNode(key);
    return key;
}
