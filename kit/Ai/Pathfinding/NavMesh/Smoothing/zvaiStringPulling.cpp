#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiStringPulling.h>

#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSectionGraph.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

namespace
{
    constexpr int s_userEdgeWarningId = 0x2E1E6CF6;
    /// Portal points this near the funnel's end on their side add no corner.
    constexpr zvReal s_sameCornerDistance = 0.01f;

    zvReal distance(const zvVector4f& a, const zvVector4f& b)
    {
        return a.distanceTo<ZV_ACCURACY_FULL>(b).getReal();
    }

    zvVector4f withW(const zvVector4f& p, zvReal w)
    {
        zvVector4f out = p;
        out.setComponent<3>(w);
        return out;
    }

    zvUint32 userData(const zvaiNavMesh::Edge& edge, const zvaiNavMesh::EdgeData* data)
    {
        return edge.isUserEdge() && data ? zvUint32(*data) : 0u;
    }

    /// The vertex clearance stored in the w lane of a portal point: negative on a boundary.
    zvReal vertexClearance(zvaiSectionAccessor& accessor, zvaiPackedKey faceKey, const zvaiNavMesh::Edge& startingEdge,
                           int vertex, const zvVector4f& up)
    {
        const zvaiNavMeshInstance* instance = accessor.getInstance();
        if (!instance->hasClearanceInfo() || vertex >= instance->m_globalClearanceCache.getSize())
        {
            // Without clearance caches every vertex that starts a boundary edge is a boundary vertex.
            return startingEdge.hasOpposite() && !startingEdge.isBlocked() ? 0.0f : -1.0f;
        }
        zvReal value = instance->getGlobalClearance(vertex);
        if (value > instance->m_maxGlobalClearance)
        {
            zvSimdReal out;
            zvaiNavMeshTraversalUtils::computeVertexGlobalClearance(out, accessor, faceKey, startingEdge, up,
                                                                    zvSimdReal(instance->m_maxGlobalClearance));
            value = instance->getGlobalClearance(vertex);
            if (out.getReal() < 0.0f)
            {
                value = -1.0f;
            }
        }
        return value;
    }
} // namespace

zvaiStringPulling::zvaiStringPulling(zvaiSectionAccessor* accessor, int numSections,
                                     const zvArrayBase<zvaiPackedKey>& edgeKeys, zvaiPackedKey startFaceKey,
                                     const zvVector4f& startPoint, const zvVector4f& goalPoint, bool projected,
                                     bool computeNormals, const zvVector4f& up, zvReal radius,
                                     zvaiPathPointBuffer* buffer)
    : m_radius(radius > 0.0f ? radius : 0.0f), m_pathLength(edgeKeys.getSize()), m_accessor(accessor),
      m_numSections(numSections), m_pathEdges(edgeKeys.getSize()), m_up(up), m_startPoint(startPoint),
      m_goalPoint(goalPoint), m_buffer(buffer), m_projected(projected), m_computeNormals(computeNormals), m_valid(true),
      m_startFaceKey(startFaceKey)
{
    m_pathEdges.setSize(m_pathLength);
    for (int i = 0; i < m_pathLength; ++i)
    {
        m_pathEdges[i].m_edgeKey = edgeKeys[i];
    }
    cacheMeshData();
}

zvaiStringPulling::~zvaiStringPulling() = default;

