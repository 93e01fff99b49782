#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cmath>
#include <type_traits>

namespace
{
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::Face Face;
    typedef zvaiStreamingCollection::InstanceInfo InstanceInfo;
    typedef zvPointerMap<zvUint32, zvUint32> FaceSet;

    constexpr int MAX_FLOOD_STACK = 64;

    /// The faces a wall flood has entered. A sensor box holds a few dozen, and every character
    /// floods each step: open addressing over keys in a table on the stack, which hands its keys
    /// to a heap map only when more than half its slots fill.
    class FloodVisited
    {
    public:
        FloodVisited()
        {
            for (zvUint32& key : m_keys)
            {
                key = EMPTY;
            }
        }
        FloodVisited(const FloodVisited&) = delete;
        FloodVisited& operator=(const FloodVisited&) = delete;

        ZV_FORCE_INLINE bool contains(zvUint32 key) const
        {
            if (m_spilled)
            {
                return m_spill.hasKey(key);
            }
            for (zvUint32 i = slot(key); key != EMPTY; i = (i + 1) & (SLOTS - 1))
            {
                if (m_keys[i] == key)
                {
                    return true;
                }
                if (m_keys[i] == EMPTY)
                {
                    break;
                }
            }
            return false;
        }

        enum Visit
        {
            VISIT_NEW,
            VISIT_HELD,
            VISIT_REFUSED
        };

        /// Adds the key when not yet held, with one probe of the table for both the look-up and
        /// the store; VISIT_REFUSED as insert.
        ZV_FORCE_INLINE Visit visit(zvUint32 key)
        {
            if (!m_spilled && key != EMPTY && m_count < SLOTS / 2)
            {
                zvUint32 i = slot(key);
                while (m_keys[i] != EMPTY)
                {
                    if (m_keys[i] == key)
                    {
                        return VISIT_HELD;
                    }
                    i = (i + 1) & (SLOTS - 1);
                }
                m_keys[i] = key;
                ++m_count;
                return VISIT_NEW;
            }
            if (contains(key))
            {
                return VISIT_HELD;
            }
            return insert(key) ? VISIT_NEW : VISIT_REFUSED;
        }

        /// Adds a key not yet held; false when the heap map refused it (or a key it took over),
        /// after which the set no longer knows every face entered.
        bool insert(zvUint32 key)
        {
            zvResult stored = ZV_SUCCESS;
            if (!m_spilled && (m_count == SLOTS / 2 || key == EMPTY))
            {
                for (zvUint32 held : m_keys)
                {
                    if (held != EMPTY)
                    {
                        m_spill.tryInsert(held, 1, stored);
                        if (stored.isFailure())
                        {
                            return false;
                        }
                    }
                }
                m_spilled = true;
            }
            if (m_spilled)
            {
                m_spill.tryInsert(key, 1, stored);
                return stored.isSuccess();
            }
            zvUint32 i = slot(key);
            while (m_keys[i] != EMPTY)
            {
                i = (i + 1) & (SLOTS - 1);
            }
            m_keys[i] = key;
            ++m_count;
            return true;
        }

    private:
        static constexpr zvUint32 EMPTY = 0xFFFFFFFFu;
        static constexpr int SLOTS = 256;
        static ZV_FORCE_INLINE zvUint32 slot(zvUint32 key) { return (key * 2654435761u) >> 24; }

        zvUint32 m_keys[SLOTS];
        int m_count = 0;
        bool m_spilled = false;
        FaceSet m_spill;
    };

    /// The loaded instance of the key's section, or null.
    const zvaiNavMeshInstance* sectionOf(const InstanceInfo* infos, int numInfos, zvaiPackedKey key)
    {
        const int section = int(key >> ZVAI_NUM_BITS_FOR_INDEX);
        return section < numInfos ? infos[section].m_instancePtr : ZV_NULL;
    }

    zvaiPackedKey oppositeFaceKey(const Edge& edge, int section)
    {
        if (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY)
        {
            return ZVAI_INVALID_PACKED_KEY;
        }
        return edge.isExternal() ? edge.m_oppositeFace : zvaiGetPackedKey(section, edge.getOppositeFaceIndex());
    }

