/*
 * Keeps the few contact points of a convex pair alive between steps, stored as features whose
 * vertices are looked up in one compact id block. That block sits right behind the last point, so
 * while vertices remain, a new point count goes with a move of the block, and a dropped point with
 * compaction and renumbering. Slot 0 is reserved for the current feature: the search swaps a match
 * there and an added feature is written there. Points that went stale are marked first and
 * dropped, with their contacts, when the manifold is re-evaluated.
 */
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifoldUtil.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>

#include <cstring>

namespace
{
    // The lowest bit is the verdict: odd values can keep a point, even ones drop it. Among the
    // even ones, VERTEX_OUTSIDE and a near FACE_OUTSIDE make updateManifold ask for a replacement,
    // FEATURE_INVALID does not.
    enum EvalStatus
    {
        VALID_VERTEX = 5,
        VERTEX_OUTSIDE = 6,
        FEATURE_INVALID = 10,
        VALID_FACE = 17,
        FACE_OUTSIDE = 18
    };

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }
    ZV_FORCE_INLINE zvVector4f addMul(const zvVector4f& a, const zvVector4f& b, zvReal s)
    {
        zvVector4f r;
        r.setAddMul(a, b, zvSimdReal(s));
        return r;
    }
    ZV_FORCE_INLINE zvReal reciprocal(zvReal x)
    {
        // Zero gives 0 instead of infinity, so an edge of zero length projects onto one of its end
        // points and no NaN arises. Other values get one Newton step, which roughly squares the
        // estimate's relative error.
        if (x == 0.0f)
            return 0.0f;
        const zvReal r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
        return r * (2.0f - x * r);
    }

    /// Moves the id block by the given number of points (8 bytes each); the point count is unchanged.
    void shiftIdBlock(zvpGskManifold& m, int fromCount, int toCount)
    {
        // The block starts 4 + 8 x count bytes into the manifold, so going from 3 to 4 points
        // moves it from byte 28 to 36. Old and new range can overlap, hence memmove.
        zvUint8* base = reinterpret_cast<zvUint8*>(&m) + 4;
        std::memmove(base + 8 * toCount, base + 8 * fromCount, size_t(2 * m.getNumVertices()));
    }

    // Rebuilds a stored feature from the current world vertices. W becomes a point on A's core and
    // X leads from B's feature to A's, so n.X is the core distance along n. Just the triangle
    // cases replace the work normal in n.
    int evaluate(const zvpGskManifold::ContactPoint& p, const zvpGskManifoldWork& w, zvVector4f& W, zvVector4f& X,
                 zvVector4f& n)
    {
        n = w.m_normal;
        const zvVector4f* V = w.m_vertices;
        auto v = [&](int i) -> const zvVector4f& { return V[(p.m_vert[i] >> 4) & 15]; };
        const zvReal tol2 = w.m_radiusSumSqrd;
        // The key is 8 x A's vertex count + B's: 9 is vertex-vertex, 10 and 17 vertex-edge, 11 and
        // 25 vertex-triangle, 18 edge-edge. A point marked 0, 0 falls to the default and is
        // dropped.
        switch (p.m_dimA * 8 + p.m_dimB)
        {
        case 9:
        {
            W = v(0);
            X = sub(v(0), v(1));
            return dot3(X, X) > tol2 ? FEATURE_INVALID : VALID_VERTEX;
        }
        case 10:
        case 17:
        {
            // Both orders share one computation, with a as the lone vertex and g, h as the edge.
            // A's vertices come first in m_vert, so B's lone vertex is entry 2.
            const bool vertexA = p.m_dimA == 1;
            const zvVector4f& a = vertexA ? v(0) : v(2);
            const zvVector4f& g = vertexA ? v(1) : v(0);
            const zvVector4f& h = vertexA ? v(2) : v(1);
            const zvVector4f f = sub(h, g);
            const zvReal f2 = dot3(f, f);
            // s0 and s1 add up to f2, and both are non-negative while a projects between g and h.
            // For g = (0,0,0), h = (4,0,0), a = (1,0,0): f2 = 16, s0 = 12, s1 = 4, and the foot is
            // g + f x 4/16.
            const zvReal s0 = dot3(sub(h, a), f), s1 = dot3(sub(a, g), f);
            // The squared length of c is the squared distance from a to the line times f2; scaling
            // the limit by f2 as well saves a division.
            const zvVector4f c = cross(sub(h, a), f);
            if (dot3(c, c) > tol2 * f2)
                return FEATURE_INVALID;
            if (s0 < 0.0f || s1 < 0.0f)
                return VERTEX_OUTSIDE;
            if (vertexA)
            {
                W = a;
                X = sub(a, addMul(g, f, s1 * reciprocal(f2)));
            }
            else
            {
                // Edge on A (g, h), vertex b = a: the vertex's projection onto the edge.
                W = addMul(h, f, -s0 * reciprocal(f2));
                X = sub(W, a);
            }
            return VALID_VERTEX;
        }
        case 11:
        case 25:
        {
            const bool triB = p.m_dimA == 1;
            const zvVector4f& q = triB ? v(0) : v(3);
            const zvVector4f& t0 = triB ? v(1) : v(0);
            const zvVector4f& t1 = triB ? v(2) : v(1);
            const zvVector4f& t2 = triB ? v(3) : v(2);
            zvVector4f tn = cross(sub(t1, t0), sub(t2, t0));
            tn.setNormalized<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(tn);
            // The sign of the cross product depends on the vertex order. Turning it to the work
            // normal's side keeps the distance along it from flipping sign.
            if (dot3(tn, w.m_normal) < 0.0f)
                tn.setNeg<4>(tn);
            n = tn;
            const zvReal a0 = dot3(cross(sub(q, t1), sub(t2, t1)), tn);
            const zvReal a1 = dot3(cross(sub(q, t2), sub(t0, t2)), tn);
            const zvReal a2 = dot3(cross(sub(q, t0), sub(t1, t0)), tn);
            // The signs are strict, so a vertex exactly over an edge, or a triangle without area,
            // counts as outside.
            const bool inside = (a0 < 0.0f && a1 < 0.0f && a2 < 0.0f) || (a0 > 0.0f && a1 > 0.0f && a2 > 0.0f);
            if (triB)
            {
                W = q;
                X = sub(q, t0);
            }
            else
            {
                // Here the vertex is B's, but W has to lie on A, so it is projected onto the
                // triangle's plane.
                W = addMul(q, tn, dot3(sub(t0, q), tn));
                X = sub(t0, q);
            }
            return inside ? VALID_FACE : FACE_OUTSIDE;
        }
        case 18:
        {
            const zvVector4f &a0 = v(0), &a1 = v(1), &b0 = v(2), &b1 = v(3);
            const zvVector4f dA = sub(a1, a0), dB = sub(b1, b0);
            const zvVector4f c = cross(dA, dB);
            // L and N are normals of the planes through edge B and edge A along c. The edges cross
            // when each one's ends lie on both sides of the other's plane. A from (-1,0,0) to
            // (1,0,0) and B from (0,-1,0) to (0,1,0) give s0 = s1 = -8, s2 = s3 = 8, so both
            // points sit at -8 / -16 = 0.5.
            const zvVector4f L = cross(dB, c), N = cross(dA, c);
            const zvReal s0 = dot3(L, sub(a0, b0)), s1 = dot3(N, sub(a0, b0));
            const zvReal s2 = dot3(L, sub(a1, b1)), s3 = dot3(N, sub(a1, b1));
            if ((s0 < 0.0f && s1 < 0.0f && s2 >= 0.0f && s3 >= 0.0f) ||
                (s0 >= 0.0f && s1 >= 0.0f && s2 < 0.0f && s3 < 0.0f))
            {
                const zvVector4f pA = addMul(a0, dA, s0 * reciprocal(s0 - s2));
                const zvVector4f pB = addMul(b0, dB, s1 * reciprocal(s1 - s3));
                W = pA;
                X = sub(pA, pB);
                return VALID_FACE;
            }
            // Parallel edges end here too, since c = 0 makes all four products 0. W and X keep the
            // caller's values.
            return FACE_OUTSIDE;
        }
        default:
            return FEATURE_INVALID;
        }
    }
} // namespace

