/*
 * Chooses which edge a polygon face should start with, by looking for its narrowest spot between
 * connected edges. Each vertex is tried as an apex and measured, in the plane across up, against
 * the unconnected edges that have connected edges on both sides. The result is an edge index in
 * the mesh, and the present first edge when no apex qualifies.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

namespace
{
    constexpr zvReal BEST_DISTANCE_START = 1.8446726e19f;
    /// A candidate must beat both bounds by this much, so near ties keep the first vertex.
    constexpr zvReal CENTER_MARGIN = 1.0f / 255.0f;

    // A blocked edge counts as closed even when it has a neighbour.
    bool isConnected(const zvaiNavMesh::Edge& edge)
    {
        ZV_ASSERT(0x6AE4D2C3,
                  (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                  "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
        return edge.hasOpposite() && !edge.isBlocked();
    }
} // namespace

int zvaiNavMeshUtils::findBestFaceCenterEdge(const zvaiNavMesh& mesh, int faceIndex, const zvVector4f& up)
{
    const Face& face = mesh.getFace(faceIndex);
    const int s = face.m_startEdgeIndex;
    const int n = face.m_numEdges;
    if (n == 3)
    {
        return s;
    }

    // Start vertices projected onto the plane perpendicular to up, with the
    // squared projected length of the edge leaving each in the fourth lane.
    zvLocalArray<zvVector4f> v(n);
    zvLocalArray<zvInt32> open(n);
    zvLocalArray<zvReal> r(n);
    v.setSize(n);
    open.setSize(n);
    r.setSize(n);
    int numConnected = 0;
    for (int k = 0; k < n; ++k)
    {
        const zvaiNavMesh::Edge& edge = mesh.getEdge(s + k);
        const zvVector4f& a = mesh.getVertex(edge.m_a);
        // Takes out the part of a along up, which needs up to have unit length.
        v[k].setSubMul(a, up, up.dot<3>(a));
        open[k] = isConnected(edge) ? 1 : 0;
        numConnected += open[k];
    }
    if (numConnected < 2)
    {
        return s;
    }
    // A second pass, because each length needs the next vertex already projected.
    for (int k = 0; k < n; ++k)
    {
        zvVector4f d;
        d.setSub(v[k], v[(k + 1) % n]);
        v[k].setComponent<3>(d.lengthSquared<3>().getReal());
    }
    auto length = [&](int k) { return v[k].getComponent<3>(); };

    zvReal best = BEST_DISTANCE_START;
    int bestApex = 0;
    for (int i = 0; i < n; ++i)
    {
        // R[k]: the longest connected edge from k up to the edge arriving at the apex.
        zvReal m = 0.0f;
        // Walks backwards from the edge arriving at apex i. r[i] stays unset but is not read
        // either, since f is still 0 there.
        for (int j = 1; j < n; ++j)
        {
            const int k = (i - j + n) % n;
            if (open[k])
            {
                m = zvMax2(m, length(k));
            }
            r[k] = m;
        }

        const zvVector4f& p = v[i];
        zvReal f = 0.0f;
        for (int j = 0; j < n - 1; ++j)
        {
            const int k = (i + j) % n;
            if (open[k])
            {
                f = zvMax2(f, length(k));
                continue;
            }
            if (f <= 0.0f)
            {
                continue;
            }
            // No connected edge follows, so later edges cannot qualify either.
            if (r[k] == 0.0f)
            {
                break;
            }
            zvVector4f along, toP;
            along.setSub(v[(k + 1) % n], v[k]);
            toP.setSub(p, v[k]);
            zvSimdReal t = toP.dot<3>(along) * zvSimdReal::fromFloat(length(k)).reciprocal();
            // Keeps the nearest point q within the edge.
            t = zvSimdReal::fromFloat(zvMin2(zvMax2(t.getReal(), 0.0f), 1.0f));
            zvVector4f q;
            q.setAddMul(v[k], along, t);
            zvVector4f dq;
            dq.setSub(q, p);
            const zvReal d = dq.lengthSquared<3>().getReal();
            // All values are squared lengths. With f = 4, r = 9 and no best yet, d must be below
            // about 3.996.
            if (d < zvMin2(zvMin2(r[k], f), best) - CENTER_MARGIN)
            {
                bestApex = i;
                best = d;
            }
        }
    }
    return s + bestApex;
}