    zvaiPackedKey oppositeEdgeKey(const Edge& edge, int section)
    {
        if (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
        {
            return ZVAI_INVALID_PACKED_KEY;
        }
        return edge.isExternal() ? edge.m_oppositeEdge : zvaiGetPackedKey(section, edge.getOppositeEdgeIndex());
    }

    /// Whether the caller's edge filter refuses the step over edge e of face f.
    bool isRefused(const zvaiNavMeshInstance& instance, int section, int f, int e, const Edge& edge,
                   const zvaiAstarEdgeFilter* filter, const zvaiAgentTraversalInfo* userData,
                   const zvaiNavMeshEdgePairInfo::EdgeInfo& incoming)
    {
        if (filter == ZV_NULL)
        {
            return false;
        }
        zvVector4f mid;
        zvaiNavMeshUtils::calcEdgeMidpointWorld(instance, e, mid);
        const zvaiNavMeshEdgePairInfo::EdgeInfo outgoing(zvaiGetPackedKey(section, e), &edge,
                                                         instance.getEdgeDataPtr(e), mid);
        zvaiNavMeshEdgePairInfo pair(incoming, outgoing, zvaiGetPackedKey(section, f), &instance.getFace(f), ZV_NULL);
        zvaiAstarEdgeFilter::NavMeshEdgeFilterContext context = {&instance, userData, &pair,
                                                                 zvaiAstarEdgeFilter::STEP_BOUNDARY_QUERY};
        return !filter->isEnabledNavMeshEdge(context);
    }

    bool isWall(const Edge& edge)
    {
        return !edge.hasOpposite() || edge.isBlocked();
    }

    /// Appends the segment when the output has room; false when it is full afterwards (or was).
    bool appendSegment(zvArray<zvVector4f>& out, const zvVector4f& a, const zvVector4f& b)
    {
        if (out.getSize() + 2 > out.getCapacity())
        {
            return false;
        }
        out.pushBackUnchecked(a);
        out.pushBackUnchecked(b);
        return out.getSize() + 2 <= out.getCapacity();
    }

    ZV_FORCE_INLINE zvReal segmentDistanceSquared(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                                  zvVector4f* closest = ZV_NULL)
    {
        zvVector4f d2;
        zvaiNavMeshUtils::getClosestPointOnSegment(p, a, b, d2, closest);
        return d2.getComponent<0>();
    }

    /// Steps over edge edgeKey: its opposite face becomes the current face and its opposite edge
    /// the entry edge; when a filter will be asked, the edge (at its midpoint) becomes the incoming one.
    ZV_FORCE_INLINE void crossEdge(const InstanceInfo* infos, int numInfos, zvaiPackedKey edgeKey, bool withFilter,
                                   zvaiPackedKey& current, zvaiPackedKey& entryEdge,
                                   zvaiNavMeshEdgePairInfo::EdgeInfo& incoming)
    {
        const zvaiNavMeshInstance* from = sectionOf(infos, numInfos, edgeKey);
        const int section = int(edgeKey >> ZVAI_NUM_BITS_FOR_INDEX);
        const int e = int(edgeKey & (ZVAI_MAX_NUM_EDGES - 1));
        const Edge& edge = from->getEdge(e);
        current = oppositeFaceKey(edge, section);
        entryEdge = oppositeEdgeKey(edge, section);
        if (withFilter)
        {
            zvVector4f mid;
            zvaiNavMeshUtils::calcEdgeMidpointWorld(*from, e, mid);
            incoming = zvaiNavMeshEdgePairInfo::EdgeInfo(edgeKey, &edge, from->getEdgeDataPtr(e), mid);
        }
    }

    /// False when the list could not grow for an edge that touches the box.
    bool appendOverlappingEdges(const zvaiNavMeshInstance* instance, int f, int section, const zvAabb& aabb,
                                zvArray<zvaiNavMeshUtils::FaceEdgeKeyPair>& pairsOut)
    {
        if (instance == ZV_NULL || f >= instance->getNumFaces())
        {
            return true;
        }
        const Face& face = instance->getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            if (zvaiNavMeshUtils::edgeOverlapsAabbWorld(*instance, aabb, e))
            {
                if (pairsOut.reserve(pairsOut.getSize() + 1).isFailure())
                {
                    return false;
                }
                zvaiNavMeshUtils::FaceEdgeKeyPair pair = {zvaiGetPackedKey(section, f), zvaiGetPackedKey(section, e)};
                pairsOut.pushBackUnchecked(pair);
            }
        }
        return true;
    }

    /// A refused edge leaves the list as it was, so that a caller never works with part of the edges.
    zvResult refuseEdges(zvArray<zvaiNavMeshUtils::FaceEdgeKeyPair>& pairsOut, int numBefore)
    {
        ZV_WARN(0x5A1F10D4, "Out of memory listing the edges in a box: none is listed.");
        pairsOut.setSize(numBefore);
        return ZV_FAILURE;
    }

    void boxAround(const zvVector4f& p, zvSimdReal r, zvAabb& box)
    {
        box.m_min.setSub(p, r);
        box.m_max.setAdd(p, r);
    }

