#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>

#include <cmath>

namespace
{
    typedef zvgpConvexHullImpl::Vertex ImplVertex;
    typedef zvgpConvexHullImpl::Triangle ImplTriangle;
    typedef zvgpConvexHullImpl::Edge ImplEdge;

    // Keys pack two indices into 16 bits each.
    constexpr int KEY_LIMIT = 65536;

    ZV_FORCE_INLINE zvUint32 edgeKey(int a, int b)
    {
        return a < b ? (zvUint32(a) << 16) | zvUint32(b) : (zvUint32(b) << 16) | zvUint32(a);
    }

    struct Quadric
    {
        double m[4][4] = {};

        void addPlane(const zvVector4f& p)
        {
            const double v[4] = {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>(), p.getComponent<3>()};
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    m[r][c] += v[r] * v[c];
        }
        void add(const Quadric& o)
        {
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    m[r][c] += o.m[r][c];
        }
        double evaluate(const double* v) const
        {
            double s = 0.0;
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    s += v[r] * m[r][c] * v[c];
            return s;
        }
    };

    /// Gauss-Jordan inverse with partial pivoting; false when a pivot is not above eps.
    bool invert4(const double in[4][4], double out[4][4], double eps)
    {
        double a[4][8];
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
            {
                a[r][c] = in[r][c];
                a[r][c + 4] = r == c ? 1.0 : 0.0;
            }
        for (int c = 0; c < 4; c++)
        {
            int pivot = c;
            for (int r = c + 1; r < 4; r++)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                    pivot = r;
            if (!(std::fabs(a[pivot][c]) > eps))
                return false;
            if (pivot != c)
                for (int k = 0; k < 8; k++)
                    std::swap(a[c][k], a[pivot][k]);
            const double inv = 1.0 / a[c][c];
            for (int k = 0; k < 8; k++)
                a[c][k] *= inv;
            for (int r = 0; r < 4; r++)
            {
                if (r == c)
                    continue;
                const double f = a[r][c];
                for (int k = 0; k < 8; k++)
                    a[r][k] -= f * a[c][k];
            }
        }
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                out[r][c] = a[r][c + 4];
        return true;
    }

    struct Candidate
    {
        zvVector4f m_position;
        zvReal m_cost;
    };
} // namespace

