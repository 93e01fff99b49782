/*
 * Answers geometric questions about single navmesh faces and edges, and about plain corner arrays:
 * normals, planes, boxes, closest points, ray and sphere hits, boundary edges, random points,
 * polygon width. The face queries are mainly templates over a small source object, and the public
 * functions choose the space by passing mesh, world or local vertices, so points, rays and boxes
 * must be given in that same space. Triangle-based queries split a face into a fan from its first
 * corner, which suits convex faces whose edges are stored consecutively in loop order. Nothing is
 * kept between calls, and transformMesh is the one function that writes to a mesh.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectAabbTriangle.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>

#include <bit>
#include <cmath>

namespace
{
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    // Vertex sources of the three forms; each reads faces, edges and vertex positions.
    struct MeshSource
    {
        // The source only borrows the mesh. It is built as a temporary in the wrapper's call
        // expression and lives until that call returns, so a helper must not keep it or hand out
        // references into it.
        const zvaiNavMesh& m_mesh;
        const Face& face(int f) const { return m_mesh.m_faces[f]; }
        const Edge& edge(int e) const { return m_mesh.m_edges[e]; }
        // Returned by value so that the three sources share one signature: WorldSource has no
        // stored position it could refer to.
        zvVector4f vertex(int v) const { return m_mesh.m_vertices[v]; }
    };
    struct WorldSource
    {
        const zvaiNavMeshInstance& m_instance;
        const Face& face(int f) const { return m_instance.getFace(f); }
        const Edge& edge(int e) const { return m_instance.getEdge(e); }
        // The position is fetched anew on each call, which is why the helpers read a corner they
        // need repeatedly, such as the fan's first one, into a local once.
        zvVector4f vertex(int v) const
        {
            zvVector4f p;
            m_instance.getVertexPositionWorld(v, p);
            return p;
        }
    };
    struct LocalSource
    {
        const zvaiNavMeshInstance& m_instance;
        const Face& face(int f) const { return m_instance.getFace(f); }
        const Edge& edge(int e) const { return m_instance.getEdge(e); }
        // Differs from WorldSource in the position alone: faces and edges come from the same
        // instance calls, so indices mean the same in both, while points and results are in the
        // instance's local space.
        zvVector4f vertex(int v) const { return m_instance.getVertexPositionLocal(v); }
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
    ZV_FORCE_INLINE zvVector4f normalized(const zvVector4f& v)
    {
        // Callers that need a defined direction for a zero vector test the length first, as
        // calcVertexLoopNormal does.
        zvVector4f r;
        r.setNormalized<3>(v);
        return r;
    }
    /// Plane (n, -n.p).
    ZV_FORCE_INLINE zvVector4f planeThrough(const zvVector4f& n, const zvVector4f& p)
    {
        // With a unit n, the plane's dot4xyz1 with a point is the signed distance along n. For n =
        // (0, 0, 1) and p = (0, 0, 2) the w is -2, and a point at height 5 gives 5 - 2 = 3.
        zvVector4f plane;
        plane.setXYZ_W(n, -n.dot<3>(p));
        return plane;
    }
    /// a / b by the reciprocal estimate and one refinement; 0 for b = 0.
    ZV_FORCE_INLINE zvSimdReal quotient(zvSimdReal a, zvSimdReal b)
    {
        zvSimdReal r;
        // The zero result lets callers divide first and judge afterwards: closestBoundaryEdge gets
        // t = 0, the edge's start, for an edge without length.
        r.setDiv<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(a, b);
        return r;
    }

    /// Σ (A_e - P0) x (B_e - P0) over the face's own edges.
    template <typename S> zvVector4f faceCrossSum(const S& s, const Face& face)
    {
        zvVector4f sum;
        sum.setZero();
        if (face.m_numEdges <= 0)
        {
            return sum;
        }
        // Working relative to one corner keeps the products small far from the origin and makes
        // the first and last edges contribute nothing, as both touch P0. The result is twice the
        // area vector: the unit square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2 along
        // +z. It points to the side from which the edges run counterclockwise.
        const zvVector4f p0 = s.vertex(s.edge(face.m_startEdgeIndex).m_a);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const Edge& edge = s.edge(e);
            sum.add(cross(sub(s.vertex(edge.m_a), p0), sub(s.vertex(edge.m_b), p0)));
        }
        return sum;
    }

    // Takes the start of each edge only, so a corner shared by two consecutive edges counts once.
    // This is the plain sum; faceCentroid does the scaling.
    template <typename S> zvVector4f faceVertexSum(const S& s, const Face& face)
    {
        zvVector4f sum;
        sum.setZero();
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            sum.add(s.vertex(s.edge(e).m_a));
        }
        return sum;
    }

    // Returns the face's area along with the unit normal. For the unit square the cross sum is (0,
    // 0, 2): len2 = 4, inv = 0.5, the normal is (0, 0, 1) and the area 0.5 * 4 * 0.5 = 1. The
    // inverse root is a fast estimate, so neither result is exact to the last bit.
    template <typename S> zvSimdReal faceNormal(const S& s, int faceIndex, zvVector4f& normalOut)
    {
        const Face& face = s.face(faceIndex);
        ZV_ASSERT(0x6A00DAF4, face.m_numEdges >= 1, "Callculating a normal for a face with 0 edges!");
        const zvVector4f sum = faceCrossSum(s, face);
        const zvSimdReal len2 = sum.lengthSquared<3>();
        if (len2.getReal() > 0.0f)
        {
            zvSimdReal inv;
            inv.setSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(len2);
            normalOut.setMul(sum, inv);
            return zvSimdReal(0.5f) * (len2 * inv);
        }
        // A face without area, or without edges, still gets a unit vector, +z; the returned area
        // of 0 is what tells the caller that the direction carries no meaning.
        normalOut.set(0.0f, 0.0f, 1.0f, 0.0f);
        return zvSimdReal(0.0f);
    }

    // This is the mean of the corners, not the centre of area, so additional corners along a side
    // pull it towards that side. With corners (0,0), (1,0), (2,0), (2,2), (0,2) the mean is (1,
    // 0.8), while the area's centre is (1, 1). For a convex face the mean still lies within the
    // face.
    template <typename S> void faceCentroid(const S& s, int faceIndex, zvVector4f& out)
    {
        const Face& face = s.face(faceIndex);
        if (face.m_numEdges <= 0)
        {
            out.setZero();
            return;
        }
        zvSimdReal invN;
        invN.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(zvSimdReal(zvReal(face.m_numEdges)));
        out = faceVertexSum(s, face);
        out.mul(invN);
    }

    // The normal comes from the summed cross products over all edges and the offset from the mean
    // corner, so on a face that is not quite flat no single corner decides where the plane lies.
    template <typename S> void facePlane(const S& s, int faceIndex, zvVector4f& planeOut)
    {
        const Face& face = s.face(faceIndex);
        ZV_ASSERT(0x6A00DAF4, face.m_numEdges > 0, "Calculating a normal for a face with 0 edges!");
        if (face.m_numEdges <= 0)
        {
            // No corner to divide by: the zero plane.
            planeOut.setZero();
            return;
        }
        zvVector4f mean;
        faceCentroid(s, faceIndex, mean);
        planeOut = planeThrough(normalized(faceCrossSum(s, face)), mean);
    }

    template <typename S> void faceAabb(const S& s, int faceIndex, const zvVector4f& extent, zvAabb& out)
    {
        const Face& face = s.face(faceIndex);
        out.setEmpty();
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            out.includePoint(s.vertex(s.edge(e).m_a));
        }
        // The margin goes on once, after the corners are gathered, and on both sides of each axis:
        // corners spanning 0 to 2 with an extent of 0.5 give -0.5 to 2.5.
        out.m_min.sub(extent);
        out.m_max.add(extent);
    }

    template <typename S> void edgeMidpoint(const S& s, int edgeIndex, zvVector4f& out)
    {
        const Edge& edge = s.edge(edgeIndex);
        const zvVector4f a = s.vertex(edge.m_a);
        out.setAddMul(a, sub(s.vertex(edge.m_b), a), zvSimdReal(0.5f));
    }

    // The normal is (B - A) x up, which points out of a face wound counterclockwise as seen from
    // up. For the edge (0,0) to (1,0) of a square lying at y >= 0, with up = +z, it is (0, -1, 0).
    // isPointInsideFaceEdgePlanes depends on this sign. Here edgeIndex counts in the whole mesh or
    // instance, not within the face.
    template <typename S>
    void faceEdgePlane(const S& s, int faceIndex, int edgeIndex, const zvVector4f& up, zvVector4f& planeOut)
    {
        const Face& face = s.face(faceIndex);
        ZV_ASSERT(0x5A450086, edgeIndex >= face.m_startEdgeIndex && edgeIndex < face.m_startEdgeIndex + face.m_numEdges,
                  "edgeIndex >= face.m_startEdgeIndex && edgeIndex < face.m_startEdgeIndex + face.m_numEdges");
        const Edge& edge = s.edge(edgeIndex);
        const zvVector4f a = s.vertex(edge.m_a);
        planeOut = planeThrough(normalized(cross(sub(s.vertex(edge.m_b), a), up)), a);
    }

    // Builds a plane through corner k that faces away from the face, its normal halfway between
    // those of the two edges meeting there. Unlike faceEdgePlane's edge index, k is local to the
    // face and runs from 0 to m_numEdges - 1.
    template <typename S>
    void faceVertexPlane(const S& s, int faceIndex, int k, const zvVector4f& up, zvVector4f& planeOut)
    {
        const Face& face = s.face(faceIndex);
        const Edge& ek = s.edge(face.m_startEdgeIndex + k);
        // The edge that ends in corner k is the one before it; for corner 0 that is the face's
        // last edge.
        const Edge& ep = s.edge(k == 0 ? face.m_startEdgeIndex + face.m_numEdges - 1 : face.m_startEdgeIndex + k - 1);
        const zvVector4f ak = s.vertex(ek.m_a);
        const zvVector4f n1 = normalized(cross(sub(s.vertex(ek.m_b), ak), up));
        // Both edge normals have unit length before they are added, so a long edge does not
        // outweigh a short one. At corner (0,0) of a counterclockwise square they are (0, -1) and
        // (-1, 0), and the result points along (-1, -1), diagonally outwards.
        const zvVector4f n2 = normalized(cross(sub(s.vertex(ep.m_b), s.vertex(ep.m_a)), up));
        zvVector4f n;
        n.setAdd(n1, n2);
        planeOut = planeThrough(normalized(n), ak);
    }

    // Fills a closed loop: m_numEdges corners followed by a copy of the first. The caller sizes
    // the array to m_numEdges + 1 beforehand, since nothing is resized here. The loop functions
    // further down that stop one entry short of the end expect this shape.
    template <typename S> void faceLoop(const S& s, const Face& face, zvArrayBase<zvVector4f>& out)
    {
        const int n = face.m_numEdges;
        ZV_ASSERT(0x12DAEE2D, out.getSize() == n + 1, "faceVerticesOut.getSize() == face.m_numEdges + 1");
        if (out.getSize() != n + 1 || n < 0)
        {
            // A wrong size would be overrun: write nothing.
            return;
        }
        // Edges are read in pairs: the start and end of every other edge.
        int j = 0;
        // This relies on each edge ending where the next one starts. With 5 edges, j = 0 writes
        // entries 0 and 1, j = 2 writes 2 and 3, and the leftover corner 4 is written below from
        // its own edge. Only every other edge is looked up, and no corner is fetched twice.
        for (; j + 1 < n; j += 2)
        {
            const Edge& edge = s.edge(face.m_startEdgeIndex + j);
            out[j] = s.vertex(edge.m_a);
            out[j + 1] = s.vertex(edge.m_b);
        }
        if (j < n)
        {
            out[j] = s.vertex(s.edge(face.m_startEdgeIndex + j).m_a);
        }
        // The closing entry is copied rather than fetched again, so it equals entry 0 exactly. A
        // face without edges passes the size check with a one-entry array, whose entry is left as
        // it was.
        if (n > 0)
        {
            out[n] = out[0];
        }
    }

    /// Closest point of a triangle; true when p projects strictly inside. Ties between the
    /// edges go to the later edge.
    bool closestOnTriangle(const zvVector4f& p, const zvVector4f& t0, const zvVector4f& t1, const zvVector4f& t2,
                           zvVector4f& out, zvVector4f* normalOut)
    {
        const zvVector4f e0 = sub(t1, t0);
        const zvVector4f e1 = sub(t2, t1);
        const zvVector4f e2 = sub(t0, t2);
        // Left unnormalised: its length is twice the triangle's area. normalOut receives it in
        // this form whether or not p projects inside, so a caller that needs a unit vector has to
        // normalise it.
        const zvVector4f n = cross(e0, e1);
        if (normalOut)
        {
            *normalOut = n;
        }
        const zvVector4f d0 = sub(p, t0);
        const zvVector4f d1 = sub(p, t1);
        const zvVector4f d2 = sub(p, t2);
        // Each value is positive when p lies on the inner side of that edge. Reversing the winding
        // flips both the edges and n, so the signs hold for either order. A point exactly above an
        // edge gives 0 and goes to the edge search, as does a triangle without area, where n is
        // zero; the division below therefore has a nonzero n to work with.
        const zvReal s1 = n.dot<3>(cross(e0, d0)).getReal();
        const zvReal s2 = n.dot<3>(cross(e1, d1)).getReal();
        const zvReal s3 = n.dot<3>(cross(e2, d2)).getReal();
        if (s1 > 0.0f && s2 > 0.0f && s3 > 0.0f)
        {
            const zvSimdReal n2 = n.lengthSquared<3>();
            // Dividing by the squared length makes up for n appearing twice without being
            // normalised. For the triangle (0,0,0), (2,0,0), (0,2,0) and p = (0.5, 0.5, 3), n =
            // (0, 0, 4), the factor is 12 / 16 = 0.75, and p - 0.75 n = (0.5, 0.5, 0).
            out.setSubMul(p, n, quotient(n.dot<3>(d0), n2));
            return true;
        }
        const zvVector4f* starts[3] = {&d0, &d1, &d2};
        const zvVector4f* dirs[3] = {&e0, &e1, &e2};
        zvVector4f best = d0; // replaced by the first edge's offset
        zvReal bestLen = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const zvSimdReal len2 = dirs[i]->lengthSquared<3>();
            // An edge without length has no direction to project on; t = 0 reduces it to its start
            // point. The clamp afterwards keeps the candidate between the edge's ends.
            zvSimdReal t = len2.getReal() > 0.0f ? quotient(starts[i]->dot<3>(*dirs[i]), len2) : zvSimdReal(0.0f);
            t.setClamped(t, zvSimdReal(0.0f), zvSimdReal(1.0f));
            zvVector4f offset;
            // The offset runs from the candidate point on the edge to p, because starts[i] is p
            // minus the edge's start. Subtracting the best offset from p at the end thus gives the
            // closest point itself.
            offset.setSubMul(*starts[i], *dirs[i], t);
            const zvReal len = offset.lengthSquared<3>().getReal();
            if (i == 0 || len <= bestLen)
            {
                best = offset;
                bestLen = len;
            }
        }
        out.setSub(p, best);
        return false;
    }

    /// Calls fn(k, P0, A_i, B_i) for the face's fan triangles in edge order until it answers true.
    template <typename S, typename F> void forEachFanTriangle(const S& s, const Face& face, F&& fn)
    {
        // Two edges or fewer span no triangle, so fn is not called at all. Callers must have set
        // their outputs, or their hit flag, before the walk.
        if (face.m_numEdges < 3)
        {
            return;
        }
        const zvVector4f p0 = s.vertex(s.edge(face.m_startEdgeIndex).m_a);
        // The first and last edges touch P0 and would give flat triangles, so a face of n edges
        // yields n - 2 of them: 5 edges give edges 1, 2 and 3 with k = 0, 1 and 2. Callers depend
        // on k starting at 0 and rising by one: closestPointOnFace seeds its minimum at k = 0 and
        // randomPointOnFace uses k as an array index.
        for (int e = face.m_startEdgeIndex + 1, k = 0; e < face.endEdgeIndex() - 1; ++e, ++k)
        {
            const Edge& edge = s.edge(e);
            if (fn(k, p0, s.vertex(edge.m_a), s.vertex(edge.m_b)))
            {
                return;
            }
        }
    }

    template <typename S> void closestPointOnFace(const S& s, const zvVector4f& point, int faceIndex, zvVector4f& out)
    {
        ZV_ASSERT(0x48476C59, faceIndex != zvaiNavMesh::INVALID_FACE_INDEX,
                  "faceIndex != zvaiNavMesh::INVALID_FACE_INDEX");
        // A face with fewer than three edges returns the query point unchanged. point is still
        // read after out has been written, so the two must be different objects.
        out = point;
        zvReal best = 0.0f;
        forEachFanTriangle(s, s.face(faceIndex),
                           [&](int k, const zvVector4f& p0, const zvVector4f& a, const zvVector4f& b)
                           {
                               zvVector4f q;
                               closestOnTriangle(point, p0, a, b, q, ZV_NULL);
                               // A later triangle must be strictly closer.
                               const zvReal d = q.distanceToSquared(point).getReal();
                               if (k == 0 || d < best)
                               {
                                   best = d;
                                   out = q;
                               }
                               // The walk goes on even when the point projects inside a triangle:
                               // on a face that is not flat, a later triangle may still be nearer.
                               return false;
                           });
    }

    /// Nearest hit over the fan from the fraction start: hitTriangle(p0, a, b, best, fraction) answers
    /// whether the triangle is hit below best, with the hit fraction in lane x; fractionOut is written
    /// only on a hit.
    template <typename S, typename HitTriangle>
    bool castFan(const S& s, int faceIndex, zvReal start, zvSimdReal& fractionOut, HitTriangle&& hitTriangle)
    {
        ZV_ASSERT(0x48476C59, faceIndex != zvaiNavMesh::INVALID_FACE_INDEX,
                  "faceIdx != zvaiNavMesh::INVALID_FACE_INDEX");
        // The start is an exclusive limit: a hit exactly at it does not count. Each accepted hit
        // lowers the limit handed to the next triangle. The comparison is strict, so where two
        // triangles are hit at the same fraction, for instance on their shared diagonal, the first
        // one stands.
        zvReal best = start;
        bool hit = false;
        forEachFanTriangle(s, s.face(faceIndex),
                           [&](int, const zvVector4f& p0, const zvVector4f& a, const zvVector4f& b)
                           {
                               zvVector4f fraction;
                               if (hitTriangle(p0, a, b, best, fraction) && fraction.getComponent<0>() < best)
                               {
                                   best = fraction.getComponent<0>();
                                   hit = true;
                               }
                               return false;
                           });
        if (hit)
        {
            fractionOut = zvSimdReal(best);
        }
        return hit;
    }

    template <typename S> bool castRay(const S& s, int faceIndex, const zvcdRay& ray, zvSimdReal& fractionOut)
    {
        return castFan(
            s, faceIndex, ray.getFraction().getReal(), fractionOut,
            [&](const zvVector4f& p0, const zvVector4f& a, const zvVector4f& b, zvReal best, zvVector4f& fraction)
            {
                // castFan hands over fraction unset, so it is filled with the limit before the
                // call. A reported hit that is no better than this limit is then dropped by
                // castFan's own comparison.
                fraction.setAll(best);
                zvVector4f normal;
                return zvcdIntersectRayTriangle(ray, p0, a, b, 0, fraction, normal) != 0;
            });
    }

    template <typename S>
    bool castSphere(const S& s, int faceIndex, const zvcdRay& ray, zvSimdReal radius, zvSimdReal& fractionOut)
    {
        // The sweep covers the whole direction, whatever fraction the ray carries.
        zvcdRay sweep = ray;
        // In contrast to castRay, the search starts from 1 and not from the ray's own fraction, so
        // a contact at exactly the end of the direction is not reported. The ray is copied because
        // its fraction is lowered before each triangle, and the caller's ray is const.
        return castFan(
            s, faceIndex, 1.0f, fractionOut,
            [&](const zvVector4f& p0, const zvVector4f& a, const zvVector4f& b, zvReal best, zvVector4f& fraction)
            {
                sweep.setFraction(zvSimdReal(best));
                zvVector4f plane;
                return zvcdIntersectSphereCastTriangle(sweep, radius, p0, a, b, fraction, plane) != 0;
            });
    }

    // Treats the ray as a line without ends: its fraction is not consulted, and the parameter may
    // be negative or above 1. The first triangle crossed in fan order ends the search, with no
    // comparison for the nearest.
    template <typename S> bool lineThroughFace(const S& s, int faceIndex, const zvcdRay& ray, zvSimdReal& out)
    {
        ZV_ASSERT(0x48476C59, faceIndex != zvaiNavMesh::INVALID_FACE_INDEX,
                  "faceIdx != zvaiNavMesh::INVALID_FACE_INDEX");
        zvVector4f dir;
        dir.setXYZ_0(ray.m_direction);
        zvVector4f zero;
        zero.setZero();
        bool hit = false;
        forEachFanTriangle(s, s.face(faceIndex),
                           [&](int, const zvVector4f& p0, const zvVector4f& a, const zvVector4f& b)
                           {
                               // intersectLineTriangle writes its fraction on a miss too. The
                               // local keeps out untouched unless a triangle is really crossed.
                               zvSimdReal t;
                               if (zvaiNavMeshUtils::intersectLineTriangle(ray.m_origin, dir, p0, a, b, zero, t))
                               {
                                   out = t;
                                   hit = true;
                               }
                               return hit;
                           });
        return hit;
    }

    // Removes the part of p along up, leaving its position in the plane through the origin. up
    // must have unit length: for p = (1, 2, 3), up = (0, 0, 1) gives (1, 2, 0), but (0, 0, 2)
    // would subtract 12 and give a height of -9.
    ZV_FORCE_INLINE zvVector4f projectOntoPlane(const zvVector4f& p, const zvVector4f& up)
    {
        zvVector4f r;
        r.setSubMul(p, up, up.dot<3>(p));
        return r;
    }

    // Finds the face edge nearest to the point among those that cannot be crossed, measured across
    // up, so differences in height do not count. The index returned is that of the whole mesh or
    // instance, not one within the face.
    template <typename S>
    int closestBoundaryEdge(const S& s, int faceIndex, const zvVector4f& point, const zvVector4f& up,
                            zvVector4f& resultOut)
    {
        const Face& face = s.face(faceIndex);
        const zvVector4f pp = projectOntoPlane(point, up);
        zvReal best = ZV_REAL_MAX;
        int bestEdge = -1;
        zvVector4f bestPoint;
        bestPoint.setZero();
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const Edge& edge = s.edge(e);
            ZV_ASSERT(0x6AE4D2C3,
                      (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) ==
                          (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                      "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
            // An edge counts as boundary when nothing lies on its other side or when it is
            // blocked. An edge that can be crossed is no candidate, however near it is.
            if (edge.hasOpposite() && !edge.isBlocked())
            {
                continue;
            }
            const zvVector4f a = projectOntoPlane(s.vertex(edge.m_a), up);
            const zvVector4f b = projectOntoPlane(s.vertex(edge.m_b), up);
            const zvVector4f d = sub(a, b);
            // Both a - pp and d = a - b point backwards, so their signs cancel and t runs from 0
            // at a to 1 at b. For a = (0,0), b = (4,0) and pp = (1,2), d = (-4,0), the dot product
            // is 4, t = 4 / 16 = 0.25, q = (1,0) and the squared distance 4.
            zvSimdReal t = quotient(sub(a, pp).dot<3>(d), d.lengthSquared<3>());
            t.setClamped(t, zvSimdReal(0.0f), zvSimdReal(1.0f));
            zvVector4f q;
            q.setSubMul(a, d, t);
            const zvReal dist = q.distanceToSquared(pp).getReal();
            // On equal distances the earlier edge is kept. This happens regularly, because two
            // boundary edges meeting in the nearest corner both give that corner.
            if (dist < best)
            {
                best = dist;
                bestEdge = e;
                bestPoint = q;
            }
        }
        // The point stays in the projected plane, without its height along up, and w holds the
        // squared distance. If the face has no boundary edge, the index is -1, the position zero
        // and w ZV_REAL_MAX, so the index has to be checked before the position is used.
        resultOut.setXYZ_W(bestPoint, zvSimdReal(best));
        return bestEdge;
    }

    // Chooses a fan triangle with a chance proportional to its area, then a point within it.
    // Picking triangles evenly instead would crowd points into the small ones.
    template <typename S>
    void randomPointOnFace(const S& s, int faceIndex, zvPseudoRandomGenerator& random, zvVector4f& out)
    {
        const Face& face = s.face(faceIndex);
        if (face.m_numEdges <= 2)
        {
            // Neither this return nor the one for a failed reservation writes out or draws from
            // the generator, so the caller should give out a value beforehand and must not count
            // on the random sequence having moved on.
            return;
        }
        zvArray<zvReal> cumulativeAreas;
        // The reservation equals the number of fan triangles, n - 2, so the appends below stay
        // within it.
        if (cumulativeAreas.reserveExactly(face.m_numEdges - 2).isFailure())
        {
            return;
        }
        zvReal sum = 0.0f;
        int ii = 0;
        forEachFanTriangle(s, face,
                           [&](int, const zvVector4f& p0, const zvVector4f& a, const zvVector4f& b)
                           {
                               // Twice the triangle's area.
                               zvSimdReal len;
                               // The factor of two can stay, as the random value is scaled by the
                               // same doubled total.
                               len.setSqrt<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(
                                   cross(sub(a, p0), sub(b, p0)).lengthSquared<3>());
                               sum += len.getReal();
                               cumulativeAreas.pushBack(sum);
                               ++ii;
                               return false;
                           });
        ZV_ASSERT(0x08852FF3, cumulativeAreas.getSize() == ii, "cumulativeAreas.getSize() == ii");
        const zvReal x = random.nextReal01() * (sum - 0.001f);
        forEachFanTriangle(s, face,
                           [&](int k, const zvVector4f& p0, const zvVector4f& a, const zvVector4f& b)
                           {
                               // This second walk visits the triangles in the order of the first,
                               // so k finds the matching running total. Doubled areas of 1 and 3
                               // are stored as 1 and 4: x = 0.5 picks the first triangle, x = 2
                               // the second. Returning true stops the walk after one point has
                               // been drawn.
                               if (cumulativeAreas[k] > x)
                               {
                                   out = random.nextPointInTriangle(p0, a, b);
                                   return true;
                               }
                               return false;
                           });
        cumulativeAreas.clearAndDeallocate();
    }
} // namespace

void zvaiNavMeshUtils::getFaceVertices(const zvaiNavMesh& mesh, const Face& face, zvArrayBase<zvVector4f>& out)
{
    faceLoop(MeshSource{mesh}, face, out);
}

void zvaiNavMeshUtils::getFaceVerticesInstance(const zvaiNavMeshInstance& instance, const Face& face,
                                               zvArrayBase<zvVector4f>& out)
{
    faceLoop(LocalSource{instance}, face, out);
}

void zvaiNavMeshUtils::getFaceVerticesWorld(const zvaiNavMeshInstance& instance, const Face& face,
                                            zvArrayBase<zvVector4f>& out)
{
    ZV_ASSERT(0xF0237ABD, out.getSize() > 0, "At least one element required");
    faceLoop(WorldSource{instance}, face, out);
}

zvSimdReal zvaiNavMeshUtils::calcFaceNormal(const zvaiNavMesh& mesh, int faceIndex, zvVector4f& normalOut)
{
    return faceNormal(MeshSource{mesh}, faceIndex, normalOut);
}

zvSimdReal zvaiNavMeshUtils::calcFaceNormalWorld(const zvaiNavMeshInstance& instance, int faceIndex,
                                                 zvVector4f& normalOut)
{
    return faceNormal(WorldSource{instance}, faceIndex, normalOut);
}

void zvaiNavMeshUtils::calcFacePlane(const zvaiNavMesh& mesh, int faceIndex, zvVector4f& planeOut)
{
    facePlane(MeshSource{mesh}, faceIndex, planeOut);
}

void zvaiNavMeshUtils::calcFacePlaneWorld(const zvaiNavMeshInstance& instance, int faceIndex, zvVector4f& planeOut)
{
    facePlane(WorldSource{instance}, faceIndex, planeOut);
}

void zvaiNavMeshUtils::calcFaceAabb(const zvaiNavMesh& mesh, int faceIndex, const zvVector4f& extent, zvAabb& aabbOut)
{
    faceAabb(MeshSource{mesh}, faceIndex, extent, aabbOut);
}

void zvaiNavMeshUtils::calcFaceAabbWorld(const zvaiNavMeshInstance& instance, int faceIndex, const zvVector4f& extent,
                                         zvAabb& aabbOut)
{
    faceAabb(WorldSource{instance}, faceIndex, extent, aabbOut);
}

void zvaiNavMeshUtils::calcFaceCentroid(const zvaiNavMesh& mesh, int faceIndex, zvVector4f& centroidOut)
{
    faceCentroid(MeshSource{mesh}, faceIndex, centroidOut);
}

void zvaiNavMeshUtils::calcFaceCentroidWorld(const zvaiNavMeshInstance& instance, int faceIndex,
                                             zvVector4f& centroidOut)
{
    faceCentroid(WorldSource{instance}, faceIndex, centroidOut);
}

void zvaiNavMeshUtils::calcEdgeMidpoint(const zvaiNavMesh& mesh, int edgeIndex, zvVector4f& midpointOut)
{
    edgeMidpoint(MeshSource{mesh}, edgeIndex, midpointOut);
}

void zvaiNavMeshUtils::calcEdgeMidpointWorld(const zvaiNavMeshInstance& instance, int edgeIndex,
                                             zvVector4f& midpointOut)
{
    edgeMidpoint(WorldSource{instance}, edgeIndex, midpointOut);
}

void zvaiNavMeshUtils::calcFaceEdgePlane(const zvaiNavMesh& mesh, int faceIndex, int edgeIndex, const zvVector4f& up,
                                         zvVector4f& planeOut)
{
    faceEdgePlane(MeshSource{mesh}, faceIndex, edgeIndex, up, planeOut);
}

void zvaiNavMeshUtils::calcFaceEdgePlaneWorld(const zvaiNavMeshInstance& instance, int faceIndex, int edgeIndex,
                                              const zvVector4f& up, zvVector4f& planeOut)
{
    faceEdgePlane(WorldSource{instance}, faceIndex, edgeIndex, up, planeOut);
}

void zvaiNavMeshUtils::calcFaceVertexPlane(const zvaiNavMesh& mesh, int faceIndex, int k, const zvVector4f& up,
                                           zvVector4f& planeOut)
{
    faceVertexPlane(MeshSource{mesh}, faceIndex, k, up, planeOut);
}

void zvaiNavMeshUtils::calcFaceVertexPlaneWorld(const zvaiNavMeshInstance& instance, int faceIndex, int k,
                                                const zvVector4f& up, zvVector4f& planeOut)
{
    faceVertexPlane(WorldSource{instance}, faceIndex, k, up, planeOut);
}

namespace
{
    // The counterpart of faceCrossSum for a closed loop, whose last entry repeats the first. That
    // entry supplies the end of the last edge, so no index has to wrap. With fewer than two
    // entries the sum stays zero and no entry is read.
    zvVector4f loopCrossSum(const zvArrayBase<zvVector4f>& loop)
    {
        const int n = loop.getSize();
        ZV_ASSERT(0x6A00DAF4, n - 1 >= 1, "Calculating a normal for a face with 0 edges!");
        zvVector4f sum;
        sum.setZero();
        for (int i = 0; i + 1 < n; ++i)
        {
            sum.add(cross(sub(loop[i], loop[0]), sub(loop[i + 1], loop[0])));
        }
        return sum;
    }
} // namespace

// Uses the same +z fallback as faceNormal for a loop without area, but returns nothing that would
// tell this case from a real +z normal.
void zvaiNavMeshUtils::calcVertexLoopNormal(const zvArrayBase<zvVector4f>& loop, zvVector4f& normalOut)
{
    const zvVector4f sum = loopCrossSum(loop);
    if (sum.lengthSquared<3>().getReal() > 0.0f)
    {
        normalOut = normalized(sum);
    }
    else
    {
        normalOut.set(0.0f, 0.0f, 1.0f, 0.0f);
    }
}

// Writes a whole plane, not just a normal: the w is the offset that puts it through the mean of
// the corners, as facePlane does for a mesh face.
void zvaiNavMeshUtils::calcPolygonNormal(const zvArrayBase<zvVector4f>& loop, zvVector4f& planeOut)
{
    const zvVector4f normal = normalized(loopCrossSum(loop));
    // The closing entry is left out, or the first corner would weigh double in the mean: a
    // triangle arrives as four entries and is divided by 3. An empty array gives -1 here, so both
    // the sum and the division are skipped.
    const int corners = loop.getSize() - 1;
    zvVector4f centroid;
    centroid.setZero();
    for (int i = 0; i < corners; ++i)
    {
        centroid.add(loop[i]);
    }
    if (corners > 0)
    {
        zvSimdReal inv;
        inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(zvSimdReal(zvReal(corners)));
        centroid.mul(inv);
    }
    planeOut = planeThrough(normal, centroid);
}

void zvaiNavMeshUtils::calcVertexLoopEdgePlane(const zvArrayBase<zvVector4f>& loop, int i, const zvVector4f& up,
                                               zvVector4f& planeOut)
{
    // i + 1 must be a valid entry. In a closed loop this holds for the last edge too, because its
    // end is the repeated first corner. The normal has the direction faceEdgePlane gives it.
    planeOut = planeThrough(normalized(cross(sub(loop[i + 1], loop[i]), up)), loop[i]);
}

void zvaiNavMeshUtils::getClosestPointOnFace(const zvaiNavMesh& mesh, const zvVector4f& point, int faceIndex,
                                             zvVector4f& pointOut)
{
    closestPointOnFace(MeshSource{mesh}, point, faceIndex, pointOut);
}

void zvaiNavMeshUtils::getClosestPointOnFaceWorld(const zvaiNavMeshInstance& instance, const zvVector4f& point,
                                                  int faceIndex, zvVector4f& pointOut)
{
    closestPointOnFace(WorldSource{instance}, point, faceIndex, pointOut);
}

void zvaiNavMeshUtils::getClosestPointOnFaceLocal(const zvaiNavMeshInstance& instance, const zvVector4f& point,
                                                  int faceIndex, zvVector4f& pointOut)
{
    closestPointOnFace(LocalSource{instance}, point, faceIndex, pointOut);
}

void zvaiNavMeshUtils::getClosestPointOnVertexLoop(const zvArrayBase<zvVector4f>& loop, const zvVector4f& point,
                                                   zvVector4f& pointOut)
{
    pointOut = point;
    zvReal best = 0.0f;
    // The bound leaves out the closing entry, which would form a triangle with loop[0] twice. A
    // square has five entries, so i takes 1 and 2, its two triangles. With fewer than three
    // corners nothing is tested and the query point is returned.
    for (int i = 1; i + 1 < loop.getSize() - 1; ++i)
    {
        zvVector4f q;
        closestOnTriangle(point, loop[0], loop[i], loop[i + 1], q, ZV_NULL);
        const zvReal d = q.distanceToSquared(point).getReal();
        if (i == 1 || d < best)
        {
            best = d;
            pointOut = q;
        }
    }
}

bool zvaiNavMeshUtils::aabbOverlapsVertexLoop(const zvAabb& aabb, const zvArrayBase<zvVector4f>& loop)
{
    // Runs up to the last entry, so a loop without the closing copy is covered in full. In a
    // closed loop the final triangle collapses to the edge from the last corner to the first,
    // which already belongs to the triangle before it.
    for (int i = 2; i < loop.getSize(); ++i)
    {
        if (zvcdIntersectAabbTriangle(aabb, loop[0], loop[i - 1], loop[i]) != 0)
        {
            return true;
        }
    }
    return false;
}

bool zvaiNavMeshUtils::aabbOverlapsFace(const zvAabb& aabb, const zvaiNavMesh& mesh, int faceIndex)
{
    const Face& face = mesh.m_faces[faceIndex];
    if (face.m_numEdges < 3)
    {
        return false;
    }
    // The same fan as forEachFanTriangle, walked directly over the mesh's stored vertices, so the
    // box must be in mesh space. The first overlapping triangle ends the search.
    const zvVector4f& p0 = mesh.m_vertices[mesh.m_edges[face.m_startEdgeIndex].m_a];
    for (int e = face.m_startEdgeIndex + 1; e < face.endEdgeIndex() - 1; ++e)
    {
        const Edge& edge = mesh.m_edges[e];
        if (zvcdIntersectAabbTriangle(aabb, p0, mesh.m_vertices[edge.m_a], mesh.m_vertices[edge.m_b]) != 0)
        {
            return true;
        }
    }
    return false;
}

bool zvaiNavMeshUtils::intersectLineTriangle(const zvVector4f& point, const zvVector4f& direction, const zvVector4f& t0,
                                             const zvVector4f& t1, const zvVector4f& t2, const zvVector4f& tolerance,
                                             zvSimdReal& fractionOut)
{
    // With the triangle moved so that the line's point is the origin, each w tells on which side
    // of one triangle edge the line passes. Three equal signs mean that it goes through. For point
    // (0.5, 0.5, 3), direction (0, 0, -1) and the triangle (0,0,0), (2,0,0), (0,2,0) they are -1,
    // -2 and -1.
    const zvVector4f a = sub(t0, point);
    const zvVector4f b = sub(t1, point);
    const zvVector4f c = sub(t2, point);
    const zvReal w1 = direction.dot<3>(cross(a, b)).getReal();
    const zvReal w2 = direction.dot<3>(cross(b, c)).getReal();
    const zvReal w3 = direction.dot<3>(cross(c, a)).getReal();
    const zvVector4f n = cross(sub(t1, t0), sub(t2, t0));
    const zvSimdReal k = direction.dot<3>(n);
    // The multiple of direction from point to the triangle's plane, not limited to 0..1. In the
    // example above n = (0, 0, 4), so -12 / -4 = 3. It is written before the hit is decided, so
    // callers must look at the return value first.
    fractionOut = quotient(n.dot<3>(a), k);
    // Only the first lane of tolerance is used. It is compared with k, which grows with the length
    // of direction and the triangle's area, so it is not an angle and has to suit the scale of the
    // input.
    const zvReal tol = tolerance.getComponent<0>();
    const bool crosses = k.getReal() > tol || k.getReal() < -tol;
    // Accepts both windings, and counts zero as inside: a line through the diagonal shared by two
    // fan triangles belongs to both instead of slipping between them.
    const bool inside = (w1 <= 0.0f && w2 <= 0.0f && w3 <= 0.0f) || (w1 >= 0.0f && w2 >= 0.0f && w3 >= 0.0f);
    return crosses && inside;
}

bool zvaiNavMeshUtils::isPointInsideFaceEdgePlanes(const zvaiNavMeshInstance& instance, int faceIndex,
                                                   const zvVector4f& up, const zvVector4f& point, zvSimdReal tolerance)
{
    const Face& face = instance.getFace(faceIndex);
    for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
    {
        zvVector4f plane;
        calcFaceEdgePlaneWorld(instance, faceIndex, e, up, plane);
        // The edge planes face outwards with unit normals, so a positive value is the distance
        // beyond that edge across up, and tolerance is a length: 0.1 accepts points up to 0.1
        // outside, a negative value demands a margin inside. Height along up plays no part. One
        // failing edge decides, which is right for convex faces; a face without edges accepts
        // every point.
        if (plane.dot4xyz1(point).getReal() > tolerance.getReal())
        {
            return false;
        }
    }
    return true;
}

bool zvaiNavMeshUtils::segmentOverlapsAabb(const zvVector4f& start, const zvVector4f& end, const zvAabb& aabb)
{
    // Clips the segment's parameter range against the box one axis at a time; starting from 0 and
    // 1 confines it to the segment itself. A segment from 0 to 4 on x against a box from 1 to 2
    // leaves 0.25 to 0.5.
    zvReal entry = 0.0f;
    zvReal exit = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const zvReal s = start.getComponent(axis);
        const zvReal d = end.getComponent(axis) - s;
        // A zero component keeps the sign of its zero in the large reciprocal.
        const zvReal inv = d != 0.0f ? 1.0f / d : (std::signbit(d) ? -ZV_REAL_MAX : ZV_REAL_MAX);
        const zvReal t0 = (aabb.m_min.getComponent(axis) - s) * inv;
        const zvReal t1 = (aabb.m_max.getComponent(axis) - s) * inv;
        entry = zvMax2(entry, zvMin2(t0, t1));
        exit = zvMin2(exit, zvMax2(t0, t1));
    }
    // Equality counts as overlap, so a segment that only touches the box is reported.
    return entry <= exit;
}

bool zvaiNavMeshUtils::edgeOverlapsAabbWorld(const zvaiNavMeshInstance& instance, const zvAabb& aabb, int edgeIndex)
{
    zvVector4f a, b;
    instance.getEdgePointsWorld(edgeIndex, a, b);
    return segmentOverlapsAabb(a, b, aabb);
}

// Finds the narrowest width of a convex polygon: for each edge it takes the corner farthest from
// it, then keeps the smallest of these distances. corners holds each corner once, without the
// closing copy the loop functions use, and must run counterclockwise seen from up, so that the
// edge normals point inwards and the distances come out positive.
void zvaiNavMeshUtils::calcConvexPolygonWidth(const zvArrayBase<zvVector4f>& corners, const zvVector4f& up,
                                              int& baseOut, int& antipodeOut, zvVector4f& widthOut)
{
    const int n = corners.getSize();
    zvReal best = std::bit_cast<zvReal>(0x5F7FFFF0u);
    int bestBase = -1;
    int bestAntipode = -1;
    // h is carried over from edge to edge and not reset: as the base edge turns around the
    // polygon, the farthest corner moves the same way, so the search need not begin again each
    // time. The first base edge runs from corner n - 1 to corner 0, hence the start at the next
    // corner, 1.
    int h = 1;
    for (int i = 0; i < n; ++i)
    {
        const int a = i == 0 ? n - 1 : i - 1;
        const int b = i;
        const zvVector4f normal = normalized(cross(up, sub(corners[b], corners[a])));
        auto dist = [&](int k) { return normal.dot<3>(sub(corners[k], corners[a])).getReal(); };
        // Matters for a single corner, where the starting value 1 is out of range; otherwise h is
        // already below n.
        h %= n;
        // Each walk is bounded by n steps: on a degenerate polygon every
        // corner is as far as the next and the walk would circle for ever.
        for (int steps = 0; steps < n; ++steps)
        {
            const int nextAntipode = (h + 1) % n;
            // Stops only when the next corner is strictly nearer, so on a side parallel to the
            // base the walk goes on to its far end. In the rectangle (0,0), (4,0), (4,1), (0,1)
            // with base 0 to 1, corners 2 and 3 are both at distance 1 and h ends at 3.
            if (dist(nextAntipode) < dist(h))
            {
                break;
            }
            ZV_ASSERT(0x54F1F98D, nextAntipode != a, "nextAntipode != a");
            if (nextAntipode == a)
            {
                break;
            }
            h = nextAntipode;
        }
        const int antipode = h;
        const zvReal thisDist = dist(antipode);
        ZV_ASSERT(0x17708363, antipode != a, "antipode != a");
        ZV_ASSERT(0x17708364, antipode != b, "antipode != b");
        ZV_ASSERT(0x22B16FA2, thisDist > 0.0f, "thisDist.isGreaterZero()");
        // Strict, so the first of several equal widths is kept. The 4 by 1 rectangle gives 4, 1,
        // 4, 1 for its four base edges, and the result is base 0, antipode 3 and width 1.
        if (thisDist < best)
        {
            best = thisDist;
            bestBase = a;
            bestAntipode = antipode;
        }
    }
    ZV_ASSERT(0x1ACB0912, bestBase != -1, "bestBase != -1");
    ZV_ASSERT(0x1ACB0912, bestAntipode != -1, "bestAntipode != -1");
    // baseOut is the start of the base edge, which runs on to the following corner, or to corner 0
    // after the last. Without corners both indices are -1, so they need checking before use.
    baseOut = bestBase;
    antipodeOut = bestAntipode;
    widthOut.setAll(best);
}

void zvaiNavMeshUtils::calcPointsAabb(const zvArrayBase<zvVector4f>& loop, const zvVector4f& extent, zvAabb& aabbOut)
{
    aabbOut.setEmpty();
    // Skips the last entry as the repeat of the first. An array without that closing copy would
    // lose a real corner here.
    for (int i = 0; i + 1 < loop.getSize(); ++i)
    {
        aabbOut.includePoint(loop[i]);
    }
    aabbOut.m_min.sub(extent);
    aabbOut.m_max.add(extent);
}

void zvaiNavMeshUtils::recalcMeshAabb(const zvaiNavMesh& mesh, const zvVector4f& extent, zvAabb& aabbOut)
{
    aabbOut.setEmpty();
    // Goes over the vertex array and not the faces, so a vertex that no face uses still widens the
    // box. The mesh's own box is left alone; transformMesh stores the result itself.
    for (int v = 0; v < mesh.getNumVertices(); ++v)
    {
        aabbOut.includePoint(mesh.m_vertices[v]);
    }
    aabbOut.m_min.sub(extent);
    aabbOut.m_max.add(extent);
}

void zvaiNavMeshUtils::transformMesh(const zvTransformf& transform, zvaiNavMesh& mesh, bool transformOldAabb)
{
    ZV_ASSERT(0xF0237ABD, mesh.getNumVertices() > 0, "At least one element required");
    for (int v = 0; v < mesh.getNumVertices(); ++v)
    {
        // The position is copied first, so that the transform does not read from the vector it is
        // writing.
        const zvVector4f p = mesh.m_vertices[v];
        mesh.m_vertices[v].setTransformedPos(transform, p);
    }
    if (transformOldAabb)
    {
        zvVector4f zero;
        zero.setZero();
        // The old box is copied because the output is the mesh's own box. Boxing a rotated box can
        // only keep or add room: a 2 by 2 square turned by 45 degrees needs about 2.83 on each
        // side, even if the mesh inside fills less, and repeated rotations add up. It spares a
        // second pass over the vertices.
        const zvAabb old = mesh.m_aabb;
        zvAabbUtil::transformAabbExpanded(transform, old, zero, mesh.m_aabb);
    }
    else
    {
        zvVector4f extent;
        // The box is rebuilt from the vertices already moved above, so this has to come after that
        // loop. It fits closely, with 0.05 of room on each side.
        extent.set(0.05f, 0.05f, 0.05f, 0.05f);
        zvAabb box;
        recalcMeshAabb(mesh, extent, box);
        mesh.m_aabb = box;
    }
}

bool zvaiNavMeshUtils::castRayFace(const zvaiNavMesh& mesh, int faceIndex, const zvcdRay& ray, zvSimdReal& fractionOut)
{
    return castRay(MeshSource{mesh}, faceIndex, ray, fractionOut);
}

bool zvaiNavMeshUtils::castRayFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex, const zvcdRay& ray,
                                        zvSimdReal& fractionOut)
{
    // The ray has to be in world space, because the corners are. The fraction is relative to the
    // ray, so hits on faces of different instances can be compared directly.
    return castRay(WorldSource{instance}, faceIndex, ray, fractionOut);
}

bool zvaiNavMeshUtils::castSphereFace(const zvaiNavMesh& mesh, int faceIndex, const zvcdRay& ray, zvSimdReal radius,
                                      zvSimdReal& fractionOut)
{
    return castSphere(MeshSource{mesh}, faceIndex, ray, radius, fractionOut);
}

bool zvaiNavMeshUtils::castSphereFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex, const zvcdRay& ray,
                                           zvSimdReal radius, zvSimdReal& fractionOut)
{
    return castSphere(WorldSource{instance}, faceIndex, ray, radius, fractionOut);
}

bool zvaiNavMeshUtils::lineIntersectsFace(const zvaiNavMesh& mesh, int faceIndex, const zvcdRay& ray,
                                          zvSimdReal& parameterOut)
{
    // The crossing point is the ray's origin plus parameterOut times its direction. parameterOut
    // is left as it was when nothing is crossed.
    return lineThroughFace(MeshSource{mesh}, faceIndex, ray, parameterOut);
}

bool zvaiNavMeshUtils::lineIntersectsFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex, const zvcdRay& ray,
                                               zvSimdReal& parameterOut)
{
    return lineThroughFace(WorldSource{instance}, faceIndex, ray, parameterOut);
}

int zvaiNavMeshUtils::getClosestBoundaryEdgeOnFace(const zvaiNavMesh& mesh, int faceIndex, const zvVector4f& point,
                                                   const zvVector4f& up, zvVector4f& resultOut)
{
    return closestBoundaryEdge(MeshSource{mesh}, faceIndex, point, up, resultOut);
}

int zvaiNavMeshUtils::getClosestBoundaryEdgeOnFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex,
                                                        const zvVector4f& point, const zvVector4f& up,
                                                        zvVector4f& resultOut)
{
    return closestBoundaryEdge(WorldSource{instance}, faceIndex, point, up, resultOut);
}

int zvaiNavMeshUtils::getClosestBoundaryEdgeOnFaceLocal(const zvaiNavMeshInstance& instance, int faceIndex,
                                                        const zvVector4f& point, const zvVector4f& up,
                                                        zvVector4f& resultOut)
{
    // Saves the world transform of each corner, but point and up must then be given in the
    // instance's local space, and the result comes back in it.
    return closestBoundaryEdge(LocalSource{instance}, faceIndex, point, up, resultOut);
}

void zvaiNavMeshUtils::getRandomPointOnFace(const zvaiNavMesh& mesh, int faceIndex, zvPseudoRandomGenerator& random,
                                            zvVector4f& pointOut)
{
    randomPointOnFace(MeshSource{mesh}, faceIndex, random, pointOut);
}

void zvaiNavMeshUtils::getRandomPointOnFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex,
                                                 zvPseudoRandomGenerator& random, zvVector4f& pointOut)
{
    randomPointOnFace(WorldSource{instance}, faceIndex, random, pointOut);
}

bool zvaiNavMeshUtils::closestPointOnTriangle(const zvVector4f& p, const zvVector4f& t0, const zvVector4f& t1,
                                              const zvVector4f& t2, zvVector4f& pointOut, zvVector4f* normalOut)
{
    // A false result is not a failure: pointOut then holds the nearest point on the triangle's
    // edges. normalOut may be null.
    return closestOnTriangle(p, t0, t1, t2, pointOut, normalOut);
}

// Compares bits, not values, so true means an exact identity and false does not prove the
// opposite: a component of -0.0 or a stray value in an unused fourth lane is enough for false.
bool zvaiNavMeshUtils::isAtIdentity(const zvaiNavMeshInstance& instance)
{
    const zvTransformf& t = instance.getTransform();
    const zvVector4f* columns[4] = {&t.m_rotation.m_col0, &t.m_rotation.m_col1, &t.m_rotation.m_col2,
                                    &t.m_translation};
    for (int c = 0; c < 4; ++c)
    {
        for (int i = 0; i < 4; ++i)
        {
            // 0x3F800000 is the bit pattern of 1.0f, expected on the diagonal of the three
            // rotation columns. The c < 3 test makes the translation column expect zero in all
            // four lanes, including the last, where c equals i as well.
            if (std::bit_cast<zvUint32>(columns[c]->getComponent(i)) != (c == i && c < 3 ? 0x3F800000u : 0u))
            {
                return false;
            }
        }
    }
    return true;
}