    /// Decides "the segment comes within the radius of the centre" as segmentDistanceSquared(...) < r2
    /// does, bit for bit, mostly without its division: a segment is no farther than its nearer
    /// end, so an end well inside the radius accepts it, and only the rest take the exact test.
    /// The margin covers the rounding of both sides many times over at the size of the
    /// coordinates: the centre's and both ends' (the exact test's closest point is rounded at the
    /// size of the segment's far end too, which on a long edge lies far outside the radius).
    class RadiusTest
    {
    public:
        explicit RadiusTest(const zvVector4f& centre, zvReal r2) : m_r2(r2), m_r(std::sqrt(r2))
        {
            m_centreExtent.setAbs(centre);
        }

        /// da2, db2: the squared distances of the ends a and b from the centre.
        ZV_FORCE_INLINE bool isWithin(const zvVector4f& centre, const zvVector4f& a, const zvVector4f& b, zvReal da2,
                                      zvReal db2) const
        {
            // An end at NaN leaves the edge to the exact test, which refuses it.
            // The shortcut's bound lies below r2, so an edge with both ends outside the radius goes
            // to the exact test without sizing the margin.
            const bool ends = da2 == da2 && db2 == db2;
            const zvReal nearer = zvMin2(da2, db2);
            return (ends && nearer < m_r2 && nearer < acceptBelow(a, b)) || segmentDistanceSquared(centre, a, b) < m_r2;
        }

    private:
        ZV_FORCE_INLINE zvReal acceptBelow(const zvVector4f& a, const zvVector4f& b) const
        {
            zvVector4f extent, endExtent;
            extent.setAbs(a);
            endExtent.setAbs(b);
            extent.setMax(extent, endExtent);
            extent.setMax(extent, m_centreExtent);
            const zvReal m =
                zvMax2(extent.getComponent<0>(), zvMax2(extent.getComponent<1>(), extent.getComponent<2>()));
            // NaN or infinite sizes leave the edge to the exact test.
            return m_r2 - 1e-4f * (m_r2 + m_r * (m + 3.0f * m_r));
        }

        zvReal m_r2;
        zvReal m_r;
        zvVector4f m_centreExtent;
    };

    ZV_FORCE_INLINE zvVector4f worldPosition(const zvaiNavMeshInstance& instance, int v)
    {
        zvVector4f p;
        instance.getVertexPositionWorld(v, p);
        return p;
    }

    /// Decides "the centre lies on the outer side of the edge", side.dot<3>(up) < 0 for side the
    /// cross of the centre-to-start and edge directions, bit for bit. For an up of exactly
    /// (0, 0, 1), the usual one, the dot is side.z after two products with zero, which are zeros
    /// (of either sign, which the comparison ignores) unless side.x or side.y is infinite or NaN:
    /// the z lane's sign and the other two lanes' finiteness are read at once, without the
    /// horizontal sum.
    class OuterSideTest
    {
    public:
        explicit OuterSideTest(const zvVector4f& up)
            : m_up(up),
              m_zUp(up.getComponent<0>() == 0.0f && up.getComponent<1>() == 0.0f && up.getComponent<2>() == 1.0f)
        {
        }

        ZV_FORCE_INLINE bool isOutside(const zvVector4f& side) const
        {
            if (m_zUp)
            {
                zvVector4f zeroed;
                zeroed.setZero();
                zeroed.mul(side);
                return (side.lessZero().getMask<4>() | zeroed.equalZero().getMask<3>()) == 7;
            }
            return side.dot<3>(m_up).getReal() < 0.0f;
        }

    private:
        zvVector4f m_up;
        bool m_zUp;
    };

