/*
 * Reduces the detail of a three-dimensional convex hull, either by collapsing edges into points or
 * by merging neighbouring face planes. Both ways are greedy and work on side copies: they list
 * candidates from the edges between different planes, take the cheapest, patch the entries it
 * touched and search again until the limits stop them. The hull's mesh stays as it was until the
 * rebuild at the end, so indices taken from it remain valid throughout the loop. If the rebuild
 * yields fewer than two dimensions, the hull is built again from its saved vertices. Candidates
 * are named by two indices packed into one 32-bit key, which bounds the number of vertices and
 * planes.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>

#include <algorithm>
#include <cmath>

namespace
{
    typedef zvgpConvexHullImpl::Vertex ImplVertex;
    typedef zvgpConvexHullImpl::Triangle ImplTriangle;
    typedef zvgpConvexHullImpl::Edge ImplEdge;

    // Keys pack two indices into 16 bits each.
    constexpr int KEY_LIMIT = 65536;

    // The smaller index goes into the high half, so both directions of an edge share one key: (7,
    // 3) and (3, 7) both give 3 * 65536 + 7 = 196615.
    ZV_FORCE_INLINE zvUint32 edgeKey(int a, int b)
    {
        return a < b ? (zvUint32(a) << 16) | zvUint32(b) : (zvUint32(b) << 16) | zvUint32(a);
    }

    // Sum of squared distances to a set of planes, stored as a 4x4 matrix. Adding two matrices
    // joins their plane sets, and a plane present in both then counts twice.
    struct Quadric
    {
        double m[4][4] = {};

        // Adds the outer product of the plane with itself. For a unit normal, evaluating it at a
        // point gives the squared distance to that plane.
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
        // Expects v[3] to be 1 so that the plane offsets take part. For the plane (0, 0, 1, -2)
        // and the point (5, 5, 5) the result is 3 * 3 = 9.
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
        // Left half is the input, right half starts as the identity and has become the inverse
        // once the left half is reduced to the identity.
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
            // Written as a negated comparison so that a NaN pivot is rejected as well.
            if (!(std::fabs(a[pivot][c]) > eps))
                return false;
            if (pivot != c)
                for (int k = 0; k < 8; k++)
                    std::swap(a[c][k], a[pivot][k]);
            const double inv = 1.0 / a[c][c];
            for (int k = 0; k < 8; k++)
                a[c][k] *= inv;
            // Clears the column above and below the pivot, which makes a separate back
            // substitution unnecessary.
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

    // Where the merged vertex of an edge would go, and the quadric error at that place. Kept at
    // the same index as its edge.
    struct Candidate
    {
        zvVector4f m_position;
        zvReal m_cost;
    };
} // namespace

// Collapses crease edges while there are more than targetVertices vertices or while a collapse is
// cheap enough, then rebuilds the hull from the remaining points. On success it returns the
// working tolerance, not a measured deviation.
zvReal zvgpConvexHull::simplifyByEdgeCollapse(zvReal maxDistance, int targetVertices)
{
    if (!m_data)
    {
        return 0.0f;
    }
    // The negated form turns away NaN along with negative distances.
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
    // Half the smallest extent caps the tolerance, so a thin hull is not flattened by a generous
    // distance: maxDistance 1 on an extent of 0.8 gives 0.4.
    const zvReal tol = zvMin2(maxDistance, 0.5f * getMinimumExtent().getReal());
    const zvReal eps = std::sqrt(1.1920929e-7f);

    zvArray<zvVector4f> saved, working;
    // Both arrays are indexed by the vertices' m_index. saved stays untouched for the fallback,
    // working is edited by the collapses.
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
            // Only edges between different planes can be collapsed. Each is met from both of its
            // triangles, and the lookup stores it once.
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
                // Planes at one vertex with equal normals are the same plane, so comparing normals
                // is enough. A flat face split into several triangles thus counts once in the
                // vertex's quadric, not once per triangle.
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
        // Vertices start as removed and are brought back when a crease edge uses them. Points
        // inside a flat face or along no crease add nothing to the shape and drop out here.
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
        // The flags are 0 or 1, so their sum is the count.
        numRemoved += removed[i];
    }

    // Finds the point with the least quadric error for merging both ends of an edge. It reads
    // quadrics and working, so these must be up to date for both ends before the call.
    auto computeCandidate = [&](zvUint32 key) -> Candidate
    {
        const int a = int(key >> 16), b = int(key & 0xFFFF);
        Quadric q = quadrics[a];
        q.add(quadrics[b]);
        double m[4][4], inv[4][4];
        // The first three rows set the gradient of the error to zero and the last row fixes w at
        // 1. The solution is therefore the last column of the inverse.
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
                // Multiplies the inverse back and compares with the identity, since a matrix that
                // is barely invertible can pass the pivot test and still give a poor position.
                double s = 0.0;
                for (int k = 0; k < 4; k++)
                    s += inv[r][k] * m[k][c];
                accepted = std::fabs(s - (r == c ? 1.0 : 0.0)) < eps;
            }
        if (accepted)
        {
            cand.m_position = zvVector4f(zvReal(v[0]), zvReal(v[1]), zvReal(v[2]), 1.0f);
            // The least-error point can lie far away when the planes are nearly parallel, so it
            // must also pass the inside test against the unsimplified hull with tolerance tol.
            accepted = isPointInside(cand.m_position, true, tol);
        }
        if (!accepted)
        {
            // Fallback when there is no usable optimum: the middle of the edge between the current
            // end positions.
            cand.m_position.setAdd(working[a], working[b]);
            cand.m_position.mul(zvSimdReal(0.5f));
            cand.m_position.setComponent<3>(1.0f);
        }
        const double p[4] = {cand.m_position.getComponent<0>(), cand.m_position.getComponent<1>(),
                             cand.m_position.getComponent<2>(), 1.0};
        // Rounding can make a tiny error come out negative, and that would distort the search for
        // the cheapest edge.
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
    // Fills the gap with the last entry in both arrays, so edge and candidate stay paired but the
    // order changes. An index to the last entry is no longer valid afterwards.
    auto removeAt = [&](int i)
    {
        edges[i] = edges[edges.getSize() - 1];
        candidates[i] = candidates[candidates.getSize() - 1];
        edges.popBack();
        candidates.popBack();
    };

    // While active exceeds the target, collapses go on whatever they cost. Below it, the cost must
    // be under tol squared, as costs are squared distances: tol 0.1 allows costs below 0.01. These
    // cheap collapses also need more than six edges, the number a tetrahedron has.
    int active = n - numRemoved;
    // An empty candidate list ends the loop: nothing is left to collapse.
    while (cheapest >= 0 &&
           (active > targetVertices || (candidates[cheapest].m_cost < tol * tol && candidates.getSize() > 6)))
    {
        const int a = int(edges[cheapest] >> 16), b = int(edges[cheapest] & 0xFFFF);
        // Vertex a survives at the new position and b disappears. The position has to be read
        // before removeAt overwrites this entry.
        working[a] = candidates[cheapest].m_position;
        working[a].setComponent<3>(0.0f);
        removed[b] = 1;
        numRemoved++;
        // The survivor inherits the planes of b, so later costs still measure against the faces
        // already given up.
        quadrics[a].add(quadrics[b]);
        removeAt(cheapest);
        // Runs backwards because removeAt moves the last entry into the gap: that entry has been
        // handled already, so none is skipped.
        for (int i = edges.getSize() - 1; i >= 0; i--)
        {
            int p = int(edges[i] >> 16), q = int(edges[i] & 0xFFFF);
            if (p == b)
                p = a;
            if (q == b)
                q = a;
            // An edge that touches neither end keeps its key and its cost.
            if (p != a && q != a)
            {
                continue;
            }
            edges[i] = edgeKey(p, q);
            // Edges a-c and b-c become the same key once b is renamed to a. Looking at later
            // entries is enough, as these already carry their new names; the earlier twin is the
            // one dropped.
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
                // The position and quadric of a have changed, so every remaining edge at a needs a
                // new optimum and cost.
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
    // Going down from the top means the last entry is either a kept vertex or the one being
    // removed, so a removed point cannot be moved into a lower slot.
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
        // Copied before the rebuild, because the fallback needs the same settings again.
        const BuildConfig config = m_data->m_config;
        int dimension = -1;
        // Fewer than three points cannot span a surface, so dimension stays -1 and the saved
        // vertices are restored.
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

namespace
{
    // Marks a pair that must not be merged; it sorts behind the usable costs and ends the loop
    // once it is the cheapest left.
    constexpr zvReal HUGE_COST = 1.8446726e19f;

    struct PlanePair
    {
        // Directed: the high half names the plane whose face is measured, the low half the plane
        // it is measured against. Neighbours therefore have two entries.
        zvUint32 m_key;
        // Greatest distance of the first plane's face vertices below the second plane, increased
        // by the cost of merges that touched the pair.
        zvReal m_depth;
        zvReal m_cost;
    };

    // Divides the depth by the cosine between the normals, so steeper pairs cost more: depth 0.1
    // at 60 degrees gives 0.1 / 0.5 = 0.2. Normals at a right angle or wider are ruled out, which
    // also avoids dividing by zero.
    zvReal pairCost(const PlanePair& pair, const zvArray<zvVector4f>& planes, zvReal depthLimit)
    {
        if (pair.m_depth > depthLimit)
        {
            return HUGE_COST;
        }
        const zvReal c = planes[int(pair.m_key >> 16)].dot<3>(planes[int(pair.m_key & 0xFFFF)]).getReal();
        return c > 1.1920929e-7f ? pair.m_depth / c : HUGE_COST;
    }
} // namespace

// Replaces neighbouring planes by a weighted average, cheapest pair first, and rebuilds the hull
// from the planes left. If no pair is below the limit, the mesh is not rebuilt and the result is
// 0.
zvReal zvgpConvexHull::simplifyByPlaneMerging(zvReal maxDistance)
{
    if (!m_data)
    {
        return 0.0f;
    }
    if (!(maxDistance >= 0.0f) || m_data->m_dimension != 3)
    {
        return 0.0f;
    }
    m_data->checkIndices();
    const int numPlanes = m_data->m_planes.getSize();
    if (getNumVertices() >= KEY_LIMIT || numPlanes >= KEY_LIMIT || numPlanes == 0)
    {
        // The packed pair keys cannot name these planes.
        return 0.0f;
    }
    if (!m_data->m_hasMassProperties)
    {
        buildMassProperties();
    }
    const zvReal sm = getSphericity().getReal() * getMinimumExtent().getReal();
    const zvReal depthLimit = sm;
    // With maxDistance 0.05 and sm 0.3 the limit is 0.1; a distance of 0.2 would be held at 0.3.
    const zvReal costLimit = zvMin2(2.0f * maxDistance, sm);

    zvArray<zvVector4f> planes, saved;
    for (int i = 0; i < numPlanes; i++)
    {
        // Merging overwrites entries of this copy. The triangles keep referring to the original
        // plane numbers.
        planes.pushBack(m_data->m_planes[i]);
    }
    m_data->appendSourcePositions(saved);

    // Each face's vertices, as one sorted run per plane.
    zvArray<zvUint32> faceVertices;
    for (const ImplTriangle* t = m_data->m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        for (int k = 0; k < 3; k++)
        {
            // Plane in the high half, vertex in the low half, so sorting the keys groups the
            // vertices by plane.
            const zvUint32 key = (zvUint32(t->m_planeIndex) << 16) | zvUint32(t->vertices[k]->m_index);
            if (faceVertices.indexOf(key) < 0)
            {
                faceVertices.pushBack(key);
            }
        }
    }
    std::sort(faceVertices.begin(), faceVertices.end());
    zvArray<int> offsets;
    offsets.setSize(numPlanes + 1);
    for (int p = 0, i = 0; p <= numPlanes; p++)
    {
        while (i < faceVertices.getSize() && int(faceVertices[i] >> 16) < p)
        {
            i++;
        }
        // The run of plane p goes from offsets[p] up to but not including offsets[p + 1]. Planes
        // 0, 0, 0, 2 give offsets 0, 3, 3, 4, and plane 1 has an empty run.
        offsets[p] = i;
    }
    ZV_ASSERT(0x4569AABD, offsets[numPlanes] == faceVertices.getSize(),
              "faceVerticesOffset[numOriginalPlanes] == faceVertices.getSize()");

    zvArray<PlanePair> pairs;
    for (const ImplTriangle* t = m_data->m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        for (int k = 0; k < 3; k++)
        {
            const ImplEdge other = ImplEdge(const_cast<ImplTriangle*>(t), k).link();
            if (!other.isValid() || other.m_triangle->m_planeIndex == t->m_planeIndex)
            {
                continue;
            }
            const int d = t->m_planeIndex, e = other.m_triangle->m_planeIndex;
            // Not sorted like an edge key: the neighbouring triangle adds the opposite direction
            // when its own turn comes.
            const zvUint32 key = (zvUint32(d) << 16) | zvUint32(e);
            int index = -1;
            for (int i = 0; i < pairs.getSize() && index < 0; i++)
            {
                index = pairs[i].m_key == key ? i : -1;
            }
            if (index < 0)
            {
                index = pairs.getSize();
                pairs.pushBack(PlanePair{key, 0.0f, HUGE_COST});
            }
            for (int i = offsets[d]; i < offsets[d + 1]; i++)
            {
                ZV_ASSERT(0x4569AABC, int(faceVertices[i] >> 16) == d, "faceVertices[i] >> 16 == startIndex");
                const zvVector4f& v = saved[int(faceVertices[i] & 0xFFFF)];
                // Points inside have a negative plane value, so the sign is turned to make depth
                // positive. Faces that share several edges repeat the same maximum without
                // changing it.
                const zvReal depth = -(planes[e].dot<3>(v).getReal() + planes[e].getComponent<3>());
                pairs[index].m_depth = zvMax2(pairs[index].m_depth, depth);
            }
        }
    }
    int cheapest = -1;
    for (int i = 0; i < pairs.getSize(); i++)
    {
        // Costs wait until the depths are final, since one pair can be visited from several
        // triangles.
        pairs[i].m_cost = pairCost(pairs[i], planes, depthLimit);
        if (cheapest < 0 || pairs[i].m_cost < pairs[cheapest].m_cost)
        {
            cheapest = i;
        }
    }

    zvReal result = 0.0f;
    if (cheapest >= 0 && pairs[cheapest].m_cost < costLimit)
    {
        zvArray<char> removed;
        removed.setSize(numPlanes);
        for (int i = 0; i < numPlanes; i++)
        {
            removed[i] = 0;
        }
        // An empty pair list ends the loop: nothing is left to merge.
        while (cheapest >= 0 && pairs[cheapest].m_cost < costLimit)
        {
            const zvUint32 key = pairs[cheapest].m_key;
            const int d = int(key >> 16), e = int(key & 0xFFFF);
            // Kept aside because the entry is overwritten before the cost is added to the
            // neighbours.
            const zvReal mergedCost = pairs[cheapest].m_cost;
            int reverse = -1;
            for (int i = 0; i < pairs.getSize() && reverse < 0; i++)
            {
                reverse = pairs[i].m_key == ((zvUint32(e) << 16) | zvUint32(d)) ? i : -1;
            }
            ZV_ASSERT(0x4569AABE, reverse != -1, "reverseEdgeIndex != -1");
            const zvReal d1 = pairs[cheapest].m_depth, d2 = reverse >= 0 ? pairs[reverse].m_depth : 0.0f;
            // The plane whose face reaches deeper below the other gets more weight: d1 0.3 and d2
            // 0.1 give 0.75 for d and 0.25 for e. If both depths are zero, t is 0 and the plane of
            // e is taken.
            const zvReal t = d1 + d2 != 0.0f ? d1 / (d1 + d2) : 0.0f;
            zvVector4f merged;
            merged.setMul(planes[d], zvSimdReal(t));
            merged.setAddMul(merged, planes[e], zvSimdReal(1.0f - t));
            const zvReal len = std::sqrt(merged.lengthSquared<3>().getReal());
            if (len > 0.0f)
            {
                // Scales the offset along with the normal, so the plane itself does not move.
                merged.mul(zvSimdReal(1.0f / len));
            }
            zvReal reach = -3.40282e38f;
            for (int i = 0; i < saved.getSize(); i++)
            {
                reach = zvMax2(reach, merged.dot<3>(saved[i]).getReal());
            }
            // Pulls a plane that lies beyond the original vertices back until it touches them.
            // With reach 2, an offset of -2.5 becomes -2, while -1.8 already cuts into the hull
            // and stays.
            merged.setComponent<3>(zvMax2(-reach, merged.getComponent<3>()));
            planes[d] = merged;
            removed[e] = 1;
            // The pair just merged remains in the list, but with a depth above the limit in both
            // directions its cost turns huge and it is not picked again.
            pairs[cheapest].m_depth = 3.40282e38f;
            if (reverse >= 0)
            {
                pairs[reverse].m_depth = 3.40282e38f;
            }
            for (int i = pairs.getSize() - 1; i >= 0; i--)
            {
                int p = int(pairs[i].m_key >> 16), q = int(pairs[i].m_key & 0xFFFF);
                // Renames e to d, except in a pair that already contains d, where it would leave d
                // paired with itself.
                if ((p == e) != (q == e) && p != d && q != d)
                {
                    p = p == e ? d : p;
                    q = q == e ? d : q;
                }
                if (p != d && q != d)
                {
                    continue;
                }
                pairs[i].m_key = (zvUint32(p) << 16) | zvUint32(q);
                bool duplicate = false;
                // Later entries have been renamed already, so a match there means this neighbour
                // relation exists twice and the current entry can go.
                for (int j = i + 1; j < pairs.getSize() && !duplicate; j++)
                {
                    duplicate = pairs[j].m_key == pairs[i].m_key;
                }
                if (duplicate || p == q)
                {
                    pairs[i] = pairs[pairs.getSize() - 1];
                    pairs.popBack();
                }
                else
                {
                    // Carries the error of the merge forward, so chains of merges become dearer:
                    // depth 0.02 after a merge of cost 0.05 counts as 0.07. The cost then uses the
                    // new normal of d, which is why planes[d] is written first.
                    pairs[i].m_depth += mergedCost;
                    pairs[i].m_cost = pairCost(pairs[i], planes, depthLimit);
                }
            }
            cheapest = -1;
            for (int i = 0; i < pairs.getSize(); i++)
            {
                if (cheapest < 0 || pairs[i].m_cost < pairs[cheapest].m_cost)
                {
                    cheapest = i;
                }
            }
        }

        // Face boxes of the unmerged hull give each kept plane a sphere around its face.
        zvArray<zvAabb> faceBoxes;
        faceBoxes.setSize(numPlanes);
        zvAabb all;
        all.setEmpty();
        for (int i = 0; i < numPlanes; i++)
        {
            faceBoxes[i].setEmpty();
        }
        for (const ImplTriangle* t = m_data->m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int k = 0; k < 3; k++)
            {
                const zvVector4f& p = t->vertices[k]->m_source;
                faceBoxes[t->m_planeIndex].m_min.setMin(faceBoxes[t->m_planeIndex].m_min, p);
                faceBoxes[t->m_planeIndex].m_max.setMax(faceBoxes[t->m_planeIndex].m_max, p);
                all.m_min.setMin(all.m_min, p);
                all.m_max.setMax(all.m_max, p);
            }
        }
        zvVector4f diagonal;
        diagonal.setSub(all.m_max, all.m_min);
        // Diagonal of the whole hull, used as the radius for every sphere. It is far wider than
        // one face because a merged plane can cover the area of several old faces.
        const zvReal radius = std::sqrt(diagonal.lengthSquared<3>().getReal());
        zvArray<zvVector4f> newPlanes, spheres;
        for (int i = 0; i < numPlanes; i++)
        {
            // Planes merged away are left out, and so are planes without triangles, which have no
            // box to centre a sphere on.
            if (removed[i] || faceBoxes[i].isEmpty())
            {
                continue;
            }
            zvVector4f centre;
            centre.setAdd(faceBoxes[i].m_min, faceBoxes[i].m_max);
            centre.mul(zvSimdReal(0.5f));
            const zvReal dist = planes[i].dot<3>(centre).getReal() + planes[i].getComponent<3>();
            // Moves the box centre along the normal onto the plane, which may have been tilted or
            // shifted by merging.
            centre.setAddMul(centre, planes[i], zvSimdReal(-dist));
            centre.setComponent<3>(radius);
            newPlanes.pushBack(planes[i]);
            spheres.pushBack(centre);
        }
        ZV_ASSERT(0x2A325C8A, newPlanes.getSize() == spheres.getSize(), "numNewPlanes == boundingSpheres.getSize()");
        const BuildConfig config = m_data->m_config;
        int dimension = -1;
        // A closed solid needs at least four planes; with fewer, dimension stays -1 and the saved
        // vertices are used.
        if (newPlanes.getSize() > 3)
        {
            dimension = buildFromBoundedPlanes(newPlanes.begin(), spheres.begin(), newPlanes.getSize(), config);
        }
        if (dimension > 1)
        {
            // Reports the cost limit that was in force, not a measured deviation.
            result = costLimit;
        }
        else
        {
            ZV_WARN(0x3498AA01, "Simplification has degenerated the hull. Reverting back to unsimplified hull.");
            buildFromPoints(saved.begin(), saved.getSize(), config);
        }
        newPlanes.clearAndDeallocate();
        spheres.clearAndDeallocate();
        faceBoxes.clearAndDeallocate();
        removed.clearAndDeallocate();
    }
    pairs.clearAndDeallocate();
    offsets.clearAndDeallocate();
    faceVertices.clearAndDeallocate();
    saved.clearAndDeallocate();
    planes.clearAndDeallocate();
    return result;
}