zvReal zvgpConvexHull::simplifyByEdgeCollapse(zvReal maxDistance, int targetVertices)
{
    if (!(maxDistance >= 0.0f))
    {
        return 0.0f;
    }
    m_data->checkIndices();
    const int n = getNumVertices();
    if (m_data->m_dimension != 3 || n >= KEY_LIMIT || m_data->m_planes.getSize() >= KEY_LIMIT)
    {
        // The packed edge keys cannot name these vertices.
        return 0.0f;
    }
    const zvReal tol = zvMin2(maxDistance, 0.5f * getMinimumExtent().getReal());
    const zvReal eps = std::sqrt(1.1920929e-7f);

    zvArray<zvVector4f> saved, working;
    m_data->appendSourcePositions(saved);
    m_data->appendSourcePositions(working);

    zvArray<zvUint32> edges;
    zvArray<Quadric> quadrics;
    zvArray<zvArray<zvVector4f>> vertexPlanes;
    quadrics.setSize(n);
    vertexPlanes.setSize(n);
    for (int i = 0; i < n; i++)
    {
        quadrics[i] = Quadric();
    }
    for (const ImplTriangle* t = m_data->m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        for (int k = 0; k < 3; k++)
        {
            const ImplEdge e(const_cast<ImplTriangle*>(t), k);
            const ImplEdge other = e.link();
            if (other.isValid() && other.m_triangle->m_planeIndex != t->m_planeIndex)
            {
                const zvUint32 key = edgeKey(e.start()->m_index, e.end()->m_index);
                if (edges.indexOf(key) < 0)
                {
                    edges.pushBack(key);
                }
            }
        }
        const zvVector4f plane = getPlane(reinterpret_cast<const Triangle*>(t));
        for (int k = 0; k < 3; k++)
        {
            const int vi = t->vertices[k]->m_index;
            zvArray<zvVector4f>& list = vertexPlanes[vi];
            bool seen = false;
            for (int j = 0; j < list.getSize() && !seen; j++)
            {
                zvVector4f d;
                d.setSub(list[j], plane);
                seen = std::fabs(d.getComponent<0>()) < eps && std::fabs(d.getComponent<1>()) < eps &&
                       std::fabs(d.getComponent<2>()) < eps;
            }
            if (!seen)
            {
                quadrics[vi].addPlane(plane);
            }
            list.pushBack(plane);
        }
    }

    zvArray<char> removed;
    removed.setSize(n);
    for (int i = 0; i < n; i++)
    {
        removed[i] = 1;
    }
    for (int i = 0; i < edges.getSize(); i++)
    {
        removed[int(edges[i] >> 16)] = 0;
        removed[int(edges[i] & 0xFFFF)] = 0;
    }
    int numRemoved = 0;
    for (int i = 0; i < n; i++)
    {
        numRemoved += removed[i];
    }

    auto computeCandidate = [&](zvUint32 key) -> Candidate
    {
        const int a = int(key >> 16), b = int(key & 0xFFFF);
        Quadric q = quadrics[a];
        q.add(quadrics[b]);
        double m[4][4], inv[4][4];
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++)
                m[r][c] = q.m[r][c];
        m[3][0] = m[3][1] = m[3][2] = 0.0;
        m[3][3] = 1.0;
        Candidate cand;
        bool accepted = invert4(m, inv, eps);
        double v[4] = {inv[0][3], inv[1][3], inv[2][3], inv[3][3]};
        for (int r = 0; r < 4 && accepted; r++)
            for (int c = 0; c < 4 && accepted; c++)
            {
                double s = 0.0;
                for (int k = 0; k < 4; k++)
                    s += inv[r][k] * m[k][c];
                accepted = std::fabs(s - (r == c ? 1.0 : 0.0)) < eps;
            }
        if (accepted)
        {
            cand.m_position = zvVector4f(zvReal(v[0]), zvReal(v[1]), zvReal(v[2]), 1.0f);
            accepted = isPointInside(cand.m_position, true, tol);
        }
        if (!accepted)
        {
            cand.m_position.setAdd(working[a], working[b]);
            cand.m_position.mul(zvSimdReal(0.5f));
            cand.m_position.setComponent<3>(1.0f);
        }
        const double p[4] = {cand.m_position.getComponent<0>(), cand.m_position.getComponent<1>(),
                             cand.m_position.getComponent<2>(), 1.0};
        cand.m_cost = zvMax2(0.0f, zvReal(q.evaluate(p)));
        return cand;
    };

    zvArray<Candidate> candidates;
    candidates.setSize(edges.getSize());
    int cheapest = -1;
    for (int i = 0; i < edges.getSize(); i++)
    {
        candidates[i] = computeCandidate(edges[i]);
        if (cheapest < 0 || candidates[i].m_cost < candidates[cheapest].m_cost)
        {
            cheapest = i;
        }
    }
    auto removeAt = [&](int i)
    {
        edges[i] = edges[edges.getSize() - 1];
        candidates[i] = candidates[candidates.getSize() - 1];
        edges.popBack();
        candidates.popBack();
    };

    int active = n - numRemoved;
    // An empty candidate list ends the loop: nothing is left to collapse.
    while (cheapest >= 0 &&
           (active > targetVertices || (candidates[cheapest].m_cost < tol * tol && candidates.getSize() > 6)))
    {
        const int a = int(edges[cheapest] >> 16), b = int(edges[cheapest] & 0xFFFF);
        working[a] = candidates[cheapest].m_position;
        working[a].setComponent<3>(0.0f);
        removed[b] = 1;
        numRemoved++;
        quadrics[a].add(quadrics[b]);
        removeAt(cheapest);
        for (int i = edges.getSize() - 1; i >= 0; i--)
        {
            int p = int(edges[i] >> 16), q = int(edges[i] & 0xFFFF);
            if (p == b)
                p = a;
            if (q == b)
                q = a;
            if (p != a && q != a)
            {
                continue;
            }
            edges[i] = edgeKey(p, q);
            bool duplicate = p == q;
            for (int j = i + 1; j < edges.getSize() && !duplicate; j++)
            {
                duplicate = edges[j] == edges[i];
            }
            if (duplicate)
            {
                removeAt(i);
            }
            else
            {
                candidates[i] = computeCandidate(edges[i]);
            }
        }
        cheapest = -1;
        for (int i = 0; i < edges.getSize(); i++)
        {
            for (int j = i + 1; j < edges.getSize(); j++)
            {
                ZV_ASSERT(0x62FFC11F, edges[i] != edges[j], "Duplicate edge was not removed");
            }
            if (cheapest < 0 || candidates[i].m_cost < candidates[cheapest].m_cost)
            {
                cheapest = i;
            }
        }
        active--;
    }
    ZV_ASSERT(0x55F58122, active + numRemoved == n, "Mismatched vertex count");
    bool dropped = false;
    for (int i = n - 1; i >= 0; i--)
    {
        if (removed[i])
        {
            working[i] = working[working.getSize() - 1];
            working.popBack();
            dropped = true;
        }
    }
    ZV_ASSERT(0x5BB18B80, working.getSize() == active, "Mismatched vertex count");

    zvReal result = 0.0f;
    if (dropped)
    {
        const BuildConfig config = m_data->m_config;
        int dimension = -1;
        if (active >= 3)
        {
            dimension = buildFromPoints(working.begin(), working.getSize(), config);
        }
        if (dimension > 1)
        {
            result = tol;
        }
        else
        {
            ZV_WARN(0x3498AA00, "Simplification has degenerated the hull. Reverting back to unsimplified hull.");
            buildFromPoints(saved.begin(), saved.getSize(), config);
        }
    }
    for (int i = 0; i < n; i++)
    {
        vertexPlanes[i].clearAndDeallocate();
    }
    vertexPlanes.clearAndDeallocate();
    quadrics.clearAndDeallocate();
    candidates.clearAndDeallocate();
    edges.clearAndDeallocate();
    removed.clearAndDeallocate();
    working.clearAndDeallocate();
    saved.clearAndDeallocate();
    return result;
}