    /// The flood of getNearbyBoundariesFlood, built once without a filter: the walk without one
    /// keeps its loop state in registers, with no filter call to spill it around.
    template <bool WITH_FILTER>
    void floodBoundaries(const InstanceInfo* infos, int numInfos, zvaiPackedKey startFaceKey, const zvAabb& aabb,
                         const zvaiAgentTraversalInfo* userData, const zvaiAstarEdgeFilter* filter,
                         const zvVector4f& up, zvArray<zvVector4f>& boundaryOut, const zvVector4f* const* worldVertices)
    {
        zvVector4f centre, half;
        centre.setAdd(aabb.m_min, aabb.m_max);
        centre.mul(zvSimdReal(0.5f));
        half.setSub(aabb.m_max, aabb.m_min);
        half.mul(zvSimdReal(0.5f));
        const zvReal r2 = half.lengthSquared<3>().getReal();
        const RadiusTest withinRadius(centre, r2);
        const OuterSideTest outerSide(up);

        FloodVisited visited;
        zvaiPackedKey stack[MAX_FLOOD_STACK];
        int stackSize = 0;
        zvaiPackedKey current = startFaceKey;
        zvaiPackedKey entryEdge = ZVAI_INVALID_PACKED_KEY;
        zvaiNavMeshEdgePairInfo::EdgeInfo incoming(centre);
        bool done = false;
        while (!done)
        {
            const zvaiNavMeshInstance* instance = sectionOf(infos, numInfos, current);
            const int section = int(current >> ZVAI_NUM_BITS_FOR_INDEX);
            const int f = int(current & (ZVAI_MAX_NUM_FACES - 1));
            const FloodVisited::Visit entered =
                instance && f < instance->getNumFaces() ? visited.visit(current) : FloodVisited::VISIT_HELD;
            if (entered != FloodVisited::VISIT_HELD)
            {
                if (entered == FloodVisited::VISIT_REFUSED)
                {
                    // A face it cannot record would be entered again, its walls reported twice.
                    ZV_WARN(0x5A1F10D3, "Out of memory flooding the faces around a box; only the walls found so far "
                                        "are reported.");
                    break;
                }
                const Face& face = instance->getFace(f);
                const zvVector4f* const cached = worldVertices != ZV_NULL ? worldVertices[section] : ZV_NULL;
                // A face's edges run round its loop: an edge's start is mostly the previous one's end,
                // whose world position (and distance from the centre, when it was measured) is then
                // already at hand.
                // The walk round the face is built for each source of positions: with one loop for
                // both, the ends met in a stack slot at every edge.
                const auto walkEdges = [&](auto fromTable)
                {
                    int lastVertex = -1;
                    zvVector4f lastPosition;
                    lastPosition.setZero();
                    int lastMeasured = -1;
                    zvReal lastDistance2 = 0.0f;
                    const int endEdge = face.endEdgeIndex();
                    for (int e = face.m_startEdgeIndex; e < endEdge && !done; ++e)
                    {
                        const zvaiPackedKey edgeKey = zvaiGetPackedKey(section, e);
                        if (edgeKey == entryEdge)
                        {
                            continue;
                        }
                        const Edge& edge = instance->getEdge(e);
                        const bool wall = isWall(edge);
                        const bool oppositeVisited = !wall && visited.contains(oppositeFaceKey(edge, section));
                        // Without a filter, an open edge back into a visited face adds neither a wall nor a
                        // face, whatever its geometry: only a full stack would make it matter.
                        if (!WITH_FILTER && oppositeVisited && stackSize < MAX_FLOOD_STACK)
                        {
                            continue;
                        }
                        zvVector4f a, b;
                        if constexpr (decltype(fromTable)::value)
                        {
                            a = cached[edge.m_a];
                            b = cached[edge.m_b];
                        }
                        else
                        {
                            a = edge.m_a == lastVertex ? lastPosition : worldPosition(*instance, edge.m_a);
                            b = worldPosition(*instance, edge.m_b);
                            lastVertex = edge.m_b;
                            lastPosition = b;
                        }
                        zvVector4f toA, along, side;
                        toA.setSub(a, centre);
                        along.setSub(b, a);
                        side.setCross(toA, along);
                        // Only edges with the centre on their inner side that come within the half-diagonal;
                        // the ends' distances are measured only for the edges that face the centre.
                        if (outerSide.isOutside(side))
                        {
                            continue;
                        }
                        zvVector4f toB;
                        toB.setSub(b, centre);
                        const zvReal da2 = edge.m_a == lastMeasured ? lastDistance2 : toA.lengthSquared<3>().getReal();
                        const zvReal db2 = toB.lengthSquared<3>().getReal();
                        lastMeasured = edge.m_b;
                        lastDistance2 = db2;
                        if (!withinRadius.isWithin(centre, a, b, da2, db2))
                        {
                            continue;
                        }
                        if (wall ||
                            (WITH_FILTER && isRefused(*instance, section, f, e, edge, filter, userData, incoming)))
                        {
                            if (zvaiNavMeshUtils::segmentOverlapsAabb(a, b, aabb) && !appendSegment(boundaryOut, a, b))
                            {
                                done = true;
                            }
                            continue;
                        }
                        if (stackSize == MAX_FLOOD_STACK)
                        {
                            done = true;
                            continue;
                        }
                        if (!oppositeVisited)
                        {
                            stack[stackSize++] = edgeKey;
                        }
                    }
                };
                if (cached != ZV_NULL)
                {
                    walkEdges(std::true_type());
                }
                else
                {
                    walkEdges(std::false_type());
                }
            }
            if (done || stackSize == 0)
            {
                break;
            }
            crossEdge(infos, numInfos, stack[--stackSize], WITH_FILTER, current, entryEdge, incoming);
        }
    }
} // namespace

zvaiNavMeshUtils::DistanceToBoundaryInput::DistanceToBoundaryInput()
    : m_startFaceKey(ZVAI_INVALID_PACKED_KEY), m_maxDistance(1.8446726e19f), m_edgeFilter(ZV_NULL)
{
    m_position.setZero();
    m_agentInfo.m_diameter = 0.0f;
    m_agentInfo.m_filterInfo = 0;
}