// Asserts that the block fits (four points and 16 ids need 4 + 32 + 32 = 68 bytes), that
// references are multiples of 16 inside the block, and that each id is used by some point. It
// repairs nothing.
void zvpGskManifoldUtil::checkConsistency(const zvpGskManifold& manifold)
{
    ZV_ASSERT(0x2a5e1d20, manifold.getTotalSizeInBytes() <= int(sizeof(zvpGskManifold)),
              "manifold.getTotalSizeInBytes() <= zvSizeOf(zvpGskManifold)");
    if (manifold.m_numContactPoints > 4)
        return;
    const int numVerts = manifold.getNumVertices();
    bool used[16] = {};
    for (int i = 0; i < manifold.m_numContactPoints; ++i)
    {
        const zvpGskManifold::ContactPoint& p = manifold.m_contactPoints[i];
        // A marked point no longer refers to its vertices, so its ids would look unused; the check
        // stops until that point is dropped.
        if (p.m_dimA == 0 && p.m_dimB == 0)
            return;
        ZV_ASSERT(0x2a5e1d21, (p.m_vert[0] & 0xf) == 0, "(feature.m_vert[0] & 0xf) == 0");
        for (int k = 0; k < p.m_dimA + p.m_dimB && k < 4; ++k)
        {
            const int id = p.m_vert[k] >> 4;
            ZV_ASSERT(0x2a5e1d22, id >= 0 && id < numVerts, "id >=0 && id < numVerts");
            if (id < 16)
                used[id] = true;
        }
    }
    for (int i = 0; i < numVerts && i < 16; ++i)
        ZV_ASSERT(0x2a5e1d23, used[i], "0");
}