void zvaiStringPulling::cacheMeshData()
{
    ZV_TIMER_BEGIN("TtcacheMeshData");
    const int numSections = zvMin2(m_numSections, int(ZVAI_MAX_NUM_SECTIONS));
    auto loaded = [&](zvaiPackedKey key)
    {
        const int section = int(key >> 22);
        const bool ok = key != ZVAI_INVALID_PACKED_KEY && section >= 0 && section < numSections &&
                        m_accessor->m_instanceInfos[section].m_instancePtr != ZV_NULL;
        return ok;
    };
    m_startNormal = m_up;
    if (!loaded(m_startFaceKey))
    {
        ZV_ASSERT(0x5A1C0E30, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
        m_valid = false;
        ZV_TIMER_END();
        return;
    }
    if (m_computeNormals)
    {
        m_accessor->setSection(int(m_startFaceKey >> 22));
        zvaiNavMeshUtils::calcFaceNormalWorld(*m_accessor->getInstance(), int(zvaiGetIndexFromPacked(m_startFaceKey)),
                                              m_startNormal);
    }
    zvaiPackedKey faceKey = m_startFaceKey;
    for (int i = 0; i < m_pathLength && m_valid; ++i)
    {
        PathEdge& pe = m_pathEdges[i];
        const zvaiPackedKey key = pe.m_edgeKey;
        // A corridor key of a section not loaded (or out of range) cannot be read: the path stops here.
        if (!loaded(key) || zvaiGetIndexFromPacked(key) >=
                                zvUint32(m_accessor->m_instanceInfos[key >> 22].m_instancePtr->getNumEdges()))
        {
            ZV_ASSERT(0x5A1C0E31, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
            m_valid = false;
            break;
        }
        ZV_ASSERT(0x5A1C0E32, (key >> 22) == (faceKey >> 22),
                  "zvaiGetRuntimeIdFromPacked(incomingEdgeKey) == zvaiGetRuntimeIdFromPacked(faceKey)");
        const int section = int(key >> 22);
        const zvaiNavMesh::EdgeData* data;
        const zvaiNavMesh::Edge& edge = m_accessor->getEdgePointsWorldByKey(key, pe.m_a, pe.m_b, data);
        pe.m_faceKey = faceKey;
        pe.m_incomingEdge = edge;
        pe.m_incomingEdge.m_oppositeEdge = zvaiGlobalOppositeKey(edge, edge.m_oppositeEdge, section);
        pe.m_incomingEdge.m_oppositeFace = zvaiGlobalOppositeKey(edge, edge.m_oppositeFace, section);
        pe.m_incomingUserEdgeData = userData(edge, data);
        zvReal ca = 0.0f;
        zvReal cb = 0.0f;
        if (!edge.isUserEdge())
        {
            const zvaiNavMeshInstance* instance = m_accessor->getInstance();
            const zvaiNavMesh::Face& face = instance->getFace(int(zvaiGetIndexFromPacked(faceKey)));
            const int e = int(zvaiGetIndexFromPacked(key));
            const int next = e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex;
            const zvaiNavMesh::Edge edgeCopy = edge;
            const zvaiNavMesh::Edge nextEdge = instance->getEdge(next);
            ca = vertexClearance(*m_accessor, faceKey, edgeCopy, edgeCopy.m_a, m_up);
            m_accessor->setSection(section);
            cb = vertexClearance(*m_accessor, faceKey, nextEdge, edgeCopy.m_b, m_up);
            m_accessor->setSection(section);
        }
        pe.m_a = withW(pe.m_a, ca);
        pe.m_b = withW(pe.m_b, cb);

        const zvaiPackedKey oppositeKey = pe.m_incomingEdge.m_oppositeEdge;
        if (!loaded(oppositeKey))
        {
            ZV_ASSERT(0x5A1C0E33, false, "key != ZVAI_INVALID_PACKED_KEY");
            m_valid = false;
            break;
        }
        const zvaiNavMesh::EdgeData* oppositeData;
        const zvaiNavMesh::Edge& opposite =
            m_accessor->getEdgePointsWorldByKey(oppositeKey, pe.m_oppositeA, pe.m_oppositeB, oppositeData);
        pe.m_oppositeEdge = opposite;
        pe.m_oppositeEdge.m_oppositeEdge = key;
        pe.m_oppositeEdge.m_oppositeFace = faceKey;
        pe.m_oppositeUserEdgeData = userData(opposite, oppositeData);
        faceKey = pe.m_incomingEdge.m_oppositeFace;
        pe.m_farNormal = m_up;
        if (m_computeNormals && loaded(faceKey))
        {
            m_accessor->setSection(int(faceKey >> 22));
            zvaiNavMeshUtils::calcFaceNormalWorld(*m_accessor->getInstance(), int(zvaiGetIndexFromPacked(faceKey)),
                                                  pe.m_farNormal);
        }
    }
    ZV_TIMER_END();
}

bool zvaiStringPulling::isLeftOf(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const
{
    zvVector4f ab;
    ab.setSub(b, a);
    zvVector4f ac;
    ac.setSub(c, a);
    zvVector4f n;
    n.setCross(ab, ac);
    return n.dot<3>(m_up).getReal() > 0.0f;
}

void zvaiStringPulling::portalPoints(int i, zvVector4f& left, zvVector4f& right) const
{
    // Faces wind anticlockwise seen from up, so leaving through a -> b, b is on the left.
    const PathEdge& pe = m_pathEdges[i];
    zvVector4f a = withW(pe.m_a, 0.0f);
    zvVector4f b = withW(pe.m_b, 0.0f);
    if (m_radius > 0.0f)
    {
        const bool pullA = pe.m_a.getComponent<3>() < 0.0f;
        const bool pullB = pe.m_b.getComponent<3>() < 0.0f;
        const zvReal length = distance(a, b);
        const zvReal room = length - (pullA ? m_radius : 0.0f) - (pullB ? m_radius : 0.0f);
        if (room <= 0.0f)
        {
            // Narrower than the agent: pass where the pulled ends meet.
            const zvReal t = pullA && pullB ? 0.5f : (pullA ? 1.0f : 0.0f);
            zvVector4f m;
            m.setInterpolate(a, b, zvSimdReal(t));
            a = m;
            b = m;
        }
        else
        {
            const zvVector4f from = a;
            if (pullA)
            {
                a.setInterpolate(from, b, zvSimdReal(m_radius / length));
            }
            if (pullB)
            {
                b.setInterpolate(b, from, zvSimdReal(m_radius / length));
            }
        }
    }
    left = b;
    right = a;
}

void zvaiStringPulling::funnel(const Vertex& from, int lastPortal, const zvVector4f& target,
                               zvArray<Vertex>& cornersOut) const
{
    cornersOut.clear();
    const int first = from.m_index + 1;
    zvVector4f apex = from.m_position;
    zvVector4f left = apex;
    zvVector4f right = apex;
    int apexIndex = first - 1;
    int leftIndex = apexIndex;
    int rightIndex = apexIndex;
    for (int i = first; i <= lastPortal; ++i)
    {
        zvVector4f l;
        zvVector4f r;
        const bool isTarget = i == lastPortal;
        if (isTarget)
        {
            l = target;
            r = target;
        }
        else
        {
            portalPoints(i, l, r);
        }
        // Right side: tighten when r is not outside the funnel; crossing the left side makes the
        // left end a corner. A point next to the side's end adds nothing.
        const bool rightAtApex = distance(apex, right) <= 0.0f;
        if ((isTarget || rightAtApex || distance(r, right) >= s_sameCornerDistance) && !isLeftOf(apex, r, right))
        {
            // A restart must move on along the corridor.
            if (rightAtApex || isLeftOf(apex, r, left) || leftIndex <= apexIndex || distance(left, r) <= 0.0f)
            {
                right = r;
                rightIndex = i;
            }
            else
            {
                // A side ending at the apex itself restarts the funnel there without a new corner.
                if (distance(apex, left) > 1e-6f)
                {
                    const Vertex corner = {leftIndex, 1, TYPE_CORNER, 0, 0, left};
                    cornersOut.pushBack(corner);
                }
                apex = left;
                apexIndex = leftIndex;
                right = apex;
                rightIndex = apexIndex;
                i = apexIndex;
                continue;
            }
        }
        const bool leftAtApex = distance(apex, left) <= 0.0f;
        if ((isTarget || leftAtApex || distance(l, left) >= s_sameCornerDistance) && !isLeftOf(apex, left, l))
        {
            if (leftAtApex || isLeftOf(apex, right, l) || rightIndex <= apexIndex || distance(right, l) <= 0.0f)
            {
                left = l;
                leftIndex = i;
            }
            else
            {
                // A side ending at the apex itself restarts the funnel there without a new corner.
                if (distance(apex, right) > 1e-6f)
                {
                    const Vertex corner = {rightIndex, 0, TYPE_CORNER, 0, 0, right};
                    cornersOut.pushBack(corner);
                }
                apex = right;
                apexIndex = rightIndex;
                left = apex;
                leftIndex = apexIndex;
                i = apexIndex;
                continue;
            }
        }
    }
}

zvaiStringPulling::Vertex zvaiStringPulling::makeStart() const
{
    Vertex v = {-1, 0xFF, TYPE_START, 0, 0, m_startPoint};
    return v;
}

zvaiStringPulling::Vertex zvaiStringPulling::makeGoal() const
{
    Vertex v = {m_pathLength, 0xFF, TYPE_GOAL, 0, 0, m_goalPoint};
    return v;
}

void zvaiStringPulling::project(const Vertex& v, zvVector4f& p)
{
    if (!m_projected || v.m_kind == TYPE_CORNER)
    {
        // Corners lie on corridor edges, on the surface already.
        return;
    }
    zvaiPackedKey faceKey = m_startFaceKey;
    if (v.m_kind == TYPE_GOAL && m_pathLength > 0)
    {
        faceKey = m_pathEdges[m_pathLength - 1].m_incomingEdge.m_oppositeFace;
    }
    ZV_ASSERT(0x5A1C0E34, faceKey != ZVAI_INVALID_PACKED_KEY,
              "lastI != -1 || specificFaceKey != ZVAI_INVALID_PACKED_KEY");
    if (faceKey != ZVAI_INVALID_PACKED_KEY)
    {
        zvaiPathProjectionUtil::projectPointOntoFace(*m_accessor, m_up, faceKey, p);
    }
}

void zvaiStringPulling::outputVertex(const Vertex& v, zvUint8 flags)
{
    zvaiPackedKey sectionKey = m_startFaceKey;
    zvUint32 data = 0;
    zvVector4f normal = m_startNormal;
    if (m_pathLength > 0 && v.m_index >= m_pathLength)
    {
        sectionKey = m_pathEdges[m_pathLength - 1].m_incomingEdge.m_oppositeFace;
        normal = m_pathEdges[m_pathLength - 1].m_farNormal;
    }
    else if (v.m_index >= 0 && v.m_index < m_pathLength)
    {
        const PathEdge& pe = m_pathEdges[v.m_index];
        normal = pe.m_farNormal;
        if (flags & zvaiPath::EDGE_TYPE_USER_END)
        {
            ZV_ASSERT(0x5A1C0E35, v.m_userEdge, "a.m_userEdge");
            sectionKey = pe.m_incomingEdge.m_oppositeEdge;
            data = pe.m_oppositeUserEdgeData;
        }
        else
        {
            sectionKey = pe.m_edgeKey;
            data = v.m_userEdge ? pe.m_incomingUserEdgeData : 0u;
        }
    }
    zvVector4f p = withW(v.m_position, 0.0f);
    m_buffer->addPoint(p, normal, int(sectionKey >> 22), data, flags);
}

void zvaiStringPulling::addSegment(const Vertex& from, const Vertex& to)
{
    if (!m_valid)
    {
        return;
    }
    Vertex a = from;
    Vertex b = to;
    project(a, a.m_position);
    project(b, b.m_position);
    zvUint8 startFlags = zvaiPath::EDGE_TYPE_SEGMENT_START;
    startFlags |= from.m_userEdge ? zvUint8(zvaiPath::EDGE_TYPE_USER_END) : zvUint8(0);
    zvUint8 endFlags = zvaiPath::EDGE_TYPE_SEGMENT_END;
    endFlags |= to.m_userEdge ? zvUint8(zvaiPath::EDGE_TYPE_USER_START) : zvUint8(0);
    outputVertex(a, startFlags);
    if (m_projected)
    {
        const int last = zvMin2(int(to.m_index), int(m_pathLength - 1));
        for (int i = from.m_index + 1; i <= last; ++i)
        {
            const PathEdge& pe = m_pathEdges[i];
            const zvVector4f ea = withW(pe.m_a, 0.0f);
            const zvVector4f eb = withW(pe.m_b, 0.0f);
            zvVector4f edge;
            edge.setSub(eb, ea);
            zvVector4f n;
            n.setCross(m_up, edge);
            n.normalize<3>();
            const zvReal offset = n.dot<3>(ea).getReal();
            const zvReal sa = n.dot<3>(from.m_position).getReal() - offset;
            const zvReal sb = n.dot<3>(to.m_position).getReal() - offset;
            if (!((sa < 0.0f && sb > 0.0f) || (sa > 0.0f && sb < 0.0f)))
            {
                continue;
            }
            zvVector4f p;
            p.setInterpolate(from.m_position, to.m_position, zvSimdReal(sa / (sa - sb)));
            // Along up onto the plane through the edge that contains the edge's across direction.
            zvVector4f m;
            m.setCross(edge, n);
            m.normalize<3>();
            const zvReal mu = m.dot<3>(m_up).getReal();
            if (mu != 0.0f)
            {
                zvVector4f rel;
                rel.setSub(ea, p);
                p.setAddMul(p, m_up, zvSimdReal(m.dot<3>(rel).getReal() / mu));
            }
            zvVector4f rel;
            rel.setSub(p, ea);
            const zvReal along = rel.dot<3>(edge).getReal();
            if (along >= 0.0f && along <= edge.dot<3>(edge).getReal())
            {
                Vertex crossing = {i, 0xFF, TYPE_CORNER, 0, 0, p};
                outputVertex(crossing, 0);
            }
        }
    }
    outputVertex(b, endFlags);
}

bool zvaiStringPulling::stringPull()
{
    if (!m_valid)
    {
        return false;
    }
    Vertex from = makeStart();
    zvArray<Vertex> corners;
    int legStart = 0;
    while (m_valid)
    {
        // The leg runs to the next user edge, or to the goal.
        int userEdge = -1;
        for (int i = legStart; i < m_pathLength && userEdge < 0; ++i)
        {
            userEdge = m_pathEdges[i].m_incomingEdge.isUserEdge() ? i : -1;
        }
        if (userEdge < 0)
        {
            const Vertex goal = makeGoal();
            funnel(from, m_pathLength, m_goalPoint, corners);
            Vertex previous = from;
            for (int c = 0; c < corners.getSize(); ++c)
            {
                addSegment(previous, corners[c]);
                previous = corners[c];
            }
            addSegment(previous, goal);
            break;
        }
        const PathEdge& pe = m_pathEdges[userEdge];
        const zvVector4f ea = withW(pe.m_a, 0.0f);
        const zvVector4f eb = withW(pe.m_b, 0.0f);
        zvVector4f mid;
        mid.setInterpolate(ea, eb, zvSimdReal(0.5f));
        // A user edge must lie in its face for the path to reach it from inside the corridor.
        bool contained = true;
        {
            const zvaiNavMesh::Face& face = m_accessor->getFaceByKey(pe.m_faceKey);
            zvLocalArray<zvVector4f> loop(face.m_numEdges + 1);
            loop.setSize(face.m_numEdges + 1);
            zvaiNavMeshUtils::getFaceVerticesWorld(*m_accessor->getInstance(), face, loop);
            zvVector4f pa = ea;
            zvVector4f pb = eb;
            contained =
                zvaiPathProjectionUtil::calcBary(loop, m_up, pa) && zvaiPathProjectionUtil::calcBary(loop, m_up, pb);
        }
        zvReal t = 0.5f;
        Vertex previous = from;
        if (contained)
        {
            funnel(from, userEdge, mid, corners);
            const zvVector4f viewer = corners.isEmpty() ? from.m_position : corners.back().m_position;
            zvVector4f e;
            e.setSub(eb, ea);
            const zvReal len2 = e.dot<3>(e).getReal();
            zvVector4f rel;
            rel.setSub(viewer, ea);
            t = len2 > 0.0f ? zvMin2(zvMax2(rel.dot<3>(e).getReal() / len2, 0.0f), 1.0f) : 0.5f;
            zvVector4f entry;
            entry.setInterpolate(ea, eb, zvSimdReal(t));
            funnel(from, userEdge, entry, corners);
            for (int c = 0; c < corners.getSize(); ++c)
            {
                addSegment(previous, corners[c]);
                previous = corners[c];
            }
        }
        else
        {
            char buffer[ZV_ERR_STREAM_SIZE];
            {
                zvErrStream os(buffer, sizeof(buffer));
                os << "Cannot handle user edge " << userEdge << ". Is this edge not completely contained in its face?";
            }
            zvError::messageWarning(s_userEdgeWarningId, buffer, __FILE__, __LINE__);
        }
        zvVector4f entry;
        entry.setInterpolate(ea, eb, zvSimdReal(t));
        const Vertex entryVertex = {userEdge, 0xFF, TYPE_CORNER, 1, 0, entry};
        addSegment(previous, entryVertex);
        // The far side runs the other way: fraction t from its second vertex back to its first.
        zvVector4f exit;
        exit.setInterpolate(withW(pe.m_oppositeB, 0.0f), withW(pe.m_oppositeA, 0.0f), zvSimdReal(t));
        from = {userEdge, 0xFF, TYPE_CORNER, 1, 0, exit};
        legStart = userEdge + 1;
    }
    return finish();
}

bool zvaiStringPulling::finish()
{
    if (!m_valid)
    {
        return false;
    }
    const bool ok = m_buffer->m_array != ZV_NULL || m_buffer->m_numStored < m_buffer->m_capacity;
    m_buffer->addInvalidPoint();
    return ok;
}