zvResult zvaiNavMeshUtils::getEdgesOverlappingAabb(const zvaiStreamingCollection& collection,
                                                   const zvaiNavMeshQueryMediator& mediator,
                                                   const zvaiNavMeshQueryMediator::QueryInputBase& input,
                                                   const zvAabb& aabb, zvArray<FaceEdgeKeyPair>& pairsOut)
{
    zvaiNavMeshQueryMediator::AabbQueryInput query(input);
    query.m_aabb = aabb;
    // A small box's faces fit in place; a refused query is said by the mediator and its list is not the box's.
    zvInplaceArray<zvUint32, 16> faces;
    if (mediator.queryAabb(query, faces).isFailure())
    {
        faces.clearAndDeallocate();
        return ZV_FAILURE;
    }
    const int numBefore = pairsOut.getSize();
    for (int i = 0; i < faces.getSize(); ++i)
    {
        const int section = int(faces[i] >> ZVAI_NUM_BITS_FOR_INDEX);
        if (!appendOverlappingEdges(sectionOf(collection.m_instances.begin(), collection.getNumInstanceInfos(),
                                              faces[i]),
                                    int(faces[i] & (ZVAI_MAX_NUM_FACES - 1)), section, aabb, pairsOut))
        {
            faces.clearAndDeallocate();
            return refuseEdges(pairsOut, numBefore);
        }
    }
    faces.clearAndDeallocate();
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshUtils::getEdgesOverlappingAabbDefault(const zvaiStreamingCollection& collection,
                                                          const zvaiNavMeshQueryMediator& mediator,
                                                          const zvAabb& aabb, zvArray<FaceEdgeKeyPair>& pairsOut)
{
    return getEdgesOverlappingAabb(collection, mediator, zvaiNavMeshQueryMediator::QueryInputBase(), aabb, pairsOut);
}

zvResult zvaiNavMeshUtils::getEdgesOverlappingAabbInInstance(const zvaiNavMeshInstance& instance,
                                                             const zvaiNavMeshQueryMediator& mediator,
                                                             const zvaiNavMeshQueryMediator::QueryInputBase& input,
                                                             const zvAabb& aabb, zvArray<FaceEdgeKeyPair>& pairsOut)
{
    zvaiNavMeshQueryMediator::AabbQueryInput query(input);
    query.setInstance(&instance);
    query.m_aabb = aabb;
    // A small box's faces fit in place; a refused query is said by the mediator and its list is not the box's.
    zvInplaceArray<zvUint32, 16> faces;
    if (mediator.queryAabb(query, faces).isFailure())
    {
        faces.clearAndDeallocate();
        return ZV_FAILURE;
    }
    const int numBefore = pairsOut.getSize();
    for (int i = 0; i < faces.getSize(); ++i)
    {
        // Whatever section the mediator names, the one instance is section 0 here.
        if (!appendOverlappingEdges(&instance, int(faces[i] & (ZVAI_MAX_NUM_FACES - 1)), 0, aabb, pairsOut))
        {
            faces.clearAndDeallocate();
            return refuseEdges(pairsOut, numBefore);
        }
    }
    faces.clearAndDeallocate();
    return ZV_SUCCESS;
}

void zvaiNavMeshUtils::getNearbyBoundaries(const InstanceInfo* infos, int numInfos, zvaiPackedKey startFaceKey,
                                           const zvAabb& aabb, const zvaiAgentTraversalInfo* userData,
                                           const zvaiAstarEdgeFilter* filter, NearbyBoundariesSearchType searchType,
                                           const zvVector4f& position, const zvVector4f& up,
                                           zvArray<zvVector4f>& boundaryOut, const zvVector4f* const* worldVertices)
{
    if (searchType == SEARCH_FLOOD_FILL)
    {
        getNearbyBoundariesFlood(infos, numInfos, startFaceKey, aabb, userData, filter, up, boundaryOut, worldVertices);
    }
    else
    {
        getBoundariesNeighbors(infos, numInfos, startFaceKey, aabb, userData, filter, position, boundaryOut);
    }
}

void zvaiNavMeshUtils::getNearbyBoundariesFlood(const InstanceInfo* infos, int numInfos, zvaiPackedKey startFaceKey,
                                                const zvAabb& aabb, const zvaiAgentTraversalInfo* userData,
                                                const zvaiAstarEdgeFilter* filter, const zvVector4f& up,
                                                zvArray<zvVector4f>& boundaryOut,
                                                const zvVector4f* const* worldVertices)
{
    if (startFaceKey == ZVAI_INVALID_PACKED_KEY)
    {
        return;
    }
    ZV_TIMER_BEGIN("TtgetNearbyBoundariesFlood");
    if (filter != ZV_NULL)
    {
        floodBoundaries<true>(infos, numInfos, startFaceKey, aabb, userData, filter, up, boundaryOut, worldVertices);
    }
    else
    {
        floodBoundaries<false>(infos, numInfos, startFaceKey, aabb, userData, filter, up, boundaryOut, worldVertices);
    }
    ZV_TIMER_END();
}

void zvaiNavMeshUtils::getBoundariesNeighbors(const InstanceInfo* infos, int numInfos, zvaiPackedKey faceKey,
                                              const zvAabb& aabb, const zvaiAgentTraversalInfo* userData,
                                              const zvaiAstarEdgeFilter* filter, const zvVector4f& position,
                                              zvArray<zvVector4f>& boundaryOut)
{
    if (faceKey == ZVAI_INVALID_PACKED_KEY)
    {
        return;
    }
    const zvaiNavMeshInstance* instance = sectionOf(infos, numInfos, faceKey);
    const int f = int(faceKey & (ZVAI_MAX_NUM_FACES - 1));
    if (instance == ZV_NULL || f >= instance->getNumFaces())
    {
        return;
    }
    ZV_TIMER_BEGIN_LIST("LtgetBoundariesNeighbors", "Stinit");
    const int section = int(faceKey >> ZVAI_NUM_BITS_FOR_INDEX);
    const Face& face = instance->getFace(f);

    ZV_TIMER_SPLIT_LIST("Stneighbors");
    const zvaiNavMeshEdgePairInfo::EdgeInfo incoming(position);
    bool full = false;
    // The faces across the face's edges in edge order, then the face itself: walked as they are
    // named, with no list to be refused.
    const int numCandidates = face.m_numEdges + 1;
    for (int c = 0; c < numCandidates && !full; ++c)
    {
        const zvaiPackedKey key =
            c < face.m_numEdges ? oppositeFaceKey(instance->getEdge(face.m_startEdgeIndex + c), section) : faceKey;
        if (key == ZVAI_INVALID_PACKED_KEY)
        {
            continue;
        }
        const zvaiNavMeshInstance* candidate = sectionOf(infos, numInfos, key);
        const int cf = int(key & (ZVAI_MAX_NUM_FACES - 1));
        const int cs = int(key >> ZVAI_NUM_BITS_FOR_INDEX);
        if (candidate == ZV_NULL || cf >= candidate->getNumFaces())
        {
            continue;
        }
        const Face& cface = candidate->getFace(cf);
        for (int e = cface.m_startEdgeIndex; e < cface.endEdgeIndex() && !full; ++e)
        {
            const Edge& edge = candidate->getEdge(e);
            if (!isWall(edge) && !isRefused(*candidate, cs, cf, e, edge, filter, userData, incoming))
            {
                continue;
            }
            zvVector4f a, b;
            candidate->getEdgePointsWorld(e, a, b);
            full = segmentOverlapsAabb(a, b, aabb) && !appendSegment(boundaryOut, a, b);
        }
    }
    ZV_TIMER_END_LIST();
}

void zvaiNavMeshUtils::getDistanceToNearestBoundary(const zvaiStreamingCollection& collection,
                                                    const DistanceToBoundaryInput& input,
                                                    DistanceToBoundaryResult& resultOut)
{
    resultOut.m_edgeKey = ZVAI_INVALID_PACKED_KEY;
    if (input.m_startFaceKey == ZVAI_INVALID_PACKED_KEY)
    {
        return;
    }
    ZV_TIMER_BEGIN("TtgetDistanceToNearestBoundary");
    struct Open
    {
        zvaiPackedKey m_edgeKey;
        zvReal m_distanceSquared;
    };
    const InstanceInfo* infos = collection.m_instances.begin();
    const int numInfos = collection.getNumInstanceInfos();
    const zvReal maxDistance = input.m_maxDistance.getReal();
    zvReal best = maxDistance * maxDistance;
    FaceSet visited;
    zvArray<Open> open;
    zvaiPackedKey current = input.m_startFaceKey;
    zvaiPackedKey entryEdge = ZVAI_INVALID_PACKED_KEY;
    zvaiNavMeshEdgePairInfo::EdgeInfo incoming(input.m_position);
    for (;;)
    {
        const zvaiNavMeshInstance* instance = sectionOf(infos, numInfos, current);
        const int section = int(current >> ZVAI_NUM_BITS_FOR_INDEX);
        const int f = int(current & (ZVAI_MAX_NUM_FACES - 1));
        if (instance && f < instance->getNumFaces() && !visited.hasKey(current))
        {
            visited.insert(current, 1);
            const Face& face = instance->getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvaiPackedKey edgeKey = zvaiGetPackedKey(section, e);
                if (edgeKey == entryEdge)
                {
                    continue;
                }
                zvVector4f a, b;
                instance->getEdgePointsWorld(e, a, b);
                const zvReal d2 = segmentDistanceSquared(input.m_position, a, b);
                // A NaN position (or limit) measures no distance, so it finds no edge.
                if (!(d2 < best))
                {
                    continue;
                }
                const Edge& edge = instance->getEdge(e);
                if (isWall(edge) ||
                    isRefused(*instance, section, f, e, edge, input.m_edgeFilter, &input.m_agentInfo, incoming))
                {
                    resultOut.m_edgeKey = edgeKey;
                    best = d2;
                }
                else if (!visited.hasKey(oppositeFaceKey(edge, section)))
                {
                    Open entry = {edgeKey, d2};
                    open.pushBack(entry);
                }
            }
        }
        // The nearest open edge that can still beat the best.
        zvaiPackedKey next = ZVAI_INVALID_PACKED_KEY;
        while (!open.isEmpty() && next == ZVAI_INVALID_PACKED_KEY)
        {
            const Open entry = open.back();
            open.popBack();
            if (entry.m_distanceSquared < best)
            {
                next = entry.m_edgeKey;
            }
        }
        if (next == ZVAI_INVALID_PACKED_KEY)
        {
            break;
        }
        crossEdge(infos, numInfos, next, input.m_edgeFilter != ZV_NULL, current, entryEdge, incoming);
    }
    resultOut.m_distanceSquared = zvSimdReal(best);
    open.clearAndDeallocate();
    ZV_TIMER_END();
}