// A match needs equal dimensions and the same ids in the same order. It is swapped into slot 0,
// which needs no renumbering because points refer to block entries, not to each other. Without a
// match, the first point that shares a lone vertex with the cache is marked.
zvpGskManifoldPointExistsFlags zvpGskManifoldUtil::findPoint(zvpGskManifold& manifold, const zvpGskCache& cache)
{
    checkConsistency(manifold);
    const zvUint16* ids = manifold.getVertexIds();
    const int dims = cache.m_dimA + cache.m_dimB;
    for (int i = 0; i < manifold.m_numContactPoints; ++i)
    {
        const zvpGskManifold::ContactPoint& p = manifold.m_contactPoints[i];
        if (p.m_dimA != cache.m_dimA || p.m_dimB != cache.m_dimB)
            continue;
        bool same = true;
        for (int k = 0; k < dims && k < 4; ++k)
            same = same && ids[p.m_vert[k] >> 4] == cache.m_vertexIds[k];
        if (same)
        {
            const zvpGskManifold::ContactPoint t = manifold.m_contactPoints[0];
            manifold.m_contactPoints[0] = p;
            manifold.m_contactPoints[i] = t;
            return ZVP_GSK_MANIFOLD_POINT_IN_MANIFOLD;
        }
    }
    if (cache.m_dimA == 1 || cache.m_dimB == 1)
    {
        for (int i = 0; i < manifold.m_numContactPoints; ++i)
        {
            zvpGskManifold::ContactPoint& p = manifold.m_contactPoints[i];
            const bool shareA = cache.m_dimA == 1 && p.m_dimA == 1 && ids[p.m_vert[0] >> 4] == cache.m_vertexIds[0];
            const bool shareB =
                cache.m_dimB == 1 && p.m_dimB == 1 && ids[p.m_vert[p.m_dimA] >> 4] == cache.m_vertexIds[cache.m_dimA];
            if (shareA || shareB)
            {
                // m_id stays, so that updateManifold can still release the contact when it drops
                // the point.
                p.m_dimA = 0;
                p.m_dimB = 0;
                return ZVP_GSK_MANIFOLD_FEATURE_CHANGE;
            }
        }
    }
    return ZVP_GSK_MANIFOLD_POINT_NOT_IN_MANIFOLD;
}