zvResult zvaiNavMeshUtils::resolveEdgePenetrations(const zvaiStreamingCollection& collection,
                                                   const zvaiNavMeshQueryMediator& mediator,
                                                   const zvaiNavMeshQueryMediator::QueryInputBase& input,
                                                   const zvVector4f& point, zvSimdReal radius, zvVector4f& pointOut)
{
    zvaiNavMeshQueryMediator::GetClosestPointInput query(input);
    query.m_position = point;
    query.m_queryRadius = 2.0f * radius.getReal();
    zvVector4f onMesh;
    const zvaiPackedKey face = mediator.getClosestPoint(query, onMesh);
    if (face == ZVAI_INVALID_PACKED_KEY)
    {
        pointOut = point;
        return ZV_SUCCESS;
    }
    return resolveEdgePenetrations(collection, mediator, input, point, face, radius, pointOut);
}

zvResult zvaiNavMeshUtils::resolveEdgePenetrations(const zvaiStreamingCollection& collection,
                                                   const zvaiNavMeshQueryMediator& mediator,
                                                   const zvaiNavMeshQueryMediator::QueryInputBase& input,
                                                   const zvVector4f& point, zvaiPackedKey faceKey, zvSimdReal radius,
                                                   zvVector4f& pointOut)
{
    const InstanceInfo* infos = collection.m_instances.begin();
    const int numInfos = collection.getNumInstanceInfos();
    const zvaiNavMeshInstance* instance = sectionOf(infos, numInfos, faceKey);
    const int f = int(faceKey & (ZVAI_MAX_NUM_FACES - 1));
    pointOut = point;
    if (instance == ZV_NULL || f >= instance->getNumFaces())
    {
        return ZV_SUCCESS;
    }
    zvAabb box;
    boxAround(point, radius, box);
    zvArray<FaceEdgeKeyPair> edges;
    // Without its walls the point would come back as if it were clear of them.
    if (getEdgesOverlappingAabb(collection, mediator, input, box, edges).isFailure())
    {
        edges.clearAndDeallocate();
        return ZV_FAILURE;
    }
    int numWalls = 0;
    for (int i = 0; i < edges.getSize(); ++i)
    {
        const zvaiNavMeshInstance* owner = sectionOf(infos, numInfos, edges[i].m_edgeKey);
        if (owner && isWall(owner->getEdge(int(edges[i].m_edgeKey & (ZVAI_MAX_NUM_EDGES - 1)))))
        {
            edges[numWalls++] = edges[i];
        }
    }

    zvVector4f normal, centroid;
    calcFaceNormalWorld(*instance, f, normal);
    calcFaceCentroidWorld(*instance, f, centroid);
    const zvReal r = radius.getReal();
    zvVector4f p = point;
    const zvReal factors[2] = {0.75f, 1.0f};
    for (zvReal factor : factors)
    {
        for (int i = 0; i < numWalls; ++i)
        {
            const zvaiNavMeshInstance* owner = sectionOf(infos, numInfos, edges[i].m_edgeKey);
            zvVector4f a, b, q;
            owner->getEdgePointsWorld(int(edges[i].m_edgeKey & (ZVAI_MAX_NUM_EDGES - 1)), a, b);
            const zvReal d2 = segmentDistanceSquared(p, a, b, &q);
            if (!(d2 < r * r))
            {
                continue;
            }
            zvVector4f u, toCentroid;
            u.setSub(p, q);
            toCentroid.setSub(centroid, q);
            const bool beyond = u.dot<3>(toCentroid).getReal() < 0.0f;
            if (beyond)
            {
                u.setNeg<4>(u);
            }
            if (d2 <= 0.001f)
            {
                u = toCentroid;
            }
            u.subMul(normal, u.dot<3>(normal));
            const zvReal len2 = u.lengthSquared<3>().getReal();
            if (len2 > 0.0f)
            {
                u.mul(zvSimdReal(1.0f / std::sqrt(len2)));
            }
            const zvReal s = beyond ? -std::sqrt(d2) : std::sqrt(d2);
            p.addMul(u, zvSimdReal(r - s));
        }
        const Face& face = instance->getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            if (isWall(instance->getEdge(e)))
            {
                continue;
            }
            zvVector4f plane;
            calcFaceEdgePlaneWorld(*instance, f, e, normal, plane);
            const zvReal outside = plane.dot4xyz1(p).getReal();
            if (outside > 0.0f)
            {
                p.subMul(plane, zvSimdReal(factor * outside));
            }
        }
    }
    edges.clearAndDeallocate();
    pointOut.setXYZ_W(p, point);
    return ZV_SUCCESS;
}