// Tests the points from slot first on and writes the survivors to the output in manifold order;
// lower slots are neither tested nor written. A point whose feature still holds but whose distance
// reached m_keepDistance is dropped without asking for a replacement.
bool zvpGskManifoldUtil::updateManifold(zvpGskManifold& manifold, const zvpGskManifoldWork& work, int first,
                                        zvpProcessCollisionOutput& output, zvpContactMgr& contactMgr)
{
    checkConsistency(manifold);
    const int oldCount = manifold.m_numContactPoints;
    int count = oldCount;
    bool replace = false;
    for (int i = first; i < count;)
    {
        zvpGskManifold::ContactPoint& p = manifold.m_contactPoints[i];
        zvVector4f W, X, n;
        // evaluate may return without writing W and X. Zeros make nx = 0, so edges that do not
        // cross are judged with d = -(radiusA + radiusB).
        W.setZero();
        X.setZero();
        const int status = evaluate(p, work, W, X, n);
        const zvReal nx = dot3(n, X);
        const zvReal d = nx - work.m_radiusA - work.m_radiusB;
        if (status & 1)
        {
            if (d < work.m_keepDistance)
            {
                zvpProcessCdPoint* out = output.m_firstFreeContactPoint;
                // Moves W from A's core to B's surface. With both radii 0.05 and nx = 0.08, d is
                // -0.02 and the shift is 0.05 - 0.08 = -0.03, which ends 0.05 from B's core.
                out->m_contact.m_position = addMul(W, n, work.m_radiusB - nx);
                out->m_contact.m_separatingNormal.setXYZ_W(n, zvSimdReal(d));
                out->m_contactPointId = p.m_id;
                output.reserveContactPoint(1);
                ++i;
                continue;
            }
        }
        else if (status == VERTEX_OUTSIDE || (status == FACE_OUTSIDE && d < work.m_keepDistance))
        {
            replace = true;
        }
        if (p.m_id != ZV_INVALID_CONTACT_POINT)
            contactMgr.removeContactPoint(p.m_id, output.m_constraintOwner);
        // The last point fills the gap and i stays, so the moved point is tested next. Slots
        // already written to the output do not change.
        manifold.m_contactPoints[i] = manifold.m_contactPoints[count - 1];
        --count;
    }
    if (count != oldCount)
    {
        // getVertexIds depends on the point count, so the order is fixed: move the block, set the
        // count, then compact at the new place.
        shiftIdBlock(manifold, oldCount, count);
        manifold.m_numContactPoints = zvUint8(count);
        compactVertexIds(manifold);
    }
    return replace;
}

// Drops ids that no point refers to and keeps the order, so A's ids stay in front. With A's a, b,
// c and B's d, e, where b and d are unused, the map is 0, 1, 1, 2, 2, the counts become 2 and 1,
// and reference 64 (entry 4) turns into 32.
void zvpGskManifoldUtil::compactVertexIds(zvpGskManifold& manifold)
{
    zvUint16* ids = manifold.getVertexIds();
    const int numVerts = zvMin2(manifold.getNumVertices(), 16);
    bool used[16] = {};
    for (int i = 0; i < manifold.m_numContactPoints; ++i)
    {
        const zvpGskManifold::ContactPoint& p = manifold.m_contactPoints[i];
        for (int k = 0; k < p.m_dimA + p.m_dimB && k < 4; ++k)
            used[(p.m_vert[k] >> 4) & 15] = true;
    }
    int map[16];
    int kept = 0, keptA = 0;
    for (int i = 0; i < numVerts; ++i)
    {
        map[i] = kept;
        if (used[i])
        {
            // kept never exceeds i, so packing in place overwrites no id that is still to be read.
            ids[kept++] = ids[i];
            keptA += i < manifold.m_numVertsA;
        }
    }
    for (int i = numVerts; i < 16; ++i)
        map[i] = 0;
    manifold.m_numVertsA = zvUint8(keptA);
    manifold.m_numVertsB = zvUint8(kept - keptA);
    for (int i = 0; i < manifold.m_numContactPoints; ++i)
        for (int k = 0; k < 4; ++k)
        {
            zvUint8& r = manifold.m_contactPoints[i].m_vert[k];
            r = zvUint8(map[(r >> 4) & 15] << 4);
        }
}

// Ignores an index out of range. The last point takes the freed slot, so the order changes. Unlike
// removeAllPoints, this does not release the contact id; that stays with the caller.
void zvpGskManifoldUtil::removePoint(zvpGskManifold& manifold, int index)
{
    checkConsistency(manifold);
    const int n = manifold.m_numContactPoints;
    if (index < 0 || index >= n)
        return;
    manifold.m_contactPoints[index] = manifold.m_contactPoints[n - 1];
    shiftIdBlock(manifold, n, n - 1);
    manifold.m_numContactPoints = zvUint8(n - 1);
    compactVertexIds(manifold);
}

int zvpGskManifoldUtil::removeAllPoints(zvpGskManifold& manifold, zvpContactMgr& contactMgr,
                                        zvpConstraintOwner* constraintOwner)
{
    const int n = manifold.m_numContactPoints;
    for (int i = 0; i < n; ++i)
        if (manifold.m_contactPoints[i].m_id != ZV_INVALID_CONTACT_POINT)
            contactMgr.removeContactPoint(manifold.m_contactPoints[i].m_id, constraintOwner);
    manifold.m_numContactPoints = 0;
    manifold.m_numVertsA = 0;
    manifold.m_numVertsB = 0;
    return n;
}