bool zvaiNavMeshUtils::isPointClearOfBoundaries(const zvaiStreamingCollection& collection,
                                                const zvaiNavMeshQueryMediator& mediator,
                                                const zvaiNavMeshQueryMediator::QueryInputBase& input,
                                                const zvVector4f& point, zvSimdReal radius)
{
    zvaiNavMeshQueryMediator::AabbQueryInput query(input);
    boxAround(point, radius, query.m_aabb);
    zvArray<zvUint32> faces;
    // A refused query would leave out walls: the point is not known to be clear of them.
    if (mediator.queryAabb(query, faces).isFailure())
    {
        faces.clearAndDeallocate();
        return false;
    }
    const zvReal r2 = radius.getReal() * radius.getReal();
    bool clear = true;
    for (int i = 0; i < faces.getSize() && clear; ++i)
    {
        const zvaiNavMeshInstance* instance =
            sectionOf(collection.m_instances.begin(), collection.getNumInstanceInfos(), faces[i]);
        const int f = int(faces[i] & (ZVAI_MAX_NUM_FACES - 1));
        if (instance == ZV_NULL || f >= instance->getNumFaces())
        {
            continue;
        }
        const Face& face = instance->getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex() && clear; ++e)
        {
            if (!isWall(instance->getEdge(e)))
            {
                continue;
            }
            zvVector4f a, b;
            instance->getEdgePointsWorld(e, a, b);
            clear = !(segmentDistanceSquared(point, a, b) < r2);
        }
    }
    faces.clearAndDeallocate();
    return clear;
}

zvResult zvaiNavMeshUtils::findRandomClearPoint(const zvaiStreamingCollection& collection,
                                                const zvaiNavMeshQueryMediator* mediator,
                                                const zvaiNavMeshQueryMediator::QueryInputBase& input,
                                                const zvAabb& aabb, const zvVector4f& axis,
                                                zvPseudoRandomGenerator& random, zvSimdReal radius,
                                                zvVector4f& pointOut, int numTries)
{
    if (!aabb.isValid())
    {
        ZV_ASSERT(0x05465454, false, "Invalid AABB");
        return ZV_FAILURE;
    }
    if (mediator == ZV_NULL)
    {
        ZV_ASSERT(0x05465453, false, "Mediator required for nav mesh");
        return ZV_FAILURE;
    }
    int k = 0;
    for (int i = 1; i < 3; ++i)
    {
        if (std::fabs(axis.getComponent(i)) >= std::fabs(axis.getComponent(k)))
        {
            k = i;
        }
    }
    for (int t = 0; t < numTries; ++t)
    {
        zvaiNavMeshQueryMediator::RaycastInput ray(input);
        const zvVector4f p = random.nextVectorInRange(aabb.m_min, aabb.m_max);
        ray.m_from = p;
        ray.m_to = p;
        ray.m_from.setComponent(k, aabb.m_min.getComponent(k));
        ray.m_to.setComponent(k, aabb.m_max.getComponent(k));
        zvaiNavMeshQueryMediator::HitDetails hit;
        if (!mediator->castRay(ray, hit))
        {
            continue;
        }
        pointOut.setInterpolate(ray.m_from, ray.m_to, hit.m_hitFraction);
        if (isPointClearOfBoundaries(collection, *mediator, input, pointOut, radius))
        {
            return ZV_SUCCESS;
        }
    }
    return ZV_FAILURE;
}