// Greedily marks points that spread far apart and returns one left unmarked. A new point that lost
// this way can still win by depth.
int zvpGskManifoldUtil::choosePointToDrop(const zvpProcessCdPoint* points)
{
    const zvVector4f* p[5];
    zvReal w[5];
    for (int i = 0; i < 5; ++i)
    {
        p[i] = &points[i].m_contact.m_position;
        w[i] = points[i].m_contact.getDistance();
    }
    auto dist2 = [&](int a, int b)
    {
        const zvVector4f d = sub(*p[a], *p[b]);
        return dot3(d, d);
    };
    zvReal d[4];
    int u = 0, m = 0;
    for (int i = 0; i < 4; ++i)
    {
        // u becomes the old point farthest from the new one, m the nearest.
        d[i] = dist2(4, i);
        if (d[i] > d[u])
            u = i;
        if (d[i] < d[m])
            m = i;
    }
    bool marked[5] = {};
    marked[u] = true;
    const zvReal D = d[u];

    auto pick = [&](auto score, zvReal threshold)
    {
        int best = -1;
        zvReal bestScore = threshold;
        for (int j = 0; j < 5; ++j)
        {
            if (marked[j])
                continue;
            const zvReal s = score(j);
            if (s > bestScore)
            {
                bestScore = s;
                best = j;
            }
        }
        const int chosen = best < 0 ? 0 : best;
        marked[chosen] = true;
        return chosen;
    };
    // The new point lies at exactly D from u, so a threshold of 1.05 D shuts it out of this
    // choice.
    const int v = pick([&](int j) { return dist2(u, j); }, 1.05f * D);
    const zvVector4f uv = sub(*p[u], *p[v]);
    // The squared cross product grows with the distance from the line through u and v, so t opens
    // the largest triangle.
    const int t = pick(
        [&](int j)
        {
            const zvVector4f c = cross(uv, sub(*p[j], *p[u]));
            return dot3(c, c);
        },
        0.0f);
    pick([&](int j) { return dist2(t, j); }, 0.0f);

    const zvReal dw = w[4] - w[m];
    // The spread decides unless the new point was left out and is clearly deeper than its nearest
    // neighbour. For a gain of 0.01 the limit is 526 x 0.0001 = 0.0526, a distance of about 0.23.
    if (marked[4] || !(w[4] < w[m]) || d[m] >= 526.0f * dw * dw)
    {
        for (int j = 0; j < 5; ++j)
            if (!marked[j])
                return j;
        return 0;
    }
    // Scores squared depth difference over squared distance. A difference of 0.01 at squared
    // distance 0.002 scores 0.05 and replaces that point; at 0.01 it scores 0.01, and 4 rejects
    // the new one.
    int best = 4;
    zvReal bestScore = 0.0304617f;
    for (int i = 0; i < 4; ++i)
    {
        const zvReal e = w[i] - w[4];
        const zvReal s = d[i] == 0.0f ? 0.0f : (e * e + 1e-9f) / d[i];
        if (s > bestScore)
        {
            bestScore = s;
            best = i;
        }
    }
    return best;
}

// Puts the cache's feature into slot 0. With four points stored, firstPoint must start five
// consecutive results, the old ones in manifold order and the new one last, because k indexes both
// arrays. POINT_REJECTED leaves the manifold unchanged.
zvpGskManifoldAddStatus zvpGskManifoldUtil::addPoint(zvpGskManifold& manifold, const zvpCdBody& bodyA,
                                                     const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                                                     zvpProcessCollisionOutput& output, const zvpGskCache& cache,
                                                     zvpProcessCdPoint* newPoint, zvpProcessCdPoint* firstPoint,
                                                     zvpContactMgr& contactMgr, bool deferContactCreation)
{
    checkConsistency(manifold);
    int result;
    zvUint16 id;
    if (manifold.m_numContactPoints >= 4)
    {
        ZV_ASSERT(0x2a5e1d24, firstPoint->m_contactPointId == manifold.m_contactPoints[0].m_id,
                  "resultPointArray->m_contactPointId == manifold.m_contactPoints[0].m_id");
        ZV_ASSERT(0x2a5e1d25, newPoint == firstPoint + 4,
                  "Your newCdPointInResultArray must be the last point in resultPointArray");
        const int k = choosePointToDrop(firstPoint);
        if (k == 4)
            return ZVP_GSK_MANIFOLD_POINT_REJECTED;
        if (manifold.m_contactPoints[k].m_id != ZV_INVALID_CONTACT_POINT)
            contactMgr.removeContactPoint(manifold.m_contactPoints[k].m_id, output.m_constraintOwner);
        // Point 0 moves to slot k to clear slot 0; for k = 0, slot 0 takes a copy of point 1.
        // Nothing refers to the dropped feature then, so compaction frees its ids. Three points of
        // up to four vertices hold at most 12 ids, leaving room for four.
        manifold.m_contactPoints[k] = manifold.m_contactPoints[k == 0 ? 1 : 0];
        compactVertexIds(manifold);
        id = contactMgr.addContactPoint(bodyA, bodyB, input, output, &cache, newPoint->m_contact);
        if (id == ZV_INVALID_CONTACT_POINT)
        {
            // The old contact is already released and the new one was refused, so both are lost.
            // Slot 0 is a duplicate here; point 3 overwrites it, and the results close their gap
            // likewise.
            manifold.m_contactPoints[0] = manifold.m_contactPoints[3];
            shiftIdBlock(manifold, 4, 3);
            manifold.m_numContactPoints = 3;
            firstPoint[k] = firstPoint[3];
            return ZVP_GSK_MANIFOLD_TWO_POINT2_REJECTED;
        }
        newPoint->m_contactPointId = id;
        firstPoint[k] = *newPoint;
        result = k;
    }
    else
    {
        if (deferContactCreation && cache.m_dimB != 3)
            id = ZV_INVALID_CONTACT_POINT;
        else
        {
            id = contactMgr.addContactPoint(bodyA, bodyB, input, output, &cache, newPoint->m_contact);
            if (id == ZV_INVALID_CONTACT_POINT)
                return ZVP_GSK_MANIFOLD_POINT_REJECTED;
        }
        newPoint->m_contactPointId = id;
        const int n = manifold.m_numContactPoints;
        // Point n is written where the id block begins, so the block has to move up first.
        shiftIdBlock(manifold, n, n + 1);
        manifold.m_contactPoints[n] = manifold.m_contactPoints[0];
        manifold.m_numContactPoints = zvUint8(n + 1);
        result = ZVP_GSK_MANIFOLD_POINT_ADDED;
    }

    // Point 0 becomes the new feature.
    zvpGskManifold::ContactPoint& p = manifold.m_contactPoints[0];
    p.m_dimA = cache.m_dimA;
    p.m_dimB = cache.m_dimB;
    p.m_id = id;
    p.m_vert[0] = p.m_vert[1] = p.m_vert[2] = p.m_vert[3] = 0;
    zvUint16* ids = manifold.getVertexIds();
    int inserted = 0;
    for (int i = 0; i < cache.m_dimA; ++i)
    {
        const zvUint16 vid = cache.m_vertexIds[i];
        int at = -1;
        for (int j = 0; j < manifold.m_numVertsA; ++j)
            if (ids[j] == vid)
                at = j;
        if (at < 0)
        {
            at = manifold.m_numVertsA;
            std::memmove(ids + at + 1, ids + at, sizeof(zvUint16) * manifold.m_numVertsB);
            ids[at] = vid;
            manifold.m_numVertsA += 1;
            ++inserted;
        }
        p.m_vert[i] = zvUint8(at << 4);
    }
    if (inserted)
    {
        // Each inserted A id pushed B's part up one entry: after two, reference 48 becomes 80.
        // Point 0 is left out because its B references are written below, with the final
        // m_numVertsA.
        for (int j = 1; j < manifold.m_numContactPoints; ++j)
        {
            zvpGskManifold::ContactPoint& q = manifold.m_contactPoints[j];
            for (int k = q.m_dimA; k < q.m_dimA + q.m_dimB && k < 4; ++k)
                q.m_vert[k] = zvUint8(q.m_vert[k] + 16 * inserted);
        }
    }
    for (int i = 0; i < cache.m_dimB; ++i)
    {
        const zvUint16 vid = cache.m_vertexIds[cache.m_dimA + i];
        int at = -1;
        // Starts behind A's ids, since the same number can name a vertex on either shape.
        for (int j = manifold.m_numVertsA; j < manifold.getNumVertices(); ++j)
            if (ids[j] == vid)
                at = j;
        if (at < 0)
        {
            at = manifold.getNumVertices();
            ids[at] = vid;
            manifold.m_numVertsB += 1;
        }
        p.m_vert[cache.m_dimA + i] = zvUint8(at << 4);
    }
    checkConsistency(manifold);
    return zvpGskManifoldAddStatus(result);
}
